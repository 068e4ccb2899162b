/*
 * Keeps a control's value in step with its normalized forms, its dirty state and its listener.
 * Setting a value notifies nobody: a user's change is made between beginEdit and endEdit with a
 * call to valueChanged, as checkDefaultValue shows.
 */
#include "ccontrol.hpp"
#include "cframe.hpp"

#include <algorithm>

namespace VSTGUI {

CControl::CControl(const CRect &size, IControlListener *listener, int32_t tag, CBitmap *)
  : CView(size), listener(listener), tag(tag)
{
}

// The edit count is not copied, so a copy made during a gesture starts with none open. The
// listener is shared.
CControl::CControl(const CControl &other)
  : CView(other),
    listener(other.listener),
    tag(other.tag),
    value(other.value),
    oldValue(other.oldValue),
    defaultValue(other.defaultValue),
    vmin(other.vmin),
    vmax(other.vmax),
    preciseValue(other.preciseValue),
    preciseValueOf(other.preciseValueOf)
{
}

CControl::~CControl() = default;

void CControl::setValueNormalized(float val)
{
  val = std::clamp(val, 0.f, 1.f);
  setValue(getRange() * val + getMin());
}

float CControl::getValueNormalized() const
{
  const float range = getRange();
  // With min equal to max there is no scale, and the division would be by zero.
  if (range == 0.f) return 0.f;
  return (getValue() - getMin()) / range;
}

void CControl::setValueNormalizedPrecise(double val)
{
  val = std::clamp(val, 0.0, 1.0);
  setValueNormalized(float(val));
  preciseValue = val;
  // Read back after the set, so it holds what the control really stored, rounding included.
  preciseValueOf = value;
}

double CControl::getValueNormalizedPrecise() const
{
  // An exact comparison: once the value moves, the kept double no longer applies and the float is
  // used.
  return value == preciseValueOf ? preciseValue : double(getValueNormalized());
}

void CControl::bounceValue()
{
  if (value > getMax())
    value = getMax();
  else if (value < getMin())
    value = getMin();
}

void CControl::setTag(int32_t val)
{
  if (listener) listener->controlTagWillChange(this);
  tag = val;
  if (listener) listener->controlTagDidChange(this);
}

void CControl::beginEdit()
{
  // Of two nested calls only the first, taking the count from 0 to 1, goes further.
  if (++editing != 1) return;
  if (listener) listener->controlBeginEdit(this);
  if (CFrame *frame = getFrame()) frame->beginEdit(tag);
}

void CControl::endEdit()
{
  // An endEdit without a beginEdit is ignored, so the count never drops below zero.
  if (editing <= 0) return;
  if (--editing != 0) return;
  // The reverse of beginEdit: the frame hears of the end before the listener.
  if (CFrame *frame = getFrame()) frame->endEdit(tag);
  if (listener) listener->controlEndEdit(this);
}

void CControl::valueChanged()
{
  if (listener) listener->valueChanged(this);
}

bool CControl::checkDefaultValue(CButtonState buttons)
{
  if (buttons.getModifierState() != kDefaultValueModifier) return false;
  if (getDefaultValue() != getValue()) {
    beginEdit();
    setValue(getDefaultValue());
    valueChanged();
    endEdit();
    setDirty();
  }
  return true;
}

void CControl::setDirty(bool dirty)
{
  CView::setDirty(dirty);
  if (dirty) {
    // Any old value different from the current one makes isDirty true.
    oldValue = value != -1.f ? -1.f : 0.f;
  } else {
    oldValue = value;
  }
}

// A plain setValue leaves oldValue alone, so a changed value alone makes the control dirty.
bool CControl::isDirty() const { return oldValue != value || CView::isDirty(); }

} // namespace VSTGUI
