/*
 * Traces a closed rectangle with rounded corners, one arc per corner from the middle of one side
 * towards the next. With a radius of half a square's side, the arcs meet and form a circle.
 */
#include "ui/qv_book_reviews_rounded_path.h"

namespace {
double midX(const pf::Rect& r) { return r.minX() + r.width() / 2; }
double midY(const pf::Rect& r) { return r.minY() + r.height() / 2; }
}  // namespace

pf::Ref<pf::gfx::BezierPath> QVBookReviewsRoundedRectPath(const pf::Rect& r, double radius) {
  auto path = pf::gfx::BezierPath::bezierPath();
  // Starting mid-side, not at a corner, leaves the first corner free to be rounded.
  path->moveToPoint({r.minX(), midY(r)});
  path->addArcThroughCorner_towards_radius({r.minX(), r.minY()}, {midX(r), r.minY()}, radius);
  path->addArcThroughCorner_towards_radius({r.maxX(), r.minY()}, {r.maxX(), midY(r)}, radius);
  path->addArcThroughCorner_towards_radius({r.maxX(), r.maxY()}, {midX(r), r.maxY()}, radius);
  path->addArcThroughCorner_towards_radius({r.minX(), r.maxY()}, {r.minX(), midY(r)}, radius);
  path->addLineToPoint({r.minX(), midY(r)});
  path->closePath();
  return path;
}
