/*
 * Stores one block's note events in an array sized at construction, and builds the note-on and
 * note-off events that go into it. addEvent fills the next slot and getEvent reads back by
 * position. Clearing resets only the count, so the slots are reused without allocating.
 */
#include "eventlist.hpp"

namespace Kelmora::Host {

using namespace Steinberg;
using namespace Steinberg::Vst;

tresult PLUGIN_API EventList::getEvent(int32 index, Event &e)
{
  if (index < 0 || index >= count_) return kInvalidArgument;
  e = events_[size_t(index)];
  return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event &e)
{
  // A full list drops the event and stays as it was: with capacity 2, the third add returns
  // kResultFalse.
  if (full()) return kResultFalse;
  events_[size_t(count_++)] = e;
  return kResultOk;
}

tresult PLUGIN_API EventList::queryInterface(const TUID iid, void **obj)
{
  if (FUnknownPrivate::iidEqual(iid, IEventList::iid) ||
      FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
    *obj = static_cast<IEventList *>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

Event noteOnEvent(int32 sampleOffset, int16 channel, int16 pitch, float velocity, int32 noteId,
                  float tuning)
{
  // Value-initialising zeroes the fields not set below, such as flags and ppqPosition.
  Event e{};
  e.busIndex = 0;
  e.sampleOffset = sampleOffset;
  e.type = Event::kNoteOnEvent;
  e.noteOn.channel = channel;
  e.noteOn.pitch = pitch;
  e.noteOn.tuning = tuning;
  e.noteOn.velocity = velocity;
  e.noteOn.length = 0;
  e.noteOn.noteId = noteId;
  return e;
}

Event noteOffEvent(int32 sampleOffset, int16 channel, int16 pitch, float velocity, int32 noteId)
{
  Event e{};
  e.busIndex = 0;
  e.sampleOffset = sampleOffset;
  e.type = Event::kNoteOffEvent;
  e.noteOff.channel = channel;
  e.noteOff.pitch = pitch;
  e.noteOff.velocity = velocity;
  e.noteOff.noteId = noteId;
  e.noteOff.tuning = 0.0f;
  return e;
}

} // namespace Kelmora::Host
