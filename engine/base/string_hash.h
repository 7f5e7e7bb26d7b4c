// A hash that takes a std::string and a view of one alike, so that a map
// keyed by strings (with std::equal_to<>) is asked with bytes where they lie,
// without a copy: a book asks for each of its thousands of files and ids.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

struct StringViewHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
