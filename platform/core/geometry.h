// Points, sizes, rectangles and edge insets of the platform, in points unless
// a caller says otherwise. Their text forms ("{640, 1136}") print numbers in
// the shortest form that reads back to the same value, so the text of a value
// is the same on every run (cache file names are made from it).
#pragma once

#include <string>

namespace pf {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  Point origin;
  Size size;
  friend bool operator==(const Rect&, const Rect&) = default;

  double minX() const { return origin.x; }
  double minY() const { return origin.y; }
  double maxX() const { return origin.x + size.width; }
  double maxY() const { return origin.y + size.height; }
  double width() const { return size.width; }
  double height() const { return size.height; }
};

inline Rect makeRect(double x, double y, double width, double height) {
  return Rect{{x, y}, {width, height}};
}

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

std::string describe(const Point& p);       // "{x, y}"
std::string describe(const Size& s);        // "{width, height}"
std::string describe(const Rect& r);        // "{{x, y}, {width, height}}"
std::string describe(const EdgeInsets& e);  // "{top, left, bottom, right}"

}  // namespace pf
