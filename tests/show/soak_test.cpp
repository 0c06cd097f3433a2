// The embedded show captured from start to end three times in one process:
// what one capture leaves behind must neither change the next one's frames
// or music nor pile up in memory. The captures run under --strict (no
// message box, no problem with the show's inputs), and a frame a second is
// looked at (none is black or flat), and every frame of the first 10 seconds
// and of 10 seconds around each scene change (none stays black or flat for
// more than half a second). Takes minutes (label soak).
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "kit/capture.h"
#include "shell/shell.h"
#include "support/gpu_fixture.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// What one capture leaves behind, read once it has returned: the bytes the
// allocator has handed out and not had back (exact), and the resident set
// from /proc/self/statm (its second field, in pages), which also counts
// what the GL driver maps for itself. The allocator's free pages are handed
// back first, but only whole free pages can be: the few MB that stay
// allocated between captures lie scattered over the pages the last one
// used, so the resident set moves by tens of MB from one capture to the
// next with the allocated bytes flat (seen: +45 MB after the third of
// three whole shows; +35 MB after one short capture, given back by the
// next). So the allocated bytes are held flat and the resident set only to
// a gross bound; the test keeps every thread's allocations in one pool so
// that what is free can be handed back at all.
struct MemoryUse {
  long resident = 0;
  long allocated = 0;
};

MemoryUse MemoryInUse() {
  malloc_trim(0);
  const struct mallinfo2 info = mallinfo2();
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  EXPECT_TRUE(statm) << "cannot read /proc/self/statm";
  return {resident * sysconf(_SC_PAGESIZE), long(info.uordblks + info.hblkhd)};
}

// FNV-1a over 64-bit words: a picture's or a file's fingerprint.
template <typename Bytes>
uint64_t Fingerprint(const Bytes& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word = 0;
    for (size_t b = 0; b < 8; ++b) word |= uint64_t(uint8_t(bytes[i + b])) << (8 * b);
    hash = (hash ^ word) * 0x100000001b3ull;
  }
  for (; i < bytes.size(); ++i) hash = (hash ^ uint8_t(bytes[i])) * 0x100000001b3ull;
  return hash;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Mean and spread of a frame's luma, from every 7th pixel.
struct Look {
  double mean = 0, spread = 0;
};

Look LookAt(const std::vector<uint8_t>& rgba) {
  double sum = 0, sum2 = 0;
  size_t n = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4 * 7) {
    const double luma = 0.299 * rgba[i] + 0.587 * rgba[i + 1] + 0.114 * rgba[i + 2];
    sum += luma;
    sum2 += luma * luma;
    ++n;
  }
  if (n == 0) return {};
  const double mean = sum / double(n);
  return {mean, std::sqrt(std::max(0.0, sum2 / double(n) - mean * mean))};
}

// The show's scene changes, in frames: its scenes start on these orders of
// the music, 230.4 frames a 32-row order at 125 BPM and speed 6.
constexpr int kSceneStartOrders[] = {0, 4, 8, 12, 16, 20, 26, 34, 40};
constexpr double kFramesPerOrder = 230.4;

// The first 10 seconds and 10 seconds around each scene change.
bool NearASceneChange(int64_t frame) {
  for (const int order : kSceneStartOrders) {
    const double change = order * kFramesPerOrder;
    const double from = order == 0 ? 0 : change - 300, to = order == 0 ? 600 : change + 300;
    if (double(frame) >= from && double(frame) < to) return true;
  }
  return false;
}

// The longest run of black or flat frames seen near the scene changes: a
// flash or a fade may hold one for a moment, not for half a second. A
// frame outside the windows ends the run: the windows are not consecutive.
struct BlankRuns {
  int64_t current = 0, longest = 0, longest_end = -1;
  void Gap() { current = 0; }
  void See(int64_t frame, const Look& look) {
    const bool blank = look.mean <= 8.0 || look.spread <= 3.0;
    current = blank ? current + 1 : 0;
    if (current > longest) {
      longest = current;
      longest_end = frame;
    }
  }
};

struct CaptureRun {
  std::vector<uint64_t> frames;  // hash of frame k at index k
  size_t wav_bytes = 0;
  uint64_t wav_hash = 0;
  MemoryUse memory;
  int status = -1;
};

TEST(SoakTest, ThreeWholeShowCapturesGiveTheSameFramesAndMusicInFlatMemory) {
  // One allocation pool for every thread, set before the first thread starts.
  ASSERT_EQ(mallopt(M_ARENA_MAX, 1), 1);
  mg::test::ScratchDir dir;
  CaptureRun runs[3];
  BlankRuns near_changes;
  int64_t frames_near_changes = 0;
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    mg::ResetProcessState();
    CaptureRun& run = runs[r];
    mg::CaptureOptions options;
    options.quiet = true;
    options.strict = true;
    options.wav = "run" + std::to_string(r) + ".wav";
    options.on_frame = [&](int64_t frame, const mg::Image& image) {
      // Every frame, in order, from 0.
      EXPECT_EQ(frame, int64_t(run.frames.size()));
      run.frames.push_back(Fingerprint(image.rgba));
      if (r != 0) return;
      const bool near = NearASceneChange(frame);
      if (!near) near_changes.Gap();
      if (!near && frame % 60 != 0) return;
      const Look look = LookAt(image.rgba);
      if (frame % 60 == 0) {
        EXPECT_GT(look.mean, 8.0) << "frame " << frame << " is black";
        EXPECT_GT(look.spread, 3.0) << "frame " << frame << " is flat";
      }
      if (near) {
        near_changes.See(frame, look);
        ++frames_near_changes;
      }
    };
    run.status = mg::RunCapture(options);
    if (run.status == 4) MG_GPU_UNAVAILABLE("the capture found no OpenGL 3.3 context");
    ASSERT_EQ(run.status, 0) << "3: a message box or an input problem under --strict";
    run.memory = MemoryInUse();
    const std::string wav = ReadAll(options.wav);
    run.wav_bytes = wav.size();
    run.wav_hash = Fingerprint(wav);
    std::fprintf(stderr, "soak: run %d: %zu frames, resident %.1f MB, allocated %.1f MB\n", r,
                 run.frames.size(), run.memory.resident / 1048576.0,
                 run.memory.allocated / 1048576.0);
  }
  mg::ResetProcessState();

  const CaptureRun& first = runs[0];
  // Every frame of the first 10 seconds and of the 10 around each of the
  // eight scene changes was looked at; none of them stays black or flat.
  EXPECT_EQ(frames_near_changes, 600 + 8 * 600);
  EXPECT_LE(near_changes.longest, 30) << near_changes.longest
                                      << " black or flat frames in a row, ending at frame "
                                      << near_changes.longest_end;
  // The show ran to its own end, order 43, row 33 of the music: 169.08 s,
  // frame 10144.8 (the frame on which the end is heard, give or take one).
  EXPECT_GE(first.frames.size(), 10144u);
  EXPECT_LE(first.frames.size(), 10146u);
  // It moves: a capture of one repeated picture would prove nothing.
  EXPECT_GT(std::set<uint64_t>(first.frames.begin(), first.frames.end()).size(), 1000u);
  // The music as heard, 735 stereo frames of 16 bits per show frame after a
  // 44-byte header.
  EXPECT_EQ(first.wav_bytes, 44 + first.frames.size() * 735 * 4);
  for (int r = 1; r < 3; ++r) {
    SCOPED_TRACE(r);
    const CaptureRun& run = runs[r];
    ASSERT_EQ(run.frames.size(), first.frames.size());
    for (size_t k = 0; k < run.frames.size(); ++k)
      if (run.frames[k] != first.frames[k]) {
        ADD_FAILURE() << "frame " << k << " differs from the first run's";
        break;
      }
    EXPECT_EQ(run.wav_bytes, first.wav_bytes);
    EXPECT_EQ(run.wav_hash, first.wav_hash) << "the music differs from the first run's";
    // Nothing the captures allocate piles up (a megabyte a run at most)...
    EXPECT_LE(run.memory.allocated - first.memory.allocated, long(r) << 20)
        << "allocated " << run.memory.allocated << " bytes after run " << r << ", "
        << first.memory.allocated << " after the first";
    // ...and the resident set, which also holds what the driver maps for
    // itself, does not grow by a show's worth of pictures (its 1024 x 768
    // render targets) a run.
    EXPECT_LE(run.memory.resident - first.memory.resident, long(r) * (64l << 20))
        << "resident " << run.memory.resident << " bytes after run " << r << ", "
        << first.memory.resident << " after the first";
  }
}

}  // namespace
