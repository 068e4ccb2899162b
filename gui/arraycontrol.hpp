// A control that stands for a run of consecutive parameters and sends each
// element's edit through its editor itself, not through a control listener.
#pragma once

#include "parametereditor.hpp"

#include "vstgui/ccontrol.hpp"

#include <vector>

namespace VSTGUI {

class ArrayControl : public CControl {
public:
  // The tag is -1, there is no listener; `id` must be consecutive.
  ArrayControl(IParameterEditor *editor, const CRect &size, std::vector<Steinberg::Vst::ParamID> id,
               std::vector<double> value, std::vector<double> defaultValue);

  // One begin, set, perform, end group for element i, when the control is in
  // a frame and has an editor. Out-of-range i does nothing.
  virtual void updateValueAt(size_t i);
  // The same for every element in increasing order.
  virtual void updateValue();

  IParameterEditor *editor; // not owned
  std::vector<Steinberg::Vst::ParamID> id;
  std::vector<double> value;
  std::vector<double> defaultValue;
};

} // namespace VSTGUI
