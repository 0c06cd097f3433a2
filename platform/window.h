// The one window of the player and its message queue, on SDL2. Messages keep
// the peek/get shape of the loop that drives the show: peek without taking,
// then take one; closing the window destroys it, which posts the quit
// message.
#pragma once

#include <memory>
#include <string>

struct SDL_Window;

namespace mg {

enum class MessageKind { Quit, Other };

struct WindowMessage {
  MessageKind kind = MessageKind::Other;
  int wparam = 0;              // the exit code a quit message carries
  bool close_request = false;  // the user closed the window
};

struct WindowDesc {
  int width = 1024;
  int height = 768;
  bool fullscreen = true;
  bool hidden = false;
};

class Window {
 public:
  // nullptr (and *error set) when no window can be opened, e.g. no display.
  static std::unique_ptr<Window> Create(const WindowDesc& desc, std::string* error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // True when a message is waiting; does not take it.
  bool peek_message();
  // Takes the next message, waiting for one. False for the quit message.
  bool get_message(WindowMessage* message);
  // Handles a message taken by get_message (a close request destroys the
  // window and posts the quit message).
  void dispatch(const WindowMessage& message);
  void hide_cursor();
  void post_quit(int code);
  void close();  // as if the user closed the window

  SDL_Window* sdl() const { return window_; }

 private:
  explicit Window(SDL_Window* window) : window_(window) {}
  SDL_Window* window_;
  bool destroyed_ = false;
};

// True when a display server is reachable (DISPLAY or WAYLAND_DISPLAY set).
bool DisplayAvailable();

}  // namespace mg
