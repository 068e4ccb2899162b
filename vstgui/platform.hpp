// What a frame needs from the window system, and the run loop through
// which the X11 back end receives its connection's events.
#pragma once

#include "cgeometry.hpp"
#include "vstguibase.hpp"

#include <memory>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

class CPopupList;

enum class PlatformType : int32_t {
  kHWND,
  kWindowRef,
  kNSView,
  kUIView,
  kHWNDTopLevel,
  kX11EmbedWindowID, // parent is an X window id (xcb_window_t cast to void*)
  kOffscreen,        // parent is ignored; the frame draws into an image
  kDefaultNative = kX11EmbedWindowID,
};

class IPlatformFrameConfig {
public:
  virtual ~IPlatformFrameConfig() = default;
};

namespace X11 {

class IEventHandler {
public:
  virtual ~IEventHandler() = default;
  virtual void onEvent() = 0;
};

class ITimerHandler {
public:
  virtual ~ITimerHandler() = default;
  virtual void onTimer() = 0;
};

// The host's loop; nothing of the toolkit runs a loop or a thread of its own.
class IRunLoop : public CBaseObject {
public:
  virtual bool registerEventHandler(int fd, IEventHandler* handler) = 0;
  virtual bool unregisterEventHandler(IEventHandler* handler) = 0;
  virtual bool registerTimer(uint64_t intervalMilliseconds, ITimerHandler* handler) = 0;
  virtual bool unregisterTimer(ITimerHandler* handler) = 0;
};

struct FrameConfig : IPlatformFrameConfig {
  SharedPointer<IRunLoop> runLoop;
};

} // namespace X11

// One back end per open frame.
class IPlatformFrame {
public:
  virtual ~IPlatformFrame() = default;
  virtual PlatformType getPlatformType() const = 0;
  // The X window id (as an integer in a pointer) or the offscreen surface.
  virtual void* getPlatformRepresentation() const = 0;
  // Draws the given frame rectangles now and shows them.
  virtual void redraw(const std::vector<CRect>& rects) = 0;
  // Shows a pop-up list; the back end owns it until it closes.
  virtual bool showPopup(std::unique_ptr<CPopupList> popup) = 0;
  virtual CPopupList* getPopup() const = 0;
  // Closes an open pop-up list without a choice.
  virtual void closePopup() = 0;
  // The window system's keyboard focus for the frame's window.
  virtual void takeKeyboardFocus() {}
};

} // namespace VSTGUI
