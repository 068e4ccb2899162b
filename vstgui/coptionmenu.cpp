/*
 * Keeps a list of entries in step with a control value that is the index of the current one.
 * Adding or removing entries sets the value range anew and asks for a redraw. A left click runs
 * popup, which begins the edit and hands a CPopupList to the platform frame; the list later calls
 * popupClosed, which applies the choice, notifies the listener and ends the edit. Drawing is left
 * to the base class, which fetches the current title through getDisplayText.
 */
#include "coptionmenu.hpp"
#include "cframe.hpp"
#include "cpopuplist.hpp"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

COptionMenu::COptionMenu(const CRect &size, IControlListener *listener, int32_t tag,
                         CBitmap *background, CBitmap *, int32_t style)
  : CParamDisplay(size, background, style)
{
  setListener(listener);
  CControl::setTag(tag);
  setMin(0);
  setMax(0);
  value = 0;
  defaultValue = 0;
}

// The copied pointers refer to the same item objects, so a check mark set through one menu shows
// in the other. popupOpen starts as false, since an open list belongs to the original.
COptionMenu::COptionMenu(const COptionMenu &other)
  : CParamDisplay(other), entries(other.entries), lastResult(other.lastResult)
{
}

COptionMenu::~COptionMenu() = default;

void COptionMenu::updateRange()
{
  // Both limits are set before bounceValue() so that it works with the new range; three entries
  // give 0..2, and an empty menu gives 0..0.
  setMin(0);
  setMax(static_cast<float>(std::max(0, getNbEntries() - 1)));
  bounceValue();
}

CMenuItem *COptionMenu::addEntry(CMenuItem *item, int32_t index)
{
  if (!item) return nullptr;
  // The menu takes over the caller's reference, which is why the overloads below pass a new item
  // and do not release it.
  auto owned = SharedPointer<CMenuItem>::adopt(item);
  // An index equal to the count appends as well; a smaller one inserts before the entry now at
  // that place.
  if (index < 0 || index >= getNbEntries())
    entries.push_back(owned);
  else
    entries.insert(entries.begin() + index, owned);
  updateRange();
  invalid();
  return item;
}

CMenuItem *COptionMenu::addEntry(const UTF8String &title, int32_t index, int32_t itemFlags)
{
  // A title of "-" stands for a separator, and itemFlags is then ignored.
  if (title == "-") return addSeparator(index);
  return addEntry(new CMenuItem(title, itemFlags), index);
}

CMenuItem *COptionMenu::addSeparator(int32_t index)
{
  return addEntry(new CMenuItem("", CMenuItem::kSeparator), index);
}

bool COptionMenu::removeEntry(int32_t index)
{
  if (index < 0 || index >= getNbEntries()) return false;
  entries.erase(entries.begin() + index);
  updateRange();
  invalid();
  return true;
}

bool COptionMenu::removeAllEntry()
{
  entries.clear();
  updateRange();
  invalid();
  return true;
}

CMenuItem *COptionMenu::getEntry(int32_t index) const
{
  if (index < 0 || index >= getNbEntries()) return nullptr;
  return entries[static_cast<size_t>(index)].get();
}

bool COptionMenu::checkEntry(int32_t index, bool state)
{
  CMenuItem *item = getEntry(index);
  if (!item || item->isSeparator()) return false;
  item->setChecked(state);
  return true;
}

bool COptionMenu::checkEntryAlone(int32_t index)
{
  // Runs over the whole list even for an index out of range, so -1 clears the marks and returns
  // false.
  for (int32_t i = 0; i < getNbEntries(); ++i)
    entries[static_cast<size_t>(i)]->setChecked(i == index);
  return getEntry(index) != nullptr;
}

bool COptionMenu::isCheckEntry(int32_t index) const
{
  CMenuItem *item = getEntry(index);
  return item && item->isChecked();
}

int32_t COptionMenu::getCurrentIndex(bool countSeparator) const
{
  if (entries.empty()) return -1;
  // Nearest index: a host value such as 0.99999 * (n - 1) still means n - 1.
  const int32_t index = std::clamp(static_cast<int32_t>(std::lround(value)), 0, getNbEntries() - 1);
  if (countSeparator) return index;
  int32_t withoutSeparators = 0;
  // Counts the entries before the current one that are not separators: in A, separator, B with
  // value 2 the result is 1.
  for (int32_t i = 0; i < index; ++i)
    if (!entries[static_cast<size_t>(i)]->isSeparator()) ++withoutSeparators;
  return withoutSeparators;
}

CMenuItem *COptionMenu::getCurrent() const { return getEntry(getCurrentIndex(true)); }

bool COptionMenu::setCurrent(int32_t index, bool countSeparator)
{
  if (!countSeparator) {
    int32_t seen = -1;
    for (int32_t i = 0; i < getNbEntries(); ++i) {
      if (entries[static_cast<size_t>(i)]->isSeparator()) continue;
      // Turns a position among the selectable rows into a list index: in A, separator, B, position
      // 1 is reached at i = 2.
      if (++seen == index) {
        index = i;
        break;
      }
    }
  }
  if (index < 0 || index >= getNbEntries()) return false;
  // Changes the value without valueChanged(), so this path does not notify the listener;
  // popupClosed() does that itself.
  setValue(static_cast<float>(index));
  return true;
}

void COptionMenu::setValue(float val)
{
  if (val == value) return;
  value = val;
  invalid();
}

bool COptionMenu::popup()
{
  CFrame *frame = getFrame();
  if (popupOpen || !frame || !frame->getPlatformFrame() || entries.empty()) return false;
  beginEdit();
  // Set before the list is handed over, because popupClosed() ignores calls while this is false.
  popupOpen = true;
  if (!frame->getPlatformFrame()->showPopup(std::make_unique<CPopupList>(this))) {
    popupOpen = false;
    endEdit();
    return false;
  }
  return true;
}

void COptionMenu::popupClosed(int32_t index)
{
  if (!popupOpen) return;
  popupOpen = false;
  // Closing without a choice stores -1 here, replacing an earlier result.
  lastResult = index;
  // The index is looked up in the live entries, which may have changed since the list took its
  // snapshot; -1 finds no entry and goes straight to endEdit().
  if (CMenuItem *item = getEntry(index); item && item->isEnabled() && !item->isSeparator()) {
    // Toggled before valueChanged(), so the listener already sees the new mark.
    if (style & kMultipleCheckStyle) item->setChecked(!item->isChecked());
    setValue(static_cast<float>(index));
    valueChanged();
    // setValue() skips the redraw when the same entry is chosen again, yet its check mark may have
    // changed.
    invalid();
  }
  endEdit();
}

CMouseEventResult COptionMenu::onMouseDown(CPoint &, const CButtonState &buttons)
{
  if (buttons.getButtonState() != kLButton) return kMouseEventNotHandled;
  popup();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

UTF8String COptionMenu::getDisplayText() const
{
  CMenuItem *item = getCurrent();
  return item ? item->getTitle() : UTF8String();
}

void COptionMenu::draw(CDrawContext *context) { CParamDisplay::draw(context); }

} // namespace VSTGUI
