/*
 * Exercises the route by which a module resource becomes a song: LoadSong goes through an
 * installed table of file callbacks, and the memory versions of those callbacks read the
 * overridden kModuleResource. The first two tests check the callbacks and what counts as a usable
 * table, the later ones whole loads. A load can also take its sample data from a caller's
 * function: a constant fill in one test, a bank of fixed-size slots in the other. Table and
 * overrides outlive a test unless they are cleared.
 */
#include "module/module_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "module/xm_load.h"
#include "platform/resources.h"
#include "module/xm_writer.h"

namespace mg {
namespace {

// Each test installs what it needs and leaves no table or override behind.
class ModuleFile : public ::testing::Test {
 protected:
  void TearDown() override {
    // Null callbacks empty the table. Without this, a test that expects a failed load would depend
    // on which tests ran before it.
    SetModuleFileCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    ClearResourceOverrides();
  }
};

TEST_F(ModuleFile, MemoryFileReadsStopAndSeeksClampAtTheEnd) {
  OverrideResource(kModuleResource, {10, 11, 12, 13, 14});
  void* f = MemoryFileOpen("ignored name");
  ASSERT_NE(f, nullptr);
  uint8_t out[8] = {};
  EXPECT_EQ(MemoryFileRead(out, 2, f), 2u);
  EXPECT_EQ(out[1], 11);
  EXPECT_EQ(MemoryFileTell(f), 2);
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(MemoryFileRead(out, 8, f), 3u);  // only what is left
  EXPECT_EQ(out[0], 12);
  EXPECT_EQ(out[2], 14);
  EXPECT_EQ(out[3], 0xEE);  // the rest of the destination is untouched
  EXPECT_EQ(MemoryFileRead(out, 1, f), 0u);

  struct Seek {
    long offset;
    int origin;
    long position;
  };
  // Each seek starts where the one before it ended: 2 on from position 1 gives 3, and -9 from
  // position 5 would be -4, so it stops at 0.
  const Seek seeks[] = {
      {1, 0, 1},   {2, 1, 3},   {-1, 2, 4}, {0, 2, 5},
      {9, 0, 5},   // past the end stops at the end
      {-9, 1, 0},  // before the start stops at the start
      {3, 2, 5},
  };
  for (const Seek& s : seeks) {
    MemoryFileSeek(f, s.offset, s.origin);
    EXPECT_EQ(MemoryFileTell(f), s.position) << s.offset << " from " << s.origin;
  }
  MemoryFileSeek(f, 4, 0);
  EXPECT_EQ(MemoryFileRead(out, 4, f), 1u);
  EXPECT_EQ(out[0], 14);
  MemoryFileClose(f);

  ClearResourceOverrides();
  EXPECT_EQ(MemoryFileOpen("x"), nullptr);  // no module resource
}

TEST_F(ModuleFile, ATableWithAMissingCallbackIsCleared) {
  InstallMemoryModuleFile();
  EXPECT_TRUE(InstalledModuleFileCallbacks().complete());
  // The complete table installed above must not survive in part: one null among the five clears
  // the other four as well.
  SetModuleFileCallbacks(MemoryFileOpen, MemoryFileClose, MemoryFileRead, nullptr, MemoryFileTell);
  const ModuleFileCallbacks& table = InstalledModuleFileCallbacks();
  EXPECT_EQ(table.open, nullptr);
  EXPECT_EQ(table.close, nullptr);
  EXPECT_EQ(table.read, nullptr);
  EXPECT_EQ(table.tell, nullptr);

  OverrideResource(kModuleResource, WriteXm({}).bytes);
  LoadSongResult r = LoadSong("song");
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error, "no module file callbacks installed");
}

TEST_F(ModuleFile, LoadSongReadsTheResourceThroughTheCallbacks) {
  InstallMemoryModuleFile();
  LoadSongResult missing = LoadSong("song");
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.error, "cannot open 'song'");

  XmModule m;
  m.channels = 3;
  m.instruments = {XmInstrument{.samples = {{.data = Delta8({5, 6})}}}};
  OverrideResource(kModuleResource, WriteXm(m).bytes);
  LoadSongResult r = LoadSong("song");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.song->channel_count, 3);
  // An 8-bit value fills the high byte of the 16-bit one, so 6 becomes 1536.
  EXPECT_EQ(r.song->instruments[0].samples[0].data[1], 6 * 256);
  EXPECT_EQ(r.song->global_volume, 64);

  // With a callback the data comes from it, not from the file.
  LoadSongResult filled = LoadSong("song", [](std::span<uint8_t> out, int, int, int) {
    for (uint8_t& b : out) b = 0x7F;
  });
  ASSERT_TRUE(filled.ok()) << filled.error;
  // The callback's bytes are taken as plain values, not as differences: added up, the second would
  // be 0xFE instead of 0x7F.
  EXPECT_EQ(filled.song->instruments[0].samples[0].data[1], 0x7F * 256);
}

TEST_F(ModuleFile, SampleBankCallbackServesSlotInstrumentPlusOne) {
  // Four slots: 0 (never used by the module), 1, 2 and 3.
  std::vector<uint8_t> bank(4 * kSampleBankSlotBytes, 0);
  const size_t slot1 = kSampleBankSlotBytes, slot2 = 2 * slot1, slot3 = 3 * slot1;
  // The first instrument would start with 0x7F00 if it were served slot 0 instead of slot 1.
  bank[0] = 0x7F;
  bank[slot1] = 0x01;
  bank[slot1 + 1] = 0x80;
  bank[slot2] = 0x34;
  bank[slot2 + 1] = 0x12;
  bank[slot3 - 1] = 0x66;  // the end of slot 2
  bank[slot3] = 0x11;
  bank[slot3 + 1] = 0x22;

  XmModule m;
  m.instruments = {
      XmInstrument{.samples = {{.data = std::vector<uint8_t>(2, 0)}}},  // 8-bit
      // 16-bit and one sample longer than a slot: its tail stays silent.
      XmInstrument{.samples = {{.data = std::vector<uint8_t>(kSampleBankSlotBytes + 4, 0), .type = 0x10}}},
      XmInstrument{.samples = {{.data = std::vector<uint8_t>(2, 0)}}},
      XmInstrument{.samples = {{.data = std::vector<uint8_t>(2, 0)}}},  // slot 4: past the bank
  };
  LoadSongResult r = ParseXm(WriteXm(m).bytes, SampleBankCallback(bank));
  ASSERT_TRUE(r.ok()) << r.error;
  const std::vector<int16_t>& a = r.song->instruments[0].samples[0].data;
  EXPECT_EQ(a[0], 0x0100);
  // Bytes are signed: 0x80 is -128, and -128 x 256 is -32768.
  EXPECT_EQ(a[1], int16_t(0x8000));
  const Sample& b = r.song->instruments[1].samples[0];
  // The data is four bytes longer than a slot, at two bytes a value, hence the two extra values.
  ASSERT_EQ(b.length, int(kSampleBankSlotBytes / 2 + 2));
  EXPECT_EQ(b.data[0], 0x1234);
  // The last value the slot can fill: its low byte is 0 and its high byte is the 0x66 at slot3 -
  // 1.
  EXPECT_EQ(b.data[kSampleBankSlotBytes / 2 - 1], 0x6600);
  EXPECT_EQ(b.data[kSampleBankSlotBytes / 2], 0);  // not slot 3's 0x2211
  EXPECT_EQ(b.data[kSampleBankSlotBytes / 2 + 1], 0);
  const std::vector<int16_t>& c = r.song->instruments[2].samples[0].data;
  EXPECT_EQ(c[0], 0x1100);
  EXPECT_EQ(c[1], 0x2200);
  const std::vector<int16_t>& d = r.song->instruments[3].samples[0].data;
  // Slot 4 would begin exactly at the end of the bank, so the sample is silent and the load still
  // succeeds.
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(d[1], 0);
}

}  // namespace
}  // namespace mg
