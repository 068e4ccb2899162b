/*
 * Draws the toolkit's shapes with cairo and its text with Pango. One cairo_t lives as long as the
 * context, and its matrix holds the scale factor and the offset, so shapes are passed to cairo in
 * layout units; only the clip and single points are set in device pixels. Colours, line settings
 * and antialiasing are read from the base class at the moment of painting, while offset and clip
 * are pushed into cairo by offsetChanged and clipChanged.
 */
#include "cairodrawcontext.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <dlfcn.h>

#include <cmath>
#include <memory>

namespace VSTGUI {

namespace {

constexpr double kDegreesToRadians = M_PI / 180.0;
constexpr const char *kFallbackFamily = "Arial";

struct FontDescriptionDeleter {
  void operator()(PangoFontDescription *d) const { pango_font_description_free(d); }
};
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionDeleter>;

FontDescriptionPtr makeFontDescription(const CFontDesc &font)
{
  FontDescriptionPtr desc(pango_font_description_new());
  const auto &name = font.getName();
  pango_font_description_set_family(desc.get(), name.empty() ? kFallbackFamily : name.c_str());
  // Sizes are pixels, as on every other back end of the toolkit.
  const double size = font.getSize() > 0 ? font.getSize() : 12.0;
  // Pango counts in 1024ths, so a size of 12 is passed as 12288. Sizes of zero or less have become
  // 12 by now.
  pango_font_description_set_absolute_size(desc.get(), size * PANGO_SCALE);
  pango_font_description_set_weight(
    desc.get(), (font.getStyle() & kBoldFace) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(
    desc.get(), (font.getStyle() & kItalicFace) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return desc;
}

struct LayoutDeleter {
  void operator()(PangoLayout *l) const { g_object_unref(l); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// The layout follows the context's matrix, so that text is set at the
// device's resolution.
LayoutPtr makeLayout(cairo_t *cr, const CFontDesc &font, const UTF8String &text, bool antialias)
{
  LayoutPtr layout(pango_cairo_create_layout(cr));
  if (!antialias) {
    cairo_font_options_t *options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout.get()), options);
    cairo_font_options_destroy(options);
    // The layout is told that its context was changed directly, so that it drops anything worked
    // out with the former font options.
    pango_layout_context_changed(layout.get());
  }
  auto desc = makeFontDescription(font);
  pango_layout_set_font_description(layout.get(), desc.get());
  if (font.getStyle() & (kUnderlineFace | kStrikethroughFace)) {
    PangoAttrList *attributes = pango_attr_list_new();
    if (font.getStyle() & kUnderlineFace)
      pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.getStyle() & kStrikethroughFace)
      pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout.get(), attributes);
    // The layout holds its own reference to the list, so this one is given back; the inserted
    // attributes belong to the list.
    pango_attr_list_unref(attributes);
  }
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  return layout;
}

// The graphics libraries stay loaded once a module that uses them is: glib
// cannot be unloaded safely, and pixman's start-up allocations would be left
// behind. Only libraries already loaded are marked.
const bool pinnedLibraries = [] {
  // RTLD_NOLOAD gives null for a library that is not in the process. RTLD_NODELETE stays in force
  // after dlclose, which only returns the handle taken here.
  for (const char *name : {"libpixman-1.so.0", "libglib-2.0.so.0", "libgobject-2.0.so.0"})
    if (void *handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
  return true;
}();

} // namespace

CairoDrawContext::CairoDrawContext(cairo_surface_t *surface, int width, int height,
                                   double scaleFactor)
  : CDrawContext(CRect(0, 0, width / scaleFactor, height / scaleFactor), scaleFactor),
    cr(cairo_create(surface))
{
  // The base constructor cannot set the matrix, since `cr` does not exist yet while it runs.
  // `width` and `height` are pixels: 800 at a scale factor of 2 makes a context 400 units wide.
  offsetChanged();
}

CairoDrawContext::~CairoDrawContext() { cairo_destroy(cr); }

void CairoDrawContext::offsetChanged()
{
  // Rebuilt from identity, so repeated calls do not add up. Scaling comes before translating
  // because the offset is in units: at scale 2 and offset (10, 5), the point (1, 1) lands on
  // device pixel (22, 12).
  cairo_identity_matrix(cr);
  cairo_scale(cr, getScaleFactor(), getScaleFactor());
  cairo_translate(cr, getOffset().x, getOffset().y);
}

void CairoDrawContext::clipChanged()
{
  // cairo_clip can only narrow the current clip, so the old one has to go before a larger one can
  // take effect.
  cairo_reset_clip(cr);
  if (!hasClipRect()) return;
  const CRect clip = deviceClipRect();
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_rectangle(cr, clip.left, clip.top, clip.getWidth(), clip.getHeight());
  // Brings back the drawing matrix while keeping the rectangle, as the path is not part of the
  // saved state. Clipping must come after it, since the restore would undo the clip too.
  cairo_restore(cr);
  cairo_clip(cr);
}

void CairoDrawContext::applyAntialias()
{
  const bool smooth = (getDrawMode() & kAntiAliasing) != 0;
  cairo_set_antialias(cr, smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void CairoDrawContext::setSource(const CColor &color)
{
  const CColor c = withGlobalAlpha(color);
  cairo_set_source_rgba(cr, c.normRed(), c.normGreen(), c.normBlue(), c.normAlpha());
}

void CairoDrawContext::applyStroke()
{
  const CCoord lineWidth = getLineWidth();
  const CLineStyle &lineStyle = getLineStyle();
  cairo_set_line_width(cr, lineWidth);
  // Both tables are indexed by the line style's own values, so their order has to follow its cap
  // and join enumerations.
  static constexpr cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND,
                                              CAIRO_LINE_CAP_SQUARE};
  static constexpr cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND,
                                                CAIRO_LINE_JOIN_BEVEL};
  cairo_set_line_cap(cr, caps[lineStyle.getLineCap()]);
  cairo_set_line_join(cr, joins[lineStyle.getLineJoin()]);
  const auto &lengths = lineStyle.getDashLengths();
  if (lengths.empty()) {
    // Dashes stay set on `cr` between strokes, so a solid line has to clear them.
    cairo_set_dash(cr, nullptr, 0, 0);
  } else {
    std::vector<double> dashes(lengths.begin(), lengths.end());
    // Dash lengths and phase are multiples of the line width: {2, 1} at width 3 draws 6 units and
    // leaves 3 out.
    for (auto &d : dashes) d *= lineWidth;
    cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()),
                   lineStyle.getDashPhase() * lineWidth);
  }
  setSource(getFrameColor());
}

void CairoDrawContext::finishPath(CDrawStyle style)
{
  if (style == kDrawFilled || style == kDrawFilledAndStroked) {
    setSource(getFillColor());
    if (style == kDrawFilled) {
      cairo_fill(cr);
      return;
    }
    // Keeps the path for the stroke that follows; plain cairo_fill would consume it.
    cairo_fill_preserve(cr);
  }
  applyStroke();
  cairo_stroke(cr);
}

void CairoDrawContext::drawLine(const CPoint &start, const CPoint &end)
{
  applyAntialias();
  cairo_new_path(cr);
  cairo_move_to(cr, start.x, start.y);
  cairo_line_to(cr, end.x, end.y);
  applyStroke();
  cairo_stroke(cr);
}

void CairoDrawContext::drawPolygon(const PointList &points, CDrawStyle style)
{
  if (points.empty()) return;
  applyAntialias();
  cairo_new_path(cr);
  cairo_move_to(cr, points[0].x, points[0].y);
  for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
  // A polygon that is only stroked stays an open line; the filled styles also join the last point
  // to the first, so their outline is closed.
  if (style != kDrawStroked) cairo_close_path(cr);
  finishPath(style);
}

void CairoDrawContext::drawRect(const CRect &rect, CDrawStyle style)
{
  applyAntialias();
  // Fill and outline use different rectangles, the given one and the pixel-aligned one, so
  // finishPath with its single path does not fit here.
  if (style != kDrawStroked) {
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.left, rect.top, rect.getWidth(), rect.getHeight());
    setSource(getFillColor());
    cairo_fill(cr);
  }
  if (style != kDrawFilled) {
    const CRect outline = pixelAlignedOutline(rect);
    cairo_new_path(cr);
    cairo_rectangle(cr, outline.left, outline.top, outline.getWidth(), outline.getHeight());
    applyStroke();
    cairo_stroke(cr);
  }
}

void CairoDrawContext::drawArc(const CRect &rect, float startAngle, float endAngle,
                               CDrawStyle style)
{
  const double rx = rect.getWidth() / 2;
  const double ry = rect.getHeight() / 2;
  // Scaling by zero would put `cr` into an error state, after which it draws nothing more.
  if (rx <= 0 || ry <= 0) return;
  applyAntialias();
  double start = startAngle * kDegreesToRadians;
  double end = endAngle * kDegreesToRadians;
  // Spans of 360 degrees or more become exactly one turn from the start angle.
  if (endAngle - startAngle >= 360.f) end = start + 2 * M_PI;
  cairo_new_path(cr);
  // The path is built in a scaled space; the stroke happens outside it so
  // that the line width is not scaled.
  cairo_save(cr);
  cairo_translate(cr, rect.left + rx, rect.top + ry);
  cairo_scale(cr, rx, ry);
  // An end below the start is raised by full turns, so 270 to 90 degrees runs the half turn
  // through 0. Angles are taken on the unit circle and stretched with it in a rectangle that is
  // not square. No line to the centre is added, so a filled part arc is bounded by its chord.
  cairo_arc(cr, 0, 0, 1, start, end);
  cairo_restore(cr);
  finishPath(style);
}

void CairoDrawContext::drawPoint(const CPoint &point, const CColor &color)
{
  const double s = getScaleFactor();
  // Applies offset and scale by hand because the rectangle is drawn under the identity matrix. The
  // point covers one device pixel at every scale: 3 at scale 1.5 without offset is 4.5, which is
  // pixel 4.
  const CPoint device((point.x + getOffset().x) * s, (point.y + getOffset().y) * s);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, std::floor(device.x), std::floor(device.y), 1, 1);
  setSource(color);
  cairo_fill(cr);
  cairo_restore(cr);
}

void CairoDrawContext::clearRect(const CRect &rect)
{
  cairo_save(cr);
  // CLEAR makes the pixels transparent whatever the source colour is. The restore below ends it,
  // or later drawing would erase as well.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr, rect.left, rect.top, rect.getWidth(), rect.getHeight());
  cairo_fill(cr);
  cairo_restore(cr);
}

void CairoDrawContext::drawString(const UTF8String &text, const CRect &rect, CHoriTxtAlign align,
                                  bool antialias)
{
  if (text.empty()) return;
  auto layout = makeLayout(cr, getFont(), text, antialias);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  // Extents come in Pango units: 51200 is 50 wide, so in a rectangle from 0 to 100 centred text
  // starts at 25 and right-aligned text at 50. Text wider than the rectangle sticks out, as
  // nothing is clipped or shortened here.
  const double width = double(logical.width) / PANGO_SCALE;
  const double height = double(logical.height) / PANGO_SCALE;
  double x = rect.left;
  if (align == kCenterText)
    x = rect.left + (rect.getWidth() - width) / 2;
  else if (align == kRightText)
    x = rect.right - width;
  const double y = rect.top + (rect.getHeight() - height) / 2;
  setSource(getFontColor());
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout.get());
  // Drops the current point that cairo_move_to left behind; clipChanged and clearRect add their
  // rectangles without starting a new path.
  cairo_new_path(cr);
}

void CairoDrawContext::drawString(const UTF8String &text, const CPoint &point, bool antialias)
{
  if (text.empty()) return;
  auto layout = makeLayout(cr, getFont(), text, antialias);
  const double baseline = double(pango_layout_get_baseline(layout.get())) / PANGO_SCALE;
  setSource(getFontColor());
  // `point` lies on the baseline, but Pango places a layout by its top-left corner: with a
  // baseline of 15, y = 40 puts the top at 25.
  cairo_move_to(cr, point.x, point.y - baseline);
  pango_cairo_show_layout(cr, layout.get());
  cairo_new_path(cr);
}

CCoord CairoDrawContext::getStringWidth(const UTF8String &text)
{
  if (text.empty()) return 0;
  // Uses the same layout set-up as drawString, so the width is the one its alignment works with
  // for antialiased text.
  auto layout = makeLayout(cr, getFont(), text, true);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  return double(logical.width) / PANGO_SCALE;
}

UTF8String CDrawContext::resolveFontFamily(const CFontDesc &font)
{
  PangoFontMap *map = pango_cairo_font_map_get_default();
  PangoContext *context = pango_font_map_create_context(map);
  auto desc = makeFontDescription(font);
  UTF8String family;
  // Loads the font as Pango would for drawing and asks what it got, which may be a substitute for
  // the family requested. The result stays empty when no font can be loaded.
  if (PangoFont *loaded = pango_font_map_load_font(map, context, desc.get())) {
    FontDescriptionPtr described(pango_font_describe(loaded));
    // `f` points into `described`, so the name is copied before that is freed.
    if (const char *f = pango_font_description_get_family(described.get())) family = f;
    g_object_unref(loaded);
  }
  g_object_unref(context);
  return family;
}

} // namespace VSTGUI

// fontconfig keeps its font patterns until the process ends; the leak
// checker of sanitizer builds is told so, for every program that draws text.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
  // LeakSanitizer finds this function by its name, which is why it has C linkage, default
  // visibility and the `used` mark although nothing here calls it.
  return "leak:libfontconfig.so\n";
}
