// Mouse buttons, keyboard modifiers, mouse-event results and key codes.
#pragma once

#include <cstdint>

namespace VSTGUI {

enum CButton : int32_t {
  kLButton = 1 << 1,
  kMButton = 1 << 2,
  kRButton = 1 << 3,
  kShift = 1 << 4,
  kControl = 1 << 5,
  kAlt = 1 << 6,
  kApple = 1 << 7,
  kButton4 = 1 << 8,
  kButton5 = 1 << 9,
  kDoubleClick = 1 << 10,
};

// Pressed mouse buttons and held keyboard modifiers of one event.
class CButtonState {
public:
  static constexpr int32_t kButtonMask = kLButton | kMButton | kRButton | kButton4 | kButton5;
  static constexpr int32_t kModifierMask = kShift | kControl | kAlt | kApple;

  constexpr CButtonState(int32_t state = 0) : state(state) {}

  constexpr int32_t getButtonState() const { return state & kButtonMask; }
  constexpr int32_t getModifierState() const { return state & kModifierMask; }
  constexpr bool isLeftButton() const { return (state & kLButton) != 0; }
  constexpr bool isRightButton() const { return (state & kRButton) != 0; }
  constexpr bool isMiddleButton() const { return (state & kMButton) != 0; }
  constexpr bool isDoubleClick() const { return (state & kDoubleClick) != 0; }

  constexpr int32_t operator()() const { return state; }
  constexpr CButtonState operator&(int32_t mask) const { return state & mask; }
  constexpr CButtonState operator|(int32_t mask) const { return state | mask; }
  CButtonState &operator|=(int32_t mask)
  {
    state |= mask;
    return *this;
  }
  CButtonState &operator&=(int32_t mask)
  {
    state &= mask;
    return *this;
  }
  constexpr bool operator==(const CButtonState &o) const { return state == o.state; }
  constexpr bool operator!=(const CButtonState &o) const { return state != o.state; }
  constexpr explicit operator bool() const { return state != 0; }

private:
  int32_t state;
};

enum CMouseEventResult {
  kMouseEventNotImplemented = 0,
  kMouseEventHandled,
  kMouseEventNotHandled,
  kMouseDownEventHandledButDontNeedMovedOrUpEvents,
  kMouseMoveEventHandledButDontNeedMoreEvents,
};

enum CMouseWheelAxis { kMouseWheelAxisX = 0, kMouseWheelAxisY };

// Keys without a character. The numbering is the one VST 3 hosts use for
// the virtual key code of IPlugView::onKeyDown.
enum VirtualKey : uint8_t {
  VKEY_NONE = 0,
  VKEY_BACK = 1,
  VKEY_TAB,
  VKEY_CLEAR,
  VKEY_RETURN,
  VKEY_PAUSE,
  VKEY_ESCAPE,
  VKEY_SPACE,
  VKEY_NEXT,
  VKEY_END,
  VKEY_HOME,
  VKEY_LEFT,
  VKEY_UP,
  VKEY_RIGHT,
  VKEY_DOWN,
  VKEY_PAGEUP,
  VKEY_PAGEDOWN,
  VKEY_SELECT,
  VKEY_PRINT,
  VKEY_ENTER,
  VKEY_SNAPSHOT,
  VKEY_INSERT,
  VKEY_DELETE,
  VKEY_HELP,
  VKEY_NUMPAD0,
  VKEY_NUMPAD1,
  VKEY_NUMPAD2,
  VKEY_NUMPAD3,
  VKEY_NUMPAD4,
  VKEY_NUMPAD5,
  VKEY_NUMPAD6,
  VKEY_NUMPAD7,
  VKEY_NUMPAD8,
  VKEY_NUMPAD9,
  VKEY_MULTIPLY,
  VKEY_ADD,
  VKEY_SEPARATOR,
  VKEY_SUBTRACT,
  VKEY_DECIMAL,
  VKEY_DIVIDE,
  VKEY_F1,
  VKEY_F2,
  VKEY_F3,
  VKEY_F4,
  VKEY_F5,
  VKEY_F6,
  VKEY_F7,
  VKEY_F8,
  VKEY_F9,
  VKEY_F10,
  VKEY_F11,
  VKEY_F12,
  VKEY_NUMLOCK,
  VKEY_SCROLL,
  VKEY_SHIFT,
  VKEY_CONTROL,
  VKEY_ALT,
  VKEY_EQUALS,
};

// Modifier bits of VstKeyCode::modifier. MODIFIER_CONTROL is the Control key.
enum VstModifierKey : uint8_t {
  MODIFIER_SHIFT = 1 << 0,
  MODIFIER_ALTERNATE = 1 << 1,
  MODIFIER_COMMAND = 1 << 2,
  MODIFIER_CONTROL = 1 << 3,
};

// One key press. Letters arrive in lower case whatever the modifiers; a key
// without a character has character 0 and a virtual key.
struct VstKeyCode {
  int32_t character = 0;
  uint8_t virt = VKEY_NONE;
  uint8_t modifier = 0;
};

} // namespace VSTGUI
