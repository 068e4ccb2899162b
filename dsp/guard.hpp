// Keeps a voice that runs away (not a number, infinite, or far louder than any
// stable setting plays) from reaching the output: it is silenced and its state
// returned to what a new voice holds.
#pragma once

#include "statebound.hpp"
#include "voice.hpp"

namespace DSPCORE_NAMESPACE {

// Lanes of a group whose recursive state has run away, each stage checking
// its own.
inline VecI runawayState(const VoiceGroup &g)
{
  return g.strings.runaway() | g.combs.runaway() | g.highpass.runaway() | g.compressor.runaway() |
         g.exciter.runaway() | g.envelope.runaway();
}

// Whether what lane l hands on to its next note has run away: the combs ring
// on, and the envelope and the saw's phase go on from where they are.
// (Everything else starts afresh at the trigger.)
inline bool carriesRunaway(const VoiceGroup &g, unsigned l)
{
  return g.envelope.carriesRunaway(l) || g.exciter.carriesRunaway(l) || g.combs.carriesRunaway(l);
}

// One lane as a new engine holds it (after prepare at `fs`), free: each
// stage's reset. The string memory is not touched (marked as unwritten it
// reads as zeros, as after a trigger); the comb memory is cleared, since the
// combs ring on across notes.
inline void renewLane(VoiceGroup &g, unsigned l, float fs)
{
  g.state[l] = voiceFree;
  g.noteId[l] = -1;
  g.velocityGain[l] = 0.0f;
  g.level[l] = 0.0f;
  g.exciter.reset(l);
  g.envelope.reset(l, fs);
  g.highpass.reset(l);
  g.compressor.reset(l);
  g.output.reset(l);
  g.combs.reset(l);
  g.strings.reset(l);
}

} // namespace DSPCORE_NAMESPACE
