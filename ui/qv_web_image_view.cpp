/*
 * Shows a picture from a web address and crops it to an expected shape. Setting an address either
 * shows a picture at once or starts a download, whose answer counts only while loadingURL_ still
 * holds its key. A change of the inner view's image reaches imageDidChange through the observer
 * and asks for layout; layoutSubviews then crops and fits the inner view to the bounds.
 */
#include "ui/qv_web_image_view.h"

#include <cmath>
#include <optional>

#include "foundation/qv_functions.h"
#include "platform/core/logger.h"
#include "platform/net/image_cache.h"
#include "platform/net/url.h"

namespace {

constexpr const char* kLog = "QVWebImageView";

// Whole points, upwards; a side that is whole but for rounding noise stays.
double wholePointsUp(double value) { return std::ceil(value - 1e-9); }

}  // namespace

QVWebImageView::~QVWebImageView() { imageObservation_.remove(); }

bool QVWebImageView::initWithFrame(const pf::Rect& frame) {
  if (!Control::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::clearColor());
  setClipsToBounds(true);
  imageView_ = pf::ui::ImageView::imageViewWithImage(nullptr);
  imageView_->setFrame(pf::makeRect(0, 0, frame.width(), frame.height()));
  addSubview(imageView_);
  imageObservation_ = pf::addObserver(imageView_, "image", 0, self<QVWebImageView>(),
                                      [](QVWebImageView& view, const pf::ObservedChange&) {
                                        view.imageDidChange();
                                      });
  return true;
}

void QVWebImageView::imageDidChange() {
  if (!isClipping_) setNeedsLayout();
}

void QVWebImageView::setImageURLString_withDefaultImage(const std::string& text,
                                                        const pf::Ref<pf::gfx::Image>& defaultImage) {
  // Cleared before anything else, so an earlier download is shut out even when this call returns
  // early.
  loadingURL_.clear();
  const std::optional<pf::URL> url = pf::URL::parse(text);
  if (!url) {
    imageView_->setImage(defaultImage);
    return;
  }
  const std::string key = url->string();
  auto cache = pf::net::ImageCache::shared();
  if (auto cached = cache->imageFromCache(key)) {
    imageView_->setImage(cached);
    return;
  }
  imageView_->setImage(defaultImage);
  loadingURL_ = key;
  pf::Weak<QVWebImageView> weak = self<QVWebImageView>();
  cache->imageForURL(key, [weak, key](pf::Ref<pf::gfx::Image> image) {
    auto view = weak.lock();
    if (!view || view->loadingURL_ != key) return;
    view->loadingURL_.clear();
    // A failed download leaves the default picture in place.
    if (image) view->imageView_->setImage(image);
  });
}

void QVWebImageView::layoutSubviews() {
  Control::layoutSubviews();
  const double ratio = widthRadioHeight_;
  const auto picture = imageView_->image();
  if (ratio > 0 && picture) {
    const double iw = picture->size().width;
    const double ih = picture->size().height;
    // A picture without area has no shape to correct.
    if (iw > 0 && ih > 0 && std::fabs(iw / ih - ratio) > kRatioTolerance) {
      pf::logInfo(kLog, "比例不正确");
      // Full width is tried first, then full height if that needs more rows than there are. At
      // 0.7, 300 x 600 becomes 300 x 428.57, rounded up to 429, from y 85.5; 300 x 300 becomes 210
      // x 300 from x 45.
      double cw = iw;
      double ch = iw / ratio;
      if (ch > ih) {
        cw = ih * ratio;
        ch = ih;
      }
      cw = wholePointsUp(cw);
      ch = wholePointsUp(ch);
      const pf::Rect crop = pf::makeRect((iw - cw) / 2, (ih - ch) / 2, cw, ch);
      if (auto cropped = QVCropImage(picture, crop)) {
        // The flag keeps imageDidChange from asking for another layout because of the crop itself.
        isClipping_ = true;
        imageView_->setImage(cropped);
        isClipping_ = false;
      }
    }
  }
  imageView_->setFrame(pf::makeRect(0, 0, bounds().width(), bounds().height()));
}
