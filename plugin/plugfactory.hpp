// The module's factory and the controller class it creates.
#pragma once

#include "parameter.hpp"
#include "plugcontroller.hpp"
#include "pluginfactory.hpp"

namespace Steinberg {
namespace Synth {

// Stands in for the editor window until it exists: createView gives nothing.
struct NoEditor : public Vst::EditorView {
  using Vst::EditorView::EditorView;
  void applyHostValue(Vst::ParamID, Vst::ParamValue) {}
};

using Controller = PlugController<NoEditor, GlobalParameter>;

// A new factory describing the processor (class 0) and the controller
// (class 1), holding one reference for the caller.
CPluginFactory *createPluginFactory();

} // namespace Synth
} // namespace Steinberg
