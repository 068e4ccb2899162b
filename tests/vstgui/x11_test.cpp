// The X11 back end under a private Xvfb: a test host window embeds the
// editor view through a fake IPlugFrame with a poll-based IRunLoop; clicks,
// keys and the wheel go through the X server; the window is saved as
// x11_editor.png (and the open pop-up list as x11_popup.png) in the build
// tree.
#include "fakehost.hpp"
#include "testsupport.hpp"

#include <cairo.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace VSTGUI::Test {
namespace {

using Log = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// The two colours differ in each channel, so one pixel tells control from background. Alpha is 255
// because Image::at() reports that for each pixel.
constexpr CColor kFrameBackground{30, 60, 90, 255};
constexpr CColor kControlColour{220, 40, 40, 255};
// The editor fits on the 1024 x 768 screen of the server and leaves a strip on the right where the
// pointer can be outside the window.
constexpr int kWidth = 790;
constexpr int kHeight = 700;

// Returns the first executable match in these fixed directories, without looking at PATH, or an
// empty string when there is none.
std::string findProgram(const char *name)
{
  for (const char *dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    std::string path = std::string(dir) + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// One Xvfb for the whole test program, on a display number nobody uses.
class XServer {
public:
  // The server starts on the first call and is stopped when the static object is destroyed at
  // program exit.
  static XServer &get()
  {
    static XServer server;
    return server;
  }
  bool running() const { return pid > 0; }
  const std::string &display() const { return name; }
  ~XServer() { stop(); }
  // Waits for the process after the signal, so the server is really gone on return and leaves no
  // zombie. Setting pid to -1 makes a second call, such as the one from the destructor, do
  // nothing.
  void stop()
  {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }

  XServer()
  {
    const std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty()) return;
    // Xvfb picks a free display itself and writes its number to the pipe,
    // so that parallel test programs never race for one.
    int channel[2];
    // The server writes to channel[1] and this process reads from channel[0].
    if (::pipe(channel) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      // The server ends with the test program, whatever way it ends, and
      // keeps its chatter out of the test's output.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::close(channel[0]);
      // The write end stays open across exec, and the server is told its descriptor number.
      // Closing it in the child as well would leave the server nowhere to report to.
      const std::string fd = std::to_string(channel[1]);
      ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
              "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
      ::_exit(127);
    }
    ::close(channel[1]);
    // This process has closed its own copy of the write end by now. Otherwise the read below could
    // not see the end of the stream when the server dies early.
    std::string number;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // The number may arrive in pieces, so reading goes on until the newline. Each poll waits at
    // most 100 ms, so the ten second deadline is looked at again even if nothing arrives.
    while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
      pollfd p{channel[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[16];
      const ssize_t n = ::read(channel[0], buffer, sizeof(buffer));
      // End of stream before the newline: the child has ended, for example because exec failed and
      // it left with 127.
      if (n <= 0) break;
      number.append(buffer, size_t(n));
    }
    ::close(channel[0]);
    if (number.find('\n') == std::string::npos) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      pid = -1;
      return;
    }
    // The text "99\n" becomes the display name ":99".
    name = ":" + number.substr(0, number.find('\n'));
    // The first server is the one the toolkit connects to (DISPLAY).
    if (!std::getenv("KELMORA_TEST_DISPLAY_SET")) {
      ::setenv("DISPLAY", name.c_str(), 1);
      ::setenv("KELMORA_TEST_DISPLAY_SET", "1", 1);
    }
  }

private:
  // The child's process id while a server runs; running() and stop() both go by its sign.
  pid_t pid = -1;
  std::string name;
};

// A host run loop: polls the registered descriptors and fires timers.
class PollingHost : public FakePlugFrame {
public:
  // The argument gives the fake frame its run loop; the test without one passes false.
  PollingHost() : FakePlugFrame(true) {}

  // The condition is never met, so the loop runs for the whole time.
  void runFor(int milliseconds)
  {
    runUntil([] { return false; }, milliseconds);
  }
  // Each round tests the condition, waits up to 5 ms for input, serves the descriptors and then
  // the timers. The condition is tested once more after the deadline, so something achieved in the
  // last round still counts. It is called many times and should have no side effects.
  bool runUntil(const std::function<bool()> &done, int timeoutMilliseconds)
  {
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeoutMilliseconds);
    while (Clock::now() < deadline) {
      if (done()) return true;
      // Built anew in each round, because handlers come and go while the loop runs. With none
      // registered, poll simply sleeps for 5 ms.
      std::vector<pollfd> fds;
      for (auto &e : events) fds.push_back({e.fd, POLLIN, 0});
      ::poll(fds.data(), fds.size(), 5);
      // A handler may unregister descriptors while it runs, so the current size of the list is
      // read again at each step.
      for (size_t i = 0; i < fds.size() && i < events.size(); ++i)
        if (fds[i].revents & POLLIN) events[i].handler->onFDIsSet(events[i].fd);
      const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      // The loop walks over a copy, since onTimer() may add or remove timers. Each one is then
      // looked up in the live list, and one that an earlier callback removed is skipped.
      for (auto &t : std::vector<Timer>(timers)) {
        auto it = std::find_if(timers.begin(), timers.end(),
                               [&](auto &x) { return x.handler == t.handler; });
        if (it == timers.end() || now < it->nextDue) continue;
        // The next due time is stored before the callback, which may erase the timer and leave the
        // iterator invalid. It counts from now: an interval of 16 served at 20 is due again at 36,
        // and missed ticks are not made up for.
        it->nextDue = now + int64_t(it->interval);
        t.handler->onTimer();
      }
    }
    return done();
  }
};

// A plain coloured box with tag 7 that logs its events and makes one edit per left click: the
// press begins the edit and sets the value to 1, the release ends it.
class ClickControl : public CControl {
public:
  ClickControl(const CRect &size, IControlListener *listener, Log &log)
    : CControl(size, listener, 7), log(log)
  {
    // Lets a click give the control the keyboard focus, on which the key test depends.
    setWantsFocus(true);
  }
  CMouseEventResult onMouseDown(CPoint &where, const CButtonState &buttons) override
  {
    // Logged before the button is tested, so middle and right presses show up in the log although
    // they are then declined.
    log.push_back("down " + std::to_string(int(where.x)) + "," + std::to_string(int(where.y)) +
                  " " + std::to_string(buttons()));
    if (buttons.getButtonState() != kLButton) return kMouseEventNotHandled;
    if (onClick) onClick();
    // onClick may have detached the editor, which takes the control out of its frame. There is
    // then nothing left to send an edit to.
    if (!getFrame()) return kMouseEventHandled;
    beginEdit();
    value = 1.f;
    valueChanged();
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseUp(CPoint &, const CButtonState &) override
  {
    log.push_back("up");
    endEdit();
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseEntered(CPoint &, const CButtonState &) override
  {
    log.push_back("entered");
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseExited(CPoint &, const CButtonState &) override
  {
    log.push_back("exited");
    return kMouseEventHandled;
  }
  int32_t onKeyDown(VstKeyCode &key) override
  {
    // The character and then the modifier bits: Shift with t gives "key t 1".
    log.push_back(std::string("key ") + char(key.character) + " " + std::to_string(key.modifier));
    return 1;
  }
  bool onWheel(const CPoint &, const CMouseWheelAxis &axis, const float &distance,
               const CButtonState &) override
  {
    // The distance is truncated to a whole number, so one step up is "wheel 1 y" and one step down
    // "wheel -1 y".
    log.push_back("wheel " + std::to_string(int(distance)) +
                  (axis == kMouseWheelAxisY ? " y" : " x"));
    return true;
  }
  void draw(CDrawContext *context) override
  {
    context->setFillColor(kControlColour);
    context->drawRect(getViewSize(), kDrawFilled);
  }
  Log &log;
  // Runs inside the left press, before the edit begins; it may be left empty.
  std::function<void()> onClick;
};

// Builds a new frame with its views on each open, so the same editor can be attached again after
// it was removed. The control and menu pointers belong to the frame and must not be used once it
// is closed.
class X11Editor : public Vst::VSTGUIEditor {
public:
  X11Editor(Vst::EditController *controller, Log &log) : VSTGUIEditor(controller, &kSize), log(log)
  {
  }
  // Static, because its address goes to the base constructor, which runs before this object's own
  // members exist.
  static inline ViewRect kSize{0, 0, kWidth, kHeight};

  bool PLUGIN_API open(void *parent, const PlatformType &type) override
  {
    // An editor that is already open refuses a second open and keeps its frame.
    if (frame) return false;
    frame = new CFrame(CRect(0, 0, kWidth, kHeight), this);
    frame->setBackgroundColor(kFrameBackground);
    control = new ClickControl(CRect(100, 100, 200, 150), &listener, log);
    frame->addView(control);
    menu = new COptionMenu(CRect(300, 100, 400, 120), &listener, 9, nullptr, nullptr,
                           COptionMenu::kCheckStyle);
    menu->addEntry("Parallel");
    menu->addEntry("Serial");
    menu->setFontColor(kBlackCColor);
    menu->setBackColor(kWhiteCColor);
    frame->addView(menu);
    // A frame that could not be opened is released here and the pointer cleared, so getFrame()
    // reports null and a later close() has nothing to do.
    if (!frame->open(parent, type)) {
      frame->forget();
      frame = nullptr;
      return false;
    }
    return true;
  }
  void PLUGIN_API close() override
  {
    if (frame) frame->close();
    // The frame is gone after its close(); clearing the pointer is what allows the next open().
    frame = nullptr;
  }
  // The platform returns the window id in the form of a pointer, so it is converted back and not
  // dereferenced. It needs an open frame.
  xcb_window_t window() const
  {
    return static_cast<xcb_window_t>(
      reinterpret_cast<uintptr_t>(frame->getPlatformFrame()->getPlatformRepresentation()));
  }

  // Declared before the listener, which is initialised from it; both then write to the same log.
  Log &log;
  RecordingListener listener{log};
  ClickControl *control = nullptr;
  COptionMenu *menu = nullptr;
};

// A copy of a window's pixels, row by row without padding. It keeps its default size of 0 x 0 when
// the grab failed.
struct Image {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  CColor at(int x, int y) const
  {
    // Red, green and blue sit in the low 24 bits and the top byte is ignored: 0x001E3C5A gives 30,
    // 60, 90, the frame's background.
    const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
    return CColor(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255);
  }
  bool writePNG(const std::string &path) const
  {
    // This format also uses 32 bits per pixel with red, green and blue in the same places, so rows
    // can be copied without conversion.
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // Cairo wants a flush before its pixels are touched directly and mark_dirty after, or it may
    // not see the change.
    cairo_surface_flush(s);
    auto data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Copied row by row, since cairo chooses the stride and it may be larger than the width times
    // 4.
    for (int y = 0; y < height; ++y)
      std::memcpy(data + y * stride, pixels.data() + size_t(y) * size_t(width), size_t(width) * 4);
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
  }
};

// Plays the host: it opens its own X connection, separate from the toolkit's, and makes the window
// in which the editor embeds. The fixture's log is shared by the control and its listener, so it
// holds both in order.
class X11Embedding : public ::testing::Test {
protected:
  void SetUp() override
  {
    // A skip in SetUp keeps the test body from running, but TearDown still runs; that is why it
    // tests each pointer.
    if (!XServer::get().running()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    connection = xcb_connect(XServer::get().display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    parent = xcb_generate_id(connection);
    // A black background, unlike both editor colours, so a window that has not been painted yet
    // cannot pass for a painted one.
    const uint32_t values[] = {screen->black_pixel};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, parent, screen->root, 0, 0, kWidth, kHeight,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                      values);
    xcb_map_window(connection, parent);
    // A round trip: the host's window is mapped before the editor embeds.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    controller = new FakeController;
    editor = new X11Editor(controller, log);
  }
  void TearDown() override
  {
    // The editor is released before the controller it was made with, and the parent window is
    // destroyed after both.
    if (editor) editor->release();
    if (controller) controller->release();
    if (connection) {
      xcb_destroy_window(connection, parent);
      xcb_disconnect(connection);
    }
  }

  // Reads a rectangle from the window's top left corner, child windows included, which is how the
  // editor shows up in a grab of the parent. The result is empty if the server refuses, for
  // instance because the area reaches beyond the window's screen.
  Image grab(xcb_window_t window, int w, int h)
  {
    xcb_flush(connection);
    Image image;
    auto reply = xcb_get_image_reply(connection,
                                     xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0,
                                                   0, uint16_t(w), uint16_t(h), ~0u),
                                     nullptr);
    if (!reply) return image;
    image.width = w;
    image.height = h;
    // The data lies inside the reply, so it is copied before the reply is freed. Each pixel is
    // read as 32 bits, as the server stores them at depth 24.
    image.pixels.assign(reinterpret_cast<uint32_t *>(xcb_get_image_data(reply)),
                        reinterpret_cast<uint32_t *>(xcb_get_image_data(reply)) +
                          size_t(w) * size_t(h));
    std::free(reply);
    return image;
  }

  // The direct children only. The list is empty if there are none and also if the query fails.
  std::vector<xcb_window_t> children(xcb_window_t window)
  {
    std::vector<xcb_window_t> result;
    if (auto tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr)) {
      auto list = xcb_query_tree_children(tree);
      result.assign(list, list + xcb_query_tree_children_length(tree));
      std::free(tree);
    }
    return result;
  }

  // Through the X server: xdotool (XTest) when installed.
  bool xdotool(const std::string &arguments)
  {
    // Looked up once for the whole program. False means either that the tool is missing or that
    // the command failed.
    static const std::string program = findProgram("xdotool");
    if (program.empty()) return false;
    // DISPLAY is set for this one command, so it reaches the shared server whatever the
    // environment says.
    const std::string command =
      "DISPLAY=" + XServer::get().display() + " " + program + " " + arguments;
    return std::system(command.c_str()) == 0;
  }

  // A left click through the X server: XTest by xdotool, or else a button
  // press and release sent to the editor's window.
  void click(int x, int y)
  {
    // The tool takes screen coordinates. They equal window coordinates here because the parent
    // window was created at (0, 0), and the same holds for the root and event positions below.
    if (xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1")) return;
    const xcb_window_t target = editor->window();
    for (uint8_t type : {uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)}) {
      xcb_button_press_event_t e{};
      e.response_type = type;
      e.detail = 1;
      e.root = screen->root;
      e.event = target;
      e.root_x = e.event_x = int16_t(x);
      e.root_y = e.event_y = int16_t(y);
      // X reports the buttons as they were just before the event, so button 1 is down in the
      // release but not yet in the press.
      e.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
      e.same_screen = 1;
      xcb_send_event(connection, 0, target,
                     XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                     reinterpret_cast<const char *>(&e));
    }
    xcb_flush(connection);
  }

  bool attach(FakePlugFrame &host)
  {
    // The host frame is set before attaching, since the run loop is reached through it. The
    // parent's window id is passed in place of a pointer.
    editor->setFrame(&host);
    return editor->attached(reinterpret_cast<void *>(uintptr_t(parent)),
                            kPlatformTypeX11EmbedWindowID) == kResultOk;
  }

  // Looks for the whole line anywhere in the log, so clear the log first if an earlier step could
  // have written the same line.
  bool contains(const std::string &line) const
  {
    return std::find(log.begin(), log.end(), line) != log.end();
  }

  Log log;
  PollingHost host; // outlives the editor, as a host's loop does
  xcb_connection_t *connection = nullptr;
  xcb_screen_t *screen = nullptr;
  xcb_window_t parent = 0;
  FakeController *controller = nullptr;
  X11Editor *editor = nullptr;
};

TEST_F(X11Embedding, ShowsTheFrameAndTakesAClick)
{
  ASSERT_TRUE(attach(host));
  // Attaching must register exactly one descriptor and one timer, and the checks after removed()
  // expect both lists to be empty again.
  ASSERT_EQ(host.events.size(), 1u) << "the X connection is served by the host's loop";
  ASSERT_EQ(host.timers.size(), 1u);
  EXPECT_EQ(host.timers[0].interval, 16u);

  // A 790 x 700 child of the host's window.
  const xcb_window_t child = editor->window();
  EXPECT_EQ(children(parent), std::vector<xcb_window_t>{child});
  auto geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, child), nullptr);
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->width, kWidth);
  EXPECT_EQ(geometry->height, kHeight);
  std::free(geometry);

  // The first paint comes with the first idle tick.
  EXPECT_TRUE(host.runUntil(
    [&] { return grab(parent, kWidth, kHeight).at(150, 125) == kControlColour; }, 5000));
  Image shot = grab(parent, kWidth, kHeight);
  ASSERT_EQ(shot.width, kWidth);
  EXPECT_TRUE(shot.writePNG(std::string(KELMORA_TEST_ARTEFACT_DIR) + "/x11_editor.png"));
  // Two points near opposite corners, away from the control at (100, 100, 200, 150) and the menu,
  // so the background must fill the whole window.
  EXPECT_EQ(shot.at(20, 20), kFrameBackground);
  EXPECT_EQ(shot.at(780, 690), kFrameBackground);
  EXPECT_EQ(shot.at(150, 125), kControlColour);

  click(150, 125);
  // The release is the last event of a click, so once "up" is there the press and its edit are in
  // the logs too.
  ASSERT_TRUE(host.runUntil([&] { return contains("up"); }, 5000)) << ::testing::PrintToString(log);
  EXPECT_TRUE(contains("down 150,125 2"));
  EXPECT_EQ(controller->log, (Log{"beginEdit 7", "endEdit 7"}));
  EXPECT_FLOAT_EQ(editor->control->getValue(), 1.f);

  // Detach: the window goes, the loop is released.
  EXPECT_EQ(editor->removed(), kResultOk);
  xcb_flush(connection);
  EXPECT_TRUE(children(parent).empty());
  EXPECT_TRUE(host.events.empty());
  EXPECT_TRUE(host.timers.empty());

  // And again: a fresh frame that takes clicks.
  log.clear();
  // The log was cleared first, or the "up" of the first click would end the next wait at once.
  ASSERT_TRUE(attach(host));
  EXPECT_TRUE(host.runUntil(
    [&] { return grab(parent, kWidth, kHeight).at(150, 125) == kControlColour; }, 5000));
  click(160, 130);
  EXPECT_TRUE(host.runUntil([&] { return contains("up"); }, 5000)) << ::testing::PrintToString(log);
  EXPECT_TRUE(contains("down 160,130 2"));
  editor->removed();
  editor->setFrame(nullptr);
  // Clearing the frame has dropped the editor's reference; what remains is the host's own. A
  // higher count would mean that something still holds on to the host.
  EXPECT_EQ(host.refCount, 1u);
}

// At a content scale of 2 the child window is 1580 x 1400 (the host's
// 790 x 700 window shows its top-left quarter), the control (100, 100, 200,
// 150) covers (200, 200)..(400, 300), and a click there arrives in layout
// coordinates. Back at 1 the window shrinks and the host is asked to follow.
TEST_F(X11Embedding, FollowsTheContentScale)
{
  // Set before attaching, so the window is created at the scaled size and no resize is needed.
  ASSERT_EQ(editor->setContentScaleFactor(2), kResultTrue);
  ASSERT_TRUE(attach(host));
  auto geometry =
    xcb_get_geometry_reply(connection, xcb_get_geometry(connection, editor->window()), nullptr);
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->width, 2 * kWidth);
  EXPECT_EQ(geometry->height, 2 * kHeight);
  std::free(geometry);
  EXPECT_TRUE(host.runUntil(
    [&] { return grab(parent, kWidth, kHeight).at(390, 290) == kControlColour; }, 5000));
  // The control's right edge is at 200 * 2 = 400: 390 is inside and 410 is outside.
  EXPECT_EQ(grab(parent, kWidth, kHeight).at(410, 290), kFrameBackground);

  click(390, 290);
  ASSERT_TRUE(host.runUntil([&] { return contains("up"); }, 5000)) << ::testing::PrintToString(log);
  // The window position is divided by the scale: 390 / 2 = 195 and 290 / 2 = 145.
  EXPECT_TRUE(contains("down 195,145 2"));

  host.log.clear();
  ASSERT_EQ(editor->setContentScaleFactor(1), kResultTrue);
  EXPECT_EQ(host.log, (Log{"resizeView 790x700"}));
  EXPECT_TRUE(host.runUntil(
    [&] {
      // Both points change colour with the scale: (390, 290) was in the control and (150, 125) was
      // not. They are read from one image, so they belong to the same moment.
      const Image shot = grab(parent, kWidth, kHeight);
      return shot.at(390, 290) == kFrameBackground && shot.at(150, 125) == kControlColour;
    },
    5000));
  editor->removed();
  editor->setFrame(nullptr);
}

TEST_F(X11Embedding, KeysWheelAndThePopUpList)
{
  // click() can do without the tool for a left click, but keys, the wheel and the other buttons
  // have no substitute here.
  if (findProgram("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
  ASSERT_TRUE(attach(host));
  ASSERT_TRUE(host.runUntil(
    [&] { return grab(parent, kWidth, kHeight).at(150, 125) == kControlColour; }, 5000));
  click(150, 125);
  ASSERT_TRUE(host.runUntil([&] { return contains("up"); }, 5000)) << ::testing::PrintToString(log);

  // The click gave the control the focus, and the window the X focus.
  ASSERT_TRUE(xdotool("key shift+t"));
  // Shift is reported in the modifier and the character stays lower case.
  EXPECT_TRUE(host.runUntil([&] { return contains("key t 1"); }, 5000))
    << ::testing::PrintToString(log);
  // X has no wheel events of its own here: button 4 is one step up and button 5 one step down.
  ASSERT_TRUE(xdotool("click 4"));
  EXPECT_TRUE(host.runUntil([&] { return contains("wheel 1 y"); }, 5000))
    << ::testing::PrintToString(log);
  ASSERT_TRUE(xdotool("click 5"));
  EXPECT_TRUE(host.runUntil([&] { return contains("wheel -1 y"); }, 5000))
    << ::testing::PrintToString(log);

  // Middle and right buttons, and Control held with the left one.
  ASSERT_TRUE(xdotool("click 2 click 3 keydown ctrl click 1 keyup ctrl"));
  // 34 is the left button, 2, plus Control, 32. This press is the last of the three, so the middle
  // and right ones are already logged when the wait ends.
  EXPECT_TRUE(host.runUntil([&] { return contains("down 150,125 34"); }, 5000))
    << ::testing::PrintToString(log);
  EXPECT_TRUE(contains("down 150,125 4"));
  EXPECT_TRUE(contains("down 150,125 8"));

  // Two quick clicks: the second press is a double click.
  ASSERT_TRUE(xdotool("mousemove 170 135 click --repeat 2 --delay 60 1"));
  // 1026 is the left button, 2, plus the double click flag, 1024. The first press of the pair must
  // still arrive as a plain 2.
  EXPECT_TRUE(host.runUntil([&] { return contains("down 170,135 1026"); }, 5000))
    << ::testing::PrintToString(log);
  EXPECT_TRUE(contains("down 170,135 2"));

  // Leaving the window and coming back.
  ASSERT_TRUE(xdotool("mousemove 900 300"));
  // x = 900 is to the right of the 790 wide window but still on the screen. The last line is
  // compared because "entered" and "exited" may stand in the log from earlier moves.
  EXPECT_TRUE(host.runUntil([&] { return log.back() == "exited"; }, 5000))
    << ::testing::PrintToString(log);
  ASSERT_TRUE(xdotool("mousemove 120 120"));
  EXPECT_TRUE(host.runUntil([&] { return log.back() == "entered"; }, 5000))
    << ::testing::PrintToString(log);

  // The option menu's list is a separate override-redirect window.
  controller->log.clear();
  ASSERT_TRUE(xdotool("mousemove 350 110 click 1"));
  ASSERT_TRUE(host.runUntil([&] { return editor->menu->isPopupOpen(); }, 5000));
  // Gives the new window time to be painted before the picture is taken. The whole screen is
  // grabbed, as the list is not part of the parent window.
  host.runFor(100);
  grab(screen->root, 1024, 768).writePNG(std::string(KELMORA_TEST_ARTEFACT_DIR) + "/x11_popup.png");
  // The editor's window is still the only child, so the list was not made inside the host's
  // window.
  EXPECT_EQ(children(parent).size(), 1u);
  ASSERT_TRUE(xdotool("mousemove 350 150 click 1")); // the second row, "Serial"
  ASSERT_TRUE(host.runUntil([&] { return !editor->menu->isPopupOpen(); }, 5000));
  EXPECT_EQ(editor->menu->getCurrentIndex(), 1);
  EXPECT_TRUE(contains("valueChanged 9 1.00"));
  EXPECT_EQ(controller->log, (Log{"beginEdit 9", "endEdit 9"}));

  // A click outside the open list closes it without a choice.
  ASSERT_TRUE(xdotool("mousemove 350 110 click 1"));
  ASSERT_TRUE(host.runUntil([&] { return editor->menu->isPopupOpen(); }, 5000));
  // A point inside the editor but away from both the box and the list.
  ASSERT_TRUE(xdotool("mousemove 700 600 click 1"));
  ASSERT_TRUE(host.runUntil([&] { return !editor->menu->isPopupOpen(); }, 5000));
  EXPECT_EQ(editor->menu->getCurrentIndex(), 1);

  // The open list has the keyboard: up and return choose the first row.
  ASSERT_TRUE(xdotool("mousemove 350 110 click 1"));
  ASSERT_TRUE(host.runUntil([&] { return editor->menu->isPopupOpen(); }, 5000));
  // The pointer is first moved away from the list, so the row is chosen by the keys alone: Up goes
  // from entry 1 to entry 0, and Return takes it.
  ASSERT_TRUE(xdotool("mousemove 700 600 key Up key Return"));
  ASSERT_TRUE(host.runUntil([&] { return !editor->menu->isPopupOpen(); }, 5000));
  EXPECT_EQ(editor->menu->getCurrentIndex(), 0);
  editor->removed();
  editor->setFrame(nullptr);
}

TEST_F(X11Embedding, AHostThatDetachesDuringAClick)
{
  ASSERT_TRUE(attach(host));
  ASSERT_TRUE(host.runUntil(
    [&] { return grab(parent, kWidth, kHeight).at(150, 125) == kControlColour; }, 5000));
  bool detached = false;
  // Removes the editor from inside its own mouse handler, so the frame closes while the press is
  // still being delivered. The control then finds itself without a frame and starts no edit.
  editor->control->onClick = [&] { detached = editor->removed() == kResultOk; };
  click(150, 125);
  ASSERT_TRUE(host.runUntil([&] { return detached; }, 5000)) << ::testing::PrintToString(log);
  EXPECT_EQ(editor->getFrame(), nullptr);
  EXPECT_TRUE(host.events.empty());
  // Goes on running the loop for a while, so a callback left behind by the closed frame would be
  // caught here.
  host.runFor(50);
  editor->setFrame(nullptr);
}

TEST(X11, ALostServerStopsTheHostPollingAndClosesCleanly)
{
  if (!XServer::get().running()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  // A second server of its own, because this test kills it and the others need the shared one. The
  // shared one was started just above and has already claimed DISPLAY, so this one leaves the
  // variable alone.
  XServer doomed;
  ASSERT_TRUE(doomed.running());
  xcb_connection_t *c = xcb_connect(doomed.display().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t parent = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, parent, screen->root, 0, 0, kWidth, kHeight, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  xcb_map_window(c, parent);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

  Log log;
  PollingHost host;
  auto controller = new FakeController;
  auto editor = new X11Editor(controller, log);
  editor->setFrame(&host);
  // Copied into a string, since the pointer from getenv may no longer be valid after setenv.
  // DISPLAY points to the second server just while the editor attaches, because the toolkit
  // connects by that name.
  const std::string display = std::getenv("DISPLAY");
  ::setenv("DISPLAY", doomed.display().c_str(), 1);
  const bool attached = editor->attached(reinterpret_cast<void *>(uintptr_t(parent)),
                                         kPlatformTypeX11EmbedWindowID) == kResultOk;
  ::setenv("DISPLAY", display.c_str(), 1);
  // Checked after DISPLAY is restored, so a failure here does not send the later tests to the
  // wrong server.
  ASSERT_TRUE(attached);
  ASSERT_EQ(host.events.size(), 1u);

  // Returns once the process has ended, so the connection is dead from here on. The editor has to
  // notice and take its descriptor out of the host's loop, which would otherwise keep waking up
  // for it.
  doomed.stop();
  EXPECT_TRUE(host.runUntil([&] { return host.events.empty(); }, 5000));
  host.runFor(50); // idle ticks on a dead connection do no harm
  EXPECT_EQ(editor->removed(), kResultOk);
  editor->setFrame(nullptr);
  editor->release();
  controller->release();
  // A connection in the error state still has to be disconnected to free its memory.
  xcb_disconnect(c);
}

TEST_F(X11Embedding, WithoutARunLoopTheWindowIsPaintedOnce)
{
  // No timer will ever tick with this host, so attaching itself must paint: the grab follows
  // without a wait. The frame is a local, so the editor has to let go of it before the test
  // returns.
  FakePlugFrame bare(false);
  ASSERT_TRUE(attach(bare));
  EXPECT_EQ(children(parent).size(), 1u);
  Image shot = grab(parent, kWidth, kHeight);
  EXPECT_EQ(shot.at(20, 20), kFrameBackground);
  EXPECT_EQ(shot.at(150, 125), kControlColour);
  editor->removed();
  editor->setFrame(nullptr);
  xcb_flush(connection);
  EXPECT_TRUE(children(parent).empty());
}

TEST_F(X11Embedding, ANonWindowParentFailsToAttach)
{
  editor->setFrame(&host);
  // The value is not the id of a window. Attaching must fail without leaving a frame, a timer or a
  // descriptor behind, so the host's loop has nothing to call afterwards.
  EXPECT_EQ(
    editor->attached(reinterpret_cast<void *>(uintptr_t(0x7fffff)), kPlatformTypeX11EmbedWindowID),
    kResultFalse);
  EXPECT_EQ(editor->getFrame(), nullptr);
  EXPECT_TRUE(host.timers.empty());
  EXPECT_TRUE(host.events.empty());
  editor->setFrame(nullptr);
}

} // namespace
} // namespace VSTGUI::Test
