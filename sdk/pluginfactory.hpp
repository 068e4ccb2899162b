// A plug-in factory that holds a fixed list of class descriptions and the
// function that creates each class.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"

#include <atomic>
#include <vector>

namespace Steinberg {

using FUnknownCreateFunc = FUnknown *(*)(void *context);

class CPluginFactory : public IPluginFactory3 {
public:
  explicit CPluginFactory(const PFactoryInfo &info);
  virtual ~CPluginFactory();

  // Each description is kept in both encodings so that every getClassInfo
  // variant answers from the same entry. Returns false for a missing info or
  // create function, or when there is no memory for the entry.
  bool registerClass(const PClassInfo *info, FUnknownCreateFunc createFunc,
                     void *context = nullptr);
  bool registerClass(const PClassInfo2 *info, FUnknownCreateFunc createFunc,
                     void *context = nullptr);
  bool registerClass(const PClassInfoW *info, FUnknownCreateFunc createFunc,
                     void *context = nullptr);

  bool isClassRegistered(const FUID &cid) const;

  // The module's factory, as GetPluginFactory hands it out; cleared when that
  // factory is destroyed, so a later request builds a new one.
  static CPluginFactory *moduleFactory;

  // FUnknown
  tresult PLUGIN_API queryInterface(const TUID iid, void **obj) override;
  uint32 PLUGIN_API addRef() override;
  uint32 PLUGIN_API release() override;

  // IPluginFactory
  tresult PLUGIN_API getFactoryInfo(PFactoryInfo *info) override;
  int32 PLUGIN_API countClasses() override;
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo *info) override;
  tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void **obj) override;

  // IPluginFactory2
  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2 *info) override;

  // IPluginFactory3
  tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW *info) override;
  tresult PLUGIN_API setHostContext(FUnknown *context) override;

private:
  struct ClassEntry {
    PClassInfo2 info8;
    PClassInfoW info16;
    FUnknownCreateFunc createFunc;
    void *context;
  };

  const ClassEntry *entryAt(int32 index) const;

  std::atomic<uint32> refCount{1};
  PFactoryInfo factoryInfo;
  std::vector<ClassEntry> classes;
};

} // namespace Steinberg
