// Two ways of running the voice code over a group of eight voices stored side
// by side (structure of arrays, index [lane]): one lane at a time with plain
// floats, or all eight lanes at once in a vector. The voice code is written
// once against this interface, so both perform the same IEEE operations in
// the same order.
#pragma once

#include <stdint.h>
#include <string.h>

#if defined(__AVX2__)
  #include <immintrin.h>
#endif

namespace DSPCORE_NAMESPACE {

constexpr unsigned nLane = 8;

typedef float VecF __attribute__((vector_size(32)));
typedef int32_t VecI __attribute__((vector_size(32)));

// Overloads that let the voice code use one spelling for both kinds.
inline float select(bool m, float a, float b) { return m ? a : b; }
inline int32_t select(bool m, int32_t a, int32_t b) { return m ? a : b; }
inline VecF select(VecI m, VecF a, VecF b) { return m ? a : b; }
inline VecI select(VecI m, VecI a, VecI b) { return m ? a : b; }
inline bool maskNot(bool m) { return !m; }
inline VecI maskNot(VecI m) { return ~m; }
inline float toFloat(int32_t x) { return float(x); }
inline VecF toFloat(VecI x) { return __builtin_convertvector(x, VecF); }
inline float splatAs(float, float x) { return x; }
inline VecF splatAs(VecF, float x) { return VecF{} + x; }
inline bool anyLane(bool m) { return m; }
inline bool anyLane(VecI m)
{
  int32_t r = 0;
  for (unsigned l = 0; l < nLane; ++l) r |= m[l];
  return r != 0;
}
inline bool laneSet(bool m, unsigned) { return m; }
inline bool laneSet(VecI m, unsigned lane) { return m[lane] != 0; }

// One lane of a group, as plain scalars. Used by the reference engine for
// every voice, and by the fast engine where one voice runs alone.
struct LaneOps {
  using F = float;
  using I = int32_t;
  using M = bool;

  unsigned lane;

  static F splat(float x) { return x; }
  static I splatInt(int32_t x) { return x; }
  F load(const float *p) const { return p[lane]; }
  I load(const int32_t *p) const { return p[lane]; }
  M loadFlag(const int32_t *p) const { return p[lane] != 0; }
  void store(float *p, F v) const { p[lane] = v; }
  void store(int32_t *p, I v) const { p[lane] = v; }
  void storeFlag(int32_t *p, M m) const { p[lane] = m ? -1 : 0; }
  // The lane always runs; these exist for the vector form's inactive lanes.
  void storeIf(M m, float *p, F v) const
  {
    if (m) p[lane] = v;
  }
  void storeIf(M m, int32_t *p, I v) const
  {
    if (m) p[lane] = v;
  }
  M active() const { return true; }

  // Delay lines interleave the lanes: entry e of lane l is at e * 8 + l.
  F readEntry(const float *buffer, I entry) const { return buffer[entry * nLane + lane]; }
  F readEntryIf(const float *buffer, I entry, M valid) const
  {
    return valid ? buffer[entry * nLane + lane] : 0.0f;
  }
  void writeEntry(float *buffer, uint32_t entry, F v) const { buffer[entry * nLane + lane] = v; }
  void writeEntryKeep(float *buffer, uint32_t entry, F v) const { writeEntry(buffer, entry, v); }
};

// All eight lanes at once. Lanes outside `mask` (free voices) compute
// throw-away values and keep their stored state: every store is masked,
// except writeEntry, which is used only for memory a trigger makes unused.
struct VecOps {
  using F = VecF;
  using I = VecI;
  using M = VecI;

  VecI mask;

  static F splat(float x) { return VecF{} + x; }
  static I splatInt(int32_t x) { return VecI{} + x; }
  F load(const float *p) const
  {
    F v;
    memcpy(&v, p, sizeof v);
    return v;
  }
  I load(const int32_t *p) const
  {
    I v;
    memcpy(&v, p, sizeof v);
    return v;
  }
  M loadFlag(const int32_t *p) const { return load(p) != 0; }
  void store(float *p, F v) const
  {
    F merged = mask ? v : load(p);
    memcpy(p, &merged, sizeof merged);
  }
  void store(int32_t *p, I v) const
  {
    I merged = mask ? v : load(p);
    memcpy(p, &merged, sizeof merged);
  }
  void storeFlag(int32_t *p, M m) const { store(p, m); }
  void storeIf(M m, float *p, F v) const
  {
    F merged = (m & mask) ? v : load(p);
    memcpy(p, &merged, sizeof merged);
  }
  void storeIf(M m, int32_t *p, I v) const
  {
    I merged = (m & mask) ? v : load(p);
    memcpy(p, &merged, sizeof merged);
  }
  M active() const { return mask; }

  static I laneOffsets() { return VecI{0, 1, 2, 3, 4, 5, 6, 7}; }

  F readEntry(const float *buffer, I entry) const
  {
    I index = entry * int32_t(nLane) + laneOffsets();
#if defined(__AVX2__)
    __m256i vindex;
    memcpy(&vindex, &index, sizeof index);
    __m256 r = _mm256_i32gather_ps(buffer, vindex, 4);
    F v;
    memcpy(&v, &r, sizeof v);
    return v;
#else
    F v;
    for (unsigned l = 0; l < nLane; ++l) v[l] = buffer[index[l]];
    return v;
#endif
  }
  F readEntryIf(const float *buffer, I entry, M valid) const
  {
    I index = entry * int32_t(nLane) + laneOffsets();
#if defined(__AVX2__)
    __m256i vindex, vmask;
    memcpy(&vindex, &index, sizeof index);
    memcpy(&vmask, &valid, sizeof valid);
    __m256 r = _mm256_mask_i32gather_ps(_mm256_setzero_ps(), buffer, vindex,
      _mm256_castsi256_ps(vmask), 4);
    F v;
    memcpy(&v, &r, sizeof v);
    return v;
#else
    F v;
    for (unsigned l = 0; l < nLane; ++l) v[l] = valid[l] ? buffer[index[l]] : 0.0f;
    return v;
#endif
  }
  void writeEntry(float *buffer, uint32_t entry, F v) const
  {
    memcpy(buffer + entry * nLane, &v, sizeof v);
  }
  // For memory that outlives notes (the comb delays).
  void writeEntryKeep(float *buffer, uint32_t entry, F v) const
  {
    F old;
    memcpy(&old, buffer + entry * nLane, sizeof old);
    F merged = mask ? v : old;
    memcpy(buffer + entry * nLane, &merged, sizeof merged);
  }
};

} // namespace DSPCORE_NAMESPACE
