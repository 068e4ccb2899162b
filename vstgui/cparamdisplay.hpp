// A control that shows its value as text in a box: font, colours, frame.
#pragma once

#include "ccolor.hpp"
#include "ccontrol.hpp"
#include "cdrawcontext.hpp"
#include "cfont.hpp"

namespace VSTGUI {

class CParamDisplay : public CControl {
public:
  // Style bits.
  enum : int32_t {
    kNoTextStyle = 1 << 5,
    kNoDrawStyle = 1 << 6,
    kNoFrame = 1 << 8,
  };

  CParamDisplay(const CRect &size, CBitmap *background = nullptr, int32_t style = 0);
  CParamDisplay(const CParamDisplay &other);
  ~CParamDisplay() override;

  // Setters redraw the control when the setting changes.
  virtual void setFont(CFontRef font);
  CFontRef getFont() const { return font; }
  virtual void setFontColor(CColor color);
  CColor getFontColor() const { return fontColor; }
  virtual void setBackColor(CColor color);
  CColor getBackColor() const { return backColor; }
  virtual void setFrameColor(CColor color);
  CColor getFrameColor() const { return frameColor; }
  virtual void setFrameWidth(CCoord width);
  CCoord getFrameWidth() const { return frameWidth; }
  virtual void setHoriAlign(CHoriTxtAlign align);
  CHoriTxtAlign getHoriAlign() const { return horiTxtAlign; }
  virtual void setTextInset(const CPoint &inset);
  CPoint getTextInset() const { return textInset; }
  virtual void setStyle(int32_t style);
  int32_t getStyle() const { return style; }

  void draw(CDrawContext *context) override;

protected:
  // The text shown; the value with two decimals here.
  virtual UTF8String getDisplayText() const;
  void drawBack(CDrawContext *context);
  void drawPlatformText(CDrawContext *context, const UTF8String &text);

  SharedPointer<CFontDesc> font;
  CColor fontColor = kWhiteCColor;
  CColor backColor = kBlackCColor;
  CColor frameColor = kBlackCColor;
  CCoord frameWidth = 1;
  CHoriTxtAlign horiTxtAlign = kCenterText;
  CPoint textInset{0, 0};
  int32_t style;
};

} // namespace VSTGUI
