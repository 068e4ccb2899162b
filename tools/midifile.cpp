/*
 * Turns the bytes of a MIDI file into channel messages placed in seconds and sorted across all
 * tracks. parse goes through the tracks twice: the first reading checks their structure and counts
 * events, then the tempo changes of all tracks are joined into one map and the length is checked,
 * and the second reading stores the messages. Both readings use walkTrack, so they agree on where
 * events begin and end. The first failure ends the parse and travels up as a Status or Result.
 */
#include "midifile.hpp"

#include "inputfile.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Kelmora::Midi {

// Up to maxEvents of these are held at once, so a field that pushes the size past 16 bytes stops
// the build.
static_assert(sizeof(ChannelEvent) <= 16, "a kept event costs a few bytes");

using Host::Result;
using Host::Status;

namespace {

// Four letters of type and a four-byte length.
constexpr size_t chunkHeaderSize = 8;
constexpr uint8_t metaEvent = 0xFF;
constexpr uint8_t metaTempo = 0x51;
constexpr uint8_t metaEndOfTrack = 0x2F;
constexpr uint8_t sysexStart = 0xF0;
constexpr uint8_t sysexContinuation = 0xF7;
constexpr double microsecondsPerMinute = 60.0e6;

// The tick is counted from the start of the track, not from the event before.
struct TempoChange {
  uint64_t tick;
  uint32_t microsecondsPerQuarter;
};

// Reads bytes of one chunk; every read is bounds-checked.
class Reader {
public:
  // Borrows the bytes, which must outlive the reader. position_ stays at or below size_, and skip
  // relies on that.
  Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

  bool atEnd() const { return position_ >= size_; }
  size_t position() const { return position_; }
  const uint8_t *here() const { return data_ + position_; }

  bool byte(uint8_t &out)
  {
    if (position_ >= size_) return false;
    out = data_[position_++];
    return true;
  }

  // Leaves the byte unread, so that readStatus can find a data byte and leave it for
  // readChannelData.
  bool peek(uint8_t &out) const
  {
    if (position_ >= size_) return false;
    out = data_[position_];
    return true;
  }

  // Compares with what remains instead of adding, since position_ + count could wrap around. A
  // refused skip moves nothing.
  bool skip(uint64_t count)
  {
    if (count > size_ - position_) return false;
    position_ += size_t(count);
    return true;
  }

  // A variable-length quantity: at most four bytes, seven bits each.
  enum class Vlq { ok, truncated, tooLong };
  // The bytes 81 00 give 1, then 1 shifted left by seven, which is 128. Four bytes hold at most 28
  // bits; a fourth byte that still has its top bit set is tooLong.
  Vlq variableLength(uint32_t &out)
  {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b = 0;
      if (!byte(b)) return Vlq::truncated;
      out = (out << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) return Vlq::ok;
    }
    return Vlq::tooLong;
  }

private:
  const uint8_t *data_;
  size_t size_;
  size_t position_ = 0;
};

// The bytes 07 A1 20 give 500000. At most four bytes fit the result.
uint32_t bigEndian(const uint8_t *p, int bytes)
{
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
  return value;
}

// The low four bits are the channel and are masked off. Program change and channel pressure carry
// one data byte, other channel messages two. walkTrack has sorted out statuses from 0xF0 up before
// this is asked.
int dataBytesOf(uint8_t status)
{
  switch (status & 0xF0) {
  case 0xC0:
  case 0xD0: return 1;
  default: return 2;
  }
}

// What the first reading of a track finds: its tempo changes, its length
// and how many channel messages it holds. Nothing per message is kept.
struct TrackSummary {
  std::vector<TempoChange> tempi;
  // The tick of the end-of-track event or, without one, of the last event.
  uint64_t endTick = 0;
  size_t eventCount = 0;
};

struct MetaEvent {
  uint8_t type = 0;
  uint32_t microseconds = 0; // of a tempo event
};

// A meta event after its status byte: its type, its length, and for a tempo
// event the tempo, checked.
Status readMetaEvent(Reader &reader, const std::string &where, MetaEvent &meta)
{
  uint32_t length = 0;
  if (!reader.byte(meta.type) || reader.variableLength(length) != Reader::Vlq::ok)
    return Status::failure(where + "meta event header runs past the end of the track chunk");
  // Taken before the skip, which then proves that all the payload bytes exist; bigEndian below
  // reads them without checks of its own.
  const uint8_t *payload = reader.here();
  if (!reader.skip(length))
    return Status::failure(where + "meta event of " + std::to_string(length) +
                           " bytes runs past the end of the track chunk");
  // Other types need no more than being stepped over, which the skip has done.
  if (meta.type != metaTempo) return Status::ok();
  if (length != 3)
    return Status::failure(where + "tempo event with length " + std::to_string(length));
  meta.microseconds = bigEndian(payload, 3);
  // Zero is tested first, so the division is not reached with it. The other test sets the fastest
  // tempo: a smaller number of microseconds means more beats per minute.
  if (meta.microseconds == 0 || microsecondsPerMinute / meta.microseconds > maxTempoBpm)
    return Status::failure(where + "absurd tempo of " + std::to_string(meta.microseconds) +
                           " microseconds per quarter note");
  return Status::ok();
}

// An event's delta time, added to `tick`.
Status readDelta(Reader &reader, const std::string &where, uint64_t &tick)
{
  uint32_t delta = 0;
  switch (reader.variableLength(delta)) {
  case Reader::Vlq::ok: break;
  case Reader::Vlq::truncated:
    return Status::failure(where + "delta time runs past the end of the track chunk");
  case Reader::Vlq::tooLong: return Status::failure(where + "delta time longer than four bytes");
  }
  // A delta has at most 28 bits, so this 64-bit sum would need 2^36 events to wrap.
  tick += delta;
  return Status::ok();
}

// An event's status byte, or the running status where the event starts with
// a data byte.
Status readStatus(Reader &reader, const std::string &where, uint8_t runningStatus,
                  size_t eventStart, uint8_t &status)
{
  if (!reader.peek(status)) return Status::failure(where + "event missing after a delta time");
  if (status & 0x80) {
    // The result can be ignored, as peek has just shown that a byte is there.
    reader.skip(1);
    return Status::ok();
  }
  if (runningStatus == 0)
    return Status::failure(where + "data byte without a status byte at offset " +
                           std::to_string(eventStart));
  // The data byte stays in the reader. After 90 3C 40, an event of delta 00 followed by 3E 40 is
  // read as another 90 message with 3E as its first value.
  status = runningStatus;
  return Status::ok();
}

// The data bytes of a channel message.
Status readChannelData(Reader &reader, const std::string &where, uint8_t status,
                       uint8_t (&values)[2])
{
  // With one data byte the second value keeps the zero it was given in walkTrack.
  for (int i = 0; i < dataBytesOf(status); ++i) {
    if (!reader.byte(values[i]))
      return Status::failure(where + "channel message runs past the end of the track chunk");
    // Data bytes have the top bit clear. The offset is one back because the byte has already been
    // read, and it counts from the start of the track chunk.
    if (values[i] & 0x80)
      return Status::failure(where +
                             "channel message with a status byte where data belongs at offset " +
                             std::to_string(reader.position() - 1));
  }
  return Status::ok();
}

// Walks the events of one track chunk, handing each channel message to
// onChannel(tick, status, data1, data2), which may stop the walk with a
// failure, and each tempo change to onTempo(tick, microseconds).
template<typename OnChannel, typename OnTempo>
Status walkTrack(const uint8_t *data, size_t size, uint16_t track, uint64_t &endTick,
                 OnChannel &&onChannel, OnTempo &&onTempo)
{
  const std::string where = "track " + std::to_string(track) + ": ";
  Reader reader(data, size);
  uint64_t tick = 0;
  uint8_t runningStatus = 0;
  while (!reader.atEnd()) {
    const size_t eventStart = reader.position();
    if (auto result = readDelta(reader, where, tick); !result) return result;
    uint8_t status = 0;
    if (auto result = readStatus(reader, where, runningStatus, eventStart, status); !result)
      return result;

    if (status == metaEvent) {
      runningStatus = 0; // meta and sysex events cancel running status
      MetaEvent meta;
      if (auto result = readMetaEvent(reader, where, meta); !result) return result;
      if (meta.type == metaTempo) {
        if (auto result = onTempo(tick, meta.microseconds); !result) return result;
      } else if (meta.type == metaEndOfTrack) {
        endTick = tick;
        return Status::ok(); // whatever follows end-of-track is ignored
      }
    } else if (status == sysexStart || status == sysexContinuation) {
      runningStatus = 0;
      uint32_t length = 0;
      if (reader.variableLength(length) != Reader::Vlq::ok || !reader.skip(length))
        return Status::failure(where + "sysex event runs past the end of the track chunk");
    } else if (status >= 0xF0) {
      // What is left from 0xF0 up after meta and sysex; such messages belong on a live MIDI
      // connection.
      return Status::failure(where + "system message " + std::to_string(status) +
                             " is not allowed in a MIDI file");
    } else {
      // Channel messages alone set the running status, so zero can stand for none.
      runningStatus = status;
      uint8_t values[2] = {0, 0};
      if (auto result = readChannelData(reader, where, status, values); !result) return result;
      if (auto result = onChannel(tick, status, values[0], values[1]); !result) return result;
    }
    // Updated after each event so that a track without an end-of-track still has a length.
    endTick = tick;
  }
  return Status::ok(); // a missing end-of-track is tolerated, as most readers do
}

Status tooManyEvents()
{
  return Status::failure("more than " + std::to_string(maxEvents) +
                         " events, the limit of what is rendered");
}

// The first reading: checks the track's structure and counts its events,
// stopping as soon as the file as a whole passes the limit.
Status summariseTrack(const uint8_t *data, size_t size, uint16_t track, size_t eventsBefore,
                      TrackSummary &out)
{
  // The increment comes first, so the event being counted is included: exactly maxEvents pass and
  // the next one fails. eventsBefore carries the total of the earlier tracks.
  auto count = [&](uint64_t, uint8_t, uint8_t, uint8_t) {
    return ++out.eventCount + out.tempi.size() + eventsBefore > maxEvents ? tooManyEvents()
                                                                          : Status::ok();
  };
  auto keepTempo = [&](uint64_t tick, uint32_t microseconds) {
    // Tempo changes are stored as well, so they count against the same limit.
    out.tempi.push_back({tick, microseconds});
    return out.eventCount + out.tempi.size() + eventsBefore > maxEvents ? tooManyEvents()
                                                                        : Status::ok();
  };
  return walkTrack(data, size, track, out.endTick, count, keepTempo);
}

// Seconds of each tick through the tempo map (120 BPM until the first change).
class TempoMap {
public:
  // Each segment stores the second at which it starts, worked out from the one before. With 480
  // ticks per quarter and a change to 250000 at tick 960, that segment starts at 1.0 s, and tick
  // 1440 falls at 1.25 s.
  TempoMap(std::vector<TempoChange> tempi, uint16_t division) : division_(division)
  {
    // A stable sort keeps changes at the same tick in track and file order, so the last of them is
    // the one that holds.
    std::stable_sort(tempi.begin(), tempi.end(),
                     [](const TempoChange &a, const TempoChange &b) { return a.tick < b.tick; });
    // This segment at tick 0 makes sure that the searches below find a segment at or before any
    // tick.
    segments_.push_back({0, 0.0, defaultMicroseconds});
    for (const auto &change : tempi) {
      // Fetched anew on each pass, because push_back may move the storage; the new segment is
      // complete before that happens.
      const Segment &last = segments_.back();
      segments_.push_back(
        {change.tick, secondsInSegment(last, change.tick), change.microsecondsPerQuarter});
    }
  }

  double initialBpm() const
  {
    // Finds the last segment that starts at tick 0: the default tempo, or a change placed right at
    // the beginning.
    auto after = std::upper_bound(segments_.begin(), segments_.end(), uint64_t(0),
                                  [](uint64_t t, const Segment &s) { return t < s.tick; });
    return microsecondsPerMinute / (after - 1)->microsecondsPerQuarter;
  }

  // The map as beats and seconds; none for SMPTE time.
  std::vector<TempoPoint> points() const
  {
    std::vector<TempoPoint> out;
    // The top bit marks SMPTE time, where ticks are parts of a frame and have no fixed relation to
    // beats. secondsAtBeat handles the empty map.
    if (division_ & 0x8000) return out;
    for (const auto &s : segments_) {
      const TempoPoint point{double(s.tick) / division_, s.seconds,
                             microsecondsPerMinute / s.microsecondsPerQuarter};
      if (!out.empty() && out.back().beat == point.beat)
        out.back() = point; // the last change at a tick holds
      else
        out.push_back(point);
    }
    return out;
  }

  double seconds(uint64_t tick) const
  {
    // Tempo changes have no effect on SMPTE time, so the segments are not consulted.
    if (division_ & 0x8000) return tick / smpteTicksPerSecond();
    // upper_bound gives the first segment that starts after the tick, and the one before it
    // applies. Of several at one tick that is the last.
    auto after = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                  [](uint64_t t, const Segment &s) { return t < s.tick; });
    return secondsInSegment(*(after - 1), tick);
  }

private:
  static constexpr uint32_t defaultMicroseconds = 500000;
  struct Segment {
    uint64_t tick;
    double seconds;
    uint32_t microsecondsPerQuarter;
  };

  double secondsInSegment(const Segment &s, uint64_t tick) const
  {
    // Ticks over ticks per quarter are quarters; times microseconds and 1e-6 they are seconds. The
    // tick must not lie before the segment, or the unsigned subtraction wraps. The result has no
    // meaning for SMPTE time, where seconds and points leave it unused.
    return s.seconds + double(tick - s.tick) * s.microsecondsPerQuarter * 1e-6 / division_;
  }

  double smpteTicksPerSecond() const
  {
    // The high byte holds the frame rate as a negative number. A division of 0xE728 gives 25
    // frames of 40 ticks, 1000 ticks a second. The rate written as 29 is really 30000/1001.
    const int framesPerSecond = -int(int8_t(division_ >> 8));
    const double rate = framesPerSecond == 29 ? 30000.0 / 1001.0 : framesPerSecond;
    return rate * (division_ & 0xFF);
  }

  uint16_t division_;
  std::vector<Segment> segments_;
};

} // namespace

namespace {

// Points into the vector given to parse, which stays in place through both readings.
struct TrackChunk {
  const uint8_t *data;
  size_t size;
};

// The header chunk: format, announced tracks and time division, checked.
Status readHeader(const std::vector<uint8_t> &bytes, File &file, uint16_t &announcedTracks,
                  uint16_t &division, size_t &headerEnd)
{
  const uint8_t *data = bytes.data();
  const size_t size = bytes.size();
  // The size test comes first, so the four letters are read from bytes that exist.
  if (size < chunkHeaderSize || std::string(reinterpret_cast<const char *>(data), 4) != "MThd")
    return Status::failure("not a MIDI file (no MThd header)");
  const uint32_t headerLength = bigEndian(data + 4, 4);
  if (headerLength < 6)
    return Status::failure("MIDI header chunk too short (" + std::to_string(headerLength) +
                           " bytes)");
  // With the length being at least 6, this also proves that the bytes read at offsets 8 to 13
  // exist.
  if (headerLength > size - chunkHeaderSize) return Status::failure("MIDI header chunk truncated");

  file.format = uint16_t(bigEndian(data + 8, 2));
  announcedTracks = uint16_t(bigEndian(data + 10, 2));
  division = uint16_t(bigEndian(data + 12, 2));
  if (file.format > 1)
    return Status::failure("MIDI format " + std::to_string(file.format) +
                           " is not supported (only 0 and 1)");
  if (file.format == 0 && announcedTracks != 1)
    return Status::failure("MIDI format 0 with " + std::to_string(announcedTracks) + " tracks");
  // Either zero would end up as a divisor when ticks are turned into seconds.
  if (division == 0 || ((division & 0x8000) && (division & 0xFF) == 0))
    return Status::failure("MIDI time division of zero");
  if (division & 0x8000) {
    const int fps = -int(int8_t(division >> 8));
    if (fps != 24 && fps != 25 && fps != 29 && fps != 30)
      return Status::failure("MIDI SMPTE rate of " + std::to_string(fps) + " frames per second");
  }
  // Uses the length the file states, so a header longer than six bytes is stepped over in full.
  headerEnd = chunkHeaderSize + headerLength;
  return Status::ok();
}

// The first reading: every track chunk found, its structure checked and its
// events counted against the limit; chunks of other types are skipped.
Status summariseTracks(const std::vector<uint8_t> &bytes, size_t position, uint16_t announcedTracks,
                       std::vector<TrackChunk> &chunks, std::vector<TrackSummary> &summaries)
{
  const uint8_t *data = bytes.data();
  const size_t size = bytes.size();
  size_t eventCount = 0;
  while (position < size) {
    if (size - position < chunkHeaderSize)
      return Status::failure("truncated chunk header at offset " + std::to_string(position));
    const std::string type(reinterpret_cast<const char *>(data + position), 4);
    const uint32_t length = bigEndian(data + position + 4, 4);
    position += chunkHeaderSize;
    // Compared with the remainder, which cannot wrap; past this test the track can be read and
    // skipped within the file.
    if (length > size - position)
      return Status::failure("chunk '" + type + "' at offset " +
                             std::to_string(position - chunkHeaderSize) + " claims " +
                             std::to_string(length) + " bytes, only " +
                             std::to_string(size - position) + " remain");
    if (type == "MTrk") {
      // Tested before the track is read. It also keeps the track number within 16 bits, as the
      // announced count is a 16-bit value.
      if (chunks.size() == announcedTracks)
        return Status::failure("more track chunks than the " + std::to_string(announcedTracks) +
                               " the header announces");
      TrackSummary summary;
      if (auto status =
            summariseTrack(data + position, length, uint16_t(chunks.size()), eventCount, summary);
          !status)
        return status;
      // Has to add up the same things as the limit test in summariseTrack: messages and tempo
      // changes.
      eventCount += summary.eventCount + summary.tempi.size();
      chunks.push_back({data + position, length});
      summaries.push_back(std::move(summary));
    }
    // Moves by the stated length, even where an end-of-track came earlier in the chunk.
    position += length;
  }
  // Too many tracks were caught in the loop, so this finds too few.
  if (chunks.size() != announcedTracks)
    return Status::failure("the header announces " + std::to_string(announcedTracks) +
                           " tracks, the file has " + std::to_string(chunks.size()));
  return Status::ok();
}

// The tempo map of all tracks, and with it the length, known before any
// event is kept.
Result<TempoMap> mapTempo(const std::vector<TrackSummary> &summaries, uint16_t division, File &file)
{
  std::vector<TempoChange> tempi;
  uint64_t endTick = 0;
  for (const auto &summary : summaries) {
    // Appended in track order, which the stable sort in TempoMap turns into the rule for changes
    // at the same tick.
    tempi.insert(tempi.end(), summary.tempi.begin(), summary.tempi.end());
    // The song lasts as long as its longest track.
    endTick = std::max(endTick, summary.endTick);
  }
  TempoMap map(std::move(tempi), division);
  file.endSeconds = map.seconds(endTick);
  file.initialTempoBpm = map.initialBpm();
  file.tempoMap = map.points();
  // Refused here, before keepEvents reserves memory for the messages.
  if (!(file.endSeconds <= maxDurationSeconds))
    return Result<TempoMap>::failure(
      "the MIDI file lasts " + std::to_string(long(file.endSeconds)) +
      " s, more than the limit of " + std::to_string(long(maxDurationSeconds)) + " s");
  return map;
}

// The second reading keeps the channel messages, placed in time.
Status keepEvents(const std::vector<TrackChunk> &chunks, const std::vector<TrackSummary> &summaries,
                  const TempoMap &map, File &file)
{
  size_t kept = 0;
  // The first reading has counted the messages, so one reservation is enough for all of them.
  for (const auto &summary : summaries) kept += summary.eventCount;
  file.events.reserve(kept);
  // Tracks are appended one after the other; with the stable sort below, events at the same second
  // stay in track order and, within a track, in file order.
  for (size_t t = 0; t < chunks.size(); ++t) {
    const uint16_t track = uint16_t(t);
    uint64_t ignored = 0;
    auto keep = [&](uint64_t tick, uint8_t status, uint8_t data1, uint8_t data2) {
      file.events.push_back({map.seconds(tick), track, status, data1, data2});
      return Status::ok();
    };
    // The tempo changes are already in the map from the first reading.
    auto skipTempo = [](uint64_t, uint32_t) { return Status::ok(); };
    if (auto status = walkTrack(chunks[t].data, chunks[t].size, track, ignored, keep, skipTempo);
        !status)
      return status;
  }
  // Tick order is time order: the tempo map only ever moves forward.
  std::stable_sort(
    file.events.begin(), file.events.end(),
    [](const ChannelEvent &a, const ChannelEvent &b) { return a.seconds < b.seconds; });
  return Status::ok();
}

// Needs the events sorted by time, as keepEvents leaves them. run is the first event of the
// current moment. For times 0, 0, 0, 1 the run from 0 closes at i = 3 with three events. Comparing
// for equality works because equal ticks go through the same calculation.
Status checkEventsAtOnce(const File &file)
{
  // i goes one past the last event so that the final run is measured too. With no events the loop
  // does not start.
  for (size_t run = 0, i = 1; i <= file.events.size(); ++i) {
    if (i < file.events.size() && file.events[i].seconds == file.events[run].seconds) continue;
    if (i - run > maxEventsAtOnce)
      return Status::failure(
        std::to_string(i - run) + " events at " + std::to_string(file.events[run].seconds) +
        " s, more than the limit of " + std::to_string(maxEventsAtOnce) + " at one moment");
    run = i;
  }
  return Status::ok();
}

} // namespace

Result<File> parse(const std::vector<uint8_t> &bytes)
{
  // The vectors grow with the file's content, so running out of memory is reported as a failure
  // like the others.
  try {
    File file;
    uint16_t announcedTracks = 0, division = 0;
    size_t headerEnd = 0;
    if (auto status = readHeader(bytes, file, announcedTracks, division, headerEnd); !status)
      return status;
    std::vector<TrackChunk> chunks;
    std::vector<TrackSummary> summaries;
    if (auto status = summariseTracks(bytes, headerEnd, announcedTracks, chunks, summaries);
        !status)
      return status;
    file.trackCount = announcedTracks;
    // From here on the tempo map is fixed; keepEvents needs it complete, because a change in a
    // later track also moves events of earlier ones.
    const Result<TempoMap> map = mapTempo(summaries, division, file);
    if (!map) return map.status();
    if (auto status = keepEvents(chunks, summaries, *map, file); !status) return status;
    if (auto status = checkEventsAtOnce(file); !status) return status;
    return file;
  } catch (const std::bad_alloc &) {
    return Result<File>::failure("out of memory reading the MIDI file");
  }
}

double secondsAtBeat(const File &file, double beat)
{
  // Without a beat map (SMPTE time) beats run at the one initial tempo from zero.
  if (file.tempoMap.empty()) return beat * 60.0 / file.initialTempoBpm;
  auto after = std::upper_bound(file.tempoMap.begin(), file.tempoMap.end(), beat,
                                [](double b, const TempoPoint &p) { return b < p.beat; });
  // A beat before the first point is carried backwards from that point at its tempo.
  const TempoPoint &p = after == file.tempoMap.begin() ? *after : *(after - 1);
  // With a point at beat 2, 1.0 s and 240 BPM, beat 3 falls at 1.0 + 60 / 240 = 1.25 s.
  return p.seconds + (beat - p.beat) * 60.0 / p.bpm;
}

Result<File> read(const std::string &path)
{
  // No limit on the file's size: the event and duration limits in parse bound what is kept.
  auto bytes = Render::readInputFile(path, "MIDI file", std::numeric_limits<size_t>::max());
  if (!bytes) return bytes.status();
  auto file = parse(*bytes);
  // parse knows no path, so it is added here; errors from readInputFile name the file already.
  if (!file) return Result<File>::failure("MIDI file '" + path + "': " + file.error());
  return file;
}

} // namespace Kelmora::Midi
