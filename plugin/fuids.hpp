// Class ids and the descriptions every host sees: in the factory and in the
// bundle's moduleinfo.json.
#pragma once

#include "pluginterfaces/base/funknown.h"

namespace Steinberg {
namespace Synth {

inline const FUID ProcessorUID(0x10435C85, 0xB1B54FD9, 0xACE981C7, 0xE46B02FF);
inline const FUID ControllerUID(0x3FFB7304, 0x6B234B55, 0x86728184, 0x178EC051);

namespace ModuleInfo {
constexpr const char *vendor = "Vornap";
constexpr const char *url = "";
constexpr const char *email = "kelmora@vornap.invalid";
constexpr const char *processorName = "Kelmora";
constexpr const char *controllerName = "KelmoraController";
constexpr const char *processorCategory = "Audio Module Class";
constexpr const char *controllerCategory = "Component Controller Class";
constexpr const char *subCategories = "Instrument|Synth";
constexpr const char *version = "0.1.0.0";
constexpr const char *sdkVersion = "VST 3.7.0";
constexpr int processorFlags = 1; // distributable: processor and controller may run apart
constexpr int controllerFlags = 0;
} // namespace ModuleInfo

} // namespace Synth
} // namespace Steinberg
