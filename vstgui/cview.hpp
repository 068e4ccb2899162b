// The base of everything drawn in a frame: a rectangle in its parent's
// coordinates, visibility, invalidation and mouse and key handlers.
#pragma once

#include "cgeometry.hpp"
#include "events.hpp"
#include "vstguibase.hpp"

namespace VSTGUI {

class CDrawContext;
class CFrame;
class CViewContainer;

class CView : public CBaseObject {
public:
  explicit CView(const CRect &size);
  CView(const CView &other);
  ~CView() override;

  // Size, in the parent's coordinates (the frame's for its direct children).
  const CRect &getViewSize() const { return size; }
  virtual void setViewSize(const CRect &rect, bool invalid = true);
  CCoord getWidth() const { return size.getWidth(); }
  CCoord getHeight() const { return size.getHeight(); }
  // Where the view takes mouse events; the view size unless set.
  const CRect &getMouseableArea() const { return mouseableArea; }
  void setMouseableArea(const CRect &rect) { mouseableArea = rect; }
  virtual bool hitTest(const CPoint &where, const CButtonState &buttons = -1);

  // An invisible view is neither drawn nor given mouse events.
  virtual void setVisible(bool visible);
  bool isVisible() const { return visible; }
  void setMouseEnabled(bool enabled) { mouseEnabled = enabled; }
  bool getMouseEnabled() const { return mouseEnabled; }

  // Drawing. drawRect is what the frame calls; it draws and marks the view
  // clean.
  virtual void draw(CDrawContext *context);
  virtual void drawRect(CDrawContext *context, const CRect &updateRect);
  // Asks the frame to redraw the view (or a part, in the parent's
  // coordinates) on its next idle or paint.
  virtual void invalid() { invalidRect(size); }
  virtual void invalidRect(const CRect &rect);
  virtual void setDirty(bool dirty = true) { isDirtyFlag = dirty; }
  virtual bool isDirty() const { return isDirtyFlag; }

  // Mouse. `where` is in the parent's coordinates.
  virtual CMouseEventResult onMouseDown(CPoint &where, const CButtonState &buttons);
  virtual CMouseEventResult onMouseUp(CPoint &where, const CButtonState &buttons);
  virtual CMouseEventResult onMouseMoved(CPoint &where, const CButtonState &buttons);
  virtual CMouseEventResult onMouseCancel();
  virtual CMouseEventResult onMouseEntered(CPoint &where, const CButtonState &buttons);
  virtual CMouseEventResult onMouseExited(CPoint &where, const CButtonState &buttons);
  // Wheel; returns whether the event was used. The variant with an axis is
  // the one the frame calls; it passes vertical turns to the other.
  virtual bool onWheel(const CPoint &where, const float &distance, const CButtonState &buttons);
  virtual bool onWheel(const CPoint &where, const CMouseWheelAxis &axis, const float &distance,
                       const CButtonState &buttons);

  // Keys reach the focused view. Return 1 when used, -1 when not.
  virtual int32_t onKeyDown(VstKeyCode &keyCode);
  virtual int32_t onKeyUp(VstKeyCode &keyCode);
  bool wantsFocus() const { return wantsFocusFlag; }
  void setWantsFocus(bool state) { wantsFocusFlag = state; }
  virtual void takeFocus() {}
  virtual void looseFocus() {}

  // Tree.
  virtual CFrame *getFrame() const;
  CViewContainer *getParentView() const { return parent; }
  bool isAttached() const { return parent != nullptr; }
  virtual bool attached(CViewContainer *parent);
  virtual bool removed(CViewContainer *parent);
  // Converts between the parent's coordinates and the frame's.
  CPoint &localToFrame(CPoint &point) const;
  CPoint &frameToLocal(CPoint &point) const;

  virtual CView *newCopy() const { return nullptr; }

protected:
  CRect size;
  CRect mouseableArea;

private:
  CViewContainer *parent = nullptr;
  bool visible = true;
  bool mouseEnabled = true;
  bool wantsFocusFlag = false;
  bool isDirtyFlag = false;
};

} // namespace VSTGUI
