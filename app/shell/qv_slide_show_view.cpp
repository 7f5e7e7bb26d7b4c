/*
 * A horizontally paged scroll view whose subviews change alpha or center with the scroll position.
 * Pages come into being as subviews are added beyond the current content width. The view is its
 * own delegate: each scroll event first applies the animation records, then calls the scroll
 * callback, then reports a page newly reached. The values depend on position alone, so scrolling
 * back runs the animations in reverse.
 */
#include "app/shell/qv_slide_show_view.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

QVSlideShowValue currentValue(const pf::ui::View& view, const std::string& keyPath) {
  if (keyPath == "alpha") return view.alpha();
  return view.center();
}

QVSlideShowValue interpolate(const QVSlideShowValue& from, const QVSlideShowValue& to, double t) {
  if (const auto* a = std::get_if<double>(&from)) {
    const double b = std::holds_alternative<double>(to) ? std::get<double>(to) : *a;
    return *a + (b - *a) * t;
  }
  const pf::Point a = std::get<pf::Point>(from);
  const pf::Point b = std::holds_alternative<pf::Point>(to) ? std::get<pf::Point>(to) : a;
  return pf::Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

void apply(pf::ui::View& view, const std::string& keyPath, const QVSlideShowValue& value) {
  if (keyPath == "alpha") {
    if (const auto* alpha = std::get_if<double>(&value)) view.setAlpha(*alpha);
  } else if (const auto* center = std::get_if<pf::Point>(&value)) {
    view.setCenter(*center);
  }
}

}  // namespace

std::optional<QVSlideShowAnimation>
QVSlideShowAnimation::animationWithSubview_page_keyPath_fromValue_toValue_delay(
    const pf::Ref<pf::ui::View>& view, int64_t page, const std::string& keyPath,
    const std::optional<QVSlideShowValue>& from, const QVSlideShowValue& to, double delay) {
  if (!view || (keyPath != "alpha" && keyPath != "center")) return std::nullopt;
  QVSlideShowAnimation animation;
  animation.view = view;
  animation.page = page;
  animation.keyPath = keyPath;
  // Without a start value the view's present state is captured now, at creation, not when its page
  // is reached.
  animation.fromValue = from ? *from : currentValue(*view, keyPath);
  animation.toValue = to;
  // Staying below 1 keeps the division by 1 - delay in applyAnimations away from zero.
  animation.delay = std::clamp(delay, 0.0, 0.99);
  return animation;
}

bool QVSlideShowView::initWithFrame(const pf::Rect& frame) {
  if (!ScrollView::initWithFrame(frame)) return false;
  setPagingEnabled(true);
  setShowsHorizontalScrollIndicator(false);
  setShowsVerticalScrollIndicator(false);
  setContentSize(pf::Size{0, frame.height()});
  setDelegate(self<QVSlideShowView>());
  return true;
}

int64_t QVSlideShowView::numberOfPages() const {
  const double width = bounds().width();
  if (width <= 0) return 0;
  return static_cast<int64_t>(std::floor(contentSize().width / width + 0.5));
}

double QVSlideShowView::pagePosition() const {
  const double width = bounds().width();
  return width > 0 ? contentOffset().x / width : 0;
}

void QVSlideShowView::addAnimation(const QVSlideShowAnimation& animation) {
  animations_.push_back(animation);
}

void QVSlideShowView::didAddSubview(pf::ui::View* subview) {
  ScrollView::didAddSubview(subview);
  const double width = bounds().width();
  if (subview == nullptr || width <= 0) return;
  const double x = subview->frame().minX();
  if (x < contentSize().width) return;
  // A subview's frame must be set before it is added. With width 320, x 700 gives floor(2.19) + 1
  // = 3 pages, so 960; the width never shrinks here.
  const double pages = std::floor(x / width) + 1;
  setContentSize(pf::Size{pages * width, bounds().height()});
}

void QVSlideShowView::scrollViewDidScroll(pf::ui::ScrollView&) {
  applyAnimations();
  if (didScroll_) didScroll_(*this);
  const double width = bounds().width();
  if (width <= 0) return;
  const double nearest = std::round(contentOffset().x / width);
  // A page counts as reached only within half a point of its edge, so passing positions are not
  // reported.
  if (std::fabs(contentOffset().x - nearest * width) >= 0.5) return;
  const auto page = static_cast<int64_t>(nearest);
  if (page == currentPage_ || page < 0 || page >= numberOfPages()) return;
  // Stored before the callback, so further scroll events on this page do not report it again.
  currentPage_ = page;
  if (didReachPage_) didReachPage_(page);
}

void QVSlideShowView::applyAnimations() {
  // Records of one view and key, by page: the latest page the position has
  // entered decides, so a key animated on several pages runs through each
  // passage in turn.
  std::map<std::pair<const pf::ui::View*, std::string>, std::vector<const QVSlideShowAnimation*>> groups;
  for (const auto& animation : animations_) {
    auto view = animation.view.lock();
    if (!view) continue;
    groups[{view.get(), animation.keyPath}].push_back(&animation);
  }
  const double position = pagePosition();
  for (auto& [key, records] : groups) {
    // Stable, so of two records for the same page the one added last is chosen below.
    std::stable_sort(records.begin(), records.end(),
                     [](const auto* a, const auto* b) { return a->page < b->page; });
    // Before the first record's page t is clamped to 0, which holds the view at its start value.
    const QVSlideShowAnimation* chosen = records.front();
    for (const auto* record : records) {
      if (static_cast<double>(record->page) <= position) chosen = record;
    }
    double t = std::clamp(position - static_cast<double>(chosen->page), 0.0, 1.0);
    // The delay uses up the first part of the passage: at position 1.75 on page 1 with delay 0.5,
    // t goes from 0.75 to 0.5.
    t = std::clamp((t - chosen->delay) / (1 - chosen->delay), 0.0, 1.0);
    auto view = chosen->view.lock();
    apply(*view, key.second, interpolate(chosen->fromValue, chosen->toValue, t));
  }
}
