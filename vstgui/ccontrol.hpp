// A view with a value: tag, listener, range, default and old value, edit
// gestures counted so that only the outermost begin/end pair reaches the
// editor through the frame.
#pragma once

#include "cview.hpp"
#include <limits>

namespace VSTGUI {

class CControl;

// Bitmaps are not drawn by this toolkit; the type exists for constructor
// shapes that take one, and callers pass nullptr.
class CBitmap;

class IControlListener {
public:
  virtual ~IControlListener() = default;
  virtual void valueChanged(CControl *control) = 0;
  virtual int32_t controlModifierClicked(CControl * /*control*/, CButtonState /*buttons*/)
  {
    return 0;
  }
  virtual void controlBeginEdit(CControl * /*control*/) {}
  virtual void controlEndEdit(CControl * /*control*/) {}
  virtual void controlTagWillChange(CControl * /*control*/) {}
  virtual void controlTagDidChange(CControl * /*control*/) {}
};

class CControl : public CView {
public:
  CControl(const CRect &size, IControlListener *listener = nullptr, int32_t tag = 0,
           CBitmap *background = nullptr);
  CControl(const CControl &other);
  ~CControl() override;

  // Value in [min, max]; setValue stores as given (bounceValue clamps).
  virtual void setValue(float val) { value = val; }
  virtual float getValue() const { return value; }
  // Normalized value: 0 at min, 1 at max. setValueNormalized clamps to [0, 1]
  // and does not notify the listener.
  virtual void setValueNormalized(float val);
  virtual float getValueNormalized() const;
  // The host's normalized value in full: a float holds 24 bits, so an
  // integer parameter with more steps (a 24-bit seed) would read as its
  // neighbour. The double is kept until the control's own value moves.
  void setValueNormalizedPrecise(double val);
  double getValueNormalizedPrecise() const;
  virtual void setMin(float val) { vmin = val; }
  virtual float getMin() const { return vmin; }
  virtual void setMax(float val) { vmax = val; }
  virtual float getMax() const { return vmax; }
  float getRange() const { return getMax() - getMin(); }
  virtual void setOldValue(float val) { oldValue = val; }
  virtual float getOldValue() const { return oldValue; }
  virtual void setDefaultValue(float val) { defaultValue = val; }
  virtual float getDefaultValue() const { return defaultValue; }
  // Clamps the value into [min, max].
  virtual void bounceValue();

  virtual void setTag(int32_t val);
  virtual int32_t getTag() const { return tag; }
  virtual void setListener(IControlListener *l) { listener = l; }
  IControlListener *getListener() const { return listener; }

  // Edit gestures nest; the first beginEdit and the matching last endEdit
  // reach the listener and, through the frame, the editor.
  virtual void beginEdit();
  virtual void endEdit();
  bool isEditing() const { return editing > 0; }
  int32_t getEditing() const { return editing; }

  // Notifies the listener of a user's change.
  virtual void valueChanged();

  // A click whose modifiers are exactly kDefaultValueModifier resets to the
  // default value: when the default differs, beginEdit, set, valueChanged,
  // endEdit and mark dirty. True whenever the modifiers match, whether or not
  // the value changed.
  virtual bool checkDefaultValue(CButtonState buttons);
  static constexpr int32_t kDefaultValueModifier = kControl;

  // Dirty while the value differs from the value at the last redraw.
  // setDirty(false) records the value as the old value; setDirty(true) makes
  // the control dirty whatever its value.
  void setDirty(bool dirty = true) override;
  bool isDirty() const override;

  CView *newCopy() const override { return nullptr; }

protected:
  IControlListener *listener;
  int32_t tag;
  float value = 0.f;
  float oldValue = 1.f;
  float defaultValue = 0.5f;
  float vmin = 0.f;
  float vmax = 1.f;
  int32_t editing = 0;
  double preciseValue = 0.0;
  float preciseValueOf =
    std::numeric_limits<float>::quiet_NaN(); // the value preciseValue was set with; NaN: none
};

} // namespace VSTGUI
