// The offscreen back end: the frame draws into a platform bitmap of its
// device size; an open pop-up list is drawn over it and takes the events
// first.
#pragma once

#include "../cpopuplist.hpp"
#include "../events.hpp"
#include "../platform.hpp"

namespace VSTGUI {

class CFrame;

class OffscreenPlatformFrame : public IPlatformFrame {
public:
  explicit OffscreenPlatformFrame(CFrame *frame);
  ~OffscreenPlatformFrame() override;

  PlatformType getPlatformType() const override { return PlatformType::kOffscreen; }
  void *getPlatformRepresentation() const override { return bitmap.get(); }
  void redraw(const std::vector<CRect> &rects) override;
  void scaleFactorChanged() override;
  bool showPopup(std::unique_ptr<CPopupList> popup) override;
  CPopupList *getPopup() const override { return popup.get(); }
  void closePopup() override;

  IPlatformBitmap *getBitmap() const { return bitmap.get(); }

  // Pop-up routing, frame coordinates. False when no list is open.
  bool popupMouseDown(const CPoint &where);
  bool popupMouseUp(const CPoint &where);
  bool popupMouseMoved(const CPoint &where);
  bool popupKeyDown(const VstKeyCode &key);

private:
  void afterPopupEvent(bool changed);

  CFrame *frame;
  std::unique_ptr<IPlatformBitmap> bitmap;
  std::unique_ptr<CPopupList> popup;
};

} // namespace VSTGUI
