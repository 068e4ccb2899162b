// Font description: family, size in pixels and face. Shared by reference
// counting; the draw context resolves the family through fontconfig.
#pragma once

#include "vstguibase.hpp"

namespace VSTGUI {

enum CTxtFace : int32_t {
  kNormalFace = 0,
  kBoldFace = 1 << 1,
  kItalicFace = 1 << 2,
  kUnderlineFace = 1 << 3,
  kStrikethroughFace = 1 << 4,
};

class CFontDesc : public CBaseObject {
public:
  CFontDesc(const UTF8String &name = "", CCoord size = 0, int32_t style = kNormalFace)
    : name(name), size(size), style(style)
  {
  }
  CFontDesc(const CFontDesc &) = default;
  CFontDesc &operator=(const CFontDesc &) = default;

  const UTF8String &getName() const { return name; }
  CCoord getSize() const { return size; }
  int32_t getStyle() const { return style; }
  void setName(const UTF8String &n) { name = n; }
  void setSize(CCoord s) { size = s; }
  void setStyle(int32_t s) { style = s; }

  bool operator==(const CFontDesc &o) const
  {
    return name == o.name && size == o.size && style == o.style;
  }
  bool operator!=(const CFontDesc &o) const { return !(*this == o); }

private:
  UTF8String name;
  CCoord size;
  int32_t style;
};

using CFontRef = CFontDesc *;

// Process-wide fonts, never deleted: "Arial" normal 12 and bold 12.
extern const CFontRef kNormalFont;
extern const CFontRef kSystemFont;

} // namespace VSTGUI
