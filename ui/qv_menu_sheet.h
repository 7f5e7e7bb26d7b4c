// QVMenuSheet: the application's own bottom menu. The sheet is a dimmed
// layer over the whole screen; a dark panel slides up from the bottom edge
// holding an optional title, an optional destructive button, the other
// buttons in order and an optional cancel button, 15 points apart and 15
// points from the panel's edges.
//
// Buttons are numbered in the order made (destructive 0, the others, cancel
// last) and carry the number as their tag. A tap on a button tells the
// delegate (destructive or cancel first, then the index) and dismisses the
// sheet; a tap on the dimmed layer dismisses it without a word; a tap on the
// panel between buttons does nothing. Once a button was tapped or the
// dismissal began, the sheet takes no more taps, so a quick second tap
// never doubles an action.
//
//   auto sheet = QVMenuSheet::sheetWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles(
//       std::nullopt, screen, "取消", std::nullopt, {{"拍照", "从相册选择"}});
//   sheet->showInView(view);
//
// Main thread only.
#pragma once

#include <optional>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "ui/qv_dimmed_sheet.h"

class QVMenuSheetDelegate {
 public:
  virtual ~QVMenuSheetDelegate() = default;
  virtual void didClickOnButtonIndex(int64_t index) {}
  virtual void didClickOnCancelButton() {}
  virtual void didClickOnDestructiveButton() {}
};

class QVMenuSheet : public QVDimmedSheet {
 public:
  static constexpr double kMargin = 15;
  static constexpr double kButtonHeight = 45;
  static constexpr double kTitleHeight = 65;  // the label's 35 and the air around it
  // Added to the panel on systems before version 7, under their status bar.
  static constexpr double kOldSystemExtra = 20;

  std::string className() const override { return "QVMenuSheet"; }
  // Builds the whole sheet and starts the panel's slide-in; show it with
  // showInView right away. A missing title or button is nullopt; an empty
  // list of others makes none.
  bool initWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles(
      const std::optional<pf::String>& title, const pf::Weak<QVMenuSheetDelegate>& delegate,
      const std::optional<pf::String>& cancelButtonTitle,
      const std::optional<pf::String>& destructiveButtonTitle,
      const std::optional<std::vector<pf::String>>& otherButtonTitles);
  static pf::Ref<QVMenuSheet> sheetWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles(
      const std::optional<pf::String>& title, const pf::Weak<QVMenuSheetDelegate>& delegate,
      const std::optional<pf::String>& cancelButtonTitle,
      const std::optional<pf::String>& destructiveButtonTitle,
      const std::optional<std::vector<pf::String>>& otherButtonTitles) {
    return pf::make<QVMenuSheet>(
        &QVMenuSheet::initWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles,
        title, delegate, cancelButtonTitle, destructiveButtonTitle, otherButtonTitles);
  }

  // Whatever view is given, the sheet goes over the view of the main
  // window's root controller, so it covers the tab bar too.
  void showInView(const pf::Ref<pf::ui::View>& view);

  const pf::String& actionTitle() const { return actionTitle_; }
  void setActionTitle(const pf::String& title) { actionTitle_ = title; }
  int64_t postionIndexNumber() const { return postionIndexNumber_; }
  bool isHadTitle() const { return isHadTitle_; }
  bool isHadDestructionButton() const { return isHadDestructionButton_; }
  bool isHadOtherButton() const { return isHadOtherButton_; }
  bool isHadCancelButton() const { return isHadCancelButton_; }
  double QVMenuSheetHeight() const { return QVMenuSheetHeight_; }
  pf::Weak<QVMenuSheetDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVMenuSheetDelegate>& delegate) { delegate_ = delegate; }
  // The title label and the buttons in index order (tests, pictures).
  const pf::Ref<pf::ui::Label>& titleLabel() const { return titleLabel_; }
  const std::vector<pf::Ref<pf::ui::Button>>& buttons() const { return buttons_; }

  void creatButtonsWithTitle_cancelButtonTitle_destructionButtonTitle_otherButtonTitles(
      const std::optional<pf::String>& title, const std::optional<pf::String>& cancelButtonTitle,
      const std::optional<pf::String>& destructiveButtonTitle,
      const std::optional<std::vector<pf::String>>& otherButtonTitles);
  pf::Ref<pf::ui::Label> creatTitleLabelWith(const pf::String& title);
  pf::Ref<pf::ui::Button> creatDestructiveButtonWith(const pf::String& title);
  pf::Ref<pf::ui::Button> creatOtherButtonWith_withPostion(const pf::String& title, int64_t position);
  pf::Ref<pf::ui::Button> creatCancelButtonWith(const pf::String& title);

  void clickOnButtonWith(pf::ui::Button* button);

 private:
  pf::Ref<pf::ui::Button> makeButton(const pf::String& title, double y);
  void addButton(const pf::Ref<pf::ui::Button>& button);

  pf::String actionTitle_;
  int64_t postionIndexNumber_ = 0;
  bool isHadTitle_ = false;
  bool isHadDestructionButton_ = false;
  bool isHadOtherButton_ = false;
  bool isHadCancelButton_ = false;
  double QVMenuSheetHeight_ = 0;
  pf::Weak<QVMenuSheetDelegate> delegate_;
  pf::Ref<pf::ui::Label> titleLabel_;
  std::vector<pf::Ref<pf::ui::Button>> buttons_;
};
