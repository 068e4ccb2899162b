// The X11 back end: an xcb child window inside the host's window, drawn
// from an image back buffer through a cairo xcb surface, both of the frame's
// device size; events arrive through the host's run loop, their positions
// divided by the frame's scale; keys are translated with xkbcommon.
#include "../../cframe.hpp"
#include "../../coptionmenu.hpp"
#include "../../cpopuplist.hpp"
#include "../cairo/cairodrawcontext.hpp"
#include "../platformfactory.hpp"

#include <cairo-xcb.h>
#include <cairo.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace VSTGUI {

namespace {

// The server sends the frame's window only the event kinds selected here, so a new case in
// handle() needs its mask bit added as well. The popup window has a smaller set of its own in
// showPopup().
constexpr uint32_t kWindowEvents =
  XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
  XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
  XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE;
// Flag bit in the second word of the _XEMBED_INFO property that create() writes: it asks an XEmbed
// container to keep the window mapped.
constexpr uint32_t kXEmbedMapped = 1;
// Both limits are inclusive, so presses 400 ms and 4 pixels apart still pair up. The distance is
// compared in window pixels, before any division by the frame's scale.
constexpr xcb_timestamp_t kDoubleClickTime = 400; // milliseconds
constexpr int kDoubleClickDistance = 4;           // pixels

// X button numbers.
constexpr uint8_t kXLeft = 1, kXMiddle = 2, kXRight = 3, kXWheelUp = 4, kXWheelDown = 5,
                  kXWheelLeft = 6, kXWheelRight = 7, kXBack = 8, kXForward = 9;

// Turns the X state mask into the frame's modifier flags. Mod1 is taken for Alt, which is the
// usual X mapping; lock keys and the other modifier bits are dropped.
int32_t modifiersFromState(uint16_t state)
{
  int32_t result = 0;
  if (state & XCB_MOD_MASK_SHIFT) result |= kShift;
  if (state & XCB_MOD_MASK_CONTROL) result |= kControl;
  if (state & XCB_MOD_MASK_1) result |= kAlt;
  return result;
}

// X reports the state as it was just before the event: on a press the new button is still missing,
// on a release the old one is still set. onButtonPress() therefore adds the button from the event
// itself, and onButtonRelease() uses only the modifiers.
int32_t buttonsFromState(uint16_t state)
{
  int32_t result = modifiersFromState(state);
  if (state & XCB_BUTTON_MASK_1) result |= kLButton;
  if (state & XCB_BUTTON_MASK_2) result |= kMButton;
  if (state & XCB_BUTTON_MASK_3) result |= kRButton;
  return result;
}

// Wheel numbers 4 to 7 and unknown buttons give 0, which adds no flag when it is combined with the
// others.
int32_t buttonBit(uint8_t detail)
{
  switch (detail) {
  case kXLeft: return kLButton;
  case kXMiddle: return kMButton;
  case kXRight: return kRButton;
  case kXBack: return kButton4;
  case kXForward: return kButton5;
  default: return 0;
  }
}

// Maps a keysym to the toolkit's virtual key code, or VKEY_NONE for a key that is known by its
// character alone. keyCode() relies on that result to decide whether it has to fill in a
// character.
uint8_t virtualKey(xkb_keysym_t sym)
{
  switch (sym) {
  case XKB_KEY_BackSpace: return VKEY_BACK;
  case XKB_KEY_Tab:
  case XKB_KEY_ISO_Left_Tab: return VKEY_TAB;
  case XKB_KEY_Clear: return VKEY_CLEAR;
  case XKB_KEY_Return: return VKEY_RETURN;
  case XKB_KEY_Pause: return VKEY_PAUSE;
  case XKB_KEY_Escape: return VKEY_ESCAPE;
  case XKB_KEY_space: return VKEY_SPACE;
  case XKB_KEY_End: return VKEY_END;
  case XKB_KEY_Home: return VKEY_HOME;
  case XKB_KEY_Left: return VKEY_LEFT;
  case XKB_KEY_Up: return VKEY_UP;
  case XKB_KEY_Right: return VKEY_RIGHT;
  case XKB_KEY_Down: return VKEY_DOWN;
  case XKB_KEY_Page_Up: return VKEY_PAGEUP;
  case XKB_KEY_Page_Down: return VKEY_PAGEDOWN;
  case XKB_KEY_Select: return VKEY_SELECT;
  case XKB_KEY_Print: return VKEY_PRINT;
  case XKB_KEY_KP_Enter: return VKEY_ENTER;
  case XKB_KEY_Insert: return VKEY_INSERT;
  case XKB_KEY_Delete: return VKEY_DELETE;
  case XKB_KEY_Help: return VKEY_HELP;
  case XKB_KEY_KP_Multiply: return VKEY_MULTIPLY;
  case XKB_KEY_KP_Add: return VKEY_ADD;
  case XKB_KEY_KP_Separator: return VKEY_SEPARATOR;
  case XKB_KEY_KP_Subtract: return VKEY_SUBTRACT;
  case XKB_KEY_KP_Decimal: return VKEY_DECIMAL;
  case XKB_KEY_KP_Divide: return VKEY_DIVIDE;
  case XKB_KEY_Num_Lock: return VKEY_NUMLOCK;
  case XKB_KEY_Scroll_Lock: return VKEY_SCROLL;
  case XKB_KEY_Shift_L:
  case XKB_KEY_Shift_R: return VKEY_SHIFT;
  case XKB_KEY_Control_L:
  case XKB_KEY_Control_R: return VKEY_CONTROL;
  case XKB_KEY_Alt_L:
  case XKB_KEY_Alt_R: return VKEY_ALT;
  case XKB_KEY_KP_Equal: return VKEY_EQUALS;
  default: break;
  }
  // Function and keypad keysyms are consecutive, so the offset carries over: XKB_KEY_F3 is two
  // past XKB_KEY_F1 and becomes VKEY_F1 + 2. This needs the VKEY values to be consecutive too.
  if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F12)
    return static_cast<uint8_t>(VKEY_F1 + (sym - XKB_KEY_F1));
  if (sym >= XKB_KEY_KP_0 && sym <= XKB_KEY_KP_9)
    return static_cast<uint8_t>(VKEY_NUMPAD0 + (sym - XKB_KEY_KP_0));
  return VKEY_NONE;
}

// Walks every depth of the screen and every visual in it, since X lists visuals by depth. The
// result points into the connection's setup data, so it must not be used after the disconnect;
// nullptr means that the screen has no such visual.
xcb_visualtype_t *findVisual(const xcb_screen_t *screen, xcb_visualid_t id)
{
  for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem; xcb_depth_next(&depth)) {
    for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem;
         xcb_visualtype_next(&visual))
      if (visual.data->visual_id == id) return visual.data;
  }
  return nullptr;
}

// Blocks for a round trip to the server. The second argument 0 has the atom created if it does not
// exist yet; a failed request gives XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
  auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_atom_t atom = XCB_ATOM_NONE;
  if (auto reply = xcb_intern_atom_reply(connection, cookie, nullptr)) {
    atom = reply->atom;
    std::free(reply);
  }
  return atom;
}

// Packs a colour as 0xRRGGBB for a window's background pixel: red 255, green 128, blue 0 gives
// 0xFF8000. Alpha is left out. The layout is that of a TrueColor visual with eight bits per
// channel and red on top.
uint32_t pixelOf(const CColor &c)
{
  return (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | c.blue;
}

// Destroys a cairo xcb surface and finishes its device, so that nothing of
// cairo refers to the connection after it is closed.
void destroyXcbSurface(cairo_surface_t *&surface)
{
  if (!surface) return;
  // The device is only borrowed from the surface, so a reference is taken before the surface is
  // destroyed; otherwise the device could be gone by the time it is finished below.
  cairo_device_t *device = cairo_surface_get_device(surface);
  if (device) cairo_device_reference(device);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  if (device) {
    cairo_device_finish(device);
    cairo_device_destroy(device);
  }
  surface = nullptr;
}

// Each object opens its own connection to the X server and owns it with everything made on it:
// window, surfaces, keymap and popup. The CFrame is a plain pointer that is not owned here, while
// the run loop is kept by reference because the destructor still has to unregister from it.
class X11PlatformFrame : public IPlatformFrame, public X11::IEventHandler {
public:
  X11PlatformFrame(CFrame *frame, X11::IRunLoop *runLoop) : frame(frame), runLoop(runLoop) {}
  ~X11PlatformFrame() override;

  bool create(xcb_window_t parent);

  PlatformType getPlatformType() const override { return PlatformType::kX11EmbedWindowID; }
  // The pointer carries the window's X id as a number, not an address, and must not be
  // dereferenced.
  void *getPlatformRepresentation() const override
  {
    return reinterpret_cast<void *>(static_cast<uintptr_t>(window));
  }
  void redraw(const std::vector<CRect> &rects) override;
  void scaleFactorChanged() override;
  bool showPopup(std::unique_ptr<CPopupList> popup) override;
  CPopupList *getPopup() const override { return popup.get(); }
  void closePopup() override;
  void takeKeyboardFocus() override;

  void onEvent() override;

private:
  bool hasKeyboardFocus() const;
  bool isViewable(xcb_window_t candidate) const;
  void giveBackKeyboardFocus();
  void passKeyToHost(xcb_generic_event_t *event);
  void handle(xcb_generic_event_t *event);
  void onExpose(const xcb_expose_event_t *e);
  void onButtonPress(const xcb_button_press_event_t *e);
  void onButtonRelease(const xcb_button_release_event_t *e);
  void onMotion(const xcb_motion_notify_event_t *e);
  void onEnter(const xcb_enter_notify_event_t *e);
  void onLeave(const xcb_leave_notify_event_t *e);
  void onKeyPress(const xcb_key_press_event_t *e, xcb_generic_event_t *event);
  void onKeyRelease(const xcb_key_release_event_t *e, xcb_generic_event_t *event);
  void blit(const CRect &rect);
  void drawBackBuffer(const std::vector<CRect> &rects);
  bool keyCode(xcb_keycode_t code, uint16_t state, VstKeyCode &out) const;
  void drawPopup();
  void afterPopupEvent(bool changed);
  void destroyPopupWindow();
  // Root coordinates less the list's origin give a position inside the list whichever of the two
  // windows reported the event. With the list at root (500, 300) and a scale of 2, a press at
  // (540, 320) becomes (20, 10).
  CPoint popupLocal(int16_t rootX, int16_t rootY) const
  {
    return toFrame(rootX - popupOrigin.x, rootY - popupOrigin.y);
  }
  // Window pixels to frame units.
  CPoint toFrame(double x, double y) const
  {
    const double scale = frame->getScaleFactor();
    return CPoint(x / scale, y / scale);
  }

  CFrame *frame;
  // Set to false by the destructor. onEvent() holds a second reference, so it can still read the
  // flag after a handler has deleted this object.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  SharedPointer<X11::IRunLoop> runLoop;
  bool handlerRegistered = false;
  xcb_connection_t *connection = nullptr;
  xcb_screen_t *screen = nullptr;
  xcb_visualtype_t *visual = nullptr;
  xcb_window_t window = XCB_WINDOW_NONE;
  xcb_window_t parent = XCB_WINDOW_NONE;
  // The window that had the input focus before a click took it for ours.
  xcb_window_t previousFocus = XCB_WINDOW_NONE;
  // X key codes have eight bits, so every code is a valid index.
  std::bitset<256> passedKeys; // key codes whose press went on to the host
  cairo_surface_t *windowSurface = nullptr;
  cairo_surface_t *backBuffer = nullptr;
  // False while the back buffer holds no picture, which is so after create() makes it and after
  // scaleFactorChanged() replaces it. The next redraw() or expose then draws the whole view first.
  bool backBufferDrawn = false;
  int width = 0;
  int height = 0;
  xkb_context *xkbContext = nullptr;
  xkb_keymap *keymap = nullptr;

  // The last press of a button other than the wheel, kept to recognise double clicks. X numbers
  // its buttons from 1, so the initial detail of 0 matches no real press.
  struct Press {
    uint8_t detail = 0;
    xcb_timestamp_t time = 0;
    int16_t x = 0, y = 0;
    bool wasDouble = false;
  } lastPress;

  // A list is open exactly while this is set, and pointer and key input then goes to it instead of
  // the frame. The window and surface below live as long as the list and are released together by
  // destroyPopupWindow().
  std::unique_ptr<CPopupList> popup;
  xcb_window_t popupWindow = XCB_WINDOW_NONE;
  cairo_surface_t *popupSurface = nullptr;
  int popupWidth = 0;
  int popupHeight = 0;
  CPoint popupOrigin; // root coordinates
};

// The order matters: the popup and the focus still need the connection, the run loop must stop
// watching the descriptor before it is closed, and the cairo surfaces must go before the
// disconnect. It also cleans up after a create() that failed half way, so every member may still
// be unset.
X11PlatformFrame::~X11PlatformFrame()
{
  *alive = false;
  closePopup();
  if (handlerRegistered) runLoop->unregisterEventHandler(this);
  destroyXcbSurface(windowSurface);
  if (backBuffer) cairo_surface_destroy(backBuffer);
  if (keymap) xkb_keymap_unref(keymap);
  if (xkbContext) xkb_context_unref(xkbContext);
  if (connection) {
    // Has to come before the window is destroyed: the server then moves the focus itself, and
    // hasKeyboardFocus() would no longer find it on our window.
    giveBackKeyboardFocus();
    if (window != XCB_WINDOW_NONE) xcb_destroy_window(connection, window);
    xcb_flush(connection);
    xcb_disconnect(connection);
  }
}

// Builds the window, both surfaces, the keymap and the event registration in that order. On false
// the object holds whatever was made so far, and its destructor releases that.
bool X11PlatformFrame::create(xcb_window_t parentWindow)
{
  parent = parentWindow;
  connection = xcb_connect(nullptr, nullptr);
  // xcb_connect() returns an object even when it fails, and that object still has to be
  // disconnected, which the destructor does.
  if (xcb_connection_has_error(connection)) return false;

  auto geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, parent), nullptr);
  if (!geometry) return false;
  const xcb_window_t root = geometry->root;
  std::free(geometry);
  // A server can have several screens; the one wanted is the screen whose root window the parent
  // belongs to, not simply the first.
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it))
    if (it.data->root == root) screen = it.data;
  if (!screen) return false;
  visual = findVisual(screen, screen->root_visual);
  if (!visual) return false;

  width = frame->getDeviceWidth();
  height = frame->getDeviceHeight();
  window = xcb_generate_id(connection);
  // The background pixel shows the frame's colour before the first paint.
  const uint32_t values[] = {pixelOf(frame->getBackgroundColor()), kWindowEvents};
  // The checked form waits for the server's answer. The depth is copied from the parent while the
  // visual is the root's, so a parent of another depth makes the server refuse the window, as does
  // a width or height of zero.
  auto cookie = xcb_create_window_checked(
    connection, XCB_COPY_FROM_PARENT, window, parent, 0, 0, static_cast<uint16_t>(width),
    static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  if (auto error = xcb_request_check(connection, cookie)) {
    std::free(error);
    // No window exists under this id, so it is cleared to keep the destructor from destroying it.
    window = XCB_WINDOW_NONE;
    return false;
  }
  // The property holds two 32-bit words, the protocol version 0 and the flags. It is set before
  // the window is mapped, so an embedder finds it in place.
  if (xcb_atom_t xembed = internAtom(connection, "_XEMBED_INFO"); xembed != XCB_ATOM_NONE) {
    const uint32_t info[] = {0, kXEmbedMapped};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, xembed, xembed, 32, 2, info);
  }
  xcb_map_window(connection, window);

  windowSurface = cairo_xcb_surface_create(connection, window, visual, width, height);
  backBuffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);

  // The keymap is optional. Without the XKB extension or a core keyboard it stays null, keyCode()
  // then fails for every key, and the keys go on to the host while no list is open.
  if (xkb_x11_setup_xkb_extension(
        connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
        XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
    xkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (xkbContext && device >= 0)
      keymap =
        xkb_x11_keymap_new_from_device(xkbContext, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
  }

  if (runLoop) {
    handlerRegistered = runLoop->registerEventHandler(xcb_get_file_descriptor(connection), this);
  } else {
    // Nobody will read our events: paint once now so that the window at
    // least shows the frame, and wait until the server has drawn it.
    redraw({frame->getViewSize()});
    // The server handles requests in order, so the reply to this harmless query can only arrive
    // after the drawing before it has been processed. The reply itself is not used.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  }
  xcb_flush(connection);
  return true;
}

// Has the frame draw each rectangle, given in frame units, into the back buffer. The window is not
// touched; blit() copies the result there. The inner block ends the drawing context before the
// surface is flushed.
void X11PlatformFrame::drawBackBuffer(const std::vector<CRect> &rects)
{
  const double scale = frame->getScaleFactor();
  {
    CairoDrawContext context(backBuffer, width, height, scale);
    for (const auto &invalid : rects) {
      // Whole device pixels, so that no pixel is left half drawn.
      const CRect device = deviceRect(invalid, scale);
      const CRect rect(device.left / scale, device.top / scale, device.right / scale,
                       device.bottom / scale);
      // State is saved and restored for every rectangle, so one clip does not carry over into the
      // next.
      context.saveGlobalState();
      context.setClipRect(rect);
      frame->platformDrawRect(&context, rect);
      context.restoreGlobalState();
    }
  }
  cairo_surface_flush(backBuffer);
}

// `rect` in window pixels.
void X11PlatformFrame::blit(const CRect &rect)
{
  cairo_t *cr = cairo_create(windowSurface);
  // The back buffer and the window have the same size and origin, so an offset of 0, 0 puts each
  // pixel in its own place. The buffer has no alpha, so the fill replaces what was there.
  cairo_set_source_surface(cr, backBuffer, 0, 0);
  cairo_rectangle(cr, rect.left, rect.top, rect.getWidth(), rect.getHeight());
  cairo_fill(cr);
  cairo_destroy(cr);
}

void X11PlatformFrame::redraw(const std::vector<CRect> &rects)
{
  // A fresh buffer is drawn whole even when only a small part was asked for. Otherwise the rest
  // would stay empty, and a later expose, finding the flag set, would copy that emptiness to the
  // window.
  if (!backBufferDrawn) {
    drawBackBuffer({frame->getViewSize()});
    backBufferDrawn = true;
  } else {
    drawBackBuffer(rects);
  }
  for (const auto &rect : rects) blit(deviceRect(rect, frame->getScaleFactor()));
  cairo_surface_flush(windowSurface);
  xcb_flush(connection);
}

// Fits the window and both surfaces to the frame's new device size. Nothing is painted here: the
// cleared flag makes the next redraw() or expose draw the whole view at the new scale.
void X11PlatformFrame::scaleFactorChanged()
{
  // The list's window was sized and placed with the old scale, so it cannot stay open.
  closePopup();
  width = frame->getDeviceWidth();
  height = frame->getDeviceHeight();
  const uint32_t size[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       size);
  // Cairo does not notice that the window was resized and has to be told. An image surface has a
  // fixed size, so the back buffer is replaced instead.
  cairo_xcb_surface_set_size(windowSurface, width, height);
  cairo_surface_destroy(backBuffer);
  backBuffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  backBufferDrawn = false;
  xcb_flush(connection);
}

// Fills `out` from a key code and the modifier state; false means that the key has neither a
// virtual code nor a character. Shift with the A key gives the character 'a' and MODIFIER_SHIFT,
// not 'A'. Only the keymap's first layout is looked at.
bool X11PlatformFrame::keyCode(xcb_keycode_t code, uint16_t state, VstKeyCode &out) const
{
  if (!keymap) return false;
  const xkb_keysym_t *syms = nullptr;
  // The unshifted symbol: letters arrive in lower case, digits as digits.
  if (xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms) < 1) return false;
  const xkb_keysym_t sym = syms[0];
  out = VstKeyCode();
  // Space gets both its virtual code and the character 32; other keys with a virtual code get no
  // character.
  out.virt = virtualKey(sym);
  if (out.virt == VKEY_NONE || out.virt == VKEY_SPACE)
    out.character = static_cast<int32_t>(xkb_keysym_to_utf32(xkb_keysym_to_lower(sym)));
  if (state & XCB_MOD_MASK_SHIFT) out.modifier |= MODIFIER_SHIFT;
  if (state & XCB_MOD_MASK_1) out.modifier |= MODIFIER_ALTERNATE;
  if (state & XCB_MOD_MASK_CONTROL) out.modifier |= MODIFIER_CONTROL;
  return out.character != 0 || out.virt != VKEY_NONE;
}

// Hosts built on some toolkits keep the X input focus on their own window,
// so keys would never reach the editor: a click takes it, remembering whose
// it was, and closing gives it back.
void X11PlatformFrame::takeKeyboardFocus()
{
  auto reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
  if (!reply) return;
  const xcb_window_t current = reply->focus;
  std::free(reply);
  // Returning here also keeps previousFocus from being overwritten with our own window on a second
  // click.
  if (current == window) return;
  // None and PointerRoot are special focus values, not windows that could get the focus back
  // later, so an earlier remembered window is kept.
  if (current != XCB_WINDOW_NONE && current != XCB_INPUT_FOCUS_POINTER_ROOT)
    previousFocus = current;
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
  xcb_flush(connection);
}

bool X11PlatformFrame::hasKeyboardFocus() const
{
  auto reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
  if (!reply) return false;
  const bool ours = reply->focus == window;
  std::free(reply);
  return ours;
}

// True only if the window still exists and it and all its ancestors are mapped. X refuses to focus
// a window that is not viewable, and a remembered window may have been destroyed since.
bool X11PlatformFrame::isViewable(xcb_window_t candidate) const
{
  if (candidate == XCB_WINDOW_NONE) return false;
  auto reply = xcb_get_window_attributes_reply(
    connection, xcb_get_window_attributes(connection, candidate), nullptr);
  if (!reply) return false; // gone
  const bool viewable = reply->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(reply);
  return viewable;
}

// Acts only while our window still has the focus, so that a focus the user has since moved
// elsewhere is not taken away again.
void X11PlatformFrame::giveBackKeyboardFocus()
{
  if (window == XCB_WINDOW_NONE || xcb_connection_has_error(connection) || !hasKeyboardFocus())
    return;
  const xcb_window_t to = isViewable(previousFocus) ? previousFocus : parent;
  if (!isViewable(to)) return; // the server reverts to our parent's parent itself
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, to, XCB_CURRENT_TIME);
}

// A key the editor does not use goes on to the host's window, as it would
// have had the editor not taken the focus.
void X11PlatformFrame::passKeyToHost(xcb_generic_event_t *event)
{
  const xcb_window_t to = isViewable(previousFocus) ? previousFocus : parent;
  if (to == XCB_WINDOW_NONE) return;
  // A copy is changed, with only the target window replaced: key code, state and time stay as they
  // were. The event mask has to match the press or release, because the server delivers the event
  // to clients that selected that kind on the window.
  auto key = *reinterpret_cast<xcb_key_press_event_t *>(event);
  key.event = to;
  key.child = XCB_WINDOW_NONE;
  const uint32_t mask = (key.response_type & 0x7f) == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS
                                                                    : XCB_EVENT_MASK_KEY_RELEASE;
  xcb_send_event(connection, 0, to, mask, reinterpret_cast<const char *>(&key));
  xcb_flush(connection);
}

// Called by the run loop when the connection's descriptor is readable. It empties the whole queue,
// because xcb may read several events at once and the descriptor would not signal again for those
// already in memory.
void X11PlatformFrame::onEvent()
{
  // A handler may close the frame, which deletes this back end at once.
  const std::shared_ptr<bool> alive = this->alive;
  SharedPointer<CFrame> keep(frame);
  while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
    handle(event);
    std::free(event);
    // After a handler has deleted this object no member may be touched, so this check reads only
    // the local reference.
    if (!*alive) return;
  }
  // A lost server keeps the descriptor readable: stop the host polling it.
  if (xcb_connection_has_error(connection) && handlerRegistered) {
    runLoop->unregisterEventHandler(this);
    // Keeps the destructor from unregistering a second time.
    handlerRegistered = false;
  }
}

void X11PlatformFrame::handle(xcb_generic_event_t *event)
{
  // The top bit marks events sent by another client and is masked off, so these are handled like
  // the server's own. Errors of unchecked requests arrive with type 0 and fall to the default
  // case.
  switch (event->response_type & 0x7f) {
  case XCB_EXPOSE: onExpose(reinterpret_cast<xcb_expose_event_t *>(event)); break;
  case XCB_BUTTON_PRESS: onButtonPress(reinterpret_cast<xcb_button_press_event_t *>(event)); break;
  case XCB_BUTTON_RELEASE:
    onButtonRelease(reinterpret_cast<xcb_button_release_event_t *>(event));
    break;
  case XCB_MOTION_NOTIFY: onMotion(reinterpret_cast<xcb_motion_notify_event_t *>(event)); break;
  case XCB_ENTER_NOTIFY: onEnter(reinterpret_cast<xcb_enter_notify_event_t *>(event)); break;
  case XCB_LEAVE_NOTIFY: onLeave(reinterpret_cast<xcb_leave_notify_event_t *>(event)); break;
  case XCB_KEY_PRESS: onKeyPress(reinterpret_cast<xcb_key_press_event_t *>(event), event); break;
  case XCB_KEY_RELEASE:
    onKeyRelease(reinterpret_cast<xcb_key_release_event_t *>(event), event);
    break;
  default: break;
  }
}

void X11PlatformFrame::onExpose(const xcb_expose_event_t *e)
{
  if (e->window == popupWindow) {
    // The list is always drawn whole, so it waits for the last expose of a series, the one with a
    // count of 0. The frame's window instead copies each exposed area as it comes.
    if (e->count == 0) drawPopup();
  } else if (e->window == window) {
    const CRect area(e->x, e->y, e->x + e->width, e->y + e->height);
    if (!backBufferDrawn) {
      drawBackBuffer({frame->getViewSize()});
      backBufferDrawn = true;
    }
    blit(area);
    cairo_surface_flush(windowSurface);
    xcb_flush(connection);
  }
}

// While a list is open the press belongs to it alone. Otherwise X's wheel buttons become wheel
// steps of 1 or -1, and other buttons become a mouse down that also takes the keyboard focus.
void X11PlatformFrame::onButtonPress(const xcb_button_press_event_t *e)
{
  if (popup) {
    afterPopupEvent(popup->onMouseDown(popupLocal(e->root_x, e->root_y)));
    return;
  }
  CPoint where = toFrame(e->event_x, e->event_y);
  const int32_t modifiers = modifiersFromState(e->state);
  switch (e->detail) {
  case kXWheelUp: frame->platformOnMouseWheel(where, kMouseWheelAxisY, 1.f, modifiers); break;
  case kXWheelDown: frame->platformOnMouseWheel(where, kMouseWheelAxisY, -1.f, modifiers); break;
  case kXWheelLeft: frame->platformOnMouseWheel(where, kMouseWheelAxisX, 1.f, modifiers); break;
  case kXWheelRight: frame->platformOnMouseWheel(where, kMouseWheelAxisX, -1.f, modifiers); break;
  default: {
    // A second press of the same button, soon and close by, is a double click.
    int32_t buttons = buttonsFromState(e->state) | buttonBit(e->detail);
    // Times are unsigned, so the difference stays right when the server's clock wraps round to 0.
    // Presses at 1000, 1300 and 1500 ms in one place give single, double, single: wasDouble keeps
    // the third from pairing with the second, though a fourth may pair with the third.
    const bool repeated = e->detail == lastPress.detail &&
                          e->time - lastPress.time <= kDoubleClickTime &&
                          std::abs(e->event_x - lastPress.x) <= kDoubleClickDistance &&
                          std::abs(e->event_y - lastPress.y) <= kDoubleClickDistance;
    if (repeated && !lastPress.wasDouble) buttons |= kDoubleClick;
    lastPress = {e->detail, e->time, e->event_x, e->event_y, repeated && !lastPress.wasDouble};
    takeKeyboardFocus();
    frame->platformOnMouseDown(where, buttons);
    break;
  }
  }
}

void X11PlatformFrame::onButtonRelease(const xcb_button_release_event_t *e)
{
  if (popup) {
    afterPopupEvent(popup->onMouseUp(popupLocal(e->root_x, e->root_y)));
    return;
  }
  // X sends a release after every wheel step as well; the press has already been handled as the
  // whole step.
  if (e->detail >= kXWheelUp && e->detail <= kXWheelRight) return;
  CPoint where = toFrame(e->event_x, e->event_y);
  frame->platformOnMouseUp(where, buttonBit(e->detail) | modifiersFromState(e->state));
}

void X11PlatformFrame::onMotion(const xcb_motion_notify_event_t *e)
{
  if (popup) {
    afterPopupEvent(popup->onMouseMoved(popupLocal(e->root_x, e->root_y)));
    return;
  }
  CPoint where = toFrame(e->event_x, e->event_y);
  frame->platformOnMouseMoved(where, buttonsFromState(e->state));
}

void X11PlatformFrame::onEnter(const xcb_enter_notify_event_t *e)
{
  if (popup || e->event != window) return;
  CPoint where = toFrame(e->event_x, e->event_y);
  frame->platformOnMouseMoved(where, buttonsFromState(e->state));
}

void X11PlatformFrame::onLeave(const xcb_leave_notify_event_t *e)
{
  // Grabbing and ungrabbing the pointer also produce leave events, with another mode, though the
  // pointer has not moved. They must not count as leaving the frame.
  if (popup || e->event != window || e->mode != XCB_NOTIFY_MODE_NORMAL) return;
  CPoint where = toFrame(e->event_x, e->event_y);
  frame->platformOnMouseExited(where, buttonsFromState(e->state));
}

// An open list gets every key that can be translated, and the others are dropped. Without a list,
// a key that is unknown or that the frame declines goes to the host and is noted for
// onKeyRelease().
void X11PlatformFrame::onKeyPress(const xcb_key_press_event_t *e, xcb_generic_event_t *event)
{
  VstKeyCode key;
  const bool known = keyCode(e->detail, e->state, key);
  if (popup) {
    if (known) afterPopupEvent(popup->onKeyDown(key));
  } else if (!known || !frame->platformOnKeyDown(key)) {
    passedKeys.set(e->detail);
    passKeyToHost(event);
  }
}

void X11PlatformFrame::onKeyRelease(const xcb_key_release_event_t *e, xcb_generic_event_t *event)
{
  VstKeyCode key;
  if (popup) return;
  const bool used = keyCode(e->detail, e->state, key) && frame->platformOnKeyUp(key);
  // The host gets the release of exactly the presses it got.
  if (!used && passedKeys.test(e->detail)) passKeyToHost(event);
  // Cleared after each release, so that the next press of the key decides afresh.
  passedKeys.reset(e->detail);
}

// Opens the list in a window of its own on the root, so it can reach beyond the host's window.
// Returns false, with nothing created, if a list is already open or the position cannot be found;
// the list passed in is then destroyed.
bool X11PlatformFrame::showPopup(std::unique_ptr<CPopupList> newPopup)
{
  if (popup) return false;
  // Root position of the list: below the menu, or above it when the screen
  // ends first.
  const CRect bounds = newPopup->getBounds();
  const double scale = frame->getScaleFactor();
  const CRect device = deviceRect(bounds, scale);
  auto translated = xcb_translate_coordinates_reply(
    connection,
    xcb_translate_coordinates(connection, window, screen->root, static_cast<int16_t>(device.left),
                              static_cast<int16_t>(device.top)),
    nullptr);
  if (!translated) return false;
  CPoint origin(translated->dst_x, translated->dst_y);
  std::free(translated);
  const int w = deviceLength(bounds.getWidth(), scale);
  const int h = deviceLength(bounds.getHeight(), scale);
  if (origin.y + h > screen->height_in_pixels) {
    const CCoord menuHeight = newPopup->getMenu()->getViewSize().getHeight() * scale;
    // On a screen 1080 pixels high, a list of 200 due at y 1000 would end at 1200. With a menu 20
    // high it moves to 1000 - 20 - 200 = 780 and ends at 980, where the menu begins. The result is
    // held at 0 if there is no room above.
    origin.y = std::max<CCoord>(0, origin.y - menuHeight - h);
  }
  if (origin.x + w > screen->width_in_pixels)
    origin.x = std::max<CCoord>(0, screen->width_in_pixels - w);

  popupWindow = xcb_generate_id(connection);
  // The values must follow the order of the mask bits: background pixel, override redirect, event
  // mask. Override redirect keeps the window manager out, so the window is mapped at once, as the
  // grabs below need a viewable window.
  const uint32_t values[] = {pixelOf(newPopup->getMenu()->getBackColor()), 1,
                             XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                               XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                               XCB_EVENT_MASK_KEY_PRESS};
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, popupWindow, screen->root,
                    static_cast<int16_t>(origin.x), static_cast<int16_t>(origin.y),
                    static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_map_window(connection, popupWindow);
  // A grab, so that a click anywhere else closes the list.
  xcb_grab_pointer(
    connection, 0, popupWindow,
    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME);
  xcb_grab_keyboard(connection, 0, popupWindow, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                    XCB_GRAB_MODE_ASYNC);
  popupSurface = cairo_xcb_surface_create(connection, popupWindow, visual, w, h);
  popupWidth = w;
  popupHeight = h;
  popupOrigin = origin;
  newPopup->setPosition(bounds.getTopLeft());
  popup = std::move(newPopup);
  // The frame drags nothing while the list is open.
  frame->platformOnMouseCancel();
  xcb_flush(connection);
  return true;
}

void X11PlatformFrame::drawPopup()
{
  if (!popup || !popupSurface) return;
  {
    CairoDrawContext context(popupSurface, popupWidth, popupHeight, frame->getScaleFactor());
    popup->draw(&context);
  }
  cairo_surface_flush(popupSurface);
  xcb_flush(connection);
}

// Runs after each input the list has handled: a list that has closed itself loses its window and
// is deleted, an open one is redrawn if it changed.
void X11PlatformFrame::afterPopupEvent(bool changed)
{
  if (!popup) return;
  if (popup->isClosed()) {
    destroyPopupWindow();
    popup.reset();
    return;
  }
  if (changed) drawPopup();
}

void X11PlatformFrame::destroyPopupWindow()
{
  if (popupWindow == XCB_WINDOW_NONE) return;
  xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
  xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
  // Only the surface is finished here, not its cairo device as in destroyXcbSurface(): cairo
  // shares one device per connection, and the frame's window surface still needs it.
  if (popupSurface) {
    cairo_surface_finish(popupSurface);
    cairo_surface_destroy(popupSurface);
    popupSurface = nullptr;
  }
  xcb_destroy_window(connection, popupWindow);
  popupWindow = XCB_WINDOW_NONE;
  xcb_flush(connection);
}

// Closes the list from outside. It is moved out of the member and its window removed before
// cancel() runs, so code called from there already finds no list open.
void X11PlatformFrame::closePopup()
{
  if (!popup) return;
  auto closing = std::move(popup);
  destroyPopupWindow();
  closing->cancel();
}

} // namespace

// `parent` carries an X window id as a number. Without a run loop the frame is painted once and no
// events are read. On failure the result is null, and the partly built object cleans up after
// itself.
std::unique_ptr<IPlatformFrame> createNativePlatformFrame(CFrame *frame, void *parent,
                                                          X11::IRunLoop *runLoop)
{
  auto platform = std::make_unique<X11PlatformFrame>(frame, runLoop);
  if (!platform->create(static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(parent))))
    return nullptr;
  return platform;
}

} // namespace VSTGUI
