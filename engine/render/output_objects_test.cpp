/*
 * Checks the pen, brush, path, region and image objects through their public calls, with results
 * worked out by hand. Path tests copy the element list into plain values and compare it verb by
 * verb, or probe the filled shape with containsPoint. Pen tests read the derived stroke from
 * paint(). Region tests build areas from boxes and paths and probe single points and bounds. The
 * numbers often sit just on either side of a rounding or tolerance limit, so changing one can
 * empty a test of its meaning.
 */
#include "engine/render/output_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A plain copy of one path element, so that expected paths can be written as literals. xy holds x
// and y in turn, which makes six numbers for a cubic.
struct Element {
  int verb;
  std::vector<double> xy;
};

std::vector<Element> elementsOf(const CSkiaOutputPath& path) {
  std::vector<Element> out;
  for (const auto& e : path.data().elements()) {
    Element el{e.verb, {}};
    // A close is listed without coordinates, matching the empty {} in the expected lists.
    if (e.verb != kPathClose) {
      for (int i = 0; i < e.pointCount(); ++i) {
        el.xy.push_back(e.pts[i].x);
        el.xy.push_back(e.pts[i].y);
      }
    }
    out.push_back(el);
  }
  return out;
}

void expectElements(const CSkiaOutputPath& path, const std::vector<Element>& expected) {
  const auto actual = elementsOf(path);
  // The sizes are asserted before indexing, so a short list cannot be read past its end. ASSERT
  // leaves only this helper; the calling test goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].verb, expected[i].verb) << "element " << i;
    ASSERT_EQ(actual[i].xy.size(), expected[i].xy.size()) << "element " << i;
    for (size_t k = 0; k < actual[i].xy.size(); ++k) {
      // A float near 10 is off by less than 5e-7, so this tolerance accepts coordinates held in
      // either float or double.
      EXPECT_NEAR(actual[i].xy[k], expected[i].xy[k], 1e-6) << "element " << i << " value " << k;
    }
  }
}

TEST(OutputPen, WidthFollowsTheTransformScaleWithAFloor) {
  struct Case {
    double width;
    __QV_MATRIX matrix;
    double stroke;
  };
  // The first and last cases reach the floor: 0.5 * 1 = 0.5 and 0.1 * 2 = 0.2 both become 0.75.
  // The others stay above it, for example 1 * sqrt(9 + 16) = 5.
  const Case cases[] = {
      {0.5, {1, 0, 0, 1, 0, 0}, 0.75},
      {2.0, {0, -3, 3, 0, 0, 0}, 6.0},  // a = 0: scale |b|
      {2.0, {-2, 0, 0, 2, 0, 0}, 4.0},  // b = 0: scale |a|
      {1.0, {3, 4, -4, 3, 0, 0}, 5.0},  // both: sqrt(a^2 + b^2)
      {0.1, {2, 0, 0, 2, 0, 0}, 0.75},
  };
  for (const Case& c : cases) {
    CSkiaOutputPen pen;
    pen.setWidth(c.width);
    pen.setTransform(&c.matrix);
    EXPECT_DOUBLE_EQ(pen.paint().stroke.width, c.stroke) << c.width;
  }
  CSkiaOutputPen pen;
  // The expected 1.0 is the default width. Had -4 been stored and then raised to the floor, the
  // stroke would be 0.75 instead.
  pen.setWidth(-4.0);
  EXPECT_DOUBLE_EQ(pen.paint().stroke.width, 1.0) << "a negative width is not taken";
}

TEST(OutputPen, CapAndJoinCodes) {
  struct Case {
    int code;
    int cap;
    int join;
  };
  // 17 and 18 give the same caps as 1 and 2, but as joins they fall back to miter. Caps and joins
  // therefore cannot share one lookup.
  const Case cases[] = {{0, kCapButt, kJoinMiter},  {1, kCapSquare, kJoinBevel}, {2, kCapRound, kJoinRound},
                        {3, kCapButt, kJoinMiter},  {7, kCapButt, kJoinMiter},   {17, kCapSquare, kJoinMiter},
                        {18, kCapRound, kJoinMiter}, {-1, kCapButt, kJoinMiter}};
  for (const Case& c : cases) {
    CSkiaOutputPen pen;
    pen.setEndCap(c.code);
    pen.setJoin(c.code);
    EXPECT_EQ(pen.paint().stroke.cap, c.cap) << c.code;
    EXPECT_EQ(pen.paint().stroke.join, c.join) << c.code;
  }
  CSkiaOutputPen pen;
  pen.setMiterLimit(7.0);
  // The refused limit must leave the 7 set before it, not bring back a default.
  pen.setMiterLimit(-1.0);
  EXPECT_DOUBLE_EQ(pen.paint().stroke.miterLimit, 7.0);
}

TEST(OutputPen, DashPatternsGetAMinimumDash) {
  struct Case {
    std::vector<double> pattern;
    std::vector<double> dashes;
  };
  // A twentieth of the gap 10 is 0.5. For the gap 0.2 it would be 0.01, and 0.015 is expected
  // instead. In the four-part pattern 0.01 also becomes 0.015, not a twentieth of its gap.
  const Case cases[] = {
      {{0, 10}, {0.5, 10}},           // dots: the minimum is a twentieth of the gap
      {{0, 0.2}, {0.015, 0.2}},       // gaps too small for that rule
      {{6, 6}, {6, 6}},               // unchanged
      {{0.01, 1, 3, 1}, {0.015, 1, 3, 1}},
      {{5}, {5}},                     // odd patterns pass unchanged
  };
  for (const Case& c : cases) {
    CSkiaOutputPen pen;
    pen.setStyle(3);
    pen.setDash(c.pattern.data(), static_cast<int>(c.pattern.size()), 2.0);
    ASSERT_EQ(pen.paint().stroke.dashes.size(), c.dashes.size());
    for (size_t i = 0; i < c.dashes.size(); ++i) {
      EXPECT_NEAR(pen.paint().stroke.dashes[i], c.dashes[i], 1e-6);
    }
    EXPECT_DOUBLE_EQ(pen.paint().stroke.dashPhase, 2.0);
    EXPECT_EQ(pen.dashRecord().front(), 2.0);
  }
}

TEST(OutputPen, DashesApplyOnlyInTheDashedStyle) {
  const double pattern[2] = {4, 2};
  CSkiaOutputPen pen;
  // The pattern arrives while the pen is still solid: it has to be recorded without showing in the
  // stroke.
  pen.setDash(pattern, 2, 0);
  EXPECT_TRUE(pen.paint().stroke.dashes.empty()) << "style 1 is solid";
  pen.setStyle(3);
  EXPECT_EQ(pen.paint().stroke.dashes.size(), 2u) << "switching style builds from the stored record";
  // Neither call may touch the record, which still holds three values: the phase and the lengths 4
  // and 2.
  pen.setDash(nullptr, 2, 0);
  pen.setDash(pattern, 0, 0);
  EXPECT_EQ(pen.dashRecord().size(), 3u) << "empty patterns are ignored";
  pen.setStyle(1);
  EXPECT_TRUE(pen.paint().stroke.dashes.empty());
  const double unusable[2] = {3, -1};
  // Going back to style 3 first restores the dashes 4 and 2, so the empty list below can only come
  // from the unusable pattern.
  pen.setStyle(3);
  pen.setDash(unusable, 2, 0);
  EXPECT_TRUE(pen.paint().stroke.dashes.empty()) << "a negative gap strokes solid";
}

TEST(OutputBrush, ColorReachesBothPaints) {
  CSkiaOutputBrush brush;
  EXPECT_EQ(brush.kind(), 0);
  EXPECT_EQ(brush.color(), 0xFFFFFFFFu);
  // Four different bytes, so a lost alpha or two swapped channels would show.
  brush.setColor(0x80123456);
  EXPECT_EQ(brush.fillPaint().color, 0x80123456u);
  EXPECT_EQ(brush.outlinePaint().color, 0x80123456u);
}

TEST(OutputPath, AddLineJoinsTouchingLinesIntoOneFigure) {
  CSkiaOutputPath touching;
  touching.addLine(0, 0, 10, 0);
  // Starts exactly where the first line ended, so the point (10, 0) is not repeated.
  touching.addLine(10, 0, 10, 10);
  expectElements(touching, {{kPathMove, {0, 0}}, {kPathLine, {10, 0}}, {kPathLine, {10, 10}}});

  CSkiaOutputPath gap;
  gap.addLine(0, 0, 10, 0);
  // A difference of 0.001 already counts as a gap. It is bridged by a line in the same figure, not
  // by a new move.
  gap.addLine(10.001, 0, 10, 10);
  expectElements(gap, {{kPathMove, {0, 0}}, {kPathLine, {10, 0}}, {kPathLine, {10.001f, 0}}, {kPathLine, {10, 10}}});

  CSkiaOutputPath afterClose;
  afterClose.addLine(0, 0, 5, 0);
  afterClose.closeFigure();
  // After a close there is no joining line from (5, 0): the curve opens its own figure at (7, 7).
  afterClose.addBezier(7, 7, 8, 8, 9, 9, 10, 10);
  expectElements(afterClose, {{kPathMove, {0, 0}}, {kPathLine, {5, 0}}, {kPathClose, {}}, {kPathMove, {7, 7}},
                              {kPathCubic, {8, 8, 9, 9, 10, 10}}});

  CSkiaOutputPath started;
  // On an empty path this adds no element, and the line that follows still gives just one move.
  started.startFigure();
  started.addLine(3, 4, 5, 6);
  expectElements(started, {{kPathMove, {3, 4}}, {kPathLine, {5, 6}}});
}

TEST(OutputPath, SegmentsAfterACloseStartAtTheFigure) {
  CSkiaOutputPath path;
  path.moveTo(2, 3);
  path.lineTo(8, 3);
  path.closeFigure();
  // The close took the current point back to (2, 3). The next segment needs that start spelled
  // out, hence the second move in the expected list.
  path.lineTo(8, 9);
  expectElements(path, {{kPathMove, {2, 3}}, {kPathLine, {8, 3}}, {kPathClose, {}}, {kPathMove, {2, 3}},
                        {kPathLine, {8, 9}}});
  EXPECT_DOUBLE_EQ(path.currentPoint().x, 8);
  EXPECT_DOUBLE_EQ(path.currentPoint().y, 9);
  CSkiaOutputPath empty;
  EXPECT_DOUBLE_EQ(empty.currentPoint().x, 0);
}

TEST(OutputPath, BoundsWidenByHalfTheStroke) {
  CSkiaOutputPath path;
  path.moveTo(10, 20);
  // The points span x 10 to 50 and y 0 to 40. Half of the stroke width 4 adds 2 on each side,
  // which gives 8, -2, 52 and 42.
  path.quadTo({50, 0}, {30, 40});
  __QV_BOX box;
  ASSERT_TRUE(path.bounds(&box, 4));
  EXPECT_DOUBLE_EQ(box.left, 8);
  EXPECT_DOUBLE_EQ(box.top, -2);  // the control point counts
  EXPECT_DOUBLE_EQ(box.right, 52);
  EXPECT_DOUBLE_EQ(box.bottom, 42);
  EXPECT_FALSE(path.bounds(&box, -1));
  EXPECT_FALSE(path.bounds(nullptr, 1));
}

TEST(OutputPath, SnapRectangle) {
  CSkiaOutputPath square;
  square.moveTo(0, 0);
  square.lineTo(10, 0);
  square.lineTo(10, 10);
  square.lineTo(0, 10);
  square.closeFigure();
  ASSERT_TRUE(square.snapRectangle());
  // The snapped path ends with an extra move to (10, 0), so it has six elements where the square
  // was drawn with five.
  expectElements(square, {{kPathMove, {0, 0}}, {kPathLine, {10, 0}}, {kPathLine, {10, 10}}, {kPathLine, {0, 10}},
                          {kPathClose, {}}, {kPathMove, {10, 0}}});

  CSkiaOutputPath fractional;
  // Each edge goes to the nearest whole number: 0.3 to 0, 10.6 to 11 and 9.7 to 10. The bounds are
  // then read with stroke width 0, so nothing is added to them.
  fractional.moveTo(0.3, 0.2);
  fractional.lineTo(10.6, 0.2);
  fractional.lineTo(10.6, 9.7);
  fractional.lineTo(0.3, 9.7);
  fractional.closeFigure();
  ASSERT_TRUE(fractional.snapRectangle());
  __QV_BOX box;
  fractional.bounds(&box, 0);
  EXPECT_DOUBLE_EQ(box.left, 0);
  EXPECT_DOUBLE_EQ(box.right, 11);
  EXPECT_DOUBLE_EQ(box.bottom, 10);

  CSkiaOutputPath triangle;
  triangle.moveTo(0, 0);
  triangle.lineTo(10, 0);
  triangle.lineTo(10, 10);
  triangle.closeFigure();
  EXPECT_FALSE(triangle.snapRectangle());
  // A refused path keeps its elements: the move, two lines and the close.
  EXPECT_EQ(elementsOf(triangle).size(), 4u);

  CSkiaOutputPath curved;
  curved.moveTo(0, 0);
  curved.lineTo(10, 0);
  // The end points are those of a rectangle, and only the curved side rules it out. Comparing
  // corners alone would accept this path.
  curved.quadTo({12, 5}, {10, 10});
  curved.lineTo(0, 10);
  curved.closeFigure();
  EXPECT_FALSE(curved.snapRectangle());
}

TEST(OutputPath, ReverseWalksFiguresAndSegmentsBackwards) {
  CSkiaOutputPath path;
  path.moveTo(0, 0);
  path.lineTo(10, 0);
  path.quadTo({15, 5}, {10, 10});
  path.closeFigure();
  path.moveTo(20, 20);
  path.cubicTo({21, 21}, {22, 22}, {23, 20});
  // The last figure comes first and the cubic's control points change places. The closed figure
  // now starts at its last drawn point (10, 10), runs back to (0, 0) and is closed again.
  path.reverse();
  expectElements(path, {{kPathMove, {23, 20}},
                        {kPathCubic, {22, 22, 21, 21, 20, 20}},
                        {kPathMove, {10, 10}},
                        {kPathQuad, {15, 5, 10, 0}},
                        {kPathLine, {0, 0}},
                        {kPathClose, {}}});
  EXPECT_TRUE(path.newFigure()) << "the last figure reversed was closed";
}

TEST(OutputPath, FlattenListsFigureStartsAndStaysWithinTolerance) {
  CSkiaOutputPath path;
  path.addRect(0, 0, 10, 10);
  path.moveTo(0, 50);
  path.quadTo({50, 0}, {100, 50});
  std::vector<__QV_POS> points;
  std::vector<uint32_t> starts;
  EXPECT_EQ(path.flatten(0.5, points, starts), 1);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0], 0u);
  EXPECT_EQ(starts[1], 4u) << "the rectangle's close adds no point";
  // A piece spanning dx of this curve strays dx^2 / 400 from its chord. Within 0.5 that allows
  // about 14 units, so a width of 100 takes at least 8 pieces.
  EXPECT_GT(points.size() - starts[1], 5u);
  // Every flattened point lies on the parabola y = 50 - x + x^2 / 100 (within the tolerance).
  for (size_t i = starts[1]; i < points.size(); ++i) {
    // The control points have x 0, 50 and 100, so x grows evenly along the curve and y can be
    // checked as a function of x.
    const double x = points[i].x;
    EXPECT_NEAR(points[i].y, 50 - x + x * x / 100, 1e-9);
  }
  // Starts one point late, because each pair needs its predecessor from the same figure. The
  // chord's midpoint is where it is furthest from the parabola.
  for (size_t i = starts[1] + 1; i < points.size(); ++i) {
    const __QV_POS a = points[i - 1], b = points[i];
    const double mx = (a.x + b.x) / 2;
    EXPECT_LT(std::fabs((a.y + b.y) / 2 - (50 - mx + mx * mx / 100)), 0.5);
  }
}

TEST(OutputPath, TransformsAndFillRules) {
  CSkiaOutputPath path;
  path.moveTo(10, 0);
  __QV_MATRIX identity;
  EXPECT_EQ(path.transform(&identity), 1);
  __QV_MATRIX nearly{1.00005f, 0, 0, 0.99995f, 0.00005f, -0.00005f};
  EXPECT_EQ(path.transform(&nearly), 1) << "within 0.0001 of the identity";
  // Compared exactly: a nearly-identity matrix is skipped, not applied with a small change.
  EXPECT_EQ(path.currentPoint().x, 10);
  __QV_MATRIX shift{1, 0, 0, 1, 5, 0};
  EXPECT_EQ(path.transform(&shift), 0);
  EXPECT_NEAR(path.currentPoint().x, 15, 1e-9);
  // The turn is about the origin and takes the positive x axis to the positive y axis, so (15, 0)
  // becomes (0, 15).
  path.rotate(90);
  EXPECT_NEAR(path.currentPoint().x, 0, 1e-5);
  EXPECT_NEAR(path.currentPoint().y, 15, 1e-5);

  path.setFillRule(0);
  EXPECT_EQ(path.data().fillRule(), kFillEvenOdd);
  // An unknown rule is ignored, and the even-odd rule set before it stays.
  path.setFillRule(5);
  EXPECT_EQ(path.data().fillRule(), kFillEvenOdd);
}

TEST(OutputPath, ContainsPointUsesTheFillRule) {
  CSkiaOutputPath ring;
  ring.addRect(0, 0, 20, 20);
  // At (10, 10) both squares count, which makes a winding of 2: inside by the non-zero rule that a
  // new path has, outside by even-odd.
  ring.addRect(5, 5, 10, 10);
  EXPECT_TRUE(ring.containsPoint(2, 2));
  EXPECT_TRUE(ring.containsPoint(10, 10)) << "both squares wind the same way";
  ring.setFillRule(0);
  EXPECT_FALSE(ring.containsPoint(10, 10)) << "even-odd leaves a hole";
  EXPECT_FALSE(ring.containsPoint(25, 2));
  // The point is rounded to a pixel before the test. Pixel 19 is the last column of a square that
  // ends at 20.
  EXPECT_TRUE(ring.containsPoint(19.4, 2)) << "pixel 19";
  EXPECT_FALSE(ring.containsPoint(19.6, 2)) << "pixel 20";
}

TEST(OutputPath, StrokeContainsPointAndStrokeToFill) {
  CSkiaOutputPath line;
  // With width 10 the stroke covers y 45 to 55, so 53 hits and 57 misses. Square caps move its
  // left end from x 10 to 5, which takes in 6.
  line.addLine(10, 50, 90, 50);
  CSkiaOutputPen pen;
  pen.setWidth(10);
  EXPECT_TRUE(line.strokeContainsPoint(50, 53, &pen));
  EXPECT_FALSE(line.strokeContainsPoint(50, 57, &pen));
  EXPECT_FALSE(line.strokeContainsPoint(5, 50, &pen)) << "butt caps end at the line's end";
  pen.setStartCap(1);
  EXPECT_TRUE(line.strokeContainsPoint(6, 50, &pen)) << "square caps reach half the width further";
  CSkiaOutputPath hair;
  hair.addLine(10, 50.5, 90, 50.5);
  EXPECT_TRUE(hair.strokeContainsPoint(50, 50, nullptr));
  EXPECT_FALSE(hair.strokeContainsPoint(50, 52, nullptr)) << "without a pen, a hairline";

  // A dashed stroke turned into a fill covers the dashes only.
  const double pattern[2] = {10, 10};
  // Butt caps again: square caps would lengthen each dash by 5 at both ends and fill the gaps of
  // 10.
  pen.setStartCap(0);
  pen.setStyle(3);
  // The dashes cover x 10 to 20 and 30 to 40, with 20 to 30 open, which is why 15 and 35 hit and
  // 25 misses.
  pen.setDash(pattern, 2, 0);
  std::unique_ptr<IQVOutputPath> outline(line.clone());
  outline->strokeToFill(&pen);
  EXPECT_TRUE(outline->containsPoint(15, 50));
  EXPECT_FALSE(outline->containsPoint(25, 50));
  EXPECT_TRUE(outline->containsPoint(35, 52));
  EXPECT_FALSE(line.containsPoint(15, 52)) << "the clone is independent";
}

TEST(OutputPath, StrokeToFillJoins) {
  // An L turning right: the miter fills the outer corner, a bevel cuts it.
  struct Case {
    int join;
    bool corner;
  };
  // The outer corner lies at (60, 40). The probe is inside the mitered square but more than 10,
  // half the width, from the bend at (50, 50), so a round join misses it as a bevel does.
  for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
    CSkiaOutputPath path;
    path.moveTo(10, 50);
    path.lineTo(50, 50);
    path.lineTo(50, 90);
    CSkiaOutputPen pen;
    pen.setWidth(20);
    pen.setJoin(c.join);
    path.strokeToFill(&pen);
    EXPECT_EQ(path.containsPoint(58, 41), c.corner) << c.join;
    EXPECT_TRUE(path.containsPoint(50, 50)) << c.join;
  }
}

TEST(OutputRegion, RoundsBoxesAndReportsBounds) {
  CSkiaOutputRegion region;
  __QV_BOX b = region.bounds();
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.right, -1);
  EXPECT_EQ(b.bottom, -1);
  // Edges go to the nearest whole number, with halves away from zero: 0.5 becomes 1 and 10.5
  // becomes 11, and further down -2.5 becomes -3 and -0.5 becomes -1.
  region.intersectRect({0.4, 0.5, 10.5, 9.6});
  b = region.bounds();
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.top, 1);
  EXPECT_EQ(b.right, 11);
  EXPECT_EQ(b.bottom, 10);
  CSkiaOutputRegion reversed;
  // The same box with its corners exchanged must give the same region.
  reversed.intersectRect({10.5, 9.6, 0.4, 0.5});
  EXPECT_EQ(reversed.bounds().left, 0);
  EXPECT_EQ(reversed.bounds().bottom, 10);
  CSkiaOutputRegion negative;
  negative.intersectRect({-2.5, -0.5, 3, 3});
  EXPECT_EQ(negative.bounds().left, -3);
  EXPECT_EQ(negative.bounds().top, -1);
}

TEST(OutputRegion, Operations) {
  CSkiaOutputRegion region;
  region.intersectRect({0, 0, 10, 10});
  // Leaves a gap from x 10 to 20, which the probes below rely on.
  region.uniteRect({20, 0, 30, 10});
  EXPECT_TRUE(region.contains(5, 5));
  EXPECT_FALSE(region.contains(15, 5));
  EXPECT_TRUE(region.contains(29.4, 9.4));
  EXPECT_FALSE(region.contains(29.6, 5));
  EXPECT_TRUE(region.intersectsRect({9, 0, 21, 1}));
  EXPECT_FALSE(region.intersectsRect({11, 0, 19, 10}));
  EXPECT_TRUE(region.containsRect({1, 1, 9, 9}));
  // Both corners, (1, 1) and (25, 9), are in the region and only the gap between them is not.
  // Testing corners would wrongly pass.
  EXPECT_FALSE(region.containsRect({1, 1, 25, 9}));
  EXPECT_EQ(region.bounds().right, 30);

  CSkiaOutputPath triangle;
  triangle.moveTo(0, 0);
  triangle.lineTo(30, 0);
  triangle.lineTo(0, 30);
  triangle.closeFigure();
  // Works on a copy, because region is needed unchanged by the plane and narrowed checks at the
  // end.
  CSkiaOutputRegion clipped = region;
  clipped.intersectPath(&triangle);
  EXPECT_TRUE(clipped.contains(5, 5));
  EXPECT_TRUE(clipped.contains(22, 5));
  // 28 + 9 is more than 30, beyond the slanted side, although the point is inside the second box.
  // For (22, 5) the sum is 27.
  EXPECT_FALSE(clipped.contains(28, 9)) << "outside the triangle";

  CSkiaOutputRegion united;
  // A new region is the whole plane and would contain (25, 25) whatever is united with it, so it
  // is cut down to one pixel first.
  united.intersectRect({0, 0, 1, 1});
  united.unitePath(&triangle);
  EXPECT_TRUE(united.contains(20, 2));
  EXPECT_FALSE(united.contains(25, 25));

  CSkiaOutputPath far;
  // These coordinates are far beyond what an int can hold, so the path has to be limited before it
  // is turned into pixels.
  far.moveTo(-1e300, -1e300);
  far.lineTo(1e300, 5);
  far.lineTo(5, 1e300);
  far.closeFigure();
  CSkiaOutputRegion wild;
  wild.intersectRect({0, 0, 100, 100});
  wild.intersectPath(&far);
  EXPECT_TRUE(wild.contains(50, 50));
  EXPECT_TRUE(wild.contains(99, 99)) << "the far corners still bound a huge triangle";

  CSkiaOutputRegion plane;
  plane.uniteRegion(&region);
  EXPECT_EQ(plane.bounds().right, -1) << "the plane stays the plane";
  CSkiaOutputRegion narrowed;
  narrowed.intersectRegion(&region);
  EXPECT_EQ(narrowed.bounds().right, 30);
  narrowed.setInfinite();
  EXPECT_TRUE(narrowed.contains(-1e6, 1e6));
}

TEST(OutputImage, AnUndecodableImageHasNoPixels) {
  // Only the first four bytes of a PNG signature, with no header behind them, so there is nothing
  // to decode.
  const uint8_t rgba[] = {0x89, 'P', 'N', 'G'};
  CQVSkiaOutputImage none(rgba, 4, 0, 0, 0, false);
  uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_EQ(none.getPixel(0, 0, out), 0);
  EXPECT_EQ(none.byteSize(), 0);
  EXPECT_EQ(none.pixels(), nullptr);
  EXPECT_EQ(none.reservedQueryA(), 1);
  EXPECT_EQ(none.reservedQueryB(), 0);
  none.setFactorX(2.5);
  none.setValueB(7);
  // Cloning has to work without a bitmap and carry the settings over. factorY stays at its
  // default, so mixing up the two factors would show.
  std::unique_ptr<IQVOutputImage> copy(none.clone());
  EXPECT_DOUBLE_EQ(copy->factorX(), 2.5);
  EXPECT_DOUBLE_EQ(copy->factorY(), 1.0);
  EXPECT_EQ(copy->valueB(), 7);
}

}  // namespace
