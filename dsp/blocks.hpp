// Small numeric pieces shared by the engine core and the voice stages.
// Compiled inside the namespace of each instruction-set build; uses only C
// library functions and portablemath.hpp so that nothing here is shared
// between builds.
#pragma once

#include "portablemath.hpp"

#include <math.h>
#include <stdint.h>

namespace DSPCORE_NAMESPACE {

// Park-Miller minimal standard generator, multiplier 48271.
struct MinstdRandom {
  uint32_t state = 1;
};

inline void seedRandom(MinstdRandom &rng, uint32_t seed)
{
  rng.state = seed % 2147483647u;
  if (rng.state == 0) rng.state = 1;
}

inline void stepRandom(MinstdRandom &rng)
{
  rng.state = uint32_t((uint64_t(48271) * rng.state) % 2147483647u);
}

// The state is rounded to float first, so the result can be exactly 1.
inline float uniformDraw(MinstdRandom &rng)
{
  stepRandom(rng);
  return (float(rng.state) - 1.0f) / 2147483648.0f;
}

inline float uniformRange(MinstdRandom &rng, float lo, float hi)
{
  return lo + (hi - lo) * uniformDraw(rng);
}

// Polar method; the second value of the pair is discarded, a then b.
inline float normalDraw(MinstdRandom &rng, float mean, float deviation)
{
  float p, q, s;
  do {
    float a = uniformDraw(rng);
    p = (a + a) - 1.0f;
    float b = uniformDraw(rng);
    q = b * 2.0f - 1.0f;
    s = q * q + p * p;
  } while (s >= 1.0f || s == 0.0f);
  return p * sqrtf(-2.0f * PortableMath::logf(s) / s) * deviation + mean;
}

// Exact one-pole lowpass coefficient for a -3 dB point at cutoff.
inline float onePoleCoefficient(double cutoff, double sampleRate)
{
  const double twoPi = 6.283185307179586;
  double c = PortableMath::cos(twoPi * cutoff / sampleRate);
  double k = sqrt(c * c - 4.0 * c + 3.0) - (1.0 - c);
  return float(k);
}

struct Smoother {
  float value = 0.0f;
  float target = 0.0f;
};

inline void stepSmoother(Smoother &smoother, float coefficient)
{
  smoother.value += coefficient * (smoother.target - smoother.value);
}

inline int32_t floorToInt(double x) { return int32_t(floor(x)); }

inline double clampDouble(double x, double lo, double hi)
{
  return x < lo ? lo : (x > hi ? hi : x);
}

// Rational fits of the one-pole coefficients, cheap enough to evaluate per
// sample. Written generically so that they also run on lane vectors.
template<typename F> inline F approxLowpassCoefficient(F x)
{
  return ((x * 2.9650004f - 0.00049304246f) + x * (x * 1.825008f)) /
           (0.4649283f + x * (1.8754712f + x * 3.730782f)) +
         0.0010604699f;
}

template<typename F> inline F approxHighpassCoefficient(F y)
{
  return ((5.4769845f - y * 13.572161f) + y * (y * 9.553503f)) /
         (5.479175f + y * (20.635876f + y * 36.021385f));
}

} // namespace DSPCORE_NAMESPACE
