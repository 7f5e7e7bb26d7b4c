/*
 * Shows three fixed rows (font, page-turn animation, night backgrounds) in a table that does not
 * scroll, with cells built once and kept for the controller's life. Values are read from QVGlobal
 * and QVReaderFontManager. A choice goes straight to the weakly held delegate and is not stored
 * here, so what appears later depends on the delegate having saved it. The font row pushes the
 * font list, which calls back through fontListViewWillGoBack when the reader leaves it.
 */
#include "reader/settings/qv_more_setting_view_controller.h"

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "platform/core/format.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "foundation/uiimage_categories.h"

using pf::Ref;
using pf::makeRect;
namespace ui = pf::ui;

namespace {
Ref<pf::gfx::Color> hex(const char* text) { return QVColorFromHexString(std::string(text)); }

// Heading for the two rows whose content is laid out by hand. The clear background lets the cell's
// own background show through.
Ref<ui::Label> rowTitle(const pf::String& text, const pf::Rect& frame) {
  auto label = pf::make<ui::Label>(&ui::Label::initWithFrame, frame);
  label->setText(text);
  label->setTextColor(pf::gfx::Color::blackColor());
  label->setFont(QVFont::systemFontOfSize(14));
  label->setBackgroundColor(pf::gfx::Color::clearColor());
  return label;
}
}  // namespace

// Cuts the table's links to this object, in case something else still holds the table. The table
// is null when the view was not loaded.
QVMoreSettingViewController::~QVMoreSettingViewController() {
  if (tableView_) {
    tableView_->setDataSource({});
    tableView_->setDelegate({});
  }
}

void QVMoreSettingViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  setEdgesForExtendedLayout(0);
  auto v = view();
  v->setBackgroundColor(hex("#ebebeb"));
  backButton_ = QVReaderBackButton();
  backButton_->addTarget_action_forControlEvents(self(), ui::Action(&QVMoreSettingViewController::backBtnClicked),
                                                 ui::ControlEventTouchUpInside);
  navigationItem()->setLeftBarButtonItem(
      pf::make<ui::BarButtonItem>(&ui::BarButtonItem::initWithCustomView, Ref<ui::View>(backButton_)));
  // The cells must exist before the table gets its data source, because cellForRow only hands out
  // these members.
  buildCells();
  // The height is exactly the sum of the rows, 48 + 101 + 101 = 250. Scrolling is off, so a change
  // of a row height or of the row count needs a new height here, or rows are cut off.
  tableView_ = ui::TableView::tableViewWithFrame(makeRect(0, 17, v->bounds().width(), 250));
  tableView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  tableView_->setBackgroundColor(pf::gfx::Color::whiteColor());
  tableView_->setSeparatorColor(hex("#cecece"));
  tableView_->setScrollEnabled(false);
  // An empty footer keeps the table from drawing separators for empty rows below the last one.
  tableView_->setTableFooterView(pf::make<ui::View>(&ui::View::initWithFrame, pf::Rect{}));
  tableView_->setDataSource(self<QVMoreSettingViewController>());
  tableView_->setDelegate(self<QVMoreSettingViewController>());
  v->addSubview(tableView_);
}

// Builds the cells directly instead of taking them from a reuse queue, hence the empty
// identifiers. Frames are worked out from the view's width at this moment; only the segmented
// control follows a later change of width.
void QVMoreSettingViewController::buildCells() {
  const double W = view()->bounds().width();
  cell1_ = pf::make<ui::TableViewCell>(&ui::TableViewCell::initWithStyle_reuseIdentifier,
                                       ui::TableViewCellStyle::Value1, std::string());
  // A starting text: updateSelectedFontName replaces it when the view appears, and it stays if the
  // manager has no fonts.
  cell1_->textLabel()->setText(kDefaultFontRowText);
  cell1_->detailTextLabel()->setText("更多字体");
  for (const auto& label : {cell1_->textLabel(), cell1_->detailTextLabel()}) {
    label->setTextColor(pf::gfx::Color::blackColor());
    label->setFont(QVFont::systemFontOfSize(14));
  }
  cell1_->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  cell1_->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);

  cell2_ = pf::make<ui::TableViewCell>(&ui::TableViewCell::initWithStyle_reuseIdentifier,
                                       ui::TableViewCellStyle::Default, std::string());
  cell2_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  cell2_->contentView()->addSubview(rowTitle("翻页动画", makeRect(10, 15, 150, 20)));
  // The order of the items matters: the stored animation type is used directly as segment index
  // below, and animationChanged reports the index back as the type.
  animationSelectControl_ = ui::SegmentedControl::segmentedControlWithItems({"连续", "滑动", "无效果"});
  animationSelectControl_->setFrame(makeRect(10, 45, W - 20, 40));
  animationSelectControl_->setTintColor(hex("#969696"));
  animationSelectControl_->setFont(QVFont::systemFontOfSize(14));
  animationSelectControl_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  animationSelectControl_->setSelectedSegmentIndex(int(QVGlobal::getReaderPageFlipAnimationType()));
  animationSelectControl_->addTarget_action_forControlEvents(
      self(), ui::Action(&QVMoreSettingViewController::animationChanged), ui::ControlEventValueChanged);
  cell2_->contentView()->addSubview(animationSelectControl_);

  cell3_ = pf::make<ui::TableViewCell>(&ui::TableViewCell::initWithStyle_reuseIdentifier,
                                       ui::TableViewCellStyle::Default, std::string());
  cell3_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  cell3_->contentView()->addSubview(rowTitle("夜间模式", makeRect(10, 15, 150, 14)));
  const bool night = QVGlobal::getReaderNightModeState();
  const int64_t stored = QVGlobal::getReaderBackgroundIndex(true);
  for (int i = 0; i < kNightBackgroundCount; ++i) {
    auto b = ui::Button::buttonWithType(ui::ButtonType::Custom);
    // Spreads four 40-wide buttons between side margins of 35: 230 is 4 * 40 + 2 * 35, and the
    // rest is shared by three gaps. With W = 320 the gap is 30 and the step 70, so the buttons
    // start at 35, 105, 175 and 245 and the last one ends at 285, which is W - 35.
    b->setFrame(makeRect(35 + i * ((W - 230) / 3 + 40), 42, 40, 40));
    b->setImage_forState(QVUtility::getImage(pf::format("READER_SETTING_NIGHT_BG_%d", i)), ui::ControlStateNormal);
    // The current choice is shown by disabling its button, so the disabled state needs the
    // selected picture too.
    const auto selected = QVUtility::getImage(pf::format("READER_SETTING_NIGHT_BG_%d_SELECTED", i));
    b->setImage_forState(selected, ui::ControlStateSelected);
    b->setImage_forState(selected, ui::ControlStateDisabled);
    // The tag carries the background index to nightBackgroundClicked.
    b->setTag(i);
    b->setExclusiveTouch(true);
    // The stored background is marked only while night mode is on. With night mode off all four
    // stay enabled, so a tap on the stored one is still reported.
    b->setEnabled(!(night && i == stored));
    b->addTarget_action_forControlEvents(self(), ui::Action(&QVMoreSettingViewController::nightBackgroundClicked),
                                         ui::ControlEventTouchUpInside);
    cell3_->contentView()->addSubview(b);
    nightButtons_.push_back(b);
  }
}

// Runs again on return from the font list, so both the bar's look and the font name are refreshed
// then.
void QVMoreSettingViewController::viewWillAppear(bool animated) {
  QVBaseViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) {
    const auto bar = nav->navigationBar();
    bar->setTintColor(pf::gfx::Color::whiteColor());
    bar->setBackgroundImage_forBarMetrics(UIImage_PDF::imageWithColor_imageSize(hex("#242424"), pf::Size{320, 64}), ui::BarMetrics::Default);
  }
  updateSelectedFontName();
}

void QVMoreSettingViewController::updateSelectedFontName() {
  auto manager = QVReaderFontManager::sharedManager();
  const auto& fonts = manager->fonts();
  // For an empty list selectedFontIndex() still returns 0, which would index past the end. The
  // cell is null until the view has loaded.
  if (fonts.empty() || !cell1_) return;
  cell1_->textLabel()->setText(pf::format("字体：%@", fonts[manager->selectedFontIndex()]->displayFontName()));
}

void QVMoreSettingViewController::showFontListView() {
  auto list = pf::make<QVFontListViewController>(&QVFontListViewController::init);
  list->setDelegate(self<QVMoreSettingViewController>());
  // Without a navigation controller nothing is pushed and the new list is simply released.
  if (auto nav = navigationController()) nav->pushViewController_animated(list, true);
}

// Reports the pick only if it differs from the stored index, so leaving the list without a new
// choice causes no font change. The row text is then read from the manager again, so it shows the
// new font only if the delegate stored the index during fontChanged.
void QVMoreSettingViewController::fontListViewWillGoBack(QVFontListViewController& list) {
  const auto manager = QVReaderFontManager::sharedManager();
  if (list.selectedIndex() != manager->selectedFontIndex()) {
    if (auto d = delegate_.lock()) d->fontChanged(unsigned(list.selectedIndex()));
  }
  updateSelectedFontName();
}

void QVMoreSettingViewController::backBtnClicked(ui::Button*) {
  // Inside a navigation controller the whole stack is dismissed, otherwise just this controller.
  if (auto nav = navigationController()) {
    nav->dismissViewControllerAnimated_completion(true, nullptr);
  } else {
    dismissViewControllerAnimated_completion(true, nullptr);
  }
}

void QVMoreSettingViewController::animationChanged(ui::SegmentedControl* control) {
  if (auto d = delegate_.lock()) d->pageFlipAnimationChanged(control->selectedSegmentIndex());
}

void QVMoreSettingViewController::nightBackgroundClicked(ui::Button* button) {
  // Disables the tapped button and enables the others, so one button at a time is marked and the
  // marked one cannot be tapped again.
  for (const auto& b : nightButtons_) b->setEnabled(b.get() != button);
  if (auto d = delegate_.lock()) d->nightModeBackgroundChanged(int(button->tag()));
}

int64_t QVMoreSettingViewController::tableView_numberOfRowsInSection(ui::TableView&, int64_t) { return 3; }

// These heights add up to the table height set in viewDidLoad.
std::optional<double> QVMoreSettingViewController::tableView_heightForRowAtIndexPath(ui::TableView&,
                                                                                     const ui::IndexPath& path) {
  return path.row == 0 ? 48.0 : 101.0;
}

Ref<ui::TableViewCell> QVMoreSettingViewController::tableView_cellForRowAtIndexPath(ui::TableView&,
                                                                                    const ui::IndexPath& path) {
  return path.row == 0 ? cell1_ : path.row == 1 ? cell2_ : cell3_;
}

void QVMoreSettingViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
  // Clears the highlight at once so the row is not still marked after coming back. The other two
  // rows act through their own controls.
  table.deselectRowAtIndexPath_animated(path, true);
  if (path.row == 0) showFontListView();
}
