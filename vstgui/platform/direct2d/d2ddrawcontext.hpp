// The draw context on a Direct2D render target (a window's or a WIC
// bitmap's), with text laid out by DirectWrite in the family asked for or,
// where it is not installed, a sans-serif family that is.
#pragma once

#include "../../cdrawcontext.hpp"

#include <d2d1.h>
#include <dwrite.h>

#include <map>
#include <string>

namespace VSTGUI {

class D2DDrawContext : public CDrawContext {
public:
  // Begins drawing on `target` (referenced while the context lives), which
  // covers `area` of the device, in device pixels (a window's target may be
  // bound to a part of it), at `scaleFactor` pixels per unit. The target's
  // own resolution must be 96 dots per inch, so that its units are device
  // pixels.
  D2DDrawContext(ID2D1RenderTarget *target, const CRect &area, double scaleFactor = 1);
  // Ends drawing, if endDraw has not.
  ~D2DDrawContext() override;

  // Ends drawing and returns the target's verdict (D2DERR_RECREATE_TARGET
  // when a window's target must be made anew). Nothing is drawn after it.
  HRESULT endDraw();

  void drawLine(const CPoint &start, const CPoint &end) override;
  void drawPolygon(const PointList &points, CDrawStyle style = kDrawStroked) override;
  void drawRect(const CRect &rect, CDrawStyle style = kDrawStroked) override;
  void drawArc(const CRect &rect, float startAngle, float endAngle,
               CDrawStyle style = kDrawStroked) override;
  void drawPoint(const CPoint &point, const CColor &color) override;
  void clearRect(const CRect &rect) override;
  void drawString(const UTF8String &text, const CRect &rect, CHoriTxtAlign align = kCenterText,
                  bool antialias = true) override;
  void drawString(const UTF8String &text, const CPoint &point, bool antialias = true) override;
  CCoord getStringWidth(const UTF8String &text) override;

protected:
  void offsetChanged() override;
  void clipChanged() override;

private:
  // One line of text in the current font, with its width, height and
  // baseline in units.
  struct TextLine {
    IDWriteTextLayout *layout = nullptr;
    double width = 0, height = 0, baseline = 0;
  };
  TextLine layoutText(const UTF8String &text);
  IDWriteTextFormat *textFormat();
  void drawText(const TextLine &line, double x, double y, bool antialias);

  ID2D1SolidColorBrush *brush(const CColor &color);
  ID2D1StrokeStyle *strokeStyle();
  void applyAntialias();
  // Fills and strokes a closed or open geometry as `style` says.
  void paint(ID2D1Geometry *geometry, CDrawStyle style);

  ID2D1RenderTarget *target;
  CPoint origin; // the device pixel at the target's top-left corner
  ID2D1SolidColorBrush *solidBrush = nullptr;
  ID2D1StrokeStyle *stroke = nullptr;
  CLineStyle strokeLineStyle; // what `stroke` was made from
  std::map<std::pair<UTF8String, std::pair<double, int32_t>>, IDWriteTextFormat *> formats;
  bool clipPushed = false;
  bool drawing = false;
};

} // namespace VSTGUI
