#include "offscreenframe.hpp"
#include "../cdrawcontext.hpp"
#include "../cframe.hpp"
#include "platformfactory.hpp"

#include <cairo.h>

#include <cmath>

namespace VSTGUI {

std::unique_ptr<IPlatformFrame> createOffscreenPlatformFrame(CFrame* frame)
{
  return std::make_unique<OffscreenPlatformFrame>(frame);
}

OffscreenPlatformFrame::OffscreenPlatformFrame(CFrame* frame)
  : frame(frame),
    surface(cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(frame->getViewSize().getWidth())),
      static_cast<int>(std::ceil(frame->getViewSize().getHeight()))))
{
}

OffscreenPlatformFrame::~OffscreenPlatformFrame()
{
  if (popup) {
    auto closing = std::move(popup);
    closing->cancel();
  }
  cairo_surface_destroy(surface);
}

void OffscreenPlatformFrame::redraw(const std::vector<CRect>& rects)
{
  CDrawContext context(surface);
  for (const auto& rect : rects) {
    context.saveGlobalState();
    context.setClipRect(rect);
    context.clearRect(rect);
    frame->platformDrawRect(&context, rect);
    if (popup && popup->getBounds().rectOverlap(rect)) {
      CDrawContext::Transform transform(context, popup->getBounds().getTopLeft());
      popup->draw(&context);
    }
    context.restoreGlobalState();
  }
  cairo_surface_flush(surface);
}

bool OffscreenPlatformFrame::showPopup(std::unique_ptr<CPopupList> newPopup)
{
  if (popup) return false;
  popup = std::move(newPopup);
  frame->invalidRect(popup->getBounds());
  return true;
}

void OffscreenPlatformFrame::closePopup()
{
  if (!popup) return;
  auto closing = std::move(popup);
  frame->invalidRect(closing->getBounds());
  closing->cancel();
}

void OffscreenPlatformFrame::afterPopupEvent(bool changed)
{
  if (!popup) return;
  if (changed) frame->invalidRect(popup->getBounds());
  if (popup->isClosed()) {
    auto closed = std::move(popup);
    frame->invalidRect(closed->getBounds());
  }
}

bool OffscreenPlatformFrame::popupMouseDown(const CPoint& where)
{
  if (!popup) return false;
  afterPopupEvent(popup->onMouseDown(where - popup->getBounds().getTopLeft()));
  return true;
}

bool OffscreenPlatformFrame::popupMouseUp(const CPoint& where)
{
  if (!popup) return false;
  afterPopupEvent(popup->onMouseUp(where - popup->getBounds().getTopLeft()));
  return true;
}

bool OffscreenPlatformFrame::popupMouseMoved(const CPoint& where)
{
  if (!popup) return false;
  afterPopupEvent(popup->onMouseMoved(where - popup->getBounds().getTopLeft()));
  return true;
}

bool OffscreenPlatformFrame::popupKeyDown(const VstKeyCode& key)
{
  if (!popup) return false;
  afterPopupEvent(popup->onKeyDown(key));
  return true;
}

} // namespace VSTGUI
