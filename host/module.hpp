// A VST 3 module loaded from its bundle: the library, its factory and the
// classes the factory lists.
#pragma once

#include "result.hpp"

#include "pluginterfaces/base/ipluginbase.h"

#include <memory>
#include <string>
#include <vector>

namespace Kelmora::Host {

struct FactoryInfo {
  std::string vendor;
  std::string url;
  std::string email;
  Steinberg::int32 flags = 0;
};

// One class the factory offers, with the fields of PClassInfo2 where the
// factory has them (otherwise those of PClassInfo, the rest left empty).
struct ClassInfo {
  Steinberg::TUID cid{};
  Steinberg::int32 cardinality = 0;
  std::string category;
  std::string name;
  Steinberg::uint32 classFlags = 0;
  std::string subCategories;
  std::string vendor;
  std::string version;
  std::string sdkVersion;
};

// A loaded VST 3 module: the shared library, entered as its platform says
// (library.hpp), and its plug-in factory. Destruction releases the factory,
// leaves the module and unloads the library, so every object created from the factory must be gone
// by then (Plugin holds a shared reference for that reason).
class Module {
public:
  // path (UTF-8): a bundle folder (Name.vst3, whose Contents/x86_64-linux/Name.so
  // or Contents/x86_64-win/Name.vst3 is loaded) or the shared library itself.
  static Result<std::shared_ptr<Module>> load(const std::string &path);

  ~Module();
  Module(const Module &) = delete;
  Module &operator=(const Module &) = delete;

  const std::string &libraryPath() const { return libraryPath_; }
  Steinberg::IPluginFactory *factory() const { return factory_; }
  const FactoryInfo &factoryInfo() const { return factoryInfo_; }
  const std::vector<ClassInfo> &classes() const { return classes_; }

  // A symbol the library exports, or null.
  void *symbol(const char *name) const;

  // The first class of the category, or nothing.
  const ClassInfo *findClass(const std::string &category) const;

private:
  Module() = default;
  Status open(const std::string &path);
  Status readFactory();

  void *library_ = nullptr;
  bool entered_ = false;
  std::string libraryPath_;
  Steinberg::IPluginFactory *factory_ = nullptr;
  FactoryInfo factoryInfo_;
  std::vector<ClassInfo> classes_;
};

// The library inside a bundle folder, or the path itself when it is a file.
std::string bundleLibraryPath(const std::string &path);

} // namespace Kelmora::Host
