// A drop-down menu: the box shows the current entry; a left click pops up
// the list of entries below the control. The value is the entry index, so
// the normalized value is index / (entries - 1).
#pragma once

#include "cparamdisplay.hpp"

#include <vector>

namespace VSTGUI {

class CMenuItem : public CBaseObject {
public:
  enum Flags : int32_t {
    kNoFlags = 0,
    kDisabled = 1 << 0,
    kChecked = 1 << 3,
    kSeparator = 1 << 5,
    kTitle = 1 << 6,
  };

  explicit CMenuItem(const UTF8String &title, int32_t flags = kNoFlags) : title(title), flags(flags)
  {
  }

  const UTF8String &getTitle() const { return title; }
  void setTitle(const UTF8String &t) { title = t; }
  int32_t getFlags() const { return flags; }
  bool isEnabled() const { return !(flags & kDisabled); }
  bool isChecked() const { return (flags & kChecked) != 0; }
  bool isSeparator() const { return (flags & kSeparator) != 0; }
  bool isTitle() const { return (flags & kTitle) != 0; }
  void setEnabled(bool state) { setFlag(kDisabled, !state); }
  void setChecked(bool state) { setFlag(kChecked, state); }

private:
  void setFlag(int32_t flag, bool state) { flags = state ? (flags | flag) : (flags & ~flag); }
  UTF8String title;
  int32_t flags;
};

class COptionMenu : public CParamDisplay {
public:
  enum : int32_t {
    kCheckStyle = 1 << 9,          // the pop-up list marks the current entry
    kMultipleCheckStyle = 1 << 10, // the pop-up list marks the checked entries
    kPopupStyle = 1 << 11,
  };

  COptionMenu(const CRect &size, IControlListener *listener, int32_t tag,
              CBitmap *background = nullptr, CBitmap *bgWhenClick = nullptr, int32_t style = 0);
  COptionMenu(const COptionMenu &other);
  ~COptionMenu() override;

  // Entries. index -1 appends. The value's maximum follows the count.
  CMenuItem *addEntry(CMenuItem *item, int32_t index = -1);
  CMenuItem *addEntry(const UTF8String &title, int32_t index = -1,
                      int32_t itemFlags = CMenuItem::kNoFlags);
  CMenuItem *addSeparator(int32_t index = -1);
  bool removeEntry(int32_t index);
  bool removeAllEntry();
  int32_t getNbEntries() const { return static_cast<int32_t>(entries.size()); }
  CMenuItem *getEntry(int32_t index) const;
  bool checkEntry(int32_t index, bool state);
  bool checkEntryAlone(int32_t index);
  bool isCheckEntry(int32_t index) const;

  // Current entry: the value rounded to the nearest index.
  int32_t getCurrentIndex(bool countSeparator = false) const;
  CMenuItem *getCurrent() const;
  bool setCurrent(int32_t index, bool countSeparator = true);
  // The entry chosen last in the pop-up list, -1 when none.
  int32_t getLastResult() const { return lastResult; }

  // Opens the pop-up list below the control. The edit gesture (beginEdit)
  // spans the time the list is open; choosing an entry sets the value and
  // notifies the listener, then endEdit. False without an open frame.
  virtual bool popup();
  bool isPopupOpen() const { return popupOpen; }
  // Called by the pop-up list when it closes: the chosen index, or -1.
  virtual void popupClosed(int32_t index);

  void setValue(float val) override;
  CMouseEventResult onMouseDown(CPoint &where, const CButtonState &buttons) override;
  void draw(CDrawContext *context) override;
  CView *newCopy() const override { return new COptionMenu(*this); }

protected:
  UTF8String getDisplayText() const override;
  void updateRange();

  std::vector<SharedPointer<CMenuItem>> entries;
  int32_t lastResult = -1;
  bool popupOpen = false;
};

} // namespace VSTGUI
