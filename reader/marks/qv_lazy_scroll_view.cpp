/*
 * Lays pages side by side, each as wide as the view, and loads them on demand. Layout passes and
 * offset changes both end in loadVisiblePages, which works out the pages in sight and has loadPage
 * fetch those not yet held in loaded_. The end of a drag, a deceleration or an animated scroll
 * leads to settle, which derives the current page from the offset and tells the control delegate
 * if it changed.
 */
#include "reader/marks/qv_lazy_scroll_view.h"

#include <algorithm>
#include <cmath>

bool QVLazyScrollView::initWithFrame(const pf::Rect& frame) {
  if (!ScrollView::initWithFrame(frame)) return false;
  setPagingEnabled(true);
  setShowsHorizontalScrollIndicator(false);
  setShowsVerticalScrollIndicator(false);
  setDirectionalLockEnabled(true);
  setScrollsToTop(false);
  // The pager is its own delegate, so the reference is weak: a strong one would keep it alive for
  // good.
  setDelegate(pf::Weak<pf::ui::ScrollViewDelegate>(self<QVLazyScrollView>()));
  return true;
}

void QVLazyScrollView::setDataSource(DataSource source) {
  dataSource_ = std::move(source);
  setNeedsLayout();
}

void QVLazyScrollView::setNumberOfPages(uint32_t count) {
  numberOfPages_ = count;
  // A current page that no longer exists falls back to the first, without a call to the control
  // delegate.
  if (currentPage_ >= count) currentPage_ = 0;
  setNeedsLayout();
}

pf::Ref<pf::ui::ViewController> QVLazyScrollView::loadedControllerAtPage(uint32_t page) const {
  auto it = loaded_.find(page);
  return it == loaded_.end() ? nullptr : it->second;
}

void QVLazyScrollView::layoutSubviews() {
  ScrollView::layoutSubviews();
  const pf::Rect b = bounds();
  setContentSize(pf::Size{b.width() * numberOfPages_, b.height()});
  // Keep the current page in view when the width changes.
  if (b.width() != laidOutWidth_) {
    // On page 2, a width going from 320 to 480 moves the offset from 640 to 960. Offsets are left
    // alone while the width is unchanged, or each layout pass would cut a drag short.
    laidOutWidth_ = b.width();
    setContentOffset(pf::Point{currentPage_ * b.width(), 0});
  }
  for (const auto& [page, controller] : loaded_) {
    controller->view()->setFrame(pf::makeRect(page * b.width(), 0, b.width(), b.height()));
  }
  loadVisiblePages();
}

void QVLazyScrollView::contentOffsetDidChange() {
  ScrollView::contentOffsetDidChange();
  loadVisiblePages();
}

void QVLazyScrollView::loadVisiblePages() {
  const double width = pageWidth();
  if (width <= 0 || numberOfPages_ == 0) return;
  const double left = contentOffset().x;
  const double first = std::floor(left / width);
  // With width 320, offset 320 gives first 1 and last 1, so a page at rest does not load its
  // neighbour; offset 330 gives 1 and 2. A bounce to -50 gives -1, which the loop raises to 0.
  const double last = std::ceil((left + width) / width) - 1;
  for (double p = std::max(0.0, first); p <= last && p < numberOfPages_; ++p) {
    loadPage(static_cast<uint32_t>(p));
  }
}

void QVLazyScrollView::loadPage(uint32_t page) {
  if (loaded_.count(page) != 0 || !dataSource_) return;
  auto controller = dataSource_(page);
  // A null answer is not recorded, so the page is asked for again the next time it is in sight.
  if (!controller) return;
  // Recorded before its view is fetched and added, so a layout pass set off by these steps does
  // not ask for the page twice.
  loaded_[page] = controller;
  const pf::Rect b = bounds();
  auto v = controller->view();
  v->setFrame(pf::makeRect(page * b.width(), 0, b.width(), b.height()));
  addSubview(v);
}

void QVLazyScrollView::moveToPage_animated(uint32_t page, bool animated) {
  if (page >= numberOfPages_) return;
  loadPage(page);
  setContentOffset_animated(pf::Point{page * pageWidth(), 0}, animated);
  if (!animated) settle();
}

void QVLazyScrollView::settle() {
  const double width = pageWidth();
  if (width <= 0 || numberOfPages_ == 0) return;
  const double at = std::round(contentOffset().x / width);
  // Rounds to the nearest page: offset 500 at width 320 is 1.56, so page 2. The clamp covers
  // offsets beyond either end.
  const auto page = static_cast<uint32_t>(std::clamp(at, 0.0, numberOfPages_ - 1.0));
  if (page == currentPage_) return;
  currentPage_ = page;
  if (auto d = controlDelegate_.lock()) d->lazyScrollView_currentPageChanged(*this, page);
}

bool QVLazyScrollView::gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) {
  if (&recognizer == panGestureRecognizer().get()) {
    // Vertical drags belong to the lists on the pages.
    const pf::Point t = panGestureRecognizer()->translationInView(nullptr);
    // A drag of (3, 8) is refused, while equal amounts still go to the pager.
    if (std::fabs(t.x) < std::fabs(t.y)) return false;
  }
  return ScrollView::gestureRecognizerShouldBegin(recognizer);
}

void QVLazyScrollView::scrollViewWillBeginDragging(pf::ui::ScrollView&) {
  if (auto d = controlDelegate_.lock()) d->lazyScrollViewWillBeginDragging(*this);
}

void QVLazyScrollView::scrollViewDidEndDragging_willDecelerate(pf::ui::ScrollView&,
                                                               bool decelerate) {
  // While the view still decelerates its offset is not final, so settling waits for
  // scrollViewDidEndDecelerating.
  if (!decelerate) settle();
}

void QVLazyScrollView::scrollViewDidEndDecelerating(pf::ui::ScrollView&) { settle(); }

void QVLazyScrollView::scrollViewDidEndScrollingAnimation(pf::ui::ScrollView&) { settle(); }
