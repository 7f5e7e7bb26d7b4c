/*
 * Shows pages side by side in a paging scroll view and recentres the strip on the current page
 * after each turn. At rest the strip holds that page and its neighbours, one strip width apart;
 * resetContentPageView restores this state, asking the data source for what is missing. Turns come
 * from drags, through the scroll view's delegate calls, or from turnPage, and the flags behind
 * isScrolling refuse a programmed turn until the last has ended. Animation type 1 slides pages
 * over each other, so held views replace geometry; type 2 turns pages only when the finger lifts.
 */
#include "reader/pages/qv_content_scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/color.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/application.h"
#include "platform/ui/animation.h"
#include "reader/pages/qv_selection_status.h"

namespace {

using pf::Point;
using pf::Rect;
using pf::Ref;
using pf::ui::View;

// Frames are computed from the same offsets, so neighbours lie W apart up to
// rounding only.
constexpr double kSamePlace = 0.01;

// Page order and neighbour tests compare these centres.
double centreX(const View& view) { return view.frame().minX() + view.frame().width() / 2; }

Rect movedBy(Rect r, double dx) {
  r.origin.x += dx;
  return r;
}

void setX(View& view, double x) {
  Rect r = view.frame();
  r.origin.x = x;
  view.setFrame(r);
}

double overlapArea(const Rect& a, const Rect& b) {
  const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
  const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
  // Both sides are checked because two negative differences, from rectangles apart in both
  // directions, would multiply to a positive area.
  return w > 0 && h > 0 ? w * h : 0;
}

// Watches the strip's fingers for the container; never recognizes and never
// keeps another recognizer from recognizing.
class LiftWatcher : public pf::ui::GestureRecognizer {
 public:
  std::string className() const override { return "QVContentLiftWatcher"; }
  // Weak because the container holds the scroll view, which holds this recognizer; a strong
  // reference would close a cycle.
  pf::Weak<QVContentScrollView> owner;
  bool canPreventGestureRecognizer(const GestureRecognizer&) const override { return false; }
  bool canBePreventedByGestureRecognizer(const GestureRecognizer&) const override { return false; }
  void touchesBegan_withEvent(const std::vector<pf::ui::Touch>& touches,
                              const pf::ui::Event&) override {
    // The recognizer counts all fingers down, the list just the new ones: a second finger gives 2
    // against 1. Two fingers landing together count as one touch.
    if (numberOfTouches() != touches.size()) return;  // not the first finger
    if (auto o = owner.lock()) o->touchesWentDown();
  }
  void touchesEnded_withEvent(const std::vector<pf::ui::Touch>& touches,
                              const pf::ui::Event&) override {
    lifted(touches);
  }
  void touchesCancelled_withEvent(const std::vector<pf::ui::Touch>& touches,
                                  const pf::ui::Event&) override {
    lifted(touches);
  }

 private:
  void lifted(const std::vector<pf::ui::Touch>& touches) {
    // With two fingers down and one lifting, 2 > 1, so the touch goes on.
    if (numberOfTouches() > touches.size()) return;  // fingers remain
    if (auto o = owner.lock()) o->touchesLifted();
    setState(State::Failed);
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// QVScrollView

void QVScrollView::setDelegate(const pf::Weak<QVScrollViewDelegate>& delegate) {
  // The typed copy is kept for the two calls the base delegate does not offer: the question
  // whether a gesture may begin and the pan's end with its velocity.
  qvDelegate_ = delegate;
  pf::ui::ScrollView::setDelegate(delegate);
}

void QVScrollView::handlePan(pf::ui::PanGestureRecognizer* pan) {
  if (!hackDefaultGestureHandler_) {
    pf::ui::ScrollView::handlePan(pan);
    return;
  }
  // From here on the base class never sees the pan, so the content does not follow the finger; the
  // delegate hears only of the start and the end.
  if (pan == nullptr) return;
  auto d = qvDelegate_.lock();
  if (!d) return;
  switch (pan->state()) {
    case pf::ui::GestureRecognizerState::Began:
      d->scrollViewWillBeginDragging(*this);
      break;
    case pf::ui::GestureRecognizerState::Ended:
      // This call must come first: it clears the container's dragging and animating flags, without
      // which the turn asked for by the next call would be refused.
      d->scrollViewDidEndDragging_willDecelerate(*this, false);
      d->scrollView_panGestureEndWithVelocity_translation(*this, pan->velocityInView(this),
                                                          pan->translationInView(this));
      break;
    // A cancelled pan is not passed on here; the container's own handlePan, a second target of the
    // recognizer, clears its dragging flag.
    default:
      break;
  }
}

bool QVScrollView::gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) {
  // While a selection is shown the strip does not page; the selection's own
  // gestures, attached here too, decide for themselves.
  if (QVSelectionStatus::status() != 0 && &recognizer == panGestureRecognizer().get()) return false;
  // A pan made with exactly the ignored number of fingers is refused; the container sets that
  // number to 2.
  if (&recognizer == panGestureRecognizer().get() &&
      recognizer.numberOfTouches() == touchesToIgnore_) {
    return false;
  }
  // The delegate can only veto; if it agrees, or there is none, the base class still decides.
  if (auto d = qvDelegate_.lock(); d && !d->scrollView_shouldBeginGestureRecognizer(*this, recognizer)) {
    return false;
  }
  return pf::ui::ScrollView::gestureRecognizerShouldBegin(recognizer);
}

// ---------------------------------------------------------------------------
// Construction and geometry

bool QVContentScrollView::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  // The scroll view is wider than the container by the gap, so one paging step covers a page and
  // its gap. With 320-point pages and a gap of 10, pages start every 330 points and the gap stays
  // out of sight at rest.
  scrollView_ = pf::make<QVScrollView>(
      &pf::ui::ScrollView::initWithFrame,
      pf::makeRect(0, 0, frame.width() + pageGap_, frame.height()));
  if (!scrollView_) return false;
  scrollView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                   pf::ui::ViewAutoresizingFlexibleHeight);
  scrollView_->setBounces(false);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setBackgroundColor(pf::gfx::Color::clearColor());
  scrollView_->setPagingEnabled(true);
  scrollView_->setDirectionalLockEnabled(true);
  scrollView_->setDecelerationRate(pf::ui::ScrollViewDecelerationRateFast);
  scrollView_->setDelegate(self<QVContentScrollView>());
  scrollView_->setNumberOfTouchesToIgnoreForPanGesture(2);
  const auto& pan = scrollView_->panGestureRecognizer();
  // Added beside the scroll view's own handling, to learn of pans that end in any way.
  pan->addTarget_action(self(), pf::ui::Action(&QVContentScrollView::handlePan));
  pan->setMinimumNumberOfTouches(1);
  pan->setMaximumNumberOfTouches(1);
  // The action is empty: the watcher reports through its owner pointer instead.
  auto watcher = pf::make<LiftWatcher>(&pf::ui::GestureRecognizer::initWithTarget_action, self(),
                                       pf::ui::Action());
  if (!watcher) return false;
  watcher->owner = self<QVContentScrollView>();
  // The pages under the finger must go on receiving their touches.
  watcher->setCancelsTouchesInView(false);
  scrollView_->addGestureRecognizer(watcher);
  addSubview(scrollView_);
  const double w = stripWidth();
  // The content size comes first, because centreOffset is worked out from it.
  scrollView_->setContentSize(pf::Size{kStripPages * w, scrollView_->bounds().height()});
  scrollView_->setContentOffset(centreOffset());
  pf::NotificationCenter::defaultCenter()->addObserver(
      self<QVContentScrollView>(), &QVContentScrollView::willEnterForeground,
      pf::Application::kWillEnterForegroundNotification);
  return true;
}

QVContentScrollView::~QVContentScrollView() {
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

double QVContentScrollView::stripWidth() const { return scrollView_->bounds().width(); }

double QVContentScrollView::pageWidth() const { return stripWidth() - pageGap_; }

Point QVContentScrollView::centreOffset() const {
  const double w = stripWidth();
  // If the content were three places of 330 points, the centre would be (990 - 330) / 2 = 330.
  return Point{(scrollView_->contentSize().width - w) / 2, 0};
}

void QVContentScrollView::setPageGap(double gap) {
  pageGap_ = gap;
  // The layout is forced at once, so the strip has its new width when this returns.
  setNeedsLayout();
  layoutIfNeeded();
}

void QVContentScrollView::setAnimationType(unsigned type) {
  if (type == animationType_) return;
  animationType_ = type;
  // Type 2 takes the pan away from the scroll view; the other types give it back.
  scrollView_->setHackDefaultGestureHandler(type == 2);
}

void QVContentScrollView::layoutSubviews() {
  const Rect b = bounds();
  // The frame is set before the content size, since stripWidth reads the scroll view's bounds.
  scrollView_->setFrame(pf::makeRect(b.minX(), b.minY(), b.width() + pageGap_, b.height()));
  scrollView_->setContentSize(pf::Size{kStripPages * stripWidth(), b.height()});
  // A turn under way recentres when it ends; doing it now would stop the
  // scroll view's motion or mistake the page fading in for the current one.
  if (curContentPageView() && !isScrolling()) resetContentPageView();
}

bool QVContentScrollView::isScrolling() const {
  // dragging_ is needed besides the scroll view's own state because in type 2 the base class never
  // gets the pan.
  return scrollView_->isDecelerating() || scrollView_->isDragging() || isAnimating_ || dragging_;
}

// ---------------------------------------------------------------------------
// Which page is where

Ref<View> QVContentScrollView::curContentPageView() const {
  // During a slide-over the pages lie on top of each other, so visible area cannot tell which one
  // is current.
  if (animationType_ == 1 && draggingView_) return draggingView_;
  const Rect visible = scrollView_->bounds();
  Ref<View> best;
  double bestArea = 0;
  for (const auto& v : scrollView_->subviews()) {
    const double area = overlapArea(v->frame(), visible);
    // The page with the largest visible part wins. With pages at 330 and 660, each 320 wide, and
    // an offset of 430 in a 330-point strip, 220 points of the first show against 100 of the
    // second. A tie keeps the earlier subview, and a strip with nothing in view gives null.
    if (area > bestArea) {
      best = v;
      bestArea = area;
    }
  }
  return best;
}

Ref<View> QVContentScrollView::prevContentPageView() const {
  if (animationType_ == 1 && prevView_) return prevView_;
  auto cur = curContentPageView();
  if (!cur) return nullptr;
  for (const auto& v : scrollView_->subviews()) {
    // The first match in subview order is taken, not the nearest, so this relies on the strip
    // being pruned to one page on each side.
    if (centreX(*v) < centreX(*cur)) return v;
  }
  return nullptr;
}

Ref<View> QVContentScrollView::nextContentPageView() const {
  if (animationType_ == 1 && nextView_) return nextView_;
  auto cur = curContentPageView();
  if (!cur) return nullptr;
  for (const auto& v : scrollView_->subviews()) {
    if (centreX(*v) > centreX(*cur)) return v;
  }
  return nullptr;
}

std::vector<Ref<View>> QVContentScrollView::allContentPageViews() const {
  return scrollView_->subviews();
}

bool QVContentScrollView::hasLoadPrevPage(const Ref<View>& view) const {
  // A slide-over moves pages out of their places, so the held view answers and not the position.
  if (animationType_ == 1 && prevView_) return true;
  if (!view) return false;
  // The page has to stand exactly one strip width to the left; a page elsewhere on that side does
  // not count.
  const double want = centreX(*view) - stripWidth();
  return std::any_of(scrollView_->subviews().begin(), scrollView_->subviews().end(),
                     [&](const Ref<View>& v) { return std::abs(centreX(*v) - want) < kSamePlace; });
}

bool QVContentScrollView::hasLoadNextPage(const Ref<View>& view) const {
  if (animationType_ == 1 && nextView_) return true;
  if (!view) return false;
  const double want = centreX(*view) + stripWidth();
  return std::any_of(scrollView_->subviews().begin(), scrollView_->subviews().end(),
                     [&](const Ref<View>& v) { return std::abs(centreX(*v) - want) < kSamePlace; });
}

bool QVContentScrollView::hasPrevPage() {
  auto ds = dataSource_.lock();
  // Without a data source, or without an answer from it, there is no page to turn to.
  return ds && ds->contentScrollViewHasPrevPage(*this).value_or(false);
}

bool QVContentScrollView::hasNextPage() {
  auto ds = dataSource_.lock();
  return ds && ds->contentScrollViewHasNextPage(*this).value_or(false);
}

// ---------------------------------------------------------------------------
// Loading, pruning, recentring

bool QVContentScrollView::loadPrevContentPageView() {
  // True means a previous page is in the strip, whether it was there already or has just been
  // added; turnPage relies on that. False also covers a data source that promises a page but
  // returns none.
  if (!hasPrevPage()) return false;
  auto cur = curContentPageView();
  if (!cur) return false;
  if (hasLoadPrevPage(cur)) return true;
  // The delegate is told before the data source is asked for the page.
  if (auto d = delegate_.lock()) d->contentScrollViewWillLoadPrevPage(*this);
  auto ds = dataSource_.lock();
  auto page = ds ? ds->contentScrollView_pageViewBeforePage(*this, cur) : nullptr;
  if (!page) return false;
  // The page gets its place before it joins the strip, so it never appears over the current one.
  page->setFrame(movedBy(cur->frame(), -stripWidth()));
  scrollView_->addSubview(page);
  return true;
}

bool QVContentScrollView::loadNextContentPageView() {
  if (!hasNextPage()) return false;
  auto cur = curContentPageView();
  if (!cur) return false;
  if (hasLoadNextPage(cur)) return true;
  if (auto d = delegate_.lock()) d->contentScrollViewWillLoadNextPage(*this);
  auto ds = dataSource_.lock();
  auto page = ds ? ds->contentScrollView_pageViewAfterPage(*this, cur) : nullptr;
  if (!page) return false;
  page->setFrame(movedBy(cur->frame(), stripWidth()));
  scrollView_->addSubview(page);
  return true;
}

void QVContentScrollView::removeUnnecessaryPages() {
  auto cur = curContentPageView();
  const auto pages = scrollView_->subviews();  // a copy: removing changes the list
  for (const auto& v : pages) {
    // The small tolerance keeps a neighbour that rounding puts just over one strip width away.
    // Without a current page everything goes.
    if (!cur || std::abs(centreX(*v) - centreX(*cur)) > stripWidth() + kSamePlace) {
      v->removeFromSuperview();
    }
  }
}

void QVContentScrollView::resetContentPageView() {
  // Pruning comes first, while the current page can still be found at the old offset. After a turn
  // from 330 to 660, the page at 0 is dropped, the new one moves back to 330, and the one it
  // replaced moves with it from 330 to 0.
  removeUnnecessaryPages();
  const Point centre = centreOffset();
  if (auto cur = curContentPageView()) {
    const double before = centreX(*cur);
    cur->setFrame(pf::makeRect(centre.x, 0, pageWidth(), scrollView_->bounds().height()));
    const double dx = centreX(*cur) - before;
    for (const auto& v : scrollView_->subviews()) {
      if (v != cur) v->setFrame(movedBy(v->frame(), dx));
    }
  }
  // Set after the frames have moved and before the loads below, which find the current page by
  // what is visible.
  scrollView_->setContentOffset(centre);
  if (loadPrevContentPageView()) {
    auto cur = curContentPageView();
    if (auto prev = prevContentPageView(); prev && cur) {
      // Placing it from the current frame also gives the neighbour the current page's size.
      prev->setFrame(movedBy(cur->frame(), -stripWidth()));
    }
  }
  if (loadNextContentPageView()) {
    auto cur = curContentPageView();
    if (auto next = nextContentPageView(); next && cur) {
      next->setFrame(movedBy(cur->frame(), stripWidth()));
    }
  }
}

void QVContentScrollView::removeAllContentPageView() {
  const auto pages = scrollView_->subviews();
  for (const auto& v : pages) v->removeFromSuperview();
}

void QVContentScrollView::setCurContentPageView(const Ref<View>& page) {
  removeAllContentPageView();
  // A null page leaves the strip empty and reports nothing.
  if (!page) return;
  const Point centre = centreOffset();
  page->setFrame(pf::makeRect(centre.x, 0, pageWidth(), scrollView_->bounds().height()));
  scrollView_->addSubview(page);
  scrollView_->setContentOffset(centre);
  // A jump during a drag makes the new page the held one; otherwise a slide-over would go on
  // treating the removed page as current.
  draggingView_ = dragging_ ? page : nullptr;
  loadPrevContentPageView();
  loadNextContentPageView();
  reportPageChange(false);
}

void QVContentScrollView::reportPageChange(bool animated) {
  auto d = delegate_.lock();
  if (!d) return;
  // The page is looked up at this moment, so callers recentre the strip before they report.
  d->contentScrollView_didScrollToPage_animated(*this, curContentPageView(), animated);
}

void QVContentScrollView::dropHeldViews() {
  // From here on the page lookups go by position again, so slide-over pages must be back in their
  // places first.
  draggingView_ = nullptr;
  prevView_ = nullptr;
  nextView_ = nullptr;
}

// ---------------------------------------------------------------------------
// Turns by program

void QVContentScrollView::scrollToNextPage_useScrollAnimation(bool animated,
                                                              bool useScrollAnimation) {
  turnPage(true, animated, useScrollAnimation);
}

void QVContentScrollView::scrollToPrevPage_useScrollAnimation(bool animated,
                                                              bool useScrollAnimation) {
  turnPage(false, animated, useScrollAnimation);
}

void QVContentScrollView::turnPage(bool next, bool animated, bool useScrollAnimation) {
  if (isScrolling()) return;
  // Makes sure the target page exists before anything moves; with none there the turn ends with no
  // flag set.
  if (!(next ? loadNextContentPageView() : loadPrevContentPageView())) return;
  const double w = next ? stripWidth() : -stripWidth();
  const Point from = scrollView_->contentOffset();
  const Point target{from.x + w, from.y};
  if (useScrollAnimation) {
    // Held as animating so that a second turn asked meanwhile is refused.
    isAnimating_ = true;
    if (animated) {
      scrollTurning_ = true;
      // Remembers which touch was the latest at the start, so settleAfterTouch can tell a tap that
      // began this turn from a later one that stopped it.
      scrollTurnTouch_ = touchCount_;
      scrollView_->setContentOffset_animated(target, true);
    } else {
      // Moving without animation brings no end call from the scroll view.
      scrollView_->setContentOffset(target);
      finishScrollingTurn(false);
    }
    return;
  }
  auto cur = curContentPageView();
  auto other = next ? nextContentPageView() : prevContentPageView();
  if (!cur || !other) return;
  // For the fade the other page is laid exactly under the current one, although its place is
  // beside it. At the end it goes back there and the offset follows, so the picture does not jump.
  const Rect remembered = other->frame();
  scrollView_->bringSubviewToFront(cur);
  other->setFrame(cur->frame());
  other->setAlpha(0);
  isAnimating_ = true;
  crossFading_ = true;
  // Type 2 uses the quick fade whatever the caller asked for.
  const double duration = animationType_ == 2 ? kQuickFade : animated ? kFadeDuration : kQuickFade;
  pf::Weak<QVContentScrollView> weak = self<QVContentScrollView>();
  View::animateWithDuration_delay_options_animations_completion(
      duration, 0, pf::ui::ViewAnimationOptionCurveEaseInOut,
      [&] {
        cur->setAlpha(0);
        other->setAlpha(1);
      },
      [weak, cur, other, remembered, target](bool) {
        auto self = weak.lock();
        if (!self) return;
        other->setFrame(remembered);
        self->scrollView_->setContentOffset(target);
        // The old page stays in the strip as a neighbour and must be visible again.
        cur->setAlpha(1);
        self->crossFading_ = false;
        self->resetContentPageView();
        self->reportPageChange(false);
        // Cleared after the report, so a turn asked for by the delegate during it is refused.
        self->isAnimating_ = false;
      });
}

void QVContentScrollView::finishScrollingTurn(bool animated) {
  scrollTurning_ = false;
  // Held views go before the recentring, which must find the current page by position.
  dropHeldViews();
  resetContentPageView();
  // Cleared before the report, unlike in the cross-fade, so this flag does not block a turn the
  // delegate asks for there.
  isAnimating_ = false;
  reportPageChange(animated);
}

// ---------------------------------------------------------------------------
// Gestures and drags

bool QVContentScrollView::scrollView_shouldBeginGestureRecognizer(
    QVScrollView& scrollView, pf::ui::GestureRecognizer& recognizer) {
  auto* pan = dynamic_cast<pf::ui::PanGestureRecognizer*>(&recognizer);
  if (pan == nullptr || pan != scrollView.panGestureRecognizer().get()) return true;
  // A new drag would start while the pages still overlap and take the wrong places for the right
  // ones.
  if (animationType_ == 1 && isScrolling()) return false;
  const Point v = pan->velocityInView(&scrollView);
  // A finger moving right pulls the previous page in. Zero speed counts as a move to the next.
  return v.x > 0 ? hasPrevPage() : hasNextPage();
}

void QVContentScrollView::scrollViewWillBeginDragging(pf::ui::ScrollView& scrollView) {
  if (auto d = delegate_.lock()) d->contentScrollViewWillBeginDragging(*this);
  dragging_ = true;
  // Whatever an unfinished turn held is the past now.
  dropHeldViews();
  const Point v = scrollView.panGestureRecognizer()->velocityInView(&scrollView);
  auto cur = curContentPageView();
  // Only the side the finger moves to is loaded here; the other can follow in scrollViewDidScroll
  // if the drag turns round.
  if (v.x < 0 && !hasLoadNextPage(cur)) {
    loadNextContentPageView();
  } else if (v.x > 0 && !hasLoadPrevPage(cur)) {
    loadPrevContentPageView();
  }
  auto next = nextContentPageView();
  auto prev = prevContentPageView();
  draggingView_ = curContentPageView();
  nextView_ = next;
  prevView_ = prev;
  if (animationType_ == 1 && draggingView_) {
    // The next page lies hidden under the current one and is uncovered as that slides away.
    scrollView_->bringSubviewToFront(draggingView_);
    if (nextView_) nextView_->setFrame(draggingView_->frame());
    if (nextView_ || hasNextPage()) addShadow(draggingView_);
    addShadow(prevView_);
  }
  // The release measures how far the drag went from here.
  startDragOffset_ = scrollView.contentOffset();
}

void QVContentScrollView::scrollViewDidScroll(pf::ui::ScrollView& scrollView) {
  // Offsets set by program must not rearrange pages, so only a finger or its deceleration gets
  // through.
  if (!(scrollView.isTracking() || scrollView.isDecelerating()) || animationType_ == 2) return;
  const double ox = scrollView.contentOffset().x;
  const double tx = scrollView.panGestureRecognizer()->translationInView(&scrollView).x;
  if (animationType_ == 1) {
    isAnimating_ = true;
    // Moving with the offset keeps the next page still on the screen while the content slides.
    if (nextView_) setX(*nextView_, ox);
    if (ox < startDragOffset_.x || tx > 0) {
      // Going back, the layers are reversed: the previous page slides in on top, and the current
      // one is pinned to the offset so that it stays still beneath.
      if (nextView_) scrollView_->sendSubviewToBack(nextView_);
      if (prevView_) scrollView_->bringSubviewToFront(prevView_);
      if (draggingView_ && hasPrevPage()) setX(*draggingView_, ox);
    } else {
      if (prevView_) scrollView_->sendSubviewToBack(prevView_);
      if (draggingView_) scrollView_->bringSubviewToFront(draggingView_);
    }
  } else {
    removeUnnecessaryPages();
  }
  auto cur = curContentPageView();
  if (!cur) return;
  // Pinning the offset is skipped when it is already there: setting the
  // offset stops the scroll view's motion, and a deceleration stopped on
  // its last step would never report its end.
  if (tx > 0) {
    if (hasPrevPage()) {
      if (!hasLoadPrevPage(cur) && loadPrevContentPageView()) {
        prevView_ = prevContentPageView();
        if (animationType_ == 1) addShadow(prevView_);
      }
    } else if (cur->frame().minX() >= ox) {
      // Before the first page the offset is held at the page's edge, so no empty place comes into
      // view.
      if (cur->frame().minX() != ox) scrollView_->setContentOffset(Point{cur->frame().minX(), 0});
      // Nothing is turning at the end of the book, so the flag must not refuse later turns.
      isAnimating_ = false;
    }
  } else {
    if (hasNextPage()) {
      if (!hasLoadNextPage(cur) && loadNextContentPageView()) nextView_ = nextContentPageView();
    } else if (cur->frame().minX() <= ox) {
      const double x = cur->frame().minX();
      if (x != ox) scrollView_->setContentOffset(Point{x, 0});
      // The branch for going back may have moved the page, so it is lined up with the pinned
      // offset again.
      if (animationType_ == 1 && draggingView_) setX(*draggingView_, x);
      isAnimating_ = false;
    }
  }
}

void QVContentScrollView::scrollViewWillEndDragging_withVelocity_targetContentOffset(
    pf::ui::ScrollView& scrollView, Point velocity, Point* target) {
  if (target == nullptr) return;
  const double w = stripWidth();
  const double p = pageWidth();
  const double s = startDragOffset_.x;
  const double v = velocity.x;
  const double tx = scrollView.panGestureRecognizer()->translationInView(&scrollView).x;
  double t = target->x;
  // With a strip width of 330 and a start at 330, a proposed stop at 990 is 660 away; one
  // subtraction brings it to 660, a single page on.
  if (t - s >= 2 * w) {
    // A flick turns at most one page, and none past the last page: the
    // content would come to rest where there is no page.
    if (!hasNextPage()) {
      t = s;
    } else {
      while (t - s >= 2 * w) t -= w;
    }
  } else if (t - s <= -2 * w) {
    if (!hasPrevPage()) {
      t = s;
    } else {
      while (t - s <= -2 * w) t += w;
    }
  } else if (std::abs(tx) < w / 2) {
    if (v > 0 && v < 0.3) {
      // A slow release past a third of the page turns it. The distance is
      // counted from where the drag started and on the side it went to, so
      // a page gap (which puts the strip's pages off whole page widths) or
      // a finger turning back at the end cannot turn the wrong way.
      const double moved = scrollView.contentOffset().x - s;
      // For a 320-point page the range is above 106.7 and below 160: a drag of 110 turns from 330
      // to 660. From half a page on, the proposed target is kept.
      if (moved > p / 3 && moved < p / 2 && hasNextPage()) {
        t = s + w;
      } else if (-moved > p / 3 && -moved < p / 2 && hasPrevPage()) {
        t = s - w;
      }
    } else if (v == 0) {
      // A finger that stops before lifting needs to have moved only more than 5 points: a
      // translation of -6 adds one strip width, if there is a next page.
      if (tx < -5 && hasNextPage()) {
        t += w;
      } else if (tx > 5 && hasPrevPage()) {
        t -= w;
      }
    }
  }
  target->x = t;
}

void QVContentScrollView::scrollViewDidEndDragging_willDecelerate(pf::ui::ScrollView& scrollView,
                                                                  bool decelerate) {
  if (animationType_ == 1) {
    // The slide-over turn lasts until the content rests; one that rests at
    // once ends as a deceleration would, or isScrolling would refuse every
    // later turn.
    if (!decelerate) endDecelerationSoon();
    return;
  }
  // Cleared at once and not after a delay, because in type 2 the call that turns the page follows
  // directly.
  isAnimating_ = false;
  dropHeldViews();
  dragging_ = false;
  // Type 2 is left out: its content did not follow the finger, and turnPage does its own
  // recentring.
  if (animationType_ == 0 && !decelerate) endDecelerationSoon();
}

void QVContentScrollView::endDecelerationSoon() {
  // The scroll view still moves the content onto its resting point after
  // this call returns; recentring before that would be undone.
  pf::Weak<QVContentScrollView> weak = self<QVContentScrollView>();
  pf::MainLoop::main().post([weak] {
    if (auto self = weak.lock()) self->endDeceleration();
  });
}

void QVContentScrollView::scrollViewDidEndDecelerating(pf::ui::ScrollView& scrollView) {
  endDeceleration();
}

void QVContentScrollView::endDeceleration() {
  if (animationType_ == 1 && draggingView_) {
    // Put the strip back in order: the pages lie side by side again.
    if (prevView_) setX(*draggingView_, prevView_->frame().minX() + prevView_->frame().width());
    // Page width plus gap equals one strip width, such as 320 + 10 = 330, so the neighbours land
    // where the load checks expect them.
    const double step = draggingView_->frame().width() + pageGap_;
    if (nextView_) nextView_->setFrame(movedBy(draggingView_->frame(), step));
    if (prevView_) prevView_->setFrame(movedBy(draggingView_->frame(), -step));
    removeShadow(draggingView_);
    removeShadow(prevView_);
  }
  dragging_ = false;
  // With the held views gone, the page filling most of the view counts as current, and this
  // decides whether the drag turned the page or fell back.
  dropHeldViews();
  resetContentPageView();
  isAnimating_ = false;
  reportPageChange(true);
}

void QVContentScrollView::scrollViewDidEndScrollingAnimation(pf::ui::ScrollView& scrollView) {
  // The end of the animated offset change that turnPage started; a turn without animation calls
  // the same method itself.
  finishScrollingTurn(true);
}

void QVContentScrollView::scrollView_panGestureEndWithVelocity_translation(
    QVScrollView& scrollView, Point velocity, Point translation) {
  // A slow pan has to cross a third of the container, 100 points of 300; a faster one turns by
  // direction alone, however short it was.
  const double third = bounds().width() / 3;
  if (std::abs(velocity.x) < kSlowPan) {
    if (translation.x > third) {
      scrollToPrevPage(false);
    } else if (translation.x < -third) {
      scrollToNextPage(false);
    }
  } else if (velocity.x > 0) {
    scrollToPrevPage(false);
  } else {
    scrollToNextPage(false);
  }
}

void QVContentScrollView::handlePan(pf::ui::PanGestureRecognizer* pan) {
  if (pan == nullptr) return;
  const auto state = pan->state();
  // Covers cancelled and failed pans too, which would otherwise leave dragging_ set and block
  // later turns.
  if (state == pf::ui::GestureRecognizerState::Ended ||
      state == pf::ui::GestureRecognizerState::Cancelled ||
      state == pf::ui::GestureRecognizerState::Failed) {
    dragging_ = false;
  }
}

// The count serves as the number of the current touch.
void QVContentScrollView::touchesWentDown() { ++touchCount_; }

void QVContentScrollView::touchesLifted() {
  // Looked at once the lift has been handled everywhere: a drag's release
  // starts its deceleration after this call.
  pf::Weak<QVContentScrollView> weak = self<QVContentScrollView>();
  // If another finger comes down before the posted check runs, the numbers differ and the check
  // leaves the strip to the newer touch.
  const uint64_t touch = touchCount_;
  pf::MainLoop::main().post([weak, touch] {
    if (auto self = weak.lock()) self->settleAfterTouch(touch);
  });
}

void QVContentScrollView::settleAfterTouch(uint64_t touch) {
  // A finger put on the strip while it slid stopped it where it was, and
  // the scroll view says nothing of that: a touch that did not become a
  // drag would leave the strip between two pages, and a slide-over or
  // scroll turn under way forever, refusing every later drag and turn.
  if (touch != touchCount_ || crossFading_) return;
  // Motion that is still going on will report its own end, which settles the strip.
  if (scrollView_->isDragging() || scrollView_->isDecelerating() || scrollView_->isTracking() ||
      dragging_) {
    return;
  }
  if (scrollTurning_) {
    // One the touch itself started (a tap that turns the page) runs on.
    if (scrollTurnTouch_ == touchCount_) return;
    finishScrollingTurn(true);
    return;
  }
  // A slide-over still holding its page has not been finished, even if the offset looks right.
  const bool turnPending = animationType_ == 1 && draggingView_;
  auto cur = curContentPageView();
  const bool offPage =
      cur && std::abs(cur->frame().minX() - scrollView_->contentOffset().x) > kSamePlace;
  // At rest the offset equals the current page's left edge. A page at 330 with an offset of 400 is
  // 70 points off, so the strip is settled as after a deceleration.
  if (turnPending || offPage) endDeceleration();
}

void QVContentScrollView::willEnterForeground(const pf::Notification&) {
  // The flags are cleared whatever was going on, so a turn cut short by the background cannot
  // block later ones.
  scrollTurning_ = false;
  resetContentPageView();
  dragging_ = false;
  isAnimating_ = false;
  dropHeldViews();
}

// ---------------------------------------------------------------------------
// The slide-over shadow

void QVContentScrollView::addShadow(const Ref<View>& view) {
  if (!view) return;
  const auto& layer = view->layer();
  layer->setShadowColor(pf::gfx::Color::blackColor());
  layer->setShadowRadius(5);
  layer->setShadowOpacity(0.7);
  layer->setShadowOffset(pf::Size{0, -3});
  // The shadow falls outside the page's bounds, where clipping would cut it off.
  view->setClipsToBounds(false);
}

void QVContentScrollView::removeShadow(const Ref<View>& view) {
  if (!view) return;
  const auto& layer = view->layer();
  // The null colour takes the shadow away; the opacity and the clipping stay as addShadow set
  // them.
  layer->setShadowColor(nullptr);
  layer->setShadowOffset(pf::Size{0, 0});
  layer->setShadowRadius(0);
}
