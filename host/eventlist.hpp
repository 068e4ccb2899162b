// The host's list of note events for one block.
#pragma once

#include "pluginterfaces/vst/ivstevents.h"

#include <vector>

namespace Kelmora::Host {

// The events of one block, in the order added (the host adds them in
// sample-offset order). Fixed capacity, like ParameterChanges.
class EventList : public Steinberg::Vst::IEventList {
public:
  explicit EventList(Steinberg::int32 capacity) : events_(size_t(capacity > 0 ? capacity : 0)) {}
  virtual ~EventList() = default;

  void clear() { count_ = 0; }
  bool full() const { return count_ >= Steinberg::int32(events_.size()); }

  Steinberg::int32 PLUGIN_API getEventCount() override { return count_; }
  Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event &e) override;
  Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event &e) override;

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void **obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
  Steinberg::int32 count_ = 0;
  std::vector<Steinberg::Vst::Event> events_;
};

// Builders for the two note events, with the fields hosts fill.
Steinberg::Vst::Event noteOnEvent(Steinberg::int32 sampleOffset, Steinberg::int16 channel,
                                  Steinberg::int16 pitch, float velocity, Steinberg::int32 noteId,
                                  float tuning = 0.0f);
Steinberg::Vst::Event noteOffEvent(Steinberg::int32 sampleOffset, Steinberg::int16 channel,
                                   Steinberg::int16 pitch, float velocity, Steinberg::int32 noteId);

} // namespace Kelmora::Host
