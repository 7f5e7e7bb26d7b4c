#include "platform/gfx/bezier_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace pf::gfx {
namespace {

double midX(const Rect& r) { return r.minX() + r.width() / 2; }
double midY(const Rect& r) { return r.minY() + r.height() / 2; }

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

TEST(BezierPathTest, ArcsThroughACornerTouchBothLines) {
  // A corner turned right and one turned left (as seen on the screen), and
  // an acute one: the line stops where the arc starts, one short curve
  // bends inside the corner, and the path ends on the outgoing line.
  struct Case {
    Point from, corner, towards;
    double radius;
    Point touchIn, touchOut, centre;
    size_t curves;  // a quarter turn or less a curve
  };
  const double acute = 3 / std::tan(M_PI / 8);  // 45 degrees at the corner, radius 3
  const Case cases[] = {
      {{0, 10}, {0, 0}, {20, 0}, 4, {0, 4}, {4, 0}, {4, 4}, 1},
      {{0, 0}, {10, 0}, {10, -10}, 4, {6, 0}, {10, -4}, {6, -4}, 1},
      {{0, 0}, {10, 0}, {0, 10}, 3, {10 - acute, 0}, {10 - acute / std::sqrt(2.0), acute / std::sqrt(2.0)},
       {10 - acute, 3}, 2},
  };
  for (const auto& c : cases) {
    auto path = BezierPath::bezierPath();
    path->moveToPoint(c.from);
    path->addArcThroughCorner_towards_radius(c.corner, c.towards, c.radius);
    const auto& e = path->elements();
    ASSERT_EQ(e.size(), 2 + c.curves) << c.corner.x << "," << c.corner.y << ": the short way round";
    EXPECT_EQ(e[1].type, BezierPath::ElementType::LineTo);
    EXPECT_NEAR(e[1].points[0].x, c.touchIn.x, 1e-9);
    EXPECT_NEAR(e[1].points[0].y, c.touchIn.y, 1e-9);
    EXPECT_NEAR(path->currentPoint().x, c.touchOut.x, 1e-9);
    EXPECT_NEAR(path->currentPoint().y, c.touchOut.y, 1e-9);
    // The middle of every curve lies on the circle about the centre.
    for (size_t i = 2; i < e.size(); ++i) {
      ASSERT_EQ(e[i].type, BezierPath::ElementType::CurveTo);
      const Point p0 = e[i - 1].type == BezierPath::ElementType::CurveTo ? e[i - 1].points[2] : e[i - 1].points[0];
      const Point c1 = e[i].points[0], c2 = e[i].points[1], p3 = e[i].points[2];
      const Point mid{(p0.x + 3 * c1.x + 3 * c2.x + p3.x) / 8, (p0.y + 3 * c1.y + 3 * c2.y + p3.y) / 8};
      EXPECT_NEAR(std::hypot(mid.x - c.centre.x, mid.y - c.centre.y), c.radius, 0.01);
    }
  }

  // A rectangle rounded this way is the rounded rectangle.
  const Rect r = makeRect(0, 0, 40, 20);
  auto drawn = BezierPath::bezierPath();
  drawn->moveToPoint({r.minX(), midY(r)});
  drawn->addArcThroughCorner_towards_radius({r.minX(), r.minY()}, {midX(r), r.minY()}, 5);
  drawn->addArcThroughCorner_towards_radius({r.maxX(), r.minY()}, {r.maxX(), midY(r)}, 5);
  drawn->addArcThroughCorner_towards_radius({r.maxX(), r.maxY()}, {midX(r), r.maxY()}, 5);
  drawn->addArcThroughCorner_towards_radius({r.minX(), r.maxY()}, {r.minX(), midY(r)}, 5);
  drawn->closePath();
  const auto rounded = BezierPath::bezierPathWithRoundedRect_cornerRadius(r, 5);
  for (Point p : {Point{0.6, 0.6}, Point{39.4, 0.6}, Point{39.4, 19.4}, Point{0.6, 19.4}, Point{2, 2},
                  Point{20, 10}, Point{1, 10}, Point{20, 0.5}}) {
    EXPECT_EQ(drawn->containsPoint(p), rounded->containsPoint(p)) << p.x << "," << p.y;
  }
  const Rect bounds = drawn->bounds();
  EXPECT_NEAR(bounds.minX(), 0, 1e-9);
  EXPECT_NEAR(bounds.minY(), 0, 1e-9);
  EXPECT_NEAR(bounds.maxX(), 40, 1e-9);
  EXPECT_NEAR(bounds.maxY(), 20, 1e-9);

  // No corner to round: a straight line, a zero radius; no current point.
  for (auto [towards, radius] : {std::pair{Point{20, 0}, 4.0}, std::pair{Point{10, 10}, 0.0},
                                 std::pair{Point{10, 10}, -2.0}, std::pair{Point{10, 0}, 4.0}}) {
    auto line = BezierPath::bezierPath();
    line->moveToPoint({0, 0});
    line->addArcThroughCorner_towards_radius({10, 0}, towards, radius);
    ASSERT_EQ(line->elements().size(), 2u) << towards.x << "," << towards.y << " r " << radius;
    EXPECT_EQ(line->elements()[1].type, BezierPath::ElementType::LineTo);
    EXPECT_EQ(line->currentPoint(), (Point{10, 0}));
  }
  auto fresh = BezierPath::bezierPath();
  fresh->addArcThroughCorner_towards_radius({3, 4}, {10, 10}, 2);
  ASSERT_EQ(fresh->elements().size(), 1u);
  EXPECT_EQ(fresh->elements()[0].type, BezierPath::ElementType::MoveTo);
  EXPECT_EQ(fresh->currentPoint(), (Point{3, 4}));
}

}  // namespace
}  // namespace pf::gfx
