/*
 * Judges a value by its raw bytes and decodes nothing, so "/a?next=%40x" passes.
 */
#include "platform/ui/web/page_path.h"

namespace pf::ui::web {

bool isHostPath(std::string_view value) {
  if (value.empty() || value.front() != '/') return false;
  if (value.size() > 1 && value[1] == '/') return false;
  // Unsigned, since bytes from 0x80 up could otherwise be negative and be refused as <= 0x20.
  for (unsigned char c : value) {
    if (c == '@' || c == '\\' || c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool isEmptyOrHostPath(std::string_view value) { return value.empty() || isHostPath(value); }

}  // namespace pf::ui::web
