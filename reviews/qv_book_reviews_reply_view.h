// QVBookReviewsReplyView: the dark panel a reply is written in, with its
// close and send buttons, the title "回复", the input and its hint.
//
// The panel rests just above the keyboard and follows it: up with it, and
// just below the screen when it goes down. The input keeps at most 300
// characters of its trimmed text (never ending inside a surrogate pair);
// the send button is on exactly while that text is not empty.
//
// Closing always ends in the delegate's button 0: at the end of the
// keyboard's way down while the input holds the keyboard, at once when it
// does not (the panel is then already out of sight), so a tap on close or
// the dimmed area never goes unanswered. Main thread only.
#pragma once

#include <string>

#include "platform/core/geometry.h"
#include "platform/core/pf_string.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view.h"

class QVBookReviewsReplyView;

class QVBookReviewsReplyViewDelegate {
 public:
  virtual ~QVBookReviewsReplyViewDelegate() = default;
  // Button 0 closed the panel, 1 asks to send.
  virtual void bookReviewsReplyView_button(QVBookReviewsReplyView& view, unsigned button) {}
  // The input's text changed (typed, pasted or cut to the limit).
  virtual void bookReviewsReplyViewTextDidChange(QVBookReviewsReplyView& view) {}
};

class QVBookReviewsReplyView : public pf::ui::View, public pf::ui::TextViewDelegate {
 public:
  enum Button : unsigned { kButtonClose = 0, kButtonSend = 1 };
  static constexpr const char* kTitle = "回复";
  static constexpr const char* kPlaceholder = "请输入你的特别观点";
  static constexpr const char* kFieldColor = "#474747";
  static constexpr const char* kPlaceholderColor = "#bdbdbd";
  static constexpr double kHeight = 142;
  // After the panel starts listening, the input takes the focus this late.
  static constexpr double kFocusDelay = 0.03;

  ~QVBookReviewsReplyView() override;
  std::string className() const override { return "QVBookReviewsReplyView"; }
  // `frame` is where the panel rests (iDefaultRect).
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBookReviewsReplyView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVBookReviewsReplyView>(&QVBookReviewsReplyView::initWithFrame, frame);
  }

  // The input's text trimmed of white space and line breaks at either end.
  pf::String replyText() const;
  // Puts a text into the input; the hint goes when it is not empty.
  void setDefaultReplyText(const pf::String& text);
  // Button 1 (send) or 0 (close); other numbers are ignored.
  void setEnabled_button(bool enabled, unsigned button);
  void showKeyboard();
  void hideKeyboard();
  // The user closes the panel (see above).
  void closeReplyView();
  // Follows the keyboard and gives the input the focus kFocusDelay later.
  void registerKeyboard();
  // Follows the keyboard without taking the focus.
  void observeKeyboard();
  // Stops following the keyboard and lets the input go.
  void removeKeyboard();

  void layoutSubviews() override;
  void textViewDidChange(pf::ui::TextView& view) override;

  const pf::Ref<pf::ui::Button>& buttonClose() const { return buttonClose_; }
  const pf::Ref<pf::ui::Button>& buttonSend() const { return buttonSend_; }
  const pf::Ref<pf::ui::Label>& labelTitle() const { return labelTitle_; }
  const pf::Ref<pf::ui::TextView>& textView() const { return textView_; }
  const pf::Ref<pf::ui::Label>& textViewPlaceHolder() const { return textViewPlaceHolder_; }
  pf::Rect iDefaultRect() const { return iDefaultRect_; }
  pf::Weak<QVBookReviewsReplyViewDelegate> iDelegate() const { return iDelegate_; }
  void setIDelegate(const pf::Weak<QVBookReviewsReplyViewDelegate>& delegate) { iDelegate_ = delegate; }
  bool hide() const { return hide_; }
  unsigned iMaxWordCount() const { return iMaxWordCount_; }

 private:
  void keyboardWillShow(const pf::Notification& notification);
  void keyboardWillHide(const pf::Notification& notification);
  void moveTo(const pf::Rect& frame, const pf::Dictionary& keyboardInfo, bool reportClose);
  void report(unsigned button);
  void closeTapped(pf::ui::Button* sender);
  void sendTapped(pf::ui::Button* sender);

  pf::Ref<pf::ui::Button> buttonClose_;
  pf::Ref<pf::ui::Button> buttonSend_;
  pf::Ref<pf::ui::Label> labelTitle_;
  pf::Ref<pf::ui::TextView> textView_;
  pf::Ref<pf::ui::Label> textViewPlaceHolder_;
  pf::Rect iDefaultRect_;
  pf::Weak<QVBookReviewsReplyViewDelegate> iDelegate_;
  bool hide_ = false;
  unsigned iMaxWordCount_ = 300;
  bool observing_ = false;
};
