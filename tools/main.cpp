// kelmora-render: plays a MIDI file (or the built-in demo) through the
// Kelmora VST 3 module, loaded as a host loads it, into a WAV file.

#include "automation.hpp"
#include "bundlesearch.hpp"
#include "midifile.hpp"
#include "outputfile.hpp"
#include "outputformat.hpp"
#include "overwrites.hpp"
#include "parameters.hpp"
#include "editorpicture.hpp"
#include "phrases.hpp"
#include "presetbank.hpp"
#include "presets.hpp"
#include "renderer.hpp"
#include "signals.hpp"
#include "song.hpp"
#include "soundwriter.hpp"

#include "host/module.hpp"
#include "host/parameterchanges.hpp"
#include "host/plugin.hpp"

#include "style.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef KELMORA_BUILT_RENDERER
#define KELMORA_BUILT_RENDERER ""
#define KELMORA_BUILT_BUNDLE ""
#endif
#ifndef KELMORA_VERSION
#define KELMORA_VERSION "unknown"
#endif

using namespace Kelmora;
using Host::Result;
using Host::Status;

namespace {

constexpr const char *programName = "kelmora-render";
constexpr const char *kelmoraClassName = "Kelmora";
constexpr const char *kelmoraVendor = "Vornap";
constexpr const char *audioModuleCategory = "Audio Module Class";
constexpr double minSampleRate = 8000.0;
constexpr double maxSampleRate = 768000.0;
constexpr long maxBlockSize = 1 << 20;
constexpr double maxTailSeconds = 3600.0;
constexpr double maxLengthSeconds = Midi::maxDurationSeconds + maxTailSeconds;
constexpr double demoTempoBpm = 100.0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

const char *usage =
    "usage: kelmora-render [options] MIDI-FILE -o OUTPUT\n"
    "       kelmora-render [options] --demo -o OUTPUT\n"
    "       kelmora-render [options] --phrase NAME -o OUTPUT\n"
    "       kelmora-render --list-presets\n"
    "\n"
    "  -o, --output FILE      where the audio goes; the type follows the name:\n"
    "                         .wav, .flac or .ogg (Ogg Vorbis); - streams WAV to\n"
    "                         standard output, never a terminal (the summary then goes\n"
    "                         to standard error)\n"
    "  --demo                 render the built-in phrase instead of a MIDI file\n"
    "  --phrase NAME          render a short preview phrase instead: chord, pad, line,\n"
    "                         arpeggio, bass, hits, note or drone\n"
    "  --plugin PATH          the Kelmora.vst3 bundle; by default the one built with this\n"
    "                         tool or, for an installed copy, the one installed with it\n"
    "                         (PREFIX/lib/vst3), else ~/.vst3, /usr/lib/vst3 or\n"
    "                         /usr/local/lib/vst3 (--version shows which)\n"
    "  --sample-rate HZ       48000 (the default), 48k, 44.1k, 44100Hz and so on\n"
    "  --block-size FRAMES    default 512; any size from 1 up\n"
    "  --tail SECONDS         render on after the last note until 0.5 s below -120 dBFS,\n"
    "                         at most this long (default 10); sound still above -60 dBFS\n"
    "                         at that limit is reported, and the last 10 ms fade out\n"
    "  --length SECONDS       render exactly this long instead: the song cut there (the\n"
    "                         last 10 ms fading out), or followed by its tail and silence\n"
    "  --format F             float (WAV's default), pcm24 (FLAC's default) or pcm16\n"
    "  --set NAME=VALUE       set a parameter, in its own unit; On/Off for switches\n"
    "                         (repeatable)\n"
    "  --automation FILE      parameter keyframes, one \"TIME NAME VALUE\" a line: TIME in\n"
    "                         seconds (1.5) or beats (4b), VALUE as --set takes it;\n"
    "                         continuous parameters move linearly between keyframes,\n"
    "                         a point every 64 samples, each from its exact sample;\n"
    "                         each parameter's keyframes in time order, none after the\n"
    "                         end of the render (the song and --tail, or --length)\n"
    "  --preset PRESET        load a .vstpreset or a raw state block, or a factory preset by\n"
    "                         name (\"Keys - Tine Piano\", \"Tine Piano\" or a unique prefix)\n"
    "  --list-presets         list the factory presets by category\n"
    "  --save-preset FILE     save the state (after --preset and --set) as a .vstpreset\n"
    "  --list-params          print the parameters: range, unit, default, current value\n"
    "                         (after --preset and --set) and the host's text\n"
    "  --json                 with --list-params: the same as JSON\n"
    "  --editor-png FILE      draw the editor at that state (after --preset and --set) as a PNG\n"
    "  --scale FACTOR         with --editor-png: the content scale, 0.5 to 4 (default 1)\n"
    "  -q, --quiet            no summary and no progress bar; warnings and errors still\n"
    "  --version              print the version and the bundle a render would load\n"
    "  -h, --help             print this help\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 bad command line, 128 + the signal when one ends it\n"
    "(130 for Ctrl-C); an interrupted render leaves no output file.\n";

struct Options {
  std::string midiFile;
  bool demo = false;
  std::string phrase;
  std::string output;
  std::string plugin; // empty: the one bundleCandidates finds
  double sampleRate = 48000.0;
  long blockSize = 512;
  double tailSeconds = 10.0;
  bool tailGiven = false;
  std::optional<double> lengthSeconds;
  std::optional<Render::SampleFormat> format;
  std::vector<std::string> settings;
  std::string automation;
  std::string preset;
  std::string savePreset;
  std::string editorPng;
  double editorScale = 1;
  bool listParams = false;
  bool listPresets = false;
  bool json = false;
  bool quiet = false;
  bool version = false;
  bool help = false;
};

bool parseNumber(const std::string &text, double &out) {
  char *end = nullptr;
  errno = 0;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && errno == 0 && end == text.c_str() + text.size() && std::isfinite(out);
}

bool parseCount(const std::string &text, long &out) {
  char *end = nullptr;
  errno = 0;
  out = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && errno == 0 && end == text.c_str() + text.size();
}

// Hertz as "48000", "48000Hz", "48k", "44.1k" or "44.1kHz"; a whole number.
bool parseSampleRate(const std::string &text, double &hertz)
{
  std::string number = text;
  double scale = 1.0;
  auto cutSuffix = [&](const char *suffix, double factor) {
    const size_t length = std::strlen(suffix);
    if (number.size() <= length || strcasecmp(number.c_str() + number.size() - length, suffix) != 0)
      return false;
    number.resize(number.size() - length);
    scale = factor;
    return true;
  };
  if (!cutSuffix("khz", 1000.0) && !cutSuffix("k", 1000.0)) cutSuffix("hz", 1.0);
  double value = 0.0;
  if (!parseNumber(number, value)) return false;
  // 44.1 x 1000 is 44100 only to within a rounding.
  hertz = std::round(value * scale);
  return std::fabs(hertz - value * scale) < 1e-6;
}

// One command-line option: its names, whether it takes a value, and what it
// does with it (an empty message means accepted).
struct Option {
  std::vector<const char *> names;
  bool takesValue;
  std::function<std::string(Options &, const std::string &)> apply;
};

const std::vector<Option> &optionTable() {
  auto flag = [](bool Options::*field) {
    return [field](Options &o, const std::string &) {
      o.*field = true;
      return std::string();
    };
  };
  auto text = [](std::string Options::*field) {
    return [field](Options &o, const std::string &value) {
      o.*field = value;
      return std::string();
    };
  };
  static const std::vector<Option> table = {
      {{"-h", "--help"}, false, flag(&Options::help)},
      {{"--version"}, false, flag(&Options::version)},
      {{"-q", "--quiet"}, false, flag(&Options::quiet)},
      {{"--demo"}, false, flag(&Options::demo)},
      {{"--list-params"}, false, flag(&Options::listParams)},
      {{"--list-presets"}, false, flag(&Options::listPresets)},
      {{"--json"}, false, flag(&Options::json)},
      {{"-o", "--output"}, true, text(&Options::output)},
      {{"--plugin"}, true, text(&Options::plugin)},
      {{"--preset"}, true, text(&Options::preset)},
      {{"--phrase"}, true,
       [](Options &o, const std::string &value) {
         const auto names = Render::phraseNames();
         if (std::find(names.begin(), names.end(), value) == names.end())
           return "--phrase wants chord, pad, line, arpeggio, bass, hits, note or drone, not '" + value + "'";
         o.phrase = value;
         return std::string();
       }},
      {{"--save-preset"}, true, text(&Options::savePreset)},
      {{"--editor-png"}, true, text(&Options::editorPng)},
      {{"--scale"}, true,
       [](Options &o, const std::string &value) {
         return Render::parseEditorScale(value, o.editorScale);
       }},
      {{"--automation"}, true, text(&Options::automation)},
      {{"--set"}, true,
       [](Options &o, const std::string &value) {
         o.settings.push_back(value);
         return std::string();
       }},
      {{"--sample-rate"}, true,
       [](Options &o, const std::string &value) {
         if (!parseSampleRate(value, o.sampleRate) || o.sampleRate < minSampleRate ||
             o.sampleRate > maxSampleRate)
           return "--sample-rate wants a whole number of hertz from 8000 to 768000 (48000, 48k, "
                  "44.1k), not '" + value + "'";
         return std::string();
       }},
      {{"--block-size"}, true,
       [](Options &o, const std::string &value) {
         if (!parseCount(value, o.blockSize) || o.blockSize < 1 || o.blockSize > maxBlockSize)
           return "--block-size wants a whole number from 1 to " + std::to_string(maxBlockSize) + ", not '" + value +
                  "'";
         return std::string();
       }},
      {{"--tail"}, true,
       [](Options &o, const std::string &value) {
         if (!parseNumber(value, o.tailSeconds) || o.tailSeconds < 0 || o.tailSeconds > maxTailSeconds)
           return "--tail wants seconds from 0 to 3600, not '" + value + "'";
         o.tailGiven = true;
         return std::string();
       }},
      {{"--length"}, true,
       [](Options &o, const std::string &value) {
         double seconds = 0.0;
         if (!parseNumber(value, seconds) || seconds < 0 || seconds > maxLengthSeconds)
           return "--length wants seconds from 0 to " + std::to_string(long(maxLengthSeconds)) + ", not '" +
                  value + "'";
         o.lengthSeconds = seconds;
         return std::string();
       }},
      {{"--format"}, true,
       [](Options &o, const std::string &value) {
         if (value == "float") o.format = Render::SampleFormat::float32;
         else if (value == "pcm24") o.format = Render::SampleFormat::pcm24;
         else if (value == "pcm16") o.format = Render::SampleFormat::pcm16;
         else return "--format wants float, pcm24 or pcm16, not '" + value + "'";
         return std::string();
       }},
  };
  return table;
}

const Option *findOption(const std::string &name) {
  for (const auto &option : optionTable())
    for (const char *n : option.names)
      if (name == n) return &option;
  return nullptr;
}

Result<Options> parseArguments(int argc, char **argv) {
  Options options;
  auto fail = [](std::string message) { return Result<Options>::failure(std::move(message)); };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (const Option *option = findOption(arg)) {
      std::string value;
      if (option->takesValue) {
        if (i + 1 >= argc) return fail(arg + " needs a value");
        value = argv[++i];
      }
      if (std::string problem = option->apply(options, value); !problem.empty()) return fail(problem);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return fail("unknown option '" + arg + "' (--help lists the options)");
    } else if (options.midiFile.empty()) {
      options.midiFile = arg;
    } else {
      return fail("more than one MIDI file given ('" + options.midiFile + "' and '" + arg + "')");
    }
  }
  if (options.help || options.version) return options;
  if (options.demo && !options.midiFile.empty()) return fail("give a MIDI file or --demo, not both");
  if (!options.phrase.empty() && (options.demo || !options.midiFile.empty()))
    return fail("give --phrase, a MIDI file or --demo, not two of them");
  const bool renders = options.demo || !options.midiFile.empty() || !options.phrase.empty();
  if (options.listPresets) {
    if (renders || !options.output.empty() || options.listParams || !options.savePreset.empty() ||
        !options.editorPng.empty())
      return fail("--list-presets goes alone");
    return options;
  }
  if (renders && options.output.empty()) return fail("no output file: give -o OUTPUT.wav");
  if (!renders && !options.output.empty()) return fail("nothing to render into '" + options.output + "': give a MIDI file or --demo");
  if (!renders && !options.listParams && options.savePreset.empty() && options.editorPng.empty())
    return fail("nothing to do: give a MIDI file or --demo (--help lists the options)");
  if (options.json && !options.listParams) return fail("--json goes with --list-params");
  if (options.editorScale != 1 && options.editorPng.empty())
    return fail("--scale goes with --editor-png");
  if (options.tailGiven && options.lengthSeconds) return fail("give --tail or --length, not both");
  if (!options.automation.empty() && !renders)
    return fail("--automation goes with a render: give a MIDI file or --demo");
  if (options.listParams && options.output == Render::OutputFile::standardOutput)
    return fail("--list-params and -o - both want standard output; write the audio to a file");
  return options;
}

double toDecibels(double level) { return level > 0.0 ? 20.0 * std::log10(level) : -INFINITY; }

// A bar on standard error, redrawn when the percentage changes.
class ProgressBar {
public:
  explicit ProgressBar(bool shown) : shown_(shown) {}
  ~ProgressBar() { finish(); }

  void update(int64_t done, int64_t expected) {
    if (!shown_ || expected <= 0) return;
    const int percent = int(std::min<int64_t>(100, done * 100 / expected));
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    constexpr int width = 40;
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < percent * width / 100 ? '#' : '.';
    bar[width] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
    std::fflush(stderr);
    drawn_ = true;
    Render::setProgressLineOpen(true);
  }

  void finish() {
    if (drawn_) std::fprintf(stderr, "\r%*s\r", 48, "");
    drawn_ = false;
    Render::setProgressLineOpen(false);
  }

private:
  bool shown_;
  bool drawn_ = false;
  int lastPercent_ = -1;
};

class SoundSink : public Render::AudioSink {
public:
  explicit SoundSink(Render::SoundWriter &writer) : writer_(writer) {}
  Status write(const float *left, const float *right, size_t frames) override {
    return writer_.write(left, right, frames);
  }

private:
  Render::SoundWriter &writer_;
};

// The processor class of a Kelmora module, or why this is not one.
Result<const Host::ClassInfo *> kelmoraClass(const Host::Module &module, const std::string &path) {
  const Host::ClassInfo *processor = nullptr;
  for (const auto &entry : module.classes())
    if (entry.category == audioModuleCategory && entry.name == kelmoraClassName) processor = &entry;
  if (processor == nullptr || module.factoryInfo().vendor != kelmoraVendor)
    return Result<const Host::ClassInfo *>::failure("'" + path + "' is not a Kelmora module (no \"Kelmora\" processor from \"Vornap\")");
  return processor;
}

// Applies the --set values: a block of no samples carries them to the
// processor, whose state then holds them; restarting processing with that
// state lets the synthesis begin from them rather than glide to them.
// Returns the state block loaded last, for --save-preset: saving the very
// bytes the render started from makes loading the preset give the same render
// (a state read back from the processor may differ in the last bit of a
// value, through the scales' conversions).
Result<std::vector<char>> applySettings(Host::Plugin &plugin, const std::vector<Render::ParameterSetting> &settings,
                                        std::vector<char> loaded) {
  if (settings.empty()) return loaded;
  Host::ParameterChanges changes(int32_t(settings.size()), 1);
  for (const auto &setting : settings) {
    changes.add(setting.id, 0, setting.normalized);
    plugin.controller()->setParamNormalized(setting.id, setting.normalized);
  }
  if (auto status = plugin.start(); !status) return status;
  std::vector<float> silence(2, 0.0f);
  std::vector<float *> outputs(size_t(std::max(plugin.outputChannelCount(), 1)), silence.data());
  if (plugin.process(0, outputs.data(), &changes, nullptr, nullptr) != Steinberg::kResultOk)
    return Status::failure("the plug-in refused the parameter settings");
  if (auto status = plugin.stop(); !status) return status;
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
  return options.lengthSeconds.value_or(double(song.endFrame) / options.sampleRate +
                                        options.tailSeconds);
}

// Why a run stops before its end: what to say, and the exit status.
struct Stop {
  int status;
  std::string message;
};
using Outcome = std::optional<Stop>;

Stop misuse(std::string message) { return {exitUsage, std::move(message)}; }
Stop failure(std::string message) { return {exitFailure, std::move(message)}; }

// What the phases of a run make, one after the other.
struct Session {
  Midi::File midi;
  std::optional<Render::OutputFile> output;
  Render::OutputFormat outputFormat;
  std::unique_ptr<Host::Plugin> plugin;
  Steinberg::TUID classId{};
  std::vector<char> state; // the state block the render starts from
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
  if (!options.editorPng.empty())
    add(reads, "the editor's style file", Steinberg::Vst::styleFilePath().string());
  add(writes, "-o", options.output);
  add(writes, "--save-preset", options.savePreset);
  add(writes, "--editor-png", options.editorPng);
  if (options.listParams) add(writes, "--list-params", Render::OutputFile::standardOutput);
  if (std::string problem = Render::findOverwrite(reads, writes); !problem.empty()) return misuse(problem);
  return {};
}

Outcome readSong(const Options &options, Session &session)
{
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
  if (!format) return misuse(format.error());
  session.outputFormat = *format;
  auto file = Render::OutputFile::create(options.output);
  if (!file) return failure(file.error());
  session.output.emplace(std::move(*file));
  return {};
}

// The bundle given with --plugin, or else the first one found.
Host::Result<std::string> bundlePath(const Options &options)
{
  if (!options.plugin.empty()) return options.plugin;
  const auto candidates = Render::bundleCandidates(KELMORA_BUILT_RENDERER, KELMORA_BUILT_BUNDLE);
  if (auto found = Render::firstBundle(candidates)) return found->string();
  std::string places;
  for (const auto &candidate : candidates) places += (places.empty() ? "" : ", ") + candidate.string();
  return Host::Result<std::string>::failure("no Kelmora bundle found (looked for " + places +
                                            "); give --plugin PATH");
}

Outcome loadPlugin(const Options &options, Session &session)
{
  auto path = bundlePath(options);
  if (!path) return failure(path.error());
  auto module = Host::Module::load(*path);
  if (!module) return failure(module.error());
  auto processorClass = kelmoraClass(**module, *path);
  if (!processorClass) return failure(processorClass.error());
  std::memcpy(session.classId, (*processorClass)->cid, sizeof(session.classId));
  auto created = Host::Plugin::create(*module, session.classId);
  if (!created) return failure(created.error());
  session.plugin = std::move(*created);

  Host::ProcessConfig config;
  config.sampleRate = options.sampleRate;
  config.maxBlockSize = int32_t(options.blockSize);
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
  auto read = Render::readAutomation(options.automation, plugin, beats,
                                     renderSeconds(options, session.song));
  if (!read) return failure(read.error());
  session.keyframes = std::move(*read);
  return {};
}

// The state with the --set values, and what is made of it besides audio.
Outcome writeState(const Options &options, Session &session)
{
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
    if (auto status = Render::writeEditorPicture(options.editorPng, session.state, options.editorScale);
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
  if (seconds > 0.0)
    std::fprintf(summary, "render speed: %.4f s CPU per second of audio (%.3f s CPU in all)\n",
                 stats.cpuSeconds / seconds, stats.cpuSeconds);
}

void warnAboutLevels(const Options &options, const Session &session,
                     const Render::RenderStats &stats, size_t clipped)
{
  char text[200];
  if (stats.cutAtLimit && stats.levelAtCut > Render::RenderSettings().cutLevel) {
    std::snprintf(
        text, sizeof(text),
        options.lengthSeconds
            ? "the length cut the sound at %.1f dBFS; it fades out over the last 10 ms"
            : "the tail limit cut the sound at %.1f dBFS; it fades out over the last 10 ms "
              "(a longer --tail lets it ring out)",
        toDecibels(stats.levelAtCut));
    warn(text);
  }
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
  settings.tailSeconds = options.tailSeconds;
  settings.lengthSeconds = options.lengthSeconds;
  const double expectedSeconds = renderSeconds(options, session.song);
  ProgressBar bar(!options.quiet && isatty(STDERR_FILENO) && expectedSeconds > 1.0);

  if (auto status = plugin.start(); !status) return failure(status.error());
  auto stats = Render::render(plugin, session.song, automation, settings, sink, nullptr,
                              [&](int64_t done, int64_t expected) { bar.update(done, expected); });
  bar.finish();
  if (!stats) return failure(stats.error());
  if (auto status = plugin.stop(); !status) return failure(status.error());
  if (auto status = (*writer)->close(); !status) return failure(status.error());
  if (auto status = session.output->commit(); !status) return failure(status.error());

  const size_t clipped = (*writer)->clippedSamples();
  if (!options.quiet) printSummary(options, session, *stats, clipped);
  warnAboutLevels(options, session, *stats, clipped);
  return {};
}

int run(const Options &options)
{
  using Phase = Outcome (*)(const Options &, Session &);
  constexpr Phase phases[] = {checkOutputs, readSong,    openOutput, loadPlugin,
                              loadState,    prepareSong, writeState, renderSong};
  Session session;
  for (Phase phase : phases) {
    if (auto stop = phase(options, session)) {
      std::fprintf(stderr, "%s: error: %s\n", programName, stop->message.c_str());
      return stop->status;
    }
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  try {
    auto options = parseArguments(argc, argv);
    if (!options) {
      std::fprintf(stderr, "%s: error: %s\n", programName, options.error().c_str());
      return exitUsage;
    }
    if (options->help) {
      std::fputs(usage, stdout);
      return 0;
    }
    if (options->version) {
      std::printf("%s %s\n", programName, KELMORA_VERSION);
      const auto bundle = bundlePath(*options);
      std::printf("bundle: %s\n", bundle ? bundle->c_str() : bundle.error().c_str());
      return 0;
    }
    if (options->listPresets) {
      const std::string folder = Render::bankFolder();
      if (folder.empty()) {
        std::fprintf(stderr, "%s: error: no preset bank is installed\n", programName);
        return exitFailure;
      }
      std::fputs(Render::bankListing(Render::readBank(folder), folder).c_str(), stdout);
      return 0;
    }
    Render::endOnSignals(programName);
    return run(*options);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s: error: %s\n", programName, e.what());
    return exitFailure;
  }
}
