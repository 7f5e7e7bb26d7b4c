// The stand-in tab roots: made by name, titled, and the personal tab's
// settings button.
#include <gtest/gtest.h>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/placeholders/placeholder_classes.h"
#include "app/placeholders/qv_more_view_controller.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_bar.h"
#include "ui/qv_navigation_bar_button.h"

namespace {

class QVTabPlaceholderTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerPlaceholderClasses();
  }
};

TEST_F(QVTabPlaceholderTest, EachTabRootIsMadeByNameWithItsTitle) {
  struct Case {
    const char* name;
    const char* title;
  };
  for (const Case& c : {Case{"QVMoreViewController", "个人"}}) {
    auto screen = pf::cast<QVTabPlaceholder>(QVControllerManager::shareManager()->controllerWithClassName(c.name));
    ASSERT_NE(screen, nullptr) << c.name;
    EXPECT_EQ(screen->className(), c.name);
    EXPECT_EQ(screen->title(), pf::String(c.title));
    screen->view();
    ASSERT_NE(screen->informationView(), nullptr);
    EXPECT_EQ(screen->informationView()->informationType(), QVInformationTypeEmpty);
    EXPECT_EQ(screen->informationView()->frame(), screen->view()->bounds());
  }
}

TEST_F(QVTabPlaceholderTest, SettingsButtonOpensTheSettingsScreenOnceItExists) {
  auto manager = QVControllerManager::shareManager();
  manager->loaddingRootControllerAtWindow(window());
  settle();
  auto nav = pf::cast<pf::ui::NavigationController>(manager->rootViewController()->viewControllers().at(3));
  manager->rootViewController()->setSelectedIndex(3);
  settle();
  auto more = pf::cast<QVMoreViewController>(nav->topViewController());
  ASSERT_NE(more, nullptr);
  auto item = more->navigationItem()->rightBarButtonItem();
  ASSERT_NE(item, nullptr);
  auto button = pf::cast<QVNavigationBarButton>(item->customView());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->style(), QVNavigationBarButtonStyleSettingWhite);

  // No settings screen yet: nothing happens.
  button->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  advance(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);

  // Once a class of that name exists, the button pushes it.
  class SettingsStandIn : public pf::ui::ViewController {
   public:
    std::string className() const override { return "QVSetViewController"; }
  };
  pf::ClassBuilder<SettingsStandIn, pf::ui::ViewController>("QVSetViewController").commit();
  button->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  advance(1);
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(nav->topViewController()->className(), "QVSetViewController");
}

}  // namespace
