// The top view: owns the platform window (X11 or Win32 child window, or an
// offscreen image), dispatches mouse, wheel and key events to its views,
// keeps the keyboard focus, collects invalid rectangles and redraws them on
// idle, draws at the host's content scale, and passes edit gestures to the
// editor.
#pragma once

#include "cviewcontainer.hpp"
#include "platform.hpp"

#include <memory>
#include <vector>

namespace VSTGUI {

class CFrame;

// Sees the frame's mouse events before the views do. A click that an
// observer handles (kMouseEventHandled) does not reach the view.
class IMouseObserver {
public:
  virtual ~IMouseObserver() = default;
  virtual void onMouseEntered(CView * /*view*/, CFrame * /*frame*/) {}
  virtual void onMouseExited(CView * /*view*/, CFrame * /*frame*/) {}
  virtual CMouseEventResult onMouseMoved(CFrame * /*frame*/, const CPoint & /*where*/,
                                         const CButtonState & /*buttons*/)
  {
    return kMouseEventNotHandled;
  }
  virtual CMouseEventResult onMouseDown(CFrame * /*frame*/, const CPoint & /*where*/,
                                        const CButtonState & /*buttons*/)
  {
    return kMouseEventNotHandled;
  }
};

// What the frame knows of the editor that owns it.
class VSTGUIEditorInterface {
public:
  virtual ~VSTGUIEditorInterface() = default;
  virtual void doIdleStuff() {}
  virtual int32_t getKnobMode() const { return 0; }
  // The outermost begin and end of a control's edit gesture, with its tag.
  virtual bool beginEdit(int32_t /*index*/) { return false; }
  virtual bool endEdit(int32_t /*index*/) { return false; }
  virtual CFrame *getFrame() const { return frame; }
  // The run loop an X11 frame registers its connection with when opened
  // without a FrameConfig; nullptr when there is none.
  virtual X11::IRunLoop *getX11RunLoop() const { return nullptr; }
  // The content scale a new frame starts with.
  virtual double getContentScaleFactor() const { return 1; }

protected:
  CFrame *frame = nullptr;
};

class CFrame : public CViewContainer {
public:
  CFrame(const CRect &size, VSTGUIEditorInterface *editor);
  ~CFrame() override;

  // Creates the platform window: for kX11EmbedWindowID a child of the X
  // window `parent`, for kHWND a child of the HWND `parent` (each only on its
  // platform), for kOffscreen an image of the frame's size. False when
  // already open, not supported here, or the window system is not reachable.
  bool open(void *parent, PlatformType type = PlatformType::kDefaultNative,
            IPlatformFrameConfig *config = nullptr);
  // Closes the platform window, removes every view and drops the creation
  // reference (the frame is deleted when no other reference remains).
  void close();
  bool isOpen() const { return platformFrame != nullptr; }
  IPlatformFrame *getPlatformFrame() const { return platformFrame.get(); }
  VSTGUIEditorInterface *getEditor() const { return editor; }

  // Content scale: device pixels per unit, 1 unless set. Views keep their
  // sizes in units; the window or image takes the scaled size, everything is
  // drawn at the new scale, and the back ends map the pointer back to units.
  // A factor outside kMinScaleFactor..kMaxScaleFactor is refused (false).
  bool setScaleFactor(double factor);
  double getScaleFactor() const { return scaleFactor; }
  // The frame's size in device pixels.
  int getDeviceWidth() const { return deviceLength(size.getWidth(), scaleFactor); }
  int getDeviceHeight() const { return deviceLength(size.getHeight(), scaleFactor); }

  // Redraws every invalid rectangle (the idle timer calls this).
  void idle();
  bool hasInvalidRects() const { return !invalidRects.empty(); }
  const std::vector<CRect> &getInvalidRects() const { return invalidRects; }
  void invalidRect(const CRect &rect) override;
  void invalid() override { invalidRect(getViewSize()); }

  // Edit gestures, from controls to the editor.
  bool beginEdit(int32_t tag);
  bool endEdit(int32_t tag);

  void registerMouseObserver(IMouseObserver *observer);
  void unregisterMouseObserver(IMouseObserver *observer);

  // Keyboard focus; only views that want focus take it.
  bool setFocusView(CView *view);
  CView *getFocusView() const { return focusView; }
  // Moves the focus to the next (or previous) view that wants it.
  bool advanceNextFocusView(CView *oldFocus, bool reverse = false);

  CView *getMouseDownView() const { return mouseDownView; }
  CView *getMouseOverView() const { return mouseOverView; }
  bool getCurrentMouseLocation(CPoint &where) const;
  CButtonState getCurrentMouseButtons() const { return lastButtons; }

  CFrame *getFrame() const override { return const_cast<CFrame *>(this); }
  bool removeView(CView *view, bool withForget = true) override;
  bool removeAll(bool withForget = true) override;

  // Entry points for the back ends and for synthetic events; frame
  // coordinates. Mouse down goes to the observers first, then to the
  // topmost visible view under the pointer, which keeps the mouse (moves and
  // the release) while it answers kMouseEventHandled. Moves without a
  // captured view track enter and exit and go to the view under the pointer.
  void platformDrawRect(CDrawContext *context, const CRect &rect);
  CMouseEventResult platformOnMouseDown(CPoint &where, const CButtonState &buttons);
  CMouseEventResult platformOnMouseMoved(CPoint &where, const CButtonState &buttons);
  CMouseEventResult platformOnMouseUp(CPoint &where, const CButtonState &buttons);
  CMouseEventResult platformOnMouseExited(CPoint &where, const CButtonState &buttons);
  // Ends a drag without a release: the captured view gets onMouseCancel.
  void platformOnMouseCancel();
  // To the view under the pointer.
  bool platformOnMouseWheel(const CPoint &where, const CMouseWheelAxis &axis, const float &distance,
                            const CButtonState &buttons);
  // To the focused view; an unused tab moves the focus.
  bool platformOnKeyDown(VstKeyCode &keyCode);
  bool platformOnKeyUp(VstKeyCode &keyCode);

protected:
  void onViewRemoved(CView *view) override;

private:
  CView *findMouseView(const CPoint &where) const;
  void setMouseOverView(CView *view, CPoint where, const CButtonState &buttons);
  CPoint toViewCoordinates(const CView *view, const CPoint &where) const;

  VSTGUIEditorInterface *editor;
  std::unique_ptr<IPlatformFrame> platformFrame;
  std::vector<IMouseObserver *> mouseObservers;
  std::vector<CRect> invalidRects;
  CView *focusView = nullptr;
  CView *mouseDownView = nullptr;
  CView *mouseOverView = nullptr;
  CPoint lastMouse{-1, -1};
  bool mouseInside = false;
  CButtonState lastButtons;
  double scaleFactor = 1;
};

} // namespace VSTGUI
