#include "module/output_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "module/module_player.h"
#include "module/position_log.h"
#include "song_fixture.h"

namespace mg {
namespace {

using test::Instrument;
using test::kC4;

// Four orders of a 64-row pattern at speed 1, 125 BPM: a row every 882
// frames, so a block of 884 frames always starts a new row. A sine note on
// row 0 gives the ring something to hold.
std::unique_ptr<Song> RowClockSong() {
  XmModule m;
  m.channels = 1;
  m.speed = 1;
  m.orders = {0, 0, 0, 0};
  std::vector<XmCell> cells(64);
  cells[0] = {kC4, 1, 0, 0, 0};
  m.patterns = {XmPattern{.rows = 64, .packed = PackCells(cells)}};
  std::vector<int8_t> sine;
  for (int i = 0; i < 50; ++i) sine.push_back(int8_t((i * 37) % 200 - 100));
  XmSample s;
  s.data = Delta8(sine);
  s.loop_length = uint32_t(sine.size());
  s.type = 1;
  m.instruments = {Instrument(s)};
  return test::LoadFixture(m);
}

// The row being played after `frames` frames have been mixed: rows start
// at 0, 882, 1764, ..., so ceil(frames / 882) rows have started.
PositionRecord RowAfter(int frames) {
  const int rows_started = (frames + 881) / 882;
  const int row = rows_started - 1;
  return {row / 64 % 4, row % 64, uint32_t(int64_t(frames) * 1000 / 44100)};
}

TEST(OutputThread, GeometryAt44100) {
  EXPECT_EQ(kBlockFrames, 884);
  EXPECT_EQ(kRingFrames, 88400);
  EXPECT_EQ(kBlockCount, 100);
}

TEST(OutputThread, HeardPositionLagsTheMixedOneByTheRing) {
  auto song = RowClockSong();
  SongState state(*song);
  VirtualAudioDevice device;
  OutputThread output(state, device);
  ASSERT_TRUE(output.start(/*run_thread=*/false));

  // The whole ring is mixed ahead: 100 blocks, while block 0 is heard.
  struct Step { int device_frame, heard_block, mixed_blocks; };
  constexpr Step kSteps[] = {
      {0, 0, 100},
      {883, 0, 100},            // still inside block 0
      {884, 1, 101},            // block 0 played: refilled with block 100's audio
      {50 * 884 + 10, 50, 150},
      {88400 + 3 * 884, 3, 203},  // the device wrapped the ring
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.device_frame);
    device.set_position_frames(uint64_t(s.device_frame));
    output.service();
    EXPECT_EQ(output.heard_block(), s.heard_block);
    const PositionRecord heard = output.heard();
    const PositionRecord expected = RowAfter((s.device_frame / 884 + 1) * 884);
    EXPECT_EQ(heard.order, expected.order);
    EXPECT_EQ(heard.row, expected.row);
    EXPECT_EQ(heard.ms, expected.ms);
    // The engine itself is a whole ring ahead of what is heard.
    const PositionRecord mixed = RowAfter(s.mixed_blocks * 884);
    EXPECT_EQ(state.engine.order(), mixed.order);
    EXPECT_EQ(state.engine.row(), mixed.row);
  }
  output.stop();
  output.stop();  // a second stop finds nothing to stop

  // What the device played is the song from its start, with no gap or
  // repeat where blocks were refilled.
  auto fresh = RowClockSong();
  SongState reference(*fresh);
  std::vector<int16_t> expected(device.recorded().size());
  render(reference, expected);
  ASSERT_EQ(device.recorded().size(), size_t(2 * (88400 + 3 * 884)));
  EXPECT_EQ(device.recorded(), expected);
}

TEST(OutputThread, ThreadRefillsWhileTheMainThreadIsBusy) {
  auto song = RowClockSong();
  SongState state(*song);
  VirtualAudioDevice device;
  OutputThread output(state, device);
  ASSERT_TRUE(output.start());  // with its thread

  // The main thread moves the device in steps of up to 1.9 s (less than the
  // ring less a block), then is busy while the thread refills on its own;
  // before the next step it waits for the thread to have caught up, which
  // keeps the run deterministic.
  constexpr int kSteps[] = {735, 7 * 884, 44100, 83790, 12345, 83790, 1, 70000, 83790, 735};
  uint64_t position = 0;
  volatile uint64_t busy = 0;
  for (int step : kSteps) {
    position += uint64_t(step);
    device.set_position_frames(position);
    for (int i = 0; i < 1'000'000; ++i) busy = busy + uint64_t(i);
    const int playing = int(position % kRingFrames / kBlockFrames);
    // Only a guard against a hang: a thread that stopped refilling fails here.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (output.heard_block() != playing && std::chrono::steady_clock::now() < give_up)
      std::this_thread::yield();
    ASSERT_EQ(output.heard_block(), playing) << "after frame " << position;
  }
  output.stop();

  // Over five ring wraps the device played the song with no gap or repeat.
  auto fresh = RowClockSong();
  SongState reference(*fresh);
  std::vector<int16_t> expected(device.recorded().size());
  render(reference, expected);
  ASSERT_EQ(device.recorded().size(), size_t(2 * position));
  EXPECT_EQ(device.recorded(), expected);
}

TEST(OutputThread, PositionLogKeepsWholeRecords) {
  PositionLog log(3);
  log.record(1, {255, 63, 0xFFFFFFFFu});
  log.record(2, {7, 255, 12345});
  log.record(3, {1, 1, 1});   // out of range: ignored
  log.record(-1, {1, 1, 1});
  EXPECT_EQ(log.read(0).order, 0);
  EXPECT_EQ(log.read(1).order, 255);
  EXPECT_EQ(log.read(1).row, 63);
  EXPECT_EQ(log.read(1).ms, 0xFFFFFFFFu);
  EXPECT_EQ(log.read(2).order, 7);
  EXPECT_EQ(log.read(2).row, 255);
  EXPECT_EQ(log.read(2).ms, 12345u);
  EXPECT_EQ(log.read(3).row, 0);
}

TEST(ModulePlayer, PositionIsZeroUnlessASongPlays) {
  FreeSong();
  EXPECT_EQ(SongOrder(), 0);
  EXPECT_EQ(SongRow(), 0);
  EXPECT_FALSE(StartPlaybackOn(std::make_unique<VirtualAudioDevice>()));  // no song
  EXPECT_EQ(SongRow(), 0);

  SetPlayerSong(RowClockSong());
  ASSERT_TRUE(StartPlaybackOn(std::make_unique<VirtualAudioDevice>()));
  // The virtual device never moves, so block 0 stays heard: its record is the
  // position after its 884 frames, row 1.
  EXPECT_EQ(SongOrder(), 0);
  EXPECT_EQ(SongRow(), 1);
  StopPlayback();
  StopPlayback();
  EXPECT_EQ(SongRow(), 0);
  FreeSong();
  FreeSong();
  EXPECT_EQ(SongRow(), 0);
}

}  // namespace
}  // namespace mg
