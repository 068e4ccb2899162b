// The draw context on a cairo surface, with text laid out by pango (the
// family "Arial" resolves through fontconfig).
#pragma once

#include "../../cdrawcontext.hpp"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

class CairoDrawContext : public CDrawContext {
public:
  // Draws onto `surface` (referenced while the context lives), whose size in
  // device pixels is `width` x `height`, at `scaleFactor` pixels per unit.
  CairoDrawContext(cairo_surface_t *surface, int width, int height, double scaleFactor = 1);
  ~CairoDrawContext() override;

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
  void applyAntialias();
  void applyStroke();
  void setSource(const CColor &color);
  void finishPath(CDrawStyle style);

  cairo_t *cr;
};

} // namespace VSTGUI
