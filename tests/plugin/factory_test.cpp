/*
 * Asks the plug-in's exported factory what a host asks: which classes it lists, how they are
 * described, under which id bytes, and through which interfaces they can be created. Tests on the
 * fixture hold one factory reference from construction to TearDown, while the first test counts
 * references itself and so needs a start at which nobody else holds the factory. Expected texts,
 * flags and ids are written out as literals, so that a changed registration shows up as a failure.
 * The last test fills a CPluginFactory of its own with two made-up classes, to check the
 * conversions between the description forms.
 */
#include "fuids.hpp"
#include "pluginfactory.hpp"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

extern "C" Steinberg::IPluginFactory *PLUGIN_API GetPluginFactory();

using namespace Steinberg;

namespace {

// Turns UTF-16 text into a std::string that EXPECT_EQ can compare by content. The const_cast is
// there because UString wraps a mutable buffer; toAscii only reads it.
std::string ascii(const char16 *text)
{
  char buffer[256];
  UString(const_cast<char16 *>(text), 256).toAscii(buffer, 256);
  return buffer;
}

// A TUID parameter arrives as a bare pointer, so == on two of them would compare addresses. The
// vector holds the 16 bytes themselves, unsigned, to match literals above 0x7F.
std::vector<uint8_t> bytesOf(const TUID cid)
{
  auto p = reinterpret_cast<const uint8_t *>(cid);
  return std::vector<uint8_t>(p, p + 16);
}

TEST(PluginFactory, OneFactoryWhileReferencedAndANewOneAfter)
{
  IPluginFactory *first = GetPluginFactory();
  IPluginFactory *second = GetPluginFactory();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  // The two GetPluginFactory calls hold one reference apiece, so this is the third.
  EXPECT_EQ(first->addRef(), 3u);
  EXPECT_EQ(first->release(), 2u);
  second->release();
  first->release();
  // The last release has to clear this pointer, or the next GetPluginFactory would hand out a
  // destroyed factory.
  EXPECT_EQ(CPluginFactory::moduleFactory, nullptr);

  // Not compared with the first pointer: the allocator may place the new factory at the old
  // address. The class count shows that registration ran again.
  IPluginFactory *again = GetPluginFactory();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->countClasses(), 2);
  again->release();
}

// GoogleTest constructs a new fixture for each test, so the member initializer fetches the factory
// anew and TearDown gives that reference back. A test body must balance the references it takes
// itself.
class FactoryTest : public ::testing::Test {
protected:
  void TearDown() override { factory->release(); }
  IPluginFactory *factory = GetPluginFactory();
};

TEST_F(FactoryTest, FactoryInfo)
{
  PFactoryInfo info;
  ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Vornap");
  EXPECT_STREQ(info.url, "");
  EXPECT_NE(std::strchr(info.email, '@'), nullptr);
  EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
  EXPECT_EQ(factory->getFactoryInfo(nullptr), kInvalidArgument);

  // A successful queryInterface adds a reference, hence the release in each turn.
  for (const FUID &iid :
       {IPluginFactory::iid, IPluginFactory2::iid, IPluginFactory3::iid, FUnknown::iid}) {
    FUnknown *face = nullptr;
    EXPECT_EQ(factory->queryInterface(iid.toTUID(), reinterpret_cast<void **>(&face)), kResultOk);
    ASSERT_NE(face, nullptr);
    face->release();
  }
}

TEST_F(FactoryTest, ClassIdsAsHostsSeeThem)
{
  // The 16 bytes of each id: the four words in big-endian order, except that
  // in the COM order of Windows the first word and the two halves of the
  // second are little-endian.
  auto platformOrder = [](std::vector<uint8_t> bytes) {
    // Bytes numbered 0 to 15 come out as 3 2 1 0, 5 4, 7 6, then 8 to 15 unchanged.
    if constexpr (COM_COMPATIBLE) {
      std::reverse(bytes.begin(), bytes.begin() + 4);
      std::reverse(bytes.begin() + 4, bytes.begin() + 6);
      std::reverse(bytes.begin() + 6, bytes.begin() + 8);
    }
    return bytes;
  };
  const std::vector<uint8_t> processor =
    platformOrder({0x10, 0x43, 0x5C, 0x85, 0xB1, 0xB5, 0x4F, 0xD9, 0xAC, 0xE9, 0x81, 0xC7, 0xE4,
                   0x6B, 0x02, 0xFF});
  const std::vector<uint8_t> controller =
    platformOrder({0x3F, 0xFB, 0x73, 0x04, 0x6B, 0x23, 0x4B, 0x55, 0x86, 0x72, 0x81, 0x84, 0x17,
                   0x8E, 0xC0, 0x51});
  PClassInfo info;
  ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
  EXPECT_EQ(bytesOf(info.cid), processor);
  ASSERT_EQ(factory->getClassInfo(1, &info), kResultOk);
  EXPECT_EQ(bytesOf(info.cid), controller);
  // The same literals check the constants directly, which tells a wrong constant from a wrong
  // registration.
  EXPECT_EQ(bytesOf(Synth::ProcessorUID.toTUID()), processor);
  EXPECT_EQ(bytesOf(Synth::ControllerUID.toTUID()), controller);
}

TEST_F(FactoryTest, ClassDescriptionsInAllThreeForms)
{
  // One row for each class, in the order of the factory's class indexes.
  struct Expected {
    FUID cid;
    const char *category;
    const char *name;
    uint32 classFlags;
    const char *subCategories;
  };
  const Expected classes[] = {
    {Synth::ProcessorUID, "Audio Module Class", "Kelmora", 1, "Instrument|Synth"},
    {Synth::ControllerUID, "Component Controller Class", "KelmoraController", 0, ""},
  };
  ASSERT_EQ(factory->countClasses(), 2);

  // Queries the interface and keeps its own reference, which goes at the end of the test body,
  // before TearDown releases the fixture's.
  FUnknownPtr<IPluginFactory3> factory3(factory);
  ASSERT_TRUE(factory3);
  for (int32 index = 0; index < 2; ++index) {
    const Expected &e = classes[index];

    PClassInfo info;
    ASSERT_EQ(factory3->getClassInfo(index, &info), kResultOk);
    EXPECT_EQ(FUID::fromTUID(info.cid), e.cid);
    EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
    EXPECT_STREQ(info.category, e.category);
    EXPECT_STREQ(info.name, e.name);

    PClassInfo2 info2;
    ASSERT_EQ(factory3->getClassInfo2(index, &info2), kResultOk);
    EXPECT_EQ(FUID::fromTUID(info2.cid), e.cid);
    // The number behind kManyInstances, so this agrees with the check on the first form.
    EXPECT_EQ(info2.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(info2.category, e.category);
    EXPECT_STREQ(info2.name, e.name);
    EXPECT_EQ(info2.classFlags, e.classFlags);
    EXPECT_STREQ(info2.subCategories, e.subCategories);
    EXPECT_STREQ(info2.vendor, "");
    EXPECT_STREQ(info2.version, "0.1.0.0");
    EXPECT_STREQ(info2.sdkVersion, "VST 3.7.0");

    PClassInfoW infoW;
    ASSERT_EQ(factory3->getClassInfoUnicode(index, &infoW), kResultOk);
    EXPECT_EQ(FUID::fromTUID(infoW.cid), e.cid);
    EXPECT_EQ(infoW.cardinality, PClassInfo::kManyInstances);
    EXPECT_STREQ(infoW.category, e.category);
    EXPECT_EQ(ascii(infoW.name), e.name);
    EXPECT_EQ(infoW.classFlags, e.classFlags);
    EXPECT_STREQ(infoW.subCategories, e.subCategories);
    EXPECT_EQ(ascii(infoW.vendor), "");
    EXPECT_EQ(ascii(infoW.version), "0.1.0.0");
    EXPECT_EQ(ascii(infoW.sdkVersion), "VST 3.7.0");
  }

  PClassInfo2 none;
  // With two classes the valid indexes are 0 and 1; these are the nearest ones outside at both
  // ends.
  EXPECT_EQ(factory3->getClassInfo2(2, &none), kInvalidArgument);
  EXPECT_EQ(factory3->getClassInfo2(-1, &none), kInvalidArgument);
  EXPECT_EQ(factory3->setHostContext(nullptr), kNotImplemented);
}

TEST_F(FactoryTest, CreatesEachClassThroughTheInterfacesHostsAsk)
{
  struct Case {
    FUID cid;
    FUID iid;
    tresult result;
  };
  // An id that neither class is registered under.
  const FUID unknown(1, 2, 3, 4);
  const Case cases[] = {
    {Synth::ProcessorUID, Vst::IAudioProcessor::iid, kResultOk},
    {Synth::ProcessorUID, Vst::IComponent::iid, kResultOk},
    {Synth::ProcessorUID, Vst::IEditController::iid, kNoInterface},
    {Synth::ControllerUID, Vst::IEditController::iid, kResultOk},
    {Synth::ControllerUID, Vst::IMidiMapping::iid, kResultOk},
    {Synth::ControllerUID, Vst::IComponent::iid, kNoInterface},
    {unknown, FUnknown::iid, kNoInterface},
  };
  for (const Case &c : cases) {
    // Starts as non-null so that the failing cases prove createInstance writes the null itself.
    // The pointer is not dereferenced before it is replaced.
    void *obj = reinterpret_cast<void *>(1);
    EXPECT_EQ(factory->createInstance(c.cid.toTUID(), c.iid.toTUID(), &obj), c.result);
    if (c.result == kResultOk) {
      ASSERT_NE(obj, nullptr);
      // The caller holds the only reference.
      auto object = static_cast<FUnknown *>(obj);
      // The count can be read only from a return value, so a reference is added and taken back: 1,
      // 2, 1. The release after that destroys the object.
      object->addRef();
      EXPECT_EQ(object->release(), 1u);
      object->release();
    } else {
      EXPECT_EQ(obj, nullptr);
    }
  }
}

TEST_F(FactoryTest, ProcessorNamesTheControllerClassOfTheFactory)
{
  Vst::IComponent *component = nullptr;
  ASSERT_EQ(factory->createInstance(Synth::ProcessorUID.toTUID(), Vst::IComponent::iid.toTUID(),
                                    reinterpret_cast<void **>(&component)),
            kResultOk);
  TUID controllerId;
  ASSERT_EQ(component->getControllerClassId(controllerId), kResultOk);
  PClassInfo info;
  ASSERT_EQ(factory->getClassInfo(1, &info), kResultOk);
  // A host takes the id from the component and asks the factory for that class. If the two
  // differed, it would find no controller for this processor.
  EXPECT_EQ(bytesOf(controllerId), bytesOf(info.cid));
  component->release();
}

TEST(CPluginFactoryRegistration, EachFormAnswersForTheOthers)
{
  // Registered like a real creation function but yields no object, which the last check of this
  // test relies on.
  FUnknownCreateFunc create = [](void *) -> FUnknown * { return nullptr; };
  auto factory = new CPluginFactory(PFactoryInfo("v", "", "", 0));

  const FUID cid(5, 6, 7, 8);
  // 0x00E9 lies outside ASCII and is the one character the narrow forms cannot hold.
  const char16 wideName[] = {'S', 'y', 0x00E9, 'n', 0};
  PClassInfoW wide(cid.toTUID(), 3, "Cat", wideName, 2, "Fx", nullptr, STR16("1.2"),
                   STR16("VST 3"));
  EXPECT_TRUE(factory->registerClass(&wide, create));
  PClassInfo plain(FUID(9, 9, 9, 9).toTUID(), 1, "Other", "Plain");
  EXPECT_TRUE(factory->registerClass(&plain, create));
  // The cast picks one of the registerClass overloads, which a bare nullptr could not do.
  EXPECT_FALSE(factory->registerClass(static_cast<const PClassInfo2 *>(nullptr), create));
  EXPECT_FALSE(factory->registerClass(&plain, nullptr));
  // Four attempts, two entries: the refused registrations left nothing behind.
  ASSERT_EQ(factory->countClasses(), 2);
  EXPECT_TRUE(factory->isClassRegistered(cid));
  EXPECT_FALSE(factory->isClassRegistered(FUID(1, 1, 1, 1)));

  PClassInfo2 narrow;
  ASSERT_EQ(factory->getClassInfo2(0, &narrow), kResultOk);
  // Narrowing puts a question mark in place of 0x00E9 and keeps the letters around it.
  EXPECT_STREQ(narrow.name, "Sy?n");
  EXPECT_EQ(narrow.cardinality, 3);
  EXPECT_EQ(narrow.classFlags, 2u);
  EXPECT_STREQ(narrow.version, "1.2");

  // Index 1 was registered in the oldest form, so this checks the way from narrow to wide.
  PClassInfoW widened;
  ASSERT_EQ(factory->getClassInfoUnicode(1, &widened), kResultOk);
  EXPECT_EQ(ascii(widened.name), "Plain");
  EXPECT_STREQ(widened.category, "Other");

  // A class whose creation fails gives no object.
  void *obj = reinterpret_cast<void *>(1);
  // The id is registered, so the failure comes from the creation function and not from the lookup.
  EXPECT_NE(factory->createInstance(cid.toTUID(), FUnknown::iid.toTUID(), &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
  factory->release();
}

} // namespace
