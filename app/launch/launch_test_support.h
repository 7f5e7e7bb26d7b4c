// What the delegate's tests share: the fixture that launches the
// application with a QVAppDelegate against the test server, and stand-ins
// for the screens of other parts that the launch makes by class name.
#pragma once

#include <gtest/gtest.h>

#include "foundation/qv_version_manager.h"
#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/launch/qv_app_delegate.h"
#include "app/placeholders/placeholder_classes.h"
#include "app/placeholders/placeholders_test_support.h"
#include "app/screens/qv_base_view_controller.h"
#include "app/services/qv_stand_in.h"
#include "model/model_classes.h"
#include "platform/core/class_registry.h"
#include "platform/gfx/image.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view.h"
#include "service/qv_http_client.h"

namespace launch_test {

// The first-start guide, made by name; keeps the picture it is given.
class GuideView : public pf::ui::View {
 public:
  std::string className() const override { return "QVGuideView"; }
  // Filled through the registered property of this name: showGuide captures the window before
  // adding the guide, so the picture shows the first screen alone.
  pf::Ref<pf::gfx::Image> screenShot;
};

class DetailScreen : public pf::ui::ViewController {
 public:
  std::string className() const override { return "QVBookDetailViewController"; }
  pf::String productId;
  int32_t enterFromVCType = 0;
};

class ListScreen : public pf::ui::ViewController {
 public:
  std::string className() const override { return "QVStoreBookListViewController"; }
  pf::String columnCode;
  pf::String title;
};

class AnnounceScreen : public pf::ui::ViewController {
 public:
  std::string className() const override { return "QVPushAnnounceController"; }
  pf::String annouceBlockCode;
  pf::String annouceTitle;
  pf::String annouceTime;
};

inline void registerTestScreens() {
  pf::ClassBuilder<GuideView, pf::ui::View>("QVGuideView").field("screenShot", &GuideView::screenShot).commit();
  pf::ClassBuilder<DetailScreen, pf::ui::ViewController>("QVBookDetailViewController")
      .field("productId", &DetailScreen::productId)
      .field("enterFromVCType", &DetailScreen::enterFromVCType)
      .commit();
  pf::ClassBuilder<ListScreen, pf::ui::ViewController>("QVStoreBookListViewController")
      .field("columnCode", &ListScreen::columnCode)
      .commit();
  pf::ClassBuilder<AnnounceScreen, pf::ui::ViewController>("QVPushAnnounceController")
      .field("annouceBlockCode", &AnnounceScreen::annouceBlockCode)
      .field("annouceTitle", &AnnounceScreen::annouceTitle)
      .field("annouceTime", &AnnounceScreen::annouceTime)
      .commit();
}

// SetUp prepares only the configuration and the classes. A test calls launch() itself, and so can
// set defaults or server replies first.
class LaunchTest : public pf::testing::UiTest {
 protected:
  static constexpr const char* kChannel = "channel-7";

  void SetUp() override {
    UiTest::SetUp();
    // Written before the version dictionary is read below, so that the shared manager holds the
    // test server's address and the channel that the launch hands to analytics.
    bundlePlist(kVersionConfigFileName,
                pf::Value(pf::Dictionary{{IS_ONLINE_FLAG, "0"},
                                         {HTTP_TEST_URL, serverURL("/service")},
                                         {CHANNLE_ID, kChannel}}));
    QVVersionManager::defaultVersionManager()->setIVerDic(QVReadVersionConfig());
    QVHTTPClient::cleanUp();
    registerModelClasses();
    registerPlaceholderClasses();
    placeholders_test::registerShelfStandIn();
    placeholders_test::registerStoreStandIn();
    placeholders_test::registerPersonalStandIn();
    placeholders_test::registerReviewsStandIn();
    registerScreensClasses();
    registerTestScreens();
  }

  void TearDown() override {
    // A test that never launched has no application to terminate. The fixture's reference is
    // dropped before the base fixture is torn down, because the delegate's destructor still uses
    // the notification centre and its timer.
    if (delegate_) pf::Application::sharedApplication()->terminate();
    delegate_ = nullptr;
    UiTest::TearDown();
  }

  // A new application object launched with a new delegate, the launch's
  // requests answered.
  pf::Ref<QVAppDelegate> launch() {
    // A new application for every call, with the delegate set before launch() because the launch
    // callbacks go to it.
    pf::Application::resetSharedApplication();
    delegate_ = pf::make<QVAppDelegate>();
    auto application = pf::Application::sharedApplication();
    application->setDelegate(delegate_);
    // EXPECT, since gtest's ASSERT macros need a function returning void; after a failed launch
    // the delegate is still returned.
    EXPECT_TRUE(application->launch());
    settle();
    return delegate_;
  }

  // The launch installs this controller, so tab() and unreadDot(), which use it unchecked, belong
  // after launch().
  pf::Ref<QVMainTabBarController> root() const {
    return QVControllerManager::shareManager()->rootViewController();
  }
  // Null when the controller at that index is not a navigation controller.
  pf::Ref<pf::ui::NavigationController> tab(size_t index) const {
    return std::dynamic_pointer_cast<pf::ui::NavigationController>(root()->viewControllers().at(index));
  }
  bool unreadDot() const {
    return root()->tabBar()->buttons().at(QVAppDelegate::kPersonalTabIndex)->superscripte()->iSuperscriptValue() > 0;
  }
  // Builds the envelope that replyCode reads: reply(0) gives a status with code 0 and no "data"
  // key, so the favourites set stays as it was. Keys read beside "status", such as "umengStart",
  // must be added by the caller.
  static pf::Dictionary reply(int code, const pf::Value& data = pf::Value()) {
    pf::Dictionary envelope{{"status", pf::Dictionary{{"code", code}, {"message", ""}}}};
    if (!data.isNil()) envelope.set("data", data);
    return envelope;
  }

  pf::Ref<QVAppDelegate> delegate_;
};

}  // namespace launch_test
