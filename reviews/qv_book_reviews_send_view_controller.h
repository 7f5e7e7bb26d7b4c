// QVBookReviewsSendViewController: writing a review of a book. The router
// makes it by class name with "iProductId" (and "iFrom") inside a
// navigation controller that the opener presents.
//
// Three states: editing (the submit button follows the form's send rule),
// waiting for a login (the login screen over the form, which keeps what was
// typed), and sending (form shielded, submit off, loading picture). Submit
// checks the raw texts first (no emoji, a title, at least 5 characters, a
// rating), then sends with "addBookComment" when a user is logged in, else
// presents the login and sends as soon as that login succeeds; a cancelled
// or failed login leaves the form filled and editable.
//
// A refusal shows the server's message and a failed request the system tip;
// the form is then editable again. A review accepted is not sent twice: the
// form and the submit button stay off until the screen closes by itself,
// 2 seconds after the tip of success.
//
// What is typed is the book's draft (QVBookReviewsDraft): kept on disk as
// it changes, brought back when the form opens again, and dropped only once
// the server took the review or the user chose to throw it away (the back
// button asks when there is text). Every try of one draft carries the same
// request id, so a review whose answer was lost is published once.
//
// A send outlives the form: leaving while it runs closes the screen but not
// the request; its outcome is told on whatever screen shows then, and a
// review taken is announced (kDidPublishNotification, "productId" in the
// user info) so the lists of the book refresh. Main thread only.
#pragma once

#include <string>

#include "app/screens/qv_base_view_controller.h"
#include "app/screens/qv_h5_login_view_controller.h"
#include "foundation/qv_book_reviews_controller_navigation.h"
#include "reviews/qv_book_reviews_draft.h"
#include "reviews/qv_book_reviews_request_managers.h"
#include "reviews/qv_book_reviews_send_view.h"
#include "service/qv_service.h"

class QVBookReviewsSendViewController : public QVViewController,
                                        public QVBookReviewsSendViewDelegate,
                                        public QVLoginViewControllerDelegate {
 public:
  static constexpr const char* kTitle = "发布书评";
  static constexpr const char* kNavigationBackgroundImage = "QV_NAVI_BR_BG";
  static constexpr const char* kTooLongTip = "亲，超字数了，再精简些吧";
  static constexpr const char* kEmojiAlert = "暂不支持表情输入哦";
  static constexpr const char* kNoTitleAlert = "亲，标题必填哦";
  static constexpr const char* kTooShortAlert = "字数太少了，再补充点吧";
  static constexpr const char* kNoStarAlert = "亲，请标注星级";
  static constexpr const char* kSentTip = "已提交成功！";
  static constexpr int kLoginFormType = 20;
  static constexpr double kCloseAfterSentSeconds = 2.0;
  // The back button's question when the form holds text.
  static constexpr const char* kLeaveMessage = "是否保留已填写的书评？";
  static constexpr const char* kLeaveStay = "继续编辑";
  static constexpr const char* kLeaveKeep = "保留";
  static constexpr const char* kLeaveDiscard = "不保留";
  // A send that ended after its form was left.
  static constexpr const char* kSentAfterLeavingTip = "书评已发表";
  static constexpr const char* kFailedAfterLeavingTip = "书评未能发表，内容已保存";
  static constexpr const char* kDidPublishNotification =
      QVBookReviewsControllerNavigation::kReviewPublishedNotification;

  ~QVBookReviewsSendViewController() override;
  std::string className() const override { return "QVBookReviewsSendViewController"; }
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  pf::ui::StatusBarStyle preferredStatusBarStyle() override { return pf::ui::StatusBarStyle::LightContent; }

  // Style 1 or 6 closes, 3 submits.
  void navigationBarButtonAction(QVNavigationBarButton* button) override;
  void bookReviewsSendView_canSend(QVBookReviewsSendView& view, bool canSend) override;
  void bookReviewsSendContentTooLong(QVBookReviewsSendView& view) override;
  // Sends the review the submit button asked for; nothing when none waits.
  void loginViewControllerDidSuccessLogin(QVH5LoginViewController& controller) override;
  void loginViewControllerDidFailedLogin(QVH5LoginViewController& controller) override {}

  // The submit button's checks in order; the first that fails alerts and
  // stops. Then sends, or asks for a login first.
  void submit();
  // The back button: with text in the form asks whether to keep it (as the
  // book's draft) or throw it away; without, or while a send runs, closes.
  void back();
  // Closes without sending; what was typed stays the book's draft.
  void close();

  const pf::String& iProductId() const { return iProductId_; }
  void setIProductId(const pf::String& productId) { iProductId_ = productId; }
  const pf::Ref<QVBookReviewsSendView>& sendView() const { return sendView_; }
  const pf::Ref<QVBookReviewsSendDataManager>& dataManager() const { return dataManager_; }
  // True from a review accepted by the server until the screen closes.
  bool isSent() const { return sent_; }
  // True while a submit waits for the login screen.
  bool isWaitingForLogin() const { return waitingForLogin_; }
  // True from the request's start until its outcome.
  bool isSending() const { return sending_; }
  const pf::Ref<QVBookReviewsDraft>& draft() const { return draft_; }
  // Seconds without progress before the request gives up; 0 leaves the
  // service's default.
  double iTimeOutSeconds() const { return iTimeOutSeconds_; }
  void setITimeOutSeconds(double seconds) { iTimeOutSeconds_ = seconds; }

 private:
  void inner_SetNavigationBar();
  void inner_Send();
  void inner_SendCompleted(uint32_t state);
  void inner_SetSubmitEnabled(bool enabled);
  void didCancelLogin(const pf::Notification& notification);
  // The form's values into the draft (written a moment later).
  void inner_KeepDraft();
  void inner_RestoreDraft();
  // Whether the form shows on screen (not closed or closing).
  bool inner_IsShown() const;
  // A tip on the screen that shows now: the form, or what is under it.
  void inner_Tell(const pf::String& tip, double seconds);

  pf::String iProductId_;
  pf::Ref<QVBookReviewsSendView> sendView_;
  pf::Ref<QVBookReviewsSendDataManager> dataManager_;
  pf::Ref<QVService> service_;
  // The owner the factory files this screen's services under (it needs a
  // live reference to forget them, which the destructor no longer has of
  // the screen itself).
  pf::Ref<pf::Object> serviceOwner_;
  bool sent_ = false;
  bool appeared_ = false;
  double iTimeOutSeconds_ = 0;
  bool waitingForLogin_ = false;
  bool sending_ = false;
  bool closed_ = false;
  bool discarded_ = false;
  pf::Ref<QVBookReviewsDraft> draft_;
};

void registerBookReviewsSendClasses();
