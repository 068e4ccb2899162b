/*
 * Changes rectangles in place, edge by edge, and returns the same object so that calls can be
 * chained. The shared line styles and fonts are defined here too. They are static objects, so the
 * font pointers at the end stay valid while the module is loaded.
 */
#include "cgeometry.hpp"
#include "cfont.hpp"
#include "clinestyle.hpp"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

CRect &CRect::bound(const CRect &r)
{
  left = std::max(left, r.left);
  top = std::max(top, r.top);
  right = std::min(right, r.right);
  bottom = std::min(bottom, r.bottom);
  // Without an overlap the far edge is pulled to the near one: 0..10 bound to 20..30 gives left 20
  // and right 10, then right 20.
  if (right < left) right = left;
  if (bottom < top) bottom = top;
  return *this;
}

CRect &CRect::unite(const CRect &r)
{
  // An empty rectangle at 0, 0 would otherwise stretch the result to the origin.
  if (r.isEmpty()) return *this;
  if (isEmpty()) return *this = r;
  left = std::min(left, r.left);
  top = std::min(top, r.top);
  right = std::max(right, r.right);
  bottom = std::max(bottom, r.bottom);
  return *this;
}

CRect &CRect::makeIntegral()
{
  left = std::floor(left);
  top = std::floor(top);
  right = std::ceil(right);
  bottom = std::ceil(bottom);
  return *this;
}

CRect &CRect::normalize()
{
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return *this;
}

// The extern declarations in the header give both constants external linkage; a namespace-scope
// const is local to its unit without them.
const CLineStyle kLineSolid;
const CLineStyle kLineOnOffDash(CLineStyle::kLineCapButt, CLineStyle::kLineJoinMiter, 0, {1, 1});

namespace {
// Static storage, not the heap: a module that is unloaded leaves nothing
// behind. The extra reference keeps forget() from ever deleting them.
struct SharedFont : CFontDesc {
  SharedFont(CCoord size, int32_t style) : CFontDesc("Arial", size, style) { remember(); }
};
SharedFont normalFont(12, kNormalFace);
SharedFont systemFont(12, kBoldFace);
} // namespace

const CFontRef kNormalFont = &normalFont;
const CFontRef kSystemFont = &systemFont;

} // namespace VSTGUI
