// Hover tracking for a control that draws itself lit while the pointer is
// over it: entering and leaving set isMouseEntered and ask for a redraw.
#pragma once

#include "vstgui/ccontrol.hpp"

namespace VSTGUI {

// Over any control class, keeping its constructors.
template<typename Control> class Hovered : public Control {
public:
  using Control::Control;

  CMouseEventResult onMouseEntered(CPoint &, const CButtonState &) override
  {
    setHover(true);
    return kMouseEventHandled;
  }

  CMouseEventResult onMouseExited(CPoint &, const CButtonState &) override
  {
    setHover(false);
    return kMouseEventHandled;
  }

protected:
  void setHover(bool entered)
  {
    isMouseEntered = entered;
    this->invalid();
  }

  bool isMouseEntered = false;
};

} // namespace VSTGUI
