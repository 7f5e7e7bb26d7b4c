/*
 * Lists the reader's fonts with their download state and lets the user download, pause or choose
 * one. The controller gets the fonts and the selected index from the shared font manager, and a
 * tap on a row or on its button ends in the same method, which changes the font object or calls
 * the manager. The controller does not tell the cells about the result: each cell observes the
 * font it shows and repaints itself when the state, selection or progress changes. The list is
 * saved when the screen disappears.
 */
#include "reader/settings/qv_font_list_view_controller.h"

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/format.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "ui/qv_text_colors.h"

using pf::Ref;
using pf::makeRect;
namespace ui = pf::ui;

namespace {
Ref<pf::gfx::Color> hex(const char* text) { return QVColorFromHexString(std::string(text)); }
}  // namespace

// Comes without a target, so the screen that uses it has to add its own action.
Ref<ui::Button> QVReaderBackButton() {
  auto b = ui::Button::buttonWithType(ui::ButtonType::Custom);
  b->setFrame(makeRect(0, 0, 60, 40));
  b->setTitle_forState("返回", ui::ControlStateNormal);
  b->setTitleColor_forState(pf::gfx::Color::whiteColor(), ui::ControlStateNormal);
  b->setTitleColor_forState(pf::gfx::Color::colorWithWhite_alpha(0.5, 1), ui::ControlStateHighlighted);
  b->titleLabel()->setFont(QVFont::systemFontOfSize(14));
  // The negative left inset pulls the title 10 points to the left, closer to the arrow picture.
  b->setTitleEdgeInsets(pf::EdgeInsets{0, -10, 0, 0});
  b->setImage_forState(QVUtility::getImage("READER_TOP_BACK"), ui::ControlStateNormal);
  return b;
}

// -- QVFontListCell

QVFontListCell::~QVFontListCell() { stopObserving(); }

// Builds the subviews once per cell. The name and size labels keep the frames given here, while
// the button and the message start at x 0 and get their real place in layoutSubviews, since that
// depends on the cell's width.
bool QVFontListCell::initWithStyle_reuseIdentifier(ui::TableViewCellStyle style, const std::string& identifier) {
  if (!TableViewCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  const auto clear = pf::gfx::Color::clearColor();
  fontNameLabel_ = pf::make<ui::Label>(&ui::Label::initWithFrame, makeRect(0, 15, 120, 20));
  fontNameLabel_->setTextColor(pf::gfx::Color::blackColor());
  fontNameLabel_->setFont(QVFont::systemFontOfSize(14));
  fontSizeLabel_ = pf::make<ui::Label>(&ui::Label::initWithFrame, makeRect(0, 40, 90, 12));
  fontSizeLabel_->setTextColor(QVSecondaryTextColor());
  fontSizeLabel_->setFont(QVFont::systemFontOfSize(10));
  messageLabel_ = pf::make<ui::Label>(&ui::Label::initWithFrame, makeRect(0, 15, 80, 25));
  messageLabel_->setTextAlignment(pf::gfx::TextAlignment::Right);
  messageLabel_->setFont(QVFont::systemFontOfSize(14));
  messageLabel_->setTextColor(pf::gfx::Color::colorWithHex(kQVTealTextHex));
  stateButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  stateButton_->setFrame(makeRect(0, 12.5, 30, 30));
  stateButton_->addTarget_action_forControlEvents(self(), ui::Action(&QVFontListCell::stateButtonClicked),
                                                  ui::ControlEventTouchUpInside);
  for (const Ref<ui::View>& v : std::vector<Ref<ui::View>>{fontNameLabel_, fontSizeLabel_, messageLabel_, stateButton_}) {
    v->setBackgroundColor(clear);
    contentView()->addSubview(v);
  }
  setBackgroundColor(clear);
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  return true;
}

void QVFontListCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const double W = bounds().width();
  // Both are placed from the right edge: in a cell 300 wide the button covers x 270 to 300 and the
  // message 180 to 260, with 10 points between them.
  stateButton_->setFrame(makeRect(W - 30, 12.5, 30, 30));
  messageLabel_->setFrame(makeRect(W - 30 - 10 - 80, 15, 80, 25));
}

void QVFontListCell::prepareForReuse() {
  TableViewCell::prepareForReuse();
  fontNameLabel_->setText("");
  fontSizeLabel_->setText("");
  messageLabel_->setText("");
  // showState may have put the label in the previous font's own face.
  fontNameLabel_->setFont(QVFont::systemFontOfSize(14));
  // Ends the observation, so the previous font can no longer write into a cell that waits for
  // reuse. With null, setFont returns before it touches the labels, which is why they are emptied
  // above.
  setFont(nullptr);
}

void QVFontListCell::stopObserving() {
  // Each observation is removed before its record is dropped. With none registered this does
  // nothing, so the destructor can call it whether or not a font was ever set.
  for (auto& o : observations_) o.remove();
  observations_.clear();
}

void QVFontListCell::setFont(const Ref<QVReaderFont>& font) {
  // Giving the same font again keeps the observers and labels as they are, and so does null on a
  // cell without a font.
  if (font == font_) return;
  // Must run before new observers are added, or the cell would go on reacting to the font it
  // showed before.
  stopObserving();
  font_ = font;
  if (!font_) return;
  const auto me = self<QVFontListCell>();
  // State and selection both affect the picture, so a change of either repaints everything through
  // showState. Progress, observed separately below, changes only the message and skips the lookup
  // of the picture and the typeface.
  for (const char* key : {"fontState", "selected"}) {
    observations_.push_back(pf::addObserver(font_, key, pf::kObserveNew | pf::kObserveOld, me,
                                            [](QVFontListCell& cell, const pf::ObservedChange&) { cell.showState(); }));
  }
  observations_.push_back(pf::addObserver(font_, "downloadProgress", pf::kObserveNew | pf::kObserveOld, me,
                                          [](QVFontListCell& cell, const pf::ObservedChange&) { cell.showMessage(); }));
  fontNameLabel_->setText(font_->displayFontName());
  fontSizeLabel_->setText(font_->fontSizeStr());
  // The callbacks answer to changes, so the state the font has right now is painted here.
  showState();
}

std::string QVFontListCell::stateImageKey() const {
  if (!font_) return "READER_FONT_UNDOWNLOAD";
  // Whether the font is selected counts only once it is downloaded. A stopped download shows the
  // same picture as one never started; the percentage in the message tells them apart.
  switch (font_->fontState()) {
    case QVReaderFont::kDownloading: return "READER_FONT_DOWNLOADING";
    case QVReaderFont::kDownloaded: return font_->selected() ? "READER_FONT_SELECTED" : "READER_FONT_DOWNLOADED";
    default: return "READER_FONT_UNDOWNLOAD";
  }
}

void QVFontListCell::showState() {
  stateButton_->setImage_forState(QVUtility::getImageWithSystemCache(stateImageKey()), ui::ControlStateNormal);
  if (font_ && font_->fontState() == QVReaderFont::kDownloaded) {
    // The name in the font itself, once the font is on the device.
    auto face = pf::gfx::Font::fontWithName_size(font_->fontName(), 14);
    // The typeface may not be found by its name, and then the system font of the same size takes
    // its place.
    fontNameLabel_->setFont(face ? face : QVFont::systemFontOfSize(14));
  } else {
    fontNameLabel_->setFont(QVFont::systemFontOfSize(14));
  }
  // A new state can change the wording as well, for instance from downloading to stopped.
  showMessage();
}

void QVFontListCell::showMessage() {
  if (!font_) return messageLabel_->setText("");
  const auto percent = [&](const char* word) {
    // Progress is a fraction shown as a whole percentage: 0.42 prints the word followed by 42%.
    // The doubled sign in the format yields the single percent sign.
    return pf::format("%@%.0f%%", std::string(word), double(font_->downloadProgress()) * 100);
  };
  switch (font_->fontState()) {
    case QVReaderFont::kDownloading: messageLabel_->setText(percent(kDownloadingWord)); break;
    case QVReaderFont::kStopped: messageLabel_->setText(percent(kStoppedWord)); break;
    default: messageLabel_->setText("");
  }
}

void QVFontListCell::stateButtonClicked(ui::Button*) {
  // The delegate is held weakly, so a tap after it is gone does nothing.
  if (auto d = delegate_.lock()) d->rightButtonClickedInCell(*this);
}

// -- QVFontListViewController

QVFontListViewController::~QVFontListViewController() {
  // The table exists only if the view was loaded. It may be kept alive elsewhere, so its links
  // back to this controller are cut.
  if (tableView_) {
    tableView_->setDataSource({});
    tableView_->setDelegate({});
  }
}

bool QVFontListViewController::init() {
  if (!QVBaseViewController::init()) return false;
  auto manager = QVReaderFontManager::sharedManager();
  fonts_ = manager->fonts();
  selectedIndex_ = manager->selectedFontIndex();
  // Cells read the flag on the font, not the index, so the two are brought into line here. The
  // check covers an empty list and an index past its end.
  if (selectedIndex_ < fonts_.size()) fonts_[selectedIndex_]->setSelected(true);
  setEdgesForExtendedLayout(0);
  return true;
}

void QVFontListViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  auto v = view();
  backButton_ = QVReaderBackButton();
  backButton_->addTarget_action_forControlEvents(self(), ui::Action(&QVFontListViewController::backBtnClicked),
                                                 ui::ControlEventTouchUpInside);
  navigationItem()->setLeftBarButtonItem(
      pf::make<ui::BarButtonItem>(&ui::BarButtonItem::initWithCustomView, Ref<ui::View>(backButton_)));
  tableView_ = ui::TableView::tableViewWithFrame(
      makeRect(10, 0, v->bounds().width() - 20, v->bounds().height()));
  tableView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  tableView_->setBackgroundColor(pf::gfx::Color::clearColor());
  tableView_->setShowsVerticalScrollIndicator(false);
  tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::SingleLine);
  tableView_->setSeparatorColor(hex("#e5e4e2"));
  tableView_->setSeparatorInset(pf::EdgeInsets{0, 0, 0, 0});
  tableView_->setDataSource(self<QVFontListViewController>());
  tableView_->setDelegate(self<QVFontListViewController>());
  v->addSubview(tableView_);
}

void QVFontListViewController::viewDidDisappear(bool animated) {
  QVBaseViewController::viewDidDisappear(animated);
  // Choosing a row changes the font objects in memory; this screen writes the list out here, once,
  // and not at each tap.
  QVReaderFontManager::sharedManager()->saveFontListToFile();
}

void QVFontListViewController::backBtnClicked(ui::Button*) {
  // The delegate hears of the return before the pop, while this controller is still on the stack.
  // Either of the two may be absent without stopping the other.
  if (auto d = delegate_.lock()) d->fontListViewWillGoBack(*this);
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Picks the action that fits the font's present state. No reload is needed afterwards, because the
// observing cells follow the font's changes.
void QVFontListViewController::chooseRow(size_t row) {
  if (row >= fonts_.size()) return;
  auto manager = QVReaderFontManager::sharedManager();
  const auto& font = fonts_[row];
  switch (font->fontState()) {
    case QVReaderFont::kNotDownloaded:
    case QVReaderFont::kStopped:
      // While a download is running, a tap on another font that is not yet downloaded is ignored;
      // it is not queued for later.
      if (!manager->hasFontDownloading()) manager->downloadFont(font);
      break;
    case QVReaderFont::kDownloading:
      manager->pauseDownloadFont(font);
      break;
    case QVReaderFont::kDownloaded:
      // The old font is cleared before the new one is set. When the chosen font is tapped again
      // both are the same object, and the opposite order would leave it unselected.
      if (selectedIndex_ < fonts_.size()) fonts_[selectedIndex_]->setSelected(false);
      selectedIndex_ = row;
      font->setSelected(true);
      break;
  }
}

void QVFontListViewController::rightButtonClickedInCell(QVFontListCell& cell) {
  // The row is looked up at the time of the tap because cells are reused for other rows. If the
  // table has no path for the cell, the tap is dropped.
  if (const auto path = tableView_->indexPathForCell(cell)) chooseRow(size_t(path->row));
}

int64_t QVFontListViewController::tableView_numberOfRowsInSection(ui::TableView&, int64_t) {
  return int64_t(fonts_.size());
}

std::optional<double> QVFontListViewController::tableView_heightForRowAtIndexPath(ui::TableView&,
                                                                                  const ui::IndexPath&) {
  return kRowHeight;
}

Ref<ui::TableViewCell> QVFontListViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                 const ui::IndexPath& path) {
  auto cell = pf::cast<QVFontListCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = pf::make<QVFontListCell>(&QVFontListCell::initWithStyle_reuseIdentifier,
                                    ui::TableViewCellStyle::Default, std::string(kCellIdentifier));
  }
  cell->setDelegate(self<QVFontListViewController>());
  // A cell that went through prepareForReuse has no font, so setFont registers its observers and
  // fills the labels even if it gets the same font as before. The test for a negative row comes
  // before the unsigned cast.
  if (path.row >= 0 && size_t(path.row) < fonts_.size()) cell->setFont(fonts_[size_t(path.row)]);
  return cell;
}

void QVFontListViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
  table.deselectRowAtIndexPath_animated(path, false);
  // A negative row would turn into a huge value in this cast and be refused by the range check in
  // chooseRow.
  chooseRow(size_t(path.row));
}
