#include "ui/qv_simple_gif_view.h"

#include <vector>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "platform/core/data.h"
#include "platform/gfx/image_source.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/ui/render.h"
#include "ui/qv_text_colors.h"

namespace {
constexpr double kFramesPerSecond = 30;
constexpr double kMessageFontSize = 16;
constexpr double kNarrowMargin = 8;
constexpr double kPanelBottomMargin = 4;
}  // namespace

QVSimpleGIFView::~QVSimpleGIFView() {
  if (imageView_) imageView_->stopAnimating();
}

bool QVSimpleGIFView::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::clearColor());
  setUserInteractionEnabled(true);
  imageView_ = pf::ui::ImageView::imageViewWithImage(nullptr);
  imageView_->setHidden(true);
  addSubview(imageView_);
  label_ = QVLabel::labelWithFrame(pf::Rect{});
  label_->setBackgroundColor(pf::gfx::Color::clearColor());
  label_->setFont(QVFont::systemFontOfSize(kMessageFontSize));
  label_->setTextColor(QVSecondaryTextColor());
  label_->setILineSpacing(4);
  label_->setNumberOfLines(4);
  label_->setTextAlignment(pf::gfx::TextAlignment::Center);
  addSubview(label_);
  maskView_ = pf::ui::View::viewWithFrame(pf::Rect{});
  maskView_->setBackgroundColor(pf::gfx::Color::clearColor());
  return true;
}

void QVSimpleGIFView::setGIFPath(const std::string& path) {
  if (innerGIFPath_ && *innerGIFPath_ == path) return;
  innerGIFPath_ = path;
  const uint64_t asked = ++framesAsked_;
  std::vector<pf::Ref<pf::gfx::Image>> frames;
  imageSize_ = pf::Size{};
  const auto data = pf::Data::contentsOfFile(path);
  const auto source = data ? pf::gfx::ImageSource::imageSourceWithData(*data) : nullptr;
  const size_t count = source ? source->frameCount() : 0;
  if (count > 0) {
    if (auto first = source->imageAtIndex(0, 1)) {
      // Drawn for a double-density screen: a scale of 1 still halves it.
      double scale = pf::ui::screenScale();
      if (scale == 1) scale = 2;
      imageSize_ = pf::Size{first->size().width / scale, first->size().height / scale};
      frames.push_back(first);
    }
  }
  imageView_->setAnimationDuration(static_cast<double>(count) / kFramesPerSecond);
  animationDuration_ = imageView_->animationDuration();
  imageView_->setFrame(pf::makeRect(0, 0, imageSize_.width, imageSize_.height));
  imageView_->setCenter(pf::Point{frame().width() / 2, frame().height() / 2});
  imageView_->setAnimationImages(frames);
  if (count < 2) return;
  // The first frame shows at once; the others are decoded off this thread
  // (a screen's loading picture is put up while the screen opens, and the
  // whole of it took a third of the main thread's time there). The frames
  // come in together, in the animation's place, unless another picture was
  // asked for meanwhile.
  pf::Weak<QVSimpleGIFView> weak = self<QVSimpleGIFView>();
  pf::DispatchQueue::global()->async([source, count, frames, weak, asked]() mutable {
    for (size_t i = 1; i < count; ++i) {
      if (auto image = source->imageAtIndex(i, 1)) frames.push_back(image);
    }
    pf::DispatchQueue::main()->async([weak, asked, frames = std::move(frames)] {
      const auto view = weak.lock();
      if (view && view->framesAsked_ == asked) view->imageView_->setAnimationImages(frames);
    });
  });
}

void QVSimpleGIFView::setAnimationDuration(double seconds) {
  animationDuration_ = seconds;
  imageView_->setAnimationDuration(seconds);
}

void QVSimpleGIFView::startAnimating() {
  imageView_->setHidden(false);
  setHidden(false);
  setNeedsLayout();
  imageView_->startAnimating();
}

void QVSimpleGIFView::stopAnimating() {
  setHidden(true);
  imageView_->setHidden(true);
  imageView_->stopAnimating();
}

void QVSimpleGIFView::layoutSubviews() {
  if (auto* parent = superview()) {
    const double width = parent->bounds().width();
    setFrame(offsetTop_ != 0 ? pf::makeRect(0, offsetTop_, width, imageSize_.height)
                             : pf::makeRect(0, 0, width, parent->bounds().height()));
  }
  const double w = frame().width();
  const double h = frame().height();
  imageView_->setFrame(pf::makeRect(0, 0, imageSize_.width, imageSize_.height));
  imageView_->setCenter(pf::Point{w / 2, h / 2 - (offsetTop_ == 0 ? 44 : 0)});
  const double pictureBottom = imageView_->frame().maxY();
  if (textOffsetTop_ == 0) {
    // On a screen the message ends 15 points above the picture's bottom.
    label_->setFont(QVFont::systemFontOfSize(kMessageFontSize));
    const pf::Size text = QVTextSizeWithLineSpacing(
        label_->text(), label_->font(), imageSize_.width - textOffsetLeft_ - textOffsetRight_, 80, 4);
    label_->setFrame(pf::makeRect((w - text.width) * 0.5, pictureBottom - text.height - 15, text.width, text.height));
    return;
  }
  // On the small panel the first line keeps its place under the ring and
  // further lines go down, never up over the ring. A message too long for the
  // room left is set narrower in the margins, then smaller.
  struct Fit {
    double fontSize;
    double width;
  };
  const double usual = imageSize_.width - textOffsetLeft_ - textOffsetRight_;
  const double narrow = imageSize_.width - 2 * kNarrowMargin;
  const Fit fits[] = {{kMessageFontSize, usual}, {kMessageFontSize, narrow}, {14, narrow}, {12, narrow}};
  for (const auto& [size, width] : fits) {
    const auto font = QVFont::systemFontOfSize(size);
    const double oneLine = QVTextSizeWithLineSpacing(pf::String("字"), font, width, 80, 4).height;
    const pf::Size text = QVTextSizeWithLineSpacing(label_->text(), font, width, 80, 4);
    const double top = pictureBottom - textOffsetTop_ - oneLine + 8;
    label_->setFont(font);
    label_->setFrame(pf::makeRect((w - text.width) * 0.5, top, text.width, text.height));
    if (top + text.height <= pictureBottom - kPanelBottomMargin) break;
  }
}

void QVSimpleGIFView::willMoveToSuperview(pf::ui::View* newSuperview) {
  if (!newSuperview) maskView_->removeFromSuperview();
  View::willMoveToSuperview(newSuperview);
}

void QVSimpleGIFView::didMoveToSuperview() {
  // Once we are in the superview, so the mask goes right below us whatever
  // place we were given among its subviews.
  View::didMoveToSuperview();
  auto* parent = superview();
  if (!parent) return;
  maskView_->setFrame(parent->bounds());
  parent->insertSubview_belowSubview(maskView_, self<pf::ui::View>());
}
