/*
 * Runs the login screen against a local test server and plays the page's part by loading the
 * result addresses directly. The fixture points the version settings at the server, has the router
 * make the screen and presents it over a plain root, so whether the screen has closed can be read
 * from the root. The tests follow a login that succeeds, one without a session, both ways of
 * cancelling, and a lost network with its reload. Results are read from the stored user, the
 * delegate's counter and the posted notifications.
 */
#include "app/screens/qv_h5_login_view_controller.h"

#include <gtest/gtest.h>

#include "foundation/qv_global.h"
#include "foundation/qv_version_manager.h"
#include "app/screens/qv_navigation.h"
#include "platform/system/reachability.h"
#include "platform/testing/ui_test.h"
#include "service/qv_command.h"

namespace {

namespace web = pf::ui::web;

// Also a pf::Object, so that a Ref can hold it and it can be handed over as an object value. The
// screen keeps only a weak reference, so the fixture's delegate_ is what keeps it alive.
class Delegate : public pf::Object, public QVLoginViewControllerDelegate {
 public:
  void loginViewControllerDidSuccessLogin(QVH5LoginViewController&) override { ++successes; }
  int successes = 0;
};

class H5LoginScreenTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerScreensClasses();
    // Bundled before the version manager reads it on the next statement; the address given here is
    // the one the screen then loads, as the path in the first test shows.
    bundlePlist(kVersionConfigFileName,
                pf::Value(pf::Dictionary{{IS_ONLINE_FLAG, "0"},
                                         {HTTP_TEST_H5LOGIN, serverURL("/h5login")}}));
    QVVersionManager::defaultVersionManager()->setIVerDic(QVReadVersionConfig());
    pf::testing::Reply page;
    page.contentType = "text/html; charset=utf-8";
    page.body = pf::Data::fromString("<html><body><p>登录 Quorvina</p></body></html>");
    server().setDefaultReply(page);

    root_ = pf::make<QVViewController>();
    window()->setRootViewController(root_);
    delegate_ = pf::make<Delegate>();
    login_ = std::dynamic_pointer_cast<QVH5LoginViewController>(
        QVNavigation::openLoginViewControllerWithDelegate_FormType(delegate_, 0));
    ASSERT_TRUE(login_);
    root_->presentViewController_animated_completion(login_, false, nullptr);
    advance(1);
  }
  void TearDown() override {
    // Drops the forced network state, which would otherwise carry over into the next test.
    pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
    UiTest::TearDown();
  }

  bool pageFinished() {
    // Waits for both, because the loading picture is removed by the callback that follows the end
    // of the load.
    return runUntil([&] { return !login_->iWebView()->isLoading() && !login_->isLoadding(); });
  }
  void pageAsks(const std::string& url) {
    // Loading the address sends it through the screen's own decision on requests, just as a link
    // in the page would.
    login_->iWebView()->loadRequest(web::URLRequest::requestWithURL(url));
    advance(1);
  }
  bool presented() const { return root_->presentedViewController() == login_; }

  pf::Ref<QVViewController> root_;
  pf::Ref<Delegate> delegate_;
  pf::Ref<QVH5LoginViewController> login_;
};

TEST_F(H5LoginScreenTest, PageLoadsAndLoginSuccessStoresTheUserAndCloses) {
  ASSERT_TRUE(pageFinished());
  ASSERT_FALSE(requests().empty());
  const auto pageRequest = requests().back();
  EXPECT_EQ(pageRequest.path, "/h5login");
  bool hasAppKey = false;
  for (const auto& [name, value] : pageRequest.query) hasAppKey |= name == "appkey";
  EXPECT_TRUE(hasAppKey);
  EXPECT_EQ(login_->iWebView()->frame().minY(), 20);

  // The fields arrive in the address itself: sessionID is stored as the token and userPubId as the
  // user's id.
  pageAsks("loginsuccess://sessionID=s-123&mobile_phone=13800000000&nickname=阿書&userPubId=u77");
  EXPECT_EQ(QVGlobal::getToken().value_or(""), "s-123");
  EXPECT_EQ(QVGlobal::getUserId().value_or(""), "u77");
  EXPECT_TRUE(QVNavigation::isLogin());
  EXPECT_EQ(delegate_->successes, 1);
  EXPECT_FALSE(presented());
  auto names = notificationNames();
  EXPECT_NE(std::find(names.begin(), names.end(), didLoginNotification), names.end());
  // The session must not turn up in the log, although it came in an address that was loaded.
  expectNoSecretInLogs({"s-123"});
}

TEST_F(H5LoginScreenTest, LoginWithoutSessionStaysWithATip) {
  ASSERT_TRUE(pageFinished());
  // A success address without a sessionID does not count as a login: the screen stays and the
  // delegate hears nothing.
  pageAsks("loginsuccess://nickname=x");
  EXPECT_TRUE(presented());
  EXPECT_EQ(login_->hud()->caption(), pf::String("抱歉，登录失败，请您重新登录！"));
  EXPECT_EQ(delegate_->successes, 0);
}

TEST_F(H5LoginScreenTest, LoginBackAndTheCloseButtonCancel) {
  ASSERT_TRUE(pageFinished());
  pageAsks("loginback://");
  EXPECT_FALSE(presented());
  auto names = notificationNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), didLoginCancelNotification), 1);

  // The close button answers whether or not the page has come yet: it
  // stands in front of the loading picture, which takes every touch.
  auto again = pf::make<QVH5LoginViewController>();
  // A new screen is presented, and this time the test does not wait for the page to finish.
  root_->presentViewController_animated_completion(again, false, nullptr);
  advance(1);
  auto button = again->iBackButton();
  ASSERT_TRUE(button);
  // The last subview is the front one, so nothing in the view covers the button.
  EXPECT_EQ(again->view()->subviews().back(), button);
  // The tap is given in window coordinates, so the button's bounds are converted first. Tapping
  // its centre on the window also shows that nothing else catches the touch.
  pf::Rect f = button->convertRect_toView(button->bounds(), window().get());
  tap({f.minX() + f.width() / 2, f.minY() + f.height() / 2});
  advance(1);
  EXPECT_EQ(root_->presentedViewController(), nullptr);
  names = notificationNames();
  // The names cover the whole test, so the second cancel brings the count to 2.
  EXPECT_EQ(std::count(names.begin(), names.end(), didLoginCancelNotification), 2);
  EXPECT_EQ(delegate_->successes, 0);
}

TEST_F(H5LoginScreenTest, OfflineShowsTheInformationViewAndItsButtonReloads) {
  ASSERT_TRUE(pageFinished());
  pf::Reachability::setStatusForTesting(std::nullopt, pf::Reachability::Status::NotReachable);
  // The page has already loaded once; asking again while the network counts as unreachable is what
  // brings the failure.
  login_->loadRequest();
  ASSERT_TRUE(runUntil([&] { return login_->informationView() != nullptr; }));
  EXPECT_TRUE(login_->iWebView()->isHidden());
  EXPECT_FALSE(login_->isLoadding());
  EXPECT_EQ(login_->informationView()->informationType(), QVInformationTypeNotLoggedIn);
  EXPECT_EQ(login_->view()->subviews().back(), login_->iBackButton());
  EXPECT_FALSE(saveSnapshot(*window(), "login_no_network").empty());

  // The network has to be back before the button is pressed, or the reload would fail in the same
  // way.
  pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
  size_t before = requests().size();
  login_->informationView()->inner_ButtonAction(nullptr);
  // The information view goes and the web view returns at once, before the new page has arrived.
  EXPECT_EQ(login_->informationView(), nullptr);
  EXPECT_FALSE(login_->iWebView()->isHidden());
  ASSERT_TRUE(pageFinished());
  // The count was taken before the button was pressed, so a higher one proves that the page was
  // really requested again.
  EXPECT_GT(requests().size(), before);
  // The close button draws its mark, not a bare grey disc.
  EXPECT_EQ(login_->iBackButton()->titleForState(pf::ui::ControlStateNormal).utf8(), "×");
  EXPECT_FALSE(saveSnapshot(*window(), "login_page").empty());
}

}  // namespace
