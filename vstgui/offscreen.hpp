// Drives a frame opened with PlatformType::kOffscreen: synthetic mouse,
// wheel and key events (routed to an open pop-up list first, as a pointer
// grab would), redraws into the image, pixel reads and writes, PNG files.
#pragma once

#include "ccolor.hpp"
#include "cframe.hpp"

#include <string>
#include <vector>

namespace VSTGUI {

class Offscreen {
public:
  // `frame` must be open with kOffscreen; the driver holds no reference.
  explicit Offscreen(CFrame *frame);

  CFrame *getFrame() const { return frame; }
  IPlatformBitmap *getBitmap() const;

  // Positions are image pixels, as a window system gives them: at the
  // frame's scale factor of 1 they are frame coordinates, otherwise they
  // are divided by it. Buttons carry the modifiers too.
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
  // Image pixels (un-premultiplied), after drawing; transparent outside.
  CColor pixel(int x, int y) const;
  // Paints over one pixel of the image, as if something else had drawn there.
  void setPixel(int x, int y, const CColor &color);
  bool encodePNG(std::vector<uint8_t> &png) const;
  bool writePNG(const std::string &path) const;

  CPopupList *getPopup() const;

private:
  CPoint toFrame(CPoint where) const;

  CFrame *frame;
};

} // namespace VSTGUI
