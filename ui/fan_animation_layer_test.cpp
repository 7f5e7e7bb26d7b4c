/*
 * Tests that a change of the layer's progress redraws its view and, with the basic animation on,
 * runs for a second from the value on screen. A small view records the progress at each draw, and
 * the tests compare those records and the presentation layer's value with points worked out by
 * hand. Time moves through advance(), so the expected midpoints follow from the steps taken.
 */
#include "ui/fan_animation_layer.h"

#include <gtest/gtest.h>

#include "platform/testing/ui_test.h"
#include "platform/ui/animation.h"
#include "platform/ui/render.h"

namespace {

// Draws a pie of the progress its layer presents; remembers what it drew.
class FanView : public pf::ui::View {
 public:
  std::string className() const override { return "FanView"; }
  // The unchecked cast holds because makeLayer() below gives this view a FanAnimationLayer.
  FanAnimationLayer& fan() const { return static_cast<FanAnimationLayer&>(*layer()); }
  void drawRect(const pf::Rect& rect) override {
    // Recorded before the context check, so a draw without a context still counts.
    drawn.push_back(fan().progress());
    auto ctx = pf::gfx::getCurrentContext();
    if (!ctx) return;
    ctx->setFillColor(pf::gfx::Color::blackColor());
    ctx->fillRect(pf::makeRect(0, 0, bounds().width() * fan().progress(), bounds().height()));
  }
  std::vector<double> drawn;

 protected:
  pf::Ref<pf::ui::Layer> makeLayer() const override { return FanAnimationLayer::layer(); }
};

class FanAnimationLayerTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    view = pf::make<FanView>(&FanView::initWithFrame, pf::makeRect(10, 10, 100, 100));
    window()->addSubview(view);
    view->fan().setProgress(0);
    pf::ui::runUpdatePass();
    // The draws made during setup are dropped, so a test sees just the ones it causes.
    view->drawn.clear();
  }
  double presented() const {
    auto p = pf::cast<FanAnimationLayer>(view->layer()->presentationLayer());
    EXPECT_NE(p, nullptr);
    // -1 is outside the range the tests use, so a missing presentation layer also fails the
    // caller's comparison.
    return p ? p->progress() : -1;
  }
  pf::Ref<FanView> view;
};

TEST_F(FanAnimationLayerTest, AChangeOfProgressRedrawsTheViewAndOtherKeysDoNot) {
  view->fan().setValue_forKey(pf::Value(3.0), "other");
  pf::ui::runUpdatePass();
  EXPECT_TRUE(view->drawn.empty());
  view->fan().setProgress(0.25);
  EXPECT_TRUE(view->fan().needsDisplay());
  pf::ui::runUpdatePass();
  EXPECT_EQ(view->drawn, std::vector<double>{0.25});
  // Without the basic animation nothing animates outside an animation block.
  EXPECT_EQ(view->fan().animationForKey("progress"), nullptr);
  EXPECT_FALSE(view->fan().usingBasicAnimation());
}

TEST_F(FanAnimationLayerTest, TheBasicAnimationRunsOneSecondFromTheValueShown) {
  auto& fan = view->fan();
  fan.setUsingBasicAnimation(true);
  fan.setAnimationCircleFanState(2);
  fan.setProgress(1);
  EXPECT_DOUBLE_EQ(fan.progress(), 1);  // the model is final at once
  auto animation = fan.animationForKey("progress");
  ASSERT_NE(animation, nullptr);
  EXPECT_DOUBLE_EQ(animation->duration(), 1.0);
  advance(0.5);
  EXPECT_NEAR(presented(), 0.5, 1e-9);
  auto copy = pf::cast<FanAnimationLayer>(fan.presentationLayer());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->usingBasicAnimation());

  // Turned back midway: from the half shown, not from the model's 1; the
  // view is drawn frame by frame with the value shown at each.
  fan.setProgress(0.2);
  view->drawn.clear();
  advance(0.5);
  // Half of the second has run from 0.5 towards 0.2: 0.5 + (0.2 - 0.5) * 0.5 = 0.35.
  EXPECT_NEAR(presented(), 0.35, 1e-9);
  ASSERT_GT(view->drawn.size(), 5u);
  for (size_t i = 1; i < view->drawn.size(); ++i) EXPECT_LE(view->drawn[i], view->drawn[i - 1]);
  EXPECT_NEAR(view->drawn.front(), 0.5, 0.02);
  EXPECT_NEAR(view->drawn.back(), 0.35, 0.02);
  // With the 0.5 before it this makes 1.01 seconds, just past the duration, so the animation is
  // gone and the model's 0.2 shows.
  advance(0.51);
  EXPECT_EQ(fan.animationForKey("progress"), nullptr);
  EXPECT_DOUBLE_EQ(presented(), 0.2);
}

}  // namespace
