/*
 * Builds a bottom menu, shows it and reports which button was tapped. Items are stacked downwards
 * while one running height says where the next goes and, at the end, how tall the panel must be.
 * Each button gets the next number as its tag, and the tap handler works out which delegate calls
 * to make from that number, the final count and the flags set while building.
 */
#include "ui/qv_menu_sheet.h"

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/uiimage_categories.h"
#include "platform/ui/window.h"

using pf::Rect;
using pf::Ref;
using pf::makeRect;
using pf::gfx::Color;
namespace ui = pf::ui;

namespace {

// Takes channels from 0 to 255 and scales them to 0 to 1; alpha is already in 0 to 1 and passes
// unchanged.
Ref<Color> rgb(double r, double g, double b, double alpha = 1) {
  return Color::colorWithRed_green_blue_alpha(r / 255, g / 255, b / 255, alpha);
}

}  // namespace

bool QVMenuSheet::initWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles(
    const std::optional<pf::String>& title, const pf::Weak<QVMenuSheetDelegate>& delegate,
    const std::optional<pf::String>& cancelButtonTitle,
    const std::optional<pf::String>& destructiveButtonTitle,
    const std::optional<std::vector<pf::String>>& otherButtonTitles) {
  // An opaque panel: at 0.94 the screen under it showed through its items.
  if (!initDimmedSheet(0.4, rgb(28, 34, 34, 1))) return false;
  delegate_ = delegate;
  // The building step adds to the height and the number and tests the flags, so they are reset
  // before it runs.
  isHadTitle_ = isHadDestructionButton_ = isHadOtherButton_ = isHadCancelButton_ = false;
  QVMenuSheetHeight_ = 0;
  postionIndexNumber_ = 0;

  creatButtonsWithTitle_cancelButtonTitle_destructionButtonTitle_otherButtonTitles(
      title, cancelButtonTitle, destructiveButtonTitle, otherButtonTitles);
  return true;
}

void QVMenuSheet::creatButtonsWithTitle_cancelButtonTitle_destructionButtonTitle_otherButtonTitles(
    const std::optional<pf::String>& title, const std::optional<pf::String>& cancelButtonTitle,
    const std::optional<pf::String>& destructiveButtonTitle,
    const std::optional<std::vector<pf::String>>& otherButtonTitles) {
  // With two other buttons, a cancel button and no title, the others sit at 15 and 75 while the
  // height goes to 60 and then 135; cancel is placed at 135 and the height ends at 195.
  double& height = QVMenuSheetHeight_;
  if (title) {
    isHadTitle_ = true;
    titleLabel_ = creatTitleLabelWith(*title);
    height += kTitleHeight;
    backGroundView_->addSubview(titleLabel_);
  }
  if (destructiveButtonTitle) {
    isHadDestructionButton_ = true;
    auto button = creatDestructiveButtonWith(*destructiveButtonTitle);
    addButton(button);
    // With a title the button moves down to 65 and the height becomes 125. Without one it keeps
    // the y of 15 it was made with, and the height takes both margins: 45 + 30 = 75, the y of the
    // next item.
    if (isHadTitle_) {
      Rect f = button->frame();
      f.origin.y = height;
      button->setFrame(f);
      height += f.height() + kMargin;
    } else {
      height += button->frame().height() + 2 * kMargin;
    }
  }
  if (otherButtonTitles && !otherButtonTitles->empty()) {
    isHadOtherButton_ = true;
    const auto& titles = *otherButtonTitles;
    for (size_t i = 0; i < titles.size(); ++i) {
      auto button = creatOtherButtonWith_withPostion(titles[i], static_cast<int64_t>(i));
      addButton(button);
      // As the first group, these keep the y they were made with; height is not a valid next y
      // until the last one adds the top margin as well.
      if (!isHadTitle_ && !isHadDestructionButton_) {
        const bool last = i + 1 == titles.size();
        height += button->frame().height() + (last ? 2 * kMargin : kMargin);
      } else {
        Rect f = button->frame();
        f.origin.y = height;
        button->setFrame(f);
        height += f.height() + kMargin;
      }
    }
  }
  if (cancelButtonTitle) {
    isHadCancelButton_ = true;
    auto button = creatCancelButtonWith(*cancelButtonTitle);
    addButton(button);
    if (!isHadTitle_ && !isHadDestructionButton_ && !isHadOtherButton_) {
      height += button->frame().height() + 2 * kMargin;
    } else {
      Rect f = button->frame();
      f.origin.y = height;
      button->setFrame(f);
      height += f.height() + kMargin;
    }
  }
  // Added after the items are placed, so it lengthens the panel below them and moves none.
  if (!QVIsIOS7OrLater()) height += kOldSystemExtra;
  slidePanelUp(height);
}

void QVMenuSheet::addButton(const Ref<ui::Button>& button) {
  // The number is taken before it is raised, so tags match positions in buttons_ and the final
  // number is the count, by which the tap handler knows the cancel button.
  button->setTag(postionIndexNumber_++);
  button->addTarget_action_forControlEvents(self(), ui::Action(&QVMenuSheet::clickOnButtonWith),
                                            ui::ControlEventTouchUpInside);
  buttons_.push_back(button);
  backGroundView_->addSubview(button);
}

Ref<ui::Label> QVMenuSheet::creatTitleLabelWith(const pf::String& title) {
  auto label = ui::Label::labelWithFrame(makeRect(30, kMargin, 260, 35));
  label->setBackgroundColor(Color::clearColor());
  label->setTextColor(Color::whiteColor());
  label->setTextAlignment(pf::gfx::TextAlignment::Center);
  label->setNumberOfLines(2);
  label->setShadowColor(Color::blackColor());
  label->setShadowOffset(pf::Size{0, 0.8});
  auto font = pf::gfx::Font::fontWithName_size("Helvetica-Bold", 14);
  label->setFont(font ? font : pf::gfx::Font::boldSystemFontOfSize(14));
  label->setText(title);
  return label;
}

Ref<ui::Button> QVMenuSheet::makeButton(const pf::String& title, double y) {
  auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
  button->setFrame(makeRect(kMargin, y, 290, kButtonHeight));
  button->setTitle_forState(title, ui::ControlStateNormal);
  button->titleLabel()->setFont(QVFont::systemFontOfSize(15));
  button->layer()->setCornerRadius(5);
  // Clips the rectangular background images of the other buttons to the rounded corners.
  button->layer()->setMasksToBounds(true);
  button->layer()->setBorderWidth(0.5);
  button->layer()->setBorderColor(Color::clearColor());
  return button;
}

Ref<ui::Button> QVMenuSheet::creatDestructiveButtonWith(const pf::String& title) {
  auto button = makeButton(title, kMargin);
  button->setBackgroundColor(rgb(185, 45, 39));
  button->setTitleColor_forState(Color::whiteColor(), ui::ControlStateNormal);
  button->setTitleColor_forState(Color::colorWithWhite_alpha(2.0 / 3, 1), ui::ControlStateHighlighted);
  return button;
}

Ref<ui::Button> QVMenuSheet::creatOtherButtonWith_withPostion(const pf::String& title, int64_t position) {
  // The 60 is kButtonHeight plus kMargin and must change with them; the third button starts at 15
  // + 120 = 135.
  auto button = makeButton(title, kMargin + 60.0 * static_cast<double>(position));
  const auto normal = Color::colorWithWhite_alpha(1, 0.15);
  button->setBackgroundColor(normal);
  button->setBackgroundImage_forState(
      UIImage_PureColor::imagePureColorWithRect_color(button->bounds(), normal), ui::ControlStateNormal);
  button->setBackgroundImage_forState(
      UIImage_PureColor::imagePureColorWithRect_color(button->bounds(), rgb(46, 182, 170)),
      ui::ControlStateHighlighted);
  button->setTitleColor_forState(QVColorFromHexString("#ffffff"), ui::ControlStateNormal);
  return button;
}

Ref<ui::Button> QVMenuSheet::creatCancelButtonWith(const pf::String& title) {
  auto button = makeButton(title, kMargin);
  // The same colour as the rgb(46, 182, 170) used for the highlighted title; the two must stay
  // equal for the title to vanish.
  button->setBackgroundColor(QVColorFromHexString("#2eb6aa"));
  button->setTitleColor_forState(Color::whiteColor(), ui::ControlStateNormal);
  // The button's own colour: the title vanishes while the button is held.
  button->setTitleColor_forState(rgb(46, 182, 170), ui::ControlStateHighlighted);
  return button;
}

void QVMenuSheet::showInView(const Ref<ui::View>& view) {
  Ref<ui::View> host;
  // Takes the first normal-level window that has a root controller, then the key window, and the
  // caller's view only when neither gives a host. With none of the three the sheet is not added.
  for (const auto& window : ui::windows()) {
    if (window->windowLevel() != ui::WindowLevelNormal || !window->rootViewController()) continue;
    host = window->rootViewController()->view();
    break;
  }
  if (!host) host = ui::keyWindow();
  if (!host) host = view;
  if (host) host->addSubview(self<ui::View>());
}

void QVMenuSheet::clickOnButtonWith(ui::Button* button) {
  // One answer per sheet: a second tap while it slides away is dropped.
  if (button == nullptr || isClosing()) return;
  // A callback or the dismissal may release the sheet, so it is held until the method ends.
  Ref<QVMenuSheet> keep = self<QVMenuSheet>();
  const int64_t index = button->tag();
  auto delegate = delegate_.lock();
  // The flag matters: without a destructive button, number 0 belongs to an ordinary button or to
  // cancel.
  if (delegate && isHadDestructionButton_ && index == 0) delegate->didClickOnDestructiveButton();
  // Destructive, two others and cancel make a count of 4, so cancel is number 3; its tap gives
  // didClickOnCancelButton and then didClickOnButtonIndex(3).
  if (delegate && isHadCancelButton_ && index + 1 == postionIndexNumber_) delegate->didClickOnCancelButton();
  if (delegate) delegate->didClickOnButtonIndex(index);
  tappedCancel();
}
