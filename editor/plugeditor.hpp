// The editor base: opens a frame of `viewRect` filled by buildLayout, binds
// controls to parameter ids in both directions, and offers the host's context
// menu for a parameter on a right click.
#pragma once

#include "arraycontrol.hpp"
#include "palette.hpp"

#include "parameter.hpp"
#include "vstgui/cframe.hpp"
#include "vstgui/vstguieditor.hpp"

#include <memory>
#include <unordered_map>

namespace Steinberg {
namespace Vst {

class PlugEditor : public VSTGUIEditor,
                   public VSTGUI::IControlListener,
                   public VSTGUI::IMouseObserver,
                   public VSTGUI::IParameterEditor {
public:
  // Reads the style file into the palette.
  explicit PlugEditor(void *controller);
  ~PlugEditor() override;

  // False when a frame exists already or the window cannot be made.
  bool PLUGIN_API open(void *parent, const VSTGUI::PlatformType &platformType =
                                       VSTGUI::PlatformType::kDefaultNative) override;
  void PLUGIN_API close() override;

  // A change from the controller: moves the bound control without notifying
  // its listener, so nothing is sent back.
  virtual void applyHostValue(ParamID id, ParamValue normalized);
  virtual bool buildLayout() = 0;

  // The map keeps one reference; a later control for the same id replaces it.
  void registerControl(ParamID id, VSTGUI::CControl *control);
  // Under its first id in `arrayControls` (one reference) and under every
  // element id in `arrayControlMap` (none).
  void registerArrayControl(VSTGUI::ArrayControl *control);

  // IControlListener
  void valueChanged(VSTGUI::CControl *control) override;

  // IMouseObserver: exactly the right button over a control with a parameter
  // id opens the host's context menu for it.
  VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CFrame *frame, const VSTGUI::CPoint &where,
                                        const VSTGUI::CButtonState &buttons) override;

  // IParameterEditor: the controller takes the value and the host sees the
  // gesture; the menu is the host's IComponentHandler3 menu for this view.
  void editParameter(ParamID id, ParamValue normalized) override;
  bool popupContextMenu(ParamID id, const VSTGUI::CPoint &where) override;

  const Palette &getPalette() const { return palette; }

  OBJ_METHODS(PlugEditor, VSTGUIEditor)

protected:
  std::unique_ptr<Synth::GlobalParameter> param; // defaults only
  std::unordered_map<ParamID, VSTGUI::SharedPointer<VSTGUI::CControl>> controlMap;
  std::unordered_map<ParamID, VSTGUI::ArrayControl *> arrayControlMap;
  std::unordered_map<ParamID, VSTGUI::SharedPointer<VSTGUI::ArrayControl>> arrayControls;
  ViewRect viewRect{0, 0, 0, 0};
  Palette palette;
};

} // namespace Vst
} // namespace Steinberg
