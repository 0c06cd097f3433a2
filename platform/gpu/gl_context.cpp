/*
 * Builds a core-profile OpenGL context on SDL, either on a hidden window made here or on the
 * caller's, and tears it down again. Both factories set SDL's global GL attributes first, then
 * hand a partly built object to one shared step that creates the context, makes it current and
 * checks what the driver gave. Ownership flags are set as each resource is acquired, so a failure
 * at any point just drops the object and its destructor undoes only what was done.
 */
#include "platform/gpu/gl_context.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

namespace mg::gpu {

namespace {

void SetError(std::string* error, const std::string& message) {
  if (error) *error = message;
}

}  // namespace

void GlContext::SetWindowAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  // Every picture is drawn offscreen with the device's own depth texture;
  // the window only receives finished frames.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
}

std::unique_ptr<GlContext> GlContext::CreateHeadless(std::string* error) {
  std::unique_ptr<GlContext> context(new GlContext);
  // The hint is read when video starts, so it has to come before the init call; with video already
  // running, the existing driver is kept.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    SetError(error, std::string("SDL video: ") + SDL_GetError());
    return nullptr;
  }
  // SDL counts subsystem inits, so the destructor's matching quit leaves video running for other
  // users.
  context->owns_video_ = true;
  SetWindowAttributes();
  context->window_ = SDL_CreateWindow("mossglade", SDL_WINDOWPOS_UNDEFINED,
                                      SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                      SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!context->window_) {
    SetError(error, std::string("SDL window: ") + SDL_GetError());
    return nullptr;
  }
  context->owns_window_ = true;
  return Finish(std::move(context), error);
}

std::unique_ptr<GlContext> GlContext::CreateForWindow(SDL_Window* window,
                                                      std::string* error) {
  if (!window) {
    SetError(error, "no window");
    return nullptr;
  }
  std::unique_ptr<GlContext> context(new GlContext);
  context->window_ = window;
  // The version and profile attributes are read again when the context is created, so they are set
  // here even though the window already exists.
  SetWindowAttributes();
  context = Finish(std::move(context), error);
  // Not every driver can wait for vertical sync; presenting unsynced is
  // still correct.
  if (context) SDL_GL_SetSwapInterval(1);
  return context;
}

std::unique_ptr<GlContext> GlContext::Finish(std::unique_ptr<GlContext> context,
                                             std::string* error) {
  context->context_ = SDL_GL_CreateContext(context->window_);
  if (!context->context_) {
    SetError(error, std::string("OpenGL 3.3 core context: ") + SDL_GetError());
    return nullptr;
  }
  if (!context->make_current()) {
    SetError(error, std::string("OpenGL make current: ") + SDL_GetError());
    return nullptr;
  }
  // Some drivers hand out a compatibility or older context when asked for
  // 3.3 core; the backend relies on core 3.3 behaviour.
  const int version = epoxy_gl_version();
  GLint profile = 0;
  // The profile mask exists only from GL 3.2; below that, profile stays 0.
  if (version >= 32) glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  // Versions come as major * 10 + minor: a 4.6 compatibility context gives 46 and passes the
  // version test, but is refused for lacking the core bit.
  if (version < 33 || epoxy_is_desktop_gl() == 0 ||
      (profile & GL_CONTEXT_CORE_PROFILE_BIT) == 0) {
    SetError(error, "OpenGL 3.3 core context: got version " +
                        std::to_string(version / 10) + "." +
                        std::to_string(version % 10) +
                        ((profile & GL_CONTEXT_CORE_PROFILE_BIT) ? " core" : ""));
    return nullptr;
  }
  return context;
}

// The context goes before its window, and the window before video, since each depends on the next.
GlContext::~GlContext() {
  if (context_) {
    if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
  }
  if (owns_window_ && window_) SDL_DestroyWindow(window_);
  if (owns_video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool GlContext::make_current() {
  return SDL_GL_MakeCurrent(window_, context_) == 0;
}

void GlContext::swap() { SDL_GL_SwapWindow(window_); }

GlContext::Size GlContext::drawable_size() const {
  Size size;
  SDL_GL_GetDrawableSize(window_, &size.width, &size.height);
  return size;
}

}  // namespace mg::gpu
