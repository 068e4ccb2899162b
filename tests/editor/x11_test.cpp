// The editor embedded by a host under a private Xvfb server: a parent window,
// an IPlugFrame with a poll-based IRunLoop, a click through the X server, a
// screenshot, and detaching and re-attaching.
#include "testhost.hpp"

#include "plugfactory.hpp"

#include "pluginterfaces/gui/iplugview.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelmora_test {
namespace {

using Clock = std::chrono::steady_clock;
using Steinberg::Linux::FileDescriptor;
using Steinberg::Linux::IEventHandler;
using Steinberg::Linux::IRunLoop;
using Steinberg::Linux::ITimerHandler;
using Steinberg::Linux::TimerInterval;

bool onPath(const std::string &program)
{
  const char *path = std::getenv("PATH");
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string folder = rest.substr(0, colon);
    if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    rest = rest.substr(colon + 1);
  }
  return false;
}

// A private X server on a display it picks itself (-displayfd).
class Xvfb {
public:
  Xvfb()
  {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", static_cast<char *>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the display number once it accepts connections.
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline && poll(&wait, 1, 100) >= 0) {
      if (!(wait.revents & (POLLIN | POLLHUP))) continue;
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) display = ":" + number;
  }

  ~Xvfb()
  {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }

  std::string display;

private:
  pid_t pid = -1;
};

// The host's window and its IPlugFrame, with a run loop that polls the
// registered descriptors and fires the registered timers.
class HostWindow : public IPlugFrame, public IRunLoop {
public:
  bool offerRunLoop = true;

  explicit HostWindow(const std::string &display)
  {
    connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection)) return;
    screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    window = xcb_generate_id(connection);
    const uint32_t values[] = {screen->black_pixel, 1,
                               XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 790, 700, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(connection, window);
    xcb_flush(connection);
  }

  ~HostWindow() { xcb_disconnect(connection); }

  bool ok() const { return !xcb_connection_has_error(connection); }

  // Serves handlers and timers for `milliseconds`.
  void run(int milliseconds)
  {
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end) {
      while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) ++keyPresses;
        if (type == XCB_KEY_RELEASE) ++keyReleases;
        free(event);
      }

      auto now = Clock::now();
      auto wake = end;
      for (auto &timer : timers) {
        if (timer.due <= now) {
          timer.due = now + timer.interval;
          timer.handler->onTimer();
        }
        wake = std::min(wake, timer.due);
      }
      std::vector<pollfd> fds;
      for (auto &[handler, fd] : handlers) fds.push_back({fd, POLLIN, 0});
      const int timeout = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::max(wake - Clock::now(), Clock::duration::zero()))
                                .count());
      if (poll(fds.data(), fds.size(), std::max(timeout, 1)) <= 0) continue;
      const auto ready = handlers; // a handler may unregister itself
      for (size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) ready[i].first->onFDIsSet(ready[i].second);
    }
  }

  xcb_window_t inputFocus()
  {
    auto *reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
    free(reply);
    return focus;
  }

  std::vector<xcb_window_t> children()
  {
    auto *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    std::vector<xcb_window_t> result;
    if (tree == nullptr) return result;
    const xcb_window_t *child = xcb_query_tree_children(tree);
    result.assign(child, child + xcb_query_tree_children_length(tree));
    free(tree);
    return result;
  }

  // The window's pixels as the screen shows them (children included).
  cairo_surface_t *screenshot()
  {
    auto *image = xcb_get_image_reply(
      connection,
      xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, 790, 700, ~0u),
      nullptr);
    if (image == nullptr) return nullptr;
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 790, 700);
    cairo_surface_flush(surface);
    const uint8_t *from = xcb_get_image_data(image);
    uint8_t *to = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < 700; ++y) std::copy_n(from + y * 790 * 4, 790 * 4, to + y * stride);
    cairo_surface_mark_dirty(surface);
    free(image);
    return surface;
  }

  static CColor pixel(cairo_surface_t *surface, int x, int y)
  {
    const uint8_t *p = cairo_image_surface_get_data(surface) +
                       y * cairo_image_surface_get_stride(surface) + x * 4;
    return CColor(p[2], p[1], p[0], 255);
  }

  // IPlugFrame
  tresult PLUGIN_API resizeView(IPlugView *, ViewRect *) override { return kResultFalse; }

  // IRunLoop
  tresult PLUGIN_API registerEventHandler(IEventHandler *handler, FileDescriptor fd) override
  {
    handlers.emplace_back(handler, fd);
    return kResultOk;
  }
  tresult PLUGIN_API unregisterEventHandler(IEventHandler *handler) override
  {
    const auto before = handlers.size();
    handlers.erase(std::remove_if(handlers.begin(), handlers.end(),
                                  [&](auto &h) { return h.first == handler; }),
                   handlers.end());
    return handlers.size() < before ? kResultOk : kResultFalse;
  }
  tresult PLUGIN_API registerTimer(ITimerHandler *handler, TimerInterval ms) override
  {
    timers.push_back({handler, std::chrono::milliseconds(ms), Clock::now()});
    return kResultOk;
  }
  tresult PLUGIN_API unregisterTimer(ITimerHandler *handler) override
  {
    const auto before = timers.size();
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](auto &t) { return t.handler == handler; }),
                 timers.end());
    return timers.size() < before ? kResultOk : kResultFalse;
  }

  tresult PLUGIN_API queryInterface(const TUID iid, void **obj) override
  {
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IPlugFrame)
    QUERY_INTERFACE(iid, obj, IPlugFrame::iid, IPlugFrame)
    if (offerRunLoop) QUERY_INTERFACE(iid, obj, IRunLoop::iid, IRunLoop)
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

  struct Timer {
    ITimerHandler *handler;
    Clock::duration interval;
    Clock::time_point due;
  };
  std::vector<std::pair<IEventHandler *, FileDescriptor>> handlers;
  std::vector<Timer> timers;
  xcb_connection_t *connection = nullptr;
  xcb_screen_t *screen = nullptr;
  xcb_window_t window = 0;
  int keyPresses = 0; // key events that reached the host's window
  int keyReleases = 0;
};

class X11Editor : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    xvfb = std::make_unique<Xvfb>();
    ASSERT_FALSE(xvfb->display.empty()) << "Xvfb did not start";
    setenv("DISPLAY", xvfb->display.c_str(), 1);
    window = std::make_unique<HostWindow>(xvfb->display);
    ASSERT_TRUE(window->ok());
  }

  void TearDown() override
  {
    host.reset();
    window.reset();
    xvfb.reset();
  }

  tresult attach(TestEditor *editor)
  {
    editor->setFrame(window.get());
    return editor->attached(reinterpret_cast<void *>(uintptr_t(window->window)),
                            kPlatformTypeX11EmbedWindowID);
  }

  // A left click at a point of the host window, through the X server.
  void click(int x, int y)
  {
    if (onPath("xdotool")) {
      const std::string command = "xdotool mousemove " + std::to_string(x) + " " +
                                  std::to_string(y) + " click 1";
      ASSERT_EQ(0, std::system(command.c_str()));
      return;
    }
    // Without xdotool, button events sent to the window under the point.
    const std::vector<xcb_window_t> child = window->children();
    ASSERT_FALSE(child.empty());
    for (uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
      xcb_button_press_event_t event{};
      event.response_type = type;
      event.detail = 1;
      event.root = window->screen->root;
      event.event = child.front();
      event.event_x = event.root_x = int16_t(x);
      event.event_y = event.root_y = int16_t(y);
      event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
      event.same_screen = 1;
      xcb_send_event(window->connection, false, child.front(),
                     XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                     reinterpret_cast<const char *>(&event));
    }
    xcb_flush(window->connection);
  }

  StyleFolder style{R"({"background": "#203040"})"};
  std::unique_ptr<Xvfb> xvfb;
  std::unique_ptr<HostWindow> window;
  std::unique_ptr<Host> host = std::make_unique<Host>();
};

TEST_F(X11Editor, EmbedsClicksDetachesAndReattaches)
{
  TestEditor *editor = host->createEditor();
  ASSERT_EQ(kResultTrue, editor->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID));

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first attach" : "re-attach");
    ASSERT_EQ(kResultOk, attach(editor));
    ASSERT_NE(nullptr, editor->getFrame());
    EXPECT_FALSE(window->handlers.empty()) << "the X connection is served by the host's loop";
    ASSERT_EQ(1u, window->timers.size());
    EXPECT_EQ(std::chrono::milliseconds(16), window->timers.front().interval);
    window->run(300);

    const std::vector<xcb_window_t> children = window->children();
    ASSERT_EQ(1u, children.size());
    auto *geometry = xcb_get_geometry_reply(
      window->connection, xcb_get_geometry(window->connection, children.front()), nullptr);
    ASSERT_NE(nullptr, geometry);
    EXPECT_EQ(790, geometry->width);
    EXPECT_EQ(700, geometry->height);
    free(geometry);

    cairo_surface_t *shot = window->screenshot();
    ASSERT_NE(nullptr, shot);
    const std::string png = std::string(KELMORA_TEST_ARTEFACTS) + "/editor-x11-" +
                            std::to_string(round) + ".png";
    EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png(shot, png.c_str())) << png;
    for (auto [x, y] : {std::pair{400, 650}, {789, 699}, {0, 699}, {789, 0}, {30, 30}})
      EXPECT_EQ(CColor(0x20, 0x30, 0x40, 255), HostWindow::pixel(shot, x, y)) << x << ", " << y;
    cairo_surface_destroy(shot);

    host->handler.calls.clear();
    click(60, 30);
    window->run(300);

    // The idle timer redrew the knob with its new value.
    shot = window->screenshot();
    ASSERT_NE(nullptr, shot);
    EXPECT_EQ(TestControl::barColour, HostWindow::pixel(shot, 30, 30));
    EXPECT_EQ(CColor(0x20, 0x30, 0x40, 255), HostWindow::pixel(shot, 100, 30));
    cairo_surface_write_to_png(
      shot, (std::string(KELMORA_TEST_ARTEFACTS) + "/editor-x11-clicked.png").c_str());
    cairo_surface_destroy(shot);
    ASSERT_EQ(3u, host->handler.calls.size());
    EXPECT_EQ((Call{"begin", ParameterID::gain, 0}), host->handler.calls[0]);
    EXPECT_EQ("perform", host->handler.calls[1].what);
    EXPECT_NEAR(0.5, host->handler.calls[1].b, 0.011);
    EXPECT_EQ((Call{"end", ParameterID::gain, 0}), host->handler.calls[2]);

    ASSERT_EQ(kResultOk, editor->removed());
    EXPECT_EQ(nullptr, editor->getFrame());
    EXPECT_TRUE(window->handlers.empty());
    EXPECT_TRUE(window->timers.empty());
    for (int wait = 0; wait < 50 && !window->children().empty(); ++wait) window->run(20);
    EXPECT_TRUE(window->children().empty());
  }
  EXPECT_EQ(2, editor->builds);
}

// A host without IRunLoop: the window still opens and is painted once, but
// without the host's loop the view gets no X events and no idle timer, so a
// click has no effect. Detaching still closes the window.
TEST_F(X11Editor, WithoutRunLoopTheWindowOpensButGetsNoEvents)
{
  window->offerRunLoop = false;
  TestEditor *editor = host->createEditor();
  ASSERT_EQ(kResultOk, attach(editor));
  EXPECT_TRUE(window->handlers.empty());
  EXPECT_TRUE(window->timers.empty());
  window->run(200);
  ASSERT_EQ(1u, window->children().size());

  cairo_surface_t *shot = window->screenshot();
  ASSERT_NE(nullptr, shot);
  EXPECT_EQ(CColor(0x20, 0x30, 0x40, 255), HostWindow::pixel(shot, 400, 650));
  cairo_surface_destroy(shot);

  click(60, 30);
  window->run(200);
  EXPECT_TRUE(host->handler.calls.empty());
  EXPECT_TRUE(editor->knob->events.empty());

  ASSERT_EQ(kResultOk, editor->removed());
  for (int wait = 0; wait < 50 && !window->children().empty(); ++wait) window->run(20);
  EXPECT_TRUE(window->children().empty());
}

// Hosts that keep the X input focus on their own window never pass keys to
// the editor: a click takes the focus for the editor's window, keys the
// editor does not use go on to the host's window, and detaching gives the
// focus back.
TEST_F(X11Editor, AClickTakesTheKeyboardFocusAndDetachingGivesItBack)
{
  if (!onPath("xdotool")) GTEST_SKIP() << "xdotool types the keys";
  xcb_set_input_focus(window->connection, XCB_INPUT_FOCUS_POINTER_ROOT, window->window,
                      XCB_CURRENT_TIME);
  xcb_flush(window->connection);
  TestEditor *editor = host->createEditor();
  ASSERT_EQ(kResultOk, attach(editor));
  window->run(200);
  const std::vector<xcb_window_t> children = window->children();
  ASSERT_EQ(1u, children.size());
  ASSERT_EQ(window->window, window->inputFocus());

  click(60, 30);
  window->run(200);
  EXPECT_EQ(children.front(), window->inputFocus());
  ASSERT_EQ(0, std::system("xdotool key t"));
  window->run(200);
  EXPECT_NE(editor->knob->events.end(),
            std::find(editor->knob->events.begin(), editor->knob->events.end(), "key t"));
  EXPECT_EQ(0, window->keyPresses);

  click(400, 400); // nothing there: no view has the keyboard focus
  window->run(200);
  ASSERT_EQ(0, std::system("xdotool key t"));
  window->run(200);
  EXPECT_EQ(1, window->keyPresses) << "an unused key goes on to the host";
  EXPECT_EQ(1, window->keyReleases);

  ASSERT_EQ(kResultOk, editor->removed());
  window->run(100);
  EXPECT_EQ(window->window, window->inputFocus());
}

// The instrument's own editor in the host's window, driven by the X
// server's pointer: a knob drag and a check box click reach the host as one
// begin, perform..., end group each; the title opens the credits and a click
// closes them. Screenshots go next to the test.
TEST_F(X11Editor, TheLayoutEditsThroughTheRealWindow)
{
  if (!onPath("xdotool")) GTEST_SKIP() << "xdotool moves the pointer";
  FakeComponentHandler handler;
  IPtr<Synth::Controller> controller = owned(new Synth::Controller);
  ASSERT_EQ(kResultOk, controller->initialize(nullptr));
  controller->setComponentHandler(&handler);
  IPtr<IPlugView> view = owned(controller->createView(ViewType::kEditor));
  ASSERT_NE(nullptr, view);
  view->setFrame(window.get());
  ASSERT_EQ(kResultOk, view->attached(reinterpret_cast<void *>(uintptr_t(window->window)),
                                      kPlatformTypeX11EmbedWindowID));
  window->run(300);
  auto screenshot = [&](const char *name) {
    cairo_surface_t *shot = window->screenshot();
    EXPECT_NE(nullptr, shot);
    if (shot)
      cairo_surface_write_to_png(shot, (std::string(KELMORA_TEST_ARTEFACTS) + "/" + name).c_str());
    return shot;
  };
  cairo_surface_t *shot = screenshot("editor-x11-layout.png");
  ASSERT_NE(nullptr, shot);
  const CColor background(0x20, 0x30, 0x40, 255);
  const CPoint arc(29, 75); // on the gain knob's arc
  EXPECT_NE(background, HostWindow::pixel(shot, int(arc.x), int(arc.y)));
  cairo_surface_destroy(shot);

  // 30 pixels up the gain knob.
  ASSERT_EQ(0, std::system("xdotool mousemove 45 75 mousedown 1 mousemove 45 65 mousemove 45 55 "
                           "mousemove 45 45 mouseup 1"));
  window->run(300);
  ASSERT_GE(handler.calls.size(), 3u);
  EXPECT_EQ((Call{"begin", ParameterID::gain, 0}), handler.calls.front());
  EXPECT_EQ((Call{"end", ParameterID::gain, 0}), handler.calls.back());
  for (size_t i = 1; i + 1 < handler.calls.size(); ++i) {
    EXPECT_EQ("perform", handler.calls[i].what);
    EXPECT_EQ(ParameterID::gain, handler.calls[i].a);
  }
  const double dragged = handler.calls[handler.calls.size() - 2].b;
  EXPECT_NEAR(controller->getParamNormalized(ParameterID::gain), dragged, 1e-7);

  handler.calls.clear();
  const double detuneRandom = controller->getParamNormalized(ParameterID::unisonDetuneRandom);
  click(25, 360);
  window->run(200);
  EXPECT_EQ((std::vector<Call>{{"begin", ParameterID::unisonDetuneRandom, 0},
                               {"perform", ParameterID::unisonDetuneRandom, 1 - detuneRandom},
                               {"end", ParameterID::unisonDetuneRandom, 0}}),
            handler.calls);

  click(140, 660); // the title
  window->run(200);
  shot = screenshot("editor-x11-credits.png");
  ASSERT_NE(nullptr, shot);
  EXPECT_EQ(background, HostWindow::pixel(shot, int(arc.x), int(arc.y))) << "covered";
  cairo_surface_destroy(shot);
  click(400, 400);
  window->run(200);
  shot = screenshot("editor-x11-closed-credits.png");
  ASSERT_NE(nullptr, shot);
  EXPECT_NE(background, HostWindow::pixel(shot, int(arc.x), int(arc.y))) << "shown again";
  cairo_surface_destroy(shot);

  EXPECT_EQ(kResultOk, view->removed());
  view = nullptr;
  controller->setComponentHandler(nullptr);
  controller->terminate();
}

} // namespace
} // namespace kelmora_test
