// The engine behind DSPInterface: note queue, voice choice and stealing,
// unison, smoothing, the mix and the output gain.
#pragma once

#include "voice.hpp"

namespace Steinberg {
namespace Synth {
struct GlobalParameter;
}
} // namespace Steinberg

namespace DSPCORE_NAMESPACE {

constexpr unsigned nVoice = 16;
constexpr unsigned nGroup = nVoice / nLane;
// Room for this many waiting events is made at construction. The processor
// keeps fewer waiting (see its per-block limit); the queue grows beyond it
// only for a caller that dates events past its blocks.
constexpr uint32_t noteQueueReserve = 4096;
// Steal tails rendered in one block at most (each is 5 ms of one voice);
// later steals in that block cut the voice without its fade. Hundreds of
// note-ons per block keep every tail, while a host that floods one block
// with note-ons costs at most this much tail work.
constexpr uint32_t maxTailsPerBlock = 256;
// Frames the fast path renders stage by stage between two note events.
constexpr unsigned segmentCapacity = 64;
static_assert(2 * segmentCapacity <= unsigned(stringMirror), "a segment reads past the end only into the repeated entries");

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

// Crossfade tail of stolen voices, one (left, right) pair per frame.
struct TransitionBuffer {
  float *frames = nullptr; // 2 * length floats
  uint32_t length = 0;
  uint32_t capacity = 0;
  bool active = false;
  uint32_t readIndex = 0;
  uint32_t endIndex = 0;
};

struct Frame {
  float left;
  float right;
};

enum class EngineMode {
  // Every voice alone, one lane at a time, and each trigger clears its
  // string memory: the voice algorithm exactly as it reads.
  reference,
  // One lane at a time, triggers without the clear (for builds without
  // 256-bit vectors, where eight lanes at once cost more).
  laneAtATime,
  // Eight voices per vector, frames between note events stage by stage.
  vector,
};

struct Engine {
  explicit Engine(EngineMode mode);
  ~Engine();
  Engine(const Engine &) = delete;
  // The delay memory is read at hundreds of places per sample; large pages
  // keep those reads from missing the address translation cache.
  static void *operator new(size_t size);
  static void operator delete(void *p);
  Engine &operator=(const Engine &) = delete;

  void prepare(double rate);
  void reset();
  void updateParameters();
  void render(uint64_t length, float *out0, float *out1);
  void noteOn(int32_t noteId, int16_t pitch, float tuning, float velocity);
  void noteOff(int32_t noteId);
  void queueNote(bool isNoteOn, uint32_t frame, int32_t noteId, int16_t pitch, float tuning,
    float velocity);
  void dispatchQueuedNotes(uint32_t frame);

  // Voice access by engine index 0..15.
  VoiceGroup &groupOf(unsigned voice) { return groups[voice / nLane]; }
  static unsigned laneOf(unsigned voice) { return voice % nLane; }
  int32_t voiceState(unsigned voice) const { return groups[voice / nLane].state[voice % nLane]; }
  int32_t envelopeStage(unsigned voice) const { return groups[voice / nLane].stage[voice % nLane]; }
  float voiceLevel(unsigned voice) const { return groups[voice / nLane].level[voice % nLane]; }

  void trigger(unsigned voice, int32_t noteId, float pitch, float gain, float pan);
  void release(unsigned voice);
  Frame voiceFrame(unsigned voice);

  double paramFloat(uint32_t id) const;
  uint32_t paramInt(uint32_t id) const;

  Steinberg::Synth::GlobalParameter *param;
  const EngineMode mode;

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

  MinstdRandom noiseRandom, combRandom, stringRandom, unisonRandom;
  Smoother lowpassCutoff, highpassCutoff, exciterGain, propagation, outputGain;
  float smoothingCoefficient = 0.0f;
  TransitionBuffer transition;
  uint32_t runawayVoices = 0; // bit per voice: ran away in this segment
  uint32_t tailsThisBlock = 0;

  VoiceGroup groups[nGroup];

private:
  void growNoteQueue();
  void reloadSharedState();
  void setAllFree();
  void sortCandidates(uint32_t count);
  void writeTail(unsigned voice);
  void alignLane(unsigned voice);
  void updateEnvelope(unsigned voice, double a, double d, double s, double r);
  SharedFrame stepShared();
  void renderSegment(float *out0, float *out1, uint32_t frames);
  void renderFramesOneByOne(float *out0, float *out1, uint32_t frames);
  Frame renderVoicesOneByOne(const SharedFrame &shared);
  bool admitFrame(unsigned voice, float left, float right);
  void silenceRunawayVoices();
  void silenceVoice(unsigned voice);
  void silenceTransition();
  Frame mixFrame(Frame sum);
};

} // namespace DSPCORE_NAMESPACE
