// The click of the on/off controls: the value flips between 0 and 1 inside a
// begin/end pair, so that the host records it as one gesture.
#pragma once

#include "vstgui/ccontrol.hpp"

namespace VSTGUI {

inline void flipAsOneGesture(CControl &control)
{
  control.beginEdit();
  control.setValue(control.getValue() != 0 ? 0.f : 1.f);
  control.valueChanged();
  control.endEdit();
  control.invalid();
}

} // namespace VSTGUI
