#include "reader/pdf/qv_pdf_outlines_view_controller.h"

#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/format.h"
#include "platform/gfx/font.h"
#include "platform/system/screen.h"

using pf::Ref;
using pf::makeRect;
namespace ui = pf::ui;

namespace {

constexpr double kFontSize = 14;

Ref<pf::gfx::Color> hex(const char* text) { return QVColorFromHexString(std::string(text)); }

Ref<ui::Label> clearLabel(const pf::Rect& frame) {
  auto label = ui::Label::labelWithFrame(frame);
  label->setBackgroundColor(pf::gfx::Color::clearColor());
  return label;
}

}  // namespace

// ---------------------------------------------------------------------------
// QVOutlineCell

bool QVOutlineCell::initWithStyle_reuseIdentifier(ui::TableViewCellStyle style,
                                                  const std::string& identifier) {
  if (!ui::TableViewCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  outlineTextLabel_ = clearLabel(makeRect(5, 0, 200, 45));
  outlineTextLabel_->setFont(pf::gfx::Font::systemFontOfSize(kFontSize));
  pageNumberLabel_ = clearLabel(makeRect(200, 10, 70, 25));
  pageNumberLabel_->setFont(pf::gfx::Font::systemFontOfSize(kFontSize));
  pageNumberLabel_->setTextAlignment(pf::gfx::TextAlignment::Right);
  contentView()->addSubview(outlineTextLabel_);
  contentView()->addSubview(pageNumberLabel_);
  return true;
}

void QVOutlineCell::setOutline(const Ref<QVOutline>& outline) {
  outline_ = outline;
  pageNumberLabel_->setText(outline ? pf::format("%u", outline->pageNumber() + 1) : std::string());
  pageNumberLabel_->setTextColor(hex(kPageColor));
  outlineTextLabel_->setText(outline ? outline->text() : std::string());
  outlineTextLabel_->setTextColor(hex(kTextColor));
  outlineTextLabel_->setFont(pf::gfx::Font::systemFontOfSize(kFontSize));
}

void QVOutlineCell::setSelectedColors() {
  pageNumberLabel_->setTextColor(hex(kSelectedColor));
  outlineTextLabel_->setTextColor(hex(kSelectedColor));
}

// ---------------------------------------------------------------------------
// QVPDFOutlinesViewController

void QVPDFOutlinesViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  initSubviews();
}

void QVPDFOutlinesViewController::initSubviews() {
  const double W = view()->bounds().size.width;
  const double H = view()->bounds().size.height;
  auto me = self<QVPDFOutlinesViewController>();

  tableView_ = ui::TableView::tableViewWithFrame(makeRect(18, 84, W - 36, H - 110));
  tableView_->setDataSource(pf::Weak<ui::TableViewDataSource>(me));
  tableView_->setDelegate(pf::Weak<ui::TableViewDelegate>(me));

  auto line = pf::make<ui::View>(&ui::View::initWithFrame, makeRect(13, 80, W - 26, 1));
  line->setBackgroundColor(pf::gfx::Color::colorWithRed_green_blue_alpha(220 / 255.0, 220 / 255.0,
                                                                         220 / 255.0, 1));

  closeButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  closeButton_->setFrame(makeRect(W - 22, H / 2 - 38, 22, 44));
  closeButton_->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin |
                                    ui::ViewAutoresizingFlexibleTopMargin |
                                    ui::ViewAutoresizingFlexibleBottomMargin);
  closeButton_->setBackgroundImage_forState(QVUtility::getImage("READER_CATEGORY_BACK"),
                                            ui::ControlStateNormal);
  closeButton_->setExclusiveTouch(true);
  closeButton_->addTarget_action_forControlEvents(
      me, ui::Action(&QVPDFOutlinesViewController::onClick_closeButton), ui::ControlEventTouchUpInside);

  titleLabel_ = clearLabel(makeRect(10, 5, W - 20, 100));
  titleLabel_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  titleLabel_->setTextColor(pf::gfx::Color::blackColor());
  titleLabel_->setFont(pf::gfx::Font::systemFontOfSize(kFontSize));
  titleLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);

  view()->addSubview(tableView_);
  view()->addSubview(line);
  view()->addSubview(closeButton_);
  view()->addSubview(titleLabel_);
  view()->setBackgroundColor(pf::gfx::Color::whiteColor());
}

void QVPDFOutlinesViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  outlines_ = kernel_ ? kernel_->outlines() : QVOutlineList{};
  titleLabel_->setText(readBook_ ? readBook_->name() : pf::String());
  if (outlines_.empty()) {
    showPlaceholder();
  } else {
    tableView_->setHidden(false);
    if (placeholderImage_) placeholderImage_->removeFromSuperview();
    if (placeholderLabel_) placeholderLabel_->removeFromSuperview();
  }
}

void QVPDFOutlinesViewController::showPlaceholder() {
  auto screen = pf::Screen::mainScreen();
  const pf::Size size = screen ? screen->bounds().size : view()->bounds().size;
  if (!placeholderImage_) {
    const double top = titleLabel_->frame().maxY();
    placeholderImage_ = pf::make<ui::ImageView>(
        &ui::ImageView::initWithFrame, makeRect((size.width - 55) / 2, (size.height - top) / 2, 55, 55));
    placeholderImage_->setImage(QVUtility::getImage("IPHONE_NOCHAPTERLIST"));
    placeholderLabel_ = clearLabel(makeRect(0, placeholderImage_->frame().maxY(), size.width, 30));
    placeholderLabel_->setText(kNoOutlineText);
    placeholderLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
  }
  view()->addSubview(placeholderImage_);
  view()->addSubview(placeholderLabel_);
  tableView_->setHidden(true);
}

void QVPDFOutlinesViewController::viewDidAppear(bool animated) {
  ui::ViewController::viewDidAppear(animated);
  tableView_->reloadData();
  if (selectedIdx_ < outlines_.size()) {
    tableView_->scrollToRowAtIndexPath_atScrollPosition_animated(
        ui::IndexPath::forRow_inSection(int64_t(selectedIdx_), 0), ui::TableViewScrollPosition::Middle,
        false);
  }
}

void QVPDFOutlinesViewController::show() {
  if (showBlock_) showBlock_();
}

void QVPDFOutlinesViewController::hide() {
  if (hideBlock_) hideBlock_();
}

void QVPDFOutlinesViewController::onClick_closeButton(ui::Button*) { hide(); }

int64_t QVPDFOutlinesViewController::tableView_numberOfRowsInSection(ui::TableView&, int64_t) {
  return int64_t(outlines_.size());
}

Ref<ui::TableViewCell> QVPDFOutlinesViewController::tableView_cellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<QVOutlineCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = pf::make<QVOutlineCell>(&QVOutlineCell::initWithStyle_reuseIdentifier,
                                   ui::TableViewCellStyle::Default, std::string(kCellIdentifier));
  }
  const auto row = size_t(path.row);
  cell->setOutline(row < outlines_.size() ? outlines_[row] : nullptr);
  if (row == selectedIdx_) cell->setSelectedColors();
  return cell;
}

void QVPDFOutlinesViewController::tableView_didSelectRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath& path) {
  const auto row = size_t(path.row);
  if (row >= outlines_.size()) return;
  if (auto d = delegate_.lock()) d->shouldOutlineViewController_gotoOutline(*this, outlines_[row]);
}
