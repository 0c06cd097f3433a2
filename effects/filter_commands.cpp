/*
 * Turns the current row's cells into program constants and draws at most one full-screen pass per
 * command. Filter binds the sources, switches alpha writing if needed, draws, and puts the alpha
 * setting back. The order of a constant list decides which register each value lands in, so
 * reordering it changes what the program reads.
 */
#include "effects/filter_commands.h"

#include <initializer_list>

#include "effects/passes.h"
#include "effects/shader_library.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"

namespace mg {

using namespace gpu;

namespace {

constexpr double kPi = 3.141592653589793;

// Returns a double so that the divisions below keep their fraction: 128 / 256 is 0.5, where
// integers would give 0.
double Cell(int n) { return double(ReadCell(CurrentRow(), n)); }

enum class Source { Grab, GrabFresh, GrabAndCell1, None };
enum class Alpha { Keep, On, Off };

void BindGrab0() { RenderDevice().SetTexture(0, Render().grab[0]); }

// One command: sources, alpha-write handling, programs and constants in
// register order from c0, the pass, and everything undone.
void Filter(int program, Source source, Alpha alpha, std::initializer_list<double> constants) {
  switch (source) {
    case Source::Grab: BindGrab0(); break;
    // Copies the picture before binding; the other grab sources bind what grab 0 already holds at
    // this point.
    case Source::GrabFresh:
      GrabScreen(0);
      BindGrab0();
      break;
    case Source::GrabAndCell1:
      BindGrab0();
      BindTextureByIndex(1, ReadCell(CurrentRow(), 1), 1);
      break;
    case Source::None: break;
  }

  // -1 means the setting already suits the pass. For Off while alpha is being written, mode 0 is
  // set and restore becomes 1, so mode 1 returns after the draw.
  int restore = -1;
  const bool writes_alpha = Render().color_write_alpha;
  if (alpha == Alpha::On && !writes_alpha) {
    SetColorWriteMode(1);
    restore = 0;
  } else if (alpha == Alpha::Off && writes_alpha) {
    SetColorWriteMode(0);
    restore = 1;
  }

  ProgramPass(program, constants);
  if (restore >= 0) SetColorWriteMode(restore);
}

// MirrorEdges divides by its band sizes.
double PositiveBand(double band) { return band > 0 ? band : 0.0001; }

}  // namespace

void DesaturateImage() { Filter(kDesaturate, Source::Grab, Alpha::Keep, {Cell(1) / 256}); }
void AlphaFromGrey() { Filter(kGreyToAlpha, Source::Grab, Alpha::On, {}); }
void GreyFromAlpha() { Filter(kAlphaToGrey, Source::Grab, Alpha::On, {}); }

void MaskAlpha() {
  // Only the two masks have a program; another choice draws nothing.
  const int mode = ReadCell(CurrentRow(), 2);
  if (mode != 0 && mode != 1) return;
  Filter(mode == 0 ? kMultiplyAlpha : kMultiplyInverseAlpha, Source::GrabAndCell1, Alpha::On, {});
}

void AlphaFromTexture() { Filter(kTakeAlpha, Source::GrabAndCell1, Alpha::On, {}); }

void TintImage() {
  Filter(kTint, Source::Grab, Alpha::Keep,
         {Cell(1) / 256, Cell(2) / 256, Cell(3) / 256, Cell(4) / 256});
}

void LevelImage() {
  Filter(kLevelBrightness, Source::Grab, Alpha::Keep, {Cell(1) / 256, Cell(2) / 256});
}

// With alpha writing off, the target keeps its alpha while the colours change.
void InvertImage() { Filter(kInvert, Source::Grab, Alpha::Off, {}); }
void InvertImageAlpha() { Filter(kInvertAlpha, Source::Grab, Alpha::On, {}); }

void FillColour() {
  // Dividing by 255 makes a cell of 255 exactly 1; the filters that divide by 256 reach 1 at 256.
  Filter(kSetColour, Source::GrabFresh, Alpha::On, {Cell(1) / 255, Cell(2) / 255, Cell(3) / 255});
}

void FillAlpha() { Filter(kSetAlpha, Source::Grab, Alpha::On, {Cell(1) / 255}); }

void AdjustHsl() {
  // Cell 1 is in degrees: 90 becomes about 1.571 radians. Cell 2 is an offset from 1, so 0 gives 1
  // and -256 gives 0.
  Filter(kHslAdjust, Source::Grab, Alpha::Keep,
         {Cell(1) * kPi / 180, Cell(2) / 256 + 1, Cell(3) / 256, Cell(4) / 256, 1});
}

void SineColours() {
  Filter(kSineColour, Source::Grab, Alpha::Keep,
         {Cell(1) / 100, Cell(2) / 100, Cell(3) / 100, Cell(4) / 100});
}

void LookupColours() { Filter(kColourLookup, Source::GrabAndCell1, Alpha::Keep, {}); }

void MirrorEdges() {
  Filter(kMirrorBlend, Source::Grab, Alpha::Keep,
         {PositiveBand(Cell(1) / 256), PositiveBand(Cell(2) / 256)});
}

void HalftoneImage() {
  Filter(kHalftone, Source::Grab, Alpha::Keep, {Cell(1), Cell(2) / 256, Cell(3)});
}

void NormalMapImage() { Filter(kNormalMap, Source::Grab, Alpha::Keep, {512}); }

void DrawFractal() {
  // Cell 5 is an offset from 2: 0 gives 2 and 128 gives 2.5. Cell 3 goes in unscaled.
  Filter(kFractalSet, Source::Grab, Alpha::Keep,
         {Cell(1) / 256, Cell(2) / 256, Cell(3), Cell(4) / 256, Cell(5) / 256 + 2, Cell(6) / 256,
          Cell(7) / 256});
}

void DrawNoiseClouds() {
  Filter(kNoiseClouds, Source::None, Alpha::Keep, {Cell(1) / 1000, Cell(2) / 1000, Cell(3) / 10});
}

}  // namespace mg
