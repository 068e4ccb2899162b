// The instrument's own editor in the host's window, driven by the X server's
// pointer and keyboard: knobs, a check box, the credits and the frequency bar
// graph edit through the real window, and every edit reaches the host as a
// begin, perform..., end group of its own. Screenshots go next to the test.
#include "x11host.hpp"

#include <cmath>
#include <functional>

namespace kelmora_test {
namespace {

class X11Layout : public X11Test {
protected:
  void SetUp() override
  {
    X11Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!onPath("xdotool")) GTEST_SKIP() << "xdotool moves the pointer and types the keys";
    instrument = std::make_unique<Instrument>();
    ASSERT_NE(nullptr, instrument->view);
  }

  void TearDown() override
  {
    if (isOpen) instrument->view->removed();
    instrument.reset();
    X11Test::TearDown();
  }

  void open()
  {
    ASSERT_EQ(kResultOk, attach(instrument->view));
    isOpen = true;
    window->run(300);
  }

  void close()
  {
    isOpen = false;
    EXPECT_EQ(kResultOk, instrument->view->removed());
  }

  double normalized(ParamID id) const { return instrument->controller->getParamNormalized(id); }

  static constexpr CColor background{0x20, 0x30, 0x40, 255};
  StyleFolder style{R"({"background": "#203040"})"};
  std::unique_ptr<Instrument> instrument;
  bool isOpen = false;
};

// A knob drag and a check box click reach the host as one group each; the
// title opens the credits and a click closes them.
TEST_F(X11Layout, KnobsCheckBoxAndCreditsEditThroughTheRealWindow)
{
  std::vector<Call> &calls = instrument->handler.calls;
  open();
  cairo_surface_t *shot = screenshot("editor-x11-layout.png");
  ASSERT_NE(nullptr, shot);
  const CPoint arc(29, 75); // on the gain knob's arc
  EXPECT_NE(background, HostWindow::pixel(shot, int(arc.x), int(arc.y)));
  cairo_surface_destroy(shot);

  // 30 pixels up the gain knob.
  ASSERT_TRUE(xdotool(
    "mousemove 45 75 mousedown 1 mousemove 45 65 mousemove 45 55 mousemove 45 45 mouseup 1"));
  window->run(300);
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ((Call{"begin", ParameterID::gain, 0}), calls.front());
  EXPECT_EQ((Call{"end", ParameterID::gain, 0}), calls.back());
  for (size_t i = 1; i + 1 < calls.size(); ++i) {
    EXPECT_EQ("perform", calls[i].what);
    EXPECT_EQ(ParameterID::gain, calls[i].a);
  }
  const double dragged = calls[calls.size() - 2].b;
  EXPECT_NEAR(normalized(ParameterID::gain), dragged, 1e-7);

  calls.clear();
  const double detuneRandom = normalized(ParameterID::unisonDetuneRandom);
  click(25, 360);
  window->run(200);
  EXPECT_EQ((std::vector<Call>{{"begin", ParameterID::unisonDetuneRandom, 0},
                               {"perform", ParameterID::unisonDetuneRandom, 1 - detuneRandom},
                               {"end", ParameterID::unisonDetuneRandom, 0}}),
            calls);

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

  close();
}

// The frequency bar graph at 320, 480 - 752, 680: 24 bars of 18 pixels, the
// value 1 - (y - 480) / 200 at height y.
constexpr int nBars = 24;
int barX(int i) { return 320 + 18 * i + 9; }
int barY(double v) { return int(480 + 200 * (1 - v)); }
ParamID frequency(int i) { return ParameterID::frequency0 + ParamID(i); }

// The host's calls as (id, value) groups of begin, perform, end for one id
// each; a call outside such a group fails the test.
std::vector<std::pair<ParamID, double>> groups(const std::vector<Call> &calls)
{
  std::vector<std::pair<ParamID, double>> result;
  EXPECT_EQ(0u, calls.size() % 3) << ::testing::PrintToString(calls);
  for (size_t i = 0; i + 2 < calls.size(); i += 3) {
    const int64_t id = calls[i].a;
    EXPECT_EQ((Call{"begin", id, 0}), calls[i]);
    EXPECT_EQ("perform", calls[i + 1].what);
    EXPECT_EQ(id, calls[i + 1].a);
    EXPECT_EQ((Call{"end", id, 0}), calls[i + 2]);
    result.emplace_back(ParamID(id), calls[i + 1].b);
  }
  return result;
}

// The last `nBars` groups send every bar in increasing order, each at the
// value the controller now holds.
void expectEveryBarSent(const std::vector<std::pair<ParamID, double>> &sent,
                        const std::function<double(ParamID)> &normalized)
{
  ASSERT_GE(sent.size(), size_t(nBars));
  const size_t first = sent.size() - nBars;
  for (int i = 0; i < nBars; ++i) {
    EXPECT_EQ(frequency(i), sent[first + size_t(i)].first) << i;
    EXPECT_EQ(normalized(frequency(i)), sent[first + size_t(i)].second) << i;
  }
}

// A left drag across the frequency box with the X server's pointer draws
// its bars, each bar's edit its own group; the press gives the editor the X
// input focus, so bar-graph keys typed with the pointer over the box arrive
// ("d" resets every bar, "z" undoes that) and none reaches the host's window.
TEST_F(X11Layout, FrequencyBarsDrawAndTakeKeysThroughTheRealWindow)
{
  std::vector<Call> &calls = instrument->handler.calls;
  const auto value = [&](ParamID id) { return normalized(id); };
  window->takeFocus(); // as hosts that keep the focus on their own window
  open();
  std::vector<double> opened;
  for (int i = 0; i < nBars; ++i) opened.push_back(normalized(frequency(i)));
  cairo_surface_t *shot = screenshot("editor-x11-bars-opened.png");
  ASSERT_NE(nullptr, shot);
  const CColor unlockedBar(0x0b, 0xa4, 0xf1, 255);
  const CPoint aboveBar12(barX(12), barY(0.8) + 5);
  EXPECT_NE(unlockedBar, HostWindow::pixel(shot, int(aboveBar12.x), int(aboveBar12.y)));
  cairo_surface_destroy(shot);

  // One pointer event per stop: bar 2 at 0.4, bar 6 at 0.6, bar 12 at 0.8,
  // bar 18 at 0.3; the bars between successive stops follow straight lines.
  const std::string drag =
    "mousemove " + std::to_string(barX(2)) + " " + std::to_string(barY(0.4)) +
    " mousedown 1 mousemove " + std::to_string(barX(6)) + " " + std::to_string(barY(0.6)) +
    " mousemove " + std::to_string(barX(12)) + " " + std::to_string(barY(0.8)) + " mousemove " +
    std::to_string(barX(18)) + " " + std::to_string(barY(0.3)) + " mouseup 1";
  ASSERT_TRUE(xdotool(drag));
  window->run(300);

  EXPECT_NEAR(0.4, normalized(frequency(2)), 1e-12);
  EXPECT_NEAR(0.6, normalized(frequency(6)), 1e-12);
  EXPECT_NEAR(0.8, normalized(frequency(12)), 1e-12);
  EXPECT_NEAR(0.3, normalized(frequency(18)), 1e-12);
  int changed = 0;
  for (int i = 0; i < nBars; ++i) {
    const bool inDrag = i >= 2 && i <= 18;
    if (!inDrag) {
      EXPECT_EQ(opened[size_t(i)], normalized(frequency(i))) << i;
    } else if (std::abs(opened[size_t(i)] - normalized(frequency(i))) > 0.01) {
      ++changed;
    }
  }
  EXPECT_GE(changed, 12);
  std::vector<std::pair<ParamID, double>> sent = groups(calls);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(frequency(2), sent.front().first) << "the press sets the bar under the pointer";
  EXPECT_NEAR(0.4, sent.front().second, 1e-12);
  expectEveryBarSent(sent, value); // the release

  shot = screenshot("editor-x11-bars-drawn.png");
  ASSERT_NE(nullptr, shot);
  EXPECT_EQ(unlockedBar, HostWindow::pixel(shot, int(aboveBar12.x), int(aboveBar12.y)));
  cairo_surface_destroy(shot);
  const std::vector<xcb_window_t> children = window->children();
  ASSERT_EQ(1u, children.size());
  EXPECT_EQ(children.front(), window->inputFocus()) << "the press took the X input focus";

  // Over bar 20, "d" resets every bar, the ones left of the pointer too.
  ASSERT_TRUE(xdotool("mousemove " + std::to_string(barX(20)) + " " + std::to_string(barY(0.5))));
  window->run(100);
  calls.clear();
  ASSERT_TRUE(xdotool("key d"));
  window->run(300);
  sent = groups(calls);
  EXPECT_EQ(size_t(nBars), sent.size());
  expectEveryBarSent(sent, value);
  for (int i = 0; i < nBars; ++i) EXPECT_EQ(opened[size_t(i)], normalized(frequency(i))) << i;
  shot = screenshot("editor-x11-bars-reset.png");
  ASSERT_NE(nullptr, shot);
  EXPECT_NE(unlockedBar, HostWindow::pixel(shot, int(aboveBar12.x), int(aboveBar12.y)));
  cairo_surface_destroy(shot);

  calls.clear();
  ASSERT_TRUE(xdotool("key z"));
  window->run(300);
  sent = groups(calls);
  EXPECT_EQ(size_t(nBars), sent.size());
  expectEveryBarSent(sent, value);
  EXPECT_NEAR(0.8, normalized(frequency(12)), 1e-12) << "undo gives the drawn bars back";
  EXPECT_EQ(0, window->keyPresses) << "the editor used both keys";

  close();
}

} // namespace
} // namespace kelmora_test
