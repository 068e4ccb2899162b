// The host's side of an embedded editor under a private Xvfb server, shared
// by the X11 tests: the server, the host's window with its IPlugFrame and a
// poll-based IRunLoop, the instrument's own controller and editor, and
// pointer input and screenshots through the X server.
#pragma once

#include "testhost.hpp"

#include "plugfactory.hpp"

#include "pluginterfaces/gui/iplugview.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelmora_test {

using Clock = std::chrono::steady_clock;

// Whether an executable of that name is on PATH.
bool onPath(const std::string &program);

// A private X server on a display it picks itself (-displayfd); `display`
// stays empty when it did not start.
class Xvfb {
public:
  Xvfb();
  ~Xvfb();

  std::string display;

private:
  pid_t pid = -1;
};

// The host's window and its IPlugFrame, with a run loop that polls the
// registered descriptors and fires the registered timers.
class HostWindow : public IPlugFrame, public Linux::IRunLoop {
public:
  static constexpr int width = 790;
  static constexpr int height = 700;

  bool offerRunLoop = true;

  explicit HostWindow(const std::string &display);
  ~HostWindow();

  bool ok() const { return !xcb_connection_has_error(connection); }

  // Serves handlers and timers for `milliseconds`.
  void run(int milliseconds);

  xcb_window_t inputFocus();
  // Gives the X input focus to the host's own window, as hosts that keep it
  // there do.
  void takeFocus();
  std::vector<xcb_window_t> children();

  // The window's pixels as the screen shows them (children included); the
  // caller destroys the surface.
  cairo_surface_t *screenshot();
  static CColor pixel(cairo_surface_t *surface, int x, int y);

  // IPlugFrame
  tresult PLUGIN_API resizeView(IPlugView *, ViewRect *) override { return kResultFalse; }

  // IRunLoop
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler *handler,
                                          Linux::FileDescriptor fd) override;
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler *handler) override;
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler *handler, Linux::TimerInterval ms) override;
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler *handler) override;

  tresult PLUGIN_API queryInterface(const TUID iid, void **obj) override;
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

  struct Timer {
    Linux::ITimerHandler *handler;
    Clock::duration interval;
    Clock::time_point due;
  };
  std::vector<std::pair<Linux::IEventHandler *, Linux::FileDescriptor>> handlers;
  std::vector<Timer> timers;
  xcb_connection_t *connection = nullptr;
  xcb_screen_t *screen = nullptr;
  xcb_window_t window = 0;
  int keyPresses = 0; // key events that reached the host's window
  int keyReleases = 0;
};

// The instrument's controller, initialised, with a recording component
// handler, and one editor view of it; the test attaches and removes the view.
class Instrument {
public:
  Instrument();
  ~Instrument();

  FakeComponentHandler handler;
  IPtr<Synth::Controller> controller;
  IPtr<IPlugView> view;
};

// Starts a server and a host window for each test; skips without Xvfb.
class X11Test : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  tresult attach(IPlugView *view);
  // A left click at a point of the host window, through the X server: with
  // xdotool by the server's pointer, else as button events sent to the
  // window under the point.
  void click(int x, int y);
  // Runs xdotool with `arguments`; true when it succeeded.
  static bool xdotool(const std::string &arguments);
  // A screenshot, also saved as the test artefact `name`; null on failure.
  cairo_surface_t *screenshot(const std::string &name);

  std::unique_ptr<Xvfb> xvfb;
  std::unique_ptr<HostWindow> window;
};

} // namespace kelmora_test
