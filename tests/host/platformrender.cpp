// kelmora_platform_render BUNDLE OUTPUT
//
// Plays a fixed performance through a VST 3 bundle as a host plays it and
// writes the samples to OUTPUT: 32-bit floats, left and right interleaved,
// little-endian. Built for Linux and Windows alike, so that the two
// platforms' bundles can be compared sample for sample. The performance
// reaches everything whose maths could differ between platforms: parameter
// curves from normalized values, noise bursts, tunings, temperaments and
// velocities, unison, steals, automation, two sample rates and bypass.
// Exits 1 when the bundle cannot be played or its output is silent or not
// finite.
#include "host/eventlist.hpp"
#include "host/module.hpp"
#include "host/parameterchanges.hpp"
#include "host/plugin.hpp"
#include "parameterid.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

using namespace Kelmora::Host;
using namespace Steinberg;
using namespace Steinberg::Vst;
namespace ID = Steinberg::Synth::ParameterID;

namespace {

// The normalized value in the middle of an integer parameter's slice.
double step(uint32_t raw, uint32_t max) { return (raw + 0.5) / (max + 1.0); }

struct Change {
  uint32_t block;
  ParamID id;
  double normalized;
};

struct Note {
  uint32_t block;
  int32_t offset;
  bool on;
  int16_t pitch;
  float velocity;
  float tuning; // cents
};

struct Part {
  double sampleRate;
  uint32_t blocks;
  std::vector<Change> changes;
  std::vector<Note> notes;
};

// Six voices of three unison copies, 19 steps to the octave an octave down,
// serial strings, random string frequencies; chords that steal, tunings and
// a cutoff sweep. Then at 44.1 kHz the other temperament, bypass on and off.
std::vector<Part> performance()
{
  std::vector<Change> first = {
    {0, ID::nVoice, step(5, 15)},
    {0, ID::nUnison, step(2, 7)},
    {0, ID::connection, step(1, 1)},
    {0, ID::randomFrequency, 0.37},
    {0, ID::exciterNoiseMix, 0.6},
    {0, ID::exciterLowpassCutoff, 0.42},
    {0, ID::exciterAttack, 0.1},
    {0, ID::exciterDecay, 0.2},
    {0, ID::lowpassA, 0.2},
    {0, ID::lowpassD, 0.35},
    {0, ID::lowpassS, 0.4},
    {0, ID::lowpassR, 0.3},
    {0, ID::unisonDetune, 0.3},
    {0, ID::unisonSpread, 0.8},
    {0, ID::unisonGainRandom, 0.2},
    {0, ID::randomComb, 0.3},
    {0, ID::equalTemperament, step(18, 119)},
    {0, ID::octave, step(11, 16)},
    {0, ID::milli, 0.55},
    {0, ID::pitchA4Hz, step(342, 900)},
    {0, ID::compressorTime, 0.3},
    {0, ID::compressorThreshold, 0.4},
    {0, ID::highpassCutoff, 0.3},
    {0, ID::distance, 0.45},
  };
  for (uint32_t s = 0; s < ID::nString; s += 5)
    first.push_back({0, ID::frequency0 + s, 0.1 + 0.035 * s});
  for (uint32_t c = 0; c < ID::nComb; c += 3)
    first.push_back({0, ID::combTime0 + c, 0.15 + 0.1 * c});
  for (uint32_t b = 20; b < 120; ++b)
    first.push_back({b, ID::lowpassCutoff, 0.3 + 0.006 * (b - 20)});
  first.push_back({60, ID::propagation, 0.7});
  first.push_back({90, ID::retriggerNoise, step(1, 1)});
  const std::vector<Note> firstNotes = {
    {1, 0, true, 48, 0.9f, 0.0f},     {1, 17, true, 55, 0.5f, 13.5f},
    {30, 3, true, 62, 0.75f, -27.0f}, {45, 40, false, 48, 0.0f, 0.0f},
    {50, 0, true, 67, 1.0f, 0.0f},    {50, 9, true, 72, 0.2f, 50.0f},
    {80, 5, false, 55, 0.0f, 0.0f},   {95, 1, true, 36, 0.6f, 0.0f},
    {95, 2, true, 84, 0.35f, -3.0f},  {130, 0, false, 62, 0.0f, 0.0f},
  };

  const std::vector<Change> second = {
    {0, ID::equalTemperament, step(11, 119)},
    {0, ID::octave, step(12, 16)},
    {0, ID::connection, step(0, 1)},
    {0, ID::compressor, step(0, 1)},
    {10, ID::gain, 0.7},
    {10, ID::boost, 0.6},
    {40, ID::bypass, step(1, 1)},
    {70, ID::bypass, step(0, 1)},
  };
  const std::vector<Note> secondNotes = {
    {2, 0, true, 60, 0.8f, 0.0f},   {2, 30, true, 64, 0.8f, 0.0f},  {20, 0, true, 71, 0.4f, 8.0f},
    {55, 0, false, 60, 0.0f, 0.0f}, {75, 11, true, 43, 1.0f, 0.0f},
  };
  return {{48000.0, 160, first, firstNotes}, {44100.0, 110, second, secondNotes}};
}

// Block lengths in turn, none a power of two but the largest.
constexpr int32_t blockLengths[] = {256, 97, 512, 64, 333};
constexpr int32_t maxBlock = 512;

int fail(const std::string &message)
{
  std::fprintf(stderr, "kelmora_platform_render: %s\n", message.c_str());
  return 1;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: kelmora_platform_render BUNDLE OUTPUT\n");
    return 2;
  }
  auto module = Module::load(argv[1]);
  if (!module) return fail(module.error());
  const ClassInfo *processorClass = (*module)->findClass("Audio Module Class");
  if (processorClass == nullptr) return fail("the bundle has no audio processor");
  auto created = Plugin::create(*module, processorClass->cid);
  if (!created) return fail(created.error());
  Plugin &plugin = **created;

  std::vector<float> samples;
  std::vector<float> left(maxBlock), right(maxBlock);
  float *outputs[2] = {left.data(), right.data()};
  EventList events(64);
  ParameterChanges changes(ID::ID_ENUM_LENGTH, 4);
  ProcessContext context{};
  context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
  context.tempo = 120.0;

  size_t blockIndex = 0;
  for (const Part &part : performance()) {
    if (auto prepared = plugin.prepare({part.sampleRate, maxBlock, kRealtime}); !prepared)
      return fail(prepared.error());
    if (auto started = plugin.start(); !started) return fail(started.error());
    context.sampleRate = part.sampleRate;
    for (uint32_t b = 0; b < part.blocks; ++b) {
      const int32_t length = blockLengths[blockIndex++ % std::size(blockLengths)];
      changes.clear();
      events.clear();
      for (const Change &c : part.changes)
        if (c.block == b) changes.add(c.id, 0, c.normalized);
      for (const Note &n : part.notes) {
        if (n.block != b) continue;
        Event e = n.on ? noteOnEvent(n.offset, 0, n.pitch, n.velocity, -1, n.tuning)
                       : noteOffEvent(n.offset, 0, n.pitch, 0.0f, -1);
        events.addEvent(e);
      }
      if (plugin.process(length, outputs, &changes, &events, &context) != kResultOk)
        return fail("process failed");
      for (int32_t i = 0; i < length; ++i) {
        samples.push_back(left[size_t(i)]);
        samples.push_back(right[size_t(i)]);
      }
    }
    if (auto stopped = plugin.stop(); !stopped) return fail(stopped.error());
  }

  float peak = 0.0f;
  for (float s : samples) {
    if (!std::isfinite(s)) return fail("a sample is not finite");
    peak = std::fmax(peak, std::fabs(s));
  }
  if (!(peak > 1e-3f)) return fail("the performance is silent");

  // x86-64 is little-endian on both platforms: the floats go out as they are.
  std::FILE *file = std::fopen(argv[2], "wb");
  if (file == nullptr) return fail(std::string("cannot write ") + argv[2]);
  const size_t written = std::fwrite(samples.data(), sizeof(float), samples.size(), file);
  if (std::fclose(file) != 0 || written != samples.size())
    return fail(std::string("cannot write ") + argv[2]);
  std::printf("%zu frames, peak %.6f\n", samples.size() / 2, double(peak));
  return 0;
}
