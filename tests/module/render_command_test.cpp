// `mossglade-kit module render` end to end on small modules written here.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kit/module_command.h"
#include "platform/resources.h"
#include "song_fixture.h"

namespace mg {
namespace {

using test::Instrument;
using test::kC4;

struct KitRun {
  int status;
  std::string out, err;
};

KitRun RunRender(std::vector<std::string> args) {
  args.insert(args.begin(), {"module", "render"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = RunModuleCommand(int(argv.size()), argv.data());
  KitRun run{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
  ClearResourceOverrides();
  return run;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class RenderCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // A directory of its own: another checkout may run the same test at once.
    std::string pattern = (std::filesystem::temp_directory_path() / "mg_render_command_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Two rows at speed 6, 125 BPM: 2 x 6 x 882 = 10584 frames. Portamento
    // up (1) and set speed (F) are read and ignored.
    XmModule m = test::PatternSong({{kC4, 1, 0, 0x1, 0x10}, {0, 0, 0, 0xF, 0x03}}, 1, 6,
                                   {Instrument(test::FlatSample())});
    const std::vector<uint8_t> bytes = WriteXm(m).bytes;
    std::ofstream(dir_ / "two.xm", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string at(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(RenderCommand, OnePassWithPositions) {
  const KitRun run = RunRender({at("two.xm"), "-o", at("two.wav"), "--positions", at("two.csv")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(std::filesystem::file_size(at("two.wav")), 44u + 10584u * 4);
  EXPECT_EQ(ReadText(at("two.csv")), "seconds,order,row\n0.000000,0,0\n0.120000,0,1\n");
  const std::string ignored = "effects read and ignored: 1 (1 cells), F (1 cells)\n";
  ASSERT_NE(run.err.find(ignored), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(ignored), run.err.rfind(ignored));  // said once
}

TEST_F(RenderCommand, SecondsRunsPastTheWrap) {
  const KitRun run = RunRender({at("two.xm"), "-o", at("half.wav"), "--seconds", "0.5"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(std::filesystem::file_size(at("half.wav")), 44u + 22050u * 4);
}

TEST_F(RenderCommand, BadArgumentsAndInput) {
  XmModule wide;
  wide.channels = 64;
  const std::vector<uint8_t> bytes = WriteXm(wide).bytes;
  std::ofstream(dir_ / "wide.xm", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_starts;
  };
  const Case kCases[] = {
      {{at("two.xm")}, 2, "mossglade-kit module render: no output file"},
      {{"-o", at("x.wav")}, 2, "mossglade-kit module render: no input file"},
      {{at("two.xm"), "-o"}, 2, "mossglade-kit module render: -o needs a value"},
      {{at("two.xm"), "-o", at("x.wav"), "--seconds", "0"}, 2, "mossglade-kit module render: --seconds takes"},
      {{at("two.xm"), "-o", at("x.wav"), "--seconds", "2s"}, 2, "mossglade-kit module render: --seconds takes"},
      {{at("two.xm"), "-o", at("x.wav"), "--fast"}, 2, "mossglade-kit module render: unknown option '--fast'"},
      {{at("wide.xm"), "-o", at("x.wav")}, 2, "module: " + at("wide.xm") + ": 64 channels, at most 32"},
      {{at("absent.xm"), "-o", at("x.wav")}, 1, at("absent.xm") + ": cannot read"},
      {{at("two.xm"), "-o", at("no/such/dir/x.wav")}, 1, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.back());
    const KitRun run = RunRender(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err.find(c.err_starts), 0u) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(at("x.wav")));
  const KitRun help = RunRender({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: mossglade-kit module render IN.xm -o OUT.wav", 0), 0u);
}

// No run may lose a file: an output that is the input or the other output is
// refused before anything is written, and a failing output leaves neither
// behind (nor any temporary).
TEST_F(RenderCommand, NeverLosesAFileAndLeavesNoPartOutput) {
  const std::string original = ReadText(at("two.xm"));
  struct Case {
    std::vector<std::string> args;
    std::string err_starts;
  };
  const Case kCases[] = {
      {{at("two.xm"), "-o", at("two.xm")}, "mossglade-kit module render: -o " + at("two.xm") + " is the input"},
      {{at("two.xm"), "-o", (dir_ / "." / "two.xm").string()}, "mossglade-kit module render: -o "},
      {{at("two.xm"), "-o", at("a.wav"), "--positions", at("two.xm")}, "mossglade-kit module render: --positions "},
      {{at("two.xm"), "-o", at("a.wav"), "--positions", at("a.wav")},
       "mossglade-kit module render: --positions " + at("a.wav") + " is the -o file as well"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args[2]);
    const KitRun run = RunRender(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.find(c.err_starts), 0u) << run.err;
  }
  EXPECT_EQ(ReadText(at("two.xm")), original);
  // A new file named relative to the working directory and by its absolute
  // name is one file.
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  const KitRun relative = RunRender({at("two.xm"), "-o", "r.wav", "--positions", at("r.wav")});
  std::filesystem::current_path(cwd);
  EXPECT_EQ(relative.status, 2) << relative.err;
  // A link to the input is the input too.
  std::filesystem::create_symlink(at("two.xm"), at("link.wav"));
  EXPECT_EQ(RunRender({at("two.xm"), "-o", at("link.wav")}).status, 2);
  EXPECT_EQ(ReadText(at("two.xm")), original);

  // An unwritable CSV: the WAV, already rendered, must not remain.
  const KitRun full = RunRender({at("two.xm"), "-o", at("a.wav"), "--positions", "/dev/full"});
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("/dev/full: cannot write"), std::string::npos) << full.err;
  // An old output stays as it was when the new one cannot be written.
  std::ofstream(at("old.wav")) << "old";
  EXPECT_EQ(RunRender({at("two.xm"), "-o", at("old.wav"), "--positions", "/dev/full"}).status, 1);
  EXPECT_EQ(ReadText(at("old.wav")), "old");
  EXPECT_EQ(RunRender({at("two.xm"), "-o", "/dev/full"}).status, 1);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"link.wav", "old.wav", "two.xm"}));

  // A device is written to, not replaced by a regular file; both outputs
  // may go to /dev/null.
  EXPECT_EQ(RunRender({at("two.xm"), "-o", "/dev/null", "--positions", "/dev/null"}).status, 0);
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  // A regular file is replaced.
  ASSERT_EQ(RunRender({at("two.xm"), "-o", at("old.wav")}).status, 0);
  EXPECT_EQ(std::filesystem::file_size(at("old.wav")), 44u + 10584u * 4);
}

}  // namespace
}  // namespace mg
