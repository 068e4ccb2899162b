// The search behind the engine's runaway level (dsp/outputbound.hpp): how
// loud one voice gets while it stays stable. Each candidate is one voice of
// the plain model (tests/dsp/model), which every engine build matches sample
// for sample, played alone at velocity 1 with the compressor off and panned
// hard to one side, so that its output is the largest any voice of that
// setting sends: triggered (and maybe triggered again, as a repeated note
// reuses its voice), held, then released.
//
// A voice diverges when its state or output passes the state level (the
// engine silences it there, whatever its output), when its output is still
// growing at the end of the hold, or when, once its excitation is over, its
// output climbs far above what the excitation gave: loops that feed
// themselves through the collisions, or a Serial chain whose gain runs out of
// all proportion, which may collapse again on their own before the state
// level but are runaways all the same. A note played again is stable only
// when the note played once is stable as well. A setting is stable when the
// notes it plays with four draws of the generators (noise, comb and string
// spreads) all are; the search keeps the loudest.
//
//   kelmora_runaway_search random SEED COUNT           random settings, one line each
//   kelmora_runaway_search climb SEED COUNT FILE [N]   from the Nth loudest stable line of FILE
//   kelmora_runaway_search play [SECONDS] SETTING...   one setting, second by second
//   kelmora_runaway_search confirm FILE COUNT          the COUNT loudest stable lines of FILE
//                                                      through the engine: the same as the model?
//
// A line ends with the setting, "fs=48000 note=60 retrigger=0 p35=1 ...": the
// sample rate, the note, when the note is played again (0: never) and the
// normalized value of each parameter that differs from its default (p and
// the parameter id). KELMORA_SEARCH_HOLD sets the hold in seconds. Built with
// the tests, not run by them: scripts/runaway-search.sh runs the search.
#include "../model/engine_model.hpp"
#include "dspcore.hpp"
#include "outputbound.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace PID = Steinberg::Synth::ParameterID;
using KelmoraModel::Parameters;
using KelmoraModel::SharedState;
using KelmoraModel::Voice;
using Steinberg::Synth::GlobalParameter;

// How long each candidate is held and then released. Diverging loops grow
// over seconds.
constexpr double holdSeconds = 8.0;
constexpr double releaseSeconds = 3.0;
// The last part of the hold, whose peak tells whether the voice still grows,
// and the growth over it that counts: a steady voice's peaks vary by less.
constexpr double settledFraction = 0.25;
constexpr double growthAllowed = 1.25;
// The excitation lasts while the burst runs and the combs ring (down to this
// part of their peak), and the strings answer it within one trip round their
// longest loop, and a little more for the filters.
constexpr double combRingOut = 1e-4;
constexpr double answerSeconds = 0.05;
// Once the excitation is over, a stable voice may swell by the resonance of
// its strings; by 40 dB it feeds itself.
constexpr double swellAllowed = 100.0;
// Notes of each setting played, with the generators' seeds moved on.
constexpr int draws = 4;
// Blocks over which the output's course is kept.
constexpr double blockSeconds = 0.01;

const double sampleRates[] = {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0};

// What a setting is: every parameter's normalized value, the rate and the note.
struct Setting {
  double sampleRate = 48000.0;
  int note = 60;
  double retrigger = 0.0; // seconds; 0: played once
  std::vector<double> normalized;
};

Setting defaultSetting()
{
  GlobalParameter table;
  Setting s;
  for (auto &v : table.value) s.normalized.push_back(v->getDefaultNormalized());
  // What every candidate keeps: the compressor off, one voice per note.
  s.normalized[PID::compressor] = 0.0;
  s.normalized[PID::nUnison] = 0.0;
  return s;
}

std::string describe(const Setting &s)
{
  const Setting base = defaultSetting();
  std::ostringstream out;
  out.precision(17);
  out << "fs=" << s.sampleRate << " note=" << s.note << " retrigger=" << s.retrigger;
  for (size_t id = 0; id < s.normalized.size(); ++id)
    if (s.normalized[id] != base.normalized[id]) out << " p" << id << "=" << s.normalized[id];
  return out.str();
}

// The setting at the end of a line (from "fs="); false for anything else.
bool parse(const std::string &line, Setting &s)
{
  s = defaultSetting();
  const size_t start = line.find("fs=");
  if (start == std::string::npos) return false;
  std::istringstream in(line.substr(start));
  std::string word;
  while (in >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = word.substr(0, eq);
    const double value = std::strtod(word.c_str() + eq + 1, nullptr);
    const size_t id = key[0] == 'p' ? size_t(std::atoi(key.c_str() + 1)) : s.normalized.size();
    if (key == "fs")
      s.sampleRate = value;
    else if (key == "note")
      s.note = int(value);
    else if (key == "retrigger")
      s.retrigger = value;
    else if (id < s.normalized.size())
      s.normalized[id] = value;
    else
      return false;
  }
  return true;
}

// The largest magnitude so far; a value that is not a number counts as infinite.
void track(double &peak, float x)
{
  const double a = std::fabs(double(x));
  if (!(a <= peak)) peak = std::isnan(a) ? INFINITY : a;
}

// Peaks of a voice's output and of the state the engine's guard reads.
struct Levels {
  double output = 0.0;
  double strings = 0.0; // loop and highpass states of the 24 strings
  double stages = 0.0;  // combs, output highpass, exciter, envelope
};

void trackState(Levels &l, const Voice &v)
{
  for (const auto &s : v.network.strings) {
    track(l.strings, s.lowpass);
    track(l.strings, s.lastInput);
    track(l.strings, s.highpass);
  }
  for (const auto &c : v.combs) track(l.stages, c.last);
  const auto &h = v.highpass;
  for (const auto *terms : {&h.x0, &h.x1, &h.x2, &h.y0, &h.y1, &h.y2})
    for (float x : *terms) track(l.stages, x);
  track(l.stages, v.exciter.lowpassState);
  track(l.stages, v.exciter.gateValue);
  track(l.stages, v.envelope.value);
}

void keepLarger(Levels &into, const Levels &l)
{
  into.output = std::max(into.output, l.output);
  into.strings = std::max(into.strings, l.strings);
  into.stages = std::max(into.stages, l.stages);
}

// The longest trip round a string loop, in seconds.
double longestLoop(const Voice &v, float fs)
{
  uint32_t entries = 0;
  for (const auto &s : v.network.strings)
    entries = std::max(entries, (s.writeIndex - s.readIndex) % KelmoraModel::StringLine::size);
  return double(entries) / 2.0 / double(fs);
}

struct Outcome {
  Levels peak;
  double peakSeconds = 0.0; // when the output peaked
  double endSeconds = 0.0;  // when the voice ended, or the engine would silence it
  bool silenced = false;    // by the state level
  double excitedSeconds = 0.0;
  double swell = 0.0;             // the output's peak after the excitation over its peak until then
  const char *diverges = nullptr; // why, or null when stable
  int draw = 0;                   // of the generators' seeds (withDraw)
};

// How a voice's output went, block by block, and how far its excitation reached.
struct Course {
  std::vector<double> blocks; // output peak of each block
  size_t heldBlocks = 0;
  size_t excitedBlocks = 0;
};

bool stillGrowing(const Course &c)
{
  const size_t settledFrom = size_t((1.0 - settledFraction) * double(c.heldBlocks));
  double before = 0.0, settled = 0.0;
  for (size_t b = 0; b < c.heldBlocks; ++b) {
    double &peak = b < settledFrom ? before : settled;
    peak = std::max(peak, c.blocks[b]);
  }
  return settled > growthAllowed * before;
}

double swellOf(const Course &c)
{
  double excited = 0.0, after = 0.0;
  for (size_t b = 0; b < c.blocks.size(); ++b) {
    double &peak = b < c.excitedBlocks ? excited : after;
    peak = std::max(peak, c.blocks[b]);
  }
  return after > 0.0 ? after / excited : 0.0;
}

// One voice of the setting, alone, from trigger to the end of its release or
// until the engine would silence it for its state. With `trace`, the levels
// of every second are printed.
Outcome playOnce(const Setting &setting, double hold, bool trace)
{
  KelmoraModel::EngineFloatMode floatMode;
  auto table = std::make_unique<GlobalParameter>();
  for (size_t id = 0; id < setting.normalized.size(); ++id)
    table->value[id]->setFromNormalized(setting.normalized[id]);
  const Parameters p{*table};
  const float fs = float(setting.sampleRate);

  auto shared = std::make_unique<SharedState>();
  shared->sampleRate = fs;
  shared->noiseRandom.seed(p.integer(PID::seedNoise));
  shared->combRandom.seed(p.integer(PID::seedComb));
  shared->stringRandom.seed(p.integer(PID::seedString));
  const auto steady = [](KelmoraModel::Smoother &s, double value) {
    s.value = s.target = float(value);
  };
  steady(shared->lowpassCutoff, p.real(PID::lowpassCutoff));
  steady(shared->highpassCutoff, p.real(PID::highpassCutoff));
  steady(shared->exciterGain, p.real(PID::exciterGain));
  steady(shared->propagation, p.real(PID::propagation));

  auto voice = std::make_unique<Voice>();
  voice->envelope.tailLength = uint32_t(std::floor(0.01 * double(fs)));
  constexpr float hardLeft = 0.0f; // the left channel gets the whole output
  const auto trigger = [&] { voice->trigger(p, *shared, 1, float(setting.note), 1.0f, hardLeft); };
  trigger();
  const double answer = longestLoop(*voice, fs) + answerSeconds;

  const auto frames = [&](double seconds) { return uint64_t(seconds * double(fs)); };
  const uint64_t retriggerFrame = setting.retrigger > 0.0 ? frames(setting.retrigger) : 0;
  const uint64_t holdFrames = frames(hold);
  const uint64_t endFrame = holdFrames + frames(releaseSeconds);
  const uint64_t block = std::max<uint64_t>(1, frames(blockSeconds));
  Outcome o;
  Course course;
  Levels second;
  double blockPeak = 0.0, combPeak = 0.0, excitedUntil = 0.0;
  uint64_t i = 0;
  for (; i < endFrame && voice->state != KelmoraModel::VoiceState::free && !o.silenced; ++i) {
    if (i == retriggerFrame && i > 0) trigger();
    if (i == holdFrames) voice->release(fs);
    const float left = voice->process(*shared)[0];
    if (!(std::fabs(left) <= o.peak.output)) o.peakSeconds = double(i) / double(fs);
    track(o.peak.output, left);
    track(second.output, left);
    track(blockPeak, left);
    trackState(second, *voice);
    const double largest = std::max(second.strings, std::max(second.stages, second.output));
    o.silenced = !(largest <= double(EngineBound::stateLevel));

    double comb = 0.0;
    for (const auto &c : voice->combs) track(comb, c.last);
    combPeak = std::max(combPeak, comb);
    if (!voice->exciter.done || comb >= combRingOut * combPeak)
      excitedUntil = double(i + 1) / double(fs) + answer;

    if ((i + 1) % block == 0 || o.silenced) {
      course.blocks.push_back(blockPeak);
      blockPeak = 0.0;
      if (i < holdFrames) course.heldBlocks = course.blocks.size();
      if (double(i + 1) / double(fs) <= excitedUntil) course.excitedBlocks = course.blocks.size();
    }
    if ((i + 1) % uint64_t(fs) == 0 || o.silenced) {
      if (trace)
        std::printf("%7.2f s  output %10.4g  strings %10.4g  stages %10.4g\n",
                    double(i + 1) / double(fs), second.output, second.strings, second.stages);
      keepLarger(o.peak, second);
      second = Levels{};
    }
  }
  keepLarger(o.peak, second);
  o.endSeconds = double(i) / double(fs);
  o.excitedSeconds = std::min(excitedUntil, o.endSeconds);
  o.swell = swellOf(course);
  if (o.silenced)
    o.diverges = "passes the state level";
  else if (stillGrowing(course))
    o.diverges = "still growing";
  else if (o.swell > swellAllowed)
    o.diverges = "feeds itself";
  return o;
}

// A note played again counts only when the note played once is stable as
// well: a new trigger clears the strings, and so can cut short a voice that
// was about to pass the state level.
Outcome playNote(const Setting &setting, double hold, bool trace)
{
  Outcome o = playOnce(setting, hold, trace);
  if (setting.retrigger > 0.0 && !o.diverges) {
    Setting once = setting;
    once.retrigger = 0.0;
    if (playOnce(once, hold, false).diverges) o.diverges = "diverges unless played again";
  }
  return o;
}

// The setting with the generators' seeds moved on by `draw`: another note of
// the same setting, as the instrument plays one after another (the noise, and
// unless re-seeded the comb and string spreads, differ from note to note).
Setting withDraw(Setting s, int draw)
{
  constexpr double step = 0.6180339887498949; // spreads the seeds evenly
  for (uint32_t id : {PID::seedNoise, PID::seedComb, PID::seedString}) {
    const double moved = s.normalized[id] + step * draw;
    s.normalized[id] = moved - std::floor(moved);
  }
  return s;
}

// A setting is stable when every note it plays is: the loudest of `draws`
// notes, or the first that diverges. The settings at the edge of diverging
// that a climb finds otherwise count for one lucky draw of the noise.
Outcome play(const Setting &setting, double hold, bool trace = false)
{
  Outcome loudest;
  for (int d = 0; d < draws; ++d) {
    Outcome o = playNote(withDraw(setting, d), hold, trace && d == 0);
    o.draw = d;
    if (o.diverges) return o;
    if (d == 0 || o.peak.output > loudest.peak.output) loudest = o;
  }
  return loudest;
}

std::string report(const Setting &s, const Outcome &o)
{
  char figures[300];
  std::snprintf(
    figures, sizeof figures,
    "output %.6g at %.3f s  strings %.6g  stages %.6g  %s %.2f s  excited %.2f s  swell %.3g  draw %d  %s  ",
    o.peak.output, o.peakSeconds, o.peak.strings, o.peak.stages,
    o.silenced ? "silenced at" : "ends", o.endSeconds, o.excitedSeconds, o.swell, o.draw,
    o.diverges ? o.diverges : "stable");
  return figures + describe(s);
}

// ---- Random settings ---------------------------------------------------------

using Random = std::mt19937_64;

double unit(Random &r) { return std::uniform_real_distribution<double>(0.0, 1.0)(r); }
bool chance(Random &r, double p) { return unit(r) < p; }

// An array parameter: all entries equal (their resonances line up), each its
// own, or left at the defaults.
void randomArray(Random &r, Setting &s, uint32_t first, uint32_t count)
{
  const double which = unit(r);
  const double same = unit(r);
  for (uint32_t i = 0; i < count; ++i)
    if (which < 0.4)
      s.normalized[first + i] = same;
    else if (which < 0.7)
      s.normalized[first + i] = unit(r);
}

// Every parameter that shapes one voice's level, the tuning included; the
// gain of the whole mix ("gain", "boost") does not reach a voice.
Setting randomSetting(Random &r)
{
  Setting s = defaultSetting();
  s.sampleRate = sampleRates[r() % (sizeof sampleRates / sizeof sampleRates[0])];
  s.note = int(r() % 128);
  if (chance(r, 0.2)) s.retrigger = 0.5 * unit(r);
  const uint32_t level[] = {PID::exciterGain,
                            PID::exciterAttack,
                            PID::exciterDecay,
                            PID::exciterNoiseMix,
                            PID::exciterLowpassCutoff,
                            PID::lowpassCutoff,
                            PID::highpassCutoff,
                            PID::lowpassA,
                            PID::lowpassD,
                            PID::lowpassS,
                            PID::lowpassR,
                            PID::distance,
                            PID::propagation};
  for (uint32_t id : level) s.normalized[id] = unit(r);
  // The largest drive and the brightest, longest ringing loops, often.
  if (chance(r, 0.6)) s.normalized[PID::exciterGain] = 1.0;
  if (chance(r, 0.3)) s.normalized[PID::lowpassS] = 1.0;
  if (chance(r, 0.3)) s.normalized[PID::lowpassCutoff] = 1.0;
  s.normalized[PID::connection] = chance(r, 0.5) ? 1.0 : 0.0;
  randomArray(r, s, PID::frequency0, PID::nString);
  randomArray(r, s, PID::combTime0, PID::nComb);
  s.normalized[PID::randomComb] = chance(r, 0.5) ? 0.0 : unit(r);
  s.normalized[PID::randomFrequency] = chance(r, 0.5) ? 0.0 : unit(r);
  for (uint32_t id : {PID::seedNoise, PID::seedComb, PID::seedString}) s.normalized[id] = unit(r);
  if (chance(r, 0.3))
    for (uint32_t id :
         {PID::octave, PID::semitone, PID::milli, PID::equalTemperament, PID::pitchA4Hz})
      s.normalized[id] = unit(r);
  return s;
}

// A few parameters moved a little or drawn anew, or the note, the rate or
// the repetition.
Setting neighbour(const Setting &from, Random &r)
{
  Setting s = from;
  const int moves = 1 + int(r() % 3);
  for (int m = 0; m < moves; ++m) {
    const double what = unit(r);
    if (what < 0.1) {
      s.note = std::min(127, std::max(0, s.note + int(r() % 7) - 3));
    } else if (what < 0.13) {
      s.sampleRate = sampleRates[r() % (sizeof sampleRates / sizeof sampleRates[0])];
    } else if (what < 0.16) {
      s.retrigger = chance(r, 0.3) ? 0.0 : 0.5 * unit(r);
    } else {
      // Any parameter but the ones every candidate keeps.
      uint32_t id;
      do id = uint32_t(r() % PID::ID_ENUM_LENGTH);
      while (id == PID::bypass || id == PID::compressor || id == PID::nUnison || id == PID::nVoice);
      double &v = s.normalized[id];
      const double nudged = v + 0.05 * std::normal_distribution<double>()(r);
      v = chance(r, 0.2) ? unit(r) : std::min(1.0, std::max(0.0, nudged));
    }
  }
  return s;
}

// The stable lines of a file, loudest first.
std::vector<std::pair<double, Setting>> stableLines(const char *path)
{
  std::vector<std::pair<double, Setting>> lines;
  FILE *in = std::fopen(path, "r");
  if (!in) return lines;
  char buffer[16384];
  while (std::fgets(buffer, sizeof buffer, in)) {
    const std::string line = buffer;
    Setting s;
    if (line.find("  stable  ") != std::string::npos && line.rfind("output ", 0) == 0 &&
        parse(line, s))
      lines.emplace_back(std::atof(line.c_str() + 7), s);
  }
  std::fclose(in);
  const auto louder = [](const auto &a, const auto &b) { return a.first > b.first; };
  std::stable_sort(lines.begin(), lines.end(), louder);
  return lines;
}

// ---- The same settings through the engine --------------------------------------

DSPInterface *engineOfThisMachine()
{
  if (__builtin_cpu_supports("avx512f")) return DspAvx512::createEngine();
  if (__builtin_cpu_supports("avx2")) return DspAvx2::createEngine();
  if (__builtin_cpu_supports("avx")) return DspAvx::createEngine();
  return DspBaseline::createEngine();
}

// The setting as a host plays it: on one voice, as the first of two unison
// copies panned hard left, at the largest output gain, played again and
// released as the search did, for `seconds`: the very voice the search
// played. Interleaved left and right.
template<typename EngineType>
std::vector<float> render(EngineType &engine, const Setting &s, double hold, double seconds)
{
  GlobalParameter &table = engine.parameters();
  for (size_t id = 0; id < s.normalized.size(); ++id)
    table.value[id]->setFromNormalized(s.normalized[id]);
  table.value[PID::nVoice]->setFromInt(0);
  table.value[PID::nUnison]->setFromInt(1);
  table.value[PID::unisonSpread]->setFromFloat(1.0);
  table.value[PID::unisonDetune]->setFromFloat(0.0);
  table.value[PID::gain]->setFromNormalized(1.0);
  table.value[PID::boost]->setFromNormalized(1.0);
  engine.prepare(s.sampleRate);
  constexpr uint32_t blockLength = 512;
  const auto frameOf = [&](double t) { return uint64_t(t * s.sampleRate); };
  const uint64_t total = frameOf(seconds);
  const uint64_t retrigger = s.retrigger > 0.0 ? frameOf(s.retrigger) : 0;
  std::vector<float> out, left(blockLength), right(blockLength);
  for (uint64_t start = 0; start < total; start += blockLength) {
    const uint64_t end = std::min(total, start + blockLength);
    engine.updateParameters(120.0f);
    const auto at = [&](uint64_t frame) { return frame >= start && frame < end; };
    if (at(0)) engine.queueNote(true, 0, 1, int16_t(s.note), 0.0f, 1.0f);
    if (retrigger > 0 && at(retrigger))
      engine.queueNote(true, uint32_t(retrigger - start), 1, int16_t(s.note), 0.0f, 1.0f);
    if (at(frameOf(hold)))
      engine.queueNote(false, uint32_t(frameOf(hold) - start), 1, 0, 0.0f, 0.0f);
    engine.render(end - start, left.data(), right.data());
    for (uint64_t i = 0; i < end - start; ++i) {
      out.push_back(left[i]);
      out.push_back(right[i]);
    }
  }
  return out;
}

// The loudest stable settings of a file (by this search's count) through
// this machine's engine and through the model, which knows no runaway level:
// the same samples mean the engine's guard left them alone.
int confirm(const char *path, size_t count, double hold)
{
  int differing = 0;
  const auto lines = stableLines(path);
  for (size_t i = 0; i < lines.size() && i < count; ++i) {
    const Outcome o = play(lines[i].second, hold);
    if (o.diverges) continue;                            // stable by an older count
    const Setting s = withDraw(lines[i].second, o.draw); // its loudest note
    const double seconds = std::min(hold + releaseSeconds, o.peakSeconds + 0.5);
    std::unique_ptr<DSPInterface> engine(engineOfThisMachine());
    auto model = std::make_unique<KelmoraModel::Engine>();
    const std::vector<float> got = render(*engine, s, hold, seconds);
    const std::vector<float> expected = render(*model, s, hold, seconds);
    size_t first = 0;
    while (first < got.size() && got[first] == expected[first]) ++first;
    double peak = 0.0;
    for (float x : expected) track(peak, x);
    if (first < got.size()) ++differing;
    std::printf("%s  voice output %.6g, the engine plays %s\n",
                first < got.size() ? "DIFFERS" : "same   ", peak / EngineBound::largestOutputGain,
                first < got.size() ? ("up to frame " + std::to_string(first / 2)).c_str()
                                   : "all of it");
  }
  return differing == 0 ? 0 : 1;
}

int usage()
{
  std::fprintf(
    stderr,
    "usage: kelmora_runaway_search random SEED COUNT | climb SEED COUNT FILE [N] | play [SECONDS] SETTING"
    " | confirm FILE COUNT\n");
  return 2;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc < 3) return usage();
  const std::string mode = argv[1];
  const char *holdVariable = std::getenv("KELMORA_SEARCH_HOLD");
  double hold = holdVariable ? std::atof(holdVariable) : holdSeconds;

  if (mode == "play") {
    int first = 2;
    if (std::strchr(argv[2], '=') == nullptr) hold = std::atof(argv[first++]);
    std::string line;
    for (int i = first; i < argc; ++i) line += std::string(argv[i]) + " ";
    Setting s;
    if (!parse(line, s)) return usage();
    std::printf("%s\n", report(s, play(s, hold, true)).c_str());
    return 0;
  }

  if (argc < 4) return usage();
  if (mode == "confirm") return confirm(argv[2], size_t(std::atol(argv[3])), hold);
  Random r(std::strtoull(argv[2], nullptr, 10));
  const long count = std::atol(argv[3]);
  if (mode == "random") {
    for (long i = 0; i < count; ++i) {
      const Setting s = randomSetting(r);
      std::printf("%s\n", report(s, play(s, hold)).c_str());
      std::fflush(stdout);
    }
    return 0;
  }

  if (mode == "climb" && argc >= 5) {
    // From one of the loudest stable settings, every step that stays stable
    // and gets louder is kept.
    const auto lines = stableLines(argv[4]);
    const size_t rank = argc > 5 ? size_t(std::atol(argv[5])) : 1;
    if (rank < 1 || rank > lines.size()) return usage();
    Setting best = lines[rank - 1].second;
    Outcome start = play(best, hold);
    if (start.diverges) return usage();
    double loudest = start.peak.output;
    std::printf("%s\n", report(best, start).c_str());
    for (long i = 0; i < count; ++i) {
      const Setting s = neighbour(best, r);
      const Outcome o = play(s, hold);
      if (!o.diverges && o.peak.output > loudest) {
        best = s;
        loudest = o.peak.output;
        std::printf("%s\n", report(s, o).c_str());
        std::fflush(stdout);
      }
    }
    return 0;
  }
  return usage();
}
