// Names the GL renderer the GPU benchmarks run on, for bench/RESULTS.md:
// writes {"gl_renderer": ..., "gl_version": ...} to the file named by the
// first argument (stdout without one). Exit code 1 without a context.
#include <epoxy/gl.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/gpu/gl_context.h"

namespace {

std::string GlString(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

// Enough JSON escaping for a driver's strings.
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  std::unique_ptr<mg::gpu::GlContext> context = mg::gpu::GlContext::CreateHeadless(&error);
  if (!context) {
    std::fprintf(stderr, "gl_info: no GL context: %s\n", error.c_str());
    return 1;
  }
  const std::string json = "{\"gl_renderer\": " + Quoted(GlString(GL_RENDERER)) +
                           ", \"gl_version\": " + Quoted(GlString(GL_VERSION)) + "}\n";
  FILE* out = argc > 1 ? std::fopen(argv[1], "w") : stdout;
  if (!out) {
    std::fprintf(stderr, "gl_info: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fputs(json.c_str(), out);
  return (out == stdout ? std::fflush(out) : std::fclose(out)) == 0 ? 0 : 1;
}
