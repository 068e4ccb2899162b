// Random automation through the engine of this machine, as a hostile host
// would send it: every parameter random every block, block lengths from 1 to
// 4096 frames, chords, steals, unison, resets and changes of sample rate.
// Prints the loudest output sample and how far it stays below the engine's
// ceiling: the stress figure beside the runaway level (dsp/outputbound.hpp).
//
//   kelmora_runaway_stress SEED SECONDS
#include "dspcore.hpp"
#include "outputbound.hpp"
#include "parameter.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

namespace PID = Steinberg::Synth::ParameterID;

DSPInterface *engineOfThisMachine()
{
  if (__builtin_cpu_supports("avx512f")) return DspAvx512::createEngine();
  if (__builtin_cpu_supports("avx2")) return DspAvx2::createEngine();
  if (__builtin_cpu_supports("avx")) return DspAvx::createEngine();
  return DspBaseline::createEngine();
}

double decibels(double x) { return 20.0 * std::log10(x); }

} // namespace

int main(int argc, char **argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: kelmora_runaway_stress SEED SECONDS\n");
    return 2;
  }
  std::mt19937 random(uint32_t(std::strtoul(argv[1], nullptr, 10)));
  const double seconds = std::atof(argv[2]);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const uint32_t lengths[] = {1, 7, 64, 127, 333, 512, 1024, 4096};
  const double rates[] = {44100.0, 48000.0, 96000.0};

  std::unique_ptr<DSPInterface> dsp(engineOfThisMachine());
  Steinberg::Synth::GlobalParameter &table = dsp->parameters();
  double rate = rates[1];
  dsp->prepare(rate);
  std::vector<float> left(4096), right(4096);

  double rendered = 0.0, peak = 0.0, peakAt = 0.0;
  int32_t nextId = 0;
  while (rendered < seconds) {
    const uint32_t length = lengths[random() % (sizeof lengths / sizeof lengths[0])];
    for (uint32_t id = 0; id < PID::ID_ENUM_LENGTH; ++id)
      table.value[id]->setFromNormalized(unit(random));
    dsp->updateParameters(120.0f);
    const int notes = int(random() % 5);
    for (int k = 0; k < notes; ++k) {
      const uint32_t frame = uint32_t(random() % length);
      const int16_t pitch = int16_t(random() % 128);
      if (random() % 3 == 0)
        dsp->queueNote(false, frame, nextId - int32_t(random() % 8), pitch, 0.0f, 0.0f);
      else
        dsp->queueNote(true, frame, nextId++, pitch, 0.0f, float(unit(random)));
    }
    if (random() % 2000 == 0) {
      rate = rates[random() % (sizeof rates / sizeof rates[0])];
      dsp->prepare(rate);
    } else if (random() % 2000 == 0) {
      dsp->reset();
    }
    dsp->render(length, left.data(), right.data());
    for (uint32_t i = 0; i < length; ++i) {
      const double a = std::max(std::fabs(double(left[i])), std::fabs(double(right[i])));
      if (!(a <= peak)) {
        peak = a;
        peakAt = rendered + double(i) / rate;
      }
    }
    rendered += double(length) / rate;
  }
  const double ceiling = EngineBound::outputCeiling;
  std::printf(
    "seed %s: %.0f s rendered, peak %.4g (%+.1f dBFS) at %.1f s, ceiling %.4g (%+.1f dBFS)\n",
    argv[1], rendered, peak, decibels(peak), peakAt, ceiling, decibels(ceiling));
  return std::isfinite(peak) && peak <= EngineBound::outputCeiling ? 0 : 1;
}
