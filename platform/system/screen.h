// pf::Screen: the display the reader draws for, in points with a scale of
// pixels per point. The main screen is a setting of the process: the desktop
// host and tests choose it (tests use 320 by 568 points at scale 2, which is
// also the default); a headless tool may remove it, and code that needs one
// must then cope with none. Safe from any thread: a Screen never changes, a
// new setting makes a new one.
#pragma once

#include "platform/core/geometry.h"
#include "platform/core/object.h"

namespace pf {

class Screen : public Object {
 public:
  // Null when there is no main screen.
  static Ref<Screen> mainScreen();
  // False (and nothing changes) for a negative or non-finite size or a scale
  // that is not positive and finite.
  static bool setMainScreen(Size points, double scale);
  static void removeMainScreen();

  std::string className() const override { return "Screen"; }
  // Origin 0,0; size in points.
  Rect bounds() const { return Rect{{0, 0}, size_}; }
  double scale() const { return scale_; }

 private:
  Size size_;
  double scale_ = 1;
};

}  // namespace pf
