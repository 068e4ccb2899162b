// Compiled once per instruction set with DSPCORE_CLASS and DSPCORE_NAMESPACE
// defined by the build. Until the voices exist, the engine renders silence.
#include "dspcore.hpp"

#include "parameter.hpp"

#include <algorithm>

namespace DSPCORE_NAMESPACE {
struct Engine {
  Steinberg::Synth::GlobalParameter param;
};
} // namespace DSPCORE_NAMESPACE

DSPCORE_CLASS::DSPCORE_CLASS() : engine(new DSPCORE_NAMESPACE::Engine) {}
DSPCORE_CLASS::~DSPCORE_CLASS() { delete engine; }
void DSPCORE_CLASS::prepare(double) {}
void DSPCORE_CLASS::reset() {}
void DSPCORE_CLASS::transportStarted() {}
void DSPCORE_CLASS::updateParameters(float) {}
void DSPCORE_CLASS::render(uint64_t length, float *out0, float *out1)
{
  std::fill(out0, out0 + length, 0.0f);
  std::fill(out1, out1 + length, 0.0f);
}
void DSPCORE_CLASS::noteOn(int32_t, int16_t, float, float) {}
void DSPCORE_CLASS::noteOff(int32_t) {}
void DSPCORE_CLASS::queueNote(bool, uint32_t, int32_t, int16_t, float, float) {}
void DSPCORE_CLASS::dispatchQueuedNotes(uint32_t) {}
Steinberg::Synth::GlobalParameter &DSPCORE_CLASS::parameters() { return engine->param; }
