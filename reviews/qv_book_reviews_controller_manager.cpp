/*
 * Moves page views between two places, filling the container and one width to its right, while
 * controllerPath_ records the stacking. A push ends any running slide, stores the page, then shows
 * it directly or picks slideIn or slideBackTo by comparing its index with the last path entry.
 * Both slides settle the path and sliding_ before animating, and their completions come back to
 * endSlide. A container must be set first, or a push does nothing.
 */
#include "reviews/qv_book_reviews_controller_manager.h"

#include <algorithm>

#include "platform/core/logger.h"
#include "platform/ui/layer.h"

namespace {
constexpr const char* kLog = "reviews";
}  // namespace

bool QVBookReviewsControllerManager::initWithContainer(const pf::Ref<pf::ui::View>& containerView) {
  if (!containerView) return false;
  containerView_ = containerView;
  containerView_->setClipsToBounds(false);
  shadowColor_ = pf::gfx::Color::colorWithRed_green_blue_alpha(45 / 255.0, 45 / 255.0, 45 / 255.0, 0.3);
  return true;
}

// In the container's own coordinates, so a container at (0, 64) still gives a page at (0, 0).
pf::Rect QVBookReviewsControllerManager::shownFrame() const {
  const pf::Size size = containerView_->frame().size;
  return pf::makeRect(0, 0, size.width, size.height);
}

pf::Rect QVBookReviewsControllerManager::offFrame() const {
  const pf::Size size = containerView_->frame().size;
  return pf::makeRect(size.width, 0, size.width, size.height);
}

void QVBookReviewsControllerManager::castShadow(pf::ui::View& view) const {
  pf::ui::Layer& layer = *view.layer();
  layer.setShadowColor(shadowColor_);
  layer.setShadowOffset(kShadowOffset);
  layer.setShadowOpacity(kShadowOpacity);
}

void QVBookReviewsControllerManager::clearShadow(pf::ui::View& view) {
  view.layer()->setShadowColor(nullptr);
  view.layer()->setShadowOpacity(0);
}

void QVBookReviewsControllerManager::endSlide() {
  // Raised before the animations go, so a completion that their removal may trigger finds its
  // number out of date and cannot re-enter this loop over sliding_.
  ++slideNumber_;
  // The frames already hold where the slide was going; taking its
  // animations away shows them at once.
  for (const auto& view : sliding_) {
    view->layer()->removeAnimationForKey("position");
    view->layer()->removeAnimationForKey("bounds");
    clearShadow(*view);
  }
  sliding_.clear();
}

void QVBookReviewsControllerManager::pushController_withIndex(
    const pf::Ref<pf::ui::ViewController>& controller, uint32_t index) {
  if (!controller) {
    pf::logWarning(kLog, "no page given for index %@", index);
    return;
  }
  if (!containerView_) return;
  // Runs even when the page already in front is pushed again, which finishes its slide at once.
  endSlide();
  controllers_[index] = controller;
  const pf::Ref<pf::ui::View> view = controller->view();

  if (controllerPath_.empty()) {
    view->setFrame(shownFrame());
    containerView_->addSubview(view);
    controllerPath_.push_back(index);
    return;
  }
  const uint32_t front = controllerPath_.back();
  // Only the front counts here: with path 1 3, index 2 goes back although it is not stacked, and
  // index 3 takes neither branch.
  if (index > front) {
    slideIn(view, index);
  } else if (index < front) {
    slideBackTo(view, index);
  }
}

void QVBookReviewsControllerManager::slideIn(const pf::Ref<pf::ui::View>& view, uint32_t index) {
  // Set before the animation block, so the slide starts from the right edge. A view left there by
  // an earlier slide is moved to the top by addSubview.
  view->setFrame(offFrame());
  containerView_->addSubview(view);
  controllerPath_.push_back(index);
  castShadow(*view);
  sliding_ = {view};
  const uint64_t number = slideNumber_;
  const pf::Rect shown = shownFrame();
  pf::Weak<QVBookReviewsControllerManager> weak = weakSelf<QVBookReviewsControllerManager>();
  pf::ui::View::animateWithDuration_animations_completion(
      kSlideSeconds, [&] { view->setFrame(shown); },
      [weak, number](bool) {
        // The weak reference lets the manager go while a slide runs; the completion then does
        // nothing.
        auto me = weak.lock();
        if (!me || me->slideNumber_ != number) return;
        me->endSlide();
      });
}

void QVBookReviewsControllerManager::slideBackTo(const pf::Ref<pf::ui::View>& view, uint32_t index) {
  // Where the page stands in the path, or where it belongs there: under the
  // first page above it, all of which slide away.
  auto at = std::find(controllerPath_.begin(), controllerPath_.end(), index);
  if (at == controllerPath_.end()) {
    // Cannot reach the end, because the caller made sure that index is below the last entry. With
    // path 1 3 and index 2 it stops at 3, and the insertion gives 1 2 3.
    at = std::find_if(controllerPath_.begin(), controllerPath_.end(),
                      [&](uint32_t entry) { return entry > index; });
    view->setFrame(shownFrame());
    containerView_->insertSubview_belowSubview(view, controllers_[*at]->view());
    // Inserting invalidates the old iterator, so the position is taken from the result.
    at = controllerPath_.insert(at, index);
  }
  const size_t keep = static_cast<size_t>(at - controllerPath_.begin()) + 1;
  std::vector<pf::Ref<pf::ui::View>> leaving;
  // Runs from the top page down to position keep: path 1 2 3 with keep 1 collects 3, then 2.
  for (size_t k = controllerPath_.size(); k-- > keep;) {
    const pf::Ref<pf::ui::View> page = controllers_[controllerPath_[k]]->view();
    castShadow(*page);
    leaving.push_back(page);
  }
  // Cut before the slide starts, so a push arriving meanwhile compares with the new front page.
  controllerPath_.resize(keep);
  sliding_ = leaving;
  const uint64_t number = slideNumber_;
  const pf::Rect off = offFrame();
  pf::Weak<QVBookReviewsControllerManager> weak = weakSelf<QVBookReviewsControllerManager>();
  pf::ui::View::animateWithDuration_animations_completion(
      kSlideSeconds,
      [&] {
        for (const auto& page : leaving) page->setFrame(off);
      },
      [weak, number](bool) {
        auto me = weak.lock();
        if (!me || me->slideNumber_ != number) return;
        me->endSlide();
      });
}
