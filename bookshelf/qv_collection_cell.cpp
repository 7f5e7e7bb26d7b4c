/*
 * Shows one book in the shelf grid, from an item the screen hands over. updateViewWithEBook only
 * keeps the item and asks for layout; layoutSubviews then reads the book and sets the frames, kind
 * mark, reading bar and texts, while layoutCover picks the source of the cover. Download values
 * take another path: setHandler starts the observation, downloadProgressChanged sorts a value into
 * pause or progress, and setProgress writes it into the book before showing it. Overlay, type tag
 * and some labels are built when first needed. prepareForReuse releases them and cuts the cell
 * loose from its old book, handler and delegate before the next book arrives.
 */
#include "bookshelf/qv_collection_cell.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cloud/qv_bs_cloud_book_helper.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/net/url.h"
#include "platform/runtime/main_loop.h"
#include "reader/pdf/qv_pdf_cover.h"
#include "ui/uiimageview_web_cache.h"
#include "ui/qv_text_colors.h"

using pf::Ref;
using pf::makeRect;

namespace {

constexpr const char* kShadowKey = "QV_BOOK_SHADOW_168X240";
constexpr const char* kStoreCoverPlaceholderKey = "BOOKCOVER_84X120";
constexpr const char* kDeleteKey = "IPHONE_BOOKSHELF_DELETE_BTN";
constexpr const char* kUnselectedKey = "IPHONE_BOOKSHELF_UNSELECTED_BOOK";
constexpr const char* kSelectedKey = "IPHONE_BOOKSHELF_SELECTED_BOOK";
constexpr const char* kTxtCoverKey = "IPHONE_BOOKSHELF_TXT_BG";
constexpr const char* kTxtTagKey = "IPHONE_BOOKSHELF_TXT";
constexpr const char* kPdfTagKey = "IPHONE_BOOKSHELF_PDF";
constexpr const char* kSampleMarkKey = "IPHONE_BOOKSHELF_PREVIEW";
constexpr const char* kBorrowMarkKey = "IPHONE_BOOKSHELF_BORROW";
constexpr const char* kTakenMarkKey = "IPHONE_BOOKSHELF_OTHER";
constexpr const char* kOverdueMarkKey = "IPHONE_BOOKSHELF_OVERDUE";
constexpr const char* kPauseKey = "IPHONE_BOOKSHELF_DOWNLOAD_PAUSE";

// Below the cover: 206 - 120 points of reading bar, title and borrowing time.
constexpr double kBelowCover = 86;
// Left and right margin of the cover inside the shadow: a 97 point wide cell leaves 97 - 2 * 6.5 =
// 84 for the cover.
constexpr double kCoverInset = 6.5;
constexpr double kMarkSide = 45;
constexpr double kDeleteSide = 22;
constexpr double kCheckSide = 20;
constexpr double kTagWidth = 33, kTagHeight = 13;
// The column under the cover must fit in kBelowCover. At its tallest it takes 12 to the bar, 1 for
// the bar, 10 to the title, 30 for two lines, 4 to the borrowing time and 12 for that, 69 of the
// 86 points.
constexpr double kBarGap = 12;
constexpr double kTitleGap = 10;
constexpr double kOneLineHeight = 17;
constexpr double kTwoLineHeight = 30;
constexpr double kExpiredGap = 4, kExpiredHeight = 12;
constexpr double kPauseWidth = 8, kPauseHeight = 12;
constexpr double kPercentSide = 30;
constexpr double kEditFade = 0.25;
// The overlay covers the cover of the 97 x 206 item.
const pf::Rect kOverlayFrame = makeRect(kCoverInset, 0, 84, 120);

// The kind of book, by QVEBook::type.
enum BookType : int { kSample = 0, kWhole = 1, kBorrowed = 2, kTaken = 3 };
// The download handler's mark of a paused or failed download.
constexpr float kStoppedMark = QVDownloadHandler::kProgressStopped;

Ref<pf::gfx::Color> darkGrey(double alpha) { return pf::gfx::Color::colorWithWhite_alpha(1 / 3.0, alpha); }

Ref<pf::ui::ImageView> imageView(const pf::Rect& frame) {
  auto view = pf::ui::ImageView::imageViewWithImage(nullptr);
  view->setFrame(frame);
  return view;
}

Ref<pf::ui::Label> clearLabel(const pf::Rect& frame, double fontSize) {
  auto label = pf::ui::Label::labelWithFrame(frame);
  label->setBackgroundColor(pf::gfx::Color::clearColor());
  label->setFont(QVFont::systemFontOfSize(fontSize));
  return label;
}

// Takes a view off the screen but leaves the caller's reference set, so the same view can be added
// again later. A null reference is accepted, as the views made on demand may not exist yet.
template <class V>
void drop(const Ref<V>& view) {
  if (view) view->removeFromSuperview();
}

}  // namespace

std::string QVBSPercentText(float fraction) {
  // A tolerance of a thousandth of a per cent keeps a float's shortfall from
  // costing a whole per cent; NaN and values outside 0...1 stay within 0...100.
  double percent = std::floor(static_cast<double>(fraction) * 100 + 1e-3);
  // The test is negated because a comparison with NaN is false, so NaN lands here along with
  // negatives. Both bounds are applied before the cast, since converting a double that does not
  // fit an int is undefined. For example 0.999f gives 99.9, floored to 99%, and 1.5f gives 150,
  // cut to 100%.
  if (!(percent >= 0)) percent = 0;
  percent = std::min(percent, 100.0);
  return std::to_string(static_cast<int>(percent)) + "%";
}

QVCollectionCell::~QVCollectionCell() { clearProgressObservers(); }

bool QVCollectionCell::initWithFrame(const pf::Rect& frame) {
  if (!CollectionViewCell::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::clearColor());
  const Ref<pf::ui::View>& content = contentView();

  shadowImage_ = imageView(makeRect(0, 0, frame.width(), frame.height() - kBelowCover));
  shadowImage_->setImage(QVUtility::getImage(kShadowKey));
  content->addSubview(shadowImage_);

  // Needs shadowImage_ in place, because coverFrame takes its origin from the shadow's frame.
  const pf::Rect cover = coverFrame();
  coverImage_ = imageView(cover);
  content->addSubview(coverImage_);

  iconImage_ = imageView(makeRect(cover.minX() - 2, cover.minY() - 2, kMarkSide, kMarkSide));
  content->addSubview(iconImage_);

  // Added after the cover and the kind mark, so the veil of edit mode dims both. It starts
  // transparent and setEditing fades it in.
  selectedView_ = pf::ui::View::viewWithFrame(cover);
  selectedView_->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(2 / 3.0, 0.5));
  selectedView_->setAlpha(0);
  content->addSubview(selectedView_);

  readPercentView_ = pf::ui::View::viewWithFrame(makeRect(cover.minX(), cover.maxY() + kBarGap, cover.width(), 1));
  readPercentView_->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(200 / 255.0, 1));
  content->addSubview(readPercentView_);
  // Zero width until a layout pass knows the book's reading progress.
  readPercent_ = pf::ui::View::viewWithFrame(makeRect(cover.minX(), cover.maxY() + kBarGap, 0, 1));
  readPercent_->setBackgroundColor(QVColorFromHexString(std::string(kRingColor)));
  content->addSubview(readPercent_);

  // The frame stays empty here because the height depends on the title, which layoutSubviews
  // measures.
  bookNameLabel_ = clearLabel(pf::Rect{}, 13);
  bookNameLabel_->setTextAlignment(pf::gfx::TextAlignment::Left);
  bookNameLabel_->setNumberOfLines(2);
  content->addSubview(bookNameLabel_);

  // On the cell itself, above the content, so they may overhang it.
  deleteButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  deleteButton_->setFrame(makeRect(cover.minX() - kDeleteSide / 2, cover.minY() - kDeleteSide / 2, kDeleteSide,
                                   kDeleteSide));
  deleteButton_->setBackgroundImage_forState(QVUtility::getImage(kDeleteKey), pf::ui::ControlStateNormal);
  deleteButton_->setAlpha(0);
  deleteButton_->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVCollectionCell::deleteItem),
                                                   pf::ui::ControlEventTouchUpInside);
  addSubview(deleteButton_);

  selectedImageView_ = imageView(makeRect(cover.width() - 25, cover.height() - 25, kCheckSide, kCheckSide));
  selectedImageView_->setAlpha(0);
  addSubview(selectedImageView_);
  return true;
}

// Works from the shadow's origin and the cell's present size, so callers that resize the shadow do
// so first. A 97 x 206 cell gives x 6.5, y 0, width 84, height 120, the same rectangle as
// kOverlayFrame.
pf::Rect QVCollectionCell::coverFrame() const {
  const pf::Rect shadow = shadowImage_ ? shadowImage_->frame() : bounds();
  return makeRect(shadow.minX() + kCoverInset, shadow.minY(), bounds().width() - 2 * kCoverInset,
                  bounds().height() - kBelowCover);
}

void QVCollectionCell::placePauseImage() {
  if (!pauseImage_) return;
  const pf::Rect cover = coverFrame();
  // Centred by hand, as the mark lies in the content view and not in the cover: in a 97 x 206 cell
  // its origin is 6.5 + (84 - 8) / 2 = 44.5 across and (120 - 12) / 2 = 54 down.
  pauseImage_->setFrame(makeRect(cover.minX() + (cover.width() - kPauseWidth) / 2,
                                 cover.minY() + (cover.height() - kPauseHeight) / 2, kPauseWidth, kPauseHeight));
}

// A borrowed pointer, not to be kept past a change of item. It is null for a cell without an item,
// as after prepareForReuse, so callers test it.
QVEBook* QVCollectionCell::book() const { return bsBook_ ? bsBook_->eBook().get() : nullptr; }

void QVCollectionCell::updateViewWithEBook(const Ref<QVBSBook>& item) {
  bsBook_ = item;
  setNeedsLayout();
}

// ---- Edit mode

void QVCollectionCell::setEditing(bool editing) {
  // Entering puts up the empty check mark, and setIsSelected changes the picture only while
  // editing_ is true. A cell that should appear marked therefore gets setEditing(true) first and
  // setIsSelected(true) after it. Leaving edit mode also forgets the selection.
  editing_ = editing;
  if (editing) {
    selectedImageView_->setImage(QVUtility::getImage(kUnselectedKey));
  } else {
    isSelected_ = false;
  }
  const double alpha = editing ? 1 : 0;
  pf::ui::View::animateWithDuration_animations(kEditFade, [this, alpha] {
    selectedImageView_->setAlpha(alpha);
    deleteButton_->setAlpha(alpha);
    selectedView_->setAlpha(alpha);
  });
}

void QVCollectionCell::setIsSelected(bool selected) {
  isSelected_ = selected;
  if (editing_) selectedImageView_->setImage(QVUtility::getImage(selected ? kSelectedKey : kUnselectedKey));
}

void QVCollectionCell::deleteItem(pf::ui::Control*) {
  // The delegate is held weakly, so a tap after the screen has gone does nothing.
  if (auto d = delegate_.lock()) d->deleteCollectionCell(*this);
}

Ref<pf::ui::View> QVCollectionCell::hitTest_withEvent(pf::Point point, const pf::ui::Event* event) {
  // The button reaches 11 points past the cover's corner, from -4.5, -11 to 17.5, 11 in a 97 x 206
  // cell. A touch at 0, -5 is on the button yet outside the cell's bounds, so the button is asked
  // before the base class. Outside edit mode the button is only transparent, hence the test of
  // editing_.
  if (editing_ && deleteButton_ && !isHidden() && isUserInteractionEnabled()) {
    const pf::Point inButton = convertPoint_toView(point, deleteButton_.get());
    if (deleteButton_->pointInside_withEvent(inButton, event)) return deleteButton_;
  }
  return CollectionViewCell::hitTest_withEvent(point, event);
}

// ---- Download display

void QVCollectionCell::setDownloadProgress() {
  // Ring and veil are built together, so progressView_ exists whenever downloadView_ does, and the
  // code below uses it without a test. The ring's frame is relative to the veil: 84 / 2 - 21 = 21
  // across and 120 / 2 - 21 = 39 down.
  if (!downloadView_) {
    downloadView_ = pf::ui::View::viewWithFrame(kOverlayFrame);
    downloadView_->setBackgroundColor(darkGrey(0.6));
    progressView_ = QVBSCircleProgressView::viewWithFrame(
        makeRect(kOverlayFrame.width() / 2 - kRingSide / 2, kOverlayFrame.height() / 2 - kRingSide / 2, kRingSide,
                 kRingSide));
    progressView_->setLineColor(QVColorFromHexString(std::string(kRingColor)));
    progressView_->setLineWidth(kRingLineWidth);
    progressView_->setShowsPercentage(false);
    progressView_->setBackgroundColor(pf::gfx::Color::clearColor());
    downloadView_->addSubview(progressView_);
  }
  if (QVEBook* b = book()) progressView_->setProgress(b->downloadProgress());
  // A completed download took the overlay off; a later one puts it back.
  if (downloadView_->superview() != contentView().get()) contentView()->addSubview(downloadView_);
  setNeedsLayout();
  // Comes after the veil is added: the percentage is a sibling of the veil, not its child, and has
  // to be added later to lie on top of it.
  setIsPaused(false);
}

void QVCollectionCell::setIsPaused(bool paused) {
  // Pause mark and percentage share the middle of the cover, so one is taken off before the other
  // is added. Both stay referenced and are used again at the next change. The veil and ring are
  // not touched here.
  isPaused_ = paused;
  const Ref<pf::ui::View>& content = contentView();
  if (paused) {
    if (!pauseImage_) {
      pauseImage_ = imageView(pf::Rect{});
      pauseImage_->setImage(QVUtility::getImage(kPauseKey));
    }
    placePauseImage();
    drop(percentLabel_);
    content->addSubview(pauseImage_);
    return;
  }
  drop(pauseImage_);
  if (!percentLabel_) {
    const double cx = kOverlayFrame.minX() + kOverlayFrame.width() / 2;
    const double cy = kOverlayFrame.minY() + kOverlayFrame.height() / 2;
    // The label is centred on the overlay's middle, 6.5 + 42 = 48.5 across and 60 down, which puts
    // its origin at 33.5, 45.
    percentLabel_ = clearLabel(makeRect(cx - kPercentSide / 2, cy - kPercentSide / 2, kPercentSide, kPercentSide), 13);
    percentLabel_->setTextColor(pf::gfx::Color::whiteColor());
    percentLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
  }
  QVEBook* b = book();
  percentLabel_->setText(QVBSPercentText(b ? b->downloadProgress() : 0));
  content->addSubview(percentLabel_);
}

// Changes the figures but not the paused state: a cell showing the pause mark keeps it until
// setIsPaused(false) or setDownloadProgress is called.
void QVCollectionCell::setProgress(float fraction) {
  float stored = fraction;
  if (QVEBook* b = book()) {
    // The book is written first and read back, so the ring shows the value the book actually
    // holds, while the percentage and the test for the end use the fraction as given.
    b->setDownloadProgress(fraction);
    stored = b->downloadProgress();
  }
  if (progressView_) progressView_->setProgress(stored);
  if (percentLabel_) percentLabel_->setText(QVBSPercentText(fraction));
  // The threshold lies just under 1, so a float that falls slightly short, such as 0.9999995,
  // still ends the display. The views are only taken off, not released, which lets
  // setDownloadProgress put the same overlay back.
  if (fraction > kFinishedProgress) {
    drop(percentLabel_);
    drop(downloadView_);  // the ring leaves with it
    clearProgressObservers();
  }
  if (downloadView_) downloadView_->setNeedsLayout();
}

void QVCollectionCell::setHandler(const Ref<QVDownloadHandler>& handler) {
  // The callback is stored in an observer that the cell itself owns. A strong reference to the
  // cell in it would form a cycle and keep the cell alive, so it holds a weak one and does nothing
  // once the cell is gone.
  pf::Weak<QVCollectionCell> weakCell = self<QVCollectionCell>();
  progressObserver_.observe(handler, pf::Weak<void>(weakCell), [weakCell](float value) {
    if (auto cell = weakCell.lock()) cell->downloadProgressChanged(value);
  });
}

void QVCollectionCell::clearProgressObservers() { progressObserver_.clear(); }

void QVCollectionCell::downloadProgressChanged(float value) {
  // The stop mark travels in the same value as the fraction, so it is tested first. Truncating
  // lets a mark with a fractional part count as well: with a mark of 102, 102.4 also pauses. Other
  // values above 1, and NaN, match neither branch and are ignored.
  if (std::trunc(value) == kStoppedMark) {
    setIsPaused(true);
  } else if (value <= 1) {
    setProgress(value);
  }
}

// ---- Look

void QVCollectionCell::collectionCellHidenReadProgress(bool hide) {
  if (!hide) return;
  // Nothing in this class shows the bar again, and prepareForReuse does not either, so the choice
  // outlives the book.
  readPercentView_->setHidden(true);
  readPercent_->setHidden(true);
}

void QVCollectionCell::hidenShadowImage(bool hide) {
  // A hidden shadow keeps its frame, and coverFrame still reads it, so the cover does not move.
  shadowImage_->setHidden(hide);
  setNeedsLayout();
}

void QVCollectionCell::setBookNameColor(const Ref<pf::gfx::Color>& color) {
  bookNameColor_ = color;
  setNeedsLayout();
}

void QVCollectionCell::setExpiredLabelColor(const Ref<pf::gfx::Color>& color) {
  expiredLabelColor_ = color;
  setNeedsLayout();
}

// ---- Reuse

void QVCollectionCell::prepareForReuse() {
  CollectionViewCell::prepareForReuse();
  // Done before the book is let go, so that a value from the old download cannot be written into
  // the next book.
  clearProgressObservers();
  // A cover still on its way belongs to the previous book. A PDF render
  // cannot be called off, so a view that asked for one is replaced.
  UIImageView_WebCache::cancelCurrentImageLoad(*coverImage_);
  if (!UIImageView_PDFCover::bookNameOf(*coverImage_).empty()) {
    // The new view goes in directly above the old one, which must still be in the content view to
    // mark the place. That keeps the kind mark and the edit veil in front of the cover.
    auto fresh = imageView(coverImage_->frame());
    contentView()->insertSubview_aboveSubview(fresh, coverImage_);
    coverImage_->removeFromSuperview();
    coverImage_ = fresh;
  }
  coverImage_->setImage(nullptr);
  // A selected cell keeps its kind mark through layout; the next book must
  // not inherit it.
  iconImage_->setImage(nullptr);
  editing_ = false;
  isSelected_ = false;
  isPaused_ = false;
  bsBook_ = nullptr;
  delegate_.reset();
  // Taking a view off and clearing the reference are both needed: the parent view holds its
  // children too, so clearing alone would leave the old view on screen. layoutCover and
  // layoutSubviews test these references for null to decide whether to build anew. Colours, hidden
  // shadow and hidden reading bar are not reset here.
  drop(percentLabel_);
  drop(downloadView_);
  drop(pauseImage_);
  drop(typeImage_);
  drop(nameLabel_);
  drop(bookExpiredLabel_);
  percentLabel_ = nullptr;
  downloadView_ = nullptr;
  progressView_ = nullptr;
  pauseImage_ = nullptr;
  typeImage_ = nullptr;
  nameLabel_ = nullptr;
  bookExpiredLabel_ = nullptr;
}

// ---- Layout

void QVCollectionCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  // Set before coverFrame is called, since the cover's origin follows the shadow, and nearly all
  // later frames follow the cover.
  shadowImage_->setFrame(makeRect(0, 0, bounds().width(), bounds().height() - kBelowCover));
  const pf::Rect cover = coverFrame();
  coverImage_->setFrame(cover);
  // A grid may pause a cell before it has its size.
  placePauseImage();
  QVEBook* b = book();
  if (b) layoutCover(*b, cover);

  iconImage_->setFrame(makeRect(cover.minX() - 2, cover.minY() - 2, kMarkSide, kMarkSide));
  // The kind mark is written before the borrowing block further down, which replaces it with the
  // overdue mark when the loan has run out. An unknown type leaves the present mark as it is.
  if (b && !isSelected_) {
    switch (b->type()) {
      case kSample: iconImage_->setImage(QVUtility::getImage(kSampleMarkKey)); break;
      case kWhole: iconImage_->setImage(nullptr); break;
      case kBorrowed: iconImage_->setImage(QVUtility::getImage(kBorrowMarkKey)); break;
      case kTaken: iconImage_->setImage(QVUtility::getImage(kTakenMarkKey)); break;
      default: break;
    }
  }

  deleteButton_->setFrame(
      makeRect(cover.minX() - kDeleteSide / 2, cover.minY() - kDeleteSide / 2, kDeleteSide, kDeleteSide));
  deleteButton_->setBackgroundImage_forState(QVUtility::getImage(kDeleteKey), pf::ui::ControlStateNormal);
  selectedImageView_->setFrame(makeRect(cover.width() - 25, cover.height() - 25, kCheckSide, kCheckSide));
  selectedView_->setFrame(cover);
  const pf::Rect track = makeRect(cover.minX(), cover.maxY() + kBarGap, cover.width(), 1);
  readPercentView_->setFrame(track);
  // A stored progress outside 0...1 (a damaged row) keeps the bar in its track.
  const double read = b && b->readProgress() > 0 ? std::min<double>(b->readProgress(), 1) : 0;
  readPercent_->setFrame(makeRect(track.minX(), track.minY(), track.width() * read, 1));

  const pf::String name = b ? b->name() : pf::String();
  // Measured at the cover's width with no limit on height, so a long title shows its real need.
  // Above 17 points it gets the fixed two-line height of 30; otherwise it keeps its own height and
  // the borrowing time moves up. In a 97 x 206 cell the title starts at 143, so the time starts at
  // 177 under two lines and at 163 under a title 16 high.
  const pf::Size measured = QVUtility::sizeOfString_withFont_constaintSize(
      name, bookNameLabel_->font(), pf::Size{cover.width(), std::numeric_limits<double>::max()});
  bookNameLabel_->setFrame(makeRect(track.minX(), track.maxY() + kTitleGap, cover.width(),
                                    measured.height > kOneLineHeight ? kTwoLineHeight : measured.height));
  bookNameLabel_->setText(name);
  bookNameLabel_->setTextColor(bookNameColor_ ? bookNameColor_ : pf::gfx::Color::blackColor());

  // Built here and not in initWithFrame because prepareForReuse releases it; the next layout makes
  // it again.
  if (!bookExpiredLabel_) {
    bookExpiredLabel_ = clearLabel(pf::Rect{}, 11);
    bookExpiredLabel_->setTextAlignment(pf::gfx::TextAlignment::Left);
    contentView()->addSubview(bookExpiredLabel_);
  }
  bookExpiredLabel_->setTextColor(expiredLabelColor_ ? expiredLabelColor_ : QVSecondaryTextColor());
  if (b && b->type() == kBorrowed) {
    const pf::Rect title = bookNameLabel_->frame();
    bookExpiredLabel_->setFrame(makeRect(title.minX(), title.maxY() + kExpiredGap, cover.width(), kExpiredHeight));
    bookExpiredLabel_->setText(QVBSCloudBookHelper::expiredTimeStringWithBorrowCreateTime_borrowDuration(
        b->borrowCreateTime(), b->borrowDuration()));
    if (QVBSCloudBookHelper::isBorrowExpiredWithCreateDate_borrowDuration(b->borrowCreateTime(),
                                                                         b->borrowDuration())) {
      iconImage_->setImage(QVUtility::getImage(kOverdueMarkKey));
    }
  } else {
    // Emptied explicitly, because updateViewWithEBook can swap a borrowed book for another kind
    // without a reuse in between.
    bookExpiredLabel_->setFrame(pf::Rect{});
    bookExpiredLabel_->setText("");
  }
}

// Picks one of three sources: a preset book's cover is a named image, a book with imported() other
// than 1 loads its cover from a URL, and an imported file gets a text or PDF cover with a type tag
// in the lower left corner.
void QVCollectionCell::layoutCover(const QVEBook& b, const pf::Rect& cover) {
  const bool store = b.importType() != QVEBook::kImportTypePreset && b.imported() != 1;
  // Every layout pass comes here; a cover already on its way is not asked
  // for again.
  if (store) {
    // An address that does not parse skips the early return and goes on to the normal request
    // below, with its placeholder.
    const std::optional<pf::URL> url = pf::URL::parse(b.cover().utf8());
    if (url && UIImageView_WebCache::loadingURLOf(*coverImage_) == url->string()) return;
  }
  // Must come before a new picture is set; a load still running for an earlier address could
  // otherwise finish later and replace it.
  UIImageView_WebCache::cancelCurrentImageLoad(*coverImage_);
  if (b.importType() == QVEBook::kImportTypePreset) {
    coverImage_->setImage(QVUtility::getImage(b.cover().utf8()));
    return;
  }
  if (b.imported() != 1) {
    UIImageView_WebCache::setImageWithURL_placeholderImage(*coverImage_, b.cover().utf8(),
                                                           QVUtility::getImage(kStoreCoverPlaceholderKey));
    return;
  }
  if (!typeImage_) {
    typeImage_ = imageView(makeRect(cover.minX(), cover.maxY() - kTagHeight, kTagWidth, kTagHeight));
    contentView()->addSubview(typeImage_);
  }
  typeImage_->setFrame(makeRect(cover.minX(), cover.maxY() - kTagHeight, kTagWidth, kTagHeight));
  switch (b.importType()) {
    case QVEBook::kImportTypeTxt:
      if (!nameLabel_) {
        nameLabel_ = clearLabel(makeRect(0, 0, cover.width(), cover.height()), 9);
        nameLabel_->setTextColor(pf::gfx::Color::whiteColor());
        nameLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
        nameLabel_->setNumberOfLines(4);
        // A child of the cover, so it moves with it and its frame starts at 0, 0. The text cover
        // is a blank background for all such books, and this label puts the title on it.
        coverImage_->addSubview(nameLabel_);
      }
      nameLabel_->setText(b.name());
      coverImage_->setImage(QVUtility::getImage(kTxtCoverKey));
      typeImage_->setImage(QVUtility::getImage(kTxtTagKey));
      break;
    case QVEBook::kImportTypePdf:
      // Each request renders the page again until the first render is filed.
      if (UIImageView_PDFCover::bookNameOf(*coverImage_) != b.importPath().utf8() || !coverImage_->image()) {
        UIImageView_PDFCover::setImageWithPDFBookName_imageSize_placeHolderImage(
            *coverImage_, b.importPath().utf8(), cover.size, QVUtility::getImage(kTxtCoverKey));
      }
      typeImage_->setImage(QVUtility::getImage(kPdfTagKey));
      break;
    default:
      coverImage_->setImage(nullptr);
      typeImage_->setImage(nullptr);
      break;
  }
}
