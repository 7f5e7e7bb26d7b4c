/*
 * Draws the book card at the top of a reviews page and turns taps on it into calls on the
 * delegate. layoutWithData_withCellWidth classifies the book and works out the frames;
 * layoutSubviews later applies them and fills in the content, reading the type that the first step
 * stored in the book. One action method serves all four controls and tells them apart by sender.
 * The sample button follows EBookState_ from trial through downloading to read, moved on by taps
 * and by download notifications. The heart plays its animation before the delegate hears of the
 * tap.
 */
#include "reviews/qv_book_detail_view.h"

#include <algorithm>

#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "model/qv_ebook.h"
#include "platform/gfx/affine_transform.h"
#include "platform/runtime/perform_request.h"
#include "service/qv_download_handler.h"
#include "ui/qv_book_reviews_ui_property.h"
#include "ui/qv_text_colors.h"

using pf::Rect;
using pf::makeRect;
namespace ui = pf::ui;

namespace {

constexpr const char* kAuthorSuffix = "著";

// A nil field becomes an empty string, so callers can measure, join and show book fields without
// checking each one.
std::string text(const pf::Value& v) { return v.isNil() ? std::string() : v.stringValue().utf8(); }

pf::Ref<pf::gfx::Image> image(const char* key) { return QVUtility::imageNamed(key); }

// The author as the card shows it: "%@ 著" unless the text already ends so.
std::string cardAuthor(const std::string& author) {
  // A name that already ends in the suffix is returned unchanged, so the suffix is not shown
  // twice.
  return pf::String(author).hasSuffix(kAuthorSuffix) ? author : author + " " + kAuthorSuffix;
}

}  // namespace

// Returns the type and also stores it in the book, where layoutSubviews and inner_ButtonAction
// read it. A book must therefore pass through here, as layoutWithData_withCellWidth makes it do,
// before its card is laid out or tapped.
unsigned QVBookReviewsBookType(QVBookReviewsEBook& book) {
  unsigned type = kQVBookReviewsPaperBook;
  if (book.isEbook_.integerValue() == kQVBookReviewsEBookMark) {
    const uint64_t bits = QVHexStringToInteger(text(book.deviceTypeBit_));
    // 0x800 is tested first and wins over 0x400: bits of 0xC00 give kQVBookReviewsEBookForDevice,
    // 0x400 alone gives kQVBookReviewsEBookNotForSale, and neither bit gives
    // kQVBookReviewsEBookOtherDevice.
    if (bits & 0x800) {
      type = kQVBookReviewsEBookForDevice;
    } else if (bits & 0x400) {
      type = kQVBookReviewsEBookNotForSale;
    } else {
      type = kQVBookReviewsEBookOtherDevice;
    }
  }
  book.BookType_ = type;
  return type;
}

// Ends both download subscriptions made during initialisation.
QVBookDetailView::~QVBookDetailView() { pf::NotificationCenter::defaultCenter()->removeObserver(this); }

bool QVBookDetailView::initWithStyle_reuseIdentifier(ui::TableViewCellStyle style, const std::string& identifier) {
  if (!QVBookReviewsCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  auto p = QVBookReviewsUIProperty::shareProperty();
  setBackgroundColor(p->iDetailBackgroundColor());
  contentView()->setBackgroundColor(p->iDetailBackgroundColor());

  // Subviews added later are drawn on top, so the card goes in first, as the background for the
  // rest. The views start with empty frames and get their real ones in layoutSubviews.
  cardView_ = QVBookReviewsCardView::viewWithFrame(Rect{});
  cardView_->setIArrow(QVBookReviewsCardView::kArrowNone);
  cardView_->setIShadowOffset(pf::EdgeInsets{});
  cardView_->setIFillColor(pf::gfx::Color::whiteColor());
  cardView_->setIShadowColor(nullptr);
  contentView()->addSubview(cardView_);

  // Added before the cover, so the shadow lies beneath it.
  coverShadowView_ = ui::ImageView::imageViewWithImage(image("QV_BOOK_SHADOW_168X240"));
  contentView()->addSubview(coverShadowView_);
  coverImageView_ = QVWebImageView::viewWithFrame(Rect{});
  // Width over height: 168 / 240 = 0.7, the proportion in the names of the shadow and default
  // cover images.
  coverImageView_->setWidthRadioHeight(0.7);
  contentView()->addSubview(coverImageView_);

  labelTitle_ = QVLabel::labelWithFrame(Rect{});
  labelTitle_->setBackgroundColor(pf::gfx::Color::clearColor());
  labelTitle_->setFont(p->iDetailBookTitleFont());
  // The line count is not the real limit here. The title's frame is measured with a maximum height
  // of two lines, and that bounds what shows.
  labelTitle_->setNumberOfLines(99);
  labelTitle_->setTextColor(p->iDetailBookTitleColor());
  labelTitle_->setILineSpacing(p->iDetailBookTitleLineSpacing());
  contentView()->addSubview(labelTitle_);

  labelAuthor_ = QVLabel::labelWithFrame(Rect{});
  labelAuthor_->setFont(p->iDetailBookAuthorFont());
  labelAuthor_->setNumberOfLines(99);
  labelAuthor_->setTextColor(p->iDetailBookAuthorColor());
  labelAuthor_->setILineSpacing(p->iDetailBookAuthorLineSpacing());
  contentView()->addSubview(labelAuthor_);

  labelPublishDatetime_ = ui::Label::labelWithFrame(Rect{});
  labelPublishDatetime_->setFont(p->iDetailBookPublishFont());
  labelPublishDatetime_->setTextColor(p->iDetailBookPublishColor());
  contentView()->addSubview(labelPublishDatetime_);

  star_ = QVBookReviewsStar::starWithFrame(Rect{});
  star_->setIDefaultImage(image("BR_STAR_NORMAL"));
  star_->setISelectedImage(image("BR_STAR_SELECTED"));
  contentView()->addSubview(star_);

  buttonBookState_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  buttonBookState_->titleLabel()->setFont(p->iDetailBookButtonTitleFont());
  // The title in the teal's darker shade: the border keeps the brand's teal.
  buttonBookState_->setTitleColor_forState(pf::gfx::Color::colorWithHex(kQVTealTextHex), ui::ControlStateNormal);
  buttonBookState_->setTitleEdgeInsets(pf::EdgeInsets{2, 0, 0, 0});
  // Only a starting title; applyStateTitle replaces it for the states it knows.
  buttonBookState_->setTitle_forState("免费阅读", ui::ControlStateNormal);
  contentView()->addSubview(buttonBookState_);

  buttonMoreBookReview_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  buttonMoreBookReview_->titleLabel()->setFont(p->iDetailBookButtonTitleFont());
  buttonMoreBookReview_->setTitleColor_forState(p->iDetailBookButtonTitleColor(), ui::ControlStateNormal);
  buttonMoreBookReview_->setTitleEdgeInsets(pf::EdgeInsets{2, 0, 0, 0});
  buttonMoreBookReview_->setTitle_forState("更多书评", ui::ControlStateNormal);
  contentView()->addSubview(buttonMoreBookReview_);

  buttonFavorate_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  buttonFavorate_->setImage_forState(image("BR_UNFAVORATE"), ui::ControlStateNormal);
  buttonFavorate_->setTitle_forState("收藏", ui::ControlStateNormal);
  buttonFavorate_->setTitleColor_forState(p->iDetailBookUnFavorateColor(), ui::ControlStateNormal);
  buttonFavorate_->titleLabel()->setFont(p->iDetailBookFavorateFont());
  // Buttons before version 7 placed their image further left.
  buttonFavorate_->setImageEdgeInsets(pf::EdgeInsets{-22, QVSystemVersion() >= 7 ? 10.0 : 3.0, 0, 0});
  // The title stands under the heart.
  buttonFavorate_->setTitleEdgeInsets(pf::EdgeInsets{18, -20, 0, 0});
  contentView()->addSubview(buttonFavorate_);

  // All four report to the same method. The explicit conversions give the list one element type,
  // and the cover takes part because it is a control too.
  for (const pf::Ref<ui::Control>& control :
       {pf::Ref<ui::Control>(buttonBookState_), pf::Ref<ui::Control>(buttonMoreBookReview_),
        pf::Ref<ui::Control>(buttonFavorate_), pf::Ref<ui::Control>(coverImageView_)}) {
    control->addTarget_action_forControlEvents(self(), ui::Action(&QVBookDetailView::inner_ButtonAction),
                                               ui::ControlEventTouchUpInside);
  }
  // The observers are told of downloads of any book, so both handlers begin by asking isThisBook.
  auto center = pf::NotificationCenter::defaultCenter();
  center->addObserver(self<QVBookDetailView>(), &QVBookDetailView::downloadCompleted,
                      DownloadBookFileCompletedNotification);
  center->addObserver(self<QVBookDetailView>(), &QVBookDetailView::downloadFailed,
                      DownloadBookFileFailedNotification);
  return true;
}

pf::Ref<QVBookReviewsCellLayout> QVBookDetailView::layoutWithData_withCellWidth(const pf::Value& data,
                                                                                double width) {
  auto book = data.object<QVBookReviewsEBook>();
  // Data that is not a review book yields no layout, and layoutSubviews leaves the card alone when
  // it has none.
  if (!book) return nullptr;
  const unsigned type = QVBookReviewsBookType(*book);
  auto p = QVBookReviewsUIProperty::shareProperty();
  const pf::Size cover = p->iCoverMiddleImageSize();
  const pf::Size button = p->iDetailBookButtonSize();
  // The height is not known yet; setCellSize fills it in once the lowest row has been placed.
  auto layout = QVBookReviewsCellLayout::layoutWithSize(pf::Size{width, 0});

  layout->setFrame(kQVBookDetailCoverFrame, makeRect(20, 10, cover.width, cover.height));
  // The cover starts at 20 and a gap of 10 follows it. With a cell 320 wide and a cover of 84, x
  // is 114 and the text column 320 - 114 - 20 = 186 wide, or 146 beside the favourite button.
  const double x = cover.width + 30;
  double column = width - x - 20;
  // Room for the favourite button, which only books sold for this device show.
  if (type == kQVBookReviewsEBookForDevice) column -= 40;

  const auto titleFont = p->iDetailBookTitleFont();
  // A missing font counts as a line height of 0 instead of being dereferenced.
  const double titleLine = titleFont ? titleFont->lineHeight() : 0;
  const double titleSpacing = p->iDetailBookTitleLineSpacing();
  // The maximum height holds two lines and the spacing between them, so longer titles are cut
  // there.
  const pf::Size title = QVTextSizeWithLineSpacing(text(book->bookName_), titleFont, column,
                                                   2 * titleLine + titleSpacing, titleSpacing);
  // A one-line title sits 2 points higher and leaves 4 points before the author, where a two-line
  // title leaves none.
  const bool oneLine = title.height < 2 * titleLine;
  const Rect titleFrame = makeRect(x, oneLine ? 6 : 8, std::min(title.width, column), title.height);
  layout->setFrame(kQVBookDetailTitleFrame, titleFrame);

  // Measured with the suffix in every case, so the measured text is never shorter than what
  // cardAuthor shows.
  const pf::Size author = QVTextSizeWithLineSpacing(text(book->author_) + " " + kAuthorSuffix,
                                                    p->iDetailBookAuthorFont(), column, 8192,
                                                    p->iDetailBookAuthorLineSpacing());
  const Rect authorFrame =
      makeRect(x, titleFrame.maxY() + (oneLine ? 4 : 0), std::min(author.width, column), author.height);
  layout->setFrame(kQVBookDetailAuthorFrame, authorFrame);

  // Without a date this still measures the suffix, so the line keeps its height although
  // layoutSubviews shows no text in it, and the stars below do not move up.
  const pf::Size publish = QVSingleLineTextSize(text(book->publishDate_) + " 出版", p->iDetailBookPublishFont());
  const Rect publishFrame = makeRect(x, authorFrame.maxY() + 8, publish.width, publish.height);
  layout->setFrame(kQVBookDetailPublishDateTimeFrame, publishFrame);

  const Rect starFrame = makeRect(x, publishFrame.maxY() + 6, 65, 12);
  layout->setFrame(kQVBookDetailStarFrame, starFrame);

  // The row's bottom meets the cover's unless the text column reaches lower.
  const double rowY = std::max(starFrame.minY() + 12 + 8, cover.height + 10 - button.height);
  // With a cover 120 high and a button 26 high, the button row starts no higher than 120 + 10 - 26
  // = 104. A longer text column pushes it down to 8 points below the stars.
  const bool showMore = book->canShowMore_.boolValue();
  layout->setFrame(kQVBookDetailMoreBookReviewFrame,
                   showMore ? makeRect(x, rowY, button.width, button.height) : Rect{});
  // Stays empty, which leaves the button without any area, unless the book is for this device and
  // neither free nor borrowed. When the reviews button is absent, this one takes its place at the
  // left.
  Rect state;
  if (type == kQVBookReviewsEBookForDevice && !book->freeBook_.boolValue() && !book->isBorrow_.boolValue()) {
    state = makeRect(showMore ? x + button.width + 8 : x, rowY, button.width, button.height);
  }
  layout->setFrame(kQVBookDetailStateFrame, state);

  // The card ends 10 points below the button row and the cell another 10 below the card. A row at
  // 104 with 26-point buttons gives a card of 140 and a cell of 150.
  const Rect card = makeRect(10, 0, width - 20, rowY + button.height + 10);
  layout->setFrame(kQVBookDetailCardFrame, card);
  layout->setCellSize(pf::Size{width, card.height() + 10});
  return layout;
}

std::shared_ptr<QVBookDetailViewDelegate> QVBookDetailView::detailDelegate() const {
  // Null when the delegate is gone or does not implement the detail interface, so callers check
  // the result before each use.
  return std::dynamic_pointer_cast<QVBookDetailViewDelegate>(delegate().lock());
}

void QVBookDetailView::applyStateTitle() {
  auto data = book();
  if (!data) return;
  switch (data->EBookState_.integerValue()) {
    case kRead:
      buttonBookState_->setTitle_forState("免费阅读", ui::ControlStateNormal);
      break;
    case kFreeTrial:
      buttonBookState_->setTitle_forState("免费试读", ui::ControlStateNormal);
      break;
    case kDownloading:
      buttonBookState_->setTitle_forState("下载中", ui::ControlStateNormal);
      break;
    // Other states leave the title as it stands.
    default:
      break;
  }
}

void QVBookDetailView::layoutSubviews() {
  QVBookReviewsCell::layoutSubviews();
  auto data = book();
  const auto& frames = layout();
  // Both the book and its frames are needed, and either can be absent before the cell has been
  // given its data.
  if (!data || !frames) return;
  auto p = QVBookReviewsUIProperty::shareProperty();
  // A key with no stored frame gives an empty rectangle, which makes the view vanish instead of
  // keeping its previous place.
  auto frame = [&](const char* key) { return frames->frame(key).value_or(Rect{}); };

  const Rect card = frame(kQVBookDetailCardFrame);
  cardView_->setFrame(card);
  cardView_->setNeedsDisplay();
  coverImageView_->setFrame(frame(kQVBookDetailCoverFrame));
  const bool ebook = data->isEbook_.integerValue() == kQVBookReviewsEBookMark;
  // E-books and other books keep their cover address in different fields. The default image is
  // passed along with it.
  coverImageView_->setImageURLString_withDefaultImage(text(ebook ? data->imgUrl_ : data->cover_),
                                                      image("BOOKCOVER_168X240"));
  // The shadow takes the natural size of its image and is centred on the cover, so the cover's
  // frame has to be set first.
  coverShadowView_->sizeToFit();
  coverShadowView_->setCenter(coverImageView_->center());

  // Starts at the cell's width less 50, while the narrowed text column ends at the width less 60,
  // so the two never touch.
  buttonFavorate_->setFrame(makeRect(card.maxX() - 40, card.minY() + 10, 40, 42));
  buttonFavorate_->setImage_forState(image(data->isFavorated_.boolValue() ? "BR_FAVORATE" : "BR_UNFAVORATE"),
                                     ui::ControlStateNormal);
  // Relies on the type stored by QVBookReviewsBookType, the same value that decided whether the
  // text column left room for the heart.
  buttonFavorate_->setHidden(data->BookType_.integerValue() != kQVBookReviewsEBookForDevice);

  labelTitle_->setText(text(data->bookName_));
  labelTitle_->setFrame(frame(kQVBookDetailTitleFrame));
  labelAuthor_->setText(cardAuthor(text(data->author_)));
  labelAuthor_->setFrame(frame(kQVBookDetailAuthorFrame));
  if (data->publishDate_.isNil()) data->publishDate_ = std::string();
  const std::string date = text(data->publishDate_);
  // A missing date shows nothing at all, not the suffix alone.
  labelPublishDatetime_->setText(date.empty() ? std::string() : date + " 出版");
  labelPublishDatetime_->setFrame(frame(kQVBookDetailPublishDateTimeFrame));

  star_->setFrame(frame(kQVBookDetailStarFrame));
  star_->setICurrentStarCount(data->score_.floatValue());
  star_->setNeedsLayout();
  star_->layoutIfNeeded();

  const pf::Size size = p->iDetailBookButtonSize();
  // The background is made on the first layout and then kept, because layoutSubviews runs often
  // and drawing an image each time would be wasted work. The state button below does the same.
  if (!buttonMoreBookReview_->backgroundImageForState(ui::ControlStateNormal)) {
    buttonMoreBookReview_->setBackgroundImage_forState(
        QVRoundedRectImage(p->iDetailBookMoreReviewBGColor(), nullptr, size.width * 2, size.height * 2, 6),
        ui::ControlStateNormal);
  }
  buttonMoreBookReview_->setFrame(frame(kQVBookDetailMoreBookReviewFrame));
  if (!buttonBookState_->backgroundImageForState(ui::ControlStateNormal)) {
    buttonBookState_->setBackgroundImage_forState(
        QVRoundedRectImage(p->iCardBackgroundColor(), p->iDetailBookMoreReviewBGColor(), size.width * 2,
                           size.height * 2, 6),
        ui::ControlStateNormal);
  }
  applyStateTitle();
  buttonBookState_->setFrame(frame(kQVBookDetailStateFrame));
}

void QVBookDetailView::setTouchFavorate(bool on) {
  // The delayed block holds the cell weakly and does nothing once the cell is gone. The book's
  // flag and the heart's picture change together in it, so a layout pass in between still finds
  // them in agreement.
  pf::Weak<QVBookDetailView> weak = self<QVBookDetailView>();
  pf::performAfterDelay(self(), "setTouchFavorate", kFavorateDelay, [weak, on] {
    auto me = weak.lock();
    if (!me) return;
    if (auto data = me->book()) data->isFavorated_ = on;
    me->buttonFavorate_->setImage_forState(image(on ? "BR_FAVORATE" : "BR_UNFAVORATE"), ui::ControlStateNormal);
    me->buttonFavorate_->setNeedsLayout();
  });
}

// Area numbers passed to the delegate are 0 for more reviews, 1 for the heart, and for the cover
// 2, 3 or 4 by book type. The state button uses delegate methods of its own.
void QVBookDetailView::inner_ButtonAction(ui::Control* sender) {
  auto data = book();
  if (sender == nullptr || !data) return;
  auto delegate = detailDelegate();
  if (sender == buttonMoreBookReview_.get()) {
    if (delegate) delegate->bookDetailView_withArea(*this, 0);
  } else if (sender == buttonBookState_.get()) {
    if (!(data->productId_.integerValue() > 0)) return;
    const int64_t state = data->EBookState_.integerValue();
    // Only a trial starts a download and only a finished one opens. A tap while downloading
    // matches neither branch, so it cannot start a second download.
    if (state == kFreeTrial) {
      // State, title and openWhenDownloaded_ are all set before the delegate is called. Should the
      // download finish or fail within that call, the handlers would find the card ready and their
      // result would not be overwritten.
      data->EBookState_ = static_cast<int>(kDownloading);
      applyStateTitle();
      buttonBookState_->setNeedsLayout();
      openWhenDownloaded_ = data->productId_.stringValue().utf8();
      if (delegate) delegate->bookDetailViewWillDownload(*this);
    } else if (state == kRead) {
      if (delegate) delegate->bookDetailViewDidDownloaded(*this);
    }
  } else if (sender == buttonFavorate_.get()) {
    if (!(data->productId_.integerValue() > 0) || !delegate) return;
    // A delegate that gives no answer counts as a refusal, so nothing is animated.
    if (!delegate->bookDetailViewCanTouch_withArea(*this, 1).value_or(false)) return;
    const bool favourite = delegate->bookDetailViewFavorate_withArea(*this, 1).value_or(false);
    // The book's flag is not changed here; setTouchFavorate does that when it is called.
    playFavorateAnimation(favourite);
  } else if (sender == coverImageView_.get()) {
    const int64_t type = data->BookType_.integerValue();
    // Area 2 for an e-book for this device, 3 for a paper book and 4 for any other e-book.
    const unsigned area = type == kQVBookReviewsEBookForDevice ? 2 : type == kQVBookReviewsPaperBook ? 3 : 4;
    if (delegate) delegate->bookDetailView_withArea(*this, area);
  }
}

void QVBookDetailView::playFavorateAnimation(bool favourite) {
  // Made on the first tap and reused for later ones. It lies over the button, so the button itself
  // need not be scaled.
  if (!animationImageView_) {
    animationImageView_ = ui::ImageView::imageViewWithImage(image("BR_FAVORATE"));
    contentView()->addSubview(animationImageView_);
  }
  // The picture of the state the tap leads to.
  animationImageView_->setImage(image(favourite ? "BR_UNFAVORATE" : "BR_FAVORATE"));
  // A frame is only meaningful under the identity transform, and a pop cut short may have left
  // this view enlarged, so the reset comes before setFrame.
  animationImageView_->setTransform(pf::gfx::AffineTransform::identity());
  const auto& heart = buttonFavorate_->imageView();
  // The heart is nested inside the button, so its bounds are converted to the content view, where
  // the animated copy lives.
  animationImageView_->setFrame(heart->convertRect_toView(heart->bounds(), contentView().get()));
  // The previous run ended by fading the picture to 0, so it has to be made visible again.
  animationImageView_->setAlpha(1);
  contentView()->bringSubviewToFront(animationImageView_);

  pf::Weak<QVBookDetailView> weak = self<QVBookDetailView>();
  // Two steps of kPopDuration each: up to 1.3 times the size, then back to normal. Only after the
  // second does the picture disappear and the delegate hear of area 1. The blocks hold the cell
  // weakly, and an animation that did not finish stops the chain at that point.
  ui::View::animateWithDuration_animations_completion(
      kPopDuration,
      [weak] {
        if (auto me = weak.lock()) me->animationImageView_->setTransform(pf::gfx::AffineTransform::makeScale(1.3, 1.3));
      },
      [weak](bool finished) {
        auto me = weak.lock();
        if (!me || !finished) return;
        ui::View::animateWithDuration_animations_completion(
            kPopDuration,
            [weak] {
              if (auto me = weak.lock()) me->animationImageView_->setTransform(pf::gfx::AffineTransform::identity());
            },
            [weak](bool finished) {
              auto me = weak.lock();
              if (!me || !finished) return;
              me->animationImageView_->setAlpha(0);
              if (auto delegate = me->detailDelegate()) delegate->bookDetailView_withArea(*me, 1);
            });
      });
}

// True only if the notification carries a shelf book whose id equals this card's product id,
// compared as text. A nil product id is turned away first, so it cannot match through its text
// form.
bool QVBookDetailView::isThisBook(const pf::Notification& note) const {
  auto data = book();
  auto shelfBook = std::dynamic_pointer_cast<QVEBook>(note.object);
  if (!data || !shelfBook || data->productId_.isNil()) return false;
  return shelfBook->bookId().utf8() == data->productId_.stringValue().utf8();
}

void QVBookDetailView::downloadCompleted(const pf::Notification& note) {
  if (!isThisBook(note)) return;
  // Set for a download of this book started anywhere, not just from this card; only the opening
  // further down depends on who asked.
  book()->EBookState_ = static_cast<int>(kRead);
  applyStateTitle();
  buttonBookState_->setNeedsLayout();
  // The tap that started the download asked to read: the sample opens,
  // unless the card left the screen (or shows another book) meanwhile.
  const bool asked = openWhenDownloaded_ == book()->productId_.stringValue().utf8();
  // Cleared after the comparison and before the delegate is called, so one tap opens the sample at
  // most once, even if another completion notice arrives.
  openWhenDownloaded_.clear();
  if (!asked || !window()) return;
  if (auto delegate = detailDelegate()) delegate->bookDetailViewDidDownloaded(*this);
}

void QVBookDetailView::downloadFailed(const pf::Notification& note) {
  if (!isThisBook(note)) return;
  // The button offers the sample again, so another tap tries again.
  openWhenDownloaded_.clear();
  // Back to the trial state, the only one from which inner_ButtonAction starts a download. The
  // delegate is told of the failure whether or not the download began with a tap here.
  book()->EBookState_ = static_cast<int>(kFreeTrial);
  applyStateTitle();
  buttonBookState_->setNeedsLayout();
  if (auto delegate = detailDelegate()) delegate->bookDetailViewDownloadFail(*this);
}

void registerBookDetailViewClasses() {
  // The base cell classes go first because the registration below names QVBookReviewsCell as the
  // parent of this one.
  registerBookReviewsCellClasses();
  QVBookReviewsCell::registerCellClass<QVBookDetailView, QVBookReviewsCell>("QVBookDetailView");
}
