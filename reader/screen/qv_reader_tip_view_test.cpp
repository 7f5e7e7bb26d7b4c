/*
 * Checks the hint overlay in a test window: its texts, its frames at two sizes, and its removal by
 * time or by the close button. The fixture puts a tap-counting page under the overlay in the same
 * host view, so the counter tells whether a touch got through. Removal is read from the overlay's
 * superview becoming null.
 */
#include "reader/screen/qv_reader_tip_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/testing/ui_test.h"
#include "platform/ui/gestures.h"

namespace {

using pf::Ref;
using pf::makeRect;

// Frames made of thirds, compared to a hundredth of a point.
::testing::AssertionResult sameFrame(const pf::Rect& a, const pf::Rect& b) {
  const double d[] = {a.minX() - b.minX(), a.minY() - b.minY(), a.width() - b.width(), a.height() - b.height()};
  for (double v : d) {
    if (std::abs(v) > 0.01) return ::testing::AssertionFailure() << pf::describe(a) << " vs " << pf::describe(b);
  }
  return ::testing::AssertionSuccess();
}

class QVReaderTipViewTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    host_ = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame, window()->bounds());
    window()->addSubview(host_);
    // The page below the hint counts the taps that reach it.
    below_ = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame, host_->bounds());
    // Added before the overlay, so it is the lower sibling and counts a tap only if the overlay
    // lets it through.
    host_->addSubview(below_);
    auto counter = pf::make<TapCounter>();
    counter_ = counter;
    below_->addGestureRecognizer(pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(
        counter, pf::ui::Action(&TapCounter::tapped)));
    tip_ = pf::make<QVReaderTipView>(&QVHelperView::initWithImages_frames_backgroundColor,
                                     std::vector<Ref<pf::gfx::Image>>{}, std::vector<pf::Rect>{},
                                     pf::gfx::Color::colorWithWhite_alpha(0, 0.7));
    ASSERT_TRUE(tip_);
    tip_->setDismissAnimated(false);
    tip_->showInView(host_);
    tip_->layoutIfNeeded();
  }

  struct TapCounter : pf::Object {
    int taps = 0;
    void tapped(pf::ui::TapGestureRecognizer*) { ++taps; }
  };

  Ref<pf::ui::View> host_;
  Ref<pf::ui::View> below_;
  Ref<TapCounter> counter_;
  Ref<QVReaderTipView> tip_;
};

TEST_F(QVReaderTipViewTest, NamesTheThreeZonesInThirds) {
  EXPECT_EQ(tip_->frame(), host_->bounds());
  EXPECT_EQ(tip_->leftTipLabel()->text().utf8(), "上一页");
  EXPECT_EQ(tip_->rightTipLabel()->text().utf8(), "下一页");
  EXPECT_EQ(tip_->midTipLabel()->text().utf8(), "点击中间\n调出菜单\n\n调节字号\n亮度背景");
  // Labels above the darker middle.
  const auto& subviews = tip_->subviews();
  // The empty image list adds no views, so just the overlay's own five children are counted.
  ASSERT_EQ(subviews.size(), 5u);
  EXPECT_EQ(subviews[0], tip_->closeButton());
  EXPECT_EQ(subviews[1], tip_->midView());
  EXPECT_EQ(subviews[4], tip_->rightTipLabel());

  struct Case {
    double w, h;
  };
  // Resizing the view it is shown in lays the thirds out again.
  for (const Case c : {Case{320, 568}, Case{568, 320}}) {
    SCOPED_TRACE(c.w);
    host_->setFrame(makeRect(0, 0, c.w, c.h));
    tip_->layoutIfNeeded();
    EXPECT_TRUE(sameFrame(tip_->closeButton()->frame(), makeRect(c.w - 50, 10, 40, 40)));
    EXPECT_TRUE(sameFrame(tip_->midView()->frame(), makeRect(c.w / 3, 0, c.w / 3, c.h)));
    EXPECT_TRUE(sameFrame(tip_->leftTipLabel()->frame(), makeRect(0, (c.h - 30) / 2, c.w / 3, 30)));
    // Expects the minimum height of 100, which holds while the test font fits the five lines in
    // it.
    EXPECT_TRUE(sameFrame(tip_->midTipLabel()->frame(), makeRect(c.w / 3, (c.h - 100) / 2, c.w / 3, 100)));
    EXPECT_TRUE(sameFrame(tip_->rightTipLabel()->frame(), makeRect(2 * c.w / 3, (c.h - 30) / 2, c.w / 3, 30)));
  }
}

TEST_F(QVReaderTipViewTest, TapsAreSwallowedAndItGoesAfterFiveSeconds) {
  // One tap in each third of a 320-point width, whose borders are near 107 and 213; at y 300 they
  // miss the close button, which ends at y 50.
  for (double x : {50.0, 160.0, 270.0}) {
    tap({x, 300});
    advance(0.5);
  }
  EXPECT_EQ(tip_->superview(), host_.get());
  EXPECT_EQ(counter_->taps, 0);
  // 1.65 s went by in the taps.
  advance(3.2);
  EXPECT_EQ(tip_->superview(), host_.get());
  // 1.65 + 3.2 = 4.85 s was just short of five; this step reaches 5.05 s.
  advance(0.2);
  EXPECT_EQ(tip_->superview(), nullptr);
  // Gone, the view below hears taps again.
  tap({160, 300});
  advance(0.5);
  // Also proves that the counter works, so the zero above means the taps were held back.
  EXPECT_EQ(counter_->taps, 1);
}

TEST_F(QVReaderTipViewTest, TheCloseButtonTakesItAwayAtOnce) {
  // The centre of the button: x is 270 + 20 = 290, y is 10 + 20 = 30.
  tap({320 - 30, 30});
  advance(0.1);
  // Far less than five seconds have passed, so the button and not the timer removed it.
  EXPECT_EQ(tip_->superview(), nullptr);
  EXPECT_EQ(counter_->taps, 0);
}

}  // namespace
