// A 200-second, 32-channel module, built with the test writer: rendered
// through our pattern engine and mixer in this process (CPU seconds per
// minute of audio), and, in one run, `mossglade-kit module render` against
// the `xmp` player rendering the same file to a WAV, both as whole processes
// timed by the user + system CPU their child processes used. The figure is
// kit_over_xmp, the kit's CPU over xmp's (xmp in its default interpolation),
// each the least of several alternating runs so that a busy machine
// disturbs it less. Without xmp that benchmark is skipped with a message.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "module/mixer.h"
#include "module/xm_load.h"
#include "module/xm_writer.h"

extern char** environ;

namespace {

using mg::XmCell;
using mg::XmInstrument;
using mg::XmModule;
using mg::XmPattern;
using mg::XmSample;
using mg::Delta8;
using mg::Delta16;
using mg::WriteXm;

constexpr int kChannels = 32;
constexpr int kRows = 64;
// Speed 6 at 125 BPM: 6 x 882 samples a row, 0.12 s; 26 patterns of 64 rows
// make 199.68 s.
constexpr int kOrders = 26;
constexpr int kDistinctPatterns = 4;
constexpr int kProcessRuns = 5;  // of each program, alternating

// A directory of this run's own, removed at exit; empty when none could be
// made.
struct Scratch {
  std::string dir;
  Scratch() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mg_module_bench.XXXXXX").string();
    if (mkdtemp(pattern.data())) dir = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};
const std::string& ScratchDir() {
  static const Scratch scratch;
  return scratch.dir;
}
std::string ModulePath() { return ScratchDir() + "/busy.xm"; }

XmSample Looped16(int length, int harmonics, bool ping_pong) {
  std::vector<int16_t> v(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) {
    double s = 0;
    for (int h = 1; h <= harmonics; ++h) s += std::sin(2 * M_PI * h * i / length) / h;
    v[size_t(i)] = int16_t(std::lround(9000 * s));
  }
  XmSample x;
  x.data = Delta16(v);
  x.loop_start = 0;
  x.loop_length = uint32_t(2 * length);  // bytes
  x.type = uint8_t(0x10 | (ping_pong ? 2 : 1));
  return x;
}

XmSample Looped8(int length) {
  std::vector<int8_t> v(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) v[size_t(i)] = int8_t((i * 200 / length) - 100);  // saw
  XmSample x;
  x.data = Delta8(v);
  x.loop_start = uint32_t(length / 4);
  x.loop_length = uint32_t(length - length / 4);
  x.type = 1;
  return x;
}

XmModule BusyModule() {
  XmModule m;
  m.title = "bench";
  m.channels = kChannels;
  m.speed = 6;
  m.tempo = 125;
  XmInstrument a, b, c, d;
  a.samples.push_back(Looped16(2048, 6, false));
  b.samples.push_back(Looped16(1024, 3, true));
  c.samples.push_back(Looped8(4000));
  d.samples.push_back(Looped16(512, 8, false));
  // One instrument with a volume envelope and sustain, so envelopes run too.
  b.volume.points = {{0, 64}, {8, 48}, {32, 40}, {64, 0}};
  b.volume.sustain = 2;
  b.volume.type = 3;  // on, sustain
  m.instruments = {a, b, c, d};
  for (int p = 0; p < kDistinctPatterns; ++p) {
    std::vector<XmCell> cells;
    for (int row = 0; row < kRows; ++row)
      for (int ch = 0; ch < kChannels; ++ch) {
        XmCell cell;
        cell.note = uint8_t(25 + (ch * 5 + row * 3 + p * 7) % 48);
        cell.instrument = uint8_t(1 + (ch + p) % 4);
        switch ((ch + row) % 6) {
          case 0: cell.effect = 0x0, cell.parameter = 0x37; break;  // arpeggio
          case 1: cell.effect = 0xA, cell.parameter = 0x02; break;  // volume slide down
          case 2: cell.volume = uint8_t(0x10 + (ch * 3 + row) % 0x41); break;  // set volume
          case 3: cell.effect = 0x3, cell.parameter = 0x20; break;  // tone portamento
          case 4: cell.volume = uint8_t(0xC0 | (ch % 16)); break;  // set panning
          default: break;
        }
        cells.push_back(cell);
      }
    m.patterns.push_back(XmPattern{.rows = kRows, .packed = PackCells(cells)});
  }
  m.orders.clear();
  for (int o = 0; o < kOrders; ++o) m.orders.push_back(uint8_t(o % kDistinctPatterns));
  return m;
}

const std::vector<uint8_t>& ModuleBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b = WriteXm(BusyModule()).bytes;
    std::ofstream(ModulePath(), std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                       std::streamsize(b.size()));
    return b;
  }();
  return bytes;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_OurRender(benchmark::State& state) {
  mg::LoadSongResult loaded = mg::ParseXm(ModuleBytes());
  if (!loaded.ok()) {
    state.SkipWithError(loaded.error.c_str());
    return;
  }
  std::vector<int16_t> out(size_t(mg::kMixRate) * 2);  // one second at a time
  double cpu = 0, audio = 0;
  for (auto _ : state) {
    const double t0 = ProcessCpuSeconds();
    mg::SongState song(*loaded.song);
    song.stop_at_wrap = true;
    size_t frames = 0;
    while (!song.wrapped) frames += mg::render(song, out);
    benchmark::DoNotOptimize(out.data());
    cpu += ProcessCpuSeconds() - t0;
    audio += double(frames) / mg::kMixRate;
  }
  state.counters["audio_s"] = audio / double(state.iterations());
  state.counters["cpu_s_per_audio_min"] = cpu / audio * 60;
}

// Runs a program with stdin from /dev/null and its output to `log`; its
// user + system CPU seconds, or a negative value when it cannot be run or
// fails.
double ChildCpuSeconds(std::vector<std::string> args, const std::string& log) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6 +
         double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
}

// The kit built beside this program.
std::string KitPath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? "mossglade-kit" : (self.parent_path() / "mossglade-kit").string();
}

bool XmpInstalled() {
  return ChildCpuSeconds({"xmp", "--version"}, ScratchDir() + "/xmp-version.txt") >= 0;
}

void BM_KitVsXmp(benchmark::State& state) {
  ModuleBytes();
  if (ScratchDir().empty()) {
    state.SkipWithError("no scratch directory");
    return;
  }
  if (!XmpInstalled()) {
    state.SkipWithError("xmp is not installed (apt-get install xmp): the comparison was not made");
    return;
  }
  const std::string module = ModulePath(), log = ScratchDir() + "/child.log";
  const std::vector<std::string> kit = {KitPath(), "module", "render", module,
                                        "-o", ScratchDir() + "/kit.wav"};
  const std::vector<std::string> xmp = {"xmp", "--norc", "--nocmd", "-q",
                                        "-o", ScratchDir() + "/xmp.wav", module};
  double kit_best = 1e30, xmp_best = 1e30;
  for (auto _ : state) {
    for (int run = 0; run < kProcessRuns; ++run) {
      const double k = ChildCpuSeconds(kit, log);
      if (k < 0) {
        state.SkipWithError(("the kit failed: " + kit[0] + " (its output: " + log + ")").c_str());
        return;
      }
      const double x = ChildCpuSeconds(xmp, log);
      if (x < 0) {
        state.SkipWithError("xmp failed on the module");
        return;
      }
      kit_best = std::min(kit_best, k);
      xmp_best = std::min(xmp_best, x);
    }
  }
  // Both must have rendered the whole song: the WAVs' data lengths.
  auto audio_seconds = [](const std::string& path) {
    std::ifstream wav(path, std::ios::binary | std::ios::ate);
    return (double(wav.tellg()) - 44) / 4 / 44100;
  };
  state.counters["kit_audio_s"] = audio_seconds(ScratchDir() + "/kit.wav");
  state.counters["xmp_audio_s"] = audio_seconds(ScratchDir() + "/xmp.wav");
  state.counters["kit_cpu_s"] = kit_best;
  state.counters["xmp_cpu_s"] = xmp_best;
  state.counters["kit_over_xmp"] = kit_best / xmp_best;
}

BENCHMARK(BM_OurRender)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KitVsXmp)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
