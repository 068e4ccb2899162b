// Drawing onto a cairo surface: colours, lines, rectangles, ellipses, arcs
// and text (pango; the family "Arial" resolves through fontconfig).
#pragma once

#include "ccolor.hpp"
#include "cfont.hpp"
#include "cgeometry.hpp"
#include "clinestyle.hpp"

#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

enum CDrawModeFlags : int32_t {
  kAliasing = 0,
  kAntiAliasing = 1,
};

enum CDrawStyle : int32_t {
  kDrawStroked = 0,
  kDrawFilled,
  kDrawFilledAndStroked,
};

enum CHoriTxtAlign : int32_t {
  kLeftText = 0,
  kCenterText,
  kRightText,
};

using LinePair = std::pair<CPoint, CPoint>;
using PointList = std::vector<CPoint>;

class CDrawContext {
public:
  // Draws onto `surface` (which the context references while it lives).
  explicit CDrawContext(cairo_surface_t* surface);
  ~CDrawContext();
  CDrawContext(const CDrawContext&) = delete;
  CDrawContext& operator=(const CDrawContext&) = delete;

  cairo_t* getCairo() const { return cr; }

  // State. Colours, line settings and font persist until changed.
  void setDrawMode(int32_t mode);
  int32_t getDrawMode() const { return drawMode; }
  void setLineWidth(CCoord width);
  CCoord getLineWidth() const { return lineWidth; }
  void setLineStyle(const CLineStyle& style);
  const CLineStyle& getLineStyle() const { return lineStyle; }
  void setFrameColor(const CColor& color) { frameColor = color; }
  CColor getFrameColor() const { return frameColor; }
  void setFillColor(const CColor& color) { fillColor = color; }
  CColor getFillColor() const { return fillColor; }
  void setFontColor(const CColor& color) { fontColor = color; }
  CColor getFontColor() const { return fontColor; }
  // size > 0 and style >= 0 override the font's own.
  void setFont(const CFontDesc* font, CCoord size = 0, int32_t style = -1);
  const CFontDesc& getFont() const { return font; }
  void setGlobalAlpha(float alpha) { globalAlpha = alpha; }
  float getGlobalAlpha() const { return globalAlpha; }

  // Translation added to every coordinate that follows (absolute, in pixels).
  void setOffset(const CPoint& offset);
  CPoint getOffset() const { return offset; }

  // Clipping, in the current (offset) coordinates. Drawing outside is lost.
  void setClipRect(const CRect& clip);
  CRect getClipRect() const;
  void resetClipRect();

  // Saves offset, clip, colours, line and font settings.
  void saveGlobalState();
  void restoreGlobalState();

  // Shifts the offset for its lifetime.
  class Transform {
  public:
    Transform(CDrawContext& context, const CPoint& translation);
    ~Transform();

  private:
    CDrawContext& context;
    CPoint previous;
  };

  // Primitives. Lines and stroked outlines use the frame colour, line width
  // and style; fills use the fill colour. A stroked rectangle of odd whole
  // line width runs along the centres of the pixels just inside its edges, so
  // a 1-pixel frame covers exactly the rectangle's outermost pixels; other
  // widths are centred on the edges.
  void drawLine(const CPoint& start, const CPoint& end);
  void drawLine(const LinePair& line) { drawLine(line.first, line.second); }
  void drawLines(const std::vector<LinePair>& lines);
  void moveTo(const CPoint& point);
  void lineTo(const CPoint& point);
  void drawPolygon(const PointList& points, CDrawStyle style = kDrawStroked);
  void drawRect(const CRect& rect, CDrawStyle style = kDrawStroked);
  void drawEllipse(const CRect& rect, CDrawStyle style = kDrawStroked);
  // Part of the ellipse in `rect`, from startAngle to endAngle in degrees,
  // measured clockwise from the positive x axis; always runs clockwise.
  void drawArc(const CRect& rect, float startAngle, float endAngle, CDrawStyle style = kDrawStroked);
  void drawPoint(const CPoint& point, const CColor& color);
  void clearRect(const CRect& rect);

  // Text in the current font and font colour. In a rectangle: vertically
  // centred, horizontally as `align`; at a point: the point is the left end of
  // the baseline.
  void drawString(const UTF8String& text, const CRect& rect, CHoriTxtAlign align = kCenterText,
                  bool antialias = true);
  void drawString(const UTF8String& text, const CPoint& point, bool antialias = true);
  CCoord getStringWidth(const UTF8String& text);

  // The family fontconfig gives for `font` (for "Arial" on Debian usually
  // "Liberation Sans").
  static UTF8String resolveFontFamily(const CFontDesc& font);

private:
  struct State {
    CPoint offset;
    CRect clip;
    bool hasClip;
    int32_t drawMode;
    CCoord lineWidth;
    CLineStyle lineStyle;
    CColor frameColor, fillColor, fontColor;
    CFontDesc font;
    float globalAlpha;
  };
  void applyAntialias();
  void applyStroke();
  void setSource(const CColor& color);
  // The path a stroked rectangle follows: for an odd whole line width, each
  // edge moved to the centre of the pixel just inside it.
  CRect pixelAlignedOutline(const CRect& rect) const;
  void finishPath(CDrawStyle style);

  cairo_t* cr;
  int32_t drawMode = kAntiAliasing;
  CCoord lineWidth = 1;
  CLineStyle lineStyle;
  CColor frameColor = kBlackCColor;
  CColor fillColor = kWhiteCColor;
  CColor fontColor = kBlackCColor;
  CFontDesc font{"Arial", 12, kNormalFace};
  float globalAlpha = 1.0f;
  CPoint offset;
  CRect clip;
  bool hasClip = false;
  CPoint penPosition;
  std::vector<State> stack;
};

} // namespace VSTGUI
