// What the engine's tests see of its private state: const views of its
// voices, its transition buffer and its counts, and a few plainly named
// set-ups for the cases that notes and renders alone cannot reach.
#pragma once

#include "engine.hpp"

namespace DSPCORE_NAMESPACE {

struct EngineProbe {
  const Engine &engine;

  // A voice by engine index 0..15: its group, and its lane in that group.
  const VoiceGroup &group(unsigned voice) const { return engine.groups[voice / nLane]; }
  static unsigned lane(unsigned voice) { return Engine::laneOf(voice); }
  int32_t voiceState(unsigned voice) const { return engine.voiceState(voice); }
  int32_t envelopeStage(unsigned voice) const { return engine.envelopeStage(voice); }
  int32_t noteId(unsigned voice) const { return group(voice).noteId[lane(voice)]; }

  const TransitionBuffer &transition() const { return engine.transition; }
  uint32_t noteQueueSize() const { return engine.noteQueueSize; }
  uint32_t tailsThisBlock() const { return engine.tailsThisBlock; }
  const MinstdRandom &unisonRandom() const { return engine.unisonRandom; }

  // Set-ups: the state a test writes to build its case (envelope stages and
  // levels, a fade counter, poisoned stage state, transition frames).
  static VoiceGroup &setUpGroup(Engine &engine, unsigned voice)
  {
    return engine.groups[voice / nLane];
  }
  static TransitionBuffer &setUpTransition(Engine &engine) { return engine.transition; }
  // As if no steal had happened yet, so that the next one shows.
  static void forgetTransition(Engine &engine) { engine.transition.active = false; }
};

} // namespace DSPCORE_NAMESPACE
