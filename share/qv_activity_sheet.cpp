/*
 * Builds the share panel from top to bottom around a running height, then passes the total to
 * slidePanelUp. The dimmed sheet is initialised first, because the build step adds its views to
 * backGroundView_. The creators read isHadTitle_ and the height reached so far, so title,
 * pictures, captions and cancel button must be made in that order. Buttons take their tag from
 * postionIndexNumber_, which the build step advances after each one. Taps on them arrive at
 * didClickOnImageIndex, which tells cancel from picture by that tag, informs the delegate and
 * closes the sheet.
 */
#include "share/qv_activity_sheet.h"

#include <cmath>

#include "foundation/qv_font.h"
#include "foundation/qv_utility.h"
#include "platform/ui/window.h"

using pf::Rect;
using pf::Ref;
using pf::makeRect;
using pf::gfx::Color;
namespace ui = pf::ui;

namespace {

constexpr double kTitleBlock = 30 + 35;  // the label's 35 and the air around it
constexpr double kCaptionHeight = 20;
constexpr double kCancelY = 20;
constexpr double kCancelHeight = 40;

Ref<Color> rgb(double r, double g, double b, double alpha = 1) {
  return Color::colorWithRed_green_blue_alpha(r / 255, g / 255, b / 255, alpha);
}

// Row of the i-th item, both counted from 1: adding 2 rounds the division up, so 3 gives row 1 and
// 4 gives row 2.
int64_t rowOf(int64_t i) { return (i + 2) / 3; }
// A multiple of 3 belongs in the last column, not in column 0: 4 gives 1, 6 gives 3.
int64_t columnOf(int64_t i) { return i % 3 == 0 ? 3 : i % 3; }
// Left edge of a column: the third is at 2 * 92.5 + 42.5 = 227.5.
double columnX(int64_t column) {
  return static_cast<double>(column - 1) * QVActivitySheet::kColumnWidth + QVActivitySheet::kFirstColumnX;
}

}  // namespace

// Returns false, with no views built, when the dimmed sheet cannot be initialised.
bool QVActivitySheet::initWithTitle_delegate_cancelButtonTitle_ShareButtonTitles_withShareButtonImagesName(
    const std::optional<pf::String>& title, const pf::Weak<QVActivitySheetDelegate>& delegate,
    const std::optional<pf::String>& cancelButtonTitle,
    const std::optional<std::vector<pf::String>>& shareButtonTitles,
    const std::optional<std::vector<std::string>>& shareButtonImagesName) {
  // An opaque panel: at 0.94 the screen under it showed through its texts.
  if (!initDimmedSheet(0.2, rgb(26, 26, 26, 1))) return false;
  if (!delegate.expired()) delegate_ = delegate;
  creatButtonsWithTitle_cancelButtonTitle_shareButtonTitles_withShareButtonImagesName(
      title, cancelButtonTitle, shareButtonTitles, shareButtonImagesName);
  return true;
}

void QVActivitySheet::creatButtonsWithTitle_cancelButtonTitle_shareButtonTitles_withShareButtonImagesName(
    const std::optional<pf::String>& title, const std::optional<pf::String>& cancelButtonTitle,
    const std::optional<std::vector<pf::String>>& shareButtonTitles,
    const std::optional<std::vector<std::string>>& shareButtonImagesName) {
  isHadTitle_ = isHadShareButton_ = isHadCancelButton_ = false;
  QVActivitySheetHeight_ = 0;
  postionIndexNumber_ = 0;
  // A reference to the member, not a copy: the creators read QVActivitySheetHeight_ and must see
  // what the title added.
  double& height = QVActivitySheetHeight_;
  if (title) {
    isHadTitle_ = true;
    titleLabel_ = creatTitleLabelWith(*title);
    backGroundView_->addSubview(titleLabel_);
    height += kTitleBlock;
  }

  const bool hasImages = shareButtonImagesName && !shareButtonImagesName->empty();
  if (hasImages) {
    isHadShareButton_ = true;
    const auto& images = *shareButtonImagesName;
    for (size_t n = 0; n < images.size(); ++n) {
      // The grid arithmetic counts from 1 while the tag counts from 0, so the sixth button has i =
      // 6 and tag 5.
      const int64_t i = static_cast<int64_t>(n) + 1;
      auto button = creatShareButtonWithColumn_andLine(rowOf(i), columnOf(i));
      auto picture = QVUtility::getImage(images[n]);
      button->setBackgroundImage_forState(picture, ui::ControlStateNormal);
      button->setBackgroundImage_forState(picture, ui::ControlStateHighlighted);
      shareButtons_.push_back(button);
      backGroundView_->addSubview(button);
      ++postionIndexNumber_;
    }
  }

  // Captions appear only with pictures. They use the same row and column arithmetic, which puts
  // the n-th caption under the n-th picture.
  if (hasImages && shareButtonTitles && !shareButtonTitles->empty()) {
    const auto& titles = *shareButtonTitles;
    for (size_t n = 0; n < titles.size(); ++n) {
      const int64_t i = static_cast<int64_t>(n) + 1;
      auto label = creatShareLabelWithColumn_andLine(rowOf(i), columnOf(i));
      label->setText(titles[n]);
      shareLabels_.push_back(label);
      backGroundView_->addSubview(label);
    }
  }

  // The rows are added only after both loops, since the creators take the height as the top of the
  // grid. Six pictures under a title give 65 + 2 * 85 = 235; three without a title give 85 + 35 =
  // 120, the 35 being the space above the first row.
  if (hasImages) {
    const double rows = std::ceil(static_cast<double>(shareButtonImagesName->size()) / 3.0);
    height = isHadTitle_ ? height + kRowHeight * rows : kRowHeight * rows + 35;
  }

  if (cancelButtonTitle) {
    isHadCancelButton_ = true;
    cancelButton_ = creatCancelButtonWith(*cancelButtonTitle);
    // The tag equals the number of picture buttons, 6 after six of them. Together with the
    // increment below, this makes it the last index, by which a tap on cancel is recognised.
    cancelButton_->setTag(postionIndexNumber_);
    cancelButton_->addTarget_action_forControlEvents(self(), ui::Action(&QVActivitySheet::didClickOnImageIndex),
                                                     ui::ControlEventTouchUpInside);
    // Alone, the button stays at y 20 with equal space above and below: 40 + 2 * 20 = 80. Under
    // other parts it moves to the height reached so far and adds space only below: 235 + 40 + 20 =
    // 295.
    if (!isHadTitle_ && !isHadShareButton_) {
      height += cancelButton_->frame().height() + kCancelY * 2;
    } else {
      Rect f = cancelButton_->frame();
      f.origin.y = height;
      cancelButton_->setFrame(f);
      height += f.height() + kCancelY;
    }
    backGroundView_->addSubview(cancelButton_);
    ++postionIndexNumber_;
  }

  slidePanelUp(height);
}

Ref<ui::Label> QVActivitySheet::creatTitleLabelWith(const pf::String& title) {
  auto label = ui::Label::labelWithFrame(makeRect(30, 15, 260, 35));
  label->setBackgroundColor(Color::clearColor());
  label->setTextAlignment(pf::gfx::TextAlignment::Center);
  label->setTextColor(Color::whiteColor());
  label->setFont(QVFont::systemFontOfSize(14));
  label->setNumberOfLines(2);
  label->setShadowColor(Color::blackColor());
  label->setShadowOffset(pf::Size{0, 0.8});
  label->setText(title);
  return label;
}

// The row comes first, whatever the name suggests. Under a title the grid starts at the current
// height, so row 2 lies at 65 + 170 - 85 = 150; without one, row 1 lies at 85 - 50 = 35.
Ref<ui::Button> QVActivitySheet::creatShareButtonWithColumn_andLine(int64_t row, int64_t column) {
  auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
  const double r = static_cast<double>(row);
  const double y = isHadTitle_ ? QVActivitySheetHeight_ + kRowHeight * r - kRowHeight : kRowHeight * r - 50;
  button->setFrame(makeRect(columnX(column), y, kButtonSide, kButtonSide));
  button->setTag(postionIndexNumber_);
  button->addTarget_action_forControlEvents(self(), ui::Action(&QVActivitySheet::didClickOnImageIndex),
                                            ui::ControlEventTouchUpInside);
  return button;
}

Ref<ui::Label> QVActivitySheet::creatShareLabelWithColumn_andLine(int64_t row, int64_t column) {
  const double r = static_cast<double>(row);
  // The button's y plus its side of 50, so the caption touches the picture: 65 + 50 = 115 for row
  // 1 under a title, 35 + 50 = 85 without one.
  const double y = isHadTitle_ ? QVActivitySheetHeight_ + 50 + kRowHeight * r - kRowHeight : kRowHeight * r;
  auto label = ui::Label::labelWithFrame(makeRect(columnX(column), y, kButtonSide, kCaptionHeight));
  label->setBackgroundColor(Color::clearColor());
  label->setTextAlignment(pf::gfx::TextAlignment::Center);
  label->setTextColor(Color::whiteColor());
  label->setFont(QVFont::systemFontOfSize(10));
  return label;
}

Ref<ui::Button> QVActivitySheet::creatCancelButtonWith(const pf::String& title) {
  auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
  // This y holds only for a sheet with nothing but the cancel button; otherwise the build step
  // replaces it.
  button->setFrame(makeRect(40, kCancelY, 240, kCancelHeight));
  // Without clipping, the square background pictures would cover the rounded corners.
  button->setClipsToBounds(true);
  button->layer()->setCornerRadius(5);
  button->layer()->setBorderWidth(0.5);
  button->layer()->setBorderColor(Color::colorWithWhite_alpha(0, 0.8));
  button->setBackgroundImage_forState(UIImage_custom::imageWithColor(rgb(78, 78, 78)), ui::ControlStateNormal);
  button->setBackgroundImage_forState(UIImage_custom::imageWithColor(rgb(46, 182, 170)),
                                      ui::ControlStateHighlighted);
  button->setTitle_forState(title, ui::ControlStateNormal);
  button->setTitleColor_forState(Color::whiteColor(), ui::ControlStateNormal);
  button->titleLabel()->setFont(QVFont::systemFontOfSize(18));
  return button;
}

// Takes the first window of normal level that has a root view controller, passing over windows at
// other levels. The key window is the fallback, and with neither the sheet is not added at all.
void QVActivitySheet::showInView(const Ref<ui::View>&) {
  Ref<ui::Window> host;
  for (const auto& window : ui::windows()) {
    if (window->windowLevel() != ui::WindowLevelNormal || !window->rootViewController()) continue;
    host = window;
    break;
  }
  if (!host) host = ui::keyWindow();
  if (host) host->addSubview(self<ui::View>());
}

// Target of the picture buttons and the cancel button alike. With six pictures and a cancel button
// the counter ends at 7, so tag 6 is cancel and tags 0 to 5 go to the delegate as they are. The
// sheet closes even when the delegate is gone.
void QVActivitySheet::didClickOnImageIndex(ui::Button* button) {
  if (button == nullptr || isClosing()) return;
  // The delegate may drop the last outside reference to the sheet during its call; this one keeps
  // it alive for tappedCancel.
  Ref<QVActivitySheet> keep = self<QVActivitySheet>();
  const int64_t index = button->tag();
  if (auto delegate = delegate_.lock()) {
    // Only a sheet that has a cancel button has its last button as cancel:
    // without one, the last picture button is a target like the others.
    if (isHadCancelButton_ && index + 1 == postionIndexNumber_) {
      delegate->didClickOnCancelButton();
    } else {
      delegate->didClickOnImageIndex(index);
    }
  }
  tappedCancel();
}

pf::Ref<pf::gfx::Image> UIImage_custom::imageWithColor(const pf::Ref<pf::gfx::Color>& color) {
  return pf::gfx::Image::imageWithColor_size(color, pf::Size{1, 1});
}
