// The kit's PNG writer and queue report every failed write: a full disk once
// gave exit 0 and empty frames.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "kit/image_io.h"
#include "kit/png_queue.h"

namespace mg {
namespace {

Image Noise(int width, int height) {
  Image image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  std::mt19937 random(7);
  for (uint8_t& byte : image.rgba) byte = uint8_t(random());
  return image;
}

TEST(KitPng, WriteFailuresAreReported) {
  const Image image = Noise(64, 64);
  EXPECT_FALSE(WritePng("/dev/full", image));
  EXPECT_FALSE(WritePng("/no/such/dir/frame.png", image));

  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("mg_kit_png_" + std::to_string(std::random_device{}()) + ".png");
  ASSERT_TRUE(WritePng(path.string(), image));
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(bytes.substr(bytes.size() - 8, 4), "IEND");
  // Noise does not compress: far more than the 1 KiB the file may grow to
  // here, so the write fails part way and the cut-short file is removed.
  ASSERT_GT(bytes.size(), 8192u);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ok = WritePng(path.string(), image);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(std::filesystem::exists(path));
  std::filesystem::remove(path);
}

TEST(KitPng, QueueSurfacesTheFailedFrame) {
  PngQueue queue(2);
  const std::string good = (std::filesystem::temp_directory_path() /
                            ("mg_kit_queue_" + std::to_string(std::random_device{}()) + ".png"))
                               .string();
  queue.submit(good, Noise(8, 8));
  queue.submit("/dev/full", Noise(8, 8));
  std::string failed;
  EXPECT_FALSE(queue.finish(&failed));
  EXPECT_EQ(failed, "/dev/full");
  EXPECT_TRUE(queue.failed());
  EXPECT_TRUE(std::filesystem::exists(good));
  std::filesystem::remove(good);

  PngQueue fine(1);
  fine.submit("/dev/null", Noise(8, 8));
  EXPECT_TRUE(fine.finish(&failed));
  EXPECT_FALSE(fine.failed());
}

}  // namespace
}  // namespace mg
