/*
 * Computes the window's content rectangle: the wanted size is shrunk by one common factor to fit
 * the room inside the borders, then centred there.
 */
#include "platform/shell/window_placement.h"

#include <algorithm>
#include <cmath>

namespace pf::shell {

WindowPlacement placeWindow(Size points, double scale, const DisplayArea& usable, const WindowBorders& borders) {
  // At least one pixel, so the divisions for fit cannot divide by zero.
  const double wantedW = std::max(1.0, points.width * scale);
  const double wantedH = std::max(1.0, points.height * scale);
  const int roomW = usable.width - borders.left - borders.right;
  const int roomH = usable.height - borders.top - borders.bottom;
  WindowPlacement p;
  if (roomW <= 0 || roomH <= 0) {
    p.width = static_cast<int>(std::lround(wantedW));
    p.height = static_cast<int>(std::lround(wantedH));
    p.x = usable.x + borders.left;
    p.y = usable.y + borders.top;
    return p;
  }
  // Wanting 640 x 1136 in a room of 1366 x 738 gives 738 / 1136, about 0.65: the window becomes
  // 416 x 738, with 475 pixels to its left.
  const double fit = std::min({1.0, roomW / wantedW, roomH / wantedH});
  // Rounded, then held inside the room: a half pixel must not push the
  // bottom edge off the display.
  p.width = std::clamp(static_cast<int>(std::lround(wantedW * fit)), 1, roomW);
  p.height = std::clamp(static_cast<int>(std::lround(wantedH * fit)), 1, roomH);
  p.x = usable.x + borders.left + (roomW - p.width) / 2;
  p.y = usable.y + borders.top + (roomH - p.height) / 2;
  return p;
}

}  // namespace pf::shell
