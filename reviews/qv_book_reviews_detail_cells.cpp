/*
 * Builds, measures and fills four kinds of table row: a review card, a reply, a row of praisers
 * and a summary line. Each init creates the subviews with empty frames; a static layout function
 * later measures a record into frames stored under string keys, together with the cell's size.
 * layoutSubviews then reads the same record again and applies texts and frames, so both steps must
 * use the same text, font and line spacing. The praise row differs: it works out its frames from
 * its own width. Touches leave through the base cell's weak delegate, cast to the row's own
 * delegate type.
 */
#include "reviews/qv_book_reviews_detail_cells.h"

#include <algorithm>
#include <cmath>

#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/gfx/color.h"
#include "platform/ui/scroll_view.h"
#include "ui/qv_book_reviews_ui_property.h"

using pf::makeRect;
using pf::Rect;
namespace ui = pf::ui;

namespace {

// A nil field becomes an empty string, so a missing value measures and shows as no text, and
// callers can test it with empty().
std::string text(const pf::Value& v) {
  return v.isNil() ? std::string() : v.stringValue().utf8();
}

// A record's timeStamp (milliseconds since 1970) as the cells show it.
std::string timeText(const pf::Value& timeStamp) {
  // Dividing the double by 1000 turns milliseconds into the seconds pf::Date takes here: 1500
  // becomes 1.5, with the fraction kept.
  return QVHoursAgoString(pf::Date(timeStamp.doubleValue() / 1000));
}

// A key the layout does not hold gives an empty rectangle, which collapses the view instead of
// leaving it at the frame of the record shown before.
Rect frameOf(const pf::Ref<QVBookReviewsCellLayout>& layout, const char* key) {
  return layout->frame(key).value_or(Rect{});
}

pf::Ref<ui::Label> clearLabel(const pf::Ref<pf::gfx::Font>& font,
                              const pf::Ref<pf::gfx::Color>& color) {
  auto label = ui::Label::labelWithFrame(Rect{});
  label->setBackgroundColor(pf::gfx::Color::clearColor());
  label->setFont(font);
  label->setTextColor(color);
  return label;
}

// The spacing has to be the one the layout function passes to QVTextSizeWithLineSpacing for the
// same text; otherwise the label needs more or less height than was measured for it.
pf::Ref<QVLabel> clearQVLabel(const pf::Ref<pf::gfx::Font>& font,
                              const pf::Ref<pf::gfx::Color>& color, int lines, double spacing) {
  auto label = QVLabel::labelWithFrame(Rect{});
  label->setBackgroundColor(pf::gfx::Color::clearColor());
  label->setFont(font);
  label->setTextColor(color);
  label->setNumberOfLines(lines);
  label->setILineSpacing(spacing);
  return label;
}

// The avatar with its picture (or the row's default avatar) and the round
// mask over it, redrawn.
void showAvatar(QVWebImageView& avatar, QVBookReviewsCircleMask& mask, const Rect& frame,
                const pf::Value& address, const pf::Value& rowIndex) {
  avatar.setFrame(frame);
  avatar.setImageURLString_withDefaultImage(text(address),
                                            QVDefaultAvatarImage(rowIndex.integerValue()));
  mask.setFrame(frame);
  mask.setNeedsDisplay();
}

// The avatar of a row, whose taps go to `action` of `cell`, and the round
// mask over it painted in `maskColor`, added to the row's content; their
// frames come with the layout.
void addAvatar(QVBookReviewsCell& cell, const ui::Action& action, const pf::Ref<pf::gfx::Color>& maskColor,
               pf::Ref<QVWebImageView>& avatar, pf::Ref<QVBookReviewsCircleMask>& mask) {
  // The cell itself is the target, so `action` must be a method of the cell's own class. The
  // avatar goes in before the mask, because later subviews lie on top and the mask has to cover
  // the picture.
  avatar = QVWebImageView::viewWithFrame(Rect{});
  avatar->addTarget_action_forControlEvents(cell.self(), action, ui::ControlEventTouchUpInside);
  cell.contentView()->addSubview(avatar);
  mask = QVBookReviewsCircleMask::viewWithFrame(Rect{});
  // The mask is painted in the colour of whatever lies behind the avatar, so callers pass the
  // card's fill colour or the row's background. Another colour would show up around the round
  // picture.
  mask->setIBGColor(maskColor);
  cell.contentView()->addSubview(mask);
}

// The layout a row with an avatar starts from: as wide as the row, its
// height set last, the avatar at the top left under `avatarKey`. `avatar`
// is the avatar's size.
pf::Ref<QVBookReviewsCellLayout> layoutWithAvatar(double width, const char* avatarKey, pf::Size& avatar) {
  // The size is handed back through `avatar` because the callers derive the left edge and the
  // width of the neighbouring texts from it.
  avatar = QVBookReviewsUIProperty::shareProperty()->iUserImageSize();
  auto layout = QVBookReviewsCellLayout::layoutWithSize(pf::Size{width, 0});
  layout->setFrame(avatarKey, makeRect(15, 10, avatar.width, avatar.height));
  return layout;
}

}  // namespace

// -- The review card.

bool QVBookReivewsDetailView::initWithStyle_reuseIdentifier(ui::TableViewCellStyle style,
                                                            const std::string& identifier) {
  // The base cell has to be set up first, since everything below hangs on its contentView(); if it
  // fails, no subview is built.
  if (!QVBookReviewsCell::initWithStyle_reuseIdentifier(style, identifier))
    return false;
  auto p = QVBookReviewsUIProperty::shareProperty();
  setBackgroundColor(p->iDetailBackgroundColor());
  contentView()->setBackgroundColor(p->iDetailBackgroundColor());

  // The card is the first subview, so it stays behind all the others. Its fill colour must also be
  // set before addAvatar below reads it for the mask.
  cardView_ = QVBookReviewsCardView::viewWithFrame(Rect{});
  cardView_->setIFillColor(p->iDetailCardColor());
  cardView_->setIArrow(QVBookReviewsCardView::kArrowBottom);
  cardView_->setICornerRadius(0);
  cardView_->setIShadowOffset(pf::EdgeInsets{0, 0, 2, 0});
  cardView_->setIShadowColor(nullptr);
  cardView_->setIOffset(kArrowOffset);
  cardView_->setIArrowHeight(kArrowHeight);
  cardView_->setIArrowWidth(kArrowWidth);
  contentView()->addSubview(cardView_);

  addAvatar(*this, ui::Action(&QVBookReivewsDetailView::inner_UserImageTapped), cardView_->iFillColor(),
            userImageView_, circleMask_);

  // The view starts with the tag's picture but an empty frame; layoutSubviews gives it a size for
  // star authors only.
  imageViewTag_ = ui::ImageView::imageViewWithImage(QVUtility::imageNamed("BR_VIP_USER"));
  imageViewTag_->setFrame(Rect{});
  contentView()->addSubview(imageViewTag_);

  labelUserName_ =
      clearQVLabel(p->iDetailUserFont(), p->iDetailUserColor(), 99, p->iDetailUserLineSpacing());
  contentView()->addSubview(labelUserName_);
  labelDateTime_ = clearLabel(p->iDetailDatetimeFont(), p->iDetailDatetimeColor());
  // The frame is as wide as the sample date, while the text shown comes from QVHoursAgoString and
  // may be shorter; right alignment keeps it at the row's right margin.
  labelDateTime_->setTextAlignment(pf::gfx::TextAlignment::Right);
  contentView()->addSubview(labelDateTime_);
  labelDescription_ =
      clearQVLabel(p->iDetailDescFont(), p->iDetailDescColor(), 1024, p->iDetailDescLineSpacing());
  contentView()->addSubview(labelDescription_);
  labelBookReviewsTitle_ = clearLabel(p->iDetailTitleFont(), p->iDetailTitleColor());
  labelBookReviewsTitle_->setNumberOfLines(1024);
  contentView()->addSubview(labelBookReviewsTitle_);
  starView_ = QVBookReviewsStar::starWithFrame(Rect{});
  contentView()->addSubview(starView_);
  labelBookReviewsContent_ = clearQVLabel(p->iDetailContentFont(), p->iDetailContentColor(), 8192,
                                          p->iDetailContentLineSpacing());
  contentView()->addSubview(labelBookReviewsContent_);
  return true;
}

// Works from top to bottom with `top` as the lower edge of what has been placed so far. Each
// optional part moves `top` only when it is present, so the parts below close up over a missing
// one. The record is changed on the way: its comment is rewritten, and layoutSubviews relies on
// that.
pf::Ref<QVBookReviewsCellLayout> QVBookReivewsDetailView::layoutWithData_withCellWidth(
    const pf::Value& data, double width) {
  auto review = data.object<QVBookReivewsDetail>();
  if (!review)
    return nullptr;
  auto p = QVBookReviewsUIProperty::shareProperty();
  pf::Size avatar;
  auto layout = layoutWithAvatar(width, kQVBookReviewsDetailUserImageFrame, avatar);

  const std::string introduce = text(review->custIntroduce_);
  const bool hasIntroduce = !introduce.empty();
  // The fixed sample is measured instead of the real time, so the room left for the name is the
  // same for each review at a given width and font.
  const pf::Size date = QVSingleLineTextSize(pf::String(kDateSample), p->iDetailDatetimeFont());

  // The name takes two lines at most.
  const auto userFont = p->iDetailUserFont();
  const double lineHeight = userFont ? userFont->lineHeight() : 0;
  const double spacing = p->iDetailUserLineSpacing();
  // The 46 is made of the left margin 15, 8 between avatar and name, 8 between name and date, and
  // the right margin 15. The height limit is two lines, the one gap between them and 4 to spare; a
  // null font counts as line height 0.
  const pf::Size name = QVTextSizeWithLineSpacing(text(review->custNickName_), userFont,
                                                  width - avatar.width - date.width - 46,
                                                  2 * lineHeight + spacing + 4, spacing);
  const double nameHeight = name.height + 2;
  // With an introduction the name moves up to 15 to leave room below it. Without one it is centred
  // on the avatar, whose top is at 10: for an avatar 40 high and a name 20 high, y is 10 + 20 / 2
  // = 20, and both centres lie at 30.
  const double nameY = hasIntroduce ? 15 : 10 + (avatar.height - nameHeight) / 2;
  layout->setFrame(kQVBookReviewsDetailUserNameFrame,
                   makeRect(avatar.width + 23, nameY, name.width, nameHeight));
  // The date is centred on the name and then lowered by 3; its right edge is 15 from the row's
  // edge.
  layout->setFrame(kQVBookReviewsDetailDatetimeFrame,
                   makeRect(width - 15 - date.width, nameY + 3 + (nameHeight - date.height) / 2,
                            date.width, date.height));

  // This is the avatar's lower edge, as layoutWithAvatar puts its top at 10.
  double top = avatar.height + 10;
  Rect introduceFrame;
  if (hasIntroduce) {
    // The width leaves out 23 + avatar on the left, where the text starts under the name, and 15
    // on the right, hence the 38.
    const pf::Size size =
        QVTextSizeWithLineSpacing(introduce, p->iDetailDescFont(), width - avatar.width - 38, 8192,
                                  p->iDetailDescLineSpacing());
    introduceFrame = makeRect(avatar.width + 23, nameY + nameHeight + 10, size.width, size.height);
    // Whichever reaches lower counts. With an avatar ending at 50, an introduction ending at 72
    // pushes the rest down to 72, while one ending at 45 changes nothing.
    top = std::max(top, introduceFrame.maxY());
  }
  // The frame is stored even when empty, so a reused cell drops the introduction of its former
  // record.
  layout->setFrame(kQVBookReviewsDetailIntroduceFrame, introduceFrame);

  // The title (the book's name when the review has none), then the writer's
  // stars under it; either is left out, with its room, when there is none.
  const std::string title = QVTrimmedString(text(review->title_));
  Rect titleFrame;
  // The title was trimmed first, so one made of white space only counts as missing. layoutSubviews
  // trims it in the same way and must go on doing so to match this measure.
  if (!title.empty()) {
    const pf::Size size = QVTextSizeWithLineSpacing(title, p->iDetailTitleFont(), width - 30, 8192, 0);
    titleFrame = makeRect(15, top + 10, size.width, size.height);
    top = titleFrame.maxY();
  }
  layout->setFrame(kQVBookReviewsDetailTitleFrame, titleFrame);
  Rect starFrame;
  // Scores outside 0 to 5 are pulled to the nearer end: 7 counts as 5, and -1 as 0, which leaves
  // the stars out. layoutSubviews repeats the same clamp.
  const double score = std::clamp(review->score_.doubleValue(), 0.0, 5.0);
  if (score > 0) {
    // The row is 5 * 12 + 4 = 64 wide whatever the score. With `top` at 50 the stars run from 58
    // to 70, and the text below starts at 80.
    starFrame = makeRect(15, top + 8, kStarsWidth, kStarSize);
    top = starFrame.maxY();
  }
  layout->setFrame(kQVBookReviewsDetailStarFrame, starFrame);

  // Four spaces stand for the first line's indent, whatever white space the
  // server sent; kept in the record so that the cell shows what was measured.
  review->comment_ = "    " + QVTrimmedString(text(review->comment_));
  // The value measured is the one just stored in the record. Since old leading spaces are trimmed
  // before the four are added, measuring a second time does not deepen the indent. A missing
  // comment becomes the four spaces alone.
  const pf::Size content =
      QVTextSizeWithLineSpacing(text(review->comment_), p->iDetailContentFont(), width - 30, 8192,
                                p->iDetailContentLineSpacing());
  const Rect contentFrame = makeRect(15, top + 10, content.width, content.height);
  layout->setFrame(kQVBookReviewsDetailContentFrame, contentFrame);

  // Below the text: 10 of air, the arrow's 9 and 8 more.
  const double height = contentFrame.maxY() + 27;
  // The height is known only now and replaces the 0 set by layoutWithAvatar. For a text ending at
  // 173 the cell is 200 high and the card 199, which leaves one point of background below the
  // card.
  layout->setCellSize(pf::Size{width, height});
  layout->setFrame(kQVbookReviewsDetailCardFrame, makeRect(0, 0, width, height - 1));
  return layout;
}

// May run many times on a cell that has shown other records, so each optional part is set in both
// cases, present or absent. It expects the layout to have been measured from this same record,
// because the comment is shown as the layout function stored it.
void QVBookReivewsDetailView::layoutSubviews() {
  QVBookReviewsCell::layoutSubviews();
  auto review = data().object<QVBookReivewsDetail>();
  const auto& frames = layout();
  if (!review || !frames)
    return;

  const Rect avatar = frameOf(frames, kQVBookReviewsDetailUserImageFrame);
  showAvatar(*userImageView_, *circleMask_, avatar, review->custImgUrl_, review->rowIndex_);
  // The picture is checked too, because the tag's size is taken from it; without one the tag gets
  // an empty frame like that of an ordinary author.
  if (review->isStar_.boolValue() && imageViewTag_->image()) {
    // The tag overlaps the avatar's lower right corner by a point.
    const pf::Size tag = imageViewTag_->image()->size();
    // For an avatar ending at (55, 50) and a tag of 12 by 12, the origin is (44, 39), so the tag's
    // corner lands at (56, 51).
    imageViewTag_->setFrame(makeRect(avatar.maxX() + 1 - tag.width, avatar.maxY() + 1 - tag.height,
                                     tag.width, tag.height));
  } else {
    imageViewTag_->setFrame(Rect{});
  }

  labelUserName_->setText(text(review->custNickName_));
  labelUserName_->setFrame(frameOf(frames, kQVBookReviewsDetailUserNameFrame));
  labelDateTime_->setText(timeText(review->timeStamp_));
  labelDateTime_->setFrame(frameOf(frames, kQVBookReviewsDetailDatetimeFrame));
  labelDescription_->setText(text(review->custIntroduce_));
  labelDescription_->setFrame(frameOf(frames, kQVBookReviewsDetailIntroduceFrame));
  labelBookReviewsTitle_->setText(QVTrimmedString(text(review->title_)));
  labelBookReviewsTitle_->setFrame(frameOf(frames, kQVBookReviewsDetailTitleFrame));
  starView_->setFrame(frameOf(frames, kQVBookReviewsDetailStarFrame));
  starView_->setICurrentStarCount(static_cast<float>(std::clamp(review->score_.doubleValue(), 0.0, 5.0)));
  // Visibility follows the measured frame, not the score, so the stars are hidden exactly when the
  // layout kept no room for them.
  starView_->setHidden(starView_->frame().width() <= 0);
  starView_->setNeedsLayout();
  labelBookReviewsContent_->setText(text(review->comment_));
  labelBookReviewsContent_->setFrame(frameOf(frames, kQVBookReviewsDetailContentFrame));

  cardView_->setFrame(frameOf(frames, kQVbookReviewsDetailCardFrame));
  cardView_->setNeedsDisplay();
}

// Lets through only events from the avatar and reports them as area 1. If the delegate is gone or
// is of another type, the tap is dropped; otherwise the locked pointer keeps it alive during the
// call.
void QVBookReivewsDetailView::inner_UserImageTapped(ui::Control* sender) {
  if (sender != userImageView_.get())
    return;
  if (auto delegate =
          std::dynamic_pointer_cast<QVBookReivewsDetailViewDelegate>(this->delegate().lock())) {
    delegate->bookReviewsDetailView_area(*this, 1);
  }
}

// -- A reply.

bool QVBookReviewsDetailReplyCell::initWithStyle_reuseIdentifier(ui::TableViewCellStyle style,
                                                                 const std::string& identifier) {
  if (!QVBookReviewsCell::initWithStyle_reuseIdentifier(style, identifier))
    return false;
  auto p = QVBookReviewsUIProperty::shareProperty();
  setBackgroundColor(p->iCardBackgroundColor());
  contentView()->setBackgroundColor(p->iCardBackgroundColor());

  // A reply has no card view, so the mask takes the row's background colour set just above.
  addAvatar(*this, ui::Action(&QVBookReviewsDetailReplyCell::inner_UserImageTapped),
            p->iCardBackgroundColor(), userImageView_, circleMask_);

  labelUserName_ = clearLabel(p->iDetailReplyNickFont(), p->iDetailReplyNickColor());
  // Touches are switched on because the label carries a tap recognizer; the same holds for the
  // content label and its long press.
  labelUserName_->setUserInteractionEnabled(true);
  nameTap_ = ui::makeRecognizer<ui::TapGestureRecognizer>(
      self(), ui::Action(&QVBookReviewsDetailReplyCell::inner_UserNameTapped));
  labelUserName_->addGestureRecognizer(nameTap_);
  contentView()->addSubview(labelUserName_);

  labelDateTime_ = clearLabel(p->iDetailReplyDatetimeFont(), p->iDetailReplyDatetimeColor());
  contentView()->addSubview(labelDateTime_);
  // The floor is measured and placed but not shown.
  labelFloor_ = clearLabel(p->iDetailReplyFloorFont(), p->iDetailReplyFloorColor());
  // Although hidden, the floor still has its effect on the layout: its width limits the name, and
  // its height can lower the date.
  labelFloor_->setHidden(true);
  contentView()->addSubview(labelFloor_);

  labelContent_ = clearQVLabel(p->iDetailReplyContentFont(), p->iDetailReplyContentColor(), 512,
                               p->iDetailReplyLineSpacing());
  labelContent_->setUserInteractionEnabled(true);
  // The special recognizer is used so that a press which has begun does not stop the list from
  // scrolling; see canPreventGestureRecognizer.
  contentLongPress_ = ui::makeRecognizer<QVBookReviewsPressInList>(
      self(), ui::Action(&QVBookReviewsDetailReplyCell::inner_ContentLongPressed));
  contentLongPress_->setMinimumPressDuration(kLongPressDuration);
  labelContent_->addGestureRecognizer(contentLongPress_);
  contentView()->addSubview(labelContent_);

  seperatorView_ = ui::View::viewWithFrame(Rect{});
  seperatorView_->setBackgroundColor(p->iDetailReplySeperatorColor());
  contentView()->addSubview(seperatorView_);
  return true;
}

// Refuses to block one case only: a pan recognizer whose view is a scroll view. A pan on another
// kind of view, or one with no view (the cast of null yields null), can still be prevented, as can
// recognizers that are not pans.
bool QVBookReviewsPressInList::canPreventGestureRecognizer(const ui::GestureRecognizer& other) const {
  auto view = other.view();
  const bool listDrag = dynamic_cast<const ui::PanGestureRecognizer*>(&other) != nullptr &&
                        dynamic_cast<const ui::ScrollView*>(view.get()) != nullptr;
  return !listDrag;
}

// Shared by the layout function and layoutSubviews, so the text measured is the text set. A
// display floor of 3 gives "3楼".
std::string QVBookReviewsDetailReplyCell::floorText(const QVBookReviewsReply& reply) {
  return std::to_string(reply.display_floor_.intValue()) + "楼";
}

// Places the name and the floor on the avatar's centre line, then the date and the text below them
// in one column that starts 8 points right of the avatar. The row's height follows from the lower
// edge of the text.
pf::Ref<QVBookReviewsCellLayout> QVBookReviewsDetailReplyCell::layoutWithData_withCellWidth(
    const pf::Value& data, double width) {
  auto reply = data.object<QVBookReviewsReply>();
  if (!reply)
    return nullptr;
  auto p = QVBookReviewsUIProperty::shareProperty();
  pf::Size avatar;
  auto layout = layoutWithAvatar(width, kQVBookReviewsReplyUserImageFrame, avatar);

  const pf::Size name = QVSingleLineTextSize(text(reply->custName_), p->iDetailReplyNickFont());
  // The floor is measured before the name is placed, because it sets the name's limit. At width
  // 320 with an avatar 40 wide and a floor text 30 wide, the name gets at most 320 - 40 - 30 - 46
  // = 204: it runs from 63 to 267, and the floor starts at 275.
  const pf::Size floor = QVSingleLineTextSize(floorText(*reply), p->iDetailReplyFloorFont());
  // A long name stops short of the floor text.
  const Rect nameFrame =
      makeRect(avatar.width + 23, 10 + (avatar.height - name.height) / 2,
               std::min(name.width, width - avatar.width - floor.width - 46), name.height);
  layout->setFrame(kQVBookReviewsReplyNickFrame, nameFrame);
  const Rect floorFrame = makeRect(
      width - 15 - floor.width, 10 + (avatar.height - floor.height) / 2, floor.width, floor.height);
  layout->setFrame(kQVBookReviewsReplyFloorFrame, floorFrame);

  const pf::Size date =
      QVSingleLineTextSize(pf::String(kDateSample), p->iDetailReplyDatetimeFont());
  // The date hangs below the lower of name and floor, not below the avatar, so it can stand beside
  // the avatar's lower part.
  const Rect dateFrame =
      makeRect(avatar.width + 23, std::max(nameFrame.maxY(), floorFrame.maxY()) + 4, date.width,
               date.height);
  layout->setFrame(kQVBookReviewsReplyDateTimeFrame, dateFrame);

  const pf::Size content =
      QVTextSizeWithLineSpacing(text(reply->replyContent_), p->iDetailReplyContentFont(),
                                width - avatar.width - 38, 8192, p->iDetailReplyLineSpacing());
  const Rect contentFrame =
      makeRect(avatar.width + 23, dateFrame.maxY() + 4, content.width, content.height);
  layout->setFrame(kQVBookReviewsReplyContentFrame, contentFrame);

  const double height = contentFrame.maxY() + 15;
  layout->setCellSize(pf::Size{width, height});
  // The line fills the last point of the row and is centred: at width 320 it runs from 13 to 307.
  layout->setFrame(kQVBookReviewsReplySeperatorFrame,
                   makeRect((width - kSeperatorWidth) / 2, height - 1, kSeperatorWidth, 1));
  return layout;
}

void QVBookReviewsDetailReplyCell::layoutSubviews() {
  QVBookReviewsCell::layoutSubviews();
  auto r = reply();
  const auto& frames = layout();
  if (!r || !frames)
    return;
  showAvatar(*userImageView_, *circleMask_, frameOf(frames, kQVBookReviewsReplyUserImageFrame),
             r->custImg_, r->rowIndex_);
  labelUserName_->setText(text(r->custName_));
  labelUserName_->setFrame(frameOf(frames, kQVBookReviewsReplyNickFrame));
  labelFloor_->setText(floorText(*r));
  labelFloor_->setFrame(frameOf(frames, kQVBookReviewsReplyFloorFrame));
  labelDateTime_->setText(timeText(r->timeStamp_));
  labelDateTime_->setFrame(frameOf(frames, kQVBookReviewsReplyDateTimeFrame));
  labelContent_->setText(text(r->replyContent_));
  labelContent_->setFrame(frameOf(frames, kQVBookReviewsReplyContentFrame));
  // Its hidden state is set on each pass in both directions, since a reused cell may have been the
  // last row before.
  seperatorView_->setFrame(frameOf(frames, kQVBookReviewsReplySeperatorFrame));
  // The last reply of the list ends on the list's own edge.
  seperatorView_->setHidden(cellPosition() == kQVBookReviewsCellPositionLast);
}

// Gives null when the delegate is gone or does not implement the reply interface, so callers only
// need one test.
std::shared_ptr<QVBookReviewsDetailReplyCellDelegate> QVBookReviewsDetailReplyCell::replyDelegate()
    const {
  return std::dynamic_pointer_cast<QVBookReviewsDetailReplyCellDelegate>(delegate().lock());
}

void QVBookReviewsDetailReplyCell::inner_UserImageTapped(ui::Control* sender) {
  if (sender != userImageView_.get())
    return;
  auto r = reply();
  // Without a reply record the id is empty, and the delegate is still called; it has to cope with
  // an empty id.
  const std::string userId = r ? QVStringOrEmpty(r->custId_) : std::string();
  if (auto delegate = replyDelegate())
    delegate->bookReviewsDetailReplyCellUserTap_userId(*this, userId);
}

void QVBookReviewsDetailReplyCell::inner_UserNameTapped(ui::TapGestureRecognizer* recognizer) {
  if (recognizer == nullptr || recognizer->state() != ui::GestureRecognizerState::Ended)
    return;
  // The name has no path of its own to the delegate: it makes the avatar send its touch event.
  // inner_UserImageTapped then runs with the avatar as sender, which its check demands, and one
  // place decides what a tap does.
  userImageView_->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
}

void QVBookReviewsDetailReplyCell::inner_ContentLongPressed(
    ui::LongPressGestureRecognizer* recognizer) {
  // A long press reports several states during one touch. Acting on Ended alone means one call,
  // when the finger lifts, and none when a list drag has cancelled the press.
  if (recognizer == nullptr || recognizer->state() != ui::GestureRecognizerState::Ended)
    return;
  auto r = reply();
  // A replier named "Ann" gives "@Ann:". With no record the text is empty, but the delegate is
  // still told.
  const std::string atUser = r ? "@" + text(r->custName_) + ":" : std::string();
  if (auto delegate = replyDelegate())
    delegate->bookReviewsDetailReplyCellContentLongpress_atUser(*this, atUser);
}

// -- A row of praisers.

std::string QVBookReviewsPraiseFrameKey(size_t index) {
  return "QVBookReviewsPraiseFormat_" + std::to_string(index) + "_Frame";
}

bool QVBookReviewsDetailPraiseCell::initWithStyle_reuseIdentifier(ui::TableViewCellStyle style,
                                                                  const std::string& identifier) {
  if (!QVBookReviewsCell::initWithStyle_reuseIdentifier(style, identifier))
    return false;
  auto p = QVBookReviewsUIProperty::shareProperty();
  setBackgroundColor(p->iCardBackgroundColor());
  contentView()->setBackgroundColor(p->iCardBackgroundColor());
  // The cell owns the avatar views, so they are given a weak reference back to it; a strong one
  // could keep both alive for good.
  const pf::Weak<QVBookReviewsPraiseViewDelegate> me = self<QVBookReviewsDetailPraiseCell>();
  // The row's full set of views is made here once. layoutSubviews hides the ones a short list does
  // not need and never adds more.
  for (size_t i = 0; i < kPraiseViewCount; ++i) {
    auto view = QVBookReviewsPraiseView::viewWithFrame(Rect{});
    view->setIDelegate(me);
    view->setIBGColor(p->iCardBackgroundColor());
    praiseUsers_.push_back(view);
    contentView()->addSubview(view);
  }
  return true;
}

pf::Ref<QVBookReviewsCellLayout> QVBookReviewsDetailPraiseCell::layoutWithData_withCellWidth(
    const pf::Value& data, double width) {
  const pf::Array* praisers = data.array();
  if (praisers == nullptr)
    return nullptr;
  // A single element of another kind rejects the whole row. An empty array passes and gives a row
  // of normal height without avatar frames.
  for (const pf::Value& praiser : *praisers) {
    if (!praiser.object<QVBookReviewsPraise>())
      return nullptr;
  }
  // The gap is reckoned for six avatars with seven gaps, however few there are, so a short row
  // stays at the left. At width 320 it is (320 - 240) / 7 = 11.4, rounded up to 12; the sixth
  // avatar then ends at 312, and the right edge keeps the remaining 8.
  const double gap = std::ceil((width - kPraiseViewCount * kAvatarSide) / (kPraiseViewCount + 1));
  auto layout = QVBookReviewsCellLayout::layoutWithSize(pf::Size{width, kHeight});
  double x = gap;
  for (size_t i = 0; i < praisers->count(); ++i) {
    layout->setFrame(QVBookReviewsPraiseFrameKey(i), makeRect(x, 8, kAvatarSide, kAvatarSide));
    x += kAvatarSide + gap;
  }
  return layout;
}

void QVBookReviewsDetailPraiseCell::layoutSubviews() {
  QVBookReviewsCell::layoutSubviews();
  const pf::Array* praisers = data().array();
  if (praisers == nullptr || !layout())
    return;
  const Rect own = frame();
  // Held as a double so that the division below keeps its fraction until ceil rounds it up.
  const double k = static_cast<double>(praiseUsers_.size());
  const double gap = std::ceil((own.width() - kAvatarSide * k) / (k + 1));
  // Guards both lengths: with four praisers the last two views are hidden, and with eight only the
  // first six are shown.
  const size_t shown = std::min(praiseUsers_.size(), praisers->count());
  double x = gap;
  for (size_t i = 0; i < praiseUsers_.size(); ++i) {
    const auto& view = praiseUsers_[i];
    // The array is read only below `shown`, as at(i) has no element for the surplus views. An
    // element of another kind also yields null; its view is hidden and x does not advance, so no
    // hole appears in the row.
    auto praise = i < shown ? praisers->at(i).object<QVBookReviewsPraise>() : nullptr;
    view->setHidden(!praise);
    if (!praise)
      continue;
    view->setIData(praise);
    view->setFrame(makeRect(x, (own.height() - kAvatarSide) / 2, kAvatarSide, kAvatarSide));
    // Layout is marked as needed first, because a reused view may keep its old frame while its
    // data changes, and layoutIfNeeded alone could then do nothing.
    view->setNeedsLayout();
    view->layoutIfNeeded();
    x += kAvatarSide + gap;
  }
}

// Called by an avatar view through the weak delegate set at init. The praiser comes from the
// view's own data, so it is the one layoutSubviews gave it last.
void QVBookReviewsDetailPraiseCell::bookReviewsPraiseView(QVBookReviewsPraiseView& view) {
  auto delegate =
      std::dynamic_pointer_cast<QVBookReviewsDetailPraiseCellDeleage>(this->delegate().lock());
  if (delegate)
    delegate->bookReveiwsDetailPraise_withData(*this, view.iData());
}

// -- The line above the praisers.

bool QVBookReviewsDetailPraiseSummaryCell::initWithStyle_reuseIdentifier(
    ui::TableViewCellStyle style, const std::string& identifier) {
  if (!QVBookReviewsCell::initWithStyle_reuseIdentifier(style, identifier))
    return false;
  auto p = QVBookReviewsUIProperty::shareProperty();
  labelDesc_ = clearLabel(p->iDetailPraiseFont(), p->iDetailPraiseColor());
  contentView()->addSubview(labelDesc_);
  return true;
}

pf::Ref<QVBookReviewsCellLayout> QVBookReviewsDetailPraiseSummaryCell::layoutWithData_withCellWidth(
    const pf::Value& data, double width) {
  const pf::String* summary = data.string();
  if (summary == nullptr)
    return nullptr;
  const pf::Size size =
      QVSingleLineTextSize(*summary, QVBookReviewsUIProperty::shareProperty()->iDetailPraiseFont());
  auto layout = QVBookReviewsCellLayout::layoutWithSize(pf::Size{width, size.height + 25});
  layout->setFrame(kQVBookReviewsPraiseCountDescFrame, makeRect(15, 20, width - 30, size.height));
  return layout;
}

void QVBookReviewsDetailPraiseSummaryCell::layoutSubviews() {
  QVBookReviewsCell::layoutSubviews();
  const pf::String* summary = data().string();
  // Without a text or a layout the label keeps what it showed before.
  if (summary == nullptr || !layout())
    return;
  labelDesc_->setText(*summary);
  labelDesc_->setFrame(frameOf(layout(), kQVBookReviewsPraiseCountDescFrame));
}

void registerBookReviewsDetailCellClasses() {
  // The community's basic cell classes come first, since the four below name QVBookReviewsCell in
  // their registration. Each string equals what the class returns from className(), so the two
  // have to be changed together.
  registerBookReviewsCellClasses();
  QVBookReviewsCell::registerCellClass<QVBookReivewsDetailView, QVBookReviewsCell>(
      "QVBookReivewsDetailView");
  QVBookReviewsCell::registerCellClass<QVBookReviewsDetailReplyCell, QVBookReviewsCell>(
      "QVBookReviewsDetailReplyCell");
  QVBookReviewsCell::registerCellClass<QVBookReviewsDetailPraiseCell, QVBookReviewsCell>(
      "QVBookReviewsDetailPraiseCell");
  QVBookReviewsCell::registerCellClass<QVBookReviewsDetailPraiseSummaryCell, QVBookReviewsCell>(
      "QVBookReviewsDetailPraiseSummaryCell");
}
