// Pictures of a base screen for a person to look at (snapshots/ in the
// build folder).
#include <gtest/gtest.h>

#include "foundation/qv_version_manager.h"
#include "app/screens/qv_base_view_controller.h"
#include "app/screens/qv_h5_login_view_controller.h"
#include "platform/gfx/bezier_path.h"
#include "platform/gfx/context.h"
#include "platform/gfx/test_gif_writer.h"
#include "platform/system/reachability.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"

namespace {

// Each test starts with the screen as root of a navigation controller in the test window, so the
// pictures include a navigation bar with a title, one left button and two right ones.
class BaseScreenPictureTest : public pf::testing::UiPangoTest {
 protected:
  void SetUp() override {
    UiPangoTest::SetUp();
    registerScreensClasses();
    screen_ = pf::make<QVViewController>();
    auto nav = pf::ui::NavigationController::withRoot(screen_);
    window()->setRootViewController(nav);
    advance(1);
    screen_->setTitle_withColor(pf::String("书架"), pf::gfx::Color::blackColor());
    std::vector<unsigned> left{QVNavigationBarButtonStyleBack};
    std::vector<unsigned> right{QVNavigationBarButtonStyleSearchGreen,
                                QVNavigationBarButtonStyleShareWhite};
    screen_->setLeftButtons_withButtonCount(&left, left.size());
    screen_->setRightButtons_withButtonCount(&right, right.size());
    advance(0.1);
  }

  pf::Ref<QVViewController> screen_;
};

TEST_F(BaseScreenPictureTest, TitleButtonsTipAndLoadingPicture) {
  pf::gfx::testing::GifWriter writer(120, 90);
  // The first argument runs 0, 1, 0, 1 over the four frames, so neighbouring frames are written
  // with different values.
  for (int f = 0; f < 4; ++f) writer.frame(f % 2, std::nullopt);
  bundleFile("Quorvina.bundle/Images/loading.gif", writer.finish());
  // The key has to equal kLoadingGIFKey, the name that showLoadingGIFWithTip_offsetTop passes on,
  // and the value has to match the file name stored just above.
  bundlePlist("ImagesName.plist", pf::Value(pf::Dictionary{{"QV_COMMON_LOADDING", "loading.gif"}}));
  screen_->showLoadingGIFWithTip_offsetTop(pf::String("正在加载..."), 120);
  screen_->showTips_withOffset(pf::String("已加入书架"), {0, 120});
  // Half a second is well inside the 1.5 seconds that showTips_withOffset keeps a tip up;
  // advancing past that would lose the label looked for next.
  advance(0.5);
  ASSERT_TRUE(findLabel(pf::String("已加入书架")));
  EXPECT_FALSE(saveSnapshot(*window(), "base_screen").empty());
}

TEST_F(BaseScreenPictureTest, EachInformationState) {
  // The second member ends the snapshot's name, so "empty" gives information_empty; the names must
  // differ to keep the pictures apart.
  const std::pair<unsigned, const char*> kinds[] = {
      {QVInformationTypeLoadFailed, "load_failed"},
      {QVInformationTypeSearchEmpty, "search_empty"},
      {QVInformationTypeNoNetwork, "no_network"},
      {QVInformationTypeNotLoggedIn, "not_logged_in"},
      {QVInformationTypePaySucceeded, "pay_succeeded"},
      {QVInformationTypePayFailed, "pay_failed"},
      {QVInformationTypeEmptyWithButton, "empty_with_button"},
      {QVInformationTypeEmpty, "empty"},
      {QVInformationTypeNoNetworkRefresh, "no_network_refresh"},
      {QVInformationTypeNoNetworkButton, "no_network_button"},
  };
  for (const auto& [kind, name] : kinds) {
    SCOPED_TRACE(name);
    // Nothing hides the previous state first, so from the second pass on this also covers going
    // from one state straight to the next on the same screen.
    auto view = screen_->showInforamtion(kind);
    advance(0.1);
    EXPECT_EQ(view->informationType(), kind);
    EXPECT_FALSE(saveSnapshot(*window(), std::string("information_") + name).empty());
  }
}

// The web login screen over a page of the local server, and the state it
// shows without a network.
class LoginScreenPictureTest : public pf::testing::UiPangoTest {
 protected:
  void SetUp() override {
    UiPangoTest::SetUp();
    registerScreensClasses();
    bundlePlist(kVersionConfigFileName,
                pf::Value(pf::Dictionary{{IS_ONLINE_FLAG, "0"}, {HTTP_TEST_H5LOGIN, serverURL("/h5login")}}));
    // The plist must be in the bundle before this reads it, or the manager would not get the local
    // server's login address.
    QVVersionManager::defaultVersionManager()->setIVerDic(QVReadVersionConfig());
    pf::testing::Reply page;
    page.contentType = "text/html; charset=utf-8";
    page.body = pf::Data::fromString(
        "<html><body style='background:#f4f4f4;font-size:16px'>"
        "<h2 style='text-align:center'>登录 Quorvina</h2>"
        "<p>手机号 <input type='text'></p><p>密码 <input type='password'></p>"
        "<p style='background:#2eb6aa;color:white;text-align:center;padding:8px'>登录</p>"
        "</body></html>");
    server().setDefaultReply(page);
    // The close button's cross.
    auto c = pf::gfx::ImageContext::imageContextWithSize_opaque_scale({20, 20}, false, 1);
    // Two diagonals, 3 points in from the edges of a 20 by 20 image. The second moveToPoint starts
    // a separate stroke; without it a line would run along the bottom from (17, 17) to (3, 17).
    auto cross = pf::gfx::BezierPath::bezierPath();
    cross->moveToPoint({3, 3});
    cross->addLineToPoint({17, 17});
    cross->moveToPoint({17, 3});
    cross->addLineToPoint({3, 17});
    c->setStrokeColor(pf::gfx::Color::whiteColor());
    c->setLineWidth(2.5);
    c->strokePath(*cross);
    bundleFile("Quorvina.bundle/Images/close.png", *c->image()->pngData());
    bundlePlist("ImagesName.plist", pf::Value(pf::Dictionary{{"CLOSE_WEBVIEW", "close.png"}}));
  }
  void TearDown() override {
    // The status set by a test is static state, so it is cleared here to keep it from reaching
    // later tests.
    pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
    UiPangoTest::TearDown();
  }
};

TEST_F(LoginScreenPictureTest, PageAndNoNetwork) {
  auto root = pf::make<QVViewController>();
  window()->setRootViewController(root);
  auto login = pf::make<QVH5LoginViewController>();
  root->presentViewController_animated_completion(login, false, nullptr);
  advance(1);
  // Both conditions matter: the page must have finished and the loading picture must be gone, or
  // it would cover the page in the snapshot.
  ASSERT_TRUE(runUntil([&] { return !login->iWebView()->isLoading() && !login->isLoadding(); }));
  advance(0.5);
  EXPECT_FALSE(saveSnapshot(*window(), "login_page").empty());

  // Set before loadRequest, so that the second load already finds no network.
  pf::Reachability::setStatusForTesting(std::nullopt, pf::Reachability::Status::NotReachable);
  login->loadRequest();
  // Stops the test if the view never comes, since the lines below dereference it.
  ASSERT_TRUE(runUntil([&] { return login->informationView() != nullptr; }));
  advance(0.5);
  // Without a network this screen shows the not-logged-in state, not one of the no-network kinds.
  EXPECT_EQ(login->informationView()->informationType(), QVInformationTypeNotLoggedIn);
  EXPECT_FALSE(saveSnapshot(*window(), "login_no_network").empty());
}

}  // namespace
