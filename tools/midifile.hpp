// Reading Standard MIDI Files (formats 0 and 1) into timed channel events.
#pragma once

#include "host/result.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace Kelmora::Midi {

// A channel message of a Standard MIDI File, placed in time through the
// file's tempo map. Sysex, meta and system messages are not kept.
// Sixteen bytes each, so that memory stays proportional to the file.
struct ChannelEvent {
  double seconds = 0.0;
  uint16_t track = 0;
  uint8_t status = 0; // with the channel in the low nibble
  uint8_t data1 = 0;
  uint8_t data2 = 0;

  uint8_t type() const { return status & 0xF0; }
  uint8_t channel() const { return status & 0x0F; }
};

// Where a tempo takes effect, in quarter notes and in seconds.
struct TempoPoint {
  double beat = 0.0;
  double seconds = 0.0;
  double bpm = 120.0;
};

struct File {
  uint16_t format = 0;
  uint16_t trackCount = 0;
  // In time order; events at the same tick keep their order within a track,
  // and earlier tracks come first.
  std::vector<ChannelEvent> events;
  // Time of the last event of any kind, end-of-track included.
  double endSeconds = 0.0;
  // The tempo in effect at the start.
  double initialTempoBpm = 120.0;
  // The tempo map from beat 0, in beat order; empty for SMPTE time, which
  // counts no beats.
  std::vector<TempoPoint> tempoMap;
};

// The time of a beat (quarter note) through the file's tempo map.
double secondsAtBeat(const File &file, double beat);

// Limits beyond which a file is taken as malformed rather than rendered.
constexpr double maxTempoBpm = 1000.0;
constexpr double maxDurationSeconds = 4.0 * 3600.0;
// Far more than any played or sequenced music holds; beyond them the file
// is refused while it is read, before its events are kept.
constexpr size_t maxEvents = size_t(1) << 22;
// Every note of every channel switched on and off at once is 4096 events.
constexpr size_t maxEventsAtOnce = 16384;

// Reads format 0 and 1 files; every fault gives a message naming it.
Host::Result<File> parse(const std::vector<uint8_t> &bytes);
Host::Result<File> read(const std::string &path);

} // namespace Kelmora::Midi
