/*
 * Builds a rounded view holding one centred label and chooses its text and background at layout
 * time. Setting the type only stores the number and asks for layout, so layoutSubviews is the one
 * place where a change of type becomes visible.
 */
#include "reviews/qv_book_reviews_type_view.h"

#include "platform/ui/layer.h"
#include "ui/qv_book_reviews_ui_property.h"

bool QVBookReviewsTypeView::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  layer()->setCornerRadius(3);
  const auto property = QVBookReviewsUIProperty::shareProperty();
  labelTitle_ = pf::ui::Label::labelWithFrame(bounds());
  labelTitle_->setBackgroundColor(pf::gfx::Color::clearColor());
  labelTitle_->setFont(property->iHotTagFont());
  labelTitle_->setTextColor(property->iHotTagColor());
  labelTitle_->setTextAlignment(pf::gfx::TextAlignment::Center);
  addSubview(labelTitle_);
  return true;
}

void QVBookReviewsTypeView::layoutSubviews() {
  const auto property = QVBookReviewsUIProperty::shareProperty();
  switch (iReviewsType_) {
    case kEssence:
      setBackgroundColor(property->iHotEliteBGColor());
      labelTitle_->setText(pf::String("精华"));
      break;
    case kHot:
      setBackgroundColor(property->iHotHotBGColor());
      labelTitle_->setText(pf::String("热门"));
      break;
    // Both text and colour are reset here because a view that showed type 1 or 3 before would
    // otherwise keep that tag.
    default:
      setBackgroundColor(pf::gfx::Color::clearColor());
      labelTitle_->setText(pf::String());
      break;
  }
  labelTitle_->setFrame(pf::makeRect(0, 0, bounds().width(), bounds().height()));
}
