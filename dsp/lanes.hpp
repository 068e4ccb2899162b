// The lanes of a group of voices stored side by side (structure of arrays,
// index [lane]): how many there are (eight, sixteen in the AVX-512 build),
// their vector types, and the overloads that let the voice code use one
// spelling for a lane's plain floats and for a vector of all lanes.
#pragma once

#include <stdint.h>
#include <string.h>

#if defined(__AVX__)
  #include <immintrin.h>
#endif

namespace DSPCORE_NAMESPACE {

#if defined(__AVX512F__)
constexpr unsigned nLane = 16;
#else
constexpr unsigned nLane = 8;
#endif
constexpr unsigned vectorBytes = nLane * sizeof(float);

typedef float VecF __attribute__((vector_size(vectorBytes)));
typedef int32_t VecI __attribute__((vector_size(vectorBytes)));

// One value per lane: the storage of every stage's state.
using LaneFloats = float[nLane];
using LaneInts = int32_t[nLane];

// Overloads that let the voice code use one spelling for both kinds.
inline float select(bool m, float a, float b) { return m ? a : b; }
inline int32_t select(bool m, int32_t a, int32_t b) { return m ? a : b; }
// Masks are always all ones or all zeros per lane, so a blend on the sign
// bit is enough (the ?: form would compare every mask with zero first).
template<typename Vec> inline Vec select(VecI m, Vec a, Vec b)
{
#if defined(__AVX512F__)
  __m512i vm;
  __m512 va, vb;
  memcpy(&va, &a, sizeof va);
  memcpy(&vb, &b, sizeof vb);
  memcpy(&vm, &m, sizeof vm);
  const __m512 r =
    _mm512_mask_blend_ps(_mm512_cmplt_epi32_mask(vm, _mm512_setzero_si512()), vb, va);
  Vec out;
  memcpy(&out, &r, sizeof out);
  return out;
#elif defined(__AVX__)
  __m256 va, vb, vm;
  memcpy(&va, &a, sizeof va);
  memcpy(&vb, &b, sizeof vb);
  memcpy(&vm, &m, sizeof vm);
  const __m256 r = _mm256_blendv_ps(vb, va, vm);
  Vec out;
  memcpy(&out, &r, sizeof out);
  return out;
#else
  return m ? a : b;
#endif
}
// max(d, 0), with 0 for not-a-number: the same as (x > y ? x - y : 0) for
// d = x - y.
inline float positivePart(float d) { return d > 0.0f ? d : 0.0f; }
inline VecF positivePart(VecF d)
{
#if defined(__AVX512F__)
  return d > 0.0f ? d : VecF{}; // compiles to a maximum with zero
#elif defined(__AVX__)
  __m256 v;
  memcpy(&v, &d, sizeof v);
  const __m256 r = _mm256_max_ps(v, _mm256_setzero_ps());
  VecF out;
  memcpy(&out, &r, sizeof out);
  return out;
#else
  return d > 0.0f ? d : VecF{};
#endif
}
inline bool maskNot(bool m) { return !m; }
inline VecI maskNot(VecI m) { return ~m; }
inline float toFloat(int32_t x) { return float(x); }
inline VecF toFloat(VecI x) { return __builtin_convertvector(x, VecF); }
inline float splatAs(float, float x) { return x; }
inline VecF splatAs(VecF, float x) { return VecF{} + x; }
inline int32_t splatAs(int32_t, int32_t x) { return x; }
inline VecI splatAs(VecI, int32_t x) { return VecI{} + x; }
inline bool anyLane(bool m) { return m; }
inline bool anyLane(VecI m)
{
  int32_t r = 0;
  for (unsigned l = 0; l < nLane; ++l) r |= m[l];
  return r != 0;
}
// The first lane of a mask that has one.
inline unsigned firstLane(VecI m)
{
  unsigned l = 0;
  while (!m[l]) ++l;
  return l;
}
inline bool allLanes(bool m) { return m; }
inline bool allLanes(VecI m) { return !anyLane(~m); }

} // namespace DSPCORE_NAMESPACE
