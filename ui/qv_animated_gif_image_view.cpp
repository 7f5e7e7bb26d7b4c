/*
 * Plays an animated image by adding up display link time and stepping through the frames as their
 * delays run out. Changes of image, superview or window decide whether the link runs; each refresh
 * then fetches the current frame, shows it if it is new, and only afterwards advances the index.
 * Without an animated image, the calls fall back to the plain image view.
 */
#include "ui/qv_animated_gif_image_view.h"

#include "platform/core/logger.h"
#include "platform/ui/layer.h"
#include "platform/ui/window.h"

namespace {
constexpr const char* kLog = "QVAnimatedGIFImageView";
}  // namespace

QVAnimatedGIFImageView::~QVAnimatedGIFImageView() {
  if (displayLink_) displayLink_->invalidate();
}

const pf::Ref<pf::gfx::Image>& QVAnimatedGIFImageView::image() const {
  return animatedImage_ ? currentFrame_ : ImageView::image();
}

// Null leaves a playing animated image alone; only a real picture replaces it. The base class is
// called by name because this override would otherwise call itself.
void QVAnimatedGIFImageView::setImage(const pf::Ref<pf::gfx::Image>& image) {
  if (image) setAnimatedImage(nullptr);
  ImageView::setImage(image);
}

void QVAnimatedGIFImageView::setAnimatedImage(const pf::Ref<QVAnimatedGIFImage>& image) {
  if (image == animatedImage_) return;
  if (image) {
    ImageView::setImage(nullptr);
  } else {
    // This has to run while `animatedImage_` is still set: without one, `stopAnimating` goes to
    // the base class and the link would keep running.
    stopAnimating();
  }
  animatedImage_ = image;
  currentFrame_ = image ? image->posterImage() : nullptr;
  currentFrameIndex_ = 0;
  loopCountdown_ = image ? (image->loopCount() > 0 ? image->loopCount() : kEndlessLoops) : 0;
  accumulator_ = 0;
  updateShouldAnimate();
  if (shouldAnimate_) startAnimating();
  redisplay();
}

void QVAnimatedGIFImageView::startAnimating() {
  if (!animatedImage_) {
    ImageView::startAnimating();
    return;
  }
  if (!displayLink_) {
    linkProxy_ = QVWeakTargetProxy::weakProxyForObject(self());
    displayLink_ = pf::ui::DisplayLink::displayLinkWithTarget_selector(
        linkProxy_, pf::ui::Action(&QVAnimatedGIFImageView::displayDidRefresh));
    displayLink_->addToMainLoop();
  }
  displayLink_->setPaused(false);
}

void QVAnimatedGIFImageView::stopAnimating() {
  if (!animatedImage_) {
    ImageView::stopAnimating();
    return;
  }
  if (displayLink_) displayLink_->setPaused(true);
}

bool QVAnimatedGIFImageView::isAnimating() const {
  if (!animatedImage_) return ImageView::isAnimating();
  return displayLink_ && displayLink_->isValid() && !displayLink_->isPaused();
}

void QVAnimatedGIFImageView::didMoveToSuperview() {
  ImageView::didMoveToSuperview();
  startOrStop();
}

void QVAnimatedGIFImageView::didMoveToWindow() {
  ImageView::didMoveToWindow();
  startOrStop();
}

void QVAnimatedGIFImageView::updateShouldAnimate() {
  shouldAnimate_ = animatedImage_ && window() && superview() != nullptr;
}

void QVAnimatedGIFImageView::startOrStop() {
  updateShouldAnimate();
  if (shouldAnimate_) {
    startAnimating();
  } else {
    stopAnimating();
  }
}

void QVAnimatedGIFImageView::displayLayer(pf::ui::Layer& layer) {
  layer.setContents(image());
}

void QVAnimatedGIFImageView::redisplay() { displayLayer(*layer()); }

void QVAnimatedGIFImageView::displayDidRefresh(pf::ui::DisplayLink* link) {
  if (!shouldAnimate_) {
    pf::logWarning(kLog, "Warn: Trying to animate image when we shouldn't: %@", description());
    return;
  }
  // Keeps the image through the call, should the delegate replace it.
  const pf::Ref<QVAnimatedGIFImage> animated = animatedImage_;
  auto frame = animated->imageLazilyCachedAtIndex(currentFrameIndex_);
  if (!frame) return;  // not decoded yet: time waits for it
  currentFrame_ = frame;
  // The flag is raised when the index moves and honoured at the next refresh that has the frame,
  // so the layer is not set again while one frame stays up.
  if (needsDisplayWhenImageBecomesAvailable_) {
    redisplay();
    needsDisplayWhenImageBecomesAvailable_ = false;
  }
  accumulator_ += link != nullptr ? link->duration() : pf::ui::DisplayLink::kFrameDuration;
  const auto& delays = animated->delayTimes();
  // With 0.25 s gathered and delays of 0.1, two passes leave 0.05 and move two frames on. The loop
  // relies on positive delays; zeros throughout would keep it spinning on an endless image.
  while (accumulator_ >= delays[currentFrameIndex_]) {
    accumulator_ -= delays[currentFrameIndex_];
    ++currentFrameIndex_;
    if (currentFrameIndex_ >= animated->frameCount()) {
      if (loopCountdown_ != kEndlessLoops) --loopCountdown_;
      if (loopCountdown_ == 0) {
        // Stopping comes before the delegate hears of it, so a restart from the delegate isn't
        // undone. Returning here leaves the index at the frame count.
        stopAnimating();
        if (auto delegate = delegate_.lock()) delegate->animatedImageViewFinishedAnimated();
        return;
      }
      currentFrameIndex_ = 0;
    }
    needsDisplayWhenImageBecomesAvailable_ = true;
  }
}
