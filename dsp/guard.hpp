// Keeps a voice that runs away (not a number, infinite, or far louder than any
// stable setting plays) from reaching the output: it is silenced and its state
// returned to what a new voice holds.
#pragma once

#include "outputbound.hpp"
#include "voice.hpp"

namespace DSPCORE_NAMESPACE {

// The levels at which a voice's output and a voice's state count as run
// away (their values: outputbound.hpp).
using EngineBound::runawayLevel;
using EngineBound::stateLevel;

// Not within ±level; a value that is not a number counts as out.
inline bool beyond(float x, float level) { return !(x <= level && x >= -level); }
inline VecI beyond(VecF x, float level) { return ~((x <= level) & (x >= -level)); }

// A voice's output that has run away.
inline bool runaway(float x) { return beyond(x, runawayLevel); }
inline VecI runaway(VecF x) { return beyond(x, runawayLevel); }

// A value of a voice's state that has run away (one the tails read or hand
// on to the voice's new note: its front end's output, the combs, the
// envelope, the saw's phase).
inline bool stateRunaway(float x) { return beyond(x, stateLevel); }
inline VecI stateRunaway(VecF x) { return beyond(x, stateLevel); }

// A frame of the steal tails' sum that has run away. Their buffer is state:
// each tail in it was checked as a voice's output when it was written, and
// several loud voices stolen at once may add up beyond that.
inline bool tailsRunaway(float x) { return beyond(x, stateLevel); }

inline VecF loadLanes(const float *p)
{
  VecF v;
  memcpy(&v, p, sizeof v);
  return v;
}

// Lanes of a group whose recursive state has run away: the string loops (the
// lowpass is also the value fed back), the comb feedback, the output
// highpass, the compressor's gains, the exciter's filters and the envelope.
// The delay memory only ever holds values that passed through these. The
// state of a stable voice goes far beyond its output (the loops keep the DC
// of the collisions), hence its own level.
inline VecI runawayState(const VoiceGroup &g)
{
  const auto out = [](const float *field) { return beyond(loadLanes(field), stateLevel); };
  VecI any{};
  for (unsigned s = 0; s < nString; ++s)
    any |= out(g.strings.lowpass[s]) | out(g.strings.highpass[s]) | out(g.strings.lastInput[s]);
  for (unsigned c = 0; c < nComb; ++c) any |= out(g.combs.last[c]);
  for (unsigned s = 0; s < highpassSections; ++s)
    for (unsigned t = 0; t < highpassTerms; ++t) any |= out(g.highpass.state[s][t]);
  const float *others[] = {g.compressor.gain, g.compressor.targetGain, g.exciter.lowpassState,
    g.exciter.gateValue, g.envelope.value};
  for (const float *field : others) any |= out(field);
  return any;
}

// One lane as a new engine holds it (after prepare at `fs`), free. The
// string memory is not touched: marked as unwritten it reads as zeros, as
// after a trigger. The comb memory (4096 floats) is cleared here, since the
// combs ring on across notes.
inline void renewLane(VoiceGroup &g, unsigned l, float fs)
{
  g.state[l] = voiceFree;
  g.noteId[l] = -1;
  g.velocityGain[l] = 0.0f;
  g.level[l] = 0.0f;

  Exciter &e = g.exciter;
  int32_t *exciterInts[] = {e.counter, e.decaySamples, e.decaying, e.done};
  for (int32_t *field : exciterInts) field[l] = 0;
  float *exciterFloats[] = {e.noiseMix, e.phaseIncrement, e.phase, e.skew, e.lowpassK,
    e.lowpassState, e.gateK, e.gateValue, e.gateRamp, e.gateIncrement};
  for (float *field : exciterFloats) field[l] = 0.0f;

  LowpassEnvelope &env = g.envelope;
  env.tailLength[l] = floorToInt(envelopeTailSeconds * double(fs));
  env.tailCounter[l] = 32;
  env.k[l] = 0.0f;
  env.value[l] = 0.0f;
  env.stage[l] = stageDone;
  env.attackCounter[l] = 0;
  env.decayTime[l] = 0.0f;
  env.releaseTime[l] = 0.0f;
  env.sustainLevel[l] = 1.0f;
  env.attackTime[l] = 0.0;

  for (unsigned s = 0; s < highpassSections; ++s)
    for (unsigned t = 0; t < highpassTerms; ++t) g.highpass.state[s][t][l] = 0.0f;

  Compressor &c = g.compressor;
  c.on[l] = -1;
  c.k[l] = 0.0f;
  c.gain[l] = 0.0f;
  c.threshold[l] = 0.1f;
  c.targetGain[l] = 1.0f;
  c.peak[l] = 0.0f;
  c.holdCounter[l] = 0;
  c.holdSamples[l] = 100;

  g.output.pan[l] = 0.5f;
  g.output.fadeCounter[l] = 0;
  g.output.fadeLength[l] = 0.0f;

  for (unsigned k = 0; k < nComb; ++k) {
    g.combs.delay[k][l] = 0;
    g.combs.last[k][l] = 0.0f;
    for (uint32_t entry = 0; entry < combLength; ++entry) g.combs.buffer[k][entry * nLane + l] = 0.0f;
  }

  StringNetwork &n = g.strings;
  n.filled[l] = 0;
  for (unsigned s = 0; s < nString; ++s) {
    n.whole[s][l] = 0;
    n.fraction[s][l] = 0.0f;
    n.lastInput[s][l] = 0.0f;
    n.lowpass[s][l] = 0.0f;
    n.highpass[s][l] = 0.0f;
  }
  n.distance[l] = 1.0f;
  n.serial[l] = 0;
}

} // namespace DSPCORE_NAMESPACE
