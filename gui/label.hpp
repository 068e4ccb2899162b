// A line of static text: a caption or a row name. It ignores the mouse, so a
// caption that overlaps a control leaves the control its clicks.
#pragma once

#include "palette.hpp"

#include "vstgui/ccontrol.hpp"
#include "vstgui/cdrawcontext.hpp"
#include "vstgui/cfont.hpp"

#include <string>

namespace VSTGUI {

class Label : public CControl {
public:
  Label(const CRect &size, IControlListener *listener, std::string text, CFontRef font,
        const Steinberg::Vst::Palette &palette, CHoriTxtAlign align);

  void draw(CDrawContext *context) override;
  CView *newCopy() const override { return new Label(*this); }

  std::string text;

protected:
  SharedPointer<CFontDesc> font;
  const Steinberg::Vst::Palette &palette;
  CHoriTxtAlign align;
};

} // namespace VSTGUI
