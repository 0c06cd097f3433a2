// A 200-second, 32-channel module, built with the test writer, rendered
// through our pattern engine and mixer; and, in the same run, the `xmp`
// player (when installed) rendering the same file to a WAV, timed by the CPU
// its child process used. Both report CPU seconds per minute of audio in
// cpu_s_per_audio_min (the CPU column of the xmp rows is this process's
// alone). Two xmp rows: its default interpolation, and linear like ours.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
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
const char* const kModulePath = "/tmp/mossglade_module_bench.xm";
const char* const kXmpWav = "/tmp/mossglade_module_bench_xmp.wav";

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
    std::ofstream(kModulePath, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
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

// Runs xmp on the module and returns its user + system CPU seconds, or a
// negative value when it cannot be run or fails.
double RunXmp(const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"xmp", "--norc", "--nocmd", "-q"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"-o", kXmpWav, kModulePath});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "xmp", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6 +
         double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
}

void XmpRender(benchmark::State& state, const std::vector<std::string>& extra) {
  ModuleBytes();
  double cpu = 0;
  for (auto _ : state) {
    const double c = RunXmp(extra);
    if (c < 0) {
      state.SkipWithError("xmp not installed or failed (apt-get install -y xmp)");
      return;
    }
    cpu += c;
  }
  // The WAV's data length gives the audio xmp rendered.
  std::ifstream wav(kXmpWav, std::ios::binary | std::ios::ate);
  const double bytes = double(wav.tellg()) - 44;
  const double audio = bytes / 4 / 44100;
  state.counters["audio_s"] = audio;
  state.counters["cpu_s_per_audio_min"] = audio > 0 ? cpu / double(state.iterations()) / audio * 60 : 0;
}

void BM_XmpRenderDefault(benchmark::State& state) { XmpRender(state, {}); }
void BM_XmpRenderLinear(benchmark::State& state) { XmpRender(state, {"-i", "linear"}); }

BENCHMARK(BM_OurRender)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XmpRenderDefault)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XmpRenderLinear)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
