// The fixture of the control tests: a test editor opened offscreen on a
// controller with a recording component handler, its palette made of
// distinct colours, and an offscreen driver. Controls under test are placed
// right of x = 450, clear of the test editor's own layout.
#pragma once

#include "../editor/testhost.hpp"

#include "vstgui/offscreen.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace kelmora_test {

inline constexpr const char *distinctStyle = R"({
  "foreground": "#000080", "background": "#f0f0f0", "boxBackground": "#ffffe0",
  "border": "#800000", "borderCheckbox": "#008000", "borderLabel": "#ff0000",
  "unfocused": "#c0c0c0", "highlightMain": "#00c0ff", "highlightButton": "#ffc000"
})";

class GuiTest : public ::testing::Test {
protected:
  GuiTest()
  {
    editor = host.createEditor();
    EXPECT_TRUE(editor->open(nullptr, PlatformType::kOffscreen));
    screen = std::make_unique<Offscreen>(editor->getFrame());
  }

  // The frame takes the creation reference.
  template<typename View> View *add(View *view)
  {
    editor->getFrame()->addView(view);
    return view;
  }

  const Palette &palette() const { return editor->getPalette(); }
  std::vector<Call> &calls() { return host.handler.calls; }
  // The host saw begin, the performs (to float precision), end, all for id;
  // with `gesture` false only the performs.
  void expectCalls(ParamID id, const std::vector<double> &performs, bool gesture = true)
  {
    std::vector<Call> expected;
    if (gesture) expected.push_back({"begin", int64_t(id), 0});
    for (double value : performs) expected.push_back({"perform", int64_t(id), value});
    if (gesture) expected.push_back({"end", int64_t(id), 0});
    ASSERT_EQ(expected.size(), calls().size()) << ::testing::PrintToString(calls());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(expected[i].what, calls()[i].what) << i;
      EXPECT_EQ(expected[i].a, calls()[i].a) << i;
      EXPECT_NEAR(expected[i].b, calls()[i].b, 1e-6) << i;
    }
  }

  // Draws what is invalid and reads one pixel.
  CColor pixel(int x, int y)
  {
    screen->idle();
    return screen->pixel(x, y);
  }

  StyleFolder style{distinctStyle};
  Host host;
  TestEditor *editor = nullptr;
  std::unique_ptr<Offscreen> screen;
};

// Fonts for the controls under test; the control takes its own reference.
inline SharedPointer<CFontDesc> arial(CCoord size, int32_t face = kNormalFace)
{
  return makeOwned<CFontDesc>("Arial", size, face);
}

// Each channel within `tolerance`, for anti-aliased edges.
inline bool near(const CColor &a, const CColor &b, int tolerance = 48)
{
  return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
         std::abs(a.blue - b.blue) <= tolerance;
}

} // namespace kelmora_test
