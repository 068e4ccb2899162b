/*
 * Sends the control's values to the edit controller, each as its own host edit, with the bulk
 * update going through the virtual single-element one.
 */
#include "arraycontrol.hpp"

#include "plugeditor.hpp"

#include "vstgui/cframe.hpp"

namespace VSTGUI {

ArrayControl::ArrayControl(Steinberg::Vst::PlugEditor *editor, const CRect &size,
                           std::vector<Steinberg::Vst::ParamID> id, std::vector<double> value,
                           std::vector<double> defaultValue)
  : CControl(size, nullptr, -1)
  , editor(editor)
  , id(std::move(id))
  , value(std::move(value))
  , defaultValue(std::move(defaultValue))
{
}

void ArrayControl::updateValueAt(size_t i)
{
  // The vectors are public and their lengths may differ, so both are checked.
  if (i >= id.size() || i >= value.size()) return;
  CFrame *frame = getFrame();
  if (frame == nullptr || editor == nullptr) return;
  auto *controller = editor->getController();
  if (controller == nullptr) return;

  frame->beginEdit(int32_t(id[i]));
  // performEdit only informs the host, so the controller's own copy is set here.
  controller->setParamNormalized(id[i], value[i]);
  controller->performEdit(id[i], value[i]);
  frame->endEdit(int32_t(id[i]));
}

void ArrayControl::updateValue()
{
  // With 3 ids and 2 values nothing is sent, though updateValueAt(1) still would.
  if (id.size() != value.size()) return;
  for (size_t i = 0; i < id.size(); ++i) updateValueAt(i);
}

} // namespace VSTGUI
