// Plain value types the device takes: matrices, viewports, materials, lights.
#pragma once

#include <cstdint>

namespace mg::gpu {

// Row-major 4 x 4, applied to row vectors (v' = v M), as the commands build
// them: the translation lives in m[3][0..2].
struct Matrix {
  float m[4][4];
  static constexpr Matrix Identity() {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  }
  friend bool operator==(const Matrix&, const Matrix&) = default;
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vector3&, const Vector3&) = default;
};

struct ColorValue {
  float r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const ColorValue&, const ColorValue&) = default;
};

struct Viewport {
  uint32_t X = 0, Y = 0, Width = 0, Height = 0;
  float MinZ = 0, MaxZ = 1;
  friend bool operator==(const Viewport&, const Viewport&) = default;
};

struct Material {
  ColorValue Diffuse, Ambient, Specular, Emissive;
  float Power = 0;
  friend bool operator==(const Material&, const Material&) = default;
};

struct Light {
  uint32_t Type = 0;  // D3DLIGHT_*; 0 = never set
  ColorValue Diffuse, Specular, Ambient;
  Vector3 Position, Direction;
  float Range = 0, Falloff = 0;
  float Attenuation0 = 0, Attenuation1 = 0, Attenuation2 = 0;
  float Theta = 0, Phi = 0;
  friend bool operator==(const Light&, const Light&) = default;
};

// A rectangle in pixels, right and bottom exclusive.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace mg::gpu
