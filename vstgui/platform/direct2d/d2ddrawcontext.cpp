/*
 * Draws lines, shapes and text through a Direct2D render target, turning toolkit coordinates into
 * device pixels with one transform made of offset, scale and the target's origin. Shapes take
 * their colour from a single shared brush and their outline from a cached stroke style; polygons
 * and arcs are first built as path geometries and then painted. Text goes from a font name to an
 * installed family, to a cached format, to a layout that is measured, placed and released. All
 * drawing belongs between construction, which begins the target's batch, and endDraw, which closes
 * it. Code that changes the transform for its own use has to restore it through offsetChanged.
 */
#include "d2ddrawcontext.hpp"
#include "d2dfactories.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace VSTGUI {

using namespace Direct2D;

namespace {

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
constexpr FLOAT kUnbounded = 100000.f; // a layout box no text line reaches

D2D1_POINT_2F toPoint(const CPoint &p) { return D2D1::Point2F(FLOAT(p.x), FLOAT(p.y)); }
D2D1_RECT_F toRectF(const CRect &r)
{
  return D2D1::RectF(FLOAT(r.left), FLOAT(r.top), FLOAT(r.right), FLOAT(r.bottom));
}

// An arc of the ellipse around `centre` as cubic Bézier pieces of at most a
// quarter turn each (closer than a hundredth of a pixel at these sizes):
// Direct2D's own arc segment is not drawn everywhere (Wine draws a line).
void addArc(ID2D1GeometrySink *sink, const CPoint &centre, double rx, double ry,
            double startDegrees, double sweepDegrees)
{
  // The small tolerance keeps rounding from adding a piece: 180.00000000001 degrees still gives
  // two, while 200 gives three. At least one piece is kept, because the sweep is divided by this
  // count.
  const int pieces = std::max(1, int(std::ceil(sweepDegrees / 90.0 - 1e-9)));
  const double step = sweepDegrees / pieces * kDegreesToRadians;
  // The control points lie along the tangents, this far for `step`.
  const double reach = 4.0 / 3.0 * std::tan(step / 4);
  double angle = startDegrees * kDegreesToRadians;
  for (int i = 0; i < pieces; ++i, angle += step) {
    const double c0 = std::cos(angle), s0 = std::sin(angle);
    const double c1 = std::cos(angle + step), s1 = std::sin(angle + step);
    // The tangent at an angle is (-rx * sin, ry * cos). The first control point goes forward along
    // it from the start of the piece, the second goes backward from its end, so neighbouring
    // pieces join smoothly.
    const CPoint first(centre.x + rx * (c0 - reach * s0), centre.y + ry * (s0 + reach * c0));
    const CPoint second(centre.x + rx * (c1 + reach * s1), centre.y + ry * (s1 - reach * c1));
    const CPoint end(centre.x + rx * c1, centre.y + ry * s1);
    sink->AddBezier(D2D1::BezierSegment(toPoint(first), toPoint(second), toPoint(end)));
  }
}

// FindFamilyName also succeeds for a family that is absent, so both its result and `exists` have
// to be checked.
bool installed(IDWriteFontCollection *fonts, const std::wstring &family)
{
  UINT32 index = 0;
  BOOL exists = FALSE;
  return SUCCEEDED(fonts->FindFamilyName(family.c_str(), &index, &exists)) && exists;
}

// The family text in `name` is drawn with: `name` when it is installed,
// else the first installed of some common sans-serif families (Arial's
// metric twin first), else any family at all, so that text never silently
// goes missing.
std::wstring installedFamily(const UTF8String &name)
{
  // Answers are kept for the life of the process under the name asked for, so the system's fonts
  // are searched once per name.
  static std::map<UTF8String, std::wstring> resolved;
  if (auto found = resolved.find(name); found != resolved.end()) return found->second;
  std::wstring family = toWide(name.empty() ? UTF8String("Arial") : name);
  IDWriteFontCollection *fonts = nullptr;
  if (writeFactory() && SUCCEEDED(writeFactory()->GetSystemFontCollection(&fonts, FALSE))) {
    if (!installed(fonts, family)) {
      std::wstring chosen;
      for (const wchar_t *candidate : {L"Liberation Sans", L"Arial", L"Segoe UI", L"Tahoma",
                                       L"Verdana", L"DejaVu Sans", L"Microsoft Sans Serif"}) {
        if (installed(fonts, candidate)) {
          chosen = candidate;
          break;
        }
      }
      IDWriteFontFamily *any = nullptr;
      IDWriteLocalizedStrings *names = nullptr;
      // The last resort is family 0 of the collection, under the first of its localized names. It
      // is looked up only when no candidate matched.
      if (chosen.empty() && fonts->GetFontFamilyCount() > 0 &&
          SUCCEEDED(fonts->GetFontFamily(0, &any)) && SUCCEEDED(any->GetFamilyNames(&names))) {
        UINT32 length = 0;
        if (SUCCEEDED(names->GetStringLength(0, &length))) {
          // GetStringLength leaves out the terminator but GetString writes it: a name of 5
          // characters needs a buffer of 6. Assigning from c_str() then drops the extra character.
          std::wstring first(length + 1, L'\0');
          if (SUCCEEDED(names->GetString(0, first.data(), length + 1))) chosen = first.c_str();
        }
      }
      release(names);
      release(any);
      // With nothing chosen, the name asked for stays as it was.
      if (!chosen.empty()) family = chosen;
    }
    release(fonts);
  }
  resolved[name] = family;
  return family;
}

} // namespace

// The base class gets the area in units, while `origin` keeps its corner in device pixels. An area
// from (200, 100) to (600, 300) at scale 2 becomes (100, 50) to (300, 150) in units, with origin
// (200, 100). The brush's black is only a start value, since brush() sets the colour before each
// use.
D2DDrawContext::D2DDrawContext(ID2D1RenderTarget *target, const CRect &area, double scaleFactor)
  : CDrawContext(CRect(area.left / scaleFactor, area.top / scaleFactor, area.right / scaleFactor,
                       area.bottom / scaleFactor),
                 scaleFactor),
    target(target),
    origin(area.getTopLeft())
{
  target->AddRef();
  target->BeginDraw();
  drawing = true;
  target->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 1), &solidBrush);
  offsetChanged();
}

// The batch is closed before the objects it drew with are released, and the target goes last. The
// result of endDraw is dropped here, so a caller that needs it calls endDraw first.
D2DDrawContext::~D2DDrawContext()
{
  endDraw();
  for (auto &entry : formats) release(entry.second);
  release(stroke);
  release(solidBrush);
  release(target);
}

// A pushed clip must be popped before EndDraw, or Direct2D reports unbalanced calls. A second call
// does nothing and returns S_OK, not the earlier result.
HRESULT D2DDrawContext::endDraw()
{
  if (!drawing) return S_OK;
  if (clipPushed) target->PopAxisAlignedClip();
  clipPushed = false;
  drawing = false;
  return target->EndDraw();
}

void D2DDrawContext::offsetChanged()
{
  const auto scale = FLOAT(getScaleFactor());
  // Direct2D applies the left matrix first: offset in units, then scale, then the shift to the
  // target's corner. With offset 5, scale 2 and origin 20, x = 10 lands on (10 + 5) * 2 - 20 = 10.
  target->SetTransform(D2D1::Matrix3x2F::Translation(FLOAT(getOffset().x), FLOAT(getOffset().y)) *
                       D2D1::Matrix3x2F::Scale(scale, scale) *
                       D2D1::Matrix3x2F::Translation(FLOAT(-origin.x), FLOAT(-origin.y)));
}

void D2DDrawContext::clipChanged()
{
  if (!drawing) return;
  // Clips nest by intersection, so the old one has to go first, or a new clip could only shrink
  // the visible area. At most one clip stays pushed between calls.
  if (clipPushed) target->PopAxisAlignedClip();
  clipPushed = hasClipRect();
  if (!clipPushed) return;
  // In device pixels, whatever the offset.
  target->SetTransform(D2D1::Matrix3x2F::Identity());
  // The rectangle is transformed by whatever transform is set at the push, hence the identity
  // before it and the usual transform restored after it.
  target->PushAxisAlignedClip(toRectF(deviceClipRect().offsetInverse(origin)),
                              D2D1_ANTIALIAS_MODE_ALIASED);
  offsetChanged();
}

// Called before each shape rather than on a mode change, because drawPoint leaves the target
// aliased.
void D2DDrawContext::applyAntialias()
{
  const bool smooth = (getDrawMode() & kAntiAliasing) != 0;
  target->SetAntialiasMode(smooth ? D2D1_ANTIALIAS_MODE_PER_PRIMITIVE
                                  : D2D1_ANTIALIAS_MODE_ALIASED);
}

// The one brush is recoloured on every call, so use the result before asking for another colour.
// The context keeps ownership.
ID2D1SolidColorBrush *D2DDrawContext::brush(const CColor &color)
{
  if (solidBrush) solidBrush->SetColor(toColorF(withGlobalAlpha(color)));
  return solidBrush;
}

ID2D1StrokeStyle *D2DDrawContext::strokeStyle()
{
  const CLineStyle &style = getLineStyle();
  // The line width is not part of the cached style: it is passed with each draw call, and the
  // dashes scale with it.
  if (stroke && style == strokeLineStyle) return stroke;
  // This also clears the pointer, so if creation fails below, null is returned, which Direct2D
  // draws as a plain solid line, and the next call tries again.
  release(stroke);
  strokeLineStyle = style;
  static constexpr D2D1_CAP_STYLE caps[] = {D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_ROUND,
                                            D2D1_CAP_STYLE_SQUARE};
  // Miters that reach too far become bevels, as in cairo.
  static constexpr D2D1_LINE_JOIN joins[] = {D2D1_LINE_JOIN_MITER_OR_BEVEL, D2D1_LINE_JOIN_ROUND,
                                             D2D1_LINE_JOIN_BEVEL};
  // The cap and join values index these tables directly, so the order of entries must match the
  // enumerations.
  const D2D1_CAP_STYLE cap = caps[style.getLineCap()];
  // Dash lengths and phase are in line widths, as Direct2D takes them.
  std::vector<FLOAT> dashes(style.getDashLengths().begin(), style.getDashLengths().end());
  const D2D1_STROKE_STYLE_PROPERTIES properties = D2D1::StrokeStyleProperties(
    cap, cap, cap, joins[style.getLineJoin()], 10.f,
    dashes.empty() ? D2D1_DASH_STYLE_SOLID : D2D1_DASH_STYLE_CUSTOM, FLOAT(style.getDashPhase()));
  if (factory())
    factory()->CreateStrokeStyle(properties, dashes.empty() ? nullptr : dashes.data(),
                                 UINT32(dashes.size()), &stroke);
  return stroke;
}

// The fill comes first so that the outline lies on top of it. Any style but stroked fills, and any
// but filled outlines.
void D2DDrawContext::paint(ID2D1Geometry *geometry, CDrawStyle style)
{
  if (style != kDrawStroked) target->FillGeometry(geometry, brush(getFillColor()));
  if (style != kDrawFilled)
    target->DrawGeometry(geometry, brush(getFrameColor()), FLOAT(getLineWidth()), strokeStyle());
}

void D2DDrawContext::drawLine(const CPoint &start, const CPoint &end)
{
  applyAntialias();
  target->DrawLine(toPoint(start), toPoint(end), brush(getFrameColor()), FLOAT(getLineWidth()),
                   strokeStyle());
}

void D2DDrawContext::drawPolygon(const PointList &points, CDrawStyle style)
{
  if (points.empty() || !factory()) return;
  applyAntialias();
  ID2D1PathGeometry *path = nullptr;
  ID2D1GeometrySink *sink = nullptr;
  if (SUCCEEDED(factory()->CreatePathGeometry(&path)) && SUCCEEDED(path->Open(&sink))) {
    sink->BeginFigure(toPoint(points[0]),
                      style == kDrawStroked ? D2D1_FIGURE_BEGIN_HOLLOW : D2D1_FIGURE_BEGIN_FILLED);
    for (size_t i = 1; i < points.size(); ++i) sink->AddLine(toPoint(points[i]));
    // A stroked polygon is not closed for the caller: three points give two sides, and the other
    // styles give three.
    sink->EndFigure(style == kDrawStroked ? D2D1_FIGURE_END_OPEN : D2D1_FIGURE_END_CLOSED);
    // A path geometry can be drawn only after its sink has been closed successfully.
    if (SUCCEEDED(sink->Close())) paint(path, style);
  }
  release(sink);
  release(path);
}

void D2DDrawContext::drawRect(const CRect &rect, CDrawStyle style)
{
  applyAntialias();
  if (style != kDrawStroked) target->FillRectangle(toRectF(rect), brush(getFillColor()));
  if (style != kDrawFilled)
    target->DrawRectangle(toRectF(pixelAlignedOutline(rect)), brush(getFrameColor()),
                          FLOAT(getLineWidth()), strokeStyle());
}

void D2DDrawContext::drawArc(const CRect &rect, float startAngle, float endAngle, CDrawStyle style)
{
  const double rx = rect.getWidth() / 2;
  const double ry = rect.getHeight() / 2;
  if (rx <= 0 || ry <= 0 || !factory()) return;
  applyAntialias();
  const CPoint centre(rect.left + rx, rect.top + ry);
  // Full turns are handled here because the remainder taken below would reduce 360 degrees to 0
  // and draw nothing.
  if (endAngle - startAngle >= 360.f) {
    const D2D1_ELLIPSE ellipse = D2D1::Ellipse(toPoint(centre), FLOAT(rx), FLOAT(ry));
    if (style != kDrawStroked) target->FillEllipse(ellipse, brush(getFillColor()));
    if (style != kDrawFilled)
      target->DrawEllipse(ellipse, brush(getFrameColor()), FLOAT(getLineWidth()), strokeStyle());
    return;
  }
  // Clockwise from the start to the end, as far as it takes (less than a
  // full turn); a fill closes the arc with its chord.
  const double sweep = std::fmod(std::fmod(double(endAngle) - startAngle, 360.0) + 360.0, 360.0);
  // A start of 270 and an end of 90 differ by -180, which becomes a sweep of 180. Equal angles
  // give 0 and draw nothing.
  if (sweep == 0) return;
  auto at = [&](double degrees) {
    return CPoint(centre.x + rx * std::cos(degrees * kDegreesToRadians),
                  centre.y + ry * std::sin(degrees * kDegreesToRadians));
  };
  ID2D1PathGeometry *path = nullptr;
  ID2D1GeometrySink *sink = nullptr;
  if (SUCCEEDED(factory()->CreatePathGeometry(&path)) && SUCCEEDED(path->Open(&sink))) {
    sink->BeginFigure(toPoint(at(startAngle)),
                      style == kDrawStroked ? D2D1_FIGURE_BEGIN_HOLLOW : D2D1_FIGURE_BEGIN_FILLED);
    addArc(sink, centre, rx, ry, startAngle, sweep);
    sink->EndFigure(style == kDrawStroked ? D2D1_FIGURE_END_OPEN : D2D1_FIGURE_END_CLOSED);
    if (SUCCEEDED(sink->Close())) paint(path, style);
  }
  release(sink);
  release(path);
}

void D2DDrawContext::drawPoint(const CPoint &point, const CColor &color)
{
  const double s = getScaleFactor();
  // Fills exactly one device pixel at any scale, so the position is worked out by hand and the
  // transform set to identity. With offset 2, scale 1.5 and origin 0, x = 1.3 gives 4.95 and so
  // pixel 4.
  const double x = std::floor((point.x + getOffset().x) * s) - origin.x;
  const double y = std::floor((point.y + getOffset().y) * s) - origin.y;
  target->SetTransform(D2D1::Matrix3x2F::Identity());
  target->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
  target->FillRectangle(D2D1::RectF(FLOAT(x), FLOAT(y), FLOAT(x + 1), FLOAT(y + 1)), brush(color));
  offsetChanged();
}

void D2DDrawContext::clearRect(const CRect &rect)
{
  // Clear fills the whole clip: a clip of the rectangle limits it.
  target->PushAxisAlignedClip(toRectF(rect), D2D1_ANTIALIAS_MODE_ALIASED);
  // Clear replaces pixels instead of blending, which a transparent fill could not do. The clip
  // pushed here is intersected with the current one, so nothing outside that is erased.
  target->Clear(D2D1::ColorF(0, 0, 0, 0));
  target->PopAxisAlignedClip();
}

// Formats are cached by name, size and style, and belong to the map until the destructor releases
// them, so callers must not release the result. A size of zero or less counts as 12.
IDWriteTextFormat *D2DDrawContext::textFormat()
{
  const CFontDesc &font = getFont();
  const double size = font.getSize() > 0 ? font.getSize() : 12.0;
  const auto key = std::make_pair(font.getName(), std::make_pair(size, font.getStyle()));
  if (auto found = formats.find(key); found != formats.end()) return found->second;
  IDWriteTextFormat *format = nullptr;
  if (writeFactory()) {
    const std::wstring family = installedFamily(font.getName());
    writeFactory()->CreateTextFormat(
      family.c_str(), nullptr,
      (font.getStyle() & kBoldFace) ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL,
      (font.getStyle() & kItalicFace) ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL,
      DWRITE_FONT_STRETCH_NORMAL, FLOAT(size), L"en-us", &format);
    if (format) format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
  }
  formats[key] = format;
  return format;
}

// The caller owns the returned layout and must release it. On failure the layout is null and the
// measures stay 0.
D2DDrawContext::TextLine D2DDrawContext::layoutText(const UTF8String &text)
{
  TextLine line;
  IDWriteTextFormat *format = textFormat();
  if (!format) return line;
  const std::wstring wide = toWide(text);
  if (FAILED(writeFactory()->CreateTextLayout(wide.data(), UINT32(wide.size()), format, kUnbounded,
                                              kUnbounded, &line.layout)))
    return line;
  const DWRITE_TEXT_RANGE all{0, UINT32(wide.size())};
  if (getFont().getStyle() & kUnderlineFace) line.layout->SetUnderline(TRUE, all);
  if (getFont().getStyle() & kStrikethroughFace) line.layout->SetStrikethrough(TRUE, all);
  DWRITE_TEXT_METRICS metrics{};
  DWRITE_LINE_METRICS lineMetrics{};
  UINT32 lines = 0;
  line.layout->GetMetrics(&metrics);
  line.layout->GetLineMetrics(&lineMetrics, 1, &lines);
  // Trailing spaces count towards the width, and so also shift centred and right-aligned text.
  line.width = metrics.widthIncludingTrailingWhitespace;
  line.height = metrics.height;
  line.baseline = lineMetrics.baseline;
  return line;
}

// The position is the top-left corner of the layout, not the baseline.
void D2DDrawContext::drawText(const TextLine &line, double x, double y, bool antialias)
{
  target->SetTextAntialiasMode(antialias ? D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE
                                         : D2D1_TEXT_ANTIALIAS_MODE_ALIASED);
  target->DrawTextLayout(D2D1::Point2F(FLOAT(x), FLOAT(y)), line.layout, brush(getFontColor()));
}

void D2DDrawContext::drawString(const UTF8String &text, const CRect &rect, CHoriTxtAlign align,
                                bool antialias)
{
  if (text.empty()) return;
  TextLine line = layoutText(text);
  if (!line.layout) return;
  double x = rect.left;
  if (align == kCenterText)
    x = rect.left + (rect.getWidth() - line.width) / 2;
  else if (align == kRightText)
    x = rect.right - line.width;
  drawText(line, x, rect.top + (rect.getHeight() - line.height) / 2, antialias);
  release(line.layout);
}

void D2DDrawContext::drawString(const UTF8String &text, const CPoint &point, bool antialias)
{
  if (text.empty()) return;
  TextLine line = layoutText(text);
  if (!line.layout) return;
  // The point lies on the baseline, so the layout's top is placed one baseline distance above it.
  drawText(line, point.x, point.y - line.baseline, antialias);
  release(line.layout);
}

CCoord D2DDrawContext::getStringWidth(const UTF8String &text)
{
  if (text.empty()) return 0;
  TextLine line = layoutText(text);
  release(line.layout);
  return line.width;
}

UTF8String CDrawContext::resolveFontFamily(const CFontDesc &font)
{
  // Keeps the factories available during the lookup, even when no drawing context or bitmap
  // exists.
  FactoryUse use;
  return toUtf8(installedFamily(font.getName()));
}

} // namespace VSTGUI
