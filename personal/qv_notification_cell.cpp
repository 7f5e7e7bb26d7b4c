/*
 * Builds and lays out a message row whose height depends on its text. The owner gives the cell its
 * width, sets the text, which measures and places the label, and then reads height(), so the width
 * has to be right before the text is set. The unread mark and the text colour are set separately
 * and move nothing. A later layout pass fits the time and the bottom line to the row's size but
 * does not measure the text again.
 */
#include "personal/qv_notification_cell.h"

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "ui/qv_text_colors.h"

namespace {
pf::Ref<pf::gfx::Color> grey(double value) { return pf::gfx::Color::colorWithWhite_alpha(value / 255.0, 1); }
}  // namespace

bool QVNotificationCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                                       const std::string& identifier) {
  if (!TableViewCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);
  setBackgroundColor(pf::gfx::Color::whiteColor());
  const double w = frame().width();

  iNewNotificationImageView_ = pf::ui::ImageView::imageViewWithImage(QVUtility::getImage(kUnreadImageKey));
  iNewNotificationImageView_->setFrame(pf::makeRect(15, 24, kMarkSize, kMarkSize));
  // Starts hidden to agree with isRead_, which starts true: setRead returns early on an equal
  // value and would not correct a mismatch.
  iNewNotificationImageView_->setHidden(true);
  contentView()->addSubview(iNewNotificationImageView_);

  // The frame stays empty until setNotificationInfo measures a text.
  iNotificationLabel_ = QVLabel::labelWithFrame(pf::Rect{});
  iNotificationLabel_->setFont(QVFont::systemFontOfSize(14));
  iNotificationLabel_->setILineSpacing(kLineSpacing);
  iNotificationLabel_->setNumberOfLines(0);
  iNotificationLabel_->setTextColor(pf::gfx::Color::blackColor());
  iNotificationLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  contentView()->addSubview(iNotificationLabel_);

  iTimeLabel_ = pf::ui::Label::labelWithFrame(pf::makeRect(w - 15 - kTimeWidth, kTextTop, kTimeWidth, kTimeHeight));
  iTimeLabel_->setTextAlignment(pf::gfx::TextAlignment::Right);
  iTimeLabel_->setFont(QVFont::systemFontOfSize(12));
  iTimeLabel_->setTextColor(QVSecondaryTextColor());
  iTimeLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  contentView()->addSubview(iTimeLabel_);

  // A line drawn as a plain background, hence no image.
  imagView_ = pf::ui::ImageView::imageViewWithImage(nullptr);
  imagView_->setBackgroundColor(grey(233));
  contentView()->addSubview(imagView_);
  return true;
}

void QVNotificationCell::setNotificationInfo(const pf::String& text) {
  iNotificationLabel_->setText(text);
  layoutCurSubviews();
}

void QVNotificationCell::setRead(bool read) {
  if (read == isRead_) return;
  isRead_ = read;
  iNewNotificationImageView_->setHidden(read);
}

void QVNotificationCell::changeNotificationTitleColor(const pf::Ref<pf::gfx::Color>& color) {
  iNotificationLabel_->setTextColor(color);
  // The label keeps its text styled; set it again in the new colour.
  iNotificationLabel_->setText(iNotificationLabel_->text());
}

// The text starts 18 points down and 18 more follow it, plus one point: a text 17 high gives a row
// of 54.
double QVNotificationCell::height() const { return iNotificationLabel_->frame().height() + 36 + 1; }

void QVNotificationCell::layoutCurSubviews() {
  const double w = frame().width();
  // In a row 320 wide this leaves 320 - 30 - 7 - 15 - 40 - 8 = 220 for the text, or 210 where
  // iOS_7_0() is false.
  double textWidth = w - 30 - 7 - 15 - iTimeLabel_->frame().width() - iNewNotificationImageView_->frame().width();
  if (!QVUtility::iOS_7_0()) textWidth -= 10;
  const pf::Size size = QVTextSizeWithLineSpacing(iNotificationLabel_->text(), iNotificationLabel_->font(),
                                                  textWidth, 1e6, iNotificationLabel_->iLineSpacing());
  iNotificationLabel_->setFrame(
      pf::makeRect(iNewNotificationImageView_->frame().width() + 15 + 7, kTextTop, size.width, size.height));
  iTimeLabel_->setFrame(pf::makeRect(w - 15 - kTimeWidth, kTextTop, kTimeWidth, kTimeHeight));
}

void QVNotificationCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const pf::Rect line = imagView_->frame();
  // The screen sets the last row's line across the whole width; keep its x
  // and let only its width follow the row.
  const double inset = line.minX();
  // With x 10 in a row 320 wide the line is 300 wide; with x 0 it spans all 320.
  imagView_->setFrame(pf::makeRect(inset, frame().height() - 0.5, frame().width() - 2 * inset, 0.5));
  iTimeLabel_->setFrame(pf::makeRect(frame().width() - 15 - kTimeWidth, kTextTop, kTimeWidth, kTimeHeight));
}
