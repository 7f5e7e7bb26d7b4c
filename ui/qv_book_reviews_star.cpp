/*
 * Draws a rating as a row of image views and turns touches on that row back into a rating. The
 * stored rating links the two: layoutSubviews reads it to give the views their pictures and
 * frames, and a tap or drag goes through touchAtX, which stores a new rating and lays out at once.
 * Layout and touch both measure from startX, so a touch is matched to the stars where they are
 * drawn. One extra view, kept above the others, shows the partly filled star.
 */
#include "ui/qv_book_reviews_star.h"

#include <algorithm>
#include <cmath>

#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"

using pf::Rect;
using pf::makeRect;
namespace ui = pf::ui;

bool QVBookReviewsStar::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  iDefaultImage_ = QVUtility::imageNamed("BR_STAR_NORMAL");
  iSelectedImage_ = QVUtility::imageNamed("BR_STAR_SELECTED");
  iMaskDefaultImage_ = QVUtility::imageNamed("BR_STAR_SELECTED");
  // Runs while radiotStarImageView_ is still null, so these first five take the plain addSubview
  // path.
  setIMaxStarCount(5);
  // Added after the star views so that it lies above them.
  radiotStarImageView_ = pf::make<ui::ImageView>(&ui::ImageView::initWithFrame, Rect{});
  addSubview(radiotStarImageView_);
  return true;
}

void QVBookReviewsStar::setIMaxStarCount(unsigned count) {
  while (stars_.size() < count) {
    auto star = pf::make<ui::ImageView>(&ui::ImageView::initWithFrame, Rect{});
    star->setTag(static_cast<int64_t>(stars_.size()));
    // Below the partly filled star, which must stay on top.
    if (radiotStarImageView_) {
      insertSubview_belowSubview(star, radiotStarImageView_);
    } else {
      addSubview(star);
    }
    stars_.push_back(star);
  }
  while (stars_.size() > count) {
    stars_.back()->removeFromSuperview();
    stars_.pop_back();
  }
  iMaxStarCount_ = count;
  setNeedsLayout();
}

void QVBookReviewsStar::setICurrentStarCount(float count) {
  // A rating from a reply may be anything: NaN reads as none, the rest is
  // kept between none and every star.
  iCurrentStarCount_ = std::isnan(count) ? 0.0f : std::clamp(count, 0.0f, static_cast<float>(iMaxStarCount_));
}

void QVBookReviewsStar::setCanTouch(bool on) {
  canTouch_ = on;
  if (on) {
    // Both recognizers are made together, so testing one covers both. They hold their delegate
    // weakly: the view owns them, and a strong reference back would keep both sides alive.
    if (!panGesture_) {
      panGesture_ = ui::makeRecognizer<ui::PanGestureRecognizer>(self(), ui::Action(&QVBookReviewsStar::panAction));
      panGesture_->setDelegate(pf::Weak<ui::GestureRecognizerDelegate>(self<QVBookReviewsStar>()));
      tapGesture_ = ui::makeRecognizer<ui::TapGestureRecognizer>(self(), ui::Action(&QVBookReviewsStar::tapAction));
      tapGesture_->setDelegate(pf::Weak<ui::GestureRecognizerDelegate>(self<QVBookReviewsStar>()));
    }
    addGestureRecognizer(panGesture_);
    addGestureRecognizer(tapGesture_);
  } else if (panGesture_) {
    removeGestureRecognizer(panGesture_);
    removeGestureRecognizer(tapGesture_);
  }
}

double QVBookReviewsStar::startX() const {
  const double n = static_cast<double>(stars_.size());
  // Gaps lie only between stars: five 12 point stars 1 apart take 60 + 4 = 64, so in a width of 65
  // the row starts at 0.5 centred and at 1 on the right.
  const double row = n * iStarSize_.width + (n - 1) * iColumnSpace_;
  switch (iAlignment_) {
    case 1:
      return (bounds().width() - row) / 2;
    case 2:
      return bounds().width() - row;
    default:
      return 0;
  }
}

void QVBookReviewsStar::layoutSubviews() {
  View::layoutSubviews();
  const Rect box = bounds();
  if (!(box.width() > 0) || !(box.height() > 0)) return;
  const double x0 = startX();
  const double y = (box.height() - iStarSize_.height) / 2;
  // Tenths only: 3.75 shows as 3.7. Multiplied in single precision as the
  // rating is kept, so that 2.3 is 23 tenths and not 22.
  const auto tenths = static_cast<int64_t>(iCurrentStarCount_ * 10.0f);
  // 3.7 gives 37 tenths: whole 3, tenth 0.7. Stars 0 to 2 are filled and the partial one covers
  // star 3, which keeps the default picture beneath.
  const int64_t whole = tenths / 10;
  const double tenth = static_cast<double>(tenths - 10 * whole) / 10;
  for (size_t i = 0; i < stars_.size(); ++i) {
    stars_[i]->setFrame(makeRect(x0 + static_cast<double>(i) * (iStarSize_.width + iColumnSpace_), y,
                                 iStarSize_.width, iStarSize_.height));
    stars_[i]->setImage(static_cast<int64_t>(i) < whole ? iSelectedImage_ : iDefaultImage_);
  }
  if (tenth != 0) {
    radiotStarImageView_->setFrame(makeRect(x0 + static_cast<double>(whole) * (iStarSize_.width + iColumnSpace_),
                                            y, iStarSize_.width, iStarSize_.height));
    radiotStarImageView_->setImage(
        QVPartiallyFilledImage(iMaskDefaultImage_, QVColorFromHexString(std::string(kPartialColor)), tenth));
  } else {
    radiotStarImageView_->setImage(nullptr);
    radiotStarImageView_->setFrame(Rect{});
  }
}

float QVBookReviewsStar::starCountAtX(double x) const {
  const double pitch = iStarSize_.width + iColumnSpace_;
  if (!(pitch > 0)) return iMinStarCount_;
  const double scaled = (x - startX()) / pitch * 10;
  // Far outside the row the count is clamped anyway; keep the conversion
  // within range.
  const auto t = static_cast<int64_t>(std::clamp(scaled, -1e6, 1e6));
  // With a pitch of 33, x = 42 is 12 tenths: r is 1 and the 2 left over add nothing. x = 43 is 13
  // tenths, and the 3 left over raise r to 2.
  int64_t r = t / 10;
  if (t - 10 * r > 2) ++r;
  const auto minimum = static_cast<int64_t>(iMinStarCount_);
  if (r < minimum) r = minimum;
  // Applied last, so the maximum wins over a larger minimum.
  if (r > static_cast<int64_t>(iMaxStarCount_)) r = iMaxStarCount_;
  return static_cast<float>(r);
}

void QVBookReviewsStar::touchAtX(double x) {
  setICurrentStarCount(starCountAtX(x));
  // Storing the rating asks for no layout, so layoutIfNeeded could find nothing to do without
  // this.
  setNeedsLayout();
  layoutIfNeeded();
}

void QVBookReviewsStar::tapAction(ui::TapGestureRecognizer* tap) {
  if (tap == nullptr || tap->state() != ui::GestureRecognizerState::Ended) return;
  touchAtX(tap->locationInView(this).x);
}

void QVBookReviewsStar::panAction(ui::PanGestureRecognizer* pan) {
  if (pan == nullptr) return;
  // Unlike a tap, a drag does not wait for Ended: each call sets the rating from where the finger
  // is.
  touchAtX(pan->locationInView(this).x);
}
