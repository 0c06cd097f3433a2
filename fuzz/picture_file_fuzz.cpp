// The picture decoder, from memory and through the file reader, and the
// resampling to texture levels smaller, larger and of another aspect. The
// heap is scribbled on between the two decodes: a decoder that reads memory
// it never wrote gives two different pictures.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/picture_file.h"

namespace {

using mg::fuzz::Check;

// Allocates, fills and frees blocks of many sizes, so the next allocations
// reuse memory holding a pattern.
void ScribbleHeap(uint8_t pattern) {
  std::vector<void*> blocks;
  for (int i = 0; i < 48; ++i) {
    const size_t size = size_t(64) << (i % 12);
    void* block = std::malloc(size);
    Check(block != nullptr);
    std::memset(block, pattern, size);
    blocks.push_back(block);
  }
  for (void* block : blocks) std::free(block);
}

void CheckPicture(const mg::Picture& p) {
  Check(p.width >= 1 && p.height >= 1 && p.width <= mg::kMaxPictureSide && p.height <= mg::kMaxPictureSide);
  Check(p.argb.size() == size_t(p.width) * p.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mg::Picture picture;
  std::string reason;
  const bool decoded = mg::DecodePicture({data, size}, &picture, &reason);
  if (!decoded) {
    Check(!reason.empty());
  } else {
    CheckPicture(picture);
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{1, 1}, {3, 17}, {64, 64},
                        {picture.width * 2, picture.height / 2 + 1}}) {
      if (size_t(w) * h > (size_t(1) << 16)) continue;  // keep one input well under a second
      const mg::Picture level = mg::ResamplePicture(picture, w, h);
      Check(level.width == w && level.height == h && level.argb.size() == size_t(w) * h);
    }
  }

  ScribbleHeap(uint8_t(0xA5 ^ (size & 0xFF)));
  static const mg::fuzz::ScratchFile file("in.pic");
  file.write({data, size});
  mg::Picture from_file;
  std::string file_reason;
  const bool read = mg::ReadPictureFile(file.path(), &from_file, &file_reason);
  // An empty file is refused by the reader before the decoder sees it.
  if (size > 0) Check(read == decoded);
  if (read && decoded) Check(from_file.argb == picture.argb);
  return 0;
}
