/*
 * Puts state that outlives a single test, such as the main loop, the windows and the named images,
 * back to a known start around each test; a subclass that overrides SetUp or TearDown has to call
 * these.
 */
#include "platform/testing/ui_test_base.h"

#include "platform/gfx/image.h"
#include "platform/gfx/text_layout.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/application.h"
#include "platform/system/screen.h"
#include "platform/ui/render.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace pf::testing {

void UiTestBase::SetUp() {
  MainLoop::main().useVirtualClock();
  Screen::setMainScreen(Size{320, 568}, 2);
  Application::resetSharedApplication();
  gfx::TextLayout::setUsesFixedMetrics(true);
  gfx::Image::clearNamedImageCache();
  ui::registerUiClasses();
  ui::resetWindows();
  ui::resetUpdatePass();
}

void UiTestBase::TearDown() {
  ui::resetWindows();
  ui::resetUpdatePass();
  MainLoop::main().useVirtualClock();  // drops what the test left pending
  Application::resetSharedApplication();
}

void UiTestBase::advance(double seconds) { MainLoop::main().advance(seconds); }

// A loop that never settles is reported, but the test goes on.
void UiTestBase::settle() { EXPECT_TRUE(MainLoop::main().settle()) << "the main loop did not settle"; }

}  // namespace pf::testing
