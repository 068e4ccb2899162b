/*
 * Renders a frame into a bitmap and lays at most one pop-up list over it. Showing, changing or
 * closing the list only invalidates its bounds through the frame; pixels change when redraw
 * receives rectangles. The popup pointer steers the input: while it is set, the event methods feed
 * the list and report the event as taken.
 */
#include "offscreenframe.hpp"
#include "../cdrawcontext.hpp"
#include "../cframe.hpp"
#include "platformfactory.hpp"

namespace VSTGUI {

std::unique_ptr<IPlatformFrame> createOffscreenPlatformFrame(CFrame *frame)
{
  return std::make_unique<OffscreenPlatformFrame>(frame);
}

OffscreenPlatformFrame::OffscreenPlatformFrame(CFrame *frame)
  : frame(frame), bitmap(createPlatformBitmap(frame->getDeviceWidth(), frame->getDeviceHeight()))
{
}

OffscreenPlatformFrame::~OffscreenPlatformFrame()
{
  if (popup) {
    auto closing = std::move(popup);
    closing->cancel();
  }
}

void OffscreenPlatformFrame::redraw(const std::vector<CRect> &rects)
{
  if (!bitmap) return;
  const double scale = frame->getScaleFactor();
  auto context = bitmap->createDrawContext(scale);
  for (const auto &invalid : rects) {
    // Whole device pixels, so that no pixel is left half drawn.
    const CRect device = deviceRect(invalid, scale);
    // Back to units for the views: at scale 2, device pixels 3 to 8 become 1.5 to 4.
    const CRect rect(device.left / scale, device.top / scale, device.right / scale,
                     device.bottom / scale);
    context->saveGlobalState();
    context->setClipRect(rect);
    context->clearRect(rect);
    frame->platformDrawRect(context.get(), rect);
    if (popup && popup->getBounds().rectOverlap(rect)) {
      // Shifts the origin to the list's corner, since the list draws from 0,0; it must end before
      // the state is restored.
      CDrawContext::Transform transform(*context, popup->getBounds().getTopLeft());
      popup->draw(context.get());
    }
    context->restoreGlobalState();
  }
}

void OffscreenPlatformFrame::scaleFactorChanged()
{
  bitmap = createPlatformBitmap(frame->getDeviceWidth(), frame->getDeviceHeight());
}

bool OffscreenPlatformFrame::showPopup(std::unique_ptr<CPopupList> newPopup)
{
  // A refused list is destroyed with the parameter that owns it.
  if (popup) return false;
  popup = std::move(newPopup);
  frame->invalidRect(popup->getBounds());
  return true;
}

void OffscreenPlatformFrame::closePopup()
{
  if (!popup) return;
  // Emptied before cancel runs, so a nested call finds no list and returns.
  auto closing = std::move(popup);
  frame->invalidRect(closing->getBounds());
  closing->cancel();
}

void OffscreenPlatformFrame::afterPopupEvent(bool changed)
{
  // Handling the event may already have closed the list.
  if (!popup) return;
  if (changed) frame->invalidRect(popup->getBounds());
  if (popup->isClosed()) {
    auto closed = std::move(popup);
    frame->invalidRect(closed->getBounds());
  }
}

bool OffscreenPlatformFrame::popupMouseDown(const CPoint &where)
{
  if (!popup) return false;
  // Frame to list coordinates: with the list at 40,20 a press at 50,25 arrives as 10,5.
  afterPopupEvent(popup->onMouseDown(where - popup->getBounds().getTopLeft()));
  return true;
}

bool OffscreenPlatformFrame::popupMouseUp(const CPoint &where)
{
  if (!popup) return false;
  afterPopupEvent(popup->onMouseUp(where - popup->getBounds().getTopLeft()));
  return true;
}

bool OffscreenPlatformFrame::popupMouseMoved(const CPoint &where)
{
  if (!popup) return false;
  afterPopupEvent(popup->onMouseMoved(where - popup->getBounds().getTopLeft()));
  return true;
}

bool OffscreenPlatformFrame::popupKeyDown(const VstKeyCode &key)
{
  if (!popup) return false;
  afterPopupEvent(popup->onKeyDown(key));
  return true;
}

} // namespace VSTGUI
