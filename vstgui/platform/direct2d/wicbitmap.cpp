// The platform bitmap on Windows: a WIC bitmap of premultiplied BGRA pixels,
// drawn through a Direct2D render target and encoded by WIC's PNG encoder.
#include "../../platform.hpp"
#include "d2ddrawcontext.hpp"
#include "d2dfactories.hpp"

#include <objbase.h>

#include <algorithm>
#include <cstring>

namespace VSTGUI {

using namespace Direct2D;

namespace {

class WicBitmap : public IPlatformBitmap {
public:
  WicBitmap(int width, int height) : width(width), height(height)
  {
    if (imagingFactory())
      imagingFactory()->CreateBitmap(UINT(width), UINT(height), GUID_WICPixelFormat32bppPBGRA,
                                     WICBitmapCacheOnLoad, &bitmap);
  }
  // Takes over `source`'s pixels, already premultiplied BGRA.
  WicBitmap(IWICBitmapSource *source, int width, int height) : width(width), height(height)
  {
    imagingFactory()->CreateBitmapFromSource(source, WICBitmapCacheOnLoad, &bitmap);
    drawnOnce = true;
  }
  ~WicBitmap() override { release(bitmap); }
  WicBitmap(const WicBitmap &) = delete;
  WicBitmap &operator=(const WicBitmap &) = delete;

  bool ok() const { return bitmap && factory(); }

  int getWidth() const override { return width; }
  int getHeight() const override { return height; }

  std::unique_ptr<CDrawContext> createDrawContext(double scaleFactor) override
  {
    // The software rasteriser: the same pixels on every machine, and the
    // only kind a WIC bitmap takes.
    const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
      D2D1_RENDER_TARGET_TYPE_SOFTWARE,
      D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.f, 96.f);
    ID2D1RenderTarget *target = nullptr;
    if (FAILED(factory()->CreateWicBitmapRenderTarget(bitmap, properties, &target))) return nullptr;
    // Some implementations (Wine's) draw into a blank surface that replaces
    // the whole bitmap at the end: the context starts by drawing the
    // bitmap's own pixels, so that what it does not draw over stays, as on
    // Windows.
    ID2D1Bitmap *before = nullptr;
    if (drawnOnce) target->CreateBitmapFromWicBitmap(bitmap, nullptr, &before);
    auto context = std::make_unique<Context>(target, *this, scaleFactor, before);
    release(before);
    target->Release(); // the context holds its own reference
    drawnOnce = true;
    return context;
  }

  CColor getPixel(int x, int y) const override
  {
    if (!inside(x, y) || !readPixels()) return kTransparentCColor;
    const uint32_t bgra = pixels[size_t(y) * size_t(width) + size_t(x)];
    const uint8_t a = bgra >> 24;
    auto unpremultiply = [a](uint32_t c) -> uint8_t {
      c &= 0xff;
      return a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
    };
    return CColor(unpremultiply(bgra >> 16), unpremultiply(bgra >> 8), unpremultiply(bgra), a);
  }

  void setPixel(int x, int y, const CColor &c) override
  {
    if (!inside(x, y)) return;
    auto premultiply = [&c](uint8_t v) -> uint32_t { return (uint32_t(v) * c.alpha + 127) / 255; };
    const uint32_t bgra = (uint32_t(c.alpha) << 24) | (premultiply(c.red) << 16) |
                          (premultiply(c.green) << 8) | premultiply(c.blue);
    const WICRect area{x, y, 1, 1};
    IWICBitmapLock *lock = nullptr;
    if (FAILED(bitmap->Lock(&area, WICBitmapLockWrite, &lock))) return;
    UINT size = 0;
    BYTE *data = nullptr;
    if (SUCCEEDED(lock->GetDataPointer(&size, &data)) && size >= 4) std::memcpy(data, &bgra, 4);
    lock->Release();
    pixelsRead = false;
    drawnOnce = true;
  }

  bool encodePNG(std::vector<uint8_t> &png) const override
  {
    png.clear();
    IStream *stream = nullptr;
    IWICBitmapEncoder *encoder = nullptr;
    IWICBitmapFrameEncode *frame = nullptr;
    IWICFormatConverter *straight = nullptr;
    bool done =
      SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) &&
      SUCCEEDED(imagingFactory()->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
      SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
      SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) &&
      SUCCEEDED(frame->Initialize(nullptr)) && SUCCEEDED(frame->SetSize(UINT(width), UINT(height)));
    // PNG keeps straight alpha: the premultiplied pixels are converted.
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    done = done && SUCCEEDED(frame->SetPixelFormat(&format)) &&
           SUCCEEDED(imagingFactory()->CreateFormatConverter(&straight)) &&
           SUCCEEDED(straight->Initialize(bitmap, format, WICBitmapDitherTypeNone, nullptr, 0,
                                          WICBitmapPaletteTypeCustom)) &&
           SUCCEEDED(frame->WriteSource(straight, nullptr)) && SUCCEEDED(frame->Commit()) &&
           SUCCEEDED(encoder->Commit());
    HGLOBAL memory = nullptr;
    if (done && SUCCEEDED(GetHGlobalFromStream(stream, &memory))) {
      STATSTG status{};
      stream->Stat(&status, STATFLAG_NONAME);
      const auto size = size_t(status.cbSize.QuadPart);
      if (const void *bytes = GlobalLock(memory)) {
        png.assign(static_cast<const uint8_t *>(bytes), static_cast<const uint8_t *>(bytes) + size);
        GlobalUnlock(memory);
      }
    }
    release(straight);
    release(frame);
    release(encoder);
    release(stream);
    return done && !png.empty();
  }

private:
  // The bitmap's pixels are read again once a context has drawn.
  class Context : public D2DDrawContext {
  public:
    Context(ID2D1RenderTarget *target, WicBitmap &owner, double scaleFactor, ID2D1Bitmap *before)
      : D2DDrawContext(target, CRect(0, 0, owner.width, owner.height), scaleFactor), owner(owner)
    {
      if (!before) return;
      // An exact copy: onto transparent pixels, one texel to one pixel.
      target->SetTransform(D2D1::Matrix3x2F::Identity());
      target->Clear(D2D1::ColorF(0, 0, 0, 0));
      target->DrawBitmap(before, D2D1::RectF(0, 0, FLOAT(owner.width), FLOAT(owner.height)), 1.f,
                         D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
      offsetChanged();
    }
    ~Context() override
    {
      endDraw();
      owner.pixelsRead = false;
    }

  private:
    WicBitmap &owner;
  };

  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

  // A copy of the pixels, so that reading many of them locks the bitmap once.
  bool readPixels() const
  {
    if (pixelsRead) return true;
    pixels.resize(size_t(width) * size_t(height));
    const WICRect all{0, 0, width, height};
    pixelsRead = SUCCEEDED(bitmap->CopyPixels(&all, UINT(width) * 4, UINT(pixels.size() * 4),
                                              reinterpret_cast<BYTE *>(pixels.data())));
    return pixelsRead;
  }

  FactoryUse use; // first in, last out: the bitmap goes before the factories
  int width, height;
  IWICBitmap *bitmap = nullptr;
  mutable std::vector<uint32_t> pixels;
  mutable bool pixelsRead = false;
  bool drawnOnce = false; // a context or setPixel put something into the bitmap
};

} // namespace

std::unique_ptr<IPlatformBitmap> decodePlatformBitmap(const std::vector<uint8_t> &png)
{
  FactoryUse use;
  if (!imagingFactory() || png.empty()) return nullptr;
  IWICStream *stream = nullptr;
  IWICBitmapDecoder *decoder = nullptr;
  IWICBitmapFrameDecode *frame = nullptr;
  IWICFormatConverter *premultiplied = nullptr;
  UINT width = 0, height = 0;
  std::unique_ptr<WicBitmap> bitmap;
  if (SUCCEEDED(imagingFactory()->CreateStream(&stream)) &&
      SUCCEEDED(stream->InitializeFromMemory(const_cast<BYTE *>(png.data()), DWORD(png.size()))) &&
      SUCCEEDED(imagingFactory()->CreateDecoderFromStream(
        stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&width, &height)) &&
      SUCCEEDED(imagingFactory()->CreateFormatConverter(&premultiplied)) &&
      SUCCEEDED(premultiplied->Initialize(frame, GUID_WICPixelFormat32bppPBGRA,
                                          WICBitmapDitherTypeNone, nullptr, 0,
                                          WICBitmapPaletteTypeCustom)))
    bitmap = std::make_unique<WicBitmap>(premultiplied, int(width), int(height));
  release(premultiplied);
  release(frame);
  release(decoder);
  release(stream);
  if (!bitmap || !bitmap->ok()) return nullptr;
  return bitmap;
}

std::unique_ptr<IPlatformBitmap> createPlatformBitmap(int width, int height)
{
  auto bitmap = std::make_unique<WicBitmap>(std::max(width, 1), std::max(height, 1));
  if (!bitmap->ok()) return nullptr;
  return bitmap;
}

} // namespace VSTGUI
