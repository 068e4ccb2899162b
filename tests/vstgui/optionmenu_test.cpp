// COptionMenu: entries, the value as index / (entries - 1), and the pop-up
// list (offscreen) with its check mark, choice and cancellation.
#include "testsupport.hpp"

#include <gtest/gtest.h>

namespace VSTGUI::Test {
namespace {

using Log = std::vector<std::string>;

// One row of the table: a menu with this many entries, the normalized value given to it and the
// index it must then report.
struct MappingCase {
  int entries;
  float normalized;
  int index;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MappingCase; without it a failing row would be printed as raw bytes.
void PrintTo(const MappingCase &c, std::ostream *os)
{
  *os << c.entries << " entries at " << c.normalized;
}

class OptionMenuMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(OptionMenuMapping, NormalizedValueIsIndexOverLastIndex)
{
  const auto c = GetParam();
  auto menu = makeOwned<COptionMenu>(CRect(0, 0, 60, 20), nullptr, 1);
  for (int i = 0; i < c.entries; ++i) menu->addEntry("item " + std::to_string(i));
  menu->setValueNormalized(c.normalized);
  EXPECT_EQ(menu->getCurrentIndex(), c.index);
  ASSERT_NE(menu->getCurrent(), nullptr);
  EXPECT_EQ(menu->getCurrent()->getTitle(), "item " + std::to_string(c.index));
  // Choosing the index again puts the value exactly on its step before it is read back: 0.74 with
  // 5 entries gives index 3, which reads back as 3 / 4 = 0.75 and not as 0.74.
  ASSERT_TRUE(menu->setCurrent(c.index));
  // With one entry the divisor would be 0, so the expected value is fixed at 0.
  const float expected = c.entries > 1 ? float(c.index) / float(c.entries - 1) : 0.f;
  EXPECT_FLOAT_EQ(menu->getValueNormalized(), expected);
}

// The near misses tell rounding from truncation: 0.4999 * 2 = 0.9998 must give 1 and 0.74 * 4 =
// 2.96 must give 3. The value 7 lies beyond the range and must end at the last index.
INSTANTIATE_TEST_SUITE_P(Table, OptionMenuMapping,
                         ::testing::Values(MappingCase{2, 0.f, 0}, MappingCase{2, 1.f, 1},
                                           MappingCase{3, 0.5f, 1}, MappingCase{3, 1.f, 2},
                                           // a host value a hair below an index still means it
                                           MappingCase{3, 0.4999f, 1}, MappingCase{5, 0.74f, 3},
                                           MappingCase{1, 1.f, 0}, MappingCase{2, 7.f, 1}));

TEST(OptionMenu, EntriesAndRange)
{
  auto menu = makeOwned<COptionMenu>(CRect(0, 0, 60, 20), nullptr, 1);
  // A menu without entries has no current one: index -1 and a null entry.
  EXPECT_EQ(menu->getCurrentIndex(), -1);
  EXPECT_EQ(menu->getCurrent(), nullptr);
  menu->addEntry("Parallel");
  menu->addEntry("Serial");
  EXPECT_EQ(menu->getNbEntries(), 2);
  EXPECT_EQ(menu->getMax(), 1.f);
  // Inserting at 0 moves the other entries up by one, and the removal below moves them back, which
  // is why "Serial" is at 1 again at the end.
  menu->addEntry("First", 0);
  EXPECT_EQ(menu->getEntry(0)->getTitle(), "First");
  EXPECT_EQ(menu->getMax(), 2.f);
  EXPECT_TRUE(menu->removeEntry(0));
  // Two entries are left here, so 5 and 2 are both past the end; each call must refuse with false.
  EXPECT_FALSE(menu->removeEntry(5));
  EXPECT_FALSE(menu->setCurrent(2));
  EXPECT_EQ(menu->getEntry(1)->getTitle(), "Serial");
}

// The order of the members matters: the listener refers to the log and the frame to the editor, so
// both must be built first and destroyed last. The menu belongs to the frame once it has been
// added.
struct MenuInFrame : ::testing::Test {
  Log log;
  RecordingListener listener{log};
  RecordingEditor editor;
  OffscreenFrame f{CRect(0, 0, 200, 150), &editor};
  COptionMenu *menu = new COptionMenu(CRect(20, 20, 120, 40), &listener, 5, nullptr, nullptr,
                                      COptionMenu::kCheckStyle);
  MenuInFrame()
  {
    menu->addEntry("Parallel");
    menu->addEntry("Serial");
    menu->setFontColor(kBlackCColor);
    menu->setBackColor(kWhiteCColor);
    menu->setFrameColor(kBlackCColor);
    f.frame->addView(menu);
  }
  // The row's rectangle is relative to the list, so the list's top left corner is added to get the
  // frame coordinates the driver takes. Call it only while a list is open, since the pop-up
  // pointer is not tested.
  CPoint itemCentre(int32_t index)
  {
    auto popup = f.driver.getPopup();
    return popup->getItemRect(index).getCenter() + popup->getBounds().getTopLeft();
  }
};

TEST_F(MenuInFrame, ClickPopsUpTheListWithTheCurrentEntryChecked)
{
  // Entry 1 and not the initial 0, so that a check mark stuck on the first row would show up.
  menu->setCurrent(1);
  f.driver.click(CPoint(50, 30));
  ASSERT_TRUE(menu->isPopupOpen());
  auto popup = f.driver.getPopup();
  ASSERT_NE(popup, nullptr);
  // The menu's box is (20, 20, 120, 40): the list hangs from its bottom left corner and is at
  // least as wide as the box, 100.
  EXPECT_EQ(popup->getBounds().getTopLeft(), CPoint(20, 40));
  EXPECT_GE(popup->getBounds().getWidth(), 100);
  ASSERT_EQ(popup->getNbItems(), 2);
  EXPECT_FALSE(popup->getItem(0).checked);
  EXPECT_TRUE(popup->getItem(1).checked);
  EXPECT_EQ(popup->getItem(0).title, "Parallel");
  // The gesture spans the open list.
  EXPECT_EQ(editor.log, (Log{"begin 5"}));
  // The list is drawn over the frame.
  f.driver.idle();
  const CPoint row = itemCentre(1);
  // The menu's background is white, so black here marks the highlighted row. 40 right of the
  // centre is still inside a list at least 100 wide.
  EXPECT_EQ(f.driver.pixel(int(row.x) + 40, int(row.y)), kBlackCColor); // highlighted row
}

TEST_F(MenuInFrame, ChoosingAnEntrySetsTheValueAndNotifies)
{
  f.driver.click(CPoint(50, 30));
  f.driver.mouseMoved(itemCentre(1));
  EXPECT_EQ(f.driver.getPopup()->getHighlighted(), 1);
  f.driver.click(itemCentre(1));
  EXPECT_EQ(f.driver.getPopup(), nullptr);
  EXPECT_FALSE(menu->isPopupOpen());
  EXPECT_EQ(menu->getCurrentIndex(), 1);
  EXPECT_EQ(menu->getValueNormalized(), 1.f);
  EXPECT_EQ(menu->getLastResult(), 1);
  // The listener sees the change between begin and end, while the editor sees just the gesture,
  // begun on opening and ended by the choice.
  EXPECT_EQ(log, (Log{"listener begin", "valueChanged 5 1.00", "listener end"}));
  EXPECT_EQ(editor.log, (Log{"begin 5", "end 5"}));
}

TEST_F(MenuInFrame, KeysMoveAndChoose)
{
  f.driver.click(CPoint(50, 30));
  VstKeyCode key;
  // Down moves from the current entry 0 to entry 1, and Return chooses it.
  key.virt = VKEY_DOWN;
  f.driver.keyDown(key);
  key.virt = VKEY_RETURN;
  f.driver.keyDown(key);
  EXPECT_EQ(menu->getCurrentIndex(), 1);
  EXPECT_EQ(f.driver.getPopup(), nullptr);
}

TEST_F(MenuInFrame, EscapeOrAClickOutsideChoosesNothing)
{
  // Round 0 cancels with the key, round 1 with a click. Both logs are cleared each time so that
  // the second round is judged by its own lines.
  for (int way = 0; way < 2; ++way) {
    log.clear();
    editor.log.clear();
    f.driver.click(CPoint(50, 30));
    ASSERT_NE(f.driver.getPopup(), nullptr);
    if (way == 0) {
      VstKeyCode escape;
      escape.virt = VKEY_ESCAPE;
      f.driver.keyDown(escape);
    } else {
      f.driver.click(CPoint(190, 140));
    }
    EXPECT_EQ(f.driver.getPopup(), nullptr);
    EXPECT_EQ(menu->getCurrentIndex(), 0);
    // A cancelled list reports -1 as its result while the index stays as it was, and begin and end
    // must still come in a pair.
    EXPECT_EQ(menu->getLastResult(), -1);
    EXPECT_EQ(log, (Log{"listener begin", "listener end"}));
    EXPECT_EQ(editor.log, (Log{"begin 5", "end 5"}));
  }
}

TEST_F(MenuInFrame, OnlyTheLeftButtonOpensIt)
{
  // The last case holds left and right together: a press that includes the left button is not
  // enough.
  for (int32_t buttons : {int32_t(kRButton), int32_t(kMButton), kLButton | kRButton}) {
    f.driver.click(CPoint(50, 30), buttons);
    EXPECT_EQ(f.driver.getPopup(), nullptr) << buttons;
  }
}

TEST_F(MenuInFrame, ClosingTheFrameWithAnOpenListEndsTheGesture)
{
  f.driver.click(CPoint(50, 30));
  // Closing the frame drops its reference to the menu; this extra one keeps the menu alive for the
  // checks and is given back by forget().
  menu->remember();
  f.frame->close();
  f.frame = new CFrame(CRect(0, 0, 10, 10), nullptr); // for the fixture's close
  EXPECT_FALSE(menu->isPopupOpen());
  EXPECT_EQ(editor.log, (Log{"begin 5", "end 5"}));
  menu->forget();
}

TEST_F(MenuInFrame, BoxShowsTheCurrentEntryInItsFrameColour)
{
  menu->setFrameColor(kRedCColor);
  menu->setFrameWidth(2);
  menu->setCurrent(1);
  f.driver.idle();
  // The box runs from x = 20 up to but not including 120, so 20 and 119 are its outermost columns,
  // both inside the 2 wide frame.
  EXPECT_EQ(f.driver.pixel(20, 30), kRedCColor);
  EXPECT_EQ(f.driver.pixel(119, 30), kRedCColor);
  // Text of "Serial" somewhere in the middle of the box.
  bool ink = false;
  // The font is black on white, so a low red value means text. The red frame has full red and
  // cannot be mistaken for it.
  for (int x = 50; x < 90 && !ink; ++x)
    for (int y = 24; y < 36 && !ink; ++y) ink = f.driver.pixel(x, y).red < 100;
  EXPECT_TRUE(ink);
  // The frame colour setter asks for a redraw.
  f.driver.idle();
  // The idle just before has dealt with the pending redraws, so an invalid rectangle now has to
  // come from the setter.
  menu->setFrameColor(kBlueCColor);
  EXPECT_TRUE(f.frame->hasInvalidRects());
}

} // namespace
} // namespace VSTGUI::Test
