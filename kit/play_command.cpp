/*
 * Runs a show in a window: options are parsed, the inputs installed, the window and OpenGL context
 * opened, and a pausable clock and a message sink put in place before the show starts. A loop then
 * handles keys, reloads the sheet if its file changed, and runs one idle pass unless paused.
 * Positions are handled as audio frames and converted to show ticks, so a seek moves music and
 * picture from the same number. While paused no idle pass runs, so code that changes the picture
 * draws a frame itself.
 */
#include "kit/play_command.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "commands/sheet_file.h"
#include "kit/exit_status.h"
#include "kit/kit_messages.h"
#include "kit/show_inputs.h"
#include "module/module_player.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/gpu/gl_backend.h"
#include "platform/gpu/gl_context.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "sheet/interpreter.h"
#include "shell/shell.h"
#include "shell/show_clock.h"

namespace mg {

namespace {

constexpr const char* kUsage =
    "usage: mossglade-kit play [options]\n"
    "\n"
    "Plays a show in a 1024 x 768 window, with its music, for the person writing\n"
    "it. When the show sheet's file changes (saved in place or replaced by a\n"
    "rename) it is reloaded between frames within a fraction of a second and the\n"
    "show time is kept. An edit to the scenes shows at once; an edit to the\n"
    "one-time preparations (the rows before LoopStart and the sections they call)\n"
    "rebuilds the textures and meshes and runs them again. A sheet that does not\n"
    "assemble is reported on stderr with its line, and the last good one plays on.\n"
    "The window title shows the show time.\n"
    "\n"
    "  --show FILE       show sheet (.mgs text or binary) to play and watch\n"
    "                    (default: the embedded show, not watched)\n"
    "  --sound FILE      sound sheet (.mgs text or binary), read once\n"
    "  --module FILE     XM module, read once\n"
    "  --seek SECONDS    start at this show time, the music with it (0 to 3600)\n"
    "\n"
    "Keys: space pauses and resumes (music and picture); left and right seek to\n"
    "the start of the previous or next order of the music, the show time with it\n"
    "(5 s without music); Escape or closing the window quits. At the show's end\n"
    "the picture holds, paused.\n"
    "\n"
    "Message boxes are written to stderr as \"caption: text\", each once.\n"
    "Exit status: 0 quit, 1 an input could not be read, 2 bad arguments or a\n"
    "sheet that does not assemble at start, 4 no window or OpenGL 3.3 context.\n";

constexpr double kMaxSeekSeconds = 3600;
// The show clock counts sixtieths of a second, so audio frame 44100 is tick 60.
constexpr double kFramesPerTick = double(kAudioRate) / 60;  // 735
constexpr double kSeekWithoutMusicSeconds = 5;

// The steady clock, stopped while the show is paused.
class PreviewClock final : public Clock {
 public:
  bool start() override {
    steady_.start();
    offset_ms_ = 0;
    paused_ = false;
    return true;
  }
  double elapsed_ms() override { return paused_ ? frozen_ms_ : steady_.elapsed_ms() - offset_ms_; }
  void pause() {
    if (paused_) return;
    // Read before paused_ is set, since from then on elapsed_ms() returns frozen_ms_ itself.
    frozen_ms_ = elapsed_ms();
    paused_ = true;
  }
  void resume() {
    if (!paused_) return;
    // Takes the paused stretch out of the reading: frozen at 5000 ms and resumed when the steady
    // clock says 8000, the offset becomes 3000 and time goes on from 5000.
    offset_ms_ = steady_.elapsed_ms() - frozen_ms_;
    paused_ = false;
  }

 private:
  SteadyClock steady_;
  double offset_ms_ = 0, frozen_ms_ = 0;
  bool paused_ = false;
};

// The show clock at `ticks` from now on; the next idle pass runs a frame.
void SetShowTicks(double ticks) {
  ShowClockState& c = ShowClockStateRef();
  const double now = ElapsedMilliseconds();
  c.clock_origin_ms = now;
  c.clock_base_ticks = ticks;
  c.show_clock = ticks;
  c.last_frame_ms = now - 2 * kTickMilliseconds;
}

// The playback loop and its keys. The window, context and clock are borrowed and must outlive it,
// and the show must already be started, because run() first asks whether a song is playing.
class Preview {
 public:
  Preview(Window& window, gpu::GlContext& context, PreviewClock& clock, std::string show_path)
      : window_(window), context_(context), clock_(clock), show_path_(std::move(show_path)) {}

  int run(double seek_seconds) {
    music_ = SongIsPlaying();
    if (const Song* song = PlayerSong(); song && music_) order_starts_ = OrderStartFrames(*song);
    sound_.assign(FindResource(kSoundSheetResource).begin(), FindResource(kSoundSheetResource).end());
    image_ = FreshMasterImage(sound_, FindResource(kShowSheetResource));
    if (!show_path_.empty()) watcher_ = std::make_unique<FileWatcher>(show_path_);
    // Comes after music_ is set, since seek_to_frame moves the music only when that is true.
    if (seek_seconds > 0) seek_to_frame(int64_t(std::llround(seek_seconds * kAudioRate)));

    for (;;) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT ||
            (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
          return kExitOk;
        if (e.type != SDL_KEYDOWN) continue;
        switch (e.key.keysym.sym) {
          case SDLK_ESCAPE: return kExitOk;
          case SDLK_SPACE:
            // Key repeat is ignored here so that holding space toggles once; held arrows do keep
            // seeking.
            if (!e.key.repeat) set_paused(!paused_);
            break;
          case SDLK_LEFT: seek(-1); break;
          case SDLK_RIGHT: seek(+1); break;
          default: break;
        }
      }
      if (watcher_ && watcher_->changed()) reload();
      if (paused_) {
        SleepMilliseconds(10);
      } else {
        const IdleOutcome outcome = IdlePass(nullptr);
        if (outcome == IdleOutcome::ShowOver) {
          std::fputs("mossglade-kit play: the show is over (left seeks back, Escape quits)\n",
                     stderr);
          // Pausing stops further idle passes, so the message is not printed on every turn of the
          // loop.
          set_paused(true);
        } else if (outcome == IdleOutcome::Waited) {
          SleepMilliseconds(0.5);
        }
      }
      update_title();
    }
  }

 private:
  // The position in audio frames. Paused music answers from paused_frame_, which a seek may have
  // moved since playback stopped; without music, tick 300 gives 300 * 735 = 220500.
  int64_t current_frame() const {
    if (!music_) return int64_t(ShowClock() * kFramesPerTick);
    return paused_ ? paused_frame_ : HeardFrame();
  }

  void set_paused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (paused) {
      clock_.pause();
      if (music_) {
        paused_frame_ = PausePlayback();
        // The picture holds where the music stopped.
        SetShowTicks(double(paused_frame_) / kFramesPerTick);
        RunFrame();
      }
    } else {
      clock_.resume();
      if (music_) {
        // Playback restarts from paused_frame_, not from where it stopped, so a seek made while
        // paused takes effect here.
        SeekPlayback(paused_frame_);
        SetShowTicks(double(paused_frame_) / kFramesPerTick);
      }
    }
  }

  void seek(int direction) {
    const int64_t frame = current_frame();
    std::optional<int64_t> target;
    if (music_) {
      // With orders starting at 0, 88200 and 176400, frame 100000 is in the second: left goes to
      // 0, not to 88200, and right to 176400.
      target = direction < 0 ? PreviousOrderStart(order_starts_, frame)
                             : NextOrderStart(order_starts_, frame);
    } else {
      // Five seconds are 220500 frames; left from 3 s (132300) would be negative and is held at 0.
      target = std::max<int64_t>(
          0, frame + direction * int64_t(kSeekWithoutMusicSeconds * kAudioRate));
    }
    if (target) seek_to_frame(*target);
  }

  void seek_to_frame(int64_t frame) {
    if (music_) {
      // While paused only the position is noted; set_paused hands it to the player on resume.
      if (paused_) paused_frame_ = frame;
      else SeekPlayback(frame);
    }
    SetShowTicks(double(frame) / kFramesPerTick);
    if (paused_) RunFrame();
  }

  void reload() {
    const auto started = std::chrono::steady_clock::now();
    SheetFileResult sheet = ReadSheetFile(show_path_);
    // Returning here leaves image_ alone, so the next good sheet is still compared with the one
    // that is playing.
    if (!sheet.ok()) {
      std::fprintf(stderr, "mossglade-kit play: %s (the last good sheet plays on)\n",
                   sheet.error.c_str());
      return;
    }
    std::vector<uint8_t> image = FreshMasterImage(sound_, sheet.bytes);
    if (image == image_) return;
    const double at = ShowClock() / 60;
    // The factory is called only when the preparations differ, and makes a new device on the same
    // OpenGL context. image_ must keep the old bytes until this returns, as comparing them with
    // the new ones decides the kind of reload.
    const ReloadKind kind = ReloadShowSheet(image_, image, [this] {
      return std::make_unique<gpu::Device>(gpu::MakeGlBackend(context_));
    });
    image_ = std::move(image);
    if (paused_) RunFrame();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "mossglade-kit play: reloaded %s at %.2f s (%s, %.2f s)\n",
                 show_path_.c_str(), at,
                 kind == ReloadKind::Scenes ? "scenes" : "preparations run again", took);
  }

  void update_title() {
    char title[256];
    std::snprintf(title, sizeof title, "mossglade-kit play: %s  t=%.1f s%s",
                  show_path_.empty() ? "embedded show"
                                     : std::filesystem::path(show_path_).filename().c_str(),
                  ShowClock() / 60, paused_ ? "  (paused)" : "");
    // The time is shown in tenths, so turns within the same tenth leave the window alone.
    if (title_ == title) return;
    title_ = title;
    SDL_SetWindowTitle(window_.sdl(), title);
  }

  Window& window_;
  gpu::GlContext& context_;
  PreviewClock& clock_;
  std::string show_path_;
  std::unique_ptr<FileWatcher> watcher_;
  std::vector<uint8_t> sound_, image_;  // the sound sheet; the MasterSheet as last loaded
  std::vector<int64_t> order_starts_;
  bool music_ = false;
  bool paused_ = false;
  // Meaningful only while paused with music; otherwise the player or the show clock holds the
  // position.
  int64_t paused_frame_ = 0;
  std::string title_;
};

// Accepts a finite number that fills the whole text: "12.5" passes, while an empty text, "12s" and
// "inf" fail. *out is written even on failure.
bool ParseSeconds(const char* text, double* out) {
  char* end = nullptr;
  *out = std::strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(*out);
}

}  // namespace

bool ParsePlayOptions(int argc, char** argv, PlayOptions* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Checked before a value is taken, so ++i below stays inside argv. A value may look like an
    // option: --show --seek makes the show path "--seek".
    if (i + 1 >= argc &&
        (arg == "--show" || arg == "--sound" || arg == "--module" || arg == "--seek")) {
      *error = arg + " needs a value";
      return false;
    }
    if (arg == "--show") o->show = argv[++i];
    else if (arg == "--sound") o->sound = argv[++i];
    else if (arg == "--module") o->module = argv[++i];
    else if (arg == "--seek") {
      const char* v = argv[++i];
      if (!ParseSeconds(v, &o->seek_seconds) || o->seek_seconds < 0 ||
          o->seek_seconds > kMaxSeekSeconds) {
        *error = std::string("--seek needs a number of seconds from 0 to 3600, got '") + v + "'";
        return false;
      }
    } else {
      *error = "unknown option '" + arg + "'";
      return false;
    }
  }
  return true;
}

int RunPlayCommand(int argc, char** argv) {
  // Help is looked for first, anywhere in the arguments, so it wins over a bad option.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
  PlayOptions o;
  std::string error;
  if (!ParsePlayOptions(argc, argv, &o, &error)) {
    std::fprintf(stderr, "mossglade-kit play: %s\n(see mossglade-kit play --help)\n", error.c_str());
    return kExitBadInput;
  }
  if (int status = InstallShowInputs({o.show, o.sound, o.module, ""})) return status;
  if (o.show.empty())
    std::fputs("mossglade-kit play: no --show: the embedded show plays, and nothing is watched\n",
               stderr);

  auto window = Window::Create({1024, 768, /*fullscreen=*/false, /*hidden=*/false}, &error);
  if (!window) {
    std::fprintf(stderr, "mossglade-kit play: cannot open a window: %s\n", error.c_str());
    return 4;
  }
  auto context = gpu::GlContext::CreateForWindow(window->sdl(), &error);
  if (!context) {
    std::fprintf(stderr, "mossglade-kit play: no OpenGL 3.3 context: %s\n", error.c_str());
    return 4;
  }
  KitMessageSink messages;
  MessageSink* previous_sink = SetMessageSink(&messages);
  PreviewClock clock;
  Clock* previous_clock = SetClock(&clock);
  // Stands when StartShow fails; otherwise run() replaces it.
  int status = 4;
  if (StartShow(std::make_unique<gpu::Device>(gpu::MakeGlBackend(*context)))) {
    Preview preview(*window, *context, clock, o.show);
    status = preview.run(o.seek_seconds);
    StopShow();
  }
  // clock and messages are locals, so the previous ones go back before these are destroyed, but
  // after StopShow, which still runs with them in place.
  SetClock(previous_clock);
  SetMessageSink(previous_sink);
  messages.print_repeats();
  return status;
}

}  // namespace mg
