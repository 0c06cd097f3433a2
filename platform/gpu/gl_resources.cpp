// Buffers, texture uploads, mip chains and programs of the GL backend.

#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

#include "platform/gpu/gl_backend.h"
#include "platform/gpu/gl_translate.h"

namespace mg::gpu {

namespace {

// Storage grows at least this much at a time, so a mesh written in pieces
// does not copy its buffer for every piece.
constexpr uint32_t kMinimumGrowth = 64 * 1024;

void DrainGlErrors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

}  // namespace

void GlBackend::create_buffer(Buffer& buffer) {
  // Only a name: 64 mesh slots of 9.7 + 6.5 MB would reserve a gigabyte.
  glGenBuffers(1, &buffer.backend_name);
  buffer.backend_size = 0;
  buffer.backend_max_index = 0;
}

void GlBackend::release_buffer(Buffer& buffer) {
  if (bound_vertex_buffer_ == buffer.backend_name) bound_vertex_buffer_ = 0;
  if (buffer.backend_name != 0) glDeleteBuffers(1, &buffer.backend_name);
  buffer.backend_name = 0;
  buffer.backend_size = 0;
}

bool GlBackend::grow_buffer(Buffer& buffer, uint32_t bytes) {
  bytes = std::min(bytes, buffer.capacity());
  if (bytes <= buffer.backend_size) return true;
  const uint32_t size =
      std::min(buffer.capacity(),
               std::max({bytes, buffer.backend_size * 2, kMinimumGrowth}));
  GLuint grown = 0;
  glGenBuffers(1, &grown);
  // The copy-write target leaves the element binding of the vertex array
  // alone.
  glBindBuffer(GL_COPY_WRITE_BUFFER, grown);
  DrainGlErrors();
  glBufferData(GL_COPY_WRITE_BUFFER, size, nullptr, GL_DYNAMIC_DRAW);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteBuffers(1, &grown);
    return false;
  }
  const std::vector<uint8_t> zeros(size - buffer.backend_size, 0);
  glBufferSubData(GL_COPY_WRITE_BUFFER, buffer.backend_size, GLsizeiptr(zeros.size()),
                  zeros.data());
  if (buffer.backend_size > 0 && buffer.backend_name != 0) {
    glBindBuffer(GL_COPY_READ_BUFFER, buffer.backend_name);
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, buffer.backend_size);
  }
  if (bound_vertex_buffer_ == buffer.backend_name) bound_vertex_buffer_ = 0;
  if (buffer.backend_name != 0) glDeleteBuffers(1, &buffer.backend_name);
  buffer.backend_name = grown;
  buffer.backend_size = size;
  return true;
}

void GlBackend::write_buffer(Buffer& buffer, uint32_t offset, const void* data, uint32_t bytes) {
  if (!grow_buffer(buffer, offset + bytes)) return;
  glBindBuffer(GL_COPY_WRITE_BUFFER, buffer.backend_name);
  glBufferSubData(GL_COPY_WRITE_BUFFER, offset, bytes, data);
  if (buffer.is_index()) {
    // The largest index ever stored bounds what a draw can fetch (see
    // bind_vertices); a partial word at either end counts as written.
    const uint8_t* bytes_in = static_cast<const uint8_t*>(data);
    const uint32_t first = (4 - offset % 4) % 4;
    for (uint32_t i = first; i + 4 <= bytes; i += 4) {
      uint32_t index;
      std::copy_n(bytes_in + i, 4, reinterpret_cast<uint8_t*>(&index));
      buffer.backend_max_index = std::max(buffer.backend_max_index, index);
    }
    if (first != 0 || (bytes - first) % 4 != 0) buffer.backend_max_index = ~0u;
  }
}

void GlBackend::write_texture_level(Texture& texture, uint32_t level, const uint32_t* argb,
                                    uint32_t pitch) {
  if (!ensure_storage(texture)) return;
  // The texels are always A8R8G8B8; GL turns normalised bytes into the
  // float formats' value / 255 on upload.
  const GlFormat format = GlFormatFor(TextureFormat::A8R8G8B8);
  state_.bind_scratch_texture(texture.backend_name);
  // Row 0 of the data is the top row, as storage row 0 is.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(pitch));
  glTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, GLsizei(texture.level_width(level)),
                  GLsizei(texture.level_height(level)), format.transfer_format,
                  format.transfer_type, argb);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  state_.bind_scratch_texture(0);
}

void GlBackend::generate_mips(Texture& texture) {
  if (texture.level_count() < 2 || !ensure_storage(texture)) return;
  // Each level from the one above with linear filtering, as the commands'
  // own level-by-level copies do.
  for (uint32_t level = 1; level < texture.level_count(); ++level)
    stretch_rect(Surface{&texture, level - 1},
                 {0, 0, int32_t(texture.level_width(level - 1)),
                  int32_t(texture.level_height(level - 1))},
                 Surface{&texture, level},
                 {0, 0, int32_t(texture.level_width(level)), int32_t(texture.level_height(level))},
                 D3DTEXF_LINEAR);
}

bool GlBackend::create_program(Program& program, std::string* log) {
  return programs_.create(program, log);
}

void GlBackend::release_program(Program& program) {
  programs_.release(program);
  bound_program_ = ~0u;
}

}  // namespace mg::gpu
