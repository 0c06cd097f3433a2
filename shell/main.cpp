// The player: no arguments, full screen, plays the embedded show and ends
// with the music or when the window is closed.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gpu/device.h"
#include "platform/gpu/gl_backend.h"
#include "platform/gpu/gl_context.h"
#include "platform/message.h"
#include "platform/window.h"
#include "shell/shell.h"

namespace {

constexpr const char* kHelp =
    "usage: mossglade\n"
    "\n"
    "Plays the embedded show full screen at 1024 x 768 and ends with the music\n"
    "(or when the window is closed). It takes no arguments and writes no files.\n"
    "Errors are shown in message boxes and also written to stderr as\n"
    "\"caption: text\".\n"
    "\n"
    "To record the show, or to play a show from files, use mossglade-kit.\n";

// Every box goes to stderr; with a display it is also a real, modal box.
class PlayerMessageSink final : public mg::MessageSink {
 public:
  explicit PlayerMessageSink(SDL_Window* owner) : owner_(owner) {}
  void show(const mg::Message& message) override {
    mg::PrintMessage(message);
    const Uint32 flags =
        message.style == mg::BoxStyle::IconError ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    SDL_ShowSimpleMessageBox(flags, message.caption.c_str(), message.text.c_str(), owner_);
  }
  SDL_Window* owner_;
};

}  // namespace

int main(int argc, char** argv) {
  // The player takes no command line; --help is the one courtesy.
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  std::string error;
  auto window = mg::Window::Create({}, &error);
  if (!window) {
    std::fprintf(stderr, "mossglade: cannot open a window: %s\n", error.c_str());
    return 0;
  }
  PlayerMessageSink sink(window->sdl());
  mg::SetMessageSink(&sink);

  // The context outlives the device, which StopShow releases.
  std::unique_ptr<mg::gpu::Device> device;
  auto context = mg::gpu::GlContext::CreateForWindow(window->sdl(), &error);
  if (context) {
    device = std::make_unique<mg::gpu::Device>(mg::gpu::MakeGlBackend(*context));
  } else {
    std::fprintf(stderr, "mossglade: %s\n", error.c_str());
  }
  if (!mg::StartShow(std::move(device))) return 0;
  const int code = mg::RunMessageLoop(*window);
  mg::StopShow();
  mg::SetMessageSink(nullptr);
  return code;
}
