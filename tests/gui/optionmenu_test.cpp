// The option menu as the layout sets it up: a choice is one begin, perform,
// end group, the open list marks the current entry, and the frame follows
// the pointer.
#include "guitest.hpp"

#include "optionmenu.hpp"

#include "vstgui/cpopuplist.hpp"

namespace kelmora_test {
namespace {

// Drives an option menu through its popup list: a click opens the list, a second click or Escape
// closes it, and the host's record or the list's items are then checked. The fixture adds two
// entries and styles the menu from the palette before each test.
constexpr ParamID menuId = ParameterID::connection;

class OptionMenuTest : public GuiTest {
protected:
  OptionMenuTest()
  {
    menu->addEntry("Parallel");
    menu->addEntry("Serial");
    menu->setFont(arial(12));
    menu->setFrameWidth(1);
    menu->setFontColor(palette().foreground);
    menu->setBackColor(palette().boxBackground);
    menu->setDefaultFrameColor(palette().border);
    menu->setHighlightFrameColor(palette().highlightMain);
  }
  CPoint itemCentre(int32_t index)
  {
    // The item's rectangle is relative to the popup, so the popup's top left is added to get a
    // frame position. A list must be open, as the pointer is used unchecked.
    auto popup = screen->getPopup();
    return popup->getItemRect(index).getCenter() + popup->getBounds().getTopLeft();
  }

  OptionMenu *menu = add(new OptionMenu(CRect(690, 450, 755, 470), editor, menuId, nullptr, nullptr,
                                        COptionMenu::kCheckStyle));
  const CPoint inside{720, 460};
};

TEST_F(OptionMenuTest, ChoosingAnEntryIsOneGestureWithItsNormalizedValue)
{
  screen->click(inside);
  ASSERT_NE(nullptr, screen->getPopup());
  screen->click(itemCentre(1));
  EXPECT_EQ(nullptr, screen->getPopup());
  // With two entries, index 1 is the last one and so normalizes to 1.
  EXPECT_EQ(1.f, menu->getValueNormalized());
  expectCalls(menuId, {1.0});
}

TEST_F(OptionMenuTest, TheOpenListChecksTheCurrentEntry)
{
  for (int32_t current : {0, 1}) {
    menu->setCurrent(current);
    screen->click(inside);
    auto popup = screen->getPopup();
    ASSERT_NE(nullptr, popup);
    ASSERT_EQ(2, popup->getNbItems());
    EXPECT_EQ("Parallel", popup->getItem(0).title);
    EXPECT_EQ(current == 0, popup->getItem(0).checked);
    EXPECT_EQ(current == 1, popup->getItem(1).checked);
    // Escape closes the list, so the next round's click opens a new one with the other entry
    // checked.
    VstKeyCode escape;
    escape.virt = VKEY_ESCAPE;
    screen->keyDown(escape);
    EXPECT_EQ(nullptr, screen->getPopup());
  }
}

TEST_F(OptionMenuTest, TheFrameLightsUpUnderThePointer)
{
  EXPECT_EQ(palette().border, pixel(690, 460));
  screen->mouseMoved(inside);
  EXPECT_EQ(palette().highlightMain, pixel(690, 460));
  screen->mouseMoved(CPoint(600, 600));
  EXPECT_EQ(palette().border, pixel(690, 460));
}

} // namespace
} // namespace kelmora_test
