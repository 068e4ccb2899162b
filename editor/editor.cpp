#include "editor.hpp"

namespace Steinberg {
namespace Vst {

Editor::Editor(void *controller) : PlugEditor(controller)
{
  param = std::make_unique<Synth::GlobalParameter>();
  viewRect = ViewRect{0, 0, width, height};
  setRect(viewRect);
}

bool Editor::buildLayout() { return true; }

} // namespace Vst
} // namespace Steinberg
