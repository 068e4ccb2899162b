#include "offscreen.hpp"
#include "platform/offscreenframe.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VSTGUI {

namespace {
OffscreenPlatformFrame* offscreenOf(CFrame* frame)
{
  return frame ? dynamic_cast<OffscreenPlatformFrame*>(frame->getPlatformFrame()) : nullptr;
}
} // namespace

Offscreen::Offscreen(CFrame* frame) : frame(frame) {}

cairo_surface_t* Offscreen::getSurface() const
{
  auto platform = offscreenOf(frame);
  return platform ? platform->getSurface() : nullptr;
}

CMouseEventResult Offscreen::mouseDown(CPoint where, CButtonState buttons)
{
  if (auto platform = offscreenOf(frame); platform && platform->popupMouseDown(where))
    return kMouseEventHandled;
  return frame->platformOnMouseDown(where, buttons);
}

CMouseEventResult Offscreen::mouseUp(CPoint where, CButtonState buttons)
{
  if (auto platform = offscreenOf(frame); platform && platform->popupMouseUp(where))
    return kMouseEventHandled;
  return frame->platformOnMouseUp(where, buttons);
}

CMouseEventResult Offscreen::mouseMoved(CPoint where, CButtonState buttons)
{
  if (auto platform = offscreenOf(frame); platform && platform->popupMouseMoved(where))
    return kMouseEventHandled;
  return frame->platformOnMouseMoved(where, buttons);
}

CMouseEventResult Offscreen::mouseExited()
{
  CPoint where;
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
    const double t = double(i) / steps;
    mouseMoved(CPoint(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t), buttons);
  }
  mouseUp(to, buttons);
}

bool Offscreen::wheel(CPoint where, float distance, CMouseWheelAxis axis, CButtonState modifiers)
{
  return frame->platformOnMouseWheel(where, axis, distance, modifiers);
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
  cairo_surface_t* surface = getSurface();
  if (!surface) return kTransparentCColor;
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  if (x < 0 || y < 0 || x >= width || y >= height) return kTransparentCColor;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  uint32_t argb;
  std::memcpy(&argb, data + y * stride + x * 4, 4);
  const uint8_t a = argb >> 24;
  auto unpremultiply = [a](uint32_t c) -> uint8_t {
    c &= 0xff;
    return a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
  };
  return CColor(unpremultiply(argb >> 16), unpremultiply(argb >> 8), unpremultiply(argb), a);
}

bool Offscreen::writePNG(const std::string& path) const
{
  cairo_surface_t* surface = getSurface();
  return surface && cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

CPopupList* Offscreen::getPopup() const
{
  auto platform = offscreenOf(frame);
  return platform ? platform->getPopup() : nullptr;
}

} // namespace VSTGUI
