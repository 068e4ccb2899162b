// A control that stands for a run of consecutive parameters and sends each
// element's edit to the controller itself, not through a control listener.
#pragma once

#include "vstgui/ccontrol.hpp"

#include "pluginterfaces/vst/vsttypes.h"

#include <vector>

namespace Steinberg {
namespace Vst {
class PlugEditor;
} // namespace Vst
} // namespace Steinberg

namespace VSTGUI {

class ArrayControl : public CControl {
public:
  // The tag is -1, there is no listener; `id` must be consecutive.
  ArrayControl(Steinberg::Vst::PlugEditor *editor, const CRect &size,
               std::vector<Steinberg::Vst::ParamID> id, std::vector<double> value,
               std::vector<double> defaultValue);

  // One begin, set, perform, end group for element i, when the control is in
  // a frame and has an editor. Out-of-range i does nothing.
  virtual void updateValueAt(size_t i);
  // The same for every element in increasing order.
  virtual void updateValue();

  Steinberg::Vst::PlugEditor *editor; // not owned, no reference
  std::vector<Steinberg::Vst::ParamID> id;
  std::vector<double> value;
  std::vector<double> defaultValue;
};

} // namespace VSTGUI
