// The embedded show from its first frame to its end, headless, under
// --strict: no message box and no problem with its inputs, and no frame of
// one frame a second black or flat.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_bytes.h"
#include "platform/picture_file.h"
#include "support/scratch_dir.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

struct Look {
  double mean = 0;      // 0..255 over the three channels
  double spread = 0;    // standard deviation of the luma
};

Look LookAt(const Picture& p) {
  double sum = 0, sum2 = 0;
  size_t n = 0;
  for (size_t i = 0; i < p.argb.size(); i += 7) {
    const uint32_t c = p.argb[i];
    const double luma = 0.299 * double(c >> 16 & 0xFF) + 0.587 * double(c >> 8 & 0xFF) + 0.114 * double(c & 0xFF);
    sum += luma;
    sum2 += luma * luma;
    ++n;
  }
  const double mean = sum / double(n);
  return {mean, std::sqrt(std::max(0.0, sum2 / double(n) - mean * mean))};
}

TEST(EmbeddedShowRun, WholeShowRunsUnderStrictWithNoBlackOrFlatFrame) {
  test::ScratchDir dir;
  const std::string command =
      std::string(MG_BINARY_DIR "/mossglade-kit capture --strict --quiet --every 60 --out frames") +
      " 2>capture.log";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "see capture.log: a message box, a notice, or no GPU";
  std::vector<fs::path> frames;
  for (const auto& entry : fs::directory_iterator("frames")) frames.push_back(entry.path());
  std::sort(frames.begin(), frames.end());
  // The show lasts 169.08 s: frames 0, 60, ..., 10140.
  EXPECT_EQ(frames.size(), 170u);
  for (const fs::path& frame : frames) {
    SCOPED_TRACE(frame.filename().string());
    std::vector<uint8_t> png;
    std::string reason;
    Picture picture;
    ASSERT_TRUE(ReadFileBytes(frame.string(), 1 << 24, OverCap::Refuse, &png, &reason)) << reason;
    ASSERT_TRUE(DecodePicture(png, &picture, &reason)) << reason;
    const Look look = LookAt(picture);
    EXPECT_GT(look.mean, 8.0) << "black";
    EXPECT_GT(look.spread, 3.0) << "flat";
  }
}

}  // namespace
}  // namespace mg
