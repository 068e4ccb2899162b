// Two ways of running the voice code over a group of voices stored side by
// side (structure of arrays, index [lane]): one lane at a time with plain
// floats, or all lanes at once in a vector (eight in 256 bits, sixteen in the
// AVX-512 build). The voice code is written
// once against this interface, so both perform the same IEEE operations in
// the same order.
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

// Where a group's ring buffers are written next: each lane's own index, and
// the one index every sounding lane shares on the vector path. The combs and
// the strings each keep one, since all delays of a voice advance together.
struct RingWritePosition {
  LaneInts write;
  int32_t commonWrite;

protected:
  int32_t writePosition(const LaneOps &a) const { return write[a.lane]; }
  int32_t writePosition(const VecOps &) const { return commonWrite; }
  void setWritePosition(const LaneOps &a, int32_t position) { write[a.lane] = position; }
  void setWritePosition(const VecOps &a, int32_t position)
  {
    commonWrite = position;
    a.store(write, VecOps::splatInt(position));
  }
};

} // namespace DSPCORE_NAMESPACE
