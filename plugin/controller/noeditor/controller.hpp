// The controller class the factory registers in a build without the editor
// (Windows, until the editor's Windows back end exists): it refuses every
// view, so that hosts still load and play the instrument.
#pragma once

#include "parameter.hpp"
#include "plugcontroller.hpp"

namespace Steinberg {
namespace Synth {

// The controller's editor type; never created.
class NoEditor : public Vst::EditorView {
public:
  explicit NoEditor(Vst::EditController *controller) : EditorView(controller) {}
  void applyHostValue(Vst::ParamID, Vst::ParamValue) {}
};

class Controller : public PlugController<NoEditor, GlobalParameter> {
public:
  static FUnknown *createInstance(void *)
  {
    return guardedOr<FUnknown *>(
      nullptr, [] { return static_cast<Vst::IEditController *>(new Controller()); });
  }

protected:
  NoEditor *createEditor() override { return nullptr; }
};

} // namespace Synth
} // namespace Steinberg
