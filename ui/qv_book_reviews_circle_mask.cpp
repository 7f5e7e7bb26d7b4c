/*
 * Covers a view's bounds with one colour except for a centred circle, then outlines both shapes if
 * a border colour is set. The path is rebuilt from the bounds at each draw, so the circle follows
 * the view's size.
 */
#include "ui/qv_book_reviews_circle_mask.h"

#include <algorithm>

#include "platform/gfx/context.h"
#include "ui/qv_book_reviews_rounded_path.h"

bool QVBookReviewsCircleMask::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::clearColor());
  setUserInteractionEnabled(false);
  iBGColor_ = pf::gfx::Color::whiteColor();
  return true;
}

pf::Ref<pf::gfx::BezierPath> QVBookReviewsCircleMask::maskPathForRect(const pf::Rect& r) {
  auto path = pf::gfx::BezierPath::bezierPathWithRect(r);
  // Half a point inside the shorter side, so the picture's own edge never
  // shows at the circle's four extremes.
  const double radius = std::max(0.0, std::min(r.width(), r.height()) / 2 - 0.5);
  // Centres the circle's square in `r`: for 40 x 30 the radius is 14.5, so a 29-point square
  // starts at (5.5, 0.5).
  const pf::Rect square = pf::makeRect(r.minX() + (r.width() - 2 * radius) / 2,
                                       r.minY() + (r.height() - 2 * radius) / 2, 2 * radius, 2 * radius);
  // A shorter side of one point or less gives radius 0: no hole, all painted.
  if (radius > 0) path->appendPath(QVBookReviewsRoundedRectPath(square, radius));
  path->setUsesEvenOddFillRule(true);
  return path;
}

void QVBookReviewsCircleMask::drawRect(const pf::Rect&) {
  auto context = pf::gfx::getCurrentContext();
  if (!context) return;
  auto path = maskPathForRect(bounds());
  context->saveGState();
  if (iBGColor_) {
    context->setFillColor(iBGColor_);
    context->fillPath_evenOdd(*path, true);
  }
  if (iBorderColor_) {
    context->setStrokeColor(iBorderColor_);
    context->strokePath(*path);
  }
  context->restoreGState();
}
