// The data file (119) and the picture file (89) on a state-only device: what
// is read, what a file that does not load leaves (nothing changed, one
// notice), the file name taken from the row, and the picture decoder and
// resampler on their own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stb/stb_image_write.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "effects/file_commands.h"
#include "platform/picture_file.h"
#include "support/engine_fixture.h"
#include "support/scratch_dir.h"

namespace mg::test {
namespace {

constexpr int kLoadTextureFile = 89;
constexpr int kLoadDataFile = 119;

class FileCommandsTest : public EngineTest {
 protected:
  std::vector<std::string> NoticeTexts() const {
    std::vector<std::string> texts;
    for (const Message& m : sink_.notices) {
      EXPECT_EQ(m.caption, "file");
      texts.push_back(m.text);
    }
    return texts;
  }
  ScratchDir dir_;
};

std::string Pattern(size_t size, int step) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char((i * step) & 0xFF);
  return bytes;
}

TEST_F(FileCommandsTest, DataFileFillsAtMostTheBufferAndAShortOneLeavesTheRest) {
  // 12000 bytes: only the first 10000 fit.
  const std::string big = Pattern(12000, 7);
  ScratchDir::Write("big.bin", big);
  RunRow(kLoadDataFile, {}, "big.bin");
  const auto& buffer = DataBuffer().bytes;
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), big.substr(0, kDataBufferBytes));

  ScratchDir::Write("hi", std::string("hello"));
  RunRow(kLoadDataFile, {}, "hi");
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 5), "hello");
  EXPECT_EQ(std::string(buffer.begin() + 5, buffer.end()), big.substr(5, kDataBufferBytes - 5));
  EXPECT_TRUE(sink_.notices.empty());
  EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(FileCommandsTest, DataFileThatDoesNotLoadChangesNothingAndSaysSoOnce) {
  const std::string before = Pattern(kDataBufferBytes, 3);
  ScratchDir::Write("fill", before);
  ScratchDir::Write("empty", std::string());
  ASSERT_EQ(mkdir("adir", 0700), 0);
  ASSERT_EQ(mkfifo("pipe", 0600), 0);  // no writer: a blocking read would hang here
  RunRow(kLoadDataFile, {}, "fill");

  struct Case { const char* name; const char* notice; };
  const Case cases[] = {
      {"nofile", "cannot load nofile (no such file)"},
      {"empty", "cannot load empty (empty file)"},
      {"adir", "cannot load adir (a directory)"},
      {"pipe", "cannot load pipe (not a regular file)"},
      {"/dev/zero", "cannot load /dev/zero (not a regular file)"},  // endless
      {"", "cannot load (no file name)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.notices.clear();
    RunRow(kLoadDataFile, {}, c.name);
    EXPECT_EQ(NoticeTexts(), std::vector<std::string>{c.notice});
    const auto& buffer = DataBuffer().bytes;
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), before);
  }
  EXPECT_TRUE(sink_.messages.empty());  // never a box
}

TEST_F(FileCommandsTest, FileNameStopsAtThirtyTwoBytesEvenWithoutANul) {
  const std::string name32 = "abcdefghijklmnopqrstuvwxyz012345";
  ScratchDir::Write(name32, std::string("cut"));
  SheetBuilder sheet;
  sheet.row(kLoadDataFile, {}, name32);
  sheet.row(0);
  std::vector<uint8_t> bytes = sheet.bytes();
  bytes[kRowStride - 1] = 'X';  // the row's last byte: a 33rd character, no NUL
  LoadSheetBytes(bytes);
  ASSERT_EQ(RowText(0).size(), 33u);
  RunFrame();
  EXPECT_EQ(std::string(DataBuffer().bytes.begin(), DataBuffer().bytes.begin() + 3), "cut");
  EXPECT_TRUE(sink_.notices.empty());
  EXPECT_EQ(RowFileName(0), name32);
}

TEST_F(FileCommandsTest, PictureIntoASlotThatDoesNotExistIsNotEvenOpened) {
  // No such file either: a slot that is refused must not get as far as a notice.
  ASSERT_EQ(Render().texture_slots[100], nullptr);
  for (int slot : {-1, 256, 100, 32767}) {
    SCOPED_TRACE(slot);
    RunRow(kLoadTextureFile, {{1, slot}}, "none.png");
    EXPECT_TRUE(sink_.notices.empty());
  }
  RunRow(kLoadTextureFile, {{1, 5}}, "none.png");
  EXPECT_EQ(NoticeTexts(), std::vector<std::string>{"cannot load none.png (no such file)"});
}

TEST_F(FileCommandsTest, PictureFilesThatDoNotLoadSayWhy) {
  // A valid 4 x 4 PNG cut after its header: the header reads, the pixels do not.
  const std::vector<uint8_t> texels(4 * 4 * 4, 0x80);
  ASSERT_TRUE(stbi_write_png("good.png", 4, 4, 4, texels.data(), 16));
  Picture good;
  std::string reason;
  ASSERT_TRUE(ReadPictureFile("good.png", &good, &reason)) << reason;
  std::ifstream in("good.png", std::ios::binary);
  std::string png((std::istreambuf_iterator<char>(in)), {});
  ScratchDir::Write("cut.png", png.substr(0, 40));
  ScratchDir::Write("empty.png", std::string());
  ScratchDir::Write("anim.gif", std::string("GIF89a\x04\x00\x04\x00\x80\x00\x00", 13) + std::string(40, '\0'));
  // A JPEG whose first Huffman table claims 16 x 255 codes: more than the
  // decoder's table holds.
  ASSERT_TRUE(stbi_write_jpg("good.jpg", 4, 4, 4, texels.data(), 90));
  std::ifstream jin("good.jpg", std::ios::binary);
  std::string jpeg((std::istreambuf_iterator<char>(jin)), {});
  const size_t dht = jpeg.find("\xFF\xC4");
  ASSERT_NE(dht, std::string::npos);
  for (size_t i = 0; i < 16; ++i) jpeg[dht + 5 + i] = char(0xFF);  // marker, length, class/id, counts
  ScratchDir::Write("huff.jpg", jpeg);
  // Wider than the limit: refused from the header, before any decoding.
  const std::vector<uint8_t> wide(9000 * 4, 0xFF);
  ASSERT_TRUE(stbi_write_png("wide.png", 9000, 1, 4, wide.data(), 9000 * 4));

  struct Case { const char* name; const char* notice; bool prefix_only; };
  const Case cases[] = {
      {"nofile.png", "cannot load nofile.png (no such file)", false},
      {"empty.png", "cannot load empty.png (empty file)", false},
      {"anim.gif", "cannot load anim.gif (unsupported format)", false},
      {"wide.png", "cannot load wide.png (too large (9000 x 1))", false},
      {"cut.png", "cannot load cut.png (not a picture: ", true},
      {"huff.jpg", "cannot load huff.jpg (not a picture: bad JPEG Huffman table)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.notices.clear();
    RunRow(kLoadTextureFile, {{1, 5}}, c.name);
    const std::vector<std::string> texts = NoticeTexts();
    ASSERT_EQ(texts.size(), 1u);
    if (c.prefix_only)
      EXPECT_EQ(texts[0].rfind(c.notice, 0), 0u) << texts[0];
    else
      EXPECT_EQ(texts[0], c.notice);
  }
  EXPECT_TRUE(sink_.messages.empty());
}

TEST(PictureFile, DecodesEachFormatToArgbTopRowFirst) {
  ScratchDir dir;
  // 2 x 2: red, green / blue, white; the first row on top.
  const uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  const uint32_t expected[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  ASSERT_TRUE(stbi_write_png("p.png", 2, 2, 3, rgb, 6));
  ASSERT_TRUE(stbi_write_bmp("p.bmp", 2, 2, 3, rgb));
  ASSERT_TRUE(stbi_write_tga("p.tga", 2, 2, 3, rgb));
  for (const char* name : {"p.png", "p.bmp", "p.tga"}) {
    SCOPED_TRACE(name);
    Picture p;
    std::string reason;
    ASSERT_TRUE(ReadPictureFile(name, &p, &reason)) << reason;
    ASSERT_EQ(p.width, 2u);
    ASSERT_EQ(p.height, 2u);
    EXPECT_EQ(p.argb, std::vector<uint32_t>(std::begin(expected), std::end(expected)));
  }
  // The alpha of a picture that has one comes through.
  const uint8_t rgba[] = {10, 20, 30, 40};
  ASSERT_TRUE(stbi_write_png("a.png", 1, 1, 4, rgba, 4));
  Picture p;
  std::string reason;
  ASSERT_TRUE(ReadPictureFile("a.png", &p, &reason)) << reason;
  EXPECT_EQ(p.argb, std::vector<uint32_t>{0x280A141E});
}

TEST(PictureFile, ResamplesByBoxDownAndBilinearUp) {
  struct Case {
    const char* what;
    Picture in;
    uint32_t width, height;
    std::vector<uint32_t> out;
  };
  const Case cases[] = {
      // Four texels into one: every channel the mean (0 100 200 60 -> 90).
      {"2 x 2 to 1 x 1", {2, 2, {0x00000000, 0x64646464, 0xC8C8C8C8, 0x3C3C3C3C}}, 1, 1, {0x5A5A5A5A}},
      // Footprints of 1.5 pixels: (a + b / 2) / 1.5 and (b / 2 + c) / 1.5.
      {"3 to 2", {3, 1, {0x00000000, 0x00005A00, 0x0000FF00}}, 2, 1, {0x00001E00, 0x0000C800}},
      // Centres at -0.25, 0.25, 0.75, 1.25 source pixels, edges clamped:
      // 0, 0.25 * 255 = 63.75, 0.75 * 255 = 191.25, 255.
      {"1 x 2 to 1 x 4", {1, 2, {0xFF000000, 0xFFFF0000}}, 1, 4,
       {0xFF000000, 0xFF400000, 0xFFBF0000, 0xFFFF0000}},
      // One axis shrinks while the other grows.
      {"2 x 1 to 1 x 2", {2, 1, {0x000000FF, 0x00000001}}, 1, 2, {0x00000080, 0x00000080}},
      {"same size", {2, 1, {0x12345678, 0x9ABCDEF0}}, 2, 1, {0x12345678, 0x9ABCDEF0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Picture out = ResamplePicture(c.in, c.width, c.height);
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.height, c.height);
    EXPECT_EQ(out.argb, c.out);
  }
}

}  // namespace
}  // namespace mg::test
