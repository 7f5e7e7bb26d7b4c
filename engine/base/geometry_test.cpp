// Box, matrix and vector geometry rules.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/base/qv_geometry.h"

namespace {

// Exact comparison works because every snapped edge is a whole number. Edges 0.4 and 0.6 round
// apart, to 0 and 1, and are kept; 2.2 and 2.4 both round to 2, so the midpoint 2.3001 truncates
// to 2 and the pair becomes 2 and 3.
TEST(GeometryTest, SnapToPixels) {
  struct Case {
    __QV_BOX in;
    __QV_BOX out;
  } cases[] = {
      {{0.4, 0, 0.6, 10}, {0, 0, 1, 10}},
      {{2.2, 0, 2.4, 10}, {2, 0, 3, 10}},
      {{-1.5, 0, -0.6, 1}, {-2, 0, -1, 1}},
      {{-0.3, 0, -0.1, 1}, {-1, 0, 0, 1}},    // collapses below zero: mean -0.2 -> -1
      {{2.4, 5.2, 2.2, 5.3}, {3, 5, 2, 6}},   // reversed x pair: right takes m, left m + 1
      {{0.5, 0.49, 1.5, 0.5}, {1, 0, 2, 1}},  // the halves round away from zero
      {{3, 4, 3, 4}, {3, 4, 4, 5}},           // an empty box covers one pixel
  };
  for (const Case& c : cases) {
    // Snapping works in place, so a copy keeps the input for the failure messages.
    __QV_BOX box = c.in;
    box.snapToPixels();
    EXPECT_EQ(box.left, c.out.left) << c.in.left << "," << c.in.right;
    EXPECT_EQ(box.top, c.out.top) << c.in.top << "," << c.in.bottom;
    EXPECT_EQ(box.right, c.out.right) << c.in.left << "," << c.in.right;
    EXPECT_EQ(box.bottom, c.out.bottom) << c.in.top << "," << c.in.bottom;
  }
}

// Both pairs start reversed, so each needs its own swap.
TEST(GeometryTest, Normalize) {
  __QV_BOX box{5, 8, 1, 2};
  box.normalize();
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.top, 2);
  EXPECT_EQ(box.right, 5);
  EXPECT_EQ(box.bottom, 8);
}

TEST(GeometryTest, MatrixIsGeneral) {
  struct Case {
    __QV_MATRIX m;
    bool general;
  } cases[] = {
      {{1, 0, 0, 1, 0, 0}, false},        {{2, 0, 0, 3, 10, -4}, false},
      {{1, 0.00005f, 0, 1, 0, 0}, false}, {{1, 0.001f, 0, 1, 0, 0}, true},
      {{0, 1, -1, 0, 0, 0}, true},        {{-1, 0, 0, 1, 0, 0}, true},
      {{1, 0, 0, -1, 0, 0}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.m.isGeneral(), c.general) << c.m.a << " " << c.m.b << " " << c.m.c << " " << c.m.d;
  }
}

TEST(GeometryTest, VectorAngle) {
  EXPECT_NEAR(vectorAngle({1, 0}, {0, 1}), M_PI / 2, 1e-12);
  // The cross product is 1 * -1 - 0 * 0 = -1, which turns the angle negative.
  EXPECT_NEAR(vectorAngle({1, 0}, {0, -1}), -M_PI / 2, 1e-12);
  // Opposite vectors have a cross product of 0, which is not negative, so the result is +pi rather
  // than -pi.
  EXPECT_NEAR(vectorAngle({1, 0}, {-3, 0}), M_PI, 1e-12);
  // The tolerance is wider here because acos is steep near 1: a rounding error of 1e-16 in the
  // cosine becomes about 1e-8 in the angle.
  EXPECT_NEAR(vectorAngle({2, 2}, {5, 5}), 0.0, 1e-7);
  // Parallel vectors of very different lengths put the cosine at the edge of acos's domain, where
  // rounding above 1 would give NaN without the clamp.
  EXPECT_FALSE(std::isnan(vectorAngle({1e-9, 1e-9}, {3e9, 3e9})));
  EXPECT_EQ(vectorAngle({0, 0}, {1, 0}), 0.0);  // no direction: no angle, not NaN
}

}  // namespace
