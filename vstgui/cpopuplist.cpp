/*
 * Runs the open list of an option menu. The constructor copies entries, font and colours and lays
 * out the rows, so later changes to the menu do not reach an open list. Rows and events use the
 * list's own coordinates, while bounds places it in the frame. Pointer and key events move the
 * highlight, and a choice, a cancel or the destructor ends in choose(), which reports to the menu
 * once.
 */
#include "cpopuplist.hpp"
#include "cframe.hpp"
#include "coptionmenu.hpp"
#include "platform.hpp"

#include <algorithm>

namespace VSTGUI {

CPopupList::CPopupList(COptionMenu *menu)
  : menu(menu),
    font(menu->getFont() ? menu->getFont() : kNormalFont),
    fontColor(menu->getFontColor()),
    backColor(menu->getBackColor()),
    frameColor(menu->getFrameColor())
{
  // The member is a raw pointer, so this reference keeps the menu alive until the destructor gives
  // it back.
  menu->remember();
  const bool markCurrent = (menu->getStyle() & COptionMenu::kCheckStyle) != 0;
  const bool markChecked = (menu->getStyle() & COptionMenu::kMultipleCheckStyle) != 0;
  const int32_t current = menu->getCurrentIndex(true);

  // Widths come from the same text measurement the menu draws with.
  auto scratch = createPlatformBitmap(1, 1);
  // The tiny bitmap serves just to obtain a context for measuring. Without one textWidth stays 0
  // and the list falls back to the larger of the menu's width and the bare margins.
  auto measure = scratch ? scratch->createDrawContext(1) : nullptr;
  CCoord textWidth = 0;
  if (measure) measure->setFont(font);
  for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
    CMenuItem *entry = menu->getEntry(i);
    Item item;
    item.title = entry->getTitle();
    item.separator = entry->isSeparator();
    item.isTitle = entry->isTitle();
    // Here enabled means selectable: separators and titles are ruled out once, so hit testing,
    // keys and highlighting need to check a single flag.
    item.enabled = entry->isEnabled() && !item.separator && !item.isTitle;
    item.checked = (markCurrent && i == current) || (markChecked && entry->isChecked());
    items.push_back(item);
    if (measure) textWidth = std::max(textWidth, measure->getStringWidth(item.title));
  }

  const CRect &menuSize = menu->getViewSize();
  CPoint topLeft = menuSize.getBottomLeft();
  // The view size is in the parent's coordinates, while bounds needs the frame's.
  menu->localToFrame(topLeft);
  // For a text width of 100 this is 18 + 100 + 16 = 134, unless the menu is wider.
  const CCoord width = std::max(menuSize.getWidth(), kCheckColumn + textWidth + 2 * kTextMargin);
  CCoord y = 0;
  for (const auto &item : items) {
    const CCoord h = item.separator ? kSeparatorHeight : kItemHeight;
    // Rows stack without gaps: item, separator, item take 0..20, 20..27 and 27..47, and the final
    // y of 47 is the list's height.
    itemRects.emplace_back(0, y, width, y + h);
    y += h;
  }
  bounds = CRect(topLeft, CPoint(width, y));
  // A current entry that cannot be selected leaves the highlight at -1.
  if (current >= 0 && current < getNbItems() && items[static_cast<size_t>(current)].enabled)
    highlighted = current;
}

CPopupList::~CPopupList()
{
  // Must precede forget(), because it calls the menu. A list destroyed while open thus still ends
  // the menu's edit; after a choice it does nothing.
  cancel();
  menu->forget();
}

CRect CPopupList::getItemRect(int32_t index) const
{
  if (index < 0 || index >= getNbItems()) return {};
  return itemRects[static_cast<size_t>(index)];
}

int32_t CPopupList::indexAt(const CPoint &where) const
{
  for (int32_t i = 0; i < getNbItems(); ++i)
    if (items[static_cast<size_t>(i)].enabled &&
        itemRects[static_cast<size_t>(i)].pointInside(where))
      return i;
  return -1;
}

void CPopupList::draw(CDrawContext *context)
{
  const CRect area(0, 0, bounds.getWidth(), bounds.getHeight());
  context->setDrawMode(kAntiAliasing);
  context->setFillColor(backColor);
  context->drawRect(area, kDrawFilled);
  context->setFont(font);
  for (int32_t i = 0; i < getNbItems(); ++i) {
    const Item &item = items[static_cast<size_t>(i)];
    const CRect r = itemRects[static_cast<size_t>(i)];
    if (item.separator) {
      context->setFrameColor(frameColor);
      context->setLineWidth(1);
      // The half pixel keeps a thin line sharp: a row from 20 to 27 gives 23.5, and a width of 1
      // then covers 23..24.
      const CCoord y = r.top + r.getHeight() / 2;
      context->drawLine({r.left + kTextMargin, y}, {r.right - kTextMargin, y});
      continue;
    }
    CColor textColor = fontColor;
    if (i == highlighted) {
      // The highlighted row is drawn inverted.
      context->setFillColor(fontColor);
      context->drawRect(r, kDrawFilled);
      textColor = backColor;
    }
    // Title rows are dimmed too, since they count as not enabled.
    if (!item.enabled) textColor.alpha = textColor.alpha / 2;
    if (item.checked) {
      const CCoord cx = r.left + kCheckColumn / 2 + 2;
      const CCoord cy = r.top + r.getHeight() / 2;
      context->setFrameColor(textColor);
      context->setLineWidth(2);
      context->setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
      // In the first row cx is 11 and cy is 10, so the mark runs 7,10 to 10,13 to 15,6, inside the
      // 18 wide column.
      context->drawPolygon({{cx - 4, cy}, {cx - 1, cy + 3}, {cx + 4, cy - 4}}, kDrawStroked);
    }
    context->setFontColor(textColor);
    CRect textRect = r;
    textRect.left += kCheckColumn + kTextMargin / 2;
    context->drawString(item.title, textRect, kLeftText);
  }
  context->setFrameColor(frameColor);
  context->setLineWidth(1);
  context->setLineStyle(kLineSolid);
  CRect border = area;
  // Keeps the one pixel stroke inside the area; it is drawn last so that the row fills do not
  // cover it.
  border.inset(0.5, 0.5);
  context->drawRect(border, kDrawStroked);
}

bool CPopupList::onMouseMoved(const CPoint &where)
{
  const int32_t index = indexAt(where);
  // Over a separator, a disabled row or no row, the old highlight stays.
  if (index < 0 || index == highlighted) return false;
  highlighted = index;
  return true;
}

bool CPopupList::onMouseDown(const CPoint &where)
{
  if (!CRect(0, 0, bounds.getWidth(), bounds.getHeight()).pointInside(where)) {
    cancel();
    return true;
  }
  pressedInside = true;
  return onMouseMoved(where);
}

bool CPopupList::onMouseUp(const CPoint &where)
{
  // The release of the click that opened the list chooses nothing.
  if (!pressedInside) return false;
  // A release that hits no selectable row leaves the list open.
  const int32_t index = indexAt(where);
  if (index >= 0) {
    choose(index);
    return true;
  }
  return false;
}

bool CPopupList::onKeyDown(const VstKeyCode &key)
{
  auto step = [this](int32_t direction) {
    // Skips rows that cannot be selected and stops at the ends without wrapping round.
    for (int32_t i = highlighted + direction, n = getNbItems(); i >= 0 && i < n; i += direction) {
      if (items[static_cast<size_t>(i)].enabled) {
        highlighted = i;
        return true;
      }
    }
    // With no highlight, up starts at -2 and the loop above does not run; the first selectable row
    // is taken instead.
    if (highlighted < 0) {
      for (int32_t i = 0; i < getNbItems(); ++i)
        if (items[static_cast<size_t>(i)].enabled) {
          highlighted = i;
          return true;
        }
    }
    return false;
  };
  switch (key.virt) {
  case VKEY_UP: return step(-1);
  case VKEY_DOWN: return step(1);
  case VKEY_RETURN:
  // With nothing highlighted this passes -1, the same as a cancel.
  case VKEY_ENTER: choose(highlighted); return true;
  case VKEY_ESCAPE: cancel(); return true;
  default: return false;
  }
}

void CPopupList::choose(int32_t index)
{
  if (closed) return;
  // Set before the call, so that a listener that closes or destroys the list from inside
  // popupClosed() does not trigger a second report.
  closed = true;
  menu->popupClosed(index);
}

} // namespace VSTGUI
