// Wave files written by the test into a directory of its own: 8- and 16-bit
// PCM with and without extra chunks, repetition, files larger than the
// buffers, and a table of files that must change nothing and say why.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "synth/synth_fixture.h"
#include "synth/wave_file.h"

namespace mg::test {
namespace {

// Type of the row that loads a wave file: the row text carries the file name and cell 1 the repeat
// flag.
constexpr int kLoadWave = 156;
// Differs from 0 and from the sample values these tests load, so a cleared sample and one never
// written can be told apart.
constexpr int16_t kUntouched = 555;

using Bytes = std::vector<uint8_t>;

// Low byte first. Masking the int keeps the two's complement bits of a negative sample: -2000 is
// written as 0x30, 0xF8.
void Put16(Bytes& b, int v) { b.push_back(uint8_t(v & 0xFF)), b.push_back(uint8_t(v >> 8 & 0xFF)); }
void Put32(Bytes& b, uint32_t v) { for (int s = 0; s < 32; s += 8) b.push_back(uint8_t(v >> s & 0xFF)); }
void PutTag(Bytes& b, const char* tag) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(tag[i])); }

// The size field leaves out the pad byte: a 5-byte body makes 8 + 5 + 1 = 14 bytes but says 5, so
// a reader has to round up to find the next chunk.
Bytes Chunk(const char* tag, const Bytes& body) {
  Bytes b;
  PutTag(b, tag);
  Put32(b, uint32_t(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() % 2) b.push_back(0);  // pad byte
  return b;
}

// `extra` is the number of bytes past the basic 16 and includes the 2-byte size field itself, so
// it is either 0 or at least 2. With 2 the resize goes to 18 + 2 - 2 = 18 bytes and adds nothing
// more.
Bytes Format(int bits, int tag = 1, int extra = 0) {
  Bytes f;
  Put16(f, tag);
  Put16(f, 1);  // mono
  Put32(f, 44100);
  Put32(f, uint32_t(44100 * bits / 8));
  Put16(f, bits / 8);
  Put16(f, bits);
  if (extra) Put16(f, 0), f.resize(f.size() + size_t(extra) - 2, 0);
  return f;
}

// RIFF, WAVE, then the chunks in order. With just a 16-byte fmt and the data
// chunk this is the canonical 44-byte header.
Bytes Riff(const std::vector<Bytes>& chunks) {
  // The body is built first because the RIFF size counts WAVE and the chunks, but not the 8 bytes
  // of tag and size in front.
  Bytes body;
  PutTag(body, "WAVE");
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b;
  PutTag(b, "RIFF");
  Put32(b, uint32_t(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes Samples16(const std::vector<int16_t>& s) {
  Bytes b;
  for (int16_t v : s) Put16(b, v);
  return b;
}

// Byte 127, not 128, is silence here. The range is lopsided but fits 16 bits: 0 gives -127 x 255 =
// -32385 and 255 gives 128 x 255 = 32640.
int16_t From8(uint8_t b) { return int16_t((b - 127) * 255); }

class WaveFileTest : public SynthTest {
 protected:
  void SetUp() override {
    SynthTest::SetUp();
    previous_ = std::filesystem::current_path();
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("mg_wave_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    // Rows name their files without a path, so the current directory must be the one Write puts
    // them in.
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Leave the directory before it is removed, and give later tests the old one back.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
    SynthTest::TearDown();
  }
  void Write(const std::string& name, const Bytes& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a row reads it.
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // N samples of kUntouched, and `spare` more past N.
  void Prefill(int n, int spare = 8) {
    Fill(std::vector<int16_t>(size_t(n + spare), kUntouched));
    // Must follow Fill, which has just set N to n + spare.
    SetLength(n);
  }
  // Hides the inherited Load that takes a sheet. Run still reaches that one, because the name is
  // looked up in SynthTest, where Run is defined.
  void Load(const std::string& name, int repeat = 0) { Run(kLoadWave, {{1, repeat}}, name); }

 private:
  std::filesystem::path previous_, dir_;
};

TEST_F(WaveFileTest, PcmFilesFillTheStartAndZeroTheRestOfN) {
  const std::vector<int16_t> pcm16 = {1000, -2000, 3, 32767, -32768};
  const Bytes pcm8 = {0, 127, 128, 255, 10};
  const std::vector<int16_t> from8 = {-32385, 0, 255, 32640, From8(10)};
  struct Case { const char* what; Bytes file; std::vector<int16_t> want; int n; };
  const Case cases[] = {
      {"16-bit canonical", Riff({Chunk("fmt ", Format(16)), Chunk("data", Samples16(pcm16))}), pcm16, 8},
      {"8-bit canonical", Riff({Chunk("fmt ", Format(8)), Chunk("data", pcm8)}), from8, 8},
      {"16-bit, odd-sized chunk before the data",
       Riff({Chunk("fmt ", Format(16)), Chunk("LIST", {1, 2, 3, 4, 5}), Chunk("data", Samples16(pcm16))}), pcm16, 8},
      {"8-bit, 18-byte fmt and a fact chunk",
       Riff({Chunk("fmt ", Format(8, 1, 2)), Chunk("fact", {5, 0, 0, 0}), Chunk("data", pcm8)}), from8, 8},
      {"data longer than N is copied whole", Riff({Chunk("fmt ", Format(16)), Chunk("data", Samples16(pcm16))}),
       pcm16, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("in.wav", c.file);
    Prefill(c.n);
    Load("in.wav");
    // Laid down in layers: untouched, then zeros up to N, then the data over both. With n = 3 the
    // five samples run two past N and six untouched ones follow.
    std::vector<int16_t> want(size_t(c.n) + 8, kUntouched);
    std::fill(want.begin(), want.begin() + c.n, 0);
    std::copy(c.want.begin(), c.want.end(), want.begin());
    EXPECT_EQ(first(int(want.size())), want);
    // The file's bytes from the scratch buffer's start.
    EXPECT_EQ(std::memcmp(SynthBufferBytes(SynthBuffer::Scratch), c.file.data(), c.file.size()), 0);
  }
  // The messages are not cleared between cases, so this covers every load above.
  EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(WaveFileTest, RepeatFillsNWithWholeCopies) {
  struct Case { const char* what; Bytes data; int bits, flag, n; std::vector<int16_t> want; };
  // The closing kUntouched in each row shows where writing stopped. For 8-bit, floor(5 / 2) = 2
  // more copies make 6 samples, one past N.
  const Case cases[] = {
      // floor(10 / 3) = 3 more copies: 12 samples, the last copy past N.
      {"16-bit", Samples16({1, 2, 3}), 16, 1, 10, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, kUntouched}},
      {"8-bit", {127, 255}, 8, 1, 5, {0, 32640, 0, 32640, 0, 32640, kUntouched}},
      {"only flag 1 repeats", Samples16({1, 2, 3}), 16, 2, 10, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, kUntouched}},
      {"empty data: nothing to repeat", {}, 16, 1, 4, {0, 0, 0, 0, kUntouched}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("loop.wav", Riff({Chunk("fmt ", Format(c.bits)), Chunk("data", c.data)}));
    Prefill(c.n);
    Load("loop.wav", c.flag);
    EXPECT_EQ(first(int(c.want.size())), c.want);
  }
}

TEST_F(WaveFileTest, RepeatStopsAtTheEndOfTheWorkingBuffer) {
  const std::vector<int16_t> pattern = {11, -22, 33, -44, 55, -66, 77};
  Write("loop.wav", Riff({Chunk("fmt ", Format(16)), Chunk("data", Samples16(pattern))}));
  SetLength(kWorkingCapacity);
  Load("loop.wav", 1);
  // The indices straddle the first seam and the buffer's end. 705706 samples are 100815 patterns
  // and one sample over, so the last copy is cut after its first sample.
  for (int i : {0, 6, 7, 350000, kWorkingCapacity - 2, kWorkingCapacity - 1})
    EXPECT_EQ(working()[size_t(i)], pattern[size_t(i) % 7]) << i;
}

TEST_F(WaveFileTest, DataIsBoundedByWhatWasReadAndByTheWorkingBuffer) {
  // 16-bit: a file larger than the scratch buffer; what was read holds
  // 1411456 - 44 data bytes, exactly the working buffer.
  std::vector<int16_t> big(800000);
  // Wraps at 16 bits, but as 7 is odd the values repeat only after 65536 samples, so data copied
  // from a shifted offset would show.
  for (size_t i = 0; i < big.size(); ++i) big[i] = int16_t(i * 7);
  Write("big16.wav", Riff({Chunk("fmt ", Format(16)), Chunk("data", Samples16(big))}));
  // A tiny N shows that it does not limit the copy: index 400000 is still expected to hold file
  // data.
  SetLength(10);
  Load("big16.wav");
  for (int i : {0, 10, 400000, kWorkingCapacity - 1}) EXPECT_EQ(working()[size_t(i)], big[size_t(i)]) << i;

  // 8-bit: more data bytes than the working buffer has samples.
  Bytes wide(800000);
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = uint8_t(i * 13);
  // At 800044 bytes this file fits the scratch buffer, so here the working buffer sets the limit,
  // not the read.
  Write("big8.wav", Riff({Chunk("fmt ", Format(8)), Chunk("data", wide)}));
  Load("big8.wav");
  for (int i : {0, 10, 400000, kWorkingCapacity - 1}) EXPECT_EQ(working()[size_t(i)], From8(wide[size_t(i)])) << i;
  EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(WaveFileTest, FilesThatAreNotPcmChangeNothingAndSayWhy) {
  // 52 bytes: format tag at 20, bits at 34, data tag at 36, data length at 40, samples from 44.
  // The patches and cuts below rely on these offsets.
  const Bytes canonical = Riff({Chunk("fmt ", Format(16)), Chunk("data", Samples16({1, 2, 3, 4}))});
  auto patched = [&](size_t at, const Bytes& with) {
    Bytes b = canonical;
    std::copy(with.begin(), with.end(), b.begin() + std::ptrdiff_t(at));
    return b;
  };
  // The size fields still describe the whole file, so a cut at 48 leaves 4 of the 8 data bytes
  // promised.
  auto cut = [&](size_t size) { return Bytes(canonical.begin(), canonical.begin() + std::ptrdiff_t(size)); };
  struct Case { const char* what; Bytes file; std::string reason; };
  const Case cases[] = {
      {"not RIFF", patched(0, {'R', 'I', 'F', 'X'}), "not a RIFF WAVE file"},
      {"not WAVE", patched(8, {'A', 'V', 'I', ' '}), "not a RIFF WAVE file"},
      {"empty file", {}, "not a RIFF WAVE file"},
      {"float samples", patched(20, {3, 0}), "format tag 3 is not PCM"},
      {"24-bit", patched(34, {24, 0}), "24 bits per sample"},
      {"cut inside fmt", cut(30), "truncated fmt chunk"},
      {"cut before data", cut(36), "no data chunk"},
      {"cut inside the data", cut(48), "data chunk longer than the file"},
      {"data length past the file", patched(40, {9, 0, 0, 0}), "data chunk longer than the file"},
      {"negative data length", patched(40, {0xFF, 0xFF, 0xFF, 0xFF}), "data chunk longer than the file"},
      {"data before fmt", Riff({Chunk("data", Samples16({1, 2})), Chunk("fmt ", Format(16))}),
       "no fmt chunk before the data"},
  };
  Bytes scratch_before(64);
  for (size_t i = 0; i < scratch_before.size(); ++i) scratch_before[i] = uint8_t(i + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, since a load that succeeds leaves the file's bytes here.
    std::memcpy(SynthBufferBytes(SynthBuffer::Scratch), scratch_before.data(), scratch_before.size());
    Write("bad.wav", c.file);
    Prefill(6);
    // Cleared after the set-up so that the count below is this load's alone.
    sink_.messages.clear();
    Load("bad.wav", 1);
    // All 14 samples, the 6 within N and the 8 spare: a refused file does not even zero N, as a
    // good one does.
    EXPECT_EQ(first(14), std::vector<int16_t>(14, kUntouched));
    EXPECT_EQ(std::memcmp(SynthBufferBytes(SynthBuffer::Scratch), scratch_before.data(), scratch_before.size()), 0);
    EXPECT_EQ(sink_.messages.size(), 1u);
    EXPECT_TRUE(sink_.saw("cannot read bad.wav (" + c.reason + ")", "synth"));
  }
}

TEST_F(WaveFileTest, AFileThatCannotBeOpenedChangesNothing) {
  Prefill(6);
  Load("missing.wav", 1);
  EXPECT_EQ(first(14), std::vector<int16_t>(14, kUntouched));
  EXPECT_TRUE(sink_.saw("cannot read missing.wav (cannot open)", "synth"));
}

TEST(WaveData, ACanonicalHeaderReadsBitsAt34AndTheLengthAt40) {
  Bytes file = Riff({Chunk("fmt ", Format(8)), Chunk("data", Bytes(10, 1))});
  ASSERT_EQ(file.size(), 54u);
  const WaveData w = FindWaveData(file, file.size());
  EXPECT_TRUE(w.error.empty());
  EXPECT_EQ(w.bits, int16_t(file[34] | file[35] << 8));
  // The low byte alone is enough, as the length is 10.
  EXPECT_EQ(w.length, size_t(file[40]));
  EXPECT_EQ(w.offset, 44u);
  // Only the bytes read count: a longer file cuts the data to them.
  const WaveData part = FindWaveData(std::span(file).first(50), 54);
  EXPECT_TRUE(part.error.empty());
  // 50 - 44 = 6. It is no error because the second argument gives the file's full size, 54, and
  // the data ends within that.
  EXPECT_EQ(part.length, 6u);
}

}  // namespace
}  // namespace mg::test
