/*
 * Draws a progress ring and keeps its label, pause picture and loading state in step. A new
 * fraction updates the label at once and asks for a redraw, in which the two stroke methods turn
 * the bounds, line width and fraction into circles. Pausing and resuming go through the same
 * fraction and the same visibility rule, so the order of the calls inside them decides the state
 * that remains.
 */
#include "ui/qv_bs_circle_progress_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "foundation/qv_font.h"
#include "foundation/qv_utility.h"
#include "platform/gfx/bezier_path.h"
#include "platform/gfx/context.h"

namespace {

pf::Ref<pf::gfx::Color> grey200() { return pf::gfx::Color::colorWithWhite_alpha(200 / 255.0, 1); }
pf::Ref<pf::gfx::Color> lightGrey() { return pf::gfx::Color::colorWithWhite_alpha(2 / 3.0, 1); }

// Rounds to a whole per cent, so 0.456 gives "46%" and 0.996 already gives "100%". The buffer is
// ample because the caller passes a fraction clamped to 0...1.
std::string percentText(float progress) {
  char text[16];
  std::snprintf(text, sizeof text, "%.f%%", static_cast<double>(progress) * 100);
  return text;
}

}  // namespace

bool QVBSCircleProgressView::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::clearColor());
  loadingState_ = kLoadingNotStarted;

  progressLabel_ = pf::ui::Label::labelWithFrame(bounds());
  progressLabel_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                      pf::ui::ViewAutoresizingFlexibleHeight);
  progressLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  progressLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
  progressLabel_->setFont(QVFont::systemFontOfSize(10));
  // Set by hand because the fraction starts at 0: setProgress(0) on a new view finds no change and
  // leaves the text alone.
  progressLabel_->setText("0%");
  addSubview(progressLabel_);

  pauseImageView_ = pf::ui::ImageView::imageViewWithImage(QVUtility::getImageWithSystemCache(kPauseImageKey));
  pauseImageView_->setCenter(pf::Point{bounds().width() / 2, bounds().height() / 2});
  pauseImageView_->setHidden(true);
  addSubview(pauseImageView_);
  return true;
}

void QVBSCircleProgressView::setProgress(float progress) {
  // NaN counts as nothing done.
  const float clamped = progress >= 0 ? std::min(progress, 1.0f) : 0.0f;
  // Comes before the early return, so that repeating the current value still turns a paused or
  // unstarted ring to loading.
  loadingState_ = kLoading;
  if (clamped == progress_) return;
  progress_ = clamped;
  progressLabel_->setText(percentText(progress_));
  setNeedsDisplay();
}

void QVBSCircleProgressView::turnToPauseState() {
  textShown_ = false;
  updateLabelVisibility();
  pauseImageView_->setHidden(false);
  setProgress(0);
  // Must come last, since setProgress has just set the state to loading.
  loadingState_ = kLoadingPaused;
}

void QVBSCircleProgressView::resumeOriginalState() {
  textShown_ = true;
  updateLabelVisibility();
  pauseImageView_->setHidden(true);
  loadingState_ = kLoading;
}

void QVBSCircleProgressView::setShowsPercentage(bool shows) {
  showsPercentage_ = shows;
  updateLabelVisibility();
}

// Two independent switches: one follows pause and resume, the other belongs to the owner. Keeping
// them apart lets a resume leave a percentage hidden that the owner has turned off.
void QVBSCircleProgressView::updateLabelVisibility() {
  progressLabel_->setHidden(!(textShown_ && showsPercentage_));
}

void QVBSCircleProgressView::setLineWidth(double width) {
  lineWidth_ = width;
  setNeedsDisplay();
}

void QVBSCircleProgressView::setLineColor(const pf::Ref<pf::gfx::Color>& color) {
  lineColor_ = color;
  setNeedsDisplay();
}

void QVBSCircleProgressView::setPathwayColor(const pf::Ref<pf::gfx::Color>& color) {
  pathwayColor_ = color;
  setNeedsDisplay();
}

void QVBSCircleProgressView::setTextColor(const pf::Ref<pf::gfx::Color>& color) {
  textColor_ = color;
  progressLabel_->setTextColor(color);
}

QVBSCircleProgressView::Stroke QVBSCircleProgressView::trackStroke() const {
  const pf::Rect b = bounds();
  Stroke s;
  s.center = pf::Point{b.minX() + b.width() / 2, b.minY() + b.height() / 2};
  s.width = lineWidth_ - 1 > 0 ? lineWidth_ - 1 : 0.5;
  // Takes the line width as set, not the fall-back. At width 2 in a 42-point view the track is 1
  // wide at 0.5 + 21 - 2 = 19.5, so its outer edge is at 20, like that of the arc.
  s.radius = s.width / 2 + b.width() / 2 - lineWidth_;
  s.startAngle = 0;
  s.endAngle = 2 * std::numbers::pi;
  return s;
}

QVBSCircleProgressView::Stroke QVBSCircleProgressView::progressStroke() const {
  const pf::Rect b = bounds();
  Stroke s;
  s.center = pf::Point{b.minX() + b.width() / 2, b.minY() + b.height() / 2};
  s.width = lineWidth_ == 0 ? 1 : lineWidth_;
  s.radius = b.width() / 2 - s.width;
  s.startAngle = -std::numbers::pi / 2;
  // The fraction times a full turn, counted from the top: 0.25 gives pi / 2 - pi / 2 = 0, which
  // points right.
  s.endAngle = progress_ * std::numbers::pi * 360 / 180 - std::numbers::pi / 2;
  return s;
}

void QVBSCircleProgressView::drawRect(const pf::Rect&) {
  auto context = pf::gfx::getCurrentContext();
  if (!context) return;
  if (!pathwayColor_) pathwayColor_ = grey200();

  const Stroke track = trackStroke();
  auto ring = pf::gfx::BezierPath::bezierPathWithArcCenter_radius_startAngle_endAngle_clockwise(
      track.center, track.radius, track.startAngle, track.endAngle, true);
  ring->setLineWidth(track.width);
  context->setStrokeColor(pathwayColor_);
  context->strokePath(*ring);

  const Stroke arc = progressStroke();
  if (arc.endAngle <= arc.startAngle) return;  // nothing done yet: the track alone
  auto done = pf::gfx::BezierPath::bezierPathWithArcCenter_radius_startAngle_endAngle_clockwise(
      arc.center, arc.radius, arc.startAngle, arc.endAngle, true);
  done->setLineWidth(arc.width);
  // This fall-back serves the one stroke and is not stored, so lineColor() still answers nil
  // afterwards, unlike the pathway colour.
  context->setStrokeColor(lineColor_ ? lineColor_ : lightGrey());
  context->strokePath(*done);
}
