// The application in a real window on an X display (ctest runs this binary
// under xvfb-run): a click on the tab bar travels the path a person's mouse
// does, and the window then shows what the off-screen picture shows. The
// pictures are written for a person to look at.
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "quorvina/quorvina_app.h"
#include "platform/gfx/text_layout.h"
#include "platform/shell/sdl_window.h"
#include "platform/shell/shell.h"
#include "platform/system/bundle.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/animation.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"

namespace {

using pf::shell::SdlWindow;

class QuorvinaWindowTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    resetViews();
    pf::Application::resetSharedApplication();
    pf::gfx::TextLayout::setUsesFixedMetrics(false);
    pf::Bundle::setMainBundlePath(QV_QUORVINA_RESOURCES);
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_RENDER_DRIVER", "software", 1);
  }
  void TearDown() override {
    window_.reset();
    if (delegate_) pf::Application::sharedApplication()->terminate();
    delegate_ = nullptr;
    pf::gfx::TextLayout::setUsesFixedMetrics(true);
    resetViews();
    PlatformTest::TearDown();
  }
  static void resetViews() {
    pf::ui::resetWindows();
    pf::ui::resetUpdatePass();
    pf::ui::resetAnimations();
    pf::ui::ModalPrompt::reset();
  }

  void turns(int n) {
    for (int i = 0; i < n; ++i) {
      advance(1.0 / 60);
      window_->runOnce(0.001);
    }
  }

  void click(double x, double y) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = static_cast<int>(x * 2);
      e.button.y = static_cast<int>(y * 2);
      const uint64_t handled = window_->handledEvents();
      SdlWindow::pushEvent(e);
      for (int i = 0; i < 200 && window_->handledEvents() == handled; ++i) turns(1);
      ASSERT_GT(window_->handledEvents(), handled);
      advance(0.05);
    }
  }

  std::unique_ptr<SdlWindow> window_;
  pf::Ref<QVAppDelegate> delegate_;
  std::istringstream in_;
  std::ostringstream out_;
};

TEST_F(QuorvinaWindowTest, TheTabBarAnswersAClickAndTheWindowShowsTheScreen) {
  pf::shell::Options options;
  std::ostringstream err;
  QuorvinaOptions app;
  app.server = serverURL("/service");
  pf::shell::launch(options, [&](const std::vector<std::string>&) -> pf::Ref<pf::ApplicationDelegate> {
    delegate_ = makeQuorvinaDelegate(app, err);
    return delegate_;
  });
  ASSERT_TRUE(delegate_) << err.str();
  std::string error;
  window_ = SdlWindow::open(options, "quorvina test", in_, out_, &error);
  ASSERT_TRUE(window_) << error;
  turns(30);
  // The guide of a first launch is another part's; out of the way if it is there.
  for (const auto& view : delegate_->window()->subviews()) {
    if (view->className() == QVAppDelegate::kGuideClassName) view->removeFromSuperview();
  }

  auto root = QVControllerManager::shareManager()->rootViewController();
  ASSERT_TRUE(root);
  click(120, 545);  // the store's tab button
  EXPECT_EQ(root->selectedIndex(), 1u);
  turns(60);

  auto shown = window_->readPixels();
  ASSERT_TRUE(shown);
  auto offscreen = pf::ui::snapshot(*delegate_->window());
  ASSERT_TRUE(offscreen);
  const std::string folder = pf::testing::snapshotFolder();
  std::filesystem::create_directories(folder);
  shown->writePNGToFile(folder + "/store-window.png");
  offscreen->writePNGToFile(folder + "/store-snapshot.png");
  EXPECT_TRUE(pf::testing::matchesGolden(shown, folder + "/store-snapshot.png"));
}

}  // namespace
