// Drawing cost of the editor, offscreen: a full redraw of the 790 x 700
// layout, and the redraw after a host automates one knob. The counter
// "frames" is the share of one 60 Hz frame (16.7 ms) each takes.
#include "plugfactory.hpp"
#include "vstgui/offscreen.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace Steinberg;

constexpr double frameSeconds = 1.0 / 60.0;

// The controller's own editor, opened offscreen with the default colours.
struct OpenEditor {
  OpenEditor()
  {
    // An empty style folder: no style file, the default palette.
    setenv("XDG_CONFIG_HOME", std::filesystem::temp_directory_path().c_str(), 1);
    controller->initialize(nullptr);
    view = owned(controller->createView(Vst::ViewType::kEditor));
    editor = dynamic_cast<Vst::Editor *>(view.get());
    editor->open(nullptr, VSTGUI::PlatformType::kOffscreen);
    screen = std::make_unique<VSTGUI::Offscreen>(editor->getFrame());
    screen->renderAll();
  }
  ~OpenEditor()
  {
    screen.reset();
    view = nullptr;
    controller->terminate();
  }

  IPtr<Synth::Controller> controller = owned(new Synth::Controller);
  IPtr<IPlugView> view;
  Vst::Editor *editor = nullptr;
  std::unique_ptr<VSTGUI::Offscreen> screen;
};

void reportFrames(benchmark::State &state)
{
  state.counters["frames"] =
    benchmark::Counter(double(state.iterations()) * frameSeconds,
                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FullRedraw(benchmark::State &state)
{
  OpenEditor open;
  for (auto _ : state) open.screen->renderAll();
  reportFrames(state);
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMicrosecond);

void BM_OneKnobAutomated(benchmark::State &state)
{
  OpenEditor open;
  double value = 0;
  for (auto _ : state) {
    value = value > 0.9 ? 0 : value + 0.01;
    open.controller->setParamNormalized(Synth::ParameterID::gain, value);
    open.screen->idle();
  }
  reportFrames(state);
}
BENCHMARK(BM_OneKnobAutomated)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
