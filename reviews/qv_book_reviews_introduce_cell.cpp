/*
 * Shows one reader's review as a slice of a card shared by neighbouring rows: avatar, name, time,
 * text and a thin separator. The static measuring works out the frames from the record, and
 * layoutSubviews later applies them to views that were built once at creation, so a cell needs
 * both its data and its layout before it shows anything. The row's position in the list is used
 * twice, for the margins when measuring and for the slice of the card when drawing. A tap on the
 * avatar goes to the delegate.
 */
#include "reviews/qv_book_reviews_introduce_cell.h"

#include <algorithm>
#include <cmath>

#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/class_registry_marks.h"
#include "platform/gfx/color.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/qv_book_reviews_row_support.h"
#include "ui/qv_book_reviews_ui_property.h"

using pf::makeRect;
using pf::Rect;
namespace ui = pf::ui;

namespace {

// A nil field becomes an empty string, so a record with gaps can still be measured and shown.
std::string text(const pf::Value& v) { return v.isNil() ? std::string() : v.stringValue().utf8(); }

}  // namespace

// Builds the views without frames; layoutSubviews places them. The order of adding is the order of
// stacking: the card comes first and lies behind the rest, and the circle mask follows the avatar
// so that it can cover its corners in the card's color.
bool QVBookReviewsIntroduceCell::initWithStyle_reuseIdentifier(ui::TableViewCellStyle style,
                                                               const std::string& identifier) {
  if (!QVBookReviewsCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  auto p = QVBookReviewsUIProperty::shareProperty();
  setBackgroundColor(p->iCellBackgroundColor());
  contentView()->setBackgroundColor(p->iCellBackgroundColor());

  cardFragment_ = QVBookReviewsCardFragment::viewWithFrame(Rect{});
  cardFragment_->setIFillColor(p->iCardBackgroundColor());
  contentView()->addSubview(cardFragment_);

  userImageView_ = QVWebImageView::viewWithFrame(Rect{});
  userImageView_->addTarget_action_forControlEvents(
      self(), ui::Action(&QVBookReviewsIntroduceCell::inner_UserImageTapped), ui::ControlEventTouchUpInside);
  contentView()->addSubview(userImageView_);

  circleMask_ = QVBookReviewsCircleMask::viewWithFrame(Rect{});
  circleMask_->setIBGColor(p->iCardBackgroundColor());
  contentView()->addSubview(circleMask_);

  labelUserName_ = QVBookReviewsClearLabel(p->iMoreBookReviewsUserFont(), p->iMoreBookReviewsUserColor());
  contentView()->addSubview(labelUserName_);
  labelDatetime_ = QVBookReviewsClearLabel(p->iMoreBookReviewsDatetimeFont(), p->iMoreBookReviewsDatetimeColor());
  contentView()->addSubview(labelDatetime_);

  labelContent_ = QVLabel::labelWithFrame(Rect{});
  labelContent_->setBackgroundColor(pf::gfx::Color::clearColor());
  labelContent_->setFont(p->iMoreBookReviewsContentFont());
  labelContent_->setTextColor(p->iMoreBookReviewsContentColor());
  // The measured frame limits how much text is visible, so the label's own limit is set far above
  // it.
  labelContent_->setNumberOfLines(512);
  labelContent_->setILineSpacing(p->iMoreBookReviewsContentLineSpacing());
  contentView()->addSubview(labelContent_);

  lineView_ = ui::View::viewWithFrame(Rect{});
  lineView_->setBackgroundColor(p->iMoreBookReviewsLineColor());
  contentView()->addSubview(lineView_);
  return true;
}

pf::Ref<QVBookReviewsCellLayout> QVBookReviewsIntroduceCell::layoutWithData_withCellWidth(const pf::Value& data,
                                                                                        double width) {
  auto review = data.object<QVBookReviewsMoreContent>();
  if (!review) return nullptr;
  auto p = QVBookReviewsUIProperty::shareProperty();
  double top = 15, bottom = 0;
  // The first row keeps the 15 points above the card, while middle and last rows join the row
  // before them without a gap. The last and the single row add 15 to the cell's height. A nil
  // position is read as 0.
  switch (review->cellPosition_.isNil() ? 0 : review->cellPosition_.integerValue()) {
    case kQVBookReviewsCellPositionMiddle:
      top = 0;
      break;
    case kQVBookReviewsCellPositionLast:
      top = 0;
      bottom = 15;
      break;
    case kQVBookReviewsCellPositionOnly:
      bottom = 15;
      break;
    default:  // first, and any other value
      break;
  }
  // For a width of 320 the card is 290 wide and the text 219. Text starts at x 71, so it ends at
  // 290, which is 15 points inside the card's right edge at 305.
  const double cardWidth = width - 30;
  const double textWidth = cardWidth - 71;

  auto layout = pf::make<QVBookReviewsCellLayout>();
  layout->setFrame(kQVBookReviewsIntroduceUserImageFrame, makeRect(25, top + 15, 40, 40));

  const pf::Size name = QVSingleLineTextSize(pf::String(text(review->custNickName_)), p->iMoreBookReviewsUserFont());
  // Centers the name on the avatar, which is 40 high. With top at 15 and a name 16 high this gives
  // floor(15 + 15 + 12) = 42.
  const double nameY = std::floor(top + 15 + (40 - name.height) / 2);
  layout->setFrame(kQVBookReviewsIntroduceUserNameFrame,
                   makeRect(71, nameY, std::min(name.width, textWidth), name.height));

  // Measures a fixed sample and not the record's own time. The shown text depends on how long ago
  // the review was written, so a frame fitted to it could become too small later.
  const pf::Size date = QVSingleLineTextSize(pf::String(kDateSample), p->iMoreBookReviewsDatetimeFont());
  const double dateY = nameY + name.height + 6;
  layout->setFrame(kQVBookReviewsIntroduceDatetimeFrame,
                   makeRect(71, dateY, std::min(date.width, textWidth), date.height));

  const auto& font = p->iMoreBookReviewsContentFont();
  const double spacing = p->iMoreBookReviewsContentLineSpacing();
  // The height limit handed to the measuring: kMaxLines lines, each counted with its spacing.
  // Without a font the line height counts as 0.
  const double fiveLines = kMaxLines * (font ? font->lineHeight() : 0) + kMaxLines * spacing;
  const pf::Size content =
      QVTextSizeWithLineSpacing(pf::String(text(review->comment_)), font, textWidth, fiveLines, spacing);
  const double contentY = dateY + date.height + 7;
  layout->setFrame(kQVBookReviewsIntroduceContentFrame, makeRect(71, contentY, content.width, content.height));

  const double rowBottom = contentY + content.height + 15;
  const auto position = review->cellPosition_.isNil() ? 0 : review->cellPosition_.integerValue();
  // The last and the single row have no neighbour below, so their separator gets an empty frame.
  // In other rows it is one device pixel high and ends exactly at rowBottom.
  if (position == kQVBookReviewsCellPositionLast || position == kQVBookReviewsCellPositionOnly) {
    layout->setFrame(kQVBookReviewsIntroduceLineFrame, Rect{});
  } else {
    const double pixel = QVBookReviewsDevicePixel();
    layout->setFrame(kQVBookReviewsIntroduceLineFrame,
                     makeRect(std::floor((width - kLineWidth) / 2), rowBottom - pixel, kLineWidth, pixel));
  }
  layout->setFrame(kQVBookReviewsIntroduceCardFrame, makeRect(15, top, cardWidth, rowBottom));
  layout->setCellSize(pf::Size{width, rowBottom + bottom});
  return layout;
}

void QVBookReviewsIntroduceCell::layoutSubviews() {
  QVBookReviewsCell::layoutSubviews();
  auto review = data().object<QVBookReviewsMoreContent>();
  // Without a record of the right class, or before a layout is set, the views keep what they
  // showed before.
  if (!review || !layout()) return;
  const QVBookReviewsCellLayout& frames = *layout();

  const Rect avatar = QVBookReviewsFrameOf(frames, kQVBookReviewsIntroduceUserImageFrame);
  userImageView_->setFrame(avatar);
  userImageView_->setImageURLString_withDefaultImage(text(review->custImg_), QVUtility::imageNamed("QV_USER_80X80"));
  circleMask_->setFrame(avatar);
  circleMask_->setNeedsDisplay();

  labelUserName_->setText(pf::String(text(review->custNickName_)));
  labelUserName_->setFrame(QVBookReviewsFrameOf(frames, kQVBookReviewsIntroduceUserNameFrame));
  // The time stamp is in milliseconds, hence the division: 90000 becomes 90 seconds. A record
  // without one shows an empty label.
  labelDatetime_->setText(
      pf::String(review->timeStamp_.isNil() ? "" : QVHoursAgoString(pf::Date(review->timeStamp_.doubleValue() / 1000))));
  labelDatetime_->setFrame(QVBookReviewsFrameOf(frames, kQVBookReviewsIntroduceDatetimeFrame));
  labelContent_->setText(pf::String(text(review->comment_)));
  labelContent_->setFrame(QVBookReviewsFrameOf(frames, kQVBookReviewsIntroduceContentFrame));
  lineView_->setFrame(QVBookReviewsFrameOf(frames, kQVBookReviewsIntroduceLineFrame));

  // Positions other than first, last and single use the middle slice.
  unsigned slice = QVBookReviewsCardFragment::kMiddle;
  switch (review->cellPosition_.isNil() ? 0 : review->cellPosition_.integerValue()) {
    case kQVBookReviewsCellPositionFirst:
      slice = QVBookReviewsCardFragment::kTop;
      break;
    case kQVBookReviewsCellPositionLast:
      slice = QVBookReviewsCardFragment::kBottom;
      break;
    case kQVBookReviewsCellPositionOnly:
      slice = QVBookReviewsCardFragment::kWhole;
      break;
    default:
      break;
  }
  cardFragment_->setIFragmentPosition(slice);
  cardFragment_->setFrame(QVBookReviewsFrameOf(frames, kQVBookReviewsIntroduceCardFrame));
  // A reused cell may get another slice while its frame stays the same, so the redraw is asked for
  // explicitly.
  cardFragment_->setNeedsDisplay();
}

void QVBookReviewsIntroduceCell::inner_UserImageTapped(ui::Control* sender) {
  if (sender != userImageView_.get()) return;
  // The delegate is held weakly and may be of another kind. If it is gone or lacks this interface,
  // the tap is dropped.
  if (auto delegate = std::dynamic_pointer_cast<QVBookReviewsIntroduceCellDelegate>(this->delegate().lock())) {
    delegate->bookReviewsIntroduceCell_area(*this, 1);
  }
}

void registerBookReviewsIntroduceCellClasses() {
  static pf::RegistrationOnce once;
  once([] {
    // The parent class has to be registered before the cell that names it.
    registerBookReviewsCellClasses();
    QVBookReviewsCell::registerCellClass<QVBookReviewsIntroduceCell, QVBookReviewsCell>("QVBookReviewsIntroduceCell");
  });
}
