// The engine's own maths functions against long double references: the float
// functions correctly rounded, cos within 1 ulp, over millions of inputs from
// the ranges the engine uses and from the whole domain.
#include "portablemath.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

namespace PM = DspTest::PortableMath;

constexpr int inputsPerRange = 1000000;

float floatFromBits(uint32_t bits)
{
  float x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

uint32_t bitsOf(float x)
{
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

std::string hex(double x)
{
  char text[40];
  std::snprintf(text, sizeof text, "%a", x);
  return text;
}

// 10^x in long double, exact to the last bits: x log2(10) split so that the
// large part is exact and its integer part comes off without rounding.
long double exp10Reference(float x)
{
  const long double log2Ten = 3.321928094887362347870319429489390175865L;
  const long double high = float(log2Ten);
  const long double product = (long double)x * high; // 24 by 24 bits: exact
  const long double whole = nearbyintl(product);
  return ldexpl(exp2l((product - whole) + (long double)x * (log2Ten - high)), int(whole));
}

struct FloatFunction {
  const char *name;
  std::function<float(float)> function;
  std::function<long double(float)> reference;
  std::vector<std::pair<float, float>> ranges; // both ends of one sign
};

TEST(PortableMath, FloatFunctionsAreCorrectlyRounded)
{
  const FloatFunction functions[] = {
    {"logf",
     PM::logf,
     [](float x) { return logl(x); },
     {{0x1p-64f, 1.0f},
      {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()}}},
    {"exp2f",
     PM::exp2f,
     [](float x) { return exp2l(x); },
     {{0.0f, 20.0f}, {-0.0f, -20.0f}, {0.0f, 128.0f}, {-0.0f, -150.0f}}},
    {"exp10f", PM::exp10f, exp10Reference, {{-0.0f, -1.5f}, {0.0f, 39.0f}, {-0.0f, -46.0f}}},
  };
  std::mt19937 random(19);
  for (const auto &f : functions) {
    for (const auto &[from, to] : f.ranges) {
      std::uniform_int_distribution<uint32_t> pick(bitsOf(from), bitsOf(to));
      int misrounded = 0;
      std::string first;
      for (int i = 0; i < inputsPerRange; ++i) {
        const float x = floatFromBits(pick(random));
        const float got = f.function(x), expected = float(f.reference(x));
        if (bitsOf(got) != bitsOf(expected) && misrounded++ == 0)
          first = hex(x) + " gives " + hex(got) + ", not " + hex(expected);
      }
      EXPECT_EQ(misrounded, 0) << f.name << " from " << from << " to " << to << ", first " << first;
    }
  }
}

TEST(PortableMath, ExactResultsAndSpecialValues)
{
  const float infinity = std::numeric_limits<float>::infinity();
  const struct {
    const char *name;
    float got, expected;
  } cases[] = {
    {"logf(1)", PM::logf(1.0f), 0.0f},
    {"logf(0)", PM::logf(0.0f), -infinity},
    {"logf(inf)", PM::logf(infinity), infinity},
    {"exp2f(0)", PM::exp2f(0.0f), 1.0f},
    {"exp2f(-126)", PM::exp2f(-126.0f), 0x1p-126f},
    {"exp2f(-149)", PM::exp2f(-149.0f), 0x1p-149f},
    {"exp2f(-150)", PM::exp2f(-150.0f), 0.0f}, // halfway to the smallest subnormal: even
    {"exp2f(127)", PM::exp2f(127.0f), 0x1p127f},
    {"exp2f(128)", PM::exp2f(128.0f), infinity},
    {"exp2f(-inf)", PM::exp2f(-infinity), 0.0f},
    {"exp10f(0)", PM::exp10f(0.0f), 1.0f},
    {"exp10f(10)", PM::exp10f(10.0f), 1e10f},
    {"exp10f(39)", PM::exp10f(39.0f), infinity},
    {"exp10f(-inf)", PM::exp10f(-infinity), 0.0f},
  };
  for (const auto &c : cases)
    EXPECT_EQ(bitsOf(c.got), bitsOf(c.expected)) << c.name << " = " << c.got;

  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float x : {-1.0f, -infinity, nan}) EXPECT_TRUE(std::isnan(PM::logf(x))) << x;
  EXPECT_TRUE(std::isnan(PM::exp2f(nan)));
  EXPECT_TRUE(std::isnan(PM::exp10f(nan)));
  for (double x : {double(nan), double(infinity), -double(infinity)})
    EXPECT_TRUE(std::isnan(PM::cos(x))) << x;
  EXPECT_EQ(PM::cos(0.0), 1.0);
  EXPECT_EQ(PM::cos(-0x1p-30), 1.0);
}

// cos in long double for |x| < 2^32: x less the nearest multiple of pi/2,
// pi/2 in three parts of which the first two are short enough that k times
// them is exact, then cosl or sinl of what is left.
long double cosReference(double x)
{
  const long double halfPi1 = 0xC90FDAA200000000p-63L, halfPi2 = 0x85A308D300000000p-97L,
                    halfPi3 = 0x98CC51701B839A25p-132L, twoOverPi = 0xA2F9836E4E44152Ap-64L;
  const long double k = nearbyintl(x * twoOverPi);
  const long double r = ((x - k * halfPi1) - k * halfPi2) - k * halfPi3;
  switch (int64_t(k) & 3) {
  case 0: return cosl(r);
  case 1: return -sinl(r);
  case 2: return -cosl(r);
  default: return sinl(r);
  }
}

double ulpsAway(double got, long double reference)
{
  int exponent;
  std::frexp(double(reference), &exponent);
  return double(fabsl(got - reference)) / std::ldexp(1.0, exponent - 53);
}

TEST(PortableMath, CosIsWithinOneUlp)
{
  std::mt19937_64 random(19);
  // The engine's arguments (2 pi times a cutoff over the sample rate), a
  // quarter turn either side of 0, and |x| below 2^31.
  const std::pair<double, double> ranges[] = {
    {0.0, 3.2}, {-0.79, 0.79}, {0.0, 2e5}, {-0x1p31, 0x1p31}};
  for (const auto &[from, to] : ranges) {
    std::uniform_real_distribution<double> pick(from, to);
    double worst = 0.0, worstAt = 0.0;
    for (int i = 0; i < inputsPerRange; ++i) {
      const double x = pick(random), error = ulpsAway(PM::cos(x), cosReference(x));
      if (error > worst) {
        worst = error;
        worstAt = x;
      }
    }
    EXPECT_LE(worst, 1.0) << "from " << from << " to " << to << ", at " << hex(worstAt);
  }

  // Far out, against cosines worked out to thousands of bits: the reduction
  // by pi/2 must keep its precision (the first is the double closest to a
  // multiple of pi/2 of all).
  const std::pair<double, double> far[] = {
    {0x1.6ac5b262ca1ffp+849, -0x1.14ae72e6ba22fp-61},
    {0x1.fffffffffffffp+1023, -0x1.fffe62ecfab75p-1},
    {0x1.ffbe76c8b4396p+1023, 0x1.b4d8084a78b8cp-2},
    {0x1.7e43c8800759cp+996, -0x1.2699022adc4c1p-1},
    {0x1.0ed9047d1c4bbp+1000, -0x1.c2b26f9b290c0p-2},
    {0x1.5d9dc9f2a6330p+800, 0x1.941c8ed9627ecp-1},
    {0x1.892f9023031d0p+600, 0x1.dbde79c439468p-1},
    {0x1.128b2f3a47e10p+400, 0x1.ebe41207af7fep-1},
    {0x1.a6a3a4418b900p+200, -0x1.a15d149546000p-2},
    {0x1.269e0d2ca264ep+100, -0x1.7aadbc036f1a6p-3},
    {0x1.0f0cf064dd592p+73, 0x1.0be2cef01c8f4p-1},
    {0x1.0000000000000p+60, -0x1.1d146047d6947p-1},
    {0x1.1c37937e08000p+52, -0x1.bab6bd014d7f7p-2},
    {0x1.52e6b43e54e9cp+40, 0x1.02913d032921ep-1},
    {0x1.999999999999ap+32, 0x1.c42c229016fc8p-1},
  };
  for (const auto &[x, expected] : far) {
    EXPECT_LE(ulpsAway(PM::cos(x), expected), 1.0) << hex(x);
    EXPECT_EQ(PM::cos(-x), PM::cos(x)) << hex(x);
  }
}

} // namespace
