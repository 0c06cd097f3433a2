// A box in the text flavour of the .x format, written by the tests that read
// mesh files. Corner i is at (+-hx, +-hy, z0 or z1) by its bits 0, 1, 2; its
// six faces are quads with one normal each; corner uvs are (bit 0, 0.25 or
// 0.75 by bit 1), so a flipped v shows.
#pragma once

#include <array>
#include <string>

namespace mg::test {

struct XBox {
  float hx = 1, hy = 2, z0 = 0.5f, z1 = 3;
  bool normals = true;
  bool uvs = true;
  // Faces 0 and 3 take the second of two materials, the others the first.
  bool materials = false;
  // The mesh inside two frames: an outer translation (1, 2, 3) and an inner
  // quarter turn about y, (x, y, z) -> (z, y, -x).
  bool frames = false;
};

struct XFace {
  std::array<int, 4> corners;
  std::array<float, 3> normal;
};

inline constexpr std::array<XFace, 6> kXBoxFaces = {{
    {{0, 2, 3, 1}, {0, 0, -1}},
    {{4, 5, 7, 6}, {0, 0, 1}},
    {{0, 4, 6, 2}, {-1, 0, 0}},
    {{1, 3, 7, 5}, {1, 0, 0}},
    {{0, 1, 5, 4}, {0, -1, 0}},
    {{2, 6, 7, 3}, {0, 1, 0}},
}};

inline std::array<float, 3> XBoxCorner(const XBox& box, int i) {
  return {i & 1 ? box.hx : -box.hx, i & 2 ? box.hy : -box.hy, i & 4 ? box.z1 : box.z0};
}

inline std::array<float, 2> XBoxUv(int i) { return {i & 1 ? 1.0f : 0.0f, i & 2 ? 0.25f : 0.75f}; }

inline std::string XBoxText(const XBox& box) {
  auto num = [](float v) { return std::to_string(v); };
  std::string mesh = "Mesh Box {\n 8;\n";
  for (int i = 0; i < 8; ++i) {
    const auto p = XBoxCorner(box, i);
    mesh += " " + num(p[0]) + ";" + num(p[1]) + ";" + num(p[2]) + (i < 7 ? ";,\n" : ";;\n");
  }
  mesh += " 6;\n";
  for (int f = 0; f < 6; ++f) {
    const auto& c = kXBoxFaces[f].corners;
    mesh += " 4;" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) +
            "," + std::to_string(c[3]) + (f < 5 ? ";,\n" : ";;\n");
  }
  if (box.normals) {
    mesh += " MeshNormals {\n  6;\n";
    for (int f = 0; f < 6; ++f) {
      const auto& n = kXBoxFaces[f].normal;
      mesh += "  " + num(n[0]) + ";" + num(n[1]) + ";" + num(n[2]) + (f < 5 ? ";,\n" : ";;\n");
    }
    mesh += "  6;\n";
    for (int f = 0; f < 6; ++f) {
      const std::string k = std::to_string(f);
      mesh += "  4;" + k + "," + k + "," + k + "," + k + (f < 5 ? ";,\n" : ";;\n");
    }
    mesh += " }\n";
  }
  if (box.uvs) {
    mesh += " MeshTextureCoords {\n  8;\n";
    for (int i = 0; i < 8; ++i) {
      const auto uv = XBoxUv(i);
      mesh += "  " + num(uv[0]) + ";" + num(uv[1]) + (i < 7 ? ";,\n" : ";;\n");
    }
    mesh += " }\n";
  }
  if (box.materials) {
    mesh +=
        " MeshMaterialList {\n  2;\n  6;\n  1,0,0,1,0,0;;\n"
        "  Material First {\n   1.0;0.0;0.0;1.0;;\n   0.0;\n   0.0;0.0;0.0;;\n   0.0;0.0;0.0;;\n  }\n"
        "  Material Second {\n   0.0;0.0;1.0;1.0;;\n   0.0;\n   0.0;0.0;0.0;;\n   0.0;0.0;0.0;;\n  }\n"
        " }\n";
  }
  mesh += "}\n";
  std::string text = "xof 0303txt 0032\n";
  if (box.frames) {
    text +=
        "Frame Outer {\n FrameTransformMatrix {\n  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,"
        "0.0,0.0,1.0,0.0,1.0,2.0,3.0,1.0;;\n }\n"
        "Frame Inner {\n FrameTransformMatrix {\n  0.0,0.0,-1.0,0.0,0.0,1.0,0.0,0.0,"
        "1.0,0.0,0.0,0.0,0.0,0.0,0.0,1.0;;\n }\n" +
        mesh + "}\n}\n";
  } else {
    text += mesh;
  }
  return text;
}

}  // namespace mg::test
