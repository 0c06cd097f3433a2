#include "module/xm_load.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "module/module_file.h"

namespace mg {
namespace {

constexpr std::string_view kSignature = "Extended Module: ";
constexpr size_t kHeaderSizeAt = 60;       // the song header starts with its own size
constexpr size_t kHeaderFieldBytes = 20;   // size, then 8 16-bit fields, then the orders
constexpr size_t kPatternHeaderBytes = 9;
constexpr size_t kInstrumentFieldBytes = 241;  // up to the fade-out
constexpr size_t kSampleHeaderBytes = 40;

// A stretch of the file. Reads past its end give 0, so the fields a short
// header lacks read as zero (the orders of load_xm_orders_mismatch.xm).
class Block {
 public:
  Block() = default;
  explicit Block(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t size() const { return bytes_.size(); }
  uint8_t u8(size_t at) const { return at < bytes_.size() ? bytes_[at] : 0; }
  uint16_t u16(size_t at) const { return uint16_t(u8(at) | u8(at + 1) << 8); }
  uint32_t u32(size_t at) const { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; }

 private:
  std::span<const uint8_t> bytes_;
};

class File {
 public:
  explicit File(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t size() const { return bytes_.size(); }
  bool contains(size_t offset, size_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  // Both clamp to the file; callers check contains() to report a shortfall.
  Block block(size_t offset, size_t count) const { return Block(span(offset, count)); }
  std::span<const uint8_t> span(size_t offset, size_t count) const {
    offset = std::min(offset, bytes_.size());
    return bytes_.subspan(offset, std::min(count, bytes_.size() - offset));
  }

 private:
  std::span<const uint8_t> bytes_;
};

std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

class XmParser {
 public:
  XmParser(std::span<const uint8_t> bytes, const SampleLoadCallback& load_sample)
      : file_(bytes), load_sample_(load_sample) {}

  LoadSongResult Run() {
    LoadSongResult result;
    song_ = std::make_unique<Song>();
    if (ReadHeader() && ReadPatterns() && ReadInstruments()) result.song = std::move(song_);
    result.error = std::move(error_);
    result.notes = std::move(notes_);
    return result;
  }

 private:
  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }
  std::string Where(size_t offset) const {
    return Format("at byte %zu of %zu", offset, file_.size());
  }

  bool ReadHeader() {
    // Keeps every length below in int range whoever hands us the bytes.
    if (file_.size() > kMaxModuleFileBytes)
      return Fail(Format("file of %zu bytes, at most %zu are read", file_.size(), kMaxModuleFileBytes));
    if (!file_.contains(0, kSignature.size()) ||
        std::memcmp(file_.span(0, kSignature.size()).data(), kSignature.data(),
                    kSignature.size()) != 0)
      return Fail("not an Extended Module (no \"Extended Module: \" signature)");
    if (!file_.contains(0, kHeaderSizeAt + 4))
      return Fail("file ends inside the song header (" + Where(file_.size()) + ")");
    Block start = file_.block(0, kHeaderSizeAt + 4);
    for (size_t i = 17; i < 37 && start.u8(i) != 0; ++i) song_->title += char(start.u8(i));
    while (!song_->title.empty() && song_->title.back() == ' ') song_->title.pop_back();
    // 0x0102 and 0x0103 store the instruments first and another pattern
    // header; reading them as 0x0104 would give noise.
    if (uint16_t version = start.u16(58); version != 0x0104)
      return Fail(Format("version 0x%04x, only 0x0104 is read", version));

    // The header size is honoured, as FastTracker 2 does: many files store
    // 20 + song length instead of 276 (patloop-various.xm: 28, bidi_sync.xm:
    // 21), and the patterns start right after it.
    uint32_t size = start.u32(kHeaderSizeAt);
    if (size < kHeaderFieldBytes) return Fail(Format("header size %u, at least 20", size));
    if (!file_.contains(kHeaderSizeAt, size))
      return Fail(Format("header size %u runs past the end of the file (%zu bytes)", size,
                         file_.size()));
    Block h = file_.block(kHeaderSizeAt, size);
    int song_length = h.u16(4);
    int restart = h.u16(6);
    int channels = h.u16(8);
    int patterns = h.u16(10);
    int instruments = h.u16(12);
    song_->flags = h.u16(14);
    int speed = h.u16(16);
    int tempo = h.u16(18);

    if (channels > kMaxChannels)
      return Fail(Format("%d channels, at most %d", channels, kMaxChannels));
    if (patterns > kMaxPatterns)
      return Fail(Format("%d patterns, at most %d", patterns, kMaxPatterns));
    if (instruments > kMaxInstruments)
      return Fail(Format("%d instruments, at most %d", instruments, kMaxInstruments));
    if (song_length > kOrderTableSize) {
      Note(Format("song length %d clamped to %d", song_length, kOrderTableSize));
      song_length = kOrderTableSize;
    }
    if (song_length == 0) {
      Note("song length 0 read as 1");
      song_length = 1;
    }
    if (restart >= song_length) {
      Note(Format("restart position %d is past the song length %d; 0 used", restart,
                  song_length));
      restart = 0;
    }
    song_->song_length = song_length;
    song_->restart_position = restart;
    song_->channel_count = channels;
    song_->file_pattern_count = patterns;
    song_->default_speed = Clamped("speed", speed, 1, 31);
    song_->default_tempo = Clamped("tempo", tempo, 32, 255);
    // Order entries past the header are 0 (load_xm_orders_mismatch.xm: header
    // size 22 holds 2 entries of a song length of 210).
    for (int i = 0; i < kOrderTableSize; ++i) song_->orders[size_t(i)] = h.u8(20 + size_t(i));
    int used = 1 + *std::max_element(song_->orders.begin(), song_->orders.begin() + song_length);
    instrument_count_ = instruments;
    song_->patterns.resize(size_t(std::max(patterns, used)));
    position_ = kHeaderSizeAt + size;
    return true;
  }

  int Clamped(const char* what, int value, int low, int high) {
    int clamped = std::clamp(value, low, high);
    if (clamped != value) Note(Format("%s %d clamped to %d", what, value, clamped));
    return clamped;
  }
  void Note(std::string note) { notes_.push_back(std::move(note)); }

  bool ReadPatterns() {
    const size_t cells_per_row = size_t(song_->channel_count);
    for (size_t p = 0; p < song_->patterns.size(); ++p) {
      Pattern& pattern = song_->patterns[p];
      if (int(p) >= song_->file_pattern_count) {
        pattern.rows = 64;
        pattern.cells.assign(64 * cells_per_row, PatternCell{});
        continue;
      }
      const size_t at = position_;
      if (!file_.contains(at, kPatternHeaderBytes))
        return Fail(Format("file ends inside the header of pattern %zu (%s)", p, Where(at).c_str()));
      Block h = file_.block(at, kPatternHeaderBytes);
      uint32_t header_length = h.u32(0);
      int rows = h.u16(5);
      size_t packed_size = h.u16(7);
      // The packed data starts after the stated header length (pathead.xm:
      // 272, its padding holds a text note).
      if (!file_.contains(at, header_length))
        return Fail(Format("pattern %zu header length %u runs past the end of the file (%zu bytes)",
                           p, header_length, file_.size()));
      if (rows < 1 || rows > kMaxRows)
        return Fail(Format("pattern %zu has %d rows (1..%d)", p, rows, kMaxRows));
      const size_t data = at + std::max<size_t>(header_length, kPatternHeaderBytes);
      if (!file_.contains(data, packed_size))
        return Fail(Format("pattern %zu packed data of %zu bytes runs past the end of the file (%s)",
                           p, packed_size, Where(data).c_str()));
      pattern.rows = rows;
      pattern.cells.assign(size_t(rows) * cells_per_row, PatternCell{});
      Unpack(file_.block(data, packed_size), pattern.cells);
      position_ = data + packed_size;
    }
    return true;
  }

  // Cells past the packed data stay empty (format_xm_pattrunc.xm: 44 bytes
  // for 4 x 64 cells; FastTracker 2 reads it so).
  static void Unpack(const Block& packed, std::vector<PatternCell>& cells) {
    size_t at = 0;
    for (PatternCell& cell : cells) {
      if (at >= packed.size()) break;
      uint8_t b = packed.u8(at++);
      uint8_t* fields[5] = {&cell.note, &cell.instrument, &cell.volume, &cell.effect,
                            &cell.parameter};
      if (b & 0x80) {
        for (int f = 0; f < 5; ++f)
          if (b & (1 << f)) *fields[f] = packed.u8(at++);
      } else {
        cell.note = b;
        for (int f = 1; f < 5; ++f) *fields[f] = packed.u8(at++);
      }
      if (cell.note == 97) cell.note = kNoteKeyOff;
      else if (cell.note > 97) cell.note = 0;  // not a note
      if (cell.instrument > kMaxInstruments) cell.instrument = 0;
    }
  }

  bool ReadInstruments() {
    song_->instruments.resize(size_t(instrument_count_));
    for (int i = 0; i < instrument_count_; ++i)
      if (!ReadInstrument(i)) return false;
    return true;
  }

  bool ReadInstrument(int i) {
    Instrument& instrument = song_->instruments[size_t(i)];
    const size_t at = position_;
    if (!file_.contains(at, 4))
      return Fail(Format("file ends inside the header of instrument %d (%s)", i + 1,
                         Where(at).c_str()));
    uint32_t header_size = file_.block(at, 4).u32(0);
    if (!file_.contains(at, header_size))
      return Fail(Format("instrument %d header size %u runs past the end of the file (%zu bytes)",
                         i + 1, header_size, file_.size()));
    // The fields are read whatever the size says; the size only decides
    // where the sample headers start (test_128ins.xm: 124 empty instruments
    // with 33-byte headers).
    Block h = file_.block(at, std::max<size_t>(header_size, kInstrumentFieldBytes));
    int sample_count = h.u16(27);
    if (sample_count > kMaxSamplesPerInstrument)
      return Fail(Format("instrument %d has %d samples, at most %d", i + 1, sample_count,
                         kMaxSamplesPerInstrument));
    position_ = at + header_size;
    if (sample_count == 0) return true;

    for (size_t n = 0; n < instrument.note_map.size(); ++n) instrument.note_map[n] = h.u8(33 + n);
    ReadEnvelope(h, 129, 225, 227, 233, instrument.volume_envelope);
    ReadEnvelope(h, 177, 226, 230, 234, instrument.panning_envelope);
    instrument.vibrato_type = h.u8(235);
    instrument.vibrato_sweep = h.u8(236);
    instrument.vibrato_depth = h.u8(237);
    instrument.vibrato_rate = h.u8(238);
    instrument.fadeout = h.u16(239) * 2;

    // Sample headers are taken as 40 bytes whatever the instrument says.
    const size_t headers = position_;
    const size_t header_bytes = size_t(sample_count) * kSampleHeaderBytes;
    if (!file_.contains(headers, header_bytes))
      return Fail(Format("file ends inside the sample headers of instrument %d (%s)", i + 1,
                         Where(headers).c_str()));
    std::vector<uint32_t> stored_bytes(static_cast<size_t>(sample_count));
    instrument.samples.resize(size_t(sample_count));
    for (int j = 0; j < sample_count; ++j)
      stored_bytes[size_t(j)] = ReadSampleHeader(
          file_.block(headers + size_t(j) * kSampleHeaderBytes, kSampleHeaderBytes),
          instrument.samples[size_t(j)]);
    position_ = headers + header_bytes;
    for (int j = 0; j < sample_count; ++j)
      ReadSampleData(i, j, stored_bytes[size_t(j)], instrument.samples[size_t(j)]);
    return true;
  }

  // Offsets in the instrument header: the 12 points, then the count, the
  // first of the three point indices and the type.
  static void ReadEnvelope(const Block& h, size_t points, size_t count, size_t indices,
                           size_t type, Envelope& e) {
    for (size_t k = 0; k < e.points.size(); ++k) {
      e.points[k].x = h.u16(points + k * 4);
      e.points[k].y = std::min<uint16_t>(h.u16(points + k * 4 + 2), 64);
    }
    e.count = std::min<uint8_t>(h.u8(count), kMaxEnvelopePoints);
    e.sustain = h.u8(indices);
    e.loop_start = h.u8(indices + 1);
    e.loop_end = h.u8(indices + 2);
    e.type = h.u8(type) & (kEnvelopeOn | kEnvelopeSustain | kEnvelopeLoop);
    if (e.count < 2) e.type = 0;
    if (e.sustain >= e.count) e.type &= uint8_t(~kEnvelopeSustain);
    // A loop of one point is allowed (lxx_after_loop.xm has one).
    if (e.loop_end >= e.count || e.loop_start > e.loop_end) e.type &= uint8_t(~kEnvelopeLoop);
  }

  // Returns the sample's length in file bytes; loops are set up once the
  // data (and so the real length) is known.
  static uint32_t ReadSampleHeader(const Block& h, Sample& s) {
    s.loop_start = int(std::min<uint32_t>(h.u32(4), 0x7FFFFFFF));
    s.loop_length = int(std::min<uint32_t>(h.u32(8), 0x7FFFFFFF));
    s.volume = std::min<uint8_t>(h.u8(12), 64);
    s.finetune = int8_t(h.u8(13));
    uint8_t type = h.u8(14);
    // Both loop bits set counts as ping-pong.
    s.loop = type & 2 ? LoopMode::kPingPong : type & 1 ? LoopMode::kForward : LoopMode::kNone;
    s.file_bits = type & 16 ? 16 : 8;
    s.panning = h.u8(15);
    s.relative_note = int8_t(h.u8(16));
    return h.u32(0);
  }

  void ReadSampleData(int i, int j, uint32_t stored, Sample& s) {
    // Sample data beyond the file is cut off at its end (for the callback
    // too: the embedded module holds zeros in place of every sample).
    size_t available = std::min<size_t>(stored, file_.size() - position_);
    if (available < stored)
      Note(Format("sample %d of instrument %d is cut short by the end of the file: %zu of %u bytes",
                  j + 1, i + 1, available, stored));
    const size_t bytes_per_sample = s.file_bits / 8;
    s.length = int(available / bytes_per_sample);
    if (s.loop == LoopMode::kNone) {
      s.loop_start = 0;
      s.loop_length = s.length;
    } else {
      s.loop_start = int(size_t(s.loop_start) / bytes_per_sample);
      s.loop_length = int(size_t(s.loop_length) / bytes_per_sample);
      s.loop_start = std::min(s.loop_start, s.length);
      s.loop_length = std::min(s.loop_length, s.length - s.loop_start);
    }
    if (s.loop_length == 0) {
      s.loop_start = 0;
      s.loop_length = s.length;
      s.loop = LoopMode::kNone;
    }
    const size_t at = position_;
    // An odd byte count of 16-bit data still occupies all its bytes.
    position_ += available;
    if (s.length == 0) return;

    const size_t byte_count = size_t(s.length) * bytes_per_sample;
    std::vector<uint8_t> raw;
    std::span<const uint8_t> bytes;
    if (load_sample_) {
      raw.assign(byte_count, 0);
      load_sample_(std::span<uint8_t>(raw), s.file_bits, i, j);
      bytes = raw;
    } else {
      bytes = file_.span(at, byte_count);
    }
    s.data.assign(size_t(s.length) + kSampleGuard, 0);
    for (size_t k = 0; k < size_t(s.length); ++k)
      s.data[k] = bytes_per_sample == 1 ? int16_t(uint16_t(bytes[k] << 8))
                                        : int16_t(uint16_t(bytes[2 * k] | bytes[2 * k + 1] << 8));
    if (!load_sample_) {
      uint16_t sum = 0;
      for (size_t k = 0; k < size_t(s.length); ++k) s.data[k] = int16_t(sum += uint16_t(s.data[k]));
    }
    // The guard sample: what interpolation reads one past the loop end.
    size_t end = size_t(s.loop_start + s.loop_length);
    if (s.loop == LoopMode::kPingPong) s.data[end] = s.data[end - 1];
    if (s.loop == LoopMode::kForward) s.data[end] = s.data[size_t(s.loop_start)];
  }

  File file_;
  const SampleLoadCallback& load_sample_;
  std::unique_ptr<Song> song_;
  std::string error_;
  std::vector<std::string> notes_;
  size_t position_ = 0;
  int instrument_count_ = 0;
};

}  // namespace

LoadSongResult ParseXm(std::span<const uint8_t> file, const SampleLoadCallback& load_sample) {
  return XmParser(file, load_sample).Run();
}

LoadSongResult LoadSong(const char* name, const SampleLoadCallback& load_sample) {
  ModuleFileBytes file = ReadModuleFile(name);
  if (!file.ok()) {
    LoadSongResult result;
    result.error = std::move(file.error);
    return result;
  }
  return ParseXm(file.bytes, load_sample);
}

}  // namespace mg
