/*
 * Reads a whole module into memory through a process-wide table of five callbacks, and supplies
 * one set of callbacks that serves an embedded resource. A complete table has to be installed, for
 * instance by InstallMemoryModuleFile, before ReadModuleFile can succeed. ReadModuleFile finds the
 * size by seeking to the end, then hands back the bytes or an error text. SampleBankCallback
 * stands apart from this: it fills instrument samples from a bank of fixed-size slots.
 */
#include "module/module_file.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/resources.h"

namespace mg {
namespace {

// The one process-wide table the loader reads through.
ModuleFileCallbacks g_callbacks;

struct MemoryFile {
  // A view, not a copy: closing the handle frees this struct and leaves the resource bytes alone.
  std::span<const uint8_t> data;
  size_t position = 0;
};

}  // namespace

void SetModuleFileCallbacks(ModuleOpenFn open, ModuleCloseFn close, ModuleReadFn read,
                            ModuleSeekFn seek, ModuleTellFn tell) {
  g_callbacks = ModuleFileCallbacks{open, close, read, seek, tell};
  if (!g_callbacks.complete()) g_callbacks = ModuleFileCallbacks{};
}

const ModuleFileCallbacks& InstalledModuleFileCallbacks() { return g_callbacks; }

void* MemoryFileOpen(const char*) {
  std::span<const uint8_t> bytes = FindResource(kModuleResource);
  if (bytes.empty()) return nullptr;
  return new MemoryFile{bytes, 0};
}

void MemoryFileClose(void* handle) { delete static_cast<MemoryFile*>(handle); }

size_t MemoryFileRead(void* destination, size_t count, void* handle) {
  auto* file = static_cast<MemoryFile*>(handle);
  // The position stays within 0..size, because seeks clamp and reads advance by no more than what
  // is left, so this subtraction cannot wrap. With 10 bytes and position 8, a request for 5 copies
  // 2 and returns 2.
  size_t left = file->data.size() - file->position;
  if (count > left) count = left;
  if (count > 0) std::memcpy(destination, file->data.data() + file->position, count);
  file->position += count;
  return count;
}

void MemoryFileSeek(void* handle, long offset, int origin) {
  auto* file = static_cast<MemoryFile*>(handle);
  // An origin other than 0 or 1 counts from the end: in a 100-byte file, offset -10 with origin 2
  // lands on 90.
  long long base = origin == 0 ? 0 : origin == 1 ? (long long)file->position
                                                 : (long long)file->data.size();
  long long target = base + offset;
  // Before the start is as far as the start; past the end stops at the end.
  if (target < 0) target = 0;
  if ((unsigned long long)target > file->data.size()) target = (long long)file->data.size();
  file->position = size_t(target);
}

long MemoryFileTell(void* handle) { return long(static_cast<MemoryFile*>(handle)->position); }

void InstallMemoryModuleFile() {
  SetModuleFileCallbacks(MemoryFileOpen, MemoryFileClose, MemoryFileRead, MemoryFileSeek,
                         MemoryFileTell);
}

ModuleFileBytes ReadModuleFile(const char* name) {
  ModuleFileBytes result;
  const ModuleFileCallbacks& io = g_callbacks;
  if (!io.complete()) {
    result.error = "no module file callbacks installed";
    return result;
  }
  void* handle = io.open(name);
  if (!handle) {
    result.error = std::string("cannot open '") + name + "'";
    return result;
  }
  io.seek(handle, 0, 2);
  long size = io.tell(handle);
  io.seek(handle, 0, 0);
  // The refusals below set an error without returning, so that control still reaches the close.
  if (size < 0) {
    result.error = "cannot tell the size of '" + std::string(name) + "'";
  } else if (size_t(size) > kMaxModuleFileBytes) {
    result.error = "file of " + std::to_string(size) + " bytes, at most " +
                   std::to_string(kMaxModuleFileBytes) + " are read";
  } else {
    result.bytes.resize(size_t(size));
    size_t got = size > 0 ? io.read(result.bytes.data(), result.bytes.size(), handle) : 0;
    // The loader bounds everything by the bytes it really has.
    if (got < result.bytes.size()) result.bytes.resize(got);
  }
  io.close(handle);
  return result;
}

SampleLoadCallback SampleBankCallback(std::span<const uint8_t> bank) {
  // The lambda keeps the span, not the bytes, so the bank has to outlive the callback.
  return [bank](std::span<uint8_t> destination, int, int instrument, int) {
    size_t slot = size_t(instrument) + 1;
    // Instrument 0 starts at byte 705600 and instrument 62 takes the last slot, 63; from 63 up the
    // destination is left untouched.
    if (instrument < 0 || slot >= kSampleBankSlots) return;
    size_t start = slot * kSampleBankSlotBytes;
    if (start >= bank.size()) return;
    size_t count = std::min({destination.size(), kSampleBankSlotBytes, bank.size() - start});
    std::memcpy(destination.data(), bank.data() + start, count);
  };
}

}  // namespace mg
