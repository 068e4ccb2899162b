// The list that an option menu pops up: a snapshot of the entries with the
// current one marked, the entry under the pointer highlighted, closing with
// the chosen index or with none. Back ends show it (an X11 override-redirect
// window, or the offscreen image) and feed it events in its own coordinates,
// whose origin is the list's top-left corner.
#pragma once

#include "ccolor.hpp"
#include "cdrawcontext.hpp"
#include "cfont.hpp"
#include "cgeometry.hpp"
#include "events.hpp"

#include <vector>

namespace VSTGUI {

class COptionMenu;

class CPopupList {
public:
  struct Item {
    UTF8String title;
    bool checked = false;
    bool enabled = true;
    bool separator = false;
    bool isTitle = false;
  };

  static constexpr CCoord kItemHeight = 20;
  static constexpr CCoord kSeparatorHeight = 7;
  static constexpr CCoord kCheckColumn = 18; // room for the check mark
  static constexpr CCoord kTextMargin = 8;

  // Placed with its top-left corner at the menu's bottom-left corner (frame
  // coordinates), at least as wide as the menu. Holds a reference on the menu.
  explicit CPopupList(COptionMenu *menu);
  ~CPopupList();
  CPopupList(const CPopupList &) = delete;
  CPopupList &operator=(const CPopupList &) = delete;

  COptionMenu *getMenu() const { return menu; }
  // Bounds in frame coordinates.
  const CRect &getBounds() const { return bounds; }
  // Moves the list (frame coordinates), e.g. to keep it on screen.
  void setPosition(const CPoint &topLeft) { bounds.moveTo(topLeft); }
  int32_t getNbItems() const { return static_cast<int32_t>(items.size()); }
  const Item &getItem(int32_t index) const { return items[static_cast<size_t>(index)]; }
  // Rectangle of an item in list coordinates.
  CRect getItemRect(int32_t index) const;
  // The selectable item at `where` (list coordinates), or -1.
  int32_t indexAt(const CPoint &where) const;
  int32_t getHighlighted() const { return highlighted; }

  void draw(CDrawContext *context);

  // Events in list coordinates. Each returns true when the list must be
  // redrawn. A press outside the list closes it without a choice; a release
  // on a selectable item chooses it. Keys: up and down move the highlight,
  // return or enter choose, escape closes.
  bool onMouseMoved(const CPoint &where);
  bool onMouseDown(const CPoint &where);
  bool onMouseUp(const CPoint &where);
  bool onKeyDown(const VstKeyCode &key);

  // Closing, once: tells the menu the chosen index (-1 for none).
  void choose(int32_t index);
  void cancel() { choose(-1); }
  bool isClosed() const { return closed; }

private:
  COptionMenu *menu;
  std::vector<Item> items;
  std::vector<CRect> itemRects;
  CRect bounds;
  SharedPointer<CFontDesc> font;
  CColor fontColor;
  CColor backColor;
  CColor frameColor;
  int32_t highlighted = -1;
  bool pressedInside = false;
  bool closed = false;
};

} // namespace VSTGUI
