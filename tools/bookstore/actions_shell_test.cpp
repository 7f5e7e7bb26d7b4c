// The application's own requests at launch and in its life against the
// bookstore: favourites at login (asked once with the personal tab's
// figures), the version check, the unread counts and the upload of the
// usage log.
#include <gtest/gtest.h>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/launch/launch_test_support.h"
#include "app/screens/qv_h5_login_view_controller.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_global.h"
#include "personal/personal_classes.h"
#include "personal/qv_more_view_controller.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/web/web_view.h"
#include "service/qv_command.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

class ShellTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerModelClasses();
    registerPlaceholderClasses();
    placeholders_test::registerShelfStandIn();
    placeholders_test::registerStoreStandIn();
    placeholders_test::registerReviewsStandIn();
    registerScreensClasses();
    launch_test::registerTestScreens();
  }
  void TearDown() override {
    if (delegate_) pf::Application::sharedApplication()->terminate();
    delegate_ = nullptr;
    BookstoreTest::TearDown();
  }
  // The application launched with its delegate, the launch's requests answered.
  void launch() {
    pf::Application::resetSharedApplication();
    delegate_ = pf::make<QVAppDelegate>();
    auto application = pf::Application::sharedApplication();
    application->setDelegate(delegate_);
    ASSERT_TRUE(application->launch());
    settle();
  }
  bool unreadDot() const {
    auto root = QVControllerManager::shareManager()->rootViewController();
    return root->tabBar()->buttons().at(QVAppDelegate::kPersonalTabIndex)->superscripte()->iSuperscriptValue() > 0;
  }
  // The envelope codes the store gave `action`, in order.
  std::vector<int> codesOf(const std::string& action) {
    std::vector<int> codes;
    for (const auto& entry : store().requestsWithAction(action)) codes.push_back(entry.code);
    return codes;
  }

  pf::Ref<QVAppDelegate> delegate_;
};

TEST_F(ShellTest, TheFavouritesOfTheAccountArriveAtLogin) {
  launch();
  EXPECT_FALSE(delegate_->iCollectionData() && delegate_->iCollectionData()->count() > 0);
  const auto account = store().createAccount("fan@example.com", kPassword, "书迷");
  ASSERT_TRUE(account);
  store().database().addFavourite(account->id, 10004);
  store().database().addFavourite(account->id, 10002);
  loginAs("fan@example.com");
  pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);
  ASSERT_TRUE(runUntil([&] { return delegate_->iCollectionData() && delegate_->iCollectionData()->count() == 2; }))
      << failureContext();
  EXPECT_EQ(delegate_->iCollectionData()->get("10004").description(), "10004");
  EXPECT_EQ(delegate_->iCollectionData()->get("10002").description(), "10002");
  EXPECT_EQ(codesOf("getPersonalInfo").back(), kOk);
}

// A login from the personal tab sets three owners asking for the account's
// figures: the favourites set and the tab, both hearing the login, and the
// tab again as the login page goes. One request answers all three.
TEST_F(ShellTest, ALoginFromThePersonalTabAsksForTheAccountsFiguresOnce) {
  registerPersonalClasses();
  launch();
  const auto account = store().createAccount("once@example.com", kPassword, "一次");
  ASSERT_TRUE(account);
  store().database().addFavourite(account->id, 10004);
  auto root = QVControllerManager::shareManager()->rootViewController();
  root->setSelectedIndex(QVAppDelegate::kPersonalTabIndex);
  advance(1);
  settle();
  auto tabs = pf::cast<pf::ui::NavigationController>(root->viewControllers().at(QVAppDelegate::kPersonalTabIndex));
  ASSERT_TRUE(tabs);
  auto tab = pf::cast<QVMoreViewController>(tabs->viewControllers().front());
  ASSERT_TRUE(tab);
  tab->login(tab->iLoginButton().get());
  advance(1);
  auto page = pf::cast<QVH5LoginViewController>(topController());
  ASSERT_TRUE(page) << "the login page";
  const size_t before = store().requestsWithAction("getPersonalInfo").size();

  // Logged in on the page as a reader does it: the page announces the login
  // and goes.
  ASSERT_TRUE(runUntil([&] { return !page->iWebView()->isLoading() && !page->isLoadding(); })) << failureContext();
  const auto fields = page->iWebView()->formFields();
  ASSERT_EQ(fields.size(), 2u) << "user name and password";
  // The application's own window holds the page: the fields are focused
  // directly rather than by a tap on the test's window.
  fields[0]->becomeFirstResponder();
  typeText(pf::String("once@example.com"));
  fields[1]->becomeFirstResponder();
  typeText(pf::String(kPassword));
  page->iWebView()->stringByEvaluatingJavaScriptFromString("document.querySelector('button.go').click()");
  ASSERT_TRUE(runUntil([] { return QVGlobal::isLogin(); })) << failureContext();
  ASSERT_TRUE(runUntil([&] { return delegate_->iCollectionData() && delegate_->iCollectionData()->count() == 1; }))
      << failureContext();
  advance(1);
  settle();
  EXPECT_FALSE(pf::cast<QVH5LoginViewController>(topController())) << "the page went";
  EXPECT_EQ(tab->iCollectionLabel()->text(), pf::String("1")) << "the tab has the figures too";
  EXPECT_EQ(store().requestsWithAction("getPersonalInfo").size() - before, 1u);

  // Shown again later, the tab asks anew: its figures may have changed.
  root->setSelectedIndex(0);
  advance(1);
  root->setSelectedIndex(QVAppDelegate::kPersonalTabIndex);
  advance(1);
  settle();
  EXPECT_EQ(store().requestsWithAction("getPersonalInfo").size() - before, 2u);
}

TEST_F(ShellTest, TheVersionCheckOffersTheStoresNewerVersion) {
  OfferedVersion offered;
  offered.versionNo = "4.1.0";
  offered.minCompatible = "4.0.0";
  offered.desc = "修正若干问题";
  offered.url = storeURL("/download/4.1.0");
  store().setOfferedVersion(offered);
  launch();
  advance(5);
  settle();
  const auto shown = alerts();
  ASSERT_EQ(shown.size(), 1u) << failureContext();
  EXPECT_EQ(shown[0].title, pf::String("升级"));
  EXPECT_EQ(shown[0].message, pf::String("修正若干问题"));
  EXPECT_EQ(shown[0].buttons, (std::vector<pf::String>{"立即更新", "稍后更新"}));
  EXPECT_EQ(codesOf("update"), std::vector<int>{kOk});
  EXPECT_EQ(store().requestsWithAction("update")[0].param("channelCode"), Bookstore::kChannel);
}

TEST_F(ShellTest, UnreadMessagesLightThePersonalTabsDot) {
  const Account reader = loginAs("news@example.com");
  store().database().addMessage(reader.id, "您的书已到", "《论语》已加入书架。", nowSeconds());
  launch();
  ASSERT_TRUE(runUntil([&] { return !store().requestsWithAction("getPersonalUnReadMessageCount").empty(); }));
  settle();
  EXPECT_TRUE(unreadDot());
  // Every public message of the store was new to this device.
  EXPECT_EQ(QVGlobal::getPublicNotificationUnReadNum(), int64_t(store().database().publicMessages().size()));
  EXPECT_GE(QVGlobal::getPublicNotificationUnReadNum(), 2);
  EXPECT_EQ(codesOf("getPublicUnReadMessageCount"), std::vector<int>{kOk});
  EXPECT_EQ(codesOf("getPersonalUnReadMessageCount"), std::vector<int>{kOk});
  // The next count sends back the time the store answered with: nothing new.
  const std::string sent = store().requestsWithAction("getPublicUnReadMessageCount")[0].param("versionTime");
  EXPECT_EQ(sent, "0");
  EXPECT_EQ(store().database().publicMessagesSince(nowSeconds() - 1), 0);
}

TEST_F(ShellTest, TheUsageLogGoesUpWhenTheApplicationLeaves) {
  launch();
  QVNavigation::saveQVClickDataDic(pf::Dictionary{{"action", "openShelf"}});
  QVNavigation::saveQVClickDataDic(pf::Dictionary{{"action", "openToRead"}, {"bookId", "10001"}});
  const size_t stored = QVNavigation::getAllClickRecords().size();
  ASSERT_GE(stored, 2u);
  pf::Application::sharedApplication()->enterBackground();
  ASSERT_TRUE(runUntil([&] { return !store().requestsWithAction("submitOperationLog").empty(); }));
  settle();
  EXPECT_EQ(codesOf("submitOperationLog"), std::vector<int>{kOk});
  EXPECT_EQ(store().database().operationLogCount(), stored);
  EXPECT_TRUE(QVNavigation::getAllClickRecords().empty()) << "the store took them";
}

}  // namespace
}  // namespace bookstore
