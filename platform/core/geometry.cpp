/*
 * Writes geometry values as braced lists, building the larger forms from the smaller, so number
 * alone decides how a figure looks.
 */
#include "platform/core/geometry.h"

#include <charconv>

namespace pf {
namespace {

std::string number(double d) {
  // Negative zero compares equal to 0 and is replaced here, so two zeros that are equal also have
  // equal text.
  if (d == 0) d = 0;  // no "-0"
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
  return std::string(buffer, result.ptr);
}

std::string pair(double a, double b) { return "{" + number(a) + ", " + number(b) + "}"; }

}  // namespace

std::string describe(const Point& p) { return pair(p.x, p.y); }
std::string describe(const Size& s) { return pair(s.width, s.height); }
std::string describe(const Rect& r) {
  return "{" + describe(r.origin) + ", " + describe(r.size) + "}";
}
std::string describe(const EdgeInsets& e) {
  return "{" + number(e.top) + ", " + number(e.left) + ", " + number(e.bottom) + ", " +
         number(e.right) + "}";
}

}  // namespace pf
