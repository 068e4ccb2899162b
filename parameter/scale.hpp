// Mappings between a parameter's normalized position in [0, 1] and its raw
// value. Scales are stateless; the instances in scales.hpp are shared
// process-wide constants.
#pragma once

#include "portablepow.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace SomeDSP {

template<typename T> class LinearScale {
public:
  LinearScale(T min, T max) : scale(max - min), min(min), max(max) {}

  T map(T normalized) const
  {
    T v = normalized * scale + min;
    return v >= min ? std::min(v, max) : min; // NaN falls to min
  }

  T reverseMap(T input) const
  {
    T r = (input - min) / scale;
    if (!(r >= T(0))) return T(0);
    if (r >= T(1)) return T(1);
    return r;
  }

  T getMin() const { return min; }
  T getMax() const { return max; }

private:
  T scale;
  T min;
  T max;
};

// A power curve shifted by min that passes through (centreNormalized,
// centreValue). It may start at 0. Its pow and log are the portable ones, so
// that a raw value has the same bits on every platform; map(1) is max.
template<typename T> class LogScale {
public:
  LogScale(T min, T max, T centreNormalized, T centreValue)
    : scale(max - min),
      expo(T(PortablePow::log(double((centreValue - min) / scale)) /
             PortablePow::log(double(centreNormalized)))),
      invExpo(T(1) / expo),
      min(min),
      max(max)
  {
  }

  T map(T normalized) const
  {
    if (!(normalized >= T(0))) return min;
    if (normalized >= T(1)) return max; // scale + min may round away from it
    return T(PortablePow::pow(double(normalized), double(expo))) * scale + min;
  }

  T reverseMap(T input) const
  {
    if (!(input >= min)) return T(0);
    if (input > max) return T(1);
    return T(PortablePow::pow(double((input - min) / scale), double(invExpo)));
  }

  T getMin() const { return min; }
  T getMax() const { return max; }
  T getExpo() const { return expo; }

private:
  T scale;
  T expo;
  T invExpo;
  T min;
  T max;
};

// Integers 0..max, each owning an equally wide slice of [0, 1].
template<typename T> class IntScale {
public:
  explicit IntScale(uint32_t max) : max(max) {}

  uint32_t map(T normalized) const
  {
    T v = std::min(T(max + T(1)) * normalized, T(max));
    if (!(v > T(0))) return 0; // callers clamp; this only keeps stray input defined
    return static_cast<uint32_t>(v);
  }

  T reverseMap(T input) const { return input / T(max); }

  T getMin() const { return T(0); }
  T getMax() const { return T(max); }

private:
  uint32_t max;
};

} // namespace SomeDSP
