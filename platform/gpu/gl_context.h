// An OpenGL 3.3 core context made through SDL: either headless (a hidden
// window of SDL's offscreen driver when video is not running yet) or on a
// window the caller owns.
#pragma once

#include <memory>
#include <string>

struct SDL_Window;

namespace mg::gpu {

class GlContext {
 public:
  // A context on a small hidden window of its own. Starts SDL video with the
  // offscreen driver when it is not running (an SDL_VIDEODRIVER set in the
  // environment still wins). nullptr and *error set when no 3.3 core
  // context can be had.
  static std::unique_ptr<GlContext> CreateHeadless(std::string* error);
  // A context on an existing SDL_WINDOW_OPENGL window, which must outlive
  // it; presents wait for vertical sync where the driver allows.
  static std::unique_ptr<GlContext> CreateForWindow(SDL_Window* window,
                                                    std::string* error);
  // Sets the context attributes SDL reads when a window is created: call
  // before creating the window handed to CreateForWindow.
  static void SetWindowAttributes();

  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  bool make_current();
  void swap();
  struct Size {
    int width = 0, height = 0;
  };
  // Pixels of the window's default framebuffer.
  Size drawable_size() const;
  // True for a context on a caller's window, whose picture someone sees.
  bool windowed() const { return !owns_window_; }
  SDL_Window* window() const { return window_; }

 private:
  GlContext() = default;
  static std::unique_ptr<GlContext> Finish(std::unique_ptr<GlContext> context,
                                           std::string* error);

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;  // SDL_GLContext
  bool owns_window_ = false;
  bool owns_video_ = false;  // this object's SDL_InitSubSystem(VIDEO)
};

}  // namespace mg::gpu
