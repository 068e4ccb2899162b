// The instrument's editor: a fixed 790 x 700 window with every control of
// the instrument, built by one builder call per control.
#pragma once

#include "plugeditor.hpp"

#include "vstgui/cdrawcontext.hpp"

#include <string>
#include <vector>

namespace Steinberg {
namespace Vst {

class Editor : public PlugEditor {
  using CCoord = VSTGUI::CCoord;

public:
  static constexpr int32 width = 790;
  static constexpr int32 height = 700;

  explicit Editor(void *controller);

  // Every section in a fixed order, the credits view last; always true.
  bool buildLayout() override;

  // Builders: each creates one control (the knob also its caption), adds it
  // to the frame and binds it to its parameter id, with the controller's
  // current value and the table's default. Rectangles are left, top, width,
  // height. They return the control, which the frame owns.
  VSTGUI::CControl *addGroupLabel(CCoord left, CCoord top, CCoord width, CCoord height,
                                  CCoord textSize, std::string text);
  VSTGUI::CControl *addLabel(CCoord left, CCoord top, CCoord width, CCoord height, CCoord textSize,
                             std::string text, VSTGUI::CHoriTxtAlign align = VSTGUI::kCenterText);
  // The knob's cell is width x width from (left, top); the knob is inset by
  // `margin` vertically and its caption hangs below, `labelMargin` x 2 wider
  // on each side.
  VSTGUI::CControl *addKnob(CCoord left, CCoord top, CCoord width, CCoord margin, CCoord textSize,
                            std::string caption, ParamID id, CCoord labelMargin);
  // A number box; an integer shows its stored value plus the parameter
  // table's offset for the id ("octave" -12..4).
  template<typename Scale> VSTGUI::CControl *addTextKnob(CCoord left, CCoord top, CCoord width,
                                                         CCoord height, CCoord textSize, ParamID id,
                                                         const Scale &scale, bool isDecibel,
                                                         int32_t precision);
  VSTGUI::CControl *addCheckbox(CCoord left, CCoord top, CCoord width, CCoord height,
                                CCoord textSize, std::string text, ParamID id);
  VSTGUI::CControl *addToggleButton(CCoord left, CCoord top, CCoord width, CCoord height,
                                    CCoord textSize, std::string text, ParamID id);
  VSTGUI::CControl *addOptionMenu(CCoord left, CCoord top, CCoord width, CCoord height,
                                  CCoord textSize, ParamID id,
                                  const std::vector<std::string> &items);
  // A bar graph over `count` consecutive ids from `firstId`, registered as
  // one array control; it sends its edits itself and has no listener.
  template<typename Scale> VSTGUI::CControl *addBarBox(CCoord left, CCoord top, CCoord width,
                                                       CCoord height, ParamID firstId, size_t count,
                                                       const Scale &scale, std::string name);
  // The title, and the credits view it opens, added after it so that it
  // lies above every other control.
  VSTGUI::CControl *addSplashScreen(CCoord left, CCoord top, CCoord width, CCoord height,
                                    CCoord creditLeft, CCoord creditTop, CCoord creditWidth,
                                    CCoord creditHeight, CCoord textSize, std::string title);

  OBJ_METHODS(Editor, PlugEditor)

private:
  void addGainSection();
  void addTuningSection();
  void addUnisonSection();
  void addRandomSection();
  void addMiscSection();
  void addExciterSection();
  void addStringSection();

  // The controller's value and the table's default, in single precision.
  void bindValue(VSTGUI::CControl *control, ParamID id, bool withDefault);
  VSTGUI::CControl *addControl(VSTGUI::CControl *control, ParamID id);
};

} // namespace Vst
} // namespace Steinberg
