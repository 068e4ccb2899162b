// What the rotary and the numeric knob share: vertical drag with a fine mode
// on Shift, Control+click reset to the default, wheel steps and hover.
#pragma once

#include "hover.hpp"
#include "palette.hpp"

#include "vstgui/ccontrol.hpp"
#include "vstgui/clinestyle.hpp"

namespace VSTGUI {

class KnobBase : public Hovered<CControl> {
public:
  KnobBase(const CRect &size, IControlListener *listener, int32_t tag,
           const Steinberg::Vst::Palette &palette);

  CMouseEventResult onMouseDown(CPoint &where, const CButtonState &buttons) override;
  CMouseEventResult onMouseUp(CPoint &where, const CButtonState &buttons) override;
  CMouseEventResult onMouseMoved(CPoint &where, const CButtonState &buttons) override;
  CMouseEventResult onMouseCancel() override;
  bool onWheel(const CPoint &where, const CMouseWheelAxis &axis, const float &distance,
               const CButtonState &buttons) override;

  double sensitivity = 0.004;     // normalized change per pixel of drag
  double lowSensitivity = 0.0008; // the same with Shift
  CLineStyle lineStyle{CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound};
  double halfArcWidth = 4.0;      // also the radius of the pointer's dot
  double gapHalfAngle = 30.0;     // degrees, half the open sector at the bottom
  double defaultTickLength = 0.5; // where the default tick starts, in arc radii

protected:
  // Clamps the new value and tells the listener when it differs from the
  // value before: a step that returns to the value last drawn is still an
  // edit the host must see.
  void changeValue(float newValue);

  CPoint anchorPoint;
  bool isMouseDown = false;
  const Steinberg::Vst::Palette &palette;
};

} // namespace VSTGUI
