// QVSuggestionViewController: the feedback form ("意见反馈"). A text of up
// to 500 UTF-16 units with a counter, an optional contact (a phone number
// or an e-mail address, told apart by two patterns), a submit button in the
// bar, and under the form the service lines (a tap calls), hours and group.
//
// The empty text field holds the grey text kPlaceholder instead of a
// placeholder of its own, so every rule compares the text with it. The form
// pops itself half a second after an accepted submission.
//
// What is typed is a draft (the text, the contact and the request id, in the
// user defaults under kDraftKey, for the account it was typed for): kept as
// it changes, brought back when the form opens again, dropped only once the
// server took the feedback or the user chose to throw it away (the back
// button asks when there is text). A send outlives the form: leaving while
// it runs does not cancel it, and its outcome is told on whatever screen
// shows then. Main thread only.
#pragma once

#include <string>

#include "app/screens/qv_base_view_controller.h"
#include "platform/core/pf_string.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "ui/qv_text_view.h"

namespace pf {
struct Notification;
}
namespace pf::ui {
class TapGestureRecognizer;
}

// What a contact text is, by the form's two patterns.
enum class QVContactKind { None, Phone, Email };

namespace qv_feedback {
// The phone pattern, else the e-mail pattern, matched with a bounded effort:
// a text on which the matcher runs out of time is no contact. `timedOut`,
// when given, tells whether that happened.
QVContactKind classifyContact(const pf::String& text, bool* timedOut = nullptr);
// The first `limit` UTF-16 units, one less when the cut would split a
// surrogate pair.
pf::String cutToLength(const pf::String& text, size_t limit);
}  // namespace qv_feedback

class QVSuggestionViewController : public QVBaseViewController,
                                   public pf::ui::TextViewDelegate,
                                   public pf::ui::TextFieldDelegate {
 public:
  static constexpr const char* kPlaceholder = "请输入反馈内容(必填)";
  static constexpr size_t kMaxWords = 500;
  static constexpr const char* kRequestKey = "updateSuggestRequest";
  static constexpr double kPopDelay = 0.5;
  static constexpr double kKeyboardShift = 50;
  static constexpr int kFirstLineTag = 100;
  static constexpr int kSecondLineTag = 101;
  // The service's numbers and group, here and nowhere else.
  static constexpr const char* kServicePhone1 = "4006108820";
  static constexpr const char* kServicePhone2 = "01065128830";
  static constexpr const char* kServiceQQGroup = "241358602";
  static constexpr const char* kEmptyTip = "输入内容为空!";
  static constexpr const char* kBlankTip = "输入内容不能是空格!";
  static constexpr const char* kFailedTip = "反馈失败，请检查网络!";
  static constexpr const char* kThanksTip = "感谢您宝贵的意见!";
  static constexpr const char* kSentAfterLeavingTip = "意见反馈已提交，感谢您宝贵的意见!";
  static constexpr const char* kFailedAfterLeavingTip = "意见反馈未能提交，内容已保存";
  // The back button's question when the form holds text.
  static constexpr const char* kLeaveMessage = "是否保留已填写的反馈？";
  static constexpr const char* kLeaveStay = "继续编辑";
  static constexpr const char* kLeaveKeep = "保留";
  static constexpr const char* kLeaveDiscard = "不保留";
  static constexpr const char* kDraftKey = "QVSuggestionDraft";

  std::string className() const override { return "QVSuggestionViewController"; }
  bool init() override;
  ~QVSuggestionViewController() override;
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void navigationBarButtonAction(QVNavigationBarButton* button) override;

  const pf::Ref<pf::ui::View>& iBgView() const { return iBgView_; }
  const pf::Ref<pf::ui::View>& iCustomView() const { return iCustomView_; }
  const pf::Ref<QVTextView>& iMainTextView() const { return iMainTextView_; }
  const pf::Ref<pf::ui::Label>& iWordNumLabel() const { return iWordNumLabel_; }
  const pf::Ref<pf::ui::TextField>& iTextField() const { return iTextField_; }
  const pf::Ref<pf::ui::Button>& iSubmitButton() const { return iSubmitButton_; }
  bool isPhone() const { return isPhone_; }
  bool isEmail() const { return isEmail_; }
  bool isSubmitEnabled() const;

  void changeSubmitButtonState(bool enabled);
  void submit(pf::ui::Button* sender = nullptr);
  void callTel(pf::ui::Button* sender);
  void back();
  void hideKeyBoard(pf::ui::TapGestureRecognizer* recognizer);
  void pasteBeyond(const pf::Notification& notification);
  void keyboardWillShow(const pf::Notification& notification);
  void keyboardWillHidden(const pf::Notification& notification);

  void textViewDidBeginEditing(pf::ui::TextView& view) override;
  std::optional<bool> textView_shouldChangeTextInRange_replacementText(pf::ui::TextView& view,
                                                                        pf::gfx::TextRange range,
                                                                        const pf::String& replacement) override;
  void textViewDidChange(pf::ui::TextView& view) override;
  void textViewDidEndEditing(pf::ui::TextView& view) override;
  std::optional<bool> textFieldShouldReturn(pf::ui::TextField& field) override;

 private:
  bool isPlaceholder() const;
  void showPlaceholder();
  void showCount(size_t length);
  void cutToLimit();
  void submitStateFromTrimmedText();
  void moveBackground(double dy);
  pf::Ref<pf::ui::Label> serviceLine(const std::string& number, double y, int tag);
  // The text typed, "" while the placeholder shows.
  pf::String typedText() const;
  void saveDraft();
  void restoreDraft();
  // Leaves the form, the draft written first.
  void close();

  pf::Ref<pf::ui::View> iBgView_;
  pf::Ref<pf::ui::View> iCustomView_;
  pf::Ref<QVTextView> iMainTextView_;
  pf::Ref<pf::ui::Label> iWordNumLabel_;
  pf::Ref<pf::ui::TextField> iTextField_;
  pf::Ref<pf::ui::Button> iSubmitButton_;
  pf::Ref<pf::ui::BarButtonItem> submitItem_;
  bool isPhone_ = false;
  bool isEmail_ = false;
  // The id the feedback now in the form is sent with, and what it was made
  // for: a submit of the same text and contact after a failure is the same
  // feedback, and the server keeps it once.
  std::string requestId_;
  std::string requestIdFor_;
  bool moved_ = false;  // iBgView is up for the keyboard
  bool sending_ = false;
  bool closed_ = false;
};
