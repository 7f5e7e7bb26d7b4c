// QVBookCatalogTableViewCell: one row of a store book's catalogue: the
// entry's title (bold, at most two lines) over its summary, and a hairline
// along the row's bottom edge. Rows are for reading only: no highlight.
// Main thread only.
#pragma once

#include "platform/ui/table_view_cell.h"
#include "store/qv_book_category_model.h"
#include "ui/qv_label.h"

class QVBookCatalogTableViewCell : public pf::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "CatalogCellReuseID";

  std::string className() const override { return "QVBookCatalogTableViewCell"; }
  bool initWithFrame(const pf::Rect& frame) override;

  // Fills and lays out the row for the entry.
  void setModel(const pf::Ref<QVBookCategoryModel>& model);
  const pf::Ref<QVBookCategoryModel>& model() const { return model_; }

  const pf::Ref<QVLabel>& nameLabel() const { return nameLabel_; }
  const pf::Ref<QVLabel>& contentLabel() const { return contentLabel_; }
  const pf::Ref<pf::ui::View>& lineView() const { return lineView_; }

 private:
  pf::Ref<QVBookCategoryModel> model_;
  pf::Ref<QVLabel> nameLabel_;
  pf::Ref<QVLabel> contentLabel_;
  pf::Ref<pf::ui::View> lineView_;
};
