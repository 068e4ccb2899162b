/*
 * Builds the factory from the same constants that moduleinfo.cpp prints, handing it out only once
 * both classes are registered.
 */
#include "plugfactory.hpp"
#include "fuids.hpp"
#include "plugprocessor.hpp"

#include <new>

namespace Steinberg {
namespace Synth {

CPluginFactory *createPluginFactory()
{
  using namespace ModuleInfo;
  const PFactoryInfo info(vendor, url, email, PFactoryInfo::kUnicode);
  // GetPluginFactory catches no exceptions, so a failed allocation has to come back as null.
  auto factory = new (std::nothrow) CPluginFactory(info);
  if (factory == nullptr) return nullptr;

  const PClassInfo2 processor(ProcessorUID.toTUID(), PClassInfo::kManyInstances, processorCategory,
                              processorName, processorFlags, subCategories, nullptr, version,
                              sdkVersion);
  // The null sub-categories and vendor leave those fields empty, matching the empty strings
  // moduleinfo.cpp writes for this class.
  const PClassInfo2 controller(ControllerUID.toTUID(), PClassInfo::kManyInstances,
                               controllerCategory, controllerName, controllerFlags, nullptr,
                               nullptr, version, sdkVersion);

  if (!factory->registerClass(&processor, PlugProcessor::createInstance) ||
      !factory->registerClass(&controller, Controller::createInstance)) {
    // Drops the only reference, so a factory with one class missing never becomes moduleFactory.
    factory->release();
    return nullptr;
  }
  return factory;
}

} // namespace Synth
} // namespace Steinberg
