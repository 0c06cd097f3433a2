#include "kit/capture.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <vector>

#include "effects/font.h"
#include "kit/exit_status.h"
#include "kit/image_io.h"
#include "kit/kit_messages.h"
#include "kit/png_queue.h"
#include "kit/show_inputs.h"
#include "kit/song_render.h"
#include "kit/video_pipe.h"
#include "module/mixer.h"
#include "module/module_player.h"
#include "module/pattern_engine.h"
#include "module/xm_load.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/gpu/gl_backend.h"
#include "platform/gpu/gl_context.h"
#include "platform/resources.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "shell/shell.h"

namespace mg {

namespace {

constexpr const char* kUsage =
    "usage: mossglade-kit capture [options]\n"
    "\n"
    "Renders the show offline, headless, at 60 frames per second of show time:\n"
    "frame k is rendered at show time k / 60 s. Stops at --to or when the show\n"
    "ends. Two identical captures give identical frames and music. A show whose\n"
    "song never reaches its end (or that has no song) runs until --to or a signal.\n"
    "\n"
    "  --show FILE           show sheet (.mgs text or binary) instead of the embedded one\n"
    "  --sound FILE          sound sheet (.mgs text or binary)\n"
    "  --module FILE         XM module\n"
    "  --font FILE           font bitmap (a 5-byte header and 512 x 512 1-bit\n"
    "                        pixels: 32773 or 32774 bytes)\n"
    "  --from SECONDS        first frame to write (earlier frames still run)\n"
    "  --to SECONDS          stop before this show time\n"
    "  --every K             write every K-th frame (default 1)\n"
    "  --out DIR             write DIR/frame_NNNNNN.png (N = frame number)\n"
    "  --contact-sheet FILE  write one PNG grid of thumbnails of the written frames\n"
    "  --video FILE          pipe the written frames to ffmpeg (needs ffmpeg on PATH)\n"
    "  --wav FILE            write the music as heard from the first written frame\n"
    "                        to the end, 735 audio frames per show frame, as a\n"
    "                        44100 Hz 16-bit stereo WAV (silent when no song plays)\n"
    "  --frame-times FILE    write how long each frame from --from on took to render\n"
    "                        (its commands and the GPU's work, readback excluded;\n"
    "                        every frame, not only those --every writes) as CSV:\n"
    "                        a header line 'frame,show_seconds,render_ms', then one\n"
    "                        line per frame, e.g. '930,15.500000,41.237'\n"
    "  --strict              exit with status 3 if any message box was shown or\n"
    "                        any input reported a problem (a file that did not\n"
    "                        load, a module refused, clamped or cut short)\n"
    "  --quiet               no progress line\n"
    "\n"
    "Each output file is written under a temporary name beside it and takes its\n"
    "name only when complete (the video once ffmpeg has finished without error):\n"
    "a capture that fails leaves none of them behind. An output that names an\n"
    "input or another output is refused.\n"
    "\n"
    "SIGINT (Ctrl-C) or SIGTERM stops the capture after the frame being rendered;\n"
    "the outputs are completed with the frames so far. A second signal ends the\n"
    "kit at once, leaving no unfinished video.\n"
    "\n"
    "Exit status: 0 done, 1 output could not be written, 2 bad arguments or\n"
    "input (also --from past the show's end), 3 problems under --strict, 4 no\n"
    "OpenGL 3.3 context, 130 stopped by SIGINT, 143 stopped by SIGTERM.\n";

constexpr int kThumbnailFactor = 8;
constexpr uint64_t kAudioFramesPerTick = kAudioRate / 60;  // 735
constexpr size_t kMaxThumbnails = 120;

constexpr double kMaxCaptureSeconds = 1e9;

bool ParseNumber(const char* text, double* out) {
  char* end = nullptr;
  *out = std::strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(*out);
}

// Creates the directory and any missing parents.
bool MakeDirectory(const std::string& path, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (!ec && std::filesystem::is_directory(path, ec)) return true;
  *error = ec ? ec.message() : "not a directory";
  return false;
}

std::string FramePath(const std::string& dir, int64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame));
  return dir + "/" + name;
}

class Progress {
 public:
  Progress(bool enabled, int64_t first, std::optional<int64_t> end)
      : enabled_(enabled), tty_(isatty(STDERR_FILENO)), first_(first), end_(end),
        start_(Clock::now()) {}
  void update(int64_t frame, bool last) {
    if (!enabled_) return;
    const auto now = Clock::now();
    // A terminal gets one line rewritten twice a second; a log a line every
    // ten seconds.
    const auto every = tty_ ? std::chrono::milliseconds(500) : std::chrono::milliseconds(10000);
    if (!last && now - shown_ < every) return;
    shown_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const int64_t done = frame + 1;
    const double fps = seconds > 0 ? done / seconds : 0;
    char left[32] = "?";
    if (end_ && fps > 0) std::snprintf(left, sizeof left, "%.0f s", double(*end_ - done) / fps);
    std::fprintf(stderr, "%scapture: frame %lld%s, %.1f frames/s, time left %s%s",
                 tty_ ? "\r" : "", static_cast<long long>(done),
                 end_ ? (" of " + std::to_string(*end_)).c_str() : "", fps,
                 end_ ? left : "until the show ends", last || !tty_ ? "\n" : "   ");
    std::fflush(stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool tty_;
  int64_t first_;
  std::optional<int64_t> end_;
  Clock::time_point start_, shown_{};
};

// Frames first..end-1 of the capture as heard: from the recording, or
// silence of that length when no song plays.
bool WriteCaptureWav(const std::string& path, const VirtualAudioDevice* audio, int64_t first,
                     int64_t end) {
  const size_t begin = size_t(std::max<int64_t>(first, 0)) * kAudioFramesPerTick * 2;
  const size_t stop = size_t(std::max<int64_t>(end, 0)) * kAudioFramesPerTick * 2;
  std::vector<int16_t> silence;
  std::span<const int16_t> samples;
  if (audio) {
    const std::vector<int16_t>& recorded = audio->recorded();
    const size_t b = std::min(begin, recorded.size());
    const size_t e = std::max(b, std::min(stop, recorded.size()));
    samples = std::span<const int16_t>(recorded).subspan(b, e - b);
  } else {
    std::fputs("mossglade-kit: no song plays; the WAV is silent\n", stderr);
    silence.assign(stop > begin ? stop - begin : 0, 0);
    samples = silence;
  }
  OutputFile output(path);
  std::string error;
  if (WriteWav(output.write_path(), samples) && output.commit(&error)) return true;
  std::fprintf(stderr, "mossglade-kit: cannot write %s\n", path.c_str());
  return false;
}

// A PNG through a temporary, like every other output.
bool WritePngOutput(const std::string& path, const Image& image) {
  OutputFile output(path);
  std::string error;
  return WritePng(output.write_path(), image) && output.commit(&error);
}

// Each timed frame: its number and how long it took.
struct FrameTime {
  int64_t frame;
  double milliseconds;
};

std::string FrameTimesCsv(const std::vector<FrameTime>& times) {
  std::string csv = "frame,show_seconds,render_ms\n";
  char line[96];
  for (const FrameTime& t : times) {
    std::snprintf(line, sizeof line, "%lld,%.6f,%.3f\n", static_cast<long long>(t.frame),
                  double(t.frame) / 60, t.milliseconds);
    csv += line;
  }
  return csv;
}

// An output that is an input, or two outputs that are one file, would
// overwrite what the capture reads or lose one of them; refused before
// anything runs. (A device such as /dev/null is never the same file.)
bool OutputsClash(const CaptureOptions& o) {
  struct Named {
    const char* option;
    const std::string& path;
  };
  const Named outputs[] = {{"--video", o.video}, {"--wav", o.wav},
                           {"--contact-sheet", o.contact_sheet}, {"--frame-times", o.frame_times}};
  const Named inputs[] = {{"--show", o.show}, {"--sound", o.sound}, {"--module", o.module},
                          {"--font", o.font}};
  for (size_t i = 0; i < std::size(outputs); ++i) {
    const Named& out = outputs[i];
    if (out.path.empty()) continue;
    for (const Named& in : inputs)
      if (!in.path.empty() && SameFile(out.path, in.path)) {
        std::fprintf(stderr, "mossglade-kit: %s %s is the input %s %s\n", out.option,
                     out.path.c_str(), in.option, in.path.c_str());
        return true;
      }
    for (size_t j = i + 1; j < std::size(outputs); ++j)
      if (!outputs[j].path.empty() && SameFile(out.path, outputs[j].path)) {
        std::fprintf(stderr, "mossglade-kit: %s %s and %s %s are the same file\n", out.option,
                     out.path.c_str(), outputs[j].option, outputs[j].path.c_str());
        return true;
      }
  }
  return false;
}

// The signal that asked the capture to stop, 0 while none did.
volatile sig_atomic_t g_stop_signal = 0;
// The encoder at work and the temporary it writes, for a second signal.
volatile sig_atomic_t g_encoder_pid = 0;
char g_encoder_temporary[4096];

void OnStopSignal(int signal) {
  if (g_stop_signal == 0) {
    g_stop_signal = signal;
    return;
  }
  // A second signal ends the kit at once, and the unfinished video with it.
  if (g_encoder_pid > 0 && kill(-pid_t(g_encoder_pid), SIGKILL) != 0)
    kill(pid_t(g_encoder_pid), SIGKILL);
  if (g_encoder_temporary[0] != '\0') unlink(g_encoder_temporary);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

// Tells the signal handler about the encoder (null: none at work).
void SetEncoderForSignals(const VideoPipe* video) {
  g_encoder_pid = 0;
  g_encoder_temporary[0] = '\0';
  if (!video || !video->is_open()) return;
  const std::string& temporary = video->temporary();
  if (temporary.size() < sizeof g_encoder_temporary)
    std::memcpy(g_encoder_temporary, temporary.c_str(), temporary.size() + 1);
  g_encoder_pid = video->pid();
}

// SIGINT and SIGTERM stop the frame loop instead of the process while this
// lives; a second one ends the kit at once.
class StopSignals {
 public:
  StopSignals() {
    g_stop_signal = 0;
    SetEncoderForSignals(nullptr);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previous_int_);
    sigaction(SIGTERM, &action, &previous_term_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &previous_int_, nullptr);
    sigaction(SIGTERM, &previous_term_, nullptr);
    SetEncoderForSignals(nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction previous_int_ {};
  struct sigaction previous_term_ {};
};

// The font resource is read at fixed offsets; anything of another size is
// not one (a picture, a module, an empty file).
bool IsFontSized(size_t bytes) {
  return bytes == size_t(kFontResourceBytes) || bytes == size_t(kFontResourceBytes - 1);
}

// What the loader says about the given module, as notices: it is refused, or
// values were clamped, or samples are cut short by the file's end. The show
// passes over all of these quietly; --strict must not.
void ReportModuleProblems(const std::string& path) {
  const LoadSongResult loaded = ParseXm(FindResource(kModuleResource));
  if (!loaded.ok()) {
    ReportNotice(path + ": not loaded, the show runs silent: " + loaded.error, "module");
    return;
  }
  for (const std::string& note : loaded.notes) ReportNotice(path + ": " + note, "module");
}

// Walks the song's positions without mixing: true when the show's end
// position comes within its first pass through the order table (or within a
// bound on ticks, for songs that loop inside it).
bool SongReachesTheEnd(const Song& song) {
  constexpr int kMaxTicks = 1 << 20;  // hours of song at any tempo
  Mixer mixer;
  PatternEngine engine(song, mixer, int(kAudioRate));
  for (int t = 0; t < kMaxTicks; ++t) {
    if (ShowIsOver(engine.order(), engine.row())) return true;
    if (t > 0 && engine.wrap_pending()) return false;
    engine.tick();
  }
  return false;
}

// Thumbnails of the written frames, at most 2 x kMaxThumbnails at a time:
// when full, every other one is dropped and only every stride-th written
// frame is kept from then on. The sheet picks evenly from what is kept.
class ThumbnailKeeper {
 public:
  bool wants_next() const { return seen_ % stride_ == 0; }
  // Call once per written frame; `frame` is read only when wants_next().
  void add(const Image& frame) {
    if (wants_next()) {
      if (kept_.size() == 2 * kMaxThumbnails) {
        // From 1: a vector moved onto itself is left empty.
        for (size_t i = 1; i < kMaxThumbnails; ++i) kept_[i] = std::move(kept_[2 * i]);
        kept_.resize(kMaxThumbnails);
        stride_ *= 2;
      }
      if (seen_ % stride_ == 0) kept_.push_back(Downscale(frame, kThumbnailFactor));
    }
    ++seen_;
  }
  std::vector<Image> choose() {
    std::vector<Image> chosen;
    const size_t n = kept_.size();
    const size_t count = std::min(n, kMaxThumbnails);
    for (size_t i = 0; i < count; ++i) chosen.push_back(std::move(kept_[i * n / count]));
    return chosen;
  }

 private:
  std::vector<Image> kept_;
  size_t stride_ = 1;
  size_t seen_ = 0;
};

}  // namespace

bool ParseCaptureOptions(int argc, char** argv, CaptureOptions* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const char** out) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    const char* v = nullptr;
    double number = 0;
    if (arg == "--strict") o->strict = true;
    else if (arg == "--quiet") o->quiet = true;
    else if (arg == "--show" || arg == "--sound" || arg == "--module" || arg == "--font" ||
             arg == "--out" || arg == "--contact-sheet" || arg == "--video" || arg == "--wav" ||
             arg == "--frame-times") {
      if (!value(&v)) return false;
      std::string& target = arg == "--show" ? o->show : arg == "--sound" ? o->sound
                          : arg == "--module" ? o->module : arg == "--font" ? o->font
                          : arg == "--out" ? o->out_dir : arg == "--contact-sheet" ? o->contact_sheet
                          : arg == "--video" ? o->video : arg == "--wav" ? o->wav
                          : o->frame_times;
      target = v;
    } else if (arg == "--from" || arg == "--to") {
      if (!value(&v)) return false;
      // Beyond a billion seconds the frame number would not fit its type.
      if (!ParseNumber(v, &number) || number < 0 || number > kMaxCaptureSeconds) {
        *error = arg + " needs a number of seconds from 0 to 1000000000, got '" + v + "'";
        return false;
      }
      if (arg == "--from") o->from_seconds = number;
      else o->to_seconds = number;
    } else if (arg == "--every") {
      if (!value(&v)) return false;
      if (!ParseNumber(v, &number) || number < 1 || number != std::floor(number) || number > 1e6) {
        *error = std::string("--every needs a whole number from 1 to 1000000, got '") + v + "'";
        return false;
      }
      o->every = int(number);
    } else {
      *error = "unknown option '" + arg + "'";
      return false;
    }
  }
  if (o->to_seconds && *o->to_seconds < o->from_seconds) {
    *error = "--to is before --from";
    return false;
  }
  // The frame numbers as RunCapture takes them.
  if (o->to_seconds && std::ceil(*o->to_seconds * 60 - 1e-9) <= std::ceil(o->from_seconds * 60 - 1e-9) &&
      (!o->video.empty() || !o->contact_sheet.empty())) {
    *error = std::string("--from and --to leave no frame for ") +
             (o->video.empty() ? "--contact-sheet" : "--video");
    return false;
  }
  return true;
}

int RunCapture(const CaptureOptions& o) {
  StopSignals stop_signals;
  if (o.out_dir.empty() && o.contact_sheet.empty() && o.video.empty() && o.wav.empty() &&
      o.frame_times.empty() && !o.on_frame)
    std::fputs("mossglade-kit: nothing to write (give --out, --contact-sheet, --video, --wav or "
               "--frame-times); rendering anyway\n", stderr);
  if (OutputsClash(o)) return kExitBadInput;
  // A regular file of the wrong size is refused before it is read (an empty
  // one included); what was read is checked again below.
  auto refuse_font = [&](uintmax_t bytes) {
    std::fprintf(stderr,
                 "mossglade-kit: %s is not a font bitmap: %ju bytes, where a font has %d or %d "
                 "(a %d-byte header and %d bytes of 512 x 512 1-bit pixels)\n",
                 o.font.c_str(), bytes, kFontResourceBytes - 1, kFontResourceBytes,
                 kFontHeaderBytes, kFontBitmapBytes);
    return kExitBadInput;
  };
  std::error_code font_ec;
  if (!o.font.empty() && std::filesystem::is_regular_file(o.font, font_ec)) {
    const uintmax_t bytes = std::filesystem::file_size(o.font, font_ec);
    if (!font_ec && !IsFontSized(size_t(bytes))) return refuse_font(bytes);
  }
  // The files given stand in for the embedded ones for this capture only: a
  // later one in the same process starts from the embedded show again.
  struct InstalledInputs {
    bool any;
    ~InstalledInputs() {
      if (any) ClearResourceOverrides();
    }
  } installed{!o.show.empty() || !o.sound.empty() || !o.module.empty() || !o.font.empty()};
  if (int status = InstallShowInputs({o.show, o.sound, o.module, o.font})) return status;
  if (!o.font.empty() && !IsFontSized(FindResource(kFontResource).size()))
    return refuse_font(FindResource(kFontResource).size());
  std::string dir_error;
  if (!o.out_dir.empty() && !MakeDirectory(o.out_dir, &dir_error)) {
    std::fprintf(stderr, "mossglade-kit: cannot create directory %s: %s\n", o.out_dir.c_str(),
                 dir_error.c_str());
    return 1;
  }
  // Abandoned (ffmpeg stopped, its file removed) on every return that does
  // not finish it.
  VideoPipe video;
  if (!o.video.empty()) {
    std::string error;
    if (!video.open(o.video, 1024, 768, 60.0 / o.every, &error)) {
      std::fprintf(stderr, "mossglade-kit: %s\n", error.c_str());
      return 1;
    }
    SetEncoderForSignals(&video);
  }

  KitMessageSink messages;
  MessageSink* previous_sink = SetMessageSink(&messages);
  VirtualClock clock;
  Clock* previous_clock = SetClock(&clock);
  if (!o.module.empty()) ReportModuleProblems(o.module);

  std::string error;
  auto context = gpu::GlContext::CreateHeadless(&error);
  if (!context) {
    std::fprintf(stderr, "mossglade-kit: no OpenGL 3.3 context: %s\n", error.c_str());
    SetClock(previous_clock);
    SetMessageSink(previous_sink);
    return 4;
  }
  int status = 0;
  int64_t stopped_after = -1;  // the last frame run, for the stop message
  bool any_frame = false;      // a frame in range was run: the outputs have something
  // The song plays on a virtual device that the capture's clock moves,
  // refilled in lock-step from this loop rather than by the output thread:
  // the thread's wake-ups follow the scheduler, so what it had refilled when
  // the device passed, and the position the show's end reads, could differ
  // from run to run.
  auto audio_device = std::make_unique<VirtualAudioDevice>();
  VirtualAudioDevice* audio_raw = audio_device.get();
  if (StartShow(std::make_unique<gpu::Device>(gpu::MakeGlBackend(*context)),
                MusicOutput{std::move(audio_device), /*run_thread=*/false})) {
    // No song (or a refused ring): nothing to move.
    VirtualAudioDevice* audio = SongIsPlaying() ? audio_raw : nullptr;
    auto move_audio_to = [&](int64_t tick) {
      if (!audio) return;
      audio->set_position_frames(uint64_t(tick) * kAudioFramesPerTick);
      ServicePlayback();
    };
    const int64_t first = int64_t(std::ceil(o.from_seconds * 60 - 1e-9));
    std::optional<int64_t> end;
    if (o.to_seconds) end = int64_t(std::ceil(*o.to_seconds * 60 - 1e-9));
    if (!end) {
      const Song* song = PlayerSong();
      if (!audio || !song)
        std::fputs("mossglade-kit: no song plays, so the show has no end in sight: capturing "
                   "until --to or a signal (Ctrl-C)\n", stderr);
      else if (!SongReachesTheEnd(*song))
        std::fputs("mossglade-kit: the song never reaches the show's end, so the show has no "
                   "end in sight: capturing until --to or a signal (Ctrl-C)\n", stderr);
    }
    Progress progress(!o.quiet, first, end);
    ThumbnailKeeper thumbnails;
    std::vector<FrameTime> frame_times;
    bool show_over = false;
    PngQueue pngs;
    Image frame{1024, 768, {}};
    int64_t k = 0;
    for (; !end || k < *end; ++k) {
      if (g_stop_signal) break;
      clock.set_ticks(k);
      move_audio_to(k);
      if (ShowIsOver(SongOrder(), SongRow())) {
        show_over = true;
        break;
      }
      const bool timed = !o.frame_times.empty() && k >= first;
      const auto started = std::chrono::steady_clock::now();
      RunFrame();
      if (timed) {
        RenderDevice().Finish();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - started;
        frame_times.push_back({k, took.count()});
      }
      if (k >= first) any_frame = true;
      if (k >= first && (k - first) % o.every == 0) {
        if (!RenderDevice().ReadSurface(gpu::Surface{}, frame.rgba)) {
          std::fputs("mossglade-kit: cannot read the back buffer\n", stderr);
          status = 1;
          break;
        }
        if (o.on_frame) o.on_frame(k, frame);
        if (!o.contact_sheet.empty()) thumbnails.add(frame);
        if (video.is_open() && !video.write(frame.rgba)) {
          std::fputs("mossglade-kit: ffmpeg stopped taking frames\n", stderr);
          status = 1;
          break;
        }
        if (!o.out_dir.empty()) pngs.submit(FramePath(o.out_dir, k), frame);
      }
      progress.update(k, false);
    }
    stopped_after = k - 1;
    std::string failed_png;
    if (!pngs.finish(&failed_png)) {
      std::fprintf(stderr, "mossglade-kit: cannot write %s\n", failed_png.c_str());
      status = 1;
    }
    progress.update(k - 1, true);
    if (show_over && k <= first && status == 0) {
      std::fprintf(stderr,
                   "mossglade-kit: the show ends at %.3f s (frame %lld), before --from %g s: "
                   "nothing written\n",
                   double(k) / 60, static_cast<long long>(k), o.from_seconds);
      status = kExitBadInput;
    }
    if (!any_frame && status == 0 &&
        !(o.wav.empty() && o.video.empty() && o.frame_times.empty() && o.contact_sheet.empty()))
      std::fputs("mossglade-kit: stopped before the first frame to write: nothing written\n",
                 stderr);
    // The music up to the show time of the frame after the last one run.
    move_audio_to(k);
    // The outputs hold the frames so far, of a capture that has not failed.
    if (!o.wav.empty() && any_frame && status == 0 && !WriteCaptureWav(o.wav, audio, first, k))
      status = 1;
    if (!o.frame_times.empty() && any_frame && status == 0 &&
        !WriteOutput(o.frame_times, FrameTimesCsv(frame_times), &error)) {
      std::fprintf(stderr, "mossglade-kit: %s\n", error.c_str());
      status = 1;
    }
    if (!o.contact_sheet.empty() && any_frame && status == 0) {
      // Long captures: an even choice of at most kMaxThumbnails.
      std::vector<Image> chosen = thumbnails.choose();
      if (chosen.empty() || !WritePngOutput(o.contact_sheet, ContactSheet(chosen, 10))) {
        std::fprintf(stderr, "mossglade-kit: cannot write %s%s\n", o.contact_sheet.c_str(),
                     chosen.empty() ? " (no frames were captured)" : "");
        status = 1;
      }
    }
    StopShow();
  } else {
    status = 4;
  }
  // A video of no frame, or of a capture that failed, is not kept.
  if (video.is_open() && any_frame && status == 0) {
    if (!video.finish(&error)) {
      std::fprintf(stderr, "mossglade-kit: %s\n", error.c_str());
      status = 1;
    }
  } else if (video.is_open()) {
    video.abandon();
  }
  SetEncoderForSignals(nullptr);
  context.reset();
  SetClock(previous_clock);
  SetMessageSink(previous_sink);
  messages.print_repeats();
  if (status == 0 && o.strict && messages.total() + messages.notices() > 0) status = 3;
  if (g_stop_signal) {
    std::fprintf(stderr, "mossglade-kit: stopped by %s after frame %lld\n",
                 g_stop_signal == SIGINT ? "SIGINT" : "SIGTERM",
                 static_cast<long long>(stopped_after));
    return 128 + g_stop_signal;
  }
  return status;
}

int RunCaptureCommand(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  CaptureOptions options;
  std::string error;
  if (!ParseCaptureOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "mossglade-kit capture: %s\n(see mossglade-kit capture --help)\n",
                 error.c_str());
    return 2;
  }
  return RunCapture(options);
}

}  // namespace mg
