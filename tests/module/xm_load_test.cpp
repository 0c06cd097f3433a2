/*
 * Checks the XM loader by building small modules in memory, serialising them with WriteXm, passing
 * the bytes to ParseXm and comparing the resulting Song, notes or error text with expected values.
 * Malformed input comes either from odd values in the module description or from overwriting and
 * truncating finished bytes at offsets the writer reports. A last group parses real files from a
 * testdata folder and compares them with a table of known header values. The tests share no
 * mutable state, so they can run in any order. Parse only records a failed load and still returns,
 * so a caller has to assert r.ok() before touching r.song.
 */
#include "module/xm_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "module/xm_writer.h"

namespace mg {
namespace {

// A file that cannot be opened gives an empty vector and no error, because the stream iterator is
// at its end from the start. The refusal test therefore asserts that the bytes are not empty;
// otherwise a missing file would look like a wrong loader message.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The real XM files; a missing folder fails on CI and skips elsewhere.
const std::filesystem::path kTestdata = MG_XM_TESTDATA_DIR;
// This has to be a macro: FAIL and GTEST_SKIP work by returning from the function they are
// expanded in, so inside a helper function they would leave only the helper and the test body
// would carry on. On CI, FAIL returns before the skip is reached. The do/while wrapper makes the
// whole thing one statement.
#define REQUIRE_XM_TESTDATA()                                                              \
  do {                                                                                     \
    if (!std::filesystem::is_directory(kTestdata)) {                                       \
      if (std::getenv("CI")) FAIL() << "XM test files missing: " << kTestdata;             \
      GTEST_SKIP() << "XM test files not found at " << kTestdata;                          \
    }                                                                                      \
  } while (0)

// An instrument with the one sample given.
XmInstrument OneSample(XmSample sample) {
  XmInstrument in;
  in.samples.push_back(std::move(sample));
  return in;
}

// The packed bytes are stored as given and are not checked against rows x channels, so a test can
// supply too few bytes or a cell that is cut short. The defaults, 1 row of 2 channels, make a
// pattern of exactly two cells.
XmModule OnePattern(std::vector<uint8_t> packed, int rows = 1, uint16_t channels = 2) {
  XmModule m;
  m.channels = channels;
  m.patterns = {XmPattern{.rows = rows, .packed = std::move(packed)}};
  return m;
}

// Uses EXPECT because the fatal ASSERT macros return without a value and so do not compile in a
// function that returns a result. After a failed load r.song may be null, which is why callers
// repeat the check with ASSERT_TRUE. With the default empty callback, sample data is taken from
// the file bytes.
LoadSongResult Parse(const XmModule& m, const SampleLoadCallback& callback = {}) {
  LoadSongResult r = ParseXm(WriteXm(m).bytes, callback);
  EXPECT_TRUE(r.ok()) << r.error;
  return r;
}

TEST(XmLoad, UnpacksCellsAndNormalisesNotesAndInstruments) {
  struct Case {
    const char* what;
    std::vector<uint8_t> packed;
    PatternCell cell;
  };
  // A first byte with bit 7 set is a set of flags: 0x01 note, 0x02 instrument, 0x04 volume, 0x08
  // effect, 0x10 parameter, with the chosen fields following in that order. So 0x92, 7, 0x55 gives
  // instrument 7 and parameter 0x55. With bit 7 clear, the byte is itself the note and four more
  // bytes follow, even when the note is 0.
  const Case cases[] = {
      {"0x80 has no fields", {0x80}, {}},
      {"plain cell with note 0 keeps the other four", {0x00, 3, 0x40, 0x0A, 0x12}, {0, 3, 0x40, 0x0A, 0x12}},
      {"plain cell", {49, 1, 0x10, 3, 0x20}, {49, 1, 0x10, 3, 0x20}},
      {"flags pick fields in order", {0x80 | 0x02 | 0x10, 7, 0x55}, {0, 7, 0, 0, 0x55}},
      {"note 97 is key-off", {0x81, 97}, {kNoteKeyOff, 0, 0, 0, 0}},
      {"notes above 97 are no note", {0x81, 98}, {0, 0, 0, 0, 0}},
      {"instrument 128 is kept", {0x82, 128}, {0, 128, 0, 0, 0}},
      {"instruments above 128 are none", {0x83, 5, 129}, {5, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> packed = c.packed;
    // This second cell proves how many bytes the first one used. If a dropped value such as note
    // 98 or instrument 129 were not consumed, or one byte too many were, 0x88 would be read at the
    // wrong place and cells[1] would not come out as effect 0x0F alone.
    packed.push_back(0x88);  // the next cell: effect only
    packed.push_back(0x0F);
    LoadSongResult r = Parse(OnePattern(packed));
    ASSERT_TRUE(r.ok());
    const Pattern& p = r.song->patterns[0];
    ASSERT_EQ(p.cells.size(), 2u);
    EXPECT_EQ(p.cells[0], c.cell);
    EXPECT_EQ(p.cells[1], (PatternCell{0, 0, 0, 0x0F, 0}));
  }
}

TEST(XmLoad, CellsAreRowMajorAndEmptyPastThePackedData) {
  // Two channels, three rows; the data stops after row 0, channel 1, as in
  // format_xm_pattrunc.xm. The next pattern's bytes must not be read as the
  // rest of this one.
  std::vector<XmCell> cells = {{.note = 1, .instrument = 1}, {.effect = 0xE, .parameter = 0xEF}};
  XmModule m = OnePattern(PackCells(cells), 3);
  m.patterns.push_back(XmPattern{.rows = 1, .packed = PackCells({{.note = 2, .instrument = 2, .volume = 2, .effect = 2, .parameter = 2}})});
  LoadSongResult r = Parse(m);
  ASSERT_TRUE(r.ok());
  const Pattern& p = r.song->patterns[0];
  ASSERT_EQ(p.rows, 3);
  // 3 rows x 2 channels. A cell sits at row x channels + channel, so cells[1] is row 0, channel 1,
  // and indices 2 to 5 are the two rows that have no packed data.
  ASSERT_EQ(p.cells.size(), 6u);
  EXPECT_EQ(p.cells[0], (PatternCell{1, 1, 0, 0, 0}));
  EXPECT_EQ(p.cells[1], (PatternCell{0, 0, 0, 0xE, 0xEF}));
  for (size_t i = 2; i < 6; ++i) EXPECT_EQ(p.cells[i], PatternCell{}) << i;

  // A cell cut by the end of the packed data keeps the fields inside it.
  r = Parse(OnePattern({0x9F, 1, 2}, 1));
  // 0x9F announces all five fields but only two bytes follow, so note 1 and instrument 2 are kept
  // while volume, effect and parameter stay 0. The next cell has no bytes at all and is empty.
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.song->patterns[0].cells[0], (PatternCell{1, 2, 0, 0, 0}));
  EXPECT_EQ(r.song->patterns[0].cells[1], PatternCell{});
}

TEST(XmLoad, PatternHeaderLengthIsHonoured) {
  // pathead.xm has 272; the padding must not be read as cells, and the
  // instrument after the pattern must still be found.
  XmModule m = OnePattern(PackCells({{.note = 49, .instrument = 1, .volume = 0x20, .effect = 1, .parameter = 2}}));
  // The ordinary pattern header is 9 bytes, so 272 leaves 263 bytes of padding. Packed data has to
  // be located from the stored length, counted from the start of the pattern header, and not from
  // the fixed 9.
  m.patterns[0].header_length = 272;
  m.instruments = {OneSample({.data = {1, 2, 3}})};
  LoadSongResult r = Parse(m);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.song->patterns[0].cells[0], (PatternCell{49, 1, 0x20, 1, 2}));
  ASSERT_EQ(r.song->instruments.size(), 1u);
  // A length of 3 matches the three data bytes above, which shows that the instrument was read
  // from its true position after the padded pattern.
  EXPECT_EQ(r.song->instruments[0].samples[0].length, 3);
}

TEST(XmLoad, PackedSizeZeroIsAnEmptyPatternOfItsRows) {
  XmModule m = OnePattern({}, 64, 4);
  LoadSongResult r = Parse(m);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.song->patterns[0].rows, 64);
  // The cells are allocated even though the file stores none: 64 rows x 4 channels gives 256
  // default cells.
  ASSERT_EQ(r.song->patterns[0].cells.size(), 64u * 4);
  for (const PatternCell& c : r.song->patterns[0].cells) EXPECT_EQ(c, PatternCell{});
}

TEST(XmLoad, OrderTableNamesPatternsTheFileLacks) {
  XmModule m;
  // The file stores patterns 0 to 40, while an order names pattern 50. The loader extends the list
  // to 51 entries and gives 41 to 50 the substitute shape of 64 empty rows. file_pattern_count
  // stays at 41, so stored patterns can still be told from added ones.
  m.patterns.assign(41, XmPattern{.rows = 4, .packed = {}});
  m.orders = {0, 50, 3};
  // Pads the table to the song length of 4, so that the 200 pushed next lands at index 4, the
  // first entry that is not played. Without the padding it would be at index 3 and the list would
  // have to grow to 201 patterns.
  m.orders.resize(4, 0);
  m.orders.push_back(200);  // past the song length: not played, not allocated
  m.song_length = 4;
  LoadSongResult r = Parse(m);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.song->file_pattern_count, 41);
  ASSERT_EQ(r.song->patterns.size(), 51u);
  EXPECT_EQ(r.song->patterns[40].rows, 4);
  for (size_t p = 41; p <= 50; ++p) {
    EXPECT_EQ(r.song->patterns[p].rows, 64) << p;
    EXPECT_EQ(r.song->patterns[p].cells.size(), 64u * 2) << p;
  }
}

TEST(XmLoad, HeaderSizeDecidesTheOrderTableAndWherePatternsStart) {
  // Many files store 20 + song length (bidi_sync.xm: 21); entries past the
  // header read as 0 (load_xm_orders_mismatch.xm: 2 stored of 210).
  XmModule m;
  // 22 is the 20 bytes of header fields plus 2 order entries. Only orders[0] and orders[1] come
  // from the file, and the first pattern begins right after them. The size is counted from its own
  // field at offset 60, so the patterns start at 60 + 22 = 82.
  m.header_size = 22;
  m.orders = {1, 1, 1, 1};
  m.song_length = 4;
  m.patterns = {XmPattern{.rows = 2, .packed = {}}, XmPattern{.rows = 3, .packed = PackCells({{.note = 5}})}};
  LoadSongResult r = Parse(m);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.song->song_length, 4);
  EXPECT_EQ(r.song->orders[0], 1);
  EXPECT_EQ(r.song->orders[1], 1);
  EXPECT_EQ(r.song->orders[2], 0);
  EXPECT_EQ(r.song->orders[3], 0);
  ASSERT_EQ(r.song->patterns.size(), 2u);
  // 3 rows and note 5 belong to the second stored pattern. They can only be right if the loader
  // found the start of the first one from the header size.
  EXPECT_EQ(r.song->patterns[1].rows, 3);
  EXPECT_EQ(r.song->patterns[1].cells[0].note, 5);
}

TEST(XmLoad, HeaderFieldsOutsideTheirRangeAreClampedWithANote) {
  struct Case {
    const char* what;
    std::function<void(XmModule&)> change;
    std::function<void(const Song&)> expect;
    const char* note;
  };
  // Each case must yield exactly one note, so a change that also set off a second correction would
  // fail. The corrections differ in kind: song length, speed and tempo move to the nearest allowed
  // value, while a restart position past the end goes back to 0.
  const Case cases[] = {
      {"song length above the table", [](XmModule& m) { m.song_length = 300; },
       [](const Song& s) { EXPECT_EQ(s.song_length, 256); }, "song length 300 clamped to 256"},
      // No channels, orders, patterns or instruments: one empty pattern of
      // 64 rows to play.
      {"an empty header", [](XmModule& m) { m.song_length = 0; m.channels = 0; m.patterns.clear(); },
       [](const Song& s) {
         EXPECT_EQ(s.song_length, 1);
         ASSERT_EQ(s.patterns.size(), 1u);
         EXPECT_EQ(s.patterns[0].rows, 64);
         // 64 rows x 0 channels is 0 cells, so a nonzero row count does not by itself mean that
         // there is a cell to read.
         EXPECT_TRUE(s.patterns[0].cells.empty());
         EXPECT_TRUE(s.instruments.empty());
       }, "song length 0 read as 1"},
      {"restart past the end", [](XmModule& m) { m.restart = 1; },
       [](const Song& s) { EXPECT_EQ(s.restart_position, 0); }, "restart position 1"},
      {"speed 0", [](XmModule& m) { m.speed = 0; },
       [](const Song& s) { EXPECT_EQ(s.default_speed, 1); }, "speed 0 clamped to 1"},
      {"tempo 0", [](XmModule& m) { m.tempo = 0; },
       [](const Song& s) { EXPECT_EQ(s.default_tempo, 32); }, "tempo 0 clamped to 32"},
      {"tempo 300", [](XmModule& m) { m.tempo = 300; },
       [](const Song& s) { EXPECT_EQ(s.default_tempo, 255); }, "tempo 300 clamped to 255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XmModule m;
    c.change(m);
    LoadSongResult r = Parse(m);
    ASSERT_TRUE(r.ok());
    c.expect(*r.song);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_NE(r.notes[0].find(c.note), std::string::npos) << r.notes[0];
  }
  // The control case: an unchanged module produces no notes, so the note seen in each case above
  // comes from the field that case changed.
  XmModule plain;
  EXPECT_TRUE(Parse(plain).notes.empty());
}

TEST(XmLoad, SampleLengthsLoopsAndGuards) {
  struct Case {
    const char* what;
    XmSample sample;
    int length, loop_start, loop_length;
    LoopMode loop;
  };
  std::vector<uint8_t> k1000(1000, 0);
  // The file gives lengths and loops in bytes, the loaded sample in frames, so 16-bit values are
  // halved: start 10 and length 20 become 5 and 10. The low two bits of type select the loop and
  // 0x10 marks 16-bit data. A loop from 900 of length 500 would end at 1400, so it is cut to 1000
  // - 900 = 100. An unlooped sample reports start 0 and its full length as the loop range,
  // whatever the file stored.
  const Case cases[] = {
      {"16-bit bytes become samples; loop length 0 plays once", {.data = k1000, .loop_start = 100, .type = 0x11}, 500, 0, 500, LoopMode::kNone},
      {"no loop covers the whole sample", {.data = k1000, .loop_start = 10, .loop_length = 20}, 1000, 0, 1000, LoopMode::kNone},
      {"8-bit forward loop", {.data = k1000, .loop_start = 10, .loop_length = 20, .type = 1}, 1000, 10, 20, LoopMode::kForward},
      {"16-bit ping-pong halves the loop", {.data = k1000, .loop_start = 10, .loop_length = 20, .type = 0x12}, 500, 5, 10, LoopMode::kPingPong},
      {"both loop bits are ping-pong", {.data = k1000, .loop_start = 0, .loop_length = 8, .type = 3}, 1000, 0, 8, LoopMode::kPingPong},
      {"a loop past the end is cut at the end", {.data = k1000, .loop_start = 900, .loop_length = 500, .type = 1}, 1000, 900, 100, LoopMode::kForward},
      {"a loop starting past the end is no loop", {.data = k1000, .loop_start = 2000, .loop_length = 5, .type = 1}, 1000, 0, 1000, LoopMode::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XmModule m;
    m.instruments = {OneSample(c.sample)};
    LoadSongResult r = Parse(m);
    ASSERT_TRUE(r.ok());
    const Sample& s = r.song->instruments[0].samples[0];
    EXPECT_EQ(s.length, c.length);
    EXPECT_EQ(s.loop_start, c.loop_start);
    EXPECT_EQ(s.loop_length, c.loop_length);
    EXPECT_EQ(s.loop, c.loop);
    // The data holds kSampleGuard entries beyond the last frame, so its size must not be used as
    // the sample length. A sample without any data is the exception, with an empty vector and no
    // guard.
    EXPECT_EQ(s.data.size(), size_t(c.length) + kSampleGuard);
  }
}

TEST(XmLoad, SampleDataFromTheFileIsDeltaDecoded) {
  XmModule m;
  XmInstrument in;
  // 8-bit, forward loop over [1, 3): guard = data[loop start].
  in.samples.push_back({.data = Delta8({10, -128, 127, 0}), .loop_start = 1, .loop_length = 2, .type = 1});
  // 16-bit, ping-pong over [0, 3): guard = the loop's last sample.
  in.samples.push_back({.data = Delta16({-32768, 1000, 32767}), .loop_length = 6, .type = 0x12});
  // Some steps between neighbouring values are too large for a signed delta, so decoding depends
  // on the running sum wrapping. From 10 to -128 is -138, which is stored as 118, and 10 + 118 =
  // 128 wraps back to -128. The 16-bit data does the same between -32768 and 1000. Decoded 8-bit
  // values are then scaled by 256.
  m.instruments = {in};
  LoadSongResult r = Parse(m);
  ASSERT_TRUE(r.ok());
  const Sample& a = r.song->instruments[0].samples[0];
  EXPECT_EQ(a.file_bits, 8);
  // The guard at the loop end (index 3) takes data[1]; playing never gets
  // past the loop, so the 0 it covers is not heard.
  EXPECT_EQ(std::vector<int16_t>(a.data.begin(), a.data.begin() + 4),
            (std::vector<int16_t>{10 * 256, -32768, 127 * 256, -32768}));
  const Sample& b = r.song->instruments[0].samples[1];
  EXPECT_EQ(b.file_bits, 16);
  EXPECT_EQ(std::vector<int16_t>(b.data.begin(), b.data.begin() + 4),
            (std::vector<int16_t>{-32768, 1000, 32767, 32767}));
}

TEST(XmLoad, SampleCallbackFillsEachSampleAndTheFileBytesAreSkipped) {
  XmModule m;
  XmInstrument first;
  first.samples.push_back({.data = std::vector<uint8_t>(3, 0x55)});
  first.samples.push_back({.data = {}});  // no data: no call
  first.samples.push_back({.data = std::vector<uint8_t>(5, 0x55), .type = 0x10});  // odd 16-bit
  // An instrument without samples sits in the middle to show that the indices passed to the
  // callback count it: the third call reports instrument 2. In the same way, the empty second
  // sample above makes the next call report sample 2, not 1.
  XmInstrument empty;
  XmInstrument last = OneSample({.data = std::vector<uint8_t>(2, 0x55), .volume = 33});
  m.instruments = {first, empty, last};

  struct Call {
    size_t bytes;
    int bits, instrument, sample;
  };
  std::vector<Call> calls;
  SampleLoadCallback callback = [&](std::span<uint8_t> out, int bits, int instrument, int sample) {
    calls.push_back({out.size(), bits, instrument, sample});
    // The pattern 01 80 01 80 differs from the 0x55 stored in the file, so any use of the file's
    // bytes would show. It also exposes an unwanted delta decode: the second 8-bit value would be
    // 0x01 + 0x80 = 0x81, or -32512, instead of -32768.
    for (size_t k = 0; k < out.size(); ++k) out[k] = k % 2 ? 0x80 : 0x01;
  };
  LoadSongResult r = Parse(m, callback);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].bytes, 3u);
  EXPECT_EQ(calls[0].bits, 8);
  EXPECT_EQ(calls[0].instrument, 0);
  EXPECT_EQ(calls[0].sample, 0);
  // A 16-bit sample of 5 bytes holds 2 whole frames, so the callback is given 4 bytes to fill.
  EXPECT_EQ(calls[1].bytes, 4u);  // 2 samples of the 5 bytes
  EXPECT_EQ(calls[1].bits, 16);
  EXPECT_EQ(calls[1].sample, 2);
  EXPECT_EQ(calls[2].instrument, 2);
  EXPECT_EQ(calls[2].sample, 0);
  // Not delta-decoded: 8-bit 0x80 is -32768 and 0x01 is 256.
  const Sample& a = r.song->instruments[0].samples[0];
  EXPECT_EQ(std::vector<int16_t>(a.data.begin(), a.data.begin() + 3), (std::vector<int16_t>{256, -32768, 256}));
  const Sample& b = r.song->instruments[0].samples[2];
  // The callback writes raw file-order bytes with the low byte first, so 01 80 becomes 0x8001.
  EXPECT_EQ(b.data[0], int16_t(0x8001));
  EXPECT_EQ(r.song->instruments[0].samples[1].length, 0);
  EXPECT_TRUE(r.song->instruments[0].samples[1].data.empty());
  // The odd fifth byte is skipped too, so the last instrument is still found.
  EXPECT_EQ(r.song->instruments[2].samples[0].volume, 33);
}

TEST(XmLoad, InstrumentHeaderEnvelopesAndFadeout) {
  XmInstrument in = OneSample({.data = {0}});
  in.note_map[0] = 1;
  in.note_map[95] = 15;
  in.fadeout = 0x8000;
  in.vibrato_type = 1;
  in.vibrato_sweep = 2;
  in.vibrato_depth = 8;
  in.vibrato_rate = 24;
  in.volume = {.points = {{0, 64}, {10, 32}, {20, 0}}, .sustain = 1, .loop_start = 0, .loop_end = 2, .type = 7};
  in.panning = {.points = {{0, 32}}, .type = 1};  // one point: off
  XmInstrument bad_indices = in;
  // With two points the valid indices are 0 and 1, so sustain 2 names no point, and the loop runs
  // backwards from 1 to 0. Both features are dropped from type 7 (on, sustain and loop), which
  // leaves kEnvelopeOn. The value 70 is limited to 64.
  bad_indices.volume = {.points = {{0, 64}, {5, 70}}, .sustain = 2, .loop_start = 1, .loop_end = 0, .type = 7};
  // The count is written as 13 although only two points are listed. It is limited to 12 and the
  // envelope stays on.
  bad_indices.panning = {.points = {{0, 1}, {1, 2}}, .count = 13, .type = 1};
  XmModule m;
  m.instruments = {in, bad_indices};
  LoadSongResult r = Parse(m);
  ASSERT_TRUE(r.ok());
  const Instrument& a = r.song->instruments[0];
  EXPECT_EQ(a.note_map[0], 1);
  EXPECT_EQ(a.note_map[95], 15);
  // The loader doubles the stored fade-out: 0x8000 becomes 0x10000, which no longer fits in 16
  // bits.
  EXPECT_EQ(a.fadeout, 0x10000);
  EXPECT_EQ(a.vibrato_type, 1);
  EXPECT_EQ(a.vibrato_sweep, 2);
  EXPECT_EQ(a.vibrato_depth, 8);
  EXPECT_EQ(a.vibrato_rate, 24);
  EXPECT_EQ(a.volume_envelope.count, 3);
  EXPECT_EQ(a.volume_envelope.type, 7);
  EXPECT_EQ(a.volume_envelope.points[1].x, 10);
  EXPECT_EQ(a.volume_envelope.points[1].y, 32);
  EXPECT_EQ(a.volume_envelope.sustain, 1);
  EXPECT_EQ(a.volume_envelope.loop_end, 2);
  EXPECT_EQ(a.panning_envelope.type, 0);
  // Indices that name no point switch their part off; counts and values are
  // bounded by the format's 12 points of 0..64.
  const Instrument& b = r.song->instruments[1];
  EXPECT_EQ(b.volume_envelope.type, kEnvelopeOn);
  EXPECT_EQ(b.volume_envelope.points[1].y, 64);
  EXPECT_EQ(b.panning_envelope.count, 12);
  EXPECT_EQ(b.panning_envelope.type, kEnvelopeOn);
}

TEST(XmLoad, MissingSampleReferencesPlayTheEmptySample) {
  XmModule m;
  m.instruments = {XmInstrument{}, OneSample({.data = {1, 2}})};
  LoadSongResult r = Parse(m);
  ASSERT_TRUE(r.ok());
  const Song& s = *r.song;
  EXPECT_TRUE(s.instruments[0].samples.empty());
  // The addresses are compared, not the contents: a reference that names no sample yields the
  // song's own empty_sample object. This covers an instrument without samples, a sample index past
  // the end, and an instrument index that is too high or negative.
  EXPECT_EQ(&SongSample(s, 0, 0), &s.empty_sample);
  EXPECT_EQ(&SongSample(s, 1, 0), &s.instruments[1].samples[0]);
  EXPECT_EQ(&SongSample(s, 1, 1), &s.empty_sample);
  EXPECT_EQ(&SongSample(s, 2, 0), &s.empty_sample);
  EXPECT_EQ(&SongSample(s, -1, 0), &s.empty_sample);
  EXPECT_EQ(s.empty_sample.length, 0);
}

// A module with a part of every kind: two patterns, an empty instrument, one
// with an 8-bit and a 16-bit sample.
XmImage EveryPart() {
  // The two instruments differ on purpose. The one without samples has a 29-byte header, the other
  // a 263-byte header followed by sample headers and 5 + 6 = 11 bytes of data. Both patterns have
  // packed bytes, so a cut can fall inside each. The test of cut files and the byte patches
  // further down rely on this layout and on the offsets returned with it.
  XmModule m;
  m.orders = {0, 1};
  m.patterns = {XmPattern{.rows = 2, .packed = PackCells({{.note = 1, .instrument = 2}, {.effect = 0xF, .parameter = 3}})},
                XmPattern{.rows = 1, .packed = {0x80, 0x80}}};
  XmInstrument samples;
  samples.samples.push_back({.data = Delta8({1, 2, 3, 4, 5})});
  samples.samples.push_back({.data = Delta16({100, 200, 300}), .type = 0x10});
  m.instruments = {XmInstrument{}, samples};
  return WriteXm(m);
}

TEST(XmLoad, EveryCutOfAFileEndsCleanly) {
  // A cut in the sample data of the last instrument loads with the samples
  // shortened; a cut anywhere before is refused, naming the part.
  const XmImage image = EveryPart();
  const size_t size = image.bytes.size();
  const size_t p0 = image.pattern_at[0], p1 = image.pattern_at[1];
  const size_t i0 = image.instrument_at[0], i1 = image.instrument_at[1];
  const size_t headers = image.sample_headers_at[1], data = image.sample_data_at[1];
  // The upper bound is included, so the last round parses the whole file and acts as the control.
  for (size_t cut = 0; cut <= size; ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(size));
    std::vector<uint8_t> bytes(image.bytes.begin(), image.bytes.begin() + long(cut));
    LoadSongResult r = ParseXm(bytes);
    std::string expected;
    // The limits rise through the file, so the first one above the cut names the part being read
    // when the bytes ran out. A size field that is itself cut gives "file ends inside"; once its 4
    // bytes are present, the declared size is known and the message says that it runs past the
    // end. The 276 is 20 bytes of fields plus 256 order entries.
    if (cut < 17) expected = "not an Extended Module";
    else if (cut < 64) expected = "file ends inside the song header";
    else if (cut < p0) expected = "header size 276 runs past the end";
    else if (cut < p0 + 9) expected = "file ends inside the header of pattern 0";
    else if (cut < p1) expected = "pattern 0 packed data of";
    else if (cut < p1 + 9) expected = "file ends inside the header of pattern 1";
    else if (cut < i0) expected = "pattern 1 packed data of";
    else if (cut < i0 + 4) expected = "file ends inside the header of instrument 1";
    else if (cut < i1) expected = "instrument 1 header size 29 runs past the end";
    else if (cut < i1 + 4) expected = "file ends inside the header of instrument 2";
    else if (cut < headers) expected = "instrument 2 header size 263 runs past the end";
    else if (cut < data) expected = "file ends inside the sample headers of instrument 2";
    if (!expected.empty()) {
      EXPECT_FALSE(r.ok());
      EXPECT_EQ(r.song, nullptr);
      EXPECT_NE(r.error.find(expected), std::string::npos) << r.error;
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error;
    const Sample& a = r.song->instruments[1].samples[0];
    const Sample& b = r.song->instruments[1].samples[1];
    // Bytes of sample data left after the cut, which fill the 8-bit sample before the 16-bit one.
    // With 8 left, the first gets its 5 and the second (8 - 5) / 2 = 1 frame, the odd byte being
    // dropped. With 3 left, the first has 3 frames and the second none.
    size_t have = cut - data;
    EXPECT_EQ(a.length, int(std::min<size_t>(have, 5)));
    EXPECT_EQ(b.length, int(have > 5 ? (have - 5) / 2 : 0));
    // The loop range has to follow the shortened length; the length from the sample header would
    // reach past the data that was loaded.
    EXPECT_EQ(a.loop_start + a.loop_length, a.length);
    // A shortened sample must leave a note, and the full file none. The message tests for an empty
    // list first because this check can also fail when there are no notes.
    EXPECT_EQ(r.notes.empty(), cut == size) << (r.notes.empty() ? "" : r.notes[0]);
    if (cut == size) {
      EXPECT_EQ(b.data[2], 300);
    }
  }
}

// The loader's refusals, one row per fault: a file, a patch of a built
// module, or a fuzzer find. Each must end with no song and this message.
TEST(XmLoad, BadInputsAreRefusedWithTheBadValueNamed) {
  // Returns a builder that runs only when its case does. It captures the change by value because
  // the outer lambda's argument is gone by then. The base module is valid and has one instrument,
  // so the change is the only thing wrong with it.
  auto patched = [](std::function<void(XmModule&)> change) {
    return [change] {
      XmModule m;
      m.instruments = {OneSample({.data = {1, 2}})};
      change(m);
      return WriteXm(m).bytes;
    };
  };
  // Overwrites bytes of the finished image, for faults placed directly in the stored data. The
  // replacement must fit inside the image, as the copy has no bounds check. Each call to EveryPart
  // builds the same bytes, so an offset taken from one image is right for another.
  auto bytes_patched = [](size_t at, std::vector<uint8_t> with) {
    return [at, with] {
      std::vector<uint8_t> b = EveryPart().bytes;
      std::copy(with.begin(), with.end(), b.begin() + long(at));
      return b;
    };
  };
  auto file = [](const char* name) {
    return [name] { return ReadBytes(kTestdata / name); };
  };
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>()> bytes;
    const char* error;
    bool needs_testdata = false;
  };
  // Patched sizes are little-endian: A0 86 01 00 is 0x000186A0 = 100000. The sizes 4294967295 and
  // 2147483648 must be handled as unsigned, since in signed 32 bits they would be negative and
  // could pass a check against the file size. Count limits are tested one step outside the range,
  // such as 33 channels or 0 and 257 rows, while 16 samples is an allowed count that fails only
  // because the file ends.
  const Case cases[] = {
      {"empty file", [] { return std::vector<uint8_t>{}; }, "not an Extended Module"},
      {"signature off by one byte", bytes_patched(9, {'m'}), "not an Extended Module"},
      {"version 0x0102 layout", patched([](XmModule& m) { m.version = 0x0102; }), "version 0x0102, only 0x0104 is read"},
      {"header size below its fields", patched([](XmModule& m) { m.header_size = 12; }), "header size 12, at least 20"},
      {"header size past the end", bytes_patched(60, {0xA0, 0x86, 0x01, 0}), "header size 100000 runs past the end"},
      {"33 channels", patched([](XmModule& m) { m.channels = 33; }), "33 channels, at most 32"},
      {"257 patterns", patched([](XmModule& m) { m.pattern_count = 257; }), "257 patterns, at most 256"},
      {"129 instruments", patched([](XmModule& m) { m.instrument_count = 129; }), "129 instruments, at most 128"},
      {"pattern of 0 rows", patched([](XmModule& m) { m.patterns[0].rows = 0; }), "pattern 0 has 0 rows (1..256)"},
      {"pattern of 257 rows", patched([](XmModule& m) { m.patterns[0].rows = 257; }), "pattern 0 has 257 rows (1..256)"},
      {"pattern header length past the end", bytes_patched(EveryPart().pattern_at[1], {0xFF, 0xFF, 0xFF, 0xFF}),
       "pattern 1 header length 4294967295 runs past the end"},
      {"packed size past the end", patched([](XmModule& m) { m.patterns[0].packed_size = 60000; }),
       "pattern 0 packed data of 60000 bytes runs past the end"},
      {"instrument header size past the end", bytes_patched(EveryPart().instrument_at[1], {0, 0, 0, 0x80}),
       "instrument 2 header size 2147483648 runs past the end"},
      {"17 samples", patched([](XmModule& m) { m.instruments[0].sample_count = 17; }), "instrument 1 has 17 samples, at most 16"},
      {"sample headers past the end", patched([](XmModule& m) { m.instruments[0].sample_count = 16; }),
       "file ends inside the sample headers of instrument 1"},
      // Size fields that point far past the end of the file.
      {"load_xm_invalid_instsize.xm", file("load_xm_invalid_instsize.xm"),
       "instrument 1 header size 4294967183 runs past the end of the file (369 bytes)", true},
      {"load_xm_invalid_pattern_length.xm", file("load_xm_invalid_pattern_length.xm"),
       "pattern 0 header length 2147483648 runs past the end of the file (1350 bytes)", true},
      // The 210 orders of a 22-byte header are read as 2 and zeros, so both
      // stored patterns are found; the file then ends in instrument 1.
      {"load_xm_orders_mismatch.xm", file("load_xm_orders_mismatch.xm"), "file ends inside the header of instrument 1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // REQUIRE_XM_TESTDATA would leave the whole test here, so a missing folder skips just this row
    // and the cases built in memory still run.
    if (c.needs_testdata && !std::filesystem::is_directory(kTestdata)) {
      if (std::getenv("CI")) ADD_FAILURE() << "XM test files missing: " << kTestdata;
      continue;
    }
    std::vector<uint8_t> bytes = c.bytes();
    if (c.needs_testdata) {
      ASSERT_FALSE(bytes.empty());
    }
    // A refusal must not depend on where sample data comes from, so each input is parsed with a
    // callback that does nothing and again without one.
    for (bool callback : {false, true}) {
      LoadSongResult r = ParseXm(bytes, callback ? SampleLoadCallback([](std::span<uint8_t>, int, int, int) {})
                                                 : SampleLoadCallback());
      EXPECT_FALSE(r.ok());
      EXPECT_EQ(r.song, nullptr);
      EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
  }
}

// Values from testdata/xm/README.md ("Header values"), one row per file.
struct FileFacts {
  // The rows below are filled by position, so changing the field order would silently shift
  // numbers of the same type. rows has one entry per pattern. The last three counts cover only
  // samples that contain data and can overlap: in test_128ins.xm all 4 loop forward and 2 of those
  // are also 16-bit.
  const char* file;
  int song_length, restart, channels;
  std::vector<int> rows;
  int instruments, sample_headers, samples_with_data;
  bool linear;
  int speed, tempo;
  int sixteen_bit, forward, ping_pong;
};

const FileFacts kFiles[] = {
    {"porta-linkmem.xm", 1, 0, 2, {48}, 1, 1, 1, true, 6, 80, 0, 1, 0},
    {"ft2_double_toneporta.xm", 1, 0, 2, {32}, 8, 2, 2, true, 4, 75, 0, 2, 0},
    {"xm_no_cxx_dxx_memory.xm", 1, 0, 2, {64}, 1, 1, 1, true, 6, 125, 0, 1, 0},
    {"arpeggioclamp.xm", 1, 0, 2, {2}, 2, 2, 2, true, 5, 32, 0, 0, 1},
    {"tremolovibrato.xm", 1, 0, 2, {64}, 2, 2, 2, true, 6, 125, 0, 1, 0},
    {"patloop-various.xm", 8, 0, 4, {3, 4, 4, 4, 4, 5, 5, 3}, 3, 3, 3, true, 6, 125, 0, 0, 0},
    {"delay2.xm", 1, 0, 2, {8}, 2, 2, 2, false, 6, 125, 1, 0, 0},
    {"globalvolume.xm", 1, 0, 4, {8}, 2, 2, 2, true, 6, 32, 0, 1, 0},
    {"e90.xm", 1, 0, 2, {16}, 2, 2, 2, true, 6, 125, 0, 2, 0},
    {"patterndelay-notedelay.xm", 1, 0, 6, {2}, 1, 1, 1, true, 6, 32, 0, 0, 0},
    {"ft2_kxx.xm", 3, 0, 2, {28, 28, 28}, 6, 6, 6, true, 2, 38, 0, 6, 0},
    {"lxx_after_loop.xm", 6, 0, 2, {64, 64, 64, 64, 64, 64}, 5, 5, 5, true, 6, 125, 0, 5, 0},
    {"panslidemem.xm", 1, 0, 2, {4}, 2, 2, 2, true, 6, 125, 0, 2, 0},
    {"ft2_tremor_delay.xm", 1, 0, 4, {64}, 8, 3, 2, true, 3, 32, 0, 2, 0},
    {"test.xm", 1, 0, 4, {64}, 2, 3, 3, true, 6, 120, 1, 3, 0},
    {"pansustainrelease.xm", 1, 0, 2, {32}, 2, 2, 2, true, 6, 125, 0, 2, 0},
    {"bidi_sync.xm", 1, 0, 2, {256}, 2, 2, 2, true, 6, 125, 2, 1, 1},
    {"off-porta.xm", 1, 0, 2, {16}, 2, 2, 2, false, 6, 133, 0, 1, 0},
    {"ft2_note_off_fade.xm", 3, 0, 2, {58, 30, 30}, 6, 5, 5, true, 2, 32, 0, 5, 0},
    {"pathead.xm", 1, 0, 2, {16}, 1, 1, 1, true, 6, 125, 0, 1, 0},
    {"format_xm_pattrunc.xm", 1, 0, 4, {64}, 1, 1, 1, true, 6, 125, 0, 1, 0},
    {"test_128ins.xm", 2, 0, 4, {64, 64}, 128, 4, 4, true, 6, 125, 2, 4, 0},
};

TEST(XmLoad, RealFilesLoadWithTheirHeaderValues) {
  REQUIRE_XM_TESTDATA();
  for (const FileFacts& f : kFiles) {
    SCOPED_TRACE(f.file);
    LoadSongResult r = ParseXm(ReadBytes(kTestdata / f.file));
    ASSERT_TRUE(r.ok()) << r.error;
    // The streamed text is evaluated only when the check fails, so notes[0] is not touched while
    // the list is empty.
    EXPECT_TRUE(r.notes.empty()) << r.notes[0];
    const Song& s = *r.song;
    EXPECT_EQ(s.song_length, f.song_length);
    EXPECT_EQ(s.restart_position, f.restart);
    EXPECT_EQ(s.channel_count, f.channels);
    // The list must have exactly as many patterns as the table gives, so this also shows that no
    // order made the loader add one.
    ASSERT_EQ(s.patterns.size(), f.rows.size());
    EXPECT_EQ(s.file_pattern_count, int(f.rows.size()));
    for (size_t p = 0; p < f.rows.size(); ++p) {
      EXPECT_EQ(s.patterns[p].rows, f.rows[p]) << "pattern " << p;
      EXPECT_EQ(s.patterns[p].cells.size(), size_t(f.rows[p] * f.channels));
    }
    EXPECT_EQ(int(s.instruments.size()), f.instruments);
    int headers = 0, with_data = 0, sixteen = 0, forward = 0, ping_pong = 0;
    for (const Instrument& in : s.instruments)
      for (const Sample& sm : in.samples) {
        // Counted before the length check, because some files have headers without data:
        // ft2_tremor_delay.xm has 3 headers and 2 samples with data.
        ++headers;
        if (sm.length == 0) continue;
        ++with_data;
        sixteen += sm.file_bits == 16;
        forward += sm.loop == LoopMode::kForward;
        ping_pong += sm.loop == LoopMode::kPingPong;
      }
    EXPECT_EQ(headers, f.sample_headers);
    EXPECT_EQ(with_data, f.samples_with_data);
    EXPECT_EQ(sixteen, f.sixteen_bit);
    EXPECT_EQ(forward, f.forward);
    EXPECT_EQ(ping_pong, f.ping_pong);
    EXPECT_EQ(s.linear_frequencies(), f.linear);
    EXPECT_EQ(s.default_speed, f.speed);
    EXPECT_EQ(s.default_tempo, f.tempo);
  }
}

TEST(XmLoad, RealFilesWithUnusualLayouts) {
  REQUIRE_XM_TESTDATA();
  // delay2.xm: 14,790 bytes of 16-bit data are 7,395 frames.
  LoadSongResult delay = ParseXm(ReadBytes(kTestdata / "delay2.xm"));
  ASSERT_TRUE(delay.ok()) << delay.error;
  bool found = false;
  for (const Instrument& in : delay.song->instruments)
    for (const Sample& s : in.samples) found |= s.file_bits == 16 && s.length == 7395;
  EXPECT_TRUE(found);

  // format_xm_pattrunc.xm: 8 events, rows 0-5 of channel 1, then EEF and D00
  // in channel 4; everything past the 44 packed bytes is empty.
  LoadSongResult trunc = ParseXm(ReadBytes(kTestdata / "format_xm_pattrunc.xm"));
  ASSERT_TRUE(trunc.ok()) << trunc.error;
  const Pattern& p = trunc.song->patterns[0];
  int events = 0;
  for (int row = 0; row < p.rows; ++row)
    for (int ch = 0; ch < 4; ++ch) {
      // The 4 is this file's channel count, so ch 0 is the tracker's channel 1 and ch 3 its
      // channel 4.
      const PatternCell& c = p.cells[size_t(row * 4 + ch)];
      if (c == PatternCell{}) continue;
      ++events;
      if (ch == 0) {
        EXPECT_LE(row, 5);
        continue;
      }
      EXPECT_EQ(ch, 3) << "row " << row;
      EXPECT_TRUE((c.effect == 0xE && c.parameter == 0xEF) || (c.effect == 0xD && c.parameter == 0));
    }
  // Six notes in the first channel plus the two effect cells. The checks inside the loop only
  // limit where an event may be, so this total is what catches a lost one.
  EXPECT_EQ(events, 8);
  EXPECT_GT(trunc.song->instruments[0].samples[0].length, 0);

  // pathead.xm: the 263 padding bytes are text, not cells; read as cells they
  // would give stray instruments, volumes and effects, and lose the sample.
  LoadSongResult head = ParseXm(ReadBytes(kTestdata / "pathead.xm"));
  ASSERT_TRUE(head.ok()) << head.error;
  int notes = 0;
  for (const PatternCell& c : head.song->patterns[0].cells) {
    // The file has one instrument, so a higher number could only come from padding read as cells.
    EXPECT_LE(c.instrument, 1);
    EXPECT_TRUE(c.note <= 96 || c.note == kNoteKeyOff);
    notes += c.note != 0;
  }
  // The checks in the loop would also pass on a pattern of empty cells; this makes sure that real
  // notes were read.
  EXPECT_GT(notes, 0);
  EXPECT_GT(head.song->instruments[0].samples[0].length, 0);

  // test_128ins.xm: stereo samples (type bit 5) load as one mono sample of
  // both halves; the last instrument is still in step.
  LoadSongResult many = ParseXm(ReadBytes(kTestdata / "test_128ins.xm"));
  ASSERT_TRUE(many.ok()) << many.error;
  // 128 is also the largest instrument count the loader accepts, as 129 is refused in the table of
  // bad inputs.
  EXPECT_EQ(many.song->instruments.size(), 128u);
}

}  // namespace
}  // namespace mg
