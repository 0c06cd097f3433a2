/*
 * Runs one frame of the sound sheet and saves what it left in the sample bank, then the song if a
 * module was given. The order matters: input overrides go in before the sheet is loaded, the store
 * observer is set only around RunFrame, and the bank is read before ResetProcessState. The
 * observer notes just lengths and times, while the samples are taken from the bank afterwards, so
 * a slot stored twice is written once, with its last length. A slot that cannot be written sets
 * the status, and the remaining slots are still tried.
 */
#include "kit/synth_command.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <span>
#include <string>
#include <string_view>

#include "commands/catalogue.h"
#include "kit/exit_status.h"
#include "kit/kit_messages.h"
#include "kit/sample_analysis.h"
#include "kit/show_inputs.h"
#include "kit/song_render.h"
#include "module/module_player.h"
#include "platform/audio.h"
#include "platform/gpu/device.h"
#include "platform/message.h"
#include "platform/resources.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"
#include "shell/shell.h"
#include "synth/sample_bank_commands.h"
#include "synth/synthesis_buffers.h"

namespace mg {
namespace {

constexpr std::string_view kUsage =
    "usage: mossglade-kit synth [--sound F] [--module F] [--out DIR]\n"
    "\n"
    "Runs a sound sheet as the player does at start-up (one frame) and writes\n"
    "every sample-bank slot it stores as DIR/slot_NN.wav (44100 Hz, mono,\n"
    "16-bit), with as many samples as the last store into that slot. Prints one\n"
    "line per slot: its length, how long the sheet took to build it (the time\n"
    "since the previous store) and what it measures: peak level, pitch (or the\n"
    "zero-crossing rate of an unpitched sound), where it is loudest and how soon\n"
    "it falls 20 dB below that; then the whole sheet's time.\n"
    "\n"
    "Options:\n"
    "  --sound F    the sound sheet (.mgs text or binary; default: the embedded one)\n"
    "  --module F   the XM module the sheet's LoadModule reads in place of the\n"
    "               embedded one; also writes DIR/music.wav: one pass of the song\n"
    "               played with the synthesised instruments (44100 Hz stereo)\n"
    "  --out DIR    where to write (default: synth); created when missing\n"
    "\n"
    "Messages the player would show in boxes are written to stderr.\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 bad arguments,\n"
    "a sheet that does not assemble, or --module given but no module loaded.\n";

// One entry per bank slot, overwritten by each store into it. The time runs from the previous
// store into whichever slot, not from the start of the sheet.
struct StoredSlot {
  int samples = 0;  // 0: never stored
  double build_ms = 0;
};

int Bad(const std::string& why) {
  std::cerr << "mossglade-kit synth: " << why << "\n" << kUsage;
  return kExitBadInput;
}

double MillisecondsSince(std::chrono::steady_clock::time_point t) {
  // The steady clock is not moved by changes to the system time, so a difference can't come out
  // negative.
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int RunSynthCommand(int argc, char** argv) {
  ShowInputs inputs;
  std::string out_dir = "synth";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return kExitOk;
    }
    if (arg == "--sound" || arg == "--module" || arg == "--out") {
      // An empty value is refused because an empty path in ShowInputs means the embedded file, so
      // the option would silently do nothing.
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return Bad(std::string(arg) + " needs a value");
      // A reference, so the assignment below lands in the chosen setting. When an option is
      // repeated, its last value wins.
      std::string& target = arg == "--sound" ? inputs.sound : arg == "--module" ? inputs.module : out_dir;
      target = argv[++i];
      continue;
    }
    return Bad("unknown argument '" + std::string(arg) + "'");
  }
  // A nonzero status has already been explained on stderr.
  if (int status = InstallShowInputs(inputs)) return status;
  std::error_code ec;
  std::filesystem::create_directories(out_dir, ec);
  // This test decides, not the result of the creation: a directory that already exists passes, a
  // regular file of that name does not.
  if (!std::filesystem::is_directory(out_dir, ec)) {
    std::cerr << "mossglade-kit synth: cannot create directory " << out_dir << "\n";
    return kExitIo;
  }

  // The sink lives in this function while being installed for the whole process. From here on
  // failures are kept in status instead of returning early, so that the previous sink is put back
  // at the end.
  KitMessageSink messages;
  MessageSink* previous_sink = SetMessageSink(&messages);
  // The sheet's few drawing rows (ResetState, ClearTarget) need a device,
  // not a picture: the state-only device does.
  CreateRenderContext(std::make_unique<gpu::Device>());
  RegisterCommands();
  // The same id that InstallShowInputs overrides for --sound, so a given file has to be installed
  // before this call.
  LoadSheet(kSoundSheetResource);
  AllocateSynthesisBuffers();

  StoredSlot slots[kBankSlotCount];
  const auto start = std::chrono::steady_clock::now();
  auto last_store = start;
  // Captures local variables by reference, so it has to be removed again before they go out of
  // scope.
  SetSampleStoreObserver([&](int slot, int samples) {
    slots[slot] = {samples, MillisecondsSince(last_store)};
    // Restarted after each store: stores at 5 ms and 12 ms are reported as 5 ms and 7 ms.
    last_store = std::chrono::steady_clock::now();
  });
  RunFrame();
  // Taken before any file is written, so it covers the sheet alone, including work after the last
  // store.
  const double sheet_ms = MillisecondsSince(start);
  SetSampleStoreObserver({});

  int status = kExitOk;
  int written = 0;
  for (int slot = 0; slot < kBankSlotCount; ++slot) {
    if (slots[slot].samples == 0) continue;
    char name[32];
    std::snprintf(name, sizeof name, "slot_%02d.wav", slot);
    const std::string path = (std::filesystem::path(out_dir) / name).string();
    // Whole or not at all: a full disk leaves no cut-short slot behind.
    OutputFile wav(path);
    // Only commit fills this in. When WriteWav fails it stays empty and the general message is
    // printed instead.
    std::string error;
    if (!WriteWav(wav.write_path(), std::span<const int16_t>(SampleBankSlot(slot), size_t(slots[slot].samples)),
                  kAudioRate, 1) ||
        !wav.commit(&error)) {
      std::cerr << (error.empty() ? path + ": cannot write" : error) << "\n";
      status = kExitIo;
      continue;
    }
    ++written;
    const std::span<const int16_t> sample(SampleBankSlot(slot), size_t(slots[slot].samples));
    std::printf("%s  %.3f s  built in %.1f ms  %s\n", path.c_str(), slots[slot].samples / double(kAudioRate),
                slots[slot].build_ms, DescribeSample(MeasureSample(sample)).c_str());
  }
  // Counts the files put in place, not the slots stored.
  std::printf("%d slots; the sound sheet ran in %.1f ms\n", written, sheet_ms);

  // Skipped after a failed slot, so the first kind of failure also determines the exit status.
  if (!inputs.module.empty() && status == kExitOk) {
    if (!PlayerSong()) {
      std::cerr << "mossglade-kit synth: the sound sheet loaded no module from " << inputs.module << "\n";
      status = kExitBadInput;
    } else {
      SongState state(*PlayerSong());
      // 0 seconds asks for a single pass of the song, which RenderSong ends at an hour at the
      // latest.
      const RenderedSong music = RenderSong(state, 0, "synth");
      const std::string path = (std::filesystem::path(out_dir) / "music.wav").string();
      OutputFile wav(path);
      std::string error;
      if (!WriteWav(wav.write_path(), music.audio) || !wav.commit(&error)) {
        std::cerr << (error.empty() ? path + ": cannot write" : error) << "\n";
        status = kExitIo;
      } else {
        std::printf("%s  %.1f s\n", path.c_str(), music.frames / double(kMixRate));
      }
    }
  }
  // The reset runs while the local sink is still installed; the previous one returns before
  // messages is destroyed.
  messages.print_repeats();
  ResetProcessState();
  SetMessageSink(previous_sink);
  return status;
}

}  // namespace mg
