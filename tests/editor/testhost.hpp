// A small host for editor tests: a component handler that records every edit
// and context-menu request, a controller whose editors carry a test layout,
// and a test control that records what reaches it.
#pragma once

#include "editor.hpp"
#include "plugcontroller.hpp"

#include "pluginterfaces/vst/ivstcontextmenu.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "vstgui/cdrawcontext.hpp"
#include "vstgui/cframe.hpp"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace kelmora_test {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace VSTGUI;
namespace ParameterID = Steinberg::Synth::ParameterID;

// What the host saw, in order.
struct Call {
  std::string what; // "begin", "perform", "end", "menu", "popup"
  int64_t a = 0;    // parameter id, or popup x
  double b = 0;     // value, or popup y

  bool operator==(const Call &o) const { return what == o.what && a == o.a && b == o.b; }
};
std::ostream &operator<<(std::ostream &s, const Call &c);

class FakeContextMenu final : public IContextMenu {
public:
  static inline int live = 0;

  explicit FakeContextMenu(std::vector<Call> &calls) : calls(calls) { ++live; }
  ~FakeContextMenu() { --live; }

  int32 PLUGIN_API getItemCount() override { return 0; }
  tresult PLUGIN_API getItem(int32, Item &, IContextMenuTarget **) override { return kResultFalse; }
  tresult PLUGIN_API addItem(const Item &, IContextMenuTarget *) override { return kResultOk; }
  tresult PLUGIN_API removeItem(const Item &, IContextMenuTarget *) override { return kResultOk; }
  tresult PLUGIN_API popup(UCoord x, UCoord y) override
  {
    calls.push_back({"popup", x, double(y)});
    return kResultOk;
  }

  tresult PLUGIN_API queryInterface(const TUID iid, void **obj) override;
  uint32 PLUGIN_API addRef() override { return ++references; }
  uint32 PLUGIN_API release() override
  {
    if (--references == 0) {
      delete this;
      return 0;
    }
    return references;
  }

private:
  std::vector<Call> &calls;
  uint32 references = 1;
};

// Lives on the test's stack; reference counting is only checked for balance.
class FakeComponentHandler : public IComponentHandler, public IComponentHandler3 {
public:
  bool offerContextMenus = true; // answers IComponentHandler3
  bool returnMenu = true;        // createContextMenu gives a menu
  std::vector<Call> calls;
  IPlugView *lastMenuView = nullptr;

  tresult PLUGIN_API beginEdit(ParamID id) override { return record("begin", id, 0); }
  tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override
  {
    return record("perform", id, value);
  }
  tresult PLUGIN_API endEdit(ParamID id) override { return record("end", id, 0); }
  tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }

  IContextMenu *PLUGIN_API createContextMenu(IPlugView *view, const ParamID *id) override
  {
    calls.push_back({"menu", id ? int64_t(*id) : -1, 0});
    lastMenuView = view;
    return returnMenu ? new FakeContextMenu(calls) : nullptr;
  }

  tresult PLUGIN_API queryInterface(const TUID iid, void **obj) override;
  uint32 PLUGIN_API addRef() override { return ++references; }
  uint32 PLUGIN_API release() override { return --references; }

  int32 references = 0; // taken minus given back

private:
  tresult record(const char *what, ParamID id, double value)
  {
    calls.push_back({what, int64_t(id), value});
    return kResultOk;
  }
};

// Edits with the left button: press begins and sets from x, moves set,
// release ends. Every event is recorded. Draws its value as a bar of
// `barColour` from the left edge.
class TestControl : public CControl {
public:
  static inline int live = 0;
  static constexpr CColor barColour{255, 0, 0, 255};

  TestControl(const CRect &size, IControlListener *listener, int32_t tag);
  ~TestControl() override { --live; }

  CMouseEventResult onMouseDown(CPoint &where, const CButtonState &buttons) override;
  CMouseEventResult onMouseMoved(CPoint &where, const CButtonState &buttons) override;
  CMouseEventResult onMouseUp(CPoint &where, const CButtonState &buttons) override;
  CMouseEventResult onMouseCancel() override;
  int32_t onKeyDown(VstKeyCode &key) override;
  void draw(CDrawContext *context) override;
  bool onWheel(const CPoint &where, const CMouseWheelAxis &axis, const float &distance,
               const CButtonState &buttons) override;

  std::vector<std::string> events;

private:
  void setFromPosition(const CPoint &where);
};

// The layout of every test editor, in frame coordinates:
//   knob  10, 10, 110, 60  "gain", under a hidden control (10, 10, 60, 60)
//   other 10, 100, 110, 150  "boost"
//   title 10, 200, 110, 250  tag 0, not registered
//   bars  200, 10, 440, 110  "frequency0" .. "frequency23"
class TestEditor : public Editor {
public:
  using Editor::Editor;

  bool buildLayout() override;

  int builds = 0;
  TestControl *knob = nullptr;
  TestControl *other = nullptr;
  TestControl *hidden = nullptr;
  TestControl *title = nullptr;
  ArrayControl *bars = nullptr;

  using PlugEditor::arrayControlMap;
  using PlugEditor::arrayControls;
  using PlugEditor::controlMap;
};

class TestController : public Synth::PlugController<TestEditor, Synth::GlobalParameter> {
public:
  const std::vector<TestEditor *> &openEditors() const { return editors; }

protected:
  TestEditor *createEditor() override
  {
    return new TestEditor(static_cast<EditController *>(this));
  }
};

// The style folder of every editor test: XDG_CONFIG_HOME points at a fresh
// temporary folder holding `styleJson` (when not empty).
class StyleFolder {
public:
  explicit StyleFolder(const std::string &styleJson = "");
  ~StyleFolder();
  void write(const std::string &styleJson) const;
  const std::filesystem::path &path() const { return root; }

private:
  std::filesystem::path root;
};

// A controller with a recording component handler; releases everything it
// made at the end of the test.
class Host {
public:
  Host();
  ~Host();

  // A view from createView("editor"), which the host then holds.
  TestEditor *createEditor();
  // Releases the host's reference on the view of `editor`.
  void releaseEditor(TestEditor *editor);

  TestController *controller;
  FakeComponentHandler handler;
  std::vector<IPlugView *> views;
};

} // namespace kelmora_test
