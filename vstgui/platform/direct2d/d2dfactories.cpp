#include "d2dfactories.hpp"

#include <objbase.h>

namespace VSTGUI {
namespace Direct2D {

ID2D1Factory* factory()
{
  static ID2D1Factory* const instance = [] {
    ID2D1Factory* made = nullptr;
    // Single-threaded: the toolkit draws only on the user-interface thread.
    if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, &made)))
      return static_cast<ID2D1Factory*>(nullptr);
    return made;
  }();
  return instance;
}

IDWriteFactory* writeFactory()
{
  static IDWriteFactory* const instance = [] {
    IUnknown* made = nullptr;
    if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory), &made)))
      return static_cast<IDWriteFactory*>(nullptr);
    return static_cast<IDWriteFactory*>(made);
  }();
  return instance;
}

IWICImagingFactory* imagingFactory()
{
  static IWICImagingFactory* const instance = [] {
    // WIC is a COM server: the thread needs COM. Hosts have it already (then
    // this only counts one more use); a bare test program gets it here.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* made = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&made))))
      return static_cast<IWICImagingFactory*>(nullptr);
    return made;
  }();
  return instance;
}

std::wstring toWide(const UTF8String& text)
{
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(size_t(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
  return wide;
}

UTF8String toUtf8(const std::wstring& text)
{
  if (text.empty()) return {};
  const int length
    = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  UTF8String narrow(size_t(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), narrow.data(), length, nullptr,
                      nullptr);
  return narrow;
}

} // namespace Direct2D
} // namespace VSTGUI
