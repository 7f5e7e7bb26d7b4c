#include "ui/qv_spinning_circle_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "foundation/qv_functions.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/animation.h"
#include "platform/ui/render.h"

namespace {

class QVSpinningCircleViewTest : public pf::testing::UiTest {};

double shownAngle(const pf::ui::View& v) {
  const auto t = v.layer()->presentationLayer()->affineTransform();
  return std::atan2(t.b, t.a);
}

TEST_F(QVSpinningCircleViewTest, SizesAndSpeed) {
  const std::pair<int, double> sizes[] = {{0, 20}, {1, 32}, {2, 44}, {7, 32}, {-1, 32}};
  for (auto [size, side] : sizes) {
    auto v = QVSpinningCircleView::viewWithCircleSize(size);
    EXPECT_EQ(v->bounds().size, (pf::Size{side, side})) << size;
    EXPECT_EQ(v->sizeThatFits({}), (pf::Size{side, side})) << size;
  }

  auto v = QVSpinningCircleView::viewWithCircleSize(QVSpinningCircleSizeDefault);
  window()->addSubview(v);
  EXPECT_TRUE(v->isAnimating());
  v->setSpeed(0.55);
  v->setSpeed(0);
  v->setSpeed(-1);
  v->setSpeed(std::nan(""));
  EXPECT_DOUBLE_EQ(v->speed(), 0.55);
  auto spin = v->layer()->animationForKey(QVSpinningCircleView::kSpinKey);
  ASSERT_NE(spin, nullptr);
  EXPECT_DOUBLE_EQ(spin->duration(), 0.55);
  // A quarter of a turn after a quarter of its time, on and on.
  advance(0.55 * 10 + 0.55 / 4);
  EXPECT_NEAR(shownAngle(*v), std::numbers::pi / 2, 1e-6);

  v->stopAnimating();
  EXPECT_FALSE(v->isAnimating());
  EXPECT_EQ(v->layer()->animationForKey(QVSpinningCircleView::kSpinKey), nullptr);
  advance(0.1);
  EXPECT_NEAR(shownAngle(*v), 0, 1e-9);
}

TEST_F(QVSpinningCircleViewTest, TheRingIsDrawnInItsColourWithOneQuarterOpen) {
  auto v = QVSpinningCircleView::viewWithCircleSize(QVSpinningCircleSizeLarge);
  v->stopAnimating();
  const auto green = QVColorFromHexString("#01ae8b");
  v->setColor(green);
  auto picture = pf::ui::snapshot(*v);
  ASSERT_NE(picture, nullptr);
  const double s = picture->scale();
  // Premultiplied 0xAARRGGBB of opaque #01ae8b.
  auto at = [&](double x, double y) {
    return picture->pixelAt(static_cast<int>(x * s), static_cast<int>(y * s));
  };
  // The ring's middle line lies (44 - 4.4) / 2 = 19.8 points from the centre.
  // Painted from the top round by the right and the bottom to the left;
  // the quarter between left and top stays open.
  const double r = 19.8, d = r / std::numbers::sqrt2;
  EXPECT_EQ(at(22 + r, 22), 0xff01ae8bu);      // right
  EXPECT_EQ(at(22, 22 + r), 0xff01ae8bu);      // bottom
  EXPECT_EQ(at(22 - r, 22), 0xff01ae8bu);      // left
  EXPECT_EQ(at(22 - d, 22 - d) >> 24, 0u);     // top left: open
  EXPECT_EQ(at(22, 22) >> 24, 0u);             // the middle stays clear
}

}  // namespace
