// `mossglade-kit capture`: runs the player's start-up headless with a
// virtual clock and renders frame k at show time k / 60 s, writing PNG
// frames, a contact sheet and a video.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kit/image_io.h"

namespace mg {

struct CaptureOptions {
  std::string show, sound, module, font;  // files in place of the embedded ones
  double from_seconds = 0;
  std::optional<double> to_seconds;  // none: until the show ends
  int every = 1;
  std::string out_dir;
  std::string contact_sheet;
  std::string video;
  std::string wav;  // the music as heard, in step with the frames
  std::string frame_times;  // CSV: each frame's render time
  // Called with each written frame and its number (tests hash them).
  std::function<void(int64_t frame, const Image& image)> on_frame;
  bool strict = false;
  bool quiet = false;  // no progress line
};

// Parses the arguments after "capture"; false with *error set on bad usage.
bool ParseCaptureOptions(int argc, char** argv, CaptureOptions* options, std::string* error);

// Exit status: 0 done, 1 output could not be written, 2 bad input, 3 a
// message was shown under --strict, 4 no GPU context, 128 + N stopped by
// signal N. Can run again in the same process after ResetProcessState();
// the input files it installed are taken away again when it returns.
int RunCapture(const CaptureOptions& options);

// argv[0] is "capture".
int RunCaptureCommand(int argc, char** argv);

}  // namespace mg
