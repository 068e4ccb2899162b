// The host's parameter changes for one block: a queue of points per
// parameter, of fixed capacity.
#pragma once

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <vector>

namespace Kelmora::Host {

// The host owns these objects and keeps them alive across every call that
// hands them to a plug-in, so reference counting does not delete them.

// The points of one parameter within one block, in sample-offset order.
// Capacity is fixed at construction: adding to a full queue fails instead of
// allocating on the audio thread.
class ParamValueQueue : public Steinberg::Vst::IParamValueQueue {
public:
  explicit ParamValueQueue(Steinberg::int32 capacity);
  virtual ~ParamValueQueue() = default;

  void reset(Steinberg::Vst::ParamID id);

  Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
  Steinberg::int32 PLUGIN_API getPointCount() override { return count_; }
  Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32 &sampleOffset,
                                         Steinberg::Vst::ParamValue &value) override;
  // Keeps points sorted by offset; a point at an offset already present
  // replaces that point's value.
  Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset,
                                         Steinberg::Vst::ParamValue value,
                                         Steinberg::int32 &index) override;

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void **obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
  struct Point {
    Steinberg::int32 offset;
    Steinberg::Vst::ParamValue value;
  };
  Steinberg::Vst::ParamID id_ = 0;
  Steinberg::int32 count_ = 0;
  std::vector<Point> points_;
};

// The parameter changes of one block: at most one queue per parameter.
class ParameterChanges : public Steinberg::Vst::IParameterChanges {
public:
  ParameterChanges(Steinberg::int32 maxQueues, Steinberg::int32 maxPointsPerQueue);
  virtual ~ParameterChanges() = default;

  void clear() { count_ = 0; }
  // Adds a point to the queue of the parameter; false when full.
  bool add(Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset,
           Steinberg::Vst::ParamValue value);

  Steinberg::int32 PLUGIN_API getParameterCount() override { return count_; }
  Steinberg::Vst::IParamValueQueue *PLUGIN_API getParameterData(Steinberg::int32 index) override;
  Steinberg::Vst::IParamValueQueue *PLUGIN_API addParameterData(const Steinberg::Vst::ParamID &id,
                                                                Steinberg::int32 &index) override;

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void **obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
  Steinberg::int32 count_ = 0;
  std::vector<ParamValueQueue> queues_;
};

} // namespace Kelmora::Host
