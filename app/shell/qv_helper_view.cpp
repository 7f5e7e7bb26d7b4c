/*
 * Lays pictures over a host view and takes the whole overlay away again on a tap, a timer or a
 * direct call. The initialisers build the picture views and the tap recognizer;
 * showInView_withDismissBlock then attaches the overlay, settles the tap area and starts the
 * timer. The ways out meet in dismiss(bool), where dismissing_ lets the first one through. That
 * flag is never set back, so one overlay serves one showing.
 */
#include "app/shell/qv_helper_view.h"

#include <algorithm>

#include "platform/runtime/perform_request.h"

namespace {
constexpr const char* kAutoDismissName = "QVHelperView.autoDismiss";

bool rectIsEmpty(const pf::Rect& r) { return r.width() <= 0 || r.height() <= 0; }
// Half-open on both axes: a rectangle at x 100 with width 120 takes x 100 but not x 220.
bool rectContains(const pf::Rect& r, pf::Point p) {
  return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}
}  // namespace

bool QVHelperView::initWithImages_frames(const std::vector<pf::Ref<pf::gfx::Image>>& images,
                                         const std::vector<pf::Rect>& frames) {
  return initWithImages_frames_backgroundColor(images, frames, pf::gfx::Color::clearColor());
}

bool QVHelperView::initWithImages_frames_backgroundColor(
    const std::vector<pf::Ref<pf::gfx::Image>>& images, const std::vector<pf::Rect>& frames,
    const pf::Ref<pf::gfx::Color>& color) {
  // Through the virtual initialiser, so that an overlay built on this one
  // makes its own views first.
  if (!initWithFrame(pf::Rect{})) return false;
  images_ = images;
  frames_ = frames;
  tap_ = pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(self(),
                                                              pf::ui::Action(&QVHelperView::handleTap));
  addGestureRecognizer(tap_);
  // Three pictures with one rectangle give one view, while images_ and frames_ still keep the full
  // lists.
  const size_t shown = std::min(images.size(), frames.size());
  for (size_t i = 0; i < shown; ++i) {
    auto imageView = pf::make<pf::ui::ImageView>(&pf::ui::ImageView::initWithFrame, frames[i]);
    imageView->setImage(images[i]);
    imageView->setContentMode(pf::ui::ContentMode::Center);
    imageView->setBackgroundColor(pf::gfx::Color::clearColor());
    addSubview(imageView);
    imageViews_.push_back(imageView);
  }
  setBackgroundColor(color);
  return true;
}

QVHelperView::~QVHelperView() = default;

void QVHelperView::showInView_withDismissBlock(const pf::Ref<pf::ui::View>& view, DismissBlock block) {
  if (!view) return;
  dismissBlock_ = std::move(block);
  setFrame(view->bounds());
  setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth | pf::ui::ViewAutoresizingFlexibleHeight);
  view->addSubview(self<pf::ui::View>());
  // Must follow setFrame, so that bounds() already has the host's size. A rectangle set before
  // showing is kept.
  if (rectIsEmpty(dismissRect_)) dismissRect_ = bounds();
  if (autoDismiss_) {
    pf::Weak<QVHelperView> weak = self<QVHelperView>();
    pf::performAfterDelay(self(), kAutoDismissName, autoDismissDelay_, [weak] {
      if (auto overlay = weak.lock()) overlay->dismiss();
    });
  }
}

void QVHelperView::dismiss(bool animated) {
  // Uses the same name as the request made on showing, so a tap also withdraws the pending timer.
  pf::cancelPreviousPerformRequests(this, kAutoDismissName);
  if (dismissing_) return;
  dismissing_ = true;
  // Removal may drop the last other reference, and the block is read after it, so the closures own
  // the overlay until the fade ends.
  auto keep = self<QVHelperView>();
  animateWithDuration_animations_completion(
      animated ? kFadeDuration : kQuickFadeDuration, [keep] { keep->setAlpha(0); },
      [keep](bool) {
        keep->removeFromSuperview();
        if (keep->dismissBlock_) keep->dismissBlock_();
      });
}

bool QVHelperView::gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) {
  if (&recognizer != tap_.get()) return View::gestureRecognizerShouldBegin(recognizer);
  return dismissWhenTouchesEnded_ && rectContains(dismissRect_, recognizer.locationInView(this));
}

void QVHelperView::handleTap(pf::ui::TapGestureRecognizer*) { dismiss(); }
