// The end of each voice's path, for a group of voices: once the lowpass envelope
// is done, a linear fade over 10 ms frees the voice; then the velocity gain
// and a linear pan.
#pragma once

#include "blocks.hpp"
#include "laneops.hpp"
#include "lanes.hpp"

namespace DSPCORE_NAMESPACE {

constexpr double fadeSeconds = 0.01;

// This frame's fade: the factor applies only in fading lanes.
template<typename F, typename M> struct FadeStep {
  F factor;
  M fading;
};

struct PanFade {
  LaneFloats pan; // 0 left .. 1 right
  LaneInts fadeCounter;
  LaneFloats fadeLength;

  // A lane as a new engine holds it: centred, not fading.
  void reset(unsigned l)
  {
    pan[l] = 0.5f;
    fadeCounter[l] = 0;
    fadeLength[l] = 0.0f;
  }

  void trigger(unsigned l, float panPosition, float fs)
  {
    pan[l] = panPosition;
    fadeLength[l] = float(fadeSeconds * double(fs));
    fadeCounter[l] = floorToInt(fadeSeconds * double(fs));
  }

  // One frame of the countdown in the lanes of `fading`; `ended` marks the
  // lanes whose fade is over after this frame.
  template<typename Ops> FadeStep<typename Ops::F, typename Ops::M>
  countDown(const Ops a, typename Ops::M fading, typename Ops::M &ended)
  {
    using I = typename Ops::I;
    using M = typename Ops::M;
    ended = M(Ops::splatInt(0) != 0);
    // No lane fading (the usual case): nothing counts, and the factor is not used.
    if (!anyLane(M(fading & a.active())))
      return FadeStep<typename Ops::F, M>{Ops::splat(0.0f), ended};
    const I left = a.load(fadeCounter) - 1;
    FadeStep<typename Ops::F, M> fade{toFloat(left) / a.load(fadeLength), fading};
    a.storeIf(fading, fadeCounter, left);
    ended = M(fading & (left <= 0));
    return fade;
  }
};

// Fade, velocity gain and pan of one frame.
template<typename F, typename M>
inline void fadeAndPan(F y, const FadeStep<F, M> &fade, F velocityGain, F pan, F &left, F &right)
{
  y = select(fade.fading, y * fade.factor, y);
  y = y * velocityGain;
  left = y - y * pan;
  right = y * pan;
}

} // namespace DSPCORE_NAMESPACE
