// Rectangle arithmetic shared by the layer tree and the window's damage.
#pragma once

#include <algorithm>

#include "platform/core/geometry.h"

namespace pf::ui::detail {

inline bool isEmpty(const Rect& r) { return r.width() <= 0 || r.height() <= 0; }

// The smallest rectangle holding both; an empty one adds nothing.
inline Rect unite(const Rect& a, const Rect& b) {
  if (a.width() <= 0 && a.height() <= 0) return b;
  if (b.width() <= 0 && b.height() <= 0) return a;
  const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
  const double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
  return makeRect(x0, y0, x1 - x0, y1 - y0);
}

inline bool intersects(const Rect& a, const Rect& b) {
  return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

// Empty when they do not overlap.
inline Rect intersection(const Rect& a, const Rect& b) {
  const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
  const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
  if (x1 <= x0 || y1 <= y0) return Rect{};
  return makeRect(x0, y0, x1 - x0, y1 - y0);
}

inline bool contains(const Rect& outer, const Rect& inner) {
  return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() &&
         inner.maxX() <= outer.maxX() && inner.maxY() <= outer.maxY();
}

}  // namespace pf::ui::detail
