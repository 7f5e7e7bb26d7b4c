/*
 * Builds a dark veil and, centred over it, a small ring that shows the progress; both fill in once
 * at creation, and later calls go straight to the ring.
 */
#include "ui/qv_bs_loading_progress_view.h"

namespace {

pf::Ref<pf::gfx::Color> rgb(int r, int g, int b) {
  return pf::gfx::Color::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, 1);
}

}  // namespace

bool QVBSLoadingProgressView::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  backGroundView_ = pf::ui::View::viewWithFrame(bounds());
  backGroundView_->setBackgroundColor(pf::gfx::Color::blackColor());
  // The alpha sits on the veil alone; the ring is its sibling, added after it, so it draws above
  // at full strength.
  backGroundView_->setAlpha(0.7);
  addSubview(backGroundView_);

  circleProgressView_ = QVBSCircleProgressView::viewWithFrame(pf::makeRect(0, 0, kRingSide, kRingSide));
  circleProgressView_->setCenter(pf::Point{bounds().width() / 2, bounds().height() / 2});
  circleProgressView_->setLineWidth(1.0);
  circleProgressView_->setLineColor(rgb(46, 183, 170));
  circleProgressView_->setTextColor(rgb(200, 200, 200));
  circleProgressView_->setPathwayColor(rgb(200, 200, 200));
  addSubview(circleProgressView_);
  return true;
}
