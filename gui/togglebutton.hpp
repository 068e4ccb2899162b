// The on/off button the editor places; all of its behaviour is the button
// base's.
#pragma once

#include "buttonbase.hpp"

namespace VSTGUI {

template<int32_t Style = 0> class ToggleButton : public ButtonBase<Style> {
public:
  using ButtonBase<Style>::ButtonBase;

  CView *newCopy() const override { return new ToggleButton(*this); }
};

} // namespace VSTGUI
