// Runs the built kelmora-render: on the test module for frame-exact checks
// and the failure cases, and on the built Kelmora bundle for real sound.

#include "smfbuilder.hpp"
#include "wavfile.hpp"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr uint16_t ticksPerQuarter = 480;
constexpr uint32_t bpm120 = 500000;

// A two-track MIDI file: tempo 120 BPM switching to 60 BPM at beat 2 (1 s);
// notes at 0 s, 0.5 s, 1 s and 2 s (beat 3 at 60 BPM), each half a beat long.
Bytes tempoChangeSong() {
  const Bytes conductor = concat({tempo(0, bpm120), tempo(960, 1000000), endOfTrack()});
  Bytes notes;
  const uint32_t onTicks[] = {0, 240, 240, 240}; // ticks 0, 480, 960, 1440
  const uint8_t pitches[] = {60, 62, 64, 65};
  for (int i = 0; i < 4; ++i) {
    notes = concat({notes, event(onTicks[i], {0x90, pitches[i], 64}), event(240, {0x80, pitches[i], 0})});
  }
  return concat({header(1, 2, ticksPerQuarter), track(conductor), track(concat({notes, endOfTrack()}))});
}

// Notes at 0, 0.5 and 1 s, nothing else.
Bytes threeNotes() {
  return concat({header(0, 1, ticksPerQuarter),
                 track(concat({event(0, {0x90, 60, 100}), event(240, {0x80, 60, 0}), event(240, {0x90, 64, 100}),
                               event(240, {0x80, 64, 0}), event(240, {0x90, 67, 100}), event(480, {0x80, 67, 0}),
                               endOfTrack()}))});
}

Bytes noNotes(uint32_t ticks) { return concat({header(0, 1, ticksPerQuarter), track(endOfTrack(ticks))}); }

std::vector<size_t> onsets(const std::vector<float> &channel, float threshold) {
  std::vector<size_t> frames;
  for (size_t i = 0; i < channel.size(); ++i)
    if (std::fabs(channel[i]) > threshold && (i == 0 || std::fabs(channel[i - 1]) <= threshold)) frames.push_back(i);
  return frames;
}

double peakOf(const Audio &audio) {
  double peak = 0;
  for (size_t i = 0; i < audio.left.size(); ++i)
    peak = std::max({peak, double(std::fabs(audio.left[i])), double(std::fabs(audio.right[i]))});
  return peak;
}

class Render : public ::testing::Test {
protected:
  void SetUp() override {
    folder = makeTemporaryFolder();
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override { fs::remove_all(folder); }

  std::string file(const std::string &name) const { return folder + "/" + name; }
  std::string midi(const std::string &name, const Bytes &bytes) const {
    writeFile(file(name), bytes);
    return file(name);
  }

  // Renders and reads the output back; the test fails on any error.
  Audio render(std::vector<std::string> arguments, const std::string &output = "out.wav") {
    arguments.push_back("-o");
    arguments.push_back(file(output));
    const RunResult run = runRender(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    Audio audio;
    EXPECT_TRUE(readWav(file(output), audio)) << run.err;
    return audio;
  }

  std::string folder;
};

class RenderTestModule : public Render {
protected:
  Audio renderTest(std::vector<std::string> arguments, const std::string &output = "out.wav") {
    arguments.insert(arguments.begin(), {"--plugin", KELMORA_TEST_BUNDLE});
    return render(arguments, output);
  }
};

TEST_F(RenderTestModule, PlacesNotesOfSeveralTracksAtTheirFrameThroughTheTempoMap) {
  const auto song = midi("tempo.mid", tempoChangeSong());
  for (const char *rate : {"48000", "44100"}) {
    SCOPED_TRACE(rate);
    const Audio audio = renderTest({song, "--sample-rate", rate, "--tail", "0"});
    const double sr = std::atof(rate);
    EXPECT_EQ(audio.sampleRate, int(sr));
    // The test module marks each note-on with pitch/128 on the right.
    std::vector<size_t> expected;
    for (double seconds : {0.0, 0.5, 1.0, 2.0}) expected.push_back(size_t(std::llround(seconds * sr)));
    std::vector<size_t> marked;
    for (size_t i = 0; i < audio.right.size(); ++i)
      if (audio.right[i] > 0.4f) marked.push_back(i);
    EXPECT_EQ(marked, expected);
    // The song ends half a beat (0.5 s at 60 BPM) after the last note-on.
    EXPECT_EQ(audio.left.size(), size_t(std::llround(2.5 * sr)) + 1);
  }
}

TEST_F(RenderTestModule, FilesFromAnotherToolRenderTheirNotesOnTime) {
  const Audio audio = renderTest({KELMORA_TEST_DATA "/tempo-change-100-150bpm.mid", "--tail", "0"});
  std::vector<size_t> marked;
  for (size_t i = 0; i < audio.right.size(); ++i)
    if (audio.right[i] > 0.1f) marked.push_back(i);
  std::vector<size_t> expected;
  for (double seconds : {0.0, 0.6, 1.2, 1.8, 2.2}) expected.push_back(size_t(std::llround(seconds * 48000)));
  EXPECT_EQ(marked, expected);
}

TEST_F(RenderTestModule, BlockSizeDoesNotChangeTheOutput) {
  const auto song = midi("tempo.mid", tempoChangeSong());
  const Audio reference = renderTest({song, "--block-size", "64"}, "64.wav");
  ASSERT_GT(reference.left.size(), 48000u);
  for (const char *size : {"1", "4096", "1000"}) {
    SCOPED_TRACE(size);
    const Audio audio = renderTest({song, "--block-size", size}, std::string(size) + ".wav");
    EXPECT_EQ(audio.left, reference.left);
    EXPECT_EQ(audio.right, reference.right);
  }
}

TEST_F(RenderTestModule, TailEndsHalfASecondAfterTheOutputFallsSilent) {
  // Held notes keep the test module's output up; it drops to zero at the
  // last note-off (1.5 s, whose frame still carries the note-off mark), so
  // the render stops 0.5 s after that frame, or at the end of the tail.
  const auto song = midi("three.mid", threeNotes());
  EXPECT_EQ(renderTest({song, "--tail", "10"}).left.size(), size_t(1.5 * 48000 + 1 + 0.5 * 48000));
  EXPECT_EQ(renderTest({song, "--tail", "0.25"}).left.size(), size_t((1.5 + 0.25) * 48000 + 1));
  // With no notes at all the output is silent and ends with the file.
  const Audio silent = renderTest({midi("none.mid", noNotes(4 * ticksPerQuarter)), "--tail", "3"});
  EXPECT_EQ(silent.left.size(), size_t(2 * 48000));
  EXPECT_EQ(peakOf(silent), 0.0);
}

TEST_F(RenderTestModule, SetAndPresetsReachTheProcessor) {
  const auto song = midi("three.mid", threeNotes());
  // Held level is 0.25 x plain level x steps: defaults 1 and 2 give 0.5.
  const Audio plain = renderTest({song, "--tail", "0"}, "plain.wav");
  EXPECT_FLOAT_EQ(plain.left.at(100), 0.5f);
  const Audio set = renderTest({song, "--tail", "0", "--set", "level=1.5", "--set", "steps=4",
                                "--save-preset", file("set.vstpreset")},
                               "set.wav");
  EXPECT_FLOAT_EQ(set.left.at(100), 0.25f * 1.5f * 4.0f);
  const Audio loaded = renderTest({song, "--tail", "0", "--preset", file("set.vstpreset")}, "loaded.wav");
  EXPECT_EQ(loaded.left, set.left);
  EXPECT_EQ(loaded.right, set.right);
  // A bare state block: level 0.25 (plain 0.5) and 3 steps.
  const std::vector<unsigned char> state = {0, 0, 0, 0, 0, 0, 0xD0, 0x3F, 3, 0, 0, 0};
  writeFile(file("bare.state"), state);
  const Audio bare = renderTest({song, "--tail", "0", "--preset", file("bare.state")}, "bare.wav");
  EXPECT_FLOAT_EQ(bare.left.at(100), 0.25f * 0.5f * 3.0f);
}

TEST_F(RenderTestModule, ControllersReachParametersThroughTheMidiMapping) {
  // The test module maps volume (7) to "level"; modulation (1) to nothing.
  // Volume 127 at the start makes the held level 0.25 x 2 x 2 = 1.
  const Bytes song = concat({header(0, 1, ticksPerQuarter),
                             track(concat({event(0, {0xB0, 7, 127}), event(0, {0xB0, 1, 0}), event(0, {0x90, 60, 100}),
                                           event(480, {0x80, 60, 0}), endOfTrack()}))});
  const Audio audio = renderTest({midi("cc.mid", song), "--tail", "0"});
  EXPECT_FLOAT_EQ(audio.left.at(100), 1.0f);
}

TEST_F(RenderTestModule, WritesTheRequestedSampleFormat) {
  const auto song = midi("three.mid", threeNotes());
  const struct {
    const char *name;
    int subtype;
    float tolerance;
  } cases[] = {{"float", SF_FORMAT_FLOAT, 0.0f}, {"pcm24", SF_FORMAT_PCM_24, 2.0f / 8388607}, {"pcm16", SF_FORMAT_PCM_16, 2.0f / 32767}};
  const Audio reference = renderTest({song, "--tail", "0"}, "reference.wav");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Audio audio = renderTest({song, "--tail", "0", "--format", c.name}, std::string(c.name) + ".wav");
    EXPECT_EQ(audio.format & SF_FORMAT_SUBMASK, c.subtype);
    ASSERT_EQ(audio.left.size(), reference.left.size());
    // Integer formats round to the nearest step and clip at full scale (the
    // test module's note-on frames go above it).
    const float limit = c.subtype == SF_FORMAT_FLOAT ? INFINITY : 1.0f;
    for (size_t i = 0; i < audio.left.size(); ++i)
      ASSERT_NEAR(audio.left[i], std::clamp(reference.left[i], -limit, limit), c.tolerance) << i;
  }
}

TEST_F(RenderTestModule, ReportsLengthPeakAndSpeed) {
  const RunResult run = runRender({"--plugin", KELMORA_TEST_BUNDLE, midi("three.mid", threeNotes()), "--tail", "0",
                                   "-o", file("out.wav")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("1.500 s at 48000 Hz, 32-bit float"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("peak "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("RMS "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("s CPU per second of audio"), std::string::npos) << run.out;
  EXPECT_TRUE(run.err.empty()) << "no progress bar when standard error is not a terminal: " << run.err;
}

TEST_F(RenderTestModule, ShowsAProgressBarOnATerminal) {
  // script(1) gives the renderer a terminal for its output.
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) here";
  const std::string command = std::string(KELMORA_RENDER) + " --plugin " + KELMORA_TEST_BUNDLE + " " +
                              midi("three.mid", threeNotes()) + " --tail 0 -o " + file("out.wav");
  const std::string log = file("terminal.txt");
  ASSERT_EQ(std::system(("script -qec '" + command + "' " + log + " >/dev/null 2>&1").c_str()), 0);
  const auto bytes = readFile(log);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("] 100%"), std::string::npos) << text;
  EXPECT_NE(text.find("\r[####"), std::string::npos) << text;
}

TEST_F(RenderTestModule, BadInputGivesOneErrorLineAndNoOutput) {
  const auto song = midi("three.mid", threeNotes());
  const Bytes whole = threeNotes();
  midi("truncated.mid", Bytes(whole.begin(), whole.end() - 5));
  midi("badlength.mid", concat({header(0, 1, 96), track(endOfTrack(), 50)}));
  midi("fast.mid", concat({header(0, 1, 96), track(concat({tempo(0, 1), endOfTrack()}))}));
  writeFile(file("short.state"), std::vector<unsigned char>(11, 0));
  writeFile(file("garbage.vstpreset"), {'V', 'S', 'T', '3', 1, 2, 3});
  const std::string plugin = KELMORA_TEST_BUNDLE;
  const struct {
    const char *what;
    std::vector<std::string> arguments;
    const char *message;
  } cases[] = {
      {"missing MIDI file", {file("nothere.mid")}, "no MIDI file"},
      {"truncated MIDI file", {file("truncated.mid")}, "only 28 remain"},
      {"wrong chunk length", {file("badlength.mid")}, "claims 50 bytes"},
      {"absurd tempo", {file("fast.mid")}, "absurd tempo"},
      {"unknown parameter", {song, "--set", "levle=1"}, "unknown parameter 'levle'; closest: level"},
      {"value not a number", {song, "--set", "level=loud"}, "is not a number"},
      {"value out of range", {song, "--set", "level=3"}, "outside its range [0, 2]"},
      {"integer not an integer", {song, "--set", "steps=2.5"}, "is not an integer"},
      {"integer out of range", {song, "--set", "steps=5"}, "outside its range [0, 4]"},
      {"set without value", {song, "--set", "level"}, "NAME=VALUE"},
      {"missing preset", {song, "--preset", file("nothere.vstpreset")}, "no preset file"},
      {"wrong-sized state", {song, "--preset", file("short.state")}, "neither a VST 3 preset nor a 12-byte state"},
      {"damaged preset", {song, "--preset", file("garbage.vstpreset")}, "damaged VST 3 preset"},
      {"not a module", {song, "--plugin", KELMORA_NOT_A_MODULE}, "is not a VST 3 module"},
      {"missing bundle", {song, "--plugin", file("Nothing.vst3")}, "no module library"},
      {"bad block size", {song, "--block-size", "0"}, "--block-size wants"},
      {"bad sample rate", {song, "--sample-rate", "fast"}, "--sample-rate wants"},
      {"bad tail", {song, "--tail", "-1"}, "--tail wants"},
      {"bad format", {song, "--format", "mp3"}, "--format wants"},
      {"unknown option", {song, "--loud"}, "unknown option '--loud'"},
      {"two inputs", {song, "--demo"}, "not both"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> arguments = {"--plugin", plugin};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.insert(arguments.end(), {"-o", file("out.wav")});
    const RunResult run = runRender(arguments);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(file("out.wav")));
  }
  // Outputs that cannot be written (the tests may run as root, so a missing
  // folder stands for an unwritable one).
  fs::create_directory(file("folder.wav"));
  for (const std::string &output : {file("missing/out.wav"), file("folder.wav")}) {
    SCOPED_TRACE(output);
    const RunResult run = runRender({"--plugin", plugin, song, "-o", output});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("cannot write '" + output + "'"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(fs::is_empty(file("folder.wav")));
  // No temporary files were left behind.
  for (const auto &name : listFolder(folder)) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
}

TEST_F(RenderTestModule, RefusesAModuleThatIsNotKelmora) {
  // The test module renamed: a working VST 3 module, but another instrument.
  const RunResult run = runRender({"--plugin", KELMORA_TEST_BUNDLE, "--demo", "-o", file("out.wav")},
                                  "KELMORA_TEST_MODULE_NAME=Other");
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("is not a Kelmora module"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(file("out.wav")));
}

TEST_F(RenderTestModule, ListsParameters) {
  const RunResult run = runRender({"--plugin", KELMORA_TEST_BUNDLE, "--list-params"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("id"), std::string::npos);
  EXPECT_NE(run.out.find("level"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("0 .. 2"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("0 .. 4 (integer)"), std::string::npos) << run.out;
}

class RenderKelmora : public Render {
protected:
  void SetUp() override {
#ifndef KELMORA_HAVE_BUNDLE
    GTEST_SKIP() << "the build has no Kelmora bundle target";
#endif
    Render::SetUp();
  }
};

TEST_F(RenderKelmora, NoNotesGiveSilenceAndANoteGivesSound) {
  const Audio silent = render({midi("none.mid", noNotes(ticksPerQuarter)), "--tail", "0.5"}, "silent.wav");
  EXPECT_GT(silent.left.size(), 0u);
  EXPECT_EQ(peakOf(silent), 0.0);

  // One note at 0.25 s, and the same note at 0.5 s: the second render is the
  // first one 12000 frames later, so the note starts at its exact frame.
  auto oneNoteAt = [&](uint32_t ticks) {
    return concat({header(0, 1, ticksPerQuarter),
                   track(concat({event(ticks, {0x90, 60, 100}), event(240, {0x80, 60, 0}), endOfTrack()}))});
  };
  const Audio early = render({midi("early.mid", oneNoteAt(240)), "--tail", "0.5"}, "early.wav");
  const Audio late = render({midi("late.mid", oneNoteAt(480)), "--tail", "0.5"}, "late.wav");
  const double peak = peakOf(early);
  EXPECT_GT(peak, 1e-3);
  EXPECT_LT(peak, 4.0); // below +12 dBFS
  for (size_t i = 0; i < early.left.size(); ++i)
    ASSERT_TRUE(std::isfinite(early.left[i]) && std::isfinite(early.right[i])) << i;

  const auto first = onsets(early.left, 0.0f);
  ASSERT_FALSE(first.empty());
  EXPECT_GE(first[0], size_t(0.25 * 48000)) << "nothing sounds before the note-on";
  const size_t shift = 12000;
  ASSERT_EQ(late.left.size(), early.left.size() + shift);
  for (size_t i = 0; i < early.left.size(); ++i) {
    ASSERT_EQ(late.left[i + shift], early.left[i]) << i;
    ASSERT_EQ(late.right[i + shift], early.right[i]) << i;
  }
}

TEST_F(RenderKelmora, ANoteRingsThenDecaysToSilenceAfterItsNoteOff) {
  // Held for 0.5 s (480 ticks at 120 BPM), with a short release so that the
  // voice runs through its release, tail and fade within the render.
  const auto held = concat({header(0, 1, ticksPerQuarter),
                            track(concat({event(0, {0x90, 57, 110}), event(480, {0x80, 57, 0}), endOfTrack()}))});
  const Audio audio = render({midi("held.mid", held), "--set", "lowpassR=0.01", "--tail", "2"}, "held.wav");
  const size_t rate = 48000, noteOff = rate / 2;
  ASSERT_GT(audio.left.size(), noteOff + rate / 2);

  // The burst lasts 2 ms; the strings go on ringing until the note-off.
  double energy = 0.0;
  for (size_t i = rate / 10; i < noteOff; ++i) energy += double(audio.left[i]) * audio.left[i];
  EXPECT_GT(std::sqrt(energy / double(noteOff - rate / 10)), 1e-3);

  size_t last = 0;
  for (size_t i = 0; i < audio.left.size(); ++i)
    if (audio.left[i] != 0.0f || audio.right[i] != 0.0f) last = i;
  EXPECT_GT(last, noteOff) << "the release goes on after the note-off";
  EXPECT_LT(last, noteOff + rate / 4) << "release, tail and fade end within a quarter second";
  // Once the voice is free the output is exactly zero, and the render
  // stops half a second later.
  EXPECT_GE(audio.left.size() - last, rate / 2);
}

TEST_F(RenderKelmora, DemoSoundsCleanly) {
  const Audio demo = render({"--demo"}, "demo.wav");
  EXPECT_GT(demo.left.size(), size_t(16.8 * 48000)) << "the phrase lasts 28 beats at 100 BPM";
  for (size_t i = 0; i < demo.left.size(); ++i)
    ASSERT_TRUE(std::isfinite(demo.left[i]) && std::isfinite(demo.right[i])) << i;
  const double peak = peakOf(demo);
  EXPECT_GT(peak, 0.01);
  EXPECT_LT(peak, 4.0); // below +12 dBFS
}

TEST_F(RenderKelmora, BlockSizeDoesNotChangeTheOutput) {
  const auto song = midi("three.mid", threeNotes());
  const Audio reference = render({song, "--block-size", "64", "--tail", "0.2"}, "64.wav");
  for (const char *size : {"1", "4096"}) {
    SCOPED_TRACE(size);
    const Audio audio = render({song, "--block-size", size, "--tail", "0.2"}, std::string(size) + ".wav");
    EXPECT_EQ(audio.left, reference.left);
    EXPECT_EQ(audio.right, reference.right);
  }
}

TEST_F(RenderKelmora, SetChangesTheSoundAndPresetsRoundTrip) {
  const auto song = midi("three.mid", threeNotes());
  const Audio plain = render({song, "--tail", "0.2"}, "plain.wav");
  const Audio set = render({song, "--tail", "0.2", "--set", "lowpassCutoff=2000", "--set", "nUnison=3",
                            "--save-preset", file("set.vstpreset")},
                           "set.wav");
  EXPECT_NE(set.left, plain.left);
  const Audio loaded = render({song, "--tail", "0.2", "--preset", file("set.vstpreset")}, "loaded.wav");
  EXPECT_EQ(loaded.left, set.left);
  EXPECT_EQ(loaded.right, set.right);

  // The bare 516-byte state works as well: a preset file keeps it right
  // after its 48-byte header.
  const auto preset = readFile(file("set.vstpreset"));
  ASSERT_GE(preset.size(), 48u + 516u);
  writeFile(file("set.state"), std::vector<unsigned char>(preset.begin() + 48, preset.begin() + 48 + 516));
  const Audio raw = render({song, "--tail", "0.2", "--preset", file("set.state")}, "raw.wav");
  EXPECT_EQ(raw.left, set.left);
}

TEST_F(RenderKelmora, RejectsBadSettingsByTheParameterTable) {
  const auto song = midi("three.mid", threeNotes());
  const struct {
    const char *setting;
    const char *message;
  } cases[] = {{"lowpassCutof=2000", "closest: lowpassCutoff"},
               {"nUnison=8", "outside its range [0, 7]"},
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

} // namespace
