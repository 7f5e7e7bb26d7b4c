/*
 * Draws a row of the nearby list with the reader's avatar, distance and first few books, and
 * supplies the distance wording and title label that the shelf screen uses too. The cell passes
 * its info on to a content view, which builds its fixed parts once and a container of book items
 * on update. Updating adds items without removing earlier ones, so prepareReuse has to run between
 * two updates; the cell does this in prepareForReuse. A tap on a cover does not go through the
 * cell but is posted as a notification carrying the item.
 */
#include "bookshelf/nearby/qv_share_book_cell.h"

#include <cmath>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/format.h"
#include "platform/runtime/notification_center.h"
#include "ui/uiimageview_web_cache.h"
#include "ui/qv_text_colors.h"

namespace {

constexpr double kAvatarSide = 40;
// Beyond this many kilometres the distance reads "5 公里以上".
constexpr int kNearKilometres = 6;

pf::Ref<pf::ui::ImageView> imageViewWithFrame(const pf::Rect& frame, const pf::Ref<pf::gfx::Image>& image) {
  auto view = pf::ui::ImageView::imageViewWithImage(image);
  view->setFrame(frame);
  return view;
}

// Reads a field as text. A missing value, an array or a dictionary gives an empty string; other
// kinds go through stringValue, so a field need not be a string to be shown.
pf::String textField(const pf::Dictionary& fields, std::string_view key) {
  const pf::Value value = fields.get(key);
  if (value.isNil() || value.array() || value.dictionary()) return pf::String();
  return value.stringValue();
}

}  // namespace

// Rounds up to whole kilometres: 0.3 reads as within 1, 2.1 as within 3 and exactly 5 as within 5.
// Anything above 5, such as 5.01, rounds up to 6 or more and reads as over 5.
std::string QVNearbyDistanceText(double kilometres) {
  // NaN and anything not above 0 count as the nearest.
  if (!(kilometres > 0)) return pf::format("%d 公里以内", 1);
  if (kilometres > kNearKilometres - 1) {
    // Compared as a double, because converting an infinite or very large value to int is
    // undefined. What gets past this block is above 0 and at most 5, so the cast below is in
    // range.
    const double up = std::ceil(kilometres);
    if (up >= kNearKilometres) return pf::format("%d 公里以上", kNearKilometres - 1);
  }
  const int n = std::max(1, static_cast<int>(std::ceil(kilometres)));
  return pf::format("%d 公里以内", n);
}

pf::Ref<pf::ui::Label> QVNearbyTitleLabel(const pf::String& text) {
  auto title = pf::ui::Label::labelWithFrame(pf::makeRect(0, 0, 200, 44));
  title->setTextAlignment(pf::gfx::TextAlignment::Center);
  title->setTextColor(pf::gfx::Color::whiteColor());
  title->setBackgroundColor(pf::gfx::Color::clearColor());
  title->setFont(QVFont::systemFontOfSize(17));
  title->setText(text);
  return title;
}

// -- QVShareBookCellItem

bool QVShareBookCellItem::initWithFrame_withData(const pf::Rect& frame, const pf::Dictionary& bookInfo) {
  if (!View::initWithFrame(frame)) return false;
  bookInfo_ = bookInfo;
  setBackgroundColor(pf::gfx::Color::clearColor());
  shadowImage_ = imageViewWithFrame(pf::makeRect(0, 0, 65, 89), QVUtility::imageNamed(kShadowImageKey));
  addSubview(shadowImage_);

  const auto placeholder = QVUtility::imageNamed(kCoverPlaceholderKey);
  // The cover sits centred on its shadow: 4.5 + 56 + 4.5 is the shadow's width of 65, and 4.5 + 80
  // + 4.5 its height of 89.
  imageView_ = imageViewWithFrame(pf::makeRect(4.5, 4.5, 56, 80), placeholder);
  // The recognizer below is attached to the cover, so the cover has to accept touches. The title
  // lies outside it and does not react to taps.
  imageView_->setUserInteractionEnabled(true);
  UIImageView_WebCache::setImageWithURL_placeholderImage(*imageView_, textField(bookInfo_, "coverPic").utf8(),
                                                         placeholder);
  tapGesture_ = pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(self<QVShareBookCellItem>(),
                                                                      pf::ui::Action(&QVShareBookCellItem::handlerTap));
  tapGesture_->setNumberOfTapsRequired(1);
  tapGesture_->setNumberOfTouchesRequired(1);
  imageView_->addGestureRecognizer(tapGesture_);
  addSubview(imageView_);

  const pf::Rect cover = imageView_->frame();
  // Starts 5 points below the cover, at 89.5, and as wide as the cover; its 28 points hold two
  // lines, and a longer title ends in an ellipsis.
  text_ = pf::ui::Label::labelWithFrame(pf::makeRect(cover.minX(), cover.maxY() + 5, cover.width(), 28));
  text_->setNumberOfLines(2);
  text_->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  text_->setTextAlignment(pf::gfx::TextAlignment::Left);
  text_->setTextColor(pf::gfx::Color::blackColor());
  text_->setFont(QVFont::systemFontOfSize(12));
  text_->setBackgroundColor(pf::gfx::Color::clearColor());
  text_->setText(textField(bookInfo_, "title"));
  addSubview(text_);
  return true;
}

// Dims the item, and on completion restores it and posts the notification, so observers react only
// after the dimming. The finished flag is ignored, so an interrupted animation is handled alike.
// If the item is gone by then, for instance because its row was reused, nothing is posted.
void QVShareBookCellItem::handlerTap(pf::ui::TapGestureRecognizer*) {
  pf::Weak<QVShareBookCellItem> weak = weakSelf<QVShareBookCellItem>();
  pf::ui::View::animateWithDuration_animations_completion(
      kTapDuration,
      [weak] {
        if (auto me = weak.lock()) me->setAlpha(kTapAlpha);
      },
      [weak](bool) {
        auto me = weak.lock();
        if (!me) return;
        me->setAlpha(1);
        pf::NotificationCenter::defaultCenter()->postNotificationName(kQVShareBookTapItemNotification, me);
      });
}

// -- QVShareBookContentView

bool QVShareBookContentView::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::whiteColor());

  // Left without an image here; each update sets the placeholder first and then asks for the
  // reader's avatar.
  thumbnailImage_ = imageViewWithFrame(pf::makeRect(20, 15, kAvatarSide, kAvatarSide), nullptr);
  thumbnailImage_->layer()->setCornerRadius(kAvatarSide / 2);
  thumbnailImage_->layer()->setMasksToBounds(true);
  thumbnailImage_->layer()->setBorderWidth(2);
  thumbnailImage_->layer()->setBorderColor(pf::gfx::Color::whiteColor());
  addSubview(thumbnailImage_);

  distanceImage_ = imageViewWithFrame(pf::makeRect(66, 26, 12, 16), QVUtility::imageNamed(kDistanceImageKey));
  addSubview(distanceImage_);
  distanceLabel_ = pf::ui::Label::labelWithFrame(pf::makeRect(83, 24, 120, 20));
  distanceLabel_->setTextColor(QVSecondaryTextColor());
  distanceLabel_->setTextAlignment(pf::gfx::TextAlignment::Left);
  distanceLabel_->setFont(QVFont::systemFontOfSize(12));
  addSubview(distanceLabel_);

  // The arrow 24 points in from the right edge, the hint ending where it begins.
  const double arrowX = frame.width() - 24 - 12;
  // The arrow is 12 high beside a 20-high label, so 4 points down centres it. At a width of 320
  // the arrow starts at 284 and the hint covers 204 to 284, just clear of the distance label,
  // which ends at 203.
  const double hintTop = distanceLabel_->frame().minY();
  otherImage_ = imageViewWithFrame(pf::makeRect(arrowX, hintTop + 4, 12, 12), QVUtility::imageNamed(kArrowImageKey));
  addSubview(otherImage_);
  otherLabel_ = pf::ui::Label::labelWithFrame(pf::makeRect(arrowX - 80, hintTop, 80, 20));
  otherLabel_->setTextAlignment(pf::gfx::TextAlignment::Right);
  otherLabel_->setTextColor(QVColorFromHexString(std::string(kShelfHintColor)));
  otherLabel_->setFont(QVFont::systemFontOfSize(12));
  otherLabel_->setText(kShelfHint);
  addSubview(otherLabel_);
  return true;
}

// Accepts a null info: the row then shows the placeholder, the nearest distance and no books.
void QVShareBookContentView::updateContentWithNearbyInfo(const pf::Ref<QVNearbyInfo>& info) {
  info_ = info;
  if (!imageBackground_) {
    // The view's own frame can serve as the container's because the cell places this view at (0,
    // 0); with another origin the items would be shifted twice.
    imageBackground_ = pf::ui::View::viewWithFrame(frame());
    imageBackground_->setBackgroundColor(pf::gfx::Color::clearColor());
  }
  addSubview(imageBackground_);
  const auto placeholder = QVUtility::imageNamed(kAvatarPlaceholderKey);
  // Set at once, so a reused row does not show the previous reader's avatar while the new one
  // loads.
  thumbnailImage_->setImage(placeholder);
  UIImageView_WebCache::setImageWithURL_placeholderImage(*thumbnailImage_, info ? info->userThumb().utf8() : "",
                                                         placeholder);
  distanceLabel_->setText(pf::String(QVNearbyDistanceText(info ? info->distance() : 0)));
  if (info) {
    const pf::Array& books = info->userBooks();
    // Only what the row has room for: a reader's shelf may be long.
    for (size_t i = 0; i < books.count() && i < kItemsShown; ++i) {
      const pf::Value entry = books[i];
      const pf::Dictionary* book = entry.dictionary();
      // The position follows from the index alone, and an entry that is no dictionary still gets
      // an item without data, so the later books keep their places.
      auto item = QVShareBookCellItem::itemWithFrame(
          pf::makeRect(kItemsLeft + kItemsStep * double(i), kItemsTop, QVShareBookCellItem::kWidth,
                       QVShareBookCellItem::kHeight),
          book ? *book : pf::Dictionary());
      // Keeps two covers from being pressed at the same time, which would post two notifications.
      item->setExclusiveTouch(true);
      imageBackground_->addSubview(item);
    }
  }
  // The container was added last and spans the whole view, so the avatar has to be raised above it
  // again.
  bringSubviewToFront(thumbnailImage_);
}

// Drops the container with its items, and the next update makes a new one. Calling it again, or
// before the first update, does nothing.
void QVShareBookContentView::prepareReuse() {
  if (!imageBackground_) return;
  const auto items = imageBackground_->subviews();  // removing changes the list
  for (const auto& item : items) item->removeFromSuperview();
  imageBackground_->removeFromSuperview();
  imageBackground_ = nullptr;
}

// Collects the items from the container's subviews, which are in the order of the reader's books.
// The result is empty before the first update and after prepareReuse.
std::vector<pf::Ref<QVShareBookCellItem>> QVShareBookContentView::items() const {
  std::vector<pf::Ref<QVShareBookCellItem>> out;
  if (!imageBackground_) return out;
  for (const auto& view : imageBackground_->subviews()) {
    if (auto item = pf::cast<QVShareBookCellItem>(view)) out.push_back(item);
  }
  return out;
}

// -- QVShareBookCell

bool QVShareBookCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) {
  if (!TableViewCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  setBackgroundColor(pf::gfx::Color::whiteColor());
  // Created at a fixed size, so the arrow and hint are placed by kWidth and not by the cell's
  // actual width.
  cellContent_ = QVShareBookContentView::viewWithFrame(
      pf::makeRect(0, 0, QVShareBookContentView::kWidth, QVShareBookContentView::kHeight));
  contentView()->addSubview(cellContent_);
  return true;
}

void QVShareBookCell::updateCellContentViewWithNearbyInfo(const pf::Ref<QVNearbyInfo>& info) {
  cellContent_->updateContentWithNearbyInfo(info);
}

void QVShareBookCell::prepareForReuse() {
  TableViewCell::prepareForReuse();
  // Clears only the books; the avatar and distance stay until the next update overwrites them.
  cellContent_->prepareReuse();
}
