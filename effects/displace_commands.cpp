#include "effects/displace_commands.h"

#include <initializer_list>

#include "effects/passes.h"
#include "effects/shader_library.h"
#include "render/render_context.h"
#include "sheet/row_cells.h"

namespace mg {

using namespace gpu;

namespace {

// Amplitudes are written in 1/512 of the picture.
double Amp(int n) { return Cell(n) / 512.0; }

// Cell 1 is the picture to move (stage 0), cell 2 the map (stage 1); -1
// grabs the current picture into GrabTexture 0 or 1 first.
void Displace(int program, std::initializer_list<double> constants) {
  BindTextureByIndex(0, Cell(1), 0);
  BindTextureByIndex(1, Cell(2), 1);
  ProgramPass(program, constants);
}

}  // namespace

void DisplaceImage() { Displace(kDisplace, {Amp(3), Amp(4)}); }

void DisplaceImageScrolled() {
  Displace(kDisplaceOffset, {Amp(3), Amp(4), Cell(5) / 1000.0, Cell(6) / 1000.0});
}

// The program reads only c0; cells 4 and 5 still reach c1 and c2.
void SwirlImage() { Displace(kSwirlDisplace, {Amp(3), Amp(4), Amp(5)}); }

void SplitChannelsDisplace() {
  Displace(kChromaticDisplace, {Amp(3), Amp(4), Amp(5), Amp(6), Amp(7), Amp(8)});
}

void SplitChannelsZoom() { Displace(kChromaticZoom, {Amp(3), Amp(4), Amp(5)}); }

}  // namespace mg
