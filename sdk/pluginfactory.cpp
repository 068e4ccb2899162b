/*
 * Keeps the list of classes the module offers and creates their objects for the host. The
 * registerClass overloads all end in one entry with both an 8-bit and a 16-bit description,
 * converted once at registration, so the info getters only copy. Indices follow the order of
 * registration, while createInstance searches by class id. The factory counts its own references
 * and deletes itself when the count reaches zero.
 */
#include "pluginfactory.hpp"
#include "guarded.hpp"

#include "pluginterfaces/base/funknown.h"

#include <cstring>

namespace Steinberg {

namespace {

template<size_t N> void copyNarrow(char8 (&dst)[N], const char16 *src)
{
  // Class descriptions are ASCII; anything wider cannot be shown in the
  // 8-bit variant and becomes '?'.
  size_t i = 0;
  // The bound keeps the last element for the terminator: with N = 4, "Synth" becomes "Syn" and a
  // zero. A character stored as a surrogate pair gives two question marks.
  for (; i + 1 < N && src[i] != 0; ++i) dst[i] = src[i] < 128 ? char8(src[i]) : '?';
  dst[i] = 0;
}

template<size_t N> void copyWide(char16 (&dst)[N], const char8 *src)
{
  size_t i = 0;
  // The cast to unsigned char matters where char8 is signed: byte 0xE9 becomes 0x00E9, not 0xFFE9.
  // Each byte becomes one unit; UTF-8 sequences are not decoded.
  for (; i + 1 < N && src[i] != 0; ++i) dst[i] = char16(static_cast<unsigned char>(src[i]));
  dst[i] = 0;
}

template<size_t N> void copy8(char8 (&dst)[N], const char8 *src)
{
  // Cut to fit and padded with zeros, so no stale bytes follow the text.
  size_t i = 0;
  for (; i + 1 < N && src[i] != 0; ++i) dst[i] = src[i];
  // This loop also writes the terminator, since the first one stops at N - 1 at the latest.
  for (; i < N; ++i) dst[i] = 0;
}

PClassInfo2 narrowInfo(const PClassInfoW &w)
{
  PClassInfo2 info;
  // A class id is raw bytes that may contain zeros, so it is copied by size and not as text.
  std::memcpy(info.cid, w.cid, sizeof(TUID));
  info.cardinality = w.cardinality;
  copy8(info.category, w.category);
  copyNarrow(info.name, w.name);
  info.classFlags = w.classFlags;
  copy8(info.subCategories, w.subCategories);
  copyNarrow(info.vendor, w.vendor);
  copyNarrow(info.version, w.version);
  copyNarrow(info.sdkVersion, w.sdkVersion);
  return info;
}

PClassInfoW widenInfo(const PClassInfo2 &a)
{
  PClassInfoW info;
  std::memcpy(info.cid, a.cid, sizeof(TUID));
  info.cardinality = a.cardinality;
  copy8(info.category, a.category);
  copyWide(info.name, a.name);
  info.classFlags = a.classFlags;
  copy8(info.subCategories, a.subCategories);
  copyWide(info.vendor, a.vendor);
  copyWide(info.version, a.version);
  copyWide(info.sdkVersion, a.sdkVersion);
  return info;
}

} // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo &info) : factoryInfo(info) {}

CPluginFactory *CPluginFactory::moduleFactory = nullptr;

CPluginFactory::~CPluginFactory()
{
  // Destroying a factory that is not the current one must leave the pointer alone.
  if (moduleFactory == this) moduleFactory = nullptr;
}

bool CPluginFactory::registerClass(const PClassInfo *info, FUnknownCreateFunc createFunc,
                                   void *context)
{
  if (info == nullptr) return false;
  // PClassInfo has no more than the four fields copied here; the others keep what the constructor
  // of PClassInfo2 gave them. A null createFunc is caught by the overload this forwards to.
  PClassInfo2 info2;
  std::memcpy(info2.cid, info->cid, sizeof(TUID));
  info2.cardinality = info->cardinality;
  copy8(info2.category, info->category);
  copy8(info2.name, info->name);
  return registerClass(&info2, createFunc, context);
}

bool CPluginFactory::registerClass(const PClassInfo2 *info, FUnknownCreateFunc createFunc,
                                   void *context)
{
  if (info == nullptr || createFunc == nullptr) return false;
  // Growing the list can throw. The caller then gets false, and the list is as it was before.
  return guardedOr(false, [&] {
    classes.push_back({*info, widenInfo(*info), createFunc, context});
    return true;
  });
}

bool CPluginFactory::registerClass(const PClassInfoW *info, FUnknownCreateFunc createFunc,
                                   void *context)
{
  if (info == nullptr || createFunc == nullptr) return false;
  return guardedOr(false, [&] {
    classes.push_back({narrowInfo(*info), *info, createFunc, context});
    return true;
  });
}

bool CPluginFactory::isClassRegistered(const FUID &cid) const
{
  for (const auto &entry : classes)
    if (FUnknownPrivate::iidEqual(entry.info8.cid, cid.toTUID())) return true;
  return false;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void **obj)
{
  if (obj == nullptr) return kInvalidArgument;
  // A request for FUnknown gets the same pointer as one for IPluginFactory, as COM-style identity
  // requires: asking for FUnknown twice must give equal pointers.
  if (FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid)) {
    *obj = static_cast<IPluginFactory3 *>(this);
  } else if (FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid)) {
    *obj = static_cast<IPluginFactory2 *>(this);
  } else if (FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
             FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
    *obj = static_cast<IPluginFactory *>(this);
  } else {
    *obj = nullptr;
    return kNoInterface;
  }
  // Each successful answer hands the caller a reference to release; the unknown interface has
  // returned before this point.
  addRef();
  return kResultOk;
}

uint32 PLUGIN_API CPluginFactory::addRef() { return ++refCount; }

uint32 PLUGIN_API CPluginFactory::release()
{
  // The count is kept in a local because the object, refCount included, is gone after the delete.
  uint32 count = --refCount;
  if (count == 0) delete this;
  return count;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo *info)
{
  if (info == nullptr) return kInvalidArgument;
  *info = factoryInfo;
  return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses() { return int32(classes.size()); }

// Valid indices run from 0 to countClasses() - 1; the info getters turn the null for any other
// into kInvalidArgument.
const CPluginFactory::ClassEntry *CPluginFactory::entryAt(int32 index) const
{
  if (index < 0 || size_t(index) >= classes.size()) return nullptr;
  return &classes[size_t(index)];
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo *info)
{
  const ClassEntry *entry = entryAt(index);
  if (entry == nullptr) return kInvalidArgument;
  if (info == nullptr) return kInvalidArgument;
  // PClassInfo is the shorter, older structure, so its fields are filled one by one instead of
  // assigning info8 whole.
  std::memcpy(info->cid, entry->info8.cid, sizeof(TUID));
  info->cardinality = entry->info8.cardinality;
  copy8(info->category, entry->info8.category);
  copy8(info->name, entry->info8.name);
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2 *info)
{
  const ClassEntry *entry = entryAt(index);
  if (entry == nullptr || info == nullptr) return kInvalidArgument;
  *info = entry->info8;
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW *info)
{
  const ClassEntry *entry = entryAt(index);
  if (entry == nullptr || info == nullptr) return kInvalidArgument;
  *info = entry->info16;
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void **obj)
{
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (cid == nullptr || iid == nullptr) return kInvalidArgument;

  // Registration does not compare ids, so of two entries with the same id the one registered first
  // is used.
  for (const auto &entry : classes) {
    if (!FUnknownPrivate::iidEqual(entry.info8.cid, cid)) continue;

    // A create function that throws is taken for one that failed to
    // allocate: ours catch what they can and answer null.
    FUnknown *instance =
      guardedOr<FUnknown *>(nullptr, [&] { return entry.createFunc(entry.context); });
    if (instance == nullptr) return kOutOfMemory;
    // The creation reference is dropped; the caller keeps the one that
    // queryInterface added, or the object goes away if it has no such face.
    tresult result = instance->queryInterface(iid, obj);
    // On success the count goes from 1 to 2 in queryInterface and back to 1 here, which is the
    // caller's. On failure it falls from 1 to 0.
    instance->release();
    // After a failure the object may be gone, so nothing that queryInterface might have left in
    // obj may reach the caller.
    if (result != kResultOk) *obj = nullptr;
    return result == kResultOk ? kResultOk : kNoInterface;
  }
  // No entry has this id; obj was already set to null above.
  return kNoInterface;
}

// The host's context is not kept: create functions receive the context given to registerClass.
tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown *) { return kNotImplemented; }

} // namespace Steinberg
