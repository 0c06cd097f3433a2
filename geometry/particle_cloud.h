// A cloud of quads that drift with the show clock, drawn in one batch.
#pragma once

namespace mg {

// 4 n vertices must fit the work mesh.
constexpr int kMaxParticleQuads = 65536;

void ParticleCloud();  // 100

}  // namespace mg
