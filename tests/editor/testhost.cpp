/*
 * Plays the host's side for the editor tests and supplies a small editor to try out. A Host owns a
 * controller with a recording handler and holds a reference to each view it creates until
 * releaseEditor or its destructor gives it back. TestEditor fills its frame with controls that log
 * the events they receive and turn left-button drags into edits. A StyleFolder points the
 * configuration folder at a temporary one, so it has to exist before anything reads the style.
 */
#include "testhost.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <random>

namespace kelmora_test {

// Lets a failed comparison of calls print them readably.
std::ostream &operator<<(std::ostream &s, const Call &c)
{
  return s << c.what << "(" << c.a << ", " << c.b << ")";
}

tresult PLUGIN_API FakeContextMenu::queryInterface(const TUID iid, void **obj)
{
  QUERY_INTERFACE(iid, obj, FUnknown::iid, IContextMenu)
  QUERY_INTERFACE(iid, obj, IContextMenu::iid, IContextMenu)
  *obj = nullptr;
  return kNoInterface;
}

// The menu interface is offered only while offerContextMenus is set, so a test can also play a
// host without context menus.
tresult PLUGIN_API FakeComponentHandler::queryInterface(const TUID iid, void **obj)
{
  QUERY_INTERFACE(iid, obj, FUnknown::iid, IComponentHandler)
  QUERY_INTERFACE(iid, obj, IComponentHandler::iid, IComponentHandler)
  if (offerContextMenus) QUERY_INTERFACE(iid, obj, IComponentHandler3::iid, IComponentHandler3)
  *obj = nullptr;
  return kNoInterface;
}

TestControl::TestControl(const CRect &size, IControlListener *listener, int32_t tag)
  : CControl(size, listener, tag)
{
  ++live;
  setWantsFocus(true);
}

// The value is the fraction of the width: in a control from 10 to 110, x = 35 gives 0.25. It is
// set before valueChanged, which reports it.
void TestControl::setFromPosition(const CPoint &where)
{
  setValueNormalized(float((where.x - getViewSize().left) / getWidth()));
  valueChanged();
}

CMouseEventResult TestControl::onMouseDown(CPoint &where, const CButtonState &buttons)
{
  events.push_back("down");
  if (buttons.getButtonState() == kLButton) {
    beginEdit();
    setFromPosition(where);
  }
  return kMouseEventHandled;
}

CMouseEventResult TestControl::onMouseMoved(CPoint &where, const CButtonState &)
{
  events.push_back("moved");
  if (isEditing()) setFromPosition(where);
  return kMouseEventHandled;
}

// Ends only an edit that onMouseDown began, so a click with another button is logged without an
// unmatched end.
CMouseEventResult TestControl::onMouseUp(CPoint &, const CButtonState &)
{
  events.push_back("up");
  if (isEditing()) endEdit();
  return kMouseEventHandled;
}

// Closes the edit but keeps the value reached so far.
CMouseEventResult TestControl::onMouseCancel()
{
  events.push_back("cancel");
  if (isEditing()) endEdit();
  return kMouseEventHandled;
}

void TestControl::draw(CDrawContext *context)
{
  CRect bar = getViewSize();
  bar.right = bar.left + getWidth() * getValueNormalized();
  context->setFillColor(barColour);
  context->drawRect(bar, kDrawFilled);
}

int32_t TestControl::onKeyDown(VstKeyCode &key)
{
  events.push_back("key " + std::string(1, char(key.character)));
  return 1;
}

// The distance is cut to a whole number, so 0.5 is logged as "wheel 0".
bool TestControl::onWheel(const CPoint &, const CMouseWheelAxis &, const float &distance,
                          const CButtonState &)
{
  events.push_back("wheel " + std::to_string(int(distance)));
  return true;
}

bool TestEditor::buildLayout()
{
  ++builds;
  // The hidden control covers the left half of this one and is added later, so hit tests there
  // have to pass over an invisible view.
  knob = new TestControl(CRect(10, 10, 110, 60), this, ParameterID::gain);
  hidden = new TestControl(CRect(10, 10, 60, 60), this, ParameterID::boost);
  other = new TestControl(CRect(10, 100, 110, 150), this, ParameterID::boost);
  title = new TestControl(CRect(10, 200, 110, 250), this, 0);
  hidden->setVisible(false);

  std::vector<ParamID> ids;
  std::vector<double> values, defaults;
  // Relies on the frequency parameters ending right before combTime0.
  for (ParamID id = ParameterID::frequency0; id < ParameterID::combTime0; ++id) {
    ids.push_back(id);
    values.push_back(getController()->getParamNormalized(id));
    defaults.push_back(param->getDefaultNormalized(int32_t(id)));
  }
  bars = new ArrayControl(this, CRect(200, 10, 440, 110), ids, values, defaults);

  for (CControl *control : {static_cast<CControl *>(knob), static_cast<CControl *>(hidden),
                            static_cast<CControl *>(other), static_cast<CControl *>(title),
                            static_cast<CControl *>(bars)})
    getFrame()->addView(control);
  registerControl(ParameterID::gain, knob);
  // The hidden control has the same tag but is not registered.
  registerControl(ParameterID::boost, other);
  registerArrayControl(bars);
  return true;
}

StyleFolder::StyleFolder(const std::string &styleJson)
{
  // A folder of its own under the system's temporary folder.
  std::random_device random;
  // create_directory gives false when the folder already exists, and another name is tried.
  do {
    root = std::filesystem::temp_directory_path() / ("kelmora-editor-" + std::to_string(random()));
  } while (!std::filesystem::create_directory(root));
  // The roaming folder of either platform: XDG_CONFIG_HOME on Linux, AppData
  // on Windows.
  setenv("XDG_CONFIG_HOME", root.string().c_str(), 1);
  setenv("AppData", root.string().c_str(), 1);
  if (!styleJson.empty()) write(styleJson);
}

StyleFolder::~StyleFolder() { std::filesystem::remove_all(root); }

void StyleFolder::write(const std::string &styleJson) const
{
  const auto file = root / "VornapPlugins/style/style.json";
  std::filesystem::create_directories(file.parent_path());
  // Replaces an earlier style; the temporary stream closes at the end of the statement, so the
  // file is complete on return.
  std::ofstream(file) << styleJson;
}

Host::Host() : controller(new TestController)
{
  controller->initialize(nullptr);
  controller->setComponentHandler(&handler);
}

// Views go first, while their controller is still alive, and the controller's own reference goes
// last.
Host::~Host()
{
  for (IPlugView *view : views) view->release();
  controller->setComponentHandler(nullptr);
  controller->terminate();
  controller->release();
}

TestEditor *Host::createEditor()
{
  IPlugView *view = controller->createView(ViewType::kEditor);
  if (view == nullptr) return nullptr;
  views.push_back(view);
  // The newest editor is taken to be the last in the controller's list.
  return controller->openEditors().back();
}

// Ignores an editor that is not held, so a second call does not release twice.
void Host::releaseEditor(TestEditor *editor)
{
  auto found = std::find(views.begin(), views.end(), static_cast<IPlugView *>(editor));
  if (found == views.end()) return;
  (*found)->release();
  views.erase(found);
}

} // namespace kelmora_test
