// The fixed highpass at each voice's output, for a group of voices: fourth order,
// as two biquad sections run side by side, section 2 fed with section 1's
// output of the previous sample. The coefficients are fixed and do not follow
// the sample rate: designed at 44.1 kHz, the -3 dB point lies near 6.3 Hz
// there (6.8 Hz at 48 kHz), with a passband gain of about -0.01 dB. It
// removes the DC that collisions leave in the strings.
#pragma once

#include "laneops.hpp"
#include "lanes.hpp"
#include "statebound.hpp"

namespace DSPCORE_NAMESPACE {

constexpr unsigned highpassSections = 2;
// Terms of a section: inputs and outputs of this and the two previous samples.
enum HighpassTerm : unsigned { x0, x1, x2, y0, y1, y2, highpassTerms };

template<typename F> struct HighpassState {
  F section[highpassSections][highpassTerms];
};

template<typename F> inline F outputHighpassStep(HighpassState<F> &h, F m)
{
  // Section 1: 0.997585475 (1, -2, 1) / (1, -1.99800384, 0.998005211).
  constexpr float gain1 = 0.997585475f, twiceGain1 = 1.99517095f;
  constexpr float a1 = 1.99800384f, a2 = 0.998005211f;
  // Section 2: (1, -2, 1) / (1, -1.99946392, 0.99946469).
  constexpr float b1 = 1.99946392f, b2 = 0.99946469f;

  F *s1 = h.section[0];
  F *s2 = h.section[1];
  s1[x0] = m;
  s2[x0] = s1[y0];
  s1[y0] = (((s1[x0] + s1[x2]) * gain1 - s1[x1] * twiceGain1) + a1 * s1[y1]) - a2 * s1[y2];
  s2[y0] = (((s2[x0] - 2.0f * s2[x1]) + s2[x2]) + b1 * s2[y1]) - b2 * s2[y2];
  for (unsigned s = 0; s < highpassSections; ++s) {
    F *terms = h.section[s];
    terms[x2] = terms[x1];
    terms[x1] = terms[x0];
    terms[y2] = terms[y1];
    terms[y1] = terms[y0];
  }
  return s2[y0];
}

struct OutputHighpass {
  LaneFloats state[highpassSections][highpassTerms];

  // A lane at rest, as a new engine holds it and as every note starts.
  void reset(unsigned l)
  {
    for (auto &section : state)
      for (auto &term : section) term[l] = 0.0f;
  }
  void trigger(unsigned l) { reset(l); }

  // Lanes whose filter state has run away.
  VecI runaway() const
  {
    VecI out{};
    for (const auto &section : state)
      for (const auto &term : section) out |= runawayLanes(term);
    return out;
  }

  // Lane l takes over lane v of `from` as it stands.
  void takeLane(unsigned l, const OutputHighpass &from, unsigned v)
  {
    for (unsigned s = 0; s < highpassSections; ++s)
      for (unsigned t = 0; t < highpassTerms; ++t) state[s][t][l] = from.state[s][t][v];
  }

  template<typename Ops> HighpassState<typename Ops::F> load(const Ops &a) const
  {
    HighpassState<typename Ops::F> h;
    for (unsigned s = 0; s < highpassSections; ++s)
      for (unsigned t = 0; t < highpassTerms; ++t) h.section[s][t] = a.load(state[s][t]);
    return h;
  }

  template<typename Ops> void store(const Ops &a, const HighpassState<typename Ops::F> &h)
  {
    for (unsigned s = 0; s < highpassSections; ++s)
      for (unsigned t = 0; t < highpassTerms; ++t) a.store(state[s][t], h.section[s][t]);
  }

  template<typename Ops> typename Ops::F step(const Ops a, typename Ops::F m)
  {
    auto h = load(a);
    const auto y = outputHighpassStep(h, m);
    store(a, h);
    return y;
  }
};

// Lanes in `m` move on to `next`; the others keep `h`.
template<typename M, typename F>
inline void advanceLanes(M m, HighpassState<F> &h, const HighpassState<F> &next)
{
  for (unsigned s = 0; s < highpassSections; ++s)
    for (unsigned t = 0; t < highpassTerms; ++t)
      h.section[s][t] = select(m, next.section[s][t], h.section[s][t]);
}

} // namespace DSPCORE_NAMESPACE
