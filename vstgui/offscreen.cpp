/*
 * Turns synthetic input into calls on the frame and gives access to the image the frame draws
 * into. Mouse positions are first brought to frame coordinates; button, move and key-down events
 * then go to the offscreen back end's pop-up handling, and reach the frame only if that did not
 * take them. The back end is looked up anew on each use. The bitmap and pop-up getters accept a
 * null frame, but the input methods need a real one.
 */
#include "offscreen.hpp"
#include "platform/offscreenframe.hpp"

#include <cstdio>

namespace VSTGUI {

namespace {
OffscreenPlatformFrame *offscreenOf(CFrame *frame)
{
  // The cast gives null both for a frame without a back end and for one whose back end is of
  // another kind.
  return frame ? dynamic_cast<OffscreenPlatformFrame *>(frame->getPlatformFrame()) : nullptr;
}
} // namespace

Offscreen::Offscreen(CFrame *frame) : frame(frame) {}

IPlatformBitmap *Offscreen::getBitmap() const
{
  auto platform = offscreenOf(frame);
  return platform ? platform->getBitmap() : nullptr;
}

CPoint Offscreen::toFrame(CPoint where) const
{
  const double scale = frame->getScaleFactor();
  // At a scale factor of 2 the image pixel (30, 40) becomes the frame point (15, 20).
  return CPoint(where.x / scale, where.y / scale);
}

CMouseEventResult Offscreen::mouseDown(CPoint where, CButtonState buttons)
{
  where = toFrame(where);
  if (auto platform = offscreenOf(frame); platform && platform->popupMouseDown(where))
    return kMouseEventHandled;
  return frame->platformOnMouseDown(where, buttons);
}

CMouseEventResult Offscreen::mouseUp(CPoint where, CButtonState buttons)
{
  where = toFrame(where);
  if (auto platform = offscreenOf(frame); platform && platform->popupMouseUp(where))
    return kMouseEventHandled;
  return frame->platformOnMouseUp(where, buttons);
}

CMouseEventResult Offscreen::mouseMoved(CPoint where, CButtonState buttons)
{
  where = toFrame(where);
  if (auto platform = offscreenOf(frame); platform && platform->popupMouseMoved(where))
    return kMouseEventHandled;
  return frame->platformOnMouseMoved(where, buttons);
}

CMouseEventResult Offscreen::mouseExited()
{
  CPoint where;
  // The position comes from the frame itself, so it is passed on without toFrame.
  frame->getCurrentMouseLocation(where);
  return frame->platformOnMouseExited(where, 0);
}

void Offscreen::click(CPoint where, CButtonState buttons)
{
  mouseDown(where, buttons);
  mouseUp(where, buttons);
}

void Offscreen::drag(CPoint from, CPoint to, int steps, CButtonState buttons)
{
  mouseDown(from, buttons);
  for (int i = 1; i <= steps; ++i) {
    // From (0, 0) to (8, 0) in 4 steps the moves land on x = 2, 4, 6 and 8, so the last one
    // reaches `to` before the button goes up. With `steps` at 0 the loop is skipped and nothing is
    // divided by it.
    const double t = double(i) / steps;
    mouseMoved(CPoint(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t), buttons);
  }
  mouseUp(to, buttons);
}

bool Offscreen::wheel(CPoint where, float distance, CMouseWheelAxis axis, CButtonState modifiers)
{
  return frame->platformOnMouseWheel(toFrame(where), axis, distance, modifiers);
}

bool Offscreen::keyDown(VstKeyCode key)
{
  if (auto platform = offscreenOf(frame); platform && platform->popupKeyDown(key)) return true;
  return frame->platformOnKeyDown(key);
}

bool Offscreen::keyDown(char character, uint8_t modifiers)
{
  VstKeyCode key;
  key.character = character;
  key.modifier = modifiers;
  return keyDown(key);
}

bool Offscreen::keyUp(VstKeyCode key) { return frame->platformOnKeyUp(key); }

void Offscreen::idle() { frame->idle(); }

void Offscreen::renderAll()
{
  frame->invalid();
  frame->idle();
}

CColor Offscreen::pixel(int x, int y) const
{
  IPlatformBitmap *bitmap = getBitmap();
  return bitmap ? bitmap->getPixel(x, y) : kTransparentCColor;
}

void Offscreen::setPixel(int x, int y, const CColor &color)
{
  if (IPlatformBitmap *bitmap = getBitmap()) bitmap->setPixel(x, y, color);
}

bool Offscreen::encodePNG(std::vector<uint8_t> &png) const
{
  IPlatformBitmap *bitmap = getBitmap();
  return bitmap && bitmap->encodePNG(png);
}

bool Offscreen::writePNG(const std::string &path) const
{
  std::vector<uint8_t> png;
  // Encoding comes before opening, so a failed encode leaves an existing file as it was.
  if (!encodePNG(png)) return false;
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // fclose stands first so that the file is closed even after a short write; it also reports
  // errors in writing out buffered data.
  return std::fclose(file) == 0 && written;
}

CPopupList *Offscreen::getPopup() const
{
  auto platform = offscreenOf(frame);
  return platform ? platform->getPopup() : nullptr;
}

} // namespace VSTGUI
