// A stand-in for ffmpeg on PATH, so the capture's video path runs where
// ffmpeg is not installed: it writes the byte count of its input (as `wc -c`
// prints it) to its output file, the last argument after "file:", and
// appends that file's name to $MG_FAKE_ENCODER_LOG when set. With
// $MG_FAKE_ENCODER_FAIL set it copies its input to the file and exits 1.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace mg::test {

// Writes `dir`/ffmpeg; returns `dir` for PATH.
inline std::string WriteFakeEncoder(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const std::filesystem::path script = dir / "ffmpeg";
  std::ofstream(script) << "#!/bin/sh\n"
                           "for arg; do out=$arg; done\n"
                           "out=${out#file:}\n"
                           "[ -n \"$MG_FAKE_ENCODER_LOG\" ] && echo \"$out\" >> \"$MG_FAKE_ENCODER_LOG\"\n"
                           "if [ -n \"$MG_FAKE_ENCODER_FAIL\" ]; then cat > \"$out\"; exit 1; fi\n"
                           "exec wc -c > \"$out\"\n";
  chmod(script.c_str(), 0755);
  return dir.string();
}

// Bytes of one frame on the pipe: 1024 x 768 RGBA.
constexpr long long kVideoFrameBytes = 1024LL * 768 * 4;

}  // namespace mg::test
