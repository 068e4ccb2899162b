// The editor view base: an SDK EditorView whose window is a toolkit frame.
// attached/removed call open/close for the platform's window type
// (kPlatformTypeX11EmbedWindowID on Linux, kPlatformTypeHWND on Windows).
// On Linux the idle timer and the X connection's events run on the host's
// Steinberg::Linux::IRunLoop, taken from the IPlugFrame; without one the
// frame still opens and paints once, but gets no events and no idle. On
// Windows the idle runs on a timer of the frame's window. The view follows
// the host's content scale (IPlugViewContentScaleSupport).
#pragma once

#include "cframe.hpp"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace Steinberg {
namespace Vst {

class VSTGUIEditor : public EditorView,
                     public IPlugViewContentScaleSupport,
                     public VSTGUI::VSTGUIEditorInterface {
public:
  static constexpr int32 kDefaultIdleRate = 16; // milliseconds

  // `controller` is the EditController; `size` the view's rectangle.
  VSTGUIEditor(void *controller, ViewRect *size = nullptr);
  ~VSTGUIEditor() override;

  // Create the frame (with this as its editor interface) and open it in
  // `parent`; close drops it. Called by attached and removed.
  virtual bool PLUGIN_API open(void *parent, const VSTGUI::PlatformType &platformType =
                                               VSTGUI::PlatformType::kDefaultNative) = 0;
  virtual void PLUGIN_API close() = 0;

  // Rate of frame->idle() while attached; re-registers the running timer.
  void setIdleRate(int32 millisec);
  int32 getIdleRate() const { return idleRate; }

  // VSTGUIEditorInterface: the control's edit gesture reaches the controller.
  bool beginEdit(int32_t index) override;
  bool endEdit(int32_t index) override;
  VSTGUI::X11::IRunLoop *getX11RunLoop() const override;
  double getContentScaleFactor() const override { return scaleFactor; }

  // IPlugView
  tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override;
  tresult PLUGIN_API attached(void *parent, FIDString type) override;
  tresult PLUGIN_API removed() override;
  tresult PLUGIN_API onKeyDown(char16 key, int16 keyMsg, int16 modifiers) override;
  tresult PLUGIN_API onKeyUp(char16 key, int16 keyMsg, int16 modifiers) override;
  tresult PLUGIN_API onWheel(float distance) override;
  // The size is the layout's (the rectangle given at construction) times the
  // content scale, rounded up to whole pixels.
  tresult PLUGIN_API getSize(ViewRect *size) override;
  // The size is fixed: a host's onSize is taken only for the same width and
  // height (the position may move).
  tresult PLUGIN_API onSize(ViewRect *newSize) override;
  tresult PLUGIN_API canResize() override { return kResultFalse; }
  tresult PLUGIN_API checkSizeConstraint(ViewRect * /*rect*/) override { return kResultFalse; }

  // Builds the key code the frame gets from a host's key event, the same as
  // the X11 path delivers for that key: the unshifted character (letters in
  // lower case, "<" as "," with Shift, US layout), a virtual key without a
  // character (space keeps " "), Shift, Alt and Control.
  static VSTGUI::VstKeyCode translateKey(char16 key, int16 keyMsg, int16 modifiers);

  // IPlugViewContentScaleSupport: from 0.5 to 4 (kResultFalse otherwise).
  // Everything is drawn at the factor; an attached view resizes its window
  // and asks the host for the new size.
  tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

  OBJ_METHODS(VSTGUIEditor, EditorView)
  DEFINE_INTERFACES
  DEF_INTERFACE(IPlugViewContentScaleSupport)
  END_DEFINE_INTERFACES(EditorView)
  REFCOUNT_METHODS(EditorView)

protected:
  void onIdleTimer();

private:
  class TimerHandler;
  void startTimer();
  void stopTimer();

  int32 idleRate = kDefaultIdleRate;
  double scaleFactor = 1;
  VSTGUI::SharedPointer<VSTGUI::X11::IRunLoop> runLoop; // Linux hosts' loop, else none
  IPtr<TimerHandler> timer;
  bool timerRunning = false;
  bool timerOnWindow = false; // the frame's window runs the timer, not the host's loop
};

} // namespace Vst
} // namespace Steinberg
