/*
 * Checks the text form of XM modules in both directions: a module is disassembled into a score
 * plus WAV files, and a score is assembled back into module bytes. Most tests run in memory. A
 * round trip feeds the score and WAVs from the disassembler straight to the assembler and compares
 * the result byte for byte with the input. Other tests assemble short scores and read fixed
 * offsets in the output, or pass it through ParseXm to see what the player would get. The last
 * test runs the two commands on real files and looks at exit codes and at which files were left
 * alone.
 */
#include "kit/module_score.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "kit/exit_status.h"
#include "kit/module_score_command.h"
#include "module/xm_load.h"
#include "module/xm_writer.h"
#include "support/scratch_dir.h"

namespace mg {
namespace {

const std::filesystem::path kTestdata = MG_XM_TESTDATA_DIR;
const std::filesystem::path kSource = MG_SOURCE_DIR;

// Offsets in a module with the default 276-byte header.
constexpr size_t kFirstPattern = 60 + 276;
// 60 + 276 = 336 is the first pattern's header and 345 its packed data. Both hold only while a
// score or module keeps the 276-byte header and the 9-byte pattern header, so tests that change
// either cannot use them.
constexpr size_t kFirstPatternData = kFirstPattern + 9;

// A file that cannot be opened comes back as an empty vector, not as an error, so a caller that
// needs the file has to check for empty.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian, as the module and WAV fields are: bytes 04 01 read as 0x0104. The index is not
// checked, so a test must know that the bytes are there.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | uint32_t(U16(b, at + 2)) << 16; }

// Sample files served from memory.
ScoreFileReader FilesFrom(const std::map<std::string, std::vector<uint8_t>>& files) {
  // The reader holds the map by reference, so the map has to outlive it. In Assemble that holds
  // even for the default empty map, which lives until the call has ended.
  return [&files](const std::string& name, std::vector<uint8_t>* bytes, std::string* error) {
    auto it = files.find(name);
    if (it == files.end()) {
      *error = "cannot read " + name;
      return false;
    }
    *bytes = it->second;
    return true;
  };
}

ScoreAssembly Assemble(const std::string& text, const std::map<std::string, std::vector<uint8_t>>& files = {}) {
  return AssembleScore(text, FilesFrom(files));
}

// dis, then asm over the WAVs dis made; the bytes asm gives back.
std::vector<uint8_t> RoundTrip(const std::vector<uint8_t>& module, std::string* text = nullptr) {
  // The second argument is the stem of the WAV names, and the score's file lines use the same
  // names. The value does not matter here, as long as both sides see one stem.
  ScoreDisassembly score = DisassembleModule(module, "t");
  EXPECT_TRUE(score.ok()) << score.error;
  std::map<std::string, std::vector<uint8_t>> files;
  // The assembler can read just the WAVs the disassembler returned, so a sample it forgot to hand
  // over shows up as a read error rather than passing.
  for (const ScoreFile& f : score.samples) files[f.name] = f.bytes;
  ScoreAssembly back = Assemble(score.text, files);
  // On failure the whole score is printed, since the error's line number means little without the
  // text. The bytes are then empty and the caller's comparison fails as well.
  EXPECT_TRUE(back.ok()) << (back.error ? FormatScoreError("score", *back.error) : "") << "\n" << score.text;
  if (text) *text = score.text;
  return back.bytes;
}

TEST(ModuleScore, EveryTestModuleComesBackByteForByte) {
  std::vector<std::filesystem::path> files;
  // The directory order is unspecified, so nothing below depends on it. The trace names the file
  // that failed.
  for (const auto& entry : std::filesystem::directory_iterator(kTestdata))
    if (entry.path().extension() == ".xm") files.push_back(entry.path());
  files.push_back(kSource / "show" / "module.xm");
  // Without a lower bound, a wrong or emptied test directory would let the loop pass with nothing
  // checked.
  ASSERT_GE(files.size(), 20u);
  int accepted = 0;
  for (const std::filesystem::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_FALSE(bytes.empty());
    // The loader's verdict decides which of two promises applies: an accepted module must survive
    // the round trip, and a refused one must be refused by the disassembler with the same message.
    const LoadSongResult loaded = ParseXm(bytes);
    if (!loaded.ok()) {
      // What the loader refuses, dis refuses with the loader's reason.
      EXPECT_EQ(DisassembleModule(bytes, "t").error, loaded.error);
      continue;
    }
    ++accepted;
    EXPECT_EQ(RoundTrip(bytes), bytes);
  }
  // Counted apart from the files found, because refused modules skip the round trip. A loader that
  // began to refuse everything would otherwise go unnoticed here.
  EXPECT_GE(accepted, 20);
}

// Odd files other tools write, each a part the score must carry exactly.
TEST(ModuleScore, OddLayoutsComeBackByteForByte) {
  // The starting point is one full cell and one empty one, then one instrument with one 5-byte
  // sample. The patches below count back from the end of the file, so they rely on these 5 bytes
  // of data following a 40-byte sample header.
  auto base = [] {
    XmModule m;
    m.patterns[0].packed = PackCells({{49, 1, 0x50, 0x0A, 0x0F}, {}});
    XmInstrument in;
    XmSample s;
    s.data = Delta8({0, 20, -20, 127, -128});
    in.samples.push_back(s);
    m.instruments.push_back(in);
    return m;
  };
  struct Case {
    const char* name;
    // The change edits the module before it is written. The patch edits the finished bytes, for
    // values put straight into the file at a known offset; it may be empty.
    std::function<void(XmModule&)> change;
    std::function<void(std::vector<uint8_t>&)> patch = {};
  };
  const std::vector<Case> cases = {
      {"as written", [](XmModule&) {}},
      {"short header, orders cut", [](XmModule& m) {
         // The orders start 20 bytes into the header, so a size of 21 leaves room for one of the
         // three.
         m.header_size = 21;
         m.orders = {0, 0, 0};
       }},
      {"orders past the song length", [](XmModule& m) {
         m.orders = {0, 0, 0, 0};
         m.song_length = 1;
       }},
      {"pattern header padding", [](XmModule& m) {
         // A header length of 20 leaves 11 bytes after the usual 9. The patch sets the fourth of
         // them, offset 12, so the padding is not all zero and its content has to be carried too.
         m.patterns[0].header_length = 20;
       }, [](std::vector<uint8_t>& b) { b[kFirstPattern + 12] = 'x'; }},
      {"pattern header length below 9", [](XmModule& m) { m.patterns[0].header_length = 5; }},
      {"packed data with extra bytes", [](XmModule& m) { m.patterns[0].packed.push_back(0x99); }},
      {"packed data cut short", [](XmModule& m) { m.patterns[0].packed.resize(3); }},
      {"no channels", [](XmModule& m) {
         // With no channels there are no cells to unpack, yet the three packed bytes still have to
         // return.
         m.channels = 0;
         m.patterns[0].packed = {1, 2, 3};
       }},
      {"empty instrument headers of 0 and 7 bytes", [](XmModule& m) {
         m.instruments.assign(2, XmInstrument{});
         m.instruments[0].header_size = 7;
         m.instruments[1].header_size = 0;
       }, [](std::vector<uint8_t>& b) { b.insert(b.end(), 4, 0); }},
      {"instrument header of 300 bytes with stray bytes", [](XmModule& m) {
         // Counting back 5 data bytes, 40 header bytes and 3 more lands on byte 297 of the
         // 300-byte instrument header, past the usual 263. The third envelope point lies beyond
         // the count of 2 and must be kept as well.
         m.instruments[0].header_size = 300;
         m.instruments[0].volume.points = {{0, 64}, {5, 0}, {7, 7}};
         m.instruments[0].volume.count = 2;
       }, [](std::vector<uint8_t>& b) { b[b.size() - 40 - 5 - 3] = 0xEE; }},
      {"16-bit sample of an odd length, loop in odd bytes", [](XmModule& m) {
         // Three 16-bit values and a stray byte make 7 bytes, which is no whole number of frames.
         // The loop start of 1 and length of 3 are bytes too, so neither can be told in whole
         // 2-byte frames.
         XmSample& s = m.instruments[0].samples[0];
         s.type = 16 | 2;
         s.data = Delta16({1000, -1000, 32767});
         s.data.push_back(0x5A);
         s.loop_start = 1;
         s.loop_length = 3;
       }},
      {"sample cut short by the end of the file", [](XmModule& m) {
         // The header promises 1000 bytes and the file holds 5, so the declared length and the
         // data present must be kept apart. The second sample promises 5 and finds none left.
         m.instruments[0].samples[0].length = 1000;
         m.instruments[0].samples.push_back(XmSample{});
         m.instruments[0].samples[1].length = 5;
       }},
      {"type and reserved bytes", [](XmModule& m) {
         // The patch goes back over the data and the 40-byte header to its start, then on to byte
         // 17, the reserved one between the relative note and the name.
         m.instruments[0].samples[0].type = 0x23;
       }, [](std::vector<uint8_t>& b) { b[b.size() - 5 - 40 + 17] = 0xAD; }},
      {"trailing bytes", [](XmModule&) {}, [](std::vector<uint8_t>& b) {
         // Zeros, a byte above 0x7F, a quote and a backslash are the ones a quoted text could
         // spoil if they were not escaped.
         const std::vector<uint8_t> tail = {'t', 'e', 'x', 't', 0, 0, 0x80, '"', '\\'};
         b.insert(b.end(), tail.begin(), tail.end());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh module for every case keeps one case's change from leaking into the next.
    XmModule m = base();
    c.change(m);
    std::vector<uint8_t> bytes = WriteXm(m).bytes;
    if (c.patch) c.patch(bytes);
    // An odd layout must still be one the loader takes; otherwise the disassembler would refuse it
    // and the round trip would say nothing about the layout.
    ASSERT_TRUE(ParseXm(bytes).ok()) << ParseXm(bytes).error;
    EXPECT_EQ(RoundTrip(bytes), bytes);
  }
}

// The sample's values, not its delta codes, go to the WAV; 8-bit WAVs are
// unsigned.
TEST(ModuleScore, SampleDataGoesToWavFilesAsValues) {
  XmModule m;
  XmInstrument in;
  XmSample eight, sixteen;
  eight.data = {10, 246, 0x80};  // deltas of 10, 0, -128
  eight.relative_note = 12;      // an octave up: twice 8363 Hz
  sixteen.type = 16;
  sixteen.data = {0x10, 0x00, 0xF0, 0xFF};  // deltas of 16 and -16: 16, 0
  in.samples = {eight, XmSample{}, sixteen};
  m.instruments.push_back(in);
  ScoreDisassembly score = DisassembleModule(WriteXm(m).bytes, "song");
  ASSERT_TRUE(score.ok()) << score.error;
  ASSERT_EQ(score.samples.size(), 2u);  // the empty sample needs no file
  // The name is built from the stem, the instrument number from 1 in two digits, and the sample
  // index from 0. The empty sample 1 keeps its index, so the 16-bit one is still called 2.
  EXPECT_EQ(score.samples[0].name, "song-01-0.wav");
  EXPECT_EQ(score.samples[1].name, "song-01-2.wav");
  MonoWav a = DecodeMonoWav(score.samples[0].bytes);
  ASSERT_TRUE(a.ok()) << a.error;
  EXPECT_EQ(a.bits, 8);
  // The running sums of the deltas are 10, then 10 + 246 = 256, which wraps to 0, then -128.
  // Adding 128 for the unsigned WAV gives 138, 128 and 0.
  EXPECT_EQ(a.data, (std::vector<uint8_t>{138, 128, 0}));
  // Offset 24 of the WAV header is the sample rate: 8363 * 2^(12/12) = 16726.
  EXPECT_EQ(U32(score.samples[0].bytes, 24), 16726u);
  MonoWav b = DecodeMonoWav(score.samples[1].bytes);
  EXPECT_EQ(b.bits, 16);
  // 16-bit WAV data is signed, so no 128 is added: 16 is 10 00 and 16 - 16 = 0 is 00 00.
  EXPECT_EQ(b.data, (std::vector<uint8_t>{0x10, 0x00, 0x00, 0x00}));
  EXPECT_NE(score.text.find("file song-01-0.wav"), std::string::npos);
}

TEST(ModuleScore, ZeroDataIsWrittenAsSilenceWithoutAFile) {
  XmModule m;
  XmInstrument in;
  XmSample eight, sixteen, odd;
  eight.data.assign(5, 0);
  sixteen.type = 16;
  sixteen.data.assign(8, 0);
  odd.type = 16;
  odd.data.assign(3, 0);  // an odd byte is kept exactly, as a file
  in.samples = {eight, sixteen, odd};
  m.instruments.push_back(in);
  const std::vector<uint8_t> module = WriteXm(m).bytes;
  std::string text;
  EXPECT_EQ(RoundTrip(module, &text), module);
  // Silence is counted in frames, not bytes: 5 bytes of 8-bit data are 5 frames, while 8 bytes of
  // 16-bit data are 4. The 3-byte sample would be one and a half frames, which is why it still
  // needs a file.
  EXPECT_NE(text.find("silence 5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("silence 4\nbits 16\n"), std::string::npos) << text;
  ScoreDisassembly score = DisassembleModule(module, "song");
  ASSERT_EQ(score.samples.size(), 1u);
  EXPECT_EQ(score.samples[0].name, "song-01-2.wav");

  // The WAV is supplied so that the score fails for naming two sources of data and not for a file
  // that cannot be read.
  ScoreAssembly both = Assemble("pattern 0\n---\ninstrument 01\nsample 0\nfile a.wav\nsilence 4\n",
                                {{"a.wav", score.samples[0].bytes}});
  ASSERT_FALSE(both.ok());
  EXPECT_NE(both.error->message.find("file or silence"), std::string::npos) << both.error->message;
}

// The inputs start as valid WAVs and have one header field spoiled: offset 20 is the format tag (3
// is floating point), 22 the channel count, 40 the data size. A size of 200 with 2 bytes present
// must be refused, not read past the end.
TEST(ModuleScore, WavsThatAreNotMonoPcmAreRefused) {
  std::vector<uint8_t> stereo = EncodeMonoWav(16, 8000, std::vector<uint8_t>{0, 0});
  stereo[22] = 2;
  std::vector<uint8_t> float_wav = EncodeMonoWav(16, 8000, std::vector<uint8_t>{0, 0});
  float_wav[20] = 3;
  std::vector<uint8_t> odd = EncodeMonoWav(16, 8000, std::vector<uint8_t>{0, 0});
  odd[40] = 1;  // a data size of 1 byte of 16-bit samples
  std::vector<uint8_t> long_data = EncodeMonoWav(8, 8000, std::vector<uint8_t>{1, 2});
  long_data[40] = 200;
  for (const auto& [file, why] : std::vector<std::pair<std::vector<uint8_t>, std::string>>{
           {stereo, "channels"}, {float_wav, "not PCM"}, {odd, "odd"}, {long_data, "longer"},
           {{'R', 'I', 'F', 'F'}, "not a RIFF"}}) {
    MonoWav w = DecodeMonoWav(file);
    EXPECT_NE(w.error.find(why), std::string::npos) << w.error;
    ScoreAssembly a = Assemble("instrument 01\nsample 0\nfile x.wav\n", {{"x.wav", file}});
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error->line, 3);
    EXPECT_FALSE(a.error->io);
  }
}

TEST(ModuleScore, ShortScoreGetsTheUsualHeaderAndFields) {
  ScoreAssembly a = Assemble(
      "pattern 0\nC-4 01\n--- .. .. ... | D-4\n"
      "pattern 1 rows 3\n"
      "instrument 01\nsample 0\nfile s.wav\ninstrument 02\n",
      {{"s.wav", EncodeMonoWav(8, 8363, std::vector<uint8_t>{128, 129})}});
  ASSERT_TRUE(a.ok()) << a.error->message;
  const std::vector<uint8_t>& b = a.bytes;
  // From here the offsets are those of the XM header. The score sets none of these fields, so they
  // show either a default or a value worked out from the patterns, such as the order list and the
  // channel count.
  EXPECT_EQ(std::string(b.begin(), b.begin() + 17), "Extended Module: ");
  EXPECT_EQ(b[37], 0x1A);
  EXPECT_EQ(std::string(b.begin() + 38, b.begin() + 51), "mossglade-kit");
  EXPECT_EQ(U16(b, 58), 0x0104);
  EXPECT_EQ(U32(b, 60), 276u);
  EXPECT_EQ(U16(b, 64), 2);  // song length: orders 0 1, one per pattern
  EXPECT_EQ(U16(b, 68), 2);  // channels: the widest row
  EXPECT_EQ(U16(b, 70), 2);
  EXPECT_EQ(U16(b, 72), 2);
  EXPECT_EQ(U16(b, 74), 1);  // linear frequencies
  EXPECT_EQ(U16(b, 76), 6);
  EXPECT_EQ(U16(b, 78), 125);
  EXPECT_EQ(b[80], 0);
  EXPECT_EQ(b[81], 1);
  EXPECT_EQ(U16(b, kFirstPattern + 5), 2);  // rows: the row lines
  // C-4 01 in a flag byte, an empty cell, another empty one, D-4.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + kFirstPatternData, b.begin() + kFirstPatternData + 7),
            (std::vector<uint8_t>{0x83, 49, 1, 0x80, 0x80, 0x81, 51}));
  // The first pattern's four cells pack into 7 bytes: 3 for C-4 01, 1 for each empty cell and 2
  // for D-4. The next pattern header follows at once.
  const size_t second = kFirstPatternData + 7;
  EXPECT_EQ(U16(b, second + 5), 3);
  EXPECT_EQ(U16(b, second + 7), 6);  // 3 rows of 2 empty cells
  const size_t instrument = second + 9 + 6;
  // An instrument with samples has a 263-byte header with the sample count at 27 and the sample
  // header size at 29. The sample headers come right after it.
  EXPECT_EQ(U32(b, instrument), 263u);
  EXPECT_EQ(U16(b, instrument + 27), 1);
  EXPECT_EQ(U32(b, instrument + 29), 40u);
  const size_t sample = instrument + 263;
  EXPECT_EQ(U32(b, sample), 2u);
  EXPECT_EQ(b[sample + 12], 64);   // volume
  EXPECT_EQ(b[sample + 14], 0);    // 8-bit, no loop
  EXPECT_EQ(b[sample + 15], 128);  // panning
  EXPECT_EQ(b[sample + 40], 0);    // the values 0, 1 delta-coded
  EXPECT_EQ(b[sample + 41], 1);
  // The sample takes 40 header bytes and 2 of data, so the next instrument starts at 42. Without
  // samples its header stops after 33 bytes, the sample header size being the last field, and the
  // file ends there.
  EXPECT_EQ(U32(b, sample + 42), 33u);  // the empty instrument's header
  EXPECT_EQ(b.size(), sample + 42 + 33);
}

using Cell = std::array<uint8_t, 5>;

// One cell written plain, so its five bytes can be read straight back.
Cell PlainCell(const std::string& cell) {
  // Plain packing stores no flag byte, so with one row of one channel the five bytes at the start
  // of the pattern data are the cell itself.
  ScoreAssembly a = Assemble("pattern 0\npacking plain\n" + cell + "\n");
  EXPECT_TRUE(a.ok()) << cell << ": " << (a.error ? a.error->message : "");
  // A refused score has no bytes, and copying five from it would read out of range. The zero cell
  // returned is only a placeholder, since the failure has been recorded.
  if (!a.ok()) return {};
  Cell c;
  std::copy_n(a.bytes.begin() + kFirstPatternData, 5, c.begin());
  return c;
}

// Notes count from C-0 = 1, so C-4 is 4 * 12 + 1 = 49 and B-7 is 96. Instruments and volumes are
// hexadecimal, and a plain volume is stored with 0x10 added: 40 becomes 0x50. A sign or letter
// picks the upper half of the volume byte instead, so p8 is 0xC8. Effect letters go on past F as
// digits of base 36, G being 16 and Z 35, in either case. A dollar sign gives the raw byte.
TEST(ModuleScore, CellsReadAsTheTrackerShowsThem) {
  const std::vector<std::pair<std::string, Cell>> cases = {
      {"C-4 01 40 A0F", {49, 1, 0x50, 10, 0x0F}},
      {"C#4 .. .. ...", {50, 0, 0, 0, 0}},
      {"c4", {49, 0, 0, 0, 0}},
      {"C-0", {1, 0, 0, 0, 0}},
      {"B-7 80", {96, 0x80, 0, 0, 0}},
      {"=== 0A", {97, 0x0A, 0, 0, 0}},
      {"off", {97, 0, 0, 0, 0}},
      {"$62", {98, 0, 0, 0, 0}},
      {"--- .. 00 000", {0, 0, 0x10, 0, 0}},
      {"--- .. -2 ...", {0, 0, 0x62, 0, 0}},
      {"--- .. +F ...", {0, 0, 0x7F, 0, 0}},
      {"--- .. d1 ...", {0, 0, 0x81, 0, 0}},
      {"--- .. u2", {0, 0, 0x92, 0, 0}},
      {"--- .. S3", {0, 0, 0xA3, 0, 0}},
      {"--- .. v4", {0, 0, 0xB4, 0, 0}},
      {"--- .. p8", {0, 0, 0xC8, 0, 0}},
      {"--- .. l1", {0, 0, 0xD1, 0, 0}},
      {"--- .. r1", {0, 0, 0xE1, 0, 0}},
      {"--- .. mF", {0, 0, 0xFF, 0, 0}},
      {"--- .. $05", {0, 0, 0x05, 0, 0}},
      {"--- .. 4F", {0, 0, 0x5F, 0, 0}},
      {"--- .. .. 037", {0, 0, 0, 0, 0x37}},
      {"--- .. .. G40", {0, 0, 0, 16, 0x40}},
      {"--- .. .. x1f", {0, 0, 0, 33, 0x1F}},
      {"--- .. .. Z01", {0, 0, 0, 35, 0x01}},
      {"--- .. .. $2A01", {0, 0, 0, 42, 0x01}},
  };
  for (const auto& [text, cell] : cases) EXPECT_EQ(PlainCell(text), cell) << text;
}

TEST(ModuleScore, BarsEndCellsEarly) {
  // Three channels: cells of one, none and four words.
  ScoreAssembly a = Assemble("pattern 0\n| C-4 | | D-4 02 10 100 |\nE-4 .. .. ... F-4\n");
  ASSERT_TRUE(a.ok()) << a.error->message;
  const std::vector<uint8_t>& b = a.bytes;
  // The closing bar of the first row does not open a fourth cell. In the second row no bar is
  // needed, since four words fill a cell and F-4 starts the next one.
  EXPECT_EQ(U16(b, 68), 3);
  // Row 0: C-4 alone; empty; D-4 02 10 100 has four fields, first four present -> plain.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + kFirstPatternData, b.begin() + kFirstPatternData + 8),
            (std::vector<uint8_t>{0x81, 49, 0x80, 51, 2, 0x20, 1, 0x00}));
  // Row 1: E-4 (four words), F-4, and the third channel empty.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + kFirstPatternData + 8, b.begin() + kFirstPatternData + 13),
            (std::vector<uint8_t>{0x81, 53, 0x81, 54, 0x80}));
}

// A flag byte is 0x80 plus one bit per stored field, from 1 for the note to 16 for the effect's
// parameter. The cell without a volume is 0x80 + 1 + 2 + 8 + 16 = 0x9B. The styles differ in when
// they use it: compact and flag-unless-full both take 16 bytes here and part only at the second
// cell, flags takes 17 and plain 20.
TEST(ModuleScore, PackingStylesStoreCellsAsNamed) {
  // Full; first four present; four without the volume; empty.
  const std::string rows = "C-4 01 40 A0F\nC-4 01 40 300\nC-4 01 .. 320\n---\n";
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
      {"compact", {49, 1, 0x50, 10, 15, 49, 1, 0x50, 3, 0, 0x9B, 49, 1, 3, 0x20, 0x80}},
      {"flag-unless-full", {49, 1, 0x50, 10, 15, 0x8F, 49, 1, 0x50, 3, 0x9B, 49, 1, 3, 0x20, 0x80}},
      {"flags", {0x9F, 49, 1, 0x50, 10, 15, 0x8F, 49, 1, 0x50, 3, 0x9B, 49, 1, 3, 0x20, 0x80}},
      {"plain", {49, 1, 0x50, 10, 15, 49, 1, 0x50, 3, 0, 49, 1, 0, 3, 0x20, 0, 0, 0, 0, 0}},
  };
  for (const auto& [style, packed] : cases) {
    SCOPED_TRACE(style);
    ScoreAssembly a = Assemble("pattern 0\npacking " + style + "\n" + rows);
    ASSERT_TRUE(a.ok()) << a.error->message;
    // The size is asserted first because the comparison below builds its range from it.
    ASSERT_EQ(U16(a.bytes, kFirstPattern + 7), packed.size());
    EXPECT_EQ(std::vector<uint8_t>(a.bytes.begin() + kFirstPatternData,
                                   a.bytes.begin() + kFirstPatternData + ptrdiff_t(packed.size())),
              packed);
    // dis finds the style again.
    std::string text;
    EXPECT_EQ(RoundTrip(a.bytes, &text), a.bytes);
    // Compact is the default and is not written, so the packing line must be there for the other
    // three styles and absent for this one.
    EXPECT_EQ(text.find("packing " + style) != std::string::npos, style != "compact") << text;
  }
}

TEST(ModuleScore, InstrumentFieldsLandWhereTheLoaderReadsThem) {
  ScoreAssembly a = Assemble(
      "pattern 0\n---\n"
      "instrument 01 \"bass\"\n"
      "note-map C-0..B-3=0 C-4..B-7=1 C-5=F\n"
      "volume-points 0:64 8:40 32:0\nvolume-type on sustain\nvolume-sustain 1\n"
      "panning-points 0:32 4:48\npanning-loop 0 1\npanning-type on loop\n"
      "vibrato 1 2 3 4\nfadeout 300\n"
      "sample 0\nloop pingpong 2 4\nbits 16\nvolume 40\nfinetune -16\nrelative-note -12\npanning 0\n"
      "sample 1\n");
  ASSERT_TRUE(a.ok()) << a.error->message;
  LoadSongResult loaded = ParseXm(a.bytes);
  ASSERT_TRUE(loaded.ok()) << loaded.error;
  const Instrument& in = loaded.song->instruments.at(0);
  // The map is indexed by note minus 1, so C-4, note 49, is entry 48. The single entry C-5=F comes
  // after the range that covers it and wins, and its sample number is hexadecimal: F is 15.
  EXPECT_EQ(in.note_map[0], 0);
  EXPECT_EQ(in.note_map[47], 0);  // B-3
  EXPECT_EQ(in.note_map[48], 1);  // C-4
  EXPECT_EQ(in.note_map[60], 15);  // C-5
  EXPECT_EQ(in.note_map[95], 1);
  EXPECT_EQ(in.volume_envelope.count, 3);
  EXPECT_EQ(in.volume_envelope.points[1].x, 8);
  EXPECT_EQ(in.volume_envelope.points[1].y, 40);
  EXPECT_EQ(in.volume_envelope.type, kEnvelopeOn | kEnvelopeSustain);
  EXPECT_EQ(in.volume_envelope.sustain, 1);
  EXPECT_EQ(in.panning_envelope.type, kEnvelopeOn | kEnvelopeLoop);
  EXPECT_EQ(in.panning_envelope.loop_end, 1);
  EXPECT_EQ(in.vibrato_type, 1);
  EXPECT_EQ(in.vibrato_rate, 4);
  EXPECT_EQ(in.fadeout, 600);  // the loader doubles it
  ASSERT_EQ(in.samples.size(), 2u);
  // Loop points are frames in the score and bytes in the file.
  const size_t sample = kFirstPattern + 9 + 1 + 263;
  // The offset adds the 9-byte pattern header, the one packed byte of the empty cell and the
  // 263-byte instrument header. A loop of 2 and 4 frames becomes 4 and 8 bytes. The bits line
  // stands after the loop line in the score, so the scaling has to use the sample's final width.
  EXPECT_EQ(U32(a.bytes, sample + 4), 4u);
  EXPECT_EQ(U32(a.bytes, sample + 8), 8u);
  EXPECT_EQ(a.bytes[sample + 14], 0x12);  // ping-pong, 16-bit
  EXPECT_EQ(int8_t(a.bytes[sample + 13]), -16);
  EXPECT_EQ(int8_t(a.bytes[sample + 16]), -12);
  EXPECT_EQ(a.bytes[sample + 12], 40);
  EXPECT_EQ(a.bytes[sample + 15], 0);
}

TEST(ModuleScore, ErrorsNameTheLineAndColumn) {
  struct Case {
    std::string text;
    int line, column;
    std::string message;
  };
  // Lines and columns count from 1, and 0:0 marks an error with no place in the text, such as the
  // loader's refusal of the finished module. Some faults show only later but point back to their
  // cause: the length case needs the instrument after it, and the header of 40 is reported at the
  // instrument line. A header size of 22 holds 22 - 20 = 2 orders, so three do not fit.
  const std::vector<Case> cases = {
      {"pattern 0\nC-4 01 40 A0\n", 2, 11, "bad effect 'A0'"},
      {"pattern 0\nH-4\n", 2, 1, "bad note"},
      {"pattern 0\nC-4 1\n", 2, 5, "bad instrument"},
      {"pattern 0\nC-4 01 50\n", 2, 8, "bad volume"},
      {"pattern 1\n", 1, 9, "expected 'pattern 0'"},
      {"pattern 0\ninstrument 02\n", 2, 12, "expected 'instrument 01'"},
      {"pattern 0\nspeed 3\n", 2, 1, "belongs to the song header"},
      {"title \"abc\n", 1, 7, "unterminated string"},
      {"title \"123456789012345678901\"\n", 1, 7, "at most 20 bytes"},
      {"speed 3\nspeed 4\n", 2, 1, "given twice"},
      {"speed x\n", 1, 7, "bad value 'x'"},
      {"channels 1\npattern 0\nC-4 | D-4\n", 3, 1, "2 cells in a row of a song of 1 channels"},
      {"pattern 0 rows 1\n---\n---\n", 3, 1, "more row lines than the pattern's 1 rows"},
      {"header-size 22\norders 0 0 0\n", 2, 1, "3 orders do not fit"},
      {"instrument 01\nsample 0\nfadeout 3\n", 3, 1, "belongs to the instrument"},
      {"instrument 01\nsample 0\nloop sideways\n", 3, 6, "loop mode"},
      {"instrument 01\nsample 0\nlength 9\ninstrument 02\n", 3, 8, "only when nothing follows"},
      {"instrument 01\nheader-size 40\nfadeout 2\n", 1, 1, "past the header size of 40"},
      {"sample 0\n", 1, 1, "belongs to an instrument"},
      {"version 0x0103\n", 0, 0, "loader refuses the module: version 0x0103"},
      {"pattern 0 rows 0\n", 1, 16, "bad value '0'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScoreAssembly a = Assemble(c.text);
    ASSERT_FALSE(a.ok());
    // A refused score must not hand out a partly built module that a caller might save.
    EXPECT_TRUE(a.bytes.empty());
    EXPECT_EQ(a.error->line, c.line);
    EXPECT_EQ(a.error->column, c.column);
    EXPECT_NE(a.error->message.find(c.message), std::string::npos) << a.error->message;
  }
  ScoreAssembly missing = Assemble("instrument 01\nsample 0\nfile gone.wav\n");
  ASSERT_FALSE(missing.ok());
  // The io flag tells a file that could not be read from a score that is wrong; the asm command
  // turns the two into different exit codes.
  EXPECT_TRUE(missing.error->io);
  EXPECT_EQ(FormatScoreError("song.mgm", *missing.error), "song.mgm:3:6: cannot read gone.wav");
}

TEST(ModuleScore, CommentsAndSharpNotesShareTheHash) {
  ScoreAssembly a = Assemble("# a song\npattern 0  # first\nC#4 01 # the rest is a comment\n");
  ASSERT_TRUE(a.ok()) << a.error->message;
  // A hash inside a word belongs to the note, and one that begins a word starts a comment. The
  // byte at 0 is the flag byte, so the note, C#4 = 50, is at 1.
  EXPECT_EQ(a.bytes[kFirstPatternData + 1], 50);
}

// The example in docs/music-text-form.md assembles, and means what it says.
TEST(ModuleScore, TheDocumentedExampleAssembles) {
  std::ifstream doc(kSource / "docs" / "music-text-form.md");
  std::string text((std::istreambuf_iterator<char>(doc)), std::istreambuf_iterator<char>());
  // The example is taken as the text between the first two bare fences. A fenced block with a
  // language tag placed before it in the document would shift the match to that block's closing
  // fence.
  const size_t open = text.find("```\n");
  ASSERT_NE(open, std::string::npos);
  const size_t close = text.find("```\n", open + 4);
  ASSERT_NE(close, std::string::npos);
  std::vector<uint8_t> square(64);
  // Two periods of 32 frames, each 16 high and 16 low, at 72 above and below the 8-bit middle of
  // 128.
  for (size_t k = 0; k < square.size(); ++k) square[k] = k % 32 < 16 ? 200 : 56;
  ScoreAssembly a = Assemble(text.substr(open + 4, close - open - 4), {{"square.wav", EncodeMonoWav(8, 8363, square)}});
  ASSERT_TRUE(a.ok()) << FormatScoreError("doc", *a.error);
  LoadSongResult loaded = ParseXm(a.bytes);
  ASSERT_TRUE(loaded.ok());
  const Song& song = *loaded.song;
  EXPECT_EQ(song.title, "moss");
  EXPECT_EQ(song.channel_count, 2);
  EXPECT_EQ(song.song_length, 3);
  EXPECT_EQ(song.orders[2], 0);
  ASSERT_EQ(song.patterns.size(), 2u);
  EXPECT_EQ(song.patterns[0].rows, 8);
  // Cells are stored row by row, so with two channels index 3 is row 1, channel 1, index 6 is row
  // 3, channel 0, and index 10 is row 5, channel 0.
  EXPECT_EQ(song.patterns[0].cells[0], (PatternCell{49, 1, 0x50, 0, 0}));
  EXPECT_EQ(song.patterns[0].cells[3], (PatternCell{56, 2, 0x40, 0, 0}));  // G-4 02 30
  EXPECT_EQ(song.patterns[0].cells[6], (PatternCell{0, 0, 0, 10, 4}));     // A04
  EXPECT_EQ(song.patterns[0].cells[10], (PatternCell{kNoteKeyOff, 0, 0, 0, 0}));
  EXPECT_EQ(song.patterns[1].rows, 4);
  ASSERT_EQ(song.instruments.size(), 2u);
  const Instrument& square_in = song.instruments[0];
  EXPECT_EQ(square_in.volume_envelope.count, 3);
  EXPECT_EQ(square_in.volume_envelope.type, kEnvelopeOn);
  ASSERT_EQ(square_in.samples.size(), 1u);
  EXPECT_EQ(square_in.samples[0].length, 64);
  EXPECT_EQ(square_in.samples[0].loop, LoopMode::kForward);
  EXPECT_EQ(square_in.samples[0].loop_length, 32);
  // The loader widens 8-bit values to 16 bits: 200 - 128 = 72, times 256 is 18432.
  EXPECT_EQ(square_in.samples[0].data[0], int16_t((200 - 128) << 8));
  EXPECT_TRUE(song.instruments[1].samples.empty());
}

// The commands, through files: dis writes the score and its WAVs, asm reads
// them back, and neither writes over an input.
TEST(ModuleScore, CommandsWriteFilesAndRefuseToOverwriteInputs) {
  test::ScratchDir dir;
  const std::vector<uint8_t> module = ReadBytes(kTestdata / "e90.xm");
  test::ScratchDir::Write("in.xm", module);
  std::filesystem::create_directory("out");
  auto run = [](std::vector<std::string> args) {
    // The argument pointers point into the strings of args, which the lambda owns by value, so
    // they stay valid for the length of the command call.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int status = args[1] == "asm" ? RunModuleAsm(int(argv.size()), argv.data())
                                        : RunModuleDis(int(argv.size()), argv.data());
    std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    return std::make_pair(status, err);
  };
  EXPECT_EQ(run({"module", "dis", "in.xm", "-o", "out/song.mgm"}).first, kExitOk);
  EXPECT_TRUE(std::filesystem::exists("out/song-01-0.wav"));
  EXPECT_TRUE(std::filesystem::exists("out/song-02-0.wav"));
  // The score names its WAVs without a directory, and they lie in out, so they are looked up
  // beside the score and not in the working directory.
  EXPECT_EQ(run({"module", "asm", "out/song.mgm", "-o", "back.xm"}).first, kExitOk);
  EXPECT_EQ(ReadBytes("back.xm"), module);

  // The same file is spelled another way, so comparing the two paths as text would not catch it.
  EXPECT_EQ(run({"module", "dis", "in.xm", "-o", "./in.xm"}).first, kExitBadInput);
  // The WAVs a score names are inputs of asm as much as the score itself.
  EXPECT_EQ(run({"module", "asm", "out/song.mgm", "-o", "out/song-01-0.wav"}).first, kExitBadInput);
  EXPECT_EQ(run({"module", "dis", "in.xm"}).first, kExitBadInput);  // samples need -o
  // The refusals must come before anything is opened for writing, or the inputs would already be
  // cut to nothing.
  EXPECT_EQ(ReadBytes("in.xm"), module);
  EXPECT_EQ(DecodeMonoWav(ReadBytes("out/song-01-0.wav")).error, "");

  test::ScratchDir::Write("bad.mgm", std::string("speed 6\npattern 0\nC-4 zz\n"));
  test::ScratchDir::Write("keep.xm", std::string("old"));
  auto [status, err] = run({"module", "asm", "bad.mgm", "-o", "keep.xm"});
  EXPECT_EQ(status, kExitBadInput);
  EXPECT_NE(err.find("bad.mgm:3:5: bad instrument 'zz'"), std::string::npos) << err;
  // The old output survives a failed assembly, so writing may start only after the whole score has
  // been accepted.
  EXPECT_EQ(ReadBytes("keep.xm"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  test::ScratchDir::Write("nowav.mgm", std::string("instrument 01\nsample 0\nfile none.wav\n"));
  EXPECT_EQ(run({"module", "asm", "nowav.mgm", "-o", "x.xm"}).first, kExitIo);
  test::ScratchDir::Write("junk.xm", std::string("not a module"));
  EXPECT_EQ(run({"module", "dis", "junk.xm", "-o", "j.mgm"}).first, kExitBadInput);
  EXPECT_FALSE(std::filesystem::exists("j.mgm"));
}

}  // namespace
}  // namespace mg
