/*
 * Checks the instruments that move samples between the working buffer, the sample and scratch
 * banks and the preview, and the module load that can take its samples from the bank. Most tests
 * fill the working buffer or a slot directly, run one instrument, and read the destination back.
 * The current sample length decides how much is copied or mixed, and Fill sets it, so a test that
 * needs another length changes it afterwards. A load gives instrument i the contents of slot i + 1
 * as they are at that moment, so stores have to come first; the last test runs a whole sheet to
 * show this.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "module/module_player.h"
#include "platform/resources.h"
#include "module/xm_writer.h"
#include "synth/synth_fixture.h"

namespace mg::test {
namespace {

constexpr int kStoreSample = 173, kStoreScratch = 141, kMixScratch = 142, kPreview = 139,
              kSetLength = 175, kLoadModule = 137;

using SampleBankTest = SynthTest;

// Each value tells its position, so a shifted or shortened copy shows up at once.
std::vector<int16_t> Ramp(int count, int start = 1) {
  std::vector<int16_t> v(count);
  std::iota(v.begin(), v.end(), int16_t(start));
  return v;
}

TEST_F(SampleBankTest, SetSampleLengthIsHundredthsOfASecond) {
  // One cell step is 441 samples. Negative cells are not raised to zero: -3 gives -1323, and the
  // instruments that follow have to cope with such a length.
  const struct { int cell, n; } cases[] = {{100, 44100}, {200, 88200}, {1, 441}, {0, 0},
                                           {-3, -1323}, {1600, 705600}};
  for (const auto& c : cases) {
    Run(kSetLength, {{1, c.cell}});
    EXPECT_EQ(SampleLength(), c.n) << c.cell;
  }
}

TEST_F(SampleBankTest, StoresCopyTheFirstNSamplesIntoTheirSlotOnly) {
  Fill(Ramp(300));
  Run(kStoreSample, {{1, 5}});
  Run(kStoreScratch, {{1, 63}});
  for (int16_t* slot : {SampleBankSlot(5), ScratchBankSlot(63)}) {
    EXPECT_EQ(slot[0], 1);
    EXPECT_EQ(slot[299], 300);
    EXPECT_EQ(slot[300], 0);
  }
  // These samples border slot 5 on both sides, so a copy that starts early or runs long would show
  // here. The scratch check below proves the two banks are separate.
  EXPECT_EQ(SampleBankSlot(4)[kBankSlotSamples - 1], 0);
  EXPECT_EQ(SampleBankSlot(6)[0], 0);
  EXPECT_EQ(ScratchBankSlot(5)[0], 0);
}

TEST_F(SampleBankTest, StoresRefuseBadSlotsAndEmptyLengths) {
  Fill(Ramp(10));
  // Valid slots are 0 to 63, so 64 is the first one refused.
  for (int slot : {-1, 64, 32767}) {
    Run(kStoreSample, {{1, slot}});
    Run(kStoreScratch, {{1, slot}});
  }
  SetLength(0);
  Run(kStoreSample, {{1, 1}});
  SetLength(-441);
  Run(kStoreScratch, {{1, 1}});
  const uint8_t* bank = SynthBufferBytes(SynthBuffer::SampleBank);
  const uint8_t* scratch = SynthBufferBytes(SynthBuffer::ScratchBank);
  const size_t size = SynthesisBuffers::kSizes[int(SynthBuffer::SampleBank)];
  // Counting zero bytes over the whole bank catches a stray write at any place, not just in the
  // slots named above.
  EXPECT_EQ(std::count(bank, bank + size, 0), ptrdiff_t(size));
  EXPECT_EQ(std::count(scratch, scratch + size, 0), ptrdiff_t(size));
}

TEST_F(SampleBankTest, AStoreLongerThanASlotKeepsToItsSlot) {
  // 7 is the last sample that fits a slot and 9 the first that does not; an unlimited copy would
  // put the 9 at the start of slot 3.
  WorkingSample()[kBankSlotSamples - 1] = 7;
  WorkingSample()[kBankSlotSamples] = 9;
  SetLength(kBankSlotSamples + 1000);
  Run(kStoreSample, {{1, 2}});
  EXPECT_EQ(SampleBankSlot(2)[kBankSlotSamples - 1], 7);
  EXPECT_EQ(SampleBankSlot(3)[0], 0);
  Run(kStoreSample, {{1, 63}});  // the last slot: nothing past the bank
  EXPECT_EQ(SampleBankSlot(63)[kBankSlotSamples - 1], 7);
}

TEST_F(SampleBankTest, MixScratchCombinesTwoSlots) {
  // A = 1000, 2000, ...; B = -500 everywhere, at slot b.
  const int n = 8;
  for (int j = 0; j < n + 4; ++j) {
    ScratchBankSlot(1)[j] = int16_t(1000 * (j + 1));
    ScratchBankSlot(2)[j] = int16_t(-500 - j);
  }
  struct Case { int mode, gain_a, gain_b, offset; };
  // Gains are in 255ths, so 510 doubles. An offset of 3 with n = 8 mixes samples 0 to 4, reading B
  // from 3 to 7, and keeps 42 in the last three. A negative offset counts as 0.
  const Case cases[] = {{0, 255, 255, 0}, {1, 128, 510, 0}, {2, 255, 255, 0}, {0, 255, 255, 3},
                        {0, 255, 0, -7}};
  for (const Case& c : cases) {
    Fill(std::vector<int16_t>(n, 42));
    Run(kMixScratch, {{1, 1}, {2, 2}, {3, c.mode}, {4, c.gain_a}, {5, c.gain_b}, {6, c.offset}});
    const int d = std::max(c.offset, 0);
    for (int j = 0; j < n; ++j) {
      if (j >= n - d) {
        EXPECT_EQ(WorkingSample()[j], 42) << "kept, mode " << c.mode << " j " << j;
        continue;
      }
      const float a = ScratchBankSlot(1)[j] * float(c.gain_a / 255.0);
      const float b = ScratchBankSlot(2)[j + d] * float(c.gain_b / 255.0);
      // Mode 2 multiplies and scales down by 255: 1000 x -500 / 255 is -1960.8, stored as -1960
      // since the cut goes toward zero.
      const float v = c.mode == 0 ? a + b : c.mode == 1 ? a - b : a * b / 255.0f;
      EXPECT_EQ(WorkingSample()[j], int16_t(std::trunc(std::clamp(v, -32767.0f, 32767.0f))))
          << "mode " << c.mode << " j " << j;
    }
  }
}

TEST_F(SampleBankTest, MixScratchLimitsAndSkips) {
  ScratchBankSlot(0)[0] = 16000;
  Fill({5});
  Run(kMixScratch, {{1, 0}, {2, 0}, {3, 2}, {4, 255}, {5, 255}});
  EXPECT_EQ(WorkingSample()[0], 32767);  // 16000 x 16000 / 255 = 1003921.6
  ScratchBankSlot(0)[0] = -16000;
  // A gain of 765 is a factor of 3, and -48000 is limited to -32767, not to -32768.
  Run(kMixScratch, {{1, 0}, {2, 0}, {3, 0}, {4, 765}, {5, 0}});
  EXPECT_EQ(WorkingSample()[0], -32767);
  // In turn: an unknown mode, a first slot past the end and a negative second slot. Each must
  // leave the working sample alone.
  for (auto cells : {std::vector<int>{0, 0, 3}, {64, 0, 0}, {0, -1, 0}}) {
    Fill({5});
    Run(kMixScratch, {{1, cells[0]}, {2, cells[1]}, {3, cells[2]}, {4, 255}, {5, 255}});
    EXPECT_EQ(WorkingSample()[0], 5);
  }
  Fill({5, 6});
  Run(kMixScratch, {{1, 0}, {2, 0}, {3, 0}, {4, 255}, {5, 255}, {6, 2}});  // N - d < 1
  EXPECT_EQ(first(2), (std::vector<int16_t>{5, 6}));
}

TEST_F(SampleBankTest, MixScratchWithAnOffsetLeavesTheTail) {
  for (int j = 0; j < 44100; ++j) ScratchBankSlot(3)[j] = 100;
  Fill(std::vector<int16_t>(44100, -1));
  // The mix stops 100 samples short of 44100, so 43999 is the last one written, with 100 + 100.
  Run(kMixScratch, {{1, 3}, {2, 3}, {3, 0}, {4, 255}, {5, 255}, {6, 100}});
  EXPECT_EQ(WorkingSample()[43999], 200);
  EXPECT_EQ(WorkingSample()[44000], -1);
  EXPECT_EQ(WorkingSample()[44099], -1);
}

TEST_F(SampleBankTest, PreviewCopiesAfterTheHeaderArea) {
  Fill(Ramp(4, -2));
  Run(kPreview);
  const uint8_t* preview = SynthBufferBytes(SynthBuffer::Preview);
  int16_t copied[4];
  std::memcpy(copied, preview + kSampleHeaderBytes, sizeof copied);
  EXPECT_EQ(std::vector<int16_t>(copied, copied + 4), (std::vector<int16_t>{-2, -1, 0, 1}));
  // The header area stays zero: the preview run writes samples only.
  EXPECT_EQ(std::count(preview, preview + kSampleHeaderBytes, 0), ptrdiff_t(kSampleHeaderBytes));
  SetLength(kWorkingCapacity);  // more than the preview holds
  Run(kPreview);
}

// A module of two instruments with one 16-bit sample each, whose own data is
// a constant the bank's samples can be told from.
std::vector<uint8_t> TwoInstrumentModule(int samples) {
  XmModule m;
  for (int i = 0; i < 2; ++i) {
    // Two bytes per sample. Deltas add up, so 0x11 followed by zeros decodes to 0x11 throughout.
    XmSample s{.data = std::vector<uint8_t>(size_t(samples) * 2, 0), .type = 0x10};
    s.data[0] = 0x11;  // delta-coded: the first sample is 0x11, the rest too
    m.instruments.push_back(XmInstrument{.samples = {s}});
  }
  return WriteXm(m).bytes;
}

class LoadModuleTest : public SynthTest {
 protected:
  void TearDown() override {
    // The override is not part of the fixture object, so it would otherwise reach later tests.
    ClearResourceOverrides();
    SynthTest::TearDown();
  }
};

TEST_F(LoadModuleTest, InstrumentsTakeTheirSamplesFromTheBank) {
  OverrideResource(0x88, TwoInstrumentModule(500));
  for (int j = 0; j < 500; ++j) {
    // The slots get different ramps, so swapped slots or the module's own constant would both fail
    // the comparison.
    SampleBankSlot(1)[j] = int16_t(j * 7);
    SampleBankSlot(2)[j] = int16_t(-j);
  }
  Run(kLoadModule, {{1, 1}}, "music");
  const Song* song = PlayerSong();
  ASSERT_NE(song, nullptr);
  ASSERT_EQ(song->instruments.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const Sample& s = song->instruments[i].samples[0];
    ASSERT_EQ(s.length, 500);
    EXPECT_TRUE(std::equal(s.data.begin(), s.data.begin() + 500, SampleBankSlot(i + 1))) << i;
  }

  Run(kLoadModule, {{1, 0}});  // the file's own samples
  ASSERT_NE(PlayerSong(), nullptr);
  EXPECT_EQ(PlayerSong()->instruments[0].samples[0].data[499], 0x11);

  const Song* kept = PlayerSong();
  Run(kLoadModule, {{1, 2}});  // loads nothing
  // The same pointer shows that the earlier song was neither replaced nor dropped. A file that
  // cannot be read, as below, does drop it.
  EXPECT_EQ(PlayerSong(), kept);

  OverrideResource(0x88, {'n', 'o', 't', ' ', 'x', 'm'});
  Run(kLoadModule, {{1, 1}});
  EXPECT_EQ(PlayerSong(), nullptr);
}

TEST_F(LoadModuleTest, TheSoundSheetOrderFillsTheBankBeforeTheLoad) {
  OverrideResource(0x88, TwoInstrumentModule(441));
  SheetBuilder sheet;
  sheet.row(kSetLength, {{1, 1}});  // 441 samples
  for (int i = 0; i < 2; ++i) {
    // Both sines have a period of 100 samples and differ only in amplitude, 1000 and 2000, so
    // sample 10 tells them apart: 587 against 1175.
    sheet.row(138, {{1, 0}, {2, 1000 * (i + 1)}, {3, 441}, {4, 0}});  // a sine
    sheet.row(kStoreSample, {{1, i + 1}});
  }
  sheet.row(kLoadModule, {{1, 1}}, "module");
  // The working sample is still the second sine, so if the song followed the bank after loading,
  // the first instrument would read 1175 instead of 587.
  sheet.row(kStoreSample, {{1, 1}});  // after the load: does not reach the song
  sheet.row(0);
  Load(sheet);
  RunFrame();
  ASSERT_NE(PlayerSong(), nullptr);
  const Sample& first_instrument = PlayerSong()->instruments[0].samples[0];
  const Sample& second_instrument = PlayerSong()->instruments[1].samples[0];
  EXPECT_EQ(first_instrument.data[10], int16_t(std::trunc(std::sin(10 * 2 * M_PI * 441 / 44100) * 1000)));
  EXPECT_EQ(second_instrument.data[10], int16_t(std::trunc(std::sin(10 * 2 * M_PI * 441 / 44100) * 2000)));
}

}  // namespace
}  // namespace mg::test
