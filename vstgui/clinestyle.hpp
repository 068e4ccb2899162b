// Line cap, join and dash pattern for stroked paths.
#pragma once

#include "vstguibase.hpp"

#include <vector>

namespace VSTGUI {

// A plain value: copying a style copies its dash list as well. kLineSolid is the default style,
// whose dash list is empty.
class CLineStyle {
public:
  enum LineCap { kLineCapButt = 0, kLineCapRound, kLineCapSquare };
  enum LineJoin { kLineJoinMiter = 0, kLineJoinRound, kLineJoinBevel };
  using CoordVector = std::vector<CCoord>;

  // The list is taken by value and moved into the member, so a temporary is not copied. Inside the
  // initialisers the names in parentheses are the parameters, not the members.
  CLineStyle(LineCap cap = kLineCapButt, LineJoin join = kLineJoinMiter, CCoord dashPhase = 0,
             CoordVector dashLengths = {})
    : cap(cap), join(join), dashPhase(dashPhase), dashLengths(std::move(dashLengths))
  {
  }

  LineCap getLineCap() const { return cap; }
  LineJoin getLineJoin() const { return join; }
  CCoord getDashPhase() const { return dashPhase; }
  // Dash lengths in units of the line width, as the toolkit has always read them.
  const CoordVector &getDashLengths() const { return dashLengths; }
  uint32_t getDashCount() const { return static_cast<uint32_t>(dashLengths.size()); }

  void setLineCap(LineCap c) { cap = c; }
  void setLineJoin(LineJoin j) { join = j; }
  void setDashPhase(CCoord p) { dashPhase = p; }
  // Hands out the member itself, so a caller can edit the pattern in place; the reference is good
  // for as long as the style exists.
  CoordVector &getDashLengths() { return dashLengths; }

  bool operator==(const CLineStyle &o) const
  {
    // The phase counts too: the same dashes with another starting point make a different style.
    return cap == o.cap && join == o.join && dashPhase == o.dashPhase &&
           dashLengths == o.dashLengths;
  }
  bool operator!=(const CLineStyle &o) const { return !(*this == o); }

private:
  LineCap cap;
  LineJoin join;
  CCoord dashPhase;
  CoordVector dashLengths;
};

extern const CLineStyle kLineSolid;
extern const CLineStyle kLineOnOffDash;

} // namespace VSTGUI
