/*
 * Shows a book's chapters in a table where the current one stands further left than the rest, with
 * a label at the right and gradients over the top and bottom thirds. The table has a blank row
 * before the chapters and another after them, so chapter i is found at row i + 1. The current
 * index may change before or after the view loads: cells read it when they are configured, and a
 * later change adjusts the cells already there and scrolls to the new row.
 */
#include "reader/settings/qv_chapter_preview_controller.h"

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"

using pf::Ref;
using pf::ui::IndexPath;

void QVChapterPreviewCell::setIndentationLevel(int level) {
  // Cells are given a level each time they are configured, and an unchanged one needs no new
  // layout.
  if (level == indentationLevel_) return;
  indentationLevel_ = level;
  setNeedsLayout();
}

void QVChapterPreviewCell::layoutSubviews() {
  // The shift is added to the frame the label has after the base layout, so this call must come
  // first. The code counts on it to place the label afresh; otherwise the shift would add up from
  // pass to pass.
  TableViewCell::layoutSubviews();
  const pf::Rect f = textLabel()->frame();
  const double shift = indentationLevel_ * kIndentationWidth;
  // The width shrinks by the same shift, which keeps the right edge in place: at level 1 a
  // 200-point label moves 10 to the right and becomes 190 wide. A label narrower than the shift
  // ends at width 0, not below.
  textLabel()->setFrame(pf::makeRect(f.minX() + shift, f.minY(), std::max(0.0, f.width() - shift), f.height()));
}

QVChapterPreviewController::~QVChapterPreviewController() {
  // There is no table if the view never loaded. If there is one, someone else may still hold it,
  // so it must not keep pointing at a controller that is gone.
  if (tableView_) {
    tableView_->setDataSource({});
    tableView_->setDelegate({});
  }
}

void QVChapterPreviewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  auto v = view();
  const double w = v->bounds().width(), h = v->bounds().height();
  v->setBackgroundColor(QVColorFromHexStringWithAlpha(std::string("#202020"), 0.9));

  // The label ends 8 points from the right edge and fills the middle third of the height. In a
  // view 320 wide it spans x 222 to 312 while the table ends at 210, leaving 12 points between
  // them.
  curPageNumLabel_ = pf::make<pf::ui::Label>(&pf::ui::Label::initWithFrame, pf::makeRect(w - 98, h / 3, 90, h / 3));
  curPageNumLabel_->setTextColor(pf::gfx::Color::whiteColor());
  curPageNumLabel_->setFont(QVFont::systemFontOfSize(11));
  curPageNumLabel_->setTextAlignment(pf::gfx::TextAlignment::Right);
  curPageNumLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  curPageNumLabel_->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  curPageNumLabel_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleLeftMargin |
                                        pf::ui::ViewAutoresizingFlexibleTopMargin |
                                        pf::ui::ViewAutoresizingFlexibleBottomMargin |
                                        pf::ui::ViewAutoresizingFlexibleHeight);
  v->addSubview(curPageNumLabel_);

  tableView_ = pf::ui::TableView::tableViewWithFrame(pf::makeRect(0, 0, w - 110, h));
  tableView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth | pf::ui::ViewAutoresizingFlexibleHeight);
  tableView_->setBackgroundColor(pf::gfx::Color::clearColor());
  tableView_->setSeparatorColor(pf::gfx::Color::clearColor());
  tableView_->setSeparatorStyle(pf::ui::TableViewCellSeparatorStyle::None);
  tableView_->setAllowsSelection(false);
  tableView_->setDataSource(self<QVChapterPreviewController>());
  tableView_->setDelegate(self<QVChapterPreviewController>());
  v->addSubview(tableView_);

  const auto black = pf::gfx::Color::blackColor();
  // Black with zero alpha: both stops share one colour, so only the opacity changes along the
  // gradient.
  const auto clear = pf::gfx::Color::colorWithWhite_alpha(0, 0);
  topGradientLayer_ = pf::ui::GradientLayer::layer();
  topGradientLayer_->setColors({black, clear});
  bottomGradientLayer_ = pf::ui::GradientLayer::layer();
  bottomGradientLayer_->setColors({clear, black});
  for (const auto& layer : {topGradientLayer_, bottomGradientLayer_}) {
    // Both gradients run from top to bottom; the order of their colours alone makes the upper one
    // fade out and the lower one darken on the way down.
    layer->setStartPoint(pf::Point{0.5, 0});
    layer->setEndPoint(pf::Point{0.5, 1});
    v->layer()->addSublayer(layer);
  }
  layoutGradients();
}

void QVChapterPreviewController::layoutGradients() {
  // Layout may be requested before viewDidLoad has made the layers. They are made together, so
  // testing one covers both.
  if (!topGradientLayer_) return;
  const pf::Rect b = view()->bounds();
  topGradientLayer_->setFrame(pf::makeRect(0, 0, b.width(), b.height() / 3));
  bottomGradientLayer_->setFrame(pf::makeRect(0, 2 * b.height() / 3, b.width(), b.height() / 3));
}

// The gradient layers are given no resizing rule, so their frames are computed again after each
// layout. At a height of 300 they cover y 0 to 100 and 200 to 300.
void QVChapterPreviewController::viewDidLayoutSubviews() {
  QVBaseViewController::viewDidLayoutSubviews();
  layoutGradients();
}

void QVChapterPreviewController::viewWillAppear(bool animated) {
  QVBaseViewController::viewWillAppear(animated);
  // The reload comes first so that the scroll works on the current chapters. The target row exists
  // even for an empty list, where index 0 means row 1 of the two blank rows.
  tableView_->reloadData();
  tableView_->scrollToRowAtIndexPath_atScrollPosition_animated(
      IndexPath::forRow_inSection(int64_t(curSelectedIndex_) + 1, 0), pf::ui::TableViewScrollPosition::Middle,
      false);
}

// Callers must expect null, both before the table is made and for a row that has no cell at the
// moment. Such a row gets the right level when its cell is configured.
Ref<QVChapterPreviewCell> QVChapterPreviewController::cellOfRow(size_t row) const {
  if (!tableView_) return nullptr;
  return pf::cast<QVChapterPreviewCell>(tableView_->cellForRowAtIndexPath(IndexPath::forRow_inSection(int64_t(row), 0)));
}

void QVChapterPreviewController::setCurSelectedIndex_animated(size_t index, bool animated) {
  // The index starts at 0, so a first call with 0 ends here. With no chapters the second test
  // turns every index away.
  if (index == curSelectedIndex_ || index >= chapters_.size()) return;
  // The old cell has to be looked up before the index is overwritten. Going from chapter 2 to 5
  // indents row 3 and brings row 6 out to the left.
  if (auto old = cellOfRow(curSelectedIndex_ + 1)) old->setIndentationLevel(1);
  curSelectedIndex_ = index;
  if (auto now = cellOfRow(index + 1)) now->setIndentationLevel(0);
  // Without a table the new index is still stored, and viewWillAppear scrolls to it later.
  if (tableView_) {
    tableView_->scrollToRowAtIndexPath_atScrollPosition_animated(
        IndexPath::forRow_inSection(int64_t(index) + 1, 0), pf::ui::TableViewScrollPosition::Middle, animated);
  }
}

int64_t QVChapterPreviewController::tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t) {
  // Ten chapters give 12 rows, of which rows 1 to 10 carry text.
  return int64_t(chapters_.size()) + 2;
}

std::optional<double> QVChapterPreviewController::tableView_heightForRowAtIndexPath(pf::ui::TableView&,
                                                                                    const IndexPath&) {
  return kRowHeight;
}

Ref<pf::ui::TableViewCell> QVChapterPreviewController::tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                                       const IndexPath& path) {
  auto cell = pf::cast<QVChapterPreviewCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    // Only what is the same for all rows is set here. Text and level depend on the row and are set
    // below on each call, because a reused cell still carries those of another row.
    cell = pf::make<QVChapterPreviewCell>(&QVChapterPreviewCell::initWithStyle_reuseIdentifier,
                                          pf::ui::TableViewCellStyle::Default, std::string(kCellIdentifier));
    cell->setBackgroundColor(pf::gfx::Color::clearColor());
    cell->contentView()->setBackgroundColor(pf::gfx::Color::clearColor());
    cell->textLabel()->setBackgroundColor(pf::gfx::Color::clearColor());
    cell->textLabel()->setTextColor(pf::gfx::Color::whiteColor());
    cell->textLabel()->setFont(QVFont::systemFontOfSize(14));
    cell->textLabel()->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
    cell->setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);
  }
  const int64_t row = path.row;
  // Testing row >= 1 first keeps zero and negative rows away from the unsigned cast and from the
  // subscript row - 1.
  const bool chapterRow = row >= 1 && size_t(row) <= chapters_.size();
  cell->textLabel()->setText(chapterRow ? pf::String(chapters_[size_t(row) - 1]->text()) : pf::String());
  cell->setIndentationLevel(size_t(row) == curSelectedIndex_ + 1 ? 0 : 1);
  return cell;
}

void QVChapterPreviewController::tableView_didSelectRowAtIndexPath(pf::ui::TableView& table,
                                                                   const IndexPath& path) {
  // Selection is switched off for the table; a row reported here is merely deselected and the
  // current index stays as it is.
  table.deselectRowAtIndexPath_animated(path, true);
}
