// The rings a group's strings run on: their geometry (the write position's
// range, the shortest ring, the repeated entries and the padded run of each
// lane), the ring a voice's delays need, and how a frame's two entries are
// written with their repeats.
#pragma once

#include "stringloop.hpp"

#include <stdint.h>

namespace DSPCORE_NAMESPACE {

constexpr int32_t entryMask = int32_t(stringLength - 1); // the write position's range
// The shortest ring a voice uses. Any ring holds the longest delay of the
// voice, so the memory the strings cycle through stays small enough for the
// cache; at this length few segments come near a ring's end.
constexpr uint32_t shortestRing = 2048;
// Floats per lane run: the two extra entries, plus padding so that the same
// position in different lanes and strings falls in different cache sets.
constexpr int32_t stringMirror = 128; // entries 0..127 repeated after the ring's last
constexpr int32_t stringStride = int32_t(stringLength) + 2 + stringMirror + 80;
static_assert(2 * segmentCapacity <= unsigned(stringMirror),
              "a segment reads past the end only into the repeated entries");

// The ring for whole delays up to `longest` entries: a read reaches back
// longest + 1 entries from the one just written. The longest ring is used
// as it is for the longest delays.
inline int32_t ringMaskFor(int32_t longest)
{
  uint32_t length = shortestRing;
  while (length < stringLength && length < uint32_t(longest) + 2) length *= 2;
  return int32_t(length - 1);
}

// Entries w1 and w1 + 1 of a lane's ring, with their repeats at either end
// (none when the caller knows it is away from both).
template<bool awayFromEnds = false>
inline void writeRingEntries(float *lane, int32_t w1, int32_t mask, float half, float t)
{
  lane[w1 + 1] = half;
  lane[w1 + 2] = t;
  if (awayFromEnds) return;
  if (w1 == mask) {
    lane[0] = half;
    lane[1] = t;
  } else if (w1 + 1 == mask) {
    lane[0] = t;
  } else if (w1 < stringMirror) {
    lane[w1 + 2 + mask] = half;
    lane[w1 + 3 + mask] = t;
  }
}

} // namespace DSPCORE_NAMESPACE
