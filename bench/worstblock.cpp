// What a player hears: the processor's cost block by block over a scripted
// performance, for every engine build, as shares of each block's budget
// (the block's length in real time); and beside it the figures that compare
// the builds. One run prints them all, so that every ratio comes from one
// state of the machine. Pin it to a quiet core: taskset -c 1 ...
//
//   kelmora_worst_block [--seconds S] [--runs N] [--rounds N] [--builds avx2,avx512,...]
//                       [--rate 48000|192000] [--held BUILD] [--worst N --block F]
#include "dspcore.hpp"
#include "engineselect.hpp"
#include "instrset.hpp"
#include "parameter.hpp"
#include "performance.hpp"
#include "plugprocessor.hpp"

#include "host/eventlist.hpp"
#include "host/parameterchanges.hpp"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "public.sdk/source/common/memorystream.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Synth;
namespace PID = Steinberg::Synth::ParameterID;
using namespace WorstBlock;

namespace {

// ---- Builds ---------------------------------------------------------------------

struct Build {
  const char *name;
  int level; // instruction-set level it needs
  DSPInterface *(*create)();
};

const Build allBuilds[] = {
  {"AVX-512", instrsetAVX512, DspAvx512::createEngine},
  {"AVX2", instrsetAVX2, DspAvx2::createEngine},
  {"AVX", instrsetAVX, DspAvx::createEngine},
  {"baseline", 0, DspBaseline::createEngine},
};

// The build the processor itself creates on this machine.
const Build *chosenBuild()
{
  std::unique_ptr<DSPInterface> chosen = createEngine(instrsetDetect());
  for (const Build &b : allBuilds) {
    std::unique_ptr<DSPInterface> probe(b.create());
    if (typeid(*probe) == typeid(*chosen)) return &b;
  }
  return nullptr;
}

double threadSeconds()
{
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// ---- The processor, block by block ---------------------------------------------

class Processor : public PlugProcessor {
public:
  explicit Processor(DSPInterface *engine) : PlugProcessor(std::unique_ptr<DSPInterface>(engine)) {}
};

double normalized(uint32_t id, double raw)
{
  static GlobalParameter table;
  auto &value = *table.value[id];
  value.setFromFloat(raw);
  return value.getNormalized();
}

// One instrument as a host runs it, with the host's buffers for one block.
struct Instrument {
  Instrument(const Build &build, double sampleRate, int32 maxBlock)
    : processor(owned(new Processor(build.create()))),
      changes(96, 4),
      events(2048),
      left(size_t(maxBlock)),
      right(size_t(maxBlock))
  {
    processor->initialize(nullptr);
    Vst::ProcessSetup setup{};
    setup.processMode = Vst::kRealtime;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = maxBlock;
    setup.sampleRate = sampleRate;
    processor->setupProcessing(setup);
    processor->setActive(true);
    processor->setProcessing(true);
    channels[0] = left.data();
    channels[1] = right.data();
    bus.numChannels = 2;
    bus.channelBuffers32 = channels;
    data.numOutputs = 1;
    data.outputs = &bus;
    data.symbolicSampleSize = Vst::kSample32;
    data.inputParameterChanges = &changes;
    data.inputEvents = &events;
  }
  ~Instrument()
  {
    processor->setProcessing(false);
    processor->setActive(false);
    processor->terminate();
  }

  void set(uint32_t id, double raw) { changes.add(id, 0, normalized(id, raw)); }
  void noteOn(int32 offset, int32 id, int16 pitch, float velocity)
  {
    Vst::Event e = Kelmora::Host::noteOnEvent(offset, 0, pitch, velocity, id);
    events.addEvent(e);
  }
  void noteOff(int32 offset, int32 id, int16 pitch)
  {
    Vst::Event e = Kelmora::Host::noteOffEvent(offset, 0, pitch, 0.0f, id);
    events.addEvent(e);
  }

  // Runs one block with the changes and events added since the last one;
  // returns its CPU time in seconds.
  double process(int32 frames)
  {
    data.numSamples = frames;
    const double begin = threadSeconds();
    processor->process(data);
    const double cost = threadSeconds() - begin;
    changes.clear();
    events.clear();
    return cost;
  }

  IPtr<Processor> processor;
  Kelmora::Host::ParameterChanges changes;
  Kelmora::Host::EventList events;
  std::vector<float> left, right;
  float *channels[2];
  Vst::AudioBusBuffers bus{};
  Vst::ProcessData data{};
};

// ---- Block statistics ----------------------------------------------------------

struct Shares {
  double median, p99, p999, max;
};

Shares sharesOf(std::vector<double> costs, double budget)
{
  std::sort(costs.begin(), costs.end());
  auto quantile = [&](double q) {
    size_t index = size_t(std::ceil(q * double(costs.size()))) - 1;
    return costs[std::min(index, costs.size() - 1)] / budget;
  };
  return {quantile(0.5), quantile(0.99), quantile(0.999), costs.back() / budget};
}

// The performance through a new instrument, block by block: each block's CPU
// time.
std::vector<double> perform(const Build &build, const Performance &p, double rate, int32 block,
                            double seconds)
{
  Instrument instrument(build, rate, block);
  const int64_t total = int64_t(seconds * rate);
  std::vector<double> costs;
  costs.reserve(size_t(total / block + 1));
  size_t nextNote = 0, nextSetting = 0;
  for (int64_t start = 0; start + block <= total; start += block) {
    const int64_t end = start + block;
    while (nextSetting < p.settings.size() && p.settings[nextSetting].frame < end) {
      instrument.set(p.settings[nextSetting].id, p.settings[nextSetting].raw);
      ++nextSetting;
    }
    const double t = double(start) / rate;
    for (const Automated &a : p.automated) {
      const double value = a.centre + a.depth * std::sin(6.283185307 * a.rate * t + a.phase);
      instrument.changes.add(a.id, 0, value);
    }
    for (; nextNote < p.notes.size() && p.notes[nextNote].frame < end; ++nextNote) {
      const NoteEvent &n = p.notes[nextNote];
      const int32 offset = int32(n.frame - start);
      if (n.on)
        instrument.noteOn(offset, n.id, n.pitch, n.velocity);
      else
        instrument.noteOff(offset, n.id, n.pitch);
    }
    costs.push_back(instrument.process(block));
  }
  return costs;
}

// The note and setting events of the performance's blocks, to tell what the
// costliest blocks hold.
struct BlockEvents {
  int noteOns = 0, noteOffs = 0, settings = 0;
  int onsBefore = 0; // note-ons in the tail's length before the block
};

std::vector<BlockEvents> eventsOf(const Performance &p, double rate, int32 block, size_t blocks)
{
  std::vector<BlockEvents> events(blocks);
  for (const NoteEvent &n : p.notes) {
    const size_t b = size_t(n.frame / block);
    if (b >= blocks) continue;
    if (n.on)
      ++events[b].noteOns;
    else
      ++events[b].noteOffs;
  }
  for (const SettingChange &c : p.settings) {
    const size_t b = size_t(c.frame / block);
    if (b < blocks) ++events[b].settings;
  }
  const size_t tailBlocks = size_t(std::ceil(0.005 * rate / block));
  for (size_t b = 0; b < blocks; ++b)
    for (size_t k = b > tailBlocks ? b - tailBlocks : 0; k < b; ++k)
      events[b].onsBefore += events[k].noteOns;
  return events;
}

// The n costliest blocks of the least of `runs` performances, with what
// they hold.
void listWorst(const Build &build, double rate, int32 block, double seconds, int runs, int n)
{
  const Performance performance(17, seconds, rate);
  std::vector<double> least;
  for (int run = 0; run < runs; ++run) {
    const std::vector<double> costs = perform(build, performance, rate, block, seconds);
    if (run == 0) least = costs;
    for (size_t i = 0; i < costs.size(); ++i) least[i] = std::min(least[i], costs[i]);
  }
  const std::vector<BlockEvents> events = eventsOf(performance, rate, block, least.size());
  std::vector<size_t> order(least.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return least[a] > least[b]; });
  const double budget = block / rate;
  std::printf("%s, %.0f Hz, %d frames: the %d costliest blocks of %zu\n", build.name, rate, block,
              n, least.size());
  std::printf("%8s %9s %7s %9s %9s %9s %9s %14s\n", "block", "time s", "share", "prev", "note-ons",
              "note-offs", "settings", "ons in 5 ms");
  for (int i = 0; i < n && size_t(i) < order.size(); ++i) {
    const size_t b = order[size_t(i)];
    const BlockEvents &e = events[b];
    std::printf("%8zu %9.4f %7.3f %9.3f %9d %9d %9d %14d\n", b, double(b) * budget,
                least[b] / budget, b > 0 ? least[b - 1] / budget : 0.0, e.noteOns, e.noteOffs,
                e.settings, e.onsBefore);
  }
}

// ---- Engine-level figures ----------------------------------------------------------

struct Engine {
  Engine(const Build &build, double rate, uint32_t nVoiceRaw, uint32_t nUnisonRaw)
    : dsp(build.create()), left(64), right(64)
  {
    dsp->parameters().value[PID::nVoice]->setFromInt(nVoiceRaw);
    dsp->parameters().value[PID::nUnison]->setFromInt(nUnisonRaw);
    dsp->prepare(rate);
    dsp->updateParameters(120.0f);
  }
  // CPU seconds for `frames` frames in blocks of 64.
  double render(uint32_t frames)
  {
    const double begin = threadSeconds();
    for (uint32_t done = 0; done < frames; done += 64) {
      dsp->updateParameters(120.0f);
      dsp->render(64, left.data(), right.data());
    }
    return threadSeconds() - begin;
  }
  std::unique_ptr<DSPInterface> dsp;
  std::vector<float> left, right;
};

// Sixteen notes, one per voice.
void holdChord(Engine &e)
{
  for (int16_t v = 0; v < 16; ++v)
    e.dsp->queueNote(true, 0, 40 + 2 * v, int16_t(40 + 2 * v), 0.0f, 0.8f);
}

// Sixteen notes held: CPU seconds per second of audio.
double heldVoices(const Build &build, double rate)
{
  Engine e(build, rate, 15, 0);
  holdChord(e);
  e.render(uint32_t(rate * 0.2)); // past the bursts, strings filled
  return e.render(uint32_t(rate));
}

// One note held in a new instrument, or in one whose every voice has played
// before: CPU seconds per second of audio.
double oneVoice(const Build &build, bool primed)
{
  constexpr double rate = 48000.0;
  Engine e(build, rate, 15, 0);
  if (primed) {
    for (int16_t v = 0; v < 16; ++v)
      e.dsp->queueNote(true, 0, 100 + v, int16_t(40 + 3 * v), 0.0f, 0.8f);
    e.render(4800);
    e.dsp->parameters().value[PID::lowpassR]->setFromFloat(0.001);
    for (int32_t v = 0; v < 16; ++v) e.dsp->queueNote(false, 0, 100 + v, 0, 0.0f, 0.0f);
    e.render(4800); // every voice free again
    e.dsp->parameters().value[PID::lowpassR]->setFromNormalized(
      e.dsp->parameters().value[PID::lowpassR]->getDefaultNormalized());
  }
  e.dsp->queueNote(true, 0, 1, 52, 0.0f, 0.8f);
  e.render(uint32_t(rate * 0.2));
  return e.render(uint32_t(rate));
}

// One block of 512 frames at 48 kHz carrying 1,024 note-ons, each stealing
// eight sounding voices, and the blocks after it that play their tails:
// the costliest of them as a share of the block's budget.
double hostileBlock(const Build &build)
{
  constexpr double rate = 48000.0;
  constexpr int32 block = 512;
  Instrument instrument(build, rate, block);
  instrument.set(PID::nVoice, 15);
  instrument.set(PID::nUnison, 7);
  instrument.noteOn(0, 1, 40, 1.0f);
  instrument.noteOn(0, 2, 47, 1.0f);
  for (int i = 0; i < 40; ++i) instrument.process(block);
  std::mt19937 random(1024);
  for (int32 n = 0; n < 1024; ++n)
    instrument.noteOn(int32(random() % block), 10 + n, int16(24 + random() % 80), 0.8f);
  double worst = 0.0;
  for (int i = 0; i < 4; ++i) worst = std::max(worst, instrument.process(block));
  return worst / (block / rate);
}

// ---- Report ---------------------------------------------------------------------

double medianOf(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}
double bestOf(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

// The figures measured in rounds: in each round every build takes its turn
// at every figure, so that a slow phase of the machine hits them alike.
enum Figure { held48, held192, fresh, primed, hostile, figureCount };

struct Rounds {
  // [build][figure] -> one value per round
  std::vector<std::vector<std::vector<double>>> values;
  Rounds(const std::vector<const Build *> &builds, int rounds)
    : values(builds.size(), std::vector<std::vector<double>>(figureCount))
  {
    for (int r = 0; r < rounds; ++r)
      for (size_t b = 0; b < builds.size(); ++b) {
        const Build &build = *builds[b];
        values[b][held48].push_back(heldVoices(build, 48000.0));
        values[b][held192].push_back(heldVoices(build, 192000.0));
        values[b][fresh].push_back(oneVoice(build, false));
        values[b][primed].push_back(oneVoice(build, true));
        values[b][hostile].push_back(hostileBlock(build));
      }
  }
  double median(size_t build, Figure f) const { return medianOf(values[build][f]); }
  double best(size_t build, Figure f) const { return bestOf(values[build][f]); }
  // The ratio of the medians, and of the bests.
  std::pair<double, double> ratio(size_t b0, Figure f0, size_t b1, Figure f1) const
  {
    return {median(b0, f0) / median(b1, f1), best(b0, f0) / best(b1, f1)};
  }
};

// The command line: --seconds S, --rounds N, --runs N, --builds LIST,
// --held BUILD, --rate HZ, --worst N, --block FRAMES.
struct Options {
  double seconds = 60.0;
  int rounds = 7;
  int runs = 3;
  std::string only, held;
  double onlyRate = 0.0;
  int worst = 0;
  int32 worstBlock = 64;
};

Options parseOptions(int argc, char **argv)
{
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--seconds"))
      o.seconds = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--rounds"))
      o.rounds = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--runs"))
      o.runs = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--builds"))
      o.only = argv[i + 1];
    else if (!std::strcmp(argv[i], "--held"))
      o.held = argv[i + 1];
    else if (!std::strcmp(argv[i], "--rate"))
      o.onlyRate = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--worst"))
      o.worst = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--block"))
      o.worstBlock = std::max(1, std::atoi(argv[i + 1]));
  }
  return o;
}

// Whether a build is in a list of names without the dash, in lower case:
// avx512,avx2,avx,baseline (an empty list holds them all).
bool listed(const Build &b, const std::string &only)
{
  if (only.empty()) return true;
  std::string key;
  for (const char *c = b.name; *c; ++c)
    if (*c != '-') key += char(std::tolower(*c));
  return (',' + only + ',').find(',' + key + ',') != std::string::npos;
}

// The performance at each rate and block size, every build: shares of the
// block's budget.
void printPerformance(const std::vector<const Build *> &builds, const Options &o)
{
  std::printf("Performance, %.0f s, the least of %d runs for each block: shares of its budget\n",
              o.seconds, o.runs);
  std::printf("%-9s %7s %6s %10s %8s %8s %8s %8s\n", "build", "rate", "block", "budget us",
              "median", "p99", "p99.9", "max");
  for (double rate : {48000.0, 192000.0}) {
    if (o.onlyRate > 0.0 && rate != o.onlyRate) continue;
    const Performance performance(17, o.seconds, rate);
    for (int32 block : {64, 128}) {
      const double budget = block / rate;
      // Each block's cost is the least of its runs: the builds take turns,
      // and a block the machine slowed in one run (this thread's CPU time
      // includes time the host takes the core away) is timed in the others.
      std::vector<std::vector<double>> least(builds.size());
      for (int run = 0; run < o.runs; ++run)
        for (size_t b = 0; b < builds.size(); ++b) {
          const std::vector<double> costs =
            perform(*builds[b], performance, rate, block, o.seconds);
          if (run == 0) least[b] = costs;
          for (size_t i = 0; i < costs.size(); ++i) least[b][i] = std::min(least[b][i], costs[i]);
        }
      for (size_t b = 0; b < builds.size(); ++b) {
        const Shares s = sharesOf(least[b], budget);
        std::printf("%-9s %7.0f %6d %10.0f %8.3f %8.3f %8.3f %8.3f\n", builds[b]->name, rate, block,
                    budget * 1e6, s.median, s.p99, s.p999, s.max);
      }
      std::fflush(stdout);
    }
  }
}

// The figures measured in rounds, each build's and its ratio to the chosen one.
void printRounds(const std::vector<const Build *> &builds, const Build *chosen, int rounds)
{
  std::printf("\nFigures in %d rounds, the builds taking turns: the median and the best of the\n"
              "rounds (for a ratio, of the medians and of the bests)\n",
              rounds);
  const Rounds r(builds, rounds);
  size_t c = 0;
  for (size_t b = 0; b < builds.size(); ++b)
    if (builds[b] == chosen) c = b;
  auto line = [&](const char *what, size_t b, std::pair<double, double> figure, const char *unit) {
    std::printf("%-46s %-9s %9.4f %9.4f %s\n", what, builds[b]->name, figure.first, figure.second,
                unit);
  };
  for (size_t b = 0; b < builds.size(); ++b)
    line("16 held voices, 48 kHz", b, {r.median(b, held48), r.best(b, held48)}, "of a core");
  for (size_t b = 0; b < builds.size(); ++b)
    line("16 held voices, to the chosen build", b, r.ratio(b, held48, c, held48), "x");
  for (size_t b = 0; b < builds.size(); ++b)
    line("one voice after loading / primed", b, r.ratio(b, fresh, b, primed), "x");
  for (size_t b = 0; b < builds.size(); ++b)
    line("one voice after loading, to the chosen build", b, r.ratio(b, fresh, c, fresh), "x");
  for (size_t b = 0; b < builds.size(); ++b) {
    auto perFrame = r.ratio(b, held192, b, held48);
    line("16 held voices, per frame 192 / 48 kHz", b, {perFrame.first / 4.0, perFrame.second / 4.0},
         "x");
  }
  for (size_t b = 0; b < builds.size(); ++b)
    line("1,024 note-ons in a 512-frame block, 48 kHz", b,
         {r.median(b, hostile), r.best(b, hostile)}, "of the budget");
}

} // namespace

int main(int argc, char **argv)
{
  const Options o = parseOptions(argc, argv);
  const int level = instrsetDetect();
  std::vector<const Build *> builds;
  for (const Build &b : allBuilds)
    if (b.level <= level && listed(b, o.only)) builds.push_back(&b);
  // --held BUILD: only 16 held voices for --seconds (for instruction counts).
  if (!o.held.empty()) {
    const double rate = o.onlyRate > 0.0 ? o.onlyRate : 48000.0;
    for (const Build *b : builds)
      if (listed(*b, o.held)) {
        Engine e(*b, rate, 15, 0);
        holdChord(e);
        std::printf("%s: %.4f s\n", b->name, e.render(uint32_t(o.seconds * rate)));
      }
    return 0;
  }
  // --worst N: the N costliest blocks of each listed build (--rate, --block).
  if (o.worst > 0) {
    for (const Build *b : builds)
      listWorst(*b, o.onlyRate > 0.0 ? o.onlyRate : 192000.0, o.worstBlock, o.seconds, o.runs,
                o.worst);
    return 0;
  }
  const Build *chosen = chosenBuild();
  std::printf("Kelmora worst-block benchmark: CPU time of this thread, block by block\n");
  std::printf("instruction-set level %d; the processor chooses the %s build\n\n", level,
              chosen ? chosen->name : "?");
  printPerformance(builds, o);
  if (o.rounds > 0) printRounds(builds, chosen, o.rounds);
  return 0;
}
