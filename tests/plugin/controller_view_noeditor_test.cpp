// The controller in a build without the editor refuses views, so that a host
// opens no window and still plays the instrument.
#include "plugfactory.hpp"

#include <gtest/gtest.h>

using namespace Steinberg;

namespace {

TEST(ControllerWithoutEditor, CreateViewGivesNoView)
{
  IPtr<Synth::Controller> controller = owned(new Synth::Controller);
  ASSERT_EQ(controller->initialize(nullptr), kResultOk);
  EXPECT_EQ(controller->createView("editor"), nullptr);
  controller->terminate();
}

} // namespace
