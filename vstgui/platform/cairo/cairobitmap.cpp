// The platform bitmap on Linux: a cairo ARGB image.
#include "../../platform.hpp"
#include "cairodrawcontext.hpp"

#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace VSTGUI {

namespace {

// Owns one cairo image surface from constructor to destructor; copying is deleted because two
// owners would destroy it twice. cairo reports a failed creation through the surface's status, not
// a null pointer, so the factory functions below check ok() before handing a bitmap out.
class CairoBitmap : public IPlatformBitmap {
public:
  CairoBitmap(int width, int height)
    : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height))
  {
  }
  // Takes over `image`'s pixels.
  explicit CairoBitmap(cairo_surface_t *image)
    : CairoBitmap(cairo_image_surface_get_width(image), cairo_image_surface_get_height(image))
  {
    // Painting converts the pixels to ARGB32 whatever format `image` has, which the four-byte
    // pixel access relies on. The caller still owns `image` and destroys it.
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_surface(cr, image, 0, 0);
    // SOURCE replaces the target's pixels, alpha included, instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  ~CairoBitmap() override { cairo_surface_destroy(surface); }
  CairoBitmap(const CairoBitmap &) = delete;
  CairoBitmap &operator=(const CairoBitmap &) = delete;

  bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }

  int getWidth() const override { return cairo_image_surface_get_width(surface); }
  int getHeight() const override { return cairo_image_surface_get_height(surface); }

  std::unique_ptr<CDrawContext> createDrawContext(double scaleFactor) override
  {
    return std::make_unique<Context>(surface, getWidth(), getHeight(), scaleFactor);
  }

  CColor getPixel(int x, int y) const override
  {
    if (!inside(x, y)) return kTransparentCColor;
    cairo_surface_flush(surface);
    uint32_t argb;
    std::memcpy(&argb, address(x, y), 4);
    const uint8_t a = argb >> 24;
    // cairo stores colours multiplied by alpha. A stored 64 at alpha 128 gives (64 * 255 + 64) /
    // 128 = 128; a / 2 rounds to nearest, and the cap holds a channel that exceeds its alpha to
    // 255.
    auto unpremultiply = [a](uint32_t c) -> uint8_t {
      c &= 0xff;
      return a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
    };
    return CColor(unpremultiply(argb >> 16), unpremultiply(argb >> 8), unpremultiply(argb), a);
  }

  void setPixel(int x, int y, const CColor &c) override
  {
    if (!inside(x, y)) return;
    cairo_surface_flush(surface);
    // The reverse of getPixel's step: 128 at alpha 128 is stored as 64. Low alpha loses detail: at
    // alpha 1, 128 is stored as 1 and reads back as 255.
    auto premultiply = [&c](uint8_t v) -> uint32_t { return (uint32_t(v) * c.alpha + 127) / 255; };
    const uint32_t argb = (uint32_t(c.alpha) << 24) | (premultiply(c.red) << 16) |
                          (premultiply(c.green) << 8) | premultiply(c.blue);
    std::memcpy(address(x, y), &argb, 4);
    // Tells cairo that the memory changed behind its back, so that it does not go on using
    // anything it cached.
    cairo_surface_mark_dirty(surface);
  }

  bool encodePNG(std::vector<uint8_t> &png) const override
  {
    png.clear();
    cairo_surface_flush(surface);
    return cairo_surface_write_to_png_stream(surface, append, &png) == CAIRO_STATUS_SUCCESS;
  }

private:
  // Flushes what it drew into the image when it ends.
  class Context : public CairoDrawContext {
  public:
    Context(cairo_surface_t *surface, int width, int height, double scaleFactor)
      : CairoDrawContext(surface, width, height, scaleFactor), surface(surface)
    {
    }
    // Runs before the base destructor, whose cairo_t still holds a reference to the surface at
    // this point.
    ~Context() override { cairo_surface_flush(surface); }

  private:
    cairo_surface_t *surface;
  };

  static cairo_status_t append(void *closure, const unsigned char *data, unsigned int length)
  {
    auto *png = static_cast<std::vector<uint8_t> *>(closure);
    png->insert(png->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  }

  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < getWidth() && y < getHeight(); }
  unsigned char *address(int x, int y) const
  {
    // Rows are a stride apart, which may be more than width * 4. The position must have passed
    // inside().
    return cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) +
           x * 4;
  }

  cairo_surface_t *surface;
};

// Reads a PNG file's bytes from memory for cairo.
struct PngReader {
  const std::vector<uint8_t> &png;
  size_t at = 0;

  static cairo_status_t read(void *closure, unsigned char *data, unsigned int length)
  {
    auto *reader = static_cast<PngReader *>(closure);
    // `at` never passes the size, so the subtraction cannot wrap. With 10 bytes left and 12 asked
    // for, nothing is copied and decoding fails.
    if (reader->png.size() - reader->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->png.data() + reader->at, length);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
  }
};

} // namespace

std::unique_ptr<IPlatformBitmap> decodePlatformBitmap(const std::vector<uint8_t> &png)
{
  PngReader reader{png};
  cairo_surface_t *image = cairo_image_surface_create_from_png_stream(PngReader::read, &reader);
  std::unique_ptr<CairoBitmap> bitmap;
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS)
    bitmap = std::make_unique<CairoBitmap>(image);
  // cairo returns a surface object even on failure, so it is released on both paths.
  cairo_surface_destroy(image);
  if (!bitmap || !bitmap->ok()) return nullptr;
  return bitmap;
}

std::unique_ptr<IPlatformBitmap> createPlatformBitmap(int width, int height)
{
  // Sizes of zero or less become 1, so the image has at least one pixel.
  auto bitmap = std::make_unique<CairoBitmap>(std::max(width, 1), std::max(height, 1));
  if (!bitmap->ok()) return nullptr;
  return bitmap;
}

} // namespace VSTGUI
