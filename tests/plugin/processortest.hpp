// A processor around a FakeEngine, with its ramp and transport fields open
// to the tests.
#pragma once

#include "fakeengine.hpp"
#include "hostdata.hpp"
#include "plugprocessor.hpp"

#include <memory>

// Lets tests drive the plug-in processor around whichever engine they pass in, fake or real;
// setupAt builds the setup they hand to setupProcessing before setActive(true).
class TestProcessor : public Steinberg::Synth::PlugProcessor {
public:
  // Takes ownership of the raw pointer: the caller must not delete it, nor use it once the
  // processor is gone.
  explicit TestProcessor(DSPInterface *engine)
    : PlugProcessor(std::unique_ptr<DSPInterface>(engine))
  {
  }
  using PlugProcessor::bypassCounter;
  using PlugProcessor::bypassFadeLength;
  using PlugProcessor::lastTransportState;
  using PlugProcessor::tempo;
};

inline Steinberg::Vst::ProcessSetup setupAt(double sampleRate,
                                            int32_t sampleSize = Steinberg::Vst::kSample32)
{
  Steinberg::Vst::ProcessSetup setup{};
  setup.processMode = Steinberg::Vst::kRealtime;
  setup.symbolicSampleSize = sampleSize;
  // Upper limit for a block; the soak test's longest is exactly 4096 frames.
  setup.maxSamplesPerBlock = 4096;
  setup.sampleRate = sampleRate;
  return setup;
}
