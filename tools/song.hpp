// The song the renderer plays, as events at frames.
#pragma once

#include "midifile.hpp"

#include "host/plugin.hpp"

#include <cstdint>
#include <vector>

namespace Kelmora::Render {

// What the renderer plays: note events and parameter changes at exact frames.
struct SongEvent {
  enum class Kind { noteOn, noteOff, parameter };
  int64_t frame = 0;
  Kind kind = Kind::noteOn;
  int16_t channel = 0;
  int16_t pitch = 0;
  float velocity = 0.0f;
  int32_t noteId = -1;
  Steinberg::Vst::ParamID parameter = 0;
  double value = 0.0;
};

struct Song {
  std::vector<SongEvent> events; // in frame order
  int64_t endFrame = 0;          // one past the last event, at least
  double tempoBpm = 120.0;       // reported to the plug-in in the process context
};

// Notes keep one id per channel and pitch, so that a note-off finds its note.
int32_t noteIdOf(int channel, int pitch);

// Channel messages of a MIDI file at the sample rate: notes (velocity 0 as
// note-off), and controllers, channel pressure and pitch bend through the
// controller's MIDI mapping. Notes still held at the end are released there.
Song songFromMidi(const Midi::File &file, const Host::Plugin &plugin, double sampleRate);

// The built-in phrase: chords, a line, a unison passage and a sustained note.
Host::Result<Song> demoSong(const Host::Plugin &plugin, double sampleRate);

} // namespace Kelmora::Render
