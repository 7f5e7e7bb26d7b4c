#include "ui/qv_book_reviews_superscript.h"

#include <algorithm>
#include <cmath>

#include "foundation/qv_font.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/layer.h"

namespace {
constexpr unsigned kLargestShown = 99;
constexpr uint32_t kBadgeRed = 0xf2463c;
}  // namespace

bool QVBookReviewsSuperscript::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::colorWithHex(kBadgeRed));
  setUserInteractionEnabled(false);
  label_ = pf::ui::Label::labelWithFrame(pf::Rect{});
  label_->setBackgroundColor(pf::gfx::Color::clearColor());
  label_->setTextColor(pf::gfx::Color::whiteColor());
  label_->setFont(QVFont::systemFontOfSize(11));
  label_->setTextAlignment(pf::gfx::TextAlignment::Center);
  addSubview(label_);
  setHidden(true);
  return true;
}

void QVBookReviewsSuperscript::setSuperscriptStyle(unsigned style) {
  superscriptStyle_ = style;
  refresh();
}

void QVBookReviewsSuperscript::setILeftTop(pf::Point point) {
  iLeftTop_ = point;
  refresh();
}

void QVBookReviewsSuperscript::setISuperscriptValue(unsigned value) {
  iSuperscriptValue_ = value;
  setHidden(value == 0);
  refresh();
}

void QVBookReviewsSuperscript::refresh() {
  if (superscriptStyle_ != kStyleNumber) {
    label_->setText(pf::String());
    label_->setHidden(true);
    setFrame(pf::makeRect(iLeftTop_.x, iLeftTop_.y, kDotSide, kDotSide));
    layer()->setCornerRadius(kDotSide / 2);
    return;
  }
  const std::string text = iSuperscriptValue_ > kLargestShown
                               ? std::to_string(kLargestShown) + "+"
                               : std::to_string(iSuperscriptValue_);
  label_->setText(pf::String(text));
  label_->setHidden(false);
  // A capsule: round for one digit, wider for more.
  const double textWidth = std::ceil(label_->sizeThatFits(pf::Size{200, kNumberHeight}).width);
  const double width = std::max(kNumberHeight, textWidth + 8);
  setFrame(pf::makeRect(iLeftTop_.x, iLeftTop_.y, width, kNumberHeight));
  layer()->setCornerRadius(kNumberHeight / 2);
  label_->setFrame(pf::makeRect(0, 0, width, kNumberHeight));
}
