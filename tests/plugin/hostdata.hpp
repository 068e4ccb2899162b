// What a host hands the processor: parameter changes, events, output buffers,
// state streams. Fixed capacity, so that nothing here allocates inside process.
#pragma once

#include "parameter.hpp"
#include "dspinterface.hpp"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "public.sdk/source/common/memorystream.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace TestHost {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Objects on the test's stack: reference counting is not needed.
#define TESTHOST_NO_REFCOUNT                                                                       \
  tresult PLUGIN_API queryInterface(const TUID, void **obj) override                               \
  {                                                                                                \
    *obj = nullptr;                                                                                \
    return kNoInterface;                                                                           \
  }                                                                                                \
  uint32 PLUGIN_API addRef() override { return 1; }                                                \
  uint32 PLUGIN_API release() override { return 1; }

// Changes of one parameter within a block, stored in place.
class ParamQueue : public IParamValueQueue {
public:
  TESTHOST_NO_REFCOUNT

  ParamID id = 0;
  // Points below this index are valid; those above may be left from earlier use.
  int32 count = 0;
  std::array<std::pair<int32, ParamValue>, 16> points{};

  ParamID PLUGIN_API getParameterId() override { return id; }
  int32 PLUGIN_API getPointCount() override { return count; }
  tresult PLUGIN_API getPoint(int32 index, int32 &offset, ParamValue &value) override
  {
    // Outside the valid range, offset and value are left untouched.
    if (index < 0 || index >= count) return kResultFalse;
    offset = points[size_t(index)].first;
    value = points[size_t(index)].second;
    return kResultOk;
  }
  // Appends in call order without sorting by offset, and reports the position taken. The 17th
  // point is refused.
  tresult PLUGIN_API addPoint(int32 offset, ParamValue value, int32 &index) override
  {
    if (size_t(count) == points.size()) return kResultFalse;
    index = count;
    points[size_t(count++)] = {offset, value};
    return kResultOk;
  }
};

class ParamChanges : public IParameterChanges {
public:
  TESTHOST_NO_REFCOUNT

  std::array<ParamQueue, 80> queues;
  int32 count = 0;
  // Such a queue is still counted by getParameterCount, so the processor meets a null where it was
  // promised a queue.
  int32 missingIndex = -1; // a queue index that answers nullptr

  // Resets the count alone; the queues keep their old contents until add takes them again.
  void clear() { count = 0; }
  // Adds a queue with the given points (offsets 0, 1, 2, ...).
  void add(ParamID id, std::initializer_list<ParamValue> values)
  {
    ParamQueue &queue = queues[size_t(count++)];
    queue.id = id;
    // The slot may still hold points from before a clear.
    queue.count = 0;
    int32 index = 0;
    int32 offset = 0;
    for (ParamValue v : values) queue.addPoint(offset++, v, index);
  }

  int32 PLUGIN_API getParameterCount() override { return count; }
  IParamValueQueue *PLUGIN_API getParameterData(int32 index) override
  {
    if (index < 0 || index >= count || index == missingIndex) return nullptr;
    return &queues[size_t(index)];
  }
  // Offers no queue to write into, since these lists serve as input only.
  IParamValueQueue *PLUGIN_API addParameterData(const ParamID &, int32 &) override
  {
    return nullptr;
  }
};

class EventList : public IEventList {
public:
  TESTHOST_NO_REFCOUNT

  std::array<Event, 64> events{};
  int32 count = 0;
  // Counted by getEventCount all the same, so the processor has to cope with an event it cannot
  // fetch.
  int32 failingIndex = -1; // an index whose getEvent fails

  void clear() { count = 0; }
  void noteOn(int32 offset, int32 noteId, int16 pitch, float velocity, float tuning = 0.0f)
  {
    // Fields not set below, such as the bus index, stay zero.
    Event e{};
    e.type = Event::kNoteOnEvent;
    e.sampleOffset = offset;
    e.noteOn.noteId = noteId;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    e.noteOn.tuning = tuning;
    addEvent(e);
  }
  void noteOff(int32 offset, int32 noteId, int16 pitch, float velocity = 0.5f)
  {
    Event e{};
    e.type = Event::kNoteOffEvent;
    e.sampleOffset = offset;
    e.noteOff.noteId = noteId;
    e.noteOff.pitch = pitch;
    e.noteOff.velocity = velocity;
    // Unlike noteOn's default of 0, so the start and the release of a note can be told apart by
    // tuning.
    e.noteOff.tuning = 12.0f;
    addEvent(e);
  }

  int32 PLUGIN_API getEventCount() override { return count; }
  tresult PLUGIN_API getEvent(int32 index, Event &e) override
  {
    if (index < 0 || index >= count || index == failingIndex) return kResultFalse;
    e = events[size_t(index)];
    return kResultOk;
  }
  tresult PLUGIN_API addEvent(Event &e) override
  {
    // The 65th event is refused and the list stays as it was.
    if (size_t(count) == events.size()) return kResultFalse;
    events[size_t(count++)] = e;
    return kResultOk;
  }
};

// One block of processing: stereo output of up to `capacity` frames.
struct Block {
  // Wires the host structures to this object's own members: data points to bus, bus to channels,
  // channels to the two vectors. A Block therefore has to stay where it was built, as a copy would
  // still point into the original.
  explicit Block(int32 capacity = 4096) : left(size_t(capacity)), right(size_t(capacity))
  {
    channels[0] = left.data();
    channels[1] = right.data();
    bus.numChannels = 2;
    bus.channelBuffers32 = channels;
    data.numOutputs = 1;
    data.outputs = &bus;
    data.symbolicSampleSize = kSample32;
    data.inputParameterChanges = &changes;
    data.inputEvents = &events;
    // No transport information until playing is called.
    data.processContext = nullptr;
  }

  // Fills the whole capacity and not just the frames asked for, so that samples left unwritten, or
  // written past the end, can be recognised. Changes and events stay in place: a test that reuses
  // the block clears them itself, or they are delivered again.
  ProcessData &prepare(int32 frames, float fill = -7.0f)
  {
    std::fill(left.begin(), left.end(), fill);
    std::fill(right.begin(), right.end(), fill);
    data.numSamples = frames;
    return data;
  }

  // Attaches the context for the blocks that follow. Called with false, it gives a stopped
  // transport, which is not the same as the missing context of a new Block.
  void playing(bool on, double tempo = 120.0)
  {
    context.state = on ? ProcessContext::kPlaying : 0;
    context.tempo = tempo;
    data.processContext = &context;
  }

  std::vector<float> left, right;
  float *channels[2];
  AudioBusBuffers bus{};
  ProcessData data{};
  ParamChanges changes;
  EventList events;
  ProcessContext context{};
};

// The data belongs to the stream, so it is copied and can outlive it.
inline std::vector<uint8_t> bytesOf(MemoryStream &stream)
{
  auto data = reinterpret_cast<const uint8_t *>(stream.getData());
  return std::vector<uint8_t>(data, data + stream.getSize());
}

// A readable stream holding the bytes, positioned at the start.
struct StreamOf : MemoryStream {
  explicit StreamOf(const std::vector<uint8_t> &bytes)
  {
    int32 written = 0;
    write(const_cast<uint8_t *>(bytes.data()), int32(bytes.size()), &written);
    // Writing leaves the position at the end, where a reader would find nothing.
    seek(0, IBStream::kIBSeekSet, nullptr);
  }
};

// The state block of a fresh table, or of one changed by `change`.
template<typename Change> std::vector<uint8_t> stateBlock(Change change)
{
  Synth::GlobalParameter table;
  // Runs before the table is written out, so the block contains what it changed.
  change(table);
  MemoryStream stream;
  table.getState(&stream);
  return bytesOf(stream);
}
inline std::vector<uint8_t> defaultState()
{
  // Changes nothing, which leaves the values the table was constructed with.
  return stateBlock([](Synth::GlobalParameter &) {});
}

// The normalized values a state block decodes to, in id order. Float values
// pass through their scale on the way, so compare them within rounding.
inline std::vector<double> decodeState(const std::vector<uint8_t> &bytes)
{
  Synth::GlobalParameter table;
  StreamOf stream(bytes);
  // The result is not passed on; a caller judges the block by the values it left in the table.
  table.setState(&stream);
  std::vector<double> values;
  for (auto &v : table.value) values.push_back(v->getNormalized());
  return values;
}

// Compares meaning rather than bytes. Blocks of different size differ at once; otherwise the
// decoded values may be up to 1e-12 apart, so 0.5 matches 0.5 + 1e-13 but not 0.5 + 1e-11. Both
// vectors come from the same kind of table and so have equal length.
inline bool sameState(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
  if (a.size() != b.size()) return false;
  auto x = decodeState(a), y = decodeState(b);
  for (size_t i = 0; i < x.size(); ++i)
    if (std::abs(x[i] - y[i]) > 1e-12) return false;
  return true;
}

} // namespace TestHost
