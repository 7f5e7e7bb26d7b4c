/*
 * Builds a path as a flat list of move, line, curve and close elements, which cairo or the current
 * drawing context later consumes. Ready-made shapes, arcs and quadratic curves are all reduced to
 * these few elements through the basic move, line and curve methods. Those methods also keep the
 * current point and the start of the open subpath, which later calls build on, so code that
 * changes the elements directly has to bring both up to date itself.
 */
#include "platform/gfx/bezier_path.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/gfx/context.h"

namespace pf::gfx {
namespace {

// Control-point distance for a quarter ellipse drawn with one cubic curve.
constexpr double kKappa = 0.5522847498307936;

}  // namespace

Ref<BezierPath> BezierPath::bezierPath() { return make<BezierPath>(); }

Ref<BezierPath> BezierPath::bezierPathWithRect(const Rect& r) {
  auto path = bezierPath();
  path->moveToPoint({r.minX(), r.minY()});
  path->addLineToPoint({r.maxX(), r.minY()});
  path->addLineToPoint({r.maxX(), r.maxY()});
  path->addLineToPoint({r.minX(), r.maxY()});
  path->closePath();
  return path;
}

// With radii of half the sides the four quarter curves meet and the straight edges between them
// shrink to nothing: a 40 x 20 rectangle gets radii 20 and 10.
Ref<BezierPath> BezierPath::bezierPathWithOvalInRect(const Rect& r) {
  return bezierPathWithRoundedRect_byRoundingCorners_cornerRadii(
      r, RectCornerAllCorners, Size{std::abs(r.width()) / 2, std::abs(r.height()) / 2});
}

Ref<BezierPath> BezierPath::bezierPathWithRoundedRect_cornerRadius(const Rect& rect,
                                                                   double radius) {
  return bezierPathWithRoundedRect_byRoundingCorners_cornerRadii(rect, RectCornerAllCorners,
                                                                 Size{radius, radius});
}

Ref<BezierPath> BezierPath::bezierPathWithRoundedRect_byRoundingCorners_cornerRadii(
    const Rect& rect, unsigned corners, Size radii) {
  // Sorting the edges lets a rectangle with negative sides work, and keeps the upper limits of the
  // clamps below from falling under 0, which std::clamp does not allow.
  const double x0 = std::min(rect.minX(), rect.maxX()), x1 = std::max(rect.minX(), rect.maxX());
  const double y0 = std::min(rect.minY(), rect.maxY()), y1 = std::max(rect.minY(), rect.maxY());
  // A radius that is infinite or not a number counts as 0, not as the largest possible one. A
  // finite radius of 100 on a side of 40 becomes 20.
  const double rx = std::clamp(std::isfinite(radii.width) ? radii.width : 0.0, 0.0, (x1 - x0) / 2);
  const double ry =
      std::clamp(std::isfinite(radii.height) ? radii.height : 0.0, 0.0, (y1 - y0) / 2);
  auto path = bezierPath();
  auto radiusFor = [&](unsigned corner) { return (corners & corner) ? Size{rx, ry} : Size{}; };
  const Size tl = radiusFor(RectCornerTopLeft), tr = radiusFor(RectCornerTopRight);
  const Size br = radiusFor(RectCornerBottomRight), bl = radiusFor(RectCornerBottomLeft);
  path->moveToPoint({x0 + tl.width, y0});
  path->addLineToPoint({x1 - tr.width, y0});
  // For a square corner the line above already ends on the corner itself, so no curve is needed.
  // For a round one, each control point lies on an edge, 1 - kKappa of the radius from the corner:
  // about 4.48 for a radius of 10.
  if (tr.width > 0 && tr.height > 0) {
    path->addCurveToPoint_controlPoint1_controlPoint2(
        {x1, y0 + tr.height}, {x1 - tr.width * (1 - kKappa), y0},
        {x1, y0 + tr.height * (1 - kKappa)});
  }
  path->addLineToPoint({x1, y1 - br.height});
  if (br.width > 0 && br.height > 0) {
    path->addCurveToPoint_controlPoint1_controlPoint2(
        {x1 - br.width, y1}, {x1, y1 - br.height * (1 - kKappa)},
        {x1 - br.width * (1 - kKappa), y1});
  }
  path->addLineToPoint({x0 + bl.width, y1});
  if (bl.width > 0 && bl.height > 0) {
    path->addCurveToPoint_controlPoint1_controlPoint2(
        {x0, y1 - bl.height}, {x0 + bl.width * (1 - kKappa), y1},
        {x0, y1 - bl.height * (1 - kKappa)});
  }
  path->addLineToPoint({x0, y0 + tl.height});
  if (tl.width > 0 && tl.height > 0) {
    path->addCurveToPoint_controlPoint1_controlPoint2(
        {x0 + tl.width, y0}, {x0, y0 + tl.height * (1 - kKappa)},
        {x0 + tl.width * (1 - kKappa), y0});
  }
  // The outline is already back at its first point, but only a close element makes a stroke join
  // there instead of ending in two caps.
  path->closePath();
  return path;
}

Ref<BezierPath> BezierPath::bezierPathWithArcCenter_radius_startAngle_endAngle_clockwise(
    Point center, double radius, double startAngle, double endAngle, bool clockwise) {
  auto path = bezierPath();
  // The new path has no current point, so it begins with a move to the arc's start and gets no
  // leading line.
  path->addArcWithCenter_radius_startAngle_endAngle_clockwise(center, radius, startAngle,
                                                              endAngle, clockwise);
  return path;
}

// Every member is copied by hand, the line style included; a new member has to be added here as
// well.
Ref<BezierPath> BezierPath::copy() const {
  auto path = bezierPath();
  path->elements_ = elements_;
  path->current_ = current_;
  path->subpathStart_ = subpathStart_;
  path->hasCurrent_ = hasCurrent_;
  path->lineWidth_ = lineWidth_;
  path->lineCap_ = lineCap_;
  path->lineJoin_ = lineJoin_;
  path->miterLimit_ = miterLimit_;
  path->usesEvenOddFillRule_ = usesEvenOddFillRule_;
  path->dashes_ = dashes_;
  path->dashPhase_ = dashPhase_;
  return path;
}

void BezierPath::moveToPoint(Point p) {
  elements_.push_back({ElementType::MoveTo, {p}});
  current_ = subpathStart_ = p;
  hasCurrent_ = true;
}

// Gives a line or curve on a fresh path somewhere to start. A first addLineToPoint(p) therefore
// stores two elements, a move to p and a line to p.
void BezierPath::ensureStart(Point p) {
  if (!hasCurrent_) moveToPoint(p);
}

void BezierPath::addLineToPoint(Point p) {
  ensureStart(p);
  elements_.push_back({ElementType::LineTo, {p}});
  current_ = p;
}

void BezierPath::addCurveToPoint_controlPoint1_controlPoint2(Point end, Point c1, Point c2) {
  ensureStart(c1);
  // The end point comes first in the parameters but last in the element; bounds, hit-testing and
  // cairo's argument order rely on this layout.
  elements_.push_back({ElementType::CurveTo, {c1, c2, end}});
  current_ = end;
}

void BezierPath::addQuadCurveToPoint_controlPoint(Point end, Point control) {
  // Must come before current_ is read, since it may set it. From (0, 0) with control (3, 3) and
  // end (6, 0), the cubic's control points become (2, 2) and (4, 2).
  ensureStart(control);
  const Point s = current_;
  // The cubic with the same shape: control points two thirds of the way to
  // the quadratic's control point.
  const Point c1{s.x + 2.0 / 3 * (control.x - s.x), s.y + 2.0 / 3 * (control.y - s.y)};
  const Point c2{end.x + 2.0 / 3 * (control.x - end.x), end.y + 2.0 / 3 * (control.y - end.y)};
  addCurveToPoint_controlPoint1_controlPoint2(end, c1, c2);
}

void BezierPath::addArcWithCenter_radius_startAngle_endAngle_clockwise(Point c, double radius,
                                                                       double start, double end,
                                                                       bool clockwise) {
  if (!std::isfinite(radius) || !std::isfinite(start) || !std::isfinite(end)) return;
  radius = std::abs(radius);
  const double twoPi = 2 * M_PI;
  double sweep = end - start;
  // Clockwise (increasing angles) sweeps forwards; at most one full turn.
  if (clockwise) {
    // fmod keeps the sign, so adding a full turn gives the matching forward sweep: from 3/2 pi to
    // 0 the difference is -3/2 pi, which becomes pi/2. The other branch mirrors this for negative
    // sweeps.
    if (sweep < 0) sweep = std::fmod(sweep, twoPi) + twoPi;
    sweep = std::min(sweep, twoPi);
  } else {
    if (sweep > 0) sweep = std::fmod(sweep, twoPi) - twoPi;
    sweep = std::max(sweep, -twoPi);
  }
  const Point first{c.x + radius * std::cos(start), c.y + radius * std::sin(start)};
  if (hasCurrent_) {
    addLineToPoint(first);
  } else {
    moveToPoint(first);
  }
  // One cubic covers at most a quarter turn, which keeps it close to the circle. The small
  // subtraction stops rounding noise from adding a piece, so a half turn takes exactly two, and
  // the minimum of one avoids dividing by zero when the sweep is 0.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (M_PI / 2) - 1e-9)));
  const double step = sweep / pieces;
  // Length of the control arms for a radius of 1; a quarter turn gives about 0.5523, the same as
  // kKappa. It takes the sign of `step`, so the formulas for c1 and c2 below serve both
  // directions.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  double a = start;
  for (int i = 0; i < pieces; ++i) {
    const double b = a + step;
    const Point p0{c.x + radius * std::cos(a), c.y + radius * std::sin(a)};
    const Point p1{c.x + radius * std::cos(b), c.y + radius * std::sin(b)};
    const Point c1{p0.x - k * radius * std::sin(a), p0.y + k * radius * std::cos(a)};
    const Point c2{p1.x + k * radius * std::sin(b), p1.y - k * radius * std::cos(b)};
    addCurveToPoint_controlPoint1_controlPoint2(p1, c1, c2);
    a = b;
  }
}

void BezierPath::addArcThroughCorner_towards_radius(Point corner, Point towards, double radius) {
  if (!hasCurrent_) {
    moveToPoint(corner);
    return;
  }
  // Unit vectors from the corner back along the incoming line and on along
  // the outgoing one.
  const double ux = current_.x - corner.x, uy = current_.y - corner.y;
  const double vx = towards.x - corner.x, vy = towards.y - corner.y;
  const double uLength = std::hypot(ux, uy), vLength = std::hypot(vx, vy);
  const double cross = ux * vy - uy * vx;
  // The comparisons are negated so that lengths that are not numbers are caught too. The cross
  // product is the sine of the angle times both lengths, so the last test limits the sine alone
  // and does not depend on the path's scale.
  if (!std::isfinite(radius) || radius <= 0 || !(uLength > 0) || !(vLength > 0) ||
      std::abs(cross) <= 1e-12 * uLength * vLength) {
    addLineToPoint(corner);
    return;
  }
  const Point u{ux / uLength, uy / uLength};
  const Point v{vx / vLength, vy / vLength};
  // Half the angle between the two lines at the corner.
  const double half = std::acos(std::clamp(u.x * v.x + u.y * v.y, -1.0, 1.0)) / 2;
  // Not limited to the lengths of the two lines: a large radius puts the touching points beyond
  // their ends. From (0, 10) round (0, 0) towards (20, 0) with radius 4, the arc touches at (0, 4)
  // and (4, 0) and its centre is (4, 4).
  const double touch = radius / std::tan(half);  // corner to each touching point
  const double apart = radius / std::sin(half);  // corner to the centre
  // The sum of two unit vectors points along the bisector, where the centre lies. It cannot vanish
  // here, because opposite directions were turned away by the cross product test.
  const double bx = u.x + v.x, by = u.y + v.y;
  const double bLength = std::hypot(bx, by);
  const Point centre{corner.x + bx / bLength * apart, corner.y + by / bLength * apart};
  const Point from{corner.x + u.x * touch, corner.y + u.y * touch};
  const Point to{corner.x + v.x * touch, corner.y + v.y * touch};
  const double start = std::atan2(from.y - centre.y, from.x - centre.x);
  const double end = std::atan2(to.y - centre.y, to.x - centre.x);
  // The short way round. Turning right at the corner as seen on the screen
  // (u x v < 0 with y down: up, then right) sweeps towards larger angles,
  // which is clockwise here.
  addArcWithCenter_radius_startAngle_endAngle_clockwise(centre, radius, start, end, cross < 0);
}

// The current point returns to the subpath's start and remains set, so a line added next continues
// from there without a new move.
void BezierPath::closePath() {
  if (!hasCurrent_) return;
  elements_.push_back({ElementType::Close, {subpathStart_}});
  current_ = subpathStart_;
}

void BezierPath::appendPath(const Ref<BezierPath>& other) {
  if (other == nullptr || other.get() == this) {
    if (other.get() == this) {
      // A vector may not insert a range of its own elements, since growing can move them, so a
      // copy is taken first. The current point needs no update, as the repeated part ends where
      // the original did.
      const auto copy = elements_;
      elements_.insert(elements_.end(), copy.begin(), copy.end());
    }
    return;
  }
  elements_.insert(elements_.end(), other->elements_.begin(), other->elements_.end());
  // Appending an empty path leaves the current point alone. Only geometry is taken over; line
  // style and fill rule stay this path's own.
  if (other->hasCurrent_) {
    current_ = other->current_;
    subpathStart_ = other->subpathStart_;
    hasCurrent_ = true;
  }
}

void BezierPath::applyTransform(const AffineTransform& t) {
  for (Element& e : elements_) {
    for (Point& p : e.points) p = t.apply(p);
  }
  // These have to move with the elements, or a line or close added after the transform would use
  // the old place.
  current_ = t.apply(current_);
  subpathStart_ = t.apply(subpathStart_);
}

void BezierPath::removeAllPoints() {
  // Only the geometry goes; line style, dashes and fill rule are kept for the next use.
  elements_.clear();
  current_ = subpathStart_ = Point{};
  hasCurrent_ = false;
}

Rect BezierPath::bounds() const {
  bool any = false;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (const Element& e : elements_) {
    // A close element adds no point, because its target was already counted when the subpath
    // began.
    const int count = e.type == ElementType::CurveTo ? 3 : e.type == ElementType::Close ? 0 : 1;
    for (int i = 0; i < count; ++i) {
      const Point& p = e.points[i];
      // The first point sets all four limits. Starting from 0 would pull the origin into the
      // result, so a path from x = 100 to 130 would seem to begin at 0. A path without points
      // gives an empty rectangle at the origin.
      if (!any) {
        minX = maxX = p.x;
        minY = maxY = p.y;
        any = true;
      }
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
  }
  return makeRect(minX, minY, maxX - minX, maxY - minY);
}

bool BezierPath::containsPoint_evenOdd(Point p, bool evenOdd) const {
  if (elements_.empty() || !std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  // cairo answers exactly for curves too; a 1 x 1 surface is enough, since
  // cairo_in_fill ignores the target's extent.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  for (const Element& e : elements_) {
    switch (e.type) {
      case ElementType::MoveTo: cairo_move_to(cr, e.points[0].x, e.points[0].y); break;
      case ElementType::LineTo: cairo_line_to(cr, e.points[0].x, e.points[0].y); break;
      case ElementType::CurveTo:
        cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y,
                       e.points[2].x, e.points[2].y);
        break;
      case ElementType::Close: cairo_close_path(cr); break;
    }
  }
  // The rule comes from the argument, not from the path, so a caller can ask about either one
  // without changing the path.
  cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  const bool inside = cairo_in_fill(cr, p.x, p.y);
  // The context holds its own reference to the surface, so both have to be released.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return inside;
}

void BezierPath::fill() const {
  if (auto context = getCurrentContext()) context->fillPath(*this);
}

void BezierPath::stroke() const {
  if (auto context = getCurrentContext()) context->strokePath(*this);
}

void BezierPath::addClip() const {
  if (auto context = getCurrentContext()) context->clipToPath(*this);
}

}  // namespace pf::gfx
