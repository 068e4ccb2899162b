// An editor that shows the two bar graphs, on the offscreen frame, with a
// recording component handler: the comb times (8 bars, 20 pixels each) at
// (100, 100, 260, 200) and the string frequencies (24 bars, 18 pixels each)
// at (100, 300, 532, 400). Edits the host saw are read back as groups.
#pragma once

#include "../editor/testhost.hpp"

#include "barbox.hpp"
#include "scales.hpp"
#include "vstgui/offscreen.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace kelmora_test {

using CombBox = BarBox<SomeDSP::LinearScale<double>>;
using FrequencyBox = BarBox<SomeDSP::LogScale<double>>;

class BarEditor : public Editor {
public:
  using Editor::Editor;
  bool buildLayout() override;

  CombBox *combs = nullptr;
  FrequencyBox *frequencies = nullptr;
};

using BarController = Synth::PlugController<BarEditor, Synth::GlobalParameter>;

// One begin, perform, end group of the host: parameter id and value.
struct Edit {
  int64_t id;
  double value;
  bool operator==(const Edit &o) const { return id == o.id && value == o.value; }
};
std::ostream &operator<<(std::ostream &s, const Edit &e);

class BarBoxTest : public ::testing::Test {
protected:
  BarBoxTest();
  ~BarBoxTest() override;

  // The host's calls as complete groups; a call outside a group fails the test.
  std::vector<Edit> edits() const;
  void clearCalls() { handler.calls.clear(); }

  // Frame coordinates of the comb box: the centre of bar i, and the height
  // that stands for value v.
  static double combX(size_t i) { return 100 + 20 * double(i) + 10; }
  static double combY(double v) { return 100 + 100 * (1 - v); }

  StyleFolder style;
  FakeComponentHandler handler;
  BarController *controller;
  IPlugView *view = nullptr;
  BarEditor *editor = nullptr;
  std::unique_ptr<Offscreen> screen;
};

} // namespace kelmora_test
