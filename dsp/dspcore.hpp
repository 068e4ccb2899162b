// The engine, built once per instruction set from the same source. Each
// build's internals live in a namespace of its own so that nothing compiled
// for one instruction set is shared with another.
#pragma once

#include "dspinterface.hpp"

#define KELMORA_DECLARE_DSPCORE(ClassName, IsaNamespace)                                   \
  namespace IsaNamespace {                                                                   \
  struct Engine;                                                                             \
  }                                                                                          \
  class ClassName final : public DSPInterface {                                              \
  public:                                                                                    \
    ClassName();                                                                             \
    ~ClassName() override;                                                                   \
    void prepare(double sampleRate) override;                                                \
    void reset() override;                                                                   \
    void transportStarted() override;                                                        \
    void updateParameters(float tempo) override;                                             \
    void render(uint64_t length, float *out0, float *out1) override;                         \
    void noteOn(int32_t noteId, int16_t pitch, float tuning, float velocity) override;       \
    void noteOff(int32_t noteId) override;                                                   \
    void queueNote(bool isNoteOn, uint32_t frame, int32_t noteId, int16_t pitch,             \
      float tuning, float velocity) override;                                                \
    void dispatchQueuedNotes(uint32_t frame) override;                                       \
    Steinberg::Synth::GlobalParameter &parameters() override;                                \
                                                                                             \
  private:                                                                                   \
    IsaNamespace::Engine *engine;                                                            \
  };

KELMORA_DECLARE_DSPCORE(DSPCore_AVX2, DspAvx2)
KELMORA_DECLARE_DSPCORE(DSPCore_AVX, DspAvx)
KELMORA_DECLARE_DSPCORE(DSPCore_Baseline, DspBaseline)
// The baseline build's engine run one voice at a time, with every trigger
// clearing its string memory: the straightforward form the fast engines are
// checked and measured against.
KELMORA_DECLARE_DSPCORE(DSPCore_Reference, DspBaseline)

#undef KELMORA_DECLARE_DSPCORE
