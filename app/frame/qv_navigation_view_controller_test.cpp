// The navigation controller: pushes per tab, the pictures kept per level, the
// drag back, the tab bar kept in step, and the categories.
#include <gtest/gtest.h>

#include "app/frame/frame_test_support.h"
#include "platform/system/application.h"
#include "platform/testing/touches.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"

namespace {

using frame_test::ColourScreen;
using pf::Ref;

class QVNavigationViewControllerTest : public frame_test::FrameTest {
 protected:
  // The root installed, drag back on for tab 0, one screen pushed on it.
  Ref<ColourScreen> pushedOnTabZero(uint32_t rgb = 0x3366cc) {
    installRoot();
    tab(0)->setICanDragBack(true);
    auto screen = ColourScreen::make(rgb);
    tab(0)->pushViewController_animated(screen, false);
    settle();
    return screen;
  }
};

TEST_F(QVNavigationViewControllerTest, APushOnATabThatIsNotShownDoesNothing) {
  auto root = installRoot();
  auto screen = ColourScreen::make(0xff0000);
  EXPECT_FALSE(tab(1)->pushViewController_animated(screen, false));
  EXPECT_EQ(tab(1)->viewControllers().size(), 1u);
  EXPECT_TRUE(tab(1)->screens().empty());
  for (const auto& b : root->tabBar()->buttons()) EXPECT_TRUE(b->isEnabled());

  EXPECT_FALSE(tab(0)->pushViewController_animated(nullptr, false));
  EXPECT_TRUE(tab(0)->pushViewController_animated(screen, false));
  EXPECT_EQ(topController(), screen);
}

TEST_F(QVNavigationViewControllerTest, PicturesAreTakenBeforePushesOntoANonEmptyStack) {
  installRoot();
  auto nav = tab(0);
  // The first screen of an empty stack has nothing below it.
  auto loose = pf::make<QVNavigationViewController>();
  loose->pushViewController_animated(ColourScreen::make(0), false);
  EXPECT_TRUE(loose->screens().empty());

  // A pushed screen that keeps the tab bar: the bar is left out.
  nav->pushViewController_animated(ColourScreen::make(0x00ff00), false);
  ASSERT_EQ(nav->screens().size(), 1u);
  EXPECT_EQ(nav->screens()[0]->pixelWidth(), 640);
  EXPECT_EQ(nav->screens()[0]->pixelHeight(), 1136 - 98);
  EXPECT_DOUBLE_EQ(nav->screens()[0]->scale(), 1);
  // One that hides it: the whole screen, the bar included.
  nav->pushViewController_animated(ColourScreen::make(0x0000ff, true), false);
  ASSERT_EQ(nav->screens().size(), 2u);
  EXPECT_EQ(nav->screens()[1]->pixelHeight(), 1136);
  EXPECT_EQ(nav->screenImageView()->image(), nav->screens()[1]);
  // The second picture shows the green screen that was on top.
  EXPECT_EQ(nav->screens()[1]->pixelAt(320, 600) & 0xffffff, 0x00ff00u);

  nav->popViewControllerAnimated(false);
  ASSERT_EQ(nav->screens().size(), 1u);
  EXPECT_EQ(nav->screenImageView()->image(), nav->screens()[0]);
}

TEST_F(QVNavigationViewControllerTest, APushThePlatformRefusesLeavesNoPictureAndFreesTheTabs) {
  auto root = installRoot();
  auto nav = tab(0);
  auto first = ColourScreen::make(0x101010);
  ASSERT_TRUE(nav->pushViewController_animated(first, true));
  // A second push while the first still slides in is refused.
  EXPECT_FALSE(nav->pushViewController_animated(ColourScreen::make(0x202020), true));
  EXPECT_EQ(nav->screens().size(), 1u);
  advance(1);
  EXPECT_EQ(topController(), first);
  for (const auto& b : root->tabBar()->buttons()) EXPECT_TRUE(b->isEnabled());
  nav->popViewControllerAnimated(false);
  EXPECT_TRUE(nav->screens().empty());
}

TEST_F(QVNavigationViewControllerTest, ReleasingAt99PointsReturnsAt100Pops) {
  struct Case {
    double distance;
    bool pops;
  };
  for (const Case& c : {Case{99, false}, Case{100, true}, Case{-60, false}}) {
    SCOPED_TRACE(c.distance);
    TearDown();
    SetUp();
    auto screen = pushedOnTabZero();
    auto nav = tab(0);
    const double from = c.distance < 0 ? 200 : 40;
    pan(pf::Point{from, 300}, pf::Point{from + c.distance, 300});
    EXPECT_TRUE(nav->moving());
    advance(0.31);  // the settling slide lasts 0.3 s as a float, a hair over 0.3
    settle();
    EXPECT_FALSE(nav->moving());
    EXPECT_DOUBLE_EQ(nav->view()->center().x, 160) << "the view is back at rest";
    EXPECT_TRUE(nav->screenImageView()->isHidden());
    if (c.pops) {
      EXPECT_EQ(topController(), nav->viewControllers()[0]);
      EXPECT_EQ(nav->viewControllers().size(), 1u);
      EXPECT_TRUE(nav->screens().empty());
    } else {
      EXPECT_EQ(topController(), screen);
      EXPECT_EQ(nav->screens().size(), 1u);
    }
  }
}

TEST_F(QVNavigationViewControllerTest, DragsThatNeverStart) {
  auto screen = pushedOnTabZero();
  auto nav = tab(0);
  // Too steep: 240 points a second downwards.
  pan(pf::Point{40, 300}, pf::Point{200, 360});
  EXPECT_FALSE(nav->moving());
  EXPECT_DOUBLE_EQ(nav->view()->center().x, 160);
  advance(1);
  EXPECT_EQ(topController(), screen);

  // The platform's edge swipe, with the drag off, never pops either.
  nav->setICanDragBack(false);
  nav->popViewControllerAnimated(false);
  nav->pushViewController_animated(ColourScreen::make(0x00ffff), false);
  settle();
  auto top = topController();
  pan(pf::Point{4, 300}, pf::Point{300, 300}, 0.5, 20);
  advance(1);
  EXPECT_EQ(topController(), top);
  EXPECT_DOUBLE_EQ(nav->view()->center().x, 160);
}

TEST_F(QVNavigationViewControllerTest, AOneScreenStackIgnoresDrags) {
  installRoot();
  auto nav = tab(0);
  nav->setICanDragBack(true);
  auto only = nav->topViewController();
  pan(pf::Point{40, 300}, pf::Point{250, 300});
  advance(1);
  EXPECT_FALSE(nav->moving());
  EXPECT_DOUBLE_EQ(nav->view()->center().x, 160);
  EXPECT_EQ(topController(), only);
}

TEST_F(QVNavigationViewControllerTest, TheTabBarFollowsTheScreenOnTop) {
  auto root = installRoot();
  auto nav = tab(0);
  nav->pushViewController_animated(ColourScreen::make(0x111111, true), false);
  nav->pushViewController_animated(ColourScreen::make(0x222222, true), false);
  EXPECT_TRUE(root->tabBarHidden());
  ASSERT_EQ(nav->screens().size(), 2u);

  nav->popToRootViewControllerAnimated(false);
  EXPECT_FALSE(root->tabBarHidden());
  EXPECT_DOUBLE_EQ(root->tabBar()->frame().minY(), 568 - 49);
  EXPECT_TRUE(nav->screens().empty());
  EXPECT_EQ(nav->screenImageView()->image(), nullptr);

  // A plain pop shows the bar again a moment later.
  nav->pushViewController_animated(ColourScreen::make(0x333333, true), false);
  EXPECT_TRUE(root->tabBarHidden());
  nav->popViewControllerAnimated(false);
  advance(0.05);
  EXPECT_FALSE(root->tabBarHidden());
}

TEST_F(QVNavigationViewControllerTest, AfterPoppingToAMiddleScreenTheDragShowsItsRealPredecessor) {
  installRoot();
  auto nav = tab(0);
  nav->setICanDragBack(true);
  auto a = ColourScreen::make(0xaa0000), b = ColourScreen::make(0x00aa00), c = ColourScreen::make(0x0000aa);
  nav->pushViewController_animated(a, false);
  settle();
  const Ref<pf::gfx::Image> pictureOfRoot = nav->screens().back();
  nav->pushViewController_animated(b, false);
  settle();
  nav->pushViewController_animated(c, false);
  settle();
  ASSERT_EQ(nav->screens().size(), 3u);

  manager()->dismiss(a);  // pops to `a` without passing through popViewControllerAnimated
  advance(1);
  ASSERT_EQ(topController(), a);
  ASSERT_EQ(nav->screens().size(), 1u);
  EXPECT_EQ(nav->screens().back(), pictureOfRoot);

  pf::testing::Finger finger(*window(), pf::Point{40, 300});
  for (int x = 50; x <= 170; x += 10) {
    advance(0.02);
    finger.moveTo(pf::Point{static_cast<double>(x), 300});
  }
  EXPECT_EQ(nav->screenImageView()->image(), pictureOfRoot);
  EXPECT_FALSE(nav->screenImageView()->isHidden());
  finger.lift();
  advance(0.31);  // the settling slide lasts 0.3 s as a float, a hair over 0.3
  settle();
  EXPECT_EQ(topController(), nav->viewControllers()[0]);
  EXPECT_TRUE(nav->screens().empty());
}

TEST_F(QVNavigationViewControllerTest, StatusBarStyleAndOverlapTests) {
  class LightScreen : public ColourScreen {
   public:
    pf::ui::StatusBarStyle preferredStatusBarStyle() override { return pf::ui::StatusBarStyle::LightContent; }
  };
  installRoot();
  auto nav = tab(0);
  EXPECT_EQ(nav->preferredStatusBarStyle(), pf::ui::StatusBarStyle::Default);
  nav->pushViewController_animated(pf::make<LightScreen>(), false);
  // Under the shown light bar the text stays dark, whatever the screen asks;
  // without the bar the screen decides.
  EXPECT_EQ(nav->preferredStatusBarStyle(), pf::ui::StatusBarStyle::Default);
  settle();
  EXPECT_EQ(pf::ui::statusBarStyle(), pf::ui::StatusBarStyle::Default);
  nav->setNavigationBarHidden(true);
  EXPECT_EQ(nav->preferredStatusBarStyle(), pf::ui::StatusBarStyle::LightContent);
  EXPECT_EQ(manager()->rootViewController()->preferredStatusBarStyle(), pf::ui::StatusBarStyle::LightContent);
  // The status bar shown follows at once: a screen that hides the bar for a
  // teal one of its own (the shelf) gets the light text it asks for.
  EXPECT_EQ(pf::ui::statusBarStyle(), pf::ui::StatusBarStyle::LightContent);
  nav->setNavigationBarHidden(false);
  EXPECT_EQ(pf::ui::statusBarStyle(), pf::ui::StatusBarStyle::Default);
  auto empty = pf::make<QVNavigationViewController>();
  EXPECT_EQ(empty->preferredStatusBarStyle(), pf::ui::StatusBarStyle::Default);

  // A view converted below the status bar does not overlap it; one at the top does.
  auto top = nav->topViewController();
  settle();
  auto v = top->view();
  v->setFrame(pf::makeRect(0, 20, 320, 400));
  EXPECT_FALSE(UIViewController_Helper::isInterectedWithStatusBar(*top));
  v->setFrame(pf::makeRect(0, 0, 320, 400));
  EXPECT_TRUE(UIViewController_Helper::isInterectedWithStatusBar(*top));
  EXPECT_TRUE(UIViewController_Helper::isInterectedWithNavigationBar(*top));
  v->setFrame(pf::makeRect(0, 64, 320, 400));
  EXPECT_FALSE(UIViewController_Helper::isInterectedWithNavigationBar(*top));
}

// As the application starts: a new window, key only once it holds the root,
// whose screens chose their bars while no window was key. The status bar
// shows what the root asks for, not what was there before.
TEST_F(QVNavigationViewControllerTest, AtLaunchTheStatusBarIsTheRootsChoice) {
  for (const auto before : {pf::ui::StatusBarStyle::LightContent, pf::ui::StatusBarStyle::Default}) {
    pf::ui::setStatusBarStyle(before);
    auto launched = pf::ui::Window::windowWithFrame(window()->bounds());
    manager()->loaddingRootControllerAtWindow(launched);
    settle();
    auto root = manager()->rootViewController();
    ASSERT_TRUE(root);
    EXPECT_EQ(pf::ui::statusBarStyle(), root->preferredStatusBarStyle());
    // The shelf hides the bar for one of its own: light text on its teal.
    tab(0)->setNavigationBarHidden(true);
    EXPECT_EQ(pf::ui::statusBarStyle(), root->preferredStatusBarStyle());
    tab(0)->setNavigationBarHidden(false);
    launched->setRootViewController(nullptr);
    launched->setHidden(true);
    window()->makeKeyWindow();
  }
}

TEST_F(QVNavigationViewControllerTest, HelperWrapsANewControllerInANavigationController) {
  auto screen = std::make_shared<ColourScreen>();
  Ref<pf::ui::NavigationController> nav;
  ASSERT_TRUE(UIViewController_Helper::initWithNavigationController_withNibName_bundle(screen, &nav, "", nullptr));
  ASSERT_NE(pf::cast<QVNavigationViewController>(nav), nullptr);
  ASSERT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(nav->viewControllers()[0], screen);
  EXPECT_FALSE(pf::cast<QVNavigationViewController>(nav)->iCanDragBack());
}

// -- Pictures.

TEST_F(QVNavigationViewControllerTest, PictureOfAPushedScreenWithoutTheBar) {
  auto root = installRoot();
  tab(0)->pushViewController_animated(ColourScreen::make(0xf0c040, true), true);
  advance(1);
  EXPECT_FALSE(saveSnapshot(*window(), "pushed-without-bar").empty());
  auto shot = pf::ui::snapshot(*window());
  // Where the bar was, the pushed screen shows.
  EXPECT_EQ(shot->pixelAt(320, 1100) & 0xffffff, 0xf0c040u);
  EXPECT_TRUE(root->tabBarHidden());
}

TEST_F(QVNavigationViewControllerTest, PictureOfADragHalfwayOverTheVeiledScreen) {
  installRoot();
  auto nav = tab(0);
  nav->setICanDragBack(true);
  nav->pushViewController_animated(ColourScreen::make(0xffffff), false);
  settle();
  nav->pushViewController_animated(ColourScreen::make(0x2e86de, true), false);
  settle();
  pf::testing::Finger finger(*window(), pf::Point{20, 300});
  for (int x = 30; x <= 180; x += 10) {
    advance(0.02);
    finger.moveTo(pf::Point{static_cast<double>(x), 300});
  }
  settle();
  EXPECT_FALSE(saveSnapshot(*window(), "drag-halfway").empty());
  auto shot = pf::ui::snapshot(*window());
  // Left of the dragged screen: the white screen below under a 0.45 black
  // veil (about 140 a channel); right of it: the dragged blue screen.
  const uint32_t veiled = shot->pixelAt(60, 800) & 0xffffff;
  EXPECT_NEAR(static_cast<int>((veiled >> 16) & 0xff), 140, 8);
  EXPECT_NEAR(static_cast<int>(veiled & 0xff), 140, 8);
  EXPECT_EQ(shot->pixelAt(600, 800) & 0xffffff, 0x2e86deu);
  finger.lift();
  advance(0.31);  // the settling slide lasts 0.3 s as a float, a hair over 0.3
  settle();
}

}  // namespace
