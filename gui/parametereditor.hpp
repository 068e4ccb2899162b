// What a control that edits parameters itself needs of its editor: an edit
// that reaches the host as one gesture, and the host's context menu for a
// parameter. The controls see this much of the editor and nothing more.
#pragma once

#include "vstgui/cgeometry.hpp"

#include "pluginterfaces/vst/vsttypes.h"

namespace VSTGUI {

class IParameterEditor {
public:
  virtual ~IParameterEditor() = default;

  // One begin, set, perform, end group for `id`; nothing without a
  // controller.
  virtual void editParameter(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue normalized) = 0;
  // Pops up the host's context menu for `id` at `where`, in frame
  // coordinates. False when the host offers none, so the click is not used.
  virtual bool popupContextMenu(Steinberg::Vst::ParamID id, const CPoint &where) = 0;
};

} // namespace VSTGUI
