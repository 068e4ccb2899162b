// The phases of a run of the renderer.
#include "renderjob.hpp"

#include "bundlesearch.hpp"
#include "midifile.hpp"
#include "outputfile.hpp"
#include "outputformat.hpp"
#include "overwrites.hpp"
#include "parameters.hpp"
#include "editorpicture.hpp"
#include "phrases.hpp"
#include "automation.hpp"
#include "presets.hpp"
#include "song.hpp"
#include "presetbank.hpp"
#include "renderer.hpp"
#include "signals.hpp"
#include "soundwriter.hpp"

#include "host/module.hpp"
#include "host/parameterchanges.hpp"
#include "host/plugin.hpp"

#include "style.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifndef KELMORA_BUILT_RENDERER
  // Only the first macro is tested, so a build that defines it has to define the second as well.
  // Both feed the bundle search in bundlePath.
  #define KELMORA_BUILT_RENDERER ""
  #define KELMORA_BUILT_BUNDLE ""
#endif

namespace Kelmora::Render {

using Host::Result;
using Host::Status;

namespace {

constexpr const char *kelmoraClassName = "Kelmora";
constexpr const char *kelmoraVendor = "Vornap";
constexpr const char *audioModuleCategory = "Audio Module Class";
// The clock for automation over the demo song: at this tempo a beat lasts 0.6 s, so beat 8 falls
// at 4.8 s.
constexpr double demoTempoBpm = 100.0;

// A level of 1 is 0 dB and 0.5 about -6.02 dB. Zero is handled apart and gives minus infinity, as
// for a silent render.
double toDecibels(double level) { return level > 0.0 ? 20.0 * std::log10(level) : -INFINITY; }

// A bar on standard error, redrawn when the percentage changes.
class ProgressBar {
public:
  explicit ProgressBar(bool shown) : shown_(shown) {}
  // Clears the line when renderSong returns early. After an explicit finish it prints nothing
  // more, because drawn_ is already false.
  ~ProgressBar() { finish(); }

  void update(int64_t done, int64_t expected)
  {
    // An expected length of zero would divide by zero below.
    if (!shown_ || expected <= 0) return;
    const int percent = int(std::min<int64_t>(100, done * 100 / expected));
    // Render reports after every block, far more often than the percentage moves. The start value
    // of -1 lets 0% be drawn too.
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    constexpr int width = 40;
    char bar[width + 1];
    // At 25% this gives 25 * 40 / 100 = 10 hashes and 30 dots.
    for (int i = 0; i < width; ++i) bar[i] = i < percent * width / 100 ? '#' : '.';
    bar[width] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
    std::fflush(stderr);
    drawn_ = true;
    Render::setProgressLineOpen(true);
  }

  void finish()
  {
    // A drawn line is 47 columns wide: two brackets, 40 cells, a space, three digits and the
    // percent sign. Blanking 48 covers it, and the last return puts the cursor back at the left.
    // Widening the bar means raising this number.
    if (drawn_) std::fprintf(stderr, "\r%*s\r", 48, "");
    drawn_ = false;
    Render::setProgressLineOpen(false);
  }

private:
  bool shown_;
  bool drawn_ = false;
  int lastPercent_ = -1;
};

// Adapts the file writer to the sink that render expects. It holds a reference only, so the writer
// must outlive it; a failed write reaches render as the returned status and ends the rendering.
class SoundSink : public Render::AudioSink {
public:
  explicit SoundSink(Render::SoundWriter &writer) : writer_(writer) {}
  Status write(const float *left, const float *right, size_t frames) override
  {
    return writer_.write(left, right, frames);
  }

private:
  Render::SoundWriter &writer_;
};

// The processor class of a Kelmora module, or why this is not one.
Result<const Host::ClassInfo *> kelmoraClass(const Host::Module &module, const std::string &path)
{
  // The result points at an entry of the module's class list rather than a copy, so the caller
  // takes what it needs while it still holds the module. If several entries match, the last one is
  // used.
  const Host::ClassInfo *processor = nullptr;
  for (const auto &entry : module.classes())
    if (entry.category == audioModuleCategory && entry.name == kelmoraClassName) processor = &entry;
  // The vendor belongs to the factory, not to the class, so it is checked once after the loop.
  // Both must match exactly.
  if (processor == nullptr || module.factoryInfo().vendor != kelmoraVendor)
    return Result<const Host::ClassInfo *>::failure(
      "'" + path + "' is not a Kelmora module (no \"Kelmora\" processor from \"Vornap\")");
  return processor;
}

// Applies the --set values: a block of no samples carries them to the
// processor, whose state then holds them; restarting processing with that
// state lets the synthesis begin from them rather than glide to them.
// Returns the state block loaded last, for --save-preset: saving the very
// bytes the render started from makes loading the preset give the same render
// (a state read back from the processor may differ in the last bit of a
// value, through the scales' conversions).
Result<std::vector<char>> applySettings(Host::Plugin &plugin,
                                        const std::vector<Render::ParameterSetting> &settings,
                                        std::vector<char> loaded)
{
  // With nothing to set, the plug-in is not started at all and the loaded bytes are returned
  // unchanged.
  if (settings.empty()) return loaded;
  // Room for one queue per setting with one point in each, all at offset 0.
  Host::ParameterChanges changes(int32_t(settings.size()), 1);
  for (const auto &setting : settings) {
    changes.add(setting.id, 0, setting.normalized);
    // The controller is told as well, so that it holds the same values as the processor.
    plugin.controller()->setParamNormalized(setting.id, setting.normalized);
  }
  if (auto status = plugin.start(); !status) return status;
  std::vector<float> silence(2, 0.0f);
  // All channels share one small buffer, which is enough for a block of no frames. The max keeps
  // at least one pointer in the list.
  std::vector<float *> outputs(size_t(std::max(plugin.outputChannelCount(), 1)), silence.data());
  if (plugin.process(0, outputs.data(), &changes, nullptr, nullptr) != Steinberg::kResultOk)
    return Status::failure("the plug-in refused the parameter settings");
  if (auto status = plugin.stop(); !status) return status;
  // Saved after the stop and loaded straight back, so the bytes returned are those the plug-in was
  // last given. It is left stopped here, and renderSong starts it again.
  auto state = plugin.saveState();
  if (!state) return state.status();
  if (auto status = plugin.loadState(*state); !status) return status;
  return *state;
}

void warn(const std::string &message)
{
  std::fprintf(stderr, "%s: warning: %s\n", programName, message.c_str());
}

// Where the render ends at the latest, in seconds: the song and its tail, or
// the length asked for.
double renderSeconds(const Options &options, const Render::Song &song)
{
  // For example, a song of 96000 frames at 48000 Hz with a 10 s tail gives 12 s. A given length
  // replaces the whole sum, tail included.
  return options.lengthSeconds.value_or(double(song.endFrame) / options.sampleRate +
                                        options.tailSeconds);
}

// Why a run stops before its end: what to say, and the exit status.
struct Stop {
  int status;
  std::string message;
};
using Outcome = std::optional<Stop>;

// Misuse is for a command that cannot be carried out as written, failure for a run that went
// wrong; they differ in the exit status.
Stop misuse(std::string message) { return {exitUsage, std::move(message)}; }
Stop failure(std::string message) { return {exitFailure, std::move(message)}; }

// What the phases of a run make, one after the other.
struct Session {
  Midi::File midi;
  // Empty when no -o was given; prepareSong and renderSong then do nothing.
  std::optional<Render::OutputFile> output;
  Render::OutputFormat outputFormat;
  // Made by loadPlugin; the later phases dereference it without a test, so they must not run
  // before it.
  std::unique_ptr<Host::Plugin> plugin;
  Steinberg::TUID classId{};
  std::vector<char> state; // the state block the render starts from
  // Resolved in loadState but applied only in writeState, after the song and automation have been
  // read.
  std::vector<Render::ParameterSetting> settings;
  Render::Song song;
  std::vector<Render::Keyframe> keyframes;
};

// Where the outputs go, checked before anything is read or written: never
// onto an input, nor two onto one file, nor audio onto a terminal.
Outcome checkOutputs(const Options &options, Session &)
{
  if (options.output == Render::OutputFile::standardOutput && isatty(STDOUT_FILENO))
    return misuse("-o - writes audio to standard output, which is a terminal; "
                  "redirect it to a file or a pipe");
  std::vector<Render::RunFile> reads, writes;
  auto add = [](std::vector<Render::RunFile> &files, const char *naming, const std::string &path) {
    if (!path.empty()) files.push_back({naming, path});
  };
  add(reads, "the MIDI file", options.midiFile);
  add(reads, "--preset", options.preset);
  add(reads, "--automation", options.automation);
  // The style file counts as an input only when a picture is asked for.
  if (!options.editorPng.empty())
    add(reads, "the editor's style file", Steinberg::Vst::styleFilePath().string());
  add(writes, "-o", options.output);
  add(writes, "--save-preset", options.savePreset);
  add(writes, "--editor-png", options.editorPng);
  // The list is printed to standard output, so it is entered under the same name that "-o -" uses,
  // and the two can be found to collide.
  if (options.listParams) add(writes, "--list-params", Render::OutputFile::standardOutput);
  if (std::string problem = Render::findOverwrite(reads, writes); !problem.empty())
    return misuse(problem);
  return {};
}

Outcome readSong(const Options &options, Session &session)
{
  // Without a MIDI file the session keeps its default-constructed one.
  if (options.midiFile.empty()) return {};
  auto file = Midi::read(options.midiFile);
  if (!file) return failure(file.error());
  session.midi = std::move(*file);
  return {};
}

Outcome openOutput(const Options &options, Session &session)
{
  if (options.output.empty()) return {};
  auto format = Render::outputFormatFor(options.output, options.format);
  // The format is settled before the file is created, so an unsuitable one ends the run with no
  // output begun.
  if (!format) return misuse(format.error());
  session.outputFormat = *format;
  auto file = Render::OutputFile::create(options.output);
  if (!file) return failure(file.error());
  session.output.emplace(std::move(*file));
  return {};
}

Outcome loadPlugin(const Options &options, Session &session)
{
  auto path = bundlePath(options);
  if (!path) return failure(path.error());
  auto module = Host::Module::load(*path);
  if (!module) return failure(module.error());
  auto processorClass = kelmoraClass(**module, *path);
  if (!processorClass) return failure(processorClass.error());
  // The class id is copied because the class entry belongs to the module, while later phases need
  // the id to read and write presets.
  std::memcpy(session.classId, (*processorClass)->cid, sizeof(session.classId));
  auto created = Host::Plugin::create(*module, session.classId);
  if (!created) return failure(created.error());
  session.plugin = std::move(*created);

  Host::ProcessConfig config;
  config.sampleRate = options.sampleRate;
  config.maxBlockSize = int32_t(options.blockSize);
  // Offline mode tells the plug-in that it is not bound to real time.
  config.processMode = Steinberg::Vst::kOffline;
  if (auto status = session.plugin->prepare(config); !status) return failure(status.error());
  return {};
}

// The preset and the --set values, each checked.
Outcome loadState(const Options &options, Session &session)
{
  Host::Plugin &plugin = *session.plugin;
  auto initial = plugin.saveState();
  if (!initial) return failure(initial.error());
  // The state of the freshly prepared plug-in is the starting point when no preset is given. Its
  // size is also handed to the preset reader below.
  session.state = *initial;
  if (!options.preset.empty()) {
    auto presetFile = Render::presetPath(options.preset);
    if (!presetFile) return failure(presetFile.error());
    auto preset = Render::readPresetState(*presetFile, session.classId, initial->size());
    if (!preset) return failure(preset.error());
    if (auto status = plugin.loadState(*preset); !status)
      return failure("preset '" + options.preset + "': " + status.error());
    session.state = *preset;
  }
  // Each setting is resolved against the plug-in here, so a bad one ends the run before any preset
  // or picture is written.
  for (const auto &text : options.settings) {
    auto setting = Render::resolveSetting(plugin, text);
    if (!setting) return misuse(setting.error());
    session.settings.push_back(*setting);
  }
  return {};
}

// The song and its automation, read before anything is written.
Outcome prepareSong(const Options &options, Session &session)
{
  if (!session.output) return {};
  Host::Plugin &plugin = *session.plugin;
  // The demo is tested first, so it wins over a phrase, and the MIDI song is what remains.
  if (options.demo) {
    auto demo = Render::demoSong(plugin, options.sampleRate);
    if (!demo) return failure(demo.error());
    session.song = std::move(*demo);
  } else if (!options.phrase.empty()) {
    auto phrase = Render::phraseSong(options.phrase, options.sampleRate);
    if (!phrase) return failure(phrase.error());
    session.song = std::move(*phrase);
  } else {
    session.song = Render::songFromMidi(session.midi, plugin, options.sampleRate);
  }
  if (options.automation.empty()) return {};

  const Midi::File &midi = session.midi;
  Render::BeatClock beats = [&](double beat) {
    return options.demo ? beat * 60.0 / demoTempoBpm : Midi::secondsAtBeat(midi, beat);
  };
  // The longest possible render time is passed along with the clock, which is why the song has to
  // be in place first.
  auto read =
    Render::readAutomation(options.automation, plugin, beats, renderSeconds(options, session.song));
  if (!read) return failure(read.error());
  session.keyframes = std::move(*read);
  return {};
}

// The state with the --set values, and what is made of it besides audio.
Outcome writeState(const Options &options, Session &session)
{
  // This comes first because the list, the preset, the picture and the later render all take the
  // state or the plug-in as the settings leave it.
  auto settled = applySettings(*session.plugin, session.settings, session.state);
  if (!settled) return failure(settled.error());
  session.state = *settled;
  if (options.listParams) {
    const auto list = Render::listParameters(*session.plugin);
    std::fputs((options.json ? Render::parameterJson(list) : Render::parameterTable(list)).c_str(),
               stdout);
  }
  if (!options.savePreset.empty()) {
    if (auto status = Render::writePreset(options.savePreset, session.classId, session.state);
        !status)
      return failure(status.error());
  }
  if (!options.editorPng.empty()) {
    if (auto status =
          Render::writeEditorPicture(options.editorPng, session.state, options.editorScale);
        !status)
      return failure(status.error());
  }
  return {};
}

// The summary on standard output, or on standard error when the audio goes
// to standard output.
void printSummary(const Options &options, const Session &session, const Render::RenderStats &stats,
                  size_t clipped)
{
  FILE *summary = session.output->isStandardOutput() ? stderr : stdout;
  const double seconds = double(stats.frames) / options.sampleRate;
  // The sum runs over both channels, hence twice the frames. A steady 0.5 in both adds 0.5 a
  // frame; halved that is 0.25, whose root is 0.5 again.
  const double rms =
    stats.frames > 0 ? std::sqrt(stats.sumOfSquares / (2.0 * double(stats.frames))) : 0.0;
  std::fprintf(summary, "%s: %.3f s at %.0f Hz, %s\n", options.output.c_str(), seconds,
               options.sampleRate, Render::describe(session.outputFormat).c_str());
  if (clipped > 0)
    std::fprintf(summary, "peak %.2f dBFS, clipped to full scale in the file, RMS %.2f dBFS\n",
                 toDecibels(stats.peak), toDecibels(rms));
  else
    std::fprintf(summary, "peak %.2f dBFS, RMS %.2f dBFS\n", toDecibels(stats.peak),
                 toDecibels(rms));
  // Guards the division: 0.5 s of CPU time for 10 s of audio prints as 0.05.
  if (seconds > 0.0)
    std::fprintf(summary, "render speed: %.4f s CPU per second of audio (%.3f s CPU in all)\n",
                 stats.cpuSeconds / seconds, stats.cpuSeconds);
}

void warnAboutLevels(const Options &options, const Session &session,
                     const Render::RenderStats &stats, size_t clipped)
{
  char text[200];
  // The threshold is read from default settings, since renderSong leaves cutLevel alone; setting
  // it there would need the same value here. The "10 ms" in the texts likewise restates the
  // default cutFadeSeconds.
  if (stats.cutAtLimit && stats.levelAtCut > Render::RenderSettings().cutLevel) {
    std::snprintf(text, sizeof(text),
                  options.lengthSeconds
                    ? "the length cut the sound at %.1f dBFS; it fades out over the last 10 ms"
                    : "the tail limit cut the sound at %.1f dBFS; it fades out over the last 10 ms "
                      "(a longer --tail lets it ring out)",
                  toDecibels(stats.levelAtCut));
    warn(text);
  }
  // Only a float file can hold a peak above 1.0. For the other formats the clipped count below
  // reports it.
  const bool floatingPoint = session.outputFormat.sample == Render::SampleFormat::float32;
  if (floatingPoint && stats.peak > 1.0) {
    std::snprintf(
      text, sizeof(text),
      "the output peaks at %+.2f dBFS, above full scale; it clips when played or converted",
      toDecibels(stats.peak));
    warn(text);
  }
  if (stats.nonFinite > 0)
    warn(std::to_string(stats.nonFinite) + " samples were not finite numbers");
  if (clipped > 0) {
    std::snprintf(text, sizeof(text),
                  "%zu samples clipped at full scale: the output peaks at %+.2f dBFS, "
                  "more than %s samples hold",
                  clipped, toDecibels(stats.peak), Render::describe(session.outputFormat).c_str());
    warn(text);
  }
}

Outcome renderSong(const Options &options, Session &session)
{
  if (!session.output) return {};
  Host::Plugin &plugin = *session.plugin;
  Render::AutomationPoints automation(session.keyframes, plugin, options.sampleRate);
  auto writer =
    Render::SoundWriter::open(*session.output, options.sampleRate, session.outputFormat);
  if (!writer) return failure(writer.error());
  SoundSink sink(**writer);

  Render::RenderSettings settings;
  // The quiet level, quiet time and fade keep their defaults.
  settings.tailSeconds = options.tailSeconds;
  settings.lengthSeconds = options.lengthSeconds;
  const double expectedSeconds = renderSeconds(options, session.song);
  // Shown only on a terminal and for renders expected to last over a second of audio, so that logs
  // and short runs stay free of it.
  ProgressBar bar(!options.quiet && isatty(STDERR_FILENO) && expectedSeconds > 1.0);

  if (auto status = plugin.start(); !status) return failure(status.error());
  auto stats = Render::render(plugin, session.song, automation, settings, sink, nullptr,
                              [&](int64_t done, int64_t expected) { bar.update(done, expected); });
  // The bar goes before the summary and warnings are printed, which would otherwise land on its
  // line.
  bar.finish();
  if (!stats) return failure(stats.error());
  if (auto status = plugin.stop(); !status) return failure(status.error());
  // The order matters: the writer finishes the file first, and only then is the output committed.
  // Any earlier error returns without a commit.
  if (auto status = (*writer)->close(); !status) return failure(status.error());
  if (auto status = session.output->commit(); !status) return failure(status.error());

  const size_t clipped = (*writer)->clippedSamples();
  if (!options.quiet) printSummary(options, session, *stats, clipped);
  warnAboutLevels(options, session, *stats, clipped);
  return {};
}

} // namespace

Host::Result<std::string> bundlePath(const Options &options)
{
  // A path given by the user is returned as it stands; whether it can be loaded shows in
  // loadPlugin.
  if (!options.plugin.empty()) return options.plugin;
  const auto candidates = Render::bundleCandidates(KELMORA_BUILT_RENDERER, KELMORA_BUILT_BUNDLE);
  if (auto found = Render::firstBundle(candidates)) return found->string();
  std::string places;
  for (const auto &candidate : candidates)
    places += (places.empty() ? "" : ", ") + candidate.string();
  return Host::Result<std::string>::failure("no Kelmora bundle found (looked for " + places +
                                            "); give --plugin PATH");
}

int run(const Options &options)
{
  using Phase = Outcome (*)(const Options &, Session &);
  // Each phase relies on what earlier ones left in the session. Checks and inputs come first, and
  // writeState follows prepareSong so that a bad automation file stops the run before a preset is
  // written.
  constexpr Phase phases[] = {checkOutputs, readSong,    openOutput, loadPlugin,
                              loadState,    prepareSong, writeState, renderSong};
  Session session;
  for (Phase phase : phases) {
    // The first phase that returns a Stop ends the run; an empty Outcome means go on.
    if (auto stop = phase(options, session)) {
      std::fprintf(stderr, "%s: error: %s\n", programName, stop->message.c_str());
      return stop->status;
    }
  }
  return 0;
}

} // namespace Kelmora::Render
