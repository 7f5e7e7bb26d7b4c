/*
 * Shows alerts and hands the clicked button's index on in three ways: an alert that is its own
 * delegate and calls a block, a helper object that holds a completion, and plain functions that
 * take the caller's delegate. Alerts are given their delegates as weak references, so a helper is
 * kept in a shared list until a click has been handled. A missing cancel title is passed on as an
 * empty string. The checkbox functions put a tagged box into the alert and return it unshown,
 * leaving show() to the caller.
 */
#include "ui/qv_alert_view.h"

#include "platform/core/singleton.h"

using pf::Ref;
using pf::String;
namespace ui = pf::ui;

namespace {

// The titles before the first missing one.
std::vector<String> titlesUpToEnd(const QVButtonTitles& titles) {
  std::vector<String> out;
  for (const auto& t : titles) {
    // A gap ends the list and is not skipped over: "A", missing, "B" gives just "A".
    if (!t) break;
    out.push_back(*t);
  }
  return out;
}

using LiveHelpers = std::vector<Ref<QVAlertViewHelper>>;

// The strong references in this list keep a helper alive while its alert waits for an answer,
// since the alert itself gets a weak one.
std::shared_ptr<LiveHelpers> liveHelpers() {
  return pf::Singleton::shared<LiveHelpers>("QVAlertViewHelper.liveInstances",
                                            [] { return std::make_shared<LiveHelpers>(); });
}

}  // namespace

// -- QVAlertView

Ref<QVAlertView> QVAlertView::alertWithTitle_message_cancelButtonTitle_otherButtonTitles(
    const String& title, const String& message, const std::optional<String>& cancelButtonTitle,
    const QVButtonTitles& otherButtonTitles) {
  // Made with an empty delegate; setAlertClickBlock() is what later connects the alert to itself.
  return pf::make<QVAlertView>(&AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles,
                               title, message, pf::Weak<ui::AlertViewDelegate>(),
                               cancelButtonTitle.value_or(String()), titlesUpToEnd(otherButtonTitles));
}

void QVAlertView::setAlertClickBlock(AlertShowBlock block) {
  alertShowBlock_ = std::move(block);
  // Replaces a delegate set earlier, even when the block is empty. The reference is weak, so the
  // alert does not keep itself alive.
  setDelegate(pf::Weak<ui::AlertViewDelegate>(self<QVAlertView>()));
}

void QVAlertView::alertView_clickedButtonAtIndex(ui::AlertView&, int64_t buttonIndex) {
  // Taken out before the call, so it runs once even if the block answers
  // the alert again.
  AlertShowBlock block = std::move(alertShowBlock_);
  // A moved-from callable is not certain to be empty, so it is cleared explicitly; a second click
  // then finds no block.
  alertShowBlock_ = nullptr;
  // The block may drop the last outside reference to the alert, so one is held until the call has
  // returned.
  Ref<QVAlertView> keep = self<QVAlertView>();
  if (block) block(*this, buttonIndex);
}

// -- QVAlertViewHelper

void QVAlertViewHelper::showWithCompletion_title_message_cancelButtonTitle_otherButtonTitles(
    Completion completion, const String& title, const String& message,
    const std::optional<String>& cancelButtonTitle, const QVButtonTitles& otherButtonTitles) {
  auto helper = pf::make<QVAlertViewHelper>();
  // Listed before the alert is shown, because the local reference ends with this function and the
  // click comes through the weak one.
  liveHelpers()->push_back(helper);
  helper->inner_ShowAlertWithCompletion_title_message_cancelButtonTitle_otherButtonTitles(
      std::move(completion), title, message, cancelButtonTitle, titlesUpToEnd(otherButtonTitles));
}

void QVAlertViewHelper::showWithCompletion_message_cancelButtonTitle_otherButtonTitles(
    Completion completion, const String& message, const std::optional<String>& cancelButtonTitle,
    const QVButtonTitles& otherButtonTitles) {
  showWithCompletion_title_message_cancelButtonTitle_otherButtonTitles(
      std::move(completion), String(), message, cancelButtonTitle, otherButtonTitles);
}

// No delegate is given, so the click is reported to nobody; use a completion form where the answer
// matters.
void QVAlertViewHelper::showMessage(const String& message) {
  ui::AlertView::alert(String(), message, {}, "确认")->show();
}

void QVAlertViewHelper::showMessage_withTitle(const String& message, const String& title) {
  ui::AlertView::alert(title, message, {}, "关闭")->show();
}

void QVAlertViewHelper::inner_ShowAlertWithCompletion_title_message_cancelButtonTitle_otherButtonTitles(
    Completion completion, const String& title, const String& message,
    const std::optional<String>& cancelButtonTitle, const std::vector<String>& otherButtonTitles) {
  // Stored before show(), so the completion is in place by the time a click can arrive.
  completion_ = std::move(completion);
  ui::AlertView::alert(title, message, pf::Weak<ui::AlertViewDelegate>(self<QVAlertViewHelper>()),
                       cancelButtonTitle.value_or(String()), otherButtonTitles)
      ->show();
}

void QVAlertViewHelper::alertView_clickedButtonAtIndex(ui::AlertView& alert, int64_t buttonIndex) {
  // Serves twice: it holds the helper while its own method runs, and it is the value looked up in
  // the list below, where erasing drops the list's reference.
  Ref<QVAlertViewHelper> keep = self<QVAlertViewHelper>();
  Completion completion = std::move(completion_);
  completion_ = nullptr;
  if (completion) completion(alert, buttonIndex);
  // Erased after the completion has run, so liveInstances() called from inside the completion
  // still includes this helper.
  auto live = liveHelpers();
  std::erase(*live, keep);
}

// The list is returned as a copy: changing it leaves the shared one alone, but its references keep
// the helpers alive for as long as the caller holds it.
std::vector<Ref<QVAlertViewHelper>> QVAlertViewHelper::liveInstances() { return *liveHelpers(); }

// -- UIAlertView_Extension

namespace UIAlertView_Extension {

// The shorter forms each fill in what they lack and call the next longer one: no delegate here,
// then tag 0, then a single "确定" button. A change to how alerts are built belongs in the longest
// form.
Ref<ui::AlertView> showWithTitle_message(const String& title, const String& message) {
  return showWithTitle_message_delegate(title, message, {});
}

Ref<ui::AlertView> showWithTitle_message_delegate(const String& title, const String& message,
                                                  const pf::Weak<ui::AlertViewDelegate>& delegate) {
  return showWithTitle_message_delegate_tag(title, message, delegate, 0);
}

Ref<ui::AlertView> showWithTitle_message_delegate_tag(const String& title, const String& message,
                                                      const pf::Weak<ui::AlertViewDelegate>& delegate,
                                                      int64_t tag) {
  return showWithTitle_message_delegate_tag_cancelButtonTitle_otherButtonTitles(
      title, message, delegate, tag, String("确定"), {});
}

Ref<ui::AlertView> showWithTitle_message_delegate_tag_cancelButtonTitle_otherButtonTitles(
    const String& title, const String& message, const pf::Weak<ui::AlertViewDelegate>& delegate,
    int64_t tag, const std::optional<String>& cancelButtonTitle, const QVButtonTitles& otherButtonTitles) {
  const auto others = titlesUpToEnd(otherButtonTitles);
  std::vector<String> first;
  // The first title goes in at creation and the rest are added in order: "A", "B", "C" passes "A",
  // then adds "B" and "C". With no titles the alert has no other buttons.
  if (!others.empty()) first.push_back(others.front());
  auto alert = ui::AlertView::alert(title, message, delegate, cancelButtonTitle.value_or(String()), first);
  for (size_t i = 1; i < others.size(); ++i) alert->addButtonWithTitle(others[i]);
  // Set before show(), so a delegate that tells alerts apart by tag can rely on it from the start.
  alert->setTag(tag);
  alert->setDelegate(delegate);
  alert->show();
  return alert;
}

}  // namespace UIAlertView_Extension

// -- UIAlertView_Checkbox

namespace UIAlertView_Checkbox {

namespace {

constexpr int64_t kCheckboxTag = 0x51c4;

// The box in the alert's content view, under the message.
Ref<ui::CheckBox> addCheckbox(ui::AlertView& alert, const String& title) {
  auto box = ui::CheckBox::checkBoxWithTitle(title);
  // checkboxOfAlert() finds the box by this tag among the content view's direct subviews, so the
  // box must not be nested deeper.
  box->setTag(kCheckboxTag);
  const pf::Rect f = box->frame();
  auto content = ui::View::viewWithFrame(pf::makeRect(0, 0, ui::AlertView::kWidth, f.height()));
  // Centred in a container of the alert's full width: a box 100 wide starts at (kWidth - 100) / 2.
  // The container is exactly as high as the box, hence y is 0.
  box->setFrame(pf::makeRect((ui::AlertView::kWidth - f.width()) / 2, 0, f.width(), f.height()));
  content->addSubview(box);
  alert.setContentView(content);
  return box;
}

// A missing title gives an empty list, so no button is made, while an empty string would still be
// passed on as a title.
std::vector<String> positive(const std::optional<String>& title) {
  return title ? std::vector<String>{*title} : std::vector<String>{};
}

}  // namespace

// Returns the first subview with the box's tag, or null when none has it.
Ref<ui::CheckBox> checkboxOfAlert(ui::AlertView& alert) {
  const auto& content = alert.contentView();
  for (const auto& v : content->subviews()) {
    if (v->tag() == kCheckboxTag) return pf::cast<ui::CheckBox>(v);
  }
  return nullptr;
}

Ref<ui::AlertView> alertViewContainCheckboxWithTitle_message_delegate_cancelButtonTitle_positiveButtonTitle_checkboxTitle(
    const String& title, const String& message, const Ref<QVCheckboxAlertDelegate>& delegate,
    const std::optional<String>& cancelButtonTitle, const std::optional<String>& positiveButtonTitle,
    const String& checkboxTitle) {
  auto alert = ui::AlertView::alert(title, message, pf::Weak<ui::AlertViewDelegate>(delegate),
                                    cancelButtonTitle.value_or(String()), positive(positiveButtonTitle));
  auto box = addCheckbox(*alert, checkboxTitle);
  // Without a delegate the box gets no target; its state can still be reached through
  // checkboxOfAlert().
  if (delegate) {
    box->addTarget_action_forControlEvents(delegate, ui::Action(&QVCheckboxAlertDelegate::checkboxClick),
                                           ui::ControlEventValueChanged);
  }
  return alert;
}

Ref<QVAlertView> alertViewContainCheckboxUseBlock_title_message_cancelButtonTitle_positiveButtonTitle_checkboxTitle(
    QVAlertView::AlertShowBlock block, const String& title, const String& message,
    const std::optional<String>& cancelButtonTitle, const std::optional<String>& positiveButtonTitle,
    const String& checkboxTitle) {
  QVButtonTitles others;
  if (positiveButtonTitle) others.push_back(*positiveButtonTitle);
  auto alert = QVAlertView::alertWithTitle_message_cancelButtonTitle_otherButtonTitles(
      title, message, cancelButtonTitle, others);
  // This also makes the alert its own delegate. The block receives the alert, so it can pass it to
  // checkboxOfAlert() to read the box when a button is clicked.
  alert->setAlertClickBlock(std::move(block));
  addCheckbox(*alert, checkboxTitle);
  return alert;
}

}  // namespace UIAlertView_Checkbox
