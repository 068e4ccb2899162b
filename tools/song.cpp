/*
 * Builds the renderer's event list, either from a parsed MIDI file or from a phrase held in a
 * table. Both ways turn seconds into frames, append note and parameter events in whatever order is
 * convenient, and then call finish, which sorts them and fixes the end. MIDI controllers, pressure
 * and bend become parameter changes through the ids the plug-in assigns them, while the phrase
 * names its parameters as text settings.
 */
#include "song.hpp"

#include "parameters.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace Kelmora::Render {

using Steinberg::Vst::ControllerNumbers;

namespace {

constexpr uint8_t noteOff = 0x80;
constexpr uint8_t noteOn = 0x90;
constexpr uint8_t controlChange = 0xB0;
constexpr uint8_t channelPressure = 0xD0;
constexpr uint8_t pitchBend = 0xE0;
// The largest 14-bit value, so a full upward bend gives exactly 1.0; the centre, 8192, gives about
// 0.50003.
constexpr double pitchBendMax = 16383.0;

// Rounds to the nearest frame. Each time is converted from the start of the song, so rounding
// errors do not add up.
int64_t frameAt(double seconds, double sampleRate) { return std::llround(seconds * sampleRate); }

// Must run after the last event is appended. The sort has to be stable: events of one frame keep
// the order they were appended in, so a note-off followed by a note-on of the same pitch is not
// swapped.
void finish(Song &song, int64_t endFrame)
{
  std::stable_sort(song.events.begin(), song.events.end(),
                   [](const SongEvent &a, const SongEvent &b) { return a.frame < b.frame; });
  // With no events, -1 makes the lower bound 0. Otherwise the end lies past the last event: one at
  // frame 100 with an end of 100 gives 101.
  const int64_t lastFrame = song.events.empty() ? -1 : song.events.back().frame;
  song.endFrame = std::max(endFrame, lastFrame + 1);
}

SongEvent note(SongEvent::Kind kind, int64_t frame, int channel, int pitch, float velocity)
{
  SongEvent e;
  e.frame = frame;
  e.kind = kind;
  e.channel = int16_t(channel);
  e.pitch = int16_t(pitch);
  e.velocity = velocity;
  e.noteId = noteIdOf(channel, pitch);
  return e;
}

SongEvent parameterChange(int64_t frame, Steinberg::Vst::ParamID id, double value)
{
  SongEvent e;
  e.frame = frame;
  e.kind = SongEvent::Kind::parameter;
  e.parameter = id;
  e.value = value;
  return e;
}

} // namespace

// Distinct for pitches 0 to 127; channel 1, pitch 60 gives 188.
int32_t noteIdOf(int channel, int pitch) { return int32_t(channel * 128 + pitch); }

Song songFromMidi(const Midi::File &file, const Host::Plugin &plugin, double sampleRate)
{
  Song song;
  // A set, so a key struck twice without a note-off gets a single release at the end.
  std::set<std::pair<int, int>> held; // (channel, pitch)
  for (const auto &event : file.events) {
    const int64_t frame = frameAt(event.seconds, sampleRate);
    const int channel = event.channel();
    switch (event.type()) {
    case noteOn:
      if (event.data2 > 0) {
        song.events.push_back(
          note(SongEvent::Kind::noteOn, frame, channel, event.data1, event.data2 / 127.0f));
        held.insert({channel, event.data1});
        break;
      }
      [[fallthrough]]; // velocity 0 is a note-off
    case noteOff:
      song.events.push_back(
        note(SongEvent::Kind::noteOff, frame, channel, event.data1, event.data2 / 127.0f));
      held.erase({channel, event.data1});
      break;
    case controlChange:
      // A controller that the plug-in assigns to no parameter is dropped; pressure and bend below
      // are treated alike.
      if (auto id =
            plugin.midiAssignment(int16_t(channel), Steinberg::Vst::CtrlNumber(event.data1)))
        song.events.push_back(parameterChange(frame, *id, event.data2 / 127.0));
      break;
    case channelPressure:
      if (auto id = plugin.midiAssignment(int16_t(channel), ControllerNumbers::kAfterTouch))
        song.events.push_back(parameterChange(frame, *id, event.data1 / 127.0));
      break;
    case pitchBend:
      // data1 holds the low seven bits and data2 the high seven: 0 and 64 make 8192.
      if (auto id = plugin.midiAssignment(int16_t(channel), ControllerNumbers::kPitchBend))
        song.events.push_back(
          parameterChange(frame, *id, (event.data1 | (event.data2 << 7)) / pitchBendMax));
      break;
    default: break;
    }
  }
  const int64_t end = frameAt(file.endSeconds, sampleRate);
  // Appended after the file's own events, so the stable sort keeps these releases behind others at
  // the end frame.
  for (const auto &[channel, pitch] : held)
    song.events.push_back(note(SongEvent::Kind::noteOff, end, channel, pitch, 0.0f));
  finish(song, end);
  song.tempoBpm = file.initialTempoBpm;
  return song;
}

// Fails with the status of the first setting that does not resolve, so the plug-in must know both
// gain and nUnison.
Host::Result<Song> demoSong(const Host::Plugin &plugin, double sampleRate)
{
  constexpr double beat = 0.6; // 100 BPM
  struct Note {
    double start, length; // beats
    int pitch;
    int velocity;
  };
  const std::vector<Note> notes = {
    // Four chords.
    {0, 2, 48, 90},
    {0, 2, 55, 80},
    {0, 2, 60, 80},
    {0, 2, 63, 75},
    {2, 2, 46, 85},
    {2, 2, 53, 75},
    {2, 2, 58, 75},
    {2, 2, 62, 70},
    {4, 2, 44, 85},
    {4, 2, 51, 75},
    {4, 2, 56, 75},
    {4, 2, 60, 70},
    {6, 2, 43, 90},
    {6, 2, 50, 80},
    {6, 2, 55, 80},
    {6, 2, 59, 80},
    // A line over a held bass.
    {8, 8, 36, 70},
    {8, 0.5, 72, 100},
    {8.5, 0.5, 70, 80},
    {9, 0.5, 67, 85},
    {9.5, 0.5, 70, 80},
    {10, 0.5, 72, 100},
    {10.5, 0.5, 75, 90},
    {11, 1, 74, 95},
    {12, 0.5, 70, 80},
    {12.5, 0.5, 67, 75},
    {13, 0.5, 65, 80},
    {13.5, 0.5, 63, 75},
    {14, 2, 62, 90},
    // Unison chords (three voices per note from beat 16).
    {16, 2, 53, 85},
    {16, 2, 60, 80},
    {16, 2, 65, 80},
    {18, 2, 51, 85},
    {18, 2, 58, 80},
    {18, 2, 63, 80},
    // A sustained note to end on.
    {20, 8, 48, 95},
    {20, 8, 60, 70},
  };
  Song song;
  for (const auto &n : notes) {
    const int64_t on = frameAt(n.start * beat, sampleRate);
    // Converted from the sum of the beats, not from a rounded length, so a note's end and the next
    // note's start at the same beat fall on the same frame.
    const int64_t off = frameAt((n.start + n.length) * beat, sampleRate);
    song.events.push_back(note(SongEvent::Kind::noteOn, on, 0, n.pitch, n.velocity / 127.0f));
    song.events.push_back(note(SongEvent::Kind::noteOff, off, 0, n.pitch, 0.0f));
  }
  // The change to three voices comes half a beat before the chords at beat 16, at 9.3 s. The other
  // two share a frame with note-ons and, being appended later, follow them.
  for (const auto &[beatTime, assignment] : std::vector<std::pair<double, std::string>>{
         {0, "gain=0.5"}, {15.5, "nUnison=3"}, {20, "nUnison=2"}}) {
    auto setting = resolveSetting(plugin, assignment);
    if (!setting) return setting.status();
    song.events.push_back(
      parameterChange(frameAt(beatTime * beat, sampleRate), setting->id, setting->normalized));
  }
  song.tempoBpm = 100.0;
  // The last notes also end at beat 28, so finish moves the end one frame on: at 48000 Hz, from
  // 806400 to 806401.
  finish(song, frameAt(28 * beat, sampleRate));
  return song;
}

} // namespace Kelmora::Render
