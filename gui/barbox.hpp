// The bar-graph array editor: a run of consecutive parameters shown as bars,
// edited by drawing with the mouse, by one-key operations (barkeys.hpp) and
// per-bar locks, with a four-state undo ring. The scale gives the readout of
// the bar under the pointer in the parameter's own units.
#pragma once

#include "barkeys.hpp"

#include "arraycontrol.hpp"
#include "hover.hpp"
#include "palette.hpp"

#include "vstgui/cdrawcontext.hpp"
#include "vstgui/cfont.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace VSTGUI {

template<typename Scale> class BarBox : public Hovered<ArrayControl> {
public:
  BarBox(IParameterEditor *editor, const CRect &size, std::vector<Steinberg::Vst::ParamID> id,
         const Scale &scale, std::vector<double> value, std::vector<double> defaultValue,
         const Steinberg::Vst::Palette &palette);

  void draw(CDrawContext *context) override;
  CMouseEventResult onMouseDown(CPoint &where, const CButtonState &buttons) override;
  CMouseEventResult onMouseUp(CPoint &where, const CButtonState &buttons) override;
  CMouseEventResult onMouseMoved(CPoint &where, const CButtonState &buttons) override;
  CMouseEventResult onMouseCancel() override;
  bool onWheel(const CPoint &where, const CMouseWheelAxis &axis, const float &distance,
               const CButtonState &buttons) override;
  int32_t onKeyDown(VstKeyCode &key) override;
  CView *newCopy() const override { return new BarBox(*this); }

  SharedPointer<CFontDesc> indexFont; // bar numbers, lock marks, "Locked"
  SharedPointer<CFontDesc> nameFont;  // name and value readout
  double borderWidth = 1.0;
  CPoint mousePosition{-1, -1}; // relative to the control's top-left corner
  CPoint anchorPoint{-1, -1};   // press point, or the previous point of a left drag
  bool anchorState = false;     // the lock state a lock-range drag spreads
  double sliderWidth;
  double barGap;
  std::string name;
  std::string infoText;
  std::vector<std::string> barIndex;
  UndoRing undoValue; // four states, oldest first
  BarLocks barState;
  BarValues activeValue; // scratch of the key operations, one entry per bar reserved
  BarValues lockedValue;
  const Steinberg::Vst::Palette &palette;
  const Scale &scale;
  float sliderZero = 0.0f;
  bool liveUpdateLineEdit = true;
  double scrollSensitivity = 0.01;
  double altScrollSensitivity = 0.001;

protected:
  // The bar at horizontal position x, or -1 for none.
  int64_t barAt(double x) const;
  bool isLocked(size_t i) const { return barState[i] != 0; }
  // The value a vertical position stands for.
  double valueAtHeight(double y) const { return std::clamp(1.0 - y / getHeight(), 0.0, 1.0); }
  void setValueAt(int64_t i, double v);
  void pushUndo() { VSTGUI::pushUndo(undoValue, value); }
  void setValueFromPosition(const CPoint &p, const CButtonState &buttons);
  void lineEdit(CPoint p0, CPoint p1, const CButtonState &buttons);
  void resetRange(int64_t i0, int64_t i1);
  void lineThroughRange(const CPoint &p0, const CPoint &p1, int64_t i0, int64_t i1);
  void setLockRange(double x0, double x1);
  CMouseEventResult openContextMenu(const CPoint &where);
  // The filled part of bar i, between the zero level and its value.
  CRect barRect(size_t i, double h) const;
  void drawReadout(CDrawContext *context, double w, double h);
  // Draws text again where it lies on a locked bar, in foregroundLocked, so
  // that it stays readable on the bar's fill.
  template<typename DrawText>
  void redrawOnLockedBars(CDrawContext *context, double h, DrawText drawText);

private:
  // A left or middle press is being dragged; mouse up or cancel ends it.
  bool dragging = false;
};

// ---------------------------------------------------------------------------

template<typename Scale>
BarBox<Scale>::BarBox(IParameterEditor *editor, const CRect &size,
                      std::vector<Steinberg::Vst::ParamID> id, const Scale &scale,
                      std::vector<double> value, std::vector<double> defaultValue,
                      const Steinberg::Vst::Palette &palette)
  : Hovered<ArrayControl>(editor, size, std::move(id), std::move(value), std::move(defaultValue)),
    indexFont(makeOwned<CFontDesc>("Arial", 10, kBoldFace)),
    nameFont(makeOwned<CFontDesc>("Arial", 24, kNormalFace)),
    palette(palette),
    scale(scale)
{
  const size_t n = this->value.size();
  for (double &v : this->value) v = std::clamp(v, 0.0, 1.0);
  sliderWidth = n > 0 ? size.getWidth() / double(n) : size.getWidth();
  barGap = sliderWidth > 4 ? 2.0 : 1.0;
  for (size_t i = 0; i < n; ++i) barIndex.push_back(std::to_string(i));
  // The ring starts at the values the control opens with, so an early undo
  // cannot replace a loaded patch with the defaults.
  undoValue.assign(4, this->value);
  barState.assign(n, 0);
  activeValue.reserve(n);
  lockedValue.reserve(n);
  setWantsFocus(true);
}

template<typename Scale> int64_t BarBox<Scale>::barAt(double x) const
{
  const double bar = x / sliderWidth;
  if (!(bar > -1.0) || bar >= double(value.size())) return -1; // truncation gives 0 above -1
  return int64_t(bar);
}

template<typename Scale> void BarBox<Scale>::setValueAt(int64_t i, double v)
{
  if (i < 0 || size_t(i) >= value.size()) return;
  value[size_t(i)] = std::clamp(v, 0.0, 1.0);
}

template<typename Scale>
void BarBox<Scale>::setValueFromPosition(const CPoint &p, const CButtonState &buttons)
{
  const int64_t i = barAt(p.x);
  if (i < 0 || isLocked(size_t(i))) return;

  const bool reset = (buttons & kControl) && !(buttons & kShift);
  setValueAt(i, reset ? defaultValue[size_t(i)] : valueAtHeight(p.y));
  updateValueAt(size_t(i));
  invalid();
}

template<typename Scale>
void BarBox<Scale>::lineEdit(CPoint p0, CPoint p1, const CButtonState &buttons)
{
  if (p0.x > p1.x) std::swap(p0, p1);
  const int64_t i0 = barAt(p0.x);
  const int64_t i1 = barAt(p1.x);
  if (i0 < 0 || i1 < 0) return;

  const bool reset = bool(buttons & kControl);
  if (i0 == i1) {
    if (isLocked(size_t(i0))) return;
    // The height of the anchor: the previous point of a left drag, the press
    // point of a middle drag.
    setValueAt(i0, reset ? defaultValue[size_t(i0)] : valueAtHeight(anchorPoint.y));
    updateValueAt(size_t(i0));
    invalid();
  } else if (reset) {
    if (isLocked(size_t(i0))) return;
    resetRange(i0, i1);
  } else {
    lineThroughRange(p0, p1, i0, i1);
  }
}

template<typename Scale> void BarBox<Scale>::resetRange(int64_t i0, int64_t i1)
{
  for (int64_t i = i0; i <= i1; ++i)
    if (!isLocked(size_t(i))) setValueAt(i, defaultValue[size_t(i)]);
  if (liveUpdateLineEdit) updateValue();
}

// The end bars take the two pointer heights; the bars between follow a
// straight line from the left edge of the first inner bar to the left edge of
// the right end bar, sampled at each bar's centre. Locked bars are skipped,
// however fast the pointer moved over them.
template<typename Scale>
void BarBox<Scale>::lineThroughRange(const CPoint &p0, const CPoint &p1, int64_t i0, int64_t i1)
{
  constexpr float sameEdge = 0.00001f;

  if (!isLocked(size_t(i0))) setValueAt(i0, valueAtHeight(float(p0.y)));
  if (!isLocked(size_t(i1))) setValueAt(i1, valueAtHeight(float(p1.y)));

  const int64_t u = i0 + 1;
  float xa = float(double(u) * sliderWidth);
  float xb = float(double(i1) * sliderWidth);
  if (std::abs(xb - xa) < sameEdge) {
    xa = float(p0.x);
    xb = float(p1.x);
  }
  const float slope = float((p1.y - p0.y) / (xb - xa));
  const float step = float(slope * sliderWidth);
  float y = float((double(u) * sliderWidth - xa) * slope + p0.y);
  for (int64_t i = u; i < i1; ++i) {
    if (!isLocked(size_t(i))) setValueAt(i, valueAtHeight(step * 0.5 + y));
    y += step;
  }

  if (liveUpdateLineEdit) updateValue();
  invalid();
}

template<typename Scale> void BarBox<Scale>::setLockRange(double x0, double x1)
{
  const int64_t last = int64_t(value.size()) - 1;
  int64_t a = int64_t(std::min(x0, x1) / sliderWidth); // left of the control gives < 0
  int64_t b = int64_t(std::max(x0, x1) / sliderWidth);
  if ((a < 0 && b < 0) || (a > last && b > last)) return;

  a = std::clamp<int64_t>(a, 0, last);
  b = std::clamp<int64_t>(b, 0, last);
  for (int64_t i = a; i <= b; ++i) barState[size_t(i)] = anchorState ? 1 : 0;
  invalid();
}

template<typename Scale> CMouseEventResult BarBox<Scale>::openContextMenu(const CPoint &where)
{
  if (editor == nullptr) return kMouseEventNotHandled;

  mousePosition = where - getViewSize().getTopLeft();
  const int64_t i = barAt(mousePosition.x);
  if (i < 0) return kMouseEventNotHandled;

  CPoint inFrame = where;
  localToFrame(inFrame);
  if (!editor->popupContextMenu(id[size_t(i)], inFrame)) return kMouseEventNotHandled;
  // The host's menu may swallow the release; the frame must not keep
  // sending the mouse here.
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

template<typename Scale>
CMouseEventResult BarBox<Scale>::onMouseDown(CPoint &where, const CButtonState &buttons)
{
  if (buttons.getButtonState() == kRButton) return openContextMenu(where);

  mousePosition = anchorPoint = where - getViewSize().getTopLeft();
  dragging = true;

  const bool shiftAndControl = (buttons & kShift) && (buttons & kControl);
  if (buttons.getButtonState() == kMButton && shiftAndControl) {
    const int64_t i = barAt(mousePosition.x);
    anchorState = false;
    if (i >= 0) {
      BarOps::toggleLock(barState, size_t(i));
      anchorState = isLocked(size_t(i));
    }
    invalid();
    return kMouseEventHandled;
  }

  setValueFromPosition(mousePosition, buttons);
  return kMouseEventHandled;
}

template<typename Scale>
CMouseEventResult BarBox<Scale>::onMouseMoved(CPoint &where, const CButtonState &buttons)
{
  mousePosition = where - getViewSize().getTopLeft();
  invalid();

  const bool shift = bool(buttons & kShift);
  const bool control = bool(buttons & kControl);
  if (buttons.getButtonState() == kLButton) {
    if (shift && control)
      setValueFromPosition(mousePosition, buttons); // only the bar under the pointer
    else
      lineEdit(anchorPoint, mousePosition, buttons);
    anchorPoint = mousePosition;
    return kMouseEventHandled;
  }
  if (buttons.getButtonState() == kMButton) {
    if (!shift) {
      lineEdit(anchorPoint, mousePosition, buttons);
    } else if (!control) {
      const double y = std::clamp(mousePosition.y, 0.0, getHeight());
      setValueFromPosition(CPoint(anchorPoint.x, y), 0);
    } else {
      setLockRange(anchorPoint.x, mousePosition.x);
    }
    return kMouseEventHandled;
  }
  return kMouseEventNotHandled;
}

template<typename Scale> CMouseEventResult BarBox<Scale>::onMouseUp(CPoint &, const CButtonState &)
{
  dragging = false;
  updateValue();
  pushUndo();
  return kMouseEventHandled;
}

template<typename Scale> CMouseEventResult BarBox<Scale>::onMouseCancel()
{
  // A redraw during the drag clears the dirty mark, so the drag itself
  // decides whether there is an edit to finish.
  if (dragging || isDirty()) {
    dragging = false;
    updateValue();
    pushUndo();
    invalid();
  }
  return kMouseEventHandled;
}

template<typename Scale> bool BarBox<Scale>::onWheel(const CPoint &, const CMouseWheelAxis &axis,
                                                     const float &distance,
                                                     const CButtonState &buttons)
{
  if (getEditing() >= 1 || axis == kMouseWheelAxisX || distance == 0) return false;
  const int64_t i = barAt(mousePosition.x);
  if (i < 0) return false;
  if (isLocked(size_t(i))) return true;

  const double sensitivity = (buttons & kShift) ? altScrollSensitivity : scrollSensitivity;
  setValueAt(i, value[size_t(i)] + distance * sensitivity);
  updateValueAt(size_t(i));
  invalid();
  return true;
}

template<typename Scale> int32_t BarBox<Scale>::onKeyDown(VstKeyCode &key)
{
  // Keys away from the control go back to the host (its transport keys).
  if (!isMouseEntered || value.empty()) return -1;

  // During a drag the pointer may be outside the bars; the key then works
  // from the nearest bar.
  const double x = std::max(0.0, mousePosition.x);
  const size_t pos = std::min(size_t(x / sliderWidth), value.size() - 1);

  BarArrays bars{value,       defaultValue, barState,          activeValue,
                 lockedValue, undoValue,    double(sliderZero)};
  const bool shift = (key.modifier & MODIFIER_SHIFT) != 0;
  switch (applyBarKey(bars, key.character, shift, pos)) {
  case BarKeyResult::notHandled: return -1;
  case BarKeyResult::restored:
    updateValue();
    invalid();
    return 1;
  case BarKeyResult::edited:
    invalid();
    updateValue();
    pushUndo();
    return 1;
  }
  return -1;
}

template<typename Scale> void BarBox<Scale>::draw(CDrawContext *context)
{
  constexpr double minWidthForNumbers = 12;

  CDrawContext::Transform toControl(*context, getViewSize().getTopLeft());
  const double w = getWidth();
  const double h = getHeight();

  context->setDrawMode(kAntiAliasing);
  context->setFillColor(palette.boxBackground);
  context->drawRect(CRect(0, 0, w, h), kDrawFilled);

  for (size_t i = 0; i < value.size(); ++i) {
    context->setFillColor(isLocked(i) ? palette.foregroundInactive : palette.highlightMain);
    context->drawRect(barRect(i, h), kDrawFilled);
  }

  if (sliderWidth >= minWidthForNumbers) {
    const auto drawNumbers = [&](size_t i) {
      const double x = double(i) * sliderWidth;
      const double right = x + sliderWidth - barGap;
      context->drawString(barIndex[i], CRect(x, h - 16, right, h - 4));
      if (isLocked(i)) context->drawString("L", CRect(x, 0, right, 16));
    };
    context->setFont(indexFont);
    context->setFontColor(palette.foreground);
    for (size_t i = 0; i < value.size(); ++i) drawNumbers(i);
    redrawOnLockedBars(context, h, drawNumbers);
  }

  context->setLineWidth(borderWidth);
  context->setFrameColor(palette.border);
  context->drawRect(CRect(0, 0, w, h), kDrawStroked);

  drawReadout(context, w, h);

  const double zeroLine = h - double(sliderZero) * h;
  context->setFrameColor(palette.overlay);
  context->setLineWidth(1);
  context->drawLine(CPoint(0, zeroLine), CPoint(w, zeroLine));

  setDirty(false);
}

template<typename Scale> CRect BarBox<Scale>::barRect(size_t i, double h) const
{
  const float zeroY = (1.0f - sliderZero) * float(h);
  const double x = double(i) * sliderWidth;
  const double valueY = h - h * value[i];
  return CRect(x, std::min<double>(zeroY, valueY), x + sliderWidth - barGap,
               std::max<double>(zeroY, valueY));
}

template<typename Scale> template<typename DrawText>
void BarBox<Scale>::redrawOnLockedBars(CDrawContext *context, double h, DrawText drawText)
{
  const CRect clip = context->getClipRect();
  context->saveGlobalState();
  context->setFontColor(palette.foregroundLocked);
  for (size_t i = 0; i < value.size(); ++i) {
    if (!isLocked(i)) continue;
    CRect onBar = barRect(i, h);
    if (onBar.bound(clip).isEmpty()) continue;
    context->setClipRect(onBar);
    drawText(i);
  }
  context->restoreGlobalState();
}

// Over the control: the highlighted bar, "#i: value" in the parameter's own
// units and "Locked"; elsewhere the name.
template<typename Scale> void BarBox<Scale>::drawReadout(CDrawContext *context, double w, double h)
{
  context->setFontColor(palette.overlay);
  if (!isMouseEntered) {
    context->setFont(nameFont);
    context->drawString(name, CRect(0, 0, w, h));
    redrawOnLockedBars(context, h, [&](size_t) { context->drawString(name, CRect(0, 0, w, h)); });
    return;
  }

  const int64_t i = int64_t(double(value.size()) * mousePosition.x / w);
  if (i < 0 || size_t(i) >= value.size()) return;

  context->setFillColor(palette.overlayHighlight);
  context->drawRect(CRect(double(i) * sliderWidth, 0, double(i + 1) * sliderWidth, h), kDrawFilled);

  char readout[64];
  std::snprintf(readout, sizeof(readout), "#%lld: %f", static_cast<long long>(i),
                double(scale.map(value[size_t(i)])));
  infoText = readout;
  const bool locked = isLocked(size_t(i));
  const auto drawTexts = [&](size_t) {
    context->setFont(nameFont);
    context->drawString(infoText, CRect(0, 0, w, h));
    if (locked) {
      context->setFont(indexFont);
      context->drawString("Locked", CRect(0, 20, w, 40));
    }
  };
  drawTexts(0);
  redrawOnLockedBars(context, h, drawTexts);
}

} // namespace VSTGUI
