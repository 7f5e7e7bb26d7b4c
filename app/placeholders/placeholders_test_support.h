// For the tests of folders below the bookshelf: a stand-in under the first
// tab's root name, since the shelf's own screen lies above them.
#pragma once

#include "app/placeholders/qv_tab_placeholder.h"
#include "platform/core/class_registry.h"

namespace placeholders_test {

class ShelfStandIn : public QVTabPlaceholder {
 public:
  std::string className() const override { return "QVBSViewController"; }

 protected:
  pf::String tabTitle() const override { return pf::String("书架"); }
};

inline void registerShelfStandIn() {
  pf::ClassBuilder<ShelfStandIn, QVTabPlaceholder>("QVBSViewController").commit();
}

}  // namespace placeholders_test
