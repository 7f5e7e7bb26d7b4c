/*
 * Paints the community's cards as closed bezier outlines built from the current properties at each
 * draw. The full card takes its bounds less the shadow insets, fits the arrow into what is left,
 * and paints a shadow pass, if it has a shadow colour, before fill and border. The slice fills its
 * whole bounds and keeps square corners where it meets a neighbouring row. Drawing the full card
 * can change its stored arrow offset, because building the outline corrects it.
 */
#include "reviews/qv_book_reviews_card_view.h"

#include "platform/gfx/context.h"
#include "ui/qv_book_reviews_rounded_path.h"

using pf::gfx::BezierPath;

namespace {
double midX(const pf::Rect& r) { return r.minX() + r.width() / 2; }
double midY(const pf::Rect& r) { return r.minY() + r.height() / 2; }
}  // namespace

// ---------------------------------------------------------------------------
// QVBookReviewsCardView

bool QVBookReviewsCardView::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  // Clear, so that what lies behind the view shows outside the rounded corners and in the shadow
  // margin.
  setBackgroundColor(pf::gfx::Color::clearColor());
  setUserInteractionEnabled(false);
  iFillColor_ = pf::gfx::Color::whiteColor();
  iBorderColor_ = pf::gfx::Color::whiteColor();
  return true;
}

// Insets of 2 on every side turn a 100 by 50 view at the origin into a card at (2, 2) of 96 by 46.
// Left plus right has to stay below the width, and top plus bottom below the height, for a card to
// remain.
pf::Rect QVBookReviewsCardView::cardRectForRect(const pf::Rect& rect) const {
  const auto& e = iShadowOffset_;
  return pf::makeRect(rect.minX() + e.left, rect.minY() + e.top, rect.width() - e.left - e.right,
                      rect.height() - e.top - e.bottom);
}

pf::Ref<BezierPath> QVBookReviewsCardView::outlineForCardRect(const pf::Rect& r) {
  const double radius = iCornerRadius_;
  // Values outside the enum also end here, so the switch below only meets the three arrow edges.
  if (iArrow_ != kArrowLeft && iArrow_ != kArrowTop && iArrow_ != kArrowBottom) {
    return QVBookReviewsRoundedRectPath(r, radius);
  }
  const double aw = iArrowWidth_, ah = iArrowHeight_;
  const double length = iArrow_ == kArrowLeft ? r.height() : r.width();
  // The arrow's base keeps clear of the corners' arcs.
  const double lowest = radius + aw / 2;
  const double highest = length - radius - aw / 2;
  // With radius 4 and an arrow 12 wide, `lowest` is 10; on an edge of 100, `highest` is 90, so 0
  // becomes 10 and 95 becomes 90. On an edge of 18, `highest` is 8: no offset can meet both
  // bounds, and the test below drops the arrow.
  if (iOffset_ < lowest) {
    iOffset_ = static_cast<float>(lowest);
  } else if (iOffset_ + aw / 2 + radius >= length) {
    iOffset_ = static_cast<float>(highest);
  }
  const double o = iOffset_;
  // Too short an edge for the arrow and both corners.
  if (o > highest || o < lowest) return QVBookReviewsRoundedRectPath(r, radius);

  auto path = BezierPath::bezierPath();
  switch (iArrow_) {
    case kArrowLeft: {
      // The arrow takes its room from inside the card rectangle: the tip touches the left edge and
      // the body starts `ah` further in. The outline runs clockwise from the tip; the second point
      // of an arc call lies on the next edge and gives the direction to leave the corner.
      const double body = r.minX() + ah;
      path->moveToPoint({r.minX(), r.minY() + o});
      path->addLineToPoint({body, r.minY() + o - aw / 2});
      path->addArcThroughCorner_towards_radius({body, r.minY()}, {midX(r), r.minY()}, radius);
      path->addArcThroughCorner_towards_radius({r.maxX(), r.minY()}, {r.maxX(), midY(r)}, radius);
      path->addArcThroughCorner_towards_radius({r.maxX(), r.maxY()}, {midX(r), r.maxY()}, radius);
      path->addArcThroughCorner_towards_radius({body, r.maxY()}, {body, r.minY() + o + aw / 2}, radius);
      // Stops at the lower base point; closePath then draws the arrow's last side back to the tip.
      path->addLineToPoint({body, r.minY() + o + aw / 2});
      break;
    }
    case kArrowTop: {
      const double body = r.minY() + ah;
      path->moveToPoint({r.minX() + o, r.minY()});
      path->addLineToPoint({r.minX() + o + aw / 2, body});
      path->addArcThroughCorner_towards_radius({r.maxX(), body}, {r.maxX(), midY(r)}, radius);
      path->addArcThroughCorner_towards_radius({r.maxX(), r.maxY()}, {midX(r), r.maxY()}, radius);
      path->addArcThroughCorner_towards_radius({r.minX(), r.maxY()}, {r.minX(), midY(r)}, radius);
      path->addArcThroughCorner_towards_radius({r.minX(), body}, {r.minX() + o - aw / 2, body}, radius);
      path->addLineToPoint({r.minX() + o - aw / 2, body});
      break;
    }
    // Bottom arrow: still clockwise, so the left base point comes first and the right one last.
    default: {
      const double body = r.maxY() - ah;
      path->moveToPoint({r.minX() + o, r.maxY()});
      path->addLineToPoint({r.minX() + o - aw / 2, body});
      path->addArcThroughCorner_towards_radius({r.minX(), body}, {r.minX(), midY(r)}, radius);
      path->addArcThroughCorner_towards_radius({r.minX(), r.minY()}, {midX(r), r.minY()}, radius);
      path->addArcThroughCorner_towards_radius({r.maxX(), r.minY()}, {r.maxX(), midY(r)}, radius);
      path->addArcThroughCorner_towards_radius({r.maxX(), body}, {r.minX() + o + aw / 2, body}, radius);
      path->addLineToPoint({r.minX() + o + aw / 2, body});
      break;
    }
  }
  path->closePath();
  return path;
}

void QVBookReviewsCardView::drawRect(const pf::Rect&) {
  auto context = pf::gfx::getCurrentContext();
  if (!context) return;
  const pf::Rect r = cardRectForRect(bounds());
  if (iShadowColor_) {
    context->saveGState();
    auto outline = outlineForCardRect(r);
    context->setFillColor(iFillColor_);
    // A zero offset spreads the blur evenly round the card. Restoring the state afterwards drops
    // the shadow, so the border of the second pass casts none.
    context->setShadow_blur_color(pf::Size{0, 0}, 2, iShadowColor_);
    context->fillPath(*outline);
    context->restoreGState();
  }
  context->saveGState();
  auto outline = outlineForCardRect(r);
  outline->setLineWidth(iBorderWidth_);
  context->setStrokeColor(iBorderColor_);
  context->setFillColor(iFillColor_);
  context->fillPath(*outline);
  // Stroked after the fill, which would otherwise cover the border's inner half. The line is
  // centred on the outline: at the default width of 0.5, 0.25 falls outside the card rectangle.
  context->strokePath(*outline);
  context->restoreGState();
}

// ---------------------------------------------------------------------------
// QVBookReviewsCardFragment

bool QVBookReviewsCardFragment::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::clearColor());
  setUserInteractionEnabled(false);
  return true;
}

pf::Ref<BezierPath> QVBookReviewsCardFragment::outlineForRect(const pf::Rect& r) const {
  const double radius = iRadius_;
  auto path = BezierPath::bezierPath();
  switch (iFragmentPosition_) {
    case kTop:
      // Starting halfway down the left edge gives the first arc a straight side to come from.
      path->moveToPoint({r.minX(), midY(r)});
      path->addArcThroughCorner_towards_radius({r.minX(), r.minY()}, {midX(r), r.minY()}, radius);
      path->addArcThroughCorner_towards_radius({r.maxX(), r.minY()}, {r.maxX(), midY(r)}, radius);
      path->addLineToPoint({r.maxX(), r.maxY()});
      path->addLineToPoint({r.minX(), r.maxY()});
      path->addLineToPoint({r.minX(), midY(r)});
      break;
    case kBottom:
      path->moveToPoint({r.minX(), midY(r)});
      path->addLineToPoint({r.minX(), r.minY()});
      path->addLineToPoint({r.maxX(), r.minY()});
      path->addLineToPoint({r.maxX(), midY(r)});
      path->addArcThroughCorner_towards_radius({r.maxX(), r.maxY()}, {midX(r), r.maxY()}, radius);
      path->addArcThroughCorner_towards_radius({r.minX(), r.maxY()}, {r.minX(), midY(r)}, radius);
      path->addLineToPoint({r.minX(), midY(r)});
      break;
    case kWhole:
      return QVBookReviewsRoundedRectPath(r, radius);
    default:
      path->moveToPoint({r.minX(), r.minY()});
      path->addLineToPoint({r.maxX(), r.minY()});
      path->addLineToPoint({r.maxX(), r.maxY()});
      path->addLineToPoint({r.minX(), r.maxY()});
      break;
  }
  path->closePath();
  return path;
}

void QVBookReviewsCardFragment::drawRect(const pf::Rect&) {
  auto context = pf::gfx::getCurrentContext();
  // No colour is set at init, so a slice stays invisible until its owner gives it one.
  if (!context || !iFillColor_) return;
  context->saveGState();
  context->setFillColor(iFillColor_);
  context->fillPath(*outlineForRect(bounds()));
  context->restoreGState();
}
