// Small views, listeners and editors that record what reaches them.
#pragma once

#include "vstgui/offscreen.hpp"
#include "vstgui/vstgui.hpp"

#include <functional>
#include <string>
#include <vector>

namespace VSTGUI::Test {

// Records every event as a line "name x,y buttons".
class RecordingView : public CView {
public:
  // The log is kept by reference and must outlive the view. Several views can share one, which
  // then shows the order of events between them. The last argument sets how the view answers a
  // press.
  RecordingView(const CRect &size, std::string name, std::vector<std::string> &log,
                CMouseEventResult downResult = kMouseEventHandled)
    : CView(size), name(std::move(name)), log(log), downResult(downResult)
  {
  }

  CMouseEventResult onMouseDown(CPoint &where, const CButtonState &buttons) override
  {
    record("down", where, buttons);
    return downResult;
  }
  CMouseEventResult onMouseUp(CPoint &where, const CButtonState &buttons) override
  {
    record("up", where, buttons);
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseMoved(CPoint &where, const CButtonState &buttons) override
  {
    record("moved", where, buttons);
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseCancel() override
  {
    log.push_back(name + " cancel");
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseEntered(CPoint &, const CButtonState &) override
  {
    log.push_back(name + " entered");
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseExited(CPoint &, const CButtonState &) override
  {
    log.push_back(name + " exited");
    return kMouseEventHandled;
  }
  bool onWheel(const CPoint &where, const CMouseWheelAxis &axis, const float &distance,
               const CButtonState &buttons) override
  {
    // The distance is cut to four characters, so 1 is written as "1.00" and -1 as "-1.0". A view
    // named "a" gives "a wheel 10,20 y 1.00 0" for one step at (10, 20) without buttons.
    log.push_back(name + " wheel " + std::to_string(int(where.x)) + "," +
                  std::to_string(int(where.y)) + (axis == kMouseWheelAxisX ? " x " : " y ") +
                  std::to_string(distance).substr(0, 4) + " " + std::to_string(buttons()));
    return true;
  }
  int32_t onKeyDown(VstKeyCode &key) override
  {
    // Just the character is logged, narrowed to one byte; the virtual key and the modifiers do not
    // appear in the line.
    log.push_back(name + " key " + std::string(1, char(key.character)));
    return keyResult;
  }
  void takeFocus() override { log.push_back(name + " takeFocus"); }
  void looseFocus() override { log.push_back(name + " looseFocus"); }
  void draw(CDrawContext *context) override
  {
    // The count lets a test tell whether a redraw reached this view, and the plain fill gives it a
    // known pixel colour to look for.
    ++draws;
    context->setFillColor(color);
    context->drawRect(getViewSize(), kDrawFilled);
  }

  std::string name;
  std::vector<std::string> &log;
  CMouseEventResult downResult;
  // Handed back by onKeyDown as it is, so a test can change the view's answer to a key.
  int32_t keyResult = 1;
  int draws = 0;
  CColor color = kBlackCColor;

private:
  // Coordinates are truncated to whole numbers, 10.7 to 10, and the buttons are written as their
  // raw bit mask, modifiers included.
  void record(const char *what, const CPoint &where, const CButtonState &buttons)
  {
    log.push_back(name + " " + what + " " + std::to_string(int(where.x)) + "," +
                  std::to_string(int(where.y)) + " " + std::to_string(buttons()));
  }
};

// Records the edit gestures that reach the editor through the frame.
class RecordingEditor : public VSTGUIEditorInterface {
public:
  bool beginEdit(int32_t index) override
  {
    log.push_back("begin " + std::to_string(index));
    return true;
  }
  bool endEdit(int32_t index) override
  {
    log.push_back("end " + std::to_string(index));
    return true;
  }
  std::vector<std::string> log;
};

// Writes to a log owned by the caller, so its lines can be mixed in order with those of a control.
// Tag 5 with value 1 gives "valueChanged 5 1.00", the value being cut to four characters.
class RecordingListener : public IControlListener {
public:
  explicit RecordingListener(std::vector<std::string> &log) : log(log) {}
  void valueChanged(CControl *control) override
  {
    log.push_back("valueChanged " + std::to_string(control->getTag()) + " " +
                  std::to_string(control->getValue()).substr(0, 4));
  }
  void controlBeginEdit(CControl *) override { log.push_back("listener begin"); }
  void controlEndEdit(CControl *) override { log.push_back("listener end"); }
  std::vector<std::string> &log;
};

// An offscreen frame of the given size that lives as long as the fixture.
struct OffscreenFrame {
  // The driver is built from the frame pointer, so frame must stay declared before driver. The
  // frame is opened once both exist, without a parent window.
  explicit OffscreenFrame(CRect size = CRect(0, 0, 200, 100),
                          VSTGUIEditorInterface *editor = nullptr)
    : frame(new CFrame(size, editor)), driver(frame)
  {
    frame->open(nullptr, PlatformType::kOffscreen);
  }
  // close() also gives up the frame, so there is no delete. A test that closes the frame itself
  // must put another one in its place first.
  ~OffscreenFrame() { frame->close(); }
  // A copy would hold the same pointer and close the frame a second time.
  OffscreenFrame(const OffscreenFrame &) = delete;
  OffscreenFrame &operator=(const OffscreenFrame &) = delete;

  CFrame *frame;
  Offscreen driver;
};

} // namespace VSTGUI::Test
