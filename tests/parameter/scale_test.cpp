/*
 * Checks the scales that turn a normalized position into a raw value (map) and back (reverseMap),
 * including NaN and input outside the range. The tests only read shared scale objects, so they
 * need no set-up and no order.
 */
#include "scales.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Steinberg::Synth::Scales;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(LinearScale, MapsAndLimitsAtRangeEnds)
{
  // The middle of 0.0001 to 0.002 is 0.0001 + 0.5 * 0.0019 = 0.00105. NaN goes to the lower end in
  // both directions.
  const auto &s = Scales::combTimeScale;
  EXPECT_DOUBLE_EQ(s.map(0.5), 0.00105);
  EXPECT_DOUBLE_EQ(s.map(0.0), 0.0001);
  EXPECT_DOUBLE_EQ(s.map(1.0), 0.002);
  EXPECT_DOUBLE_EQ(s.map(-3.0), 0.0001);
  EXPECT_DOUBLE_EQ(s.map(7.0), 0.002);
  EXPECT_DOUBLE_EQ(s.map(nan), 0.0001);

  EXPECT_DOUBLE_EQ(s.reverseMap(0.01), 1.0);
  EXPECT_DOUBLE_EQ(s.reverseMap(0.0), 0.0);
  EXPECT_DOUBLE_EQ(s.reverseMap(0.00105), 0.5);
  EXPECT_DOUBLE_EQ(s.reverseMap(nan), 0.0);
}

TEST(LogScale, MapsAndLimitsAtRangeEnds)
{
  const auto &gain = Scales::gainScale;
  EXPECT_DOUBLE_EQ(gain.map(0.0), 0.0);
  EXPECT_NEAR(gain.map(0.5), 0.2, 1e-15);
  EXPECT_DOUBLE_EQ(gain.map(1.0), 1.0);
  EXPECT_DOUBLE_EQ(gain.map(nan), 0.0);
  EXPECT_DOUBLE_EQ(gain.reverseMap(-0.1), 0.0);
  EXPECT_DOUBLE_EQ(gain.reverseMap(2.0), 1.0);
  EXPECT_DOUBLE_EQ(gain.reverseMap(nan), 0.0);

  const auto &frequency = Scales::frequencyScale;
  EXPECT_NEAR(frequency.reverseMap(100.0), 0.5, 1e-15);
  EXPECT_DOUBLE_EQ(frequency.map(-1.0), 12.0);
  EXPECT_DOUBLE_EQ(frequency.map(2.0), 1000.0);

  // The wide tolerance is there because 0.89 is itself a rounded figure.
  EXPECT_NEAR(Scales::lowpassCutoffScale.reverseMap(12000.0), 0.89, 0.005);
  EXPECT_NEAR(Scales::boostScale.reverseMap(1.0), 0.5, 1e-15);
  // The one curve whose centre is not at the middle of the travel.
  EXPECT_NEAR(Scales::unisonDetuneScale.map(0.2), 0.001, 1e-15);
}

TEST(LogScale, ExponentsFollowTheCentrePoint)
{
  struct Case {
    const SomeDSP::LogScale<double> &scale;
    double expo;
  };
  // For gain, position 0.5 gives 0.2 of the range, so the exponent is log(0.2) / log(0.5) =
  // 2.3219. An exponent below 1 bends the curve the other way: propagation's puts position 0.5 at
  // about 0.7 of its range.
  const Case cases[] = {
    {Scales::gainScale, 2.321928094887362},
    {Scales::boostScale, 3.0},
    {Scales::exciterAttackScale, 1.0072680004640393},
    {Scales::exciterLowpassCutoffScale, 7.658283622914366},
    {Scales::propagationScale, 0.5151922224169819},
    {Scales::lowpassSScale, 1.7362440662487468},
    {Scales::unisonDetuneScale, 3.5439593106327716},
    {Scales::compressorThresholdScale, 2.0219147764284404},
  };
  for (const auto &c : cases) EXPECT_NEAR(c.scale.getExpo(), c.expo, 1e-12);
}

// Octave has 17 integers, so position 0.75 falls in slice 0.75 * 17 = 12.75, which is 12. Position
// 1.0 would give 17 and is limited to 16. The way back divides by the maximum instead: 12 / 16 =
// 0.75.
TEST(IntScale, EveryIntegerOwnsAnEqualSlice)
{
  const auto &onOff = Scales::boolScale;
  EXPECT_EQ(onOff.map(0.49), 0u);
  EXPECT_EQ(onOff.map(0.5), 1u);
  EXPECT_EQ(onOff.map(1.0), 1u);
  EXPECT_DOUBLE_EQ(onOff.reverseMap(1.0), 1.0);

  const auto &octave = Scales::octaveScale;
  EXPECT_EQ(octave.map(0.75), 12u);
  EXPECT_DOUBLE_EQ(octave.reverseMap(12.0), 0.75);
  EXPECT_EQ(octave.map(1.0), 16u); // not 17

  for (const auto *scale : {&Scales::octaveScale, &Scales::semitoneScale, &Scales::milliScale,
                            &Scales::seedScale, &Scales::pitchA4HzScale}) {
    const uint32_t max = uint32_t(scale->getMax());
    // Small scales are tried in full. The seed scale, up to 16777215, is sampled at 4094 integers
    // to keep the loop short.
    const uint32_t step = max > 5000 ? 4099 : 1;
    for (uint32_t v = 0; v <= max; v += step)
      ASSERT_EQ(scale->map(scale->reverseMap(double(v))), v) << "max " << max;
  }
}

} // namespace
