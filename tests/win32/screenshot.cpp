/*
 * Copies a window's rectangle from the screen into memory and encodes it as a PNG through the
 * Windows Imaging Component. The window is measured first, its pixels are copied with GDI, and one
 * chain of COM calls then writes them, stopping at the first that fails. Since the pixels come
 * from the screen and not from the window itself, whatever lies over the window is in the picture
 * too.
 */
#include "screenshot.hpp"

#include <wincodec.h>

#include <cstring>
#include <vector>

namespace kelmora_test {

namespace {

// Accepts null, so the cleanup can run over all the pointers whichever call of the chain failed.
template<typename T> void release(T *&object)
{
  if (object) object->Release();
  object = nullptr;
}

// The screen's pixels in `area`, top row first, as 32-bit BGRX.
std::vector<BYTE> grab(const RECT &area)
{
  const int width = area.right - area.left, height = area.bottom - area.top;
  // At four bytes a pixel the rows need no padding: 10 by 5 pixels make 200 bytes, 40 to a row.
  std::vector<BYTE> pixels(size_t(width) * size_t(height) * 4);
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(format.bmiHeader);
  format.bmiHeader.biWidth = width;
  format.bmiHeader.biHeight = -height; // top-down
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap) {
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    // GDI may batch its drawing; the flush completes the copy before the bitmap's memory is read
    // directly.
    GdiFlush();
    std::memcpy(pixels.data(), bits, pixels.size());
    // A bitmap must not be deleted while it is selected into a device context.
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

} // namespace

bool writeScreenshot(HWND window, const std::string &path)
{
  RECT area{};
  if (!window || !GetWindowRect(window, &area)) return false;
  const UINT width = UINT(area.right - area.left), height = UINT(area.bottom - area.top);
  std::vector<BYTE> pixels = grab(area);
  const std::wstring widePath(path.begin(), path.end());

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IWICImagingFactory *factory = nullptr;
  IWICStream *stream = nullptr;
  IWICBitmapEncoder *encoder = nullptr;
  IWICBitmapFrameEncode *frame = nullptr;
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
  // The order is fixed: the stream is open before the encoder takes it, the frame is initialized
  // before its size and format are set, and the frame is committed before the encoder.
  const bool written =
    SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                               IID_PPV_ARGS(&factory))) &&
    SUCCEEDED(factory->CreateStream(&stream)) &&
    SUCCEEDED(stream->InitializeFromFilename(widePath.c_str(), GENERIC_WRITE)) &&
    SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
    SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
    SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
    SUCCEEDED(frame->SetSize(width, height)) && SUCCEEDED(frame->SetPixelFormat(&format)) &&
    SUCCEEDED(frame->WritePixels(height, width * 4, UINT(pixels.size()), pixels.data())) &&
    SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
  release(frame);
  release(encoder);
  release(stream);
  release(factory);
  return written;
}

} // namespace kelmora_test
