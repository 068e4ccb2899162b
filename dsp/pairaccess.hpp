// Pairs of adjacent floats at eight per-lane addresses, read and written
// with 256-bit intrinsics (the vector ops' string memory access), and the
// halves of a 512-bit vector, which the AVX-512 build handles as two sets of
// eight.
#pragma once

#include "lanes.hpp"

#include <stdint.h>

#if defined(__AVX__)
  #include <immintrin.h>
#endif

namespace DSPCORE_NAMESPACE {

#if defined(__AVX__)
// Two adjacent-float pairs, from 4-byte aligned addresses, as (a0, a1, b0, b1).
inline __m128 loadTwoPairs(const float *a, const float *b)
{
  const __m128 low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u *>(a)));
  return _mm_loadh_pi(low, reinterpret_cast<const __m64 *>(b));
}

// Pairs at eight addresses, split into first and second elements.
inline void readEightPairs(const float *const *lanes, int32_t offset, __m256 &first, __m256 &second)
{
  auto two = [&](unsigned l0, unsigned l1) {
    return loadTwoPairs(lanes[l0] + offset, lanes[l1] + offset);
  };
  const __m256 x = _mm256_insertf128_ps(_mm256_castps128_ps256(two(0, 1)), two(4, 5), 1);
  const __m256 y = _mm256_insertf128_ps(_mm256_castps128_ps256(two(2, 3)), two(6, 7), 1);
  first = _mm256_shuffle_ps(x, y, 0x88);
  second = _mm256_shuffle_ps(x, y, 0xdd);
}

// Pairs (first[l], second[l]) to lanes[l] + offset for the eight lanes
// whose bits are set in `laneBits`.
inline void writeEightPairs(float *const *lanes, int32_t offset, __m256 first, __m256 second,
                            unsigned laneBits = 0xff)
{
  const __m256 lo = _mm256_unpacklo_ps(first, second); // lanes 0, 1 | 4, 5
  const __m256 hi = _mm256_unpackhi_ps(first, second); // lanes 2, 3 | 6, 7
  auto store = [&](unsigned l, __m128 v, bool high) {
    if (!(laneBits & (1u << l))) return;
    // Through the builtins: the pair is only 4-byte aligned.
    if (high)
      _mm_storeh_pi(reinterpret_cast<__m64 *>(lanes[l] + offset), v);
    else
      _mm_storel_pi(reinterpret_cast<__m64 *>(lanes[l] + offset), v);
  };
  const __m128 lo0 = _mm256_castps256_ps128(lo), lo1 = _mm256_extractf128_ps(lo, 1);
  const __m128 hi0 = _mm256_castps256_ps128(hi), hi1 = _mm256_extractf128_ps(hi, 1);
  store(0, lo0, false);
  store(1, lo0, true);
  store(4, lo1, false);
  store(5, lo1, true);
  store(2, hi0, false);
  store(3, hi0, true);
  store(6, hi1, false);
  store(7, hi1, true);
}

inline __m256 unpackLowPairs(__m256 a, __m256 b)
{
  return _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(a), _mm256_castps_pd(b)));
}
inline __m256 unpackHighPairs(__m256 a, __m256 b)
{
  return _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(a), _mm256_castps_pd(b)));
}

// The pairs of two frames from eight addresses: four adjacent floats each,
// split into the first and second elements of each frame's pair.
inline void readEightPairsTwice(const float *const *lanes, int32_t offset, __m256 &first0,
                                __m256 &second0, __m256 &first1, __m256 &second1)
{
  auto quads = [&](unsigned low, unsigned high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(lanes[low] + offset)),
                                _mm_loadu_ps(lanes[high] + offset), 1);
  };
  const __m256 x0 = quads(0, 4), x1 = quads(1, 5), x2 = quads(2, 6), x3 = quads(3, 7);
  const __m256 t0 = _mm256_unpacklo_ps(x0, x1); // a0 a1 b0 b1 | a4 a5 b4 b5
  const __m256 t1 = _mm256_unpacklo_ps(x2, x3); // a2 a3 b2 b3 | a6 a7 b6 b7
  const __m256 t2 = _mm256_unpackhi_ps(x0, x1); // c0 c1 d0 d1 | c4 c5 d4 d5
  const __m256 t3 = _mm256_unpackhi_ps(x2, x3);
  first0 = unpackLowPairs(t0, t1);
  second0 = unpackHighPairs(t0, t1);
  first1 = unpackLowPairs(t2, t3);
  second1 = unpackHighPairs(t2, t3);
}

// The pairs of two frames to eight addresses, four adjacent floats each, for
// the lanes whose bits are set in `laneBits`.
inline void writeEightPairsTwice(float *const *lanes, int32_t offset, __m256 first0, __m256 second0,
                                 __m256 first1, __m256 second1, unsigned laneBits = 0xff)
{
  const __m256 u0 = _mm256_unpacklo_ps(first0, second0); // lanes 0, 1 | 4, 5 of frame 0
  const __m256 u1 = _mm256_unpacklo_ps(first1, second1); // the same of frame 1
  const __m256 u2 = _mm256_unpackhi_ps(first0, second0); // lanes 2, 3 | 6, 7
  const __m256 u3 = _mm256_unpackhi_ps(first1, second1);
  auto store = [&](unsigned low, unsigned high, __m256 v) {
    if (laneBits & (1u << low)) _mm_storeu_ps(lanes[low] + offset, _mm256_castps256_ps128(v));
    if (laneBits & (1u << high)) _mm_storeu_ps(lanes[high] + offset, _mm256_extractf128_ps(v, 1));
  };
  store(0, 4, unpackLowPairs(u0, u1));
  store(1, 5, unpackHighPairs(u0, u1));
  store(2, 6, unpackLowPairs(u2, u3));
  store(3, 7, unpackHighPairs(u2, u3));
}
#endif

#if defined(__AVX512F__)
typedef float HalfF __attribute__((vector_size(32)));
// Halves of a 512-bit vector, in registers (the insert and extract
// intrinsics warn falsely in GCC 12).
inline __m512 joinHalves(__m256 low, __m256 high)
{
  return __builtin_shufflevector(HalfF(low), HalfF(high), 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                 13, 14, 15);
}
inline __m256 lowerHalf(VecF v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7); }
inline __m256 upperHalf(VecF v)
{
  return __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15);
}
#endif

} // namespace DSPCORE_NAMESPACE
