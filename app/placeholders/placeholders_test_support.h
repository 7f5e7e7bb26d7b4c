// For the tests of folders below the bookshelf, the store and the personal
// center: stand-ins under those tabs' root names, since their own screens
// lie above them.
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

class PersonalStandIn : public QVTabPlaceholder {
 public:
  std::string className() const override { return "QVMoreViewController"; }

 protected:
  pf::String tabTitle() const override { return pf::String("个人"); }
};

inline void registerShelfStandIn() {
  pf::ClassBuilder<ShelfStandIn, QVTabPlaceholder>("QVBSViewController").commit();
}

inline void registerStoreStandIn() {
  pf::ClassBuilder<StoreStandIn, QVTabPlaceholder>("QVBookStoreViewController").commit();
}

// The registry keeps the first class of a name: a test that registered the
// personal center's own root keeps it.
inline void registerPersonalStandIn() {
  pf::ClassBuilder<PersonalStandIn, QVTabPlaceholder>("QVMoreViewController").commit();
}

}  // namespace placeholders_test
