/*
 * Turns mouse events from a host window into the touches of one or two simulated fingers. press
 * starts a gesture, move updates it, and release or cancel ends it; outside a gesture the last
 * three answer nothing. location_ holds the first finger's latest point, and the second finger is
 * always computed from it by mirroring.
 */
#include "platform/shell/touch_mapper.h"

namespace pf::shell {

TouchMapper::TouchMapper(Size window, Size points) : window_(window), points_(points) {}

Point TouchMapper::toPoints(Point mouse) const {
  // A 640-wide window over 320 points gives 0.5, so mouse x 100 becomes 50. A window without a
  // size keeps coordinates unscaled instead of dividing by zero.
  const double sx = window_.width > 0 ? points_.width / window_.width : 1;
  const double sy = window_.height > 0 ? points_.height / window_.height : 1;
  return Point{mouse.x * sx, mouse.y * sy};
}

ui::Touch TouchMapper::touch(uint64_t id, Point p, ui::TouchPhase phase, double time) const {
  ui::Touch t;
  t.identifier = id;
  t.locationInWindow = p;
  t.phase = phase;
  t.timestamp = time;
  return t;
}

std::vector<ui::Touch> TouchMapper::press(Point mouse, bool alt, double time) {
  // A second press during a gesture is dropped, so the finger already down keeps its identifier.
  if (down_) return {};
  down_ = true;
  location_ = toPoints(mouse);
  first_ = nextId_++;
  std::vector<ui::Touch> out{touch(first_, location_, ui::TouchPhase::Began, time)};
  if (alt) {
    second_ = nextId_++;
    out.push_back(touch(second_, mirrored(location_), ui::TouchPhase::Began, time));
  }
  return out;
}

std::vector<ui::Touch> TouchMapper::move(Point mouse, bool alt, double time) {
  if (!down_) return {};
  const Point p = toPoints(mouse);
  const bool moved = p.x != location_.x || p.y != location_.y;
  std::vector<ui::Touch> out;
  if (moved) out.push_back(touch(first_, p, ui::TouchPhase::Moved, time));
  // Zero means no second finger; nextId_ starts at 1, so a live finger is not mistaken for none.
  if (alt && second_ == 0) {
    second_ = nextId_++;
    out.push_back(touch(second_, mirrored(p), ui::TouchPhase::Began, time));
  } else if (!alt && second_ != 0) {
    // location_ still holds the previous point here, so the finger lifts where it was last
    // reported.
    out.push_back(touch(second_, mirrored(location_), ui::TouchPhase::Ended, time));
    second_ = 0;
  } else if (second_ != 0 && moved) {
    out.push_back(touch(second_, mirrored(p), ui::TouchPhase::Moved, time));
  }
  location_ = p;
  return out;
}

std::vector<ui::Touch> TouchMapper::release(Point mouse, double time) {
  if (!down_) return {};
  location_ = toPoints(mouse);
  std::vector<ui::Touch> out{touch(first_, location_, ui::TouchPhase::Ended, time)};
  if (second_ != 0) out.push_back(touch(second_, mirrored(location_), ui::TouchPhase::Ended, time));
  down_ = false;
  first_ = second_ = 0;
  return out;
}

std::vector<ui::Touch> TouchMapper::cancel(double time) {
  if (!down_) return {};
  std::vector<ui::Touch> out{touch(first_, location_, ui::TouchPhase::Cancelled, time)};
  if (second_ != 0) out.push_back(touch(second_, mirrored(location_), ui::TouchPhase::Cancelled, time));
  down_ = false;
  first_ = second_ = 0;
  return out;
}

}  // namespace pf::shell
