/*
 * Shows a still picture or a sequence of frames by handing images to the layer. Playback is a
 * chain of one-shot tasks on the main loop: startAnimating shows frame 0 and schedules the next
 * change, and each task shows a frame and schedules its successor until the repeats run out or
 * stopAnimating cuts the chain. nextFrame_ holds the pending task, 0 when there is none.
 */
#include "platform/ui/image_view.h"

#include <cmath>

namespace pf::ui {

bool ImageView::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setUserInteractionEnabled(false);
  return true;
}

bool ImageView::initWithImage(const Ref<gfx::Image>& image) {
  if (!initWithFrame(Rect{{0, 0}, image ? image->size() : Size{}})) return false;
  setImage(image);
  return true;
}

ImageView::~ImageView() {
  if (nextFrame_ != 0) MainLoop::main().cancel(nextFrame_);
}

void ImageView::setImage(const Ref<gfx::Image>& image) {
  willChangeValueForKey("image");
  image_ = image;
  // During playback the layer belongs to the frames; the new picture is kept and appears when
  // stopAnimating puts image_ back.
  if (!animating_) layer()->setContents(image);
  didChangeValueForKey("image");
}

void ImageView::setAnimationImages(const std::vector<Ref<gfx::Image>>& images) {
  const bool wasAnimating = animating_;
  // Stopping first keeps frame_ from indexing a list that has changed. Playback then restarts at
  // frame 0, or stays stopped if no image is left.
  stopAnimating();
  animationImages_.clear();
  for (const auto& image : images) {
    if (image) animationImages_.push_back(image);
  }
  if (wasAnimating) startAnimating();
}

void ImageView::setAnimationDuration(double seconds) {
  // NaN, infinity, zero and negatives all become 0, which selects the default frame time.
  animationDuration_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

void ImageView::setAnimationRepeatCount(int count) { animationRepeatCount_ = count < 0 ? 0 : count; }

double ImageView::frameSeconds() const {
  const double count = static_cast<double>(animationImages_.size());
  return animationDuration_ > 0 ? animationDuration_ / count : 1.0 / 30;
}

void ImageView::startAnimating() {
  if (animating_ || animationImages_.empty()) return;
  animating_ = true;
  cyclesDone_ = 0;
  showFrame(0);
  scheduleNextFrame();
}

void ImageView::stopAnimating() {
  if (!animating_) return;
  animating_ = false;
  if (nextFrame_ != 0) MainLoop::main().cancel(nextFrame_);
  nextFrame_ = 0;
  layer()->setContents(image_);
}

void ImageView::showFrame(size_t index) {
  frame_ = index;
  layer()->setContents(animationImages_[index]);
}

void ImageView::scheduleNextFrame() {
  Weak<ImageView> weak = self<ImageView>();
  // The task holds a weak reference, so a pending frame does not keep the view alive.
  nextFrame_ = MainLoop::main().schedule(frameSeconds(), [weak] {
    auto view = weak.lock();
    if (!view || !view->animating_) return;
    view->nextFrame_ = 0;
    size_t next = view->frame_ + 1;
    if (next >= view->animationImages_.size()) {
      next = 0;
      ++view->cyclesDone_;
      if (view->animationRepeatCount_ > 0 && view->cyclesDone_ >= view->animationRepeatCount_) {
        view->stopAnimating();
        return;
      }
    }
    view->showFrame(next);
    view->scheduleNextFrame();
  });
}

Size ImageView::sizeThatFits(Size size) const {
  return image_ ? image_->size() : bounds().size;
}

}  // namespace pf::ui
