// Compiled once per instruction set with DSPCORE_CLASS and DSPCORE_NAMESPACE
// defined by the build (and, for the baseline build, DSPCORE_REFERENCE_CLASS).
#include "dspcore.hpp"

#include "engine.hpp"

// Wraps an Engine in the class each instruction-set build names, through one macro so that the
// fast and reference classes share the same forwarding code and differ only in the mode handed to
// the constructor. The wrapper owns its engine from construction to destruction, and calls pass
// straight through to it; transportStarted does nothing, and the tempo given to updateParameters
// is dropped. prepare is the call that allocates for a sample rate, and it can throw, whereas
// reset only rereads the parameters, reseeds and frees the voices. The reference returned by
// parameters points into the engine's own table, so it dies with the wrapper.
#define KELMORA_DEFINE_DSPCORE(ClassName, engineMode)                                       \
  ClassName::ClassName() : engine(new DSPCORE_NAMESPACE::Engine(engineMode)) {}           \
  ClassName::~ClassName() { delete engine; }                                              \
  void ClassName::prepare(double sampleRate) { engine->prepare(sampleRate); }             \
  void ClassName::reset() { engine->reset(); }                                            \
  void ClassName::transportStarted() {}                                                   \
  void ClassName::updateParameters(float) { engine->updateParameters(); }                 \
  void ClassName::render(uint64_t length, float *out0, float *out1)                       \
  {                                                                                       \
    engine->render(length, out0, out1);                                                   \
  }                                                                                       \
  void ClassName::noteOn(int32_t noteId, int16_t pitch, float tuning, float velocity)     \
  {                                                                                       \
    engine->noteOn(noteId, pitch, tuning, velocity);                                      \
  }                                                                                       \
  void ClassName::noteOff(int32_t noteId) { engine->noteOff(noteId); }                    \
  void ClassName::queueNote(bool isNoteOn, uint32_t frame, int32_t noteId, int16_t pitch, \
    float tuning, float velocity)                                                         \
  {                                                                                       \
    engine->queueNote(isNoteOn, frame, noteId, pitch, tuning, velocity);                  \
  }                                                                                       \
  void ClassName::dispatchQueuedNotes(uint32_t frame) { engine->dispatchQueuedNotes(frame); } \
  Steinberg::Synth::GlobalParameter &ClassName::parameters() { return *engine->param; }

// Eight lanes at once pay off only with 256-bit vectors.
#if defined(__AVX__)
KELMORA_DEFINE_DSPCORE(DSPCORE_CLASS, DSPCORE_NAMESPACE::EngineMode::vector)
#else
KELMORA_DEFINE_DSPCORE(DSPCORE_CLASS, DSPCORE_NAMESPACE::EngineMode::laneAtATime)
#endif
#if defined(DSPCORE_REFERENCE_CLASS)
KELMORA_DEFINE_DSPCORE(DSPCORE_REFERENCE_CLASS, DSPCORE_NAMESPACE::EngineMode::reference)
#endif
