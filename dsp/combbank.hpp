// Eight comb delays in series for a group of voices. The memory interleaves the
// lanes entry by entry; it keeps ringing across notes, so a trigger sets only
// the delays.
#pragma once

#include "blocks.hpp"
#include "engineparameters.hpp"
#include "laneops.hpp"
#include "lanes.hpp"
#include "ringposition.hpp"
#include "statebound.hpp"

namespace DSPCORE_NAMESPACE {

constexpr unsigned nComb = engineCombCount;
constexpr uint32_t combLength = 512;
// Padding so that the same entry of different combs falls in different cache sets.
constexpr uint32_t combStride = combLength * nLane + 16;

// All eight combs of a voice advance together, so one write position.
struct CombBank : RingWritePosition {
  LaneInts delay[nComb];
  LaneFloats last[nComb];
  // -1 once the lane's memory and feedback are all zero with its burst over:
  // until its next trigger the combs give zeros and keep them.
  LaneInts silent;
  int32_t segmentsToCheck; // before the next look for silent lanes

  alignas(64) float buffer[nComb][combStride];

  // A lane as a new engine holds it: delays of 0, its memory cleared (the
  // combs ring on across notes, so nothing else would clear it).
  void reset(unsigned l)
  {
    for (unsigned c = 0; c < nComb; ++c) {
      delay[c][l] = 0;
      last[c][l] = 0.0f;
      for (uint32_t entry = 0; entry < combLength; ++entry) buffer[c][entry * nLane + l] = 0.0f;
    }
  }

  // Lanes whose feedback has run away. The memory only ever holds values
  // that passed through it. It rings on into a lane's next note.
  VecI runaway() const
  {
    VecI out{};
    for (unsigned c = 0; c < nComb; ++c) out |= runawayLanes(last[c]);
    return out;
  }
  bool carriesRunaway(unsigned l) const
  {
    bool out = false;
    for (unsigned c = 0; c < nComb; ++c) out |= stateRunaway(last[c][l]);
    return out;
  }

  void trigger(unsigned l, const EngineParameters &p, MinstdRandom &random, float fs)
  {
    for (unsigned c = 0; c < nComb; ++c) {
      const double t = p.combTime[c];
      const float lo = float(t - p.randomComb * t);
      const float hi = float(t + p.randomComb * t);
      const float time = uniformRange(random, lo, hi);
      float d = floorf(time * fs);
      d = d >= 0.0f ? d : 0.0f;
      d = d > float(combLength - 1) ? float(combLength - 1) : d;
      delay[c][l] = int32_t(d);
    }
    silent[l] = 0;
  }

  // The lanes of `lanes` whose memory and feedback are all zero: a pass
  // over the memory, every lane at once.
  VecI silentOf(VecI lanes) const
  {
    const VecOps all{VecOps::splatInt(-1)};
    VecI sounds{};
    for (unsigned c = 0; c < nComb; ++c) {
      sounds |= all.load(last[c]) != 0.0f;
      for (uint32_t e = 0; e < combLength; ++e) sounds |= all.load(buffer[c] + e * nLane) != 0.0f;
    }
    return lanes & ~sounds;
  }

  // Marks those of `lanes` whose memory has rung out, until their next trigger.
  void markSilent(VecI lanes)
  {
    const VecOps all{VecOps::splatInt(-1)};
    all.store(silent, all.load(silent) | silentOf(lanes));
  }

  // The first sounding lane of a group sets the shared write position.
  void leadPosition(unsigned lane) { commonWrite = write[lane]; }

  // Whether the lanes of `lanes` are all at one write position.
  bool sharePosition(VecI lanes) const
  {
    const VecOps all{VecOps::splatInt(-1)};
    return allLanes(~lanes | (all.load(write) == write[firstLane(lanes)]));
  }

  // A lane joining sounding lanes moves onto their shared write position:
  // its memory is rotated so that it rings on unchanged.
  void joinCommonPosition(unsigned lane)
  {
    const uint32_t shift = uint32_t(commonWrite - write[lane]) & (combLength - 1);
    if (shift != 0) {
      float rotated[combLength];
      for (unsigned c = 0; c < nComb; ++c) {
        float *entries = buffer[c];
        for (uint32_t e = 0; e < combLength; ++e)
          rotated[(e + shift) & (combLength - 1)] = entries[e * nLane + lane];
        for (uint32_t e = 0; e < combLength; ++e) entries[e * nLane + lane] = rotated[e];
      }
    }
    write[lane] = commonWrite;
  }

  // The same for several lanes at once, in one pass over the memory for
  // each write index they have.
  void rejoinCommonPosition(VecI lanes)
  {
    while (anyLane(lanes)) {
      unsigned lead = 0;
      while (!lanes[lead]) ++lead;
      const int32_t from = write[lead];
      VecI same = VecI{};
      for (unsigned l = 0; l < nLane; ++l) same[l] = lanes[l] && write[l] == from ? -1 : 0;
      lanes &= ~same;
      const uint32_t shift = uint32_t(commonWrite - from) & (combLength - 1);
      if (shift != 0) {
        const VecOps ops{same};
        VecF rotated[combLength];
        for (unsigned c = 0; c < nComb; ++c) {
          float *entries = buffer[c];
          for (uint32_t e = 0; e < combLength; ++e)
            rotated[(e + shift) & (combLength - 1)] = ops.load(entries + e * nLane);
          for (uint32_t e = 0; e < combLength; ++e) ops.store(entries + e * nLane, rotated[e]);
        }
      }
      for (unsigned l = 0; l < nLane; ++l)
        if (same[l]) write[l] = commonWrite;
    }
  }

  // The feedback is taken from each comb's previous output.
  template<typename Ops> typename Ops::F step(const Ops a, typename Ops::F x)
  {
    using F = typename Ops::F;
    using I = typename Ops::I;
    constexpr float feedback = 0.3f;

    const int32_t position = int32_t((uint32_t(writePosition(a)) + 1) & (combLength - 1));
    for (unsigned c = 0; c < nComb; ++c) {
      float *entries = buffer[c];
      a.writeEntryKeep(entries, uint32_t(position), x - feedback * a.load(last[c]));
      const I readPosition = (position - a.load(delay[c])) & int32_t(combLength - 1);
      const F out = a.readEntry(entries, readPosition);
      a.store(last[c], out);
      x = x - out;
    }
    setWritePosition(a, position);
    return x;
  }
};

} // namespace DSPCORE_NAMESPACE
