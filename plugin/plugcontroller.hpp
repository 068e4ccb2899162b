// The instrument's edit controller: publishes the parameter table to the host,
// mirrors the processor's state into it, maps MIDI controllers and keeps the
// list of open editors.
#pragma once

#include "fuids.hpp"
#include "guarded.hpp"
#include "guardedview.hpp"
#include "hostparameter.hpp"
#include "hostvaluemessage.hpp"
#include "intparameter.hpp"
#include "parameterid.hpp"
#include "scales.hpp"

#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstnoteexpression.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Steinberg {
namespace Synth {

// EditorType derives from Vst::EditorView and has applyHostValue(id, value);
// ParameterType is the parameter table.
template<typename EditorType, typename ParameterType> class PlugController
  : public Vst::EditController,
    public Vst::IMidiMapping,
    public Vst::INoteExpressionController {
public:
  // Every entry point a host calls answers failures with a result code (see
  // guarded.hpp); those of the base that allocate are wrapped here.
  static FUnknown *createInstance(void *)
  {
    return guardedOr<FUnknown *>(
      nullptr, [] { return static_cast<Vst::IEditController *>(new PlugController()); });
  }

  tresult PLUGIN_API initialize(FUnknown *context) override
  {
    // A failed (or repeated) base initialisation registers nothing. The base
    // takes a repeat without a host context for a first call, so the
    // registered parameters are checked as well.
    if (EditController::initialize(context) != kResultOk) return kResultOk;
    if (parameters.getParameterCount() > 0) return kResultOk;

    const tresult result = guarded([&] {
      ParameterType table;
      if (table.addParameter(parameters) != kResultOk) return kResultFalse;
      return addSustainPedal() ? kResultOk : kResultFalse;
    });
    // Without the memory for every parameter nothing is left half made.
    if (result == kOutOfMemory || result == kInternalError) terminate();
    return result;
  }

  tresult PLUGIN_API getParameterInfo(int32 paramIndex, Vst::ParameterInfo &info) override
  {
    // The base's container throws for an index out of range; no exception
    // may reach the host.
    if (paramIndex < 0 || paramIndex >= parameters.getParameterCount()) return kResultFalse;
    return EditController::getParameterInfo(paramIndex, info);
  }

  tresult PLUGIN_API setComponentState(IBStream *state) override
  {
    return guarded([&] { return applyComponentState(state); });
  }

  tresult PLUGIN_API setParamNormalized(Vst::ParamID tag, Vst::ParamValue value) override
  {
    return guarded([&] { return setAndShare(tag, value); });
  }

  tresult PLUGIN_API getParamStringByValue(Vst::ParamID tag, Vst::ParamValue normalized,
                                           Vst::String128 string) override
  {
    return guarded([&] { return EditController::getParamStringByValue(tag, normalized, string); });
  }

  tresult PLUGIN_API getParamValueByString(Vst::ParamID tag, Vst::TChar *string,
                                           Vst::ParamValue &normalized) override
  {
    return guarded([&] { return EditController::getParamValueByString(tag, string, normalized); });
  }

  IPlugView *PLUGIN_API createView(FIDString name) override
  {
    return guardedOr<IPlugView *>(nullptr, [&] { return openView(name); });
  }

  tresult PLUGIN_API notify(Vst::IMessage *message) override
  {
    return guarded([&] { return EditController::notify(message); });
  }

  void editorDestroyed(Vst::EditorView *editor) override
  {
    auto found = std::find_if(editors.begin(), editors.end(), [&](EditorType *open) {
      return static_cast<Vst::EditorView *>(open) == editor;
    });
    if (found != editors.end()) editors.erase(found);
  }

  // IMidiMapping
  tresult PLUGIN_API getMidiControllerAssignment(int32, int16, Vst::CtrlNumber controller,
                                                 Vst::ParamID &id) override
  {
    switch (controller) {
    case Vst::kCtrlVolume:
    case Vst::kCtrlExpression: id = ParameterID::gain; return kResultOk;
    case Vst::kPitchBend: id = ParameterID::pitchBend; return kResultOk;
    case Vst::kCtrlSustainOnOff: id = ParameterID::sustainPedal; return kResultOk;
    default: return kResultFalse;
    }
  }

  // INoteExpressionController: no note expressions.
  int32 PLUGIN_API getNoteExpressionCount(int32, int16) override { return 0; }
  tresult PLUGIN_API getNoteExpressionInfo(int32, int16, int32,
                                           Vst::NoteExpressionTypeInfo &) override
  {
    return kResultFalse;
  }
  tresult PLUGIN_API getNoteExpressionStringByValue(int32, int16, Vst::NoteExpressionTypeID,
                                                    Vst::NoteExpressionValue,
                                                    Vst::String128) override
  {
    return kResultFalse;
  }
  tresult PLUGIN_API getNoteExpressionValueByString(int32, int16, Vst::NoteExpressionTypeID,
                                                    const Vst::TChar *,
                                                    Vst::NoteExpressionValue &) override
  {
    return kResultFalse;
  }

  OBJ_METHODS(PlugController, EditController)
  DEFINE_INTERFACES
  DEF_INTERFACE(Vst::IMidiMapping)
  DEF_INTERFACE(Vst::INoteExpressionController)
  END_DEFINE_INTERFACES(EditController)
  REFCOUNT_METHODS(EditController)

protected:
  tresult applyComponentState(IBStream *state)
  {
    if (state == nullptr) return kResultFalse;

    // Decoded in full before anything changes, so a short state leaves every
    // parameter as it was.
    ParameterType table;
    if (table.setState(state) != kResultOk) return kResultFalse;

    // The values come from the processor's own state: nothing to tell it.
    struct Restoring {
      explicit Restoring(bool &flag) : flag(flag) { flag = true; }
      ~Restoring() { flag = false; }
      bool &flag;
    } restoring(restoringComponentState);
    for (auto &entry : table.value)
      if (setAndShare(entry->getId(), entry->getNormalized()) != kResultOk) return kResultFalse;
    return kResultOk;
  }

  // Stores the value and passes it to every open editor and the processor.
  tresult setAndShare(Vst::ParamID tag, Vst::ParamValue value)
  {
    Vst::Parameter *parameter = getParameterObject(tag);
    if (parameter == nullptr) return kResultFalse;
    // The parameter limits infinities to [0, 1] but would store NaN, for the
    // host and the editors to read back.
    if (std::isnan(value)) return kResultFalse;

    parameter->setNormalized(value);
    for (EditorType *editor : editors) editor->applyHostValue(tag, value);
    if (!restoringComponentState) tellProcessor(tag, parameter->getNormalized());
    return kResultOk;
  }

  IPlugView *openView(FIDString name)
  {
    if (name == nullptr || std::strcmp(name, Vst::ViewType::kEditor) != 0) return nullptr;

    // Room in the list first: an editor made is always listed (its
    // destruction takes it out again).
    editors.reserve(editors.size() + 1);
    EditorType *editor = createEditor();
    if (editor == nullptr) return nullptr;
    editors.push_back(editor);
    return editor; // the caller receives the editor's initial reference
  }

  // The pedal's control, after the table's parameters: hidden and read-only,
  // so that hosts list it nowhere and only their MIDI mapping sets it.
  bool addSustainPedal()
  {
    auto pedal = new Vst::IntParameter(
      STR16("sustainPedal"), ParameterID::sustainPedal, Scales::boolScale, 0, nullptr, 0.0,
      Vst::ParameterInfo::kIsHidden | Vst::ParameterInfo::kIsReadOnly);
    return Vst::addToContainer(parameters, pedal);
  }

  // Sends the processor a value the host (or the editor) set: it reaches the
  // processor's table only with a later processing call, and a state saved
  // before that must hold it. Without a connected processor nothing is sent.
  void tellProcessor(Vst::ParamID tag, Vst::ParamValue normalized)
  {
    if (tag >= ParameterID::ID_ENUM_LENGTH || getPeer() == nullptr) return;
    IPtr<Vst::IMessage> message = owned(allocateMessage());
    if (!message) return;
    message->setMessageID(HostValueMessage::id);
    Vst::IAttributeList *attributes = message->getAttributes();
    if (attributes == nullptr) return;
    attributes->setInt(HostValueMessage::parameterAttribute, int64(tag));
    attributes->setFloat(HostValueMessage::valueAttribute, normalized);
    sendMessage(message);
  }

  // The view an "editor" request gets.
  virtual EditorType *createEditor()
  {
    return new GuardedView<EditorType>(static_cast<Vst::EditController *>(this));
  }

  // Open editors in creation order; no references held (each editor holds one
  // on this controller instead).
  std::vector<EditorType *> editors;
  bool restoringComponentState = false;
};

} // namespace Synth
} // namespace Steinberg
