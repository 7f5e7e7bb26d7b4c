/*
 * Lays out the settings rows, the section title view and the command button in code with fixed
 * frames. Each row initialiser runs the shared one first, which sets the colours and adds the
 * bottom line, and then adds its own controls to the content view. If the base initialiser fails,
 * false is passed up before any control is made. Widths are read once during init, so the
 * positions follow the width the cell has then. Texts and switch states come later from the
 * screen.
 */
#include "app/shell/qv_set_cells.h"

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/logger.h"
#include "ui/qv_text_colors.h"

namespace {
// Takes channels from 0 to 255 and scales them to 0 to 1: rgb(46, 182, 170) becomes about 0.18,
// 0.71, 0.67.
pf::Ref<pf::gfx::Color> rgb(double r, double g, double b) {
  return pf::gfx::Color::colorWithRed_green_blue_alpha(r / 255, g / 255, b / 255, 1);
}
pf::Ref<pf::ui::Label> label(const pf::Rect& frame) {
  return pf::make<pf::ui::Label>(&pf::ui::Label::initWithFrame, frame);
}
}  // namespace

bool QVSetCellBase::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                                  const std::string& identifier) {
  if (!TableViewCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  const auto grey = QVColorFromHexString("#f7f7f7");
  setBackgroundColor(grey);
  contentView()->setBackgroundColor(grey);
  setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);
  const double w = frame().width();
  // The line fills the last half point of the row: 50.5 + 0.5 = 51, which is kRowHeight. A change
  // of the row height has to move it too.
  imagView_ = pf::make<pf::ui::ImageView>(&pf::ui::ImageView::initWithFrame,
                                          pf::makeRect(10, 50.5, w - 20, 0.5));
  imagView_->setBackgroundColor(rgb(233, 233, 233));
  contentView()->addSubview(imagView_);
  return true;
}

// Also adds the label to the content view, so callers only keep the result.
pf::Ref<pf::ui::Label> QVSetCellBase::makeTitleLabel(const pf::Rect& frame) {
  auto title = label(frame);
  title->setTextAlignment(pf::gfx::TextAlignment::Left);
  title->setBackgroundColor(pf::gfx::Color::clearColor());
  title->setFont(QVFont::systemFontOfSize(14));
  title->setTextColor(rgb(100, 100, 100));
  contentView()->addSubview(title);
  return title;
}

bool QVSwichCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                                const std::string& identifier) {
  if (!QVSetCellBase::initWithStyle_reuseIdentifier(style, identifier)) return false;
  const double w = frame().width();
  // The title ends where the switch begins: in a row 320 wide it spans 20 to 260 and the switch
  // 260 to 306.
  iTitleLabel_ = makeTitleLabel(pf::makeRect(20, 18, w - 80, 15));
  iSwitch_ = pf::ui::Switch::switchWithFrame(pf::makeRect(w - 60, 11, 46, 28));
  iSwitch_->setOnTintColor(rgb(46, 182, 170));
  iSwitch_->setTintColor(rgb(200, 200, 200));
  contentView()->addSubview(iSwitch_);
  return true;
}

bool QVOtherCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                                const std::string& identifier) {
  if (!QVSetCellBase::initWithStyle_reuseIdentifier(style, identifier)) return false;
  const double w = contentView()->frame().width();
  iTitleLabel_ = makeTitleLabel(pf::makeRect(20, 18, w - 70, 14));
  iTitleLabel_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleHeight);
  // The arrow's place is made for every such row but stays without an image until the caller sets
  // one. At a width of 320 it spans 299 to 306.
  iImageView_ = pf::make<pf::ui::ImageView>(&pf::ui::ImageView::initWithFrame,
                                            pf::makeRect(w - 21, 19, 7, 12));
  contentView()->addSubview(iImageView_);
  return true;
}

bool QVNewVersionCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                                     const std::string& identifier) {
  if (!QVSetCellBase::initWithStyle_reuseIdentifier(style, identifier)) return false;
  const double w = frame().width();
  iTitleLabel_ = makeTitleLabel(pf::makeRect(20, 18, 60, 15));
  // The badge starts at 20 + 60 + 5 = 85 and is centred in the row: 51 / 2 - 8 = 17.5 down to
  // 33.5.
  iNewImageView_ = pf::make<pf::ui::ImageView>(
      &pf::ui::ImageView::initWithFrame,
      pf::makeRect(iTitleLabel_->frame().maxX() + 5, kRowHeight / 2 - 8, 31, 16));
  iNewImageView_->setImage(QVUtility::getImage("IPHONE_NEW_SETING"));
  auto badge = label(pf::makeRect(3, 0, 25, 16));
  badge->setText("new");
  badge->setFont(QVFont::boldSystemFontOfSize(11));
  badge->setTextColor(QVColorFromHexString("#ffffff"));
  badge->setBackgroundColor(pf::gfx::Color::clearColor());
  iNewImageView_->addSubview(badge);
  // Must agree with isNew_ starting as false, because setNew() returns early when the value is
  // unchanged and would not correct a mismatch.
  iNewImageView_->setHidden(true);
  contentView()->addSubview(iNewImageView_);
  iVersionLabel_ = label(pf::makeRect(w - 215, 18, 200, 15));
  iVersionLabel_->setTextAlignment(pf::gfx::TextAlignment::Right);
  iVersionLabel_->setTextColor(QVSecondaryTextColor());
  iVersionLabel_->setFont(QVFont::systemFontOfSize(14));
  iVersionLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  contentView()->addSubview(iVersionLabel_);
  return true;
}

void QVNewVersionCell::setNew(bool isNew) {
  if (isNew == isNew_) return;
  iNewImageView_->setHidden(!isNew);
  isNew_ = isNew;
}

bool QVSectionTitleView::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(QVColorFromHexString("#f4f4f4"));
  iLabel_ = label(pf::makeRect(15, 10, frame.width() - 15, 15));
  iLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  iLabel_->setFont(QVFont::systemFontOfSize(14));
  iLabel_->setTextColor(rgb(50, 50, 50));
  addSubview(iLabel_);
  return true;
}

void QVSectionTitleView::setITitle(const pf::String& title) {
  // Compares with the last title given here, not with the label, so a text set directly through
  // iLabel() goes unnoticed.
  if (title == iTitle_) return;
  iTitle_ = title;
  iLabel_->setText(title);
}

// The Button:: in front of addTarget is essential: this class's own version has an empty body, and
// calling it would leave the button without an action.
void QVCommandButton::willMoveToSuperview(pf::ui::View* newSuperview) {
  Button::willMoveToSuperview(newSuperview);
  // Registering the same target and action again does not add a second one.
  Button::addTarget_action_forControlEvents(self(), pf::ui::Action(&QVCommandButton::buttonClicked),
                                            pf::ui::ControlEventTouchUpInside);
}

void QVCommandButton::buttonClicked(pf::ui::Button*) {
  // Without a command a tap does nothing.
  if (!iCommand_) return;
  pf::logInfo("QVCommandButton", "runs %@", iCommand_->className());
  iCommand_->execute();
}
