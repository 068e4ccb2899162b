// A labelled box that fills with the button highlight while on. A left click
// toggles it as one gesture of its own.
#pragma once

#include "onoffcontrol.hpp"

#include "vstgui/cdrawcontext.hpp"

namespace VSTGUI {

// Style 0 is the only style.
template<int32_t Style = 0> class ButtonBase : public OnOffControl {
public:
  ButtonBase(const CRect &size, IControlListener *listener, int32_t tag, std::string label,
             CFontRef font, const Steinberg::Vst::Palette &palette);

  void draw(CDrawContext *context) override;
  CView *newCopy() const override { return new ButtonBase(*this); }

  double borderWidth = 1.0; // doubled while hovered
};

extern template class ButtonBase<0>;

} // namespace VSTGUI
