#include "platform/gfx/bezier_path.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pf::gfx {
namespace {

// Two squares, the inner one drawn the same way round as the outer: the
// non-zero rule fills the hole, the even-odd rule leaves it open.
Ref<BezierPath> squareInSquare() {
  auto path = BezierPath::bezierPathWithRect(makeRect(0, 0, 30, 30));
  path->appendPath(BezierPath::bezierPathWithRect(makeRect(10, 10, 10, 10)));
  return path;
}

TEST(BezierPathTest, ContainsPointByRule) {
  const auto path = squareInSquare();
  struct Case {
    Point p;
    bool nonZero, evenOdd;
  };
  const Case cases[] = {
      {{5, 5}, true, true},       // between the squares
      {{15, 15}, true, false},    // the hole
      {{35, 15}, false, false},   // outside
      {{NAN, 5}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path->containsPoint_evenOdd(c.p, false), c.nonZero) << c.p.x << "," << c.p.y;
    EXPECT_EQ(path->containsPoint_evenOdd(c.p, true), c.evenOdd) << c.p.x << "," << c.p.y;
  }
  EXPECT_TRUE(path->containsPoint({15, 15}));
  path->setUsesEvenOddFillRule(true);
  EXPECT_FALSE(path->containsPoint({15, 15})) << "the path's own rule";
  EXPECT_FALSE(BezierPath::bezierPath()->containsPoint({0, 0}));
}

TEST(BezierPathTest, ShapesAreCurvesWhereRounded) {
  // A corner point of the bounding box is outside an oval and outside a
  // rounded corner, inside a square corner.
  const Rect r = makeRect(0, 0, 40, 20);
  const auto oval = BezierPath::bezierPathWithOvalInRect(r);
  EXPECT_TRUE(oval->containsPoint({20, 10}));
  EXPECT_FALSE(oval->containsPoint({1, 1}));
  EXPECT_EQ(oval->bounds(), r);

  const auto topLeftOnly = BezierPath::bezierPathWithRoundedRect_byRoundingCorners_cornerRadii(
      r, RectCornerTopLeft, Size{8, 8});
  EXPECT_FALSE(topLeftOnly->containsPoint({1, 1}));
  EXPECT_TRUE(topLeftOnly->containsPoint({39, 1}));
  EXPECT_TRUE(topLeftOnly->containsPoint({1, 19}));
  // A radius beyond half the side is clamped: a stadium, not a loop.
  const auto stadium = BezierPath::bezierPathWithRoundedRect_cornerRadius(r, 100);
  EXPECT_TRUE(stadium->containsPoint({20, 10}));
  EXPECT_FALSE(stadium->containsPoint({1, 1}));
  EXPECT_EQ(stadium->bounds(), r);

  // A half circle clockwise from 0 to pi passes below the centre (y down).
  auto arc = BezierPath::bezierPathWithArcCenter_radius_startAngle_endAngle_clockwise(
      {0, 0}, 10, 0, M_PI, true);
  arc->closePath();
  EXPECT_TRUE(arc->containsPoint({0, 5}));
  EXPECT_FALSE(arc->containsPoint({0, -5}));
  EXPECT_NEAR(arc->currentPoint().x, 10, 1e-9) << "closing returns to the start";
  auto other = BezierPath::bezierPathWithArcCenter_radius_startAngle_endAngle_clockwise(
      {0, 0}, 10, 0, M_PI, false);
  other->closePath();
  EXPECT_TRUE(other->containsPoint({0, -5}));

  auto moved = squareInSquare();
  moved->applyTransform(AffineTransform::makeTranslation(100, 0));
  EXPECT_TRUE(moved->containsPoint({105, 5}));
  EXPECT_EQ(moved->bounds(), makeRect(100, 0, 30, 30));
}

}  // namespace
}  // namespace pf::gfx
