#include "cgeometry.hpp"
#include "cfont.hpp"
#include "clinestyle.hpp"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

CRect& CRect::bound(const CRect& r)
{
  left = std::max(left, r.left);
  top = std::max(top, r.top);
  right = std::min(right, r.right);
  bottom = std::min(bottom, r.bottom);
  if (right < left) right = left;
  if (bottom < top) bottom = top;
  return *this;
}

CRect& CRect::unite(const CRect& r)
{
  if (r.isEmpty()) return *this;
  if (isEmpty()) return *this = r;
  left = std::min(left, r.left);
  top = std::min(top, r.top);
  right = std::max(right, r.right);
  bottom = std::max(bottom, r.bottom);
  return *this;
}

CRect& CRect::makeIntegral()
{
  left = std::floor(left);
  top = std::floor(top);
  right = std::ceil(right);
  bottom = std::ceil(bottom);
  return *this;
}

CRect& CRect::normalize()
{
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return *this;
}

const CLineStyle kLineSolid;
const CLineStyle kLineOnOffDash(CLineStyle::kLineCapButt, CLineStyle::kLineJoinMiter, 0, {1, 1});

namespace {
// Never released: the shared fonts live as long as the process.
CFontDesc* makeSharedFont(CCoord size, int32_t style)
{
  auto* font = new CFontDesc("Arial", size, style);
  font->remember();
  return font;
}
} // namespace

const CFontRef kNormalFont = makeSharedFont(12, kNormalFace);
const CFontRef kSystemFont = makeSharedFont(12, kBoldFace);

} // namespace VSTGUI
