/*
 * Decides what a reader can do with a book and shows it as two buttons under the prices.
 * updateInfoWith() fills the labels, gathers the login, receipts, shelf record and reply into one
 * Facts, and derives a state for each button from that alone. Both states are set before either
 * button is drawn, because the left one's layout depends on the right one's state. A tap goes
 * through a small action method to the delegate, which is held weakly. Apart from this, the header
 * watches its own frame and changes its background when the table moves it.
 */
#include "store/qv_book_detail_section_header_view.h"

#include <climits>
#include <cmath>

#include "app/screens/qv_borrow_time_left.h"
#include "app/screens/qv_navigation.h"
#include "app/screens/qv_neighbour_services.h"
#include "foundation/qv_font.h"
#include "foundation/qv_utility.h"
#include "platform/core/format.h"
#include "platform/gfx/color.h"
#include "platform/runtime/perform_request.h"
#include "platform/system/screen.h"
#include "service/qv_download_manager.h"
#include "ui/qv_text_colors.h"

using pf::gfx::Color;
using pf::makeRect;
using pf::ui::Button;
using pf::ui::ControlEventTouchUpInside;
using pf::ui::ControlStateHighlighted;
using pf::ui::ControlStateNormal;

namespace {

// One flag for every header on the screen; touched on the main thread only.
bool gPatternedBackgroundOn = false;

// QVBookDetailPreview lays the same picture, cut from the same height, behind the cover block.
constexpr const char* kPatternKey = "IPHONE_BG_5";
// The pattern starts under the navigation bar's part of the picture.
constexpr double kPatternTop = 64;

double screenWidth() { return pf::Screen::mainScreen()->bounds().width(); }

// A whole number of a figure, fraction dropped; figures from a reply may be
// anything, so they are held inside int's range instead of overflowing.
int wholeNumber(double value) {
  // Written as a negation so that NaN, which fails every comparison, also gives 0 and never
  // reaches the cast. 3.9 gives 3 and -2 gives 0.
  if (!(value > 0)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(value);
}

// Prices come in hundredths of a yuan: "600" reads ￥6.00.
pf::String priceText(const pf::Value& fen) { return pf::String(pf::format("￥%.2f", fen.doubleValue() / 100)); }

pf::Ref<pf::ui::Label> priceLabelAt(const pf::Rect& frame) {
  auto label = pf::ui::Label::labelWithFrame(frame);
  label->setFont(QVFont::systemFontOfSize(10));
  label->setTextColor(Color::whiteColor());
  label->setBackgroundColor(Color::clearColor());
  return label;
}

}  // namespace

// Ends the observation with the header, so that no later frame change calls back into a destroyed
// view.
QVBookDetailSectionHeaderView::~QVBookDetailSectionHeaderView() { frameObservation_.remove(); }

bool QVBookDetailSectionHeaderView::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(Color::clearColor());

  leftBuyBtn_ = Button::buttonWithType(pf::ui::ButtonType::Custom);
  leftBuyBtn_->setFrame(makeRect(kMargin, 30, kButtonWidth, kButtonHeight));
  leftBuyBtn_->layer()->setCornerRadius(3);
  leftBuyBtn_->setClipsToBounds(true);
  leftBuyBtn_->titleLabel()->setFont(QVFont::systemFontOfSize(16));
  leftBuyBtn_->setTitleColor_forState(Color::whiteColor(), ControlStateNormal);
  leftBuyBtn_->setTitle_forState(kNoPriceTitle, ControlStateNormal);
  leftBuyBtn_->setBackgroundColor(Color::colorWithHex(kRed));
  addSubview(leftBuyBtn_);

  rightBtn_ = Button::buttonWithType(pf::ui::ButtonType::Custom);
  // Placed from the left button's edge, so the left frame has to be set first. The labels below
  // are chained in the same way: 15 to 51, 66 to 136, and from 151 on.
  rightBtn_->setFrame(makeRect(leftBuyBtn_->frame().maxX() + 10, 30, kButtonWidth, kButtonHeight));
  rightBtn_->setBackgroundImage_forState(QVUtility::imageNamed("IPHONE_DETAILBTN_RIGHT"), ControlStateNormal);
  rightBtn_->setBackgroundImage_forState(QVUtility::imageNamed("IPHONE_RIGHT_PRESSBTN"), ControlStateHighlighted);
  rightBtn_->titleLabel()->setFont(QVFont::boldSystemFontOfSize(16));
  rightBtn_->setTitleColor_forState(Color::colorWithHex(kQVTealTextHex), ControlStateNormal);
  rightBtn_->setTitle_forState("免费试读", ControlStateNormal);
  addSubview(rightBtn_);

  // The labels go over the buttons: a table that shows the header as a
  // section header lays out a first subview that is a label as its title.
  discountLabel_ = priceLabelAt(makeRect(kMargin, 10, 36, 16));
  discountLabel_->setBackgroundColor(Color::colorWithWhite_alpha(1, 0.3));
  discountLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
  discountLabel_->layer()->setCornerRadius(3);
  discountLabel_->setClipsToBounds(true);
  addSubview(discountLabel_);
  priceLabel_ = priceLabelAt(makeRect(discountLabel_->frame().maxX() + kMargin, 10, 70, 16));
  priceLabel_->setHidden(true);
  addSubview(priceLabel_);
  paperBookPriceLabel_ = priceLabelAt(makeRect(priceLabel_->frame().maxX() + kMargin, 10, 100, 16));
  addSubview(paperBookPriceLabel_);

  // Observing starts last, when every subview is in place. The callback is handed the header as an
  // argument instead of capturing it.
  frameObservation_ = pf::addObserver(self(), "frame", pf::kObserveNew, self<QVBookDetailSectionHeaderView>(),
                                      [](QVBookDetailSectionHeaderView& header, const pf::ObservedChange&) {
                                        header.frameChanged();
                                      });
  return true;
}

// -- Deciding.

QVBookDetailSectionHeaderView::Facts QVBookDetailSectionHeaderView::factsFor(const QVStoreBookInfoModel& model) {
  Facts facts;
  facts.isBuy = model.isBuy();
  facts.isBorrow = model.isBorrow();
  facts.login = QVNavigation::isLogin();
  auto ebook = model.ebook();
  // Without a book only the borrowing, buying and login facts are filled; the rest keep their
  // defaults.
  if (!ebook) return facts;
  facts.free = ebook->freeBook_.boolValue();
  // A size of 0 is no whole file to fetch, as much as no size at all.
  facts.hasFullFileSize = ebook->fullFileSize_.isNumber() && ebook->fullFileSize_.doubleValue() != 0;
  const std::string productId = ebook->productId_.stringValue().utf8();
  // Receipts matter only for a book that costs something, so a free one is neither paid nor
  // unknown.
  facts.paidOnDevice = !facts.free && QVDownloadManager::receiptForBook(productId).has_value();
  // An answer of either kind from the purchase service settles the question. Only an empty
  // optional, with no receipt found above, leaves it open, and fullreadStateFor() then shows the
  // price without taking it.
  facts.paidUnknown =
      !facts.free && !facts.paidOnDevice && !qvPurchaseService()->bookPaidOnThisDevice(productId).has_value();
  // The code says how the book stands on the shelf, the type what its record holds. The type is
  // needed to tell one running download from another, and stays empty when there is no record.
  facts.shelfCode = QVNavigation::checkBookInBookShelfWithProductId(productId);
  if (auto record = QVNavigation::eBookFromBookShelfWithProductId(productId)) facts.shelfType = record->type();
  return facts;
}

int QVBookDetailSectionHeaderView::tryoutStateFor(const Facts& f) {
  // A bought book asks for a review whatever the shelf says, so the cases below deal only with
  // books for which bought() is false.
  if (f.bought()) return kTryoutWriteReview;
  // The offer a reader not holding the book gets; `borrowedOrElse` is what
  // stands when nothing is on offer.
  auto offer = [&f](int otherwise) {
    // A free book has nothing to try or borrow, so the button goes and the left one gets the whole
    // band. Logged out, the book's isBorrow alone makes the offer; logged in, the reader's own
    // borrowing counts too.
    if (f.free) return int(kTryoutHidden);
    if (!f.login) return f.isBorrow ? int(kTryoutBorrow) : otherwise;
    if (f.borrowable()) return int(kTryoutBorrow);
    if (f.borrowed()) return int(kTryoutDownloadBorrowed);
    return otherwise;
  };
  switch (f.shelfCode) {
    case QVNavigation::kShelfStateFree:
      // The copy is already on the shelf, so what remains is to open it instead of fetching it,
      // unless a borrowing comes first.
      if (f.free) return kTryoutHidden;
      if (!f.login) return f.isBorrow ? kTryoutBorrow : kTryoutOpenSample;
      return f.borrowed() ? kTryoutDownloadBorrowed : kTryoutOpenSample;
    case QVNavigation::kShelfStateBought:
      return f.login ? kTryoutHidden : kTryoutWriteReview;
    case QVNavigation::kShelfStateDownloading: {
      // A download without a record gets -1, matches none of the types and ends as plain
      // downloading.
      const int type = f.shelfType.value_or(-1);
      // For a holder of the book, a download of type 1 is shown by the left button, so this one
      // does not repeat it.
      if (type == 1) return f.free ? kTryoutHidden : kTryoutWriteReview;
      // Borrowing can still be offered while such a download runs; the progress title is what
      // stands when there is no offer.
      if (type == 0 || type == 3) return offer(kTryoutDownloading);
      if (type == 2) {
        if (f.free) return kTryoutHidden;
        return f.login ? kTryoutDownloading : kTryoutDownloadBorrowed;
      }
      return kTryoutDownloading;
    }
    case QVNavigation::kShelfStateBorrowed:
      return kTryoutReadBorrowed;
    default:
      return offer(kTryoutFree);
  }
}

// Lays two corrections over the state that fullreadStateKnowingPaid() gives. The order matters: a
// book gone from the store shows as gone even when the receipts cannot be read.
int QVBookDetailSectionHeaderView::fullreadStateFor(const Facts& f) {
  const int state = fullreadStateKnowingPaid(f);
  // A copy on the shelf still reads; nothing else can come of the store (a
  // download of it was refused, whatever the shelf's record still says).
  if (f.goneFromStore && state != kFullRead) return kFullGone;
  // The price is shown, and not taken, while the receipts cannot be read.
  return state == kFullBuy && f.paidUnknown ? int(kFullBuyDisabled) : state;
}

int QVBookDetailSectionHeaderView::fullreadStateKnowingPaid(const Facts& f) {
  // A whole copy on the shelf is read without asking for login, receipt or file size.
  if (f.shelfCode == QVNavigation::kShelfStateBought) return kFullRead;
  // Buying counts only while logged in, but a receipt on the device counts without an account. A
  // buyer who is logged out and has no receipt here is therefore shown the price again.
  const bool mine = (f.login && f.bought()) || f.paidOnDevice;
  if (f.shelfCode == QVNavigation::kShelfStateDownloading) {
    int state = f.free ? kFullFree : kFullBuy;
    // Only type 1 is a download of the whole book. While another type is coming in, a holder can
    // still fetch the full text; a reader who is not a holder keeps the price or the free offer.
    if (mine) state = f.shelfType == 1 ? kFullDownloading : (f.free ? kFullFree : kFullDownload);
    if (f.hasFullFileSize) return state;
    if (state == kFullFree) return kFullFreeDisabled;
    if (state == kFullDownload || state == kFullBuy) return kFullBuyDisabled;
    // Only the running download gets here. It needs no file size, since nothing is left to start.
    return state;
  }
  // No copy is held or on its way. A free book with a file gives kFullFree; without one it gives
  // kFullFreeDisabled, which keeps the title but takes no tap.
  const int state = mine ? kFullDownload : (f.free ? kFullFree : kFullBuy);
  if (f.hasFullFileSize) return state;
  switch (state) {
    case kFullDownload: return kFullDownloadDisabled;
    case kFullFree: return kFullFreeDisabled;
    default: return kFullBuyDisabled;
  }
}

// -- Borrow time.

pf::String QVBookDetailSectionHeaderView::borrowTimeText(double systemDate, double createDate,
                                                         double borrowDuration) {
  // Days, hours and minutes counted as the shelf and the cloud shelf count
  // them, so the three agree on one borrowing.
  if (createDate == 0) return pf::String(pf::format("%d天", QVBorrowTimeLeft::days(borrowDuration / 1000)));
  // Dates and duration are in milliseconds, r below in seconds. Borrowed 3 days ago for 14 days,
  // 11 days are left: r is 950400, that is 264 hours, and the text is "11天".
  const double end = createDate + borrowDuration;
  // Ending at this very moment counts as run out. The negation sends NaN from a broken reply the
  // same way.
  if (!(end > systemDate)) return kOutdate;
  const double r = (end - systemDate) / 1000;
  // Only the largest unit that fits is named: from 24 hours on days, below that hours, then
  // minutes, then seconds. Less than a whole second left counts as run out.
  if (r / 3600 >= 24) return pf::String(pf::format("%d天", QVBorrowTimeLeft::days(r)));
  if (r / 3600 >= 1) return pf::String(pf::format("%d小时", QVBorrowTimeLeft::hours(r)));
  if (r / 60 >= 1) return pf::String(pf::format("%d分", QVBorrowTimeLeft::minutes(r)));
  if (r >= 1) return pf::String(pf::format("%d秒", wholeNumber(r)));
  return kOutdate;
}

pf::String QVBookDetailSectionHeaderView::getBorrowTime() const {
  // Before a first fill there is no borrowing to time, and the text is empty.
  if (!model_) return {};
  return borrowTimeText(model_->systemDate_.doubleValue(), model_->createDate_.doubleValue(),
                        model_->borrowDuration_.doubleValue());
}

// -- Filling.

void QVBookDetailSectionHeaderView::updateInfoWith(const pf::Ref<QVStoreBookInfoModel>& model) {
  model_ = model;
  // The left button may still be stretched across the band from the last fill, so both frames go
  // back to half width before the new states are known.
  leftBuyBtn_->setFrame(makeRect(kMargin, 30, kButtonWidth, kButtonHeight));
  rightBtn_->setFrame(makeRect(leftBuyBtn_->frame().maxX() + 10, 30, kButtonWidth, kButtonHeight));
  auto ebook = model ? model->ebook() : nullptr;
  // The model is kept, but labels, titles and states stay as the last book left them.
  if (!ebook) return;

  paperBookPriceLabel_->setText(pf::String("纸书：") + priceText(ebook->paperBookPrice_));
  priceLabel_->setText(pf::String("原价：") + priceText(ebook->iosPrice_));
  priceLabel_->setHidden(true);
  const double paperPrice = ebook->paperBookPrice_.doubleValue();
  // A book without a paper edition's price (a free book has none) would read
  // "纸书：￥0.00", as if the paper book were given away.
  paperBookPriceLabel_->setHidden(!(paperPrice > 0));
  pf::Rect paperFrame = paperBookPriceLabel_->frame();
  if (ebook->freeBook_.boolValue() || !(paperPrice > 0)) {
    // No discount to show: free, or no paper book to compare with.
    discountLabel_->setHidden(true);
    paperFrame.origin = pf::Point{kMargin, 10};
  } else {
    discountLabel_->setHidden(false);
    // The discount is told in tenths of the paper price: 600 against 2000 gives "3.0 折". The
    // branch above has taken out a paper price of 0, so the division always has a divisor.
    discountLabel_->setText(pf::String(pf::format("%.1f 折", ebook->iosPrice_.doubleValue() / paperPrice * 10)));
    // With the margin at 15 this is 51 + 15 = 66, the place of the original price's label, which
    // stays hidden.
    paperFrame.origin = pf::Point{discountLabel_->frame().maxX() + kMargin, 10};
  }
  if (!ebook->freeBook_.boolValue()) leftBuyBtn_->setTitle_forState(priceText(ebook->iosPrice_), ControlStateNormal);
  paperBookPriceLabel_->setFrame(paperFrame);

  Facts facts = factsFor(*model);
  // The reply does not tell this. It is the header's own flag and has to be set before the fill to
  // count in it.
  facts.goneFromStore = goneFromStore_;
  // Both states come first, since layoutFullreadButton() reads this one while the left button is
  // being shown.
  tryoutBtnState_ = tryoutStateFor(facts);
  fullreadBtnState_ = fullreadStateFor(facts);
  showFullreadButton();
  showTryoutButton();
}

void QVBookDetailSectionHeaderView::showFullreadButton() {
  Button& button = *leftBuyBtn_;
  // The header is filled again and again; without this, a tap would also run the actions of
  // earlier states.
  button.removeTarget_action_forControlEvents(nullptr, pf::ui::Action(), ControlEventTouchUpInside);
  auto ebook = model_->ebook();
  pf::String title;
  pf::ui::Action action;
  // States without an action only show where things stand, and the button gets no target for them.
  switch (fullreadBtnState_) {
    case kFullBuy: title = priceText(ebook->iosPrice_), action = pf::ui::Action(&QVBookDetailSectionHeaderView::buyFullBook); break;
    case kFullFree: title = "免费获取", action = pf::ui::Action(&QVBookDetailSectionHeaderView::buyFreeBook); break;
    case kFullDownload: title = "全本下载", action = pf::ui::Action(&QVBookDetailSectionHeaderView::getFullBook); break;
    case kFullDownloading: title = "下载中..."; break;
    case kFullRead: title = "阅读", action = pf::ui::Action(&QVBookDetailSectionHeaderView::openBook); break;
    case kFullBuyDisabled: title = priceText(ebook->iosPrice_); break;
    case kFullFreeDisabled: title = "免费获取"; break;
    case kFullGone: title = "已下架"; break;
    default: title = "全本下载"; break;
  }
  button.setTitle_forState(title, ControlStateNormal);
  // Rests on the order of the enum: the states from kFullBuyDisabled on are disabled, so a new
  // state has to be placed on the right side of it.
  button.setEnabled(fullreadBtnState_ < kFullBuyDisabled);
  button.setHidden(false);
  if (!action.isNull()) button.addTarget_action_forControlEvents(self(), action, ControlEventTouchUpInside);
  layoutFullreadButton();
}

void QVBookDetailSectionHeaderView::layoutFullreadButton() {
  Button& button = *leftBuyBtn_;
  // A price that cannot be paid now stays red and at half width even when it stands alone. On a
  // screen 320 wide the stretched button is 290 across.
  if (fullreadBtnState_ != kFullBuyDisabled && tryoutBtnState_ == kTryoutHidden) {
    // Alone on the band: across the whole width, in green.
    button.setFrame(makeRect(kMargin, button.frame().minY(), screenWidth() - 2 * kMargin, kButtonHeight));
    button.setBackgroundColor(Color::colorWithHex(kGreen));
    button.setBackgroundImage_forState(QVUtility::imageNamed("IPHONE_BIG_BTN"), ControlStateNormal);
    button.setBackgroundImage_forState(QVUtility::imageNamed("IPHONE_BIG_PRESSBTN"), ControlStateHighlighted);
    return;
  }
  // The same button may have been green before. Its pictures have to go as well, or they would lie
  // over the red. The width is not restored here, because updateInfoWith() has already done it.
  button.setBackgroundColor(Color::colorWithHex(kRed));
  button.setBackgroundImage_forState(nullptr, ControlStateNormal);
  button.setBackgroundImage_forState(nullptr, ControlStateHighlighted);
}

void QVBookDetailSectionHeaderView::showTryoutButton() {
  Button& button = *rightBtn_;
  button.removeTarget_action_forControlEvents(nullptr, pf::ui::Action(), ControlEventTouchUpInside);
  // Set back on each fill, since the remaining-time title below takes a smaller size to fit.
  button.titleLabel()->setFont(QVFont::boldSystemFontOfSize(16));
  pf::String title;
  pf::ui::Action action;
  switch (tryoutBtnState_) {
    case kTryoutFree: title = "免费试读", action = pf::ui::Action(&QVBookDetailSectionHeaderView::getFreeBook); break;
    case kTryoutBorrow: {
      // On offer, the button names the period a borrowing would get; a reply
      // whose dates have passed (an earlier borrowing) says nothing of that.
      pf::String period = getBorrowTime();
      // Zero dates take the early return in borrowTimeText(), which names the bare duration: 14
      // days give "14天".
      if (period == pf::String(kOutdate)) period = borrowTimeText(0, 0, model_->borrowDuration_.doubleValue());
      title = pf::String(pf::format("免费借阅（%@）", period));
      action = pf::ui::Action(&QVBookDetailSectionHeaderView::getBorrowBook);
      break;
    }
    case kTryoutOpenSample: title = "试读", action = pf::ui::Action(&QVBookDetailSectionHeaderView::openBook); break;
    case kTryoutReadBorrowed: {
      button.titleLabel()->setFont(QVFont::boldSystemFontOfSize(15));
      // Counted from the reply's own date and not the device's clock, so the text changes only
      // when the header is filled again.
      const pf::String left = getBorrowTime();
      if (left == pf::String(kOutdate)) {
        // A run-out borrowing never opens the book from here.
        title = "阅读", action = pf::ui::Action(&QVBookDetailSectionHeaderView::outDateWarning);
      } else {
        title = pf::String(pf::format("阅读（还剩%@）", left));
        action = pf::ui::Action(&QVBookDetailSectionHeaderView::openBook);
      }
      break;
    }
    case kTryoutDownloadBorrowed:
      title = "借阅本下载", action = pf::ui::Action(&QVBookDetailSectionHeaderView::downloadBorrowBook);
      break;
    case kTryoutWriteReview:
      title = "写书评", action = pf::ui::Action(&QVBookDetailSectionHeaderView::writeBookReview);
      break;
    // Unlike a hidden button this one stays enabled, but it gets no target, so a tap does nothing.
    case kTryoutDownloading: title = "下载中..."; break;
    default: title = "免费试读"; break;
  }
  button.setTitle_forState(title, ControlStateNormal);
  button.setEnabled(tryoutBtnState_ != kTryoutHidden);
  button.setHidden(tryoutBtnState_ == kTryoutHidden);
  if (!action.isNull()) button.addTarget_action_forControlEvents(self(), action, ControlEventTouchUpInside);
}

// -- Actions.

template <class F>
void QVBookDetailSectionHeaderView::send(F&& call) {
  // The locked reference keeps the delegate alive through the call. With no delegate left, the tap
  // is dropped.
  if (auto delegate = iDelegate_.lock()) call(*delegate);
}

// These are the targets the two show methods bind. They only pass the tap on; what follows, a new
// fill included, is up to the delegate.
void QVBookDetailSectionHeaderView::getFreeBook() { send([](QVBookOperationDelegate& d) { d.getFreeBook(); }); }
void QVBookDetailSectionHeaderView::getBorrowBook() { send([](QVBookOperationDelegate& d) { d.getBorrowBook(); }); }
void QVBookDetailSectionHeaderView::downloadBorrowBook() {
  send([](QVBookOperationDelegate& d) { d.downloadBorrowBook(); });
}
void QVBookDetailSectionHeaderView::openBook() { send([](QVBookOperationDelegate& d) { d.openBook(); }); }
void QVBookDetailSectionHeaderView::outDateWarning() { send([](QVBookOperationDelegate& d) { d.outDateWarning(); }); }
void QVBookDetailSectionHeaderView::getFullBook() { send([](QVBookOperationDelegate& d) { d.getFullBook(); }); }
void QVBookDetailSectionHeaderView::writeBookReview() {
  send([](QVBookOperationDelegate& d) { d.writeBookReview(); });
}

void QVBookDetailSectionHeaderView::buyFullBook() {
  // The button goes deaf before the delegate hears of the tap, so the pause already holds while
  // the purchase starts.
  pauseLeftButton();
  send([](QVBookOperationDelegate& d) { d.buyFullBook(); });
}

void QVBookDetailSectionHeaderView::buyFreeBook() {
  pauseLeftButton();
  send([](QVBookOperationDelegate& d) { d.buyFreeBook(); });
}

void QVBookDetailSectionHeaderView::pauseLeftButton() {
  // A second tap while the purchase starts would start it twice.
  leftBuyBtn_->setUserInteractionEnabled(false);
  // The delayed call may come after the button is gone, and then has nothing to do.
  pf::Weak<Button> weak = leftBuyBtn_;
  pf::performAfterDelay(leftBuyBtn_, "QVBookDetailBuyPause", kBuyPauseSeconds, [weak] {
    if (auto button = weak.lock()) button->setUserInteractionEnabled(true);
  });
}

// -- The background while the table scrolls.

bool QVBookDetailSectionHeaderView::patternedBackgroundOn() { return gPatternedBackgroundOn; }
// Clears the shared flag only; a header already showing the pattern keeps it until its frame next
// changes.
void QVBookDetailSectionHeaderView::resetPatternedBackground() { gPatternedBackgroundOn = false; }

void QVBookDetailSectionHeaderView::frameChanged() {
  const double y = frame().minY();
  // Runs at each step of a scroll, so the flag limits cropping the picture to the moment the
  // header leaves its resting place. Pinned lower in the content, it needs a filled background, or
  // the rows passing under it would show through.
  if (y > kRestingY && !gPatternedBackgroundOn) {
    pf::Ref<pf::gfx::Image> strip;
    if (auto image = QVUtility::imageNamed(kPatternKey))
      strip = image->imageByCroppingToRect(makeRect(0, kPatternTop, screenWidth(), frame().height()));
    // Without the picture the plain green still covers the rows.
    setBackgroundColor(strip ? Color::colorWithPatternImage(strip) : Color::colorWithHex(kGreen));
    gPatternedBackgroundOn = true;
  } else if (y == kRestingY && gPatternedBackgroundOn) {
    setBackgroundColor(Color::clearColor());
    gPatternedBackgroundOn = false;
  }
}
