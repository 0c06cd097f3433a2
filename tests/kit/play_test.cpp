// The pieces of mossglade-kit play that run without a window: reloading the
// show sheet, finding its preparations, seeking the music, watching a file.
#include "kit/play_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "module/mixer.h"
#include "module/module_player.h"
#include "platform/audio.h"
#include "support/engine_fixture.h"
#include "support/scratch_dir.h"
#include "module/song_fixture.h"

namespace mg {
namespace {

using test::SheetBuilder;

// Values of cell 0, which says what a row does. They are repeated here as plain numbers, so they
// must stay in step with the sheet format.
constexpr int kHeader = 1, kSection = 2, kClear = 6, kCall = 31, kReturn = 32, kEndFrame = 33,
              kMaterial = 47, kLoopStart = 82;

// Works on a copy, so one base image can serve many edits. A cell is two bytes, low byte first,
// and cell 0 holds the row's command.
std::vector<uint8_t> WithCell(std::vector<uint8_t> image, int row, int cell, int value) {
  image[size_t(row) * kRowStride + size_t(cell) * 2] = uint8_t(value & 0xFF);
  image[size_t(row) * kRowStride + size_t(cell) * 2 + 1] = uint8_t((value >> 8) & 0xFF);
  return image;
}

// Rows 5..7 are a scene's section; 8..13 the preparations' sections, the
// second called from the first and calling it back.
SheetBuilder CallGraphSheet() {
  SheetBuilder s;
  s.row(kHeader);                   // 0
  s.row(kCall, {{1, 2}});           // 1  preparations: section 2
  s.row(kLoopStart);                // 2
  s.row(kCall, {{1, 1}});           // 3  every frame: section 1
  s.row(kEndFrame);                 // 4
  s.row(kSection);                  // 5  section 1
  s.row(kClear, {{1, 255}});        // 6
  s.row(kReturn);                   // 7
  s.row(kSection);                  // 8  section 2
  s.row(kCall, {{1, 3}});           // 9
  s.row(kCall, {{1, 9}});           // 10 no such section
  s.row(kReturn);                   // 11
  s.row(kSection);                  // 12 section 3
  s.row(kCall, {{1, 2}});           // 13 back to section 2: walked once
  s.row(kReturn);                   // 14
  s.row(0);                         // 15
  return s;
}

TEST(PlayPreparationsTest, AreTheRowsUpToLoopStartAndTheSectionsTheyCall) {
  // Rows 0 to 2 run up to and including the loop start; the call in row 1 adds section 2 (rows 8
  // to 11), which adds section 3 (rows 12 to 14). Row 10 is listed although its call leads
  // nowhere. Section 1 is missing because only the per-frame call in row 3 reaches it.
  const std::vector<int> expected{0, 1, 2, 8, 9, 10, 11, 12, 13, 14};
  EXPECT_EQ(PreparationRows(CallGraphSheet().bytes()), expected);

  SheetBuilder no_loop;
  no_loop.row(kHeader);
  no_loop.row(kClear);
  no_loop.row(kEndFrame);
  // Without a loop start nothing marks where preparations end, so none are reported, not even the
  // rows before the end of the frame.
  EXPECT_TRUE(PreparationRows(no_loop.bytes()).empty());
}

TEST(PlayPreparationsTest, DifferOnlyWhenARowTheyRunChanges) {
  const std::vector<uint8_t> a = CallGraphSheet().bytes();
  EXPECT_FALSE(PreparationsDiffer(a, a));
  EXPECT_FALSE(PreparationsDiffer(a, WithCell(a, 6, 1, 128))) << "a scene's row";
  EXPECT_FALSE(PreparationsDiffer(a, WithCell(a, 3, 1, 2)))
      << "a per-frame call; it calls a section the preparations also call";
  EXPECT_TRUE(PreparationsDiffer(a, WithCell(a, 12, 0, kClear))) << "a called section's row";
  EXPECT_TRUE(PreparationsDiffer(a, WithCell(a, 1, 1, 1))) << "a call to another section";
  // A Section row added in a scene renumbers the sections after it.
  EXPECT_TRUE(PreparationsDiffer(a, WithCell(a, 6, 0, kSection)));
  // The loop start moved down.
  std::vector<uint8_t> moved = WithCell(WithCell(a, 2, 0, kClear), 3, 0, kLoopStart);
  // Rows 2 and 3 become a clear and the loop start, so the preparations gain a row.
  EXPECT_TRUE(PreparationsDiffer(a, moved));
}

TEST(PlayReloadTest, FreshMasterImageLaysTheShowOverTheSoundSheet) {
  SheetBuilder sound, show;
  for (int i = 0; i < 3; ++i) sound.row(100 + i);
  show.row(7);
  show.row(0);
  // The show covers as many rows as it has, its closing zero row included, which is why row 1 is 0
  // and not 101. Row 2 still comes from the sound sheet, and the rest up to kSheetBytes is zero.
  const std::vector<uint8_t> image = FreshMasterImage(sound.bytes(), show.bytes());
  ASSERT_EQ(image.size(), kSheetBytes);
  EXPECT_EQ(image[0], 7);
  EXPECT_EQ(image[size_t(1) * kRowStride], 0);
  EXPECT_EQ(image[size_t(2) * kRowStride], 102) << "the sound sheet's row past the show";
  EXPECT_EQ(image[size_t(3) * kRowStride], 0);
  EXPECT_EQ(image.back(), 0);
}

class PlayReloadEngineTest : public test::EngineTest {
 protected:
  // Preparations set material 1's power; every frame sets material 2's.
  static std::vector<uint8_t> Sheet(int prep_power, int scene_power) {
    // The two powers tell which part of the sheet ran: the section called before the loop start
    // sets material 1, and the row after it sets material 2. In a material row cell 1 is the
    // material and cell 13 its power.
    SheetBuilder s;
    s.row(kHeader);
    s.row(kCall, {{1, 1}});
    s.row(kLoopStart);
    s.row(kMaterial, {{1, 2}, {13, scene_power}});
    s.row(kEndFrame);
    s.row(kSection);
    s.row(kMaterial, {{1, 1}, {13, prep_power}});
    s.row(kReturn);
    s.row(0);
    return FreshMasterImage({}, s.bytes());
  }
  // Fetches the render context anew on every call, so after a reload has replaced the context this
  // reads the new one.
  static float Power(int m) { return Render().materials[size_t(m)].Power; }
  static std::unique_ptr<gpu::Device> MakeDevice() { return std::make_unique<gpu::Device>(); }
};

TEST_F(PlayReloadEngineTest, SceneEditsKeepThePreparationsAndTheirEditsRunThemAgain) {
  const std::vector<uint8_t> first = Sheet(10, 20);
  LoadSheetBytes(first);
  RunFrame();  // the preparations' frame
  ShowClockStateRef().show_running = true;
  ASSERT_EQ(Power(1), 10);
  ASSERT_EQ(Power(2), 20);
  // Marks no row sets: they survive only while the context does.
  Render().materials[1].Power = -1;
  Render().materials[3].Power = 77;

  const std::vector<uint8_t> second = Sheet(10, 25);
  EXPECT_EQ(ReloadShowSheet(first, second, MakeDevice), ReloadKind::Scenes);
  RunFrame();
  EXPECT_EQ(Power(2), 25) << "the edited scene runs on the next frame";
  EXPECT_EQ(Power(1), -1) << "the preparations did not run again";
  EXPECT_EQ(Power(3), 77);

  const std::vector<uint8_t> third = Sheet(11, 25);
  // No frame is run between this reload and the checks below, so the values seen there were set by
  // the reload itself.
  EXPECT_EQ(ReloadShowSheet(second, third, MakeDevice), ReloadKind::Preparations);
  EXPECT_EQ(Power(1), 11) << "the preparations ran at once";
  EXPECT_EQ(Power(2), 25) << "and the frame they are in";
  EXPECT_EQ(Power(3), 0) << "on a fresh render context";
  EXPECT_TRUE(ShowRunning());
  Render().materials[1].Power = -1;
  RunFrame();
  // The mark would turn back into 11 if this frame began at the top of the sheet instead of the
  // loop start.
  EXPECT_EQ(Power(1), -1) << "later frames start at the loop start again";
}

// Orders 0, 1, 2 over patterns of 4, 2 and 4 rows, one channel.
XmModule ThreeOrderSong(uint16_t speed, uint16_t tempo) {
  XmModule m;
  m.channels = 1;
  m.speed = speed;
  m.tempo = tempo;
  m.orders = {0, 1, 0};
  m.patterns = {XmPattern{.rows = 4, .packed = PackCells(std::vector<XmCell>(4))},
                XmPattern{.rows = 2, .packed = PackCells(std::vector<XmCell>(2))}};
  return m;
}

TEST(PlaySongTest, OrderStartFramesFollowTheSongsFirstPass) {
  // Speed 6 at tempo 125: 882 frames a tick, 5292 a row.
  auto song = test::LoadFixture(ThreeOrderSong(6, 125));
  ASSERT_TRUE(song);
  // A tick lasts 2.5 / tempo seconds, at 44100 frames a second 44100 * 2.5 / 125 = 882, and a row
  // is speed ticks: 6 * 882 = 5292. Order 1 starts after the 4 rows of pattern 0, order 2 after 2
  // more.
  EXPECT_EQ(OrderStartFrames(*song), (std::vector<int64_t>{0, 4 * 5292, 6 * 5292}));
  // Speed 3 at tempo 150: 735 frames a tick, 2205 a row.
  auto faster = test::LoadFixture(ThreeOrderSong(3, 150));
  ASSERT_TRUE(faster);
  EXPECT_EQ(OrderStartFrames(*faster), (std::vector<int64_t>{0, 4 * 2205, 6 * 2205}));
}

TEST(PlaySongTest, LeftAndRightGoToTheNeighbouringOrderStarts) {
  // Order 3 is never reached; order 2 is reached before order 1.
  const std::vector<int64_t> starts{0, 300, 100, -1};
  struct Case { int64_t frame; std::optional<int64_t> previous, next; };
  // Going back leads to the start before the one now playing, not to the current order's own
  // start: from 150, inside the order that began at 100, it gives 0. Within the first order it
  // gives that order's start. Going forward takes the nearest start strictly after the frame, so
  // from 100 it is 300, and after the last there is none.
  const Case cases[] = {
      {0, 0, 100}, {50, 0, 100}, {100, 0, 300}, {150, 0, 300},
      {300, 100, std::nullopt}, {9999, 100, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PreviousOrderStart(starts, c.frame), c.previous) << "from " << c.frame;
    EXPECT_EQ(NextOrderStart(starts, c.frame), c.next) << "from " << c.frame;
  }
  EXPECT_EQ(PreviousOrderStart(std::vector<int64_t>{-1}, 10), std::nullopt);
  EXPECT_EQ(NextOrderStart(std::vector<int64_t>{}, 10), std::nullopt);
}

// A looped ramp played from the first row, so every frame of the output is
// told apart from its neighbours.
XmModule RampSong() {
  XmModule m = test::PatternSong({{test::kC4, 1, 0, 0, 0}, {}, {}, {}}, 1, 6, {});
  std::vector<int8_t> ramp;
  // Steps of 3 from -100 to 98 make 67 values. The loop covers them all, so the note keeps
  // sounding for as long as the test listens.
  for (int i = -100; i < 100; i += 3) ramp.push_back(int8_t(i));
  XmSample s;
  s.data = Delta8(ramp);
  s.loop_length = uint32_t(ramp.size());
  s.type = 1;
  m.instruments = {test::Instrument(s)};
  return m;
}

TEST(PlaySongTest, SeekPlaybackSoundsAsThoughPlayedFromTheStart) {
  std::unique_ptr<Song> song = test::LoadFixture(RampSong());
  ASSERT_TRUE(song);
  constexpr int64_t kSeek = 12345, kHeard = 3000;
  SongState reference(*song);
  // The reference renders the skipped part as well, 12345 + 3000 frames with two values per frame.
  std::vector<int16_t> expected(size_t(kSeek + kHeard) * 2);
  render(reference, expected);

  SetPlayerSong(std::move(song));
  auto owned = std::make_unique<VirtualAudioDevice>();
  // Playback takes ownership of the device, so a plain pointer is kept to move its clock and read
  // what it recorded.
  VirtualAudioDevice* device = owned.get();
  // With no playback thread, audio is produced when the test calls for it, which keeps the frame
  // counts exact.
  ASSERT_TRUE(StartPlaybackOn(std::move(owned), /*run_thread=*/false));
  ASSERT_TRUE(SeekPlayback(kSeek));
  EXPECT_EQ(HeardFrame(), kSeek);
  device->set_position_frames(kHeard);
  ServicePlayback();
  // The device counts from its own start, so the song position is the seek target plus the
  // device's position: 12345 + 3000 = 15345.
  EXPECT_EQ(HeardFrame(), kSeek + kHeard);
  // The skipped frames must not reach the device; they are worked through silently to bring the
  // song's state to the seek point.
  ASSERT_EQ(device->recorded().size(), size_t(kHeard) * 2);
  EXPECT_TRUE(std::equal(device->recorded().begin(), device->recorded().end(),
                         expected.begin() + kSeek * 2));

  // The position is handed back by the pause itself, and HeardFrame reads 0 afterwards, so a
  // caller that wants to resume has to keep the returned value.
  EXPECT_EQ(PausePlayback(), kSeek + kHeard);
  EXPECT_FALSE(SongIsPlaying());
  EXPECT_EQ(HeardFrame(), 0);
  ASSERT_TRUE(SeekPlayback(kSeek + kHeard)) << "resumes on the device it paused";
  EXPECT_EQ(HeardFrame(), kSeek + kHeard);
  FreeSong();
  EXPECT_FALSE(SeekPlayback(0)) << "no song";
}

TEST(PlayOptionsTest, ParsesAndRefusesBadValues) {
  auto parse = [](std::vector<std::string> args, PlayOptions* o, std::string* error) {
    // The program name takes slot 0, as in a real argument list, so parsing starts at the option
    // after it.
    args.insert(args.begin(), "play");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return ParsePlayOptions(int(argv.size()), argv.data(), o, error);
  };
  PlayOptions o;
  std::string error;
  ASSERT_TRUE(parse({"--show", "a.mgs", "--module", "m.xm", "--seek", "12.5"}, &o, &error)) << error;
  EXPECT_EQ(o.show, "a.mgs");
  EXPECT_EQ(o.module, "m.xm");
  EXPECT_EQ(o.seek_seconds, 12.5);
  // Besides values out of range, these cover a number with trailing text, options without their
  // value and an unknown option. The text nan needs a check of its own kind: it reads as a number,
  // and comparisons such as x < 0 or x > limit are both false for it.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--seek", "-1"}, {"--seek", "3601"}, {"--seek", "nan"}, {"--seek", "5s"},
           {"--seek"}, {"--show"}, {"--loop"}}) {
    PlayOptions unused;
    EXPECT_FALSE(parse(bad, &unused, &error)) << bad[0];
    EXPECT_FALSE(error.empty());
  }
}

// Polls until the watcher reports a change or the time is up.
bool ChangeSeen(FileWatcher& watcher, std::chrono::milliseconds within) {
  // The steady clock keeps the wait right if the system time is changed. Expecting no change costs
  // the full time given, so those calls use 300 ms, while an expected change gets up to 5 seconds
  // and returns as soon as it is seen.
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < deadline) {
    if (watcher.changed()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(PlayWatcherTest, SeesWritesInPlaceAndReplacementsByRenameOnce) {
  test::ScratchDir dir;
  test::ScratchDir::Write("show.mgs", "Header\n");
  FileWatcher watcher("show.mgs");
  // The file's state when the watcher is made is the baseline and does not count as a change.
  EXPECT_FALSE(watcher.changed());

  test::ScratchDir::Write("show.mgs", "Header\nEndFrame\n");
  EXPECT_TRUE(ChangeSeen(watcher, std::chrono::seconds(5))) << "written in place";
  EXPECT_FALSE(ChangeSeen(watcher, std::chrono::milliseconds(300))) << "one report per change";

  test::ScratchDir::Write("other.mgs", "Header\n");
  EXPECT_FALSE(ChangeSeen(watcher, std::chrono::milliseconds(300))) << "another file";

  test::ScratchDir::Write("show.mgs.new", "Header\nLoopStart\n");
  // Many editors save this way. The name now belongs to a different file, so a watcher tied to the
  // original file, and not to the name, would miss it.
  ASSERT_EQ(std::rename("show.mgs.new", "show.mgs"), 0);
  EXPECT_TRUE(ChangeSeen(watcher, std::chrono::seconds(5))) << "replaced by a rename";
}

}  // namespace
}  // namespace mg
