// What the frame's tests share: the UI world with the frame's and the tab
// placeholders' classes registered, the root installed in the key window on
// demand, and small screens to push.
#pragma once

#include <string>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/frame/qv_navigation_view_controller.h"
#include "app/placeholders/placeholder_classes.h"
#include "app/placeholders/placeholders_test_support.h"
#include "platform/core/class_registry.h"
#include "platform/gfx/color.h"
#include "platform/testing/ui_test.h"

namespace frame_test {

// A plain screen painted in one colour, optionally hiding the tab bar.
class ColourScreen : public pf::ui::ViewController {
 public:
  std::string className() const override { return "ColourScreen"; }
  static pf::Ref<ColourScreen> make(uint32_t rgb, bool hidesBar = false) {
    auto screen = pf::make<ColourScreen>();
    screen->rgb_ = rgb;
    screen->setHidesBottomBarWhenPushed(hidesBar);
    return screen;
  }
  void viewDidLoad() override {
    view()->setBackgroundColor(pf::gfx::Color::colorWithHex(rgb_));
  }

 private:
  uint32_t rgb_ = 0xffffff;
};

class FrameTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerPlaceholderClasses();
    placeholders_test::registerShelfStandIn();
    placeholders_test::registerStoreStandIn();
    placeholders_test::registerPersonalStandIn();
    placeholders_test::registerReviewsStandIn();
  }

  pf::Ref<QVControllerManager> manager() const { return QVControllerManager::shareManager(); }

  // The root in the key window, settled.
  pf::Ref<QVMainTabBarController> installRoot() {
    manager()->loaddingRootControllerAtWindow(window());
    settle();
    return manager()->rootViewController();
  }
  pf::Ref<QVNavigationViewController> tab(size_t index) {
    return pf::cast<QVNavigationViewController>(manager()->rootViewController()->viewControllers().at(index));
  }
  // The centre of a view in window coordinates.
  pf::Point centreOf(const pf::ui::View& view) const {
    const pf::Rect f = view.superview()->convertRect_toView(view.frame(), nullptr);
    return pf::Point{f.minX() + f.width() / 2, f.minY() + f.height() / 2};
  }
};

}  // namespace frame_test
