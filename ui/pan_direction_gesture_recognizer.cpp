/*
 * Decides on the first move whether a drag begins, from the slope between the touch-down point and
 * that move, and then reports later moves with their horizontal direction. touchedPoint_ carries
 * the previous position from one handler to the next, so a move reads it before overwriting it.
 */
#include "ui/pan_direction_gesture_recognizer.h"

#include <cmath>
#include <limits>

using pf::Point;
using State = pf::ui::GestureRecognizerState;

Point PanDirectionGestureRecognizer::locationOf(const std::vector<pf::ui::Touch>& touches) const {
  auto v = view();
  if (touches.empty()) return touchedPoint_;
  return touches.front().locationInView(v.get());
}

void PanDirectionGestureRecognizer::touchesBegan_withEvent(const std::vector<pf::ui::Touch>& touches,
                                                           const pf::ui::Event&) {
  beginPoint_ = touchedPoint_ = locationOf(touches);
}

void PanDirectionGestureRecognizer::touchesMoved_withEvent(const std::vector<pf::ui::Touch>& touches,
                                                           const pf::ui::Event&) {
  const Point p = locationOf(touches), t = touchedPoint_;
  // Measured from the previous point, not from where the drag began: after 100, 130, 110 the
  // direction is left. It is set ahead of both setState() calls, so the new state comes with this
  // move's direction.
  gestureDirection_ = p.x > t.x ? PanDirectionRight : p.x < t.x ? PanDirectionLeft : PanDirectionNone;
  if (state() != State::Possible) {
    touchedPoint_ = p;
    setState(State::Changed);
    return;
  }
  // Tested before the vertical case, so a move that changes neither coordinate gets slope 0 and
  // cancels.
  if (p.y == t.y) {
    k_ = 0;
  } else if (p.x == t.x) {
    k_ = std::numeric_limits<float>::max();
  } else {
    k_ = static_cast<float>((p.y - t.y) / (p.x - t.x));
  }
  touchedPoint_ = p;
  // Compared as floats, so a move of exactly the threshold's slope does not
  // round its way above it.
  setState(std::fabs(k_) > kBeginSlope ? State::Began : State::Cancelled);
}

void PanDirectionGestureRecognizer::touchesEnded_withEvent(const std::vector<pf::ui::Touch>&,
                                                           const pf::ui::Event&) {
  const State s = state();
  setState(s == State::Began || s == State::Changed ? State::Ended : State::Failed);
}

void PanDirectionGestureRecognizer::touchesCancelled_withEvent(const std::vector<pf::ui::Touch>&,
                                                               const pf::ui::Event&) {
  beginPoint_ = touchedPoint_ = Point{0, 0};
  setState(State::Cancelled);
}
