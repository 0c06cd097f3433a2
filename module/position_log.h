// What each block of the output ring holds: the song position when it was
// mixed. The output thread rewrites a record only when it refills that
// block; the main thread reads the record of the block being heard.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace mg {

struct PositionRecord {
  int order = 0;  // 0..255
  int row = 0;    // 0..255
  uint32_t ms = 0;  // playing time
};

class PositionLog {
 public:
  explicit PositionLog(int blocks);
  int size() const { return blocks_; }
  // Out-of-range blocks are ignored (record) or read as zeros (read).
  void record(int block, const PositionRecord& r);
  PositionRecord read(int block) const;

 private:
  int blocks_;
  // One word per record, so a reader on another thread sees a whole record,
  // old or new, with no lock: order in bits 40..47, row 32..39, ms 0..31.
  std::unique_ptr<std::atomic<uint64_t>[]> records_;
};

}  // namespace mg
