// Dev tool: writes the show's placeholder module (show/module.xm), whose
// instruments the sound sheet synthesises.
//   mossglade-make-module OUT.xm
#include <cstdio>
#include <cstring>
#include <fstream>

#include "kit/placeholder_module.h"

int main(int argc, char** argv) {
  // One branch serves both a help request and a wrong argument count. With argc == 2 only the help
  // test can have matched, so usage goes to stdout with status 0; otherwise it goes to stderr with
  // status 2.
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs("usage: mossglade-make-module OUT.xm\n"
               "Writes the placeholder music of the embedded show: 44 orders of 16-row\n"
               "patterns and a 64-row outro for the 12 instruments of show/sound.mgs, whose\n"
               "sample data is zero (the sound sheet fills it at start-up).\n",
               argc == 2 ? stdout : stderr);
    return argc == 2 ? 0 : 2;
  }
  const std::vector<uint8_t> bytes = mg::WriteXm(mg::BuildPlaceholderModule()).bytes;
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // A failed open or write leaves the stream's fail state set, and flush pushes out what is still
  // buffered, so one test covers all three.
  if (!out.flush()) {
    std::fprintf(stderr, "mossglade-make-module: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %zu bytes\n", argv[1], bytes.size());
  return 0;
}
