// The host's component handler, which records the controller's edits.
#pragma once

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <vector>

namespace Kelmora::Host {

// The host side of a controller's edits: records every gesture call so that
// the renderer and tests can see what the controller reported.
class ComponentHandler : public Steinberg::Vst::IComponentHandler {
public:
  enum class Kind { begin, perform, end };
  struct Edit {
    Kind kind;
    Steinberg::Vst::ParamID id;
    Steinberg::Vst::ParamValue value; // performEdit only
    bool operator==(const Edit &other) const
    {
      return kind == other.kind && id == other.id && value == other.value;
    }
  };

  virtual ~ComponentHandler() = default;

  const std::vector<Edit> &edits() const { return edits_; }
  const std::vector<Steinberg::int32> &restartRequests() const { return restarts_; }
  void clear()
  {
    edits_.clear();
    restarts_.clear();
  }

  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                            Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void **obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
  std::vector<Edit> edits_;
  std::vector<Steinberg::int32> restarts_;
};

} // namespace Kelmora::Host
