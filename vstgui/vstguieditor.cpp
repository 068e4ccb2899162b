#include "vstguieditor.hpp"
#include "platform/hostrunloop.hpp"

#include "guarded.hpp"

#include <algorithm>
#include <cwctype>
#include <vector>

namespace Steinberg {
namespace Vst {

namespace {

// The window type of this platform's hosts.
const FIDString kNativeType = VSTGUI::PlatformType::kDefaultNative == VSTGUI::PlatformType::kHWND
                                ? kPlatformTypeHWND
                                : kPlatformTypeX11EmbedWindowID;

// VST 3 key modifiers (IPlugView::onKeyDown).
constexpr int16 kHostShift = 1 << 0;
constexpr int16 kHostAlternate = 1 << 1;
constexpr int16 kHostCommand = 1 << 2; // the Control key outside macOS
constexpr int16 kHostControl = 1 << 3;

} // namespace

class VSTGUIEditor::TimerHandler : public FObject, public VSTGUI::X11::ITimerHandler {
public:
  explicit TimerHandler(VSTGUIEditor *editor) : editor(editor) {}
  void onTimer() override
  {
    if (editor) editor->onIdleTimer();
  }
  VSTGUIEditor *editor;
};

VSTGUIEditor::VSTGUIEditor(void *controller, ViewRect *size)
  : EditorView(static_cast<EditController *>(controller), size)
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

// The host's run loop where there is one (Linux hosts), else the frame's
// own window (Windows).
void VSTGUIEditor::startTimer()
{
  if (timerRunning) return;
  const auto interval = static_cast<uint32_t>(idleRate);
  if (runLoop) {
    timerRunning = runLoop->registerTimer(interval, timer.get());
    timerOnWindow = false;
  } else if (frame && frame->getPlatformFrame()) {
    timerRunning = frame->getPlatformFrame()->startTimer(interval, timer.get());
    timerOnWindow = true;
  }
}

void VSTGUIEditor::stopTimer()
{
  if (!timerRunning) return;
  if (timerOnWindow) {
    if (frame && frame->getPlatformFrame()) frame->getPlatformFrame()->stopTimer();
  } else {
    runLoop->unregisterTimer(timer.get());
  }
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

VSTGUI::X11::IRunLoop *VSTGUIEditor::getX11RunLoop() const { return runLoop.get(); }

tresult PLUGIN_API VSTGUIEditor::isPlatformTypeSupported(FIDString type)
{
  return type && strcmp(type, kNativeType) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VSTGUIEditor::attached(void *parent, FIDString type)
{
  if (isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
  if (frame) return kResultFalse;

  runLoop = VSTGUI::hostRunLoop(plugFrame);
  if (!open(parent, VSTGUI::PlatformType::kDefaultNative)) {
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

tresult PLUGIN_API VSTGUIEditor::getSize(ViewRect *size)
{
  if (!size) return kInvalidArgument;
  *size =
    ViewRect(rect.left, rect.top, rect.left + VSTGUI::deviceLength(rect.getWidth(), scaleFactor),
             rect.top + VSTGUI::deviceLength(rect.getHeight(), scaleFactor));
  return kResultTrue;
}

tresult PLUGIN_API VSTGUIEditor::onSize(ViewRect *newSize)
{
  if (!newSize) return kInvalidArgument;
  ViewRect current;
  getSize(&current);
  if (newSize->getWidth() != current.getWidth() || newSize->getHeight() != current.getHeight())
    return kResultFalse;
  // The layout's size stays; only the position moves.
  rect = ViewRect(newSize->left, newSize->top, newSize->left + rect.getWidth(),
                  newSize->top + rect.getHeight());
  return kResultTrue;
}

tresult PLUGIN_API VSTGUIEditor::setContentScaleFactor(ScaleFactor factor)
{
  if (!(factor >= VSTGUI::kMinScaleFactor && factor <= VSTGUI::kMaxScaleFactor))
    return kResultFalse;
  if (factor == scaleFactor) return kResultTrue;
  // The host calls it directly: what the new window size costs in memory
  // comes back as a result code.
  return guarded([&] {
    scaleFactor = factor;
    if (frame) {
      frame->setScaleFactor(factor);
      if (plugFrame) {
        ViewRect size;
        getSize(&size);
        plugFrame->resizeView(this, &size);
      }
    }
    return kResultTrue;
  });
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
