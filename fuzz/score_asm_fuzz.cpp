// Feeds arbitrary bytes to the score assembler, and modules to the
// disassembler: whatever assembles must disassemble to a score that
// assembles to the same bytes, and every module the loader accepts must come
// back from its score byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/module_score.h"
#include "module/xm_load.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

using Files = std::map<std::string, std::vector<uint8_t>>;

mg::ScoreFileReader Reader(const Files& files) {
  return [&files](const std::string& name, std::vector<uint8_t>* bytes, std::string* error) {
    auto it = files.find(name);
    if (it == files.end()) {
      *error = "no file";
      return false;
    }
    *bytes = it->second;
    return true;
  };
}

// Sample files for a score the fuzzer wrote: a name starting with 'w' is a
// 16-bit WAV, 'b' a file that is no WAV, any other an 8-bit WAV; the data is
// the name's own bytes. "missing.wav" cannot be read.
mg::ScoreFileReader MadeUpFiles() {
  return [](const std::string& name, std::vector<uint8_t>* bytes, std::string* error) {
    if (name == "missing.wav") {
      *error = "no file";
      return false;
    }
    std::vector<uint8_t> data(name.begin(), name.end());
    if (!name.empty() && name[0] == 'b') {
      *bytes = data;
    } else if (!name.empty() && name[0] == 'w') {
      if (data.size() % 2) data.pop_back();
      *bytes = mg::EncodeMonoWav(16, 22050, data);
    } else {
      *bytes = mg::EncodeMonoWav(8, 8363, data);
    }
    return true;
  };
}

// dis, then asm over the WAVs dis wrote: the same bytes.
void CheckRoundTrip(std::span<const uint8_t> module) {
  mg::ScoreDisassembly score = mg::DisassembleModule(module, "f");
  Check(score.ok());
  Files files;
  for (const mg::ScoreFile& f : score.samples) files[f.name] = f.bytes;
  mg::ScoreAssembly back = mg::AssembleScore(score.text, Reader(files));
  Check(back.ok());
  Check(back.bytes.size() == module.size() &&
        std::equal(back.bytes.begin(), back.bytes.end(), module.begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  if (mg::ParseXm(bytes).ok()) CheckRoundTrip(bytes);
  else Check(!mg::DisassembleModule(bytes, "f").ok());

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  mg::ScoreAssembly assembled = mg::AssembleScore(text, MadeUpFiles());
  if (assembled.ok()) {
    Check(mg::ParseXm(assembled.bytes).ok());
    CheckRoundTrip(assembled.bytes);
  } else {
    Check(assembled.bytes.empty() && !assembled.error->message.empty());
  }
  return 0;
}
