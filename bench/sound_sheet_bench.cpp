// The start-up cost of the sound synthesis: one frame of a sound sheet of
// 30 one-second instruments, each built from several generators and
// effects (the size of a real show's sound sheet, its heaviest chorus and
// smear included), and one frame of the embedded show's own sound sheet.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "commands/catalogue.h"
#include "platform/resources.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"
#include "commands/text_form.h"
#include "shell/shell.h"
#include "synth/synthesis_buffers.h"

namespace {

// Six recipes, each used five times with its own pitches.
std::string Instrument(int i) {
  // Pitches climb in equal steps of 23: instrument 0 gets 55, instrument 6 gets 193 and instrument
  // 29 gets 722.
  const int hz = 55 + 23 * i;
  // A finished recipe must fit in 1023 characters, because snprintf cuts a longer one short and
  // the sheet would lose its last rows.
  char text[1024];
  // The remainder picks the recipe, so recipe 0 serves instruments 0, 6, 12, 18 and 24.
  switch (i % 6) {
    case 0:
      std::snprintf(text, sizeof text,
                    "HarmonicOscillator shape=2 amplitude=12000 frequency=%d blend=100\n"
                    "Oscillator shape=4 amplitude=4000 frequency=%d combine=1\n"
                    "TwoPoleFilter cutoff=90 damping=0\n"
                    "HighPassFir cutoff=80\n",
                    hz, hz * 2);
      break;
    case 1:
      std::snprintf(text, sizeof text,
                    "DetunedHarmonicOscillator shape=0 amplitude=12000 frequency=%d blend=128 detune=30\n"
                    "ChorusVoices voices=8 depth=4 rate=2000 gain=128\n"
                    "SixBandEqualizer bass=200 low_mid=210 mid=190 upper_mid=180 presence=170 treble=160\n"
                    "LoopCrossfade fade_length=2000\n",
                    hz);
      break;
    case 2:
      // Only the sweep's phase varies here (2, 8, 14, 20, 26); hz is not used.
      std::snprintf(text, sizeof text,
                    "Oscillator shape=5 amplitude=16000 frequency=20000\n"
                    "ShiftSample offset=-8000\n"
                    "SweptTwoPoleFilter cutoff=40 damping=4 cutoff_rate=16 cutoff_depth=-60 phase=%d\n"
                    "MultiTapEcho delay=40 feedback=120 dry=180 tap_blend=128\n",
                    i);
      break;
    case 3:
      // Instrument 3 gets 23 elements and a centre of 4 * 124 = 496; instrument 27 gets 47 and
      // 2704.
      std::snprintf(text, sizeof text,
                    "StringModel elements=%d stiffness=100 smoothing=12 spread=2000 pickup=60 gain=9000\n"
                    "BandBoost centre=%d half_width=300 gain=64\n"
                    "SlewShaper cubic=300 slew_limit=200\n",
                    20 + i, hz * 4);
      break;
    case 4:
      // Both StoreScratch rows must come before the MixScratch row that names slots 1 and 2.
      // Instrument 4 alone runs 77 passes; 10, 16, 22 and 28 run 12.
      std::snprintf(text, sizeof text,
                    "Oscillator shape=3 amplitude=9000 frequency=%d\n"
                    "StoreScratch slot=1\n"
                    "Oscillator shape=2 amplitude=-500 frequency=1\n"
                    "ShiftSample offset=500\n"
                    "StoreScratch slot=2\n"
                    "MixScratch slot_a=1 slot_b=2 mode=2 gain_a=255 gain_b=65\n"
                    "WaveFold drive=80\n"
                    "LevelCurve knee_level=200 full_level=255 knee=128\n"
                    "SmearPasses first=0 feed=30 passes=%d wobble_depth=20 wobble_rate=50\n",
                    hz, i == 4 ? 77 : 12);
      break;
    default:
      // Instrument 5 alone asks for 55 voices; 11, 17, 23 and 29 ask for 6.
      std::snprintf(text, sizeof text,
                    "HarmonicOscillator shape=0 amplitude=10000 frequency=%d blend=200\n"
                    "ChorusVoices voices=%d depth=8 rate=3000 gain=128\n"
                    "SixBandEqualizerCentred bass=0 low_mid=0 mid=-20 upper_mid=-40 presence=-60 treble=-80\n",
                    hz, i == 5 ? 55 : 6);
      break;
  }
  // Each recipe ends in a newline, so NormalizeSample starts a row of its own. Slots count from 1:
  // instrument 0 is stored in slot 1, instrument 29 in slot 30.
  return std::string("Section\nSetSampleLength length=100\n") + text +
         "NormalizeSample\nPreviewSample\nStoreSample slot=" + std::to_string(i + 1) + "\nReturnFromSection\n";
}

// The calls stand before EndFrame and the sections after it. Sections are called by their ordinal
// from 1, so Instrument(i) must be appended in the order of the calls: section 1 is instrument 0.
std::string ThirtyInstruments() {
  std::string sheet = "Header\nResetState state=1\n";
  for (int i = 0; i < 30; ++i) sheet += "CallSection section=" + std::to_string(i + 1) + "\n";
  sheet += "EndFrame\n";
  for (int i = 0; i < 30; ++i) sheet += Instrument(i);
  return sheet + "EndOfSheet\n";
}

void RunSoundSheet(benchmark::State& state, const std::vector<uint8_t>& sheet) {
  mg::ResetProcessState();
  mg::CreateRenderContext(std::make_unique<mg::gpu::Device>());
  mg::RegisterCommands();
  mg::AllocateSynthesisBuffers();
  for (auto _ : state) {
    // Loading is inside the timed loop, so its cost is part of the reported figure.
    mg::LoadSheetBytes(sheet);
    mg::RunFrame();
  }
  int filled = 0;
  // A slot counts as filled when its value at 0 or at 1000 is not zero: two probes, not a scan.
  // The count must be taken before the final reset.
  for (int slot = 0; slot < mg::kBankSlotCount; ++slot)
    filled += mg::SampleBankSlot(slot)[0] != 0 || mg::SampleBankSlot(slot)[1000] != 0;
  state.SetLabel("milliseconds per sound sheet; " + std::to_string(filled) + " slots filled");
  mg::ResetProcessState();
}

void BM_ThirtyInstrumentSheet(benchmark::State& state) {
  // Assembling happens once, ahead of the timed loop; a sheet that fails to assemble skips the
  // benchmark with the assembler's message.
  const mg::AssembleResult sheet = mg::AssembleSheet(ThirtyInstruments());
  if (!sheet.ok()) {
    state.SkipWithError(sheet.error->message.c_str());
    return;
  }
  RunSoundSheet(state, sheet.bytes);
}

void BM_EmbeddedSoundSheet(benchmark::State& state) {
  const auto bytes = mg::FindResource(mg::kSoundSheetResource);
  RunSoundSheet(state, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

BENCHMARK(BM_ThirtyInstrumentSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbeddedSoundSheet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
