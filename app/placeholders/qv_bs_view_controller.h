// QVBSViewController: stand-in for the bookshelf tab's root screen.
#pragma once

#include "app/placeholders/qv_tab_placeholder.h"

class QVBSViewController : public QVTabPlaceholder {
 public:
  std::string className() const override { return "QVBSViewController"; }

 protected:
  pf::String tabTitle() const override { return pf::String("书架"); }
};
