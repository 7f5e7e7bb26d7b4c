// From a mouse to fingers.
//
// The left button is one finger. Holding Alt adds a second finger mirrored
// about the centre of the screen, so moving the mouse away from the centre
// spreads two fingers apart (a pinch); Alt pressed or let go during a drag
// puts the second finger down or lifts it. Mouse positions are in the host
// window's coordinates, whose size may differ from the screen's points (a
// window of points x scale pixels, or a high-DPI window); touches carry
// points. Each call answers the touches of one event, stamped with `time`
// (the main loop's clock), empty when nothing changed. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/ui/view.h"

namespace pf::shell {

class TouchMapper {
 public:
  // `window`: the host window's size in mouse coordinates; `points`: the screen's.
  TouchMapper(Size window, Size points);

  void setWindowSize(Size window) { window_ = window; }
  Point toPoints(Point mouse) const;

  std::vector<ui::Touch> press(Point mouse, bool alt, double time);
  // Only while the button is down; a move to the same point changes nothing.
  std::vector<ui::Touch> move(Point mouse, bool alt, double time);
  std::vector<ui::Touch> release(Point mouse, double time);
  // The window lost the mouse (focus gone, window closed): fingers cancelled.
  std::vector<ui::Touch> cancel(double time);

  bool isDown() const { return down_; }
  bool hasSecondFinger() const { return second_ != 0; }

 private:
  ui::Touch touch(uint64_t id, Point p, ui::TouchPhase phase, double time) const;
  Point mirrored(Point p) const { return Point{points_.width - p.x, points_.height - p.y}; }

  Size window_;
  Size points_;
  bool down_ = false;
  Point location_;
  uint64_t first_ = 0, second_ = 0;
  uint64_t nextId_ = 1;
};

}  // namespace pf::shell
