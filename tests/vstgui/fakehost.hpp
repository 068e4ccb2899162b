// A host side for VSTGUIEditor: an IPlugFrame that may offer a Linux
// IRunLoop, recording registrations, and a controller recording edits.
#pragma once

#include "vstgui/vstguieditor.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace VSTGUI::Test {

using namespace Steinberg;

// One object answers for both interfaces with a single reference count, so a leak through either
// one shows up in refCount.
class FakePlugFrame : public IPlugFrame, public Linux::IRunLoop {
public:
  explicit FakePlugFrame(bool offerRunLoop) : offerRunLoop(offerRunLoop) {}
  virtual ~FakePlugFrame() = default;

  tresult PLUGIN_API queryInterface(const TUID iid, void **obj) override
  {
    // Both bases derive from FUnknown, so a plain conversion would be ambiguous. FUnknown is
    // answered through IPlugFrame, which gives the same pointer each time. The casts matter
    // because the two bases sit at different addresses and void ** carries no type.
    if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) ||
        FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
      addRef();
      *obj = static_cast<IPlugFrame *>(this);
      return kResultOk;
    }
    // When the run loop is not offered, the query falls through to null and kNoInterface, just as
    // for an unknown interface.
    if (offerRunLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
      addRef();
      *obj = static_cast<Linux::IRunLoop *>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++refCount; }
  uint32 PLUGIN_API release() override { return --refCount; } // lives on the stack

  // Records the size asked for and grants it.
  tresult PLUGIN_API resizeView(IPlugView *, ViewRect *size) override
  {
    // The view is not called back with onSize, so a test sees only what the editor did on its own.
    log.push_back("resizeView " + std::to_string(size->getWidth()) + "x" +
                  std::to_string(size->getHeight()));
    return kResultTrue;
  }

  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler *handler,
                                          Linux::FileDescriptor fd) override
  {
    // The reference is held until the handler is unregistered, so a forgotten unregister also
    // keeps the handler alive.
    handler->addRef();
    events.push_back({handler, fd});
    return kResultOk;
  }
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler *handler) override
  {
    auto it =
      std::find_if(events.begin(), events.end(), [&](auto &e) { return e.handler == handler; });
    // An unknown handler is refused with no change. Otherwise only the first match goes, so a
    // handler registered twice needs two calls.
    if (it == events.end()) return kInvalidArgument;
    it->handler->release();
    events.erase(it);
    return kResultOk;
  }
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler *handler, Linux::TimerInterval ms) override
  {
    handler->addRef();
    timers.push_back({handler, ms, 0});
    // Only successful calls are logged, so the tests can compare the whole sequence of
    // registrations, with intervals.
    log.push_back("registerTimer " + std::to_string(ms));
    return kResultOk;
  }
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler *handler) override
  {
    auto it =
      std::find_if(timers.begin(), timers.end(), [&](auto &t) { return t.handler == handler; });
    if (it == timers.end()) return kInvalidArgument;
    // Released before the erase, since erasing invalidates the iterator.
    it->handler->release();
    timers.erase(it);
    log.push_back("unregisterTimer");
    return kResultOk;
  }

  void fireTimers()
  {
    // Walks a copy, because a handler may register or unregister timers inside onTimer and that
    // would invalidate iterators into timers. Intervals are ignored: one call is one tick for each
    // registered timer.
    for (auto t : std::vector<Timer>(timers)) t.handler->onTimer();
  }

  struct Event {
    Linux::IEventHandler *handler;
    Linux::FileDescriptor fd;
  };
  struct Timer {
    Linux::ITimerHandler *handler;
    Linux::TimerInterval interval;
    int64_t nextDue;
  };
  bool offerRunLoop;
  uint32 refCount = 1;
  std::vector<Event> events;
  std::vector<Timer> timers;
  std::vector<std::string> log;
};

// The overrides do not call the base class, so edits are recorded without a component handler
// being set.
class FakeController : public Vst::EditController {
public:
  tresult beginEdit(Vst::ParamID id) override
  {
    log.push_back("beginEdit " + std::to_string(id));
    return kResultTrue;
  }
  tresult endEdit(Vst::ParamID id) override
  {
    log.push_back("endEdit " + std::to_string(id));
    return kResultTrue;
  }
  std::vector<std::string> log;
};

} // namespace VSTGUI::Test
