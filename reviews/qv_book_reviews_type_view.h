// QVBookReviewsTypeView: the small coloured tag of a hot review, essence
// ("精华", type 1) or hot ("热门", type 3); any other type shows nothing on a
// clear background. Its font and colours come from the hot list's group of
// the community's table, which the hot list fills. Main thread only.
#pragma once

#include <string>

#include "platform/core/geometry.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

class QVBookReviewsTypeView : public pf::ui::View {
 public:
  enum ReviewsType : unsigned { kEssence = 1, kHot = 3 };

  std::string className() const override { return "QVBookReviewsTypeView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBookReviewsTypeView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVBookReviewsTypeView>(&QVBookReviewsTypeView::initWithFrame, frame);
  }
  // The tag's size in the hot cell's layout.
  static pf::Size reviewsTagSize() { return pf::Size{30, 15}; }

  unsigned iReviewsType() const { return iReviewsType_; }
  // Shows from the next layout pass.
  void setIReviewsType(unsigned type) {
    iReviewsType_ = type;
    setNeedsLayout();
  }
  const pf::Ref<pf::ui::Label>& labelTitle() const { return labelTitle_; }

  // Colour and text by type; the label fills the view.
  void layoutSubviews() override;

 private:
  unsigned iReviewsType_ = 0;
  pf::Ref<pf::ui::Label> labelTitle_;
};
