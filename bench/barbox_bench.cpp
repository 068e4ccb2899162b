// Cost of one bar-graph key press over the 24 string frequencies: the
// operation, its 24 begin/set/perform/end groups to the host and the redraw,
// on the offscreen frame. Compare with a 60 Hz frame of 16 ms.
#include "barbox.hpp"
#include "editor.hpp"
#include "plugcontroller.hpp"
#include "scales.hpp"

#include "vstgui/offscreen.hpp"

#include <benchmark/benchmark.h>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace VSTGUI;

namespace {

using FrequencyBox = BarBox<SomeDSP::LogScale<double>>;

// Counts what a host would receive.
class CountingHandler : public IComponentHandler {
public:
  tresult PLUGIN_API beginEdit(ParamID) override { return ++calls, kResultOk; }
  tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return ++calls, kResultOk; }
  tresult PLUGIN_API endEdit(ParamID) override { return ++calls, kResultOk; }
  tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }
  tresult PLUGIN_API queryInterface(const TUID, void **obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
  int64_t calls = 0;
};

// The frequency box at its place and size in the editor.
class FrequencyEditor : public Editor {
public:
  using Editor::Editor;
  bool buildLayout() override
  {
    std::vector<ParamID> ids;
    std::vector<double> values, defaults;
    for (ParamID id = Synth::ParameterID::frequency0; id < Synth::ParameterID::combTime0; ++id) {
      ids.push_back(id);
      values.push_back(getController()->getParamNormalized(id));
      defaults.push_back(param->getDefaultNormalized(int32_t(id)));
    }
    box = new FrequencyBox(this, CRect(20, 200, 452, 380), ids, Synth::Scales::frequencyScale,
                           values, defaults, palette);
    box->name = "Frequency";
    getFrame()->addView(box);
    registerArrayControl(box);
    return true;
  }
  FrequencyBox *box = nullptr;
};

void keyPress(benchmark::State &state, char key)
{
  auto *controller = new Synth::PlugController<FrequencyEditor, Synth::GlobalParameter>;
  controller->initialize(nullptr);
  CountingHandler handler;
  controller->setComponentHandler(&handler);
  IPlugView *view = controller->createView(ViewType::kEditor);
  auto *editor = static_cast<FrequencyEditor *>(view);
  editor->open(nullptr, PlatformType::kOffscreen);
  Offscreen screen(editor->getFrame());
  screen.click(CPoint(30, 300));      // the box takes the keyboard focus
  screen.mouseMoved(CPoint(30, 300)); // the pointer stays over bar 0
  screen.renderAll();

  for (auto _ : state) {
    screen.keyDown(key);
    screen.idle();
  }
  state.counters["host calls per press"] = double(handler.calls) / double(state.iterations());

  view->release();
  controller->setComponentHandler(nullptr);
  controller->terminate();
  controller->release();
}

void BM_RandomizeAndRedraw(benchmark::State &state) { keyPress(state, 'r'); }
void BM_LowpassAndRedraw(benchmark::State &state) { keyPress(state, 'f'); }
void BM_SortAndRedraw(benchmark::State &state) { keyPress(state, 's'); }

} // namespace

BENCHMARK(BM_RandomizeAndRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LowpassAndRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortAndRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
