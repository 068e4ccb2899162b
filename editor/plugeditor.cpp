/*
 * Runs the window of a plug-in editor and carries parameter values between its controls, the
 * controller and the host. open makes the frame and has the subclass fill it through buildLayout,
 * which enters controls in the maps. applyHostValue then looks an id up and moves its control,
 * while valueChanged and editParameter hand a user's edit to the controller and the host. The maps
 * hold their own references and close does not empty them, so updates that arrive while the window
 * is shut still find the old controls.
 */
#include "plugeditor.hpp"

#include "style.hpp"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <algorithm>
#include <iterator>

namespace Steinberg {
namespace Vst {

using namespace VSTGUI;

PlugEditor::PlugEditor(void *controller) : VSTGUIEditor(controller)
{
  // A missing or broken file leaves the palette as constructed. This comes before buildLayout,
  // since controls are given the palette when they are built.
  applyStyle(loadStyle(), palette);
}

PlugEditor::~PlugEditor()
{
  // A host may release the view without removing it first; the frame goes
  // before the controls it shows, and the controls before the palette.
  close();
  controlMap.clear();
  arrayControlMap.clear();
  arrayControls.clear();
  param.reset();
}

bool PLUGIN_API PlugEditor::open(void *parent, const PlatformType &platformType)
{
  constexpr int32 idleRateMs = 16;

  if (frame != nullptr) return false;
  setIdleRate(idleRateMs);

  frame = new CFrame(CRect(viewRect.left, viewRect.top, viewRect.right, viewRect.bottom), this);
  frame->setBackgroundColor(palette.background);
  frame->registerMouseObserver(this);
  // The frame pointer is already set when opening fails, so close has to release the frame and
  // reset it; otherwise the check above would refuse every later open.
  if (!frame->open(parent, platformType)) {
    close();
    return false;
  }
  return buildLayout();
}

void PLUGIN_API PlugEditor::close()
{
  // Lets the destructor call this after the host has already closed the view.
  if (frame == nullptr) return;
  CFrame *closing = frame;
  // Cleared first, so that code called back during the closing sees no frame.
  frame = nullptr;
  closing->unregisterMouseObserver(this);
  closing->close(); // drops the creation reference, which is ours
}

void PlugEditor::applyHostValue(ParamID id, ParamValue normalized)
{
  if (auto found = controlMap.find(id); found != controlMap.end()) {
    found->second->setValueNormalizedPrecise(normalized);
    found->second->invalid();
    return;
  }
  if (auto found = arrayControlMap.find(id); found != arrayControlMap.end()) {
    ArrayControl *control = found->second;
    // Works because the ids are consecutive: with a first id of 10, id 12 gives index 2.
    const size_t index = id - control->id.front();
    if (index < control->value.size()) control->value[index] = std::clamp(normalized, 0.0, 1.0);
    control->invalid();
  }
}

void PlugEditor::registerControl(ParamID id, CControl *control)
{
  if (control == nullptr) return;
  controlMap.insert_or_assign(id, SharedPointer<CControl>(control));
}

void PlugEditor::registerArrayControl(ArrayControl *control)
{
  if (control == nullptr || control->id.empty()) return;

  // An earlier control under the same first id is released; element ids that
  // the new control does not cover must not keep pointing at it.
  if (auto old = arrayControls.find(control->id.front());
      old != arrayControls.end() && old->second.get() != control) {
    // erase returns the next entry, so the loop stays valid while it removes. It must run before
    // the insertion below, which may destroy the old control these plain pointers refer to.
    for (auto entry = arrayControlMap.begin(); entry != arrayControlMap.end();)
      entry = entry->second == old->second.get() ? arrayControlMap.erase(entry) : std::next(entry);
  }
  arrayControls.insert_or_assign(control->id.front(), SharedPointer<ArrayControl>(control));
  for (ParamID id : control->id) arrayControlMap.insert_or_assign(id, control);
}

void PlugEditor::valueChanged(CControl *control)
{
  auto *controller = getController();
  if (control == nullptr || controller == nullptr) return;

  const ParamID id = ParamID(control->getTag());
  const ParamValue value = control->getValueNormalizedPrecise();
  // The controller goes first, so its state is current when the host receives the edit.
  controller->setParamNormalized(id, value);
  controller->performEdit(id, value);
}

void PlugEditor::editParameter(ParamID id, ParamValue normalized)
{
  auto *controller = getController();
  if (controller == nullptr) return;

  beginEdit(int32_t(id));
  controller->setParamNormalized(id, normalized);
  controller->performEdit(id, normalized);
  endEdit(int32_t(id));
}

bool PlugEditor::popupContextMenu(ParamID id, const CPoint &where)
{
  auto *controller = getController();
  if (controller == nullptr) return false;
  FUnknownPtr<IComponentHandler3> handler(controller->getComponentHandler());
  // A host without IComponentHandler3 ends here, and onMouseDown then reports the click as not
  // handled.
  if (!handler) return false;

  IContextMenu *menu = handler->createContextMenu(this, &id);
  if (menu == nullptr) return false;
  menu->popup(UCoord(where.x), UCoord(where.y));
  // createContextMenu returns a reference that the caller has to release.
  menu->release();
  return true;
}

CMouseEventResult PlugEditor::onMouseDown(CFrame *clickedFrame, const CPoint &where,
                                          const CButtonState &buttons)
{
  constexpr int32_t firstTag = 1;
  constexpr int32_t lastTag = 2147483646;

  // getButtonState leaves out modifier keys, so Shift with the right button still counts, while
  // left and right together do not.
  if (buttons.getButtonState() != kRButton || clickedFrame == nullptr) return kMouseEventNotHandled;

  // Views that ignore the mouse (labels) leave the click to the control below.
  auto *control = dynamic_cast<CControl *>(
    clickedFrame->getViewAt(where, GetViewOptions(GetViewOptions::kMouseEnabled)));
  if (control == nullptr || control->getTag() < firstTag || control->getTag() > lastTag)
    return kMouseEventNotHandled;
  if (!popupContextMenu(ParamID(control->getTag()), where)) return kMouseEventNotHandled;
  return kMouseEventHandled;
}

} // namespace Vst
} // namespace Steinberg
