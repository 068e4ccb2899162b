#include "portablepow.hpp"
#include "scales.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using SomeDSP::LogScale;
using Steinberg::Synth::Scales;
namespace PortablePow = SomeDSP::PortablePow;

namespace {

struct NamedScale {
  const char *name;
  const LogScale<double> &scale;
};

const NamedScale logScales[] = {
  {"gain", Scales::gainScale},
  {"boost", Scales::boostScale},
  {"exciterGain", Scales::exciterGainScale},
  {"exciterAttack", Scales::exciterAttackScale},
  {"exciterDecay", Scales::exciterDecayScale},
  {"exciterLowpassCutoff", Scales::exciterLowpassCutoffScale},
  {"frequency", Scales::frequencyScale},
  {"lowpassCutoff", Scales::lowpassCutoffScale},
  {"highpassCutoff", Scales::highpassCutoffScale},
  {"lowpassA", Scales::lowpassAScale},
  {"lowpassD", Scales::lowpassDScale},
  {"lowpassS", Scales::lowpassSScale},
  {"lowpassR", Scales::lowpassRScale},
  {"distance", Scales::distanceScale},
  {"propagation", Scales::propagationScale},
  {"randomFrequency", Scales::randomFrequencyScale},
  {"compressorTime", Scales::compressorTimeScale},
  {"compressorThreshold", Scales::compressorThresholdScale},
  {"unisonDetune", Scales::unisonDetuneScale},
};

uint64_t bitsOf(double x)
{
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

double fromBits(uint64_t bits)
{
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// The same sequence on every platform (the standard distributions are not).
struct SplitMix {
  uint64_t state;
  uint64_t next()
  {
    uint64_t z = (state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }
  double uniform() { return double(next() >> 11) * 0x1p-53; } // [0, 1)
  // Every binade of (0, 1] about as often: the tiny positions too, subnormals included.
  double logUniform() { return fromBits(next() % bitsOf(1.0) + 1); }
};

// |got - reference| in units of the last place of the double nearest the
// reference (the spacing of subnormals below the normal range).
long double ulpsOff(double got, long double reference)
{
  const double nearest = std::fabs(double(reference));
  const double spacing = nearest < std::numeric_limits<double>::min()
                           ? std::numeric_limits<double>::denorm_min()
                           : std::ldexp(1.0, std::ilogb(nearest) - 52);
  return std::fabs((long double)got - reference) / spacing;
}

TEST(PortablePow, WithinAnUlpForTheExponentsOfEveryLogScale)
{
  SplitMix random{1};
  for (const auto &s : logScales) {
    const double expo = s.scale.getExpo();
    for (const double y : {expo, 1.0 / expo}) {
      for (int n = 0; n < 8000; ++n) {
        const double x = n % 2 ? random.uniform() : random.logUniform();
        // The function is within 0.51 ulp (0.75 for subnormal results,
        // which are rounded twice); the bound leaves room for the reference,
        // mingw-w64's powl being off by up to 0.35 ulp of a double.
        ASSERT_LE(ulpsOff(PortablePow::pow(x, y), powl((long double)x, y)), 1.0L)
          << s.name << " pow(" << std::hexfloat << x << ", " << y << ")";
      }
    }
  }
}

TEST(PortablePow, SpecialArguments)
{
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x, y, expected;
  };
  const Case cases[] = {
    {0.0, 2.5, 0.0},
    {0.0, 0.2, 0.0},
    {1.0, 7.7, 1.0},
    {1.0, 0.13, 1.0},
    {0.0, -1.0, inf},
    {0.25, 0.0, 1.0},
    {inf, 2.0, inf},
    {0.5, -1.0, 2.0},
    {0.5, 3.0, 0.125},
    {0x1p-600, 2.0, 0.0},
    {2.0, 1100.0, inf},
    {0x1p-537, 2.0, 0x1p-1074},
    {0x1p-1074, 0.5, 0x1p-537},
  };
  for (const auto &c : cases)
    EXPECT_EQ(PortablePow::pow(c.x, c.y), c.expected) << std::hexfloat << c.x << "^" << c.y;
  EXPECT_TRUE(std::isnan(PortablePow::pow(-0.5, 2.0)));
  EXPECT_TRUE(std::isnan(PortablePow::pow(std::nan(""), 2.0)));
  EXPECT_EQ(PortablePow::log(1.0), 0.0);
  EXPECT_EQ(PortablePow::log(0.0), -inf);
}

TEST(PortablePow, LogWithinAnUlp)
{
  SplitMix random{2};
  for (int n = 0; n < 20000; ++n) {
    // Positions, the scales' centre ratios, and numbers just beside 1, where
    // a relative error is easiest to lose.
    const double x = n % 3 == 0   ? random.logUniform()
                     : n % 3 == 1 ? random.uniform() * 4.0
                                  : 1.0 + (random.uniform() - 0.5) * 0x1p-20;
    if (x == 1.0) continue;
    ASSERT_LE(ulpsOff(PortablePow::log(x), logl((long double)x)), 1.0L) << std::hexfloat << x;
  }
}

TEST(PortablePow, MonotonicOverNeighbouringPositions)
{
  SplitMix random{3};
  for (const auto &s : logScales) {
    const double expo = s.scale.getExpo();
    for (const double y : {expo, 1.0 / expo}) {
      for (int run = 0; run < 40; ++run) {
        uint64_t bits = bitsOf(run % 2 ? random.uniform() : random.logUniform());
        double previous = PortablePow::pow(fromBits(bits), y);
        for (int step = 0; step < 500; ++step) {
          const double x = fromBits(++bits);
          const double value = PortablePow::pow(x, y);
          ASSERT_GE(value, previous) << s.name << " " << std::hexfloat << x << "^" << y;
          previous = value;
        }
      }
    }
  }
}

TEST(LogScale, EndsAreExact)
{
  for (const auto &s : logScales) {
    EXPECT_EQ(s.scale.map(0.0), s.scale.getMin()) << s.name;
    EXPECT_EQ(s.scale.map(1.0), s.scale.getMax()) << s.name;
    EXPECT_EQ(s.scale.reverseMap(s.scale.getMin()), 0.0) << s.name;
    EXPECT_EQ(s.scale.reverseMap(s.scale.getMax()), 1.0) << s.name;
  }
}

// The raw values of every log scale over fixed positions, hashed: the same
// constant in every build on every platform. It changes only with the
// function or the scales themselves.
TEST(LogScale, SameBitsOnEveryPlatform)
{
  uint64_t hash = 0xcbf29ce484222325; // FNV-1a over the values' bytes
  for (const auto &s : logScales) {
    SplitMix random{4};
    for (int n = 0; n < 20000; ++n) {
      const double x = random.uniform();
      for (const double value : {s.scale.map(x), s.scale.reverseMap(s.scale.map(x))}) {
        uint64_t bits = bitsOf(value);
        for (int byte = 0; byte < 8; ++byte, bits >>= 8)
          hash = (hash ^ (bits & 0xff)) * 0x100000001b3;
      }
    }
  }
  EXPECT_EQ(hash, 0x1d56cffa807ec30au) << std::hex << hash;
}

} // namespace
