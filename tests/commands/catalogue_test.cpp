#include <gtest/gtest.h>

#include "commands/catalogue.h"
#include "sheet/interpreter.h"

namespace mg {
namespace {

TEST(Catalogue, NamesLookUpTheirTypesAndUnnamedTypesHaveNone) {
  EXPECT_EQ(CommandTypeByName("CallSection"), 31);
  EXPECT_EQ(CommandTypeByName("SetDepthWrite"), 197);
  EXPECT_EQ(CommandTypeByName("EndOfSheet"), 0);
  EXPECT_EQ(CommandTypeByName("callsection"), std::nullopt);
  EXPECT_EQ(CommandTypeByName(""), std::nullopt);
  for (int type = 187; type <= 192; ++type) {
    EXPECT_TRUE(kCatalogue[type].name.empty());
    EXPECT_EQ(kCatalogue[type].handler, nullptr);
  }
}

TEST(Catalogue, RegisteredTableFollowsTheCatalogue) {
  ResetInterpreter();
  RegisterCommands();
  EXPECT_EQ(Interpreter().type_count, 198);
  // Rows that never do anything have no handler; the flow commands do.
  for (int type : {0, 1}) EXPECT_EQ(Interpreter().table[type].handler, nullptr);
  for (int type : {2, 31, 32, 33, 82, 83, 127}) EXPECT_NE(Interpreter().table[type].handler, nullptr);
  EXPECT_EQ(Interpreter().table[15].kind, CommandKind::Modifier);
  EXPECT_EQ(Interpreter().table[82].kind, CommandKind::Control);
  EXPECT_EQ(Interpreter().table[127].kind, CommandKind::Primary);
  ResetInterpreter();
}

// A Primary or Modifier row without a handler would be skipped silently;
// every one has its handler. Control rows without one are those that do
// nothing by design (EndOfSheet, Header and the unnamed 187..192).
TEST(Catalogue, EveryPrimaryAndModifierHasItsHandler) {
  for (const CommandInfo& info : kCatalogue) {
    SCOPED_TRACE(info.type);
    if (info.kind != CommandKind::Control) {
      EXPECT_NE(info.handler, nullptr) << info.name;
    } else if (!info.handler) {
      EXPECT_TRUE(info.type <= 1 || (info.type >= 187 && info.type <= 192)) << info.name;
    }
  }
}

}  // namespace
}  // namespace mg
