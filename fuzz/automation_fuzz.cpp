// A hostile host: the bytes choose block sizes, parameter queues (ids past the
// table, the sustain pedal, values NaN, infinite, negative, above 1,
// denormal), note events (offsets before, at and past the block's end, odd
// pitches, tunings and velocities), transport and tempo, and deactivations
// between blocks with new sample rates, usual or hostile (zero, negative, not
// a number, infinite, denormal, huge). Every output sample stays finite and
// bounded; a hostile rate is refused and the previous setup kept.

#include "fuzzcheck.hpp"
#include "hostdata.hpp"

#include "plugprocessor.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace KelmoraFuzz;

namespace {

constexpr int32 maxBlockSize = 4096;
// Checked before each block, so the last one may pass it: at 47999 frames another 4096 can still
// run.
constexpr int64 maxFramesPerInput = 48000; // a second: keeps each run short
// The frame limit alone would not stop a run of empty blocks, since they add no frames.
constexpr int maxBlocks = 64;
// Ids are drawn from 0 to 73 + 8 = 81; those from 74 upwards are past the table.
constexpr int32 parameterIdsBeyondTable = 8;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One draw from the input chooses one entry. Once the bytes run out ConsumeIntegralInRange returns
// the lower bound, so the pick is then entry 0. The table must not be empty, or n - 1 would wrap
// around.
template<typename T, size_t n> T pick(FuzzedDataProvider &input, const std::array<T, n> &table)
{
  return table[input.ConsumeIntegralInRange<size_t>(0, n - 1)];
}

double hostileValue(FuzzedDataProvider &input)
{
  // Besides the plain extremes, -1e-300 and 1.0 + 1e-12 lie just outside 0..1, and 4.9e-324 is the
  // smallest denormal double.
  static constexpr std::array<double, 12> special{nan,      inf, -inf,        -1.0, -1e-300, 0.0,
                                                  4.9e-324, 1.0, 1.0 + 1e-12, 2.0,  1e124,   1e308};
  // About half the values come from the table; the rest lie in 0..1, the normalized range.
  if (input.ConsumeBool()) return pick(input, special);
  return input.ConsumeProbability<double>();
}

float hostileFloat(FuzzedDataProvider &input, float usualMax)
{
  // 1e-42f is below the smallest normal float, about 1.2e-38, and so denormal.
  static constexpr std::array<float, 9> special{std::numeric_limits<float>::quiet_NaN(),
                                                std::numeric_limits<float>::infinity(),
                                                -std::numeric_limits<float>::infinity(),
                                                -1.0f,
                                                0.0f,
                                                1e-42f,
                                                1.0f,
                                                1e6f,
                                                3e38f};
  // One draw in four picks a special value. The others lie in -usualMax..usualMax, so this path
  // too gives negative velocities and pressures. usualMax must not be negative, or the range would
  // be reversed and the provider would abort.
  if (input.ConsumeIntegralInRange(0, 3) == 0) return pick(input, special);
  return input.ConsumeFloatingPointInRange(-usualMax, usualMax);
}

int32 blockLength(FuzzedDataProvider &input)
{
  static constexpr std::array<int32, 12> usual{1, 2, 3, 16, 31, 64, 100, 128, 256, 512, 1024, 4096};
  // Cases 2 and 3 both fall to the default, so about half the blocks have a usual length and a
  // quarter are empty or negative.
  switch (input.ConsumeIntegralInRange(0, 3)) {
  case 0: return input.ConsumeIntegralInRange<int32>(-2, 0); // empty or negative
  case 1: return input.ConsumeIntegralInRange<int32>(1, maxBlockSize);
  default: return pick(input, usual);
  }
}

int32 eventOffset(FuzzedDataProvider &input, int32 length)
{
  // Cases 4 and 5 share the default, which stays inside the block. For length 64 the cases 1 and 2
  // give -1 and 63, and case 3 gives 64 to 4160.
  switch (input.ConsumeIntegralInRange(0, 5)) {
  case 0: return input.ConsumeIntegral<int32>();
  case 1: return -1;
  case 2: return length - 1;
  case 3: return length + input.ConsumeIntegralInRange<int32>(0, 4096);
  // Without the max an empty block would ask for the range 0..-1, at which the provider aborts;
  // with it the offset is 0.
  default: return input.ConsumeIntegralInRange<int32>(0, std::max(length - 1, 0));
  }
}

void addParameterChanges(FuzzedDataProvider &input, TestHost::ParamChanges &changes)
{
  changes.clear();
  const int count = input.ConsumeIntegralInRange<int>(0, 12);
  for (int i = 0; i < count; ++i) {
    // Queue objects are reused from block to block, and changes.count says how many are in use.
    // There must be at least 12, the largest count drawn above.
    TestHost::ParamQueue &queue = changes.queues[size_t(changes.count++)];
    queue.id = input.ConsumeIntegralInRange<ParamID>(0, 73 + parameterIdsBeyondTable);
    if (queue.id == 74) queue.id = Synth::ParameterID::sustainPedal; // the first id past the table
    // Comes after the sustain pedal mapping, so about one queue in sixteen gets an arbitrary
    // 32-bit id whatever was chosen before.
    if (input.ConsumeIntegralInRange(0, 15) == 0) queue.id = input.ConsumeIntegral<ParamID>();
    queue.count = 0;
    const int points = input.ConsumeIntegralInRange<int>(0, 3);
    // Point offsets can be negative or past the block and come in no order. index only receives
    // addPoint's result and is not read.
    for (int p = 0; p < points; ++p) {
      int32 index = 0;
      queue.addPoint(input.ConsumeIntegral<int32>(), hostileValue(input), index);
    }
  }
}

void addEvents(FuzzedDataProvider &input, TestHost::EventList &events, int32 length)
{
  events.clear();
  // The upper bound is the size of the event array, so the list is not asked to hold more than
  // fits.
  const int count = input.ConsumeIntegralInRange<int>(0, int(events.events.size()));
  for (int i = 0; i < count; ++i) {
    // Event keeps its note data in a union, so it is zeroed first and then just the member that
    // matches the type is filled in.
    Event event{};
    event.sampleOffset = eventOffset(input, length);
    const int kind = input.ConsumeIntegralInRange(0, 4);
    // -1 is the VST 3 value for a note without an id. The small range lets ids repeat, so a
    // note-off can meet an earlier note-on.
    const int32 noteId = input.ConsumeBool() ? -1 : input.ConsumeIntegralInRange<int32>(-2, 300);
    const int16 pitch = input.ConsumeBool() ? input.ConsumeIntegralInRange<int16>(0, 127)
                                            : input.ConsumeIntegral<int16>();
    // Three of the five kinds are note-ons and one is a note-off, so notes tend to pile up.
    if (kind <= 2) {
      event.type = Event::kNoteOnEvent;
      // In order: channel, pitch, tuning, velocity, length and note id. A braced list is evaluated
      // left to right, so the tuning takes its bytes before the velocity.
      event.noteOn = {0, pitch, hostileFloat(input, 100.0f), hostileFloat(input, 1.0f), 0, noteId};
    } else if (kind == 3) {
      event.type = Event::kNoteOffEvent;
      event.noteOff = {0, pitch, hostileFloat(input, 1.0f), noteId, 0.0f};
    } else {
      event.type = Event::kPolyPressureEvent;
      event.polyPressure = {0, pitch, hostileFloat(input, 1.0f), noteId};
    }
    events.addEvent(event);
  }
}

void setTransport(FuzzedDataProvider &input, TestHost::Block &block)
{
  // The process context is optional in VST 3, so about a quarter of the blocks go without one.
  if (input.ConsumeIntegralInRange(0, 3) == 0) {
    block.data.processContext = nullptr;
    return;
  }
  static constexpr std::array<double, 8> tempos{120.0, 0.0, -1.0, 1e-9, 1e9, inf, nan, 60.0};
  block.playing(input.ConsumeBool(), input.ConsumeBool()
                                       ? pick(input, tempos)
                                       : input.ConsumeFloatingPointInRange(1.0, 999.0));
}

// With KELMORA_FUZZ_TRACE set, a replayed input prints what it sends, block
// by block, so that a finding can be read and turned into a test.
const bool tracing = std::getenv("KELMORA_FUZZ_TRACE") != nullptr;

// The processor, with its current setup in view.
struct Processor : Synth::PlugProcessor {
  // processSetup is protected in the base class; reading it here shows which setup the processor
  // really kept.
  double sampleRate() const { return processSetup.sampleRate; }
};

// The first setup of each input also takes its rate from this table, so a run does not begin with
// a hostile one.
constexpr std::array<double, 5> usualRates{44100.0, 48000.0, 22050.0, 96000.0, 192000.0};
// The last four are finite and above zero, so a check for just those two properties would let them
// through.
constexpr std::array<double, 10> hostileRates{
  0.0, -0.0, -48000.0, nan, inf, -inf, 4.9e-324, 1e-300, 1e300, std::numeric_limits<double>::max()};

// A new setup between blocks: a usual rate is taken, a hostile one refused.
void changeSampleRate(FuzzedDataProvider &input, Processor &processor, ProcessSetup &setup)
{
  const bool hostile = input.ConsumeBool();
  // setup mirrors the last accepted setup: it is copied here and replaced only on the usual path,
  // so a refusal can be compared with it.
  ProcessSetup next = setup;
  next.sampleRate = hostile ? pick(input, hostileRates) : pick(input, usualRates);
  const tresult result = processor.setupProcessing(next);
  if (tracing)
    std::fprintf(stderr, "sample rate %g %s\n", next.sampleRate,
                 result == kResultOk ? "taken" : "refused");
  if (hostile) {
    expect(result == kResultFalse, "a hostile sample rate is refused", next.sampleRate);
    // Exact comparison works, because setup holds one of the usual rates and so is not NaN.
    expect(processor.sampleRate() == setup.sampleRate, "the previous setup is kept",
           processor.sampleRate());
  } else {
    expect(result == kResultOk, "a usual sample rate is taken", next.sampleRate);
    setup = next;
  }
}

void trace(const TestHost::Block &block, int32 length)
{
  std::fprintf(stderr, "block %d%s", length, block.data.processContext ? "" : " (no context)");
  if (block.data.processContext)
    std::fprintf(stderr, " state %u tempo %g", unsigned(block.context.state), block.context.tempo);
  std::fprintf(stderr, "\n");
  for (int32 q = 0; q < block.changes.count; ++q) {
    const TestHost::ParamQueue &queue = block.changes.queues[size_t(q)];
    // Seventeen significant digits are enough to restore the same double, so a printed value can
    // be copied into a test.
    for (int32 p = 0; p < queue.count; ++p)
      std::fprintf(stderr, "  param %u = %.17g at %d\n", queue.id, queue.points[size_t(p)].second,
                   queue.points[size_t(p)].first);
  }
  for (int32 e = 0; e < block.events.count; ++e) {
    const Event &event = block.events.events[size_t(e)];
    if (event.type == Event::kNoteOnEvent)
      std::fprintf(stderr, "  on  at %d id %d pitch %d tuning %g velocity %g\n", event.sampleOffset,
                   event.noteOn.noteId, event.noteOn.pitch, event.noteOn.tuning,
                   event.noteOn.velocity);
    else if (event.type == Event::kNoteOffEvent)
      std::fprintf(stderr, "  off at %d id %d pitch %d\n", event.sampleOffset, event.noteOff.noteId,
                   event.noteOff.pitch);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // Static, so the block is constructed once for all inputs. Its parameter changes and events are
  // cleared before each use.
  static TestHost::Block block(maxBlockSize);
  FuzzedDataProvider input(data, size);

  // A new processor for each input keeps one run's state out of the next, so a finding can be
  // replayed alone. owned adopts the reference from new, and IPtr releases it at the end.
  IPtr<Processor> processor = owned(new Processor);
  processor->initialize(nullptr);
  ProcessSetup setup{kRealtime, kSample32, maxBlockSize, pick(input, usualRates)};
  if (tracing) std::fprintf(stderr, "sample rate %g\n", setup.sampleRate);
  processor->setupProcessing(setup);
  processor->setActive(true);

  int64 frames = 0;
  // Without the check for remaining bytes an exhausted input would go on with blocks of length -2,
  // which is what blockLength gives when its draws return their lower bounds.
  for (int blocks = 0;
       blocks < maxBlocks && frames < maxFramesPerInput && input.remaining_bytes() > 0; ++blocks) {
    // Drawn first, because addEvents places its offsets relative to the length.
    const int32 length = blockLength(input);
    addParameterChanges(input, block.changes);
    addEvents(input, block.events, length);
    setTransport(input, block);
    if (tracing) trace(block, length);

    processor->process(block.prepare(length));
    // A length of 0 or less yields no output to examine and no frames to count.
    if (length > 0) {
      expectAudio(block.left.data(), length);
      expectAudio(block.right.data(), length);
      frames += length;
    }

    // After about one block in 32 the processor is deactivated, as VST 3 requires for
    // setupProcessing, and offered a new rate. It is activated again either way, after a refusal
    // with the setup it had.
    if (input.ConsumeIntegralInRange(0, 31) == 0) {
      if (tracing) std::fprintf(stderr, "deactivated and activated\n");
      processor->setActive(false);
      changeSampleRate(input, *processor, setup);
      processor->setActive(true);
    }
  }

  // Undoes activation and initialization in reverse order.
  processor->setActive(false);
  processor->terminate();
  return 0;
}
