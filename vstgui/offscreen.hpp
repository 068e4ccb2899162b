// Drives a frame opened with PlatformType::kOffscreen: synthetic mouse,
// wheel and key events (routed to an open pop-up list first, as a pointer
// grab would), redraws into the image, pixel reads and PNG files.
#pragma once

#include "ccolor.hpp"
#include "cframe.hpp"

#include <string>

namespace VSTGUI {

class Offscreen {
public:
  // `frame` must be open with kOffscreen; the driver holds no reference.
  explicit Offscreen(CFrame* frame);

  CFrame* getFrame() const { return frame; }
  cairo_surface_t* getSurface() const;

  // Frame coordinates; buttons carry the modifiers too.
  CMouseEventResult mouseDown(CPoint where, CButtonState buttons = kLButton);
  CMouseEventResult mouseUp(CPoint where, CButtonState buttons = kLButton);
  CMouseEventResult mouseMoved(CPoint where, CButtonState buttons = 0);
  CMouseEventResult mouseExited();
  // Down and up at one point.
  void click(CPoint where, CButtonState buttons = kLButton);
  // Down at `from`, `steps` moves on the straight line to `to`, up at `to`.
  void drag(CPoint from, CPoint to, int steps = 1, CButtonState buttons = kLButton);
  bool wheel(CPoint where, float distance, CMouseWheelAxis axis = kMouseWheelAxisY,
             CButtonState modifiers = 0);
  bool keyDown(VstKeyCode key);
  bool keyDown(char character, uint8_t modifiers = 0);
  bool keyUp(VstKeyCode key);

  // frame->idle(): draws what is invalid.
  void idle();
  // Invalidates the whole frame and draws it.
  void renderAll();
  // Pixel of the image (un-premultiplied), after drawing.
  CColor pixel(int x, int y) const;
  bool writePNG(const std::string& path) const;

  CPopupList* getPopup() const;

private:
  CFrame* frame;
};

} // namespace VSTGUI
