// Touch drivers for screen tests: fingers put down, moved and lifted
// through Window::sendEvent, with the virtual clock advanced between events
// so durations and velocities come out as they would on a device.
//
//   Finger f(window, {100, 100});   // down
//   advance(0.4);                   // held
//   f.moveTo({100, 140});           // moved
//   f.lift();                       // up
//
// Points are in the window's coordinates. Main thread, virtual clock.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace pf::testing {

// A fresh identifier for a touch.
uint64_t nextTouchIdentifier();

// Sends one event of `touches` (timestamps and windows filled in).
void sendTouches(ui::Window& window, const std::vector<ui::Touch>& touches);

class Finger {
 public:
  // Puts the finger down at `p` (`tapCount` as the touch reports it).
  Finger(ui::Window& window, Point p, int tapCount = 1);
  ~Finger();
  Finger(const Finger&) = delete;
  Finger& operator=(const Finger&) = delete;

  void moveTo(Point p);
  void lift();
  void cancel();
  Point location() const { return location_; }
  bool isDown() const { return down_; }
  // The touch as the next event would carry it.
  ui::Touch touch(ui::TouchPhase phase) const;

 private:
  Ref<ui::Window> window_;
  uint64_t id_;
  int tapCount_;
  Point location_;
  bool down_ = true;
};

// Down, 0.05 s, up.
void tap(ui::Window& window, Point p, int tapCount = 1);
// Two taps 0.1 s apart (the second reports tap count 2).
void doubleTap(ui::Window& window, Point p);
// Down, held `seconds`, up.
void longPress(ui::Window& window, Point p, double seconds = 1.0);
// Down at `from`, `steps` moves evenly over `seconds` to `to`, up there.
void pan(ui::Window& window, Point from, Point to, double seconds = 0.25, int steps = 10);
// Two fingers on a horizontal line through `center`, `fromDistance` apart,
// moved together to `toDistance` apart over `seconds`.
void pinch(ui::Window& window, Point center, double fromDistance, double toDistance,
           double seconds = 0.25, int steps = 10);
// A quick pan: 0.1 s in 5 moves.
void swipe(ui::Window& window, Point from, Point to);

}  // namespace pf::testing
