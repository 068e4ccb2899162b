// The process-wide Direct2D, DirectWrite and WIC factories of the Windows
// back end, made on first use, and the conversions every part of it shares.
#pragma once

#include "../../ccolor.hpp"
#include "../../vstguibase.hpp"

#include <d2d1.h>
#include <dwrite.h>
#include <wincodec.h>

#include <string>

namespace VSTGUI {
namespace Direct2D {

// Held by everything that draws or keeps an image. The factories are made
// for the first holder and released with the last, so that they (and the
// 3D device Direct2D keeps in them) go while the program runs: not in the
// middle of its exit, where Wine's tear-down can then crash, nor inside the
// loader lock when a host unloads the module.
class FactoryUse {
public:
  FactoryUse();
  ~FactoryUse();
  FactoryUse(const FactoryUse &) : FactoryUse() {}
  FactoryUse &operator=(const FactoryUse &) { return *this; }
};

// While a FactoryUse lives; null when the system has no such factory.
ID2D1Factory *factory();
IDWriteFactory *writeFactory();
IWICImagingFactory *imagingFactory();

std::wstring toWide(const UTF8String &text);
UTF8String toUtf8(const std::wstring &text);

inline D2D1_COLOR_F toColorF(const CColor &c)
{
  return D2D1::ColorF(c.red / 255.f, c.green / 255.f, c.blue / 255.f, c.alpha / 255.f);
}

// Drops the reference of a COM pointer and clears it.
template<typename T> void release(T *&object)
{
  if (object) object->Release();
  object = nullptr;
}

} // namespace Direct2D
} // namespace VSTGUI
