/*
 * Keeps an ordered vector of child views and carries three things through it. Drawing runs from
 * the first child to the last, hit testing from the last to the first, and invalid rectangles
 * climb to the parent. Children's coordinates start at the container's top-left corner, so a step
 * between levels adds or subtracts getChildOffset. Adding and removing keep the vector, the
 * child's attached state and the container's reference in step.
 */
#include "cviewcontainer.hpp"
#include "cdrawcontext.hpp"
#include "cframe.hpp"

#include <algorithm>

namespace VSTGUI {

CViewContainer::CViewContainer(const CRect &size) : CView(size) {}

CViewContainer::~CViewContainer() { CViewContainer::removeAll(true); }

bool CViewContainer::addView(CView *view) { return addView(view, nullptr); }

bool CViewContainer::addView(CView *view, CView *before)
{
  // An attached view is refused; on false nothing was taken over and the caller still holds its
  // reference.
  if (!view || view->isAttached()) return false;
  auto position = std::find(children.begin(), children.end(), before);
  // With children {A, B}, `before` = B gives {A, view, B}. A `before` that is not a child leaves
  // `position` at the end, so the view goes on top.
  children.insert(before ? position : children.end(), view);
  view->attached(this);
  view->invalid();
  return true;
}

bool CViewContainer::removeView(CView *view, bool withForget)
{
  if (std::find(children.begin(), children.end(), view) == children.end()) return false;
  view->invalid();
  // The frame forgets focus, capture and hover that lie in the removed view
  // (a cancelled drag may run code that changes the children).
  if (CFrame *frame = getFrame()) static_cast<CViewContainer *>(frame)->onViewRemoved(view);
  // Searched again because the call into the frame may have changed the vector; if the view is
  // already gone, it must not be forgotten twice.
  auto it = std::find(children.begin(), children.end(), view);
  if (it == children.end()) return false;
  children.erase(it);
  view->removed(this);
  if (withForget) view->forget();
  return true;
}

bool CViewContainer::removeAll(bool withForget)
{
  while (!children.empty()) removeView(children.back(), withForget);
  return true;
}

void CViewContainer::onViewRemoved(CView *) {}

bool CViewContainer::isChild(const CView *view, bool deep) const
{
  for (auto child : children) {
    if (child == view) return true;
    if (deep) {
      if (auto container = dynamic_cast<const CViewContainer *>(child))
        if (container->isChild(view, true)) return true;
    }
  }
  return false;
}

CView *CViewContainer::getView(uint32_t index) const
{
  return index < children.size() ? children[index] : nullptr;
}

CView *CViewContainer::getViewAt(const CPoint &where, const GetViewOptions &options) const
{
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    CView *view = *it;
    if (!(options.flags & GetViewOptions::kIncludeInvisible) && !view->isVisible()) continue;
    // Skipping a container here takes its whole subtree out of the search.
    if ((options.flags & GetViewOptions::kMouseEnabled) && !view->getMouseEnabled()) continue;
    if (!view->getViewSize().pointInside(where)) continue;
    if (options.flags & GetViewOptions::kDeep) {
      if (auto container = dynamic_cast<CViewContainer *>(view)) {
        // A child container at (10, 20) sees the point (15, 25) as (5, 5).
        CPoint local = where - container->getChildOffset();
        if (auto inner = container->getViewAt(local, options)) return inner;
        if (options.flags & GetViewOptions::kIncludeViewContainer) return container;
        // Nothing inside was hit, so a sibling lying beneath this container may still be the
        // answer.
        continue;
      }
    }
    return view;
  }
  return nullptr;
}

void CViewContainer::setBackgroundColor(const CColor &color)
{
  if (backgroundColor == color) return;
  backgroundColor = color;
  invalid();
}

void CViewContainer::drawBackgroundRect(CDrawContext *context, const CRect &rect)
{
  if (backgroundColor.alpha == 0) return;
  context->setFillColor(backgroundColor);
  context->drawRect(rect, kDrawFilled);
}

void CViewContainer::drawRect(CDrawContext *context, const CRect &updateRect)
{
  // updateRect is in the parent's coordinates, like the container's size.
  CRect area = updateRect;
  area.bound(size);
  if (area.isEmpty()) return;

  context->saveGlobalState();
  const CPoint origin = getChildOffset();
  CDrawContext::Transform transform(*context, getParentView() ? origin : CPoint());
  CRect local = area;
  if (getParentView()) local.offsetInverse(origin);
  context->setClipRect(local);
  drawBackgroundRect(context, local);

  for (auto view : children) {
    if (!view->isVisible()) continue;
    CRect clip = view->getViewSize();
    // A child at 0, 0, 50, 50 with an update area of 40, 40, 100, 100 draws only 40, 40, 50, 50.
    clip.bound(local);
    if (clip.isEmpty()) continue;
    context->saveGlobalState();
    context->setClipRect(clip);
    view->drawRect(context, clip);
    context->restoreGlobalState();
  }
  context->restoreGlobalState();
  setDirty(false);
}

void CViewContainer::invalidRect(const CRect &rect)
{
  if (!isVisible()) return;
  if (auto parent = getParentView()) {
    // In a container at (100, 50), the rectangle 5, 5, 15, 15 goes up as 105, 55, 115, 65, cut to
    // the container's size.
    CRect r = rect;
    r.offset(getChildOffset());
    r.bound(size);
    if (!r.isEmpty()) parent->invalidRect(r);
  }
}

bool CViewContainer::removed(CViewContainer *parent) { return CView::removed(parent); }

} // namespace VSTGUI
