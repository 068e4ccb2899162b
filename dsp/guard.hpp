// Keeps a voice that runs away (not a number, infinite, or far louder than any
// stable setting plays) from reaching the output: it is silenced and its state
// returned to what a new voice holds.
#pragma once

#include "voice.hpp"

namespace DSPCORE_NAMESPACE {

// The loudest stable settings (every gain at its maximum, no compressor, big
// chords) keep a voice's output and loop state below about 3e3 (+70 dBFS).
// A loop that diverges grows exponentially, so a bound some 50 dB higher
// costs nothing musical, still catches it about 30 orders of magnitude before
// float overflow, and keeps a sum of every voice and tail, times the largest
// output gain, far inside the float range.
constexpr float runawayLevel = 1.0e6f;

// Not within ±runawayLevel; a value that is not a number counts as out.
inline bool runaway(float x) { return !(x <= runawayLevel && x >= -runawayLevel); }
inline VecI runaway(VecF x) { return ~((x <= runawayLevel) & (x >= -runawayLevel)); }

inline VecF loadLanes(const float *p)
{
  VecF v;
  memcpy(&v, p, sizeof v);
  return v;
}

// Lanes of a group whose recursive state has run away: the string loops (the
// lowpass is also the value fed back), the comb feedback, the output
// highpass and the compressor gain. The delay memory only ever holds values
// that passed through these.
inline VecI runawayState(const VoiceGroup &g)
{
  VecI out{};
  for (unsigned s = 0; s < nString; ++s)
    out |= runaway(loadLanes(g.lowpass[s])) | runaway(loadLanes(g.highpass[s]))
      | runaway(loadLanes(g.lastInput[s]));
  for (unsigned c = 0; c < nComb; ++c) out |= runaway(loadLanes(g.combLast[c]));
  const float *filters[] = {g.hx0a, g.hx0b, g.hx1a, g.hx1b, g.hx2a, g.hx2b, g.hy0a, g.hy0b,
    g.hy1a, g.hy1b, g.hy2a, g.hy2b, g.compressorGain, g.targetGain, g.exciterLowpassState,
    g.gateValue, g.envelopeValue};
  for (const float *field : filters) out |= runaway(loadLanes(field));
  return out;
}

// One lane as a new engine holds it, free. The string memory is not touched:
// marked as unwritten it reads as zeros, as after a trigger. The comb memory
// (4096 floats) is cleared here, since combs ring on across notes.
inline void renewLane(VoiceGroup &g, unsigned l, int32_t tailLength)
{
  g.state[l] = voiceFree;
  g.noteId[l] = -1;
  g.velocityGain[l] = 0.0f;
  g.pan[l] = 0.5f;
  g.level[l] = 0.0f;
  g.compressorOn[l] = -1;
  g.fadeCounter[l] = 0;
  g.fadeLength[l] = 0.0f;

  int32_t *exciterInts[] = {g.exciterCounter, g.decaySamples, g.decaying, g.exciterDone};
  for (int32_t *field : exciterInts) field[l] = 0;
  float *exciterFloats[] = {g.noiseMix, g.phaseIncrement, g.phase, g.skew, g.exciterLowpassK,
    g.exciterLowpassState, g.gateK, g.gateValue, g.gateRamp, g.gateIncrement};
  for (float *field : exciterFloats) field[l] = 0.0f;

  for (unsigned c = 0; c < nComb; ++c) {
    g.combDelay[c][l] = 0;
    g.combLast[c][l] = 0.0f;
    for (uint32_t e = 0; e < combLength; ++e) g.combBuffer[c][e * nLane + l] = 0.0f;
  }

  g.stringFilled[l] = 0;
  for (unsigned s = 0; s < nString; ++s) {
    g.whole[s][l] = 0;
    g.fraction[s][l] = 0.0f;
    g.lastInput[s][l] = 0.0f;
    g.lowpass[s][l] = 0.0f;
    g.highpass[s][l] = 0.0f;
  }
  g.distance[l] = 1.0f;
  g.serial[l] = 0;

  g.tailLength[l] = tailLength;
  g.tailCounter[l] = 32;
  g.envelopeK[l] = 0.0f;
  g.envelopeValue[l] = 0.0f;
  g.stage[l] = stageDone;
  g.attackCounter[l] = 0;
  g.decayTime[l] = 0.0f;
  g.releaseTime[l] = 0.0f;
  g.sustainLevel[l] = 1.0f;
  g.envelopeOutput[l] = 0.0f;
  g.attackTime[l] = 0.0;

  float *highpass[] = {g.hx0a, g.hx0b, g.hx1a, g.hx1b, g.hx2a, g.hx2b, g.hy0a, g.hy0b, g.hy1a,
    g.hy1b, g.hy2a, g.hy2b};
  for (float *field : highpass) field[l] = 0.0f;

  g.compressorK[l] = 0.0f;
  g.compressorGain[l] = 0.0f;
  g.compressorThreshold[l] = 0.1f;
  g.targetGain[l] = 1.0f;
  g.peak[l] = 0.0f;
  g.holdCounter[l] = 0;
  g.holdSamples[l] = 100;
}

} // namespace DSPCORE_NAMESPACE
