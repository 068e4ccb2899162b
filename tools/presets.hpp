// VST 3 preset files (.vstpreset): the processor state they carry and the
// metadata chunk that tells hosts the preset's name and category.
#pragma once

#include "host/result.hpp"

#include "pluginterfaces/base/funknown.h"

#include <string>
#include <vector>

namespace Kelmora::Render {

// A preset's name as its file name gives it: "Category - Name.vstpreset".
// A name without " - " has no category.
struct PresetName {
  std::string category;
  std::string name;
};
PresetName presetNameOf(const std::string &path);

// What a preset's metadata chunk says; empty where it says nothing.
struct PresetMetadata {
  std::string plugInName;
  std::string plugInVersion;
  std::string name;
  std::string category; // the "MusicalInstrument" attribute
};

// The processor state held in a file: a VST 3 preset (.vstpreset, whose
// component-state chunk is taken) or the bare state block. Either must hold
// exactly stateSize bytes of state, and a preset must be for processorClass
// and from this version of Kelmora or an older one. The file is only read.
Host::Result<std::vector<char>>
readPresetState(const std::string &path, const Steinberg::TUID processorClass, size_t stateSize);

// The metadata chunk of a VST 3 preset; empty fields when it has none.
Host::Result<PresetMetadata> readPresetMetadata(const std::string &path);

// A VST 3 preset file with the component state and a metadata chunk (the
// name and category from the file name, this version of Kelmora), written
// through a temporary file and renamed into place.
Host::Status writePreset(const std::string &path, const Steinberg::TUID processorClass,
                         const std::vector<char> &state);

// True when version a ("1.2.3") is newer than b; unreadable versions are
// never newer.
bool isNewerVersion(const std::string &a, const std::string &b);

// The version this build writes into its presets.
const char *kelmoraVersion();

} // namespace Kelmora::Render
