// The Linux host's Steinberg::Linux::IRunLoop behind the toolkit's
// X11::IRunLoop: descriptors and timers are bridged to the host's handler
// interfaces and unregistered when the loop object goes.
#include "../hostrunloop.hpp"

#include "pluginterfaces/gui/iplugview.h"

#include <algorithm>
#include <vector>

namespace VSTGUI {

namespace {

using namespace Steinberg;

class EventBridge : public Linux::IEventHandler {
public:
  explicit EventBridge(X11::IEventHandler *handler) : handler(handler) { FUNKNOWN_CTOR }
  virtual ~EventBridge() {}
  void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override
  {
    try {
      handler->onEvent();
    } catch (...) { // the host's run loop called: nothing may reach it
    }
  }
  X11::IEventHandler *const handler;
  DECLARE_FUNKNOWN_METHODS
};
IMPLEMENT_FUNKNOWN_METHODS(EventBridge, Linux::IEventHandler, Linux::IEventHandler::iid)

class TimerBridge : public Linux::ITimerHandler {
public:
  explicit TimerBridge(X11::ITimerHandler *handler) : handler(handler) { FUNKNOWN_CTOR }
  virtual ~TimerBridge() {}
  void PLUGIN_API onTimer() override
  {
    try {
      handler->onTimer();
    } catch (...) { // the host's run loop called: nothing may reach it
    }
  }
  X11::ITimerHandler *const handler;
  DECLARE_FUNKNOWN_METHODS
};
IMPLEMENT_FUNKNOWN_METHODS(TimerBridge, Linux::ITimerHandler, Linux::ITimerHandler::iid)

class HostRunLoop : public X11::IRunLoop {
public:
  explicit HostRunLoop(Linux::IRunLoop *host) : host(host) {}
  ~HostRunLoop() override
  {
    for (auto &e : events) host->unregisterEventHandler(e.second);
    for (auto &t : timers) host->unregisterTimer(t.second);
  }

  // Each registration is listed before the host gets it, so that one the list
  // had no room for is never left with the host.
  bool registerEventHandler(int fd, X11::IEventHandler *handler) override
  {
    auto bridge = owned(new EventBridge(handler));
    events.emplace_back(handler, bridge);
    if (host->registerEventHandler(bridge, fd) == kResultOk) return true;
    events.pop_back();
    return false;
  }
  bool unregisterEventHandler(X11::IEventHandler *handler) override
  {
    return remove(events, handler, [this](auto &b) { host->unregisterEventHandler(b); });
  }
  bool registerTimer(uint64_t interval, X11::ITimerHandler *handler) override
  {
    auto bridge = owned(new TimerBridge(handler));
    timers.emplace_back(handler, bridge);
    if (host->registerTimer(bridge, interval) == kResultOk) return true;
    timers.pop_back();
    return false;
  }
  bool unregisterTimer(X11::ITimerHandler *handler) override
  {
    return remove(timers, handler, [this](auto &b) { host->unregisterTimer(b); });
  }

private:
  template<typename List, typename Handler, typename Unregister>
  static bool remove(List &list, Handler *handler, Unregister unregister)
  {
    auto it =
      std::find_if(list.begin(), list.end(), [handler](auto &e) { return e.first == handler; });
    if (it == list.end()) return false;
    auto bridge = it->second;
    list.erase(it);
    unregister(bridge);
    return true;
  }

  IPtr<Linux::IRunLoop> host;
  std::vector<std::pair<X11::IEventHandler *, IPtr<EventBridge>>> events;
  std::vector<std::pair<X11::ITimerHandler *, IPtr<TimerBridge>>> timers;
};

} // namespace

SharedPointer<X11::IRunLoop> hostRunLoop(Steinberg::IPlugFrame *plugFrame)
{
  Linux::IRunLoop *hostLoop = nullptr;
  if (!plugFrame ||
      plugFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void **>(&hostLoop)) !=
        kResultOk ||
      !hostLoop)
    return nullptr;
  auto loop = SharedPointer<X11::IRunLoop>::adopt(new HostRunLoop(hostLoop));
  hostLoop->release(); // the loop object holds its own reference
  return loop;
}

} // namespace VSTGUI
