// A random binary sheet through the kit's sheet-file reader and the
// resource loader, then run as the player runs it: the show sheet for a few
// frames, or the sound sheet for its single frame with the synthesis
// buffers. The first byte picks which; the rest is the sheet image.
//
// Two bounds keep one input well under a second, both applied by wrapping
// every handler of the command table. Calls nest up to 64 deep, so a section
// that calls itself twice runs 2^64 rows: past a budget of commands the
// frame is ended (type 0 written to the next row of the working copy). And
// a synthesis command processes up to 16 s of samples: before each command
// the sample length N is held to a tenth of a second.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "commands/sheet_file.h"
#include "commands/text_form.h"
#include "fuzz/fuzz_support.h"
#include "platform/resources.h"
#include "sheet/command_info.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"
#include "synth/synthesis_buffers.h"

namespace {

using mg::fuzz::Check;

constexpr int kShowFrames = 3;
// With N held short, this many sound-sheet rows keep one input well under a
// second even with the sanitizers.
constexpr size_t kSoundSheetRows = 24;
constexpr int kCommandBudget = 3000;  // handler runs per input
constexpr int kSoundSampleLength = 4410;

struct Bounds {
  std::array<mg::CommandHandler, mg::kCommandTypeCount> handlers{};
  int commands_run = 0;
  bool sound = false;
};
Bounds g_bounds;

// False (and the frame made to end) once the budget is spent.
bool WithinBounds() {
  if (++g_bounds.commands_run > kCommandBudget) {
    mg::WriteCell(mg::CurrentRow() + 1, 0, 0);
    return false;
  }
  if (g_bounds.sound && mg::SampleLength() > kSoundSampleLength) mg::SetSampleLengthValue(kSoundSampleLength);
  return true;
}

template <int Type>
void BoundedHandler() {
  if (WithinBounds()) g_bounds.handlers[Type]();
}

template <size_t... Types>
constexpr std::array<mg::CommandHandler, sizeof...(Types)> BoundedHandlers(std::index_sequence<Types...>) {
  return {&BoundedHandler<int(Types)>...};
}
constexpr auto kBoundedHandlers = BoundedHandlers(std::make_index_sequence<mg::kCommandTypeCount>());

void InstallBounds(bool sound) {
  g_bounds.commands_run = 0;
  g_bounds.sound = sound;
  for (int type = 0; type < mg::kCommandTypeCount; ++type) {
    mg::CommandEntry& entry = mg::Interpreter().table[size_t(type)];
    g_bounds.handlers[size_t(type)] = entry.handler;
    if (entry.handler) entry.handler = kBoundedHandlers[size_t(type)];
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool sound = (data[0] & 1) != 0;
  std::span<const uint8_t> image(data + 1, size - 1);
  if (sound) image = image.first(std::min(image.size(), kSoundSheetRows * mg::kRowStride));

  // The kit reads a binary sheet whole or refuses it, by its size alone.
  static const mg::fuzz::ScratchFile file("sheet.bin");
  file.write(image);
  const mg::SheetFileResult read = mg::ReadSheetFile(file.path());
  Check(read.ok() == !mg::SheetSizeProblem(image.size()).has_value());
  if (read.ok())
    Check(read.bytes.size() == image.size() && std::equal(image.begin(), image.end(), read.bytes.begin()));
  else
    Check(read.status == mg::SheetFileStatus::BadInput && read.bytes.empty());

  mg::VirtualClock& clock = mg::fuzz::StartEngine();
  InstallBounds(sound);
  const int resource = sound ? mg::kSoundSheetResource : mg::kShowSheetResource;
  mg::OverrideResource(resource, std::vector<uint8_t>(image.begin(), image.end()));
  mg::LoadSheet(resource);
  if (sound) {
    mg::AllocateSynthesisBuffers();
    mg::RunFrame();
  } else {
    for (int frame = 0; frame < kShowFrames; ++frame) {
      clock.set_ticks(frame);
      mg::RunFrame();
    }
  }
  // The next input starts with StartEngine's reset; the state stays until then.
  mg::ClearResourceOverrides();
  return 0;
}
