// The instrument's editor: a fixed 790 x 700 window.
#pragma once

#include "plugeditor.hpp"

namespace Steinberg {
namespace Vst {

class Editor : public PlugEditor {
public:
  static constexpr int32 width = 790;
  static constexpr int32 height = 700;

  explicit Editor(void *controller);

  bool buildLayout() override;

  OBJ_METHODS(Editor, PlugEditor)
};

} // namespace Vst
} // namespace Steinberg
