// The numeric building blocks: generator, distributions, coefficients and
// the fixed output stages.
#include "voice.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace DspTest;

// State 0 would stay 0 under multiplication, so a zero seed has to turn into 1. The first draw
// then steps to 1 * 48271 and scales that new state, giving 48270 / 2^31, about 2.2e-5.
TEST(MinstdRandom, SeedZeroBecomesOne)
{
  MinstdRandom rng;
  seedRandom(rng, 0);
  EXPECT_EQ(rng.state, 1u);
  EXPECT_EQ(uniformDraw(rng), (48271.0f - 1.0f) / 2147483648.0f);
  EXPECT_EQ(rng.state, 48271u);
}

TEST(MinstdRandom, FollowsTheMinimalStandardSequence)
{
  MinstdRandom rng;
  seedRandom(rng, 11467559);
  // 64 bits hold the product: a state below 2^31 times 48271 takes up to 47 bits.
  uint64_t expected = 11467559;
  for (int i = 0; i < 3; ++i) {
    expected = expected * 48271 % 2147483647;
    const float u = uniformDraw(rng);
    ASSERT_EQ(rng.state, expected);
    EXPECT_EQ(u, (float(uint32_t(expected)) - 1.0f) / 2147483648.0f);
    EXPECT_GE(u, 0.0f);
    // The bound includes 1.0 because a state near 2^31 rounds up to 2^31 as a float, and
    // subtracting 1 rounds back to it.
    EXPECT_LE(u, 1.0f);
  }
}

TEST(MinstdRandom, NormalDrawHasTheRequestedSpread)
{
  MinstdRandom rng;
  seedRandom(rng, 11467559);
  const int n = 20000;
  double sum = 0, sumSquares = 0;
  for (int i = 0; i < n; ++i) {
    const uint32_t before = rng.state;
    const double x = normalDraw(rng, 0.0f, 0.1666f);
    ASSERT_NE(rng.state, before);
    sum += x;
    sumSquares += x * x;
  }
  const double mean = sum / n;
  // The standard error of the mean is 0.1666 / sqrt(20000), about 0.0012, so the tolerance is some
  // four of them; the fixed seed makes the result repeat.
  EXPECT_NEAR(mean, 0.0, 0.005);
  EXPECT_NEAR(std::sqrt(sumSquares / n - mean * mean), 0.1666, 0.005);
}

TEST(OnePoleCoefficient, LimitsOfTheCutoff)
{
  EXPECT_FLOAT_EQ(onePoleCoefficient(24000.0, 48000.0), float(2.0 * std::sqrt(2.0) - 2.0));
  EXPECT_LT(onePoleCoefficient(0.001, 48000.0), 1e-6f);
  // -3 dB at the cutoff: the coefficient of 1 kHz at 48 kHz.
  const double k = onePoleCoefficient(1000.0, 48000.0);
  const double w = 2.0 * M_PI * 1000.0 / 48000.0;
  // Real and imaginary parts of the denominator 1 - (1 - k)z^-1 at w; k squared over its squared
  // magnitude is the power gain, one half at -3 dB.
  const double re = 1.0 - (1.0 - k) * std::cos(w), im = (1.0 - k) * std::sin(w);
  EXPECT_NEAR(k * k / (re * re + im * im), 0.5, 1e-6);
}

TEST(RationalCoefficients, FollowTheExactOnes)
{
  const double fs = 48000.0;
  for (double fc : {100.0, 400.0, 1000.0, 5000.0}) {
    EXPECT_NEAR(approxLowpassCoefficient(float(fc / fs)), onePoleCoefficient(fc, fs), 0.002) << fc;
    EXPECT_NEAR(approxHighpassCoefficient(float(fc / fs)), 1.0 - onePoleCoefficient(fc, fs),
                fc <= 1000.0 ? 0.001 : 0.02)
      << fc;
  }
}

TEST(OutputHighpass, RemovesDcAndPassesTheAudioBand)
{
  HighpassState<float> dc{};
  float y = 0.0f;
  for (int i = 0; i < 48000; ++i) y = outputHighpassStep(dc, 1.0f);
  EXPECT_LT(std::fabs(y), 1e-3f);

  HighpassState<float> tone{};
  float peak = 0.0f;
  for (int i = 0; i < 48000; ++i) {
    y = outputHighpassStep(tone, float(std::sin(2.0 * M_PI * 1000.0 * i / 48000.0)));
    // The first half second is left out so that the filter's settling does not count toward the
    // peak.
    if (i > 24000) peak = std::max(peak, std::fabs(y));
  }
  EXPECT_NEAR(peak, 1.0f, 0.01f);
}

TEST(PeakCompressor, HoldsThenRecoversOnePercentPerSample)
{
  CompressorState<float, int32_t> c{
    onePoleCoefficient(20.0, 48000.0), 1.0f, 0.5f, 1.0f, 0.0f, 0, 4799};

  // The first, silent sample finds no hold and sets the peak to the threshold.
  compressorStep(c, 0.0f);
  EXPECT_EQ(c.peak, 0.5f);
  EXPECT_EQ(c.targetGain, 1.0f);
  EXPECT_EQ(c.gain, 1.0f);

  // Twice the threshold halves the target and holds it.
  compressorStep(c, -1.0f);
  EXPECT_EQ(c.targetGain, 0.5f);
  // The loud sample uses up one of the 4799 hold samples itself, which leaves 4798 for the quiet
  // loop below.
  EXPECT_EQ(c.holdCounter, 4798);
  for (int i = 0; i < 4798; ++i) compressorStep(c, 0.1f);
  EXPECT_EQ(c.targetGain, 0.5f);
  EXPECT_EQ(c.holdCounter, 0);

  float expected = 0.5f;
  int steps = 0;
  while (c.targetGain < 1.0f && steps < 1000) {
    compressorStep(c, 0.1f);
    expected = std::min(expected * 1.01f, 1.0f);
    ASSERT_EQ(c.targetGain, expected) << steps;
    ++steps;
  }
  // 0.5 * 1.01^n reaches 1 at n = ln 2 / ln 1.01, about 69.7, so the 70th step is the one capped
  // at exactly 1.
  EXPECT_EQ(steps, 70);
  EXPECT_LT(c.gain, 1.0f); // the gain follows through its one-pole
}
