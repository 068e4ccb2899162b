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

// Null when the system has no such factory. They live as long as the
// process: releasing them while a host unloads the module could run inside
// the loader lock.
ID2D1Factory* factory();
IDWriteFactory* writeFactory();
IWICImagingFactory* imagingFactory();

std::wstring toWide(const UTF8String& text);
UTF8String toUtf8(const std::wstring& text);

inline D2D1_COLOR_F toColorF(const CColor& c)
{
  return D2D1::ColorF(c.red / 255.f, c.green / 255.f, c.blue / 255.f, c.alpha / 255.f);
}

// Drops the reference of a COM pointer and clears it.
template <typename T> void release(T*& object)
{
  if (object) object->Release();
  object = nullptr;
}

} // namespace Direct2D
} // namespace VSTGUI
