// The X11 tests' host: a private Xvfb, the host window with its run loop,
// the instrument's editor and input through the X server.
#include "x11host.hpp"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelmora_test {

bool onPath(const std::string &program)
{
  const char *path = std::getenv("PATH");
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string folder = rest.substr(0, colon);
    if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    // Without this break the last folder would loop forever: npos + 1 wraps to 0, and substr(0)
    // gives the same rest again.
    if (colon == std::string::npos) break;
    rest = rest.substr(colon + 1);
  }
  return false;
}

// The child hands its display number back through a pipe: the bytes "99" and a newline become
// ":99". A failed pipe, fork or exec leaves `display` empty, which SetUp turns into a test
// failure.
Xvfb::Xvfb()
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
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
           "tcp", static_cast<char *>(nullptr));
    // Reached only when exec fails. _exit runs none of the exit handlers copied from the test
    // process, and it closes the write end, so the parent reads end of file at once.
    _exit(127);
  }
  // While the parent held its own write end, a child that died would never show as end of file and
  // the loop below would wait out its ten seconds.
  close(fds[1]);
  // Xvfb writes the display number once it accepts connections.
  std::string number;
  pollfd wait{fds[0], POLLIN, 0};
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline && poll(&wait, 1, 100) >= 0) {
    // A poll that timed out leaves revents at 0 and only rechecks the deadline. A hangup without
    // data falls through to read, which returns 0 and ends the loop.
    if (!(wait.revents & (POLLIN | POLLHUP))) continue;
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) display = ":" + number;
}

Xvfb::~Xvfb()
{
  // pid is still -1 when pipe or fork failed, and kill(-1) would signal every process the user may
  // signal.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

HostWindow::HostWindow(const std::string &display)
{
  connection = xcb_connect(display.c_str(), nullptr);
  // xcb_connect returns an object even on failure, so the destructor can still disconnect it;
  // `screen` and `window` stay unset and ok() reports false.
  if (xcb_connection_has_error(connection)) return;
  screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  window = xcb_generate_id(connection);
  // The values must follow the bit order of the mask: back pixel, override redirect, event mask.
  // Override redirect keeps a window manager from moving the window off 0, 0, where window and
  // screen coordinates agree; click and screenshot rely on that.
  const uint32_t values[] = {screen->black_pixel, 1,
                             XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE};
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_map_window(connection, window);
  xcb_flush(connection);
}

HostWindow::~HostWindow() { xcb_disconnect(connection); }

// Each pass drains the host's own X events, fires the timers that are due, then sleeps in poll
// until a descriptor is ready, the next timer is due or the time is up.
void HostWindow::run(int milliseconds)
{
  const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (Clock::now() < end) {
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
      // The top bit marks events that a client sent with SendEvent; masking it off counts keys
      // forwarded to this window like real ones.
      const uint8_t type = event->response_type & 0x7f;
      if (type == XCB_KEY_PRESS) ++keyPresses;
      if (type == XCB_KEY_RELEASE) ++keyReleases;
      free(event);
    }

    auto now = Clock::now();
    auto wake = end;
    for (auto &timer : timers) {
      if (timer.due <= now) {
        // Counting from now rather than from the old due time avoids bursts: a 16 ms timer due at
        // 100 but reached at 150 fires once and is next due at 166.
        timer.due = now + timer.interval;
        timer.handler->onTimer();
      }
      wake = std::min(wake, timer.due);
    }
    std::vector<pollfd> fds;
    for (auto &[handler, fd] : handlers) fds.push_back({fd, POLLIN, 0});
    // The cast rounds down, so 0.4 ms left gives 0; the minimum of 1 passed to poll keeps the loop
    // from spinning.
    const int timeout = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::max(wake - Clock::now(), Clock::duration::zero()))
                              .count());
    if (poll(fds.data(), fds.size(), std::max(timeout, 1)) <= 0) continue;
    const auto ready = handlers; // a handler may unregister itself
    for (size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) ready[i].first->onFDIsSet(ready[i].second);
  }
}

xcb_window_t HostWindow::inputFocus()
{
  auto *reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
  const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
  free(reply);
  return focus;
}

void HostWindow::takeFocus()
{
  // The X server refuses focus for a window that is not viewable; the constructor's map request
  // went out earlier on this connection, so it is handled first.
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  xcb_flush(connection);
}

std::vector<xcb_window_t> HostWindow::children()
{
  auto *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
  std::vector<xcb_window_t> result;
  if (tree == nullptr) return result;
  const xcb_window_t *child = xcb_query_tree_children(tree);
  result.assign(child, child + xcb_query_tree_children_length(tree));
  free(tree);
  return result;
}

cairo_surface_t *HostWindow::screenshot()
{
  auto *image = xcb_get_image_reply(
    connection,
    xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, width, height, ~0u),
    nullptr);
  if (image == nullptr) return nullptr;
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_surface_flush(surface);
  const uint8_t *from = xcb_get_image_data(image);
  uint8_t *to = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Rows are copied one by one because cairo may pad its rows, while the image has width * 4 =
  // 3160 bytes per row at the 24-bit depth Xvfb is started with.
  for (int y = 0; y < height; ++y) std::copy_n(from + y * width * 4, width * 4, to + y * stride);
  cairo_surface_mark_dirty(surface);
  free(image);
  return surface;
}

CColor HostWindow::pixel(cairo_surface_t *surface, int x, int y)
{
  const uint8_t *p =
    cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4;
  // On a little-endian machine RGB24 stores blue first: #203040 lies in memory as 40 30 20. The
  // fourth byte is unused, so alpha is fixed.
  return CColor(p[2], p[1], p[0], 255);
}

tresult PLUGIN_API HostWindow::registerEventHandler(Linux::IEventHandler *handler,
                                                    Linux::FileDescriptor fd)
{
  handlers.emplace_back(handler, fd);
  return kResultOk;
}

// Removes every descriptor registered for this handler. The lists hold plain pointers and take no
// reference, so handlers must unregister before they are destroyed.
tresult PLUGIN_API HostWindow::unregisterEventHandler(Linux::IEventHandler *handler)
{
  const auto before = handlers.size();
  handlers.erase(
    std::remove_if(handlers.begin(), handlers.end(), [&](auto &h) { return h.first == handler; }),
    handlers.end());
  return handlers.size() < before ? kResultOk : kResultFalse;
}

tresult PLUGIN_API HostWindow::registerTimer(Linux::ITimerHandler *handler, Linux::TimerInterval ms)
{
  // Due at once: the first call comes in the next pass of run, not one interval later.
  timers.push_back({handler, std::chrono::milliseconds(ms), Clock::now()});
  return kResultOk;
}

tresult PLUGIN_API HostWindow::unregisterTimer(Linux::ITimerHandler *handler)
{
  const auto before = timers.size();
  timers.erase(
    std::remove_if(timers.begin(), timers.end(), [&](auto &t) { return t.handler == handler; }),
    timers.end());
  return timers.size() < before ? kResultOk : kResultFalse;
}

tresult PLUGIN_API HostWindow::queryInterface(const TUID iid, void **obj)
{
  // The macro returns on a match. FUnknown is a base of both interfaces, so the cast has to name
  // one of them.
  QUERY_INTERFACE(iid, obj, FUnknown::iid, IPlugFrame)
  QUERY_INTERFACE(iid, obj, IPlugFrame::iid, IPlugFrame)
  if (offerRunLoop) QUERY_INTERFACE(iid, obj, Linux::IRunLoop::iid, Linux::IRunLoop)
  *obj = nullptr;
  return kNoInterface;
}

Instrument::Instrument() : controller(owned(new Synth::Controller))
{
  if (controller->initialize(nullptr) != kResultOk) return;
  controller->setComponentHandler(&handler);
  view = owned(controller->createView(ViewType::kEditor));
}

Instrument::~Instrument()
{
  // The view goes before the controller it was created from, and the handler is detached before
  // terminate.
  view = nullptr;
  controller->setComponentHandler(nullptr);
  controller->terminate();
}

// A skip or failed assertion here only leaves this function, so a derived SetUp has to check for
// it before going on. DISPLAY must be set before an editor is attached or xdotool runs, as both
// find the server through it.
void X11Test::SetUp()
{
  if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  xvfb = std::make_unique<Xvfb>();
  ASSERT_FALSE(xvfb->display.empty()) << "Xvfb did not start";
  setenv("DISPLAY", xvfb->display.c_str(), 1);
  window = std::make_unique<HostWindow>(xvfb->display);
  ASSERT_TRUE(window->ok());
}

void X11Test::TearDown()
{
  // The window disconnects while its server is still running. After a skip both pointers are null
  // and nothing happens.
  window.reset();
  xvfb.reset();
}

tresult X11Test::attach(IPlugView *view)
{
  // The frame comes first so that the view can ask it for the run loop while attaching. The window
  // id itself travels as the pointer value.
  view->setFrame(window.get());
  return view->attached(reinterpret_cast<void *>(uintptr_t(window->window)),
                        kPlatformTypeX11EmbedWindowID);
}

void X11Test::click(int x, int y)
{
  if (onPath("xdotool")) {
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"));
    return;
  }
  const std::vector<xcb_window_t> child = window->children();
  ASSERT_FALSE(child.empty());
  for (uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
    xcb_button_press_event_t event{};
    event.response_type = type;
    event.detail = 1;
    event.root = window->screen->root;
    event.event = child.front();
    // One pair of coordinates serves both fields because the host window and the editor's window
    // in it both start at 0, 0.
    event.event_x = event.root_x = int16_t(x);
    event.event_y = event.root_y = int16_t(y);
    // The state holds the buttons down just before the event: none for the press, button 1 for the
    // release.
    event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
    event.same_screen = 1;
    xcb_send_event(window->connection, false, child.front(),
                   XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                   reinterpret_cast<const char *>(&event));
  }
  xcb_flush(window->connection);
}

bool X11Test::xdotool(const std::string &arguments)
{
  // Blocks until xdotool exits, and the run loop stands still meanwhile; the editor sees the input
  // only in the next window->run.
  return std::system(("xdotool " + arguments).c_str()) == 0;
}

cairo_surface_t *X11Test::screenshot(const std::string &name)
{
  cairo_surface_t *shot = window->screenshot();
  if (shot == nullptr) return nullptr;
  const std::string path = std::string(KELMORA_TEST_ARTEFACTS) + "/" + name;
  EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png(shot, path.c_str())) << path;
  return shot;
}

} // namespace kelmora_test
