// The engine behind DSPInterface: note queue, voice choice and stealing,
// unison, smoothing, the mix and the output gain. Compiled once per
// instruction set, each time in a namespace of its own, from a file per job:
// its life (engine.cpp), notes and voices (enginenotes.cpp), steal tails
// (enginetails.cpp) and rendering (enginerender.cpp).
#pragma once

#include "dspinterface.hpp"
#include "engineparameters.hpp"
#include "noisestream.hpp"
#include "outputbound.hpp"
#include "stealtails.hpp"
#include "voice.hpp"

namespace DSPCORE_NAMESPACE {

constexpr unsigned nVoice = EngineBound::voices;
constexpr unsigned nGroup = nVoice / nLane;
// Room for this many waiting events is made at construction. The processor
// keeps fewer waiting (see its per-block limit); the queue grows beyond it
// only for a caller that dates events past its blocks.
constexpr uint32_t noteQueueReserve = 4096;
// Steal tails rendered in one block at most where voices run one at a time
// (each is 5 ms of one voice, rendered whole at its steal); later steals in
// that block cut the voice without its fade. As many as the vector path
// plays at once, so that a host that floods one block with note-ons costs
// at most this much tail work.
constexpr uint32_t maxTailsPerBlock = 64;
// Tails playing at once on the vector path: eight note-ons of eight unison
// copies each within 5 ms. A steal while every tail lane is taken cuts the
// voice without its fade, so that no block renders more tails than this.
constexpr unsigned tailLanes = 64;
constexpr unsigned nTailGroup = tailLanes / nLane;

struct NoteEvent {
  bool isNoteOn;
  uint32_t frame;
  int32_t noteId;
  int16_t pitch;
  float tuning;
  float velocity;
};

struct VelocityMap {
  bool zeroVelocityIsSilent = true;
  float rangeDecibels = 30.0f;
  float minDecibels = -30.0f;
  float maxDecibels = 0.0f;
};

struct Frame {
  float left;
  float right;
};

// The stolen voices' tails of one group, frame after frame with the lanes
// side by side, as their front ends run at the steal: which lanes still
// sound, and what their front ends gave (zero where a lane is silent).
struct TailLanes {
  VecI *active = nullptr;
  FrontResult<VecF, VecI> *front = nullptr;
  uint32_t frames = 0; // in which any lane sounds
};

// A tail playing on the vector path: its group and lane.
struct TailRef {
  uint8_t group;
  uint8_t lane;
};

enum class EngineMode {
  // Every voice alone, one lane at a time, and each trigger clears its
  // string memory: the voice algorithm exactly as it reads.
  reference,
  // One lane at a time, triggers without the clear (for builds without
  // 256-bit vectors, where eight lanes at once cost more).
  laneAtATime,
  // Eight (or, with AVX-512, sixteen) voices per vector, frames between
  // note events stage by stage.
  vector,
};

class Engine final : public DSPInterface {
public:
  explicit Engine(EngineMode mode);
  ~Engine() override;
  Engine(const Engine &) = delete;
  Engine &operator=(const Engine &) = delete;
  // The delay memory is read at hundreds of places per sample; large pages
  // keep those reads from missing the address translation cache.
  static void *operator new(size_t size);
  static void operator delete(void *p);

  void prepare(double sampleRate) override;
  void reset() override;
  void transportStarted() override {}
  void updateParameters(float tempo) override;
  void render(uint64_t length, float *out0, float *out1) override;
  void noteOn(int32_t noteId, int16_t pitch, float tuning, float velocity) override;
  void noteOff(int32_t noteId) override;
  void queueNote(bool isNoteOn, uint32_t frame, int32_t noteId, int16_t pitch, float tuning,
                 float velocity) override;
  void dispatchQueuedNotes(uint32_t frame) override;
  Steinberg::Synth::GlobalParameter &parameters() override { return *param; }
  void updateParameters() { updateParameters(0.0f); }

private:
  // Its tests read the state below, and set up the few cases that playing
  // cannot reach, through tests/dsp/engineprobe.hpp.
  friend struct EngineProbe;

  // Voice access by engine index 0..15.
  VoiceGroup &groupOf(unsigned voice) { return groups[voice / nLane]; }
  static unsigned laneOf(unsigned voice) { return voice % nLane; }
  int32_t voiceState(unsigned voice) const { return groups[voice / nLane].state[voice % nLane]; }
  int32_t envelopeStage(unsigned voice) const
  {
    return groups[voice / nLane].envelope.stage[voice % nLane];
  }
  float voiceLevel(unsigned voice) const { return groups[voice / nLane].level[voice % nLane]; }

  Steinberg::Synth::GlobalParameter *param;
  const EngineMode mode;
  // The table's values as of the last prepare, reset or update.
  EngineParameters params;
  StageCoefficients coefficients; // from params at sampleRate

  NoteEvent *noteQueue = nullptr;
  uint32_t noteQueueSize = 0;
  uint32_t noteQueueCapacity = 0;
  float sampleRate = 44100.0f;
  VelocityMap velocityMap;
  uint8_t voiceCount = 8;
  uint8_t chosen[nVoice];
  uint32_t chosenSize = 0;
  uint8_t candidates[nVoice];
  float unisonPans[nVoice];

  MinstdRandom combRandom, stringRandom, unisonRandom;
  NoiseStream noise;
  Smoother lowpassCutoff, highpassCutoff, exciterGain, propagation, outputGain;
  float smoothingCoefficient = 0.0f;
  TransitionBuffer transition;
  TailLanes tails[nGroup]; // transition.length frames each
  // The tails' memory, in large pages as the voices': their runs, rings and
  // the steals' scratch.
  void *tailMemory = nullptr;
  size_t tailMemoryBytes = 0;
  uint8_t stolen[nVoice];
  TailRef stolenTail[nVoice]; // where each stolen voice's tail plays
  TailGroup tailGroups[nTailGroup];
  TailRef tailOrder[tailLanes]; // the playing tails in the order of their steals
  uint32_t tailCount = 0;
  uint32_t runawayVoices = 0; // bit per voice: ran away in this segment
  uint32_t tailsThisBlock = 0;

  VoiceGroup groups[nGroup];

  // Its life (engine.cpp).
  void readParameters();
  void reloadSharedState();
  void setAllFree();
  struct TailLayout;
  void placeTails(uint32_t length);

  // Note events and voices (enginenotes.cpp).
  void growNoteQueue();
  void chooseVoices(int32_t noteId, uint32_t count);
  void sortCandidates(uint32_t count);
  float velocityGain(float velocity) const;
  void reseedOnNote();
  float pitchRatio(float pitch) const;
  void trigger(unsigned voice, int32_t noteId, float pitch, float gain, float pan);
  void alignLane(unsigned voice);
  void release(unsigned voice);

  // Steal tails (enginetails.cpp).
  bool ringReadByTails(unsigned voice) const;
  bool startsTail(unsigned voice, uint32_t index);
  void writeTails(uint32_t count);
  void writeTail(unsigned voice);
  void handOver(unsigned voice, bool frontRanAway);
  void startTails(uint32_t count);
  void tailFrontEnds(uint32_t count, const SharedFrame &shared);
  void tailEnvelopes(unsigned group, VecI lanes, const SharedFrame &shared);
  void drawTailNoise(uint32_t count);
  void tailExcitations(unsigned group, const SharedFrame &shared);
  void frontEndsToTailGroups(uint32_t count);
  void renderTails(uint32_t from, uint32_t frames);
  void renderTailSegment(uint32_t from, uint32_t frames, uint32_t firstSlot);
  void renderTailGroup(unsigned group, VecI lanes, uint32_t frames, uint32_t slot, VecF *left,
                       VecF *right);
  void endTails();
  void silenceTransition();
  SharedFrame currentShared() const;

  // Rendering (enginerender.cpp).
  struct Segment;
  SharedFrame stepShared();
  // Sounding voices whose burst still runs draw from the one noise
  // generator, in voice order (inline: the tails draw too).
  float drawNoise(const VoiceGroup &g, unsigned lane)
  {
    return g.exciter.drawsNoise(lane) ? noise.draw() : 0.0f;
  }
  void renderFramesOneByOne(float *out0, float *out1, uint32_t frames);
  Frame renderVoicesOneByOne(const SharedFrame &shared);
  void renderSegment(float *out0, float *out1, uint32_t frames);
  void renderFrontEnd(Segment &segment);
  void renderStrings(Segment &segment);
  void renderMix(Segment &segment, float *out0, float *out1);
  Frame mixFrame(Frame sum);
  void findSilentCombs();

  // Runaway voices (see guard.hpp; enginerender.cpp).
  bool admitFrame(unsigned voice, float left, float right);
  void silenceRunawayVoices();
  void silenceVoice(unsigned voice);
};

// The engine of this build: all lanes of a group at once where the build has
// 256-bit or wider vectors, one lane at a time otherwise.
DSPInterface *createEngine();
// One voice at a time with full clears: the straightforward form the fast
// engines are checked and measured against.
DSPInterface *createReferenceEngine();

} // namespace DSPCORE_NAMESPACE
