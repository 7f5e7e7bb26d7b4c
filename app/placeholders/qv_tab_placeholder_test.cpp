// The stand-in tab roots: made by name and titled.
#include <gtest/gtest.h>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/placeholders/placeholder_classes.h"
#include "app/placeholders/placeholders_test_support.h"
#include "platform/testing/ui_test.h"

namespace {

class QVTabPlaceholderTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerPlaceholderClasses();
    placeholders_test::registerPersonalStandIn();
  }
};

TEST_F(QVTabPlaceholderTest, EachTabRootIsMadeByNameWithItsTitle) {
  struct Case {
    const char* name;
    const char* title;
  };
  for (const Case& c : {Case{"QVMoreViewController", "个人"}}) {
    // The cast also checks the kind: a screen of another class under this name would give null and
    // stop the test.
    auto screen = pf::cast<QVTabPlaceholder>(QVControllerManager::shareManager()->controllerWithClassName(c.name));
    ASSERT_NE(screen, nullptr) << c.name;
    EXPECT_EQ(screen->className(), c.name);
    EXPECT_EQ(screen->title(), pf::String(c.title));
    // Called for its side effect: loading the view runs viewDidLoad(), which creates the
    // information view checked next.
    screen->view();
    ASSERT_NE(screen->informationView(), nullptr);
    EXPECT_EQ(screen->informationView()->informationType(), QVInformationTypeEmpty);
    EXPECT_EQ(screen->informationView()->frame(), screen->view()->bounds());
  }
}

}  // namespace
