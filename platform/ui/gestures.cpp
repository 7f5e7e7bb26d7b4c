/*
 * Turns touch callbacks into gesture states. Each recognizer leaves Possible through setState, and
 * the base class supplies the finger count, centroid and timers. A landing records where or when
 * the fingers started, moves and lifts are judged against that record, and reset clears it for the
 * next gesture. Tap and swipe go straight from Possible to Ended, while long press, pan and pinch
 * pass through Began and Changed. The finger count includes the touches being delivered, in
 * touchesEnded too, so the fingers still down are the count less the lifted ones.
 */
#include "platform/ui/gestures.h"

#include <cmath>

#include "platform/ui/window.h"

namespace pf::ui {

namespace {

using State = GestureRecognizerState;

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Whether any finger strayed more than `limit` from where it went down.
bool strayed(const std::vector<Touch>& touches, const std::map<uint64_t, Point>& downAt,
             double limit) {
  for (const auto& t : touches) {
    auto it = downAt.find(t.identifier);
    if (it != downAt.end() && distance(it->second, t.locationInWindow) > limit) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tap

void TapGestureRecognizer::touchesBegan_withEvent(const std::vector<Touch>& touches, const Event&) {
  cancelTimer();  // the next tap came in time
  for (const auto& t : touches) downAt_[t.identifier] = t.locationInWindow;
  // Keeps the peak count because fingers may lift one by one: in a two-finger tap the first lift
  // leaves one down, yet the peak still reads 2 when the last one goes.
  fingersThisTap_ = std::max(fingersThisTap_, numberOfTouches());
  if (numberOfTouches() > size_t(touchesRequired_)) setState(State::Failed);
}

void TapGestureRecognizer::touchesMoved_withEvent(const std::vector<Touch>& touches, const Event&) {
  if (strayed(touches, downAt_, kAllowableMovement)) setState(State::Failed);
}

void TapGestureRecognizer::touchesEnded_withEvent(const std::vector<Touch>& touches, const Event&) {
  // The lift is checked as well as the moves, since its position may be the first one seen beyond
  // the limit.
  if (strayed(touches, downAt_, kAllowableMovement)) {
    setState(State::Failed);
    return;
  }
  if (numberOfTouches() > touches.size()) return;  // fingers still down
  if (fingersThisTap_ != size_t(touchesRequired_)) {
    setState(State::Failed);
    return;
  }
  // Cleared per tap, so the next tap is judged on its own fingers and places; only taps_ carries
  // over. With two taps required, the first lift makes taps_ 1 and starts the wait, and the second
  // makes it 2 and ends the gesture.
  fingersThisTap_ = 0;
  downAt_.clear();
  if (++taps_ >= tapsRequired_) {
    setState(State::Ended);
    return;
  }
  startTimer(kMultipleTapInterval, [this] {
    if (state() == State::Possible) setState(State::Failed);
  });
}

void TapGestureRecognizer::reset() {
  taps_ = 0;
  fingersThisTap_ = 0;
  downAt_.clear();
}

// ---------------------------------------------------------------------------
// Long press

void LongPressGestureRecognizer::touchesBegan_withEvent(const std::vector<Touch>& touches,
                                                        const Event&) {
  for (const auto& t : touches) downAt_[t.identifier] = t.locationInWindow;
  // An extra finger can fail a press only while it is still Possible, not once it has begun.
  if (state() != State::Possible) return;
  if (numberOfTouches() > size_t(touchesRequired_)) {
    setState(State::Failed);
    return;
  }
  // The wait starts when the last required finger lands, so a two-finger press is timed from the
  // second finger.
  if (numberOfTouches() == size_t(touchesRequired_)) {
    startTimer(minimumPressDuration_, [this] {
      if (state() == State::Possible) setState(State::Began);
    });
  }
}

void LongPressGestureRecognizer::touchesMoved_withEvent(const std::vector<Touch>& touches,
                                                        const Event&) {
  // The movement limit holds only until the press begins; after that a move of any length is
  // reported as Changed, so the press can be dragged.
  if (state() == State::Possible) {
    if (strayed(touches, downAt_, allowableMovement_)) setState(State::Failed);
  } else if (state() == State::Began || state() == State::Changed) {
    setState(State::Changed);
  }
}

void LongPressGestureRecognizer::touchesEnded_withEvent(const std::vector<Touch>& touches,
                                                        const Event&) {
  // The first finger to lift ends the press, even when several were required. A lift before the
  // duration is up fails it.
  if (state() == State::Began || state() == State::Changed) {
    setState(State::Ended);
  } else if (state() == State::Possible) {
    setState(State::Failed);
  }
}

void LongPressGestureRecognizer::reset() {
  downAt_.clear();
}

// ---------------------------------------------------------------------------
// Pan

Point PanGestureRecognizer::vectorInView(Point v, const View* view) const {
  if (view == nullptr) return v;
  // Converting both the zero point and the vector's tip and subtracting cancels the view's offset,
  // leaving only its scale or rotation. For a view placed at (100, 50), the vector (10, 0) gives
  // (-100, -50) and (-90, -50), so still (10, 0).
  const Point a = view->convertPoint_fromView(Point{0, 0}, nullptr);
  const Point b = view->convertPoint_fromView(v, nullptr);
  return Point{b.x - a.x, b.y - a.y};
}

Point PanGestureRecognizer::translationInView(const View* view) const {
  // Once a pan has ended and been reset there is no translation; the last
  // finger's place less a cleared origin would read as a pan to the right.
  if (state() == State::Possible && numberOfTouches() == 0) return Point{};
  const Point c = centroidInWindow();
  return vectorInView(Point{c.x - origin_.x, c.y - origin_.y}, view);
}

void PanGestureRecognizer::setTranslation_inView(Point translation, const View* view) {
  // The origin is moved so that the current place reads as `translation`.
  const Point inWindow = view == nullptr ? translation : [&] {
    const Point a = view->convertPoint_toView(Point{0, 0}, nullptr);
    const Point b = view->convertPoint_toView(translation, nullptr);
    return Point{b.x - a.x, b.y - a.y};
  }();
  const Point c = centroidInWindow();
  // With the centroid at (150, 80), a translation of (20, 0) puts the origin at (130, 80). Setting
  // zero puts it at the centroid, so later reads give only the movement since.
  origin_ = Point{c.x - inWindow.x, c.y - inWindow.y};
}

Point PanGestureRecognizer::velocityInView(const View* view) const {
  return vectorInView(velocity_, view);
}

void PanGestureRecognizer::touchesBegan_withEvent(const std::vector<Touch>& touches,
                                                  const Event& event) {
  // Start position and maximum count matter only before the pan begins; a finger landing later
  // cannot fail it.
  if (state() == State::Possible) {
    for (const auto& t : touches) {
      if (!acceptsStart(t)) {
        setState(State::Failed);
        return;
      }
    }
    if (numberOfTouches() > maxTouches_) {
      setState(State::Failed);
      return;
    }
  }
  // A finger joining or leaving moves the middle; the translation must not jump.
  const Point translation{lastCentroid_.x - origin_.x, lastCentroid_.y - origin_.y};
  // The translation above has to be taken from the old centroid, before this line replaces it.
  lastCentroid_ = centroidInWindow();
  lastTime_ = event.timestamp;
  // All fingers down are new, so this is a fresh start. Otherwise the origin shifts with the
  // centroid: a finger that went from x 100 to 130 has moved 30, and when a second lands at 230
  // the centroid becomes 180 and the origin 150, still 30.
  if (numberOfTouches() == touches.size()) {
    origin_ = lastCentroid_;
  } else {
    setTranslation_inView(translation, nullptr);
  }
}

void PanGestureRecognizer::touchesMoved_withEvent(const std::vector<Touch>& touches,
                                                  const Event& event) {
  const Point c = centroidInWindow();
  double when = event.timestamp;
  for (const auto& t : touches) when = std::max(when, t.timestamp);
  const double dt = when - lastTime_;
  // Without elapsed time the division has no meaning, so the previous velocity stays. Moving 12
  // points in 0.016 seconds gives 750 points per second.
  if (dt > 0) {
    velocity_ = Point{(c.x - lastCentroid_.x) / dt, (c.y - lastCentroid_.y) / dt};
    lastTime_ = when;
  }
  lastCentroid_ = c;
  if (state() == State::Possible) {
    const Point t = translationInView(nullptr);
    // With too few fingers the pan stays Possible rather than failing. The origin is not moved
    // here, so the first Began already reports the distance covered.
    if (numberOfTouches() >= minTouches_ && std::hypot(t.x, t.y) >= kPanThreshold) {
      setState(State::Began);
    }
  } else if (state() == State::Began || state() == State::Changed) {
    setState(State::Changed);
  }
}

void PanGestureRecognizer::touchesEnded_withEvent(const std::vector<Touch>& touches,
                                                  const Event& event) {
  // The min keeps the unsigned subtraction from wrapping below zero.
  const size_t left = numberOfTouches() - std::min(numberOfTouches(), touches.size());
  if (state() == State::Possible) {
    // Fingers still down may yet start the pan, so it fails only when none are left.
    if (left == 0) setState(State::Failed);
    return;
  }
  if (left == 0 || left < minTouches_) {
    setState(State::Ended);
    return;
  }
}

void PanGestureRecognizer::reset() {
  origin_ = Point{};
  velocity_ = Point{};
  lastCentroid_ = Point{};
  lastTime_ = 0;
}

bool ScreenEdgePanGestureRecognizer::acceptsStart(const Touch& touch) const {
  // A touch whose window is gone has no edge to measure from and is refused, which fails the pan.
  auto window = touch.window.lock();
  if (!window) return false;
  const Rect b = window->bounds();
  const Point p = touch.locationInWindow;
  // One chosen edge is enough, so with left and top set a touch at x 15 passes at any height. With
  // no edges set, nothing passes.
  return ((edges_ & RectEdgeLeft) && p.x - b.minX() <= kEdgeWidth) ||
         ((edges_ & RectEdgeRight) && b.maxX() - p.x <= kEdgeWidth) ||
         ((edges_ & RectEdgeTop) && p.y - b.minY() <= kEdgeWidth) ||
         ((edges_ & RectEdgeBottom) && b.maxY() - p.y <= kEdgeWidth);
}

// ---------------------------------------------------------------------------
// Pinch

double PinchGestureRecognizer::spread() const {
  if (numberOfTouches() < 2) return 0;
  // Only the first two entries are measured, whatever the number of fingers.
  const auto& all = touches();
  auto first = all.begin();
  auto second = std::next(first);
  return distance(first->second.locationInWindow, second->second.locationInWindow);
}

void PinchGestureRecognizer::setScale(double scale) {
  // Written as a negated comparison so that NaN is rejected along with zero and negatives; the
  // value is a divisor below.
  if (!(scale > 0) || !std::isfinite(scale)) return;
  // Rebased so the current spread reads as `scale`.
  const double s = spread();
  // At a spread of 200, setting 1 makes the start spread 200, and opening to 300 then reads 1.5.
  if (s > 0) startSpread_ = s / scale;
  scale_ = scale;
}

void PinchGestureRecognizer::touchesBegan_withEvent(const std::vector<Touch>&, const Event& event) {
  if (numberOfTouches() > 2) {
    if (state() == State::Possible) setState(State::Failed);
    return;
  }
  if (numberOfTouches() == 2) {
    // Dividing by the current scale makes the first reading continue from it instead of jumping
    // back to 1.
    startSpread_ = spread() / scale_;
    lastTime_ = event.timestamp;
  }
}

void PinchGestureRecognizer::touchesMoved_withEvent(const std::vector<Touch>&, const Event& event) {
  // Moves are ignored while a third finger is down, and a zero start spread would make the
  // division below meaningless.
  if (numberOfTouches() != 2 || startSpread_ <= 0) return;
  const double s = spread();
  const double scale = s / startSpread_;
  const double dt = event.timestamp - lastTime_;
  if (dt > 0) {
    // Needs the old scale_, so it comes before the assignment below. Going from 1.0 to 1.1 in 0.02
    // seconds gives 5 per second.
    velocity_ = (scale - scale_) / dt;
    lastTime_ = event.timestamp;
  }
  scale_ = scale;
  if (state() == State::Possible) {
    // Either way counts: from a start spread of 100, the pinch begins at 110 or at 90.
    if (std::abs(s - startSpread_) >= kPanThreshold) setState(State::Began);
  } else if (state() == State::Began || state() == State::Changed) {
    setState(State::Changed);
  }
}

void PinchGestureRecognizer::touchesEnded_withEvent(const std::vector<Touch>&, const Event&) {
  // One lifted finger is enough to end or fail the pinch.
  if (state() == State::Began || state() == State::Changed) {
    setState(State::Ended);
  } else if (state() == State::Possible) {
    setState(State::Failed);
  }
}

void PinchGestureRecognizer::reset() {
  startSpread_ = 0;
  scale_ = 1;
  velocity_ = 0;
  lastTime_ = 0;
}

// ---------------------------------------------------------------------------
// Swipe

void SwipeGestureRecognizer::touchesBegan_withEvent(const std::vector<Touch>& touches,
                                                    const Event& event) {
  if (numberOfTouches() > size_t(touchesRequired_)) {
    setState(State::Failed);
    return;
  }
  // Taken again at each landing, so distance and time count from the last finger to go down.
  start_ = centroidInWindow();
  startTime_ = event.timestamp;
}

void SwipeGestureRecognizer::touchesMoved_withEvent(const std::vector<Touch>&, const Event& event) {
  // Checked on moves only; a finger that rests too long fails at its next move or when it lifts.
  if (event.timestamp - startTime_ > kMaximumTime) {
    setState(State::Failed);
    return;
  }
  if (numberOfTouches() != size_t(touchesRequired_)) return;
  const Point c = centroidInWindow();
  const double dx = c.x - start_.x, dy = c.y - start_.y;
  struct Way {
    unsigned bit;
    double along, across;
  };
  // Each entry turns the movement so that along is positive in its direction; y grows downwards. A
  // move of (60, 20) passes as right, as 60 is at least 50 and 20 at most 30; (60, 40) does not.
  for (const Way& w : {Way{SwipeDirectionRight, dx, dy}, Way{SwipeDirectionLeft, -dx, dy},
                       Way{SwipeDirectionDown, dy, dx}, Way{SwipeDirectionUp, -dy, dx}}) {
    if ((direction_ & w.bit) && w.along >= kMinimumDistance &&
        std::abs(w.across) <= w.along / 2) {
      setState(State::Ended);
      return;
    }
  }
}

void SwipeGestureRecognizer::touchesEnded_withEvent(const std::vector<Touch>&, const Event&) {
  // A swipe is recognized during a move, so a lift while still Possible means it fell short.
  if (state() == State::Possible) setState(State::Failed);
}

void SwipeGestureRecognizer::reset() {
  start_ = Point{};
  startTime_ = 0;
}

}  // namespace pf::ui
