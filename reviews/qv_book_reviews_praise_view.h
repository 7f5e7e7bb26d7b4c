// QVBookReviewsPraiseView: the round avatar of one reader who praised a
// review (a row of them shows in the review detail). The picture comes from
// the praise record's address, with the row's default avatar until it
// arrives (or for good without an address); a circle mask in the view's
// background colour rounds it. A tap on the avatar goes to the delegate.
// Main thread only.
#pragma once

#include <string>

#include "platform/gfx/color.h"
#include "platform/ui/control.h"
#include "platform/ui/view.h"
#include "reviews/qv_book_reviews_records.h"
#include "ui/qv_book_reviews_circle_mask.h"
#include "ui/qv_web_image_view.h"

class QVBookReviewsPraiseView;

class QVBookReviewsPraiseViewDelegate {
 public:
  virtual ~QVBookReviewsPraiseViewDelegate() = default;
  // The avatar of `view` was tapped.
  virtual void bookReviewsPraiseView(QVBookReviewsPraiseView& /*view*/) {}
};

class QVBookReviewsPraiseView : public pf::ui::View {
 public:
  std::string className() const override { return "QVBookReviewsPraiseView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBookReviewsPraiseView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVBookReviewsPraiseView>(&QVBookReviewsPraiseView::initWithFrame, frame);
  }

  const pf::Ref<QVWebImageView>& imageView() const { return imageView_; }
  const pf::Ref<QVBookReviewsCircleMask>& circleMask() const { return circleMask_; }
  // The praising reader: `custImg` (avatar address) and `rowIndex`.
  const pf::Ref<QVBookReviewsPraise>& iData() const { return iData_; }
  void setIData(pf::Ref<QVBookReviewsPraise> data) {
    iData_ = std::move(data);
    setNeedsLayout();
  }
  // The view's background and the colour around the avatar's circle.
  const pf::Ref<pf::gfx::Color>& iBGColor() const { return iBGColor_; }
  void setIBGColor(pf::Ref<pf::gfx::Color> color) {
    iBGColor_ = std::move(color);
    setNeedsLayout();
  }
  pf::Weak<QVBookReviewsPraiseViewDelegate> iDelegate() const { return iDelegate_; }
  void setIDelegate(const pf::Weak<QVBookReviewsPraiseViewDelegate>& delegate) { iDelegate_ = delegate; }

  // Fills the avatar and lays the mask over it.
  void layoutSubviews() override;

 private:
  void inner_ImageViewTapped(pf::ui::Control* sender);

  pf::Ref<QVWebImageView> imageView_;
  pf::Ref<QVBookReviewsCircleMask> circleMask_;
  pf::Ref<QVBookReviewsPraise> iData_;
  pf::Ref<pf::gfx::Color> iBGColor_;
  pf::Weak<QVBookReviewsPraiseViewDelegate> iDelegate_;
};
