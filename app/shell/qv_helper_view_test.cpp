/*
 * Exercises the overlay on a test window, driving it with simulated taps and with time moved on by
 * advance(). The fixture builds overlays with a single rectangle and counts dismiss block runs in
 * dismissed_. The tests cover where taps count, a tap racing the timer, each way out on its own,
 * and pictures that have no rectangle.
 */
#include "app/shell/qv_helper_view.h"

#include <gtest/gtest.h>

#include "foundation/qv_utility.h"
#include "platform/testing/ui_test.h"

namespace {

class HelperViewTest : public pf::testing::UiTest {
 protected:
  pf::Ref<QVHelperView> overlay(size_t pictures = 1) {
    // The same picture is repeated, but the rectangle list stays at one entry, so a count above 1
    // produces the mismatch that the last test needs.
    std::vector<pf::Ref<pf::gfx::Image>> images(pictures, QVUtility::getImage("IPHONE_114_114"));
    return pf::make<QVHelperView>(&QVHelperView::initWithImages_frames_backgroundColor, images,
                                  std::vector<pf::Rect>{pf::makeRect(100, 200, 120, 120)},
                                  pf::gfx::Color::colorWithWhite_alpha(0, 0.6));
  }
  // Shows the overlay on the window, counting its dismiss block's runs.
  void show(const pf::Ref<QVHelperView>& helper) {
    helper->showInView_withDismissBlock(window(), [this] { ++dismissed_; });
  }
  bool onScreen(const pf::Ref<QVHelperView>& helper) const { return helper->superview() != nullptr; }

  int dismissed_ = 0;
};

TEST_F(HelperViewTest, TapsDismissOnlyInsideTheRectAndWhileAllowed) {
  struct Case {
    const char* name;
    std::optional<pf::Rect> dismissRect;
    bool touchesDismiss;
    pf::Point at;
    bool dismissed;
  };
  const Case cases[] = {
      {"anywhere by default", std::nullopt, true, {20, 500}, true},
      {"inside the rectangle", pf::makeRect(100, 200, 120, 120), true, {160, 260}, true},
      {"outside the rectangle", pf::makeRect(100, 200, 120, 120), true, {20, 500}, false},
      {"taps switched off", std::nullopt, false, {160, 260}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture object, so the count has to start again for each.
    dismissed_ = 0;
    auto helper = overlay();
    if (c.dismissRect) helper->setDismissRect(*c.dismissRect);
    helper->setDismissWhenTouchesEnded(c.touchesDismiss);
    show(helper);
    EXPECT_EQ(helper->frame(), window()->bounds());
    tap(c.at);
    advance(1);
    EXPECT_EQ(onScreen(helper), !c.dismissed);
    EXPECT_EQ(dismissed_, c.dismissed ? 1 : 0);
    // Clears away an overlay that the tap left standing, so it cannot take the next case's tap;
    // where the tap worked, this does nothing.
    helper->dismiss(false);
    advance(1);
  }
}

TEST_F(HelperViewTest, ATapBeforeTheTimerRunsTheBlockOnce) {
  auto helper = overlay();
  show(helper);
  advance(1);
  EXPECT_FALSE(saveSnapshot(*window(), "overlay").empty());
  tap({160, 260});
  // Just past the 0.2 second fade, since the block runs in the fade's completion and not at the
  // tap itself.
  advance(QVHelperView::kFadeDuration + 0.01);
  EXPECT_FALSE(onScreen(helper));
  EXPECT_EQ(dismissed_, 1);
  advance(QVHelperView::kDefaultAutoDismissDelay + 1);
  EXPECT_EQ(dismissed_, 1) << "the timer was called off";
  helper->dismiss();
  advance(1);
  EXPECT_EQ(dismissed_, 1) << "a second dismissal does nothing";
}

TEST_F(HelperViewTest, TheTimerAloneDismissesAndAutoDismissOffWaitsForATap) {
  auto timed = overlay();
  timed->setDismissWhenTouchesEnded(false);
  show(timed);
  // Checks at 4.5 seconds and then at 5.5: the timer fires at 5 and the fade ends at about 5.2, so
  // the two checks bracket the removal.
  advance(QVHelperView::kDefaultAutoDismissDelay - 0.5);
  EXPECT_TRUE(onScreen(timed));
  advance(1);
  EXPECT_FALSE(onScreen(timed));
  EXPECT_EQ(dismissed_, 1);

  auto kept = overlay();
  kept->setAutoDismiss(false);
  show(kept);
  advance(60);
  EXPECT_TRUE(onScreen(kept));
  tap({20, 20});
  advance(1);
  EXPECT_FALSE(onScreen(kept));
  // The count carries on from the first overlay, so 2 means one run for each.
  EXPECT_EQ(dismissed_, 2);
}

TEST_F(HelperViewTest, PicturesWithoutARectangleAreLeftOut) {
  auto helper = overlay(3);
  ASSERT_TRUE(helper);
  EXPECT_EQ(helper->images().size(), 3u);
  ASSERT_EQ(helper->imageViews().size(), 1u);
  EXPECT_EQ(helper->imageViews()[0]->frame(), pf::makeRect(100, 200, 120, 120));
  EXPECT_EQ(helper->subviews().size(), 1u);
}

}  // namespace
