#include "ui/qv_book_reviews_ui_property.h"

#include "platform/core/singleton.h"

pf::Ref<QVBookReviewsUIProperty> QVBookReviewsUIProperty::shareProperty() {
  return pf::Singleton::shared<QVBookReviewsUIProperty>(
      kSharedName, [] { return pf::make<QVBookReviewsUIProperty>(&QVBookReviewsUIProperty::init); });
}

bool QVBookReviewsUIProperty::init() {
  iQVDefaultColor_ = pf::gfx::Color::colorWithHex(kDefaultColorHex);
  iQVDisableColor_ = pf::gfx::Color::colorWithHex(kDisableColorHex);
  return true;
}
