// pf::ui::AlertView and pf::ui::ActionSheet: modal prompts over the whole
// screen.
//
// Both show one at a time in the alert window, a window above every other
// that dims the screen; one shown while another is up waits its turn and
// comes when the other has gone. Showing calls willPresent at once and
// didPresent when the box has faded in (kFadeDuration). A tap on a button
// calls clicked, then willDismiss; didDismiss follows when the box has faded
// out, and then the next prompt shows. Dismissing from code calls only
// willDismiss and didDismiss.
//
// An alert's buttons: the cancel button (when given) has index 0, the
// others follow in the order given and added. Two buttons sit side by side
// (the cancel button on the left), more stack up with the cancel button at
// the bottom. Text-input styles put one or two fields under the message
// (textFieldAtIndex); the first one is being edited while the alert shows.
// A content view of the caller's (contentView, made on first use) sits
// between the message and the buttons at its own height.
//
// An action sheet's buttons: the destructive button (when given) first, the
// others in order, the cancel button last; they slide up from the bottom,
// and a tap on the dimmed area counts as the cancel button. Main thread only.
#pragma once

#include <optional>
#include <vector>

#include "platform/core/pf_string.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace pf::ui {

class AlertView;
class ActionSheet;

// What alerts and sheets have in common: titled buttons with indexes, the
// queue and the alert window.
class ModalPrompt : public View {
 public:
  static constexpr double kFadeDuration = 0.2;

  // -- Buttons.
  const std::vector<String>& buttonTitles() const { return titles_; }
  int64_t numberOfButtons() const { return static_cast<int64_t>(titles_.size()); }
  String buttonTitleAtIndex(int64_t index) const;
  int64_t cancelButtonIndex() const { return cancelIndex_; }
  void setCancelButtonIndex(int64_t index);
  // The button views, by index (for tests).
  const std::vector<Ref<Button>>& buttons() const { return buttons_; }

  // -- Showing.
  // On screen (not waiting, not gone).
  bool isVisible() const { return visible_; }
  bool isWaiting() const;
  // Dismisses with that button's index without telling clicked; a prompt
  // still waiting just leaves the queue.
  void dismissWithClickedButtonIndex_animated(int64_t index, bool animated);
  // What a tap on a button does: clicked, then the dismissal.
  void buttonTapped(Button* button);

  // The prompts on screen and waiting, the one shown first.
  static std::vector<Ref<ModalPrompt>> queue();
  // The alert window while a prompt is up (null otherwise).
  static Ref<Window> alertWindow();
  // Forgets every prompt and the window (tests).
  static void reset();

  virtual const String& promptTitle() const = 0;
  virtual String promptMessage() const { return String(); }

 protected:
  void enqueue();
  int64_t addTitle(const String& title);
  void rebuildButtons();
  // The box's look and place, made for the window's bounds.
  virtual void placeIn(const Rect& bounds) = 0;
  virtual void appear(bool animated);
  virtual void disappear(bool animated, const std::function<void()>& done);
  virtual void notifyWillPresent() {}
  virtual void notifyDidPresent() {}
  virtual void notifyClicked(int64_t index) {}
  virtual void notifyWillDismiss(int64_t index) {}
  virtual void notifyDidDismiss(int64_t index) {}
  virtual void didShow() {}

  std::vector<String> titles_;
  std::vector<Ref<Button>> buttons_;
  int64_t cancelIndex_ = -1;
  bool visible_ = false;
  bool dismissing_ = false;

 private:
  friend struct PromptQueue;
  void present();
};

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void alertView_clickedButtonAtIndex(AlertView& alert, int64_t index) {}
  virtual void willPresentAlertView(AlertView& alert) {}
  virtual void didPresentAlertView(AlertView& alert) {}
  virtual void alertView_willDismissWithButtonIndex(AlertView& alert, int64_t index) {}
  virtual void alertView_didDismissWithButtonIndex(AlertView& alert, int64_t index) {}
};

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

class AlertView : public ModalPrompt {
 public:
  static constexpr double kWidth = 270;
  static constexpr double kButtonHeight = 44;
  static constexpr double kFieldHeight = 30;

  std::string className() const override { return "AlertView"; }
  bool initWithFrame(const Rect& frame) override;
  bool initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
      const String& title, const String& message, const Weak<AlertViewDelegate>& delegate,
      const String& cancelButtonTitle, const std::vector<String>& otherButtonTitles);
  static Ref<AlertView> alert(const String& title, const String& message,
                              const Weak<AlertViewDelegate>& delegate, const String& cancel,
                              const std::vector<String>& others = {});

  const String& title() const { return title_; }
  void setTitle(const String& title);
  const String& message() const { return message_; }
  void setMessage(const String& message);
  Weak<AlertViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<AlertViewDelegate>& delegate) { delegate_ = delegate; }
  // The new button's index.
  int64_t addButtonWithTitle(const String& title);
  // The first button after the cancel button (-1 without one).
  int64_t firstOtherButtonIndex() const;

  AlertViewStyle alertViewStyle() const { return style_; }
  void setAlertViewStyle(AlertViewStyle style);
  // The style's fields: 0 (plain or secure), or 0 login and 1 password; null otherwise.
  Ref<TextField> textFieldAtIndex(int64_t index) const;

  // A view of the caller's between the message and the buttons.
  const Ref<View>& contentView();
  void setContentView(const Ref<View>& view);

  void show();

  const String& promptTitle() const override { return title_; }
  String promptMessage() const override { return message_; }
  void layoutSubviews() override;

 protected:
  void placeIn(const Rect& bounds) override;
  void didShow() override;
  void notifyWillPresent() override;
  void notifyDidPresent() override;
  void notifyClicked(int64_t index) override;
  void notifyWillDismiss(int64_t index) override;
  void notifyDidDismiss(int64_t index) override;

 private:
  double heightForWidth(double width);

  String title_;
  String message_;
  Weak<AlertViewDelegate> delegate_;
  AlertViewStyle style_ = AlertViewStyle::Default;
  Ref<Label> titleLabel_;
  Ref<Label> messageLabel_;
  std::vector<Ref<TextField>> fields_;
  Ref<View> contentView_;
};

class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void actionSheet_clickedButtonAtIndex(ActionSheet& sheet, int64_t index) {}
  virtual void willPresentActionSheet(ActionSheet& sheet) {}
  virtual void didPresentActionSheet(ActionSheet& sheet) {}
  virtual void actionSheet_willDismissWithButtonIndex(ActionSheet& sheet, int64_t index) {}
  virtual void actionSheet_didDismissWithButtonIndex(ActionSheet& sheet, int64_t index) {}
};

class ActionSheet : public ModalPrompt {
 public:
  static constexpr double kButtonHeight = 44;
  static constexpr double kMargin = 8;

  std::string className() const override { return "ActionSheet"; }
  bool initWithFrame(const Rect& frame) override;
  bool initWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles(
      const String& title, const Weak<ActionSheetDelegate>& delegate,
      const String& cancelButtonTitle, const String& destructiveButtonTitle,
      const std::vector<String>& otherButtonTitles);

  const String& title() const { return title_; }
  Weak<ActionSheetDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<ActionSheetDelegate>& delegate) { delegate_ = delegate; }
  int64_t destructiveButtonIndex() const { return destructiveIndex_; }
  int64_t firstOtherButtonIndex() const;
  int64_t addButtonWithTitle(const String& title);

  // Shows over the whole screen whatever the view (kept for callers that
  // name one).
  void showInView(const Ref<View>& view);

  // A tap on the dimmed area.
  void backgroundTapped();

  const String& promptTitle() const override { return title_; }
  void layoutSubviews() override;

 protected:
  void placeIn(const Rect& bounds) override;
  void appear(bool animated) override;
  void disappear(bool animated, const std::function<void()>& done) override;
  void notifyWillPresent() override;
  void notifyDidPresent() override;
  void notifyClicked(int64_t index) override;
  void notifyWillDismiss(int64_t index) override;
  void notifyDidDismiss(int64_t index) override;

 private:
  double panelHeight(double width);

  String title_;
  Weak<ActionSheetDelegate> delegate_;
  int64_t destructiveIndex_ = -1;
  Ref<Label> titleLabel_;
  Rect shownFrame_;
};

}  // namespace pf::ui
