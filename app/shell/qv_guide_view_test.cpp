#include "app/shell/qv_guide_view.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/shell/shell_test_support.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"

namespace {

// A screen that hides its bar and wants light text over its own dark top.
class LightScreen : public pf::ui::ViewController {
 public:
  pf::ui::StatusBarStyle preferredStatusBarStyle() override { return pf::ui::StatusBarStyle::LightContent; }
};

class GuideTest : public shell_test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    installRoot();
    guide_ = QVGuideView::showOnWindow(window());
    ASSERT_TRUE(guide_);
  }
  void scrollTo(double pages) {
    auto& show = *guide_->slideShowView();
    show.setContentOffset(pf::Point{pages * show.bounds().width(), 0});
  }
  double centreX(const char* key) const { return guide_->imageViewForKey(key)->center().x; }
  double alpha(const char* key) const { return guide_->imageViewForKey(key)->alpha(); }

  pf::Ref<QVGuideView> guide_;
};

TEST_F(GuideTest, PicturesSitWhereTheirAnimationsPutThemForTheScrollPosition) {
  EXPECT_EQ(guide_->superview(), window().get());
  EXPECT_EQ(guide_->slideShowView()->numberOfPages(), 4) << "three pages and the snapshot";
  struct Case {
    double pages;
    double bg1, book1, tree2, quor2, water3, quor3, tree3Alpha;
  };
  // W = 320: every picture's centre starts at its origin + 160.
  const Case cases[] = {
      {0.0, 160, 160, 440, 800, 1000, 1100, 0},
      {0.5, 185, 0, 460, 640, 1000, 1100, 0},
      {1.0, 210, -160, 480, 480, 1000, 1100, 0},
      {1.5, 210, -160, 460, 320, 900, 950, 0.5},
      {2.0, 210, -160, 440, 160, 800, 800, 1},
      {2.5, 210, -160, 440, 160, 700, 640, 0.5},
      // Back again: the pictures return along the same path.
      {1.5, 210, -160, 460, 320, 900, 950, 0.5},
      {0.5, 185, 0, 460, 640, 1000, 1100, 0},
      {0.0, 160, 160, 440, 800, 1000, 1100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    scrollTo(c.pages);
    EXPECT_DOUBLE_EQ(centreX("GUIDE_1_BG"), c.bg1);
    EXPECT_DOUBLE_EQ(centreX("GUIDE_1_BOOK"), c.book1);
    EXPECT_DOUBLE_EQ(centreX("GUIDE_2_TREE"), c.tree2);
    EXPECT_DOUBLE_EQ(centreX("GUIDE_2_QUOR"), c.quor2);
    EXPECT_DOUBLE_EQ(centreX("GUIDE_3_WATER"), c.water3);
    EXPECT_DOUBLE_EQ(centreX("GUIDE_3_QUOR"), c.quor3);
    EXPECT_DOUBLE_EQ(alpha("GUIDE_3_TREE"), c.tree3Alpha);
    EXPECT_DOUBLE_EQ(guide_->imageViewForKey("GUIDE_3_WATER")->center().y, 284) << "heights stay";
  }
}

TEST_F(GuideTest, PicturesStackInTheirOrderWithTheSnapshotOnTop) {
  const char* const order[] = {"GUIDE_2_CIRCLE", "GUIDE_2_TREE",  "GUIDE_1_BG",    "GUIDE_2_BG",
                               "GUIDE_3_BG",     "GUIDE_3_TREE",  "GUIDE_3_WATER", "GUIDE_3_QUOR",
                               "GUIDE_2_QUOR",   "GUIDE_1_TREE",  "GUIDE_1_BOOK",  "GUIDE_1_QUOR"};
  const auto& subviews = guide_->slideShowView()->subviews();
  ASSERT_GE(subviews.size(), std::size(order) + 1);
  // The pictures off the first page come later, from other threads: the
  // first frame, drawn before they are there, is the one drawn with all.
  const auto first = pf::ui::snapshot(*window())->pngData();
  int atOnce = 0;
  for (const char* key : order) atOnce += guide_->imageViewForKey(key)->image() != nullptr;
  EXPECT_EQ(atOnce, 5) << "the first page's four and the tree reaching into it";
  advance(QVGuideView::kLaterPicturesDelay);
  ASSERT_TRUE(settle());
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->view() == pf::ui::snapshot(*window())->pngData()->view());
  for (size_t i = 0; i < std::size(order); ++i) {
    EXPECT_EQ(subviews[i], guide_->imageViewForKey(order[i])) << order[i];
    EXPECT_TRUE(guide_->imageViewForKey(order[i])->image()) << order[i] << " has its picture";
  }
  auto snapshot = pf::cast<pf::ui::ImageView>(subviews[std::size(order)]);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->frame(), pf::makeRect(960, 0, 320, 568));
  ASSERT_TRUE(snapshot->image());
  // The last page is the screen under the guide, not the guide itself.
  const auto shot = snapshot->image();
  guide_->removeFromSuperview();
  const auto under = pf::ui::snapshot(*window());
  ASSERT_TRUE(under);
  ASSERT_EQ(shot->pixelWidth(), under->pixelWidth());
  ASSERT_EQ(shot->pixelHeight(), under->pixelHeight());
  // Below the status bar, which the screen's snapshot draws over the window.
  int differing = 0;
  for (int y = static_cast<int>(20 * under->scale()); y < under->pixelHeight(); y += 4) {
    for (int x = 0; x < under->pixelWidth(); x += 4) {
      differing += (shot->pixelAt(x, y) | 0xFF000000u) != (under->pixelAt(x, y) | 0xFF000000u);
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(GuideTest, SwipingOntoTheSnapshotRemovesTheGuide) {
  // Dark status bar text over the white pages; once the guide has gone the
  // screen under it chooses (here one that hides its bar and wants light).
  EXPECT_EQ(pf::ui::statusBarStyle(), pf::ui::StatusBarStyle::Default);
  auto tab = pf::cast<pf::ui::NavigationController>(installRoot()->selectedViewController());
  ASSERT_TRUE(tab);
  tab->pushViewController_animated(pf::make<LightScreen>(), false);
  tab->setNavigationBarHidden(true);
  EXPECT_EQ(pf::ui::statusBarStyle(), pf::ui::StatusBarStyle::Default) << "the bar hidden under the guide";
  for (int page = 0; page < 3; ++page) {
    EXPECT_EQ(guide_->slideShowView()->currentPage(), page);
    advance(0.5);
    EXPECT_FALSE(saveSnapshot(*window(), "guide_page_" + std::to_string(page)).empty());
    swipe({300, 300}, {20, 300});
    advance(2);
    if (page < 2) {
      EXPECT_EQ(guide_->superview(), window().get()) << "still on page " << page + 1;
    }
  }
  EXPECT_EQ(guide_->superview(), nullptr);
  EXPECT_EQ(pf::ui::statusBarStyle(), pf::ui::StatusBarStyle::LightContent);
  EXPECT_EQ(guide_->slideShowView()->currentPage(), QVGuideView::kSnapshotPage);
  EXPECT_DOUBLE_EQ(alpha("GUIDE_3_TREE"), 0);
  EXPECT_DOUBLE_EQ(centreX("GUIDE_3_WATER"), 600) << "200 points left of where page 3 began";
  EXPECT_DOUBLE_EQ(centreX("GUIDE_3_QUOR"), 480) << "a page left of where page 3 began";
}

// The dots follow the page shown, and a tap does nothing until the last
// illustrated page, whose tap (on its 开始阅读) takes the guide away.
TEST_F(GuideTest, DotsFollowThePageAndATapOnTheLastPageStartsReading) {
  const auto& dots = guide_->pageDots();
  ASSERT_EQ(dots.size(), size_t(QVGuideView::kSnapshotPage));
  const auto current = [&] {
    int shown = -1;
    for (size_t i = 0; i < dots.size(); ++i) {
      if (dots[i]->backgroundColor()->description() ==
          pf::gfx::Color::colorWithHex(QVGuideView::kCurrentDotColor)->description()) {
        EXPECT_EQ(shown, -1) << "one current dot";
        shown = int(i);
      }
    }
    return shown;
  };
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    EXPECT_EQ(current(), page);
    const pf::Rect dot = dots[0]->convertRect_toView(dots[0]->bounds(), window().get());
    EXPECT_GT(dot.minY(), window()->bounds().height() - 60) << "at the foot";
    tap({160, 200});
    advance(1);
    EXPECT_EQ(guide_->superview() != nullptr, page < 2);
    if (page < 2) {
      swipe({300, 300}, {20, 300});
      advance(2);
    }
  }
}

TEST_F(GuideTest, StatusBarTextIsDarkWhileTheGuideIsInTheWindowAndNoLonger) {
  struct Case {
    const char* name;
    std::function<void(QVGuideView&)> takeAway;
  };
  const Case cases[] = {
      {"its own dismiss", [](QVGuideView& guide) { guide.dismiss(); }},
      // As the tour and the reading of a book given at start do.
      {"taken from the window", [](QVGuideView& guide) { guide.removeFromSuperview(); }},
  };
  auto tab = pf::cast<pf::ui::NavigationController>(installRoot()->selectedViewController());
  ASSERT_TRUE(tab);
  tab->pushViewController_animated(pf::make<LightScreen>(), false);
  tab->setNavigationBarHidden(true);
  advance(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!guide_->superview()) guide_ = QVGuideView::showOnWindow(window());
    ASSERT_TRUE(guide_);
    EXPECT_EQ(pf::ui::statusBarStyle(), pf::ui::StatusBarStyle::Default) << "over the guide's white pages";
    // Screens change under the guide: their transitions ask the status bar
    // again, and the guide still decides.
    tab->pushViewController_animated(pf::make<LightScreen>(), true);
    advance(1);
    EXPECT_EQ(pf::ui::statusBarStyle(), pf::ui::StatusBarStyle::Default) << "after a push under the guide";
    tab->popViewControllerAnimated(true);
    advance(1);
    EXPECT_EQ(pf::ui::statusBarStyle(), pf::ui::StatusBarStyle::Default) << "after a pop under the guide";

    c.takeAway(*guide_);
    ASSERT_EQ(guide_->superview(), nullptr);
    EXPECT_EQ(pf::ui::statusBarStyle(), pf::ui::StatusBarStyle::LightContent) << "the screen's own, at once";
    tab->pushViewController_animated(pf::make<LightScreen>(), true);
    advance(1);
    EXPECT_EQ(pf::ui::statusBarStyle(), pf::ui::StatusBarStyle::LightContent) << "and after the next push";
    tab->popViewControllerAnimated(true);
    advance(1);
    EXPECT_EQ(pf::ui::statusBarStyle(), pf::ui::StatusBarStyle::LightContent) << "and after the pop";
  }
}

// The guide decides only while it lies above the screen that would: a
// screen presented over the guide, or the tabs put back above it when such a
// screen goes, choose for themselves; a guide laid over a presented screen
// decides over it.
TEST_F(GuideTest, TheGuideDecidesTheStatusBarOnlyWhileItLiesAboveTheDecidingScreen) {
  auto tabs = installRoot();
  auto tab = pf::cast<pf::ui::NavigationController>(tabs->selectedViewController());
  ASSERT_TRUE(tab);
  tab->pushViewController_animated(pf::make<LightScreen>(), false);
  tab->setNavigationBarHidden(true);
  advance(1);
  ASSERT_EQ(pf::ui::statusBarStyle(), pf::ui::StatusBarStyle::Default) << "over the guide";

  tabs->presentViewController_animated_completion(pf::make<LightScreen>(), false, nullptr);
  advance(1);
  EXPECT_EQ(pf::ui::statusBarStyle(), pf::ui::StatusBarStyle::LightContent) << "a screen presented over the guide";
  tabs->dismissViewControllerAnimated_completion(false, nullptr);
  advance(1);
  const auto& views = window()->subviews();
  ASSERT_FALSE(views.empty());
  ASSERT_NE(views.back().get(), guide_.get()) << "the tabs came back above the guide";
  EXPECT_EQ(pf::ui::statusBarStyle(), pf::ui::StatusBarStyle::LightContent) << "the tabs over the guide";

  guide_->removeFromSuperview();
  tabs->presentViewController_animated_completion(pf::make<LightScreen>(), false, nullptr);
  advance(1);
  ASSERT_EQ(pf::ui::statusBarStyle(), pf::ui::StatusBarStyle::LightContent);
  guide_ = QVGuideView::showOnWindow(window());
  ASSERT_TRUE(guide_);
  EXPECT_EQ(pf::ui::statusBarStyle(), pf::ui::StatusBarStyle::Default) << "a guide laid over a presented screen";
  advance(1);
  EXPECT_EQ(pf::ui::statusBarStyle(), pf::ui::StatusBarStyle::Default) << "and still after a turn";
  guide_->dismiss();
  EXPECT_EQ(pf::ui::statusBarStyle(), pf::ui::StatusBarStyle::LightContent) << "the presented screen's own";
  tabs->dismissViewControllerAnimated_completion(false, nullptr);
  advance(1);
}

}  // namespace
