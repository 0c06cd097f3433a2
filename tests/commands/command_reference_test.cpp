// docs/commands.md is the catalogue as the generator writes it, and the
// generator lists every type with its cells.
#include "commands/command_reference.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace mg {
namespace {

// The file is read in binary mode so that a changed line ending counts as a difference too.
// EXPECT_TRUE around the == keeps a mismatch from printing both whole documents, which EXPECT_EQ
// would do.
TEST(CommandReference, DocsHoldTheCurrentCatalogue) {
  std::ifstream in(MG_SOURCE_DIR "/docs/commands.md", std::ios::binary);
  ASSERT_TRUE(in) << "docs/commands.md is missing";
  const std::string committed{std::istreambuf_iterator<char>(in), {}};
  EXPECT_TRUE(committed == CommandReferenceMarkdown())
      << "docs/commands.md is out of date: run "
         "'mossglade-kit sheet commands --markdown > docs/commands.md'";
}

TEST(CommandReference, RowsGiveKindAndNamedCells) {
  const std::string doc = CommandReferenceMarkdown();
  EXPECT_NE(doc.find("| 6 | `ClearTarget` | Primary | 1 `red`, 2 `green`, 3 `blue`, 4 `alpha` |\n"),
            std::string::npos);
  // Numbered cells of one kind share an entry: cells 1 to 99 of type 34 are given as one range.
  EXPECT_NE(doc.find("| 34 | `SetAnimationRate` | Modifier | 1..99 `rate1`..`rate99` |\n"),
            std::string::npos);
  // A number with no name of its own still has its row, under TypeN.
  EXPECT_NE(doc.find("| 187 | `Type187` | Control | none |\n"), std::string::npos);
  EXPECT_NE(doc.find("| 0 | `EndOfSheet` |"), std::string::npos);
  EXPECT_NE(doc.find("| 197 | `SetDepthWrite` |"), std::string::npos);
}

}  // namespace
}  // namespace mg
