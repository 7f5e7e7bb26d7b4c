/*
 * Stacks an image view and a circle mask at the view's full size. The setters only store a value
 * and request layout; layoutSubviews then pushes the current record and colour into both views, so
 * it has to cope with repeated runs and with no record.
 */
#include "reviews/qv_book_reviews_praise_view.h"

#include "foundation/qv_utility.h"

bool QVBookReviewsPraiseView::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  imageView_ = QVWebImageView::viewWithFrame(bounds());
  imageView_->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVBookReviewsPraiseView::inner_ImageViewTapped),
                                                pf::ui::ControlEventTouchUpInside);
  addSubview(imageView_);
  circleMask_ = QVBookReviewsCircleMask::viewWithFrame(bounds());
  // Added after the image view so that it draws over it.
  addSubview(circleMask_);
  return true;
}

void QVBookReviewsPraiseView::layoutSubviews() {
  setBackgroundColor(iBGColor_);
  imageView_->setFrame(pf::makeRect(0, 0, bounds().width(), bounds().height()));
  // Without a record the address is empty and the row counts as 0.
  const std::string address = iData_ ? iData_->custImg_.stringValue().utf8() : std::string();
  const int64_t row = iData_ ? iData_->rowIndex_.integerValue() : 0;
  imageView_->setImageURLString_withDefaultImage(address, QVDefaultAvatarImage(row));
  circleMask_->setIBGColor(iBGColor_);
  circleMask_->setFrame(imageView_->frame());
  circleMask_->setNeedsDisplay();
}

void QVBookReviewsPraiseView::inner_ImageViewTapped(pf::ui::Control* sender) {
  if (sender != imageView_.get()) return;
  if (auto delegate = iDelegate_.lock()) delegate->bookReviewsPraiseView(*this);
}
