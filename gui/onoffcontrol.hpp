// What the toggle button and the check box share: a label, hover tracking, and
// a left click that flips the value between 0 and 1 inside a begin/end pair,
// so that the host records it as one gesture. Each draws itself.
#pragma once

#include "hover.hpp"
#include "palette.hpp"

#include "vstgui/ccontrol.hpp"
#include "vstgui/cfont.hpp"

#include <string>

namespace VSTGUI {

class OnOffControl : public Hovered<CControl> {
public:
  OnOffControl(const CRect &size, IControlListener *listener, int32_t tag, std::string label,
               CFontRef font, const Steinberg::Vst::Palette &palette);

  CMouseEventResult onMouseDown(CPoint &where, const CButtonState &buttons) override;
  CMouseEventResult onMouseCancel() override;

  std::string label;

protected:
  SharedPointer<CFontDesc> font;
  const Steinberg::Vst::Palette &palette;
};

} // namespace VSTGUI
