// Points and rectangles in pixels: x to the right, y downwards.
#pragma once

#include "vstguibase.hpp"

namespace VSTGUI {

// The named calls and the compound operators change the point and return it, so they chain; the
// plain operators leave it alone and build a new one.
struct CPoint {
  CCoord x = 0;
  CCoord y = 0;

  constexpr CPoint() = default;
  constexpr CPoint(CCoord x, CCoord y) : x(x), y(y) {}

  CPoint &operator()(CCoord nx, CCoord ny)
  {
    x = nx;
    y = ny;
    return *this;
  }
  CPoint &offset(CCoord dx, CCoord dy)
  {
    x += dx;
    y += dy;
    return *this;
  }
  CPoint &offset(const CPoint &p) { return offset(p.x, p.y); }
  CPoint &offsetInverse(const CPoint &p) { return offset(-p.x, -p.y); }

  CPoint operator+(const CPoint &p) const { return {x + p.x, y + p.y}; }
  CPoint operator-(const CPoint &p) const { return {x - p.x, y - p.y}; }
  CPoint operator-() const { return {-x, -y}; }
  CPoint &operator+=(const CPoint &p) { return offset(p); }
  CPoint &operator-=(const CPoint &p) { return offsetInverse(p); }
  // Exact comparison without a tolerance: coordinates that differ by a rounding error count as
  // different.
  bool operator==(const CPoint &p) const { return x == p.x && y == p.y; }
  bool operator!=(const CPoint &p) const { return !(*this == p); }
};

// Stores four edges, not a size. Nothing here forces left <= right or top <= bottom, so a width
// can be negative until normalize() swaps the edges; isEmpty() counts such a rectangle as empty.
struct CRect {
  CCoord left = 0;
  CCoord top = 0;
  CCoord right = 0;
  CCoord bottom = 0;

  constexpr CRect() = default;
  constexpr CRect(CCoord left, CCoord top, CCoord right, CCoord bottom)
    : left(left), top(top), right(right), bottom(bottom)
  {
  }
  // Origin and size.
  constexpr CRect(const CPoint &origin, const CPoint &size)
    : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y)
  {
  }

  CRect &operator()(CCoord l, CCoord t, CCoord r, CCoord b)
  {
    left = l;
    top = t;
    right = r;
    bottom = b;
    return *this;
  }

  CCoord getWidth() const { return right - left; }
  CCoord getHeight() const { return bottom - top; }
  // The left edge stays put and the right one moves.
  CRect &setWidth(CCoord w)
  {
    right = left + w;
    return *this;
  }
  CRect &setHeight(CCoord h)
  {
    bottom = top + h;
    return *this;
  }
  CPoint getTopLeft() const { return {left, top}; }
  CPoint getTopRight() const { return {right, top}; }
  CPoint getBottomLeft() const { return {left, bottom}; }
  CPoint getBottomRight() const { return {right, bottom}; }
  CPoint getSize() const { return {getWidth(), getHeight()}; }
  CPoint getCenter() const { return {left + getWidth() / 2, top + getHeight() / 2}; }

  CRect &offset(CCoord dx, CCoord dy)
  {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
  }
  CRect &offset(const CPoint &p) { return offset(p.x, p.y); }
  CRect &offsetInverse(const CPoint &p) { return offset(-p.x, -p.y); }
  // Shifts by the distance from the present corner, so the size is kept: {10, 10, 30, 20} moved to
  // 0, 0 is offset by -10, -10 and becomes {0, 0, 20, 10}.
  CRect &moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
  CRect &moveTo(const CPoint &p) { return moveTo(p.x, p.y); }
  // Moves both sides, so the width shrinks by 2 * dx. There is no clamp: a width of 10 inset by 6
  // ends with left 6 and right 4, which isEmpty() reports as empty.
  CRect &inset(CCoord dx, CCoord dy)
  {
    left += dx;
    right -= dx;
    top += dy;
    bottom -= dy;
    return *this;
  }
  CRect &extend(CCoord dx, CCoord dy) { return inset(-dx, -dy); }

  // Half-open: the left and top edges are inside, the right and bottom not.
  bool pointInside(const CPoint &p) const
  {
    // Two rectangles that share an edge never both claim a point on it: with rows 0..20 and
    // 20..40, y = 20 belongs to the second.
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
  bool isEmpty() const { return right <= left || bottom <= top; }
  bool rectOverlap(const CRect &r) const
  {
    // The comparisons are strict, so rectangles that merely touch do not overlap: for 0..10 and
    // 10..20 the test 10 > 10 fails.
    return right > r.left && left < r.right && bottom > r.top && top < r.bottom;
  }
  // Intersection; an empty rectangle when the two do not overlap.
  CRect &bound(const CRect &r);
  // Smallest rectangle holding both; an empty one counts as nothing.
  CRect &unite(const CRect &r);
  // Outward to whole pixels.
  CRect &makeIntegral();
  // Swaps edges that are the wrong way round: {10, 5, 0, 20} becomes {0, 5, 10, 20}.
  CRect &normalize();

  bool operator==(const CRect &r) const
  {
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
  }
  bool operator!=(const CRect &r) const { return !(*this == r); }
};

} // namespace VSTGUI
