/*
 * Builds the two review rows, fills them from a review and passes their taps on. The shared base
 * makes the avatar, name and comment, and each row adds its badge or date after that. Setting a
 * model stores the texts, measures the comment, lets the row place it and then reloads the table,
 * which can ask for the new height. Taps go from the base's handlers through two virtual methods
 * to the row's weakly held delegate.
 */
#include "store/qv_store_bd_review_cells.h"

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/gfx/color.h"
#include "ui/qv_text_colors.h"

using pf::gfx::Color;
using pf::makeRect;

namespace {

constexpr double kNameTop = 30;
constexpr double kNameHeight = 14;
// The avatar starts at 15 and is 40 high. Keep this in step with the frame given to the avatar
// below.
constexpr double kAvatarBottom = 55;

}  // namespace

// -- QVStoreBDReviewCellBase

bool QVStoreBDReviewCellBase::initWithCommentFont(const pf::Rect& frame, double commentFontSize) {
  if (!QVStoreBookDetailCell::initWithFrame(frame)) return false;
  setBgType(QVBookDetailCellBgView::kMiddlePiece);
  setShowTopLine(true);

  avatarView_ = QVWebImageView::viewWithFrame(makeRect(25, 15, 40, 40));
  avatarView_->setImage(QVUtility::imageNamed("QV_USER_80X80"));
  avatarView_->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVStoreBDReviewCellBase::avatarTapped),
                                                 pf::ui::ControlEventTouchUpInside);
  contentView()->addSubview(avatarView_);
  // Added after the avatar and with the same frame, so it lies over the picture.
  avatarMask_ = QVBookReviewsCircleMask::viewWithFrame(avatarView_->frame());
  contentView()->addSubview(avatarMask_);

  nameLabel_ = pf::ui::Label::labelWithFrame(makeRect(avatarView_->frame().maxX() + 5, kNameTop, 250, kNameHeight));
  nameLabel_->setFont(QVFont::systemFontOfSize(14));
  nameLabel_->setTextColor(Color::colorWithHex(kNameGreen));
  nameLabel_->setBackgroundColor(Color::clearColor());
  // The label carries its own tap recognizer, so it has to accept touches.
  nameLabel_->setUserInteractionEnabled(true);
  nameLabel_->addGestureRecognizer(pf::make<pf::ui::TapGestureRecognizer>(
      &pf::ui::GestureRecognizer::initWithTarget_action, self(), pf::ui::Action(&QVStoreBDReviewCellBase::nameTapped)));
  contentView()->addSubview(nameLabel_);

  // The frame stays empty until a model is set, because only then is the comment's height known.
  commentLabel_ = QVLabel::labelWithFrame(pf::Rect{});
  commentLabel_->setFont(QVFont::systemFontOfSize(commentFontSize));
  commentLabel_->setTextColor(Color::colorWithHex(kDarkGrey));
  commentLabel_->setBackgroundColor(Color::clearColor());
  commentLabel_->setNumberOfLines(3);
  commentLabel_->setILineSpacing(kCommentLineSpacing);
  commentLabel_->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  commentLabel_->setUserInteractionEnabled(true);
  commentLabel_->addGestureRecognizer(
      pf::make<pf::ui::TapGestureRecognizer>(&pf::ui::GestureRecognizer::initWithTarget_action, self(),
                                             pf::ui::Action(&QVStoreBDReviewCellBase::commentLabelTapped)));
  contentView()->addSubview(commentLabel_);
  return true;
}

// The order matters: layoutReview uses the height measured here, and the reload comes last so that
// the table sees the finished row. A null model empties the texts and brings back the placeholder.
void QVStoreBDReviewCellBase::setReviewModel(const pf::Ref<QVStoreBookReviewModel>& model) {
  reviewModel_ = model;
  const std::string avatar = model ? model->custImg_.stringValue().utf8() : std::string();
  // An address that is no URL keeps the placeholder.
  avatarView_->setImageURLString_withDefaultImage(avatar, QVUtility::imageNamed("QV_USER_80X80"));
  nameLabel_->setText(model ? model->custNickName_.stringValue() : pf::String());
  const pf::String comment = model ? model->comment_.stringValue() : pf::String();
  commentLabel_->setText(comment);
  // Measured with the label's own font and spacing and limited to the maximum, so the row's height
  // agrees with what the label shows.
  commentHeight_ = QVTextSizeWithLineSpacing(comment, commentLabel_->font(), kCommentWidth, kCommentMaxHeight,
                                             kCommentLineSpacing)
                       .height;
  layoutReview();
  reloadTableView();
}

void QVStoreBDReviewCellBase::avatarTapped(pf::ui::Control*) { writerTapped(); }
void QVStoreBDReviewCellBase::nameTapped(pf::ui::TapGestureRecognizer*) { writerTapped(); }
void QVStoreBDReviewCellBase::commentLabelTapped(pf::ui::TapGestureRecognizer*) { commentTapped(); }

// -- QVStoreBDStarReviewCell

bool QVStoreBDStarReviewCell::initWithFrame(const pf::Rect& frame) {
  // The shared views must exist first; the badge is added after them and so lies on top of the
  // avatar and its mask.
  if (!initWithCommentFont(frame, 12)) return false;
  vipBadge_ = pf::ui::ImageView::imageViewWithImage(QVUtility::imageNamed("BR_VIP_USER"));
  vipBadge_->setFrame(pf::Rect{pf::Point{50, 12}, vipBadge_->frame().size});
  contentView()->addSubview(vipBadge_);
  return true;
}

// Changes the height by 20 points as well as the card piece, but asks for no reload itself. Call
// it before setReviewModel, or reload the table afterwards.
void QVStoreBDStarReviewCell::setIsLastCell(bool last) {
  isLastCell_ = last;
  setBgType(last ? QVBookDetailCellBgView::kBottomPiece : QVBookDetailCellBgView::kMiddlePiece);
}

void QVStoreBDStarReviewCell::layoutReview() {
  commentLabel()->setFrame(makeRect(kTextLeft, kAvatarBottom, kCommentWidth, commentHeight_));
}

void QVStoreBDStarReviewCell::writerTapped() {
  // Locking keeps the delegate alive during the call; if it is gone, the tap is dropped.
  if (auto d = iDelegate_.lock()) d->enterStarDynamicPage(*this);
}

void QVStoreBDStarReviewCell::commentTapped() {
  if (auto d = iDelegate_.lock()) d->enterStarBookDetailCommentPage(*this);
}

// -- QVStoreBDNormalReviewCell

bool QVStoreBDNormalReviewCell::initWithFrame(const pf::Rect& frame) {
  if (!initWithCommentFont(frame, 14)) return false;
  // Runs from 30 + 14 + 8 = 52 to 64, which puts the comment at 72. The row's fixed 85 points
  // leave 13 below the comment.
  dateLabel_ = pf::ui::Label::labelWithFrame(makeRect(kTextLeft, nameLabel()->frame().maxY() + 8, 200, 12));
  dateLabel_->setFont(QVFont::systemFontOfSize(12));
  dateLabel_->setTextColor(QVSecondaryTextColor());
  dateLabel_->setBackgroundColor(Color::clearColor());
  contentView()->addSubview(dateLabel_);
  return true;
}

void QVStoreBDNormalReviewCell::layoutReview() {
  // The date is filled here and not in the base, which has no date label. Without a model it is
  // cleared.
  dateLabel_->setText(reviewModel() ? reviewModel()->createTimeString_.stringValue() : pf::String());
  commentLabel()->setFrame(makeRect(kTextLeft, dateLabel_->frame().maxY() + 8, kCommentWidth, commentHeight_));
}

void QVStoreBDNormalReviewCell::writerTapped() {
  if (auto d = iDelegate_.lock()) d->enterNormalDynamicPage(*this);
}

void QVStoreBDNormalReviewCell::commentTapped() {
  if (auto d = iDelegate_.lock()) d->enterNormalBookDetailCommentPage(*this);
}
