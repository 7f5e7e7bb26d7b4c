/*
 * Turns a view tree into text by a recursive walk: each view writes its entry into one shared
 * stream, then its subviews follow in order, one level deeper. Numbers written with decimals all
 * pass through one formatter, so frames, alpha and picture sizes round alike.
 */
#include "platform/ui/view_dump.h"

#include <cstdio>
#include <sstream>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace pf::ui {

namespace {

// Two decimals at most, trailing zeros dropped: the last bits of a
// turned frame differ between maths libraries, a dump must not.
std::string number(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  // 100 goes "100.00", "100.", "100": the point stops the loop before it reaches the zeros of the
  // whole number.
  std::string s = buffer;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  // A value such as -0.001 rounds to "-0.00" and strips to "-0", which must read the same as a
  // true zero.
  return s == "-0" ? "0" : s;
}

std::string rect(const Rect& r) {
  return "{{" + number(r.minX()) + ", " + number(r.minY()) + "}, {" + number(r.width()) + ", " +
         number(r.height()) + "}}";
}

void dumpInto(const View& view, int depth, std::ostringstream& out) {
  out << std::string(depth * 2, ' ') << view.className() << " frame=" << rect(view.frame());
  if (view.alpha() != 1) out << " alpha=" << number(view.alpha());
  if (view.tag() != 0) out << " tag=" << view.tag();
  if (view.isHidden()) out << " hidden";
  if (const auto* label = dynamic_cast<const Label*>(&view)) {
    out << " text=\"" << label->text().utf8() << "\"";
  }
  if (const auto* imageView = dynamic_cast<const ImageView*>(&view)) {
    if (const auto& image = imageView->image()) {
      out << " image=" << number(image->size().width) << "x" << number(image->size().height)
          << "@" << number(image->scale());
    }
  }
  out << "\n";
  for (const auto& sub : view.subviews()) dumpInto(*sub, depth + 1, out);
}

}  // namespace

std::string dumpViewTree(const View& view) {
  std::ostringstream out;
  dumpInto(view, 0, out);
  return out.str();
}

}  // namespace pf::ui
