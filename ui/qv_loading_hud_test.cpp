/*
 * Checks the loading box in a test window: where it sits, how a second tip reuses it, when its
 * delegate is told, and what can stand in the indicator's place. Owner records the delegate calls
 * in order and whether the box still had a superview at the first of them. Time is stepped by hand
 * across the delay and the fade, so a test can look at the box before, during and after a hide.
 */
#include "ui/qv_loading_hud.h"

#include <gtest/gtest.h>

#include "platform/testing/ui_test.h"
#include "ui/qv_spinning_circle_view.h"

namespace {

using pf::makeRect;

class Owner : public pf::Object, public QVLoadingHUDDelegate {
 public:
  std::string className() const override { return "Owner"; }
  void hudWasHidden(QVLoadingHUD& hud) override {
    calls.push_back("hudWasHidden");
    inSuperviewWhenTold = hud.superview() != nullptr;
  }
  void hudDidDisappear(QVLoadingHUD&) override { calls.push_back("hudDidDisappear"); }
  std::vector<std::string> calls;
  // Starts out true, so a false value can come only from a callback that found the box already out
  // of its superview.
  bool inSuperviewWhenTold = true;
};

class QVLoadingHUDTest : public pf::testing::UiTest {
 protected:
  size_t hudsIn(const pf::ui::View& v) const {
    size_t n = 0;
    for (const auto& s : v.subviews()) n += dynamic_cast<QVLoadingHUD*>(s.get()) ? 1 : 0;
    return n;
  }
};

TEST_F(QVLoadingHUDTest, MadeOnAViewItIsCentredWithTheLargeWhiteIndicator) {
  auto view = pf::ui::View::viewWithFrame(makeRect(0, 64, 320, 455));
  auto hud = QVLoadingHUD::hudWithView(view);
  // The centre comes from the view's bounds, not its frame, so the y of 64 plays no part: 455 / 2
  // = 227.5.
  EXPECT_EQ(hud->center(), (pf::Point{160, 227.5}));
  EXPECT_DOUBLE_EQ(hud->captionFont()->pointSize(), 16);
  EXPECT_EQ(hud->indicatorStyle(), pf::ui::ActivityIndicatorViewStyle::WhiteLarge);
  EXPECT_TRUE(hud->isActivityIndicatorOn());
  EXPECT_FALSE(hud->isVisible());
  // It stays in the middle when the view grows.
  view->addSubview(hud);
  view->setFrame(makeRect(0, 0, 320, 568));
  // The 113 points of added height are shared by the flexible top and bottom margins, 56.5 each,
  // giving 227.5 + 56.5 = 284.
  EXPECT_EQ(hud->center(), (pf::Point{160, 284}));
}

TEST_F(QVLoadingHUDTest, ATipOverAnotherUpdatesTheSameBoxAndItsEndIsToldOnce) {
  auto owner = pf::make<Owner>();
  auto hud = QVLoadingHUD::hudWithView(window());
  hud->setDelegate(owner);
  window()->addSubview(hud);
  hud->setActivityIndicatorOn(false);
  hud->setCaption("已加入书架");
  hud->show();
  hud->hideAfterDelay(1.5);
  advance(1.0);
  hud->setCaption("请检查你的网络连接");
  hud->show();  // already up: changed in place, the delayed hide dropped
  hud->hideAfterDelay(1.5);
  EXPECT_EQ(hudsIn(*window()), 1u);
  // The this-> is needed: the local hud hides the fixture's method of that name.
  EXPECT_EQ(this->hud(), hud);
  EXPECT_EQ(hud->captionLabel()->text(), pf::String("请检查你的网络连接"));
  advance(1.0);  // past the first tip's time
  EXPECT_TRUE(hud->isVisible());
  EXPECT_TRUE(owner->calls.empty());
  // Uses up the last 0.5 s of the second delay, then the fade, with 0.01 s over so that the end
  // has been reported.
  advance(0.5 + QVLoadingHUD::kFadeDuration + 0.01);
  EXPECT_FALSE(hud->isVisible());
  EXPECT_EQ(owner->calls, (std::vector<std::string>{"hudWasHidden", "hudDidDisappear"}));
  hud->hide();  // already hidden: nothing more to tell
  advance(3);
  EXPECT_EQ(owner->calls.size(), 2u);
  EXPECT_EQ(hud->superview(), window().get());  // kept unless asked otherwise
}

TEST_F(QVLoadingHUDTest, AHudMadeToGoLeavesItsSuperviewBeforeTheDelegateHears) {
  auto owner = pf::make<Owner>();
  auto hud = QVLoadingHUD::hudWithView(window());
  hud->setDelegate(owner);
  hud->setRemoveFromSuperViewOnHide(true);
  window()->addSubview(hud);
  hud->show();
  hud->hide();
  EXPECT_EQ(hud->superview(), window().get());  // still fading
  advance(QVLoadingHUD::kFadeDuration + 0.01);
  EXPECT_EQ(hud->superview(), nullptr);
  EXPECT_FALSE(owner->inSuperviewWhenTold);
  EXPECT_EQ(owner->calls.size(), 2u);
}

TEST_F(QVLoadingHUDTest, APictureOrACustomViewTakesTheIndicatorsPlace) {
  auto hud = QVLoadingHUD::hudWithView(window());
  window()->addSubview(hud);
  auto picture = pf::gfx::Image::imageWithColor_size(pf::gfx::Color::whiteColor(), {24, 24});
  hud->setActivityIndicatorOn(false);
  hud->setImage(picture);
  hud->setCaption("已复制");
  hud->show();
  hud->layoutIfNeeded();
  EXPECT_TRUE(hud->activityIndicator()->isHidden());
  auto shown = pf::testing::findView(hud, [&](const pf::ui::View& v) {
    auto* iv = dynamic_cast<const pf::ui::ImageView*>(&v);
    return iv != nullptr && iv->image() == picture && !iv->isHidden();
  });
  EXPECT_NE(shown, nullptr);

  auto spinner = QVSpinningCircleView::viewWithCircleSize(QVSpinningCircleSizeDefault);
  hud->setCustomView(spinner);
  hud->setActivityIndicatorOn(true);
  hud->update();
  hud->layoutIfNeeded();
  EXPECT_EQ(spinner->superview(), hud.get());
  EXPECT_TRUE(hud->activityIndicator()->isHidden());
  // The image view found earlier must now be hidden: the custom view outranks both the picture and
  // the indicator, even though the indicator was just switched on.
  EXPECT_TRUE(shown->isHidden());
}

}  // namespace
