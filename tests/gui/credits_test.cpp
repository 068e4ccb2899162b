// The title and the credits view: any button on the title opens the credits,
// only a left click closes them; both frames follow the pointer, and the
// help text is laid out in its two blocks of lines and cells.
#include "guitest.hpp"

#include "creditview.hpp"
#include "splashlabel.hpp"

namespace kelmora_test {
namespace {

class CreditsTest : public GuiTest {
protected:
  CreditsTest()
  {
    // As the layout adds them: the title, then the credits above everything.
    title =
      add(new SplashLabel(CRect(20, 640, 260, 680), editor, 0, credits, "Kelmora", 18, palette()));
    add(credits);
  }
  // Whether any pixel in the area differs from the credits' background.
  bool hasInk(const CRect &area)
  {
    screen->idle();
    for (int y = int(area.top); y < int(area.bottom); ++y)
      for (int x = int(area.left); x < int(area.right); ++x)
        if (screen->pixel(x, y) != palette().background) return true;
    return false;
  }

  CreditView *credits = new CreditView(CRect(20, 20, 770, 680), editor, palette());
  SplashLabel *title = nullptr;
  const CPoint onTitle{140, 660};
  const CPoint onCredits{400, 300};
};

TEST_F(CreditsTest, AnyButtonOnTheTitleOpensTheCreditsAndOnlyALeftClickClosesThem)
{
  EXPECT_FALSE(credits->isVisible());
  for (int32_t opening : {int32_t(kLButton), int32_t(kMButton), int32_t(kRButton)}) {
    screen->click(onTitle, opening);
    ASSERT_TRUE(credits->isVisible()) << opening;
    for (int32_t other : {int32_t(kRButton), int32_t(kMButton), kLButton | kRButton}) {
      screen->click(onCredits, other);
      EXPECT_TRUE(credits->isVisible()) << other;
    }
    screen->click(onCredits, kLButton | kShift | kControl);
    EXPECT_FALSE(credits->isVisible());
  }
  EXPECT_TRUE(calls().empty()) << "neither edits a parameter";
}

TEST_F(CreditsTest, OpenCreditsCoverTheTitle)
{
  screen->click(onTitle);
  ASSERT_TRUE(credits->isVisible());
  screen->click(onTitle); // lands on the credits, which close
  EXPECT_FALSE(credits->isVisible());
}

TEST_F(CreditsTest, TheTitleFrameWidensUnderThePointer)
{
  EXPECT_EQ(palette().border, pixel(20, 660)) << "one pixel frame, no inset";
  EXPECT_EQ(palette().boxBackground, pixel(21, 660));
  screen->mouseMoved(onTitle);
  EXPECT_EQ(palette().highlightButton, pixel(20, 660)) << "two pixels inset by one";
  EXPECT_EQ(palette().highlightButton, pixel(21, 660));
  EXPECT_EQ(palette().boxBackground, pixel(23, 660));
}

TEST_F(CreditsTest, CreditsFrameFollowsThePointer)
{
  screen->click(onTitle);
  screen->mouseMoved(CPoint(780, 690)); // outside: not hovered
  EXPECT_EQ(palette().border, pixel(22, 300)) << "eight pixels wide, inset by four";
  EXPECT_EQ(palette().border, pixel(27, 300));
  EXPECT_EQ(palette().background, pixel(29, 300));
  screen->mouseMoved(onCredits);
  EXPECT_EQ(palette().highlightMain, pixel(22, 300));
}

TEST_F(CreditsTest, HelpBlocksAreLinesOfCells)
{
  screen->click(onTitle);
  // Baselines at 140 + 20 k in the credits, 160 + 20 k in the frame.
  const auto row = [](double left, double right, int k) {
    return CRect(20 + left, 160 + 20 * k - 10, 20 + right, 160 + 20 * k + 2);
  };
  EXPECT_TRUE(hasInk(row(20, 180, 0))) << "- Overtone -";
  EXPECT_FALSE(hasInk(row(200, 380, 0))) << "its line has one cell";
  EXPECT_TRUE(hasInk(row(200, 380, 1))) << "Reset to Default";
  EXPECT_FALSE(hasInk(row(395, 740, 0))) << "the right block begins with an empty line";
  EXPECT_TRUE(hasInk(row(395, 570, 22))) << "Have a nice day!";
  EXPECT_FALSE(hasInk(row(395, 740, 23))) << "nothing after it";
  EXPECT_TRUE(hasInk(CRect(40, 50, 200, 72))) << "title line";
  EXPECT_TRUE(hasInk(CRect(40, 98, 300, 112))) << "credit line";
}

// The help names the buttons that do what it says: the middle button draws
// lines, locks ranges and cycles a number; the right button brings up the
// host's menu and is named nowhere.
TEST_F(CreditsTest, HelpNamesTheMiddleButtonWhereItActs)
{
  const std::string help =
    std::string(CreditView::helpLeft) + "\n" + std::string(CreditView::helpRight);
  for (const char *line :
       {"\nMiddle Drag|Draw Line\n", "\nCtrl + Shift + Middle Drag|Toggle Lock\n",
        "\nMiddle Click|Toggle Min/Mid/Max\n", "\nS|Sort Descending Order\n",
        "\nShift + S|Sort Ascending Order\n"})
    EXPECT_NE(std::string::npos, help.find(line)) << line;
  EXPECT_EQ(std::string::npos, help.find("Right")) << help;
}

} // namespace
} // namespace kelmora_test
