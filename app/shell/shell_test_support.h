// What the shell's screen tests share: the application's root in the key
// window (text set with the installed fonts, so pictures show real text),
// the version configuration pointed at the local test server, and
// small helpers to reach rows and buttons through real taps.
#pragma once

#include <string>

#include "foundation/qv_version_manager.h"
#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/placeholders/placeholder_classes.h"
#include "app/placeholders/placeholders_test_support.h"
#include "app/shell/qv_person_help_view_controller.h"
#include "app/shell/shell_classes.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "service/qv_http_client.h"

namespace shell_test {

class ShellTest : public pf::testing::UiPangoTest {
 protected:
  void SetUp() override {
    UiPangoTest::SetUp();
    registerPlaceholderClasses();
    placeholders_test::registerShelfStandIn();
    placeholders_test::registerStoreStandIn();
    placeholders_test::registerReviewsStandIn();
    registerShellClasses();
    registerModelClasses();
    configure(pf::Dictionary{{IS_ONLINE_FLAG, "0"},
                             {HTTP_TEST_URL, serverURL("/service")},
                             {CLIENT_VERSION_NO, "4.0.0"},
                             {CHANNLE_ID, "1000"},
                             {HTTP_HELP_HOST, serverURL("")}});
  }

  // Replaces the version configuration; the next request client reads it.
  void configure(const pf::Dictionary& config) {
    QVVersionManager::defaultVersionManager()->setIVerDic(pf::Value(config));
    QVHTTPClient::cleanUp();
  }

  // The root in the key window (installed by the first call), showing the
  // personal tab.
  pf::Ref<QVMainTabBarController> installRoot() {
    auto manager = QVControllerManager::shareManager();
    if (!installed_) {
      // After SetUp, so that a test that registered the personal tab's own
      // root keeps it.
      placeholders_test::registerPersonalStandIn();
      manager->loaddingRootControllerAtWindow(window());
      settle();
      manager->rootViewController()->setSelectedIndex(3);
      advance(1);
      installed_ = true;
    }
    return manager->rootViewController();
  }
  // The personal tab's navigation controller.
  pf::Ref<pf::ui::NavigationController> personalTab() {
    return pf::cast<pf::ui::NavigationController>(installRoot()->viewControllers().at(3));
  }
  // Pushes the screen of `className` on the personal tab and lets it appear
  // for `seconds` of the clock.
  template <class T>
  pf::Ref<T> pushScreen(const std::string& className, const pf::Dictionary& parameters = {},
                        double seconds = 1) {
    auto screen = pf::cast<T>(QVControllerManager::shareManager()->controllerWithClassName_parameter(
        className, pf::Value(parameters)));
    if (!screen) return nullptr;
    personalTab()->pushViewController_animated(screen, false);
    advance(seconds);
    return screen;
  }

  // A delay that holds a reply until the test lets it go with
  // server().releaseDelays(): longer than any wait of a busy machine.
  static constexpr double kHeldReplySeconds = 30;
  // A JSON reply that leaves the server `delay` real seconds late.
  static pf::testing::Reply lateJSON(std::string_view json, double delay) {
    pf::testing::Reply reply;
    reply.contentType = "application/json";
    reply.body = pf::Data::fromString(json);
    reply.delaySeconds = delay;
    return reply;
  }

  pf::Point centreInWindow(const pf::ui::View& view, const pf::Rect& rect) const {
    const pf::Rect r = view.convertRect_toView(rect, nullptr);
    return pf::Point{r.minX() + r.width() / 2, r.minY() + r.height() / 2};
  }
  void tapView(const pf::ui::View& view) { tap(centreInWindow(view, view.bounds())); }
  // Scrolls the row into view and taps it.
  void tapRow(pf::ui::TableView& table, int64_t section, int64_t row) {
    const auto path = pf::ui::IndexPath::forRow_inSection(row, section);
    table.scrollToRowAtIndexPath_atScrollPosition_animated(path, pf::ui::TableViewScrollPosition::None, false);
    table.layoutIfNeeded();
    tap(centreInWindow(table, table.rectForRowAtIndexPath(path)));
    advance(1);
  }

 private:
  bool installed_ = false;
};

}  // namespace shell_test
