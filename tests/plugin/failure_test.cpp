// No exception crosses the plug-in's interface. Each entry point a host calls
// runs again and again with one allocation failing: its first, then its
// second, and so on until a run needs fewer. Every run answers with the
// interface's error code (or its empty answer), never an exception, and
// leaves an object that can still be released (AddressSanitizer checks the
// memory, LeakSanitizer that nothing half made stays behind).
#include "../editor/x11host.hpp"
#include "fuids.hpp"
#include "processortest.hpp"
#include "moduleentry.hpp"
#include "parameter.hpp"
#include "parameterid.hpp"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <string>

// ---- Allocations that fail on request -----------------------------------------

// The replacements below pair operator new with free, which GCC takes for a
// mismatch wherever it inlines them.
#if defined(__GNUC__) && !defined(__clang__)
  #pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
// 0: every allocation succeeds; n > 0: the n-th allocation from now fails.
std::atomic<long> allocationsToFailure{0};
// Set when the countdown reaches its allocation. If it is still false after a call, the call
// needed fewer than n allocations and the series for that entry point ends.
std::atomic<bool> failureHappened{false};

// Counts down and reports the one allocation that must fail. From 2, the first call gets 2 back
// from fetch_sub and succeeds, the second gets 1 and fails, leaving 0, so later allocations
// succeed again. Should two threads pass the first check together, the counter may drop below
// zero, which that check also takes as switched off.
bool thisAllocationFails()
{
  if (allocationsToFailure.load(std::memory_order_relaxed) <= 0) return false;
  if (allocationsToFailure.fetch_sub(1, std::memory_order_relaxed) != 1) return false;
  failureHappened = true;
  return true;
}

// Common path of the replaced allocation functions. posix_memalign calls none of them, so there is
// no recursion, and its memory can go back through free. It demands an alignment of at least a
// pointer's size, and a size of 0 is raised to 1 because operator new must not return null for it.
void *allocate(size_t size, size_t alignment)
{
  if (thisAllocationFails()) return nullptr;
  void *memory = nullptr;
  if (posix_memalign(&memory, std::max(alignment, sizeof(void *)), size ? size : 1) != 0)
    return nullptr;
  return memory;
}
} // namespace

// The engine's own memory comes from aligned_alloc, everything else through
// operator new.
extern "C" void *aligned_alloc(size_t alignment, size_t size) { return allocate(size, alignment); }

void *operator new(size_t size)
{
  if (void *p = allocate(size, alignof(std::max_align_t))) return p;
  throw std::bad_alloc();
}
// Goes through the scalar form, so that an array counts as a single step of the countdown.
void *operator new[](size_t size) { return operator new(size); }
void *operator new(size_t size, std::align_val_t alignment)
{
  if (void *p = allocate(size, size_t(alignment))) return p;
  throw std::bad_alloc();
}
void *operator new[](size_t size, std::align_val_t alignment)
{
  return operator new(size, alignment);
}
// The nothrow forms report the failure as null, so callers of both kinds are put to the test.
void *operator new(size_t size, const std::nothrow_t &) noexcept
{
  return allocate(size, alignof(std::max_align_t));
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
  return allocate(size, alignof(std::max_align_t));
}
// free needs neither size nor alignment, so the sized and aligned forms below ignore these
// arguments.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }

extern "C" Steinberg::IPluginFactory *PLUGIN_API GetPluginFactory();

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
namespace PID = Steinberg::Synth::ParameterID;

// What a host holds of one instance, made as far as an entry point needs.
struct Instance {
  // Declared first and so destroyed last: the component and the controller receive its address and
  // are released before it.
  HostApplication hostContext;
  IPtr<IPluginFactory> factory;
  IPtr<IComponent> component;
  IPtr<IAudioProcessor> processor;
  IPtr<IEditController> controller;
  IPtr<IPlugView> view;
  // The destructor calls terminate only where these are set. For the two initialize entries, their
  // `after` sets the flag from the result of the call under test.
  bool componentInitialized = false;
  bool controllerInitialized = false;
  IPtr<IConnectionPoint> componentPoint, controllerPoint;
  // What the host passes, made before the call.
  TestHost::StreamOf state{TestHost::defaultState()};
  MemoryStream saved;
  TestHost::Block block{64};
  // Differs from the 48000 of prepareComponent, so that the call under test has to prepare for a
  // new rate.
  ProcessSetup setup = setupAt(96000.0);
  TChar text[2] = {'8', 0};

  // createInstance hands over one reference, which owned adopts without adding another. A refusal
  // becomes a null pointer, which found later reports as kOutOfMemory.
  template<typename I> IPtr<I> create(const FUID &cid)
  {
    void *object = nullptr;
    if (factory->createInstance(cid, I::iid, &object) != kResultOk) return nullptr;
    return owned(static_cast<I *>(object));
  }

  void makeFactory() { factory = owned(GetPluginFactory()); }
  void makeComponent()
  {
    makeFactory();
    component = create<IComponent>(Synth::ProcessorUID);
    // A second interface of the same object, with a reference of its own.
    processor = FUnknownPtr<IAudioProcessor>(component);
  }
  void initializeComponent()
  {
    makeComponent();
    ASSERT_EQ(kResultOk, component->initialize(&hostContext));
    componentInitialized = true;
  }
  void prepareComponent()
  {
    initializeComponent();
    // Hides the member of the same name, which is kept for the call under test.
    auto setup = setupAt(48000.0);
    ASSERT_EQ(kResultOk, processor->setupProcessing(setup));
  }
  void makeController()
  {
    makeFactory();
    controller = create<IEditController>(Synth::ControllerUID);
  }
  void initializeController()
  {
    makeController();
    ASSERT_EQ(kResultOk, controller->initialize(&hostContext));
    controllerInitialized = true;
  }
  // Both, connected, with an editor view.
  void makeBoth()
  {
    // Both helpers call makeFactory. The second fetch meets a factory that is still referenced, so
    // both objects come from the same one.
    initializeComponent();
    initializeController();
    componentPoint = FUnknownPtr<IConnectionPoint>(component);
    controllerPoint = FUnknownPtr<IConnectionPoint>(controller);
    componentPoint->connect(controllerPoint);
    controllerPoint->connect(componentPoint);
    view = owned(controller->createView(ViewType::kEditor));
    ASSERT_TRUE(view);
  }

  // Undoes makeBoth backwards: the view goes first, then the connection, then the initialization,
  // and the members release their references afterwards. The checks are needed because an entry
  // point may have prepared only part of this, or its call may have failed to make an object.
  ~Instance()
  {
    if (view) view->removed();
    view = nullptr;
    if (componentPoint) {
      componentPoint->disconnect(controllerPoint);
      controllerPoint->disconnect(componentPoint);
    }
    if (controllerInitialized) controller->terminate();
    if (componentInitialized) component->terminate();
  }
};

// One entry point: what it needs made first, the call, and what it may
// answer (kResultOk, or the failure codes listed); `after` checks the
// instance once allocations succeed again.
struct EntryPoint {
  const char *name;
  std::function<void(Instance &)> setUp;
  std::function<tresult(Instance &)> call;
  // Codes accepted besides kResultOk. Success stays acceptable after a failed allocation, since
  // the call may have managed without that memory.
  std::set<tresult> failures;
  std::function<void(Instance &, tresult)> after = [](Instance &, tresult) {};
  // The test skips such an entry when there is no window, and otherwise supplies its call.
  bool needsDisplay = false;
};

// Gives calls that return an object a result code, so that one loop can judge them together with
// the rest.
tresult found(bool made) { return made ? kResultOk : kOutOfMemory; }

const std::set<tresult> outOfMemory{kOutOfMemory};

// The table the test walks through. Whatever setUp does runs before the countdown starts, so the
// failing allocations fall into the call alone; inputs a call needs therefore belong in setUp or
// in Instance.
std::vector<EntryPoint> entryPoints()
{
  return {
    {"GetPluginFactory", [](Instance &) {},
     [](Instance &i) {
       i.factory = owned(GetPluginFactory());
       return found(bool(i.factory));
     },
     outOfMemory},
    {"factory creates the processor (the engine included)", [](Instance &i) { i.makeFactory(); },
     [](Instance &i) {
       i.component = i.create<IComponent>(Synth::ProcessorUID);
       return found(bool(i.component));
     },
     outOfMemory},
    {"factory creates the controller", [](Instance &i) { i.makeFactory(); },
     [](Instance &i) {
       i.controller = i.create<IEditController>(Synth::ControllerUID);
       return found(bool(i.controller));
     },
     outOfMemory},
    {"component initialize", [](Instance &i) { i.makeComponent(); },
     [](Instance &i) { return i.component->initialize(&i.hostContext); }, outOfMemory,
     [](Instance &i, tresult result) {
       // After a failed initialize the destructor must not call terminate.
       i.componentInitialized = result == kResultOk;
       if (result != kResultOk) {
         EXPECT_EQ(0, i.component->getBusCount(kAudio, kOutput)) << "nothing half made";
       }
     }},
    {"processor setupProcessing at a higher rate", [](Instance &i) { i.prepareComponent(); },
     [](Instance &i) { return i.processor->setupProcessing(i.setup); }, outOfMemory,
     [](Instance &i, tresult result) {
       // Blocks after a failed preparation are silent, and say why.
       const tresult processed = i.processor->process(i.block.prepare(64));
       EXPECT_EQ(result == kResultOk ? kResultOk : kNotInitialized, processed);
       if (result != kResultOk) {
         // Block::prepare filled the buffer with -7, so a zero proves that silence was written and
         // the block not merely left alone.
         EXPECT_EQ(0.0f, i.block.left[0]);
       }
     }},
    {"component setActive", [](Instance &i) { i.prepareComponent(); },
     [](Instance &i) { return i.component->setActive(true); }, outOfMemory},
    {"component setState", [](Instance &i) { i.prepareComponent(); },
     [](Instance &i) { return i.component->setState(&i.state); }, outOfMemory},
    {"component getState", [](Instance &i) { i.prepareComponent(); },
     [](Instance &i) { return i.component->getState(&i.saved); }, outOfMemory},
    {"processor process",
     [](Instance &i) {
       // A note and a parameter change in the same block make process read both of its inputs.
       i.prepareComponent();
       i.block.events.noteOn(0, -1, 60, 1.0f);
       i.block.changes.add(PID::nUnison, {1.0});
     },
     [](Instance &i) { return i.processor->process(i.block.prepare(64)); }, outOfMemory},
    {"controller initialize", [](Instance &i) { i.makeController(); },
     [](Instance &i) { return i.controller->initialize(&i.hostContext); }, outOfMemory,
     [](Instance &i, tresult result) {
       i.controllerInitialized = result == kResultOk;
       if (result != kResultOk) {
         EXPECT_EQ(0, i.controller->getParameterCount()) << "nothing half made";
       }
     }},
    {"controller setComponentState", [](Instance &i) { i.makeBoth(); },
     [](Instance &i) { return i.controller->setComponentState(&i.state); }, outOfMemory},
    {"controller setParamNormalized (an editor open, the processor connected)",
     [](Instance &i) { i.makeBoth(); },
     [](Instance &i) { return i.controller->setParamNormalized(PID::gain, 0.25); }, outOfMemory},
    {"controller getParamValueByString", [](Instance &i) { i.initializeController(); },
     [](Instance &i) {
       ParamValue value = 0.0;
       return i.controller->getParamValueByString(PID::nVoice, i.text, value);
     },
     outOfMemory},
    {"controller createView (the style file read)", [](Instance &i) { i.initializeController(); },
     [](Instance &i) {
       // Kept in the instance, whose destructor calls removed on the view and releases it.
       i.view = owned(i.controller->createView(ViewType::kEditor));
       return found(bool(i.view));
     },
     outOfMemory},
    {"view attached to an X11 window (the layout built)",
     [](Instance &i) { i.makeBoth(); },
     nullptr,
     {kOutOfMemory, kResultFalse},
     [](Instance &, tresult) {},
     true},
  };
}

// The n of the next run: every one at first, then a spread, so that an entry
// point making thousands of allocations stays quick.
long nextFailure(long n) { return n < 400 ? n + 1 : n + n / 8; }

TEST(NoExceptionCrossesTheInterface, WhenAnAllocationFails)
{
  kelmora_test::StyleFolder style(R"({"highlightMain": "#ff0000"})");
  // Declared before the window, so that the window is destroyed while its display still runs.
  std::unique_ptr<kelmora_test::Xvfb> xvfb;
  std::unique_ptr<kelmora_test::HostWindow> window;
  if (kelmora_test::onPath("Xvfb")) {
    xvfb = std::make_unique<kelmora_test::Xvfb>();
    // X11 clients that open the default display look it up in this variable.
    setenv("DISPLAY", xvfb->display.c_str(), 1);
    window = std::make_unique<kelmora_test::HostWindow>(xvfb->display);
  }

  // A copy, because the X11 entry gets its call assigned below.
  for (EntryPoint entry : entryPoints()) {
    SCOPED_TRACE(entry.name);
    if (entry.needsDisplay) {
      if (!window || !window->ok()) {
        std::printf("Skipped, no Xvfb: %s\n", entry.name);
        continue;
      }
      entry.call = [&](Instance &i) {
        i.view->setFrame(window.get());
        return i.view->attached(reinterpret_cast<void *>(uintptr_t(window->window)),
                                kPlatformTypeX11EmbedWindowID);
      };
    }

    // A call with three allocations takes four runs: n = 1, 2 and 3 fail one apiece, and n = 4
    // ends with no failure.
    int runs = 0;
    // Beyond 400 the steps grow by an eighth: 400, 450, 506, 569. Failures between these are not
    // tried.
    for (long n = 1;; n = nextFailure(n)) {
      // A new instance for each run, so that damage from one failure cannot affect the next.
      auto instance = std::make_unique<Instance>();
      entry.setUp(*instance);
      // An ASSERT inside setUp leaves only the helper it stands in, so the test has to ask here
      // whether to go on.
      if (::testing::Test::HasFatalFailure()) return;

      failureHappened = false;
      allocationsToFailure = n;
      // What `after` receives if the call throws; it is in none of the lists of accepted codes.
      tresult result = kInternalError;
      bool threw = false;
      try {
        result = entry.call(*instance);
      } catch (...) {
        threw = true;
      }
      // Switched off before anything else, since `after` and the assertions allocate too. When the
      // call needed fewer than n, the countdown is still running here and would strike the test's
      // own code.
      allocationsToFailure = 0;
      ++runs;
      entry.after(*instance, result);
      const bool done = !failureHappened;
      // Destroyed before the checks, so that cleaning up after a failure is part of the run and
      // the window is examined with the view gone.
      instance.reset();

      ASSERT_FALSE(threw) << "allocation " << n << ": an exception crossed the interface";
      if (window) {
        // The view left nothing registered in the host's run loop.
        ASSERT_TRUE(window->handlers.empty() && window->timers.empty()) << "allocation " << n;
      }
      if (done) {
        EXPECT_EQ(kResultOk, result) << "without a failure";
        break;
      }
      EXPECT_TRUE(result == kResultOk || entry.failures.count(result))
        << "allocation " << n << ": " << result;
    }
    std::printf("%5d runs: %s\n", runs, entry.name);
    std::fflush(stdout);
  }
}

} // namespace
