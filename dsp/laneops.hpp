// Two ways of running the voice code over a group of voices stored side by
// side (structure of arrays, index [lane]): one lane at a time with plain
// floats, or all lanes at once in a vector (eight in 256 bits, sixteen in the
// AVX-512 build). The voice code is written
// once against this interface, so both perform the same IEEE operations in
// the same order.
#pragma once

#include "lanes.hpp"
#include "pairaccess.hpp"

#include <stdint.h>
#include <string.h>

#if defined(__AVX__)
  #include <immintrin.h>
#endif

namespace DSPCORE_NAMESPACE {

// One lane of a group, as plain scalars. Used where voices run one at a time,
// and where one voice runs alone (the tail of a stolen voice).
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
  void storeAll(float *p, F v) const { p[lane] = v; }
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
  void writeEntryKeep(float *buffer, uint32_t entry, F v) const
  {
    buffer[entry * nLane + lane] = v;
  }

  // String memory is one run per lane, `stride` floats apart; positions
  // are given per lane. A pair is two adjacent floats.
  void readPair(const float *memory, int32_t stride, I position, F &first, F &second) const
  {
    const float *p = memory + lane * stride + position;
    first = p[0];
    second = p[1];
  }
};

// All lanes at once. Lanes outside `mask` (free voices) compute
// throw-away values and keep their stored state: every store is masked,
// except the string memory, which a trigger makes unused.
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
  // Flags are stored as masks (0 or -1).
  M loadFlag(const int32_t *p) const { return load(p); }
  void store(float *p, F v) const
  {
    F merged = select(mask, v, load(p));
    memcpy(p, &merged, sizeof merged);
  }
  void store(int32_t *p, I v) const
  {
    I merged = select(mask, v, load(p));
    memcpy(p, &merged, sizeof merged);
  }
  void storeFlag(int32_t *p, M m) const { store(p, m); }
  // Unmasked: only for string state, which a trigger starts afresh.
  void storeAll(float *p, F v) const { memcpy(p, &v, sizeof v); }
  void storeIf(M m, float *p, F v) const
  {
    F merged = select(m & mask, v, load(p));
    memcpy(p, &merged, sizeof merged);
  }
  void storeIf(M m, int32_t *p, I v) const
  {
    I merged = select(m & mask, v, load(p));
    memcpy(p, &merged, sizeof merged);
  }
  M active() const { return mask; }

  static I laneOffsets()
  {
    I offsets;
    for (unsigned l = 0; l < nLane; ++l) offsets[l] = int32_t(l);
    return offsets;
  }

  F readEntry(const float *buffer, I entry) const
  {
    I index = entry * int32_t(nLane) + laneOffsets();
#if defined(__AVX512F__)
    __m512i vindex;
    memcpy(&vindex, &index, sizeof index);
    __m512 r = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), __mmask16(0xffff), vindex, buffer, 4);
    F v;
    memcpy(&v, &r, sizeof v);
    return v;
#elif defined(__AVX2__)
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
  // Pairs at per-lane addresses.
  static void readPairsAt(const float *const *lanes, int32_t offset, F &first, F &second)
  {
#if defined(__AVX512F__)
    __m256 f0, s0, f1, s1;
    readEightPairs(lanes, offset, f0, s0);
    readEightPairs(lanes + 8, offset, f1, s1);
    const __m512 f = joinHalves(f0, f1), s = joinHalves(s0, s1);
    memcpy(&first, &f, sizeof first);
    memcpy(&second, &s, sizeof second);
#elif defined(__AVX__)
    __m256 f, s;
    readEightPairs(lanes, offset, f, s);
    memcpy(&first, &f, sizeof first);
    memcpy(&second, &s, sizeof second);
#else
    for (unsigned l = 0; l < nLane; ++l) {
      first[l] = lanes[l][offset];
      second[l] = lanes[l][offset + 1];
    }
#endif
  }
  void readPairs(const float *const *lanes, int32_t offset, F &first, F &second) const
  {
    readPairsAt(lanes, offset, first, second);
  }
  // The pairs of this frame and the next (offset + 2).
  void readPairsTwice(const float *const *lanes, int32_t offset, F &first0, F &second0, F &first1,
                      F &second1) const
  {
#if defined(__AVX512F__)
    __m256 f0[2], s0[2], f1[2], s1[2];
    for (unsigned h = 0; h < 2; ++h)
      readEightPairsTwice(lanes + 8 * h, offset, f0[h], s0[h], f1[h], s1[h]);
    const __m512 a = joinHalves(f0[0], f0[1]), b = joinHalves(s0[0], s0[1]);
    const __m512 c = joinHalves(f1[0], f1[1]), d = joinHalves(s1[0], s1[1]);
    memcpy(&first0, &a, sizeof a);
    memcpy(&second0, &b, sizeof b);
    memcpy(&first1, &c, sizeof c);
    memcpy(&second1, &d, sizeof d);
#elif defined(__AVX__)
    __m256 a, b, c, d;
    readEightPairsTwice(lanes, offset, a, b, c, d);
    memcpy(&first0, &a, sizeof a);
    memcpy(&second0, &b, sizeof b);
    memcpy(&first1, &c, sizeof c);
    memcpy(&second1, &d, sizeof d);
#else
    readPairsAt(lanes, offset, first0, second0);
    readPairsAt(lanes, offset + 2, first1, second1);
#endif
  }
  // Pairs to per-lane addresses.
  void writePairs(float *const *lanes, int32_t offset, F first, F second) const
  {
    writePairsOf(everyLane, lanes, offset, first, second);
  }
  // The pairs of this frame and the next (offset + 2).
  void writePairsTwice(float *const *lanes, int32_t offset, F first0, F second0, F first1,
                       F second1) const
  {
    writePairsTwiceOf(everyLane, lanes, offset, first0, second0, first1, second1);
  }

protected:
  static constexpr unsigned everyLane = (1u << nLane) - 1;

  // Pairs to per-lane addresses for the lanes whose bits are set in
  // `laneBits`.
  static void writePairsOf(unsigned laneBits, float *const *lanes, int32_t offset, F first,
                           F second)
  {
#if defined(__AVX512F__)
    constexpr unsigned lowerLanes = 0xff;
    if (laneBits & lowerLanes)
      writeEightPairs(lanes, offset, lowerHalf(first), lowerHalf(second), laneBits & lowerLanes);
    if (laneBits & ~lowerLanes)
      writeEightPairs(lanes + 8, offset, upperHalf(first), upperHalf(second), laneBits >> 8);
#elif defined(__AVX__)
    __m256 f, s;
    memcpy(&f, &first, sizeof f);
    memcpy(&s, &second, sizeof s);
    writeEightPairs(lanes, offset, f, s, laneBits);
#else
    for (unsigned l = 0; l < nLane; ++l) {
      if (!(laneBits & (1u << l))) continue;
      lanes[l][offset] = first[l];
      lanes[l][offset + 1] = second[l];
    }
#endif
  }
  static void writePairsTwiceOf(unsigned laneBits, float *const *lanes, int32_t offset, F first0,
                                F second0, F first1, F second1)
  {
#if defined(__AVX512F__)
    constexpr unsigned lowerLanes = 0xff;
    if (laneBits & lowerLanes)
      writeEightPairsTwice(lanes, offset, lowerHalf(first0), lowerHalf(second0), lowerHalf(first1),
                           lowerHalf(second1), laneBits & lowerLanes);
    if (laneBits & ~lowerLanes)
      writeEightPairsTwice(lanes + 8, offset, upperHalf(first0), upperHalf(second0),
                           upperHalf(first1), upperHalf(second1), laneBits >> 8);
#elif defined(__AVX__)
    __m256 a, b, c, d;
    memcpy(&a, &first0, sizeof a);
    memcpy(&b, &second0, sizeof b);
    memcpy(&c, &first1, sizeof c);
    memcpy(&d, &second1, sizeof d);
    writeEightPairsTwice(lanes, offset, a, b, c, d, laneBits);
#else
    writePairsOf(laneBits, lanes, offset, first0, second0);
    writePairsOf(laneBits, lanes, offset + 2, first1, second1);
#endif
  }

public:
  // For memory that outlives notes (the comb delays).
  void writeEntryKeep(float *buffer, uint32_t entry, F v) const
  {
    F old;
    memcpy(&old, buffer + entry * nLane, sizeof old);
    F merged = select(mask, v, old);
    memcpy(buffer + entry * nLane, &merged, sizeof merged);
  }
};

} // namespace DSPCORE_NAMESPACE
