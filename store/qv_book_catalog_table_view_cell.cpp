#include "store/qv_book_catalog_table_view_cell.h"

#include "foundation/qv_font.h"
#include "platform/gfx/color.h"

using pf::gfx::Color;
using pf::makeRect;

bool QVBookCatalogTableViewCell::initWithFrame(const pf::Rect& frame) {
  if (!pf::ui::TableViewCell::initWithFrame(frame)) return false;
  setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);

  nameLabel_ = QVLabel::labelWithFrame(pf::Rect{});
  nameLabel_->setFont(QVFont::boldSystemFontOfSize(QVBookCategoryModel::kNameFontSize));
  nameLabel_->setTextColor(Color::colorWithHex(0x323232));
  nameLabel_->setNumberOfLines(2);
  nameLabel_->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  nameLabel_->setILineSpacing(QVBookCategoryModel::kNameLineSpacing);
  nameLabel_->setBackgroundColor(Color::clearColor());
  contentView()->addSubview(nameLabel_);

  contentLabel_ = QVLabel::labelWithFrame(pf::Rect{});
  contentLabel_->setFont(QVFont::systemFontOfSize(QVBookCategoryModel::kContentFontSize));
  contentLabel_->setTextColor(Color::colorWithHex(0x646464));
  contentLabel_->setNumberOfLines(0);
  contentLabel_->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  contentLabel_->setILineSpacing(QVBookCategoryModel::kContentLineSpacing);
  contentLabel_->setBackgroundColor(Color::clearColor());
  contentView()->addSubview(contentLabel_);

  lineView_ = pf::ui::View::viewWithFrame(pf::Rect{});
  lineView_->setBackgroundColor(Color::colorWithHex(0xE9E9E9));
  contentView()->addSubview(lineView_);
  return true;
}

void QVBookCatalogTableViewCell::setModel(const pf::Ref<QVBookCategoryModel>& model) {
  model_ = model;
  const double margin = QVBookCategoryModel::kSideMargin;
  const double width = QVBookCategoryModel::textWidth();
  const double nameHeight = model ? model->heightOfName() : 0;
  const double contentHeight = model ? model->heightOfContent() : 0;
  nameLabel_->setFrame(makeRect(margin, margin, width, nameHeight));
  nameLabel_->setText(model ? model->name_.stringValue() : pf::String());
  contentLabel_->setFrame(makeRect(margin, nameLabel_->frame().maxY() + margin, width, contentHeight));
  contentLabel_->setText(model ? model->content_.stringValue() : pf::String());
  // The last point of the row, so that the row itself draws its separator
  // rather than leaving it to the top of the next one.
  const double rowHeight = nameHeight + contentHeight + QVBookCategoryModel::kRowPadding;
  lineView_->setFrame(makeRect(margin, rowHeight - 1, width, 1));
}
