/*
 * Opens an SDL window and turns SDL's event queue into a loop of peek, get and dispatch.
 * get_message marks a close request, dispatch hides the window and posts a quit event, and a later
 * get_message returns false with its code. The loop therefore has to dispatch what it takes, or
 * closing the window never ends it.
 */
#include "platform/window.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "platform/gpu/gl_context.h"
#include "platform/picture_file.h"
#include "platform/resources.h"

namespace mg {

namespace {

// Our own event for a posted quit, so its code travels with it.
Uint32 QuitEventType() {
  // Each call to SDL_RegisterEvents reserves a new number, so the static keeps one for both sender
  // and receiver.
  static const Uint32 type = SDL_RegisterEvents(1);
  return type;
}

bool IsCloseRequest(const SDL_Event& e) {
  return e.type == SDL_QUIT ||
         (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
}

// The window's icon from the program's icon resource (the large one, else
// the small one); a missing or unreadable icon leaves the system's.
void SetIconFromResources(SDL_Window* window) {
  for (int id : {kLargeIconResource, kSmallIconResource}) {
    Picture icon;
    std::string reason;
    if (!DecodePicture(FindResource(id), &icon, &reason)) continue;
    // The surface borrows the picture's texels, with rows of width * 4 bytes. SDL copies them when
    // the icon is set, so both may go afterwards.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        icon.argb.data(), int(icon.width), int(icon.height), 32, int(icon.width * 4),
        SDL_PIXELFORMAT_ARGB8888);
    if (!surface) continue;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
    return;
  }
}

}  // namespace

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

std::unique_ptr<Window> Window::Create(const WindowDesc& desc, std::string* error) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  // SDL reads the GL attributes while creating the window, so they must be set first.
  gpu::GlContext::SetWindowAttributes();
  Uint32 flags = SDL_WINDOW_OPENGL | (desc.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window = SDL_CreateWindow("", 0, 0, desc.width, desc.height, flags);
  if (!window) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  SetIconFromResources(window);
  QuitEventType();
  return std::unique_ptr<Window>(new Window(window));
}

Window::~Window() {
  if (window_) SDL_DestroyWindow(window_);
}

bool Window::peek_message() {
  // SDL_PeepEvents looks only at what is already queued; pumping brings in the system's new
  // events.
  SDL_PumpEvents();
  return SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

bool Window::get_message(WindowMessage* message) {
  SDL_Event e;
  if (SDL_WaitEvent(&e) == 0) {
    *message = {MessageKind::Quit, 0};
    return false;
  }
  if (e.type == QuitEventType()) {
    *message = {MessageKind::Quit, int(e.user.code)};
    return false;
  }
  // A close request is handled on dispatch, like a destroy message.
  *message = {MessageKind::Other, 0, IsCloseRequest(e)};
  return true;
}

void Window::dispatch(const WindowMessage& message) {
  // SDL can report one closing as both a window event and SDL_QUIT; the flag lets only the first
  // post a quit. The SDL window itself lives until the destructor.
  if (message.close_request && !destroyed_) {
    destroyed_ = true;
    SDL_HideWindow(window_);
    post_quit(0);
  }
}

void Window::hide_cursor() { SDL_ShowCursor(SDL_DISABLE); }

void Window::post_quit(int code) {
  SDL_Event e{};
  e.type = QuitEventType();
  e.user.code = code;
  SDL_PushEvent(&e);
}

void Window::close() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

}  // namespace mg
