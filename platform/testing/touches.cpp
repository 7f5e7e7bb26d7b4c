/*
 * Turns gestures into touch events for a window, stamped with the main loop's virtual time. Finger
 * keeps one touch's identity and position from down to up. Tap, long press and pan are built on
 * it, while pinch builds its two touches itself so that both travel in the same event. Time passes
 * only where a driver advances the clock between events.
 */
#include "platform/testing/touches.h"

#include <cmath>

#include "platform/runtime/main_loop.h"

namespace pf::testing {

namespace {

void advanceClock(double seconds) {
  if (seconds > 0) MainLoop::main().advance(seconds);
}

Point between(Point a, Point b, double f) {
  return Point{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
}

}  // namespace

uint64_t nextTouchIdentifier() {
  // The count runs on for the whole process, so two touches never share an identifier, even across
  // tests. The first one handed out is 1001.
  static uint64_t next = 1000;
  return ++next;
}

void sendTouches(ui::Window& window, const std::vector<ui::Touch>& touches) {
  auto event = make<ui::Event>();
  event->timestamp = MainLoop::main().now();
  event->touches = touches;
  // Stamps the event's own copy, so the caller's touches keep their timestamps.
  for (auto& t : event->touches) t.timestamp = event->timestamp;
  window.sendEvent(*event);
}

Finger::Finger(ui::Window& window, Point p, int tapCount)
    : window_(window.self<ui::Window>()), id_(nextTouchIdentifier()), tapCount_(tapCount),
      location_(p) {
  sendTouches(*window_, {touch(ui::TouchPhase::Began)});
}

Finger::~Finger() {
  // A finger a test forgot stays on the glass no longer than the test.
  if (down_) cancel();
}

ui::Touch Finger::touch(ui::TouchPhase phase) const {
  ui::Touch t;
  t.identifier = id_;
  t.phase = phase;
  t.locationInWindow = location_;
  t.tapCount = tapCount_;
  return t;
}

void Finger::moveTo(Point p) {
  if (!down_) return;
  location_ = p;
  sendTouches(*window_, {touch(ui::TouchPhase::Moved)});
}

void Finger::lift() {
  if (!down_) return;
  // Cleared before the event goes out, so a handler that calls lift() or cancel() again returns at
  // once and the touch ends only once.
  down_ = false;
  sendTouches(*window_, {touch(ui::TouchPhase::Ended)});
}

void Finger::cancel() {
  if (!down_) return;
  down_ = false;
  sendTouches(*window_, {touch(ui::TouchPhase::Cancelled)});
}

void tap(ui::Window& window, Point p, int tapCount) {
  Finger f(window, p, tapCount);
  advanceClock(0.05);
  f.lift();
}

void doubleTap(ui::Window& window, Point p) {
  tap(window, p, 1);
  advanceClock(0.1);
  tap(window, p, 2);
}

void longPress(ui::Window& window, Point p, double seconds) {
  Finger f(window, p);
  advanceClock(seconds);
  f.lift();
}

void pan(ui::Window& window, Point from, Point to, double seconds, int steps) {
  // At least one step keeps the division below valid and makes sure the finger reaches `to`. With
  // 0.25 s and 10 steps, each move comes 0.025 s after the event before it, and the last has
  // factor 1.
  steps = std::max(1, steps);
  Finger f(window, from);
  for (int i = 1; i <= steps; ++i) {
    advanceClock(seconds / steps);
    f.moveTo(between(from, to, double(i) / steps));
  }
  f.lift();
}

void pinch(ui::Window& window, Point center, double fromDistance, double toDistance,
           double seconds, int steps) {
  steps = std::max(1, steps);
  const uint64_t a = nextTouchIdentifier(), b = nextTouchIdentifier();
  auto pair = [&](double spread, ui::TouchPhase phase) {
    ui::Touch left, right;
    left.identifier = a, right.identifier = b;
    left.phase = right.phase = phase;
    // Each finger sits half the spread from the center: a spread of 100 around x = 160 gives 110
    // and 210.
    left.locationInWindow = Point{center.x - spread / 2, center.y};
    right.locationInWindow = Point{center.x + spread / 2, center.y};
    return std::vector<ui::Touch>{left, right};
  };
  sendTouches(window, pair(fromDistance, ui::TouchPhase::Began));
  for (int i = 1; i <= steps; ++i) {
    advanceClock(seconds / steps);
    const double spread = fromDistance + (toDistance - fromDistance) * double(i) / steps;
    sendTouches(window, pair(spread, ui::TouchPhase::Moved));
  }
  sendTouches(window, pair(toDistance, ui::TouchPhase::Ended));
}

void swipe(ui::Window& window, Point from, Point to) { pan(window, from, to, 0.1, 5); }

}  // namespace pf::testing
