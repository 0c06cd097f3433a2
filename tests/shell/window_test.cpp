// The player on a private X server, closed from outside as a window manager
// closes it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/x11_harness.h"

#ifdef MG_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Every wait below ends as soon as its condition holds; the limits are only
// there so that a hung player fails the test, and they are generous because
// a busy machine (a parallel build, other test runs) can slow start-up,
// frames and shutdown many times over.
constexpr auto kStartTimeout = 60s;
constexpr auto kShowTimeout = 180s;

#ifdef MG_HAVE_X11

using mg::test::Child;
using mg::test::Drain;
using mg::test::Fd;
using mg::test::PixelAt;

void SendDeleteWindow(Display* d, Window w) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &event);
  XFlush(d);
}

// Lines such as "caption: text", as every message box also prints.
std::vector<std::string> MessageLines(const std::string& text) {
  static const std::regex message(R"(^[^:\s][^:]*: .*)");
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (std::regex_match(line, message)) lines.push_back(line);
  return lines;
}

TEST(PlayerWindowTest, RendersFullScreenAndExitsCleanlyWhenTheWindowManagerClosesIt) {
  mg::test::PrivateXServer x(kStartTimeout);
  if (const std::string why = x.Start(kStartTimeout); !why.empty()) MG_DISPLAY_UNAVAILABLE(why);
  Display* d = x.Open();
  ASSERT_NE(d, nullptr) << x.name();

  Fd err_read;
  Child player(kStartTimeout);
  const int spawn_error =
      mg::test::SpawnOnDisplay(&player, {MG_BINARY_DIR "/mossglade"}, x.name(), &err_read);
  ASSERT_EQ(spawn_error, 0) << std::strerror(spawn_error);

  std::string err;
  auto wait_until = [&](Clock::duration timeout, auto done) {
    return mg::test::WaitDraining(timeout, 20ms, err_read.fd, &err, done);
  };

  Window window = None;
  wait_until(kShowTimeout, [&] {
    window = mg::test::MappedWindowOf(d, player.pid());
    return window != None || !player.running();
  });
  ASSERT_NE(window, None) << "no mapped window; player " << (player.running() ? "running" : "ended")
      << "; stderr:\n" << err;

  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(d, window, &attributes));
  EXPECT_EQ(attributes.width, 1024);
  EXPECT_EQ(attributes.height, 768);

  // The opening scene's clear colour ramps every frame, so a sampled pixel
  // soon takes many values; the first may predate any frame. Start-up
  // (the sound sheet, the show's preparations) comes after the window is
  // mapped.
  std::set<unsigned long> colours;
  wait_until(kShowTimeout, [&] {
    if (const auto pixel = PixelAt(d, window, 600, 300)) colours.insert(*pixel);
    return colours.size() >= 3 || !player.running();
  });
  ASSERT_GE(colours.size(), 3u) << "the picture hardly changed in " << kShowTimeout.count()
                                << " s; player " << (player.running() ? "running" : "ended")
                                << "; stderr:\n" << err;

  // A slow machine may have played the whole show meanwhile: the player
  // then ended by itself, as cleanly as a close makes it.
  if (player.running()) SendDeleteWindow(d, window);
  std::optional<int> status;
  wait_until(kShowTimeout, [&] { return (status = player.wait_for_exit(0s)).has_value(); });
  ASSERT_TRUE(status) << "still running " << kShowTimeout.count() << " s after WM_DELETE_WINDOW; stderr:\n"
                      << err;
  wait_until(kStartTimeout, [&] { return Drain(err_read.fd, &err); });  // the rest, up to EOF
  ASSERT_TRUE(WIFEXITED(*status)) << "signal " << WTERMSIG(*status) << "; stderr:\n" << err;
  EXPECT_EQ(WEXITSTATUS(*status), 0) << "stderr:\n" << err;
  EXPECT_EQ(MessageLines(err), std::vector<std::string>{}) << "stderr:\n" << err;
}

#else

TEST(PlayerWindowTest, RendersFullScreenAndExitsCleanlyWhenTheWindowManagerClosesIt) {
  MG_DISPLAY_UNAVAILABLE("built without libX11");
}

#endif

}  // namespace
