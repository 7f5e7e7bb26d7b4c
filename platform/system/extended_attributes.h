// The store behind FileManager's extended attributes for items whose file
// system refuses user attributes. Internal to platform/system.
#pragma once

#include <string>

namespace pf::detail {

// Drops the stored attributes of the item at `path` and, for a folder, of
// everything below it (called before the items are removed, so a later file
// that gets the same inode does not inherit them).
void forgetFallbackAttributesBelow(const std::string& path);

}  // namespace pf::detail
