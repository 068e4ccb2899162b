// The bar-graph test editor and its host.
#include "barbox_fixture.hpp"

#include <ostream>

namespace kelmora_test {

// Sets up an editor with two bar graphs on an offscreen frame and reads back the calls its host
// recorded. The recording handler is connected before the editor opens, and each graph starts from
// the controller's values. Teardown runs from the screen back to the controller.
std::ostream &operator<<(std::ostream &s, const Edit &e)
{
  return s << "edit(" << e.id << ", " << e.value << ")";
}

bool BarEditor::buildLayout()
{
  // The pointer type passed as made selects the box class, so one lambda builds both graphs and
  // sets the editor's member.
  auto box = [&](const CRect &rect, ParamID first, size_t count, const auto &scale, auto *&made) {
    std::vector<ParamID> ids;
    std::vector<double> values, defaults;
    for (ParamID id = first; id < first + count; ++id) {
      ids.push_back(id);
      // Read from the controller, so a reopened editor shows stored values rather than defaults.
      values.push_back(getController()->getParamNormalized(id));
      defaults.push_back(param->getDefaultNormalized(int32_t(id)));
    }
    using Box = std::remove_pointer_t<std::remove_reference_t<decltype(made)>>;
    made = new Box(this, rect, ids, scale, values, defaults, palette);
    made->name = first == ParameterID::combTime0 ? "Comb Time" : "Frequency";
    getFrame()->addView(made);
    registerArrayControl(made);
  };
  box(CRect(100, 100, 260, 200), ParameterID::combTime0, 8, Synth::Scales::combTimeScale, combs);
  box(CRect(100, 300, 532, 400), ParameterID::frequency0, 24, Synth::Scales::frequencyScale,
      frequencies);
  return true;
}

BarBoxTest::BarBoxTest() : controller(new BarController)
{
  controller->initialize(nullptr);
  controller->setComponentHandler(&handler);
  view = controller->createView(ViewType::kEditor);
  editor = static_cast<BarEditor *>(view);
  EXPECT_TRUE(editor->open(nullptr, PlatformType::kOffscreen));
  screen = std::make_unique<Offscreen>(editor->getFrame());
}

BarBoxTest::~BarBoxTest()
{
  // The screen was built on the editor's frame, so it goes before the view.
  screen.reset();
  view->release();
  controller->setComponentHandler(nullptr);
  controller->terminate();
  controller->release();
}

std::vector<Edit> BarBoxTest::edits() const
{
  std::vector<Edit> groups;
  const auto &calls = handler.calls;
  for (size_t i = 0; i < calls.size(); i += 3) {
    // The bounds test must come first: with 4 calls, i = 3 would need calls[5], so the tail counts
    // as incomplete.
    const bool complete = i + 2 < calls.size() && calls[i].what == "begin" &&
                          calls[i + 1].what == "perform" && calls[i + 2].what == "end" &&
                          calls[i].a == calls[i + 1].a && calls[i].a == calls[i + 2].a;
    if (!complete) {
      ADD_FAILURE() << "call " << i << " (" << calls[i] << ") is not in a complete edit group";
      // Later steps of three could be misaligned, so reading stops and the groups found so far are
      // returned.
      break;
    }
    groups.push_back({calls[i].a, calls[i + 1].b});
  }
  return groups;
}

} // namespace kelmora_test
