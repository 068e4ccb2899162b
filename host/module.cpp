/*
 * Turns a path into a loaded plug-in module: it finds the library, loads it, runs its entry
 * function, fetches its factory, and copies out the factory's info and class list. Module::load
 * drives this through open and then readFactory, and returns the module only if both succeed. What
 * has been acquired is noted in members as it happens, so the destructor undoes just the steps
 * that were reached, in reverse order.
 */
#include "module.hpp"

#include "library.hpp"
#include "strings.hpp"

#include <cstring>
#include <filesystem>

namespace Kelmora::Host {

namespace fs = std::filesystem;
using namespace Steinberg;

namespace {

using GetFactoryFunction = IPluginFactory *(PLUGIN_API *)();

// A fixed text field may be filled to its last character with no terminator, so the search for the
// end is capped at N.
template<size_t N> std::string fixedString(const char8 (&text)[N])
{
  return std::string(text, strnlen(text, N));
}

} // namespace

// Paths are UTF-8 strings on every platform (u8path, u8string).
std::string bundleLibraryPath(const std::string &path)
{
  // The error_code overload reports a missing path as "no directory" instead of throwing, and such
  // a path is returned as given. On Linux the folder "/p/Synth.vst3" becomes
  // "/p/Synth.vst3/Contents/x86_64-linux/Synth.so".
  std::error_code error;
  const fs::path bundle = fs::u8path(path);
  if (!fs::is_directory(bundle, error)) return path;
  fs::path name = bundle.filename();
  if (name.empty()) name = bundle.parent_path().filename(); // "Name.vst3/"
  return (bundle / "Contents" / bundleArchitectureFolder /
          name.replace_extension(bundleLibraryExtension))
    .u8string();
}

Result<std::shared_ptr<Module>> Module::load(const std::string &path)
{
  try {
    // The constructor is private, which rules out make_shared. The module is owned from here on,
    // so its destructor cleans up after a failure in either step below.
    std::shared_ptr<Module> module(new Module);
    if (auto status = module->open(path); !status) return status;
    if (auto status = module->readFactory(); !status) return status;
    return module;
  } catch (const std::exception &e) {
    return Result<std::shared_ptr<Module>>::failure("cannot load module '" + path +
                                                    "': " + e.what());
  }
}

Status Module::open(const std::string &path)
{
  libraryPath_ = bundleLibraryPath(path);
  std::error_code error;
  if (!fs::exists(fs::u8path(libraryPath_), error))
    return Status::failure("no module library at '" + libraryPath_ + "'");

  auto library = openLibrary(libraryPath_);
  if (!library) return library.status();
  library_ = *library;

  // Looked up before the module is entered, so a library that is no VST 3 module does not get its
  // entry function run.
  auto getFactory = reinterpret_cast<GetFactoryFunction>(symbol("GetPluginFactory"));
  if (getFactory == nullptr)
    return Status::failure("'" + libraryPath_ + "' is not a VST 3 module (no GetPluginFactory)");

  if (auto entered = enterModule(library_, libraryPath_); !entered) return entered;
  // Set only after success: the exit function must not run for a module whose entry failed.
  entered_ = true;

  factory_ = getFactory();
  if (factory_ == nullptr)
    return Status::failure("GetPluginFactory of '" + libraryPath_ + "' returned nothing");
  return Status::ok();
}

Status Module::readFactory()
{
  PFactoryInfo info{};
  if (factory_->getFactoryInfo(&info) != kResultOk)
    return Status::failure("the factory of '" + libraryPath_ + "' gives no factory info");
  factoryInfo_ = {fixedString(info.vendor), fixedString(info.url), fixedString(info.email),
                  info.flags};

  // This interface is optional; while the pointer is null, the loop uses the shorter PClassInfo. A
  // successful query adds a reference, which is why it is released below.
  IPluginFactory2 *factory2 = nullptr;
  factory_->queryInterface(IPluginFactory2::iid, reinterpret_cast<void **>(&factory2));

  const int32 count = factory_->countClasses();
  for (int32 i = 0; i < count; ++i) {
    ClassInfo entry;
    PClassInfo2 info2{};
    PClassInfo info{};
    // The fuller record is requested class by class, so a factory that refuses it for one index
    // can still describe that class by the shorter one.
    if (factory2 != nullptr && factory2->getClassInfo2(i, &info2) == kResultOk) {
      std::memcpy(entry.cid, info2.cid, sizeof(TUID));
      entry.cardinality = info2.cardinality;
      entry.category = fixedString(info2.category);
      entry.name = fixedString(info2.name);
      entry.classFlags = info2.classFlags;
      entry.subCategories = fixedString(info2.subCategories);
      entry.vendor = fixedString(info2.vendor);
      entry.version = fixedString(info2.version);
      entry.sdkVersion = fixedString(info2.sdkVersion);
    } else if (factory_->getClassInfo(i, &info) == kResultOk) {
      std::memcpy(entry.cid, info.cid, sizeof(TUID));
      entry.cardinality = info.cardinality;
      entry.category = fixedString(info.category);
      entry.name = fixedString(info.name);
    } else {
      if (factory2) factory2->release();
      return Status::failure("the factory of '" + libraryPath_ + "' has no info for class " +
                             std::to_string(i));
    }
    classes_.push_back(entry);
  }
  if (factory2) factory2->release();
  return Status::ok();
}

void *Module::symbol(const char *name) const
{
  return library_ ? librarySymbol(library_, name) : nullptr;
}

const ClassInfo *Module::findClass(const std::string &category) const
{
  // The result points into classes_, so it is valid only as long as the module lives.
  for (const auto &entry : classes_)
    if (entry.category == category) return &entry;
  return nullptr;
}

Module::~Module()
{
  // The factory's code and the exit function are both in the library, so unloading comes last.
  if (factory_ != nullptr) factory_->release();
  if (entered_) exitModule(library_);
  if (library_ != nullptr) closeLibrary(library_);
}

} // namespace Kelmora::Host
