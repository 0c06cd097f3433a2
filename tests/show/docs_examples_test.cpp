// The sheets the docs show: they assemble, and the authoring guide's worked
// scene draws the whole picture (sky in every corner, the ring in the
// middle), not only the middle square.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "commands/sheet_file.h"
#include "commands/text_form.h"
#include "platform/file_bytes.h"
#include "platform/picture_file.h"
#include "support/scratch_dir.h"

namespace mg {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every ``` block of a markdown file whose first line starts a sheet.
std::vector<std::string> SheetBlocks(const std::string& markdown) {
  std::vector<std::string> blocks;
  size_t pos = 0;
  while ((pos = markdown.find("```\n", pos)) != std::string::npos) {
    const size_t end = markdown.find("```", pos + 4);
    if (end == std::string::npos) break;
    std::string block = markdown.substr(pos + 4, end - pos - 4);
    if (block.find("Header\n") != std::string::npos) blocks.push_back(block);
    pos = end + 3;
  }
  return blocks;
}

TEST(DocsExamples, SheetsInTheDocsAssemble) {
  int sheets = 0;
  for (const char* doc : {"/docs/sheet-text-form.md", "/docs/authoring.md"})
    for (const std::string& block : SheetBlocks(ReadText(std::string(MG_SOURCE_DIR) + doc))) {
      AssembleResult r = AssembleSheet(block);
      EXPECT_TRUE(r.ok()) << doc << ": " << (r.error ? FormatTextFormError("block", *r.error) : "");
      ++sheets;
    }
  EXPECT_GE(sheets, 2);
  SheetFileResult worked = ReadSheetFile(MG_SOURCE_DIR "/docs/examples/worked_scene.mgs");
  EXPECT_TRUE(worked.ok()) << worked.error;
}

uint32_t At(const Picture& p, uint32_t x, uint32_t y) { return p.argb[size_t(y) * p.width + x] & 0xFFFFFF; }
int Red(uint32_t c) { return int(c >> 16 & 0xFF); }
int Blue(uint32_t c) { return int(c & 0xFF); }

TEST(DocsExamples, WorkedSceneDrawsTheWholePicture) {
  test::ScratchDir dir;  // the current directory while the test runs
  const std::string command = std::string(MG_BINARY_DIR "/mossglade-kit capture --quiet --show ") +
                              MG_SOURCE_DIR "/docs/examples/worked_scene.mgs --from 2 --to 2.01 --out frames"
                              " 2>/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  Picture frame;
  std::string reason;
  std::vector<uint8_t> png;
  ASSERT_TRUE(ReadFileBytes("frames/frame_000120.png", 1 << 24, OverCap::Refuse, &png, &reason)) << reason;
  ASSERT_TRUE(DecodePicture(png, &frame, &reason)) << reason;
  ASSERT_EQ(frame.width, 1024u);
  // the gradient: teal at the top, amber at the bottom, in both corners
  for (uint32_t x : {2u, 1021u}) {
    EXPECT_GT(Blue(At(frame, x, 2)), Red(At(frame, x, 2))) << x;
    EXPECT_GT(Red(At(frame, x, 765)), 200) << x;
    EXPECT_GT(Red(At(frame, x, 765)), Blue(At(frame, x, 765))) << x;
  }
  // the ring crosses the middle row: somewhere there the picture is green
  bool green = false;
  for (uint32_t x = 300; x < 724; ++x) {
    const uint32_t c = At(frame, x, 384);
    green |= int(c >> 8 & 0xFF) > Red(c) + 20 && int(c >> 8 & 0xFF) > Blue(c) + 20;
  }
  EXPECT_TRUE(green);
}

}  // namespace
}  // namespace mg
