/*
 * Shows a book's table of contents, or a tip when there is none, above a button for sharing the
 * book. The setters for outlines, night mode and page counting just store their values. Those
 * values reach the screen when the page appears, or through refreshData and updateViewStyle, while
 * a changed chapter index reloads the table by itself. Rows are built from the stored outlines,
 * and taps go to a weakly held delegate. Cells are reused, so each row setting has to be written
 * for both of its cases.
 */
#include "reader/marks/qv_reader_category_view_controller.h"

#include "foundation/qv_font.h"
#include "foundation/qv_utility.h"
#include "foundation/uicolor_ext.h"
#include "platform/core/format.h"
#include "reader/marks/qv_panel_table_view.h"

using pf::gfx::Color;
using pf::ui::Button;
using pf::ui::Label;
using pf::ui::View;

// Alpha is the first argument: opaque, then red 57, green 180 and blue 168.
pf::Ref<Color> QVReaderPanelAccentColor() {
  return UIColor_Ext::colorWithAlpha_Red_green_blue(255, 57, 180, 168);
}

// -- Cell.

bool QVReaderCategoryCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle,
                                                         const std::string& identifier) {
  // The style passed in is ignored because the rows rely on the detail label that Value1 provides
  // for the page number.
  return TableViewCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle::Value1,
                                                      identifier);
}

// Creates the lock the first time it is asked for, so cells that have only shown present chapters
// carry no image view. Merely calling this makes one, so code that wants to hide a lock checks
// hasLockIcon first.
const pf::Ref<pf::ui::ImageView>& QVReaderCategoryCell::lockIcon() {
  if (!lockIcon_) {
    lockIcon_ = pf::ui::ImageView::imageViewWithImage(
        QVUtility::getImageWithSystemCache("READER_CATEGORY_LOCK"));
    lockIcon_->setBackgroundColor(Color::clearColor());
    lockIcon_->setContentMode(pf::ui::ContentMode::Right);
    lockIcon_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleLeftMargin |
                                   pf::ui::ViewAutoresizingFlexibleTopMargin |
                                   pf::ui::ViewAutoresizingFlexibleBottomMargin);
    contentView()->addSubview(lockIcon_);
  }
  return lockIcon_;
}

void QVReaderCategoryCell::layoutSubviews() {
  // The base class places the labels itself, so it has to run before the frames below replace its
  // result.
  TableViewCell::layoutSubviews();
  const double width = bounds().width();
  const double x = indentationWidth_ * indentationLevel_;
  // The title gives up its indent on the left and 50 points on the right. In a cell 270 wide,
  // level 1 with an indent of 30 gives x 30 and width 190. At level 8 the width would be -20,
  // which is raised to 0.
  textLabel()->setFrame(
      pf::makeRect(x, 0, std::max(0.0, width - x - 50), contentView()->bounds().height()));
  // Only the horizontal place changes; the base class's y and height are kept. The column starts 5
  // points after the title's end.
  if (const auto& detail = detailTextLabel()) {
    pf::Rect frame = detail->frame();
    frame.origin.x = width - 45;
    frame.size.width = 45;
    detail->setFrame(frame);
  }
  // The lock shares the right edge with the page number. They do not collide, because a row that
  // shows a lock gets an empty page number.
  if (lockIcon_ && !lockIcon_->isHidden()) {
    lockIcon_->setFrame(pf::makeRect(width - 40, 0, 40, bounds().height()));
  }
}

// -- Catalogue.

void QVReaderCategoryViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  auto v = view();
  QVPreparePanelPageView(*v);
  const pf::Rect b = v->bounds();
  auto me = self<QVReaderCategoryViewController>();

  bookNameLabel_ = Label::labelWithFrame(pf::makeRect(20, 0, b.width() - 40, 45));
  bookNameLabel_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
  bookNameLabel_->setBackgroundColor(Color::clearColor());
  bookNameLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
  bookNameLabel_->setFont(QVFont::systemFontOfSize(16));
  bookNameLabel_->setTextColor(Color::blackColor());
  bookNameLabel_->setNumberOfLines(2);
  bookNameLabel_->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  // The name is read here and not in setBook, so the book has to be set before the view loads.
  bookNameLabel_->setText(book_ ? book_->name() : pf::String());
  v->addSubview(bookNameLabel_);

  // The table fills the space between the 45 point title and the 45 point button. On a page 500
  // high it is 410 high and ends at 455, where the button starts.
  tableView_ = QVMakePanelTableView(pf::makeRect(25, 45, b.width() - 50, b.height() - 90),
                                    pf::Weak<pf::ui::TableViewDataSource>(me),
                                    pf::Weak<pf::ui::TableViewDelegate>(me),
                                    pf::Weak<pf::ui::GestureRecognizerDelegate>(me));
  v->addSubview(tableView_);

  shareButton_ = Button::buttonWithType(pf::ui::ButtonType::Custom);
  shareButton_->setFrame(pf::makeRect(0, b.height() - 45, b.width(), 45));
  shareButton_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                    pf::ui::ViewAutoresizingFlexibleTopMargin);
  shareButton_->setBackgroundColor(v->backgroundColor());
  auto line = View::viewWithFrame(pf::makeRect(0, 0, b.width(), 1));
  line->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
  // The line is a subview of the button, so it must let touches through or a tap on it would miss
  // the button.
  line->setUserInteractionEnabled(false);
  line->setBackgroundColor(Color::colorWithHex(0xb8b7b5));
  shareButton_->addSubview(line);
  shareButton_->setTitle_forState(pf::String(kShareTitle), pf::ui::ControlStateNormal);
  shareButton_->titleLabel()->setFont(QVFont::systemFontOfSize(16));
  // The opposite left insets of image and title push the two apart.
  shareButton_->setImageEdgeInsets(pf::EdgeInsets{0, -5, 0, 0});
  shareButton_->setTitleEdgeInsets(pf::EdgeInsets{0, 5, 0, 0});
  shareButton_->addTarget_action_forControlEvents(
      me, pf::ui::Action(&QVReaderCategoryViewController::shareBtnClicked),
      pf::ui::ControlEventTouchUpInside);
  v->addSubview(shareButton_);
  // Comes last because it touches the label, the table and the button, and gives the button its
  // title colours and image.
  updateViewStyle();
}

void QVReaderCategoryViewController::updateViewStyle() {
  // Before the view loads there is nothing to colour. The table stands for the other views too,
  // since they are made in the same viewDidLoad. Setting the night flag does not call this, so a
  // caller that changes it on a visible page must do so.
  if (!tableView_) return;
  tableView_->setSeparatorColor(Color::colorWithHex(isNightMode_ ? 0x797979 : 0xe5e4e2));
  bookNameLabel_->setTextColor(isNightMode_ ? Color::whiteColor() : Color::blackColor());
  const unsigned normal = pf::ui::ControlStateNormal, highlighted = pf::ui::ControlStateHighlighted;
  if (isNightMode_) {
    shareButton_->setTitleColor_forState(Color::whiteColor(), normal);
    shareButton_->setTitleColor_forState(Color::colorWithWhite_alpha(2.0 / 3.0, 1), highlighted);
    shareButton_->setImage_forState(QVUtility::getImageWithSystemCache("READER_TOP_SHARE"), normal);
  } else {
    shareButton_->setTitleColor_forState(Color::colorWithHex(0x696864), normal);
    shareButton_->setTitleColor_forState(Color::colorWithWhite_alpha(1.0 / 3.0, 1), highlighted);
    shareButton_->setImage_forState(QVUtility::getImageWithSystemCache("READER_CATEGORY_SHARE"),
                                    normal);
  }
}

void QVReaderCategoryViewController::viewWillAppear(bool animated) {
  QVBaseViewController::viewWillAppear(animated);
  view();  // the panel passes the call on before the pager has shown the page
  updateViewStyle();
  const bool empty = outlines_.empty();
  if (!empty) tableView_->reloadData();
  // The table and the book's name give way to the tip, while the share button stays usable for a
  // book without a catalogue.
  tableView_->setHidden(empty);
  bookNameLabel_->setHidden(empty);
  setEmptyTipViewVisble(empty);
}

// Redraws the rows after a stored value has changed, such as the end of page counting. The choice
// between table and tip is made in viewWillAppear and is not repeated here.
void QVReaderCategoryViewController::refreshData() {
  if (tableView_) tableView_->reloadData();
}

void QVReaderCategoryViewController::setEmptyTipViewVisble(bool visible) {
  auto v = view();
  if (!emptyTipLabel_) {
    // Hiding a tip that was never shown creates nothing.
    if (!visible) return;
    const pf::Rect b = v->bounds();
    // Centres the tip in the area above the share button. With a height of 500 the top is (500 -
    // 45 - 30) / 2 = 212.5, so the middle lies at 227.5, half of 455.
    emptyTipLabel_ = Label::labelWithFrame(pf::makeRect(0, (b.height() - 45 - 30) / 2, b.width(), 30));
    emptyTipLabel_->setBackgroundColor(Color::clearColor());
    emptyTipLabel_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                        pf::ui::ViewAutoresizingFlexibleTopMargin |
                                        pf::ui::ViewAutoresizingFlexibleBottomMargin);
    emptyTipLabel_->setFont(QVFont::systemFontOfSize(18));
    emptyTipLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
    emptyTipLabel_->setText(pf::String(kEmptyTip));
  }
  // Set on every call, because the label is kept between uses and night mode may have changed
  // since.
  emptyTipLabel_->setTextColor(isNightMode_ ? Color::whiteColor() : Color::colorWithHex(0x696864));
  if (visible) {
    v->addSubview(emptyTipLabel_);
  } else {
    emptyTipLabel_->removeFromSuperview();
  }
}

void QVReaderCategoryViewController::setCurChapterIndex(uint32_t index) {
  if (index == curChapterIndex_) return;
  curChapterIndex_ = index;
  // Without a table the index is just kept, and the rows read it when they are first built.
  if (!tableView_) return;
  // Reloading comes before scrolling, so that the table knows the current rows and the target row
  // exists in it.
  tableView_->reloadData();
  if (index < outlines_.size()) {
    tableView_->scrollToRowAtIndexPath_atScrollPosition_animated(
        pf::ui::IndexPath::forRow_inSection(index, 0), pf::ui::TableViewScrollPosition::Middle, true);
  }
}

void QVReaderCategoryViewController::shareBtnClicked(Button*) {
  if (auto d = delegate_.lock()) d->shareButtonClicked();
}

int64_t QVReaderCategoryViewController::tableView_numberOfRowsInSection(pf::ui::TableView&,
                                                                        int64_t) {
  return static_cast<int64_t>(outlines_.size());
}

pf::Ref<pf::ui::TableViewCell> QVReaderCategoryViewController::tableView_cellForRowAtIndexPath(
    pf::ui::TableView& table, const pf::ui::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<QVReaderCategoryCell>(
      table.dequeueReusableCellWithIdentifier(kCellIdentifier));
  // Settings that are the same for every row are made once, when the cell is created. Those that
  // depend on the entry follow below and are renewed at each reuse.
  if (!cell) {
    cell = pf::make<QVReaderCategoryCell>(&QVReaderCategoryCell::initWithStyle_reuseIdentifier,
                                          pf::ui::TableViewCellStyle::Value1, kCellIdentifier);
    if (!cell) return nullptr;
    cell->textLabel()->setFont(QVFont::systemFontOfSize(14));
    cell->textLabel()->setNumberOfLines(2);
    cell->textLabel()->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
    cell->detailTextLabel()->setFont(QVFont::systemFontOfSize(12));
    cell->setBackgroundColor(Color::clearColor());
    cell->setIndentationWidth(QVReaderCategoryCell::kIndentationWidth);
  }
  if (path.row < 0 || path.row >= static_cast<int64_t>(outlines_.size())) return cell;
  const auto& outline = outlines_[static_cast<size_t>(path.row)];
  const bool exists = outline->isExist();

  cell->textLabel()->setText(pf::String(outline->text()));
  // The start count is the number of pages before the entry, so 11 gives page 12. A count with all
  // 32 bits set wraps to 0, and the check below then leaves the number blank.
  const uint32_t first = outline->startPageCount() + 1;
  cell->detailTextLabel()->setText(!isCaculating_ && first > 0 && exists
                                       ? pf::String(pf::format("%d", first))
                                       : pf::String());

  pf::Ref<Color> title, detail;
  // The current chapter is tested first, so it keeps the accent colour even when it is missing
  // from the book, though it still gets its lock.
  if (path.row == static_cast<int64_t>(curChapterIndex_)) {
    title = detail = QVReaderPanelAccentColor();
  } else if (exists) {
    title = isNightMode_ ? Color::whiteColor() : Color::colorWithHex(0x000000);
    detail = Color::colorWithHex(0x979694);
  } else {
    title = detail = Color::colorWithHex(0x9c9c9a);
  }
  cell->textLabel()->setTextColor(title);
  cell->detailTextLabel()->setTextColor(detail);

  // A missing entry creates or shows the lock. A present one only has to hide a lock left by the
  // cell's earlier use.
  if (!exists) {
    cell->lockIcon()->setHidden(false);
  } else if (cell->hasLockIcon()) {
    cell->lockIcon()->setHidden(true);
  }
  cell->setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);
  cell->setIndentationLevel(static_cast<int>(outline->level()));
  // The lock gets its frame in layoutSubviews only while it is visible, so a change here needs a
  // new layout.
  cell->setNeedsLayout();
  return cell;
}

std::optional<double> QVReaderCategoryViewController::tableView_heightForRowAtIndexPath(
    pf::ui::TableView&, const pf::ui::IndexPath&) {
  return kRowHeight;
}

void QVReaderCategoryViewController::tableView_didSelectRowAtIndexPath(
    pf::ui::TableView& table, const pf::ui::IndexPath& path) {
  table.deselectRowAtIndexPath_animated(path, true);
  if (path.row < 0 || path.row >= static_cast<int64_t>(outlines_.size())) return;
  if (auto d = delegate_.lock()) {
    d->categoryViewController_didSelectedOutline(*this, outlines_[static_cast<size_t>(path.row)]);
  }
}

std::optional<bool> QVReaderCategoryViewController::gestureRecognizerShouldBegin(
    pf::ui::GestureRecognizer& recognizer) {
  // The answer covers the table's own drag alone; no value leaves other recognizers to their
  // default.
  if (tableView_ && &recognizer == tableView_->panGestureRecognizer().get()) {
    return QVPanMovesMostlyVertically(recognizer);
  }
  return std::nullopt;
}
