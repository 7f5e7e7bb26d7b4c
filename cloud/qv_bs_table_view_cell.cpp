/*
 * Builds the table rows that show a book with its cover, name, author and description, and keeps a
 * download overlay on the cover in step with the download. The base class lays out the shared
 * views once, and each subclass runs that setup first and then adds or moves views by the frames
 * it left. A caller passes a cloud state and a record to showCloudDownloadState, which shows or
 * hides the overlay and, for a running download, observes its handler. Observed values then pass
 * through progressChanged to changeUIWithProgress, until the download finishes, pauses, or the
 * cell is reused or destroyed.
 */
#include "cloud/qv_bs_table_view_cell.h"

#include <algorithm>
#include <cmath>

#include "app/screens/qv_navigation.h"
#include "cloud/qv_bs_cloud_book_helper.h"
#include "foundation/qv_font.h"
#include "foundation/qv_utility.h"
#include "model/qv_cloud_book.h"
#include "service/qv_download_manager.h"
#include "ui/qv_text_colors.h"

namespace {

using pf::makeRect;

// Channels run from 0 to 255. Dividing by 255.0 keeps the fraction, so 233 becomes about 0.914,
// where an integer division would give 0.
pf::Ref<pf::gfx::Color> rgb(int r, int g, int b) {
  return pf::gfx::Color::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, 1);
}

pf::Ref<pf::ui::Label> clearLabel(const pf::Rect& frame, double fontSize, const pf::Ref<pf::gfx::Color>& color) {
  auto label = pf::ui::Label::labelWithFrame(frame);
  label->setBackgroundColor(pf::gfx::Color::clearColor());
  label->setTextAlignment(pf::gfx::TextAlignment::Left);
  label->setFont(QVFont::systemFontOfSize(fontSize));
  label->setTextColor(color);
  return label;
}

double lineHeight(float fontSize) { return QVBSCloudBookHelper::heightForSingleLineTextWithFontSize(fontSize); }

// The handler's value for a paused or failed download.
constexpr float kStoppedMark = QVDownloadHandler::kProgressStopped;

}  // namespace

// Ends the observation before the members are torn down.
QVBSTableViewCell::~QVBSTableViewCell() { progressObserver_.clear(); }

bool QVBSTableViewCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                                      const std::string& identifier) {
  if (!TableViewCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  // The base initializer has to succeed first, because the frames below are computed from the
  // content view's width at this moment. They are plain numbers, not constraints that follow a
  // later change of width.
  const double w = contentWidth();
  const auto& content = contentView();

  // The cover starts without a picture. Shadow, badge and progress overlay become its subviews, so
  // their frames are in the cover's own coordinates and move with it.
  bookCoverView_ = pf::ui::ImageView::imageViewWithImage(nullptr);
  bookCoverView_->setFrame(makeRect(kCoverInset, kCoverInset, kCoverWidth, kCoverHeight));
  bookCoverView_->setBackgroundColor(pf::gfx::Color::clearColor());
  bookCoverView_->layer()->setBorderWidth(0.5);
  bookCoverView_->layer()->setBorderColor(pf::gfx::Color::colorWithWhite_alpha(0.8, 0.6));
  content->addSubview(bookCoverView_);

  shadowImageView_ = pf::ui::ImageView::imageViewWithImage(QVUtility::getImage(kShadowImageKey));
  // The shadow overhangs the cover: starting at -4.5 and measuring 65 by 89, it leaves the same
  // 4.5 points on the right and bottom of a cover of 56 by 80.
  shadowImageView_->setFrame(makeRect(-4.5, -4.5, 65, 89));
  bookCoverView_->addSubview(shadowImageView_);

  auto badge = QVUtility::getImage(kUndownloadImageKey);
  // A missing image gives the badge a zero size instead of a null access. Otherwise the badge
  // keeps its natural size and sits in the cover's bottom right corner.
  const pf::Size badgeSize = badge ? badge->size() : pf::Size{0, 0};
  undownloadView_ = pf::ui::ImageView::imageViewWithImage(badge);
  undownloadView_->setFrame(makeRect(kCoverWidth - badgeSize.width, kCoverHeight - badgeSize.height,
                                     badgeSize.width, badgeSize.height));
  bookCoverView_->addSubview(undownloadView_);

  // Added after the shadow and the badge so that it draws over both, and hidden until a download
  // state asks for it.
  loadingProgressView_ = QVBSLoadingProgressView::viewWithFrame(bookCoverView_->bounds());
  loadingProgressView_->setHidden(true);
  bookCoverView_->addSubview(loadingProgressView_);

  // The three labels stack downwards, each placed 4 points below the bottom of the one before, so
  // a change of font size moves those that follow. The subclasses read these frames back to place
  // their own views.
  const pf::Rect cover = bookCoverView_->frame();
  bookNameLabel_ = clearLabel(makeRect(cover.maxX() + 10, cover.minY(), w - 96, lineHeight(14)), 14,
                              pf::gfx::Color::blackColor());
  content->addSubview(bookNameLabel_);
  bookAuthorLabel_ =
      clearLabel(makeRect(cover.maxX() + 10, bookNameLabel_->frame().maxY() + 4, 100, lineHeight(12)), 12,
                 QVSecondaryTextColor());
  content->addSubview(bookAuthorLabel_);
  bookDescriptionLabel_ =
      clearLabel(makeRect(cover.maxX() + 10, bookAuthorLabel_->frame().maxY() + 4, w - 96, 2 * lineHeight(12)),
                 12, rgb(100, 100, 100));
  bookDescriptionLabel_->setNumberOfLines(2);
  content->addSubview(bookDescriptionLabel_);

  // A line half a point high along the bottom edge of the row, inset 15 points on both sides,
  // hence the width less 30.
  separatorView_ = pf::ui::View::viewWithFrame(makeRect(15, kRowHeight - 0.5, w - 30, 0.5));
  separatorView_->setBackgroundColor(rgb(233, 233, 233));
  content->addSubview(separatorView_);
  return true;
}

double QVBSTableViewCell::contentWidth() const { return contentView()->frame().width(); }

// Call this after the description has its final width. It reads that label's frame and may reduce
// its height and line count, but leaves its position and width alone.
pf::Ref<pf::ui::Label> QVBSTableViewCell::makeExpiredTimeLabel() {
  // The time left keeps clear of the row's separator whatever the font's
  // line height: it sits a few points above the separator, and the
  // description gives up its second line when both would not fit above.
  const double height = lineHeight(10);
  pf::Rect description = bookDescriptionLabel_->frame();
  // The label follows the description by 4 points unless that would bring its bottom closer than 4
  // points to the row's end, which is 3.5 points above the separator's top.
  const double y = std::min(description.maxY() + 4, kRowHeight - 4 - height);
  if (description.maxY() + 4 > y) {
    // Room is what remains between the description's top and 4 points above the time label. With
    // 27 points of room and a line height of 15, 27 / 15 = 1.8 is cut to one line; the lower bound
    // of 1 keeps a line even when less than one fits.
    const double room = y - 4 - description.minY();
    const int lines = std::max(1, static_cast<int>(room / lineHeight(12)));
    bookDescriptionLabel_->setNumberOfLines(lines);
    description.size.height = std::min(description.height(), lines * lineHeight(12));
    bookDescriptionLabel_->setFrame(description);
  }
  // Starting at 81 with the width less 96, the label ends 15 points before the content's right
  // edge: on a width of 320 it runs from 81 to 305.
  auto label = clearLabel(makeRect(81, y, contentWidth() - 96, height), 10,
                          pf::gfx::Color::colorWithHex(kQVPriceRedHex));
  contentView()->addSubview(label);
  return label;
}

// Each style gets its own subclass and reuse identifier, so recycled cells of one layout don't mix
// with another's. An unknown style gives null, which the caller has to handle.
pf::Ref<QVBSTableViewCell> QVBSTableViewCell::tableViewCellForStyle(int style) {
  const auto plain = pf::ui::TableViewCellStyle::Default;
  switch (style) {
    case kStyleBuy:
      return pf::make<QVBSBuyTableViewCell>(&QVBSBuyTableViewCell::initWithStyle_reuseIdentifier, plain,
                                            std::string(kBuyCellReuseIdentifier));
    case kStyleBorrow:
      return pf::make<QVBSBorrowTableViewCell>(&QVBSBorrowTableViewCell::initWithStyle_reuseIdentifier, plain,
                                               std::string(kBorrowCellReuseIdentifier));
    case kStyleAppStore:
      return pf::make<QVBSAppStoreCell>(&QVBSAppStoreCell::initWithStyle_reuseIdentifier, plain,
                                        std::string(kAppStoreCellReuseIdentifier));
    case kStyleSearchBorrow:
      return pf::make<QVBSSearchBorrowCell>(&QVBSSearchBorrowCell::initWithStyle_reuseIdentifier, plain,
                                            std::string(kSearchBorrowCellReuseIdentifier));
    default:
      return nullptr;
  }
}

// The buy cell has to declare its own cellHeight: if it merely inherited this one, the call would
// recurse without end.
double QVBSTableViewCell::cellHeight() { return QVBSBuyTableViewCell::cellHeight(); }

// ---- Download display

void QVBSTableViewCell::showCloudDownloadState(int cloudState, const pf::Ref<QVEBook>& record) {
  // Only the downloading and paused states show the overlay. Any other state hides it and stops
  // observing, so a late progress value can't change the row.
  if (cloudState != QVBSCloudBook::kCloudDownloading && cloudState != QVBSCloudBook::kCloudPaused) {
    hiddenLoadingView();
    clearProgressObservers();
    return;
  }
  addLoadingView();
  // A record with the same book id doesn't replace the one already held.
  if (record && (!eBook_ || eBook_->bookId() != record->bookId())) eBook_ = record;
  if (cloudState == QVBSCloudBook::kCloudPaused) {
    // A paused row keeps its overlay but neither observes nor holds a record; the next downloading
    // state sets both up again.
    turnToDownloadPauseState();
    clearProgressObservers();
    eBook_ = nullptr;
    return;
  }
  if (record) {
    auto manager = QVDownloadManager::defaultManager();
    auto handler = manager->getDownloadHandlerWithEBook(record);
    // Showing a row can start a download: when the manager has no handler for a record marked as
    // downloading, the download is started here and the handler asked for again, so that there is
    // something to observe.
    if (!handler) {
      QVNavigation::downloadBookWithReadBook(record);
      handler = manager->getDownloadHandlerWithEBook(record);
    }
    setHandler(handler);
  }
  // Leaves the paused look first, then shows the progress stored in the record, so a half finished
  // book doesn't start from zero. Without a record the overlay shows 0.
  resumeDownload();
  setDownloadProgress(record ? record->downloadProgress() : 0);
}

void QVBSTableViewCell::addLoadingView() { loadingProgressView_->setHidden(false); }

void QVBSTableViewCell::hiddenLoadingView() { loadingProgressView_->setHidden(true); }

void QVBSTableViewCell::setDownloadProgress(float progress) { loadingProgressView_->setCurrentProgress(progress); }

void QVBSTableViewCell::turnToDownloadPauseState() { loadingProgressView_->turnToPauseState(); }

void QVBSTableViewCell::resumeDownload() { loadingProgressView_->resumeDownloadState(); }

void QVBSTableViewCell::changeUIWithProgress(float progress) {
  // NaN compares false with both bounds, so it needs its own test. Values outside 0 to 1 are
  // dropped, which lets progressChanged pass on whatever it receives.
  if (std::isnan(progress) || progress > 1 || progress < 0) return;
  setDownloadProgress(progress);
  // Past the finished mark the overlay and the badge of a book not yet downloaded both go, and
  // observation ends because nothing is left to show.
  if (progress > kFinishedProgress) {
    hiddenLoadingView();
    undownloadView_->setHidden(true);
    clearProgressObservers();
  }
}

// ---- Progress observation

void QVBSTableViewCell::setHandler(const pf::Ref<QVDownloadHandler>& handler) {
  // The callback holds the cell weakly: the cell owns the observer, so a strong capture would keep
  // the cell alive through its own member. Locking keeps it alive for the length of one call.
  pf::Weak<QVBSTableViewCell> weakCell = self<QVBSTableViewCell>();
  progressObserver_.observe(handler, pf::Weak<void>(weakCell), [weakCell](float value) {
    if (auto cell = weakCell.lock()) cell->progressChanged(value);
  });
}

void QVBSTableViewCell::clearProgressObservers() { progressObserver_.clear(); }

void QVBSTableViewCell::progressChanged(float value) {
  if (std::isnan(value)) return;
  // Only the finished value hides the overlay: a stray value above it (1.5)
  // is no progress at all and leaves the running display alone.
  if (value == 1.0f) {
    // The comparison is exact. The badge is dealt with by changeUIWithProgress, which also
    // receives this value below.
    hiddenLoadingView();
  } else if (std::trunc(value) == kStoppedMark) {
    setNeedsLayout();
    turnToDownloadPauseState();
  }
  changeUIWithProgress(value);
}

// Drops all that ties the cell to its former book. Were the observer left in place, that book's
// progress would be drawn on the row the cell shows next.
void QVBSTableViewCell::prepareForReuse() {
  TableViewCell::prepareForReuse();
  eBook_ = nullptr;
  hiddenLoadingView();
  clearProgressObservers();
}

// ---- Subclasses

bool QVBSBuyTableViewCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                                         const std::string& identifier) {
  if (!QVBSTableViewCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  // A user that shows a tag sets its picture.
  tagView_ = pf::ui::ImageView::imageViewWithImage(nullptr);
  // At the cover's left edge, with its bottom at 69 + 11 = 80 points.
  tagView_->setFrame(makeRect(0, 69, 23, 11));
  bookCoverView()->addSubview(tagView_);
  return true;
}

bool QVBSBorrowTableViewCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                                            const std::string& identifier) {
  if (!QVBSTableViewCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  // Name and description give up kNarrowing points for the buy button, which reaches 80 points
  // past the description's right edge: a gap of 20 and a width of 60.
  const double narrowed = contentWidth() - 96 - kNarrowing;
  pf::Rect name = bookNameLabel_->frame();
  bookNameLabel_->setFrame(makeRect(name.minX(), name.minY(), narrowed, name.height()));
  pf::Rect description = bookDescriptionLabel_->frame();
  bookDescriptionLabel_->setFrame(makeRect(description.minX(), description.minY(), narrowed, description.height()));
  description = bookDescriptionLabel_->frame();

  const auto red = pf::gfx::Color::colorWithRed_green_blue_alpha(1, 90 / 255.0, 85 / 255.0, 1);
  buyButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  // Centred in the row's height, and placed from the description's frame, so the narrowing above
  // has to come first.
  buyButton_->setFrame(makeRect(description.maxX() + 20, (kRowHeight - 25) / 2, 60, 25));
  buyButton_->layer()->setCornerRadius(3);
  buyButton_->layer()->setBorderWidth(0.8);
  buyButton_->layer()->setBorderColor(red);
  buyButton_->setBackgroundColor(red);
  buyButton_->setTitle_forState(kBuyTitle, pf::ui::ControlStateNormal);
  buyButton_->setTitleColor_forState(pf::gfx::Color::whiteColor(), pf::ui::ControlStateNormal);
  buyButton_->titleLabel()->setFont(QVFont::systemFontOfSize(12));
  buyButton_->setContentVerticalAlignment(pf::ui::ControlContentVerticalAlignment::Center);
  buyButton_->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVBSBorrowTableViewCell::buyButtonDidTaped),
                                                pf::ui::ControlEventTouchUpInside);
  contentView()->addSubview(buyButton_);

  // Comes after the narrowing; the button stays where it is, since only the description's height
  // can still change.
  expiredTimeLabel_ = makeExpiredTimeLabel();
  return true;
}

void QVBSBorrowTableViewCell::buyButtonDidTaped(pf::ui::Control*) {
  // The cell passes itself, leaving the delegate to find the book behind it. Without a delegate
  // the tap does nothing.
  if (auto d = delegate()) d->didClickedBuyButtonWithCell(*this);
}

bool QVBSAppStoreCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                                     const std::string& identifier) {
  if (!QVBSTableViewCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  // On the author's line, from its right edge to 15 points before the
  // content's: the mark of a purchase not bound to an account yet.
  const pf::Rect author = bookAuthorLabel_->frame();
  // Can be negative on a narrow row, hence the lower bound of 0 in the frame. With the author
  // ending at 181, a content width of 320 leaves 320 - 181 - 15 = 124 points, while 190 would give
  // -6.
  const double width = contentView()->bounds().width() - author.maxX() - 15;
  syncLabel_ = clearLabel(makeRect(author.maxX(), author.minY(), std::max(0.0, width), lineHeight(10)), 10,
                          pf::gfx::Color::colorWithHex(kQVPriceRedHex));
  syncLabel_->setTextAlignment(pf::gfx::TextAlignment::Right);
  contentView()->addSubview(syncLabel_);
  return true;
}

bool QVBSSearchBorrowCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                                         const std::string& identifier) {
  if (!QVBSTableViewCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  // There is no buy button here, so the texts keep the full width the base class gave them.
  expiredTimeLabel_ = makeExpiredTimeLabel();
  return true;
}
