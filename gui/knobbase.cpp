// Drag steps are computed in double and rounded to float before they are
// added, so that a step depends only on the pointer's travel.
#include "knobbase.hpp"

namespace VSTGUI {

KnobBase::KnobBase(const CRect &size, IControlListener *listener, int32_t tag,
                   const Steinberg::Vst::Palette &palette)
  : Hovered(size, listener, tag), palette(palette)
{
}

void KnobBase::changeValue(float newValue)
{
  const float before = value;
  value = newValue;
  bounceValue();
  if (value != before) valueChanged();
  if (isDirty()) invalid();
}

CMouseEventResult KnobBase::onMouseDown(CPoint &where, const CButtonState &buttons)
{
  if (buttons.getButtonState() != kLButton) return kMouseEventNotHandled;

  beginEdit();
  if (checkDefaultValue(buttons)) {
    endEdit();
    invalid();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  isMouseDown = true;
  anchorPoint = where;
  return kMouseEventHandled;
}

CMouseEventResult KnobBase::onMouseMoved(CPoint &where, const CButtonState &buttons)
{
  if (!isMouseDown) return kMouseEventNotHandled;

  const double perPixel = (buttons.getModifierState() & kShift) ? lowSensitivity : sensitivity;
  changeValue(value + float((anchorPoint.y - where.y) * perPixel));
  anchorPoint = where;
  return kMouseEventHandled;
}

CMouseEventResult KnobBase::onMouseUp(CPoint &, const CButtonState &)
{
  if (isMouseDown) endEdit();
  isMouseDown = false;
  return kMouseEventHandled;
}

CMouseEventResult KnobBase::onMouseCancel()
{
  if (isMouseDown) {
    if (isDirty()) {
      valueChanged();
      invalid();
    }
    endEdit();
  }
  isMouseDown = false;
  isMouseEntered = false;
  return kMouseEventHandled;
}

// A notch is a gesture of its own; one during a drag is refused rather than
// mixed into the drag's gesture. Shift makes no difference.
bool KnobBase::onWheel(const CPoint &, const CMouseWheelAxis &axis, const float &distance,
                       const CButtonState &)
{
  constexpr float stepPerNotch = 0.5f;

  if (isEditing() || axis != kMouseWheelAxisY || distance == 0.f) return false;
  beginEdit();
  value += float(sensitivity) * distance * stepPerNotch;
  bounceValue();
  valueChanged();
  endEdit();
  invalid();
  return true;
}

} // namespace VSTGUI
