// The Win32 back end: a per-monitor DPI aware child window of the host's
// window, painted through a Direct2D render target of its own that keeps
// what it drew, so that only the invalid rectangles are drawn; the idle runs
// on a timer of the window; the mouse is captured while a button is down;
// keys come from the window's messages; the option menu's list is a pop-up
// window. Positions are divided by the frame's scale before the views see
// them.
#include "../../cframe.hpp"
#include "../../coptionmenu.hpp"
#include "../../cpopuplist.hpp"
#include "../direct2d/d2ddrawcontext.hpp"
#include "../direct2d/d2dfactories.hpp"
#include "../platformfactory.hpp"

#include <windows.h>
#include <windowsx.h>

#include <bitset>
#include <cwctype>
#include <string>

namespace VSTGUI {

using namespace Direct2D;

namespace {

constexpr UINT_PTR kIdleTimer = 1;

HINSTANCE moduleInstance()
{
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                       GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&moduleInstance), &module);
  return module;
}

// A window class of this module, registered while one of its windows
// exists: a class that outlived an unloaded module would call into nothing.
// The module's address in the name keeps two loaded copies apart.
class WindowClass {
public:
  WindowClass(const wchar_t *base, WNDPROC procedure, UINT style)
    : name(base + std::to_wstring(reinterpret_cast<uintptr_t>(moduleInstance()))),
      procedure(procedure),
      style(style)
  {
  }

  const wchar_t *use()
  {
    if (users++ == 0) {
      WNDCLASSEXW description{};
      description.cbSize = sizeof(description);
      description.style = style;
      description.lpfnWndProc = procedure;
      description.hInstance = moduleInstance();
      description.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
      description.lpszClassName = name.c_str();
      RegisterClassExW(&description);
    }
    return name.c_str();
  }
  void release()
  {
    if (--users == 0) UnregisterClassW(name.c_str(), moduleInstance());
  }

private:
  std::wstring name;
  WNDPROC procedure;
  UINT style;
  int users = 0;
};

// Windows made in its lifetime are per-monitor DPI aware, so that the
// system does not stretch them: the host's content scale rules. Before
// Windows 10 1607 there is no such call and nothing changes.
class PerMonitorDpiAwareness {
public:
  PerMonitorDpiAwareness()
  {
    using Setter = DPI_AWARENESS_CONTEXT(WINAPI *)(DPI_AWARENESS_CONTEXT);
    const FARPROC found =
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext");
    set = reinterpret_cast<Setter>(reinterpret_cast<void *>(found));
    if (set) previous = set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  }
  ~PerMonitorDpiAwareness()
  {
    if (set && previous) set(previous);
  }
  PerMonitorDpiAwareness(const PerMonitorDpiAwareness &) = delete;
  PerMonitorDpiAwareness &operator=(const PerMonitorDpiAwareness &) = delete;

private:
  DPI_AWARENESS_CONTEXT(WINAPI *set)(DPI_AWARENESS_CONTEXT) = nullptr;
  DPI_AWARENESS_CONTEXT previous = nullptr;
};

// A Direct2D render target bound to a window's device context, one device
// rectangle at a time: what it draws replaces exactly that rectangle of the
// window, and the rest stays as it was. (A target of the window itself
// presents through the system's 3D device, which not every implementation
// shows in a child window: Wine's does not.) Made again when its device is
// lost; the window is then painted anew.
class WindowTarget {
public:
  explicit WindowTarget(HWND window) : window(window) {}
  ~WindowTarget() { release(target); }
  WindowTarget(const WindowTarget &) = delete;
  WindowTarget &operator=(const WindowTarget &) = delete;

  template<typename Paint> void draw(HDC dc, const CRect &area, double scaleFactor, Paint paint)
  {
    if (area.isEmpty() || (!target && !create())) return;
    const RECT bound{LONG(area.left), LONG(area.top), LONG(area.right), LONG(area.bottom)};
    if (FAILED(target->BindDC(dc, &bound))) return;
    HRESULT result;
    {
      D2DDrawContext context(target, area, scaleFactor);
      paint(context);
      result = context.endDraw();
    }
    if (result == HRESULT(D2DERR_RECREATE_TARGET)) {
      release(target);
      InvalidateRect(window, nullptr, FALSE);
    }
  }

private:
  bool create()
  {
    if (!factory()) return false;
    // 96 dots per inch: the target's units are the window's pixels.
    const auto properties = D2D1::RenderTargetProperties(
      D2D1_RENDER_TARGET_TYPE_DEFAULT,
      D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE), 96.f, 96.f);
    return SUCCEEDED(factory()->CreateDCRenderTarget(&properties, &target));
  }

  HWND window;
  ID2D1DCRenderTarget *target = nullptr;
};

// The device pixels of a window that a rectangle of units touches, within
// its client area.
CRect clientDeviceRect(HWND window, const CRect &units, double scaleFactor)
{
  RECT client{};
  GetClientRect(window, &client);
  CRect device = deviceRect(units, scaleFactor);
  return device.bound(CRect(client.left, client.top, client.right, client.bottom));
}

int32_t modifiersNow()
{
  int32_t modifiers = 0;
  if (GetKeyState(VK_SHIFT) < 0) modifiers |= kShift;
  if (GetKeyState(VK_CONTROL) < 0) modifiers |= kControl;
  if (GetKeyState(VK_MENU) < 0) modifiers |= kAlt;
  return modifiers;
}

// Held buttons and modifiers of a mouse message.
int32_t buttonsOf(WPARAM wParam)
{
  const WORD keys = GET_KEYSTATE_WPARAM(wParam);
  int32_t buttons = 0;
  if (keys & MK_LBUTTON) buttons |= kLButton;
  if (keys & MK_MBUTTON) buttons |= kMButton;
  if (keys & MK_RBUTTON) buttons |= kRButton;
  if (keys & MK_XBUTTON1) buttons |= kButton4;
  if (keys & MK_XBUTTON2) buttons |= kButton5;
  if (keys & MK_SHIFT) buttons |= kShift;
  if (keys & MK_CONTROL) buttons |= kControl;
  if (GetKeyState(VK_MENU) < 0) buttons |= kAlt;
  return buttons;
}

// The button a press or release message is about.
int32_t buttonOf(UINT message, WPARAM wParam)
{
  switch (message) {
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
  case WM_LBUTTONUP: return kLButton;
  case WM_MBUTTONDOWN:
  case WM_MBUTTONDBLCLK:
  case WM_MBUTTONUP: return kMButton;
  case WM_RBUTTONDOWN:
  case WM_RBUTTONDBLCLK:
  case WM_RBUTTONUP: return kRButton;
  default: return GET_XBUTTON_WPARAM(wParam) == XBUTTON1 ? kButton4 : kButton5;
  }
}

bool anyButtonHeld(WPARAM wParam)
{
  return (GET_KEYSTATE_WPARAM(wParam) &
          (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON | MK_XBUTTON1 | MK_XBUTTON2)) != 0;
}

uint8_t virtualKey(WPARAM vk, bool extended)
{
  switch (vk) {
  case VK_BACK: return VKEY_BACK;
  case VK_TAB: return VKEY_TAB;
  case VK_CLEAR: return VKEY_CLEAR;
  case VK_RETURN: return extended ? VKEY_ENTER : VKEY_RETURN;
  case VK_PAUSE: return VKEY_PAUSE;
  case VK_ESCAPE: return VKEY_ESCAPE;
  case VK_SPACE: return VKEY_SPACE;
  case VK_END: return VKEY_END;
  case VK_HOME: return VKEY_HOME;
  case VK_LEFT: return VKEY_LEFT;
  case VK_UP: return VKEY_UP;
  case VK_RIGHT: return VKEY_RIGHT;
  case VK_DOWN: return VKEY_DOWN;
  case VK_PRIOR: return VKEY_PAGEUP;
  case VK_NEXT: return VKEY_PAGEDOWN;
  case VK_SELECT: return VKEY_SELECT;
  case VK_PRINT: return VKEY_PRINT;
  case VK_INSERT: return VKEY_INSERT;
  case VK_DELETE: return VKEY_DELETE;
  case VK_HELP: return VKEY_HELP;
  case VK_MULTIPLY: return VKEY_MULTIPLY;
  case VK_ADD: return VKEY_ADD;
  case VK_SEPARATOR: return VKEY_SEPARATOR;
  case VK_SUBTRACT: return VKEY_SUBTRACT;
  case VK_DECIMAL: return VKEY_DECIMAL;
  case VK_DIVIDE: return VKEY_DIVIDE;
  case VK_NUMLOCK: return VKEY_NUMLOCK;
  case VK_SCROLL: return VKEY_SCROLL;
  case VK_SHIFT: return VKEY_SHIFT;
  case VK_CONTROL: return VKEY_CONTROL;
  case VK_MENU: return VKEY_ALT;
  default: break;
  }
  if (vk >= VK_F1 && vk <= VK_F12) return static_cast<uint8_t>(VKEY_F1 + (vk - VK_F1));
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
    return static_cast<uint8_t>(VKEY_NUMPAD0 + (vk - VK_NUMPAD0));
  return VKEY_NONE;
}

// A key message as the X11 back end delivers the same key: the character of
// the key without Shift in the current layout (letters in lower case,
// digits as digits), or a virtual key; Shift, Alt and Control as flags.
bool keyCode(WPARAM vk, LPARAM lParam, VstKeyCode &out)
{
  out = VstKeyCode();
  out.virt = virtualKey(vk, (HIWORD(lParam) & KF_EXTENDED) != 0);
  if (out.virt == VKEY_NONE || out.virt == VKEY_SPACE) {
    const UINT character = MapVirtualKeyW(UINT(vk), MAPVK_VK_TO_CHAR);
    if (character & 0x80000000u) return false; // a dead key: its character comes later
    out.character = static_cast<int32_t>(std::towlower(wint_t(character & 0xffff)));
  }
  if (GetKeyState(VK_SHIFT) < 0) out.modifier |= MODIFIER_SHIFT;
  if (GetKeyState(VK_MENU) < 0) out.modifier |= MODIFIER_ALTERNATE;
  if (GetKeyState(VK_CONTROL) < 0) out.modifier |= MODIFIER_CONTROL;
  return out.character != 0 || out.virt != VKEY_NONE;
}

class Win32PlatformFrame : public IPlatformFrame {
public:
  explicit Win32PlatformFrame(CFrame *frame) : frame(frame) {}
  ~Win32PlatformFrame() override;

  bool create(HWND parent);

  PlatformType getPlatformType() const override { return PlatformType::kHWND; }
  void *getPlatformRepresentation() const override { return window; }
  void redraw(const std::vector<CRect> &rects) override;
  void scaleFactorChanged() override;
  bool showPopup(std::unique_ptr<CPopupList> popup) override;
  CPopupList *getPopup() const override { return popup.get(); }
  void closePopup() override;
  void takeKeyboardFocus() override;
  bool startTimer(uint32_t milliseconds, ITimerHandler *handler) override;
  void stopTimer() override;

private:
  static LRESULT CALLBACK frameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK popupProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  void onPaint();
  void onMouseMove(WPARAM wParam, LPARAM lParam);
  void onMouseLeave();
  void onButtonDown(UINT message, WPARAM wParam, LPARAM lParam);
  void onButtonUp(UINT message, WPARAM wParam, LPARAM lParam);
  bool onWheel(UINT message, WPARAM wParam, LPARAM lParam); // handled
  LRESULT handlePopup(UINT message, WPARAM wParam, LPARAM lParam);
  bool handleKey(UINT message, WPARAM wParam, LPARAM lParam);

  CPoint toFrame(LPARAM lParam) const
  {
    const double scale = frame->getScaleFactor();
    return CPoint(GET_X_LPARAM(lParam) / scale, GET_Y_LPARAM(lParam) / scale);
  }
  // Draws the frame rectangles (units) into the window's device context.
  void paint(HDC dc, const std::vector<CRect> &rects);
  void paintPopup(HDC dc);
  void afterPopupEvent(bool changed);
  void destroyPopupWindow();

  static WindowClass frameClass;
  static WindowClass popupClass;

  FactoryUse use; // first in, last out: the targets go before the factories
  CFrame *frame;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  HWND window = nullptr;
  HWND parent = nullptr;
  HWND previousFocus = nullptr; // whose the keyboard focus was before a click took it
  std::unique_ptr<WindowTarget> target;
  ITimerHandler *timerHandler = nullptr;
  bool trackingLeave = false;
  CPoint lastMouse;
  std::bitset<256> passedKeys; // virtual keys whose press went on to the host

  std::unique_ptr<CPopupList> popup;
  HWND popupWindow = nullptr;
  std::unique_ptr<WindowTarget> popupTarget;
};

WindowClass Win32PlatformFrame::frameClass{L"KelmoraFrame", &Win32PlatformFrame::frameProcedure,
                                           CS_DBLCLKS};
WindowClass Win32PlatformFrame::popupClass{L"KelmoraPopup", &Win32PlatformFrame::popupProcedure,
                                           CS_DROPSHADOW};

Win32PlatformFrame::~Win32PlatformFrame()
{
  *alive = false;
  closePopup();
  stopTimer();
  if (!window) return;
  if (GetFocus() == window) SetFocus(IsWindow(previousFocus) ? previousFocus : parent);
  // Messages sent while the window goes must not reach this object.
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  if (GetCapture() == window) ReleaseCapture();
  target.reset();
  DestroyWindow(window);
  frameClass.release();
}

bool Win32PlatformFrame::create(HWND parentWindow)
{
  if (!IsWindow(parentWindow) || !factory()) return false;
  parent = parentWindow;
  const wchar_t *className = frameClass.use();
  {
    PerMonitorDpiAwareness awareness;
    window = CreateWindowExW(
      0, className, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
      frame->getDeviceWidth(), frame->getDeviceHeight(), parent, nullptr, moduleInstance(), this);
  }
  if (!window) {
    frameClass.release();
    return false;
  }
  target = std::make_unique<WindowTarget>(window);
  return true;
}

LRESULT CALLBACK Win32PlatformFrame::frameProcedure(HWND window, UINT message, WPARAM wParam,
                                                    LPARAM lParam)
{
  if (message == WM_NCCREATE) {
    auto *created = reinterpret_cast<CREATESTRUCTW *>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
  }
  auto *self = reinterpret_cast<Win32PlatformFrame *>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self || !self->window) return DefWindowProcW(window, message, wParam, lParam);
  // A handler may close the frame, which deletes this back end at once.
  const std::shared_ptr<bool> alive = self->alive;
  SharedPointer<CFrame> keep(self->frame);
  try {
    return self->handle(message, wParam, lParam);
  } catch (...) { // the host's message loop called: nothing may reach it
    return 0;
  }
}

LRESULT Win32PlatformFrame::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_ERASEBKGND: return 1; // everything is painted
  case WM_PAINT: onPaint(); return 0;
  case WM_TIMER:
    if (wParam == kIdleTimer && timerHandler) timerHandler->onTimer();
    return 0;
  case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
  case WM_MOUSEMOVE: onMouseMove(wParam, lParam); return 0;
  case WM_MOUSELEAVE: onMouseLeave(); return 0;
  case WM_LBUTTONDOWN:
  case WM_MBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_XBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
  case WM_MBUTTONDBLCLK:
  case WM_RBUTTONDBLCLK:
  case WM_XBUTTONDBLCLK:
    onButtonDown(message, wParam, lParam);
    return message == WM_XBUTTONDOWN || message == WM_XBUTTONDBLCLK ? TRUE : 0;
  case WM_LBUTTONUP:
  case WM_MBUTTONUP:
  case WM_RBUTTONUP:
  case WM_XBUTTONUP: onButtonUp(message, wParam, lParam); return message == WM_XBUTTONUP ? TRUE : 0;
  case WM_CAPTURECHANGED:
    // Another window took the mouse in the middle of a drag.
    if (reinterpret_cast<HWND>(lParam) != window) frame->platformOnMouseCancel();
    return 0;
  case WM_MOUSEWHEEL:
  case WM_MOUSEHWHEEL:
    if (onWheel(message, wParam, lParam)) return 0;
    break; // the default passes it on to the parent
  case WM_KEYDOWN:
  case WM_KEYUP:
  case WM_SYSKEYDOWN:
  case WM_SYSKEYUP:
    if (handleKey(message, wParam, lParam)) return 0;
    break;
  default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void Win32PlatformFrame::onPaint()
{
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(window, &ps);
  const double scale = frame->getScaleFactor();
  paint(dc, {CRect(ps.rcPaint.left / scale, ps.rcPaint.top / scale, ps.rcPaint.right / scale,
                   ps.rcPaint.bottom / scale)});
  EndPaint(window, &ps);
}

void Win32PlatformFrame::onMouseMove(WPARAM wParam, LPARAM lParam)
{
  if (!trackingLeave) {
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
    trackingLeave = TrackMouseEvent(&track) != FALSE;
  }
  lastMouse = toFrame(lParam);
  CPoint where = lastMouse;
  frame->platformOnMouseMoved(where, buttonsOf(wParam));
}

void Win32PlatformFrame::onMouseLeave()
{
  trackingLeave = false;
  CPoint where = lastMouse;
  frame->platformOnMouseExited(where, modifiersNow());
}

void Win32PlatformFrame::onButtonDown(UINT message, WPARAM wParam, LPARAM lParam)
{
  // The window keeps the mouse while a button is down: a drag that leaves it
  // goes on.
  if (GetCapture() != window) SetCapture(window);
  takeKeyboardFocus();
  int32_t buttons = buttonsOf(wParam) | buttonOf(message, wParam);
  if (message == WM_LBUTTONDBLCLK || message == WM_MBUTTONDBLCLK || message == WM_RBUTTONDBLCLK ||
      message == WM_XBUTTONDBLCLK)
    buttons |= kDoubleClick;
  CPoint where = toFrame(lParam);
  frame->platformOnMouseDown(where, buttons);
}

void Win32PlatformFrame::onButtonUp(UINT message, WPARAM wParam, LPARAM lParam)
{
  const bool held = anyButtonHeld(wParam);
  CPoint where = toFrame(lParam);
  const std::shared_ptr<bool> stillOpen = alive;
  frame->platformOnMouseUp(where, buttonOf(message, wParam) |
                                    (buttonsOf(wParam) & CButtonState::kModifierMask));
  if (*stillOpen && !held && GetCapture() == window) ReleaseCapture();
}

bool Win32PlatformFrame::onWheel(UINT message, WPARAM wParam, LPARAM lParam)
{
  POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(window, &screen);
  const double scale = frame->getScaleFactor();
  const float notches = float(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA;
  // A tilt to the right scrolls the other way from a turn up, as on X11.
  const bool horizontal = message == WM_MOUSEHWHEEL;
  const float distance = horizontal ? -notches : notches;
  return frame->platformOnMouseWheel(CPoint(screen.x / scale, screen.y / scale),
                                     horizontal ? kMouseWheelAxisX : kMouseWheelAxisY, distance,
                                     buttonsOf(wParam) & CButtonState::kModifierMask);
}

// True when the key was used here or passed on to the host's window.
bool Win32PlatformFrame::handleKey(UINT message, WPARAM wParam, LPARAM lParam)
{
  const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  VstKeyCode key;
  const bool known = keyCode(wParam, lParam, key);
  if (popup) {
    if (known && down) afterPopupEvent(popup->onKeyDown(key));
    return true;
  }
  const size_t index = size_t(wParam & 0xff);
  if (down) {
    if (known && frame->platformOnKeyDown(key)) return true;
  } else {
    const bool used = known && frame->platformOnKeyUp(key);
    const bool wasPassed = passedKeys.test(index);
    passedKeys.reset(index);
    if (used || !wasPassed) return used;
  }
  // The system keys (Alt and F10 combinations) keep their default, which
  // reaches the host's top-level window; other keys the editor does not use
  // go on to the host's window, as they would have had the editor not taken
  // the focus.
  if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) return false;
  if (down) passedKeys.set(index);
  SendMessageW(parent, message, wParam, lParam);
  return true;
}

void Win32PlatformFrame::paint(HDC dc, const std::vector<CRect> &rects)
{
  const double scale = frame->getScaleFactor();
  for (const auto &invalid : rects) {
    // Whole device pixels, so that no pixel is left half drawn.
    const CRect device = clientDeviceRect(window, invalid, scale);
    const CRect rect(device.left / scale, device.top / scale, device.right / scale,
                     device.bottom / scale);
    target->draw(dc, device, scale, [&](D2DDrawContext &context) {
      context.setClipRect(rect);
      frame->platformDrawRect(&context, rect);
    });
  }
}

void Win32PlatformFrame::redraw(const std::vector<CRect> &rects)
{
  const HDC dc = GetDC(window);
  paint(dc, rects);
  ReleaseDC(window, dc);
  // What was just drawn needs no paint message of its own.
  const double scale = frame->getScaleFactor();
  for (const auto &rect : rects) {
    const CRect device = deviceRect(rect, scale);
    const RECT drawn{LONG(device.left), LONG(device.top), LONG(device.right), LONG(device.bottom)};
    ValidateRect(window, &drawn);
  }
}

void Win32PlatformFrame::scaleFactorChanged()
{
  closePopup();
  SetWindowPos(window, nullptr, 0, 0, frame->getDeviceWidth(), frame->getDeviceHeight(),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(window, nullptr, FALSE);
}

// Hosts may keep the keyboard focus on a window of their own, so that keys
// would never reach the editor: a click takes it, remembering whose it was,
// and closing gives it back.
void Win32PlatformFrame::takeKeyboardFocus()
{
  const HWND current = GetFocus();
  if (current == window) return;
  if (current) previousFocus = current;
  SetFocus(window);
}

bool Win32PlatformFrame::startTimer(uint32_t milliseconds, ITimerHandler *handler)
{
  timerHandler = handler;
  return SetTimer(window, kIdleTimer, milliseconds, nullptr) != 0;
}

void Win32PlatformFrame::stopTimer()
{
  if (!timerHandler) return;
  KillTimer(window, kIdleTimer);
  timerHandler = nullptr;
}

bool Win32PlatformFrame::showPopup(std::unique_ptr<CPopupList> newPopup)
{
  if (popup) return false;
  // Screen position of the list: below the menu, or above it where the
  // monitor's work area ends first.
  const double scale = frame->getScaleFactor();
  const CRect bounds = newPopup->getBounds();
  const CRect device = deviceRect(bounds, scale);
  POINT origin{LONG(device.left), LONG(device.top)};
  ClientToScreen(window, &origin);
  const int w = deviceLength(bounds.getWidth(), scale);
  const int h = deviceLength(bounds.getHeight(), scale);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (GetMonitorInfoW(MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT &work = monitor.rcWork;
    if (origin.y + h > work.bottom) {
      const auto menuHeight = LONG(newPopup->getMenu()->getViewSize().getHeight() * scale);
      origin.y = std::max<LONG>(work.top, origin.y - menuHeight - h);
    }
    if (origin.x + w > work.right) origin.x = std::max<LONG>(work.left, work.right - w);
  }

  const wchar_t *className = popupClass.use();
  {
    PerMonitorDpiAwareness awareness;
    popupWindow = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, className,
                                  L"", WS_POPUP, origin.x, origin.y, w, h,
                                  GetAncestor(window, GA_ROOT), nullptr, moduleInstance(), this);
  }
  if (!popupWindow) {
    popupClass.release();
    return false;
  }
  popupTarget = std::make_unique<WindowTarget>(popupWindow);
  newPopup->setPosition(bounds.getTopLeft());
  popup = std::move(newPopup);
  // The frame drags nothing while the list is open; the list takes the
  // mouse, so that a click anywhere else closes it.
  frame->platformOnMouseCancel();
  ShowWindow(popupWindow, SW_SHOWNOACTIVATE);
  SetCapture(popupWindow);
  return true;
}

LRESULT CALLBACK Win32PlatformFrame::popupProcedure(HWND window, UINT message, WPARAM wParam,
                                                    LPARAM lParam)
{
  if (message == WM_NCCREATE) {
    auto *created = reinterpret_cast<CREATESTRUCTW *>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
  }
  auto *self = reinterpret_cast<Win32PlatformFrame *>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self || !self->popup || self->popupWindow != window)
    return DefWindowProcW(window, message, wParam, lParam);
  const std::shared_ptr<bool> alive = self->alive;
  SharedPointer<CFrame> keep(self->frame);
  try {
    return self->handlePopup(message, wParam, lParam);
  } catch (...) { // the host's message loop called: nothing may reach it
    return 0;
  }
}

LRESULT Win32PlatformFrame::handlePopup(UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_ERASEBKGND: return 1;
  case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(popupWindow, &ps);
    paintPopup(dc);
    EndPaint(popupWindow, &ps);
    return 0;
  }
  case WM_MOUSEMOVE: afterPopupEvent(popup->onMouseMoved(toFrame(lParam))); return 0;
  case WM_LBUTTONDOWN:
  case WM_MBUTTONDOWN:
  case WM_RBUTTONDOWN: afterPopupEvent(popup->onMouseDown(toFrame(lParam))); return 0;
  case WM_LBUTTONUP:
  case WM_MBUTTONUP:
  case WM_RBUTTONUP: afterPopupEvent(popup->onMouseUp(toFrame(lParam))); return 0;
  case WM_CAPTURECHANGED:
    // The system took the mouse away (another application, a window
    // switch): the list closes without a choice.
    if (reinterpret_cast<HWND>(lParam) != popupWindow) closePopup();
    return 0;
  default: break;
  }
  return DefWindowProcW(popupWindow, message, wParam, lParam);
}

void Win32PlatformFrame::paintPopup(HDC dc)
{
  if (!popup || !popupTarget) return;
  const double scale = frame->getScaleFactor();
  const CRect bounds = popup->getBounds();
  const CRect area(0, 0, bounds.getWidth(), bounds.getHeight());
  popupTarget->draw(dc, clientDeviceRect(popupWindow, area, scale), scale,
                    [&](D2DDrawContext &context) { popup->draw(&context); });
}

void Win32PlatformFrame::afterPopupEvent(bool changed)
{
  if (!popup) return;
  if (popup->isClosed()) {
    auto closed = std::move(popup);
    destroyPopupWindow();
    return;
  }
  if (!changed) return;
  const HDC dc = GetDC(popupWindow);
  paintPopup(dc);
  ReleaseDC(popupWindow, dc);
}

void Win32PlatformFrame::destroyPopupWindow()
{
  if (!popupWindow) return;
  const HWND closing = popupWindow;
  popupWindow = nullptr; // the messages of its end are not the list's any more
  popupTarget.reset();
  if (GetCapture() == closing) ReleaseCapture();
  DestroyWindow(closing);
  popupClass.release();
}

void Win32PlatformFrame::closePopup()
{
  if (!popup) return;
  auto closing = std::move(popup);
  destroyPopupWindow();
  closing->cancel();
}

} // namespace

std::unique_ptr<IPlatformFrame> createNativePlatformFrame(CFrame *frame, void *parent,
                                                          X11::IRunLoop *)
{
  auto platform = std::make_unique<Win32PlatformFrame>(frame);
  if (!platform->create(static_cast<HWND>(parent))) return nullptr;
  return platform;
}

} // namespace VSTGUI
