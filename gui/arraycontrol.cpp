/*
 * Sends array elements to the editor as single parameter edits; the whole-array update goes
 * through the virtual per-element one, so overriding that changes both.
 */
#include "arraycontrol.hpp"

#include "vstgui/cframe.hpp"

namespace VSTGUI {

ArrayControl::ArrayControl(IParameterEditor *editor, const CRect &size,
                           std::vector<Steinberg::Vst::ParamID> id, std::vector<double> value,
                           std::vector<double> defaultValue)
  : CControl(size, nullptr, -1),
    editor(editor),
    id(std::move(id)),
    value(std::move(value)),
    defaultValue(std::move(defaultValue))
{
}

void ArrayControl::updateValueAt(size_t i)
{
  if (i >= id.size() || i >= value.size()) return;
  if (getFrame() == nullptr || editor == nullptr) return;
  editor->editParameter(id[i], value[i]);
}

void ArrayControl::updateValue()
{
  // Mismatched lengths send nothing, not even the elements that have both an id and a value.
  if (id.size() != value.size()) return;
  for (size_t i = 0; i < id.size(); ++i) updateValueAt(i);
}

} // namespace VSTGUI
