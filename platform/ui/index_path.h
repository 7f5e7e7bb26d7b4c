// pf::ui::IndexPath: a row (or item) within a section of a table or a
// collection view.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace pf::ui {

struct IndexPath {
  int64_t section = 0;
  int64_t row = 0;

  static IndexPath forRow_inSection(int64_t row, int64_t section) { return {section, row}; }
  static IndexPath forItem_inSection(int64_t item, int64_t section) { return {section, item}; }
  int64_t item() const { return row; }

  // Section first, then row: the order rows appear in.
  friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
  friend bool operator==(const IndexPath&, const IndexPath&) = default;
};

// "{section, row}"
inline std::string describe(const IndexPath& p) {
  // Appended one after another: GCC 12 takes a literal put before a
  // temporary string for an overlapping copy (-Wrestrict).
  std::string text = "{";
  text.append(std::to_string(p.section)).append(", ").append(std::to_string(p.row)).append("}");
  return text;
}

}  // namespace pf::ui
