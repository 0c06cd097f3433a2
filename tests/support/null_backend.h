// A device backend that accepts every call and draws nothing. Tests that
// record what the device hands over (draws, grabs, buffer writes) derive
// from it and override only the calls they look at.
#pragma once

#include <string>
#include <vector>

#include "platform/gpu/device.h"

namespace mg::test {

class NullBackend : public gpu::DeviceBackend {
 public:
  void create_texture(gpu::Texture&) override {}
  void release_texture(gpu::Texture&) override {}
  void clear(const gpu::DeviceState&, uint32_t, uint32_t, float) override {}
  void present() override {}
  bool stretch_rect(gpu::Surface, const gpu::Rect&, gpu::Surface, const gpu::Rect&,
                    uint32_t) override {
    return true;
  }
  bool read_surface(gpu::Surface, std::vector<uint8_t>&) override { return false; }
  void create_buffer(gpu::Buffer&) override {}
  void release_buffer(gpu::Buffer&) override {}
  void write_buffer(gpu::Buffer&, uint32_t, const void*, uint32_t) override {}
  void draw(const gpu::DeviceState&, const gpu::DrawCall&) override {}
  void write_texture_level(gpu::Texture&, uint32_t, const uint32_t*, uint32_t) override {}
  void generate_mips(gpu::Texture&) override {}
  bool create_program(gpu::Program&, std::string*) override { return true; }
  void release_program(gpu::Program&) override {}
  void set_program_error_handler(gpu::ProgramErrorHandler) override {}
};

}  // namespace mg::test
