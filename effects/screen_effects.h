// Effects that rework the picture through the fixed-function pipeline: the
// picture is grabbed and drawn back as textured quads whose coordinates,
// vertex colours and blend modes make the effect (tint, glow taps, zoom
// streak, relief), and a field of additive points. The fold and the layer
// compositing live in fold_and_composite.h and share the helpers below.
//
// Coordinates are in the frame the view sees with an identity view matrix:
// x from -2 to 2 spans the width. The quads of TintPicture, GlowTaps,
// ZoomStreak and ReliefPicture span y from -2 to 2, which fills the picture
// under projection mode 1 (square targets); under mode 0 they come out 4/3
// taller than the picture, so only their middle three quarters of v show.
#pragma once

#include <cstdint>

namespace mg {

// n x 0x010101 for n in 0..255, alpha 0 (n is reduced to its low 8 bits).
constexpr uint32_t VertexGrey(int n) { return uint32_t(n & 255) * 0x010101u; }
constexpr uint32_t kVertexWhite = 0x00FFFFFFu;

// A quad at vertices 4q..4q+3 and indices 6q..6q+5 of the work mesh:
// vertex 0 = (xa, ya) with (ua, vb), 1 = (xb, ya) with (ub, vb),
// 2 = (xb, yb) with (ub, va), 3 = (xa, yb) with (ua, va); triangles
// (0, 1, 2), (0, 2, 3). The counts are the caller's.
struct PictureQuad {
  float xa, xb, ya, yb;
  float ua, ub, va, vb;
};
void PutPictureQuad(int q, const PictureQuad& quad, uint32_t colour);
// Sets all four colours of quad q.
void SetPictureQuadColour(int q, uint32_t colour);
// The work mesh counts for `quads` quads.
void SetPictureQuadCounts(int quads);

// The lighting the frame sets up turns the vertex colour into a scale of the
// texture colour: colour vertex on, ambient from vertex colour 1, the
// default material.
void SelectVertexColourScale();

void PointField();     // 13
void TintPicture();    // 24
void GlowTaps();       // 25
void ZoomStreak();     // 26
void ReliefPicture();  // 27

// The most points a PointField row draws: one per vertex of the work mesh.
constexpr int kMaxPointFieldPoints = 512 * 512;
constexpr int kMaxGlowPasses = 7;

}  // namespace mg
