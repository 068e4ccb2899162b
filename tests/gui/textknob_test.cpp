// The numeric knob: the number it shows for each scale, precision and offset,
// the middle-click cycle and the "t" key as gestures of their own, its drag
// and wheel rates, and its hover frame.
#include "guitest.hpp"

#include "textknob.hpp"

#include "scales.hpp"

namespace kelmora_test {
namespace {

using SomeDSP::IntScale;
using SomeDSP::LinearScale;
using SomeDSP::LogScale;
using Steinberg::Synth::Scales;

// The format cases use this one id with every scale, so the text they expect comes from the scale,
// precision and offset given to the knob, not from the parameter behind the id.
constexpr ParamID knobId = ParameterID::octave;
const LinearScale<double> signedScale(-5.0, 5.0);
const LinearScale<double> unitScale(0.0, 1.0);

// One row of the table below. The scale pointer that isn't null selects the knob type to build,
// because TextKnob takes its scale type as a template argument.
struct FormatCase {
  const char *name;
  const IntScale<double> *intScale; // exactly one of the three scales
  const LinearScale<double> *linearScale;
  const LogScale<double> *logScale;
  float normalized;
  int32_t precision;
  int32_t displayOffset;
  bool isDecibel;
  const char *text;
};

// GoogleTest finds this overload by argument type and prints the row's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }

class TextKnobFormat : public GuiTest, public ::testing::WithParamInterface<FormatCase> {
protected:
  // Builds a fresh knob for the row, sets precision and offset before the value, and reads the
  // text only after a full render.
  template<typename Scale> std::string shown(const Scale &scale, const FormatCase &c)
  {
    auto knob = add(new TextKnob<Scale>(CRect(500, 100, 560, 120), editor, knobId, arial(12), scale,
                                        c.isDecibel, palette()));
    knob->precision = c.precision;
    knob->displayOffset = c.displayOffset;
    knob->setValueNormalized(c.normalized);
    screen->renderAll();
    return knob->getText();
  }
};

TEST_P(TextKnobFormat, ShowsTheMappedValue)
{
  const auto c = GetParam();
  // Each branch instantiates `shown` for a different scale type, but all return a string, so one
  // conditional can choose. The log scale is dereferenced without a test, which is why a row must
  // set one of the three.
  const std::string text = c.intScale      ? shown(*c.intScale, c)
                           : c.linearScale ? shown(*c.linearScale, c)
                                           : shown(*c.logScale, c);
  EXPECT_EQ(c.text, text);
}

const IntScale<double> *const noInt = nullptr;
const LinearScale<double> *const noLinear = nullptr;
const LogScale<double> *const noLog = nullptr;

// With offset -12 the octave value 0.75 is step 12 of 16 and shows 0, and the top step 16 shows 4.
// The signed scale maps 0.27 to -5 + 0.27 * 10 = -2.3, which floors to -3 and not to -2. In
// decibels 0.1 is 20 * log10(0.1) = -20. Rows hold only addresses of the scales, which are read
// when a test runs. The row names become part of the test names, so they must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
  Table, TextKnobFormat,
  ::testing::Values(
    // Integer scales with the layout's offsets.
    FormatCase{"octave_default", &Scales::octaveScale, noLinear, noLog, 0.75f, 0, -12, false, "0"},
    FormatCase{"octave_bottom", &Scales::octaveScale, noLinear, noLog, 0.f, 0, -12, false, "-12"},
    FormatCase{"octave_top", &Scales::octaveScale, noLinear, noLog, 1.f, 0, -12, false, "4"},
    FormatCase{"semitone_bottom", &Scales::semitoneScale, noLinear, noLog, 0.f, 0, -120, false,
               "-120"},
    FormatCase{"semitone_top", &Scales::semitoneScale, noLinear, noLog, 1.f, 0, -120, false, "48"},
    FormatCase{"milli_middle", &Scales::milliScale, noLinear, noLog, 0.5f, 0, -1000, false, "0"},
    FormatCase{"milli_bottom", &Scales::milliScale, noLinear, noLog, 0.f, 0, -1000, false, "-1000"},
    FormatCase{"equal_temperament_top", &Scales::equalTemperamentScale, noLinear, noLog, 1.f, 0, 1,
               false, "120"},
    FormatCase{"a4_default", &Scales::pitchA4HzScale, noLinear, noLog, 340.f / 900.f, 0, 100, false,
               "440"},
    FormatCase{"seed_top", &Scales::seedScale, noLinear, noLog, 1.f, 0, 0, false, "16777215"},
    // No digits: floored, also below zero.
    FormatCase{"floor_positive", noInt, &signedScale, noLog, 0.77f, 0, 0, false, "2"},
    FormatCase{"floor_negative", noInt, &signedScale, noLog, 0.27f, 0, 0, false, "-3"},
    FormatCase{"two_digits", noInt, &signedScale, noLog, 0.77f, 2, 0, false, "2.70"},
    FormatCase{"two_digits_negative", noInt, &signedScale, noLog, 0.27f, 2, 0, false, "-2.30"},
    FormatCase{"six_digits_rounded", noInt, &unitScale, noLog, 0.123456789f, 6, 0, false,
               "0.123457"},
    FormatCase{"offset_with_digits", noInt, &unitScale, noLog, 0.5f, 2, 100, false, "100.50"},
    // Log scales as the layout uses them.
    FormatCase{"random_frequency_middle", noInt, noLinear, &Scales::randomFrequencyScale, 0.5f, 5,
               0, false, "0.05000"},
    FormatCase{"cutoff_middle", noInt, noLinear, &Scales::exciterLowpassCutoffScale, 0.5f, 2, 0,
               false, "100.00"},
    FormatCase{"distance_middle", noInt, noLinear, &Scales::distanceScale, 0.5f, 6, 0, false,
               "0.200000"},
    FormatCase{"decibels", noInt, &unitScale, noLog, 0.1f, 2, 0, true, "-20.00"}),
  [](const auto &info) { return std::string(info.param.name); });

class TextKnobEdit : public GuiTest {
protected:
  TextKnobEdit()
  {
    // Members are initialized before this body runs, so the knob already exists here. The
    // control-click check expects this default back.
    knob->setDefaultValue(0.75f);
    editor->registerControl(knobId, knob); // host changes reach it
  }
  // Sets and draws `start`, then forgets what the host has seen so far.
  void startAt(float start)
  {
    knob->setValueNormalized(start);
    screen->renderAll();
    // Cleared last, so that a following expectCalls sees the gesture under test and nothing from
    // the setup.
    calls().clear();
  }

  TextKnob<IntScale<double>> *knob = add(new TextKnob<IntScale<double>>(
    CRect(500, 100, 560, 120), editor, knobId, arial(12), Scales::octaveScale, false, palette()));
  const CPoint centre{530, 110};
};

TEST_F(TextKnobEdit, MiddleClickCyclesMinimumMiddleMaximum)
{
  // Pairs of start and expected end. Below the middle goes to the middle, from the middle up to
  // just short of the maximum goes to the maximum, and the maximum wraps to the minimum. So 0.3
  // gives 0.5, while 0.5 itself already gives 1.
  const std::pair<float, float> cycle[] = {
    {0.f, 0.5f}, {0.3f, 0.5f}, {0.5f, 1.f}, {0.7f, 1.f}, {1.f, 0.f}};
  for (auto [start, end] : cycle) {
    startAt(start);
    screen->click(centre, kMButton);
    EXPECT_EQ(end, knob->getValueNormalized()) << start;
    expectCalls(knobId, {end});
  }
}

TEST_F(TextKnobEdit, MiddleClickAfterAHostChangeNotYetDrawnIsSent)
{
  startAt(0.5f);
  // The knob was last drawn at 0.5, and the click must cycle from the host's 0.3, which also ends
  // at 0.5. Comparing the result with the drawn value would find no change and send nothing;
  // cycling from the drawn value would give 1.
  host.controller->setParamNormalized(knobId, 0.3); // shown only at the next redraw
  screen->click(centre, kMButton);
  EXPECT_EQ(0.5f, knob->getValueNormalized());
  expectCalls(knobId, {0.5});
}

TEST_F(TextKnobEdit, TheKeyTTogglesMinimumAndMaximum)
{
  // Only the exact minimum goes to the maximum; a value above it, such as 0.3, drops to the
  // minimum first.
  const std::pair<float, float> toggles[] = {{0.f, 1.f}, {0.3f, 0.f}, {1.f, 0.f}};
  screen->click(centre); // takes the keyboard focus
  for (auto [start, end] : toggles) {
    startAt(start);
    EXPECT_TRUE(screen->keyDown('t'));
    EXPECT_EQ(end, knob->getValueNormalized()) << start;
    expectCalls(knobId, {end});
  }
  // The last toggle left its calls recorded; without this the check for silence after "x" would
  // fail.
  calls().clear();
  EXPECT_FALSE(screen->keyDown('x')) << "other keys go back to the host";
  EXPECT_TRUE(calls().empty());
}

TEST_F(TextKnobEdit, MovesAtHalfTheRotaryKnobsRate)
{
  startAt(0.5f);
  // 100 pixels upwards add 0.2, or 0.002 a pixel. With shift the same path adds 0.02, a tenth of
  // that, and one wheel step adds 0.001.
  screen->drag(centre, CPoint(centre.x, centre.y - 100));
  EXPECT_NEAR(0.7f, knob->getValueNormalized(), 1e-6);
  startAt(0.5f);
  screen->drag(centre, CPoint(centre.x, centre.y - 100), 1, kLButton | kShift);
  EXPECT_NEAR(0.52f, knob->getValueNormalized(), 1e-6);
  startAt(0.5f);
  screen->wheel(centre, 1);
  EXPECT_NEAR(0.501f, knob->getValueNormalized(), 1e-6);
  startAt(0.5f);
  // A control-click returns to the default of 0.75 set in the constructor, and the host must see
  // just that one value.
  screen->click(centre, kLButton | kControl);
  expectCalls(knobId, {0.75});
}

TEST_F(TextKnobEdit, BoxFrameLightsUpWhileThePointerIsOver)
{
  // The one-pixel frame lies whole on the box's outermost pixels.
  startAt(0.5f);
  // The box spans x from 500 to 560, so columns 500 and 559 are its outermost pixels. Finding
  // plain background at 501 shows that the line isn't spread over two columns.
  EXPECT_EQ(palette().border, pixel(500, 110));
  EXPECT_EQ(palette().border, pixel(559, 110));
  EXPECT_EQ(palette().boxBackground, pixel(501, 110));
  EXPECT_EQ(palette().boxBackground, pixel(505, 105));
  screen->mouseMoved(centre);
  EXPECT_EQ(palette().highlightMain, pixel(500, 110));
  screen->mouseMoved(CPoint(700, 300));
  EXPECT_EQ(palette().border, pixel(500, 110));
}

} // namespace
} // namespace kelmora_test
