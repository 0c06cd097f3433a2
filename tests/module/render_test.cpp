// Whole testdata songs through the player, for the durations in
// testdata/xm/README.md: the "pass" column, one plain pass of the order
// table, rows x speed x floor(44100 x 2.5 / BPM) frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "module/mixer.h"
#include "module/xm_load.h"

namespace mg {
namespace {

const std::filesystem::path kTestdata = MG_XM_TESTDATA_DIR;

std::unique_ptr<Song> LoadTestdata(const char* name) {
  std::ifstream in(kTestdata / name, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LoadSongResult r = ParseXm(bytes);
  EXPECT_TRUE(r.ok()) << name << ": " << r.error;
  return std::move(r.song);
}

bool HaveTestdata() {
  if (std::filesystem::is_directory(kTestdata)) return true;
  if (std::getenv("CI")) ADD_FAILURE() << "XM test files missing: " << kTestdata;
  return false;
}

TEST(SongRender, OnePassLastsTheSongsRowsAtItsSpeedAndTempo) {
  if (!HaveTestdata()) GTEST_SKIP() << "no " << kTestdata;
  struct Case { const char* file; int rows, speed, samples_per_tick; };
  constexpr Case kCases[] = {
      {"porta-linkmem.xm", 48, 6, 1378},           // 80 BPM
      {"ft2_kxx.xm", 3 * 28, 2, 2901},             // 38 BPM, three orders
      {"ft2_note_off_fade.xm", 58 + 30 + 30, 2, 3445},
      {"arpeggioclamp.xm", 2, 5, 3445},
      {"patloop-various.xm", 3 + 4 + 4 + 4 + 4 + 5 + 5 + 3, 6, 882},  // jumps ignored
      {"bidi_sync.xm", 256, 6, 882},               // the 256-row maximum
      {"lxx_after_loop.xm", 6 * 64, 6, 882},       // orders 5 4 0 1 2 3
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    auto song = LoadTestdata(c.file);
    ASSERT_TRUE(song);
    SongState state(*song);
    state.stop_at_wrap = true;
    const size_t expected = size_t(c.rows) * size_t(c.speed) * size_t(c.samples_per_tick);
    std::vector<int16_t> out(2 * (expected + 1000));
    EXPECT_EQ(render(state, out), expected);
    EXPECT_TRUE(state.wrapped);
  }
}

TEST(SongRender, TestdataSoundsWithoutClipping) {
  if (!HaveTestdata()) GTEST_SKIP() << "no " << kTestdata;
  for (const char* file : {"test.xm", "porta-linkmem.xm", "ft2_kxx.xm", "tremolovibrato.xm",
                           "off-porta.xm", "format_xm_pattrunc.xm"}) {
    SCOPED_TRACE(file);
    auto song = LoadTestdata(file);
    ASSERT_TRUE(song);
    SongState state(*song);
    std::vector<int16_t> out(2 * 3 * 44100);
    render(state, out);
    int loud = 0, clipped = 0;
    for (int16_t v : out) {
      if (std::abs(v) > 1000) ++loud;
      if (v == 32767 || v == -32768) ++clipped;
    }
    EXPECT_GT(loud, 44100 / 10);  // at least a tenth of a second of real signal
    EXPECT_EQ(clipped, 0);
  }
}

}  // namespace
}  // namespace mg
