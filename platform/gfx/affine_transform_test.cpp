/*
 * Checks affine maps by sending points, sizes and rectangles through them and comparing with
 * results worked out by hand. The first test fixes the order of composition, the second sends
 * points through a map and its inverse, and the third covers the bounds of a turned rectangle.
 */
#include "platform/gfx/affine_transform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pf::gfx {
namespace {

// Allows for rounding: M_PI / 2 is not exactly a quarter turn, so its cosine is tiny rather than
// 0.
void expectNear(Point a, Point b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(AffineTransformTest, MakeConcatAndApply) {
  struct Case {
    const char* name;
    AffineTransform t;
    Point in, out;
  };
  const auto translate = AffineTransform::makeTranslation(10, 20);
  const auto scale = AffineTransform::makeScale(2, 3);
  const auto quarter = AffineTransform::makeRotation(M_PI / 2);
  // Order shows in the numbers: (1, 1) scaled is (2, 3), then moved is (12, 23); moved first it is
  // (11, 21), then scaled (22, 63).
  const Case cases[] = {
      {"translation", translate, {1, 2}, {11, 22}},
      {"scale", scale, {1, 2}, {2, 6}},
      // A quarter turn takes the x axis onto the y axis (down the screen).
      {"rotation", quarter, {1, 0}, {0, 1}},
      // concat(first, second): scale first, then move.
      {"scale then translate", AffineTransform::concat(scale, translate), {1, 1}, {12, 23}},
      {"translate then scale", AffineTransform::concat(translate, scale), {1, 1}, {22, 63}},
      // A context's translate acts in the transform's own coordinates.
      {"scaled context translated", scale.translatedBy(1, 1), {0, 0}, {2, 3}},
      {"translated context rotated", translate.rotatedBy(M_PI / 2), {1, 0}, {10, 21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectNear(c.t.apply(c.in), c.out);
  }
  // Sizes ignore the translation.
  EXPECT_EQ(translate.apply(Size{3, 4}), (Size{3, 4}));
  EXPECT_TRUE(AffineTransform::identity().isIdentity());
}

TEST(AffineTransformTest, InvertRoundTripsAndRefusesSingular) {
  const AffineTransform t =
      AffineTransform::concat(AffineTransform::makeRotation(0.3),
                              AffineTransform::concat(AffineTransform::makeScale(2, -0.5),
                                                      AffineTransform::makeTranslation(7, -3)));
  const auto inverse = t.inverted();
  ASSERT_TRUE(inverse.has_value());
  for (Point p : {Point{0, 0}, Point{5, -2}, Point{-100, 40}}) expectNear(inverse->apply(t.apply(p)), p);
  EXPECT_FALSE(AffineTransform::makeScale(0, 1).inverted().has_value());
  // Singular without a zero row: 1 * 4 - 2 * 2 = 0.
  EXPECT_FALSE((AffineTransform{1, 2, 2, 4, 0, 0}.inverted().has_value()));
  EXPECT_FALSE((AffineTransform{NAN, 0, 0, 1, 0, 0}.inverted().has_value()));
}

TEST(AffineTransformTest, RectBoundsTheTurnedCorners) {
  // The turn sends (x, y) to (-y, x), so corner (4, 2) lands on (-2, 4) and width and height swap.
  const Rect r = AffineTransform::makeRotation(M_PI / 2).apply(makeRect(0, 0, 4, 2));
  EXPECT_NEAR(r.minX(), -2, 1e-9);
  EXPECT_NEAR(r.minY(), 0, 1e-9);
  EXPECT_NEAR(r.width(), 2, 1e-9);
  EXPECT_NEAR(r.height(), 4, 1e-9);
}

}  // namespace
}  // namespace pf::gfx
