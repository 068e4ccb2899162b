// The exported factory entry and the module hooks.
#include "moduleentry.hpp"
#include "plugfactory.hpp"

bool InitModule() { return true; }
bool DeinitModule() { return true; }

extern "C" KELMORA_EXPORT Steinberg::IPluginFactory *PLUGIN_API GetPluginFactory()
{
  using Steinberg::CPluginFactory;
  // The factory lives until the host releases its last reference. Without
  // memory for it the host gets none, and a later call tries again.
  if (CPluginFactory::moduleFactory == nullptr) {
    CPluginFactory::moduleFactory = Steinberg::Synth::createPluginFactory();
  } else {
    CPluginFactory::moduleFactory->addRef();
  }
  return CPluginFactory::moduleFactory;
}
