/*
 * Scrolls by moving the origin of the view's bounds. Drags, flings, springs, animated offsets and
 * zooming all change the offset through applyOffset, which tells observers and the delegate. A
 * released drag or an animated request builds a Motion; startMotion stores it, and step advances
 * it on display link ticks until finishMotion reports its end. motionSerial_ rises when a motion
 * starts, stops or is restarted, so step can tell that a callback has replaced the one it was
 * running. Resting positions lie between minimumContentOffset and maximumContentOffset.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/context.h"
#include "platform/ui/animation.h"
#include "platform/ui/render.h"

namespace pf::ui {

namespace {

// Closer than this to its target, the content counts as arrived.
constexpr double kArrived = 0.5;

// The scroll view's own pan: it also tells the view when fingers go down and
// lift, which is what tracking means and what stops a moving content.
class ScrollViewPanGestureRecognizer : public PanGestureRecognizer {
 public:
  std::string className() const override { return "ScrollViewPanGestureRecognizer"; }
  void touchesBegan_withEvent(const std::vector<Touch>& touches, const Event& event) override {
    // Equal counts mean these touches are the only ones down, so a second finger put down later
    // does not report a new beginning.
    const bool first = numberOfTouches() == touches.size();
    PanGestureRecognizer::touchesBegan_withEvent(touches, event);
    if (first) {
      if (auto sv = scrollView()) sv->touchesDidBegin();
    }
  }
  void touchesEnded_withEvent(const std::vector<Touch>& touches, const Event& event) override {
    PanGestureRecognizer::touchesEnded_withEvent(touches, event);
    // With two fingers down and one lifting, 2 <= 1 is false and tracking goes on until the last
    // one leaves.
    if (numberOfTouches() <= touches.size()) lifted();
  }
  void touchesCancelled_withEvent(const std::vector<Touch>& touches, const Event& event) override {
    PanGestureRecognizer::touchesCancelled_withEvent(touches, event);
    if (numberOfTouches() <= touches.size()) lifted();
  }
  // A pan that failed (a tap on the content) hears no more touches; the
  // reset after the lift still comes.
  void reset() override {
    PanGestureRecognizer::reset();
    lifted();
  }

 private:
  Ref<ScrollView> scrollView() const { return std::dynamic_pointer_cast<ScrollView>(view()); }
  // Both the end of the touches and the reset arrive here. The isTracking test lets only the first
  // of them through, since touchesDidEnd clears tracking.
  void lifted() {
    if (auto sv = scrollView(); sv && sv->isTracking()) sv->touchesDidEnd();
  }
};

// An upper bound below lo is raised to lo, so content smaller than the view rests at lo.
double clampTo(double v, double lo, double hi) { return std::max(lo, std::min(v, std::max(lo, hi))); }

// Beyond [lo, hi] the value gives half as much.
double halfBeyond(double v, double lo, double hi) {
  // With hi at 100, a value of 140 becomes 120: the 40 points beyond the edge count as 20.
  hi = std::max(lo, hi);
  if (v < lo) return lo - (lo - v) / 2;
  if (v > hi) return hi + (v - hi) / 2;
  return v;
}

Ref<gfx::Image> indicatorImage() {
  const double t = ScrollView::kIndicatorThickness;
  auto c = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{t, t * 3}, false, 0);
  if (!c) return nullptr;
  c->setFillColor(gfx::Color::colorWithWhite_alpha(0, 0.35));
  c->fillRect(makeRect(0, 0, t, t * 3));
  return c->image();
}

}  // namespace

bool ScrollView::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setClipsToBounds(true);
  // Recognizers hold their targets weakly, so passing this view to one it owns makes no ownership
  // cycle.
  pan_ = make<ScrollViewPanGestureRecognizer>(&GestureRecognizer::initWithTarget_action,
                                              self<ScrollView>(), Action(&ScrollView::handlePan));
  if (!pan_) return false;
  pan_->setDelaysTouchesBegan(true);
  addGestureRecognizer(pan_);
  pinch_ = makeRecognizer<PinchGestureRecognizer>(self<ScrollView>(),
                                                  Action(&ScrollView::handlePinch));
  if (!pinch_) return false;
  addGestureRecognizer(pinch_);
  return true;
}

ScrollView::~ScrollView() {
  // The link and the hide timer are registered with the main loop and would otherwise go on firing
  // after the view is gone.
  if (link_) link_->invalidate();
  if (hideIndicators_ != 0) MainLoop::main().cancel(hideIndicators_);
}

// ---------------------------------------------------------------------------
// Content

Point ScrollView::minimumContentOffset() const { return Point{-contentInset_.left, -contentInset_.top}; }

// Content 1000 high with a bottom inset of 50 in a view 400 high gives 1000 + 50 - 400 = 650.
// Content 100 high would give -250, so the minimum is used instead and both edges coincide.
Point ScrollView::maximumContentOffset() const {
  const Point lo = minimumContentOffset();
  const Size b = bounds().size;
  return Point{std::max(lo.x, contentSize_.width + contentInset_.right - b.width),
               std::max(lo.y, contentSize_.height + contentInset_.bottom - b.height)};
}

Point ScrollView::clampToRest(Point p) const {
  const Point lo = minimumContentOffset(), hi = maximumContentOffset();
  return Point{clampTo(p.x, lo.x, hi.x), clampTo(p.y, lo.y, hi.y)};
}

// The small tolerance keeps rounding in the offset from counting as being past an edge.
bool ScrollView::beyondEdge(Point p) const {
  const Point c = clampToRest(p);
  return std::abs(c.x - p.x) > 1e-9 || std::abs(c.y - p.y) > 1e-9;
}

bool ScrollView::scrollsHorizontally() const {
  return alwaysBounceHorizontal_ ||
         contentSize_.width + contentInset_.left + contentInset_.right > bounds().width();
}

bool ScrollView::scrollsVertically() const {
  return alwaysBounceVertical_ ||
         contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().height();
}

// The one place that moves the content. The bounds and indicators are up to date before
// contentOffsetDidChange and the delegate hear of it, and an unchanged offset notifies nobody.
// Listeners may call back into the view, so a caller must not assume that motion_ is still the
// same afterwards.
void ScrollView::applyOffset(Point offset) {
  if (offset == contentOffset()) return;
  willChangeValueForKey("contentOffset");
  setBounds(Rect{offset, bounds().size});
  didChangeValueForKey("contentOffset");
  placeIndicators();
  contentOffsetDidChange();
  if (auto d = liveDelegate()) d->scrollViewDidScroll(*this);
}

// The offset is taken as given, even beyond an edge. A running motion is stopped first, because
// its next step would overwrite the new offset.
void ScrollView::setContentOffset(Point offset) {
  stopMotion();
  applyOffset(offset);
}

void ScrollView::setContentOffset_animated(Point offset, bool animated) {
  if (!animated) {
    setContentOffset(offset);
    return;
  }
  stopMotion();
  // Already there: no motion starts, so scrollViewDidEndScrollingAnimation is not sent.
  if (offset == contentOffset()) return;
  Motion m;
  m.kind = Motion::Animate;
  m.from = contentOffset();
  m.to = offset;
  startMotion(m);
}

// Shifts the offset by delta together with everything measured against it, for content that has
// itself moved. If 80 points are inserted above, an offset of 200 becomes 280, and a drag that
// began at 200 now counts from 280, so the finger stays on the same content. The motion's start
// time is kept, so it continues along its curve.
void ScrollView::keepContentInPlace(Point delta) {
  auto moved = [&](Point p) { return Point{p.x + delta.x, p.y + delta.y}; };
  dragStart_ = moved(dragStart_);
  if (motion_.kind != Motion::None) {
    motion_.from = moved(motion_.from);
    motion_.to = moved(motion_.to);
    // A spring goes back to an edge, wherever that edge is now.
    if (motion_.kind == Motion::Bounce) motion_.to = clampToRest(motion_.to);
    if (motion_.bounceTo) motion_.bounceTo = clampToRest(moved(*motion_.bounceTo));
  }
  Point offset = moved(contentOffset());
  // Only content at rest is held inside the edges; a drag or a spring may be beyond them at this
  // moment.
  if (!dragging_ && motion_.kind == Motion::None) offset = clampToRest(offset);
  applyOffset(offset);
}

// The offset is not adjusted to the new size. Code that needs it inside the edges clamps
// afterwards, as setZoomScale_animated does.
void ScrollView::setContentSize(Size size) {
  if (size == contentSize_) return;
  willChangeValueForKey("contentSize");
  contentSize_ = size;
  didChangeValueForKey("contentSize");
  placeIndicators();
}

void ScrollView::setContentInset(const EdgeInsets& inset) {
  if (inset == contentInset_) return;
  // The old edges have to be read before the inset changes, since retargetRest recognises a rest
  // on an edge by comparing it with them.
  const Point oldLo = minimumContentOffset(), oldHi = maximumContentOffset();
  willChangeValueForKey("contentInset");
  contentInset_ = inset;
  didChangeValueForKey("contentInset");
  // Content on its way back to an edge goes to where that edge is now: a
  // refresh header that widens the top inset while the content springs back
  // must not be slid over.
  if (retargetRest(motion_, oldLo, oldHi)) {
    // The spring gets its full duration again from the current position. The raised serial keeps a
    // step in progress from ending the motion as if it had arrived.
    motion_.from = contentOffset();
    motion_.start = MainLoop::main().now();
    ++motionSerial_;
  }
}

Point ScrollView::movedRest(Point rest, Point beyond, Point oldLo, Point oldHi) const {
  const Point lo = minimumContentOffset(), hi = maximumContentOffset();
  // An edge the content comes back to is known by the side it comes from;
  // a rest between the edges only has to stay inside them.
  auto axis = [](double r, double b, double oldLow, double oldHigh, double low, double high) {
    // With the top inset going from 10 to 60, a spring from -40 to the old edge -10 has b < r and
    // r equal to oldLow, so it now ends at -60. Plain clamping would leave it at -10, which is
    // still inside the new range.
    if (b < r && r == oldLow) return low;
    if (b > r && r == oldHigh) return high;
    return clampTo(r, low, high);
  };
  return Point{axis(rest.x, beyond.x, oldLo.x, oldHi.x, lo.x, hi.x),
               axis(rest.y, beyond.y, oldLo.y, oldHi.y, lo.y, hi.y)};
}

// Returns true only when the end of a running spring has moved, which tells setContentInset to
// restart it. For a decelerating run just the spring that follows is changed, so the answer is
// false.
bool ScrollView::retargetRest(Motion& m, Point oldLo, Point oldHi) const {
  if (m.kind == Motion::Bounce) {
    // Springing back: the spring starts again from where the content is.
    const Point to = movedRest(m.to, m.from, oldLo, oldHi);
    if (to == m.to) return false;
    m.to = to;
    return true;
  }
  if (m.kind != Motion::Decelerate) return false;
  // Only the spring after the run changes; the run itself goes on.
  if (m.bounceTo) {
    m.bounceTo = movedRest(*m.bounceTo, m.to, oldLo, oldHi);
  } else if (beyondEdge(m.to)) {
    // The run was going to end inside the old edges but ends beyond the new ones, so it now needs
    // a spring of its own.
    m.bounceTo = clampToRest(m.to);
  }
  return false;
}

// The near edges are tested last, so they win when the rectangle is larger than the view. For a
// view 100 wide at 0 and a rectangle from 50 to 250, x first becomes 150 and then 50.
void ScrollView::scrollRectToVisible_animated(const Rect& rect, bool animated) {
  const Rect b = bounds();
  Point p = b.origin;
  if (rect.maxX() > b.maxX()) p.x = rect.maxX() - b.width();
  if (rect.minX() < p.x) p.x = rect.minX();
  if (rect.maxY() > b.maxY()) p.y = rect.maxY() - b.height();
  if (rect.minY() < p.y) p.y = rect.minY();
  setContentOffset_animated(clampToRest(p), animated);
}

void ScrollView::setScrollEnabled(bool enabled) {
  scrollEnabled_ = enabled;
  pan_->setEnabled(enabled);
}

// The rate has to stay below 1: its logarithm is a divisor in the fling distance and would be zero
// at 1.
void ScrollView::setDecelerationRate(double rate) { rate_ = std::clamp(rate, 0.5, 0.9999); }

// The three geometry values are given as text. With a null out the call only tells whether the key
// is known.
bool ScrollView::valueForUndefinedKey(std::string_view key, Value* out) const {
  std::string text;
  if (key == "contentOffset") {
    text = describe(contentOffset());
  } else if (key == "contentSize") {
    text = describe(contentSize_);
  } else if (key == "contentInset") {
    text = describe(contentInset_);
  } else {
    return View::valueForUndefinedKey(key, out);
  }
  if (out != nullptr) *out = Value(text);
  return true;
}

// ---------------------------------------------------------------------------
// Dragging

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  if (&recognizer == pan_.get()) return scrollEnabled_;
  // Pinching needs a real range of scales and a view to zoom, which the delegate supplies.
  if (&recognizer == pinch_.get()) return maxZoom_ > minZoom_ && zoomView() != nullptr;
  return View::gestureRecognizerShouldBegin(recognizer);
}

void ScrollView::touchesDidBegin() {
  tracking_ = true;
  // A finger put on moving content holds it where it is.
  if (motion_.kind != Motion::None) stopMotion();
}

void ScrollView::touchesDidEnd() {
  tracking_ = false;
  // A finger can stop a spring halfway and lift without ever becoming a pan. No drag end follows
  // in that case, so the content would stay beyond the edge if the spring were not started again
  // here.
  if (!dragging_ && !zooming_ && motion_.kind == Motion::None && beyondEdge(contentOffset())) {
    springBack();
  }
}

Point ScrollView::rubberBand(Point offset) const {
  const Point lo = minimumContentOffset(), hi = maximumContentOffset();
  if (bounces_) return Point{halfBeyond(offset.x, lo.x, hi.x), halfBeyond(offset.y, lo.y, hi.y)};
  return clampToRest(offset);
}

// Began records the starting offset, Began and Changed move the content, and the end turns the
// velocity into a motion. The delegate is called at several points on release and may change the
// target or the insets, so the order of the steps there matters.
void ScrollView::handlePan(PanGestureRecognizer* pan) {
  if (pan == nullptr) return;
  const auto state = pan->state();
  if (state == GestureRecognizerState::Began) {
    stopMotion();
    dragging_ = true;
    dragStart_ = contentOffset();
    lock_ = directionalLock_ ? Lock::Undecided : Lock::None;
    showIndicators(true);
    if (auto d = liveDelegate()) d->scrollViewWillBeginDragging(*this);
  }
  if (!dragging_) return;
  const Point t = pan->translationInView(this);
  if (state == GestureRecognizerState::Began || state == GestureRecognizerState::Changed) {
    if (lock_ == Lock::Undecided && scrollsHorizontally() && scrollsVertically() &&
        (t.x != 0 || t.y != 0)) {
      // A tie goes to horizontal. The choice is made on the first translation that is not zero and
      // holds until the next drag begins.
      lock_ = std::abs(t.x) >= std::abs(t.y) ? Lock::Horizontal : Lock::Vertical;
    }
    // Worked out from the drag's start and the whole translation each time. Adding small steps to
    // an offset already past the edge would halve the excess again with every move.
    Point p = dragStart_;
    if (scrollsHorizontally() && lock_ != Lock::Vertical) p.x -= t.x;
    if (scrollsVertically() && lock_ != Lock::Horizontal) p.y -= t.y;
    applyOffset(rubberBand(p));
    return;
  }
  if (state != GestureRecognizerState::Ended && state != GestureRecognizerState::Cancelled) return;

  // Released: the velocity in points per millisecond, as the offset moves.
  Point v;
  // A cancelled pan keeps v at zero, so it is not flung. A finger moving down at 500 points a
  // second gives v.y = -0.5, because the offset moves against the finger.
  if (state == GestureRecognizerState::Ended) {
    const Point pv = pan->velocityInView(this);
    if (scrollsHorizontally() && lock_ != Lock::Vertical) v.x = -pv.x / 1000;
    if (scrollsVertically() && lock_ != Lock::Horizontal) v.y = -pv.y / 1000;
  }
  const Point cur = contentOffset();
  const Point proposed = proposedTarget(v);
  // The proposal is kept beside the target so that a change by the delegate can be noticed further
  // down.
  Point target = proposed;
  if (auto d = liveDelegate()) {
    d->scrollViewWillEndDragging_withVelocity_targetContentOffset(*this, v, &target);
  }
  dragging_ = false;

  Motion m;
  m.from = cur;
  // Released beyond an edge, the content springs straight back, and the velocity only matters
  // through the clamped target.
  if (beyondEdge(cur)) {
    m.kind = Motion::Bounce;
    m.to = clampToRest(target);
  } else {
    m.kind = Motion::Decelerate;
    m.rate = pagingEnabled_ ? ScrollViewDecelerationRateFast : rate_;
    m.to = target;
    if (beyondEdge(target)) m.bounceTo = clampToRest(target);
    // Flung past a bouncing edge: run a little way beyond it, then spring back.
    const double logRate = std::log(rate_);
    const Point natural{cur.x - v.x / logRate, cur.y - v.y / logRate};
    // A target changed by the delegate is respected exactly, so the extra run past the edge is
    // left out.
    if (bounces_ && !pagingEnabled_ && target == proposed && beyondEdge(natural)) {
      const Point rest = clampToRest(natural);
      const Size b = bounds().size;
      // The overshoot is a tenth of the distance beyond the edge, at most a quarter of the view.
      // In a view 400 high, 300 points beyond gives 30, and 1500 gives 100 rather than 150. An
      // axis that stays inside the edges gets none.
      auto past = [](double n, double r, double extent) {
        const double over = std::min(std::abs(n - r) / 10, extent / 4);
        return n > r ? r + over : n < r ? r - over : r;
      };
      m.to = Point{past(natural.x, rest.x, b.width), past(natural.y, rest.y, b.height)};
      m.bounceTo = rest;
    }
  }
  // Less than half a point to go is not worth a motion, unless a spring has to follow.
  const bool moves = std::abs(m.to.x - cur.x) >= kArrived || std::abs(m.to.y - cur.y) >= kArrived ||
                     m.bounceTo.has_value();
  // The delegate may widen or narrow the insets on release (a refresh
  // header starting to load); the motion then comes to rest on the new edge.
  const Point oldLo = minimumContentOffset(), oldHi = maximumContentOffset();
  if (auto d = liveDelegate()) d->scrollViewDidEndDragging_willDecelerate(*this, moves);
  // The delegate has been told that nothing will decelerate, so the content is put on its target
  // at once and no deceleration callbacks follow.
  if (!moves) {
    applyOffset(m.to);
    showIndicators(false);
    return;
  }
  if (auto d = liveDelegate()) d->scrollViewWillBeginDecelerating(*this);
  // This motion is not stored in motion_ yet, so setContentInset could not redirect it when the
  // delegate changed the insets; it is done here before the start.
  if (!(oldLo == minimumContentOffset()) || !(oldHi == maximumContentOffset())) {
    retargetRest(m, oldLo, oldHi);
  }
  startMotion(m);
}

// Finds where a fling would end by itself. Speed that shrinks by the rate every millisecond covers
// v / -ln(rate) in total: at 1 point per millisecond and a rate of 0.998 that is about 500 points.
Point ScrollView::proposedTarget(Point v) const {
  const Point cur = contentOffset();
  const double logRate = std::log(rate_);
  Point natural{cur.x - v.x / logRate, cur.y - v.y / logRate};
  if (pagingEnabled_) {
    const Size page = bounds().size;
    // A fling turns at most one page from where the drag began. With pages 320 wide, a start at
    // 320 is page 1; a natural end at 1500 rounds to page 5, is limited to page 2 and gives 640. A
    // page without extent is left alone, which also avoids dividing by zero.
    auto paged = [](double n, double start, double extent) {
      if (extent <= 0) return n;
      const double from = std::round(start / extent);
      const double to = std::clamp(std::round(n / extent), from - 1, from + 1);
      return to * extent;
    };
    natural = Point{paged(natural.x, dragStart_.x, page.width),
                    paged(natural.y, dragStart_.y, page.height)};
  }
  return clampToRest(natural);
}

// ---------------------------------------------------------------------------
// Motion

void ScrollView::startMotion(Motion motion) {
  motion.start = MainLoop::main().now();
  motion_ = motion;
  ++motionSerial_;
  // A link that is already running is reused; stopMotion is what removes it.
  if (!link_) {
    link_ = DisplayLink::displayLinkWithTarget_selector(self<ScrollView>(),
                                                        Action(&ScrollView::step));
    link_->addToMainLoop();
  }
  if (motion.kind != Motion::Animate) showIndicators(true);
}

// Also used when nothing is moving. It tells the delegate nothing, since an interrupted motion has
// not ended by itself; finishMotion adds that call. During a drag the indicators stay.
void ScrollView::stopMotion() {
  motion_ = Motion{};
  ++motionSerial_;
  if (link_) {
    link_->invalidate();
    link_.reset();
  }
  if (!dragging_) showIndicators(false);
}

void ScrollView::springBack() {
  Motion m;
  m.kind = Motion::Bounce;
  m.from = contentOffset();
  m.to = clampToRest(m.from);
  startMotion(m);
}

void ScrollView::step(DisplayLink* link) {
  const double now = link != nullptr ? link->timestamp() : MainLoop::main().now();
  // The position is computed from the time since the start and not from the previous step, so late
  // or dropped frames do not change the path. A timestamp earlier than the start counts as zero.
  const double elapsed = std::max(0.0, now - motion_.start);
  const Motion m = motion_;
  // Observers of the offset may stop, restart or retarget the motion; what
  // follows a step only concerns the motion that made it.
  const unsigned serial = motionSerial_;
  switch (m.kind) {
    case Motion::None:
      stopMotion();
      return;
    case Motion::Decelerate: {
      // The way left shrinks by the rate every millisecond.
      const double left = std::pow(m.rate, elapsed * 1000);
      // At a rate of 0.998, half a second leaves 0.998^500, about 0.37 of the way.
      Point p{m.to.x - (m.to.x - m.from.x) * left, m.to.y - (m.to.y - m.from.y) * left};
      const bool arrived = std::abs(m.to.x - p.x) < kArrived && std::abs(m.to.y - p.y) < kArrived;
      // The remaining way never quite reaches zero, so within half a point the content is set on
      // the target itself.
      applyOffset(arrived ? m.to : p);
      if (!arrived || motionSerial_ != serial) return;
      // The spring may have been moved by an inset change meanwhile.
      const std::optional<Point> bounceTo = motion_.bounceTo;
      if (bounceTo && !(*bounceTo == contentOffset())) {
        // The spring is stored directly because the link is already running.
        // scrollViewDidEndDecelerating waits until the spring is over, so run and spring together
        // report one end.
        Motion back;
        back.kind = Motion::Bounce;
        back.from = contentOffset();
        back.to = *bounceTo;
        back.start = now;
        motion_ = back;
        ++motionSerial_;
        return;
      }
      finishMotion(Motion::Decelerate);
      return;
    }
    case Motion::Bounce:
    case Motion::Animate: {
      const double duration = m.kind == Motion::Bounce ? kBounceDuration : kAnimationDuration;
      const double u = std::min(1.0, elapsed / duration);
      // Springing back eases out; an animated offset eases in and out.
      const double e = m.kind == Motion::Bounce ? 1 - std::pow(1 - u, 3) : u * u * (3 - 2 * u);
      // Halfway in time a spring has covered 1 - 0.5^3 = 0.875 of the way and an animated offset
      // 0.25 * 2 = 0.5. The last step uses the target itself, so no rounding remains.
      applyOffset(u >= 1 ? m.to : Point{m.from.x + (m.to.x - m.from.x) * e,
                                        m.from.y + (m.to.y - m.from.y) * e});
      // If a listener has just started another motion, finishing here would stop that one.
      if (u >= 1 && motionSerial_ == serial) finishMotion(m.kind);
      return;
    }
  }
}

void ScrollView::finishMotion(Motion::Kind ended) {
  // Stopped before the delegate is told, so a motion the delegate starts in its callback is not
  // cancelled.
  stopMotion();
  auto d = liveDelegate();
  if (!d) return;
  if (ended == Motion::Animate) {
    d->scrollViewDidEndScrollingAnimation(*this);
  } else {
    d->scrollViewDidEndDecelerating(*this);
  }
}

// ---------------------------------------------------------------------------
// Zoom

Ref<View> ScrollView::zoomView() {
  auto d = liveDelegate();
  return d ? d->viewForZoomingInScrollView(*this) : nullptr;
}

// Zero, negative, infinite and NaN scales are ignored. The maximum may end up below the minimum;
// the users of the range then treat the minimum as both ends.
void ScrollView::setMinimumZoomScale(double scale) {
  if (scale > 0 && std::isfinite(scale)) minZoom_ = scale;
}

void ScrollView::setMaximumZoomScale(double scale) {
  if (scale > 0 && std::isfinite(scale)) maxZoom_ = scale;
}

// The transform comes first, because the frame's size is then the scaled one. A view of 100 by 50
// at scale 2 has a frame of 200 by 100; the centre (100, 50) puts its corner at the content's
// origin, and the content size becomes 200 by 100.
void ScrollView::applyZoom(View& view, double scale) {
  zoomScale_ = scale;
  view.setTransform(gfx::AffineTransform::makeScale(scale, scale));
  const Size s = view.frame().size;
  view.setCenter(Point{s.width / 2, s.height / 2});
  setContentSize(s);
}

void ScrollView::setZoomScale_animated(double scale, bool animated) {
  // Written as a negated test so that NaN is rejected too.
  if (!(scale > 0) || !std::isfinite(scale)) return;
  scale = std::clamp(scale, minZoom_, std::max(minZoom_, maxZoom_));
  auto view = zoomView();
  // Without a view to zoom only the number is remembered, and the delegate is not told.
  if (!view) {
    zoomScale_ = scale;
    return;
  }
  if (!animated) {
    applyZoom(*view, scale);
    applyOffset(clampToRest(contentOffset()));
    if (auto d = liveDelegate()) d->scrollViewDidZoom(*this);
    return;
  }
  // The completion holds the scroll view weakly, so a pending animation does not keep it alive;
  // the zoomed view itself is held until then.
  Weak<ScrollView> weak = self<ScrollView>();
  View::animateWithDuration_animations_completion(
      kAnimationDuration,
      [&] {
        applyZoom(*view, scale);
        applyOffset(clampToRest(contentOffset()));
      },
      [weak, view, scale](bool) {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->liveDelegate()) d->scrollViewDidEndZooming_withView_atScale(*self, view.get(), scale);
      });
  if (auto d = liveDelegate()) d->scrollViewDidZoom(*this);
}

void ScrollView::zoomToRect_animated(const Rect& rect, bool animated) {
  auto view = zoomView();
  if (!view || rect.width() <= 0 || rect.height() <= 0) return;
  const Size b = bounds().size;
  // The smaller ratio lets the whole rectangle fit: a rectangle of 100 by 200 in a view of 300 by
  // 400 gives min(3, 2) = 2.
  const double scale = std::clamp(std::min(b.width / rect.width(), b.height / rect.height()),
                                  minZoom_, std::max(minZoom_, maxZoom_));
  auto apply = [this, view, scale, rect, b] {
    applyZoom(*view, scale);
    // The rectangle is in unscaled content points. With its middle at (100, 200), scale 2 and a
    // view of 300 by 400, the offset is (200 - 150, 400 - 200) = (50, 200), which centres it,
    // unless an edge is nearer.
    const Point mid{rect.minX() + rect.width() / 2, rect.minY() + rect.height() / 2};
    applyOffset(clampToRest(Point{mid.x * scale - b.width / 2, mid.y * scale - b.height / 2}));
  };
  if (!animated) {
    stopMotion();
    apply();
    if (auto d = liveDelegate()) d->scrollViewDidZoom(*this);
    return;
  }
  stopMotion();
  Weak<ScrollView> weak = self<ScrollView>();
  View::animateWithDuration_animations_completion(kAnimationDuration, apply, [weak, view, scale](bool) {
    auto self = weak.lock();
    if (!self) return;
    if (auto d = self->liveDelegate()) d->scrollViewDidEndZooming_withView_atScale(*self, view.get(), scale);
  });
  if (auto d = liveDelegate()) d->scrollViewDidZoom(*this);
}

void ScrollView::handlePinch(PinchGestureRecognizer* pinch) {
  if (pinch == nullptr) return;
  auto view = zoomView();
  const auto state = pinch->state();
  if (state == GestureRecognizerState::Began) {
    if (!view) return;
    stopMotion();
    zooming_ = true;
    pinchStartScale_ = zoomScale_;
    const Point c = pinch->locationInView(this);
    // Dividing by the scale gives a content point that stays the same while the scale changes.
    pinchAnchor_ = Point{c.x / zoomScale_, c.y / zoomScale_};
    if (auto d = liveDelegate()) d->scrollViewWillBeginZooming_withView(*this, view.get());
  }
  if (!zooming_ || !view) return;
  const double hi = std::max(minZoom_, maxZoom_);
  const Point c = pinch->locationInView(this);
  // Where the fingers are within the visible area, whatever the offset; taken before the zoom
  // moves anything. An anchor at 100, scale 2 and fingers 50 in from the edge need an offset of
  // 100 * 2 - 50 = 150.
  const Point local{c.x - contentOffset().x, c.y - contentOffset().y};
  if (state == GestureRecognizerState::Began || state == GestureRecognizerState::Changed) {
    double s = pinchStartScale_ * pinch->scale();
    // Past a limit the scale follows with the square root of the excess: with a maximum of 4, a
    // raw scale of 16 gives 4 * sqrt(4) = 8, and with a minimum of 1, 0.25 gives 0.5.
    if (!bouncesZoom_) {
      s = std::clamp(s, minZoom_, hi);
    } else if (s > hi) {
      s = hi * std::sqrt(s / hi);
    } else if (s < minZoom_) {
      s = minZoom_ * std::sqrt(s / minZoom_);
    }
    applyZoom(*view, s);
    // Keep the content point that was under the fingers under them.
    applyOffset(Point{pinchAnchor_.x * s - local.x, pinchAnchor_.y * s - local.y});
    if (auto d = liveDelegate()) d->scrollViewDidZoom(*this);
    return;
  }
  if (state != GestureRecognizerState::Ended && state != GestureRecognizerState::Cancelled) return;
  zooming_ = false;
  const double final = std::clamp(zoomScale_, minZoom_, hi);
  const Point anchor = pinchAnchor_;
  // Brings the scale and the offset back within their limits, still keeping the anchor under the
  // last finger position as far as the edges allow.
  auto settleAt = [this, view, final, anchor, local] {
    applyZoom(*view, final);
    applyOffset(clampToRest(Point{anchor.x * final - local.x, anchor.y * final - local.y}));
  };
  // Nothing to correct, so the end is reported at once and without an animation.
  if (final == zoomScale_ && !beyondEdge(contentOffset())) {
    if (auto d = liveDelegate()) d->scrollViewDidEndZooming_withView_atScale(*this, view.get(), final);
    return;
  }
  zoomBouncing_ = true;
  Weak<ScrollView> weak = self<ScrollView>();
  View::animateWithDuration_animations_completion(kAnimationDuration, settleAt,
                                                  [weak, view, final](bool) {
    auto self = weak.lock();
    if (!self) return;
    self->zoomBouncing_ = false;
    if (auto d = self->liveDelegate()) {
      d->scrollViewDidEndZooming_withView_atScale(*self, view.get(), final);
    }
  });
  if (auto d = liveDelegate()) d->scrollViewDidZoom(*this);
}

// ---------------------------------------------------------------------------
// Indicators

void ScrollView::setShowsVerticalScrollIndicator(bool on) {
  // Switching off removes the indicator right away; switching on takes effect the next time
  // indicators are shown.
  showsVertical_ = on;
  if (!on && vIndicator_) vIndicator_->removeFromSuperview();
}

void ScrollView::setShowsHorizontalScrollIndicator(bool on) {
  showsHorizontal_ = on;
  if (!on && hIndicator_) hIndicator_->removeFromSuperview();
}

void ScrollView::flashScrollIndicators() {
  // This also cancels a hide timer still pending, so repeated flashes leave just one, counted from
  // the latest.
  showIndicators(true);
  Weak<ScrollView> weak = self<ScrollView>();
  hideIndicators_ = MainLoop::main().schedule(0.5, [weak] {
    auto self = weak.lock();
    if (!self) return;
    // Cleared before hiding, so showIndicators does not try to cancel the timer that is running
    // right now.
    self->hideIndicators_ = 0;
    if (!self->dragging_ && self->motion_.kind == Motion::None) self->showIndicators(false);
  });
}

void ScrollView::showIndicators(bool show) {
  if (hideIndicators_ != 0) {
    MainLoop::main().cancel(hideIndicators_);
    hideIndicators_ = 0;
  }
  indicatorsShown_ = show;
  auto put = [this, show](Ref<ImageView>& indicator, bool wanted) {
    if (!show || !wanted) {
      if (indicator && indicator->superview() == this) indicator->removeFromSuperview();
      return;
    }
    if (!indicator) {
      // The picture is shared by the scroll views of a thread and drawn again when the screen
      // scale changes.
      static thread_local Ref<gfx::Image> picture;
      static thread_local double pictureScale = 0;
      if (!picture || pictureScale != screenScale()) {
        picture = indicatorImage();
        pictureScale = screenScale();
      }
      indicator = ImageView::imageViewWithImage(picture);
      indicator->layer()->setCornerRadius(kIndicatorThickness / 2);
      indicator->setClipsToBounds(true);
    }
    addSubview(indicator);  // on top of the content
  };
  put(vIndicator_, showsVertical_ && scrollsVertically());
  put(hIndicator_, showsHorizontal_ && scrollsHorizontally());
  // Placing comes last, because placeIndicators passes over indicators that are not in the view
  // yet.
  placeIndicators();
}

// Indicators are subviews and would scroll away with the content, so their frames are worked out
// from the current bounds after each change of offset.
void ScrollView::placeIndicators() {
  if (!indicatorsShown_) return;
  const Rect b = bounds();
  const Point lo = minimumContentOffset(), hi = maximumContentOffset();
  const EdgeInsets& in = indicatorInsets_;
  constexpr double kMargin = 1, kMinLength = 7;
  if (vIndicator_ && vIndicator_->superview() == this) {
    // In a view 400 high without insets the track is 398. Content 1600 high gives a length of 398
    // * 400 / 1600 = 99.5, and halfway down the indicator starts 0.5 * (398 - 99.5) = 149.25 along
    // the track.
    const double track = std::max(0.0, b.height() - in.top - in.bottom - 2 * kMargin);
    const double extent = contentSize_.height + contentInset_.top + contentInset_.bottom;
    const double length = extent > 0 ? std::clamp(track * b.height() / extent, kMinLength, track) : track;
    // Limited to 0 and 1, so content pulled past an edge leaves the indicator at the end of its
    // track.
    const double f = hi.y > lo.y ? std::clamp((b.minY() - lo.y) / (hi.y - lo.y), 0.0, 1.0) : 0;
    vIndicator_->setFrame(makeRect(b.maxX() - in.right - kMargin - kIndicatorThickness,
                                   b.minY() + in.top + kMargin + f * (track - length),
                                   kIndicatorThickness, length));
  }
  if (hIndicator_ && hIndicator_->superview() == this) {
    const double track = std::max(0.0, b.width() - in.left - in.right - 2 * kMargin);
    const double extent = contentSize_.width + contentInset_.left + contentInset_.right;
    const double length = extent > 0 ? std::clamp(track * b.width() / extent, kMinLength, track) : track;
    const double f = hi.x > lo.x ? std::clamp((b.minX() - lo.x) / (hi.x - lo.x), 0.0, 1.0) : 0;
    hIndicator_->setFrame(makeRect(b.minX() + in.left + kMargin + f * (track - length),
                                   b.maxY() - in.bottom - kMargin - kIndicatorThickness,
                                   length, kIndicatorThickness));
  }
}

// A new size changes the track and the edges without passing through applyOffset, so layout places
// the indicators again.
void ScrollView::layoutSubviews() { placeIndicators(); }

}  // namespace pf::ui
