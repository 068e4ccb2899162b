// Runs the built kelmora-render: on the test module for frame-exact checks
// and the failure cases, and on the built Kelmora bundle for real sound.

#include "smfbuilder.hpp"
#include "wavfile.hpp"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A quarter note is 480 ticks. At the MIDI default of 120 BPM that makes 960 ticks per second, so
// the delta of 240 used in the songs below is half a beat, 0.25 s or 12000 frames at 48 kHz.
// Changing it moves the frames that the tests expect.
constexpr uint16_t ticksPerQuarter = 480;
constexpr uint32_t bpm120 = 500000;

// A two-track MIDI file: tempo 120 BPM switching to 60 BPM at beat 2 (1 s);
// notes at 0 s, 0.5 s, 1 s and 2 s (beat 3 at 60 BPM), each half a beat long.
Bytes tempoChangeSong()
{
  // The ticks given to the event builders are deltas, as in the file format, not absolute times.
  // Here 960 ticks is two beats at 0.5 s, so the second tempo takes over at exactly 1 s.
  const Bytes conductor = concat({tempo(0, bpm120), tempo(960, 1000000), endOfTrack()});
  Bytes notes;
  const uint32_t onTicks[] = {0, 240, 240, 240}; // ticks 0, 480, 960, 1440
  const uint8_t pitches[] = {60, 62, 64, 65};
  for (int i = 0; i < 4; ++i) {
    // The note-off comes 240 ticks after its note-on and the next note-on 240 after that, which
    // gives the absolute ticks 0, 480, 960 and 1440. The last note-off is at tick 1680: 960 ticks
    // at 120 BPM (1 s) plus 720 at 60 BPM (1.5 s), so the song ends at 2.5 s.
    notes =
      concat({notes, event(onTicks[i], {0x90, pitches[i], 64}), event(240, {0x80, pitches[i], 0})});
  }
  // The tempo changes stand in the first track and the notes in the second, so the notes land on
  // time only if the tempo map applies across tracks.
  return concat(
    {header(1, 2, ticksPerQuarter), track(conductor), track(concat({notes, endOfTrack()}))});
}

// Notes at 0, 0.5 and 1 s, nothing else.
Bytes threeNotes()
{
  // With no tempo event the MIDI default of 120 BPM holds. The first two notes last 0.25 s and
  // leave a gap, while the third runs from tick 960 to 1440, so the last note-off and the song's
  // end are at 1.5 s, frame 72000. Many expected lengths below are built on that number.
  return concat(
    {header(0, 1, ticksPerQuarter),
     track(concat({event(0, {0x90, 60, 100}), event(240, {0x80, 60, 0}),
                   event(240, {0x90, 64, 100}), event(240, {0x80, 64, 0}),
                   event(240, {0x90, 67, 100}), event(480, {0x80, 67, 0}), endOfTrack()}))});
}

// The length is carried by the end-of-track event alone: 1920 ticks at the default tempo give 2 s.
Bytes noNotes(uint32_t ticks)
{
  return concat({header(0, 1, ticksPerQuarter), track(endOfTrack(ticks))});
}

// Returns the frames where the magnitude rises above the threshold from at or below it, with frame
// 0 counted as if silence came before. For 0, 0.6, 0.7, 0, 0.6 and a threshold of 0.5 the result
// is 1 and 4. With a threshold of 0 the first entry is the first frame that isn't exactly zero.
std::vector<size_t> onsets(const std::vector<float> &channel, float threshold)
{
  std::vector<size_t> frames;
  for (size_t i = 0; i < channel.size(); ++i)
    if (std::fabs(channel[i]) > threshold && (i == 0 || std::fabs(channel[i - 1]) <= threshold))
      frames.push_back(i);
  return frames;
}

std::string textOf(const std::string &path)
{
  const auto bytes = readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// The largest magnitude over both channels, and 0 for empty audio. The right channel is indexed by
// the left one's size, so both must be equally long. A NaN loses the comparisons inside max and
// leaves the peak as it was, which is why tests of real sound also check isfinite.
double peakOf(const Audio &audio)
{
  double peak = 0;
  for (size_t i = 0; i < audio.left.size(); ++i)
    peak = std::max({peak, double(std::fabs(audio.left[i])), double(std::fabs(audio.right[i]))});
  return peak;
}

// Gives a test its own temporary folder and the helpers that build paths, write MIDI files and run
// the renderer in it. Several tests compare the folder's whole listing, so a helper that left an
// extra file there would break them.
class Render : public ::testing::Test {
protected:
  void SetUp() override
  {
    folder = makeTemporaryFolder();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to build paths
    // from an empty folder name.
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override { fs::remove_all(folder); }

  std::string file(const std::string &name) const { return folder + "/" + name; }
  // Returning the path lets a call stand directly in an argument list. Writing the same name again
  // in one test replaces the file.
  std::string midi(const std::string &name, const Bytes &bytes) const
  {
    writeFile(file(name), bytes);
    return file(name);
  }

  // Renders and reads the output back; the test fails on any error.
  Audio render(std::vector<std::string> arguments, const std::string &output = "out.wav")
  {
    // The output option is added here, so callers pass the file name as the second parameter and
    // not an -o of their own. Renders that must be kept for comparison need different names, since
    // the default is the same out.wav.
    arguments.push_back("-o");
    arguments.push_back(file(output));
    const RunResult run = runRender(arguments);
    // EXPECT rather than ASSERT, because an ASSERT macro returns without a value and this function
    // returns audio. After a failure the caller still runs on with whatever was read, possibly
    // nothing, so tests check the size before indexing or use at().
    EXPECT_EQ(run.exitCode, 0) << run.err;
    Audio audio;
    EXPECT_TRUE(readWav(file(output), audio)) << run.err;
    return audio;
  }

  std::string folder;
};

class RenderTestModule : public Render {
protected:
  Audio renderTest(std::vector<std::string> arguments, const std::string &output = "out.wav")
  {
    // The plug-in option goes in front and the output option is appended by render. Tests that
    // need the exit status or the printed text call runRender directly and have to name the bundle
    // themselves.
    arguments.insert(arguments.begin(), {"--plugin", KELMORA_TEST_BUNDLE});
    return render(arguments, output);
  }
};

// Checks frame positions at two sample rates, so that a position computed for only one of them
// shows. The expected length has one frame more than 2.5 s because the last note-off falls on
// frame 120000 at 48 kHz, and that frame must exist to carry it.
TEST_F(RenderTestModule, PlacesNotesOfSeveralTracksAtTheirFrameThroughTheTempoMap)
{
  const auto song = midi("tempo.mid", tempoChangeSong());
  for (const char *rate : {"48000", "44100"}) {
    SCOPED_TRACE(rate);
    const Audio audio = renderTest({song, "--sample-rate", rate, "--tail", "0"});
    const double sr = std::atof(rate);
    EXPECT_EQ(audio.sampleRate, int(sr));
    // The test module marks each note-on with pitch/128 on the right.
    std::vector<size_t> expected;
    // At 44100 Hz these become frames 0, 22050, 44100 and 88200, at 48000 Hz 0, 24000, 48000 and
    // 96000. The last step spans a whole second because it is one beat at 60 BPM.
    for (double seconds : {0.0, 0.5, 1.0, 2.0})
      expected.push_back(size_t(std::llround(seconds * sr)));
    // Collects all frames above 0.4, not just rising edges. The lowest pitch, 60, marks 60/128 =
    // 0.469 and passes. Since the whole lists are compared, a mark two frames wide, a missing one
    // or a stray one fails the test.
    std::vector<size_t> marked;
    for (size_t i = 0; i < audio.right.size(); ++i)
      if (audio.right[i] > 0.4f) marked.push_back(i);
    EXPECT_EQ(marked, expected);
    // The song ends half a beat (0.5 s at 60 BPM) after the last note-on.
    EXPECT_EQ(audio.left.size(), size_t(std::llround(2.5 * sr)) + 1);
  }
}

TEST_F(RenderTestModule, FilesFromAnotherToolRenderTheirNotesOnTime)
{
  // The macro is joined to the file name as adjacent string literals, so it must expand to a
  // quoted string.
  const Audio audio = renderTest({KELMORA_TEST_DATA "/tempo-change-100-150bpm.mid", "--tail", "0"});
  std::vector<size_t> marked;
  // The threshold of 0.1 is lower than in the previous test: a mark of pitch/128 passes it from
  // pitch 13 upwards.
  for (size_t i = 0; i < audio.right.size(); ++i)
    if (audio.right[i] > 0.1f) marked.push_back(i);
  std::vector<size_t> expected;
  // The spacing is 0.6 s, a beat at 100 BPM, and for the last step 0.4 s, a beat at 150 BPM.
  // Rounding is needed because products such as 0.6 x 48000 need not come out as whole numbers in
  // binary, and truncation could then lose a frame.
  for (double seconds : {0.0, 0.6, 1.2, 1.8, 2.2})
    expected.push_back(size_t(std::llround(seconds * 48000)));
  EXPECT_EQ(marked, expected);
}

// The blocks change where an event lies within one: frame 24000 is the start of a block of 64 or
// 1000 frames, but 3520 frames into the sixth block of 4096. A size of 1 gives the event a block
// of its own.
TEST_F(RenderTestModule, BlockSizeDoesNotChangeTheOutput)
{
  const auto song = midi("tempo.mid", tempoChangeSong());
  const Audio reference = renderTest({song, "--block-size", "64"}, "64.wav");
  // Two failed renders would both give empty channels and compare equal, so the reference must
  // first prove to hold more than a second of sound.
  ASSERT_GT(reference.left.size(), 48000u);
  for (const char *size : {"1", "4096", "1000"}) {
    SCOPED_TRACE(size);
    const Audio audio = renderTest({song, "--block-size", size}, std::string(size) + ".wav");
    EXPECT_EQ(audio.left, reference.left);
    EXPECT_EQ(audio.right, reference.right);
  }
}

TEST_F(RenderTestModule, TailEndsHalfASecondAfterTheOutputFallsSilent)
{
  // Held notes keep the test module's output up; it drops to zero at the
  // last note-off (1.5 s, whose frame still carries the note-off mark), so
  // the render stops 0.5 s after that frame, or at the end of the tail.
  const auto song = midi("three.mid", threeNotes());
  // The expected counts are 72001 + 24000 = 96001 frames with a tail of 10 s, where silence ends
  // the render, and 84001 with a tail of 0.25 s, where the limit comes before the half second of
  // silence is over.
  EXPECT_EQ(renderTest({song, "--tail", "10"}).left.size(), size_t(1.5 * 48000 + 1 + 0.5 * 48000));
  EXPECT_EQ(renderTest({song, "--tail", "0.25"}).left.size(), size_t((1.5 + 0.25) * 48000 + 1));
  // With no notes at all the output is silent and ends with the file.
  const Audio silent = renderTest({midi("none.mid", noNotes(4 * ticksPerQuarter)), "--tail", "3"});
  // Exactly 96000 frames: the 3 s of tail add nothing, and without a note-off on the last frame
  // there is no extra frame either.
  EXPECT_EQ(silent.left.size(), size_t(2 * 48000));
  EXPECT_EQ(peakOf(silent), 0.0);
}

TEST_F(RenderTestModule, SetAndPresetsReachTheProcessor)
{
  const auto song = midi("three.mid", threeNotes());
  // Held level is 0.25 x plain level x steps: defaults 1 and 2 give 0.5.
  const Audio plain = renderTest({song, "--tail", "0"}, "plain.wav");
  // Frame 100 lies inside the first note, which is held to frame 12000, and clear of frame 0,
  // where the note-on adds to the held level. at() throws on a render that is too short instead of
  // reading past its end.
  EXPECT_FLOAT_EQ(plain.left.at(100), 0.5f);
  const Audio set = renderTest({song, "--tail", "0", "--set", "level=1.5", "--set", "steps=4",
                                "--save-preset", file("set.vstpreset")},
                               "set.wav");
  EXPECT_FLOAT_EQ(set.left.at(100), 0.25f * 1.5f * 4.0f);
  // Loading the preset without any --set must reproduce the whole render, so both parameters have
  // to be in the saved file. The render above saved it and has to come first.
  const Audio loaded =
    renderTest({song, "--tail", "0", "--preset", file("set.vstpreset")}, "loaded.wav");
  EXPECT_EQ(loaded.left, set.left);
  EXPECT_EQ(loaded.right, set.right);
  // A bare state block: level 0.25 (plain 0.5) and 3 steps.
  const std::vector<unsigned char> state = {0, 0, 0, 0, 0, 0, 0xD0, 0x3F, 3, 0, 0, 0};
  // The state holds level normalized, so 0.25 over the range of 0 to 2 means 0.5, while the steps
  // are stored as the plain number. The expected level is 0.25 x 0.5 x 3 = 0.375. The block is 12
  // bytes long, the size that the renderer's error message for a wrong state names.
  writeFile(file("bare.state"), state);
  const Audio bare = renderTest({song, "--tail", "0", "--preset", file("bare.state")}, "bare.wav");
  EXPECT_FLOAT_EQ(bare.left.at(100), 0.25f * 0.5f * 3.0f);
}

TEST_F(RenderTestModule, ControllersReachParametersThroughTheMidiMapping)
{
  // The test module maps volume (7) to "level"; modulation (1) to nothing.
  // Volume 127 at the start makes the held level 0.25 x 2 x 2 = 1.
  const Bytes song =
    concat({header(0, 1, ticksPerQuarter),
            track(concat({event(0, {0xB0, 7, 127}), event(0, {0xB0, 1, 0}),
                          event(0, {0x90, 60, 100}), event(480, {0x80, 60, 0}), endOfTrack()}))});
  const Audio audio = renderTest({midi("cc.mid", song), "--tail", "0"});
  // At the default level this would be 0.5, so a controller that did not reach the parameter shows
  // here.
  EXPECT_FLOAT_EQ(audio.left.at(100), 1.0f);
}

TEST_F(RenderTestModule, WritesTheRequestedSampleFormat)
{
  const auto song = midi("three.mid", threeNotes());
  // The tolerance is two steps of the integer format, about 0.00006 for 16 bits, and 0 for float,
  // where the samples must survive unchanged.
  const struct {
    const char *name;
    int subtype;
    float tolerance;
  } cases[] = {{"float", SF_FORMAT_FLOAT, 0.0f},
               {"pcm24", SF_FORMAT_PCM_24, 2.0f / 8388607},
               {"pcm16", SF_FORMAT_PCM_16, 2.0f / 32767}};
  const Audio reference = renderTest({song, "--tail", "0"}, "reference.wav");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Audio audio =
      renderTest({song, "--tail", "0", "--format", c.name}, std::string(c.name) + ".wav");
    EXPECT_EQ(audio.format & SF_FORMAT_SUBMASK, c.subtype);
    // Fatal, because the loop below indexes the reference by this render's frames. An infinite
    // limit turns its clamp into a no-op for float, while the integer formats are compared with
    // the reference cut to -1 and 1.
    ASSERT_EQ(audio.left.size(), reference.left.size());
    // Integer formats round to the nearest step and clip at full scale (the
    // test module's note-on frames go above it).
    const float limit = c.subtype == SF_FORMAT_FLOAT ? INFINITY : 1.0f;
    for (size_t i = 0; i < audio.left.size(); ++i)
      ASSERT_NEAR(audio.left[i], std::clamp(reference.left[i], -limit, limit), c.tolerance) << i;
  }
}

TEST_F(RenderTestModule, ReportsLengthPeakAndSpeed)
{
  // Run directly rather than through renderTest because the printed text is what is tested. The
  // render has 72001 frames, or 1.50002 s, which is printed as 1.500.
  const RunResult run = runRender({"--plugin", KELMORA_TEST_BUNDLE, midi("three.mid", threeNotes()),
                                   "--tail", "0", "-o", file("out.wav")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("1.500 s at 48000 Hz, 32-bit float"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("peak "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("RMS "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("s CPU per second of audio"), std::string::npos) << run.out;
  // A progress bar redraws its line with carriage returns, so a single one in the captured text
  // would give it away.
  EXPECT_EQ(run.err.find('\r'), std::string::npos)
    << "no progress bar when standard error is not a terminal: " << run.err;

  // Where the sample format cannot hold the peak, the summary says so.
  const RunResult clipped =
    runRender({"--plugin", KELMORA_TEST_BUNDLE, midi("three.mid", threeNotes()), "--tail", "0",
               "--set", "level=2", "--set", "steps=4", "--format", "pcm16", "-o", file("out.wav")});
  ASSERT_EQ(clipped.exitCode, 0) << clipped.err;
  // With level 2 and 4 steps the held level is 0.25 x 2 x 4 = 2, or 6.02 dBFS. The reported 8.90
  // dBFS is a factor of about 2.79, which the note-on frames reach, so the peak must be measured
  // before the samples are clipped to 16 bits.
  EXPECT_NE(clipped.out.find("peak 8.90 dBFS, clipped to full scale in the file, RMS"),
            std::string::npos)
    << clipped.out;
  EXPECT_NE(
    clipped.err.find(
      "samples clipped at full scale: the output peaks at +8.90 dBFS, more than 16-bit WAV"),
    std::string::npos)
    << clipped.err;
}

TEST_F(RenderTestModule, SampleRatesInHertzOrKilohertz)
{
  const auto song = midi("three.mid", threeNotes());
  const struct {
    const char *text;
    int hertz;
  } cases[] = {
    {"44.1k", 44100}, {"48k", 48000}, {"22.05kHz", 22050}, {"96000Hz", 96000}, {"88200", 88200}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const Audio audio = renderTest({song, "--tail", "0", "--sample-rate", c.text});
    EXPECT_EQ(audio.sampleRate, c.hertz);
    // The length follows the parsed rate: 1.5 s and one frame make 66151 frames at 44.1k and 33076
    // at 22.05kHz. A rate that only went into the file's header would fail here.
    EXPECT_EQ(audio.left.size(), size_t(1.5 * c.hertz + 1));
  }
}

TEST_F(RenderTestModule, ShowsAProgressBarOnATerminal)
{
  // script(1) gives the renderer a terminal for its output.
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) here";
  const std::string command = std::string(KELMORA_RENDER) + " --plugin " + KELMORA_TEST_BUNDLE +
                              " " + midi("three.mid", threeNotes()) + " --tail 0 -o " +
                              file("out.wav");
  const std::string log = file("terminal.txt");
  // The -e option makes script return the renderer's exit status, so a failed render is noticed.
  // The command is wrapped in single quotes and holds unquoted paths, so neither quotes nor spaces
  // may occur in them.
  ASSERT_EQ(std::system(("script -qec '" + command + "' " + log + " >/dev/null 2>&1").c_str()), 0);
  const auto bytes = readFile(log);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("] 100%"), std::string::npos) << text;
  // The carriage return right before the bar shows that it is redrawn on the same line.
  EXPECT_NE(text.find("\r[####"), std::string::npos) << text;
}

TEST_F(RenderTestModule, BadInputGivesOneErrorLineAnExitStatusAndNoOutput)
{
  const auto song = midi("three.mid", threeNotes());
  const Bytes whole = threeNotes();
  // The track holds 33 bytes: 4 for the first event, 5 for the other five each because their
  // deltas need two bytes, and 4 for the end of track. Cutting 5 leaves 28, the number in the
  // expected message.
  midi("truncated.mid", Bytes(whole.begin(), whole.end() - 5));
  // The second argument overrides the length written in the chunk header, which then claims 50
  // bytes for a track of 4.
  midi("badlength.mid", concat({header(0, 1, 96), track(endOfTrack(), 50)}));
  // A tempo of one microsecond per quarter note.
  midi("fast.mid", concat({header(0, 1, 96), track(concat({tempo(0, 1), endOfTrack()}))}));
  Bytes dense = {0x00, 0x90, 60, 100};
  // These events leave out the status byte and reuse the note-on's (running status). The mask
  // keeps the last byte below 0x80, or it would be read as a new status. With the event before the
  // loop there are 4194304 + 1, one more than the limit. The track has no end marker, so the limit
  // must be reported first.
  for (int i = 0; i < (1 << 22); ++i) dense.insert(dense.end(), {0x01, 60, uint8_t(i & 0x7F)});
  midi("dense.mid", concat({header(0, 1, 96), track(dense)}));
  // One byte less than the 12 bytes of a valid state.
  writeFile(file("short.state"), std::vector<unsigned char>(11, 0));
  // It starts with the preset signature and then breaks off, so it must be reported as a damaged
  // preset and not as a state of the wrong size.
  writeFile(file("garbage.vstpreset"), {'V', 'S', 'T', '3', 1, 2, 3});
  const std::string plugin = KELMORA_TEST_BUNDLE;
  // Status 1 stands for input that is missing or bad and 2 for a command line that is wrong by
  // itself, including values that break a parameter's range.
  constexpr int failed = 1, badCommandLine = 2;
  // Without an -o of its own, a case writes out.wav.
  const struct {
    const char *what;
    std::vector<std::string> arguments;
    int status;
    // A part of the expected error text, not all of it, so wording around it may change.
    const char *message;
  } cases[] = {
    {"missing MIDI file", {file("nothere.mid")}, failed, "no MIDI file"},
    {"truncated MIDI file", {file("truncated.mid")}, failed, "only 28 remain"},
    {"wrong chunk length", {file("badlength.mid")}, failed, "claims 50 bytes"},
    {"absurd tempo", {file("fast.mid")}, failed, "absurd tempo"},
    {"too many events", {file("dense.mid")}, failed, "more than 4194304 events"},
    {"unknown parameter",
     {song, "--set", "levle=1"},
     badCommandLine,
     "unknown parameter 'levle'; closest: level"},
    {"value not a number", {song, "--set", "level=loud"}, badCommandLine, "is not a number"},
    {"value out of range", {song, "--set", "level=3"}, badCommandLine, "outside its range [0, 2]"},
    {"integer not an integer", {song, "--set", "steps=2.5"}, badCommandLine, "is not an integer"},
    {"integer out of range",
     {song, "--set", "steps=5"},
     badCommandLine,
     "outside its range [0, 4]"},
    {"set without value", {song, "--set", "level"}, badCommandLine, "NAME=VALUE"},
    {"missing preset", {song, "--preset", file("nothere.vstpreset")}, failed, "no preset file"},
    {"wrong-sized state",
     {song, "--preset", file("short.state")},
     failed,
     "neither a VST 3 preset nor a 12-byte state"},
    {"damaged preset",
     {song, "--preset", file("garbage.vstpreset")},
     failed,
     "damaged VST 3 preset"},
    {"not a module", {song, "--plugin", KELMORA_NOT_A_MODULE}, failed, "is not a VST 3 module"},
    {"missing bundle", {song, "--plugin", file("Nothing.vst3")}, failed, "no module library"},
    {"bad block size", {song, "--block-size", "0"}, badCommandLine, "--block-size wants"},
    {"bad sample rate", {song, "--sample-rate", "fast"}, badCommandLine, "--sample-rate wants"},
    {"fractional sample rate",
     {song, "--sample-rate", "44.1001k"},
     badCommandLine,
     "--sample-rate wants"},
    {"bad tail", {song, "--tail", "-1"}, badCommandLine, "--tail wants"},
    {"bad length", {song, "--length", "1e6"}, badCommandLine, "--length wants"},
    {"bad format", {song, "--format", "mp3"}, badCommandLine, "--format wants"},
    {"unknown extension",
     {song, "-o", file("out.mp3")},
     badCommandLine,
     "cannot tell the file type"},
    {"float FLAC",
     {song, "--format", "float", "-o", file("out.flac")},
     badCommandLine,
     "FLAC holds no"},
    {"Ogg with a format",
     {song, "--format", "pcm16", "-o", file("out.ogg")},
     badCommandLine,
     "Ogg Vorbis has no sample format"},
    {"unknown option", {song, "--loud"}, badCommandLine, "unknown option '--loud'"},
    {"two inputs", {song, "--demo"}, badCommandLine, "not both"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The test bundle is named first. The two cases about modules give a second --plugin after it,
    // and their expected messages depend on the later one winning.
    std::vector<std::string> arguments = {"--plugin", plugin};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    if (std::find(arguments.begin(), arguments.end(), "-o") == arguments.end())
      arguments.insert(arguments.end(), {"-o", file("out.wav")});
    const RunResult run = runRender(arguments);
    EXPECT_EQ(run.exitCode, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Exactly one line break: a warning, a usage text or a progress line next to the error would
    // fail the test.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // The listing is compared as a whole and in sorted order, so a partial out.wav or a temporary
  // file left by one of the cases shows up here. It has to come before the part below, which adds
  // a folder.
  EXPECT_EQ(listFolder(folder),
            (std::vector<std::string>{"badlength.mid", "dense.mid", "fast.mid", "garbage.vstpreset",
                                      "short.state", "three.mid", "truncated.mid"}))
    << "nothing written, nothing left behind";
  // Outputs that cannot be written (the tests may run as root, so a missing
  // folder stands for an unwritable one).
  fs::create_directory(file("folder.wav"));
  for (const std::string &output : {file("missing/out.wav"), file("folder.wav")}) {
    SCOPED_TRACE(output);
    const RunResult run = runRender({"--plugin", plugin, song, "-o", output});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("cannot write '" + output + "'"), std::string::npos) << run.err;
  }
  // The folder that bears the output's name must stay in place and get nothing put into it.
  EXPECT_TRUE(fs::is_empty(file("folder.wav")));
  // No temporary files were left behind.
  for (const auto &name : listFolder(folder))
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
}

TEST_F(RenderTestModule, RefusesAModuleThatIsNotKelmora)
{
  // The test module renamed: a working VST 3 module, but another instrument.
  const RunResult run =
    runRender({"--plugin", KELMORA_TEST_BUNDLE, "--demo", "-o", file("out.wav")},
              "KELMORA_TEST_MODULE_NAME=Other");
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("is not a Kelmora module"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(file("out.wav")));
}

// Listing works with neither a MIDI file nor an output name. The ranges printed here are the same
// ones that the error messages for --set quote.
TEST_F(RenderTestModule, ListsParameters)
{
  const RunResult run = runRender({"--plugin", KELMORA_TEST_BUNDLE, "--list-params"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("id"), std::string::npos);
  EXPECT_NE(run.out.find("level"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("0 .. 2"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("0 .. 4 (integer)"), std::string::npos) << run.out;
}

// Runs a shell command line and gives its exit status.
int shell(const std::string &command)
{
  const int status = std::system(command.c_str());
  // A command killed by a signal gives 128 plus the signal's number, as a shell reports it, so
  // both kinds of ending fit into one number.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string renderCommand()
{
  // The paths are in single quotes so that spaces in them survive the shell. A caller that wraps
  // the result in quotes again must use double ones.
  return std::string("'") + KELMORA_RENDER + "' --plugin '" + KELMORA_TEST_BUNDLE + "'";
}

TEST_F(RenderTestModule, OutputNamesChooseTheTypeAndNeverOverwriteTheInput)
{
  const auto song = midi("three.mid", threeNotes());
  fs::create_directory(file("folder"));
  const auto original = readFile(song);
  // The cases cover an upper-case extension, a missing one, the input itself as output and
  // standard output. The last succeeds and yet leaves nothing on disk, so its type is 0 although
  // its exit code is 0.
  const struct {
    std::string output;
    std::vector<std::string> extra;
    int exitCode;
    int type; // libsndfile's major type of what is on disk under the name; 0 for nothing new
  } cases[] = {
    {"out.wav", {}, 0, SF_FORMAT_WAV},
    {"OUT.WAV", {}, 0, SF_FORMAT_WAV},
    {"out.flac", {}, 0, SF_FORMAT_FLAC},
    {"out.flac", {"--format", "float"}, 2, 0},
    {"out.ogg", {}, 0, SF_FORMAT_OGG},
    {"out.mp3", {}, 2, 0},
    {"out", {}, 2, 0},
    {"three.mid", {}, 2, 0},
    {"folder", {}, 2, 0},
    {"-", {}, 0, 0},
  };
  for (const auto &c : cases) {
    // Where extra isn't empty it holds an option and its value, so index 1 is the format's name.
    SCOPED_TRACE(c.output + (c.extra.empty() ? "" : " " + c.extra[1]));
    std::vector<std::string> arguments = {"--plugin", KELMORA_TEST_BUNDLE,
                                          song,       "--tail",
                                          "0",        "-q",
                                          "-o",       c.output == "-" ? "-" : file(c.output)};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const RunResult run = runRender(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // Starts from what the test put there and gains the output only when a file is expected, so a
    // refused case must leave the folder as it was.
    std::vector<std::string> expected = {"folder", "three.mid"};
    if (c.type != 0) {
      expected.push_back(c.output);
      Audio audio;
      ASSERT_TRUE(readWav(file(c.output), audio));
      EXPECT_EQ(audio.format & SF_FORMAT_TYPEMASK, c.type);
      // The frame count must be exact in all three file types, also in Ogg Vorbis, whose sample
      // values are lossy.
      EXPECT_EQ(audio.left.size(), size_t(1.5 * 48000 + 1));
    } else if (c.exitCode != 0) {
      EXPECT_NE(run.err.find("error: "), std::string::npos);
    }
    // The listing is compared in byte order, where OUT.WAV comes before folder and three.mid but
    // out.wav comes between them.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listFolder(folder), expected);
    EXPECT_EQ(readFile(song), original) << "the input is never touched";
    // Removed so that the next case starts from the two original entries and writes to a name that
    // doesn't exist.
    if (c.type != 0) fs::remove(file(c.output));
  }
  EXPECT_TRUE(fs::is_empty(file("folder")));
  const RunResult unknown =
    runRender({"--plugin", KELMORA_TEST_BUNDLE, song, "-o", file("out.mp3")});
  EXPECT_NE(unknown.err.find(".wav, .flac, .ogg"), std::string::npos) << unknown.err;
}

TEST_F(RenderTestModule, NoOutputReplacesAnInputOrAnotherOutput)
{
  // Every kind of input at once; the style file is read when the editor is drawn.
  const auto song = midi("in.mid", threeNotes());
  // Only the signature of a preset, which would fail with status 1 if it were loaded. The status
  // of 2 expected below therefore also shows that names are compared before the inputs' contents
  // are judged.
  writeFile(file("in.vstpreset"), {'V', 'S', 'T', '3'});
  writeFile(file("in.txt"), {'0', ' ', 'l', 'e', 'v', 'e', 'l', ' ', '1', '\n'});
  fs::create_directories(file("config/VornapPlugins/style"));
  const std::string style = file("config/VornapPlugins/style/style.json");
  writeFile(style, {'{', '}'});
  // Points the renderer's configuration folder into the test folder, so that the style file is one
  // the test owns.
  const std::string environment = "XDG_CONFIG_HOME=" + file("config");
  const std::vector<std::pair<std::string, std::string>> reads = {
    {"the MIDI file", song},
    {"--preset", file("in.vstpreset")},
    {"--automation", file("in.txt")},
    {"the editor's style file", style}};
  const std::vector<std::string> before = listFolder(folder);
  for (const char *write : {"-o", "--save-preset", "--editor-png"}) {
    for (const auto &[reading, input] : reads) {
      SCOPED_TRACE(std::string(write) + " onto " + reading);
      // All three outputs are given with harmless names and then one of them is aimed at an input,
      // so a run has a single conflict. Three outputs and four inputs make twelve runs.
      std::map<std::string, std::string> outputs = {{"-o", file("out.wav")},
                                                    {"--save-preset", file("out.vstpreset")},
                                                    {"--editor-png", file("out.png")}};
      outputs[write] = input;
      std::vector<std::string> arguments = {"--plugin",    KELMORA_TEST_BUNDLE,  song,
                                            "--preset",    file("in.vstpreset"), "--automation",
                                            file("in.txt")};
      for (const auto &[option, path] : outputs) arguments.insert(arguments.end(), {option, path});
      const auto original = readFile(input);
      const RunResult run = runRender(arguments, environment);
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_NE(run.err.find(std::string(write) + " '" + input + "' would overwrite " + reading +
                             " '" + input + "'"),
                std::string::npos)
        << run.err;
      EXPECT_EQ(readFile(input), original);
      EXPECT_EQ(listFolder(folder), before) << "nothing is written";
    }
  }
  // Two outputs onto one file, spelled apart; audio appended to the song.
  const RunResult twice = runRender({"--plugin", KELMORA_TEST_BUNDLE, song, "-o", file("same.wav"),
                                     "--save-preset", folder + "/./same.wav"});
  // Nothing named same.wav exists at this point, so the two spellings have to be recognised as one
  // file without looking at a file on disk.
  EXPECT_EQ(twice.exitCode, 2);
  EXPECT_NE(twice.err.find("name the same file"), std::string::npos) << twice.err;
  // The shell opens the song for appending, which doesn't empty it, and the renderer sees only an
  // open standard output without a name. It must find out that this is its own input, or the audio
  // would be added to the song while the final comparison expects it unchanged.
  EXPECT_EQ(
    shell(renderCommand() + " '" + song + "' -o - >>'" + song + "' 2>'" + file("err.txt") + "'"),
    2);
  EXPECT_NE(textOf(file("err.txt")).find("-o (standard output) would overwrite the MIDI file"),
            std::string::npos);
  EXPECT_EQ(readFile(song), threeNotes());
}

TEST_F(RenderTestModule, StandardOutputStreamsWavThroughAPipe)
{
  const auto song = midi("three.mid", threeNotes());
  const Audio reference = renderTest({song, "--tail", "0"}, "reference.wav");
  for (const char *format : {"float", "pcm16"}) {
    SCOPED_TRACE(format);
    // With cat in between, standard output is a pipe, in which the writer can't go back to fill in
    // sizes in the header. Standard error goes to a file of its own so that the summary can't mix
    // with the audio.
    const std::string command = renderCommand() + " '" + song + "' --tail 0 --format " + format +
                                " -o - 2>'" + file("summary.txt") + "' | cat >'" +
                                file("piped.wav") + "'";
    // A pipeline's status is that of its last command, here cat. A failing renderer therefore
    // shows up in the checks of the piped file and not in this one.
    ASSERT_EQ(shell(command), 0);
    Audio piped;
    ASSERT_TRUE(readWav(file("piped.wav"), piped));
    ASSERT_EQ(piped.left.size(), reference.left.size());
    // The 16-bit stream is rounded and clipped, so it is compared with the clamped reference and a
    // tolerance of two steps. The float stream must match exactly.
    const bool integer = std::string(format) == "pcm16";
    for (size_t i = 0; i < piped.left.size(); ++i)
      ASSERT_NEAR(piped.left[i],
                  integer ? std::clamp(reference.left[i], -1.0f, 1.0f) : reference.left[i],
                  integer ? 2.0f / 32767 : 0.0f)
        << i;
    const auto summary = readFile(file("summary.txt"));
    EXPECT_NE(std::string(summary.begin(), summary.end()).find("-: 1.500 s at 48000 Hz"),
              std::string::npos)
      << "the summary goes to standard error";
  }
}

TEST_F(RenderTestModule, StandardOutputRefusesATerminal)
{
  // script(1) gives the renderer a terminal for its output.
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) here";
  const std::string command = renderCommand() + " '" + midi("three.mid", threeNotes()) + "' -o -";
  const std::string log = file("terminal.txt");
  // Double quotes go around the command because it holds single-quoted paths. The -e option passes
  // on the renderer's exit status, and the expected 2 is that of a wrong command line.
  EXPECT_EQ(shell("script -qec \"" + command + "\" '" + log + "' >/dev/null 2>&1"), 2);
  EXPECT_NE(textOf(log).find("which is a terminal"), std::string::npos) << textOf(log);
  // RIFF is how a WAV file starts, so its absence shows that not even a header was sent.
  EXPECT_EQ(textOf(log).find("RIFF"), std::string::npos) << "no audio on the terminal";
}

TEST_F(RenderTestModule, TwoRendersAreByteIdentical)
{
  const auto song = midi("three.mid", threeNotes());
  for (const char *name : {"a.wav", "a.flac"}) {
    SCOPED_TRACE(name);
    // The digit goes before the whole name, giving 1a.wav and 2a.wav, so the extension still
    // chooses the file type.
    renderTest({song, "--tail", "0.2"}, std::string("1") + name);
    renderTest({song, "--tail", "0.2"}, std::string("2") + name);
    // Compares the raw files, headers included, and not just the decoded samples. The size check
    // guards against two nearly empty files passing as equal.
    const auto first = readFile(file(std::string("1") + name));
    ASSERT_GT(first.size(), 1000u);
    EXPECT_EQ(first, readFile(file(std::string("2") + name)));
  }
}

TEST_F(RenderTestModule, LinksDevicesAndFifosAreWrittenThroughNotReplaced)
{
  const auto song = midi("three.mid", threeNotes());
  // A link to an existing file and a dangling one: the files they name get
  // the audio, and the links stay links.
  writeFile(file("target.wav"), {1, 2, 3});
  // The relative target is resolved from the link's own folder, not from the working directory of
  // the renderer. The second link has an absolute target that doesn't exist yet.
  fs::create_symlink("target.wav", file("link.wav"));
  fs::create_symlink(file("new.wav"), file("dangling.wav"));
  for (const char *link : {"link.wav", "dangling.wav"}) {
    SCOPED_TRACE(link);
    renderTest({song, "--tail", "0"}, link);
    // Writing a temporary file and renaming it onto this name would put a regular file in the
    // link's place, so the link has to be followed first.
    EXPECT_TRUE(fs::is_symlink(file(link)));
  }
  Audio audio;
  EXPECT_TRUE(readWav(file("target.wav"), audio));
  EXPECT_TRUE(readWav(file("new.wav"), audio));

  // A FIFO with a reader on the other end gets a WAV stream.
  ASSERT_EQ(mkfifo(file("fifo.wav").c_str(), 0600), 0);
  // Opening a FIFO for writing waits for a reader, so cat is started in the background first. The
  // renderer's status is saved before wait, which would replace it, and the wait makes sure that
  // copy.wav is complete before the test reads it.
  const std::string command = "cat '" + file("fifo.wav") + "' >'" + file("copy.wav") + "' & " +
                              renderCommand() + " '" + song + "' --tail 0 -q -o '" +
                              file("fifo.wav") + "'; status=$?; wait; exit $status";
  ASSERT_EQ(shell(command), 0);
  EXPECT_TRUE(fs::is_fifo(file("fifo.wav")));
  ASSERT_TRUE(readWav(file("copy.wav"), audio));
  EXPECT_EQ(audio.left.size(), size_t(1.5 * 48000 + 1));

  // A device stays the device.
  const RunResult run = runRender({"--plugin", KELMORA_TEST_BUNDLE, song, "-q", "-o", "/dev/null"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // If the renderer replaced its output by renaming, a run with enough rights would turn the
  // device into a regular file.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  for (const auto &name : listFolder(folder))
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
}

TEST_F(RenderTestModule, AutomationMovesParametersFromTheirExactFrames)
{
  // A note held from 0 to 2 s; the test module's held level is
  // 0.25 x level x steps, from the start of each block.
  const Bytes held =
    concat({header(0, 1, ticksPerQuarter),
            track(concat({event(0, {0x90, 60, 100}), event(1920, {0x80, 60, 0}), endOfTrack()}))});
  const auto song = midi("held.mid", held);
  const std::string text = "# a ramp of level, then a step\n"
                           "0.5 level 0\n"
                           "\n"
                           "1.5s level 2   # seconds\n"
                           "2b steps 4     # beat 2 at 120 BPM: 1 s\n";
  // The ramp runs from level 0 at frame 24000 to 2 at frame 72000, so level rises by 2 per second.
  // The steps jump from their default of 2 to 4 at frame 48000, in the middle of the ramp.
  writeFile(file("ramp.txt"), std::vector<unsigned char>(text.begin(), text.end()));
  // The module takes its level at the start of a block, and frame 24000 is a multiple of neither
  // size. The change can only be heard there if the renderer begins a new block at that frame.
  for (const char *blockSize : {"512", "4096"}) {
    SCOPED_TRACE(blockSize);
    const Audio audio =
      renderTest({song, "--tail", "0", "--block-size", blockSize, "--automation", file("ramp.txt")},
                 std::string(blockSize) + ".wav");
    // Fatal, because the checks below index frames up to 90000.
    ASSERT_GE(audio.left.size(), size_t(96000));
    auto level = [](double plainLevel, double steps) { return float(0.25 * plainLevel * steps); };
    EXPECT_FLOAT_EQ(audio.left[23999], level(1, 2)) << "the default until the first keyframe";
    EXPECT_FLOAT_EQ(audio.left[24000], level(0, 2));
    EXPECT_FLOAT_EQ(audio.left[24063], level(0, 2));
    EXPECT_FLOAT_EQ(audio.left[24064], level(2.0 * 64 / 48000, 2)) << "a point every 64 frames";
    // The points lie 64 frames apart from frame 24000 on. Frame 47999 is 23999 frames into the
    // ramp, past the point at 374 x 64 = 23936, and still has that point's value. One frame later
    // the next point, at 375 x 64 = 24000, gives level 1, and with 4 steps the output is 0.25 x 1
    // x 4 = 1.
    EXPECT_FLOAT_EQ(audio.left[47999], level(2.0 * 23936 / 48000, 2));
    EXPECT_FLOAT_EQ(audio.left[48000], level(2.0 * 24000 / 48000, 4)) << "the step at beat 2";
    EXPECT_FLOAT_EQ(audio.left[72000], level(2, 4));
    EXPECT_FLOAT_EQ(audio.left[90000], level(2, 4)) << "the last keyframe holds";
  }
}

TEST_F(RenderTestModule, AutomationErrorsNameTheLine)
{
  const auto song = midi("three.mid", threeNotes());
  // The limit of 11.5 s is the song's 1.5 s plus the default tail of 10 s. At 48 kHz 2e14 s would
  // be 9.6e18 frames, more than a signed 64-bit integer holds, so the limit must be checked before
  // a conversion to frames. The last case goes back to time 0 for steps without complaint: times
  // must ascend per parameter, not over the whole file.
  const struct {
    const char *text;
    const char *message;
  } cases[] = {
    {"0 level 1\n1 levle 1\n", "line 2: unknown parameter 'levle'; closest: level"},
    {"0 level\n", "line 1: wants TIME NAME VALUE"},
    {"# fine\nsoon level 1\n", "line 2: time 'soon' is not seconds"},
    {"1ms level 1\n", "line 1: time '1ms'"},
    {"-1 level 1\n", "line 1: time '-1' is before the start"},
    {"0 level 3\n", "line 1: value 3 of level is outside its range [0, 2]"},
    {"0 steps 2.5\n", "line 1: value '2.5' of steps is not an integer"},
    {"0 level 1 2\n", "line 1: unexpected '2'"},
    // The song lasts 1.5 s, the tail at most 10 s.
    {"0 level 0\n1e7 level 2\n",
     "line 2: time '1e7' (10000000 s) is past the end of the render at 11.5 s;"},
    {"0 level 0\n2e14 level 2\n",
     "line 2: time '2e14' (2e+14 s) is past the end"}, // past int64 frames
    {"1e300b steps 1\n", "line 1: time '1e300b' (5e+299 s) is past the end"},
    {"1 level 1\n0 steps 1\n0.5 level 0\n",
     "line 3: time '0.5' comes before line 1's level at 1 s"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    writeFile(file("bad.txt"), std::vector<unsigned char>(c.text, c.text + std::strlen(c.text)));
    const RunResult run = runRender({"--plugin", KELMORA_TEST_BUNDLE, song, "--automation",
                                     file("bad.txt"), "-o", file("out.wav")});
    // Mistakes inside the automation file count as bad input and give 1, while the same unknown
    // name or value in --set gives 2.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("automation '" + file("bad.txt") + "', " + c.message), std::string::npos)
      << run.err;
    EXPECT_FALSE(fs::exists(file("out.wav")));
  }
  const RunResult missing = runRender({"--plugin", KELMORA_TEST_BUNDLE, song, "--automation",
                                       file("none.txt"), "-o", file("out.wav")});
  EXPECT_NE(missing.err.find("no automation file"), std::string::npos) << missing.err;
}

TEST_F(RenderTestModule, KeyframesReachIntoTheTailOrTheLengthWithoutStretchingTheSong)
{
  // The output falls silent at the last note-off, 1.5 s, the song's end.
  const auto song = midi("three.mid", threeNotes());
  const std::string text = "0 level 1\n1.6 level 2\n2.5 steps 4\n";
  writeFile(file("late.txt"), std::vector<unsigned char>(text.begin(), text.end()));
  const RunResult refused = runRender({"--plugin", KELMORA_TEST_BUNDLE, song, "--tail", "0.9",
                                       "--automation", file("late.txt"), "-o", file("out.wav")});
  // The limit is 1.5 s of song plus 0.9 s of tail, so the keyframe at 2.5 s is refused and the
  // line it stands on is named.
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("line 3: time '2.5' (2.5 s) is past the end of the render at 2.4 s"),
            std::string::npos)
    << refused.err;
  // A tail of 1.5 s moves the limit to 3 s and the keyframe is accepted. The render still stops
  // after half a second of silence, at about 2 s, so this keyframe is never reached.
  const Audio tail =
    renderTest({song, "--tail", "1.5", "--automation", file("late.txt")}, "tail.wav");
  EXPECT_EQ(tail.left.size(), size_t(1.5 * 48000 + 1 + 0.5 * 48000))
    << "the tail ends as without keyframes";
  const Audio length =
    renderTest({song, "--length", "3", "--automation", file("late.txt")}, "length.wav");
  // A given length is exact: 144000 frames, with no extra frame for the last event and no early
  // stop at silence.
  EXPECT_EQ(length.left.size(), size_t(3 * 48000));
  const RunResult both = runRender(
    {"--plugin", KELMORA_TEST_BUNDLE, song, "--tail", "1", "--length", "3", "-o", file("out.wav")});
  EXPECT_EQ(both.exitCode, 2);
  EXPECT_NE(both.err.find("give --tail or --length, not both"), std::string::npos) << both.err;
}

TEST_F(RenderTestModule, TheLengthCutsTheSongOrPadsItWithSilence)
{
  const auto song = midi("three.mid", threeNotes());
  const RunResult cut =
    runRender({"--plugin", KELMORA_TEST_BUNDLE, song, "--length", "1.2", "-o", file("cut.wav")});
  ASSERT_EQ(cut.exitCode, 0) << cut.err;
  // At 1.2 s the third note, held from 1 s to 1.5 s, is still at 0.5, and 20 x log10(0.5) is -6.02
  // dB.
  EXPECT_NE(cut.err.find("warning: the length cut the sound at -6.0 dBFS"), std::string::npos)
    << cut.err;
  Audio audio;
  ASSERT_TRUE(readWav(file("cut.wav"), audio));
  ASSERT_EQ(audio.left.size(), size_t(1.2 * 48000));
  EXPECT_EQ(audio.left.back(), 0.0f) << "faded out";
  const Audio padded = renderTest({song, "--length", "4.5"}, "padded.wav");
  ASSERT_EQ(padded.left.size(), size_t(4.5 * 48000));
  // The song is over at 1.5 s and a render with a tail would end at about 2 s, so everything from
  // 2 s to 4.5 s is padding that must be exactly zero.
  EXPECT_TRUE(std::all_of(padded.left.begin() + 2 * 48000, padded.left.end(),
                          [](float x) { return x == 0.0f; }));
}

TEST_F(RenderTestModule, InputsMustBeRegularFilesOfBoundedSize)
{
  const auto song = midi("three.mid", threeNotes());
  // This FIFO gets no writer, so opening it for reading in the ordinary way would wait forever.
  ASSERT_EQ(mkfifo(file("fifo").c_str(), 0600), 0);
  fs::create_directory(file("folder"));
  // Sparse: one byte over the limit, taking no room on disk.
  fs::resize_file((std::ofstream(file("big.txt")), file("big.txt")), (16 << 20) + 1);
  // Reading /dev/zero has no end, so what kind of file it is must be settled before its contents
  // are read. The size case is (16 << 20) + 1 = 16777217 bytes, one above the limit. The MIDI
  // input is held to the same rule for a FIFO.
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
    {{song, "--automation", "/dev/zero"}, "automation file '/dev/zero' is a device, not a file"},
    // Refused without waiting for a writer.
    {{song, "--automation", file("fifo")},
     "automation file '" + file("fifo") + "' is a FIFO, not a file"},
    {{song, "--automation", file("folder")}, "is a folder, not a file"},
    {{song, "--automation", file("big.txt")},
     "has 16777217 bytes, more than the limit of 16777216"},
    {{file("fifo")}, "MIDI file '" + file("fifo") + "' is a FIFO, not a file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> arguments = {"--plugin", KELMORA_TEST_BUNDLE};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.insert(arguments.end(), {"-o", file("out.wav")});
    const RunResult run = runRender(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(file("out.wav")));
  }
}

TEST_F(RenderTestModule, TheTailLimitFadesOutWhatItCutsAndSaysSo)
{
  const auto song = midi("three.mid", threeNotes());
  // The last note still holds 0.5 at the song's end (1.5 s) with no tail.
  const RunResult run =
    runRender({"--plugin", KELMORA_TEST_BUNDLE, song, "--tail", "0", "-o", file("cut.wav")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("warning: the tail limit cut the sound at -6.0 dBFS"), std::string::npos)
    << run.err;
  Audio audio;
  ASSERT_TRUE(readWav(file("cut.wav"), audio));
  const size_t frames = audio.left.size(), fade = 480; // 10 ms
  ASSERT_EQ(frames, size_t(1.5 * 48000 + 1));
  // The fade covers the last 480 frames and this frame lies just before it. Counted from the end,
  // frame k has the gain (k - 1) / 480: the last one is 0 and the first of the fade 479/480, so
  // the start of the fade makes no audible step.
  EXPECT_FLOAT_EQ(audio.left[frames - fade - 2], 0.5f);
  // The last frame also carries the note-off mark on the right only.
  for (size_t k = 1; k <= fade; ++k)
    ASSERT_FLOAT_EQ(audio.left[frames - k], 0.5f * float(double(k - 1) / double(fade))) << k;

  // Output that falls silent before the limit is neither faded nor reported,
  // but a peak above full scale is.
  const RunResult quiet =
    runRender({"--plugin", KELMORA_TEST_BUNDLE, song, "--tail", "2", "-o", file("rang.wav")});
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.err.find("tail limit"), std::string::npos) << quiet.err;
  // No format is given, so the file is float and holds the peak unchanged. The message is
  // therefore a warning about the level and not a count of clipped samples.
  const RunResult loud = runRender({"--plugin", KELMORA_TEST_BUNDLE, song, "--set", "level=2",
                                    "--set", "steps=4", "-o", file("loud.wav")});
  EXPECT_NE(loud.err.find("warning: the output peaks at +8.90 dBFS, above full scale"),
            std::string::npos)
    << loud.err;
}

// The renderer as its own process, every signal at its default (whatever
// the test runner ignores), standard error into a file and standard output
// into outFd (or /dev/null); fileSizeLimit in bytes.
pid_t startRender(const std::vector<std::string> &arguments, const std::string &errFile,
                  int outFd = -1, rlim_t fileSizeLimit = RLIM_INFINITY)
{
  // The strings own the text and argv only points into them, so words must not grow or go away
  // until the exec. Both are built before the fork, which leaves the child little more to do than
  // system calls.
  std::vector<std::string> words = {KELMORA_RENDER};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (auto &word : words) argv.push_back(word.data());
  // The exec call finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  const pid_t pid = fork();
  // The parent leaves here with the child's id, or with -1 if the fork failed, so callers should
  // check that it is positive before they send it a signal. What follows runs in the child.
  if (pid != 0) return pid;
  // A signal that is ignored stays ignored across an exec, so without this the renderer could
  // inherit the test runner's settings. For the few signals that can't be changed the call just
  // fails.
  for (int signal = 1; signal < NSIG; ++signal) std::signal(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  // The mask of blocked signals is inherited across an exec as well, and a blocked signal would
  // not end the render.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit limit{fileSizeLimit, fileSizeLimit};
  // The limit outlives the exec. A write beyond it raises SIGXFSZ, which is how a test stands in
  // for a disk quota without filling a disk.
  setrlimit(RLIMIT_FSIZE, &limit);
  // O_TRUNC empties the file, so a name used for several runs holds only the messages of the
  // latest one.
  const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(err, STDERR_FILENO);
  dup2(outFd >= 0 ? outFd : open("/dev/null", O_WRONLY), STDOUT_FILENO);
  execv(argv[0], argv.data());
  // Reached only when the exec failed. _exit skips the exit handlers and buffered output that the
  // child copied from the test runner, and 127 is the status a shell gives for a command it can't
  // run.
  _exit(127);
}

// The exit status, or 1000 + the signal when one killed the process.
int waitFor(pid_t pid)
{
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // The offset of 1000 keeps a process killed by a signal apart from one that exits with 128 plus
  // its number by itself. For SIGTERM, 15, the first gives 1015 and the second 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

bool holdsTemporaryFile(const std::string &folder)
{
  for (const auto &name : listFolder(folder))
    if (name.find(".tmp-") != std::string::npos) return true;
  return false;
}

TEST_F(RenderTestModule, EveryTerminatingSignalRemovesTheTemporaryFileAndGivesItsExitStatus)
{
  // Three hours of song: far longer than the test waits.
  const auto song = midi("long.mid", noNotes(3 * 3600 * 2 * ticksPerQuarter));
  // The messages go to a folder of their own, so that the listing of the render's folder can be
  // compared with the song alone.
  const std::string logs = makeTemporaryFolder(), errors = logs + "/err.txt";
  // SIGPIPE has no name here because it must end the render without a message: a reader that
  // closes a pipe early is normal.
  const struct {
    int signal;
    const char *name;
  } cases[] = {{SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},       {SIGQUIT, "SIGQUIT"},
               {SIGPIPE, nullptr},   {SIGALRM, "SIGALRM"},     {SIGTERM, "SIGTERM"},
               {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"},     {SIGXCPU, "SIGXCPU"},
               {SIGXFSZ, "SIGXFSZ"}, {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.signal);
    const pid_t pid =
      startRender({"--plugin", KELMORA_TEST_BUNDLE, song, "-q", "-o", file("long.wav")}, errors);
    ASSERT_GT(pid, 0);
    // Polls every 10 ms for up to 30 s until the temporary file exists. A signal sent earlier
    // could end the process before there was anything to clean up, and the test would prove
    // nothing.
    for (int wait = 0; wait < 3000 && !holdsTemporaryFile(folder); ++wait) usleep(10000);
    EXPECT_TRUE(holdsTemporaryFile(folder)) << "the render writes its temporary file";
    kill(pid, c.signal);
    // The renderer has to catch the signal, clean up and exit by itself. If the signal killed it,
    // the result would be 1000 plus the number.
    EXPECT_EQ(waitFor(pid), 128 + c.signal);
    EXPECT_EQ(listFolder(folder), std::vector<std::string>{"long.mid"}) << "nothing is left behind";
    EXPECT_EQ(textOf(errors),
              c.name ? std::string("kelmora-render: interrupted (") + c.name + ")\n" : "");
  }
  fs::remove_all(logs);
}

TEST_F(RenderTestModule, AClosedPipeAFullDiskQuotaAndABlockedFifoEndTheRenderCleanly)
{
  const auto song = midi("long.mid", noNotes(3 * 3600 * 2 * ticksPerQuarter));
  const std::string errors = file("err.txt");
  // A reader that takes 100 bytes and goes, as head -c 100 does: quietly.
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0); // the renderer holds no read end
  pid_t pid = startRender({"--plugin", KELMORA_TEST_BUNDLE, song, "-o", "-"}, errors, ends[1]);
  // With the parent's copy of the write end still open, a renderer that ended early would leave
  // the read below waiting, since end of file comes only when the last writer is gone.
  close(ends[1]);
  char bytes[100];
  size_t taken = 0;
  // A read from a pipe may give fewer bytes than asked for, so it is repeated until 100 have come.
  // The loop ends at end of file or an error, and max keeps the -1 of an error from being
  // subtracted from the count.
  for (ssize_t got = 1; got > 0 && taken < sizeof(bytes);
       taken += size_t(std::max<ssize_t>(got, 0)))
    got = read(ends[0], bytes + taken, sizeof(bytes) - taken);
  EXPECT_EQ(taken, sizeof(bytes));
  // This closes the only read end, so the renderer's next write to the pipe raises SIGPIPE.
  close(ends[0]);
  EXPECT_EQ(waitFor(pid), 128 + SIGPIPE);
  EXPECT_EQ(textOf(errors), "");

  // A file size limit of 64 KB, far below the song's.
  pid = startRender({"--plugin", KELMORA_TEST_BUNDLE, song, "-q", "-o", file("long.wav")}, errors,
                    -1, 65536);
  // At 8 bytes per stereo float frame, 65536 bytes hold less than 8192 frames, or 0.17 s, so the
  // limit is hit almost at once.
  EXPECT_EQ(waitFor(pid), 128 + SIGXFSZ);
  EXPECT_EQ(textOf(errors), "kelmora-render: interrupted (SIGXFSZ)\n");

  // A FIFO no one reads: opening it waits, and a signal still ends the wait.
  ASSERT_EQ(mkfifo(file("fifo.wav").c_str(), 0600), 0);
  pid = startRender({"--plugin", KELMORA_TEST_BUNDLE, song, "-q", "-o", file("fifo.wav")}, errors);
  // A FIFO is written directly and has no temporary file to wait for, so a fixed pause gives the
  // renderer time to reach the open.
  usleep(200000);
  kill(pid, SIGTERM);
  EXPECT_EQ(waitFor(pid), 128 + SIGTERM);
  fs::remove(file("fifo.wav"));
  // Unlike in the signal test, the messages lie in the render's own folder here, so this file has
  // to go before the listing is compared.
  fs::remove(errors);
  EXPECT_EQ(listFolder(folder), std::vector<std::string>{"long.mid"});
}

TEST_F(RenderTestModule, VersionAndQuiet)
{
  const RunResult version = runRender({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // Searching backwards from position 0 can only match at the start, so this tests that the output
  // begins with the program's name.
  EXPECT_EQ(version.out.rfind("kelmora-render ", 0), 0u) << version.out;
  const RunResult quiet =
    runRender({"--plugin", KELMORA_TEST_BUNDLE, midi("three.mid", threeNotes()), "--tail", "1",
               "-q", "-o", file("out.wav")});
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err.find("render speed"), std::string::npos) << quiet.err;
}

// These tests pass no --plugin, so the renderer picks the module by itself. The checks rely on
// exact silence, exact repetition and wide limits instead of fixed sample values.
class RenderKelmora : public Render {
protected:
  void SetUp() override
  {
#ifndef KELMORA_HAVE_BUNDLE
    // The macro returns from SetUp and googletest then leaves out the test body, so the tests are
    // reported as skipped when the macro is undefined.
    GTEST_SKIP() << "the build has no Kelmora bundle target";
#endif
    Render::SetUp();
  }
};

TEST_F(RenderKelmora, NoNotesGiveSilenceAndANoteGivesSound)
{
  const Audio silent =
    render({midi("none.mid", noNotes(ticksPerQuarter)), "--tail", "0.5"}, "silent.wav");
  EXPECT_GT(silent.left.size(), 0u);
  EXPECT_EQ(peakOf(silent), 0.0);

  // One note at 0.25 s, and the same note at 0.5 s: the second render is the
  // first one 12000 frames later, so the note starts at its exact frame.
  auto oneNoteAt = [&](uint32_t ticks) {
    return concat(
      {header(0, 1, ticksPerQuarter),
       track(concat({event(ticks, {0x90, 60, 100}), event(240, {0x80, 60, 0}), endOfTrack()}))});
  };
  const Audio early = render({midi("early.mid", oneNoteAt(240)), "--tail", "0.5"}, "early.wav");
  const Audio late = render({midi("late.mid", oneNoteAt(480)), "--tail", "0.5"}, "late.wav");
  const double peak = peakOf(early);
  // The lower bound is what makes the comparisons below meaningful, since two silent renders would
  // match as well.
  EXPECT_GT(peak, 1e-3);
  EXPECT_LT(peak, 4.0); // below +12 dBFS
  for (size_t i = 0; i < early.left.size(); ++i)
    ASSERT_TRUE(std::isfinite(early.left[i]) && std::isfinite(early.right[i])) << i;

  // With a threshold of 0 this finds the first frame that isn't exactly zero. Any sound before
  // frame 12000, however faint, would fail.
  const auto first = onsets(early.left, 0.0f);
  ASSERT_FALSE(first.empty());
  EXPECT_GE(first[0], size_t(0.25 * 48000)) << "nothing sounds before the note-on";
  const size_t shift = 12000;
  // Fatal, because the loop reads the later render 12000 frames ahead of the earlier one.
  ASSERT_EQ(late.left.size(), early.left.size() + shift);
  for (size_t i = 0; i < early.left.size(); ++i) {
    // Compared for equality, with no tolerance, so nothing in the sound may depend on how long the
    // instrument ran before the note.
    ASSERT_EQ(late.left[i + shift], early.left[i]) << i;
    ASSERT_EQ(late.right[i + shift], early.right[i]) << i;
  }
}

TEST_F(RenderKelmora, ANoteRingsThenDecaysToSilenceAfterItsNoteOff)
{
  // Held for 0.5 s (480 ticks at 120 BPM), with a short release so that the
  // voice runs through its release, tail and fade within the render.
  const auto held =
    concat({header(0, 1, ticksPerQuarter),
            track(concat({event(0, {0x90, 57, 110}), event(480, {0x80, 57, 0}), endOfTrack()}))});
  const Audio audio =
    render({midi("held.mid", held), "--set", "lowpassR=0.01", "--tail", "2"}, "held.wav");
  const size_t rate = 48000, noteOff = rate / 2;
  ASSERT_GT(audio.left.size(), noteOff + rate / 2);

  // The burst lasts 2 ms; the strings go on ringing until the note-off.
  double energy = 0.0;
  // The sum runs from 0.1 s, well after the burst, to the note-off at 0.5 s, frames 4800 to 23999.
  // Its root mean square shows that the sound is sustained and not just a click at the start.
  for (size_t i = rate / 10; i < noteOff; ++i) energy += double(audio.left[i]) * audio.left[i];
  EXPECT_GT(std::sqrt(energy / double(noteOff - rate / 10)), 1e-3);

  size_t last = 0;
  for (size_t i = 0; i < audio.left.size(); ++i)
    if (audio.left[i] != 0.0f || audio.right[i] != 0.0f) last = i;
  EXPECT_GT(last, noteOff) << "the release goes on after the note-off";
  // The last frame that isn't zero in either channel must lie between frames 24000 and 36000.
  EXPECT_LT(last, noteOff + rate / 4) << "release, tail and fade end within a quarter second";
  // Once the voice is free the output is exactly zero, and the render
  // stops half a second later.
  EXPECT_GE(audio.left.size() - last, rate / 2);
}

// The sustain pedal (controller 64) holds a released note until the pedal
// comes up: the note sounds exactly as one released at that moment.
TEST_F(RenderKelmora, TheSustainPedalHoldsANoteOffUntilItComesUp)
{
  auto song = [&](const std::string &name, std::initializer_list<Bytes> events) {
    return midi(name, concat({header(0, 1, ticksPerQuarter), track(concat(events))}));
  };
  // The pedal goes down at tick 120 while the note sounds, the note-off follows at tick 240, and
  // the pedal comes up at tick 960. The second song has its note-off at that same tick, 1 s in,
  // with no pedal.
  const auto pedalled =
    song("pedalled.mid", {event(0, {0x90, 60, 100}), event(120, {0xB0, 64, 127}),
                          event(120, {0x80, 60, 0}), event(720, {0xB0, 64, 0}), endOfTrack()});
  const auto held =
    song("held.mid", {event(0, {0x90, 60, 100}), event(960, {0x80, 60, 0}), endOfTrack()});
  // The end of track is moved to tick 960, so this song lasts as long as the other two and differs
  // from them only in when its note is released.
  const auto staccato =
    song("staccato.mid", {event(0, {0x90, 60, 100}), event(240, {0x80, 60, 0}), endOfTrack(720)});

  const Audio withPedal = render({pedalled, "--tail", "0.5"}, "pedalled.wav");
  const Audio released = render({held, "--tail", "0.5"}, "held.wav");
  EXPECT_EQ(withPedal.left, released.left);
  EXPECT_EQ(withPedal.right, released.right);
  // The counter-check: if an early release sounded the same as a late one, the equality above
  // would say nothing about the pedal.
  EXPECT_NE(withPedal.left, render({staccato, "--tail", "0.5"}, "staccato.wav").left);
}

TEST_F(RenderKelmora, DemoSoundsCleanly)
{
  const Audio demo = render({"--demo"}, "demo.wav");
  EXPECT_GT(demo.left.size(), size_t(16.8 * 48000)) << "the phrase lasts 28 beats at 100 BPM";
  for (size_t i = 0; i < demo.left.size(); ++i)
    ASSERT_TRUE(std::isfinite(demo.left[i]) && std::isfinite(demo.right[i])) << i;
  const double peak = peakOf(demo);
  EXPECT_GT(peak, 0.01);
  EXPECT_LT(peak, 4.0); // below +12 dBFS
}

TEST_F(RenderKelmora, BlockSizeDoesNotChangeTheOutput)
{
  const auto song = midi("three.mid", threeNotes());
  const Audio reference = render({song, "--block-size", "64", "--tail", "0.2"}, "64.wav");
  for (const char *size : {"1", "4096"}) {
    SCOPED_TRACE(size);
    const Audio audio =
      render({song, "--block-size", size, "--tail", "0.2"}, std::string(size) + ".wav");
    EXPECT_EQ(audio.left, reference.left);
    EXPECT_EQ(audio.right, reference.right);
  }
}

TEST_F(RenderKelmora, SetChangesTheSoundAndPresetsRoundTrip)
{
  const auto song = midi("three.mid", threeNotes());
  const Audio plain = render({song, "--tail", "0.2"}, "plain.wav");
  const Audio set = render({song, "--tail", "0.2", "--set", "lowpassCutoff=2000", "--set",
                            "nUnison=3", "--save-preset", file("set.vstpreset")},
                           "set.wav");
  // If the two settings made no difference, the preset comparison below would pass even with a
  // preset that was ignored.
  EXPECT_NE(set.left, plain.left);
  const Audio loaded =
    render({song, "--tail", "0.2", "--preset", file("set.vstpreset")}, "loaded.wav");
  EXPECT_EQ(loaded.left, set.left);
  EXPECT_EQ(loaded.right, set.right);

  // The bare 516-byte state works as well: a preset file keeps it right
  // after its 48-byte header.
  const auto preset = readFile(file("set.vstpreset"));
  // Fatal, because the range copied next runs to byte 564 and must lie within the file.
  ASSERT_GE(preset.size(), 48u + 516u);
  writeFile(file("set.state"),
            std::vector<unsigned char>(preset.begin() + 48, preset.begin() + 48 + 516));
  const Audio raw = render({song, "--tail", "0.2", "--preset", file("set.state")}, "raw.wav");
  EXPECT_EQ(raw.left, set.left);
}

TEST_F(RenderKelmora, RejectsBadSettingsByTheParameterTable)
{
  const auto song = midi("three.mid", threeNotes());
  // The messages come from the real parameter table: the nearest name for a typing error, and
  // ranges that may start above or below zero. An empty value is refused as not being a number.
  const struct {
    const char *setting;
    const char *message;
  } cases[] = {{"lowpassCutof=2000", "closest: lowpassCutoff"},
               {"nUnison=9", "outside its range [1, 8]"},
               {"octave=-13", "outside its range [-12, 4]"},
               {"lowpassCutoff=1e9", "outside its range"},
               {"gain=", "is not a number"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.setting);
    const RunResult run = runRender({song, "--set", c.setting, "-o", file("out.wav")});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(file("out.wav")));
  }
}

TEST_F(RenderKelmora, ListsParametersAsJsonByTheParameterTable)
{
  // The seed is given in exponent form for an integer parameter: 1.14676e+07 is the whole number
  // 11467600, which the table below expects back.
  const RunResult run = runRender({"--list-params", "--json", "--set", "connection=On", "--set",
                                   "seedNoise=1.14676e+07", "--set", "nUnison=3"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto list = nlohmann::json::parse(run.out);
  ASSERT_EQ(list.size(), 74u);
  std::map<std::string, nlohmann::json> byName;
  for (size_t i = 0; i < list.size(); ++i) {
    // The id equals the position in the list, so the ids run from 0 to 73 without gaps.
    EXPECT_EQ(list[i]["id"], i);
    byName[list[i]["name"]] = list[i];
  }
  // Rows of the parameter table: range, default and, for these, the value
  // set above; whole numbers as the editor and the host show them, with the
  // offset of their first step (the state stores value - offset).
  const struct {
    const char *name;
    double min, max, defaultValue, current;
    bool integer;
    const char *unit;
    double offset;
  } rows[] = {
    {"bypass", 0, 1, 0, 0, true, "switch", 0},
    {"frequency0", 12, 1000, 100, 100, false, "Hz", 0},
    {"frequency23", 12, 1000, 560, 560, false, "Hz", 0},
    {"gain", 0, 1, 0.2, 0.2, false, "factor", 0},
    {"lowpassCutoff", 20, 20000, 12000, 12000, false, "Hz", 0},
    {"connection", 0, 1, 0, 1, true, "switch: Off parallel, On serial", 0},
    {"seedNoise", 0, 16777215, 11467559, 11467600, true, "seed", 0},
    {"nVoice", 1, 16, 8, 8, true, "voices", 1},
    {"nUnison", 1, 8, 2, 3, true, "copies", 1},
    {"octave", -12, 4, 0, 0, true, "octaves", -12},
    {"pitchA4Hz", 100, 1000, 440, 440, true, "Hz", 100},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    // Checked first because looking up a missing name in the map would insert an empty entry
    // instead of failing.
    ASSERT_EQ(byName.count(row.name), 1u);
    const auto &p = byName[row.name];
    // The numbers are compared exactly, so a default of 0.2 must be printed as 0.2 and not with
    // the digits a conversion from single precision would add.
    EXPECT_EQ(p["min"].get<double>(), row.min);
    EXPECT_EQ(p["max"].get<double>(), row.max);
    EXPECT_EQ(p["default"].get<double>(), row.defaultValue) << "no rounding noise";
    EXPECT_EQ(p["current"].get<double>(), row.current);
    EXPECT_EQ(p["integer"].get<bool>(), row.integer);
    EXPECT_EQ(p["unit"].get<std::string>(), row.unit);
    // With the offset, 8 voices are stored as 8 - 1 = 7, octave 0 as 0 + 12 = 12 and 440 Hz as
    // 340.
    EXPECT_EQ(p["offset"].get<double>(), row.offset);
  }
  EXPECT_EQ(byName["connection"]["hostText"], "On");
  EXPECT_EQ(byName["bypass"]["hostText"], "Off");

  // The text table prints the same numbers, which --set takes back.
  const RunResult table = runRender({"--list-params"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_NE(
    table.out.find("40   lowpassCutoff          20 .. 20000                12000        12000"),
    std::string::npos)
    << table.out;
  EXPECT_NE(table.out.find("11467559     11467559"), std::string::npos) << table.out;
  // Takes the printed seed and cutoff back as settings and also checks that a switch accepts off
  // in lower case.
  const RunResult back = runRender({"--list-params", "--set", "seedNoise=11467559", "--set",
                                    "lowpassCutoff=12000", "--set", "compressor=off"});
  EXPECT_EQ(back.exitCode, 0) << back.err;
  const RunResult refused = runRender({"--list-params", "--set", "connection=maybe"});
  EXPECT_NE(refused.err.find("is not an integer nor On or Off"), std::string::npos) << refused.err;
}

TEST_F(RenderKelmora, ACutoffSweepChangesTheSoundFromItsKeyframe)
{
  const auto song = midi("three.mid", threeNotes());
  // The cutoff falls from 12000 to 300 Hz between 0.3 s and 0.6 s. At 0.3 s the first note has
  // been released for 0.05 s and the second starts only at 0.5 s, so the early difference must
  // show in the first note's release.
  const std::string text = "0.3 lowpassCutoff 12000\n0.6 lowpassCutoff 300\n";
  writeFile(file("sweep.txt"), std::vector<unsigned char>(text.begin(), text.end()));
  const Audio plain = render({song, "--tail", "0.2"}, "plain.wav");
  // The first keyframe repeats the default: nothing changes until the
  // sweep starts moving, right after 0.3 s.
  const Audio swept =
    render({song, "--tail", "0.2", "--automation", file("sweep.txt")}, "swept.wav");
  // Fatal, because the search for the first difference checks only the plain render's size while
  // it reads both.
  ASSERT_EQ(swept.left.size(), plain.left.size());
  size_t first = 0;
  while (first < plain.left.size() && plain.left[first] == swept.left[first]) ++first;
  EXPECT_GE(first, size_t(0.3 * 48000));
  // The sweep starts at frame 14400 and the first difference must come before frame 14880. With a
  // new point every 64 frames, the cutoff first moves at frame 14464, which leaves some room.
  EXPECT_LT(first, size_t(0.31 * 48000)) << "within 10 ms of the start of the sweep";
}

} // namespace
