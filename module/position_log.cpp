/*
 * Stores one song position per block in an atomic 64-bit word, so a reader on another thread gets
 * a whole record and not a mix of two.
 */
#include "module/position_log.h"

namespace mg {

PositionLog::PositionLog(int blocks)
    : blocks_(blocks > 0 ? blocks : 0), records_(new std::atomic<uint64_t>[size_t(blocks_)]) {
  for (int b = 0; b < blocks_; ++b) records_[size_t(b)].store(0, std::memory_order_relaxed);
}

void PositionLog::record(int block, const PositionRecord& r) {
  if (block < 0 || block >= blocks_) return;
  // Order 2, row 16 and 3000 ms become 2 in bits 40-47, 16 in bits 32-39 and 3000 in the low 32
  // bits. Order and row keep 8 bits each, so 256 would read back as 0.
  const uint64_t word = uint64_t(uint8_t(r.order)) << 40 | uint64_t(uint8_t(r.row)) << 32 | r.ms;
  // Relaxed: each record stands alone; nothing else is published with it.
  records_[size_t(block)].store(word, std::memory_order_relaxed);
}

PositionRecord PositionLog::read(int block) const {
  // An unknown block reads as a default record, and record() ignores one.
  if (block < 0 || block >= blocks_) return {};
  const uint64_t word = records_[size_t(block)].load(std::memory_order_relaxed);
  return {int((word >> 40) & 0xFF), int((word >> 32) & 0xFF), uint32_t(word)};
}

}  // namespace mg
