/*
 * Draws an open ring once and leaves the turning to a repeating animation on the layer. Both
 * initialisers end up in initWithFrame, which starts the spin. animating_ records whether a turn
 * should be running, and addSpin alone builds it from speed_, so setSpeed on a stopped view just
 * stores the value for the next startAnimating.
 */
#include "ui/qv_spinning_circle_view.h"

#include <cmath>
#include <numbers>

#include "platform/gfx/bezier_path.h"
#include "platform/gfx/context.h"
#include "platform/ui/animation.h"

double QVSpinningCircleView::sideForCircleSize(int size) {
  switch (size) {
    case QVSpinningCircleSizeSmall: return 20;
    case QVSpinningCircleSizeLarge: return 44;
    default: return 32;
  }
}

bool QVSpinningCircleView::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::clearColor());
  setUserInteractionEnabled(false);
  color_ = pf::gfx::Color::whiteColor();
  startAnimating();
  return true;
}

bool QVSpinningCircleView::initWithCircleSize(int size) {
  const double side = sideForCircleSize(size);
  if (!initWithFrame(pf::makeRect(0, 0, side, side))) return false;
  // sizeThatFits reads this, so a view made with initWithFrame alone reports 32 points whatever
  // its frame.
  circleSize_ = size;
  return true;
}

void QVSpinningCircleView::setColor(const pf::Ref<pf::gfx::Color>& color) {
  color_ = color ? color : pf::gfx::Color::whiteColor();
  setNeedsDisplay();
}

void QVSpinningCircleView::setSpeed(double speed) {
  // Written as a negated test so that NaN, for which speed > 0 is false, is refused too.
  if (!(speed > 0) || !std::isfinite(speed)) return;
  speed_ = speed;
  if (animating_) addSpin();  // replaces the running turn
}

void QVSpinningCircleView::startAnimating() {
  if (animating_) return;
  animating_ = true;
  addSpin();
}

void QVSpinningCircleView::stopAnimating() {
  if (!animating_) return;
  animating_ = false;
  layer()->removeAnimationForKey(kSpinKey);
}

void QVSpinningCircleView::addSpin() {
  auto spin = pf::ui::BasicAnimation::animationWithKeyPath("transform.rotation.z");
  spin->setFromValue(0.0);
  // A full turn ends at the angle it began with, so the repeats join without a jump.
  spin->setToValue(2 * std::numbers::pi);
  spin->setDuration(speed_);
  spin->setRepeatCount(pf::ui::Animation::kForever);
  layer()->addAnimation_forKey(spin, kSpinKey);
}

pf::Size QVSpinningCircleView::sizeThatFits(pf::Size) const {
  const double side = sideForCircleSize(circleSize_);
  return pf::Size{side, side};
}

void QVSpinningCircleView::drawRect(const pf::Rect&) {
  const pf::Rect b = bounds();
  const double side = std::min(b.width(), b.height());
  if (side <= 0) return;
  // At 44 points the stroke is 4.4 and the radius 19.8, so the outer edge lies at 19.8 + 2.2 = 22,
  // just within the bounds. Below 15 points the stroke stays at 1.5.
  const double width = std::max(1.5, side / 10);
  const pf::Point c{b.minX() + b.width() / 2, b.minY() + b.height() / 2};
  // Three quarters of the ring: from the top round by the right to the
  // left, so the gap is the upper left quarter.
  auto ring = pf::gfx::BezierPath::bezierPathWithArcCenter_radius_startAngle_endAngle_clockwise(
      c, (side - width) / 2, -std::numbers::pi / 2, std::numbers::pi, true);
  ring->setLineWidth(width);
  ring->setLineCapStyle(pf::gfx::LineCap::Round);
  auto context = pf::gfx::getCurrentContext();
  if (!context) return;
  context->setStrokeColor(color_);
  context->strokePath(*ring);
}
