/*
 * Watches the content offset of the scroll view it sits in and turns a long enough drag into a
 * refresh. Offset changes reach scrolled(), which sets armed_ while the finger drags and, on the
 * first change after it lifts, calls beginRefreshing and then sends the event. The refreshing_
 * flag pairs each inset growth with one return, so repeated begin or end calls change nothing.
 */
#include "platform/ui/refresh_control.h"

#include "platform/ui/scroll_view.h"

namespace pf::ui {

bool RefreshControl::initWithFrame(const Rect& frame) {
  if (!Control::initWithFrame(frame)) return false;
  spinner_ = ActivityIndicatorView::activityIndicatorWithStyle(ActivityIndicatorViewStyle::Gray);
  if (!spinner_) return false;
  addSubview(spinner_);
  return true;
}

RefreshControl::~RefreshControl() { offset_.remove(); }

ScrollView* RefreshControl::scrollView() const { return dynamic_cast<ScrollView*>(superview()); }

void RefreshControl::didMoveToSuperview() {
  offset_.remove();
  armed_ = false;
  auto* scroll = scrollView();
  if (scroll == nullptr) return;
  offset_ = addObserver(scroll->self<ScrollView>(), "contentOffset", 0, self<RefreshControl>(),
                        [](RefreshControl& control, const ObservedChange&) { control.scrolled(); });
  setNeedsLayout();
}

void RefreshControl::layoutSubviews() {
  if (auto* scroll = scrollView()) {
    // Above the content, whatever the inset.
    const Rect want = makeRect(0, -kHeight, scroll->bounds().width(), kHeight);
    if (frame() != want) setFrame(want);
  }
  spinner_->setCenter(Point{bounds().width() / 2, bounds().height() / 2});
}

void RefreshControl::scrolled() {
  auto* scroll = scrollView();
  if (scroll == nullptr || refreshing_) return;
  // Distance pulled beyond the resting place, which the top inset shifts: with an inset of 20,
  // offset -20 gives 0 and offset -80 gives 60, just enough to arm.
  const double pulled = -(scroll->contentOffset().y + scroll->contentInset().top);
  if (scroll->isDragging()) {
    // Set afresh on each change, so dragging back under the trigger disarms.
    armed_ = pulled >= kTriggerDistance;
    return;
  }
  if (!armed_) return;
  // The finger lifted beyond the trigger.
  armed_ = false;
  // The content springing back now comes to rest below the spinner.
  beginRefreshing();
  sendActionsForControlEvents(ControlEventValueChanged);
}

void RefreshControl::beginRefreshing() {
  if (refreshing_) return;
  refreshing_ = true;
  spinner_->startAnimating();
  if (auto* scroll = scrollView()) {
    EdgeInsets inset = scroll->contentInset();
    inset.top += kHeight;
    scroll->setContentInset(inset);
  }
}

void RefreshControl::endRefreshing() {
  if (!refreshing_) return;
  refreshing_ = false;
  spinner_->stopAnimating();
  if (auto* scroll = scrollView()) {
    EdgeInsets inset = scroll->contentInset();
    inset.top -= kHeight;
    scroll->setContentInset(inset);
    const Point rest = scroll->minimumContentOffset();
    // Content scrolled further down stays put: at offset 300 nothing moves, while -60 with a rest
    // of 0 animates back.
    if (scroll->contentOffset().y < rest.y) scroll->setContentOffset_animated(rest, true);
  }
}

}  // namespace pf::ui
