/*
 * Checks the summary of a module in two ways: directly, by parsing InfoModule and formatting what
 * SummariseSong returns, and through the module command, run inside the test process. RunKit plays
 * the shell's part and returns the status and both output streams. The tests use these to hold the
 * command to its conventions: results on stdout, notes and errors on stderr, status 0 for success
 * and 1 or 2 for failure. The command reads real files, which the fixture writes to a directory
 * made for each test and removed after it.
 */
#include "module/module_info.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/module_command.h"
#include "module/xm_load.h"
#include "platform/resources.h"
#include "module/xm_writer.h"

namespace mg {
namespace {


// Two stored patterns, an order naming a third that the file lacks, and one
// instrument with a sample with data and one without.
XmModule InfoModule() {
  XmModule m;
  m.title = "Info test";
  m.channels = 2;
  // The highest entry is 2, so the song has three patterns although two are stored; the summary
  // gives both numbers.
  m.orders = {0, 1, 2, 1};
  m.restart = 1;
  m.flags = 0;
  m.speed = 3;
  m.tempo = 140;
  m.patterns = {
      XmPattern{.rows = 2, .packed = PackCells({{.note = 1, .instrument = 1, .effect = 3, .parameter = 0x10},
                                                {.parameter = 0x37},  // arpeggio: effect 0 counts
                                                {.note = 2},           // effect 0, parameter 0: none
                                                {.effect = 0xA}})},
      XmPattern{.rows = 1, .packed = PackCells({{.effect = 0x14}, {.effect = 3, .parameter = 1}})},
  };
  XmInstrument in;
  in.samples = {{.data = {1, 2, 3}}, {.data = {}}};
  m.instruments = {in, XmInstrument{}};
  return m;
}

TEST(ModuleInfo, OneLinePerField) {
  LoadSongResult r = ParseXm(WriteXm(InfoModule()).bytes);
  ASSERT_TRUE(r.ok()) << r.error;
  // Effects are counted once per stored pattern, not per order: pattern 1 is in the orders twice,
  // yet its effect 0x14, shown as K, counts 1. Effect 3 occurs once in each pattern, hence 2.
  EXPECT_EQ(FormatModuleInfo(SummariseSong(*r.song)),
            "Title: Info test\n"
            "Channels: 2\n"
            "Orders: 4\n"
            "Patterns: 3 (2 in the file)\n"
            "Instruments: 2\n"
            "Samples: 2 (1 with data)\n"
            "Restart: 1\n"
            "Speed: 3\n"
            "Tempo: 140\n"
            "Frequency table: Amiga\n"
            "Effects used: 0 (1), 3 (2), A (1), K (1)\n");
}

TEST(ModuleInfo, EffectNamesFollowTheTrackerLetters) {
  struct Case {
    int effect;
    const char* name;
  };
  // Digits up to 9, then letters from 10: 33 is 23 past A, so X. The letters end with Z at 35, and
  // larger values show as a number.
  for (const Case& c : {Case{0, "0"}, Case{9, "9"}, Case{10, "A"}, Case{20, "K"}, Case{33, "X"},
                        Case{35, "Z"}, Case{36, "#36"}, Case{255, "#255"}})
    EXPECT_EQ(EffectName(c.effect), c.name) << c.effect;
}

// Runs `mossglade-kit module ARGS...`, capturing both streams.
struct KitRun {
  int status;
  std::string out, err;
};
KitRun RunKit(std::vector<std::string> args) {
  args.insert(args.begin(), "module");
  // The pointers lead into the strings of args, so args must stay unchanged until the command
  // returns. The inserted "module" takes the place of the program name in argv[0].
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = RunModuleCommand(int(argv.size()), argv.data());
  // Fetching the text also ends the capture. Gtest allows one capture per stream at a time, so
  // both must be fetched before the next run.
  KitRun run{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
  ClearResourceOverrides();
  return run;
}

class ModuleCommand : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::path path = dir_ / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the command opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return path;
  }
  void SetUp() override {
    // A directory of its own: another checkout may run the same test at once.
    std::string pattern = (std::filesystem::temp_directory_path() / "mg_module_command_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the string needs a writable buffer and
    // holds the real name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(ModuleCommand, InfoPrintsTheSummary) {
  std::string path = Write("info.xm", WriteXm(InfoModule()).bytes).string();
  KitRun run = RunKit({"info", path});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The leading newline makes the match begin at the start of a line.
  EXPECT_NE(run.out.find("\nPatterns: 3 (2 in the file)\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nEffects used: 0 (1), 3 (2), A (1), K (1)\n"), std::string::npos) << run.out;

  // A clamped value loads, with a note on stderr.
  XmModule slow = InfoModule();
  slow.tempo = 0;
  path = Write("slow.xm", WriteXm(slow).bytes).string();
  run = RunKit({"info", path});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "module: " + path + ": tempo 0 clamped to 32\n");
  EXPECT_NE(run.out.find("\nTempo: 32\n"), std::string::npos) << run.out;
}

TEST_F(ModuleCommand, FailuresAndUsage) {
  XmModule wide = InfoModule();
  wide.channels = 64;
  std::string bad = Write("wide.xm", WriteXm(wide).bytes).string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_starts;
  };
  // Status 1 is for a file that cannot be read; a rejected file or a wrong command line gives 2.
  // The size limit is 64 x 1024 x 1024 bytes, and reading has to stop there, since waiting for the
  // end of /dev/zero would hang the test.
  const Case cases[] = {
      {{"info", bad}, 2, "module: " + bad + ": 64 channels, at most 32\n"},
      {{"info", (dir_ / "absent.xm").string()}, 1, (dir_ / "absent.xm").string() + ": cannot read"},
      {{"info", "/dev/zero"}, 2, "module: /dev/zero: larger than 67108864 bytes"},  // never ends
      {{"info"}, 2, "mossglade-kit module info: no input file"},
      {{"info", bad, bad}, 2, "mossglade-kit module info: more than one input file"},
      {{"info", "--loud", bad}, 2, "mossglade-kit module info: unknown option '--loud'"},
      {{"play", bad}, 2, "mossglade-kit module: unknown command 'play'"},
      {{}, 2, "mossglade-kit module: no command"},
  };
  for (const Case& c : cases) {
    KitRun run = RunKit(c.args);
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(run.status, c.status);
    // rfind from position 0 can match only at the start, so this is a prefix test; more text may
    // follow the expected part.
    EXPECT_EQ(run.err.rfind(c.err_starts, 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
  }

  // Help lists only the commands that exist.
  KitRun help = RunKit({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("info"), std::string::npos);
  EXPECT_NE(help.out.find("render"), std::string::npos);
  // Asking for help succeeds without an input file, where a bare "info" fails with status 2.
  KitRun info_help = RunKit({"info", "--help"});
  EXPECT_EQ(info_help.status, 0);
  EXPECT_EQ(info_help.out.rfind("usage: mossglade-kit module info IN.xm\n", 0), 0u);
}

}  // namespace
}  // namespace mg
