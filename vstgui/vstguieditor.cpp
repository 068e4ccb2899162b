#include "vstguieditor.hpp"

#include <algorithm>
#include <cwctype>
#include <vector>

namespace Steinberg {
namespace Vst {

namespace {

// VST 3 key modifiers (IPlugView::onKeyDown).
constexpr int16 kHostShift = 1 << 0;
constexpr int16 kHostAlternate = 1 << 1;
constexpr int16 kHostCommand = 1 << 2; // the Control key outside macOS
constexpr int16 kHostControl = 1 << 3;

class EventBridge : public Linux::IEventHandler {
public:
  explicit EventBridge(VSTGUI::X11::IEventHandler* handler) : handler(handler) { FUNKNOWN_CTOR }
  virtual ~EventBridge() {}
  void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override
  {
    try {
      handler->onEvent();
    } catch (...) { // the host's run loop called: nothing may reach it
    }
  }
  VSTGUI::X11::IEventHandler* const handler;
  DECLARE_FUNKNOWN_METHODS
};
IMPLEMENT_FUNKNOWN_METHODS(EventBridge, Linux::IEventHandler, Linux::IEventHandler::iid)

class TimerBridge : public Linux::ITimerHandler {
public:
  explicit TimerBridge(VSTGUI::X11::ITimerHandler* handler) : handler(handler) { FUNKNOWN_CTOR }
  virtual ~TimerBridge() {}
  void PLUGIN_API onTimer() override
  {
    try {
      handler->onTimer();
    } catch (...) { // the host's run loop called: nothing may reach it
    }
  }
  VSTGUI::X11::ITimerHandler* const handler;
  DECLARE_FUNKNOWN_METHODS
};
IMPLEMENT_FUNKNOWN_METHODS(TimerBridge, Linux::ITimerHandler, Linux::ITimerHandler::iid)

} // namespace

// The host's run loop as the toolkit sees it.
class VSTGUIEditor::RunLoop : public VSTGUI::X11::IRunLoop {
public:
  explicit RunLoop(Linux::IRunLoop* host) : host(host) {}
  ~RunLoop() override
  {
    for (auto& e : events) host->unregisterEventHandler(e.second);
    for (auto& t : timers) host->unregisterTimer(t.second);
  }

  // Each registration is listed before the host gets it, so that one the list
  // had no room for is never left with the host.
  bool registerEventHandler(int fd, VSTGUI::X11::IEventHandler* handler) override
  {
    auto bridge = owned(new EventBridge(handler));
    events.emplace_back(handler, bridge);
    if (host->registerEventHandler(bridge, fd) == kResultOk) return true;
    events.pop_back();
    return false;
  }
  bool unregisterEventHandler(VSTGUI::X11::IEventHandler* handler) override
  {
    return remove(events, handler, [this](auto& b) { host->unregisterEventHandler(b); });
  }
  bool registerTimer(uint64_t interval, VSTGUI::X11::ITimerHandler* handler) override
  {
    auto bridge = owned(new TimerBridge(handler));
    timers.emplace_back(handler, bridge);
    if (host->registerTimer(bridge, interval) == kResultOk) return true;
    timers.pop_back();
    return false;
  }
  bool unregisterTimer(VSTGUI::X11::ITimerHandler* handler) override
  {
    return remove(timers, handler, [this](auto& b) { host->unregisterTimer(b); });
  }

private:
  template <typename List, typename Handler, typename Unregister>
  static bool remove(List& list, Handler* handler, Unregister unregister)
  {
    auto it = std::find_if(list.begin(), list.end(), [handler](auto& e) { return e.first == handler; });
    if (it == list.end()) return false;
    auto bridge = it->second;
    list.erase(it);
    unregister(bridge);
    return true;
  }

  IPtr<Linux::IRunLoop> host;
  std::vector<std::pair<VSTGUI::X11::IEventHandler*, IPtr<EventBridge>>> events;
  std::vector<std::pair<VSTGUI::X11::ITimerHandler*, IPtr<TimerBridge>>> timers;
};

class VSTGUIEditor::TimerHandler : public FObject, public VSTGUI::X11::ITimerHandler {
public:
  explicit TimerHandler(VSTGUIEditor* editor) : editor(editor) {}
  void onTimer() override
  {
    if (editor) editor->onIdleTimer();
  }
  VSTGUIEditor* editor;
};

VSTGUIEditor::VSTGUIEditor(void* controller, ViewRect* size)
  : EditorView(static_cast<EditController*>(controller), size)
{
  timer = owned(new TimerHandler(this));
}

VSTGUIEditor::~VSTGUIEditor()
{
  stopTimer();
  // A host that releases the view without removing it first: the frame and
  // its registration with the run loop must not outlive the editor.
  if (frame) {
    frame->close();
    frame = nullptr;
  }
  runLoop = nullptr;
  timer->editor = nullptr;
}

void VSTGUIEditor::setIdleRate(int32 millisec)
{
  idleRate = std::max<int32>(1, millisec);
  if (timerRunning) {
    stopTimer();
    startTimer();
  }
}

void VSTGUIEditor::startTimer()
{
  if (timerRunning || !runLoop) return;
  timerRunning = runLoop->registerTimer(static_cast<uint64_t>(idleRate), timer.get());
}

void VSTGUIEditor::stopTimer()
{
  if (!timerRunning) return;
  runLoop->unregisterTimer(timer.get());
  timerRunning = false;
}

void VSTGUIEditor::onIdleTimer()
{
  if (frame) frame->idle();
}

bool VSTGUIEditor::beginEdit(int32_t index)
{
  if (!controller) return false;
  return controller->beginEdit(static_cast<ParamID>(index)) == kResultTrue;
}

bool VSTGUIEditor::endEdit(int32_t index)
{
  if (!controller) return false;
  return controller->endEdit(static_cast<ParamID>(index)) == kResultTrue;
}

VSTGUI::X11::IRunLoop* VSTGUIEditor::getX11RunLoop() const { return runLoop.get(); }

tresult PLUGIN_API VSTGUIEditor::isPlatformTypeSupported(FIDString type)
{
  return type && strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VSTGUIEditor::attached(void* parent, FIDString type)
{
  if (isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
  if (frame) return kResultFalse;

  Linux::IRunLoop* hostLoop = nullptr;
  if (plugFrame && plugFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&hostLoop)) == kResultOk
      && hostLoop) {
    runLoop = VSTGUI::SharedPointer<RunLoop>::adopt(new RunLoop(hostLoop));
    hostLoop->release(); // RunLoop holds its own reference.
  }
  if (!open(parent, VSTGUI::PlatformType::kX11EmbedWindowID)) {
    runLoop = nullptr;
    return kResultFalse;
  }
  startTimer();
  return EditorView::attached(parent, type);
}

tresult PLUGIN_API VSTGUIEditor::removed()
{
  stopTimer();
  close();
  runLoop = nullptr;
  return EditorView::removed();
}

tresult PLUGIN_API VSTGUIEditor::onSize(ViewRect* newSize)
{
  if (!newSize) return kInvalidArgument;
  if (newSize->getWidth() != rect.getWidth() || newSize->getHeight() != rect.getHeight())
    return kResultFalse;
  rect = *newSize;
  return kResultTrue;
}

namespace {

// VST 3 hosts may send a character as a virtual key at or above this code.
constexpr int16 kHostFirstAsciiKey = 128;

// The X11 path reads the unshifted symbol of a key with Shift as a flag, so
// "<" arrives as "," with Shift. Hosts send the shifted character; this is
// the US layout's map back to the unshifted one.
char16 unshifted(char16 key)
{
  constexpr char shifted[] = "!@#$%^&*()_+{}|:\"<>?~";
  constexpr char base[] = "1234567890-=[]\\;',./`";
  for (size_t i = 0; shifted[i] != 0; ++i)
    if (key == char16(shifted[i])) return char16(base[i]);
  return 0;
}

// Control characters that the X11 path delivers as virtual keys.
uint8_t virtualKeyOfCharacter(char16 key)
{
  switch (key) {
  case 8: return VSTGUI::VKEY_BACK;
  case 9: return VSTGUI::VKEY_TAB;
  case 13: return VSTGUI::VKEY_RETURN;
  case 27: return VSTGUI::VKEY_ESCAPE;
  case 127: return VSTGUI::VKEY_DELETE;
  default: return VSTGUI::VKEY_NONE;
  }
}

} // namespace

VSTGUI::VstKeyCode VSTGUIEditor::translateKey(char16 key, int16 keyMsg, int16 modifiers)
{
  if (key == 0 && keyMsg >= kHostFirstAsciiKey && keyMsg < kHostFirstAsciiKey + 0x50) {
    key = char16(keyMsg - kHostFirstAsciiKey + '0');
    keyMsg = 0;
  }

  VSTGUI::VstKeyCode code;
  if (modifiers & kHostShift) code.modifier |= VSTGUI::MODIFIER_SHIFT;
  if (modifiers & kHostAlternate) code.modifier |= VSTGUI::MODIFIER_ALTERNATE;
  if (modifiers & kHostCommand) code.modifier |= VSTGUI::MODIFIER_CONTROL;
  if (modifiers & kHostControl) code.modifier |= VSTGUI::MODIFIER_COMMAND;

  code.virt = static_cast<uint8_t>(keyMsg > 0 && keyMsg <= VSTGUI::VKEY_EQUALS ? keyMsg : 0);
  if (code.virt == VSTGUI::VKEY_NONE) code.virt = virtualKeyOfCharacter(key);
  // As from X11: a virtual key carries no character, except the space bar.
  if (code.virt == VSTGUI::VKEY_SPACE) {
    code.character = ' ';
  } else if (code.virt == VSTGUI::VKEY_NONE) {
    if (char16 base = unshifted(key)) {
      code.character = base;
      code.modifier |= VSTGUI::MODIFIER_SHIFT;
    } else {
      code.character = key < 128 ? std::tolower(key) : static_cast<int32_t>(std::towlower(key));
    }
  }
  return code;
}

tresult PLUGIN_API VSTGUIEditor::onKeyDown(char16 key, int16 keyMsg, int16 modifiers)
{
  if (!frame) return kResultFalse;
  auto code = translateKey(key, keyMsg, modifiers);
  return frame->platformOnKeyDown(code) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VSTGUIEditor::onKeyUp(char16 key, int16 keyMsg, int16 modifiers)
{
  if (!frame) return kResultFalse;
  auto code = translateKey(key, keyMsg, modifiers);
  return frame->platformOnKeyUp(code) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VSTGUIEditor::onWheel(float distance)
{
  if (!frame) return kResultFalse;
  // The host gives no position: the wheel acts where the pointer was last.
  VSTGUI::CPoint where;
  frame->getCurrentMouseLocation(where);
  const auto buttons = frame->getCurrentMouseButtons().getModifierState();
  return frame->platformOnMouseWheel(where, VSTGUI::kMouseWheelAxisY, distance, buttons)
    ? kResultTrue
    : kResultFalse;
}

} // namespace Vst
} // namespace Steinberg
