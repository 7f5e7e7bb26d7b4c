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
// 2 seconds after the tip of success. Main thread only.
#pragma once

#include <string>

#include "app/screens/qv_base_view_controller.h"
#include "app/screens/qv_h5_login_view_controller.h"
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
  // Closes without sending; what was typed is dropped.
  void close();

  const pf::String& iProductId() const { return iProductId_; }
  void setIProductId(const pf::String& productId) { iProductId_ = productId; }
  const pf::Ref<QVBookReviewsSendView>& sendView() const { return sendView_; }
  const pf::Ref<QVBookReviewsSendDataManager>& dataManager() const { return dataManager_; }
  // True from a review accepted by the server until the screen closes.
  bool isSent() const { return sent_; }
  // True while a submit waits for the login screen.
  bool isWaitingForLogin() const { return waitingForLogin_; }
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
};

void registerBookReviewsSendClasses();
