// The rotary knob: an arc open at the bottom, a tick at the default value and
// a pointer with a dot at the current value.
#pragma once

#include "knobbase.hpp"

namespace VSTGUI {

// Style 0 is the only style.
template<int32_t Style = 0> class Knob : public KnobBase {
public:
  using KnobBase::KnobBase;

  void draw(CDrawContext *context) override;
  CView *newCopy() const override { return new Knob(*this); }

private:
  // Point at distance `radius` from the centre towards normalized position p.
  CPoint pointAt(double p, double radius) const;
};

extern template class Knob<0>;

} // namespace VSTGUI
