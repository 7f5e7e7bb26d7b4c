// QVBookReviewsReplyViewController: replying to a review, or to a reply of
// it, in a dark panel above the keyboard over the dimmed screen. The opener
// sets the context and a completion and calls showCustomModalController:
// the controller hangs itself into the key window's root controller (or the
// screen presented over it) rather than being pushed or presented, and
// takes itself away when done.
//
// Sending checks the input (not empty, at most 300 characters, no emoji)
// and, logged in, sends "bookReviewReplyAction" (service tag 1024): the
// review's text goes along cut to 100 characters as context, the text of
// the reply answered and its writer only when answering a reply. Logged
// out, the login screen comes first and the reply waits for it.
//
// Only a reply that waits is sent by a login (the user tapped send, or the
// server answered "1", the login no longer valid), and only after the same
// checks as the button; a login elsewhere while the panel shows sends
// nothing. Whatever goes wrong, a refusal, a login cancelled or failed, a
// request that failed, the panel comes back above the keyboard with the
// text as typed. The completion hears only of a reply the server took, with
// its new "replyCount". Main thread only.
//
// What is typed is the review's reply draft (QVBookReviewsDraft): kept on
// disk as it changes and brought back when a panel for the same review
// opens, whether the panel was closed, tapped away or the application
// killed; it goes once the server took the reply (every try carries the
// draft's request id, so a reply is stored once) or when the user empties
// the input. A panel closed while its reply is on the way lets the request
// finish: the completion still hears of a reply taken, and a failure is
// told on the screen that shows then.
#pragma once

#include <functional>
#include <string>

#include "app/screens/qv_base_view_controller.h"
#include "platform/ui/button.h"
#include "reviews/qv_book_reviews_draft.h"
#include "reviews/qv_book_reviews_reply_view.h"
#include "service/qv_data_manager.h"
#include "service/qv_service.h"

class QVBookReviewsReplyViewController : public QVViewController, public QVBookReviewsReplyViewDelegate {
 public:
  using ReplyCompletion = std::function<void(QVBookReviewsReplyViewController& controller, bool success,
                                             const pf::Value& reviewId, int64_t replyCount)>;
  static constexpr uint32_t kReplyServiceTag = 1024;
  static constexpr size_t kMaxCommentLength = 100;
  static constexpr int kLoginFormType = 16;
  static constexpr double kHideAfterReplySeconds = 0.04;
  static constexpr const char* kEmptyAlert = "请输入评论内容";
  static constexpr const char* kTooLongTip = "亲，超字数了，再精简一点吧！";
  static constexpr const char* kEmojiAlert = "暂不支持表情输入哦";
  static constexpr const char* kFailedAfterLeavingTip = "回复未能发出，内容已保存";

  ~QVBookReviewsReplyViewController() override;
  std::string className() const override { return "QVBookReviewsReplyViewController"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Hangs `controller` (this one) into the key window's root controller (or
  // the controller presented on top of it), its view over that one's whole
  // view.
  void showCustomModalController(const pf::Ref<QVBookReviewsReplyViewController>& controller);
  // Drops the completion and takes the controller and its view away.
  void hideCustomModalController();
  bool isShown() const { return shown_; }

  void bookReviewsReplyView_button(QVBookReviewsReplyView& view, unsigned button) override;
  void bookReviewsReplyViewTextDidChange(QVBookReviewsReplyView& view) override;

  // -- The reply's context, set by the opener.
  const pf::Value& reviewId() const { return reviewId_; }
  void setReviewId(const pf::Value& reviewId) { reviewId_ = reviewId; }
  const pf::Value& iAtUserInfo() const { return iAtUserInfo_; }
  void setIAtUserInfo(const pf::Value& text) { iAtUserInfo_ = text; }
  const pf::Value& iComment() const { return iComment_; }
  void setIComment(const pf::Value& comment) { iComment_ = comment; }
  const pf::Value& iUserId() const { return iUserId_; }
  void setIUserId(const pf::Value& userId) { iUserId_ = userId; }
  const pf::Value& iOriginalContent() const { return iOriginalContent_; }
  void setIOriginalContent(const pf::Value& content) { iOriginalContent_ = content; }
  const pf::Value& iThirdCustId() const { return iThirdCustId_; }
  void setIThirdCustId(const pf::Value& custId) { iThirdCustId_ = custId; }
  void setReplyCompletion(ReplyCompletion completion) { iReplyCompletion_ = std::move(completion); }

  const pf::Ref<QVBookReviewsReplyView>& replyView() const { return replyView_; }
  const pf::Ref<pf::ui::Button>& closeButton() const { return closeButton_; }
  const pf::Ref<QVService>& replyService() const { return replyService_; }
  const pf::Ref<QVDataManager>& dataManager() const { return dataManager_; }
  // True from a send (or a login asked for) until its outcome is known.
  bool isWaitingForLogin() const { return waitingForLogin_; }
  bool isSending() const { return sending_; }
  const pf::Ref<QVBookReviewsDraft>& draft() const { return draft_; }
  // Seconds without progress before the request gives up; 0 leaves the
  // service's default.
  double iTimeOutSeconds() const { return iTimeOutSeconds_; }
  void setITimeOutSeconds(double seconds) { iTimeOutSeconds_ = seconds; }

  // The send button's path: the checks, then the login or the reply.
  void inner_SendButtonAction();

 private:
  void inner_CloseTapped(pf::ui::Button* sender);
  void keyboardWillMove(const pf::Notification& notification);
  // The checks of the input; false (after the alert or tip) when one fails.
  bool inner_CheckReply();
  void inner_OpenLogin();
  void inner_Send();
  void inner_SendCompleted(uint32_t state);
  // The panel back above the keyboard with what was typed.
  void inner_BringPanelBack();
  void didLogin(const pf::Notification& notification);
  void didCancelLogin(const pf::Notification& notification);

  pf::Value reviewId_;
  pf::Value iAtUserInfo_;
  pf::Value iComment_;
  pf::Value iUserId_;
  pf::Value iOriginalContent_;
  pf::Value iThirdCustId_;
  ReplyCompletion iReplyCompletion_;
  pf::Ref<QVBookReviewsReplyView> replyView_;
  pf::Ref<pf::ui::Button> closeButton_;
  pf::Ref<QVService> replyService_;
  pf::Ref<QVDataManager> dataManager_;
  pf::Ref<pf::Object> serviceOwner_;
  pf::Ref<QVBookReviewsDraft> draft_;
  bool waitingForLogin_ = false;
  bool sending_ = false;
  double iTimeOutSeconds_ = 0;
  bool shown_ = false;
};

void registerBookReviewsReplyClasses();
