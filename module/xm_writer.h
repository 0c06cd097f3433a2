// A small Extended Module writer: modules built in code, laid out as the
// format describes, with every size field overridable so a test can write the
// odd files other trackers produce.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mg {

struct XmCell {
  uint8_t note = 0, instrument = 0, volume = 0, effect = 0, parameter = 0;
};

// Packs cells as the format does: a full cell as five plain bytes, else a
// flag byte (0x80 | fields present) followed by the present fields.
inline std::vector<uint8_t> PackCells(const std::vector<XmCell>& cells) {
  std::vector<uint8_t> out;
  for (const XmCell& c : cells) {
    const uint8_t f[5] = {c.note, c.instrument, c.volume, c.effect, c.parameter};
    uint8_t mask = 0;
    for (int i = 0; i < 5; ++i)
      if (f[i]) mask |= uint8_t(1 << i);
    if (mask == 0x1F && c.note < 0x80) {
      out.insert(out.end(), f, f + 5);
      continue;
    }
    out.push_back(uint8_t(0x80 | mask));
    for (int i = 0; i < 5; ++i)
      if (f[i]) out.push_back(f[i]);
  }
  return out;
}

// Delta-codes 8-bit sample values as stored in the file.
inline std::vector<uint8_t> Delta8(const std::vector<int8_t>& values) {
  std::vector<uint8_t> out;
  int8_t last = 0;
  for (int8_t v : values) {
    out.push_back(uint8_t(v - last));
    last = v;
  }
  return out;
}

// Delta-codes 16-bit sample values, little-endian.
inline std::vector<uint8_t> Delta16(const std::vector<int16_t>& values) {
  std::vector<uint8_t> out;
  int16_t last = 0;
  for (int16_t v : values) {
    uint16_t d = uint16_t(v - last);
    out.push_back(uint8_t(d));
    out.push_back(uint8_t(d >> 8));
    last = v;
  }
  return out;
}

struct XmPattern {
  int rows = 64;
  std::vector<uint8_t> packed{};         // PackCells() or raw bytes
  uint32_t header_length = 9;          // bytes past 9 are zero padding
  std::optional<uint16_t> packed_size{};  // default: packed.size()
};

struct XmSample {
  std::vector<uint8_t> data{};         // the bytes stored in the file
  std::optional<uint32_t> length{};    // default: data.size()
  uint32_t loop_start = 0, loop_length = 0;  // bytes
  uint8_t volume = 64;
  int8_t finetune = 0;
  uint8_t type = 0;                    // bit 0 forward, bit 1 ping-pong, bit 4 16-bit
  uint8_t panning = 128;
  int8_t relative_note = 0;
};

struct XmEnvelope {
  std::vector<std::array<uint16_t, 2>> points{};  // (x, y), at most 12 written
  std::optional<uint8_t> count{};               // default: points.size()
  uint8_t sustain = 0, loop_start = 0, loop_end = 0, type = 0;
};

struct XmInstrument {
  std::vector<XmSample> samples{};
  std::optional<uint16_t> sample_count{};  // default: samples.size()
  std::optional<uint32_t> header_size{};   // default: 263, or 29 without samples
  std::array<uint8_t, 96> note_map{};
  XmEnvelope volume{}, panning{};
  uint8_t vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
  uint16_t fadeout = 0;
};

struct XmModule {
  std::string title = "test";
  uint16_t version = 0x0104;
  uint32_t header_size = 276;  // bytes from offset 60; orders past it are not written
  std::optional<uint16_t> song_length{};  // default: orders.size()
  uint16_t restart = 0;
  uint16_t channels = 2;
  std::optional<uint16_t> pattern_count{};     // default: patterns.size()
  std::optional<uint16_t> instrument_count{};  // default: instruments.size()
  uint16_t flags = 1;
  uint16_t speed = 6, tempo = 125;
  std::vector<uint8_t> orders = {0};
  std::vector<XmPattern> patterns = {XmPattern{}};
  std::vector<XmInstrument> instruments{};
};

// The bytes, and where each part starts (for cuts and patches).
struct XmImage {
  std::vector<uint8_t> bytes;
  std::vector<size_t> pattern_at;
  std::vector<size_t> instrument_at;
  std::vector<size_t> sample_headers_at;  // per instrument (its end when it has none)
  std::vector<size_t> sample_data_at;     // per instrument
};

class XmBytes {
 public:
  std::vector<uint8_t> out;
  void u8(uint32_t v) { out.push_back(uint8_t(v)); }
  void u16(uint32_t v) { u8(v); u8(v >> 8); }
  void u32(uint32_t v) { u16(v); u16(v >> 16); }
  void text(const std::string& s, size_t n) {
    for (size_t i = 0; i < n; ++i) u8(i < s.size() ? uint8_t(s[i]) : 0);
  }
  void pad_to(size_t size) {
    if (out.size() < size) out.resize(size, 0);
  }
};

inline XmImage WriteXm(const XmModule& m) {
  XmImage image;
  XmBytes w;
  w.text("Extended Module: ", 17);
  w.text(m.title, 20);
  w.u8(0x1A);
  w.text("xm_writer", 20);
  w.u16(m.version);
  w.u32(m.header_size);
  w.u16(m.song_length.value_or(uint16_t(m.orders.size())));
  w.u16(m.restart);
  w.u16(m.channels);
  w.u16(m.pattern_count.value_or(uint16_t(m.patterns.size())));
  w.u16(m.instrument_count.value_or(uint16_t(m.instruments.size())));
  w.u16(m.flags);
  w.u16(m.speed);
  w.u16(m.tempo);
  for (size_t i = 0; i + 20 < m.header_size && i < 256; ++i) w.u8(i < m.orders.size() ? m.orders[i] : 0);
  w.pad_to(60 + size_t(m.header_size));
  for (const XmPattern& p : m.patterns) {
    image.pattern_at.push_back(w.out.size());
    size_t start = w.out.size();
    w.u32(p.header_length);
    w.u8(0);
    w.u16(uint32_t(p.rows));
    w.u16(p.packed_size.value_or(uint16_t(p.packed.size())));
    w.pad_to(start + p.header_length);
    w.out.insert(w.out.end(), p.packed.begin(), p.packed.end());
  }
  for (const XmInstrument& in : m.instruments) {
    size_t start = w.out.size();
    image.instrument_at.push_back(start);
    uint32_t header_size = in.header_size.value_or(in.samples.empty() ? 29 : 263);
    w.u32(header_size);
    w.text("instrument", 22);
    w.u8(0);
    w.u16(in.sample_count.value_or(uint16_t(in.samples.size())));
    if (!in.samples.empty()) {
      w.u32(40);
      w.out.insert(w.out.end(), in.note_map.begin(), in.note_map.end());
      for (const XmEnvelope* e : {&in.volume, &in.panning})
        for (size_t k = 0; k < 12; ++k) {
          w.u16(k < e->points.size() ? e->points[k][0] : 0);
          w.u16(k < e->points.size() ? e->points[k][1] : 0);
        }
      w.u8(in.volume.count.value_or(uint8_t(in.volume.points.size())));
      w.u8(in.panning.count.value_or(uint8_t(in.panning.points.size())));
      for (const XmEnvelope* e : {&in.volume, &in.panning}) {
        w.u8(e->sustain);
        w.u8(e->loop_start);
        w.u8(e->loop_end);
      }
      w.u8(in.volume.type);
      w.u8(in.panning.type);
      w.u8(in.vibrato_type);
      w.u8(in.vibrato_sweep);
      w.u8(in.vibrato_depth);
      w.u8(in.vibrato_rate);
      w.u16(in.fadeout);
    }
    // The header is exactly header_size bytes: padded, or cut if smaller.
    w.out.resize(start + header_size, 0);
    image.sample_headers_at.push_back(w.out.size());
    for (const XmSample& s : in.samples) {
      w.u32(s.length.value_or(uint32_t(s.data.size())));
      w.u32(s.loop_start);
      w.u32(s.loop_length);
      w.u8(s.volume);
      w.u8(uint8_t(s.finetune));
      w.u8(s.type);
      w.u8(s.panning);
      w.u8(uint8_t(s.relative_note));
      w.u8(0);
      w.text("sample", 22);
    }
    image.sample_data_at.push_back(w.out.size());
    for (const XmSample& s : in.samples) w.out.insert(w.out.end(), s.data.begin(), s.data.end());
  }
  image.bytes = std::move(w.out);
  return image;
}

}  // namespace mg
