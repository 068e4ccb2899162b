// Parsing the renderer's command line through a table of its options.
#include "commandline.hpp"

#include "midifile.hpp"
#include "parameters.hpp"
#include "editorpicture.hpp"
#include "outputfile.hpp"
#include "phrases.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <strings.h>

namespace Kelmora::Render {

using Host::Result;

// The header declares this extern, which gives the constant external linkage; otherwise a const at
// namespace scope would be private to its source file. The text spells out defaults and choices
// (512 frames, 10 seconds, the phrase names) that the code holds separately, so a change there
// needs one here.
const char *const usage =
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

namespace {

// The --sample-rate message spells both bounds out as 8000 and 768000, so its text has to change
// with them.
constexpr double minSampleRate = 8000.0;
constexpr double maxSampleRate = 768000.0;
// That is 1048576 frames; the --block-size message builds its number from this constant.
constexpr long maxBlockSize = 1 << 20;
// The --tail message carries 3600 as text, unlike --length, which prints its limit from the
// constant.
constexpr double maxTailSeconds = 3600.0;
// Long enough for --length to cover the longest song together with its longest tail.
constexpr double maxLengthSeconds = Midi::maxDurationSeconds + maxTailSeconds;

// Accepts text that strtod consumes to the last character: with "10s" end stops at the s and the
// result is false. strtod reports overflow through errno but does not clear it, hence the reset.
// isfinite turns away "inf" and "nan", which strtod reads as numbers. out is written even when the
// answer is false.
bool parseNumber(const std::string &text, double &out)
{
  char *end = nullptr;
  errno = 0;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && errno == 0 && end == text.c_str() + text.size() && std::isfinite(out);
}

// Base 10 is fixed, so "010" is ten and "0x10" is refused at the x. A number too large for long
// sets errno. Negative numbers pass, so the caller has to check the range.
bool parseCount(const std::string &text, long &out)
{
  char *end = nullptr;
  errno = 0;
  out = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && errno == 0 && end == text.c_str() + text.size();
}

// Hertz as "48000", "48000Hz", "48k", "44.1k" or "44.1kHz"; a whole number.
bool parseSampleRate(const std::string &text, double &hertz)
{
  // With "44.1kHz" the suffix is cut to leave "44.1" with a scale of 1000, and the product is
  // rounded to 44100. hertz stays untouched if the number cannot be parsed.
  std::string number = text;
  double scale = 1.0;
  auto cutSuffix = [&](const char *suffix, double factor) {
    const size_t length = std::strlen(suffix);
    // A suffix with nothing in front of it, such as "k", is left in place and then fails as a
    // number.
    if (number.size() <= length || strcasecmp(number.c_str() + number.size() - length, suffix) != 0)
      return false;
    number.resize(number.size() - length);
    scale = factor;
    return true;
  };
  // "khz" has to be tried before "hz": otherwise "48kHz" would lose just its last two letters and
  // "48k" would not parse.
  if (!cutSuffix("khz", 1000.0) && !cutSuffix("k", 1000.0)) cutSuffix("hz", 1.0);
  double value = 0.0;
  if (!parseNumber(number, value)) return false;
  // 44.1 x 1000 is 44100 only to within a rounding.
  hertz = std::round(value * scale);
  // "44.1001k" gives 44100.1 and is refused here. So is a product that overflows: infinity minus
  // infinity is NaN, and the comparison is then false.
  return std::fabs(hertz - value * scale) < 1e-6;
}

// One command-line option: its names, whether it takes a value, and what it
// does with it (an empty message means accepted).
struct Option {
  // Spellings are compared whole and with their case by findOption.
  std::vector<const char *> names;
  // When false, apply is handed an empty string and the next argument is left alone.
  bool takesValue;
  // Captures no Options object: the one to fill in is passed at the call, so one table serves any
  // number of parses.
  std::function<std::string(Options &, const std::string &)> apply;
};

// Adding an option means adding a row here, a field in Options and, where it conflicts with
// others, a check at the end of parseArguments. Repeating an option overwrites its field, except
// for --set, which collects.
const std::vector<Option> &optionTable()
{
  // The closure copies the member pointer, so it remains usable in the static table after flag has
  // returned.
  auto flag = [](bool Options::*field) {
    return [field](Options &o, const std::string &) {
      o.*field = true;
      return std::string();
    };
  };
  // Stores the value as given; whether a file exists or a name is known is not looked at during
  // parsing.
  auto text = [](std::string Options::*field) {
    return [field](Options &o, const std::string &value) {
      o.*field = value;
      return std::string();
    };
  };
  // Built on the first call and const from then on, which keeps the pointers handed out by
  // findOption valid.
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
    {{"--phrase"},
     true,
     [](Options &o, const std::string &value) {
       // The test uses phraseNames(), while the message lists the names as text; a new phrase has
       // to be added to both.
       const auto names = Render::phraseNames();
       if (std::find(names.begin(), names.end(), value) == names.end())
         return "--phrase wants chord, pad, line, arpeggio, bass, hits, note or drone, not '" +
                value + "'";
       o.phrase = value;
       return std::string();
     }},
    {{"--save-preset"}, true, text(&Options::savePreset)},
    {{"--editor-png"}, true, text(&Options::editorPng)},
    {{"--scale"},
     true,
     [](Options &o, const std::string &value) {
       // Its message, empty on success, is passed straight on as this option's answer.
       return Render::parseEditorScale(value, o.editorScale);
     }},
    {{"--automation"}, true, text(&Options::automation)},
    {{"--set"},
     true,
     [](Options &o, const std::string &value) {
       // Kept unparsed and in command-line order; NAME=VALUE is not split here.
       o.settings.push_back(value);
       return std::string();
     }},
    {{"--sample-rate"},
     true,
     [](Options &o, const std::string &value) {
       // The rate is written before its range is tested. That does no harm, as a non-empty message
       // makes parseArguments drop the whole Options.
       if (!parseSampleRate(value, o.sampleRate) || o.sampleRate < minSampleRate ||
           o.sampleRate > maxSampleRate)
         return "--sample-rate wants a whole number of hertz from 8000 to 768000 (48000, 48k, "
                "44.1k), not '" +
                value + "'";
       return std::string();
     }},
    {{"--block-size"},
     true,
     [](Options &o, const std::string &value) {
       if (!parseCount(value, o.blockSize) || o.blockSize < 1 || o.blockSize > maxBlockSize)
         return "--block-size wants a whole number from 1 to " + std::to_string(maxBlockSize) +
                ", not '" + value + "'";
       return std::string();
     }},
    {{"--tail"},
     true,
     [](Options &o, const std::string &value) {
       // Infinity and NaN have already been refused by parseNumber, so two comparisons settle the
       // range.
       if (!parseNumber(value, o.tailSeconds) || o.tailSeconds < 0 ||
           o.tailSeconds > maxTailSeconds)
         return "--tail wants seconds from 0 to 3600, not '" + value + "'";
       // Recorded separately because "--tail 10" leaves the same value as the default, and the
       // conflict with --length depends on the option having been given.
       o.tailGiven = true;
       return std::string();
     }},
    {{"--length"},
     true,
     [](Options &o, const std::string &value) {
       // Parsed into a local so that the optional is engaged by an accepted value alone. Zero is
       // accepted and still counts as a given length.
       double seconds = 0.0;
       if (!parseNumber(value, seconds) || seconds < 0 || seconds > maxLengthSeconds)
         return "--length wants seconds from 0 to " + std::to_string(long(maxLengthSeconds)) +
                ", not '" + value + "'";
       o.lengthSeconds = seconds;
       return std::string();
     }},
    {{"--format"},
     true,
     [](Options &o, const std::string &value) {
       // Names are matched with their case. Without --format the optional stays empty, which is
       // distinct from asking for float.
       if (value == "float")
         o.format = Render::SampleFormat::float32;
       else if (value == "pcm24")
         o.format = Render::SampleFormat::pcm24;
       else if (value == "pcm16")
         o.format = Render::SampleFormat::pcm16;
       else
         return "--format wants float, pcm24 or pcm16, not '" + value + "'";
       return std::string();
     }},
  };
  return table;
}

// The null result is not an error in itself: parseArguments then decides between an unknown option
// and a MIDI file name. As names must match whole, "--tail=5" is not found.
const Option *findOption(const std::string &name)
{
  for (const auto &option : optionTable())
    for (const char *n : option.names)
      if (name == n) return &option;
  return nullptr;
}

} // namespace

// Works in two passes: the loop applies the options one by one, then the checks below compare
// them, so the order on the command line does not matter to those checks. The first problem found
// ends the parse.
Result<Options> parseArguments(int argc, char **argv)
{
  Options options;
  auto fail = [](std::string message) { return Result<Options>::failure(std::move(message)); };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (const Option *option = findOption(arg)) {
      std::string value;
      if (option->takesValue) {
        if (i + 1 >= argc) return fail(arg + " needs a value");
        // The next argument is taken whatever it looks like, which lets "-o -" through; the
        // increment keeps the loop from reading it again as an option.
        value = argv[++i];
      }
      if (std::string problem = option->apply(options, value); !problem.empty())
        return fail(problem);
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is not an option by the length test and falls through to the MIDI file name.
      return fail("unknown option '" + arg + "' (--help lists the options)");
    } else if (options.midiFile.empty()) {
      options.midiFile = arg;
    } else {
      return fail("more than one MIDI file given ('" + options.midiFile + "' and '" + arg + "')");
    }
  }
  // Help and version skip the checks between options, but an unknown option or a bad value has
  // already failed in the loop.
  if (options.help || options.version) return options;
  if (options.demo && !options.midiFile.empty())
    return fail("give a MIDI file or --demo, not both");
  if (!options.phrase.empty() && (options.demo || !options.midiFile.empty()))
    return fail("give --phrase, a MIDI file or --demo, not two of them");
  // The checks above leave at most one source of notes, so this says whether there is audio to
  // make.
  const bool renders = options.demo || !options.midiFile.empty() || !options.phrase.empty();
  // Returns before the general checks, which would otherwise refuse the listing as nothing to do.
  if (options.listPresets) {
    if (renders || !options.output.empty() || options.listParams || !options.savePreset.empty() ||
        !options.editorPng.empty())
      return fail("--list-presets goes alone");
    return options;
  }
  if (renders && options.output.empty()) return fail("no output file: give -o OUTPUT.wav");
  if (!renders && !options.output.empty())
    return fail("nothing to render into '" + options.output + "': give a MIDI file or --demo");
  // Printing parameters, saving a preset and drawing the editor are jobs of their own and need no
  // notes.
  if (!renders && !options.listParams && options.savePreset.empty() && options.editorPng.empty())
    return fail("nothing to do: give a MIDI file or --demo (--help lists the options)");
  if (options.json && !options.listParams) return fail("--json goes with --list-params");
  if (options.editorScale != 1 && options.editorPng.empty())
    return fail("--scale goes with --editor-png");
  // lengthSeconds is tested for presence, not value, so "--length 0" conflicts with --tail as
  // well.
  if (options.tailGiven && options.lengthSeconds) return fail("give --tail or --length, not both");
  if (!options.automation.empty() && !renders)
    return fail("--automation goes with a render: give a MIDI file or --demo");
  // The parameter listing would end up in the middle of the WAV stream.
  if (options.listParams && options.output == Render::OutputFile::standardOutput)
    return fail("--list-params and -o - both want standard output; write the audio to a file");
  return options;
}

} // namespace Kelmora::Render
