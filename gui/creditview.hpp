// The credits panel: name and version, a credit line and two columns of
// mouse and key bindings. Hidden until the title is clicked; a left click
// hides it again.
#pragma once

#include "hover.hpp"
#include "palette.hpp"

#include "vstgui/ccontrol.hpp"
#include "vstgui/cdrawcontext.hpp"
#include "vstgui/cfont.hpp"

#include <string_view>

namespace Steinberg {
namespace Vst {

class CreditView : public VSTGUI::Hovered<VSTGUI::CControl> {
public:
  CreditView(const VSTGUI::CRect &size, VSTGUI::IControlListener *listener, const Palette &palette);

  void draw(VSTGUI::CDrawContext *context) override;
  VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint &where,
                                        const VSTGUI::CButtonState &buttons) override;
  VSTGUI::CView *newCopy() const override { return new CreditView(*this); }

  // The two help blocks: lines split by line feeds, cells by "|".
  static const std::string_view helpLeft;
  static const std::string_view helpRight;
  static const std::string_view creditLine;

  double fontSize = 12.0;
  double titleFontSize = 18.0;

protected:
  // Cell j of line k at (left + 180 j, top + 20 k); empty cells are skipped.
  void drawTextBlock(VSTGUI::CDrawContext *context, std::string_view block, VSTGUI::CCoord left,
                     VSTGUI::CCoord top);

  VSTGUI::SharedPointer<VSTGUI::CFontDesc> titleFont;
  VSTGUI::SharedPointer<VSTGUI::CFontDesc> font;
  const Palette &palette;
};

} // namespace Vst
} // namespace Steinberg
