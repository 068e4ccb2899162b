/*
 * Checks the MIDI file reader with files assembled byte by byte in memory, plus two read from
 * disk. The builder's events are joined by concat, wrapped into chunks by track and header, and
 * passed to parse, which gives either the events of all tracks with times in seconds or an error
 * text. Valid files are checked for order and timing, malformed ones for the message that names
 * their fault, and oversized ones for being refused just past a limit.
 */
#include "smfbuilder.hpp"

#include "tools/midifile.hpp"

#include <gtest/gtest.h>

#include <string>

using Kelmora::Midi::File;
using Kelmora::Midi::parse;

namespace {

constexpr uint16_t ticksPerQuarter = 96;
// Tempos are in microseconds per quarter note: 60,000,000 / 500,000 gives 120. With 96 ticks to
// the quarter, one second is 192 ticks at 120 BPM and 96 at 60.
constexpr uint32_t bpm120 = 500000;
constexpr uint32_t bpm60 = 1000000;

// A note-on with velocity 0 is a note-off in MIDI, so it is left out. Times keep the order in
// which the parser stored the events.
std::vector<double> noteOnTimes(const File &file)
{
  std::vector<double> times;
  for (const auto &e : file.events)
    if (e.type() == 0x90 && e.data2 > 0) times.push_back(e.seconds);
  return times;
}

TEST(MidiFile, FormatZeroWithRunningStatusAndVelocityZeroNoteOff)
{
  // One track: tempo 60 BPM, note on 60, then running status for a
  // velocity-0 note-off and another note, a controller, then end.
  const Bytes events =
    concat({tempo(0, bpm60), event(0, {0x90, 60, 100}), event(96, {60, 0}), event(0, {62, 90}),
            event(48, {0xB0, 7, 100}), event(48, {0x80, 62, 64}), endOfTrack(96)});
  auto file = parse(concat({header(0, 1, ticksPerQuarter), track(events)}));
  ASSERT_TRUE(file) << file.error();
  // Tempo and end of track shape the timing but are not stored, so seven pieces give five events.
  // The velocity-0 note keeps its 0x90 status rather than becoming 0x80.
  ASSERT_EQ(file->events.size(), 5u);
  const struct {
    double seconds;
    uint8_t status, data1, data2;
  } expected[] = {{0.0, 0x90, 60, 100},
                  {1.0, 0x90, 60, 0},
                  {1.0, 0x90, 62, 90},
                  {1.5, 0xB0, 7, 100},
                  {2.0, 0x80, 62, 64}};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(file->events[i].seconds, expected[i].seconds);
    EXPECT_EQ(file->events[i].status, expected[i].status);
    EXPECT_EQ(file->events[i].data1, expected[i].data1);
    EXPECT_EQ(file->events[i].data2, expected[i].data2);
  }
  // The end includes the silence before end of track: 96 + 48 + 48 + 96 ticks are 288, or 3 s.
  EXPECT_DOUBLE_EQ(file->endSeconds, 3.0);
  EXPECT_DOUBLE_EQ(file->initialTempoBpm, 60.0);
}

TEST(MidiFile, FormatOneMergesTracksThroughTheTempoMapOfAnyTrack)
{
  // Conductor track: 120 BPM, then 60 BPM from tick 192 (1 s). Track 1 has
  // notes at ticks 0, 192 and 288 with sysex and meta text between (which
  // cancel running status, so the status byte is repeated).
  const Bytes conductor = concat({tempo(0, bpm120), tempo(192, bpm60), endOfTrack()});
  const Bytes notes = concat({event(0, {0x91, 64, 80}), event(0, {0xF0, 0x03, 0x7E, 0x00, 0xF7}),
                              event(192, {0x91, 65, 80}), event(0, {0xFF, 0x01, 0x02, 'h', 'i'}),
                              event(96, {0x91, 66, 80}), endOfTrack(96)});
  const Bytes other = concat({event(192, {0x92, 40, 70}), endOfTrack()});
  auto file =
    parse(concat({header(1, 3, ticksPerQuarter), track(conductor), track(notes), track(other)}));
  ASSERT_TRUE(file) << file.error();
  // Tick 192 is 1 s at 120 BPM; from there 96 ticks last 1 s, so tick 288 falls at 2 s. The two
  // times of 1.0 come from different tracks.
  EXPECT_EQ(noteOnTimes(*file), (std::vector<double>{0.0, 1.0, 1.0, 2.0}));
  // Same tick: the earlier track comes first.
  EXPECT_EQ(file->events[1].track, 1);
  EXPECT_EQ(file->events[2].track, 2);
  EXPECT_DOUBLE_EQ(file->endSeconds, 3.0);
}

TEST(MidiFile, SmpteDivisionAndUnknownChunksAreHandled)
{
  // 25 frames per second, 40 ticks per frame: 1000 ticks per second.
  const uint16_t smpte = uint16_t((uint8_t(-25) << 8) | 40);
  // An unknown chunk that declares two bytes of data; the reader has to skip it by that length to
  // find the track.
  const Bytes unknown = {'X', 'F', 'I', 'H', 0, 0, 0, 2, 1, 2};
  auto file = parse(concat(
    {header(0, 1, smpte), unknown, track(concat({event(500, {0x90, 1, 1}), endOfTrack()}))}));
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(noteOnTimes(*file), (std::vector<double>{0.5}));
}

TEST(MidiFile, FilesFromAnotherToolGiveTheirNoteTimes)
{
  // Steps of 0.6 s are a quarter note at 100 BPM; the last step in the second file shrinks to 0.4
  // s, a quarter at 150 BPM.
  const struct {
    const char *name;
    std::vector<double> times;
  } cases[] = {{"five-notes-100bpm.mid", {0.0, 0.6, 1.2, 1.8, 2.4}},
               {"tempo-change-100-150bpm.mid", {0.0, 0.6, 1.2, 1.8, 2.2}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto file = Kelmora::Midi::read(std::string(KELMORA_TEST_DATA) + "/" + c.name);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->format, 1);
    const auto times = noteOnTimes(*file);
    ASSERT_EQ(times.size(), c.times.size());
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], c.times[i], 1e-9);
  }
}

TEST(MidiFile, MalformedFilesAreRefusedWithTheirFault)
{
  const Bytes good = concat({event(0, {0x90, 60, 100}), endOfTrack(96)});
  // The extra argument of header and track sets the length the chunk claims. In the last case a
  // tempo of 0xFFFFFF is about 16.8 s per quarter, at one tick per quarter, so 268 million ticks
  // come to some 4.5 billion seconds.
  const struct {
    const char *what;
    Bytes bytes;
    const char *message;
  } cases[] = {
    {"empty", {}, "not a MIDI file"},
    {"wrong magic", concat({{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, track(good)}),
     "not a MIDI file"},
    {"short header", concat({header(0, 1, 96, 4), track(good)}), "header chunk too short"},
    {"header longer than file", header(0, 1, 96, 100), "header chunk truncated"},
    {"format 2", concat({header(2, 1, 96), track(good)}), "format 2 is not supported"},
    {"format 0 with two tracks", concat({header(0, 2, 96), track(good), track(good)}),
     "format 0 with 2 tracks"},
    {"division zero", concat({header(0, 1, 0), track(good)}), "division of zero"},
    {"track length past the end", concat({header(0, 1, 96), track(good, 1000)}),
     "claims 1000 bytes"},
    {"truncated chunk header", concat({header(0, 1, 96), Bytes{'M', 'T', 'r'}}),
     "truncated chunk header"},
    {"missing track", concat({header(1, 2, 96), track(good)}),
     "announces 2 tracks, the file has 1"},
    {"extra track", concat({header(1, 1, 96), track(good), track(good)}), "more track chunks"},
    {"event cut by the track length", concat({header(0, 1, 96), track(Bytes{0x00, 0x90, 60})}),
     "channel message runs past"},
    {"data byte first", concat({header(0, 1, 96), track(Bytes{0x00, 60, 100})}),
     "data byte without a status"},
    {"status byte as data", concat({header(0, 1, 96), track(Bytes{0x00, 0x90, 0x90, 100})}),
     "status byte where data belongs"},
    {"delta time too long", concat({header(0, 1, 96), track(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x7F})}),
     "longer than four bytes"},
    {"meta length past the end",
     concat({header(0, 1, 96), track(Bytes{0x00, 0xFF, 0x01, 0x10, 'a'})}),
     "meta event of 16 bytes"},
    {"sysex length past the end", concat({header(0, 1, 96), track(Bytes{0x00, 0xF0, 0x05, 0x01})}),
     "sysex event runs past"},
    {"tempo zero", concat({header(0, 1, 96), track(concat({tempo(0, 0), good}))}), "absurd tempo"},
    {"tempo too fast", concat({header(0, 1, 96), track(concat({tempo(0, 100), good}))}),
     "absurd tempo"},
    {"tempo of wrong length",
     concat({header(0, 1, 96), track(Bytes{0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1})}),
     "tempo event with length 2"},
    {"realtime message", concat({header(0, 1, 96), track(Bytes{0x00, 0xF8})}),
     "not allowed in a MIDI file"},
    {"hours long",
     concat(
       {header(0, 1, 1), track(concat({tempo(0, 0xFFFFFF), event(0x0FFFFFFF, {0x90, 1, 1})}))}),
     "more than the limit"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    auto file = parse(c.bytes);
    ASSERT_FALSE(file);
    EXPECT_NE(file.error().find(c.message), std::string::npos) << file.error();
  }
}

// Running-status notes, one tick apart (or all at one tick): three or two
// bytes of file per event, the densest a file can hold.
Bytes denseNotes(size_t count, uint8_t delta)
{
  Bytes events = {0x00, 0x90, 60, 100};
  events.reserve(events.size() + 3 * count);
  // Starts at 1 because the first note is already written; the later ones omit the status byte.
  // The delta has to stay below 0x80, or it would read as the start of a longer delta time.
  for (size_t i = 1; i < count; ++i) {
    if (delta > 0)
      events.push_back(delta);
    else
      events.push_back(0x00);
    events.push_back(60);
    // The mask keeps the top bit clear, as a data byte requires. Notes whose velocity comes out as
    // 0 still count as events.
    events.push_back(uint8_t(i & 0x7F));
  }
  return concat({header(0, 1, 96), track(events)});
}

TEST(MidiFile, PathologicalFilesAreRefusedAtTheirLimits)
{
  // At one moment, exactly the limit is accepted and one more refused. The last case spaces its
  // notes a tick apart, so it meets the limit on the total instead; the number in its message has
  // to change with maxEvents.
  const struct {
    const char *what;
    size_t count;
    uint8_t delta;
    bool accepted;
    const char *message;
  } cases[] = {
    {"limit of events at once", Kelmora::Midi::maxEventsAtOnce, 0, true, ""},
    {"one past the limit at once", Kelmora::Midi::maxEventsAtOnce + 1, 0, false, "at one moment"},
    {"one past the limit of events", Kelmora::Midi::maxEvents + 1, 1, false,
     "more than 4194304 events"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    auto file = parse(denseNotes(c.count, c.delta));
    ASSERT_EQ(bool(file), c.accepted) << (file ? "" : file.error());
    if (file)
      EXPECT_EQ(file->events.size(), c.count);
    else
      EXPECT_NE(file.error().find(c.message), std::string::npos) << file.error();
  }
}

TEST(MidiFile, EveryTruncationOfAValidFileFailsCleanly)
{
  const Bytes bytes =
    concat({header(1, 2, 96), track(concat({tempo(0, bpm120), endOfTrack()})),
            track(concat({event(0, {0x90, 60, 100}), event(96, {0x80, 60, 0}), endOfTrack()}))});
  // Without this check the loop could pass on a file that was never valid.
  ASSERT_TRUE(parse(bytes));
  // Even a cut exactly between two chunks must fail, since the header announces two tracks.
  for (size_t size = 0; size < bytes.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(parse(Bytes(bytes.begin(), bytes.begin() + long(size))));
  }
}

TEST(MidiFile, MissingFileIsNamed)
{
  auto file = Kelmora::Midi::read("/nonexistent/song.mid");
  ASSERT_FALSE(file);
  EXPECT_NE(file.error().find("/nonexistent/song.mid"), std::string::npos);
}

} // namespace
