// Pictures of a base screen for a person to look at (snapshots/ in the
// build folder).
#include <gtest/gtest.h>

#include "app/screens/qv_base_view_controller.h"
#include "platform/gfx/test_gif_writer.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"

namespace {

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
  for (int f = 0; f < 4; ++f) writer.frame(f % 2, std::nullopt);
  bundleFile("Quorvina.bundle/Images/loading.gif", writer.finish());
  bundlePlist("ImagesName.plist", pf::Value(pf::Dictionary{{"QV_COMMON_LOADDING", "loading.gif"}}));
  screen_->showLoadingGIFWithTip_offsetTop(pf::String("正在加载..."), 120);
  screen_->showTips_withOffset(pf::String("已加入书架"), {0, 120});
  advance(0.5);
  ASSERT_TRUE(findLabel(pf::String("已加入书架")));
  EXPECT_FALSE(saveSnapshot(*window(), "base_screen").empty());
}

TEST_F(BaseScreenPictureTest, EachInformationState) {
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
    auto view = screen_->showInforamtion(kind);
    advance(0.1);
    EXPECT_EQ(view->informationType(), kind);
    EXPECT_FALSE(saveSnapshot(*window(), std::string("information_") + name).empty());
  }
}

}  // namespace
