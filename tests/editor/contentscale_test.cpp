// The instrument's editor at the host's content scale, offscreen: the
// picture has the reported size, a knob's pointer lies at its scaled place,
// and a click at scaled coordinates reaches the control under it; a factor
// outside 0.5 to 4 is refused.
#include "testhost.hpp"

#include "plugfactory.hpp"
#include "vstgui/offscreen.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kelmora_test {
namespace {

namespace ID = Synth::ParameterID;

struct ScaleCase {
  float factor;
  int width, height;
};

void PrintTo(const ScaleCase &c, std::ostream *os) { *os << "factor " << c.factor; }

class ContentScale : public ::testing::TestWithParam<ScaleCase> {
protected:
  void SetUp() override
  {
    ASSERT_EQ(kResultOk, controller->initialize(nullptr));
    controller->setComponentHandler(&handler);
    controller->setParamNormalized(ID::gain, 0.5); // the pointer straight up
    view = owned(controller->createView(ViewType::kEditor));
    auto *scaling = FUnknownPtr<IPlugViewContentScaleSupport>(view).getInterface();
    ASSERT_NE(nullptr, scaling);
    ASSERT_EQ(kResultTrue, scaling->setContentScaleFactor(GetParam().factor));
    editor = dynamic_cast<Editor *>(view.get());
    ASSERT_TRUE(editor->open(nullptr, PlatformType::kOffscreen));
    screen = std::make_unique<Offscreen>(editor->getFrame());
    screen->renderAll();
  }

  void TearDown() override
  {
    screen.reset();
    view = nullptr;
    controller->setComponentHandler(nullptr);
    controller->terminate();
  }

  // The image pixel that holds the layout point (x, y).
  CColor at(double x, double y) const
  {
    const double s = GetParam().factor;
    return screen->pixel(int(std::floor(x * s)), int(std::floor(y * s)));
  }

  StyleFolder style;
  FakeComponentHandler handler;
  IPtr<Synth::Controller> controller = owned(new Synth::Controller);
  IPtr<IPlugView> view;
  Editor *editor = nullptr;
  std::unique_ptr<Offscreen> screen;
};

TEST_P(ContentScale, ThePictureHasTheReportedSize)
{
  ViewRect size;
  ASSERT_EQ(kResultTrue, view->getSize(&size));
  EXPECT_EQ(GetParam().width, size.getWidth());
  EXPECT_EQ(GetParam().height, size.getHeight());
  EXPECT_EQ(GetParam().width, screen->getBitmap()->getWidth());
  EXPECT_EQ(GetParam().height, screen->getBitmap()->getHeight());
}

// The "gain" knob (20, 55, 70, 95) has its centre at (45, 75), its arc
// between radii 12 and 20 and, at 0.5, its 2-pixel pointer up to (45, 59).
TEST_P(ContentScale, TheKnobsPointerLiesAtItsScaledPlace)
{
  const Palette &palette = editor->getPalette();
  EXPECT_EQ(palette.foreground, at(45, 67)) << "on the pointer";
  EXPECT_EQ(palette.background, at(51, 67)) << "beside it, inside the arc";
  EXPECT_EQ(palette.unfocused, at(27, 75)) << "on the arc";
}

// The check box "unisonDetuneRandom" (20, 350, 140, 370) is clicked at the
// scaled place of (30, 360).
TEST_P(ContentScale, AClickAtScaledCoordinatesHitsTheControlThere)
{
  const double s = GetParam().factor;
  const double before = controller->getParamNormalized(ID::unisonDetuneRandom);
  screen->click(CPoint(30 * s, 360 * s));
  const std::vector<Call> flipped{{"begin", ID::unisonDetuneRandom, 0},
                                  {"perform", ID::unisonDetuneRandom, 1.0 - before},
                                  {"end", ID::unisonDetuneRandom, 0}};
  EXPECT_EQ(flipped, handler.calls);
}

// Outside 0.5 to 4 a factor is refused and the size stays.
TEST(ContentScaleRange, AFactorOutsideIsRefused)
{
  StyleFolder style;
  IPtr<Synth::Controller> controller = owned(new Synth::Controller);
  ASSERT_EQ(kResultOk, controller->initialize(nullptr));
  IPtr<IPlugView> view = owned(controller->createView(ViewType::kEditor));
  auto *scaling = FUnknownPtr<IPlugViewContentScaleSupport>(view).getInterface();
  ASSERT_NE(nullptr, scaling);
  for (float factor : {0.49f, 4.01f, 0.f, -2.f}) {
    EXPECT_EQ(kResultFalse, scaling->setContentScaleFactor(factor)) << factor;
    ViewRect size;
    view->getSize(&size);
    EXPECT_EQ(790, size.getWidth()) << factor;
    EXPECT_EQ(700, size.getHeight()) << factor;
  }
  view = nullptr;
  controller->terminate();
}

INSTANTIATE_TEST_SUITE_P(Table, ContentScale,
                         ::testing::Values(ScaleCase{1, 790, 700}, ScaleCase{1.25f, 988, 875},
                                           ScaleCase{1.5f, 1185, 1050}, ScaleCase{2, 1580, 1400}));

} // namespace
} // namespace kelmora_test
