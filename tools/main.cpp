// kelmora-render: plays a MIDI file (or the built-in demo) through the
// Kelmora VST 3 module, loaded as a host loads it, into a WAV file.

#include "midifile.hpp"
#include "outputfile.hpp"
#include "parameters.hpp"
#include "editorpicture.hpp"
#include "presets.hpp"
#include "renderer.hpp"
#include "song.hpp"
#include "wavwriter.hpp"

#include "host/module.hpp"
#include "host/parameterchanges.hpp"
#include "host/plugin.hpp"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef KELMORA_DEFAULT_PLUGIN
#define KELMORA_DEFAULT_PLUGIN "Kelmora.vst3"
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

const char *usage =
    "usage: kelmora-render [options] MIDI-FILE -o OUTPUT.wav\n"
    "       kelmora-render [options] --demo -o OUTPUT.wav\n"
    "\n"
    "  -o, --output FILE      the WAV file to write\n"
    "  --demo                 render the built-in phrase instead of a MIDI file\n"
    "  --plugin PATH          the Kelmora.vst3 bundle (default: the one built with this tool)\n"
    "  --sample-rate HZ       default 48000\n"
    "  --block-size FRAMES    default 512; any size from 1 up\n"
    "  --tail SECONDS         render on after the last note until 0.5 s below -120 dBFS,\n"
    "                         at most this long (default 10)\n"
    "  --format F             float (default), pcm24 or pcm16\n"
    "  --set NAME=VALUE       set a parameter, in its own unit (repeatable)\n"
    "  --preset FILE          load a .vstpreset or a raw state block\n"
    "  --save-preset FILE     save the state (after --preset and --set) as a .vstpreset\n"
    "  --list-params          print the parameter table\n"
    "  --editor-png FILE      draw the editor at that state (after --preset and --set) as a PNG\n"
    "  -h, --help             print this help\n";

struct Options {
  std::string midiFile;
  bool demo = false;
  std::string output;
  std::string plugin = KELMORA_DEFAULT_PLUGIN;
  double sampleRate = 48000.0;
  long blockSize = 512;
  double tailSeconds = 10.0;
  Render::SampleFormat format = Render::SampleFormat::float32;
  std::vector<std::string> settings;
  std::string preset;
  std::string savePreset;
  std::string editorPng;
  bool listParams = false;
  bool help = false;
};

struct UsageError {
  std::string message;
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

Result<Options> parseArguments(int argc, char **argv) {
  Options options;
  auto fail = [](std::string message) { return Result<Options>::failure(std::move(message)); };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string &out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--demo") {
      options.demo = true;
    } else if (arg == "--list-params") {
      options.listParams = true;
    } else if (arg == "-o" || arg == "--output" || arg == "--plugin" || arg == "--preset" ||
               arg == "--save-preset" || arg == "--set" || arg == "--sample-rate" || arg == "--block-size" ||
               arg == "--tail" || arg == "--format" || arg == "--editor-png") {
      if (!value(text)) return fail(arg + " needs a value");
      if (arg == "-o" || arg == "--output") {
        options.output = text;
      } else if (arg == "--plugin") {
        options.plugin = text;
      } else if (arg == "--preset") {
        options.preset = text;
      } else if (arg == "--save-preset") {
        options.savePreset = text;
      } else if (arg == "--editor-png") {
        options.editorPng = text;
      } else if (arg == "--set") {
        options.settings.push_back(text);
      } else if (arg == "--sample-rate") {
        if (!parseNumber(text, options.sampleRate) || options.sampleRate < minSampleRate ||
            options.sampleRate > maxSampleRate || options.sampleRate != std::floor(options.sampleRate))
          return fail("--sample-rate wants a whole number of hertz from 8000 to 768000, not '" + text + "'");
      } else if (arg == "--block-size") {
        if (!parseCount(text, options.blockSize) || options.blockSize < 1 || options.blockSize > maxBlockSize)
          return fail("--block-size wants a whole number from 1 to " + std::to_string(maxBlockSize) + ", not '" +
                      text + "'");
      } else if (arg == "--tail") {
        if (!parseNumber(text, options.tailSeconds) || options.tailSeconds < 0 || options.tailSeconds > maxTailSeconds)
          return fail("--tail wants seconds from 0 to 3600, not '" + text + "'");
      } else if (arg == "--format") {
        if (text == "float") options.format = Render::SampleFormat::float32;
        else if (text == "pcm24") options.format = Render::SampleFormat::pcm24;
        else if (text == "pcm16") options.format = Render::SampleFormat::pcm16;
        else return fail("--format wants float, pcm24 or pcm16, not '" + text + "'");
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return fail("unknown option '" + arg + "' (--help lists the options)");
    } else if (options.midiFile.empty()) {
      options.midiFile = arg;
    } else {
      return fail("more than one MIDI file given ('" + options.midiFile + "' and '" + arg + "')");
    }
  }
  if (options.help) return options;
  if (options.demo && !options.midiFile.empty()) return fail("give a MIDI file or --demo, not both");
  const bool renders = options.demo || !options.midiFile.empty();
  if (renders && options.output.empty()) return fail("no output file: give -o OUTPUT.wav");
  if (!renders && !options.output.empty()) return fail("nothing to render into '" + options.output + "': give a MIDI file or --demo");
  if (!renders && !options.listParams && options.savePreset.empty() && options.editorPng.empty())
    return fail("nothing to do: give a MIDI file or --demo (--help lists the options)");
  return options;
}

std::atomic<bool> interrupted{false};
extern "C" void onSignal(int) { interrupted = true; }

double toDecibels(double level) { return level > 0.0 ? 20.0 * std::log10(level) : -INFINITY; }

const char *formatName(Render::SampleFormat format) {
  switch (format) {
  case Render::SampleFormat::pcm24: return "24-bit PCM";
  case Render::SampleFormat::pcm16: return "16-bit PCM";
  default: return "32-bit float";
  }
}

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
  }

  void finish() {
    if (drawn_) std::fprintf(stderr, "\r%*s\r", 48, "");
    drawn_ = false;
  }

private:
  bool shown_;
  bool drawn_ = false;
  int lastPercent_ = -1;
};

class WavSink : public Render::AudioSink {
public:
  explicit WavSink(Render::WavWriter &writer) : writer_(writer) {}
  Status write(const float *left, const float *right, size_t frames) override {
    return writer_.write(left, right, frames);
  }

private:
  Render::WavWriter &writer_;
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

int run(const Options &options) {
  auto error = [](const std::string &message) {
    std::fprintf(stderr, "%s: error: %s\n", programName, message.c_str());
    return 1;
  };

  // Read the input before anything is loaded or created.
  Render::Song song;
  Midi::File midi;
  if (!options.midiFile.empty()) {
    auto file = Midi::read(options.midiFile);
    if (!file) return error(file.error());
    midi = std::move(*file);
  }

  std::optional<Render::OutputFile> output;
  if (!options.output.empty()) {
    auto file = Render::OutputFile::create(options.output);
    if (!file) return error(file.error());
    output.emplace(std::move(*file));
  }

  auto module = Host::Module::load(options.plugin);
  if (!module) return error(module.error());
  auto processorClass = kelmoraClass(**module, options.plugin);
  if (!processorClass) return error(processorClass.error());
  Steinberg::TUID classId;
  std::memcpy(classId, (*processorClass)->cid, sizeof(classId));

  auto created = Host::Plugin::create(*module, classId);
  if (!created) return error(created.error());
  Host::Plugin &plugin = **created;

  Host::ProcessConfig config;
  config.sampleRate = options.sampleRate;
  config.maxBlockSize = int32_t(options.blockSize);
  config.processMode = Steinberg::Vst::kOffline;
  if (auto status = plugin.prepare(config); !status) return error(status.error());

  auto initial = plugin.saveState();
  if (!initial) return error(initial.error());
  std::vector<char> state = *initial;
  if (!options.preset.empty()) {
    auto preset = Render::readPresetState(options.preset, classId, initial->size());
    if (!preset) return error(preset.error());
    if (auto status = plugin.loadState(*preset); !status) return error("preset '" + options.preset + "': " + status.error());
    state = *preset;
  }

  std::vector<Render::ParameterSetting> settings;
  for (const auto &text : options.settings) {
    auto setting = Render::resolveSetting(plugin, text);
    if (!setting) return error(setting.error());
    settings.push_back(*setting);
  }
  auto settled = applySettings(plugin, settings, state);
  if (!settled) return error(settled.error());

  if (options.listParams) std::fputs(Render::parameterTable(plugin).c_str(), stdout);

  if (!options.savePreset.empty()) {
    if (auto status = Render::writePreset(options.savePreset, classId, *settled); !status) return error(status.error());
  }
  if (!options.editorPng.empty()) {
    if (auto status = Render::writeEditorPicture(options.editorPng, *settled); !status) return error(status.error());
  }

  if (!output) return 0;

  if (options.demo) {
    auto demo = Render::demoSong(plugin, options.sampleRate);
    if (!demo) return error(demo.error());
    song = std::move(*demo);
  } else {
    song = Render::songFromMidi(midi, plugin, options.sampleRate);
  }

  auto writer = Render::WavWriter::open(*output, options.sampleRate, options.format);
  if (!writer) return error(writer.error());
  WavSink sink(**writer);

  Render::RenderSettings renderSettings;
  renderSettings.tailSeconds = options.tailSeconds;
  const double expectedSeconds = double(song.endFrame) / options.sampleRate + options.tailSeconds;
  ProgressBar bar(isatty(STDERR_FILENO) && expectedSeconds > 1.0);

  if (auto status = plugin.start(); !status) return error(status.error());
  auto stats = Render::render(plugin, song, renderSettings, sink, &interrupted,
                              [&](int64_t done, int64_t expected) { bar.update(done, expected); });
  bar.finish();
  if (!stats) return error(stats.error());
  if (auto status = plugin.stop(); !status) return error(status.error());
  if (auto status = (*writer)->close(); !status) return error(status.error());
  if (auto status = output->commit(); !status) return error(status.error());

  const double seconds = double(stats->frames) / options.sampleRate;
  const double rms = stats->frames > 0 ? std::sqrt(stats->sumOfSquares / (2.0 * double(stats->frames))) : 0.0;
  std::printf("%s: %.3f s at %.0f Hz, %s\n", options.output.c_str(), seconds, options.sampleRate,
              formatName(options.format));
  std::printf("peak %.2f dBFS, RMS %.2f dBFS\n", toDecibels(stats->peak), toDecibels(rms));
  if (seconds > 0.0)
    std::printf("render speed: %.4f s CPU per second of audio (%.3f s CPU in all)\n", stats->cpuSeconds / seconds,
                stats->cpuSeconds);
  if (stats->nonFinite > 0)
    std::fprintf(stderr, "%s: warning: %zu samples were not finite numbers\n", programName, stats->nonFinite);
  if ((*writer)->clippedSamples() > 0)
    std::fprintf(stderr, "%s: warning: %zu samples clipped\n", programName, (*writer)->clippedSamples());
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  try {
    auto options = parseArguments(argc, argv);
    if (!options) {
      std::fprintf(stderr, "%s: error: %s\n", programName, options.error().c_str());
      return 2;
    }
    if (options->help) {
      std::fputs(usage, stdout);
      return 0;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    return run(*options);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s: error: %s\n", programName, e.what());
    return 1;
  }
}
