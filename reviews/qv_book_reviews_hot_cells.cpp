/*
 * Measures and draws two kinds of review card, the hot one and the celebrity one, and handles
 * their taps and praise. layoutWithData_withCellWidth turns a record and a width into frames
 * stored under keys, and layoutSubviews later reads the frames back by the same keys. Measuring
 * has to come first, since it also copies the stored praise state into the record and, for the hot
 * card, rewrites the comment. Taps go to the cell's delegate as area numbers, while broadcasts
 * from the update center change the record and the buttons together.
 */
#include "reviews/qv_book_reviews_hot_cells.h"

#include <algorithm>
#include <cmath>

#include "foundation/qv_reply_numbers.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/class_registry.h"
#include "platform/core/class_registry_marks.h"
#include "platform/gfx/color.h"
#include "ui/qv_book_reviews_ui_property.h"

using pf::makeRect;
using pf::Rect;
namespace ui = pf::ui;

namespace {

// A field the reply left out becomes empty text, so it is measured and drawn like an empty one.
std::string recordText(const pf::Value& v) { return v.isNil() ? std::string() : v.stringValue().utf8(); }
// A count of a reply as every screen writes counts: "-1e+300" or 2^53 from a
// server is no count to print as it came. A count the reply left out shows nothing.
std::string countText(const pf::Value& v) {
  return v.isNil() ? std::string() : QVCountText::count(QVReplyNumbers::count(v));
}

// A key that was never measured gives an empty frame, which leaves its view without size. The
// layout itself must not be null; layoutSubviews checks that before it gets here.
Rect layoutFrame(const pf::Ref<QVBookReviewsCellLayout>& layout, const char* key) {
  return layout->frame(key).value_or(Rect{});
}

// timeStamp counts milliseconds since 1970.
std::string hoursAgo(const pf::Value& timeStamp) { return QVHoursAgoString(pf::Date(timeStamp.doubleValue() / 1000)); }

// A record's count, never below 0.
uint64_t countOf(const pf::Value& v) {
  // Limited to 0 before the cast: -1 would otherwise become 2^64 - 1 and beat every real count in
  // the praise comparison.
  return v.isNil() ? 0 : static_cast<uint64_t>(std::max<int64_t>(0, v.integerValue()));
}

// L is the label class to build. The frame stays empty here, because positions come from the
// measured layout.
template <class L>
pf::Ref<L> plainLabel(const pf::Ref<pf::gfx::Font>& font, const pf::Ref<pf::gfx::Color>& color) {
  auto label = L::labelWithFrame(Rect{});
  label->setFont(font);
  label->setTextColor(color);
  label->setBackgroundColor(pf::gfx::Color::clearColor());
  return label;
}

pf::Ref<pf::ui::ImageView> pictureView(const char* key) {
  auto view = ui::ImageView::imageViewWithImage(QVUtility::imageNamed(key));
  view->setFrame(Rect{});
  return view;
}

// A card without shadow.
pf::Ref<QVBookReviewsCardView> flatCard(float radius, const pf::Ref<pf::gfx::Color>& fill,
                                        const pf::Ref<pf::gfx::Color>& border) {
  auto card = QVBookReviewsCardView::viewWithFrame(Rect{});
  card->setICornerRadius(radius);
  card->setIShadowOffset(pf::EdgeInsets{});
  card->setIFillColor(fill);
  card->setIBorderColor(border);
  card->setIShadowColor(nullptr);
  return card;
}

// The shadow as large as its picture, centred on the cover.
void placeShadow(ui::ImageView& shadow, const Rect& cover) {
  const pf::Size size = shadow.image() ? shadow.image()->size() : pf::Size{};
  shadow.setFrame(makeRect(0, 0, size.width, size.height));
  shadow.setCenter(pf::Point{cover.minX() + cover.width() / 2, cover.minY() + cover.height() / 2});
}

// The button row both cards share, from the separator's y `line`: the reply
// button (x, width `h`), the praise button at `praiseX`, the line between at
// `lineX`.
void layOutButtonRow(QVBookReviewsCellLayout& layout, const QVBookReviewsPraiseCardCell::StatusKeys& keys,
                     const Rect& separator, double replyX, double praiseX, double lineX, double h) {
  // With the separator at y 200 the buttons span 201 to 231 and the line between them 206 to 226,
  // so both are centred on 216.
  const double line = separator.minY();
  layout.setFrame(keys.line, separator);
  layout.setFrame(keys.comment, makeRect(replyX, line + 1, h, 30));
  layout.setFrame(keys.praise, makeRect(praiseX, line + 1, h, 30));
  layout.setFrame(keys.praiseLine, makeRect(lineX, line + 6, 1, 20));
}

// The members are filled by position: separator, line between the buttons, reply button, praise
// button. Measuring writes with one of these sets and applyStatus reads with it, so a card must
// use the same set on both sides.
constexpr QVBookReviewsPraiseCardCell::StatusKeys kHotKeys{kQVBookReviewsLineFrame, kQVBookReviewsPraiseLineFrame,
                                                           kQVBookReviewsCommentFrame, kQVBookReviewsPraiseFrame};
constexpr QVBookReviewsPraiseCardCell::StatusKeys kCelebrityKeys{
    kQVBookReviewsCelebrityLineFrame, kQVBookReviewsCelebrityPraiseLineFrame, kQVBookReviewsCelebrityCommentFrame,
    kQVBookReviewsCelebrityPraiseFrame};

// Erases each match in place and searches on from the same position, so pieces that follow each
// other directly are all found. The piece must not be empty: an empty one is found again and again
// and the loop would not end.
void removeAll(std::string& text, const std::string& piece) {
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at))
    text.erase(at, piece.size());
}

}  // namespace

// Swaps the size marker in a cover's address: "a/cover_c_12.jpg" becomes "a/cover_e_12.jpg". Only
// the last marker is replaced, so an equal piece earlier in the path stays, and an address without
// one, or an empty one, comes back unchanged.
std::string QVBookReviewsLargeCoverURL(const std::string& url) {
  static const std::string small = "cover_c_";
  const size_t at = url.rfind(small);
  if (at == std::string::npos)
    return url;
  std::string large = url;
  large.replace(at, small.size(), "cover_e_");
  return large;
}

// -- QVBaseBookReviewsCell

QVBaseBookReviewsCell::~QVBaseBookReviewsCell() {
  // A plain pointer, as no shared reference to an object under destruction can be made any more.
  // The cast selects the delegate part of the cell, the same part that was added at init.
  QVBookReviewsCellUpdateCenter::defaultCenter()->removeCenterDelegate(
      static_cast<const QVBookReivewsCenterDelegate*>(this));
}

bool QVBaseBookReviewsCell::initWithStyle_reuseIdentifier(ui::TableViewCellStyle style, const std::string& identifier) {
  if (!QVBookReviewsCell::initWithStyle_reuseIdentifier(style, identifier))
    return false;
  // Only after the base init succeeded, so a cell that failed to build is never registered for
  // broadcasts.
  QVBookReviewsCellUpdateCenter::defaultCenter()->addCenterDelegate(
      std::dynamic_pointer_cast<QVBookReivewsCenterDelegate>(self()));
  return true;
}

// The single way out for taps and finished animations; without a delegate the area is dropped.
void QVBaseBookReviewsCell::sendArea(unsigned area) {
  if (auto delegate = cellDelegate())
    delegate->bookReviewsCell_area(*this, area);
}

// -- The button row, the praise and the broadcasts

void QVBookReviewsPraiseCardCell::buildStatusViews() {
  // Both cells call this at the end of their init, so the row is added after the card views and
  // lies on top of them.
  auto p = QVBookReviewsUIProperty::shareProperty();
  auto content = contentView();
  statusLineView_ = ui::View::viewWithFrame(Rect{});
  statusLineView_->setBackgroundColor(p->iCellBackgroundColor());
  content->addSubview(statusLineView_);

  // Both buttons share one action; inner_ControlAction tells them apart by comparing the sender
  // with the stored views.
  const auto makeButton = [&](const char* picture) {
    auto button = QVStatusButton::buttonWithFrame(Rect{});
    button->setImage(QVUtility::getImageWithSystemCache(picture));
    button->setDescriptionFont(p->iStatusFont());
    button->setDescriptionColor(p->iStatusColor());
    button->addTarget_action_forControlEvents(self(), ui::Action(&QVBookReviewsPraiseCardCell::inner_ControlAction),
                                              ui::ControlEventTouchUpInside);
    content->addSubview(button);
    return button;
  };
  statusButtonComment_ = makeButton("BR_COMMENT");
  statusPraiseLineView_ = ui::View::viewWithFrame(Rect{});
  statusPraiseLineView_->setBackgroundColor(p->iCellBackgroundColor());
  content->addSubview(statusPraiseLineView_);
  statusButtonPraise_ = makeButton("BR_UNPRAISE");

  praiseAnimation_ = QVBookReivewsCellAnimation::animationWithCell(self<ui::TableViewCell>());
  praiseAnimation_->setImage(QVUtility::getImageWithSystemCache("BR_PRAISE_BIG"));
  // The tag does double duty: animationImageRect uses it to recognise this animation, and
  // bookReviewsCellAnimationComplete sends it on as the area.
  praiseAnimation_->setITag(kQVBookReviewsAreaPraise);
}

// Fills the button row from the record and the measured frames. The caller must have checked that
// a layout exists and must pass the keys its own measuring used.
void QVBookReviewsPraiseCardCell::applyStatus(const QVBookReviews& record, const StatusKeys& keys) {
  const auto& frames = layout();
  statusLineView_->setFrame(layoutFrame(frames, keys.line));
  statusPraiseLineView_->setFrame(layoutFrame(frames, keys.praiseLine));

  statusButtonComment_->setDescription(pf::String(countText(record.replyCount_)));
  statusButtonComment_->setFrame(layoutFrame(frames, keys.comment));
  statusButtonComment_->setNeedsLayout();

  // priase_ is true while the review can still be praised and turns false once it has been, which
  // is why true picks the "BR_UNPRAISE" picture.
  statusButtonPraise_->setImage(QVUtility::getImageWithSystemCache(record.priase_.boolValue() ? "BR_UNPRAISE" : "BR_PRAISE"));
  statusButtonPraise_->setDescription(pf::String(countText(record.praiseCount_)));
  statusButtonPraise_->setNeedsLayout();
  statusButtonPraise_->setFrame(layoutFrame(frames, keys.praise));
  // The praise animation takes its picture's size from the icon: lay the
  // button out before the animation asks.
  statusButtonPraise_->layoutIfNeeded();
}

// Lets the state kept in mobileIsPriase_ win over priase_ whenever it is set. Both cells run this
// while measuring, so a praise noted by the broadcast handler holds through later layouts of the
// same record.
void QVBookReviewsPraiseCardCell::applyStoredPraise(QVBookReviews& record) {
  auto stored = record.mobileIsPriase_.object<QVBookReviewsPraiseAttri>();
  if (stored && !stored->priase_.isNil())
    record.priase_ = stored->priase_;
}

void QVBookReviewsPraiseCardCell::inner_ControlAction(ui::Control* sender) {
  if (sender == nullptr)
    return;
  if (sender == statusButtonComment_.get()) {
    auto delegate = cellDelegate();
    // A reply is sent only when the delegate says yes; no delegate, or one that gives no answer,
    // counts as no.
    if (delegate && delegate->bookReviewsCellValid_area(*this, kQVBookReviewsAreaReply).value_or(false))
      sendArea(kQVBookReviewsAreaReply);
    return;
  }
  if (sender == statusButtonPraise_.get()) {
    auto record = review();
    if (!record)
      return;
    // The tap itself marks nothing as praised. An open praise plays the animation, whose end sends
    // the area, and the record changes only when the broadcast with the result arrives. A review
    // already praised skips the animation and reports that at once.
    if (record->priase_.boolValue())
      praiseAnimation_->tapAnimation();  // area 0 when the pop ends
    else
      sendArea(kQVBookReviewsAreaPraised);
    return;
  }
  // Controls outside the button row are left to the subclass; one it does not know sends nothing.
  if (auto area = areaOfControl(sender))
    sendArea(*area);
}

std::optional<Rect> QVBookReviewsPraiseCardCell::animationImageRect(QVBookReivewsCellAnimation& animation) {
  // An animation with another tag gets an empty rectangle. For the praise, the icon's rectangle is
  // converted from the button's coordinates into the cell's; it is up to date because applyStatus
  // lays the button out at once.
  if (animation.iTag() != kQVBookReviewsAreaPraise)
    return Rect{};
  return statusButtonPraise_->convertRect_toView(statusButtonPraise_->imageRect(), this);
}

bool QVBookReviewsPraiseCardCell::bookReviewsCellAnimationComplete(QVBookReivewsCellAnimation& animation) {
  sendArea(static_cast<unsigned>(animation.iTag()));
  return true;
}

// Takes in the outcome of a praise or a new reply count. It updates the record as well as the
// buttons, since the next layout fills the buttons from the record again and would otherwise bring
// the old values back.
void QVBookReviewsPraiseCardCell::bookReviewCallbackType_result_userInfo(uint32_t type, uint32_t result,
                                                                         const pf::Dictionary& userInfo) {
  auto record = review();
  // The center serves many cells and a cell changes its record when reused, so the id is compared
  // with the record held right now.
  if (!record || !QVBookReviewsCellUpdateCenter::userInfo_isForReviewId(userInfo, record->reviewId_))
    return;
  const uint64_t count = countOf(userInfo.get(QVBookReviewsUpdateCountKey));
  const pf::String countText(std::to_string(count));
  if (type == kQVBookReviewsUpdatePraise) {
    // Nothing was praised yet, so the count and picture stay as they are and the delegate is asked
    // for a login.
    if (result == kQVBookReviewsPraiseNeedsLogin) {
      sendArea(kQVBookReviewsAreaLogin);
      return;
    }
    if (result != kQVBookReviewsPraised && result != kQVBookReviewsPraisedAlready)
      return;
    // The praise count only ever rises: with 12 shown, a broadcast of 13 is taken, while 11 or a
    // missing count, read as 0, leaves 12.
    if (countOf(record->praiseCount_) < count) {
      record->praiseCount_ = pf::Value(static_cast<int64_t>(count));
      statusButtonPraise_->setDescription(countText);
    }
    statusButtonPraise_->setImage(QVUtility::getImageWithSystemCache("BR_PRAISE"));
    // Kept in the stored state too, which the next measuring copies back.
    record->priase_ = pf::Value(false);
    auto stored = record->mobileIsPriase_.object<QVBookReviewsPraiseAttri>();
    // Most likely to be missing on the first praise; without it the new state would have no place
    // to be kept for applyStoredPraise.
    if (!stored) {
      stored = pf::make<QVBookReviewsPraiseAttri>();
      record->mobileIsPriase_ = pf::Value(stored);
    }
    stored->priase_ = pf::Value(false);
    // A fresh praise is celebrated on the button; one the server already had leads to the same
    // area as tapping a praised button.
    if (result == kQVBookReviewsPraised)
      statusButtonPraise_->addAnimation();
    else
      sendArea(kQVBookReviewsAreaPraised);
  } else if (type == kQVBookReviewsUpdateReplyCount) {
    // Unlike the praise count, this one is taken as it comes and may also go down.
    record->replyCount_ = pf::Value(static_cast<int64_t>(count));
    statusButtonComment_->setDescription(countText);
    if (result == 0)
      statusButtonComment_->addAnimation();
  }
}

// -- QVBookReviewsHotCell

bool QVBookReviewsHotCell::initWithStyle_reuseIdentifier(ui::TableViewCellStyle style, const std::string& identifier) {
  if (!QVBaseBookReviewsCell::initWithStyle_reuseIdentifier(style, identifier))
    return false;
  auto p = QVBookReviewsUIProperty::shareProperty();
  // Loaded before the first iHot font or colour is read below.
  p->initDetailUIProperty(QVBookReviewsUIProperty::kGroupHot);
  setBackgroundColor(p->iCellBackgroundColor());
  auto content = contentView();
  content->setBackgroundColor(p->iCellBackgroundColor());

  // Added first so that everything else lies on top of it. The border has the fill's colour and
  // therefore does not show.
  cardView_ = flatCard(6, p->iCardBackgroundColor(), p->iCardBackgroundColor());
  content->addSubview(cardView_);

  // Must be added before the cover, which would otherwise lie under its own shadow.
  coverShadowView_ = pictureView("QV_BOOK_SHADOW_112X160");
  content->addSubview(coverShadowView_);
  coverImageView_ = QVWebImageView::viewWithFrame(Rect{});
  coverImageView_->setUserInteractionEnabled(false);  // a tap on the cover selects the row
  content->addSubview(coverImageView_);
  imageViewType_ = QVBookReviewsTypeView::viewWithFrame(Rect{});
  content->addSubview(imageViewType_);

  labelTitle_ = plainLabel<QVLabel>(p->iHotTitleFont(), p->iHotTitleColor());
  labelTitle_->setILineSpacing(p->iHotTitleLineSpacing());
  content->addSubview(labelTitle_);
  labelContent_ = plainLabel<QVLabel>(p->iHotContentFont(), p->iHotContentColor());
  // Not the real limit: measuring allows a height of four lines, and the label gets that frame.
  labelContent_->setNumberOfLines(99);
  labelContent_->setILineSpacing(p->iHotContentLineSpacing());
  content->addSubview(labelContent_);
  labelDateTime_ = plainLabel<ui::Label>(p->iHotDatetimeFont(), p->iHotDatetimeColor());
  content->addSubview(labelDateTime_);

  buildStatusViews();
  return true;
}

// Measures from top to bottom: title, date, cover and text side by side, button row, and last the
// card and the cell height, which start out unknown as 0. With a title 20 high, a date 14 high and
// a cover of 56 by 80, the date starts at 52, the text at 74 and the cover at 77, ending at 157.
// Data that holds no hot review gives null.
pf::Ref<QVBookReviewsCellLayout> QVBookReviewsHotCell::layoutWithData_withCellWidth(const pf::Value& data,
                                                                                     double width) {
  auto review = data.object<QVBookReviewsHot>();
  if (!review)
    return nullptr;
  auto p = QVBookReviewsUIProperty::shareProperty();
  // Loaded here as well as in init, so measuring does not depend on a cell having been built
  // first.
  p->initDetailUIProperty(QVBookReviewsUIProperty::kGroupHot);
  const double W = width;
  const pf::Size cover = p->iCoverSmallImageSize();
  const pf::Size title = QVSingleLineTextSize(pf::String(recordText(review->bookName_)), p->iHotTitleFont());
  auto layout = QVBookReviewsCellLayout::layoutWithSize(pf::Size{W, 0});

  // Essence (0) and hot (2) reviews carry a tag before the title.
  const int64_t type = review->reviewType_.isNil() ? -1 : review->reviewType_.integerValue();
  // Either way the title ends 20 before the right edge. At width 320 it starts at 20 with at most
  // 280; beside a tag 30 wide it starts at 53 with at most 247, and both reach 300. A missing type
  // counts as -1 and takes no tag, where 0 would mean essence.
  double titleX = 20;
  double titleMax = W - 40;
  Rect tag;
  if (type == 0 || type == 2) {
    const pf::Size g = QVBookReviewsTypeView::reviewsTagSize();
    // Centred on the title's height and then lowered by 2: a tag 14 high beside a title 20 high
    // starts at 20 + 3 + 2 = 25.
    tag = makeRect(20, 20 + (title.height - g.height) / 2 + 2, g.width, g.height);
    titleX = g.width + 23;
    titleMax = W - 43 - g.width;
  }
  // Stored even when empty, so a reused cell does not keep the tag of its former record.
  layout->setFrame(kQVBookReviewsTypeFrame, tag);
  layout->setFrame(kQVBookReviewsTitleFrame, makeRect(titleX, 20, std::min(title.width, titleMax), title.height));

  // Measured from a fixed sample, because the text shown is worked out from the current time at
  // each drawing and may differ from the one at measuring.
  const pf::Size date = QVSingleLineTextSize(pf::String(kDateSample), p->iHotDatetimeFont());
  layout->setFrame(kQVBookReviewsCreateTimeFrame, makeRect(20, title.height + 32, date.width, date.height));
  const Rect coverFrame = makeRect(20, title.height + date.height + 43, cover.width, cover.height);
  layout->setFrame(kQVBookReviewsCoverFrame, coverFrame);

  // One paragraph of at most four lines; the record keeps what was measured.
  std::string comment = recordText(review->comment_);
  // The pair goes first: removing "\n" alone would leave a stray "\r" from each Windows line end.
  // The result is written back because layoutSubviews draws comment_, and the drawn text has to
  // match the measured one.
  removeAll(comment, "\r\n");
  removeAll(comment, "\n");
  review->comment_ = pf::Value(comment);
  const auto font = p->iHotContentFont();
  const double spacing = p->iHotContentLineSpacing();
  const double lineHeight = font ? font->lineHeight() : 0;
  // Four lines have three gaps between them: with lines of 18 and a spacing of 6 the limit is 72 +
  // 18 = 90. The width leaves 20 free on the right: at 320 with a cover 56 wide, the text starts
  // at 86 and may take 214, up to 300.
  const pf::Size text =
      QVTextSizeWithLineSpacing(comment, font, W - 50 - cover.width, 4 * lineHeight + 3 * spacing, spacing);
  const Rect textFrame = makeRect(cover.width + 30, title.height + date.height + 40, text.width, text.height);
  layout->setFrame(kQVBookReviewsDescriptionFrame, textFrame);

  // The row starts 10 below whichever is taller, cover or text, so neither a short comment nor a
  // long one runs into the buttons.
  const double L = 10 + std::max(coverFrame.maxY(), textFrame.maxY());
  // At width 320 this is 135 - 2 = 133: the reply button spans 10 to 143, the line stands at 153
  // and the praise button spans 163 to 296, all inside the card, which ends at 310.
  const double h = std::ceil((W - 50) / 2) - 2;
  layOutButtonRow(*layout, kHotKeys, makeRect(10, L, W - 20, 1), 10, h + 30, h + 20, h);
  // The card starts at 10 and ends at L + 31, exactly where the buttons end.
  layout->setFrame(kQVBookReviewsCardFrame, makeRect(10, 10, W - 20, L + 21));

  double height = L + 31;
  // The card reaches the bottom of its cell, and the gap to the next one is that cell's own 10 at
  // the top. The last card has no follower, so it brings its own gap: with L at 167 the cell is
  // 208 high instead of 198.
  if (!review->cellPosition_.isNil() && review->cellPosition_.integerValue() == kQVBookReviewsCellPositionLast)
    height += 10;
  layout->setCellSize(pf::Size{W, height});
  applyStoredPraise(*review);
  return layout;
}

void QVBookReviewsHotCell::layoutSubviews() {
  QVBookReviewsPraiseCardCell::layoutSubviews();
  auto record = data().object<QVBookReviewsHot>();
  const auto& frames = layout();
  if (!record || !frames)
    return;

  // From here on each view takes its frame from the layout and its content from the record;
  // nothing is measured again.
  const Rect cover = layoutFrame(frames, kQVBookReviewsCoverFrame);
  coverImageView_->setImageURLString_withDefaultImage(QVBookReviewsLargeCoverURL(recordText(record->bookImgUrl_)),
                                                      QVUtility::imageNamed("BOOKCOVER_112X160"));
  coverImageView_->setFrame(cover);
  coverImageView_->setWidthRadioHeight(0.7);
  placeShadow(*coverShadowView_, cover);

  labelTitle_->setText(pf::String(recordText(record->bookName_)));
  labelTitle_->setFrame(layoutFrame(frames, kQVBookReviewsTitleFrame));

  // The tag view draws essence for 1 and hot for 3.
  const int64_t type = record->reviewType_.isNil() ? -1 : record->reviewType_.integerValue();
  // The tag view counts one higher than the record and keeps 0 for no tag, which a missing type
  // (-1) gets. Type 1 is mapped as well, but measuring gave it an empty frame.
  imageViewType_->setIReviewsType(type == 0 ? 1 : type == 1 ? 2 : type == 2 ? 3 : 0);
  imageViewType_->setFrame(layoutFrame(frames, kQVBookReviewsTypeFrame));
  imageViewType_->setNeedsLayout();

  labelContent_->setText(pf::String(recordText(record->comment_)));
  labelContent_->setFrame(layoutFrame(frames, kQVBookReviewsDescriptionFrame));
  labelDateTime_->setText(pf::String(hoursAgo(record->timeStamp_)));
  labelDateTime_->setFrame(layoutFrame(frames, kQVBookReviewsCreateTimeFrame));

  // Before the animation is set up, which needs the row's new frames.
  applyStatus(*record, kHotKeys);
  cardView_->setFrame(layoutFrame(frames, kQVBookReviewsCardFrame));
  cardView_->setNeedsDisplay();

  // The animation's bounds, as distances from the cell's edges: in a cell 198 high with the
  // buttons at 168, the top is 10 and the bottom 30.
  praiseAnimation()->setITop(cardView_->frame().minY());
  praiseAnimation()->setIBottom(bounds().height() - statusButtonComment()->frame().minY());
  praiseAnimation()->layoutSubviews();
  // Repeated at each layout, as a reused cell may now hold a record with another praise state.
  praiseAnimation()->handlePangesture(record->priase_.boolValue());
}

// -- QVBookReviewsCelebrityCell

bool QVBookReviewsCelebrityCell::initWithStyle_reuseIdentifier(ui::TableViewCellStyle style,
                                                               const std::string& identifier) {
  if (!QVBaseBookReviewsCell::initWithStyle_reuseIdentifier(style, identifier))
    return false;
  auto p = QVBookReviewsUIProperty::shareProperty();
  p->initDetailUIProperty(QVBookReviewsUIProperty::kGroupCelebrity);
  setBackgroundColor(p->iCellBackgroundColor());
  auto content = contentView();
  content->setBackgroundColor(p->iCellBackgroundColor());

  clientView_ = ui::View::viewWithFrame(Rect{});
  clientView_->setBackgroundColor(p->iCardBackgroundColor());
  content->addSubview(clientView_);

  celebrityImageView_ = QVWebImageView::viewWithFrame(Rect{});
  celebrityImageView_->setImage(QVUtility::imageNamed("QV_USER_80X80"));
  // Unlike the cover, the avatar takes taps itself; areaOfControl turns them into the person area.
  celebrityImageView_->setUserInteractionEnabled(true);
  celebrityImageView_->addTarget_action_forControlEvents(
      self(), ui::Action(&QVBookReviewsCelebrityCell::inner_ControlAction), ui::ControlEventTouchUpInside);
  content->addSubview(celebrityImageView_);
  // Lies over the avatar and has the card's colour, so it must come after the picture and before
  // the tag, which stays uncovered.
  circleMask_ = QVBookReviewsCircleMask::viewWithFrame(Rect{});
  circleMask_->setIBGColor(p->iCardBackgroundColor());
  content->addSubview(circleMask_);
  imageViewTag_ = pictureView("BR_VIP_USER");
  content->addSubview(imageViewTag_);

  labelCelebrity_ = plainLabel<ui::Label>(p->iCelebrityNameFont(), p->iCelebrityNameColor());
  content->addSubview(labelCelebrity_);
  // Placed over the name label by layoutSubviews, since the label itself has no action to send.
  buttonCelebrity_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  buttonCelebrity_->addTarget_action_forControlEvents(
      self(), ui::Action(&QVBookReviewsCelebrityCell::inner_ControlAction), ui::ControlEventTouchUpInside);
  content->addSubview(buttonCelebrity_);

  labelContent_ = plainLabel<QVLabel>(p->iCelebrityContentFont(), p->iCelebrityContentColor());
  // In effect no line limit; the height is limited by kContentHeightLimit when measuring.
  labelContent_->setNumberOfLines(8192);
  labelContent_->setILineSpacing(p->iCelebrityLineSpacing());
  content->addSubview(labelContent_);
  labelDateTime_ = plainLabel<ui::Label>(p->iCelebrityDatetimeFont(), p->iCelebrityDatetimeColor());
  labelDateTime_->setTextAlignment(pf::gfx::TextAlignment::Right);
  content->addSubview(labelDateTime_);

  cardView_ = flatCard(4, p->iCelebrityBookCardColor(), p->iCellBackgroundColor());
  content->addSubview(cardView_);
  coverShadowView_ = pictureView("QV_BOOK_SHADOW_112X160");
  content->addSubview(coverShadowView_);
  coverImageView_ = QVWebImageView::viewWithFrame(Rect{});
  coverImageView_->setImage(QVUtility::getImageWithSystemCache("QVBook_Default"));
  coverImageView_->setWidthRadioHeight(0.7);
  coverImageView_->setUserInteractionEnabled(false);
  content->addSubview(coverImageView_);
  labelTitle_ = plainLabel<ui::Label>(p->iCelebrityBookTitleFont(), p->iCelebrityBookTitleColor());
  content->addSubview(labelTitle_);
  labelBookAuthor_ = plainLabel<ui::Label>(p->iCelebrityBookAuthorFont(), p->iCelebrityBookAuthorColor());
  content->addSubview(labelBookAuthor_);

  buildStatusViews();
  return true;
}

// Measures the avatar with name and time beside it, then the comment, the book box and the button
// row, each from the bottom of the one above. At width 320 the text column starts at 58 and is 247
// wide, so it ends at 305. Data that holds no celebrity review gives null.
pf::Ref<QVBookReviewsCellLayout> QVBookReviewsCelebrityCell::layoutWithData_withCellWidth(const pf::Value& data,
                                                                                           double width) {
  auto review = data.object<QVBookReviewsCelebrity>();
  if (!review)
    return nullptr;
  auto p = QVBookReviewsUIProperty::shareProperty();
  p->initDetailUIProperty(QVBookReviewsUIProperty::kGroupCelebrity);
  const double W = width;
  const pf::Size cover = p->iCoverSmallImageSize();
  auto layout = QVBookReviewsCellLayout::layoutWithSize(pf::Size{W, 0});

  const Rect avatar = makeRect(10, 19, 40, 40);
  layout->setFrame(kQVBookReviewsCelebrityAvatarFrame, avatar);
  // The name is never cut; a long one runs under the time.
  const pf::Size name = QVSingleLineTextSize(pf::String(recordText(review->custNickName_)), p->iCelebrityNameFont());
  // Name and time are both centred on the avatar's 40 points: a name 18 high starts at 19 + 11 =
  // 30.
  const Rect nameFrame = makeRect(58, 19 + (40 - name.height) / 2, name.width, name.height);
  layout->setFrame(kQVBookReviewsCelebrityNameFrame, nameFrame);
  const pf::Size date = QVSingleLineTextSize(pf::String(kDateSample), p->iCelebrityDatetimeFont());
  const Rect dateFrame = makeRect(W - 15 - date.width, 19 + (40 - date.height) / 2, date.width, date.height);
  layout->setFrame(kQVBookReviewsCelebrityDateTimeFrame, dateFrame);

  // The comment keeps its line breaks here, and the record is not changed, unlike on the hot card.
  const pf::Size text = QVTextSizeWithLineSpacing(recordText(review->comment_), p->iCelebrityContentFont(), W - 73,
                                                  kContentHeightLimit, p->iCelebrityLineSpacing());
  // Starts below the taller of name and time, not below the avatar: that one ends at x 50, left of
  // the text column.
  const Rect textFrame = makeRect(58, 15 + std::max(nameFrame.maxY(), dateFrame.maxY()), text.width, text.height);
  layout->setFrame(kQVBookReviewsCelebrityDescFrame, textFrame);

  const double B = textFrame.maxY() + 15;
  // The box is 20 higher than the cover, which sits 10 in from its top and left.
  layout->setFrame(kQVBookReviewsCelebrityBookFrame, makeRect(58, B, W - 73, cover.height + 20));
  layout->setFrame(kQVBookReviewsCelebrityCoverFrame, makeRect(68, B + 10, cover.width, cover.height));
  const pf::Size title = QVSingleLineTextSize(pf::String(recordText(review->bookName_)), p->iCelebrityBookTitleFont());
  const pf::Size author =
      QVSingleLineTextSize(pf::String(recordText(review->bookAuthor_)), p->iCelebrityBookAuthorFont());
  // The room for title and author: at width 320 with a cover 56 wide they start at 134 and may
  // take 161, up to 295, which is 10 inside the box's right edge.
  const double M = W - 103 - cover.width;
  layout->setFrame(kQVBookReviewsCelebrityBookTitleFrame,
                   makeRect(cover.width + 78, B + 17, std::min(title.width, M), title.height));
  layout->setFrame(kQVBookReviewsCelebrityBookAuthorFrame,
                   makeRect(cover.width + 78, B + 17 + title.height + 10, std::min(author.width, M), author.height));

  // The box ends at B + cover.height + 20, so the separator follows 17 below it.
  const double L = B + cover.height + 37;
  const double h = std::ceil(W / 2);
  layOutButtonRow(*layout, kCelebrityKeys, makeRect(0, L, W, 1), 0, h + 2, h + 1, h);
  // Starts at 10 and ends with the cell; the strip above it shows the cell's background and parts
  // it from the card before.
  layout->setFrame(kQVBookReviewsClientFrame, makeRect(0, 10, W, L + 21));
  layout->setCellSize(pf::Size{W, L + 31});
  applyStoredPraise(*review);
  return layout;
}

void QVBookReviewsCelebrityCell::layoutSubviews() {
  QVBookReviewsPraiseCardCell::layoutSubviews();
  auto record = data().object<QVBookReviewsCelebrity>();
  const auto& frames = layout();
  if (!record || !frames)
    return;

  const Rect avatar = layoutFrame(frames, kQVBookReviewsCelebrityAvatarFrame);
  celebrityImageView_->setFrame(avatar);
  // The default picture depends on the row, so a person without a picture of their own keeps the
  // same one while the row stays the same.
  celebrityImageView_->setImageURLString_withDefaultImage(recordText(record->custImg_),
                                                          QVDefaultAvatarImage(record->rowIndex_.integerValue()));
  circleMask_->setFrame(avatar);
  circleMask_->setNeedsDisplay();
  const pf::Size tag = imageViewTag_->image() ? imageViewTag_->image()->size() : pf::Size{};
  // Sits on the avatar's lower right corner, one point beyond it: with the avatar ending at 50 and
  // 59, a tag of 14 by 14 starts at 37 and 46.
  imageViewTag_->setFrame(
      makeRect(avatar.maxX() + 1 - tag.width, avatar.maxY() + 1 - tag.height, tag.width, tag.height));

  labelCelebrity_->setFrame(layoutFrame(frames, kQVBookReviewsCelebrityNameFrame));
  labelCelebrity_->setText(pf::String(recordText(record->custNickName_)));
  // Follows the label exactly, so only the name itself can be tapped.
  buttonCelebrity_->setFrame(labelCelebrity_->frame());
  labelDateTime_->setFrame(layoutFrame(frames, kQVBookReviewsCelebrityDateTimeFrame));
  labelDateTime_->setText(pf::String(hoursAgo(record->timeStamp_)));
  labelContent_->setFrame(layoutFrame(frames, kQVBookReviewsCelebrityDescFrame));
  labelContent_->setText(pf::String(recordText(record->comment_)));

  const Rect cover = layoutFrame(frames, kQVBookReviewsCelebrityCoverFrame);
  coverImageView_->setImageURLString_withDefaultImage(QVBookReviewsLargeCoverURL(recordText(record->bookImgUrl_)),
                                                      QVUtility::imageNamed("BOOKCOVER_70X100"));
  coverImageView_->setFrame(cover);
  placeShadow(*coverShadowView_, cover);
  labelTitle_->setText(pf::String(recordText(record->bookName_)));
  labelTitle_->setFrame(layoutFrame(frames, kQVBookReviewsCelebrityBookTitleFrame));
  labelBookAuthor_->setText(pf::String(recordText(record->bookAuthor_)));
  labelBookAuthor_->setFrame(layoutFrame(frames, kQVBookReviewsCelebrityBookAuthorFrame));
  cardView_->setFrame(layoutFrame(frames, kQVBookReviewsCelebrityBookFrame));
  cardView_->setNeedsDisplay();

  applyStatus(*record, kCelebrityKeys);
  clientView_->setFrame(layoutFrame(frames, kQVBookReviewsClientFrame));

  // Here the limit is the avatar's lower edge, not the card's top, and no bottom limit is set.
  praiseAnimation()->setITop(avatar.maxY());
  praiseAnimation()->layoutSubviews();
  praiseAnimation()->handlePangesture(record->priase_.boolValue());
}

// Asked by inner_ControlAction once the sender is known to be neither of the two row buttons.
// Picture and name lead to the same place.
std::optional<unsigned> QVBookReviewsCelebrityCell::areaOfControl(ui::Control* sender) {
  if (sender == celebrityImageView_.get() || sender == buttonCelebrity_.get())
    return kQVBookReviewsAreaPerson;
  return std::nullopt;
}

// Can be called any number of times; the static guard lets the registration run once. Inside, each
// class follows the one it names as its parent, from the base cells down to the two cards.
void registerBookReviewsHotCellClasses() {
  static pf::RegistrationOnce once;
  once([] {
    registerBookReviewsCellClasses();
    QVBookReviewsCell::registerCellClass<QVBaseBookReviewsCell, QVBookReviewsCell>("QVBaseBookReviewsCell");
    QVBookReviewsCell::registerCellClass<QVBookReviewsPraiseCardCell, QVBaseBookReviewsCell>(
        "QVBookReviewsPraiseCardCell");
    QVBookReviewsCell::registerCellClass<QVBookReviewsHotCell, QVBookReviewsPraiseCardCell>("QVBookReviewsHotCell");
    QVBookReviewsCell::registerCellClass<QVBookReviewsCelebrityCell, QVBookReviewsPraiseCardCell>(
        "QVBookReviewsCelebrityCell");
  });
}
