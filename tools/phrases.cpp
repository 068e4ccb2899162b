#include "phrases.hpp"

#include <algorithm>
#include <cmath>

namespace Kelmora::Render {

namespace {

struct PhraseNote {
  double start, length; // seconds
  int pitch;
  int velocity; // 1..127, as MIDI sends it
};

struct Phrase {
  const char *name;
  double endSeconds;
  std::vector<PhraseNote> notes;
};

// Each phrase lasts a few seconds, so that a preview stays small and the
// bank's test stays quick; the sound's own tail follows.
const std::vector<Phrase> &phrases()
{
  static const std::vector<Phrase> table = {
    // Two four-note chords, C major then A minor, with no key played twice:
    // a voice played again while it still sounds starts over from silence.
    {"chord",
     4.0,
     {{0.0, 1.8, 48, 100},
      {0.0, 1.8, 55, 90},
      {0.0, 1.8, 64, 90},
      {0.0, 1.8, 67, 95},
      {2.0, 1.8, 45, 100},
      {2.0, 1.8, 52, 90},
      {2.0, 1.8, 60, 90},
      {2.0, 1.8, 69, 95}}},
    // One chord held long, for slow attacks.
    {"pad", 4.5, {{0.0, 4.0, 48, 95}, {0.0, 4.0, 55, 85}, {0.0, 4.0, 62, 85}, {0.0, 4.0, 64, 90}}},
    // A scale up in eighth notes at 120 BPM, slightly detached, and a held fifth.
    {"line",
     3.0,
     {{0.00, 0.22, 60, 100},
      {0.25, 0.22, 62, 85},
      {0.50, 0.22, 64, 95},
      {0.75, 0.22, 65, 85},
      {1.00, 0.22, 67, 100},
      {1.25, 0.22, 69, 85},
      {1.50, 0.22, 71, 90},
      {1.75, 0.22, 72, 95},
      {2.00, 0.80, 67, 100}}},
    // A broken A minor chord upwards, each note ringing into the next.
    {"arpeggio",
     3.0,
     {{0.0, 0.5, 45, 100},
      {0.2, 0.5, 52, 85},
      {0.4, 0.5, 57, 90},
      {0.6, 0.5, 60, 85},
      {0.8, 0.5, 64, 95},
      {1.0, 0.5, 69, 90},
      {1.2, 0.5, 72, 85},
      {1.4, 1.4, 76, 100}}},
    // A bass line around C2.
    {"bass",
     3.0,
     {{0.00, 0.35, 36, 110},
      {0.50, 0.20, 36, 85},
      {0.75, 0.35, 43, 100},
      {1.25, 0.35, 41, 95},
      {1.75, 0.20, 39, 85},
      {2.00, 0.90, 36, 110}}},
    // Single strikes across the range.
    {"hits",
     2.0,
     {{0.0, 0.1, 60, 110},
      {0.3, 0.1, 67, 90},
      {0.6, 0.1, 55, 100},
      {0.9, 0.1, 72, 85},
      {1.2, 0.1, 48, 110},
      {1.5, 0.1, 64, 95}}},
    // One note held: a solo voice or a texture.
    {"note", 3.5, {{0.0, 3.0, 48, 100}}},
    // One low note held long, for drones.
    {"drone", 5.5, {{0.0, 5.0, 36, 100}}},
  };
  return table;
}

int64_t frameAt(double seconds, double sampleRate) { return std::llround(seconds * sampleRate); }

SongEvent noteEvent(SongEvent::Kind kind, int64_t frame, const PhraseNote &note)
{
  SongEvent event;
  event.frame = frame;
  event.kind = kind;
  event.pitch = int16_t(note.pitch);
  event.velocity = kind == SongEvent::Kind::noteOn ? float(note.velocity) / 127.0f : 0.0f;
  event.noteId = noteIdOf(0, note.pitch);
  return event;
}

} // namespace

std::vector<std::string> phraseNames()
{
  std::vector<std::string> names;
  for (const auto &phrase : phrases()) names.push_back(phrase.name);
  return names;
}

Host::Result<Song> phraseSong(const std::string &name, double sampleRate)
{
  const auto &table = phrases();
  const auto phrase =
    std::find_if(table.begin(), table.end(), [&](const Phrase &p) { return name == p.name; });
  if (phrase == table.end()) {
    std::string known;
    for (const auto &p : table) known += std::string(known.empty() ? "" : ", ") + p.name;
    return Host::Result<Song>::failure("no phrase '" + name + "'; the phrases are " + known);
  }
  Song song;
  for (const auto &note : phrase->notes) {
    const int64_t on = frameAt(note.start, sampleRate);
    const int64_t off = frameAt(note.start + note.length, sampleRate);
    song.events.push_back(noteEvent(SongEvent::Kind::noteOn, on, note));
    song.events.push_back(noteEvent(SongEvent::Kind::noteOff, off, note));
  }
  // Note-offs before note-ons at the same frame, so that a repeated note
  // is released before it sounds again.
  auto earlier = [](const SongEvent &a, const SongEvent &b) {
    return a.frame < b.frame || (a.frame == b.frame && a.kind == SongEvent::Kind::noteOff &&
                                 b.kind == SongEvent::Kind::noteOn);
  };
  std::stable_sort(song.events.begin(), song.events.end(), earlier);
  song.endFrame = std::max(frameAt(phrase->endSeconds, sampleRate), song.events.back().frame + 1);
  song.tempoBpm = 120.0;
  return song;
}

} // namespace Kelmora::Render
