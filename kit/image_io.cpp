#include "kit/image_io.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_WINDOWS_UTF8
#include <stb/stb_image_write.h>

namespace mg {

namespace {

// The writer's settings are globals that every encode reads, and captures
// encode on several threads at once: set them once, under the guard of a
// static's initialisation, which also publishes them to every caller.
void SetPngWriterOptions() {
  static const bool set = [] {
    // Fast over small: captures write thousands of frames.
    stbi_write_png_compression_level = 1;
    stbi_write_force_png_filter = 1;  // "sub": good on pictures, and no per-row search
    return true;
  }();
  (void)set;
}

}  // namespace

bool WritePng(const std::string& path, const Image& image) {
  SetPngWriterOptions();
  // Opaque: a frame's alpha is what the show left in the back buffer, which
  // nobody sees on screen.
  std::vector<uint8_t> opaque = image.rgba;
  for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  // Encoded in memory first: the writer's own file path ignores write and
  // close errors, and a full disk would pass for success.
  std::vector<uint8_t> png;
  const auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  };
  if (stbi_write_png_to_func(append, &png, image.width, image.height, 4, opaque.data(),
                             image.width * 4) == 0)
    return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  ok = std::fflush(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (!ok) {
    // A cut-short PNG is worse than none; a device is left alone.
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) std::remove(path.c_str());
  }
  return ok;
}

Image Downscale(const Image& image, int factor) {
  factor = std::max(1, factor);
  Image out{image.width / factor, image.height / factor, {}};
  out.rgba.resize(size_t(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = 0; dy < factor; ++dy)
          for (int dx = 0; dx < factor; ++dx)
            sum += image.rgba[(size_t(y * factor + dy) * image.width + x * factor + dx) * 4 + c];
        out.rgba[(size_t(y) * out.width + x) * 4 + c] = uint8_t(sum / (factor * factor));
      }
  return out;
}

Image ContactSheet(const std::vector<Image>& thumbnails, int columns) {
  if (thumbnails.empty() || columns < 1) return {};
  const int w = thumbnails[0].width, h = thumbnails[0].height, gap = 4;
  const int rows = int((thumbnails.size() + columns - 1) / columns);
  const int used_columns = std::min<int>(columns, int(thumbnails.size()));
  Image sheet{used_columns * (w + gap) + gap, rows * (h + gap) + gap, {}};
  sheet.rgba.assign(size_t(sheet.width) * sheet.height * 4, 0);
  for (size_t i = 3; i < sheet.rgba.size(); i += 4) sheet.rgba[i] = 255;
  for (size_t n = 0; n < thumbnails.size(); ++n) {
    const Image& t = thumbnails[n];
    const int ox = gap + int(n % columns) * (w + gap), oy = gap + int(n / columns) * (h + gap);
    for (int y = 0; y < std::min(h, t.height); ++y)
      std::copy_n(&t.rgba[size_t(y) * t.width * 4], size_t(std::min(w, t.width)) * 4,
                  &sheet.rgba[(size_t(oy + y) * sheet.width + ox) * 4]);
  }
  return sheet;
}

}  // namespace mg
