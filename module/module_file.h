// The five file callbacks through which the module loader reads, and the
// memory file the player installs: it serves the embedded module resource.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "module/xm_load.h"

namespace mg {

using ModuleOpenFn = void* (*)(const char* name);        // null on failure
using ModuleCloseFn = void (*)(void* handle);
using ModuleReadFn = size_t (*)(void* destination, size_t count, void* handle);
using ModuleSeekFn = void (*)(void* handle, long offset, int origin);  // 0 set, 1 cur, 2 end
using ModuleTellFn = long (*)(void* handle);

struct ModuleFileCallbacks {
  ModuleOpenFn open = nullptr;
  ModuleCloseFn close = nullptr;
  ModuleReadFn read = nullptr;
  ModuleSeekFn seek = nullptr;
  ModuleTellFn tell = nullptr;
  bool complete() const { return open && close && read && seek && tell; }
};

// Installs the table; if any one is null, all five are cleared.
void SetModuleFileCallbacks(ModuleOpenFn open, ModuleCloseFn close, ModuleReadFn read,
                            ModuleSeekFn seek, ModuleTellFn tell);
const ModuleFileCallbacks& InstalledModuleFileCallbacks();

// The memory file: open ignores the name and serves resource 0x88 (null when
// there is none); reads stop at the end, seeks clamp to it.
void* MemoryFileOpen(const char* name);
void MemoryFileClose(void* handle);
size_t MemoryFileRead(void* destination, size_t count, void* handle);
void MemoryFileSeek(void* handle, long offset, int origin);
long MemoryFileTell(void* handle);
void InstallMemoryModuleFile();

// The largest module we read; anything bigger is refused before allocating.
inline constexpr size_t kMaxModuleFileBytes = size_t(64) << 20;

struct ModuleFileBytes {
  std::vector<uint8_t> bytes;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Opens `name` through the installed callbacks and reads the whole file.
ModuleFileBytes ReadModuleFile(const char* name);

// The sample bank the sound sheet fills: 64 slots of 705600 bytes (8 s of
// 16-bit samples at 44100 Hz).
inline constexpr size_t kSampleBankSlots = 64;
inline constexpr size_t kSampleBankSlotBytes = 705600;

// The player's sample-load callback: instrument i takes the first bytes of
// bank slot i + 1, whatever the bit depth and sample number. Reads stay in
// that slot; what lies past it, or past the bank, is left zero.
SampleLoadCallback SampleBankCallback(std::span<const uint8_t> bank);

}  // namespace mg
