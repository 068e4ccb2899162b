// The fixture of the control tests: a test editor opened offscreen on a
// controller with a recording component handler, its palette made of
// distinct colours, and an offscreen driver. Controls under test are placed
// right of x = 450, clear of the test editor's own layout.
#pragma once

#include "../editor/testhost.hpp"

#include "vstgui/offscreen.hpp"

#include <gtest/gtest.h>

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

} // namespace kelmora_test
