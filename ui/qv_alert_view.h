// The application's alerts, all on the platform's alert view:
//   QVAlertView            an alert that runs one block when a button is
//                          tapped, at most once;
//   QVAlertViewHelper      shows an alert and hands the tapped button to a
//                          completion; the helper (the alert's delegate)
//                          lives exactly as long as its alert;
//   UIAlertView_Extension  titled alerts shown at once, "确定" by default;
//   UIAlertView_Checkbox   alerts with a check box under the message.
//
// Lists of other button titles end at the first nullopt, so callers can
// pass a list that stops early (nothing after the end is read).
// Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/ui/alert_view.h"
#include "platform/ui/small_views.h"

using QVButtonTitles = std::vector<std::optional<pf::String>>;

class QVAlertView : public pf::ui::AlertView, public pf::ui::AlertViewDelegate {
 public:
  using AlertShowBlock = std::function<void(QVAlertView& alert, int64_t buttonIndex)>;

  std::string className() const override { return "QVAlertView"; }
  static pf::Ref<QVAlertView> alertWithTitle_message_cancelButtonTitle_otherButtonTitles(
      const pf::String& title, const pf::String& message,
      const std::optional<pf::String>& cancelButtonTitle, const QVButtonTitles& otherButtonTitles);

  const AlertShowBlock& alertShowBlock() const { return alertShowBlock_; }
  // Keeps the block and makes the alert its own delegate.
  void setAlertClickBlock(AlertShowBlock block);

  void alertView_clickedButtonAtIndex(pf::ui::AlertView& alert, int64_t buttonIndex) override;

 private:
  AlertShowBlock alertShowBlock_;
};

class QVAlertViewHelper : public pf::Object, public pf::ui::AlertViewDelegate {
 public:
  using Completion = std::function<void(pf::ui::AlertView& alert, int64_t buttonIndex)>;

  std::string className() const override { return "QVAlertViewHelper"; }

  // Each shows an alert at once and keeps a helper as its delegate until it
  // is answered: the cancel button first, then the other titles in order.
  static void showWithCompletion_title_message_cancelButtonTitle_otherButtonTitles(
      Completion completion, const pf::String& title, const pf::String& message,
      const std::optional<pf::String>& cancelButtonTitle, const QVButtonTitles& otherButtonTitles);
  static void showWithCompletion_message_cancelButtonTitle_otherButtonTitles(
      Completion completion, const pf::String& message,
      const std::optional<pf::String>& cancelButtonTitle, const QVButtonTitles& otherButtonTitles);
  // A plain message with one button, "确认"; no helper is kept.
  static void showMessage(const pf::String& message);
  // A titled message with one button, "关闭"; no helper is kept.
  static void showMessage_withTitle(const pf::String& message, const pf::String& title);

  void inner_ShowAlertWithCompletion_title_message_cancelButtonTitle_otherButtonTitles(
      Completion completion, const pf::String& title, const pf::String& message,
      const std::optional<pf::String>& cancelButtonTitle, const std::vector<pf::String>& otherButtonTitles);

  const Completion& completion() const { return completion_; }
  void alertView_clickedButtonAtIndex(pf::ui::AlertView& alert, int64_t buttonIndex) override;

  // The helpers whose alerts wait for an answer.
  static std::vector<pf::Ref<QVAlertViewHelper>> liveInstances();

 private:
  Completion completion_;
};

namespace UIAlertView_Extension {

pf::Ref<pf::ui::AlertView> showWithTitle_message(const pf::String& title, const pf::String& message);
pf::Ref<pf::ui::AlertView> showWithTitle_message_delegate(
    const pf::String& title, const pf::String& message,
    const pf::Weak<pf::ui::AlertViewDelegate>& delegate);
pf::Ref<pf::ui::AlertView> showWithTitle_message_delegate_tag(
    const pf::String& title, const pf::String& message,
    const pf::Weak<pf::ui::AlertViewDelegate>& delegate, int64_t tag);
pf::Ref<pf::ui::AlertView> showWithTitle_message_delegate_tag_cancelButtonTitle_otherButtonTitles(
    const pf::String& title, const pf::String& message,
    const pf::Weak<pf::ui::AlertViewDelegate>& delegate, int64_t tag,
    const std::optional<pf::String>& cancelButtonTitle, const QVButtonTitles& otherButtonTitles);

}  // namespace UIAlertView_Extension

// Told of the check box of an alert made by the delegate form below, each
// time the user ticks or unticks it.
class QVCheckboxAlertDelegate : public pf::Object, public pf::ui::AlertViewDelegate {
 public:
  virtual void checkboxClick(pf::ui::CheckBox* checkbox) {}
};

namespace UIAlertView_Checkbox {

// The check box of an alert made below (null for any other alert).
pf::Ref<pf::ui::CheckBox> checkboxOfAlert(pf::ui::AlertView& alert);

// Not shown: the caller shows it. The alert never reads the box itself.
pf::Ref<pf::ui::AlertView> alertViewContainCheckboxWithTitle_message_delegate_cancelButtonTitle_positiveButtonTitle_checkboxTitle(
    const pf::String& title, const pf::String& message, const pf::Ref<QVCheckboxAlertDelegate>& delegate,
    const std::optional<pf::String>& cancelButtonTitle,
    const std::optional<pf::String>& positiveButtonTitle, const pf::String& checkboxTitle);
// The block gets the button taps; the box sits in the alert the same way,
// for the block to read.
pf::Ref<QVAlertView> alertViewContainCheckboxUseBlock_title_message_cancelButtonTitle_positiveButtonTitle_checkboxTitle(
    QVAlertView::AlertShowBlock block, const pf::String& title, const pf::String& message,
    const std::optional<pf::String>& cancelButtonTitle,
    const std::optional<pf::String>& positiveButtonTitle, const pf::String& checkboxTitle);

}  // namespace UIAlertView_Checkbox
