/*
 * Turns an XM file into a line-based text score and back, with a small mono WAV codec carrying the
 * sample data in both directions. Disassembly first has the loader accept the file, then walks it
 * once with a moving position, writing mostly what differs from a default. Assembly goes from
 * lines to tokens, from tokens to a Score, and from that to bytes, which the loader must accept in
 * turn. Errors on the way are thrown as Failure with a line and column and caught in
 * AssembleScore. The defaults in the Score structs must equal the ones the disassembler leaves
 * out, or a round trip would change bytes.
 */
#include "kit/module_score.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "commands/text_tokens.h"
#include "module/module_file.h"
#include "module/xm_load.h"

namespace mg {
namespace {

// Where things lie in an Extended Module (offsets from the start of each
// part), as the loader reads them.
constexpr std::string_view kSignature = "Extended Module: ";
// The fields abut: the signature fills 17 bytes, the title runs to 17 + 20 = 37, the marker takes
// one byte, and the tracker name from 38 ends at 58, where the version starts.
constexpr size_t kTitleAt = 17, kTitleBytes = 20;
constexpr size_t kMarkerAt = 37;
constexpr size_t kTrackerAt = 38, kTrackerBytes = 20;
constexpr size_t kVersionAt = 58;
constexpr size_t kHeaderSizeAt = 60;
constexpr size_t kOrdersAt = 80;
// The header size counts from its own offset, 60, so the smallest header ends at 60 + 20 = 80,
// exactly where the order bytes begin. The default of 276 leaves 276 - 20 = 256 order bytes.
constexpr uint32_t kMinHeaderSize = 20;  // the size field and eight 16-bit fields
constexpr uint32_t kDefaultHeaderSize = 276;
constexpr uint16_t kDefaultVersion = 0x0104;
constexpr uint8_t kDefaultMarker = 0x1A;

constexpr size_t kPatternHeaderBytes = 9;
constexpr size_t kInstrumentNameAt = 4, kInstrumentNameBytes = 22;
constexpr size_t kInstrumentTypeAt = 26;
constexpr size_t kSampleCountAt = 27;
constexpr size_t kSampleHeaderSizeAt = 29;
constexpr size_t kNoteMapAt = 33;
// The layout is contiguous: the note map ends at 33 + 96 = 129, and an envelope of 12 points of 4
// bytes takes 48, giving 177 for panning and 225 for the first count byte.
constexpr size_t kVolumePointsAt = 129, kPanningPointsAt = 177;
constexpr size_t kVolumeCountAt = 225, kPanningCountAt = 226;
// Three bytes at each of these offsets: the sustain point, the loop start and the loop end, in
// that order.
constexpr size_t kVolumeIndicesAt = 227, kPanningIndicesAt = 230;
constexpr size_t kVolumeTypeAt = 233, kPanningTypeAt = 234;
constexpr size_t kVibratoAt = 235;
constexpr size_t kFadeoutAt = 239;
constexpr size_t kInstrumentReservedAt = 241;
constexpr size_t kInstrumentLayoutBytes = 263;
// The field at 29 is four bytes long, so a header of 33 bytes ends right after it and holds no
// note map or envelopes.
constexpr uint32_t kDefaultEmptyInstrumentHeader = 33;  // up to the sample header size
constexpr uint32_t kDefaultSampleHeaderSize = 40;
constexpr size_t kSampleHeaderBytes = 40;
constexpr size_t kSampleNameAt = 18, kSampleNameBytes = 22;
constexpr int kEnvelopePoints = 12;
constexpr int kNotes = 96;
// One past the last playable note, 96.
constexpr uint8_t kKeyOff = 97;

constexpr uint8_t kDepth16 = 16;   // sample type bit: 16-bit data
constexpr uint8_t kLoopBits = 3;   // sample type bits: the loop mode

// A C-4 sample at relative note 0 and finetune 0 plays at this rate.
constexpr double kMiddleRate = 8363.0;

constexpr int kOrdersPerLine = 32;
constexpr size_t kBytesPerTextLine = 48;
constexpr int kRowCommentEvery = 16;

// Text beyond 255 characters is cut. Names and byte runs of the score are therefore appended as
// strings instead of going through here.
std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// Reads of a byte span; past its end they give 0.
struct Bytes {
  std::span<const uint8_t> b;
  uint8_t u8(size_t at) const { return at < b.size() ? b[at] : 0; }
  // Little endian. A field that straddles the end of the span reads as if the file went on with
  // zeros: a last byte of 0x12 gives 0x0012.
  uint16_t u16(size_t at) const { return uint16_t(u8(at) | u8(at + 1) << 8); }
  uint32_t u32(size_t at) const { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; }
  // The stretch [at, at + count), cut to the span.
  std::span<const uint8_t> part(size_t at, size_t count) const {
    // The offset is clamped first; otherwise the subtraction below would wrap around for an offset
    // past the end, and subspan would be called out of range.
    at = std::min(at, b.size());
    return b.subspan(at, std::min(count, b.size() - at));
  }
};

// Keeps the low 16 bits of v, which Put32 relies on when it passes the whole value. The vector
// must already reach at + 2, as nothing grows here.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  Put16(out, at, v);
  Put16(out, at + 2, v >> 16);
}
void Append16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Append32(std::vector<uint8_t>& out, uint32_t v) {
  Append16(out, v);
  Append16(out, v >> 16);
}

// ---------------------------------------------------------------------------
// Pattern packing. Each cell is five bytes (note, instrument, volume,
// effect, parameter), stored plain or as a flag byte (0x80 | one bit per
// field present) and the fields it names. Trackers differ in when they
// store a cell plain; the styles below are the ones in use.

enum class Packing { kCompact, kFlagUnlessFull, kFlags, kPlain };
// In the enum's order: the array is indexed by Packing, and the parser turns a position in it back
// into a Packing. The disassembler also tries the styles in this order, so compact, the default
// that needs no line in the score, wins when several give the same bytes.
constexpr std::array<std::string_view, 4> kPackingNames = {"compact", "flag-unless-full", "flags",
                                                           "plain"};

using Cell = std::array<uint8_t, 5>;

// Bit f of the mask stands for a nonzero field f. A cell with note 49 and instrument 1 has mask
// 0x03 and is stored as 0x83 0x31 0x01; an empty cell is the single byte 0x80 in the flag form.
void PackCell(const Cell& c, Packing packing, std::vector<uint8_t>& out) {
  uint8_t mask = 0;
  for (int f = 0; f < 5; ++f)
    if (c[size_t(f)]) mask |= uint8_t(1 << f);
  const int present = std::popcount(unsigned(mask));
  // The compact style stores a cell plain when its first four fields are
  // all present (the flag form would be no shorter).
  bool plain = packing == Packing::kPlain || (packing == Packing::kCompact && (mask & 0x0F) == 0x0F) ||
               (packing == Packing::kFlagUnlessFull && present == 5);
  // A note byte with the top bit set would read as a flag byte.
  if (plain && c[0] < 0x80) {
    // A plain cell is five bytes without a flag. In the compact style, a cell with its first four
    // fields set and no parameter costs 1 + 4 = 5 bytes either way; with the parameter the flag
    // form would take 6.
    out.insert(out.end(), c.begin(), c.end());
    return;
  }
  out.push_back(uint8_t(0x80 | mask));
  for (int f = 0; f < 5; ++f)
    if (c[size_t(f)]) out.push_back(c[size_t(f)]);
}

std::vector<uint8_t> PackCells(const std::vector<Cell>& cells, Packing packing) {
  std::vector<uint8_t> out;
  for (const Cell& c : cells) PackCell(c, packing, out);
  return out;
}

// Unpacks as the loader does: cells past the data are empty, fields past it 0.
std::vector<Cell> UnpackCells(std::span<const uint8_t> data, size_t count) {
  // The cells start out zeroed, so a flagged cell needs to set only the fields it names.
  std::vector<Cell> cells(count, Cell{});
  Bytes d{data};
  size_t at = 0;
  for (Cell& c : cells) {
    // Field reads may carry the position past the end, where they give 0. This test then stops the
    // next cell, leaving it and the rest empty.
    if (at >= data.size()) break;
    uint8_t b = d.u8(at++);
    if (b & 0x80) {
      // Bits 5 and 6 of the flag byte are not looked at. PackCell does not produce them, so data
      // that has them set cannot match a repacked pattern and is written out as raw bytes by the
      // disassembler.
      for (int f = 0; f < 5; ++f)
        if (b & (1 << f)) c[size_t(f)] = d.u8(at++);
    } else {
      c[0] = b;
      for (int f = 1; f < 5; ++f) c[size_t(f)] = d.u8(at++);
    }
  }
  return cells;
}

// ---------------------------------------------------------------------------
// Text of cells and values.

constexpr std::array<const char*, 12> kNoteNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                    "F#", "G-", "G#", "A-", "A#", "B-"};
// Volume-column commands 0x60..0xF0 by their high nibble.
constexpr std::string_view kVolumeLetters = "-+dusvplrm";

char HexDigit(int v) { return "0123456789ABCDEF"[v & 15]; }
std::string Hex2(int v) { return {HexDigit(v >> 4), HexDigit(v)}; }

// Notes count from 1 at C-0. Note 49 gives 48 % 12 = 0, "C-", and 48 / 12 = 4, so "C-4"; note 96
// is "B-7". Values above the key-off code have no name and are written raw, 98 as "$62", which
// ParseNote reads back.
std::string NoteText(int note) {
  if (note == 0) return "---";
  if (note == kKeyOff) return "===";
  if (note > kNotes) return "$" + Hex2(note);
  return std::string(kNoteNames[size_t((note - 1) % 12)]) + char('0' + (note - 1) / 12);
}

// Set-volume bytes are shown less their offset of 0x10, so 0x50 reads "40", which is 64. Commands
// show a letter for the high nibble and a digit for the low one: 0xA3 has index 10 - 6 = 4 and
// reads "s3". The gap 0x01..0x0F is written raw.
std::string VolumeText(int v) {
  if (v == 0) return "..";
  if (v >= 0x10 && v <= 0x5F) return Hex2(v - 0x10);
  if (v >= 0x60) return std::string(1, kVolumeLetters[size_t((v >> 4) - 6)]) + HexDigit(v);
  return "$" + Hex2(v);
}

// One character covers effects 0..35, digits first and then A..Z, so effect 15 with parameter 6 is
// "F06". From 36 on both bytes are written in hex after a '$'. Effect 0 with a nonzero parameter
// keeps its digits, as in "037".
std::string EffectText(int effect, int parameter) {
  if (effect == 0 && parameter == 0) return "...";
  if (effect < 36) return char(effect < 10 ? '0' + effect : 'A' + effect - 10) + Hex2(parameter);
  return "$" + Hex2(effect) + Hex2(parameter);
}

std::string CellText(const Cell& c) {
  return NoteText(c[0]) + ' ' + (c[1] ? Hex2(c[1]) : "..") + ' ' + VolumeText(c[2]) + ' ' +
         EffectText(c[3], c[4]);
}

// A byte field as a quoted string: printable ASCII as it is, the rest as
// \xHH; trailing zeros are left out (the field is zero-filled).
std::string QuoteBytes(std::span<const uint8_t> bytes) {
  // Zeros inside the text are kept as escapes: the bytes 41 00 42 00 00 come out as "A\x00B", and
  // the two at the end come back from the zero fill when the score is assembled.
  size_t n = bytes.size();
  while (n > 0 && bytes[n - 1] == 0) --n;
  std::string out = "\"";
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = bytes[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      out += "\\x" + Hex2(c);
    }
  }
  return out + "\"";
}

bool AllZero(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// Long byte runs as several lines of `keyword "..."`, each adding to the last.
void AppendByteLines(std::string& out, std::string_view keyword, std::span<const uint8_t> bytes) {
  // The assembler joins these lines end to end, so each must carry its exact byte count: a run of
  // 100 bytes becomes lines of 48, 48 and 4. An empty run writes no line.
  for (size_t at = 0; at < bytes.size(); at += kBytesPerTextLine) {
    std::span<const uint8_t> part = bytes.subspan(at, std::min(kBytesPerTextLine, bytes.size() - at));
    // A line that ends in zeros spells them out: QuoteBytes drops them.
    std::string quoted = QuoteBytes(part);
    size_t kept = part.size();
    while (kept > 0 && part[kept - 1] == 0) --kept;
    // The closing quote is taken off so that the dropped zeros can be put back as escapes; the
    // append after the loop closes the string again.
    quoted.pop_back();
    for (size_t i = kept; i < part.size(); ++i) quoted += "\\x00";
    out += std::string(keyword) + " " + quoted + "\"\n";
  }
}

uint32_t SampleRate(int relative_note, int finetune) {
  // An octave is 12 * 128 = 1536 finetune steps, so relative note 12 at finetune 0 doubles the
  // rate to 16726. The result is rounded and goes only into the WAV header: DecodeMonoWav does not
  // read it, and the score's relative-note and finetune lines carry the tuning.
  double rate = kMiddleRate * std::pow(2.0, (relative_note * 128.0 + finetune) / (12.0 * 128.0));
  return uint32_t(std::clamp(std::lround(rate), 1L, 1000000L));
}

// ---------------------------------------------------------------------------
// Disassembler: walks the file as the loader does, writing each part's
// bytes as text.

class Disassembler {
 public:
  // Keeps a view of the file, not a copy, so the caller's bytes must outlive Run. The prefix is
  // copied.
  Disassembler(std::span<const uint8_t> file, std::string_view prefix) : f_{file}, prefix_(prefix) {}

  ScoreDisassembly Run() {
    ScoreDisassembly result;
    // The loader has the first say: for a module it refuses, only the error is filled in and no
    // text is written.
    LoadSongResult loaded = ParseXm(f_.b);
    if (!loaded.ok()) {
      result.error = loaded.error;
      return result;
    }
    out_ = "# Extended Module score: 'mossglade-kit module asm' turns it back into the module\n";
    // The order of these calls is the order of the parts in the file. Header sets the counts the
    // loops use and the first position; Pattern and Instrument each start at position_ and leave
    // it at the end of what they read.
    Header();
    for (int p = 0; p < pattern_count_; ++p) Pattern(p);
    for (int i = 0; i < instrument_count_; ++i) Instrument(i);
    if (position_ < f_.b.size()) {
      out_ += "\n# bytes after the last sample\n";
      AppendByteLines(out_, "trailing", f_.part(position_, f_.b.size() - position_));
    }
    result.text = std::move(out_);
    result.samples = std::move(samples_);
    return result;
  }

 private:
  void Header() {
    const uint32_t size = f_.u32(kHeaderSizeAt);
    out_ += "title " + QuoteBytes(f_.part(kTitleAt, kTitleBytes)) + "\n";
    out_ += "tracker " + QuoteBytes(f_.part(kTrackerAt, kTrackerBytes)) + "\n";
    // Fields that hold their default are left out here and below, and the assembler fills the same
    // value in. Title, tracker, channels, frequencies or flags, speed and tempo are written
    // whatever they hold.
    if (f_.u8(kMarkerAt) != kDefaultMarker) out_ += Format("marker 0x%02X\n", f_.u8(kMarkerAt));
    if (f_.u16(kVersionAt) != kDefaultVersion) out_ += Format("version 0x%04X\n", f_.u16(kVersionAt));
    if (size != kDefaultHeaderSize) out_ += Format("header-size %u\n", size);
    // The eight 16-bit fields after the size: song length at 64, restart at 66, channels at 68,
    // patterns at 70, instruments at 72, flags at 74, speed at 76 and tempo at 78.
    const int song_length = f_.u16(64);
    channels_ = f_.u16(68);
    pattern_count_ = f_.u16(70);
    instrument_count_ = f_.u16(72);
    const uint16_t flags = f_.u16(74);

    // The order bytes the header holds; those past the song length (often
    // left over from editing) are listed too, so song-length says where the
    // song ends.
    std::span<const uint8_t> area = f_.part(kOrdersAt, size - kMinHeaderSize);
    size_t listed = area.size();
    while (listed > 0 && area[listed - 1] == 0) --listed;
    // Orders that are really 0 at the end of the song look like fill, so the list is raised to the
    // song length. With length 3 and orders 0 1 0, the last nonzero byte gives 2 and this makes it
    // 3. A leftover byte at index 5 makes it 6, and a 'song-length 3' line is added.
    listed = std::max(listed, std::min(area.size(), size_t(song_length)));
    if (size_t(song_length) != listed) out_ += Format("song-length %d\n", song_length);
    if (f_.u16(66) != 0) out_ += Format("restart %d\n", f_.u16(66));
    out_ += Format("channels %d\n", channels_);
    if (flags <= 1)
      out_ += flags ? "frequencies linear\n" : "frequencies amiga\n";
    else
      out_ += Format("flags 0x%04X\n", flags);
    out_ += Format("speed %d\ntempo %d\n", f_.u16(76), f_.u16(78));
    // An explicit empty list. Without an 'orders' line the assembler would make up one order per
    // pattern.
    if (listed == 0) out_ += "orders\n";
    for (size_t i = 0; i < listed; i += kOrdersPerLine) {
      out_ += "orders";
      for (size_t k = i; k < std::min(listed, i + kOrdersPerLine); ++k)
        out_ += " " + std::to_string(area[k]);
      out_ += "\n";
    }
    // The header size is counted from the size field itself, so the patterns start at 60 plus the
    // size, whatever the order area holds.
    position_ = kHeaderSizeAt + size;
  }

  void Pattern(int p) {
    const size_t at = position_;
    const uint32_t header_length = f_.u32(at);
    const int rows = f_.u16(at + 5);
    const size_t packed_size = f_.u16(at + 7);
    // A stored length below 9 still takes up the nine bytes that hold the fields. The stored value
    // is written to the score separately, so that the assembler can repeat it.
    const size_t header = std::max<size_t>(header_length, kPatternHeaderBytes);
    std::span<const uint8_t> data = f_.part(at + header, packed_size);
    position_ = at + header + packed_size;

    out_ += Format("\npattern %d rows %d\n", p, rows);
    if (header_length != kPatternHeaderBytes) out_ += Format("header-length %u\n", header_length);
    if (f_.u8(at + 4) != 0) out_ += Format("packing-type %d\n", f_.u8(at + 4));
    if (header > kPatternHeaderBytes) {
      std::span<const uint8_t> padding = f_.part(at + kPatternHeaderBytes, header - kPatternHeaderBytes);
      if (!AllZero(padding)) AppendByteLines(out_, "header-padding", padding);
    }

    const size_t channels = size_t(channels_);
    std::vector<Cell> cells = UnpackCells(data, size_t(rows) * channels);
    // The first style that gives the data back: exactly, then as the start
    // of the data (the rest kept as extra bytes), then cut short.
    std::optional<Packing> found;
    std::string attribute;
    // An exact match in a later style beats a partial match in an earlier one, which is why the
    // passes are the outer loop. A pattern stored with packed size 0 fails the first two passes
    // and matches the third as compact, giving 'packed-size 0'.
    for (int pass = 0; pass < 3 && !found; ++pass) {
      for (size_t s = 0; s < kPackingNames.size() && !found; ++s) {
        const std::vector<uint8_t> packed = PackCells(cells, Packing(s));
        bool is_prefix = packed.size() <= data.size() && std::equal(packed.begin(), packed.end(), data.begin());
        bool is_cut = data.size() < packed.size() && std::equal(data.begin(), data.end(), packed.begin());
        if (pass == 0 && is_prefix && packed.size() == data.size()) found = Packing(s);
        if (pass == 1 && is_prefix) {
          found = Packing(s);
          // An equal size was already caught in the pass before, so at least one byte is left over
          // here.
          AppendByteLines(attribute, "extra", data.subspan(packed.size()));
        }
        if (pass == 2 && is_cut) {
          found = Packing(s);
          attribute = Format("packed-size %zu\n", data.size());
        }
      }
    }
    if (!found) {
      // Packed some other way: the bytes themselves.
      AppendByteLines(out_, "data", data);
      return;
    }
    // The packing line goes out before the extra or packed-size lines, which were gathered in a
    // string while the style was still being looked for.
    if (*found != Packing::kCompact) out_ += "packing " + std::string(kPackingNames[size_t(*found)]) + "\n";
    out_ += attribute;
    // Without channels the row lines would be blank, and the 'rows' value on the pattern line
    // already says how many there are.
    if (channels == 0) return;
    for (int r = 0; r < rows; ++r) {
      // A comment for the reader of the score, which Tokenize drops: a 64-row pattern gets one
      // before rows 16, 32 and 48.
      if (r > 0 && r % kRowCommentEvery == 0) out_ += Format("# row %d\n", r);
      for (size_t c = 0; c < channels; ++c) {
        if (c > 0) out_ += " | ";
        out_ += CellText(cells[size_t(r) * channels + c]);
      }
      out_ += "\n";
    }
  }

  void Envelope(std::string_view which, const Bytes& h, size_t points_at, size_t count_at,
                size_t indices_at, size_t type_at) {
    const int count = h.u8(count_at);
    // Points past the count are listed too when they hold data, so that leftovers survive the
    // round trip. With a count of 2 and a nonzero fifth point, five points are listed and a count
    // line says 2. A count above 12 lists twelve points and keeps its own value in that line.
    int listed = std::min(count, kEnvelopePoints);
    for (int k = 0; k < kEnvelopePoints; ++k)
      if (h.u32(points_at + size_t(k) * 4) != 0) listed = std::max(listed, k + 1);
    const std::string name(which);
    if (listed > 0) {
      out_ += name + "-points";
      for (int k = 0; k < listed; ++k)
        out_ += Format(" %d:%d", h.u16(points_at + size_t(k) * 4), h.u16(points_at + size_t(k) * 4 + 2));
      out_ += "\n";
    }
    if (count != listed) out_ += name + Format("-count %d\n", count);
    if (h.u8(indices_at) != 0) out_ += name + Format("-sustain %d\n", h.u8(indices_at));
    if (h.u8(indices_at + 1) != 0 || h.u8(indices_at + 2) != 0)
      out_ += name + Format("-loop %d %d\n", h.u8(indices_at + 1), h.u8(indices_at + 2));
    const uint8_t type = h.u8(type_at);
    if (type == 0) return;
    out_ += name + "-type";
    // The three words cover bits 0 to 2. With a higher bit set the whole byte is written as a
    // number, which EnvelopeLine accepts in place of the words.
    if (type & ~7) {
      out_ += Format(" 0x%02X\n", type);
      return;
    }
    if (type & 1) out_ += " on";
    if (type & 2) out_ += " sustain";
    if (type & 4) out_ += " loop";
    out_ += "\n";
  }

  void Instrument(int i) {
    const size_t at = position_;
    const uint32_t header_size = f_.u32(at);
    // The instrument's own bytes; what lies past them belongs to what follows.
    const Bytes h{f_.part(at, header_size)};
    const int sample_count = f_.u16(at + kSampleCountAt);  // read whatever the size
    const int number = i + 1;

    out_ += "\ninstrument " + Hex2(number);
    std::span<const uint8_t> name = h.part(kInstrumentNameAt, kInstrumentNameBytes);
    if (!AllZero(name)) out_ += " " + QuoteBytes(name);
    out_ += "\n";
    // The same two defaults as in ScoreWriter::Instrument, 263 with samples and 33 without, so a
    // header of the usual size needs no line.
    uint32_t default_size = sample_count > 0 ? kInstrumentLayoutBytes : kDefaultEmptyInstrumentHeader;
    if (header_size != default_size) out_ += Format("header-size %u\n", header_size);
    if (h.u8(kInstrumentTypeAt) != 0) out_ += Format("type 0x%02X\n", h.u8(kInstrumentTypeAt));
    // Past a short header the field is not stored; the default stands for it.
    uint32_t sample_header_size =
        header_size > kSampleHeaderSizeAt ? h.u32(kSampleHeaderSizeAt) : kDefaultSampleHeaderSize;
    if (sample_header_size != kDefaultSampleHeaderSize)
      out_ += Format("sample-header-size %u\n", sample_header_size);
    // Reads from h past a short header give 0, which is the default of these fields, so the calls
    // below write no lines for fields the file does not store.
    NoteMap(h);
    Envelope("volume", h, kVolumePointsAt, kVolumeCountAt, kVolumeIndicesAt, kVolumeTypeAt);
    Envelope("panning", h, kPanningPointsAt, kPanningCountAt, kPanningIndicesAt, kPanningTypeAt);
    if (h.u32(kVibratoAt) != 0)
      out_ += Format("vibrato %d %d %d %d\n", h.u8(kVibratoAt), h.u8(kVibratoAt + 1),
                     h.u8(kVibratoAt + 2), h.u8(kVibratoAt + 3));
    if (h.u16(kFadeoutAt) != 0) out_ += Format("fadeout %d\n", h.u16(kFadeoutAt));
    if (header_size > kInstrumentReservedAt) {
      std::span<const uint8_t> reserved = h.part(kInstrumentReservedAt, header_size - kInstrumentReservedAt);
      if (!AllZero(reserved)) AppendByteLines(out_, "reserved", reserved);
    }
    position_ = at + header_size;
    if (sample_count == 0) return;

    // The sample headers lie together, followed by the data of the samples in the same order. The
    // start of the headers is kept here while position_ moves on to the data: with two samples the
    // headers are at this offset and 40 bytes on, and the first data at 80 bytes on. Each Sample
    // call then moves position_ past its own data.
    const size_t headers = position_;
    position_ += size_t(sample_count) * kSampleHeaderBytes;
    for (int j = 0; j < sample_count; ++j)
      Sample(number, j, Bytes{f_.part(headers + size_t(j) * kSampleHeaderBytes, kSampleHeaderBytes)});
  }

  void NoteMap(const Bytes& h) {
    std::string items;
    // Takes a run of equal entries at a time. Entries 48 to 95 all holding 1 become "C-4..B-7=1",
    // as note numbers are one above the index. Runs of sample 0 are skipped, since the assembler's
    // map starts out zeroed, and an all-zero map writes no line.
    for (int n = 0; n < kNotes;) {
      const uint8_t s = h.u8(kNoteMapAt + size_t(n));
      int end = n;
      while (end + 1 < kNotes && h.u8(kNoteMapAt + size_t(end) + 1) == s) ++end;
      if (s != 0) {
        items += " " + NoteText(n + 1);
        if (end > n) items += ".." + NoteText(end + 1);
        items += "=" + Format("%X", s);
      }
      n = end + 1;
    }
    if (!items.empty()) out_ += "note-map" + items + "\n";
  }

  void Sample(int instrument, int j, const Bytes& h) {
    // Offsets in the 40-byte sample header: length 0, loop start 4, loop length 8, volume 12,
    // finetune 13, type 14, panning 15, relative note 16, a reserved byte 17 and the name from 18.
    // Lengths and loop positions are in bytes, also for 16-bit data.
    const uint32_t stored = h.u32(0);
    const uint32_t loop_start = h.u32(4), loop_length = h.u32(8);
    const uint8_t type = h.u8(14);
    const bool wide = (type & kDepth16) != 0;
    // The data may be cut off by the end of the file. What is there is used, and the stored length
    // is kept in a 'length' line below. The inner min keeps the subtraction from wrapping when
    // position_ is past the end.
    const size_t available = std::min<size_t>(stored, f_.b.size() - std::min(position_, f_.b.size()));
    std::span<const uint8_t> data = f_.part(position_, available);
    position_ += available;

    out_ += "\nsample " + std::string(1, HexDigit(j));
    std::span<const uint8_t> name = h.part(kSampleNameAt, kSampleNameBytes);
    if (!AllZero(name)) out_ += " " + QuoteBytes(name);
    out_ += "\n";
    // Both are signed bytes in the file: 0xFF means -1.
    const int relative = int8_t(h.u8(16)), finetune = int8_t(h.u8(13));
    const size_t frame = wide ? 2 : 1;
    // Zero differences add up to zero values, so the stored bytes can be tested without decoding
    // them. 16-bit data with an odd byte over goes to a WAV file instead, as 'silence' counts
    // whole frames.
    const bool silent = data.size() >= frame && data.size() % frame == 0 && AllZero(data);
    if (silent) {
      // Data another program fills (the show's sound sheet synthesises its
      // instruments at start-up) needs no file of zeros.
      out_ += Format("silence %zu\n", data.size() / frame);
      if (wide) out_ += "bits 16\n";
    } else if (data.size() >= frame) {
      const std::string file = prefix_ + "-" + Hex2(instrument) + "-" + HexDigit(j) + ".wav";
      out_ += "file " + file + "\n";
      // Undo the delta coding; the WAV holds the sample values.
      std::vector<uint8_t> pcm(data.size() / frame * frame);
      if (wide) {
        // The file stores differences between neighbouring values, and the running sum wraps at 16
        // bits just as the encoder's subtraction does. Differences 5 and 0xFFFE give the values 5
        // and 3.
        uint16_t sum = 0;
        for (size_t k = 0; k + 1 < data.size(); k += 2) {
          sum = uint16_t(sum + (data[k] | data[k + 1] << 8));
          pcm[k] = uint8_t(sum);
          pcm[k + 1] = uint8_t(sum >> 8);
        }
      } else {
        uint8_t sum = 0;
        // XM holds 8-bit values signed while a WAV holds them unsigned, so the top bit is flipped:
        // value 0 becomes 0x80. The sum itself stays unflipped for the next difference.
        for (size_t k = 0; k < data.size(); ++k) pcm[k] = uint8_t((sum = uint8_t(sum + data[k])) ^ 0x80);
      }
      samples_.push_back({file, EncodeMonoWav(wide ? 16 : 8, SampleRate(relative, finetune), pcm)});
    } else if (wide) {
      // Less than one frame of data, so there is no file to tell the depth and the score has to
      // state it.
      out_ += "bits 16\n";
    }
    if (wide && data.size() % 2 == 1) out_ += Format("odd-byte 0x%02X\n", data.back());
    if (stored != data.size()) out_ += Format("length %u\n", stored);

    static constexpr std::array<const char*, 4> kModes = {"none", "forward", "pingpong", "both"};
    const char* mode = kModes[type & kLoopBits];
    // Loops are normally written in frames, so a 16-bit loop of 200 and 400 bytes reads 100 and
    // 200. An odd byte position has no frame number, and dividing would lose it, so such a loop is
    // written in bytes.
    if (wide && ((loop_start | loop_length) & 1))
      out_ += Format("loop-bytes %s %u %u\n", mode, loop_start, loop_length);
    else if ((type & kLoopBits) || loop_start || loop_length)
      out_ += Format("loop %s %u %u\n", mode, loop_start / frame, loop_length / frame);
    // Bits besides the loop mode and depth have no words of their own, so the whole byte is
    // written. The assembler checks that it agrees with the loop and depth lines.
    if (type & ~(kLoopBits | kDepth16)) out_ += Format("type 0x%02X\n", type);
    if (h.u8(12) != 64) out_ += Format("volume %d\n", h.u8(12));
    if (finetune != 0) out_ += Format("finetune %d\n", finetune);
    if (h.u8(15) != 128) out_ += Format("panning %d\n", h.u8(15));
    if (relative != 0) out_ += Format("relative-note %d\n", relative);
    if (h.u8(17) != 0) out_ += Format("reserved 0x%02X\n", h.u8(17));
  }

  Bytes f_;
  std::string prefix_;
  std::string out_;
  std::vector<ScoreFile> samples_;
  // Offset in the file of the next part to read. Header sets it, and Pattern, Instrument and
  // Sample move it on.
  size_t position_ = 0;
  int channels_ = 0, pattern_count_ = 0, instrument_count_ = 0;
};

// ---------------------------------------------------------------------------
// Assembler: the score's lines into parts, the parts into bytes.

struct Token {
  // A string is kept apart from a word even with the same text, so a quoted number is not taken as
  // a number. A bar is a token of its own because it separates the cells of a row.
  enum Kind { kWord, kString, kBar } kind = kWord;
  std::string text;  // the word, or the string's bytes
  // Counted in bytes from 1.
  int column = 1;
};

struct Place {
  int line = 0, column = 0;
};

// The count is optional because it may differ from the number of points listed; left empty, the
// number of points is stored.
struct Envelope {
  std::vector<std::array<uint16_t, 2>> points;
  std::optional<uint8_t> count;
  uint8_t sustain = 0, loop_start = 0, loop_end = 0, type = 0;
};

// A sample as the score gives it. Optional fields tell 'not given' from zero, which matters where
// the default depends on something else: the length on the data, the bits on the file, the type on
// mode and depth. The places are kept for checks that can be made only in ScoreWriter, once the
// other lines are known.
struct ScoreSample {
  Place place;
  std::string name;
  std::optional<std::string> file;
  Place file_place;
  std::optional<int> bits;
  Place bits_place;
  std::optional<uint32_t> length;
  Place length_place;
  std::optional<uint32_t> silence;  // frames of zero data, in place of a file
  Place silence_place;
  // The value of the two low bits of the type byte, which is also the index into the list of mode
  // names.
  uint8_t mode = 0;
  bool loop_in_bytes = false;
  uint32_t loop_start = 0, loop_length = 0;
  std::optional<uint8_t> type;
  Place type_place;
  uint8_t volume = 64, panning = 128, reserved = 0;
  int8_t finetune = 0, relative_note = 0;
  std::optional<uint8_t> odd_byte;
  Place odd_place;
};

struct ScoreInstrument {
  Place place;
  std::string name;
  // Left empty, the size is chosen when writing, once it is known whether any sample followed.
  std::optional<uint32_t> header_size;
  uint8_t type = 0;
  uint32_t sample_header_size = kDefaultSampleHeaderSize;
  std::array<uint8_t, kNotes> note_map{};
  Envelope volume, panning;
  std::array<uint8_t, 4> vibrato{};
  uint16_t fadeout = 0;
  std::string reserved;
  std::vector<ScoreSample> samples;
};

// Rows are kept as they were typed, with as many cells as each line gave; ScoreWriter pads them to
// the channel count, which is not settled until the whole score is read. 'data' holds the packed
// bytes as they are and excludes row lines, a packed size and extra bytes.
struct ScorePattern {
  Place place;
  std::optional<int> rows;
  std::vector<std::vector<Cell>> lines;
  std::vector<Place> line_places;
  Packing packing = Packing::kCompact;
  uint32_t header_length = kPatternHeaderBytes;
  uint8_t packing_type = 0;
  std::string header_padding;
  std::optional<size_t> packed_size;
  Place packed_size_place;
  std::string extra;
  std::optional<std::string> data;
};

// The values the song header takes when the score is silent. An empty song_length, channels or
// orders is worked out by ScoreWriter: the number of orders, the widest row, and one order per
// pattern. An 'orders' line without numbers is different: it sets an empty list.
struct Score {
  std::string title, tracker = "mossglade-kit";
  uint8_t marker = kDefaultMarker;
  uint16_t version = kDefaultVersion;
  uint32_t header_size = kDefaultHeaderSize;
  Place header_size_place;
  std::optional<uint16_t> song_length;
  uint16_t restart = 0;
  std::optional<int> channels;
  uint16_t flags = 1;
  uint16_t speed = 6, tempo = 125;
  std::optional<std::vector<uint8_t>> orders;
  Place orders_place;
  std::vector<ScorePattern> patterns;
  std::vector<ScoreInstrument> instruments;
  std::string trailing;
};

// The one exception type of the assembler. It unwinds from any depth of parser or writer to
// AssembleScore.
class Failure {
 public:
  ScoreError error;
};

// io marks a failure to read a sample file, as opposed to a mistake in the score.
[[noreturn]] void Fail(int line, int column, std::string message, bool io = false) {
  throw Failure{ScoreError{line, column, std::move(message), io}};
}
[[noreturn]] void Fail(const Place& p, std::string message) { Fail(p.line, p.column, std::move(message)); }

// Reads a number: decimal or 0x hex, with an optional sign.
std::optional<long long> ParseNumber(std::string_view s) { return ParseSignedNumber(s, 12); }

// Splits one line into tokens. A '#' that begins a token starts a comment
// (C#4 is a note).
std::vector<Token> Tokenize(std::string_view line, int line_number) {
  std::vector<Token> tokens;
  size_t pos = 0;
  // The carriage return counts as space, so lines that end in CR LF read like the others.
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (pos < line.size()) {
    if (space(line[pos])) {
      ++pos;
      continue;
    }
    const int column = int(pos) + 1;
    const char c = line[pos];
    // Tested only where a token starts. Inside a word the '#' is an ordinary character, as in the
    // sharp notes.
    if (c == '#') break;
    if (c == '|') {
      tokens.push_back({Token::kBar, "|", column});
      ++pos;
      continue;
    }
    if (c == '"') {
      std::string text;
      ++pos;
      for (;;) {
        // An unterminated string is reported at its opening quote; a bad escape is reported at its
        // backslash.
        if (pos >= line.size()) Fail(line_number, column, "unterminated string");
        char ch = line[pos];
        if (ch == '"') {
          ++pos;
          break;
        }
        if (ch == '\\') {
          const int escape_column = int(pos) + 1;
          if (pos + 1 >= line.size()) Fail(line_number, column, "unterminated string");
          const StringEscape escape = DecodeStringEscape(line.substr(pos + 1));
          if (!escape.error.empty()) Fail(line_number, escape_column, escape.error);
          ch = escape.c;
          // Steps over the backslash and the characters the escape used.
          pos += 1 + escape.length;
        } else {
          ++pos;
        }
        text += ch;
      }
      tokens.push_back({Token::kString, std::move(text), column});
      continue;
    }
    const size_t start = pos;
    while (pos < line.size() && !space(line[pos]) && line[pos] != '"' && line[pos] != '|') ++pos;
    tokens.push_back({Token::kWord, std::string(line.substr(start, pos - start)), column});
  }
  return tokens;
}

// Cell fields from their text; nullopt when the token is not one.
std::optional<uint8_t> ParseRawByte(std::string_view s) {
  // The raw form, '$' and two hex digits, which NoteText and VolumeText use for bytes without a
  // name of their own.
  if (s.size() != 3 || s[0] != '$' || HexValue(s[1]) < 0 || HexValue(s[2]) < 0) return std::nullopt;
  return uint8_t(HexValue(s[1]) * 16 + HexValue(s[2]));
}

// The inverse of NoteText, a little wider: it also takes small letters, 'off' for the key-off, and
// two-character notes such as C4 for C-4.
std::optional<uint8_t> ParseNote(std::string_view s) {
  if (s == "---") return 0;
  if (s == "===" || s == "off" || s == "OFF") return kKeyOff;
  if (std::optional<uint8_t> raw = ParseRawByte(s)) return raw;
  if (s.size() < 2 || s.size() > 3) return std::nullopt;
  // Semitones above C for the letters A to G, as octaves start at C.
  static constexpr std::array<int, 7> kSemitones = {9, 11, 0, 2, 4, 5, 7};  // A..G
  // Clearing bit 0x20 turns a small ASCII letter into its capital; the range test then refuses
  // what is not A to G.
  const char letter = char(s[0] & ~0x20);
  if (letter < 'A' || letter > 'G') return std::nullopt;
  int semitone = kSemitones[size_t(letter - 'A')];
  size_t at = 1;
  if (s.size() == 3) {
    // Any letter takes a sharp, so E#4 is read as F-4, and B#3 is 3 * 12 + 12 + 1 = 49, the same
    // as C-4.
    if (s[1] == '#') ++semitone;
    else if (s[1] != '-') return std::nullopt;
    at = 2;
  }
  if (s[at] < '0' || s[at] > '7') return std::nullopt;
  // B#7 would be past the last note, and there is no C-0 - 1.
  const int note = (s[at] - '0') * 12 + semitone + 1;
  if (note < 1 || note > kNotes) return std::nullopt;
  return uint8_t(note);
}

// Exactly two hex digits, so '1' is refused and '10' is instrument 16.
std::optional<uint8_t> ParseInstrumentColumn(std::string_view s) {
  if (s == "..") return 0;
  if (s.size() != 2 || HexValue(s[0]) < 0 || HexValue(s[1]) < 0) return std::nullopt;
  return uint8_t(HexValue(s[0]) * 16 + HexValue(s[1]));
}

std::optional<uint8_t> ParseVolume(std::string_view s) {
  if (s == "..") return 0;
  if (std::optional<uint8_t> raw = ParseRawByte(s)) return raw;
  if (s.size() != 2 || HexValue(s[1]) < 0) return std::nullopt;
  // Adds back the offset that VolumeText takes off: "40" gives 0x10 + 4 * 16 + 0 = 0x50. The
  // command forms do not begin with a digit, so the two cannot be mixed up.
  if (s[0] >= '0' && s[0] <= '4') return uint8_t(0x10 + (s[0] - '0') * 16 + HexValue(s[1]));
  // Setting bit 0x20 lets capital letters through as small ones. The position in the list plus 6
  // is the high nibble: "s3" gives (4 + 6) * 16 + 3 = 0xA3.
  const size_t command = kVolumeLetters.find(char(s[0] | 0x20));
  if (s[0] == '-' || s[0] == '+') return uint8_t((s[0] == '-' ? 0x60 : 0x70) + HexValue(s[1]));
  if (command == std::string_view::npos) return std::nullopt;
  return uint8_t((command + 6) * 16 + size_t(HexValue(s[1])));
}

std::optional<std::array<uint8_t, 2>> ParseEffect(std::string_view s) {
  if (s == "...") return std::array<uint8_t, 2>{0, 0};
  // The long form for effects past Z, with both bytes in hex: "$2405" is effect 36 with parameter
  // 5.
  if (s.size() == 5 && s[0] == '$') {
    int v[4];
    for (int k = 0; k < 4; ++k)
      if ((v[k] = HexValue(s[size_t(k) + 1])) < 0) return std::nullopt;
    return std::array<uint8_t, 2>{uint8_t(v[0] * 16 + v[1]), uint8_t(v[2] * 16 + v[3])};
  }
  if (s.size() != 3 || HexValue(s[1]) < 0 || HexValue(s[2]) < 0) return std::nullopt;
  // The first character counts in base 36, while the other two are hex digits: "A0F" is effect 10
  // with parameter 15.
  const char e = char(s[0] >= 'a' && s[0] <= 'z' ? s[0] - 32 : s[0]);
  int effect = -1;
  if (e >= '0' && e <= '9') effect = e - '0';
  if (e >= 'A' && e <= 'Z') effect = e - 'A' + 10;
  if (effect < 0) return std::nullopt;
  return std::array<uint8_t, 2>{uint8_t(effect), uint8_t(HexValue(s[1]) * 16 + HexValue(s[2]))};
}

class ScoreParser {
 public:
  // Keeps a view of the text, which must stay alive until Parse is done.
  explicit ScoreParser(std::string_view text) : text_(text) {}

  // Works line by line, with tokens_ and line_ describing the current line for the helpers below.
  // Blank and comment lines count in the numbering but do not end a block. The score is moved out
  // at the end, so a parser serves for one call.
  Score Parse() {
    int line_number = 0;
    size_t pos = 0;
    while (pos < text_.size()) {
      size_t end = text_.find('\n', pos);
      if (end == std::string_view::npos) end = text_.size();
      std::string_view line = text_.substr(pos, end - pos);
      pos = end + 1;
      ++line_number;
      line_ = line_number;
      tokens_ = Tokenize(line, line_number);
      if (!tokens_.empty()) Line();
    }
    return std::move(score_);
  }

 private:
  // The kind of block the current line belongs to. The block itself is the last element of the
  // matching vector in score_.
  enum class Context { kHeader, kPattern, kInstrument, kSample };

  const Token& At(size_t i) const { return tokens_[i]; }
  Place PlaceOf(size_t i) const { return {line_, tokens_[i].column}; }
  const std::string& Keyword() const { return tokens_[0].text; }

  // The line's arguments after the keyword: exactly `count` of them.
  void Arguments(size_t count) {
    // Too few values are reported at the last token of the line, too many at the first one that is
    // not wanted.
    if (tokens_.size() - 1 < count)
      Fail(line_, tokens_.back().column, "'" + Keyword() + "' takes " + std::to_string(count) +
                                              (count == 1 ? " value" : " values"));
    if (tokens_.size() - 1 > count)
      Fail(PlaceOf(count + 1), "unexpected '" + At(count + 1).text + "' after '" + Keyword() + "'");
  }

  // Both limits are allowed values. Callers narrow the result to the field's type without another
  // test, so the limits must fit that type.
  long long Number(size_t i, long long low, long long high) {
    if (i >= tokens_.size()) Fail(line_, tokens_.back().column, "'" + Keyword() + "' needs a value");
    const Token& t = At(i);
    std::optional<long long> v = t.kind == Token::kWord ? ParseNumber(t.text) : std::nullopt;
    if (!v || *v < low || *v > high)
      Fail(PlaceOf(i), "bad value '" + t.text + "': expected a number in " + std::to_string(low) +
                           ".." + std::to_string(high) + " (decimal or 0x hex)");
    return *v;
  }
  long long OneNumber(long long low, long long high) {
    Arguments(1);
    return Number(1, low, high);
  }

  // A byte field: one string, at most `limit` bytes.
  std::string Text(size_t limit) {
    Arguments(1);
    if (At(1).kind != Token::kString) Fail(PlaceOf(1), "'" + Keyword() + "' takes a \"string\"");
    if (At(1).text.size() > limit)
      Fail(PlaceOf(1), "'" + Keyword() + "' holds at most " + std::to_string(limit) + " bytes");
    return At(1).text;
  }
  // Adds a line's string to a long byte run.
  void MoreText(std::string& to, size_t limit) {
    // Text has already checked this line by itself; the sum is checked next, because several lines
    // fill one field.
    std::string more = Text(limit);
    if (to.size() + more.size() > limit)
      Fail(PlaceOf(1), "'" + Keyword() + "' holds at most " + std::to_string(limit) + " bytes");
    to += more;
  }

  // Each keyword once per block (those that add up excepted).
  void Once() {
    // seen_ is cleared when a block starts, so the same keyword may come back in the next pattern,
    // instrument or sample. Keywords whose lines add up do not come through here.
    if (!seen_.insert(Keyword()).second) Fail(PlaceOf(0), "'" + Keyword() + "' is given twice here");
  }

  // The optional name after a block's number.
  std::string BlockName(size_t limit) {
    // Token 0 is the keyword and token 1 the number, so the name is token 2 and a fourth token is
    // one too many. No name gives an empty string.
    if (tokens_.size() > 3) Fail(PlaceOf(3), "unexpected '" + At(3).text + "'");
    if (tokens_.size() < 3) return {};
    if (At(2).kind != Token::kString) Fail(PlaceOf(2), "a name is a \"string\"");
    if (At(2).text.size() > limit) Fail(PlaceOf(2), "a name holds at most " + std::to_string(limit) + " bytes");
    return At(2).text;
  }

  void Line() {
    if (At(0).kind != Token::kWord) {
      // A row may open with a bar, which is not a word. A string comes this way too, and Row
      // refuses it.
      if (context_ == Context::kPattern) return Row();
      Fail(PlaceOf(0), "expected a keyword");
    }
    const std::string& word = Keyword();
    // These four words are recognised before the context is looked at, so they work from within
    // any block. 'trailing' does not change the context; the other three open a new block.
    if (word == "trailing") return MoreText(score_.trailing, kMaxModuleFileBytes);
    if (word == "pattern") return StartPattern();
    if (word == "instrument") return StartInstrument();
    if (word == "sample") return StartSample();
    switch (context_) {
      case Context::kHeader: return HeaderLine();
      case Context::kPattern: return PatternLine();
      case Context::kInstrument: return InstrumentLine();
      case Context::kSample: return SampleLine();
    }
  }

  // Used for error messages as well: a header word that turns up later is reported as misplaced
  // rather than unknown.
  bool IsHeaderKeyword(std::string_view w) const {
    static const std::set<std::string_view> kWords = {
        "title", "tracker", "marker", "version", "header-size", "song-length", "restart",
        "channels", "frequencies", "flags", "speed", "tempo", "orders"};
    return kWords.count(w) > 0;
  }

  void HeaderLine() {
    const std::string& w = Keyword();
    // 'orders' may be repeated, as its numbers are added to one list; the disassembler writes 32
    // to a line.
    if (w != "orders") Once();
    if (w == "title") score_.title = Text(kTitleBytes);
    else if (w == "tracker") score_.tracker = Text(kTrackerBytes);
    else if (w == "marker") score_.marker = uint8_t(OneNumber(0, 255));
    else if (w == "version") score_.version = uint16_t(OneNumber(0, 0xFFFF));
    else if (w == "header-size") {
      // The lower limit of 20 matters: ScoreWriter subtracts it to get the size of the order area,
      // and a smaller value would wrap around.
      score_.header_size = uint32_t(OneNumber(kMinHeaderSize, (long long)kMaxModuleFileBytes));
      score_.header_size_place = PlaceOf(1);
    } else if (w == "song-length") score_.song_length = uint16_t(OneNumber(0, 0xFFFF));
    else if (w == "restart") score_.restart = uint16_t(OneNumber(0, 0xFFFF));
    else if (w == "channels") score_.channels = int(OneNumber(0, kMaxChannels));
    else if (w == "flags") score_.flags = uint16_t(OneNumber(0, 0xFFFF));
    else if (w == "frequencies") {
      Arguments(1);
      if (At(1).text != "linear" && At(1).text != "amiga")
        Fail(PlaceOf(1), "'frequencies' is 'linear' or 'amiga'");
      // Writes the same field as a 'flags' line, 1 for linear and 0 for amiga.
      score_.flags = At(1).text == "linear" ? 1 : 0;
    } else if (w == "speed") score_.speed = uint16_t(OneNumber(0, 0xFFFF));
    else if (w == "tempo") score_.tempo = uint16_t(OneNumber(0, 0xFFFF));
    else if (w == "orders") {
      // The list is created before any number is read, so a bare 'orders' line leaves an empty
      // list rather than none.
      if (!score_.orders) {
        score_.orders.emplace();
        score_.orders_place = PlaceOf(0);
      }
      for (size_t i = 1; i < tokens_.size(); ++i) {
        if (score_.orders->size() >= kMaxModuleFileBytes) Fail(PlaceOf(i), "too many orders");
        score_.orders->push_back(uint8_t(Number(i, 0, 255)));
      }
    } else {
      Fail(PlaceOf(0), "unknown keyword '" + w + "' in the song header");
    }
  }

  void StartPattern() {
    if (score_.patterns.size() >= size_t(kMaxPatterns))
      Fail(PlaceOf(0), "more than " + std::to_string(kMaxPatterns) + " patterns");
    const int number = int(score_.patterns.size());
    // Compared as text, so the number must be written in plain decimal: 'pattern 00' does not pass
    // for 0. The fixed numbering catches a block that was lost or moved, as the position in the
    // score is the pattern's index in the module.
    if (tokens_.size() < 2 || At(1).text != std::to_string(number))
      Fail(PlaceOf(tokens_.size() < 2 ? 0 : 1), "expected 'pattern " + std::to_string(number) +
                                                    "': patterns are numbered from 0 in order");
    ScorePattern p;
    p.place = PlaceOf(0);
    if (tokens_.size() > 2) {
      if (At(2).text != "rows" || tokens_.size() != 4)
        Fail(PlaceOf(2), "expected 'rows N' or nothing after the pattern number");
      p.rows = int(Number(3, 1, kMaxRows));
    }
    // The new block must be in the vector before the next line is read, since PatternLine and Row
    // work on its last element.
    score_.patterns.push_back(std::move(p));
    context_ = Context::kPattern;
    seen_.clear();
  }

  void StartInstrument() {
    if (score_.instruments.size() >= size_t(kMaxInstruments))
      Fail(PlaceOf(0), "more than " + std::to_string(kMaxInstruments) + " instruments");
    const int number = int(score_.instruments.size()) + 1;
    // Read as hex and compared by value, so 'instrument 10' is the sixteenth. This is the
    // numbering the cells use in their instrument column.
    if (tokens_.size() < 2 || At(1).kind != Token::kWord || ParseNumber("0x" + At(1).text) != number)
      Fail(PlaceOf(tokens_.size() < 2 ? 0 : 1), "expected 'instrument " + Hex2(number) +
                                                    "': instruments are numbered in hex from 01 in order");
    ScoreInstrument in;
    in.place = PlaceOf(0);
    in.name = BlockName(kInstrumentNameBytes);
    score_.instruments.push_back(std::move(in));
    context_ = Context::kInstrument;
    seen_.clear();
  }

  void StartSample() {
    // The check also guards the back() below: only in these two contexts has an instrument been
    // opened that the sample can join.
    if (context_ != Context::kInstrument && context_ != Context::kSample)
      Fail(PlaceOf(0), "a sample belongs to an instrument");
    ScoreInstrument& in = score_.instruments.back();
    if (in.samples.size() >= size_t(kMaxSamplesPerInstrument))
      Fail(PlaceOf(0), "more than " + std::to_string(kMaxSamplesPerInstrument) + " samples");
    // Samples count from 0 within their instrument, unlike instruments, which count from 1.
    const int number = int(in.samples.size());
    if (tokens_.size() < 2 || At(1).kind != Token::kWord || ParseNumber("0x" + At(1).text) != number)
      Fail(PlaceOf(tokens_.size() < 2 ? 0 : 1), "expected 'sample " + std::string(1, HexDigit(number)) +
                                                    "': samples are numbered in hex from 0 in order");
    ScoreSample s;
    s.place = PlaceOf(0);
    s.name = BlockName(kSampleNameBytes);
    in.samples.push_back(std::move(s));
    context_ = Context::kSample;
    seen_.clear();
  }

  [[noreturn]] void Misplaced(std::string_view where) {
    if (IsHeaderKeyword(Keyword()))
      Fail(PlaceOf(0), "'" + Keyword() + "' belongs to the song header, before the first pattern or instrument");
    Fail(PlaceOf(0), "unknown keyword '" + Keyword() + "' in " + std::string(where));
  }

  void PatternLine() {
    ScorePattern& p = score_.patterns.back();
    const std::string& w = Keyword();
    if (w == "rows") {
      Once();
      p.rows = int(OneNumber(1, kMaxRows));
    } else if (w == "packing") {
      Once();
      Arguments(1);
      auto it = std::find(kPackingNames.begin(), kPackingNames.end(), At(1).text);
      if (it == kPackingNames.end())
        Fail(PlaceOf(1), "'packing' is compact, flag-unless-full, flags or plain");
      // The position among the names is the enum value, as both lists are in the same order.
      p.packing = Packing(it - kPackingNames.begin());
    } else if (w == "header-length") {
      Once();
      p.header_length = uint32_t(OneNumber(0, (long long)kMaxModuleFileBytes));
    } else if (w == "packing-type") {
      Once();
      p.packing_type = uint8_t(OneNumber(0, 255));
    } else if (w == "header-padding") {
      MoreText(p.header_padding, kMaxModuleFileBytes);
    } else if (w == "packed-size") {
      Once();
      p.packed_size = size_t(OneNumber(0, 0xFFFF));
      p.packed_size_place = PlaceOf(1);
    } else if (w == "extra") {
      MoreText(p.extra, 0xFFFF);
    } else if (w == "data") {
      // Created even for an empty string, so 'data ""' still marks the pattern as given in raw
      // bytes.
      if (!p.data) p.data.emplace();
      MoreText(*p.data, 0xFFFF);
    } else if (IsHeaderKeyword(w)) {
      Misplaced("a pattern");
    } else {
      // What is not a keyword is taken as a row, so a misspelt keyword comes back as a bad note.
      Row();
    }
  }

  // One pattern row: cells of note, instrument, volume and effect, four
  // words each; a '|' ends a cell early.
  void Row() {
    ScorePattern& p = score_.patterns.back();
    if (p.lines.size() >= size_t(kMaxRows))
      Fail(PlaceOf(0), "more than " + std::to_string(kMaxRows) + " rows in a pattern");
    std::vector<Cell> cells;
    size_t first = 0, last = tokens_.size();
    // A bar at either end of the line is decoration and makes no cell: '| C-4 01 | D-4 |' holds
    // two cells.
    if (At(0).kind == Token::kBar) first = 1;
    if (last > first && At(last - 1).kind == Token::kBar) --last;
    Cell cell{};
    int fields = 0;
    bool open = false;  // a cell has begun since the last '|'
    // Closes the cell being filled and starts an empty one. Fields that were not given stay 0.
    auto finish = [&](size_t i) {
      if (cells.size() >= size_t(kMaxChannels))
        Fail(PlaceOf(i), "more than " + std::to_string(kMaxChannels) + " cells in a row");
      cells.push_back(cell);
      cell = Cell{};
      fields = 0;
    };
    for (size_t i = first; i < last; ++i) {
      const Token& t = At(i);
      if (t.kind == Token::kBar) {
        // A bar with nothing before it since the last bar stands for an empty cell. In 'C-4 01 | |
        // D-4' the first bar closes the note's cell, the second adds an empty one, and the end of
        // the line closes D-4: three cells.
        if (fields > 0 || !open) finish(i);
        open = false;
        continue;
      }
      if (t.kind == Token::kString) Fail(PlaceOf(i), "a row holds no strings");
      // A fifth word starts the next cell without a bar, so eight words in a row are two cells.
      // The full cell is closed only now, when more follows; a bar or the end of the line would
      // close it as well.
      if (fields == 4) finish(i);
      open = true;
      switch (fields) {
        case 0: {
          std::optional<uint8_t> v = ParseNote(t.text);
          if (!v) Fail(PlaceOf(i), "bad note '" + t.text + "': expected C-4, C#4, --- (none) or === (key off)");
          cell[0] = *v;
          break;
        }
        case 1: {
          std::optional<uint8_t> v = ParseInstrumentColumn(t.text);
          if (!v) Fail(PlaceOf(i), "bad instrument '" + t.text + "': expected two hex digits or ..");
          cell[1] = *v;
          break;
        }
        case 2: {
          std::optional<uint8_t> v = ParseVolume(t.text);
          if (!v) Fail(PlaceOf(i), "bad volume column '" + t.text + "': expected 00..40 or a command such as +4");
          cell[2] = *v;
          break;
        }
        case 3: {
          std::optional<std::array<uint8_t, 2>> v = ParseEffect(t.text);
          if (!v) Fail(PlaceOf(i), "bad effect '" + t.text + "': expected an effect such as A0F or ...");
          // The effect word fills two of the five bytes, which is why four words make a whole
          // cell.
          cell[3] = (*v)[0];
          cell[4] = (*v)[1];
          break;
        }
      }
      ++fields;
    }
    if (fields > 0) finish(last);
    p.lines.push_back(std::move(cells));
    // Kept in step with lines, so that a row ScoreWriter refuses can be pointed at.
    p.line_places.push_back(PlaceOf(0));
  }

  void EnvelopeLine(Envelope& e, std::string_view part) {
    // part is the keyword with 'volume-' or 'panning-' taken off, so one function reads both
    // envelopes. seen_ goes by the whole keyword and keeps the two apart.
    Once();
    if (part == "points") {
      if (tokens_.size() - 1 > size_t(kEnvelopePoints))
        Fail(PlaceOf(kEnvelopePoints + 1), "an envelope has at most 12 points");
      for (size_t i = 1; i < tokens_.size(); ++i) {
        const std::string& t = At(i).text;
        const size_t colon = t.find(':');
        // A missing colon or an unreadable number becomes -1, which the range test below refuses
        // along with values that do not fit 16 bits.
        const long long x = ParseNumber(std::string_view(t).substr(0, colon)).value_or(-1);
        const long long y =
            colon == std::string::npos ? -1 : ParseNumber(std::string_view(t).substr(colon + 1)).value_or(-1);
        if (At(i).kind != Token::kWord || x < 0 || x > 0xFFFF || y < 0 || y > 0xFFFF)
          Fail(PlaceOf(i), "bad point '" + t + "': expected tick:value, such as 16:64");
        e.points.push_back({uint16_t(x), uint16_t(y)});
      }
    } else if (part == "count") {
      e.count = uint8_t(OneNumber(0, 255));
    } else if (part == "sustain") {
      e.sustain = uint8_t(OneNumber(0, 255));
    } else if (part == "loop") {
      Arguments(2);
      e.loop_start = uint8_t(Number(1, 0, 255));
      e.loop_end = uint8_t(Number(2, 0, 255));
    } else if (part == "type") {
      // A single number sets the byte as it is. Otherwise the words set one bit each, so 'on loop'
      // gives 1 + 4 = 5, and 'off' is accepted only by itself.
      if (tokens_.size() == 2 && ParseNumber(At(1).text)) {
        e.type = uint8_t(Number(1, 0, 255));
        return;
      }
      if (tokens_.size() < 2) Fail(PlaceOf(0), "'" + Keyword() + "' takes off, or on, sustain and loop");
      for (size_t i = 1; i < tokens_.size(); ++i) {
        const std::string& t = At(i).text;
        if (t == "on") e.type |= 1;
        else if (t == "sustain") e.type |= 2;
        else if (t == "loop") e.type |= 4;
        else if (t != "off" || tokens_.size() != 2)
          Fail(PlaceOf(i), "bad envelope type '" + t + "': expected off, or on, sustain and loop");
      }
    } else {
      Fail(PlaceOf(0), "unknown keyword '" + Keyword() + "' in an instrument");
    }
  }

  void InstrumentLine() {
    ScoreInstrument& in = score_.instruments.back();
    const std::string& w = Keyword();
    if (w == "header-size") {
      Once();
      in.header_size = uint32_t(OneNumber(0, (long long)kMaxModuleFileBytes));
    } else if (w == "type") {
      Once();
      in.type = uint8_t(OneNumber(0, 255));
    } else if (w == "sample-header-size") {
      Once();
      in.sample_header_size = uint32_t(OneNumber(0, 0xFFFFFFFFLL));
    } else if (w == "note-map") {
      NoteMapLine(in);
    } else if (w.starts_with("volume-")) {
      // 7 is the length of 'volume-', as 8 is that of 'panning-' below.
      EnvelopeLine(in.volume, std::string_view(w).substr(7));
    } else if (w.starts_with("panning-")) {
      EnvelopeLine(in.panning, std::string_view(w).substr(8));
    } else if (w == "vibrato") {
      Once();
      Arguments(4);
      for (size_t k = 0; k < 4; ++k) in.vibrato[k] = uint8_t(Number(k + 1, 0, 255));
    } else if (w == "fadeout") {
      Once();
      in.fadeout = uint16_t(OneNumber(0, 0xFFFF));
    } else if (w == "reserved") {
      MoreText(in.reserved, kMaxModuleFileBytes);
    } else {
      Misplaced("an instrument");
    }
  }

  // note-map C-0..B-3=0 C-4..B-7=1: which sample each note plays.
  void NoteMapLine(ScoreInstrument& in) {
    if (tokens_.size() < 2) Fail(PlaceOf(0), "'note-map' takes NOTE=S or NOTE..NOTE=S items");
    for (size_t i = 1; i < tokens_.size(); ++i) {
      const std::string& t = At(i).text;
      // In 'C-4..B-7=1' the dots are at 3 and the equals sign at 8, so the range runs from "C-4"
      // to "B-7", the three characters from 5. Without dots find gives npos, which is not below
      // the equals sign, and the range is a single note.
      const size_t equals = t.find('=');
      const size_t dots = t.find("..");
      const std::string_view from = std::string_view(t).substr(0, std::min(dots, equals));
      const std::string_view to =
          dots < equals ? std::string_view(t).substr(dots + 2, equals - dots - 2) : from;
      std::optional<uint8_t> a = ParseNote(from), b = ParseNote(to);
      const long long s = equals == std::string::npos ? -1 : ParseNumber("0x" + t.substr(equals + 1)).value_or(-1);
      if (At(i).kind != Token::kWord || !a || !b || *a < 1 || *a > kNotes || *b < *a || *b > kNotes ||
          s < 0 || s > 255)
        Fail(PlaceOf(i), "bad note-map item '" + t + "': expected NOTE=S or NOTE..NOTE=S (S in hex)");
      // Later items overwrite earlier ones, so a wide range can be refined by a narrower one after
      // it. Notes count from 1 and the map from 0.
      for (int n = *a; n <= *b; ++n) in.note_map[size_t(n - 1)] = uint8_t(s);
    }
  }

  void SampleLine() {
    ScoreSample& s = score_.instruments.back().samples.back();
    const std::string& w = Keyword();
    if (w == "loop" || w == "loop-bytes") {
      // Both spellings are entered under one name, so a sample cannot have a 'loop' and a
      // 'loop-bytes' line together.
      if (!seen_.insert("loop").second) Fail(PlaceOf(0), "the loop is given twice here");
      if (tokens_.size() != 2 && tokens_.size() != 4)
        Fail(PlaceOf(0), "'" + w + "' takes a mode and, optionally, a start and a length");
      static constexpr std::array<std::string_view, 4> kModes = {"none", "forward", "pingpong", "both"};
      auto it = std::find(kModes.begin(), kModes.end(), At(1).text);
      if (it == kModes.end()) Fail(PlaceOf(1), "the loop mode is none, forward, pingpong or both");
      // The order of the names gives the two loop bits: forward is 1, pingpong 2 and both 3.
      s.mode = uint8_t(it - kModes.begin());
      s.loop_in_bytes = w == "loop-bytes";
      if (tokens_.size() == 4) {
        s.loop_start = uint32_t(Number(2, 0, 0xFFFFFFFFLL));
        s.loop_length = uint32_t(Number(3, 0, 0xFFFFFFFFLL));
      }
      return;
    }
    Once();
    if (w == "file") {
      Arguments(1);
      s.file = At(1).text;
      s.file_place = PlaceOf(1);
    } else if (w == "silence") {
      // Half the size limit, because a frame may take two bytes and the depth may be given in a
      // later line.
      s.silence = uint32_t(OneNumber(1, kMaxModuleFileBytes / 2));
      s.silence_place = PlaceOf(1);
    } else if (w == "bits") {
      Arguments(1);
      s.bits = int(Number(1, 8, 16));
      // Number has only checked the range, so the values 9 to 15 are refused here.
      if (*s.bits != 8 && *s.bits != 16) Fail(PlaceOf(1), "'bits' is 8 or 16");
      s.bits_place = PlaceOf(1);
    } else if (w == "length") {
      s.length = uint32_t(OneNumber(0, 0xFFFFFFFFLL));
      s.length_place = PlaceOf(1);
    } else if (w == "type") {
      s.type = uint8_t(OneNumber(0, 255));
      s.type_place = PlaceOf(1);
    } else if (w == "volume") {
      s.volume = uint8_t(OneNumber(0, 255));
    } else if (w == "finetune") {
      s.finetune = int8_t(OneNumber(-128, 127));
    } else if (w == "panning") {
      s.panning = uint8_t(OneNumber(0, 255));
    } else if (w == "relative-note") {
      s.relative_note = int8_t(OneNumber(-128, 127));
    } else if (w == "reserved") {
      s.reserved = uint8_t(OneNumber(0, 255));
    } else if (w == "odd-byte") {
      s.odd_byte = uint8_t(OneNumber(0, 255));
      s.odd_place = PlaceOf(1);
    } else if (w == "note-map" || w.starts_with("volume-") || w.starts_with("panning-") ||
               w == "vibrato" || w == "fadeout" || w == "header-size" || w == "sample-header-size") {
      Fail(PlaceOf(0), "'" + w + "' belongs to the instrument, before its first sample");
    } else {
      Misplaced("a sample");
    }
  }

  std::string_view text_;
  Score score_;
  std::vector<Token> tokens_;
  int line_ = 0;
  Context context_ = Context::kHeader;
  // The keywords used so far in the current block, for Once; the loop lines share the entry
  // "loop".
  std::set<std::string> seen_;
};

// The score's parts as module bytes.
class ScoreWriter {
 public:
  // Holds references to both arguments, so the score and the reader must outlive the writer.
  ScoreWriter(const Score& score, const ScoreFileReader& read) : s_(score), read_(read) {}

  // Appends the parts in file order. The list of files read is handed over only when the whole
  // module has been built.
  std::vector<uint8_t> Write(std::vector<std::string>* files_read) {
    Header();
    for (const ScorePattern& p : s_.patterns) Pattern(p);
    for (size_t i = 0; i < s_.instruments.size(); ++i) Instrument(s_.instruments[i]);
    out_.insert(out_.end(), s_.trailing.begin(), s_.trailing.end());
    Bound();
    // A length beyond the data makes a reader take the bytes that follow as part of the sample, so
    // it is allowed only at the very end of the file. cut_short_end_ is the size just after the
    // first such sample; anything added since, further samples or trailing bytes included, makes
    // the file larger than that.
    if (cut_short_ && out_.size() > *cut_short_end_)
      Fail(cut_short_place_, "a sample's length may pass its data only when nothing follows it in the file");
    *files_read = std::move(files_read_);
    return std::move(out_);
  }

 private:
  void Bound() {
    if (out_.size() > kMaxModuleFileBytes)
      Fail(0, 0, "the module would be larger than " + std::to_string(kMaxModuleFileBytes) + " bytes");
  }

  int Channels() const {
    if (s_.channels) return *s_.channels;
    // Starts at 1, so a song without row lines still gets a channel.
    size_t widest = 1;
    for (const ScorePattern& p : s_.patterns)
      for (const std::vector<Cell>& row : p.lines) widest = std::max(widest, row.size());
    return int(widest);
  }

  void Header() {
    channels_ = Channels();
    std::vector<uint8_t> orders;
    if (s_.orders) {
      orders = *s_.orders;
    } else {
      // One order per pattern, 0, 1, 2 and so on, and a single order 0 for a song without
      // patterns.
      for (size_t p = 0; p < std::max<size_t>(s_.patterns.size(), 1); ++p) orders.push_back(uint8_t(p));
    }
    // The parser's lower limit on header-size keeps this from wrapping.
    const size_t area = s_.header_size - kMinHeaderSize;
    if (orders.size() > area)
      Fail(s_.orders ? s_.orders_place : s_.header_size_place,
           Format("%zu orders do not fit in a header of %u bytes (%zu order bytes)", orders.size(),
                  s_.header_size, area));
    // Everything is zeroed first, so a title or order list shorter than its field needs no padding
    // of its own. The parser has already held the strings to the size of their fields.
    out_.assign(kOrdersAt + area, 0);
    std::copy(kSignature.begin(), kSignature.end(), out_.begin());
    std::copy(s_.title.begin(), s_.title.end(), out_.begin() + kTitleAt);
    out_[kMarkerAt] = s_.marker;
    std::copy(s_.tracker.begin(), s_.tracker.end(), out_.begin() + kTrackerAt);
    Put16(out_, kVersionAt, s_.version);
    Put32(out_, kHeaderSizeAt, s_.header_size);
    Put16(out_, 64, s_.song_length.value_or(uint16_t(std::min<size_t>(orders.size(), 0xFFFF))));
    Put16(out_, 66, s_.restart);
    Put16(out_, 68, uint32_t(channels_));
    Put16(out_, 70, uint32_t(s_.patterns.size()));
    Put16(out_, 72, uint32_t(s_.instruments.size()));
    Put16(out_, 74, s_.flags);
    Put16(out_, 76, s_.speed);
    Put16(out_, 78, s_.tempo);
    std::copy(orders.begin(), orders.end(), out_.begin() + kOrdersAt);
  }

  void Pattern(const ScorePattern& p) {
    const int rows = p.rows.value_or(int(p.lines.size()));
    if (rows < 1) Fail(p.place, "a pattern has at least one row ('rows N' or a row line)");
    // The place reported is that of the first row line too many.
    if (size_t(rows) < p.lines.size())
      Fail(p.line_places[size_t(rows)], Format("more row lines than the pattern's %d rows", rows));
    std::vector<uint8_t> packed;
    if (p.data) {
      if (!p.lines.empty()) Fail(p.line_places[0], "a pattern given as 'data' has no row lines");
      if (p.packed_size || !p.extra.empty()) Fail(p.place, "'data' is the whole packed pattern: no packed-size or extra");
      packed.assign(p.data->begin(), p.data->end());
    } else {
      // Starts as empty cells, so short rows and rows that were not written need nothing more. Row
      // r begins at r times the channel count, the same layout the disassembler reads.
      std::vector<Cell> cells(size_t(rows) * size_t(channels_), Cell{});
      for (size_t r = 0; r < p.lines.size(); ++r) {
        if (p.lines[r].size() > size_t(channels_))
          Fail(p.line_places[r], Format("%zu cells in a row of a song of %d channels", p.lines[r].size(), channels_));
        std::copy(p.lines[r].begin(), p.lines[r].end(), cells.begin() + ptrdiff_t(r * size_t(channels_)));
      }
      packed = PackCells(cells, p.packing);
      if (p.packed_size) {
        if (!p.extra.empty()) Fail(p.packed_size_place, "give packed-size or extra, not both");
        if (*p.packed_size > packed.size())
          Fail(p.packed_size_place, Format("packed-size %zu is more than the %zu bytes the cells pack to",
                                           *p.packed_size, packed.size()));
        // Cuts the packed bytes short, to repeat a pattern whose stored data ended before its
        // cells did.
        packed.resize(*p.packed_size);
      }
      packed.insert(packed.end(), p.extra.begin(), p.extra.end());
    }
    // The size field has 16 bits; a larger value would lose its top bits in Put16.
    if (packed.size() > 0xFFFF)
      Fail(p.place, Format("the pattern packs to %zu bytes; at most 65535 are stored", packed.size()));
    // As in the disassembler, at least nine bytes are laid out, while the length field below gets
    // the value as given.
    const size_t header = std::max<size_t>(p.header_length, kPatternHeaderBytes);
    if (p.header_padding.size() > header - kPatternHeaderBytes)
      Fail(p.place, Format("%zu bytes of header-padding do not fit in a header of %zu bytes",
                           p.header_padding.size(), header));
    const size_t at = out_.size();
    out_.resize(at + header, 0);
    Bound();
    Put32(out_, at, p.header_length);
    out_[at + 4] = p.packing_type;
    Put16(out_, at + 5, uint32_t(rows));
    Put16(out_, at + 7, uint32_t(packed.size()));
    std::copy(p.header_padding.begin(), p.header_padding.end(), out_.begin() + ptrdiff_t(at + kPatternHeaderBytes));
    out_.insert(out_.end(), packed.begin(), packed.end());
  }

  static void PutEnvelope(std::vector<uint8_t>& h, const Envelope& e, size_t points_at, size_t count_at,
                          size_t indices_at, size_t type_at) {
    for (size_t k = 0; k < e.points.size(); ++k) {
      Put16(h, points_at + k * 4, e.points[k][0]);
      Put16(h, points_at + k * 4 + 2, e.points[k][1]);
    }
    // Without an explicit count the number of points is stored; the parser has limited that to 12.
    h[count_at] = e.count.value_or(uint8_t(e.points.size()));
    h[indices_at] = e.sustain;
    h[indices_at + 1] = e.loop_start;
    h[indices_at + 2] = e.loop_end;
    h[type_at] = e.type;
  }

  struct SampleBytes {
    std::vector<uint8_t> header, data;
  };

  void Instrument(const ScoreInstrument& in) {
    const uint32_t size = in.header_size.value_or(in.samples.empty() ? kDefaultEmptyInstrumentHeader
                                                                     : kInstrumentLayoutBytes);
    // The fields are laid out in full whatever the header size, so the copies below need no bounds
    // of their own. The buffer is cut or extended to the real size afterwards.
    std::vector<uint8_t> h(std::max(kInstrumentLayoutBytes, kInstrumentReservedAt + in.reserved.size()), 0);
    Put32(h, 0, size);
    std::copy(in.name.begin(), in.name.end(), h.begin() + kInstrumentNameAt);
    h[kInstrumentTypeAt] = in.type;
    Put16(h, kSampleCountAt, uint32_t(in.samples.size()));
    Put32(h, kSampleHeaderSizeAt, in.sample_header_size);
    std::copy(in.note_map.begin(), in.note_map.end(), h.begin() + kNoteMapAt);
    PutEnvelope(h, in.volume, kVolumePointsAt, kVolumeCountAt, kVolumeIndicesAt, kVolumeTypeAt);
    PutEnvelope(h, in.panning, kPanningPointsAt, kPanningCountAt, kPanningIndicesAt, kPanningTypeAt);
    std::copy(in.vibrato.begin(), in.vibrato.end(), h.begin() + kVibratoAt);
    Put16(h, kFadeoutAt, in.fadeout);
    std::copy(in.reserved.begin(), in.reserved.end(), h.begin() + kInstrumentReservedAt);
    // A header shorter than its fields stores only the start of them; the
    // sizes and the sample count there are the file's structure, the rest
    // would be lost without a word.
    if (size < h.size()) {
      // Tells whether a nonzero byte in [from, to) lies at or past the header size. For size 33
      // and a note map with an entry, the stretch from 33 on is not zero and the instrument is
      // refused; zeros may be dropped, as the disassembler reads them back as 0.
      auto lost = [&](size_t from, size_t to) {
        return !AllZero(std::span<const uint8_t>(h).subspan(std::max<size_t>(from, size),
                                                             to > size ? to - std::max<size_t>(from, size) : 0));
      };
      if (lost(kInstrumentNameAt, kSampleCountAt) || lost(kNoteMapAt, h.size()))
        Fail(in.place, Format("fields past the header size of %u bytes would not be stored", size));
    }
    h.resize(size, 0);
    out_.insert(out_.end(), h.begin(), h.end());
    Bound();

    std::vector<SampleBytes> samples;
    // The samples are encoded before anything of them is written, because the headers go out
    // together ahead of the data and hold the data lengths.
    for (const ScoreSample& s : in.samples) samples.push_back(Sample(s));
    for (const SampleBytes& s : samples) out_.insert(out_.end(), s.header.begin(), s.header.end());
    for (size_t j = 0; j < samples.size(); ++j) {
      out_.insert(out_.end(), samples[j].data.begin(), samples[j].data.end());
      Bound();
      const ScoreSample& s = in.samples[j];
      // The first sample that runs short is enough to remember: what follows it makes the file
      // grow past its end and is caught in Write.
      if (s.length && *s.length > samples[j].data.size() && !cut_short_) {
        cut_short_ = true;
        cut_short_end_ = out_.size();
        cut_short_place_ = s.length_place;
      }
    }
  }

  SampleBytes Sample(const ScoreSample& s) {
    int bits = s.bits.value_or(8);
    std::vector<uint8_t> values;
    if (s.file) {
      std::vector<uint8_t> file;
      std::string error;
      // A file that cannot be read is the one failure marked io.
      if (!read_(*s.file, &file, &error))
        Fail(s.file_place.line, s.file_place.column, error, true);
      files_read_.push_back(*s.file);
      MonoWav wav = DecodeMonoWav(file);
      if (!wav.ok())
        Fail(s.file_place, *s.file + ": " + wav.error);
      // The WAV decides the depth. A 'bits' line beside it is only checked, so the two cannot
      // disagree unnoticed.
      if (s.bits && *s.bits != wav.bits)
        Fail(s.bits_place, Format("bits %d, but %s holds %d-bit samples", *s.bits, s.file->c_str(), wav.bits));
      bits = wav.bits;
      values = std::move(wav.data);
      if (values.size() > kMaxModuleFileBytes) Fail(s.file_place, *s.file + ": too large");
    }
    if (s.silence) {
      if (s.file) Fail(s.silence_place, "a sample's data is a file or silence, not both");
      // zero values: 8-bit data is unsigned as the WAV files hold it
      values.assign(size_t(*s.silence) * (bits == 16 ? 2 : 1), bits == 16 ? 0 : 0x80);
    }
    uint8_t type = uint8_t(s.mode | (bits == 16 ? kDepth16 : 0));
    if (s.type) {
      // A 'type' line is there to add other bits. Its loop and depth bits must repeat what the
      // other lines say: a forward loop on 16-bit data is 1 + 16 = 17, or 0x11.
      if ((*s.type & (kLoopBits | kDepth16)) != type)
        Fail(s.type_place, Format("type 0x%02X disagrees with the loop mode or the bit depth (0x%02X)", *s.type, type));
      type = *s.type;
    }
    SampleBytes out;
    // Delta coding, as the file stores samples.
    if (bits == 16) {
      // Stores each value as its difference from the one before, starting from 0 and wrapping at
      // 16 bits: 5 and 3 become 5 and 0xFFFE. Disassembler::Sample undoes this by summing.
      uint16_t last = 0;
      for (size_t k = 0; k + 1 < values.size(); k += 2) {
        uint16_t v = uint16_t(values[k] | values[k + 1] << 8);
        Append16(out.data, uint16_t(v - last));
        last = v;
      }
      // Added after the frames as it is, outside the delta coding, and so it counts in the stored
      // length.
      if (s.odd_byte) out.data.push_back(*s.odd_byte);
    } else {
      if (s.odd_byte) Fail(s.odd_place, "odd-byte belongs to 16-bit samples");
      uint8_t last = 0;
      for (uint8_t u : values) {
        // From the WAV's unsigned form to the file's signed one before the difference is taken.
        // Silence, 0x80 throughout, becomes 0 and so gives zero bytes.
        uint8_t v = uint8_t(u ^ 0x80);
        out.data.push_back(uint8_t(v - last));
        last = v;
      }
    }
    const uint32_t frame = bits == 16 ? 2 : 1;
    const uint32_t scale = s.loop_in_bytes ? 1 : frame;
    // Multiplied in 64 bits first: a start of 0x80000000 frames of 16-bit data would be
    // 0x100000000 bytes, which wraps to 0 in the 32-bit product stored below.
    if (uint64_t(s.loop_start) * scale > 0xFFFFFFFFULL || uint64_t(s.loop_length) * scale > 0xFFFFFFFFULL)
      Fail(s.place, "the loop does not fit in 32 bits of bytes");
    out.header.assign(kSampleHeaderBytes, 0);
    // The length of the encoded data unless a 'length' line says otherwise.
    Put32(out.header, 0, s.length.value_or(uint32_t(out.data.size())));
    Put32(out.header, 4, s.loop_start * scale);
    Put32(out.header, 8, s.loop_length * scale);
    out.header[12] = s.volume;
    out.header[13] = uint8_t(s.finetune);
    out.header[14] = type;
    out.header[15] = s.panning;
    out.header[16] = uint8_t(s.relative_note);
    out.header[17] = s.reserved;
    std::copy(s.name.begin(), s.name.end(), out.header.begin() + kSampleNameAt);
    return out;
  }

  const Score& s_;
  const ScoreFileReader& read_;
  std::vector<uint8_t> out_;
  std::vector<std::string> files_read_;
  int channels_ = 0;
  bool cut_short_ = false;
  // The size of the output right after the first sample whose length passes its data; set together
  // with cut_short_.
  std::optional<size_t> cut_short_end_;
  Place cut_short_place_;
};

// No bounds check, unlike Bytes::u16: the caller makes sure that the bytes are there.
uint16_t Le16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t Le32(std::span<const uint8_t> b, size_t at) { return uint32_t(Le16(b, at)) | uint32_t(Le16(b, at + 2)) << 16; }

}  // namespace

ScoreDisassembly DisassembleModule(std::span<const uint8_t> module, std::string_view sample_prefix) {
  return Disassembler(module, sample_prefix).Run();
}

// Parse, write, then load the result as a check. The files the score names are fetched through
// read_file. On failure the error is set and the bytes are empty, so the caller gets no half-built
// module.
ScoreAssembly AssembleScore(std::string_view text, const ScoreFileReader& read_file) {
  ScoreAssembly result;
  try {
    Score score = ScoreParser(text).Parse();
    std::vector<uint8_t> bytes = ScoreWriter(score, read_file).Write(&result.files_read);
    // What the player would make of it: a module it refuses is no module.
    LoadSongResult loaded = ParseXm(bytes);
    if (!loaded.ok()) Fail(0, 0, "the player's loader refuses the module: " + loaded.error);
    // An accepted module may still have been read differently from what the score says, for
    // example when an unusual header size shifts the parts. Comparing the sample counts of each
    // instrument catches that.
    for (size_t i = 0; i < score.instruments.size(); ++i)
      if (loaded.song->instruments[i].samples.size() != score.instruments[i].samples.size())
        Fail(score.instruments[i].place,
             Format("the loader reads %zu samples for this instrument, the score has %zu (header-size too small?)",
                    loaded.song->instruments[i].samples.size(), score.instruments[i].samples.size()));
    result.bytes = std::move(bytes);
  } catch (const Failure& failure) {
    result.error = failure.error;
    result.bytes.clear();
  }
  return result;
}

std::string FormatScoreError(std::string_view file, const ScoreError& error) {
  std::string out(file);
  // Gives 'FILE:12:5: message', or 'FILE: message' for an error without a line.
  if (error.line > 0) out += ":" + std::to_string(error.line);
  if (error.line > 0 && error.column > 0) out += ":" + std::to_string(error.column);
  return out + ": " + error.message;
}

std::vector<uint8_t> EncodeMonoWav(int bits, uint32_t rate, std::span<const uint8_t> data) {
  const uint32_t block = uint32_t(bits / 8);
  std::vector<uint8_t> out;
  auto tag = [&out](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  // The RIFF size leaves out its own eight bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
  // data header make 36. Three bytes of 8-bit data give 36 + 3 + 1 = 40, in a file of 48 bytes.
  Append32(out, uint32_t(36 + data.size() + (data.size() & 1)));
  tag("WAVE");
  tag("fmt ");
  Append32(out, 16);
  Append16(out, 1);  // PCM
  Append16(out, 1);  // mono
  Append32(out, rate);
  Append32(out, rate * block);
  Append16(out, block);
  Append16(out, uint32_t(bits));
  tag("data");
  // The chunk's size leaves out the padding byte, while the RIFF size above includes it.
  Append32(out, uint32_t(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() & 1) out.push_back(0);  // chunks are word aligned
  return out;
}

MonoWav DecodeMonoWav(std::span<const uint8_t> b) {
  MonoWav w;
  // Clears the data along with setting the error, so a refused file gives no samples.
  auto refuse = [&w](std::string why) {
    w.error = std::move(why);
    w.data.clear();
    return w;
  };
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return refuse("not a RIFF WAVE file");
  bool have_format = false;
  // Walks the chunks in order. Those other than fmt and data are skipped, and the first data chunk
  // ends the walk. The loop test makes sure that a whole chunk header is there, so the sizes and
  // subtractions below stay within the file.
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = Le32(b, at + 4);
    const size_t body = at + 8;
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
      // The first 16 bytes of the chunk are read: the format tag at 0, the channels at 2 and the
      // bits at 14. The sample rate is not looked at.
      if (size < 16 || body + 16 > b.size()) return refuse("truncated fmt chunk");
      if (Le16(b, body) != 1) return refuse("not PCM (format tag " + std::to_string(Le16(b, body)) + ")");
      if (Le16(b, body + 2) != 1) return refuse(std::to_string(Le16(b, body + 2)) + " channels; a sample is mono");
      w.bits = Le16(b, body + 14);
      if (w.bits != 8 && w.bits != 16) return refuse(std::to_string(w.bits) + " bits per sample; 8 or 16 are read");
      have_format = true;
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      if (!have_format) return refuse("no fmt chunk before the data");
      if (size > b.size() - body) return refuse("data chunk longer than the file");
      if (w.bits == 16 && size % 2) return refuse("16-bit data of an odd number of bytes");
      w.data.assign(b.begin() + ptrdiff_t(body), b.begin() + ptrdiff_t(body + size));
      return w;
    }
    // A chunk that runs past the end leaves nowhere to go on from, and the walk ends as 'no data
    // chunk'.
    if (size > b.size() - body) break;
    // Chunks start at even offsets, so one of 5 bytes is followed by a padding byte and takes 6.
    at = body + size + (size & 1);
  }
  return refuse("no data chunk");
}

}  // namespace mg
