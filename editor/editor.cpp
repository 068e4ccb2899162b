// The layout: seven sections of controls in a 790 x 700 frame and the title
// with its credits view. Every rectangle is fixed; later calls lie above
// earlier ones.
#include "editor.hpp"

#include "barbox.hpp"
#include "checkbox.hpp"
#include "creditview.hpp"
#include "grouplabel.hpp"
#include "knob.hpp"
#include "label.hpp"
#include "optionmenu.hpp"
#include "parametertable.hpp"
#include "splashlabel.hpp"
#include "textknob.hpp"
#include "togglebutton.hpp"

namespace Steinberg {
namespace Vst {

using namespace VSTGUI;
using Synth::Scales;
namespace ID = Synth::ParameterID;

namespace {

// Every font from makeFont uses this family. The title is the exception: addSplashScreen hands
// SplashLabel only a size.
constexpr const char *fontFamily = "Arial";

// Dimensions shared by the whole layout.
constexpr CCoord textSize = 12;
// The rows of the random grid step by 30, which leaves a gap of 10 between boxes of this height.
constexpr CCoord rowHeight = 20;
// A knob's cell is this wide and this high. Neighbouring knobs start 60 apart, so their cells keep
// a gap of 10.
constexpr CCoord knobWidth = 50;
// Taken off the top and bottom of the cell but not its sides, so a knob's rectangle is 50 wide and
// 50 - 2 * 5 = 40 high.
constexpr CCoord knobMargin = 5;
// Applied twice on each side of a caption, which makes it 50 + 4 * 10 = 90 wide. With knobs 60
// apart, neighbouring caption rectangles overlap by 30, so a caption has to stay short.
constexpr CCoord labelMargin = 10;
constexpr CCoord titleTextSize = 18;

// Each call makes a new font. makeOwned adopts the creation reference, so the font goes with the
// last SharedPointer to it and callers need no release.
SharedPointer<CFontDesc> makeFont(CCoord size, int32_t face)
{
  return makeOwned<CFontDesc>(fontFamily, size, face);
}

} // namespace

Editor::Editor(void *controller) : PlugEditor(controller)
{
  // The table has to exist before buildLayout runs, because bindValue and addBarBox dereference it
  // without a check. It is made once here and survives close, so a reopened window uses the same
  // one.
  param = std::make_unique<Synth::GlobalParameter>();
  // The order is left, top, right, bottom; with the origin at 0 the last two equal the width and
  // height. open sizes the frame from viewRect and setRect gives the same size to the base view,
  // so the two must agree.
  viewRect = ViewRect{0, 0, width, height};
  setRect(viewRect);
}

// Runs from open once the frame exists; the builders use the frame without a check. It runs again
// on each reopen, and registering the new controls then replaces the ones the maps kept from the
// earlier window.
bool Editor::buildLayout()
{
  addGainSection();
  addTuningSection();
  addUnisonSection();
  addRandomSection();
  addMiscSection();
  addExciterSection();
  addStringSection();
  // The title takes the bottom left corner, 20..260 by 640..680. The credits rectangle covers
  // 20..770 by 20..680, the whole frame but for a border of 20. This call stays last, since a view
  // added after it would lie above the open credits.
  addSplashScreen(20, 640, 240, 40, 20, 20, 750, 660, titleTextSize, "Kelmora");
  return true;
}

void Editor::addGainSection()
{
  addGroupLabel(20, 20, 120, rowHeight, textSize, "Gain");
  addKnob(20, 50, knobWidth, knobMargin, textSize, "Gain", ID::gain, labelMargin);
  addKnob(80, 50, knobWidth, knobMargin, textSize, "Boost", ID::boost, labelMargin);
  addToggleButton(20, 130, 120, rowHeight, textSize, "Compressor", ID::compressor);
  addLabel(20, 170, 60, rowHeight, textSize, "Time");
  // The last two arguments are isDecibel and the precision, which is 5 here and 0 for whole
  // numbers such as the octave.
  addTextKnob(80, 170, 60, rowHeight, textSize, ID::compressorTime, Scales::compressorTimeScale,
              false, 5);
  addLabel(20, 200, 60, rowHeight, textSize, "Threshold");
  addTextKnob(80, 200, 60, rowHeight, textSize, ID::compressorThreshold,
              Scales::compressorThresholdScale, false, 5);
}

void Editor::addTuningSection()
{
  // The table's offsets make these numbers read as signed or one-based values.
  addGroupLabel(150, 20, 110, rowHeight, textSize, "Tuning");
  addLabel(150, 50, 50, rowHeight, textSize, "Octave");
  addTextKnob(200, 50, 60, rowHeight, textSize, ID::octave, Scales::octaveScale, false, 0);
  addLabel(150, 80, 50, rowHeight, textSize, "Semi");
  addTextKnob(200, 80, 60, rowHeight, textSize, ID::semitone, Scales::semitoneScale, false, 0);
  addLabel(150, 110, 50, rowHeight, textSize, "Milli");
  // 2001 steps: half the usual speed per pixel, a finer Shift drag.
  auto *milli = static_cast<KnobBase *>(
    addTextKnob(200, 110, 60, rowHeight, textSize, ID::milli, Scales::milliScale, false, 0));
  // These assignments must follow addTextKnob, which sets both fields itself. One of the 2001
  // steps is 1 / 2000 = 0.0005 of the range, so a pixel moves two steps at 0.001 and half a step
  // at 0.00025.
  milli->sensitivity = 0.001f;
  milli->lowSensitivity = 0.00025f;
  addLabel(150, 140, 50, rowHeight, textSize, "ET");
  addTextKnob(200, 140, 60, rowHeight, textSize, ID::equalTemperament,
              Scales::equalTemperamentScale, false, 0);
  addLabel(150, 170, 50, rowHeight, textSize, "A4 [Hz]");
  addTextKnob(200, 170, 60, rowHeight, textSize, ID::pitchA4Hz, Scales::pitchA4HzScale, false, 0);
}

void Editor::addUnisonSection()
{
  addGroupLabel(20, 250, 240, rowHeight, textSize, "Unison");
  addLabel(20, 285, 50, rowHeight, textSize, "nUnison");
  addTextKnob(20, 315, 50, rowHeight, textSize, ID::nUnison, Scales::nUnisonScale, false, 0);
  addKnob(80, 280, knobWidth, knobMargin, textSize, "Detune", ID::unisonDetune, labelMargin);
  addKnob(140, 280, knobWidth, knobMargin, textSize, "Spread", ID::unisonSpread, labelMargin);
  addKnob(200, 280, knobWidth, knobMargin, textSize, "Gain", ID::unisonGainRandom, labelMargin);
  // The knob captions above reach down to 280 + 50 + 1.25 * 12 = 345, so this row at 350 clears
  // them by 5.
  addCheckbox(20, 350, 120, rowHeight, textSize, "Random Detune", ID::unisonDetuneRandom);
}

void Editor::addRandomSection()
{
  // A grid: rows noise, comb, string frequency and unison; columns amount,
  // seed and retrigger. Noise has no amount; the unison amount is above.
  addGroupLabel(20, 390, 240, rowHeight, textSize, "Random");
  addLabel(20, 450, 60, rowHeight, textSize, "Noise");
  addLabel(20, 480, 60, rowHeight, textSize, "Comb");
  addLabel(20, 510, 60, rowHeight, textSize, "Str.Freq");
  addLabel(20, 540, 60, rowHeight, textSize, "Unison");

  addLabel(80, 420, 60, rowHeight, textSize, "Amount");
  addTextKnob(80, 480, 60, rowHeight, textSize, ID::randomComb, Scales::defaultScale, false, 5);
  addTextKnob(80, 510, 60, rowHeight, textSize, ID::randomFrequency, Scales::randomFrequencyScale,
              false, 5);

  addLabel(140, 420, 60, rowHeight, textSize, "Seed");
  addTextKnob(140, 450, 60, rowHeight, textSize, ID::seedNoise, Scales::seedScale, false, 0);
  addTextKnob(140, 480, 60, rowHeight, textSize, ID::seedComb, Scales::seedScale, false, 0);
  addTextKnob(140, 510, 60, rowHeight, textSize, ID::seedString, Scales::seedScale, false, 0);
  addTextKnob(140, 540, 60, rowHeight, textSize, ID::seedUnison, Scales::seedScale, false, 0);

  addLabel(200, 420, 60, rowHeight, textSize, "Retrigger");
  // The text is empty because the row and column labels already name the box. Its span of 225..255
  // lies inside the column's 200..260.
  addCheckbox(225, 450, 30, rowHeight, textSize, "", ID::retriggerNoise);
  addCheckbox(225, 480, 30, rowHeight, textSize, "", ID::retriggerComb);
  addCheckbox(225, 510, 30, rowHeight, textSize, "", ID::retriggerString);
  addCheckbox(225, 540, 30, rowHeight, textSize, "", ID::retriggerUnison);
}

void Editor::addMiscSection()
{
  addGroupLabel(20, 570, 240, rowHeight, textSize, "Misc.");
  addLabel(20, 600, 60, rowHeight, textSize, "Poly");
  addTextKnob(80, 600, 60, rowHeight, textSize, ID::nVoice, Scales::nVoiceScale, false, 0);
}

void Editor::addExciterSection()
{
  addGroupLabel(290, 20, 480, rowHeight, textSize, "Exciter");
  addLabel(290, 70, 65, rowHeight, textSize, "LP Cutoff");
  addTextKnob(365, 70, 65, rowHeight, textSize, ID::exciterLowpassCutoff,
              Scales::exciterLowpassCutoffScale, false, 2);
  addKnob(470, 50, knobWidth, knobMargin, textSize, "Gain", ID::exciterGain, labelMargin);
  addKnob(530, 50, knobWidth, knobMargin, textSize, "A", ID::exciterAttack, labelMargin);
  addKnob(590, 50, knobWidth, knobMargin, textSize, "D", ID::exciterDecay, labelMargin);
  addKnob(650, 50, knobWidth, knobMargin, textSize, "Saw/Noise", ID::exciterNoiseMix, labelMargin);
  // combTime0 is the first of nComb ids that must follow one another without a gap, because
  // addBarBox counts upwards from it. The box ends at 330, 20 above the String heading.
  addBarBox(320, 130, 448, 200, ID::combTime0, ID::nComb, Scales::combTimeScale, "Comb Time [s]");
}

void Editor::addStringSection()
{
  addGroupLabel(290, 350, 480, rowHeight, textSize, "String");
  addLabel(290, 380, 65, rowHeight, textSize, "LP Cutoff");
  addTextKnob(365, 380, 65, rowHeight, textSize, ID::lowpassCutoff, Scales::lowpassCutoffScale,
              false, 2);
  addLabel(290, 410, 65, rowHeight, textSize, "HP Cutoff");
  addTextKnob(365, 410, 65, rowHeight, textSize, ID::highpassCutoff, Scales::highpassCutoffScale,
              false, 2);
  addLabel(290, 450, 65, rowHeight, textSize, "Distance");
  addTextKnob(365, 450, 65, rowHeight, textSize, ID::distance, Scales::distanceScale, false, 6);
  addLabel(452, 450, 65, rowHeight, textSize, "Propagation");
  addTextKnob(527, 450, 65, rowHeight, textSize, ID::propagation, Scales::propagationScale, false,
              6);
  addLabel(615, 450, 65, rowHeight, textSize, "Connection");
  // The order of the entries is the order of the menu's indices: Parallel is 0 and Serial is 1.
  // Swapping them would change which stored value each name stands for.
  addOptionMenu(690, 450, 65, rowHeight, textSize, ID::connection, {"Parallel", "Serial"});
  addKnob(470, 380, knobWidth, knobMargin, textSize, "A", ID::lowpassA, labelMargin);
  addKnob(530, 380, knobWidth, knobMargin, textSize, "D", ID::lowpassD, labelMargin);
  addKnob(590, 380, knobWidth, knobMargin, textSize, "S", ID::lowpassS, labelMargin);
  addKnob(650, 380, knobWidth, knobMargin, textSize, "R", ID::lowpassR, labelMargin);
  // Like the comb times, the nString frequencies need consecutive ids from the first one. The box
  // ends at 680, level with the title and the credits view.
  addBarBox(320, 480, 432, 200, ID::frequency0, ID::nString, Scales::frequencyScale,
            "Frequency [Hz]");
}

void Editor::bindValue(CControl *control, ParamID id, bool withDefault)
{
  // The control starts from the controller's current value, not the default, so a reopened window
  // shows the present state. The controller is not checked for null, so it must be there when a
  // builder runs.
  control->setValueNormalizedPrecise(getController()->getParamNormalized(id));
  // setDefaultValue takes a plain value while the table's is normalized; the two match for a
  // control with the usual range of 0..1. Check boxes, toggle buttons and the option menu pass
  // false and keep their own default.
  if (withDefault) control->setDefaultValue(float(param->getDefaultNormalized(int32_t(id))));
}

CControl *Editor::addControl(CControl *control, ParamID id)
{
  // The frame takes over the creation reference and the map then adds its own, so a control
  // outlives the frame that showed it until its map entry is replaced or cleared.
  frame->addView(control);
  registerControl(id, control);
  return control;
}

CControl *Editor::addGroupLabel(CCoord left, CCoord top, CCoord width, CCoord height,
                                CCoord textSize, std::string text)
{
  auto *label = new GroupLabel(CRect(left, top, left + width, top + height), this, std::move(text),
                               makeFont(textSize, kBoldFace), palette);
  // Added to the frame but not registered: a heading has no parameter, so applyHostValue has
  // nothing to move.
  frame->addView(label);
  return label;
}

CControl *Editor::addLabel(CCoord left, CCoord top, CCoord width, CCoord height, CCoord textSize,
                           std::string text, CHoriTxtAlign align)
{
  auto *label = new Label(CRect(left, top, left + width, top + height), this, std::move(text),
                          makeFont(textSize, kNormalFace), palette, align);
  // As with a group label nothing is registered, so the returned pointer is good only while the
  // frame holds the label.
  frame->addView(label);
  return label;
}

CControl *Editor::addKnob(CCoord left, CCoord top, CCoord width, CCoord margin, CCoord textSize,
                          std::string caption, ParamID id, CCoord labelMargin)
{
  // For (20, 50), width 50 and margin 5 the rectangle is 20..70 by 55..95.
  auto *knob = new Knob<>(CRect(left, top + margin, left + width, top + width - margin), this,
                          int32_t(id), palette);
  knob->halfArcWidth = 4.0;
  // Value and default are set before the knob joins the frame, so its first drawing already shows
  // the right position.
  bindValue(knob, id, true);
  addControl(knob, id);

  // With textSize 12 the same knob gets a caption at 0..90 by 97..115. It starts a quarter of the
  // text size above the cell's bottom at 100, yet still 2 below the knob, which ends at 95. A left
  // below 20 would push the caption out of the frame.
  const CRect captionRect(left - 2 * labelMargin, top + width - textSize / 4,
                          left + width + 2 * labelMargin, top + width + 1.25 * textSize);
  // The caption is a separate view that the caller does not get; only the knob is registered and
  // returned.
  frame->addView(new Label(captionRect, this, std::move(caption), makeFont(textSize, kNormalFace),
                           palette, kCenterText));
  return knob;
}

// The definition sits in this source file, so calls here instantiate it; a call from another file
// would not link without an explicit instantiation.
template<typename Scale>
CControl *Editor::addTextKnob(CCoord left, CCoord top, CCoord width, CCoord height, CCoord textSize,
                              ParamID id, const Scale &scale, bool isDecibel, int32_t precision)
{
  auto *knob = new TextKnob<Scale>(CRect(left, top, left + width, top + height), this, int32_t(id),
                                   makeFont(textSize, kNormalFace), scale, isDecibel, palette);
  // A drag across the whole range takes 1 / 0.002 = 500 pixels, or 5000 at the low sensitivity. A
  // caller that needs other speeds sets them on the returned knob, as addTuningSection does.
  knob->sensitivity = 0.002f;
  knob->lowSensitivity = 0.0002f;
  knob->precision = precision;
  // This affects the number shown: with an offset of -12 a stored 12 reads as 0.
  knob->displayOffset = Synth::displayOffsetOf(id);
  bindValue(knob, id, true);
  return addControl(knob, id);
}

CControl *Editor::addCheckbox(CCoord left, CCoord top, CCoord width, CCoord height, CCoord textSize,
                              std::string text, ParamID id)
{
  auto *checkBox = new CheckBox<>(CRect(left, top, left + width, top + height), this, int32_t(id),
                                  std::move(text), makeFont(textSize, kNormalFace), palette);
  // A negative size becomes 0. The explicit CCoord is needed because std::max cannot deduce one
  // type from a CCoord and an int.
  checkBox->textSize = std::max<CCoord>(textSize, 0);
  bindValue(checkBox, id, false);
  return addControl(checkBox, id);
}

CControl *Editor::addToggleButton(CCoord left, CCoord top, CCoord width, CCoord height,
                                  CCoord textSize, std::string text, ParamID id)
{
  auto *button = new ToggleButton<>(CRect(left, top, left + width, top + height), this, int32_t(id),
                                    std::move(text), makeFont(textSize, kBoldFace), palette);
  bindValue(button, id, false);
  return addControl(button, id);
}

CControl *Editor::addOptionMenu(CCoord left, CCoord top, CCoord width, CCoord height,
                                CCoord textSize, ParamID id, const std::vector<std::string> &items)
{
  constexpr CCoord frameWidth = 1;

  // The two null arguments leave the menu without bitmaps, so its look comes from the font, frame
  // and colour settings below. kCheckStyle marks the current entry.
  auto *menu = new OptionMenu(CRect(left, top, left + width, top + height), this, int32_t(id),
                              nullptr, nullptr, COptionMenu::kCheckStyle);
  // The entries go in before bindValue, so the current value is applied to a menu that already
  // holds the items it selects from.
  for (const auto &item : items) menu->addEntry(item);
  menu->setFont(makeFont(textSize, kNormalFace));
  menu->setFrameWidth(frameWidth);
  menu->setFontColor(palette.foreground);
  menu->setBackColor(palette.boxBackground);
  menu->setDefaultFrameColor(palette.border);
  menu->setHighlightFrameColor(palette.highlightMain);
  bindValue(menu, id, false);
  return addControl(menu, id);
}

template<typename Scale> CControl *Editor::addBarBox(CCoord left, CCoord top, CCoord width,
                                                     CCoord height, ParamID firstId, size_t count,
                                                     const Scale &scale, std::string name)
{
  // Three parallel arrays: index i of each belongs to the id firstId + i. With firstId 10 and
  // count 3 the ids are 10, 11 and 12. applyHostValue relies on this when it turns an id back into
  // an index.
  std::vector<ParamID> ids(count);
  std::vector<double> values(count);
  std::vector<double> defaults(count);
  for (size_t i = 0; i < count; ++i) {
    ids[i] = firstId + ParamID(i);
    values[i] = getController()->getParamNormalized(ids[i]);
    defaults[i] = param->getDefaultNormalized(int32_t(ids[i]));
  }
  auto *barBox = new BarBox<Scale>(this, CRect(left, top, left + width, top + height), ids, scale,
                                   values, defaults, palette);
  // Both font sizes are fixed here, as this builder takes no textSize.
  barBox->indexFont = makeFont(10, kBoldFace);
  barBox->nameFont = makeFont(24, kNormalFace);
  barBox->name = std::move(name);
  frame->addView(barBox);
  // Goes to the array maps instead of controlMap, because one control answers for many ids. With
  // count 0 the id list is empty and nothing is registered, though the box is still in the frame.
  registerArrayControl(barBox);
  return barBox;
}

CControl *Editor::addSplashScreen(CCoord left, CCoord top, CCoord width, CCoord height,
                                  CCoord creditLeft, CCoord creditTop, CCoord creditWidth,
                                  CCoord creditHeight, CCoord textSize, std::string title)
{
  // Created before the title because the title's constructor takes the pointer. The frame takes
  // both over below.
  auto *credits =
    new CreditView(CRect(creditLeft, creditTop, creditLeft + creditWidth, creditTop + creditHeight),
                   this, palette);
  // The tag is 0, below the smallest one onMouseDown accepts, so a right click on the title opens
  // no parameter menu.
  auto *label = new SplashLabel(CRect(left, top, left + width, top + height), this, 0, credits,
                                std::move(title), textSize, palette);
  frame->addView(label);
  frame->addView(credits);
  return label;
}

} // namespace Vst
} // namespace Steinberg
