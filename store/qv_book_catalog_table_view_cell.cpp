/*
 * Builds a catalogue row once and refills it for every entry it is given. Initialization creates
 * the two labels and the separator with empty frames, and setModel() then places them from the
 * heights the model reports. Fonts, spacing and margins come from the model's class, so a change
 * to them belongs there.
 */
#include "store/qv_book_catalog_table_view_cell.h"

#include "foundation/qv_font.h"
#include "platform/gfx/color.h"

using pf::gfx::Color;
using pf::makeRect;

namespace {

// A clear label of the row, truncated at its tail.
pf::Ref<QVLabel> rowLabel(const pf::Ref<pf::gfx::Font>& font, uint32_t rgb, int lines, double lineSpacing) {
  auto label = QVLabel::labelWithFrame(pf::Rect{});
  label->setFont(font);
  label->setTextColor(Color::colorWithHex(rgb));
  label->setNumberOfLines(lines);
  label->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  label->setILineSpacing(lineSpacing);
  label->setBackgroundColor(Color::clearColor());
  return label;
}

}  // namespace

bool QVBookCatalogTableViewCell::initWithFrame(const pf::Rect& frame) {
  if (!pf::ui::TableViewCell::initWithFrame(frame)) return false;
  setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);
  nameLabel_ = rowLabel(QVFont::boldSystemFontOfSize(QVBookCategoryModel::kNameFontSize), 0x323232, 2,
                        QVBookCategoryModel::kNameLineSpacing);
  contentView()->addSubview(nameLabel_);
  // Zero lines means no limit on the count, so the summary is bounded by the height setModel()
  // gives it.
  contentLabel_ = rowLabel(QVFont::systemFontOfSize(QVBookCategoryModel::kContentFontSize), 0x646464, 0,
                           QVBookCategoryModel::kContentLineSpacing);
  contentView()->addSubview(contentLabel_);
  lineView_ = pf::ui::View::viewWithFrame(pf::Rect{});
  lineView_->setBackgroundColor(Color::colorWithHex(0xE9E9E9));
  contentView()->addSubview(lineView_);
  return true;
}

// Cells are reused, so every frame and text is set again. A null model gives zero heights and
// empty texts, which wipes the previous entry.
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
  // The table takes its row height from the model's rowHeight(), so the sum above has to agree
  // with it or the line leaves the bottom edge. Heights of 20 and 30 put the line at 49 plus the
  // padding.
  lineView_->setFrame(makeRect(margin, rowHeight - 1, width, 1));
}
