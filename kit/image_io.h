// PNG output for captures: frames, and a contact sheet of thumbnails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mg {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // top row first
};

// False when the file could not be written whole (open, write or close
// failed; a partly written regular file is removed).
bool WritePng(const std::string& path, const Image& image);

// A box-filtered copy at 1/factor of the size (factor >= 1).
Image Downscale(const Image& image, int factor);

// Thumbnails in a grid of `columns`, row by row, on black.
Image ContactSheet(const std::vector<Image>& thumbnails, int columns);

}  // namespace mg
