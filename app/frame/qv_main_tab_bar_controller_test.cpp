// The main tab bar controller and its bar: layout, selection, the pop on
// re-selection, hiding, badges and the buttons during a push; and pictures
// of the frame for a person to look at.
#include <gtest/gtest.h>

#include "app/frame/frame_test_support.h"
#include "platform/ui/layer.h"
#include "platform/ui/render.h"

namespace {

using frame_test::ColourScreen;
using pf::Ref;

// Items carry a title and no picture, which is enough for the layout test: it checks where the
// buttons lie, not what they show.
pf::Array fourItems() {
  pf::Array items;
  for (const char* title : {"a", "b", "c", "d"}) {
    pf::Dictionary item;
    item.set(kQVTabTitleKey, pf::Value(pf::String(title)));
    items.add(pf::Value(item));
  }
  return items;
}

class QVMainTabBarControllerTest : public frame_test::FrameTest {
 protected:
  // Goes through a tap at the button's centre instead of setting the selection, so a disabled
  // button can be seen to ignore it. at() throws for an index that has no button.
  void tapButton(size_t index) { tap(centreOf(*manager()->rootViewController()->tabBar()->buttons().at(index))); }
};

TEST_F(QVMainTabBarControllerTest, ButtonsSit80PointsApartInACentredRow) {
  struct Case {
    double barWidth;
    double firstX;
  };
  // Four buttons of 80 points take 320, so the row starts at (width - 320) / 2: 0 for 320, 80 for
  // 480, and 27.5 for 375, where the half point must not be rounded away.
  for (const Case& c : {Case{320, 0}, Case{480, 80}, Case{375, 27.5}}) {
    auto bar = pf::make<QVMainTabBar>(&QVMainTabBar::initWithFrame_buttonImages, pf::makeRect(0, 0, c.barWidth, 49),
                                      fourItems());
    // Stops the test here on a wrong count, as the loop below indexes four buttons.
    ASSERT_EQ(bar->buttons().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      const pf::Rect f = bar->buttons()[i]->frame();
      EXPECT_DOUBLE_EQ(f.minX(), c.firstX + 80.0 * static_cast<double>(i)) << c.barWidth << " " << i;
      EXPECT_DOUBLE_EQ(f.width(), 80);
      EXPECT_DOUBLE_EQ(f.height(), 49);
      EXPECT_EQ(bar->buttons()[i]->tag(), static_cast<int64_t>(i));
    }
  }
}

TEST_F(QVMainTabBarControllerTest, TheBarLiesOverTheBottomOfTheContent) {
  auto root = installRoot();
  // The bar starts at 568 - 49 = 519, while the transition view keeps the full 568 points, so
  // content runs on beneath the bar instead of ending above it.
  EXPECT_EQ(root->tabBar()->frame(), pf::makeRect(0, 568 - 49, 320, 49));
  EXPECT_EQ(root->transitionView()->frame(), pf::makeRect(0, 0, 320, 568));
  EXPECT_EQ(tab(0)->view()->superview(), root->transitionView().get());
  EXPECT_TRUE(root->tabBar()->buttons()[0]->isSelected());
}

TEST_F(QVMainTabBarControllerTest, TappingTabsSwitchesAndTheSelectedTabPopsToItsRoot) {
  auto root = installRoot();
  tapButton(1);
  settle();
  EXPECT_EQ(root->selectedIndex(), 1u);
  EXPECT_EQ(topController()->className(), "QVBookStoreViewController");
  // Exactly one subview proves that the first tab's view was taken out, and makes the index on the
  // next line valid.
  ASSERT_EQ(root->transitionView()->subviews().size(), 1u);
  EXPECT_EQ(root->transitionView()->subviews()[0], tab(1)->view());
  EXPECT_TRUE(root->tabBar()->buttons()[1]->isSelected());
  EXPECT_FALSE(root->tabBar()->buttons()[0]->isSelected());

  auto pushed = ColourScreen::make(0x336699);
  tab(1)->pushViewController_animated(pushed, false);
  settle();
  ASSERT_EQ(topController(), pushed);
  // Tab 1 is selected already, so this tap changes no selection; its one effect is to pop the
  // pushed screen.
  tapButton(1);
  advance(1);
  EXPECT_EQ(tab(1)->viewControllers().size(), 1u);
  EXPECT_EQ(topController()->className(), "QVBookStoreViewController");
}

TEST_F(QVMainTabBarControllerTest, SelectingFromCodePopsTheNewlySelectedTab) {
  auto root = installRoot();
  root->setSelectedIndex(2);
  // The tab has to be selected before this push: the navigation controller refuses to push onto a
  // filled stack whose tab is not shown.
  tab(2)->pushViewController_animated(ColourScreen::make(0x112233), false);
  root->setSelectedIndex(0);
  advance(1);
  ASSERT_EQ(tab(2)->viewControllers().size(), 2u) << "leaving a tab keeps its stack";
  // The pop belongs to arriving at a tab, not to leaving it, so the stack shrinks from two to one
  // here.
  root->setSelectedIndex(2);
  advance(1);
  EXPECT_EQ(root->selectedIndex(), 2u);
  EXPECT_EQ(tab(2)->viewControllers().size(), 1u);
}

TEST_F(QVMainTabBarControllerTest, HidingTwiceAnimatesOnce) {
  auto root = installRoot();
  auto bar = root->tabBar();
  root->hidesTabBar_animated(true, true);
  EXPECT_TRUE(root->tabBarHidden());
  // The frame takes its final place at once, just below the 568-point window; the slide itself
  // exists only as an animation on the layer.
  EXPECT_DOUBLE_EQ(bar->frame().minY(), 568);
  EXPECT_FALSE(bar->layer()->animationKeys().empty());
  EXPECT_FALSE(bar->isHidden()) << "seen while it slides";
  // Half a second is taken as long enough for the slide to end, and the bar is marked hidden once
  // it has.
  advance(0.5);
  ASSERT_TRUE(bar->layer()->animationKeys().empty());
  EXPECT_TRUE(bar->isHidden()) << "out of sight, its buttons are not offered";
  root->hidesTabBar_animated(true, true);
  EXPECT_TRUE(root->tabBarHidden());
  EXPECT_TRUE(bar->layer()->animationKeys().empty()) << "already there: no second slide";

  root->hidesTabBar_animated(false, false);
  EXPECT_FALSE(root->tabBarHidden());
  EXPECT_FALSE(bar->isHidden());
  EXPECT_DOUBLE_EQ(bar->frame().minY(), 568 - 49);
  EXPECT_TRUE(bar->layer()->animationKeys().empty());

  // Showing another tab brings a hidden bar back.
  root->hidesTabBar_animated(true, false);
  root->setSelectedIndex(1);
  EXPECT_FALSE(root->tabBarHidden());
  EXPECT_DOUBLE_EQ(bar->frame().minY(), 568 - 49);
}

TEST_F(QVMainTabBarControllerTest, BadgesOnlyOnTabsThatExist) {
  auto root = installRoot();
  auto bar = root->tabBar();
  // Counts the buttons whose badge is not hidden, so a badge set on a wrong tab would show up too.
  auto badgesShown = [&] {
    int shown = 0;
    for (const auto& b : bar->buttons()) shown += b->superscripte()->isHidden() ? 0 : 1;
    return shown;
  };
  ASSERT_EQ(badgesShown(), 0);
  // With four tabs, 4 is one past the last and -1 lies before the first. Both setters must ignore
  // such an index and show nothing.
  bar->setTabIndex_withTag(4, true);
  bar->setTabIndex_withTag(-1, true);
  bar->setTabIndex_withEdgeValue(4, 3);
  bar->setTabIndex_withEdgeValue(-1, 3);
  EXPECT_EQ(badgesShown(), 0);

  bar->setTabIndex_withTag(3, true);
  auto dot = bar->buttons()[3]->superscripte();
  EXPECT_FALSE(dot->isHidden());
  EXPECT_NE(dot->superscriptStyle(), QVBookReviewsSuperscript::kStyleNumber);
  EXPECT_EQ(dot->frame().size, (pf::Size{9, 9}));
  // The same badge showing a number afterwards is a full-height capsule.
  bar->setTabIndex_withEdgeValue(3, 12);
  EXPECT_EQ(dot->stringValue(), pf::String("12"));
  EXPECT_EQ(dot->frame().size, (pf::Size{20, 20}));
  // Going back from the number to the dot must shrink the same badge again, so the size may not be
  // left over from the earlier style.
  bar->setTabIndex_withTag(3, true);
  EXPECT_EQ(dot->frame().size, (pf::Size{9, 9}));
  bar->setTabIndex_withTag(3, false);
  EXPECT_TRUE(dot->isHidden());

  // Numbers too long for the badge are capped, so 150 reads "99+"; a value of 0 hides the badge
  // instead of showing a zero.
  bar->setTabIndex_withEdgeValue(2, 150);
  auto number = bar->buttons()[2]->superscripte();
  EXPECT_FALSE(number->isHidden());
  EXPECT_EQ(number->stringValue(), pf::String("99+"));
  bar->setTabIndex_withEdgeValue(2, 0);
  EXPECT_TRUE(number->isHidden());
}

TEST_F(QVMainTabBarControllerTest, TabButtonsAreOffWhileAPushSlidesIn) {
  auto root = installRoot();
  tab(0)->pushViewController_animated(ColourScreen::make(0x445566), true);
  // The buttons go off as the push starts and come on again with the delayed did-show notice. The
  // test takes 0.1 s as still inside that time and 0.6 s in all as past it.
  for (const auto& b : root->tabBar()->buttons()) EXPECT_FALSE(b->isEnabled());
  tapButton(1);
  advance(0.1);
  EXPECT_EQ(root->selectedIndex(), 0u) << "a disabled tab does not switch";
  advance(0.5);
  for (const auto& b : root->tabBar()->buttons()) EXPECT_TRUE(b->isEnabled());
  tapButton(1);
  settle();
  EXPECT_EQ(root->selectedIndex(), 1u);
}

TEST_F(QVMainTabBarControllerTest, ControllersFindTheirTabBarController) {
  auto root = installRoot();
  auto pushed = ColourScreen::make(0);
  // Selected first, because the push below would be refused on a tab that is not shown.
  root->setSelectedIndex(3);
  ASSERT_TRUE(tab(3)->pushViewController_animated(pushed, false));
  using UIViewController_QVMainTabBarControllerSupport::qvMainTabBarController;
  EXPECT_EQ(qvMainTabBarController(*pushed), root.get());
  EXPECT_EQ(qvMainTabBarController(*tab(3)), root.get());
  // The tab bar controller does not count as its own, and a controller that stands in no stack
  // finds none.
  EXPECT_EQ(qvMainTabBarController(*root), nullptr);
  EXPECT_EQ(qvMainTabBarController(*ColourScreen::make(0)), nullptr);
}

// A button that counts how often it is laid out.
class CountingButton : public QVTabbarButton {
 public:
  void layoutSubviews() override {
    // Counted before the base class runs, so a layout started from inside it would be counted as
    // well.
    ++layouts;
    QVTabbarButton::layoutSubviews();
  }
  int layouts = 0;
};

TEST_F(QVMainTabBarControllerTest, AButtonDeepInTheTreeIsLaidOutOncePerPass) {
  // A button used to mark itself for layout while being laid out, so every
  // ancestor repeated its rounds: deep in a tree, one pass never ended.
  Ref<pf::ui::View> parent = window();
  // Nine nested views make repeated rounds visible: if every level ran its layout twice, the
  // button would be laid out 2^9 = 512 times.
  for (int depth = 0; depth < 9; ++depth) {
    auto v = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame, pf::makeRect(0, 0, 320, 100));
    parent->addSubview(v);
    parent = v;
  }
  auto button = pf::make<CountingButton>(&CountingButton::initWithFrame, pf::makeRect(0, 0, 80, 49));
  button->setTitle_forState(pf::String("a"), pf::ui::ControlStateNormal);
  parent->addSubview(button);
  settle();
  EXPECT_GE(button->layouts, 1);
  // One extra layout is tolerated. The counter is not reset, so the limit of 4 further down covers
  // both passes, two for each.
  EXPECT_LE(button->layouts, 2);
  button->setSelected(true);
  settle();
  EXPECT_LE(button->layouts, 4);
}

// -- Pictures.

class QVMainTabBarPictureTest : public frame_test::FrameTest {};

// 0xRRGGBB of a pixel of a window picture at a point.
uint32_t rgbAt(const Ref<pf::gfx::Image>& image, pf::Point p) {
  // Points are turned into pixels by the picture's scale, so 10.5 at scale 2 reads pixel 21; the
  // mask drops the alpha byte.
  return image->pixelAt(static_cast<int>(p.x * image->scale()), static_cast<int>(p.y * image->scale())) & 0xffffff;
}

// A grey has three equal channels and so cannot have red below 120 and green above 150 at once; no
// grey button passes for teal.
bool teal(uint32_t rgb) {
  const int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
  return r < 120 && g > 150 && b > 140;
}

TEST_F(QVMainTabBarPictureTest, EachTabSelected) {
  auto root = installRoot();
  for (size_t i = 0; i < 4; ++i) {
    root->setSelectedIndex(i);
    settle();
    auto shot = pf::ui::snapshot(*window());
    ASSERT_NE(shot, nullptr);
    EXPECT_FALSE(saveSnapshot(*window(), "tab-" + std::to_string(i)).empty());
    // The selected button's picture is drawn in the accent colour, the others in grey.
    for (size_t j = 0; j < 4; ++j) {
      const auto& button = root->tabBar()->buttons()[j];
      // The null target stands for the window, whose coordinates the snapshot uses.
      const pf::Rect f = button->imageView()->convertRect_toView(button->imageView()->bounds(), nullptr);
      bool anyTeal = false;
      // Half-point steps visit each pixel at scale 2. One teal pixel is enough, since the picture
      // need not fill its frame.
      for (double y = f.minY(); y < f.maxY(); y += 0.5) {
        for (double x = f.minX(); x < f.maxX(); x += 0.5) anyTeal = anyTeal || teal(rgbAt(shot, pf::Point{x, y}));
      }
      EXPECT_EQ(anyTeal, i == j) << "selected " << i << ", button " << j;
    }
  }
}

TEST_F(QVMainTabBarPictureTest, BadgesOnTabs2And3) {
  auto root = installRoot();
  root->tabBar()->setTabIndex_withEdgeValue(2, 7);
  root->tabBar()->setTabIndex_withTag(3, true);
  settle();
  EXPECT_FALSE(saveSnapshot(*window(), "badges").empty());
  auto shot = pf::ui::snapshot(*window());
  for (size_t i : {2u, 3u}) {
    const auto& badge = root->tabBar()->buttons()[i]->superscripte();
    const pf::Rect f = badge->convertRect_toView(badge->bounds(), nullptr);
    // Reads 2.5 points in from the left edge at half height: well inside the 9-point dot, and
    // aside from the middle, where a number would be drawn.
    const uint32_t rgb = rgbAt(shot, pf::Point{f.minX() + 2.5, f.minY() + f.height() / 2});
    EXPECT_GT((rgb >> 16) & 0xff, 180u) << "a red badge on tab " << i;
    EXPECT_LT((rgb >> 8) & 0xff, 120u) << "a red badge on tab " << i;
  }
}

}  // namespace
