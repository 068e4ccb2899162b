// The drawing interface every view draws through: colours, line width and
// style, aliasing, lines, rectangles, ellipses, arcs, polygons and text,
// offset, clipping and saved state. Each platform's back end implements the
// primitives (cairo and pango on Linux, Direct2D and DirectWrite on Windows).
#pragma once

#include "ccolor.hpp"
#include "cfont.hpp"
#include "cgeometry.hpp"
#include "clinestyle.hpp"

#include <vector>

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
  virtual ~CDrawContext() = default;
  CDrawContext(const CDrawContext &) = delete;
  CDrawContext &operator=(const CDrawContext &) = delete;

  // Device pixels per unit: every coordinate, line width and font size is
  // multiplied by it on the way to the device.
  double getScaleFactor() const { return scaleFactor; }

  // State. Colours, line settings and font persist until changed.
  void setDrawMode(int32_t mode) { drawMode = mode; }
  int32_t getDrawMode() const { return drawMode; }
  void setLineWidth(CCoord width) { lineWidth = width; }
  CCoord getLineWidth() const { return lineWidth; }
  void setLineStyle(const CLineStyle &style) { lineStyle = style; }
  const CLineStyle &getLineStyle() const { return lineStyle; }
  void setFrameColor(const CColor &color) { frameColor = color; }
  CColor getFrameColor() const { return frameColor; }
  void setFillColor(const CColor &color) { fillColor = color; }
  CColor getFillColor() const { return fillColor; }
  void setFontColor(const CColor &color) { fontColor = color; }
  CColor getFontColor() const { return fontColor; }
  // size > 0 and style >= 0 override the font's own.
  void setFont(const CFontDesc *font, CCoord size = 0, int32_t style = -1);
  const CFontDesc &getFont() const { return font; }
  void setGlobalAlpha(float alpha) { globalAlpha = alpha; }
  float getGlobalAlpha() const { return globalAlpha; }

  // Translation added to every coordinate that follows (absolute, in units).
  void setOffset(const CPoint &offset);
  CPoint getOffset() const { return offset; }

  // Clipping, in the current (offset) coordinates. Drawing outside is lost.
  void setClipRect(const CRect &clip);
  // The clip, or the whole drawing surface when none is set.
  CRect getClipRect() const;
  void resetClipRect();

  // Saves offset, clip, colours, line and font settings.
  void saveGlobalState();
  void restoreGlobalState();

  // Shifts the offset for its lifetime.
  class Transform {
  public:
    Transform(CDrawContext &context, const CPoint &translation);
    ~Transform();

  private:
    CDrawContext &context;
    CPoint previous;
  };

  // Primitives. Lines and stroked outlines use the frame colour, line width
  // and style; fills use the fill colour. A stroked rectangle of odd whole
  // line width (in device pixels) runs along the centres of the pixels just
  // inside its edges, so a 1-pixel frame covers exactly the rectangle's
  // outermost pixels; other widths are centred on the edges.
  virtual void drawLine(const CPoint &start, const CPoint &end) = 0;
  void drawLine(const LinePair &line) { drawLine(line.first, line.second); }
  void drawLines(const std::vector<LinePair> &lines);
  void moveTo(const CPoint &point) { penPosition = point; }
  void lineTo(const CPoint &point);
  virtual void drawPolygon(const PointList &points, CDrawStyle style = kDrawStroked) = 0;
  virtual void drawRect(const CRect &rect, CDrawStyle style = kDrawStroked) = 0;
  void drawEllipse(const CRect &rect, CDrawStyle style = kDrawStroked);
  // Part of the ellipse in `rect`, from startAngle to endAngle in degrees,
  // measured clockwise from the positive x axis; always runs clockwise.
  virtual void drawArc(const CRect &rect, float startAngle, float endAngle,
                       CDrawStyle style = kDrawStroked) = 0;
  // Fills the one device pixel that contains `point`.
  virtual void drawPoint(const CPoint &point, const CColor &color) = 0;
  // Makes the rectangle transparent.
  virtual void clearRect(const CRect &rect) = 0;

  // Text in the current font and font colour. In a rectangle: vertically
  // centred, horizontally as `align`; at a point: the point is the left end of
  // the baseline. Widths come from the same back end that draws.
  virtual void drawString(const UTF8String &text, const CRect &rect,
                          CHoriTxtAlign align = kCenterText, bool antialias = true) = 0;
  virtual void drawString(const UTF8String &text, const CPoint &point, bool antialias = true) = 0;
  virtual CCoord getStringWidth(const UTF8String &text) = 0;

  // The installed family that text in `font` is drawn with: the family asked
  // for, else a sans-serif family of the system ("Arial" on Debian is
  // usually "Liberation Sans").
  static UTF8String resolveFontFamily(const CFontDesc &font);

protected:
  // `surface` is the drawing area in units (its device size divided by
  // `scaleFactor`).
  CDrawContext(const CRect &surface, double scaleFactor);

  // The back end's hooks, called after the offset or the clip changed.
  virtual void offsetChanged() {}
  virtual void clipChanged() {}

  bool hasClipRect() const { return hasClip; }
  // The clip in device pixels.
  CRect deviceClipRect() const;
  // The path a stroked rectangle follows: for an odd whole line width in
  // device pixels, each edge moved to the centre of the pixel just inside it.
  CRect pixelAlignedOutline(const CRect &rect) const;
  // Colours with the global alpha applied.
  CColor withGlobalAlpha(CColor color) const;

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

  CRect surface;
  double scaleFactor;
  int32_t drawMode = kAntiAliasing;
  CCoord lineWidth = 1;
  CLineStyle lineStyle;
  CColor frameColor = kBlackCColor;
  CColor fillColor = kWhiteCColor;
  CColor fontColor = kBlackCColor;
  CFontDesc font{"Arial", 12, kNormalFace};
  float globalAlpha = 1.0f;
  CPoint offset;
  CRect clip; // absolute: the offset at the time it was set is added
  bool hasClip = false;
  CPoint penPosition;
  std::vector<State> stack;
};

} // namespace VSTGUI
