// For the tests of folders below the bookshelf, the store and the reviews:
// stand-ins under the first three tabs' root names, since those tabs' own
// screens lie above them.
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

class ReviewsStandIn : public QVTabPlaceholder {
 public:
  std::string className() const override { return "QVBookReviewsViewController"; }

 protected:
  pf::String tabTitle() const override { return pf::String("书评"); }
};

inline void registerShelfStandIn() {
  pf::ClassBuilder<ShelfStandIn, QVTabPlaceholder>("QVBSViewController").commit();
}

inline void registerStoreStandIn() {
  pf::ClassBuilder<StoreStandIn, QVTabPlaceholder>("QVBookStoreViewController").commit();
}

inline void registerReviewsStandIn() {
  pf::ClassBuilder<ReviewsStandIn, QVTabPlaceholder>("QVBookReviewsViewController").commit();
}

}  // namespace placeholders_test
