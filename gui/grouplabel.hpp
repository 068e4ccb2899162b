// A section heading: centred bold text with a horizontal rule on each side.
// Like a label it ignores the mouse.
#pragma once

#include "palette.hpp"

#include "vstgui/ccontrol.hpp"
#include "vstgui/cdrawcontext.hpp"
#include "vstgui/cfont.hpp"

#include <string>

namespace VSTGUI {

class GroupLabel : public CControl {
public:
  GroupLabel(const CRect &size, IControlListener *listener, std::string text, CFontRef font,
             const Steinberg::Vst::Palette &palette);

  void draw(CDrawContext *context) override;
  CView *newCopy() const override { return new GroupLabel(*this); }

  std::string text;
  double lineWidth = 2.0;
  double margin = 10.0; // gap between the text and each rule

protected:
  SharedPointer<CFontDesc> font;
  const Steinberg::Vst::Palette &palette;
};

} // namespace VSTGUI
