// Shared pieces of the fuzzing harnesses: the invariant check, a message sink
// that keeps the run quiet, a scratch file for the loaders that read by name,
// and a fresh engine on the state-only device.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "commands/catalogue.h"
#include "platform/clock.h"
#include "platform/gpu/device.h"
#include "platform/message.h"
#include "render/render_context.h"
#include "shell/shell.h"

namespace mg::fuzz {

// A broken invariant is a finding: abort so the fuzzer keeps the input.
inline void Check(bool ok) {
  if (!ok) std::abort();
}

// Boxes and notices are expected on bad input; counting them is enough.
class QuietSink final : public MessageSink {
 public:
  void show(const Message&) override { ++boxes; }
  void notice(const Message&) override { ++notices; }
  long boxes = 0;
  long notices = 0;
};

inline QuietSink& Sink() {
  static QuietSink sink;
  return sink;
}

// One file per process in a private directory under /tmp, with a short
// absolute name: sheet row texts hold at most 32 characters. The directory
// goes when the process exits normally.
class ScratchFile {
 public:
  explicit ScratchFile(const char* name) {
    char pattern[] = "/tmp/mgfz-XXXXXX";
    if (mkdtemp(pattern)) {
      dir_ = pattern;
      path_ = dir_ + "/" + name;
    }
    Check(!path_.empty());
  }
  ~ScratchFile() {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return path_; }
  void write(std::span<const uint8_t> bytes) const {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    Check(f != nullptr);
    Check(bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    Check(std::fclose(f) == 0);
  }

 private:
  std::string dir_, path_;
};

// A fresh process state with the render context on the state-only device,
// the command table filled, the quiet sink and a virtual clock at tick 0.
inline VirtualClock& StartEngine() {
  static VirtualClock clock;
  ResetProcessState();
  SetMessageSink(&Sink());
  clock.set_ticks(0);
  SetClock(&clock);
  Check(CreateRenderContext(std::make_unique<gpu::Device>()));
  RegisterCommands();
  return clock;
}

}  // namespace mg::fuzz
