// The fixed render: parameters set from normalized positions (so that the
// parameter curves run through the maths library too), unison, a note-off,
// and notes that steal sounding voices.
#include "probe_render.hpp"

#include "dspcore.hpp"
#include "parameter.hpp"

#include <sys/platform/x86.h>

#include <functional>
#include <memory>

using namespace Steinberg::Synth;

namespace {

constexpr double sampleRate = 48000.0;
constexpr uint32_t blockLength = 64;
constexpr uint32_t blockCount = 150; // 0.2 s

// The create function may only be called when supported is true, since a build can use
// instructions this CPU lacks.
struct Build {
  const char *name;
  bool supported;
  std::function<DSPInterface *()> create;
};

void setUp(GlobalParameter &p)
{
  // Each string gets its own position; with 24 strings the last is 0.13 + 0.031 * 23 = 0.843,
  // still inside 0..1.
  for (uint32_t s = 0; s < ParameterID::nString; ++s)
    p.value[ParameterID::frequency0 + s]->setFromNormalized(0.13 + 0.031 * s);
  for (uint32_t c = 0; c < ParameterID::nComb; ++c)
    p.value[ParameterID::combTime0 + c]->setFromNormalized(0.21 + 0.07 * c);
  p.value[ParameterID::exciterLowpassCutoff]->setFromNormalized(0.61);
  p.value[ParameterID::lowpassCutoff]->setFromNormalized(0.77);
  p.value[ParameterID::nVoice]->setFromInt(3); // four voices: the last chord steals
  // Stored as one less than the count, so each note takes two voices and the first two notes fill
  // all four.
  p.value[ParameterID::nUnison]->setFromInt(1);
}

// Returns 150 * 64 = 9600 frames as 19200 interleaved floats.
std::vector<float> render(DSPInterface &dsp)
{
  setUp(dsp.parameters());
  dsp.prepare(sampleRate);
  std::vector<float> samples;
  std::vector<float> l(blockLength), r(blockLength);
  for (uint32_t b = 0; b < blockCount; ++b) {
    dsp.updateParameters(120.0f);
    if (b == 0) {
      dsp.queueNote(true, 0, 1, 48, 0.0f, 0.9f);
      dsp.queueNote(true, 17, 2, 55, 0.0f, 0.6f);
    }
    // Event frames count from the start of the block, so this release falls at 40 * 64 + 5 = 2565,
    // inside a block rather than on its edge.
    if (b == 40) dsp.queueNote(false, 5, 1, 48, 0.0f, 0.0f);
    if (b == 60) {
      dsp.queueNote(true, 3, 3, 62, 0.25f, 0.8f);
      dsp.queueNote(true, 40, 4, 67, 0.0f, 1.0f);
    }
    dsp.render(blockLength, l.data(), r.data());
    for (uint32_t i = 0; i < blockLength; ++i) {
      samples.push_back(l[i]);
      samples.push_back(r[i]);
    }
  }
  return samples;
}

} // namespace

std::vector<ProbeRender> renderEveryBuild()
{
  // The compiler builtins ask the CPU itself, not the C library, so the tunables that hide AVX2
  // from the library leave this list the same in the child. The test pairs renders by index and
  // relies on that.
  const Build builds[] = {
    {"AVX-512", bool(__builtin_cpu_supports("avx512f")), DspAvx512::createEngine},
    {"AVX2", bool(__builtin_cpu_supports("avx2")), DspAvx2::createEngine},
    {"AVX", bool(__builtin_cpu_supports("avx")), DspAvx::createEngine},
    {"baseline", true, DspBaseline::createEngine},
    {"reference", true, DspBaseline::createReferenceEngine},
  };
  std::vector<ProbeRender> renders;
  for (const auto &build : builds) {
    if (!build.supported) continue;
    // A new engine per build, so no voice or random state carries over into the next render.
    std::unique_ptr<DSPInterface> dsp(build.create());
    renders.push_back({build.name, render(*dsp)});
  }
  return renders;
}

// Reads the C library's own feature table, which the tunables do change.
bool libraryUsesFma() { return CPU_FEATURE_ACTIVE(FMA); }
