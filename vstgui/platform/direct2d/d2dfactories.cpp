#include "d2dfactories.hpp"

#include <objbase.h>

namespace VSTGUI {
namespace Direct2D {

namespace {

struct Factories {
  int users = 0;
  ID2D1Factory *d2d = nullptr;
  IDWriteFactory *write = nullptr;
  IWICImagingFactory *imaging = nullptr;
  bool madeCom = false; // this thread's COM counts one use of ours
};

Factories &factories()
{
  static Factories shared;
  return shared;
}

} // namespace

FactoryUse::FactoryUse() { ++factories().users; }

FactoryUse::~FactoryUse()
{
  Factories &f = factories();
  if (--f.users > 0) return;
  release(f.imaging);
  release(f.write);
  release(f.d2d);
  if (f.madeCom) CoUninitialize();
  f.madeCom = false;
}

ID2D1Factory *factory()
{
  Factories &f = factories();
  // Single-threaded: the toolkit draws only on the user-interface thread.
  if (!f.d2d && f.users > 0) D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, &f.d2d);
  return f.d2d;
}

IDWriteFactory *writeFactory()
{
  Factories &f = factories();
  if (!f.write && f.users > 0) {
    IUnknown *made = nullptr;
    if (SUCCEEDED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory), &made)))
      f.write = static_cast<IDWriteFactory *>(made);
  }
  return f.write;
}

IWICImagingFactory *imagingFactory()
{
  Factories &f = factories();
  if (!f.imaging && f.users > 0) {
    // WIC is a COM server: the thread needs COM. Hosts have it already (then
    // this only counts one more use); a bare test program gets it here.
    if (!f.madeCom) f.madeCom = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                     IID_PPV_ARGS(&f.imaging));
  }
  return f.imaging;
}

std::wstring toWide(const UTF8String &text)
{
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(size_t(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
  return wide;
}

UTF8String toUtf8(const std::wstring &text)
{
  if (text.empty()) return {};
  const int length =
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  UTF8String narrow(size_t(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), narrow.data(), length, nullptr,
                      nullptr);
  return narrow;
}

} // namespace Direct2D
} // namespace VSTGUI
