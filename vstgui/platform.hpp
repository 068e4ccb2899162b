// What the toolkit needs from the platform: the window a frame opens in, the
// image an offscreen frame draws into, timers, and the run loop through which
// the X11 back end receives its connection's events.
#pragma once

#include "ccolor.hpp"
#include "cgeometry.hpp"
#include "vstguibase.hpp"

#include <cmath>
#include <memory>
#include <vector>

namespace VSTGUI {

class CDrawContext;
class CPopupList;

enum class PlatformType : int32_t {
  kHWND, // parent is the host's HWND
  kWindowRef,
  kNSView,
  kUIView,
  kHWNDTopLevel,
  kX11EmbedWindowID, // parent is an X window id (xcb_window_t cast to void*)
  kOffscreen,        // parent is ignored; the frame draws into an image
#if defined(_WIN32)
  kDefaultNative = kHWND,
#else
  kDefaultNative = kX11EmbedWindowID,
#endif
};

// The content scale factors a frame accepts: device pixels per layout unit.
inline constexpr double kMinScaleFactor = 0.5;
inline constexpr double kMaxScaleFactor = 4.0;

// A length in units as whole device pixels, rounded up so that the scaled
// frame is covered (a hair of rounding error does not add a pixel).
inline int deviceLength(CCoord units, double scaleFactor)
{
  return static_cast<int>(std::ceil(units * scaleFactor - 1e-6));
}

// The device pixels that a rectangle in units touches.
inline CRect deviceRect(const CRect &units, double scaleFactor)
{
  CRect r(units.left * scaleFactor, units.top * scaleFactor, units.right * scaleFactor,
          units.bottom * scaleFactor);
  return r.makeIntegral();
}

class IPlatformFrameConfig {
public:
  virtual ~IPlatformFrameConfig() = default;
};

class ITimerHandler {
public:
  virtual ~ITimerHandler() = default;
  virtual void onTimer() = 0;
};

namespace X11 {

class IEventHandler {
public:
  virtual ~IEventHandler() = default;
  virtual void onEvent() = 0;
};

using ITimerHandler = VSTGUI::ITimerHandler;

// The host's loop; nothing of the toolkit runs a loop or a thread of its own.
class IRunLoop : public CBaseObject {
public:
  virtual bool registerEventHandler(int fd, IEventHandler *handler) = 0;
  virtual bool unregisterEventHandler(IEventHandler *handler) = 0;
  virtual bool registerTimer(uint64_t intervalMilliseconds, ITimerHandler *handler) = 0;
  virtual bool unregisterTimer(ITimerHandler *handler) = 0;
};

struct FrameConfig : IPlatformFrameConfig {
  SharedPointer<IRunLoop> runLoop;
};

} // namespace X11

// An image in device pixels: the cairo image or the WIC bitmap an offscreen
// frame draws into. Pixels are read and written un-premultiplied.
class IPlatformBitmap {
public:
  virtual ~IPlatformBitmap() = default;
  virtual int getWidth() const = 0;
  virtual int getHeight() const = 0;
  // A context that draws into the image at `scaleFactor` pixels per unit;
  // what it drew is in the image once the context is gone.
  virtual std::unique_ptr<CDrawContext> createDrawContext(double scaleFactor) = 0;
  // Transparent outside the image.
  virtual CColor getPixel(int x, int y) const = 0;
  virtual void setPixel(int x, int y, const CColor &color) = 0;
  // The image as a PNG file's bytes; false when encoding failed.
  virtual bool encodePNG(std::vector<uint8_t> &png) const = 0;
};

// A new image of the platform's kind, cleared to transparent; null when the
// graphics system cannot make one.
std::unique_ptr<IPlatformBitmap> createPlatformBitmap(int width, int height);
// The image a PNG file's bytes hold; null when they hold none.
std::unique_ptr<IPlatformBitmap> decodePlatformBitmap(const std::vector<uint8_t> &png);

// One back end per open frame.
class IPlatformFrame {
public:
  virtual ~IPlatformFrame() = default;
  virtual PlatformType getPlatformType() const = 0;
  // The window (X window id as an integer in a pointer, or the HWND) or the
  // offscreen image (IPlatformBitmap).
  virtual void *getPlatformRepresentation() const = 0;
  // Draws the given frame rectangles now and shows them.
  virtual void redraw(const std::vector<CRect> &rects) = 0;
  // The frame's scale factor changed: the window or image takes the new
  // device size; the frame redraws everything next.
  virtual void scaleFactorChanged() {}
  // Shows a pop-up list; the back end owns it until it closes.
  virtual bool showPopup(std::unique_ptr<CPopupList> popup) = 0;
  virtual CPopupList *getPopup() const = 0;
  // Closes an open pop-up list without a choice.
  virtual void closePopup() = 0;
  // The window system's keyboard focus for the frame's window.
  virtual void takeKeyboardFocus() {}
  // Calls `handler` every `milliseconds` from the window system's own timer
  // until stopTimer; false where it has none (the X11 frame's idle runs on
  // the host's loop, an offscreen frame's on the caller's).
  virtual bool startTimer(uint32_t /*milliseconds*/, ITimerHandler * /*handler*/) { return false; }
  virtual void stopTimer() {}
};

} // namespace VSTGUI
