/*
 * Keeps one block's parameter changes in storage allocated at construction: a list of queues, each
 * bound to one parameter, with its points sorted by sample offset. add finds or claims the
 * parameter's queue and inserts the point there; readers go through getParameterData and getPoint.
 * Clearing only sets a count to zero, and a queue is rebound when it is next claimed, so later
 * blocks reuse the same memory.
 */
#include "parameterchanges.hpp"

namespace Kelmora::Host {

using namespace Steinberg;
using namespace Steinberg::Vst;

ParamValueQueue::ParamValueQueue(int32 capacity) : points_(size_t(capacity > 0 ? capacity : 0)) {}

void ParamValueQueue::reset(ParamID id)
{
  id_ = id;
  count_ = 0;
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32 &sampleOffset, ParamValue &value)
{
  if (index < 0 || index >= count_) return kInvalidArgument;
  sampleOffset = points_[size_t(index)].offset;
  value = points_[size_t(index)].value;
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32 &index)
{
  // Walks back from the end past larger offsets, so points added in order need no shifting. With
  // offsets 0, 10, 20, adding 10 stops at position 2 and overwrites point 1; adding 15 also stops
  // at 2 and moves 20 up to slot 3.
  int32 position = count_;
  while (position > 0 && points_[size_t(position - 1)].offset > sampleOffset) --position;
  if (position > 0 && points_[size_t(position - 1)].offset == sampleOffset) {
    points_[size_t(position - 1)].value = value;
    index = position - 1;
    return kResultOk;
  }
  // Checked after the equal-offset case, so a full queue still takes a new value for an offset it
  // holds.
  if (count_ >= int32(points_.size())) return kResultFalse;
  // Copies from the top down, so that no point is overwritten before it has moved.
  for (int32 i = count_; i > position; --i) points_[size_t(i)] = points_[size_t(i - 1)];
  points_[size_t(position)] = {sampleOffset, value};
  ++count_;
  index = position;
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void **obj)
{
  if (FUnknownPrivate::iidEqual(iid, IParamValueQueue::iid) ||
      FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
    *obj = static_cast<IParamValueQueue *>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

ParameterChanges::ParameterChanges(int32 maxQueues, int32 maxPointsPerQueue)
{
  // The queues are all made here and the vector does not grow afterwards, so pointers handed out
  // to them stay valid.
  queues_.reserve(size_t(maxQueues > 0 ? maxQueues : 0));
  for (int32 i = 0; i < maxQueues; ++i) queues_.emplace_back(maxPointsPerQueue);
}

bool ParameterChanges::add(ParamID id, int32 sampleOffset, ParamValue value)
{
  int32 index = 0;
  IParamValueQueue *queue = addParameterData(id, index);
  int32 pointIndex = 0;
  return queue != nullptr && queue->addPoint(sampleOffset, value, pointIndex) == kResultOk;
}

IParamValueQueue *PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
  if (index < 0 || index >= count_) return nullptr;
  return &queues_[size_t(index)];
}

IParamValueQueue *PLUGIN_API ParameterChanges::addParameterData(const ParamID &id, int32 &index)
{
  for (int32 i = 0; i < count_; ++i) {
    if (queues_[size_t(i)].getParameterId() == id) {
      index = i;
      return &queues_[size_t(i)];
    }
  }
  // With every queue taken, a new parameter is refused and index is left alone; add turns the null
  // into false.
  if (count_ >= int32(queues_.size())) return nullptr;
  index = count_;
  // The slot may still hold points of an earlier block, so it is emptied before it is handed out.
  queues_[size_t(count_)].reset(id);
  return &queues_[size_t(count_++)];
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void **obj)
{
  if (FUnknownPrivate::iidEqual(iid, IParameterChanges::iid) ||
      FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
    *obj = static_cast<IParameterChanges *>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

} // namespace Kelmora::Host
