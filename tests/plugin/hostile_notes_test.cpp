// Note events whose fields no instrument should see (found by fuzzing the
// processor): the output stays a number whatever a host puts in a note-on.
#include "plugprocessor.hpp"
#include "hostdata.hpp"
#include "processortest.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace TestHost;

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

struct HostileNote {
  const char *name;
  int16 pitch;
  float tuning;
  float velocity;
};

// Counts the samples of a few blocks that are not finite: the note, then its
// release.
long nonFiniteSamples(const HostileNote &note)
{
  IPtr<Synth::PlugProcessor> processor = owned(new Synth::PlugProcessor);
  processor->initialize(nullptr);
  ProcessSetup setup = setupAt(192000.0);
  processor->setupProcessing(setup);
  processor->setActive(true);

  // The settings of the fuzzer's finding: with them a NaN tuning turned a
  // silent block into NaN within 10 ms.
  Block block(512);
  constexpr double infinite = std::numeric_limits<double>::infinity();
  block.changes.add(41, {1e124, 0.26666666666666666}); // highpassCutoff
  block.changes.add(26, {infinite});                   // combTime1
  block.changes.add(48, {0.61573358769331965});        // connection: serial
  block.changes.add(72, {0.17161852166691935});        // pitchA4Hz
  block.changes.add(73, {infinite});                   // pitchBend
  long count = 0;
  for (int i = 0; i < 12; ++i) {
    if (i == 1) block.changes.clear();
    block.events.clear();
    if (i == 0) block.events.noteOn(0, -1, note.pitch, note.velocity, note.tuning);
    if (i == 8) block.events.noteOff(0, -1, note.pitch);
    processor->process(block.prepare(512));
    for (int s = 0; s < 512; ++s)
      count += !std::isfinite(block.left[size_t(s)]) + !std::isfinite(block.right[size_t(s)]);
  }
  processor->setActive(false);
  processor->terminate();
  return count;
}

TEST(HostileNotes, OutputStaysFinite)
{
  const HostileNote cases[] = {
    {"velocity NaN", 60, 0.0f, nan},
    {"velocity infinite", 60, 0.0f, inf},
    {"velocity negative", 60, 0.0f, -1.0f},
    {"velocity huge", 60, 0.0f, 1e30f},
    {"tuning NaN", 60, nan, 1.0f},
    {"tuning infinite", 60, inf, 1.0f},
    {"tuning minus infinite", 60, -inf, 1.0f},
    {"tuning huge", 60, 1e30f, 1.0f},
    {"tuning hugely negative", 60, -1e30f, 1.0f},
    {"pitch lowest", -32768, 0.0f, 1.0f},
    {"pitch highest", 32767, 0.0f, 1.0f},
    {"pitch below the keyboard", -1, 0.0f, 1.0f},
    {"pitch above the keyboard", 128, 0.0f, 1.0f},
  };
  for (const HostileNote &note : cases) EXPECT_EQ(nonFiniteSamples(note), 0) << note.name;
}

} // namespace
