#include "plugfactory.hpp"
#include "fuids.hpp"
#include "plugprocessor.hpp"

namespace Steinberg {
namespace Synth {

CPluginFactory *createPluginFactory()
{
  using namespace ModuleInfo;
  auto factory = new CPluginFactory(PFactoryInfo(vendor, url, email, PFactoryInfo::kUnicode));

  const PClassInfo2 processor(
    ProcessorUID.toTUID(), PClassInfo::kManyInstances, processorCategory, processorName,
    processorFlags, subCategories, nullptr, version, sdkVersion);
  const PClassInfo2 controller(
    ControllerUID.toTUID(), PClassInfo::kManyInstances, controllerCategory, controllerName,
    controllerFlags, nullptr, nullptr, version, sdkVersion);

  factory->registerClass(&processor, PlugProcessor::createInstance);
  factory->registerClass(&controller, Controller::createInstance);
  return factory;
}

} // namespace Synth
} // namespace Steinberg
