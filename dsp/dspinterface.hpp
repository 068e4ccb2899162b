// The synthesis engine as the processor sees it.
#pragma once

#include <cstdint>

namespace Steinberg {
namespace Synth {
struct GlobalParameter;
}
} // namespace Steinberg

class DSPInterface {
public:
  // Both defined out of line, so that no copy of them (nor of this class's
  // vtable) is compiled into an instruction-set build.
  DSPInterface();
  virtual ~DSPInterface();

  virtual void prepare(double sampleRate) = 0;
  virtual void reset() = 0;
  virtual void transportStarted() = 0;
  virtual void updateParameters(float tempo) = 0;
  virtual void render(uint64_t length, float *out0, float *out1) = 0;
  virtual void noteOn(int32_t noteId, int16_t pitch, float tuning, float velocity) = 0;
  virtual void noteOff(int32_t noteId) = 0;
  virtual void queueNote(bool isNoteOn, uint32_t frame, int32_t noteId, int16_t pitch, float tuning,
                         float velocity) = 0;
  virtual void dispatchQueuedNotes(uint32_t frame) = 0;

  // The engine's own parameter table: the processor writes host changes into
  // it; the engine only reads it.
  virtual Steinberg::Synth::GlobalParameter &parameters() = 0;
};
