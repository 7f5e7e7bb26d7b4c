#include "bookshelf/qv_bs_group_view.h"

#include <vector>

#include "foundation/qv_utility.h"
#include "platform/core/format.h"
#include "platform/net/image_cache.h"
#include "platform/system/user_defaults.h"
#include "platform/ui/image_view.h"
#include "ui/uiimageview_web_cache.h"

using pf::Ref;

namespace {

constexpr const char* kPlaceholderKey = "BOOKCOVER_70X100";
constexpr double kCoverWidth = 35, kCoverHeight = 50;

// Column by column: 0 top left, 1 bottom left, 2 top right, 3 bottom right.
pf::Rect coverFrame(size_t index) {
  return pf::makeRect(5 + 40.0 * static_cast<double>(index / 2), 7 + 55.0 * static_cast<double>(index % 2),
                      kCoverWidth, kCoverHeight);
}

Ref<pf::ui::ImageView> coverView(size_t index) {
  auto view = pf::ui::ImageView::imageViewWithImage(nullptr);
  view->setFrame(coverFrame(index));
  return view;
}

}  // namespace

bool QVBSGroupView::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::whiteColor());
  layer()->setCornerRadius(3);
  setClipsToBounds(true);
  return true;
}

std::string QVBSGroupView::coverKey(int type, size_t index) {
  return pf::format("%d-%d", type, static_cast<int>(index));
}

void QVBSGroupView::setType(int type) {
  if (type == type_) return;
  type_ = type;
  coversStale_ = true;
  setNeedsLayout();
}

void QVBSGroupView::setBooksArray(std::optional<QVBSBook::Books> books) {
  // A list that failed to load again while the built-in pictures show (as
  // at every start before the replies) changes nothing: the covers stay, so
  // their pictures are not decoded once more.
  if (books && books->empty() && booksArray_ && booksArray_->empty()) return;
  booksArray_ = std::move(books);
  coversStale_ = true;
  setNeedsLayout();
}

void QVBSGroupView::layoutSubviews() {
  View::layoutSubviews();
  if (!coversStale_) return;
  coversStale_ = false;
  for (const auto& view : std::vector<Ref<pf::ui::View>>(subviews())) {
    if (pf::cast<pf::ui::ImageView>(view)) view->removeFromSuperview();
  }
  if (!booksArray_) return;
  auto defaults = pf::UserDefaults::standardUserDefaults();

  if (booksArray_->empty()) {
    auto cache = pf::net::ImageCache::shared();
    for (size_t i = 0; i < kCoversShown; ++i) {
      auto view = coverView(i);
      const std::string url = defaults->stringForKey(coverKey(type_, i)).value_or("");
      Ref<pf::gfx::Image> remembered = url.empty() ? nullptr : cache->imageFromCache(url);
      view->setImage(remembered ? remembered
                                : QVUtility::getImage(pf::format("IPHONE_BOOKSHELF_SHOWVIEW_%d-%d", type_,
                                                                 static_cast<int>(i))));
      addSubview(view);
    }
    return;
  }

  auto placeholder = QVUtility::getImage(kPlaceholderKey);
  bool remembered = false;
  for (size_t i = 0; i < booksArray_->size() && i < kCoversShown; ++i) {
    const Ref<QVEBook>& book = (*booksArray_)[i];
    const std::string url = QVUtility::getCoverWithBaseUrl_imageSize(
        book ? book->cover().utf8() : std::string(), pf::Size{kCoverWidth, kCoverHeight});
    auto view = coverView(i);
    UIImageView_WebCache::setImageWithURL_placeholderImage(*view, url, placeholder);
    addSubview(view);
    // The address comes from a reply: only a web address of a sane length
    // is remembered, so a hostile one never grows the settings file.
    defaults->setObject(pf::Value(pf::net::ImageCache::isWebAddress(url) ? url : std::string()), coverKey(type_, i));
    remembered = true;
  }
  if (remembered) defaults->synchronize();
}
