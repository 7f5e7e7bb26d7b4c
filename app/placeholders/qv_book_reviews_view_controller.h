// QVBookReviewsViewController: stand-in for the reviews tab's root screen.
#pragma once

#include "app/placeholders/qv_tab_placeholder.h"

class QVBookReviewsViewController : public QVTabPlaceholder {
 public:
  std::string className() const override { return "QVBookReviewsViewController"; }

 protected:
  pf::String tabTitle() const override { return pf::String("书评"); }
};
