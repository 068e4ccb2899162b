// The editor embedded by a host under a private Xvfb server: a parent window,
// an IPlugFrame with a poll-based IRunLoop, a click through the X server, a
// screenshot, and detaching and re-attaching.
#include "x11host.hpp"

#include <algorithm>
#include <cstdlib>

namespace kelmora_test {
namespace {

// The test editor of testhost.hpp in the host's window.
class X11Editor : public X11Test {
protected:
  void TearDown() override
  {
    host.reset();
    X11Test::TearDown();
  }

  StyleFolder style{R"({"background": "#203040"})"};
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

    cairo_surface_t *shot = screenshot("editor-x11-" + std::to_string(round) + ".png");
    ASSERT_NE(nullptr, shot);
    for (auto [x, y] : {std::pair{400, 650}, {789, 699}, {0, 699}, {789, 0}, {30, 30}})
      EXPECT_EQ(CColor(0x20, 0x30, 0x40, 255), HostWindow::pixel(shot, x, y)) << x << ", " << y;
    cairo_surface_destroy(shot);

    host->handler.calls.clear();
    click(60, 30);
    window->run(300);

    // The idle timer redrew the knob with its new value.
    shot = screenshot("editor-x11-clicked.png");
    ASSERT_NE(nullptr, shot);
    EXPECT_EQ(TestControl::barColour, HostWindow::pixel(shot, 30, 30));
    EXPECT_EQ(CColor(0x20, 0x30, 0x40, 255), HostWindow::pixel(shot, 100, 30));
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
  window->takeFocus();
  TestEditor *editor = host->createEditor();
  ASSERT_EQ(kResultOk, attach(editor));
  window->run(200);
  const std::vector<xcb_window_t> children = window->children();
  ASSERT_EQ(1u, children.size());
  ASSERT_EQ(window->window, window->inputFocus());

  click(60, 30);
  window->run(200);
  EXPECT_EQ(children.front(), window->inputFocus());
  ASSERT_TRUE(xdotool("key t"));
  window->run(200);
  EXPECT_NE(editor->knob->events.end(),
            std::find(editor->knob->events.begin(), editor->knob->events.end(), "key t"));
  EXPECT_EQ(0, window->keyPresses);

  click(400, 400); // nothing there: no view has the keyboard focus
  window->run(200);
  ASSERT_TRUE(xdotool("key t"));
  window->run(200);
  EXPECT_EQ(1, window->keyPresses) << "an unused key goes on to the host";
  EXPECT_EQ(1, window->keyReleases);

  ASSERT_EQ(kResultOk, editor->removed());
  window->run(100);
  EXPECT_EQ(window->window, window->inputFocus());
}

} // namespace
} // namespace kelmora_test
