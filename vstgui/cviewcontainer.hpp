// A view holding child views in z order (later children lie above earlier
// ones). Children's sizes are in the container's own coordinates, whose
// origin is the container's top-left corner.
#pragma once

#include "ccolor.hpp"
#include "cview.hpp"

#include <vector>

namespace VSTGUI {

struct GetViewOptions {
  enum : int32_t {
    kNone = 0,
    kDeep = 1 << 0,                 // descend into child containers
    kMouseEnabled = 1 << 1,         // only views that take the mouse
    kIncludeViewContainer = 1 << 2, // with kDeep: a container may be the answer
    kIncludeInvisible = 1 << 3,
  };
  int32_t flags = kNone;
  constexpr GetViewOptions(int32_t flags = kNone) : flags(flags) {}
};

class CViewContainer : public CView {
public:
  explicit CViewContainer(const CRect &size);
  ~CViewContainer() override;

  // Takes over the caller's reference on `view` (the one it was created with).
  virtual bool addView(CView *view);
  // Inserts below `before`.
  virtual bool addView(CView *view, CView *before);
  // withForget drops the container's reference.
  virtual bool removeView(CView *view, bool withForget = true);
  virtual bool removeAll(bool withForget = true);
  bool isChild(const CView *view, bool deep = false) const;
  uint32_t getNbViews() const { return static_cast<uint32_t>(children.size()); }
  CView *getView(uint32_t index) const;
  const std::vector<CView *> &getChildren() const { return children; }

  // Topmost child at `where`, given in the container's own coordinates (the
  // children's), or nullptr. Invisible children are skipped unless asked for.
  CView *getViewAt(const CPoint &where, const GetViewOptions &options = GetViewOptions()) const;

  void setBackgroundColor(const CColor &color);
  CColor getBackgroundColor() const { return backgroundColor; }

  void drawRect(CDrawContext *context, const CRect &updateRect) override;
  void invalidRect(const CRect &rect) override;
  bool removed(CViewContainer *parent) override;

  // Offset of this container's coordinates in its parent's.
  CPoint getChildOffset() const { return size.getTopLeft(); }

protected:
  // Draws the background colour over `rect` (container coordinates).
  virtual void drawBackgroundRect(CDrawContext *context, const CRect &rect);
  virtual void onViewRemoved(CView *view);

  std::vector<CView *> children;
  CColor backgroundColor = kTransparentCColor;
};

} // namespace VSTGUI
