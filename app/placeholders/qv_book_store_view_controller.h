// QVBookStoreViewController: stand-in for the store tab's root screen.
#pragma once

#include "app/placeholders/qv_tab_placeholder.h"

class QVBookStoreViewController : public QVTabPlaceholder {
 public:
  std::string className() const override { return "QVBookStoreViewController"; }

 protected:
  pf::String tabTitle() const override { return pf::String("书城"); }
};
