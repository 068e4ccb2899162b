// The offscreen back end: the frame draws into a cairo image of its size;
// an open pop-up list is drawn over it and takes the events first.
#pragma once

#include "../cpopuplist.hpp"
#include "../events.hpp"
#include "../platform.hpp"

namespace VSTGUI {

class CFrame;

class OffscreenPlatformFrame : public IPlatformFrame {
public:
  explicit OffscreenPlatformFrame(CFrame* frame);
  ~OffscreenPlatformFrame() override;

  PlatformType getPlatformType() const override { return PlatformType::kOffscreen; }
  void* getPlatformRepresentation() const override { return surface; }
  void redraw(const std::vector<CRect>& rects) override;
  bool showPopup(std::unique_ptr<CPopupList> popup) override;
  CPopupList* getPopup() const override { return popup.get(); }
  void closePopup() override;

  cairo_surface_t* getSurface() const { return surface; }

  // Pop-up routing, frame coordinates. False when no list is open.
  bool popupMouseDown(const CPoint& where);
  bool popupMouseUp(const CPoint& where);
  bool popupMouseMoved(const CPoint& where);
  bool popupKeyDown(const VstKeyCode& key);

private:
  void afterPopupEvent(bool changed);

  CFrame* frame;
  cairo_surface_t* surface;
  std::unique_ptr<CPopupList> popup;
};

} // namespace VSTGUI
