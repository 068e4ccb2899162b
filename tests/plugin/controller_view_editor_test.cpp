// The controller's "editor" view in a build with the editor.
#include "plugfactory.hpp"

#include <gtest/gtest.h>

using namespace Steinberg;

namespace {

// The cast tells the real editor from some other view. The 790 by 700 size must be known before
// the view is attached to a window, and the view is released before the controller terminates.
TEST(ControllerWithEditor, CreateViewGivesTheEditor)
{
  IPtr<Synth::Controller> controller = owned(new Synth::Controller);
  ASSERT_EQ(controller->initialize(nullptr), kResultOk);
  IPlugView *view = controller->createView("editor");
  ASSERT_NE(view, nullptr);
  EXPECT_NE(dynamic_cast<Vst::Editor *>(view), nullptr);
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultTrue);
  EXPECT_EQ(size.getWidth(), 790);
  EXPECT_EQ(size.getHeight(), 700);
  view->release();
  controller->terminate();
}

} // namespace
