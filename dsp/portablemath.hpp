// The few transcendental functions the engine needs, built from IEEE basic
// operations only (+, -, *, / and integer arithmetic), so that every platform,
// compiler and C library gives the same bits: C libraries differ in the last
// bit of logf, exp2f, powf and cos. The float functions evaluate in double
// and round once; where that double lies too close to a rounding boundary of
// float to tell (fewer than one input in ten million), they evaluate again in
// double-double, so they are correctly rounded (checked for every float of
// the engine's ranges against long double references). cos is within 1 ulp.
//
// Compiled inside the namespace of each instruction-set build, as blocks.hpp.
// Expects round-to-nearest, as the engine's own floating-point mode has it.
#pragma once

#include <stdint.h>
#include <string.h>

namespace DSPCORE_NAMESPACE {
namespace PortableMath {

namespace Detail {

inline uint64_t bitsOf(double x)
{
  uint64_t bits;
  memcpy(&bits, &x, sizeof bits);
  return bits;
}

inline uint32_t bitsOf(float x)
{
  uint32_t bits;
  memcpy(&bits, &x, sizeof bits);
  return bits;
}

inline double doubleFromBits(uint64_t bits)
{
  double x;
  memcpy(&x, &bits, sizeof x);
  return x;
}

// 2^n for a normal exponent, -1022 <= n <= 1023.
inline double powerOfTwo(int n) { return doubleFromBits(uint64_t(n + 1023) << 52); }

// The nearest integer, halves away from zero; |x| < 2^31.
inline int32_t nearestInt(double x) { return int32_t(x + (x >= 0.0 ? 0.5 : -0.5)); }

// 2^r for |r| <= 0.5 (a little more is fine): the Taylor series of
// exp(r ln 2) to r^13, whose next term is below 2^-58 of the result, in
// pairs of terms (Estrin's scheme, fewer dependent steps than Horner's).
inline double exp2Kernel(double r)
{
  constexpr double c1 = 0x1.62e42fefa39efp-1, c2 = 0x1.ebfbdff82c58fp-3, c3 = 0x1.c6b08d704a0c0p-5,
                   c4 = 0x1.3b2ab6fba4e77p-7, c5 = 0x1.5d87fe78a6731p-10,
                   c6 = 0x1.430912f86c787p-13, c7 = 0x1.ffcbfc588b0c7p-17,
                   c8 = 0x1.62c0223a5c824p-20, c9 = 0x1.b5253d395e7c4p-24,
                   c10 = 0x1.e4cf5158b8ecap-28, c11 = 0x1.e8cac7351bb25p-32,
                   c12 = 0x1.c3bd650fc2986p-36, c13 = 0x1.816193166d0f9p-40;
  const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
  const double p1 = c1 + r * c2, p3 = c3 + r * c4, p5 = c5 + r * c6, p7 = c7 + r * c8,
               p9 = c9 + r * c10, p11 = c11 + r * c12;
  const double p1to4 = p1 + r2 * p3, p5to8 = p5 + r2 * p7, p9to12 = p9 + r2 * p11;
  const double p9to13 = p9to12 + r4 * c13;
  return 1.0 + r * ((p1to4 + r4 * p5to8) + r8 * p9to13);
}

// cos(r + rr) and sin(r + rr) for |r| <= pi/4, rr a correction far below
// the last bit of r: Taylor series to r^16 and r^17, whose next terms are
// below 2^-58 of the results. The constant term of the cosine is added last
// with its rounding error carried, so that the result stays within 1 ulp.
inline double cosKernel(double r, double rr)
{
  constexpr double c2 = 0x1.5555555555555p-5, c3 = -0x1.6c16c16c16c17p-10,
                   c4 = 0x1.a01a01a01a01ap-16, c5 = -0x1.27e4fb7789f5cp-22,
                   c6 = 0x1.1eed8eff8d898p-29, c7 = -0x1.93974a8c07c9dp-37,
                   c8 = 0x1.ae7f3e733b81fp-45;
  const double z = r * r;
  const double tail = z * z * (c2 + z * (c3 + z * (c4 + z * (c5 + z * (c6 + z * (c7 + z * c8))))));
  const double halfZ = 0.5 * z;
  const double w = 1.0 - halfZ;
  return w + (((1.0 - w) - halfZ) + (tail - r * rr));
}

inline double sinKernel(double r, double rr)
{
  constexpr double s1 = -0x1.5555555555555p-3, s2 = 0x1.1111111111111p-7,
                   s3 = -0x1.a01a01a01a01ap-13, s4 = 0x1.71de3a556c734p-19,
                   s5 = -0x1.ae64567f544e4p-26, s6 = 0x1.6124613a86d09p-33,
                   s7 = -0x1.ae7f3e733b81fp-41, s8 = 0x1.952c77030ad4ap-49;
  const double z = r * r;
  const double cube = z * r;
  const double series =
    s1 + z * (s2 + z * (s3 + z * (s4 + z * (s5 + z * (s6 + z * (s7 + z * s8))))));
  return r + (cube * series + rr * (1.0 - 0.5 * z));
}

// hi + lo = a * b exactly (Dekker's product; no fused multiply-add).
inline void exactProduct(double a, double b, double &hi, double &lo)
{
  constexpr double splitter = 134217729.0; // 2^27 + 1
  const double ca = splitter * a, cb = splitter * b;
  const double aHigh = ca - (ca - a), aLow = a - aHigh;
  const double bHigh = cb - (cb - b), bLow = b - bHigh;
  hi = a * b;
  lo = (((aHigh * bHigh - hi) + aHigh * bLow) + aLow * bHigh) + aLow * bLow;
}

// An unevaluated sum hi + lo, |lo| at most half an ulp of hi: about 106 bits.
struct DoubleDouble {
  double hi = 0.0;
  double lo = 0.0;
};

inline DoubleDouble exactSum(double a, double b)
{
  const double sum = a + b;
  const double bPart = sum - a;
  return {sum, (a - (sum - bPart)) + (b - bPart)};
}

// |a| >= |b| or a == 0.
inline DoubleDouble normalise(double a, double b)
{
  const double sum = a + b;
  return {sum, b - (sum - a)};
}

inline DoubleDouble add(DoubleDouble a, DoubleDouble b)
{
  const DoubleDouble sum = exactSum(a.hi, b.hi);
  return normalise(sum.hi, sum.lo + (a.lo + b.lo));
}

inline DoubleDouble multiply(DoubleDouble a, DoubleDouble b)
{
  DoubleDouble product;
  exactProduct(a.hi, b.hi, product.hi, product.lo);
  return normalise(product.hi, product.lo + (a.hi * b.lo + a.lo * b.hi));
}

inline DoubleDouble divide(DoubleDouble a, double b)
{
  const double quotient = a.hi / b;
  double product, productError;
  exactProduct(quotient, b, product, productError);
  return normalise(quotient, (((a.hi - product) - productError) + a.lo) / b);
}

constexpr DoubleDouble ln2{0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};

// hi + lo rounded once to float: float(hi) unless hi lies exactly halfway
// between two floats, where lo decides.
inline float roundToFloat(DoubleDouble v)
{
  const float nearest = float(v.hi);
  const double distance = v.hi - double(nearest);
  if (distance == 0.0 || v.lo == 0.0 || nearest - nearest != 0.0f) return nearest;
  // The float on the other side of hi: one step away from zero when hi lies
  // further out than `nearest`, one step towards zero otherwise.
  const uint32_t bits = bitsOf(nearest);
  const bool outwards = (distance > 0.0) == (v.hi > 0.0);
  const uint32_t otherBits = outwards ? bits + 1 : bits - 1;
  float other;
  memcpy(&other, &otherBits, sizeof other);
  if (v.hi + v.hi != double(nearest) + double(other)) return nearest;
  return (v.lo > 0.0) == (double(other) > double(nearest)) ? other : nearest;
}

// float(y) when every value within the evaluation's error of y, 2^-49 of
// it, rounds to the same float; false when y is too close to call.
inline bool roundsAlike(double y, float &rounded)
{
  const double margin = (y < 0.0 ? -y : y) * 0x1p-49;
  rounded = float(y);
  return float(y - margin) == rounded && float(y + margin) == rounded;
}

// 2^(n + r) for an integer n and |r| <= 0.5 in double-double: exp(r ln 2)
// by its Taylor series to the 20th power. Results beyond the float range
// overflow to infinity or round into the subnormals and to zero, as float
// conversion does.
inline float exp2Accurate(int32_t n, DoubleDouble r)
{
  const DoubleDouble y = multiply(r, ln2);
  DoubleDouble sum{1.0, 0.0};
  for (int k = 20; k >= 1; --k) sum = add(divide(multiply(y, sum), double(k)), {1.0, 0.0});
  const double scale = powerOfTwo(n);
  return roundToFloat({sum.hi * scale, sum.lo * scale});
}

// log(2^exponent (1 + f)), sqrt(1/2) <= 1 + f < sqrt(2), in double-double:
// 2 atanh(s), s = f / (2 + f), whose series after z = s^2 / 3 is small
// enough for double.
inline float logAccurate(int exponent, double f)
{
  const DoubleDouble s = divide({f, 0.0}, 2.0 + f);
  const DoubleDouble z = multiply(s, s);
  // z^k / (2k + 1) from k = 2 on; the terms past z^13 are below 2^-70.
  double tail = 0.0;
  for (int k = 13; k >= 2; --k) tail = (tail + 1.0 / double(2 * k + 1)) * z.hi;
  tail *= z.hi;
  const DoubleDouble series = add(add({1.0, 0.0}, divide(z, 3.0)), {tail, 0.0});
  const DoubleDouble logM = multiply({2.0 * s.hi, 2.0 * s.lo}, series);
  DoubleDouble exponentPart;
  exactProduct(double(exponent), ln2.hi, exponentPart.hi, exponentPart.lo);
  exponentPart = normalise(exponentPart.hi, exponentPart.lo + double(exponent) * ln2.lo);
  return roundToFloat(add(exponentPart, logM));
}

// The 64 bits of 2/pi from fractional bit `start` on (bit 1 is worth 1/2);
// bits before the binary point are zero. Enough bits for any double.
inline uint64_t twoOverPiBits(int start)
{
  static constexpr uint64_t bits[] = {
    0xA2F9836E4E441529, 0xFC2757D1F534DDC0, 0xDB6295993C439041, 0xFE5163ABDEBBC561,
    0xB7246E3A424DD2E0, 0x06492EEA09D1921C, 0xFE1DEB1CB129A73E, 0xE88235F52EBB4484,
    0xE99C7026B45F7E41, 0x3991D639835339F4, 0x9C845F8BBDF9283B, 0x1FF897FFDE05980F,
    0xEF2F118B5A0A6D1F, 0x6D367ECF27CB09B7, 0x4F463F669E5FEA2D, 0x7527BAC7EBE5F17B,
    0x3D0739F78A5292EA, 0x6BFB5FB11F8D5D08, 0x56033046FC7B6BAB};
  const int first = start - 1;
  if (first <= -64) return 0;
  if (first < 0) return bits[0] >> -first;
  const int word = first / 64, shift = first % 64;
  return shift == 0 ? bits[word] : (bits[word] << shift) | (bits[word + 1] >> (64 - shift));
}

// |x| (finite, above pi/4) as r + rr - quadrant * pi/2 away from a multiple
// of 2 pi, |r| <= pi/4: the fraction of |x| * 2/pi computed in integers from
// enough bits of 2/pi that even the doubles closest to a multiple of pi/2
// keep more than 60 significant bits of r.
inline void reduceQuarterTurns(double x, double &r, double &rr, uint32_t &quadrant)
{
  using u128 = unsigned __int128;
  const uint64_t bits = bitsOf(x) & 0x7fffffffffffffffu;
  // |x| = mantissa * 2^exponent. Bits of 2/pi before `start` contribute
  // multiples of 4 to |x| * 2/pi and drop out; the 192 bits from `start` on
  // leave the product's 2 integer bits and 190 fraction bits.
  const uint64_t mantissa = (bits & 0xfffffffffffffu) | (uint64_t(1) << 52);
  const int exponent = int(bits >> 52) - 1075;
  const int start = exponent - 1;
  const u128 low = u128(mantissa) * twoOverPiBits(start + 128);
  const u128 middle = u128(mantissa) * twoOverPiBits(start + 64);
  const u128 high = u128(mantissa) * twoOverPiBits(start);
  const uint64_t p0 = uint64_t(low);
  const u128 sum1 = (low >> 64) + uint64_t(middle);
  const uint64_t p1 = uint64_t(sum1);
  const uint64_t p2 = uint64_t((sum1 >> 64) + (middle >> 64) + uint64_t(high));

  quadrant = uint32_t(p2 >> 62);
  u128 fraction = (u128((p2 << 2) | (p1 >> 62)) << 64) | ((p1 << 2) | (p0 >> 62));
  // To the nearest quarter turn: a fraction of a half or more counts from
  // the next one, negatively.
  const bool negative = (fraction >> 127) != 0;
  if (negative) {
    fraction = -fraction;
    ++quadrant;
  }
  quadrant &= 3;

  // The fraction (times 2^128) as a double-double, then times pi/2.
  if (fraction == 0) {
    r = rr = 0.0;
    return;
  }
  const uint64_t top = uint64_t(fraction >> 64);
  const int zeros = top != 0 ? __builtin_clzll(top) : 64 + __builtin_clzll(uint64_t(fraction));
  const u128 normal = fraction << zeros;
  double hi = double(uint64_t(normal >> 75)) * powerOfTwo(-53 - zeros);
  double lo = double(uint64_t(normal >> 22) & 0x1fffffffffffffu) * powerOfTwo(-106 - zeros);
  if (negative) {
    hi = -hi;
    lo = -lo;
  }
  constexpr double halfPiHigh = 0x1.921fb54442d18p+0, halfPiLow = 0x1.1a62633145c07p-54;
  double productHigh, productLow;
  exactProduct(hi, halfPiHigh, productHigh, productLow);
  productLow += hi * halfPiLow + lo * halfPiHigh;
  r = productHigh + productLow;
  rr = productLow - (r - productHigh);
}

} // namespace Detail

// Natural logarithm, correctly rounded.
inline float logf(float x)
{
  using namespace Detail;
  if (!(x > 0.0f)) return x == 0.0f ? -1.0f / 0.0f : (x - x) / (x - x); // -inf; NaN below 0
  uint32_t bits = bitsOf(x);
  if (bits >= 0x7f800000u) return x; // +inf
  int exponent = int(bits >> 23) - 127;
  if (exponent == -127) { // subnormal: normalise the mantissa
    bits &= 0x7fffffu;
    while ((bits & 0x800000u) == 0) {
      bits <<= 1;
      --exponent;
    }
    ++exponent;
  }
  // x = 2^exponent * m, sqrt(1/2) <= m < sqrt(2); m - 1 and its square are
  // exact in double.
  double m = 1.0 + double(bits & 0x7fffffu) * 0x1p-23;
  if (m > 0x1.6a09e667f3bcdp+0) {
    m *= 0.5;
    ++exponent;
  }
  const double f = m - 1.0;
  // log(1 + f) = 2 atanh(s), s = f / (2 + f), written around f - f^2/2 so
  // that the large terms are exact and only the small ones are rounded. The
  // series in z = s^2 to z^9 (the next term is below 2^-55 of the result),
  // in pairs of terms.
  constexpr double l1 = 0x1.5555555555555p-1, l2 = 0x1.999999999999ap-2, l3 = 0x1.2492492492492p-2,
                   l4 = 0x1.c71c71c71c71cp-3, l5 = 0x1.745d1745d1746p-3, l6 = 0x1.3b13b13b13b14p-3,
                   l7 = 0x1.1111111111111p-3, l8 = 0x1.e1e1e1e1e1e1ep-4, l9 = 0x1.af286bca1af28p-4;
  const double s = f / (2.0 + f);
  const double z = s * s, z2 = z * z, z4 = z2 * z2;
  const double q1 = l1 + z * l2, q3 = l3 + z * l4, q5 = l5 + z * l6, q7 = l7 + z * l8;
  const double series = z * ((q1 + z2 * q3) + z4 * ((q5 + z2 * q7) + z4 * l9));
  const double halfSquare = 0.5 * f * f;
  const double logM = f - (halfSquare - s * (halfSquare + series));
  // ln 2 in two parts, the first short enough to be multiplied exactly.
  constexpr double ln2High = 0x1.62e42fefa3800p-1, ln2Low = 0x1.ef35793c76730p-45;
  const double e = double(exponent);
  float rounded;
  if (roundsAlike(e * ln2High + (logM + e * ln2Low), rounded)) return rounded;
  return logAccurate(exponent, f);
}

// 2^x, correctly rounded.
inline float exp2f(float x)
{
  using namespace Detail;
  if (x != x) return x + x;
  if (x >= 128.0f) return 0x1p127f * 2.0f; // overflows to infinity
  if (x <= -150.0f) return 0.0f;           // below half the smallest subnormal
  const double xd = x;
  const int32_t n = nearestInt(xd);
  const double r = xd - double(n); // exact
  float rounded;
  if (roundsAlike(exp2Kernel(r) * powerOfTwo(n), rounded)) return rounded;
  return exp2Accurate(n, {r, 0.0});
}

// 10^x, correctly rounded: powf(10, x) without the C library.
inline float exp10f(float x)
{
  using namespace Detail;
  if (x != x) return x + x;
  if (x >= 39.0f) return 0x1p127f * 2.0f; // 10^38.54 is the largest float
  if (x <= -46.0f) return 0.0f;           // below half the smallest subnormal
  // x log2(10) in two parts: the first exact (log2(10) to 28 bits times the
  // 24 bits of x), the second far smaller.
  constexpr double log2TenHigh = 0x1.a934f0a000000p+1, log2TenLow = -0x1.0cb91d406db50p-28;
  const double xd = x;
  const double high = xd * log2TenHigh;
  const int32_t n = nearestInt(high);
  const double rest = high - double(n); // exact
  float rounded;
  if (roundsAlike(exp2Kernel(rest + xd * log2TenLow) * powerOfTwo(n), rounded)) return rounded;
  DoubleDouble low;
  exactProduct(xd, log2TenLow, low.hi, low.lo);
  return exp2Accurate(n, add({rest, 0.0}, low));
}

// Cosine, within 1 ulp for every finite x.
inline double cos(double x)
{
  using namespace Detail;
  if (x != x || x - x != 0.0) return x - x; // NaN for NaN and infinities
  constexpr double quarterPi = 0x1.921fb54442d18p-1;
  if (x <= quarterPi && x >= -quarterPi) return cosKernel(x, 0.0);
  double r, rr;
  uint32_t quadrant;
  reduceQuarterTurns(x, r, rr, quadrant);
  switch (quadrant) {
  case 0: return cosKernel(r, rr);
  case 1: return -sinKernel(r, rr);
  case 2: return -cosKernel(r, rr);
  default: return sinKernel(r, rr);
  }
}

} // namespace PortableMath
} // namespace DSPCORE_NAMESPACE
