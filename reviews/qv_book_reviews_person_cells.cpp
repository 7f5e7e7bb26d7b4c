/*
 * Builds the timeline of a member's reviews: group headers with a circle and a time label, and
 * rows that show a book and its review on a card. A row is measured first:
 * layoutWithData_withCellWidth stores its frames under named keys, and layoutSubviews later copies
 * them to the views, so both sides must use the same keys. The header instead measures itself from
 * its data and offset at every layout, and storing new data there does not ask for one. Taps reach
 * a weakly held delegate through buttons.
 */
#include "reviews/qv_book_reviews_person_cells.h"

#include <algorithm>

#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/class_registry_marks.h"
#include "platform/core/logger.h"
#include "platform/gfx/color.h"
#include "reviews/qv_book_reviews_person_manager.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/qv_book_reviews_row_support.h"
#include "ui/qv_book_reviews_ui_property.h"

using pf::makeRect;
using pf::Rect;
namespace ui = pf::ui;

namespace {

constexpr const char* kGroupViewLog = "QVBookReviewsPersonGroupView";
constexpr const char* kCoverFrom = "cover_c_";
constexpr const char* kCoverTo = "cover_e_";

// The address with its last "cover_c_" made "cover_e_", the larger cover.
std::string largerCover(std::string url) {
  // The search runs from the end, so only the last match changes: "a/cover_c_1/cover_c_2.jpg"
  // becomes "a/cover_c_1/cover_e_2.jpg". An address without the mark is returned as it came.
  const size_t at = url.rfind(kCoverFrom);
  if (at != std::string::npos) url.replace(at, std::char_traits<char>::length(kCoverFrom), kCoverTo);
  return url;
}

}  // namespace

// -- Group header.

bool QVBookReviewsPersonGroupView::initWithFrame(const Rect& frame) {
  if (!ui::View::initWithFrame(frame)) return false;
  auto p = QVBookReviewsUIProperty::shareProperty();
  setBackgroundColor(pf::gfx::Color::clearColor());
  imageView_ = ui::ImageView::imageViewWithImage(nullptr);
  addSubview(imageView_);
  button_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  button_->addTarget_action_forControlEvents(self(), ui::Action(&QVBookReviewsPersonGroupView::inner_ButtonAction),
                                             ui::ControlEventTouchUpInside);
  addSubview(button_);
  label_ = QVLabel::labelWithFrame(Rect{});
  label_->setFont(p->iPersonGroupFont());
  label_->setBackgroundColor(pf::gfx::Color::clearColor());
  // A time label wraps within a 48 point box, up to four lines, instead of running on to the left.
  label_->setNumberOfLines(4);
  label_->setTextAlignment(pf::gfx::TextAlignment::Right);
  label_->setILineSpacing(p->iPersonGroupLineSpacing());
  label_->setTextColor(p->iPersonGroupColor());
  addSubview(label_);
  setUserInteractionEnabled(true);
  // The view is far smaller than what it shows, so clipping would cut off the circle and the
  // label.
  setClipsToBounds(false);
  return true;
}

void QVBookReviewsPersonGroupView::layoutSubviews() {
  ui::View::layoutSubviews();
  auto group = data_.object<QVBookReviewsPersonGroup>();
  // Without a group the views keep whatever the last layout gave them.
  if (!group) return;
  // The manager numbers groups by position from "0" in a list that runs newest first, so "0" marks
  // the newest group.
  const bool newest = QVStringOrEmpty(group->section_) == "0";
  imageName_ = newest ? kNewestImage : kImage;
  auto image = QVUtility::imageNamed(imageName_);
  imageView_->setImage(image);
  const pf::Size size = image ? image->size() : pf::Size{};
  // iOffset gives the circle's centre in x but its top in y. With the default (53, 28) and an
  // image 20 points square, the frame is x 43, y 28, 20 by 20. Without an image the size is zero,
  // and the button, which shares this frame, cannot be hit.
  const Rect circle = makeRect(iOffset_.x - size.width / 2, iOffset_.y, size.width, size.height);
  imageView_->setFrame(circle);
  button_->setFrame(circle);

  auto p = QVBookReviewsUIProperty::shareProperty();
  const pf::String text(QVStringOrEmpty(group->showDescription_));
  label_->setText(text);
  pf::Size box = QVTextSizeWithLineSpacing(text, p->iPersonGroupFont(), kLabelBox, kLabelBox, p->iPersonGroupLineSpacing());
  // The box is never narrower than 48 points; a shorter text still ends at the right edge because
  // the label is right-aligned.
  box.width = std::max(box.width, kLabelBox);
  // The label is centred 2 points above the circle's middle. For a circle 20 high at y 28 the
  // centre is 36, so a text 16 high starts at y 28.
  const double centreY = circle.minY() + circle.height() / 2 - 2;
  // The right edge stays at 44 whatever the width: a box of 48 starts at x -4, outside the view.
  label_->setFrame(makeRect(kLabelRight - box.width, centreY - box.height / 2, box.width, box.height));
}

// Hit testing asks this before it looks at subviews, so without the wider test a tap on the circle
// below the view's own bounds would not reach the button. The button's frame is already in this
// view's coordinates. Left and top edges count as inside, right and bottom edges do not. The label
// adds nothing to the touch area.
bool QVBookReviewsPersonGroupView::pointInside_withEvent(pf::Point point, const ui::Event* event) const {
  if (ui::View::pointInside_withEvent(point, event)) return true;
  if (!button_) return false;
  const Rect circle = button_->frame();
  return point.x >= circle.minX() && point.x < circle.maxX() && point.y >= circle.minY() && point.y < circle.maxY();
}

void QVBookReviewsPersonGroupView::inner_ButtonAction(ui::Control*) {
  auto group = data_.object<QVBookReviewsPersonGroup>();
  if (group) {
    pf::logInfo(kGroupViewLog, "group %@ %@", QVStringOrEmpty(group->sectionKey_), QVStringOrEmpty(group->showDescription_));
  }
  // The delegate is told even when the view holds no group, so it must check the data itself. One
  // that has gone away is skipped.
  if (auto delegate = iDelegate_.lock()) delegate->bookReviewsPersonGroupView_area(*this, 1);
}

// -- Row.

bool QVBookReviewsPersonCell::initWithStyle_reuseIdentifier(ui::TableViewCellStyle style,
                                                            const std::string& identifier) {
  if (!QVBookReviewsCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  auto p = QVBookReviewsUIProperty::shareProperty();
  setBackgroundColor(p->iCellBackgroundColor());
  contentView()->setBackgroundColor(p->iCellBackgroundColor());

  // Subviews are added from back to front: line, card, button, then shadow, cover and texts. The
  // button has to stay above the card to receive its taps, and the cover and texts above both to
  // be seen.
  timelineView_ = ui::View::viewWithFrame(Rect{});
  timelineView_->setBackgroundColor(p->iPersonTimelineColor());
  contentView()->addSubview(timelineView_);

  cardView_ = QVBookReviewsCardView::viewWithFrame(Rect{});
  cardView_->setIArrow(QVBookReviewsCardView::kArrowLeft);
  cardView_->setBackgroundColor(pf::gfx::Color::clearColor());
  cardView_->setIOffset(24);
  cardView_->setIShadowOffset(pf::EdgeInsets{});
  cardView_->setIShadowColor(nullptr);
  cardView_->setIArrowWidth(12);
  cardView_->setIArrowHeight(8);
  cardView_->setIFillColor(p->iCardBackgroundColor());
  cardView_->setIBorderColor(p->iCardBackgroundColor());
  contentView()->addSubview(cardView_);

  cardButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  cardButton_->addTarget_action_forControlEvents(self(), ui::Action(&QVBookReviewsPersonCell::inner_ButtonAction),
                                                 ui::ControlEventTouchUpInside);
  contentView()->addSubview(cardButton_);

  coverShadowView_ = ui::ImageView::imageViewWithImage(QVUtility::imageNamed("QV_BOOK_SHADOW_112X160"));
  contentView()->addSubview(coverShadowView_);
  coverImageView_ = QVWebImageView::viewWithFrame(Rect{});
  coverImageView_->setImage(QVUtility::imageNamed("QVBook_Default"));
  // The cover lies over the card's button; with interaction off it leaves taps there to the
  // button.
  coverImageView_->setUserInteractionEnabled(false);
  contentView()->addSubview(coverImageView_);

  labelTitle_ = QVBookReviewsClearLabel(p->iPersonTitleFont(), p->iPersonTitleColor());
  contentView()->addSubview(labelTitle_);
  labelContent_ = QVLabel::labelWithFrame(Rect{});
  labelContent_->setBackgroundColor(pf::gfx::Color::clearColor());
  labelContent_->setFont(p->iPersonContentFont());
  // In practice the height worked out in layoutWithData_withCellWidth limits the text, not this
  // count.
  labelContent_->setNumberOfLines(99);
  labelContent_->setILineSpacing(p->iPersonConentLineSpacing());
  labelContent_->setTextColor(p->iPersonContentColor());
  contentView()->addSubview(labelContent_);
  return true;
}

pf::Ref<QVBookReviewsCellLayout> QVBookReviewsPersonCell::layoutWithData_withCellWidth(const pf::Value& data,
                                                                                     double width) {
  auto person = data.object<QVBookReviewsPerson>();
  if (!person) return nullptr;
  auto p = QVBookReviewsUIProperty::shareProperty();
  const pf::Size cover = p->iCoverSmallImageSize();
  const double textX = 83 + cover.width + 10;
  // The text column ends 14 points before the card's right edge whatever the cover's width. For a
  // row 320 wide and a cover 56 wide, textX is 149 and textWidth 147, so the text ends at 296 and
  // the card at 310. Narrow rows give 0, not a negative width.
  const double textWidth = std::max(0.0, (width - 75) - 42 - cover.width);

  auto layout = pf::make<QVBookReviewsCellLayout>();
  layout->setFrame(kQVBookReviewsPersonCoverFrame, makeRect(83, 25, cover.width, cover.height));
  // The card leaves 15 points above and below the cover: a cover 80 high spans y 25 to 105, the
  // card y 10 to 120.
  layout->setFrame(kQVBookReviewsPersonCardFrame, makeRect(65, 10, width - 75, cover.height + 30));

  const pf::Size title = QVSingleLineTextSize(pf::String(QVStringOrEmpty(person->bookName_)), p->iPersonTitleFont());
  layout->setFrame(kQVBookReviewsPersonTitleFrame, makeRect(textX, 27, std::min(title.width, textWidth), title.height));

  // The review may reach down to the cover's bottom edge and no further. With a cover 80 high and
  // a title 18 high it starts at y 55 and gets 50 points, ending at 105. A title too tall for that
  // leaves 0.
  const double descLimit = std::max(0.0, cover.height + 25 - (title.height + 27 + 10));
  const pf::Size desc = QVTextSizeWithLineSpacing(pf::String(QVStringOrEmpty(person->comment_)), p->iPersonContentFont(),
                                                  textWidth, descLimit, p->iPersonConentLineSpacing());
  layout->setFrame(kQVBookReviewsPersonDescFrame, makeRect(textX, title.height + 37, desc.width, desc.height));

  // A record without a position counts as not last.
  const bool last = !person->cellPosition_.isNil() && person->cellPosition_.integerValue() == kQVBookReviewsCellPositionLast;
  // A cover 80 high makes a row of 120, or 130 for the last one; the line's segment is then 130 or
  // 140.
  const double height = cover.height + 40 + (last ? 10 : 0);
  layout->setFrame(kQVBookReviewsPersonTimelineFrame, makeRect(kLineX, 0, kLineWidth, height + 10));
  layout->setCellSize(pf::Size{width, height});
  return layout;
}

void QVBookReviewsPersonCell::layoutSubviews() {
  QVBookReviewsCell::layoutSubviews();
  auto person = data().object<QVBookReviewsPerson>();
  // Both the record and its measured layout are needed; without either the views keep their
  // earlier frames and contents.
  if (!person || !layout()) return;
  const QVBookReviewsCellLayout& frames = *layout();
  const Rect cover = QVBookReviewsFrameOf(frames, kQVBookReviewsPersonCoverFrame);
  coverImageView_->setFrame(cover);
  // The larger cover is requested here, with a placeholder image passed along for the time it is
  // not there.
  coverImageView_->setImageURLString_withDefaultImage(largerCover(QVStringOrEmpty(person->bookImgUrl_)),
                                                      QVUtility::imageNamed("BOOKCOVER_112X160"));
  QVBookReviewsCentreShadowOnCover(*coverShadowView_, cover);
  labelTitle_->setFrame(QVBookReviewsFrameOf(frames, kQVBookReviewsPersonTitleFrame));
  labelTitle_->setText(pf::String(QVStringOrEmpty(person->bookName_)));
  labelContent_->setFrame(QVBookReviewsFrameOf(frames, kQVBookReviewsPersonDescFrame));
  labelContent_->setText(pf::String(QVStringOrEmpty(person->comment_)));
  cardView_->setFrame(QVBookReviewsFrameOf(frames, kQVBookReviewsPersonCardFrame));
  cardView_->setNeedsDisplay();
  // The button copies the card's frame, so this has to follow the card's own setFrame or taps
  // would use the previous row's area.
  cardButton_->setFrame(cardView_->frame());
  timelineView_->setFrame(QVBookReviewsFrameOf(frames, kQVBookReviewsPersonTimelineFrame));
}

void QVBookReviewsPersonCell::inner_ButtonAction(ui::Control* sender) {
  // Only the card's own button counts; a call from another control is ignored.
  if (sender != cardButton_.get()) return;
  // The base cell's delegate is of a more general type, so the cast finds out whether it takes
  // this row's taps. One that does not, or is gone, is passed over.
  if (auto delegate = std::dynamic_pointer_cast<QVBookReviewsPersonCellDelegate>(this->delegate().lock())) {
    delegate->bookReviewsPersonCell_area(*this, 1);
  }
}

void registerBookReviewsPersonCellClasses() {
  static pf::RegistrationOnce once;
  once([] {
    // The base cell classes are registered first because the row is registered as a subclass of
    // one of them.
    registerBookReviewsCellClasses();
    pf::ClassBuilder<QVBookReviewsPersonGroupView, ui::View>("QVBookReviewsPersonGroupView").commit();
    QVBookReviewsCell::registerCellClass<QVBookReviewsPersonCell, QVBookReviewsCell>("QVBookReviewsPersonCell");
  });
}
