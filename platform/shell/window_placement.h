// Where the desktop window goes and how large it is.
//
// The phone's screen at its scale is taller than most desktop displays (640 x
// 1136 pixels on a 768-pixel display): opened at that size and centred, the
// window's top and bottom, with the bars and tabs, would lie off the display.
// So the window is scaled down, keeping the screen's aspect ratio, until it
// and the frame the window manager draws around it fit the display's usable
// area (without panels and docks), and is centred in that area. A window that
// fits is never enlarged. The mouse reaches the screen through the same scale
// (TouchMapper maps the window's size onto the screen's points).
#pragma once

#include "platform/core/geometry.h"

namespace pf::shell {

// Whole pixels in the desktop's coordinates.
struct DisplayArea {
  int x = 0, y = 0, width = 0, height = 0;
};

// What the window manager adds around the window's content.
struct WindowBorders {
  int top = 0, left = 0, bottom = 0, right = 0;
};

// The content's place and size, in the desktop's coordinates.
struct WindowPlacement {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// The window for a screen of `points` at `scale` within `usable`. An area
// with no room (unknown, or smaller than the borders) leaves the size as
// asked, placed at the area's origin.
WindowPlacement placeWindow(Size points, double scale, const DisplayArea& usable,
                            const WindowBorders& borders = {});

}  // namespace pf::shell
