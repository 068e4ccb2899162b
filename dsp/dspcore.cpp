// Compiled once per instruction set with DSPCORE_CLASS and DSPCORE_NAMESPACE
// defined by the build (and, for the baseline build, DSPCORE_REFERENCE_CLASS).
#include "dspcore.hpp"

#include "engine.hpp"

#define KELMORA_DEFINE_DSPCORE(ClassName, isReference)                                      \
  ClassName::ClassName() : engine(new DSPCORE_NAMESPACE::Engine(isReference)) {}          \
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

KELMORA_DEFINE_DSPCORE(DSPCORE_CLASS, false)
#if defined(DSPCORE_REFERENCE_CLASS)
KELMORA_DEFINE_DSPCORE(DSPCORE_REFERENCE_CLASS, true)
#endif
