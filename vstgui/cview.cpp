/*
 * Supplies the default behaviour of a view and its link to the tree. Redraw requests climb through
 * the parents, and drawing comes back through drawRect, which clears the dirty flag. The event
 * handlers report events as unused, so a derived class overrides those it wants. attached and
 * removed maintain the parent pointer on which invalidation, getFrame and the coordinate
 * conversions rely; a detached view has no frame, and its redraw requests go nowhere.
 */
#include "cview.hpp"
#include "cframe.hpp"
#include "cviewcontainer.hpp"

namespace VSTGUI {

CView::CView(const CRect &size) : size(size), mouseableArea(size) {}

// The parent and the dirty flag are not copied, so the copy starts detached and can be attached
// elsewhere.
CView::CView(const CView &other)
  : CBaseObject(other),
    size(other.size),
    mouseableArea(other.mouseableArea),
    visible(other.visible),
    mouseEnabled(other.mouseEnabled),
    wantsFocusFlag(other.wantsFocusFlag)
{
}

CView::~CView() = default;

void CView::setViewSize(const CRect &rect, bool doInvalid)
{
  // Asks for a redraw of the old place here and of the new one at the end; otherwise a moved view
  // would leave its old image behind.
  if (doInvalid) invalid();
  // Has to be compared before size changes. A mouse area that was set apart from the view size
  // stays where it is.
  const bool followMouseArea = mouseableArea == size;
  size = rect;
  if (followMouseArea) mouseableArea = rect;
  if (doInvalid) invalid();
}

bool CView::hitTest(const CPoint &where, const CButtonState &)
{
  return mouseableArea.pointInside(where);
}

void CView::setVisible(bool state)
{
  if (visible == state) return;
  // Invalidate while visible, so that both showing and hiding redraw.
  if (visible) invalid();
  visible = state;
  if (visible) invalid();
  if (!visible) {
    if (auto frame = getFrame()) {
      // A hidden view must not go on receiving keys, so it gives up the focus.
      if (frame->getFocusView() == this) frame->setFocusView(nullptr);
    }
  }
}

void CView::draw(CDrawContext *) {}

void CView::drawRect(CDrawContext *context, const CRect &)
{
  // The update rectangle is ignored: a plain view redraws itself whole.
  draw(context);
  setDirty(false);
}

void CView::invalidRect(const CRect &rect)
{
  if (parent && visible) parent->invalidRect(rect);
}

CMouseEventResult CView::onMouseDown(CPoint &, const CButtonState &)
{
  return kMouseEventNotImplemented;
}
CMouseEventResult CView::onMouseUp(CPoint &, const CButtonState &)
{
  return kMouseEventNotImplemented;
}
CMouseEventResult CView::onMouseMoved(CPoint &, const CButtonState &)
{
  return kMouseEventNotImplemented;
}
CMouseEventResult CView::onMouseCancel() { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseEntered(CPoint &, const CButtonState &)
{
  return kMouseEventNotImplemented;
}
CMouseEventResult CView::onMouseExited(CPoint &, const CButtonState &)
{
  return kMouseEventNotImplemented;
}

bool CView::onWheel(const CPoint &, const float &, const CButtonState &) { return false; }

bool CView::onWheel(const CPoint &where, const CMouseWheelAxis &axis, const float &distance,
                    const CButtonState &buttons)
{
  // Horizontal turns are reported as unused unless a derived class overrides this variant.
  if (axis == kMouseWheelAxisY) return onWheel(where, distance, buttons);
  return false;
}

int32_t CView::onKeyDown(VstKeyCode &) { return -1; }
int32_t CView::onKeyUp(VstKeyCode &) { return -1; }

CFrame *CView::getFrame() const { return parent ? parent->getFrame() : nullptr; }

bool CView::attached(CViewContainer *newParent)
{
  // A view has one parent at a time; it must be removed before it can be attached again.
  if (parent) return false;
  parent = newParent;
  return true;
}

bool CView::removed(CViewContainer *)
{
  if (!parent) return false;
  parent = nullptr;
  return true;
}

CPoint &CView::localToFrame(CPoint &point) const
{
  // Adds the child offset of each container on the way up and stops at the topmost, whose own
  // offset is left out. Inside one container with offset 10, 20, the point 5, 5 becomes 15, 25.
  // The point is changed in place.
  for (auto p = parent; p && p->getParentView(); p = p->getParentView())
    point.offset(p->getChildOffset());
  return point;
}

CPoint &CView::frameToLocal(CPoint &point) const
{
  // Walks the same containers and subtracts, so it undoes localToFrame() as long as the tree and
  // offsets are unchanged.
  for (auto p = parent; p && p->getParentView(); p = p->getParentView())
    point.offsetInverse(p->getChildOffset());
  return point;
}

} // namespace VSTGUI
