/*
 * Routes platform input to views and gathers the areas to redraw. A mouse press passes the
 * observers, then sets hover and focus, and may make the view under the pointer the captured one,
 * which receives moves until release, cancellation or removal. Hover, focus and capture are plain
 * pointers, so onViewRemoved must clear them when a view leaves the tree. Callbacks may remove
 * views or close the frame; handlers therefore hold references during calls and update their own
 * state first. Invalid rectangles accumulate until idle hands them to the platform frame.
 */
#include "cframe.hpp"
#include "cdrawcontext.hpp"
#include "platform/platformfactory.hpp"

#include <algorithm>

namespace VSTGUI {

namespace {

bool isSelfOrInside(const CView *candidate, const CView *removed)
{
  if (!candidate) return false;
  if (candidate == removed) return true;
  auto container = dynamic_cast<const CViewContainer *>(removed);
  return container && container->isChild(candidate, true);
}

// Collects depth first, in child order, with a container ahead of its own children. This order is
// the tab order used by advanceNextFocusView.
void collectFocusViews(const CViewContainer *container, std::vector<CView *> &out)
{
  for (auto view : container->getChildren()) {
    // Skipping a hidden container also skips everything inside it, even children that are
    // themselves visible.
    if (!view->isVisible()) continue;
    if (view->wantsFocus()) out.push_back(view);
    if (auto inner = dynamic_cast<const CViewContainer *>(view)) collectFocusViews(inner, out);
  }
}

} // namespace

CFrame::CFrame(const CRect &size, VSTGUIEditorInterface *editor)
  : CViewContainer(size), editor(editor)
{
  backgroundColor = kWhiteCColor;
  // No platform frame exists yet, so this only records the factor and marks the frame invalid. A
  // refused factor leaves the scale at 1.
  if (editor) setScaleFactor(editor->getContentScaleFactor());
}

CFrame::~CFrame()
{
  // The captured view must hear that its drag ended while it is still in the tree, so this
  // precedes the removal of the views.
  platformOnMouseCancel();
  platformFrame.reset();
  mouseObservers.clear();
  // Named with its class because virtual dispatch in a destructor no longer reaches overrides in
  // derived classes.
  CFrame::removeAll(true);
}

bool CFrame::open(void *parent, PlatformType type, IPlatformFrameConfig *config)
{
  if (platformFrame) return false;
  switch (type) {
  case PlatformType::kOffscreen: platformFrame = createOffscreenPlatformFrame(this); break;
  case PlatformType::kDefaultNative: {
    X11::IRunLoop *runLoop = nullptr;
    // A FrameConfig takes precedence: when one is passed, the editor is not asked, even if the
    // config's run loop is null.
    if (auto x11Config = dynamic_cast<X11::FrameConfig *>(config))
      runLoop = x11Config->runLoop.get();
    else if (editor)
      runLoop = editor->getX11RunLoop();
    platformFrame = createNativePlatformFrame(this, parent, runLoop);
    break;
  }
  default: break;
  }
  if (!platformFrame) return false;
  // Marks the whole frame so that the first idle after opening paints everything.
  invalid();
  return true;
}

void CFrame::close()
{
  platformOnMouseCancel();
  platformFrame.reset();
  mouseObservers.clear();
  removeAll(true);
  // Must come last, since it may delete the frame; no member may be touched afterwards.
  forget();
}

bool CFrame::setScaleFactor(double factor)
{
  // Written as a negated range test so that NaN, which fails both comparisons, is refused as well.
  if (!(factor >= kMinScaleFactor && factor <= kMaxScaleFactor)) return false;
  if (factor == scaleFactor) return true;
  scaleFactor = factor;
  if (platformFrame) platformFrame->scaleFactorChanged();
  invalid();
  return true;
}

void CFrame::idle()
{
  // Without a platform frame the rectangles are kept, not dropped, until one exists.
  if (!platformFrame || invalidRects.empty()) return;
  std::vector<CRect> rects;
  // Emptying the list before drawing lets areas invalidated during the redraw collect for the next
  // idle instead of changing the list being drawn.
  rects.swap(invalidRects);
  platformFrame->redraw(rects);
}

void CFrame::invalidRect(const CRect &rect)
{
  CRect r = rect;
  // Parts outside the frame are cut off, and a rectangle wholly outside ends up empty and is
  // ignored.
  r.bound(size);
  r.makeIntegral();
  if (r.isEmpty()) return;
  // Overlapping rectangles are merged so that nothing is drawn twice.
  for (size_t i = 0; i < invalidRects.size();) {
    if (invalidRects[i].rectOverlap(r)) {
      r.unite(invalidRects[i]);
      invalidRects.erase(invalidRects.begin() + static_cast<std::ptrdiff_t>(i));
      // The grown rectangle may now reach entries already passed, so the search starts again. With
      // (0,0,10,10) and (0,20,30,30) stored, adding (20,0,30,25) misses the first, merges with the
      // second into (0,0,30,30), and then overlaps the first. Each restart removes an entry, so
      // the loop ends.
      i = 0;
    } else {
      ++i;
    }
  }
  invalidRects.push_back(r);
}

bool CFrame::beginEdit(int32_t tag) { return editor && editor->beginEdit(tag); }

bool CFrame::endEdit(int32_t tag) { return editor && editor->endEdit(tag); }

void CFrame::registerMouseObserver(IMouseObserver *observer)
{
  // Null and repeated registrations are ignored, so an observer is called once per event. The
  // frame does not own observers; they must unregister before they are destroyed.
  if (observer &&
      std::find(mouseObservers.begin(), mouseObservers.end(), observer) == mouseObservers.end())
    mouseObservers.push_back(observer);
}

void CFrame::unregisterMouseObserver(IMouseObserver *observer)
{
  mouseObservers.erase(std::remove(mouseObservers.begin(), mouseObservers.end(), observer),
                       mouseObservers.end());
}

bool CFrame::setFocusView(CView *view)
{
  // A refused view leaves the present focus alone; null is accepted and clears it.
  if (view && (!view->wantsFocus() || !isChild(view, true))) return false;
  if (view == focusView) return true;
  CView *old = focusView;
  // Set before the callbacks, so getFocusView already returns the new view while the old one
  // handles looseFocus.
  focusView = view;
  if (old) old->looseFocus();
  if (view) view->takeFocus();
  return true;
}

bool CFrame::advanceNextFocusView(CView *oldFocus, bool reverse)
{
  std::vector<CView *> candidates;
  collectFocusViews(this, candidates);
  if (candidates.empty()) return false;
  auto it = std::find(candidates.begin(), candidates.end(), oldFocus);
  const auto n = static_cast<std::ptrdiff_t>(candidates.size());
  std::ptrdiff_t index = 0;
  // A null oldFocus, or one that is hidden or no longer wants focus, starts at the first
  // candidate, or at the last in reverse.
  if (it == candidates.end())
    index = reverse ? n - 1 : 0;
  else
    index = ((it - candidates.begin()) + (reverse ? n - 1 : 1)) % n;
  return setFocusView(candidates[static_cast<size_t>(index)]);
}

// The position is filled in even when the pointer is outside; the result tells whether it is
// inside.
bool CFrame::getCurrentMouseLocation(CPoint &where) const
{
  where = lastMouse;
  return mouseInside;
}

bool CFrame::removeView(CView *view, bool withForget)
{
  return CViewContainer::removeView(view, withForget);
}

bool CFrame::removeAll(bool withForget) { return CViewContainer::removeAll(withForget); }

void CFrame::onViewRemoved(CView *view)
{
  if (isSelfOrInside(mouseDownView, view)) {
    CView *captured = mouseDownView;
    // Cleared before the callback, so a cancel triggered from within it finds no capture and
    // cannot notify the view twice.
    mouseDownView = nullptr;
    captured->onMouseCancel();
  }
  if (isSelfOrInside(focusView, view)) {
    CView *old = focusView;
    focusView = nullptr;
    old->looseFocus();
  }
  // Hover is dropped silently: neither the view nor the observers get an exit call here.
  if (isSelfOrInside(mouseOverView, view)) mouseOverView = nullptr;
}

CView *CFrame::findMouseView(const CPoint &where) const
{
  CView *view =
    getViewAt(where, GetViewOptions(GetViewOptions::kDeep | GetViewOptions::kMouseEnabled));
  if (view) {
    CPoint local = toViewCoordinates(view, where);
    // A view that rejects the point yields null; the views beneath it are not tried.
    if (!view->hitTest(local)) return nullptr;
  }
  return view;
}

CPoint CFrame::toViewCoordinates(const CView *view, const CPoint &where) const
{
  CPoint p = where;
  return view->frameToLocal(p);
}

void CFrame::setMouseOverView(CView *view, CPoint where, const CButtonState &buttons)
{
  if (view == mouseOverView) return;
  if (CView *old = mouseOverView) {
    // Keeps the old view alive in case its exit handler or an observer removes it.
    SharedPointer<CView> keep(old);
    mouseOverView = nullptr;
    CPoint local = toViewCoordinates(old, where);
    old->onMouseExited(local, buttons);
    // Iterating over a copy keeps the loop valid when an observer registers or unregisters during
    // its call.
    for (auto observer : std::vector<IMouseObserver *>(mouseObservers))
      observer->onMouseExited(old, this);
  }
  if (view) {
    // Set before onMouseEntered, so that if the handler removes the view, onViewRemoved can clear
    // the pointer and it stays cleared.
    mouseOverView = view;
    CPoint local = toViewCoordinates(view, where);
    view->onMouseEntered(local, buttons);
    for (auto observer : std::vector<IMouseObserver *>(mouseObservers))
      observer->onMouseEntered(view, this);
  }
}

void CFrame::platformDrawRect(CDrawContext *context, const CRect &rect) { drawRect(context, rect); }

CMouseEventResult CFrame::platformOnMouseDown(CPoint &where, const CButtonState &buttons)
{
  // A handler may close the frame; this reference delays its deletion until the function returns.
  SharedPointer<CFrame> keepFrame(this);
  lastMouse = where;
  lastButtons = buttons;
  mouseInside = true;

  for (auto observer : std::vector<IMouseObserver *>(mouseObservers)) {
    if (observer->onMouseDown(this, where, buttons) == kMouseEventHandled)
      return kMouseEventHandled;
  }

  if (mouseDownView) {
    // Another button during a drag goes to the view that has the mouse.
    SharedPointer<CView> view(mouseDownView);
    CPoint local = toViewCoordinates(view, where);
    return view->onMouseDown(local, buttons);
  }

  CView *found = findMouseView(where);
  setMouseOverView(found, where, buttons);
  if (!found) {
    setFocusView(nullptr);
    return kMouseEventNotHandled;
  }
  SharedPointer<CView> view(found);
  // Clicking a view that does not want focus takes the focus away from the view that had it.
  setFocusView(found->wantsFocus() ? found : nullptr);
  CPoint local = toViewCoordinates(found, where);
  const CMouseEventResult result = found->onMouseDown(local, buttons);
  // If the handler removed the view, onViewRemoved has already run, and capturing it now would
  // leave a pointer nobody clears.
  if (result == kMouseEventHandled && found->getFrame() == this) mouseDownView = found;
  return result;
}

CMouseEventResult CFrame::platformOnMouseMoved(CPoint &where, const CButtonState &buttons)
{
  SharedPointer<CFrame> keepFrame(this);
  lastMouse = where;
  lastButtons = buttons;
  mouseInside = true;

  for (auto observer : std::vector<IMouseObserver *>(mouseObservers)) {
    if (observer->onMouseMoved(this, where, buttons) == kMouseEventHandled)
      return kMouseEventHandled;
  }

  if (mouseDownView) {
    SharedPointer<CView> view(mouseDownView);
    CPoint local = toViewCoordinates(view, where);
    const CMouseEventResult result = view->onMouseMoved(local, buttons);
    // The handler may have ended or changed the capture itself, so it is released only if this
    // view still holds it.
    if (result == kMouseMoveEventHandledButDontNeedMoreEvents && mouseDownView == view.get())
      mouseDownView = nullptr;
    return result;
  }

  CView *found = findMouseView(where);
  setMouseOverView(found, where, buttons);
  if (!found) return kMouseEventNotHandled;
  SharedPointer<CView> view(found);
  CPoint local = toViewCoordinates(found, where);
  return found->onMouseMoved(local, buttons);
}

CMouseEventResult CFrame::platformOnMouseUp(CPoint &where, const CButtonState &buttons)
{
  SharedPointer<CFrame> keepFrame(this);
  lastMouse = where;
  // Drops the kButtonMask bits whichever button was released, and the capture below ends just the
  // same.
  lastButtons = buttons & ~CButtonState::kButtonMask;
  CMouseEventResult result = kMouseEventNotHandled;
  if (mouseDownView) {
    SharedPointer<CView> view(mouseDownView);
    // Released before onMouseUp, so a view removed by its own handler does not get onMouseCancel
    // as well.
    mouseDownView = nullptr;
    CPoint local = toViewCoordinates(view, where);
    result = view->onMouseUp(local, buttons);
  }
  // Hover was frozen during the drag; catch up with the pointer.
  if (mouseInside) setMouseOverView(findMouseView(where), where, lastButtons);
  return result;
}

CMouseEventResult CFrame::platformOnMouseExited(CPoint &where, const CButtonState &buttons)
{
  SharedPointer<CFrame> keepFrame(this);
  lastMouse = where;
  mouseInside = false;
  if (!mouseDownView) setMouseOverView(nullptr, where, buttons);
  return kMouseEventHandled;
}

// Does nothing without a capture, so repeated calls are harmless. Unlike the mouse handlers above,
// it takes no reference to the frame, because the destructor calls it too.
void CFrame::platformOnMouseCancel()
{
  if (!mouseDownView) return;
  SharedPointer<CView> view(mouseDownView);
  mouseDownView = nullptr;
  view->onMouseCancel();
}

bool CFrame::platformOnMouseWheel(const CPoint &where, const CMouseWheelAxis &axis,
                                  const float &distance, const CButtonState &buttons)
{
  SharedPointer<CFrame> keepFrame(this);
  lastMouse = where;
  // Looks under the pointer even during a drag, so the wheel can go to a view other than the
  // captured one. Hover and focus stay as they are.
  CView *found = findMouseView(where);
  if (!found) return false;
  SharedPointer<CView> view(found);
  CPoint local = toViewCoordinates(found, where);
  return found->onWheel(local, axis, distance, buttons);
}

bool CFrame::platformOnKeyDown(VstKeyCode &keyCode)
{
  SharedPointer<CFrame> keepFrame(this);
  if (focusView) {
    SharedPointer<CView> view(focusView);
    // A result of -1 means the view did not use the key; anything else stops here, so a focused
    // view can keep tab for itself.
    if (view->onKeyDown(keyCode) != -1) return true;
  }
  // Shift is the only modifier allowed and reverses the direction; tab with another modifier is
  // reported as unused. focusView is read again because the key handler may have changed it.
  if (keyCode.virt == VKEY_TAB && (keyCode.modifier & ~MODIFIER_SHIFT) == 0)
    return advanceNextFocusView(focusView, (keyCode.modifier & MODIFIER_SHIFT) != 0);
  return false;
}

bool CFrame::platformOnKeyUp(VstKeyCode &keyCode)
{
  SharedPointer<CFrame> keepFrame(this);
  if (!focusView) return false;
  SharedPointer<CView> view(focusView);
  return view->onKeyUp(keyCode) != -1;
}

} // namespace VSTGUI
