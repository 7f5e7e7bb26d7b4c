// For the tests of folders below the bookshelf and the store: stand-ins
// under the first two tabs' root names, since the shelf's and the store's
// own screens lie above them.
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

class StoreStandIn : public QVTabPlaceholder {
 public:
  std::string className() const override { return "QVBookStoreViewController"; }

 protected:
  pf::String tabTitle() const override { return pf::String("书城"); }
};

inline void registerShelfStandIn() {
  pf::ClassBuilder<ShelfStandIn, QVTabPlaceholder>("QVBSViewController").commit();
}

inline void registerStoreStandIn() {
  pf::ClassBuilder<StoreStandIn, QVTabPlaceholder>("QVBookStoreViewController").commit();
}

}  // namespace placeholders_test
