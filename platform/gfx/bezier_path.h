// pf::gfx::BezierPath: a path of lines and cubic curves in points, with the
// line style and fill rule it is drawn with.
//
// Arcs, ovals and rounded corners are stored as cubic curves, so every path
// transforms, measures and hit-tests the same way. Angles are in radians
// from the positive x axis; with the y axis pointing down (the screen's),
// "clockwise" means increasing angles. A path belongs to one thread at a
// time; copies made with copy() are independent.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/gfx/affine_transform.h"

namespace pf::gfx {

class Context;

enum RectCorner : unsigned {
  RectCornerTopLeft = 1 << 0,
  RectCornerTopRight = 1 << 1,
  RectCornerBottomLeft = 1 << 2,
  RectCornerBottomRight = 1 << 3,
  RectCornerAllCorners = 0xF,
};

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

class BezierPath : public Object {
 public:
  enum class ElementType { MoveTo, LineTo, CurveTo, Close };
  struct Element {
    ElementType type;
    Point points[3];  // CurveTo: control 1, control 2, end; others use [0]
  };

  static Ref<BezierPath> bezierPath();
  static Ref<BezierPath> bezierPathWithRect(const Rect& rect);
  static Ref<BezierPath> bezierPathWithOvalInRect(const Rect& rect);
  static Ref<BezierPath> bezierPathWithRoundedRect_cornerRadius(const Rect& rect, double radius);
  // Only the named corners are rounded; each radius is clamped to half the
  // rectangle's side.
  static Ref<BezierPath> bezierPathWithRoundedRect_byRoundingCorners_cornerRadii(
      const Rect& rect, unsigned corners, Size radii);
  static Ref<BezierPath> bezierPathWithArcCenter_radius_startAngle_endAngle_clockwise(
      Point center, double radius, double startAngle, double endAngle, bool clockwise);

  std::string className() const override { return "BezierPath"; }
  Ref<BezierPath> copy() const;

  void moveToPoint(Point p);
  // Without a current point, a line or curve starts at its own first point.
  void addLineToPoint(Point p);
  void addCurveToPoint_controlPoint1_controlPoint2(Point end, Point c1, Point c2);
  void addQuadCurveToPoint_controlPoint(Point end, Point control);
  // Joins the arc's start to the current point with a line, as a pen would.
  void addArcWithCenter_radius_startAngle_endAngle_clockwise(Point center, double radius,
                                                             double startAngle, double endAngle,
                                                             bool clockwise);
  // A corner rounded with radius `radius`: the arc touches the line from the
  // current point to `corner` and the line from `corner` to `towards`. A
  // line runs from the current point to the first touching point, and the
  // path ends at the second. Without a current point the path starts at
  // `corner`; when the three points lie on one line, or the radius is 0,
  // negative or not finite, only the line to `corner` is added.
  void addArcThroughCorner_towards_radius(Point corner, Point towards, double radius);
  void closePath();
  void appendPath(const Ref<BezierPath>& other);
  void applyTransform(const AffineTransform& transform);
  void removeAllPoints();

  const std::vector<Element>& elements() const { return elements_; }
  bool isEmpty() const { return elements_.empty(); }
  // The last point added; {0, 0} for an empty path.
  Point currentPoint() const { return current_; }
  // The rectangle holding every point, control points included.
  Rect bounds() const;

  // Whether the fill of the path covers `p`, by the path's own rule or by
  // the one given. Open subpaths count as closed, as when filled.
  bool containsPoint(Point p) const { return containsPoint_evenOdd(p, usesEvenOddFillRule_); }
  bool containsPoint_evenOdd(Point p, bool evenOdd) const;

  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width) { lineWidth_ = width; }
  LineCap lineCapStyle() const { return lineCap_; }
  void setLineCapStyle(LineCap cap) { lineCap_ = cap; }
  LineJoin lineJoinStyle() const { return lineJoin_; }
  void setLineJoinStyle(LineJoin join) { lineJoin_ = join; }
  double miterLimit() const { return miterLimit_; }
  void setMiterLimit(double limit) { miterLimit_ = limit; }
  bool usesEvenOddFillRule() const { return usesEvenOddFillRule_; }
  void setUsesEvenOddFillRule(bool evenOdd) { usesEvenOddFillRule_ = evenOdd; }
  void setLineDash_phase(const std::vector<double>& dashes, double phase) {
    dashes_ = dashes;
    dashPhase_ = phase;
  }
  const std::vector<double>& lineDash() const { return dashes_; }
  double lineDashPhase() const { return dashPhase_; }

  // Drawing in the current context of the calling thread (nothing when
  // there is none), with the path's own style and the context's colours.
  void fill() const;
  void stroke() const;
  void addClip() const;

 private:
  void ensureStart(Point p);
  std::vector<Element> elements_;
  Point current_;
  Point subpathStart_;
  bool hasCurrent_ = false;
  double lineWidth_ = 1;
  LineCap lineCap_ = LineCap::Butt;
  LineJoin lineJoin_ = LineJoin::Miter;
  double miterLimit_ = 10;
  bool usesEvenOddFillRule_ = false;
  std::vector<double> dashes_;
  double dashPhase_ = 0;
};

}  // namespace pf::gfx
