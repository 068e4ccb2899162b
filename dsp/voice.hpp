// A group of voices side by side (eight, or sixteen with AVX-512), each
// stage holding its state as one array over the lanes, and one frame of
// their path: exciter, combs and gate, lowpass envelope and fade countdown
// (the front end); the strings; output highpass, compressor, fade and pan
// (the output).
#pragma once

#include "combbank.hpp"
#include "compressor.hpp"
#include "exciter.hpp"
#include "laneops.hpp"
#include "lowpassenvelope.hpp"
#include "outputhighpass.hpp"
#include "panfade.hpp"
#include "stringnetwork.hpp"

namespace DSPCORE_NAMESPACE {

// Voice states, stored as plain integers per lane.
constexpr int32_t voiceHeld = 0;
constexpr int32_t voiceReleased = 1;
constexpr int32_t voiceFree = 2;

struct alignas(64) VoiceGroup {
  LaneInts state;
  LaneInts noteId;
  LaneFloats velocityGain;
  LaneFloats level; // envelope output times velocity gain, for the steal order

  Exciter exciter;
  LowpassEnvelope envelope;
  OutputHighpass highpass;
  Compressor compressor;
  PanFade output;
  CombBank combs;
  StringNetwork strings;
};

// What the front end of a frame hands to the strings and the output.
template<typename F, typename M> struct FrontResult {
  F stringInput;
  F lowpassCoefficient;
  FadeStep<F, M> fade;
};

// Lane `from` of one frame's results into lane `to` of another's.
inline void copyLane(FrontResult<VecF, VecI> &into, unsigned to, const FrontResult<VecF, VecI> &f,
                     unsigned from)
{
  into.stringInput[to] = f.stringInput[from];
  into.lowpassCoefficient[to] = f.lowpassCoefficient[from];
  into.fade.factor[to] = f.fade.factor[from];
  into.fade.fading[to] = f.fade.fading[from];
}

// The lanes of `m` from `f`, the others kept.
inline void selectLanes(VecI m, FrontResult<VecF, VecI> &into, const FrontResult<VecF, VecI> &f)
{
  into.stringInput = select(m, f.stringInput, into.stringInput);
  into.lowpassCoefficient = select(m, f.lowpassCoefficient, into.lowpassCoefficient);
  into.fade.factor = select(m, f.fade.factor, into.fade.factor);
  into.fade.fading = select(m, f.fade.fading, into.fade.fading);
}

// What the parts of the front end that may be left out find in the lanes
// of a segment: every burst over (each would give zeros and keep its state),
// or the combs silent too (the strings would get zeros: the gate's state
// is unused until the next trigger starts it afresh).
enum class Excitation { sounds, burstsOver, silent };

// The exciter's burst through the combs and the gate: what the strings get.
template<typename Ops>
inline typename Ops::F excitationStep(VoiceGroup &g, const Ops a, typename Ops::F noise,
                                      const SharedFrame &shared,
                                      Excitation excitation = Excitation::sounds)
{
  using F = typename Ops::F;
  if (excitation == Excitation::silent) return Ops::splat(0.0f);
  F x = excitation == Excitation::burstsOver ? Ops::splat(0.0f)
                                             : g.exciter.burst(a, noise, shared.exciterGain);
  x = g.combs.step(a, x);
  return g.exciter.gate(a) * x;
}

// Which parts of the front end the lanes of `a` need.
inline Excitation excitationOf(const VoiceGroup &g, const LaneOps a)
{
  if (!g.exciter.done[a.lane]) return Excitation::sounds;
  return g.combs.silent[a.lane] ? Excitation::silent : Excitation::burstsOver;
}
inline Excitation excitationOf(const VoiceGroup &g, const VecOps a)
{
  const VecI done = a.load(g.exciter.done);
  if (!allLanes(~a.mask | done)) return Excitation::sounds;
  return allLanes(~a.mask | a.load(g.combs.silent)) ? Excitation::silent : Excitation::burstsOver;
}

// The lowpass envelope and the fade countdown, which need no noise; `result`
// gets the lowpass coefficient and the fade.
template<typename Ops>
inline void envelopeStep(VoiceGroup &g, const Ops a, const SharedFrame &shared, float fs,
                         FrontResult<typename Ops::F, typename Ops::M> &result)
{
  using F = typename Ops::F;
  using M = typename Ops::M;

  M envelopeDone;
  const F env = g.envelope.step(a, fs, envelopeDone);
  a.store(g.level, env * a.load(g.velocityGain));
  result.lowpassCoefficient = approxLowpassCoefficient(env * shared.lowpassCutoff / fs);

  // The voice is free after the frame its fade ends in.
  M fadeOver;
  result.fade = g.output.countDown(a, envelopeDone, fadeOver);
  a.storeIf(fadeOver, g.state, Ops::splatInt(voiceFree));
}

// Everything of a frame that does not depend on the strings.
template<typename Ops> inline FrontResult<typename Ops::F, typename Ops::M>
frontStep(VoiceGroup &g, const Ops a, typename Ops::F noise, const SharedFrame &shared, float fs,
          Excitation excitation)
{
  FrontResult<typename Ops::F, typename Ops::M> result;
  result.stringInput = excitationStep(g, a, noise, shared, excitation);
  envelopeStep(g, a, shared, fs, result);
  return result;
}

// The output stages of a frame.
template<typename Ops>
inline void outputStep(VoiceGroup &g, const Ops a, typename Ops::F mix,
                       const FrontResult<typename Ops::F, typename Ops::M> &front,
                       typename Ops::F &left, typename Ops::F &right)
{
  typename Ops::F y = g.highpass.step(a, mix);
  y = g.compressor.step(a, y);
  fadeAndPan(y, front.fade, a.load(g.velocityGain), a.load(g.output.pan), left, right);
}

// The output stages over the frames of a segment, with the filter and
// compressor state held in registers; a lane keeps its state from the frame
// it was freed in.
inline void outputSegment(OutputHighpass &highpass, Compressor &compressor,
                          const LaneFloats &velocityGains, const LaneFloats &pans,
                          const VecI *masks, const VecF *mix, const FrontResult<VecF, VecI> *front,
                          uint32_t frames, VecF *left, VecF *right)
{
  const VecOps first{masks[0]};
  HighpassState<VecF> h = highpass.load(first);
  CompressorState<VecF, VecI> c = compressor.load(first);
  const VecI compressorOn = first.loadFlag(compressor.on);
  const bool anyCompressor = anyLane(VecI(compressorOn & masks[0]));
  const VecF velocityGain = first.load(velocityGains);
  const VecF pan = first.load(pans);

  for (uint32_t t = 0; t < frames; ++t) {
    const VecI m = masks[t];
    HighpassState<VecF> next = h;
    VecF y = outputHighpassStep(next, mix[t]);
    advanceLanes(m, h, next);

    if (anyCompressor) {
      CompressorState<VecF, VecI> cn = c;
      const VecF compressed = compressorStep(cn, y);
      y = select(compressorOn, compressed, y);
      advanceLanes(VecI(compressorOn & m), c, cn);
    }
    fadeAndPan(y, front[t].fade, velocityGain, pan, left[t], right[t]);
  }

  highpass.store(first, h);
  compressor.storeIf(first, first.mask, c);
}

inline void outputSegment(VoiceGroup &g, const VecI *masks, const VecF *mix,
                          const FrontResult<VecF, VecI> *front, uint32_t frames, VecF *left,
                          VecF *right)
{
  outputSegment(g.highpass, g.compressor, g.velocityGain, g.output.pan, masks, mix, front, frames,
                left, right);
}

// One whole frame of the voices selected by `a`, stage after stage. Kept
// out of its caller's loop, where it compiles to more instructions.
template<typename Ops>
[[gnu::noinline]] void processFrame(VoiceGroup &g, const Ops a, typename Ops::F noise,
                                    const SharedFrame &shared, float fs, typename Ops::F &left,
                                    typename Ops::F &right)
{
  const auto front = frontStep(g, a, noise, shared, fs, excitationOf(g, a));
  const auto mix = g.strings.step(a, front.stringInput, front.lowpassCoefficient, shared);
  outputStep(g, a, mix, front, left, right);
}

} // namespace DSPCORE_NAMESPACE
