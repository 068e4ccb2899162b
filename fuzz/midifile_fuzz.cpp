// A MIDI file as kelmora-render reads it: the reader, then the song builder
// with the built instrument's MIDI mapping. A file is either refused with a
// message or becomes a song whose events are in frame order, inside the song,
// with note velocities and parameter values in [0, 1], and every note ended.

#include "fuzzcheck.hpp"

#include "host/module.hpp"
#include "host/plugin.hpp"
#include "tools/midifile.hpp"
#include "tools/song.hpp"

#include "fuids.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using namespace KelmoraFuzz;
using Kelmora::Render::SongEvent;

namespace {

constexpr double sampleRate = 48000.0;

// Both are set once in LLVMFuzzerInitialize and shared by every input. The plugin is declared
// after the module it was created from, so at exit it is destroyed first.
std::shared_ptr<Kelmora::Host::Module> module;
std::unique_ptr<Kelmora::Host::Plugin> plugin;

void checkFile(const Kelmora::Midi::File &file)
{
  // Starting at zero makes a negative first time fail; equal times pass, since simultaneous events
  // are normal.
  double previous = 0.0;
  for (const auto &event : file.events) {
    expect(std::isfinite(event.seconds) && event.seconds >= previous, "events in time order",
           event.seconds);
    expect(event.seconds <= file.endSeconds, "events before the end", event.seconds);
    previous = event.seconds;
  }
  // Each event was held to endSeconds above, so this one limit bounds the events too, and it still
  // applies to a file with none.
  expect(file.endSeconds <= Kelmora::Midi::maxDurationSeconds, "duration within the limit",
         file.endSeconds);
  expect(std::isfinite(file.initialTempoBpm) && file.initialTempoBpm > 0.0 &&
           file.initialTempoBpm <= Kelmora::Midi::maxTempoBpm,
         "initial tempo within the limit", file.initialTempoBpm);
}

void checkSong(const Kelmora::Render::Song &song)
{
  // A note off sets the count to zero instead of subtracting one, so two note ons with the same id
  // need only one off. An off for an id not yet seen adds a zero entry and passes.
  std::map<int32_t, int> sounding; // note id to notes on
  int64_t previous = 0;
  for (const SongEvent &event : song.events) {
    expect(event.frame >= previous, "song events in frame order", double(event.frame));
    // The end is exclusive: an event at frame endFrame fails, and a song with endFrame 0 can hold
    // no events.
    expect(event.frame < song.endFrame, "song events inside the song", double(event.frame));
    previous = event.frame;
    switch (event.kind) {
    case SongEvent::Kind::noteOn:
      expectNormalized(event.velocity, "note velocity in [0, 1]");
      ++sounding[event.noteId];
      break;
    case SongEvent::Kind::noteOff: sounding[event.noteId] = 0; break;
    case SongEvent::Kind::parameter:
      expectNormalized(event.value, "parameter value in [0, 1]");
      expect(std::any_of(plugin->parameters().begin(), plugin->parameters().end(),
                         [&](const auto &p) { return p.id == event.parameter; }),
             "parameter known", event.parameter);
      break;
    }
  }
  // Checked only after the last event, when a count above zero means no off followed that id's
  // latest note on.
  for (const auto &[id, count] : sounding) expect(count == 0, "every note ends", id);
}

} // namespace

// libFuzzer calls this once before the first input, so loading is not repeated for each one. A
// failure here aborts, as no input could be checked without the plugin.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  auto loaded = Kelmora::Host::Module::load(KELMORA_FUZZ_BUNDLE);
  if (!loaded) fail("the built bundle loads", 0);
  module = *loaded;
  Steinberg::TUID processorClass;
  Steinberg::Synth::ProcessorUID.toTUID(processorClass);
  auto created = Kelmora::Host::Plugin::create(module, processorClass);
  if (!created) fail("the instrument is created", 0);
  plugin = std::move(*created);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const auto file = Kelmora::Midi::parse(std::vector<uint8_t>(data, data + size));
  if (!file) {
    // Refusal is an expected result for arbitrary bytes; only an empty message counts as a
    // failure.
    expect(!file.error().empty(), "a refused file says why");
    return 0;
  }
  checkFile(*file);
  checkSong(Kelmora::Render::songFromMidi(*file, *plugin, sampleRate));
  return 0;
}
