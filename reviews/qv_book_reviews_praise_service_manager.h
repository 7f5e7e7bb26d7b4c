// QVBookReviewsPraiseServiceManager: sends a screen's praise of a review,
// waits for a login when the user has none, and tells every screen how it
// went through QVBookReviewsCellUpdateCenter (type 2, results as
// QVBookReviewsPraiseResult, with the server's new praise count).
//
// Each list and the review detail own one. A praise asked for is remembered
// (review id, author's customer id, review text) until its request ends;
// the owner's praiseServiceCanOperate decides whether it goes now. One that
// waits is sent by the next didLoginNotification and forgotten on
// didLoginCancelNotification; a newer praise replaces it. A reply with
// status code "1" (the login has expired) keeps it, so the next login sends
// it again.
//
// A praise is never sent twice at once. While a praise of a review runs, a
// second tap on it, a login announced twice, or another screen praising the
// same review sends nothing more: the running request answers every screen
// through the center. The server itself counts one praise per account, so a
// praise sent again after a time-out comes back as "already praised" with
// the true count.
//
// The shared data manager of the review (one for the whole run,
// QVBookReviewsPraiseDataManager) is kept alive in dataManagers while its
// request runs, as the service holds it only weakly. Releasing the manager
// cancels its requests; they then report nothing.
//
// Threads: main thread only (screens, completions and notifications); the
// lock only keeps a callback that re-enters from seeing the table half
// changed.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/runtime/notification_center.h"
#include "reviews/qv_book_reviews_request_managers.h"

class QVBookReviewsPraiseServiceManager;

class QVBookReviewsPraiseServiceManagerDelegate {
 public:
  virtual ~QVBookReviewsPraiseServiceManagerDelegate() = default;
  // Optional (nullopt: not answered, the praise goes at once). Owners
  // answer whether a user is logged in and, when not, present the login.
  virtual std::optional<bool> praiseServiceCanOperate(QVBookReviewsPraiseServiceManager& manager) {
    return std::nullopt;
  }
};

class QVBookReviewsPraiseServiceManager : public pf::Object {
 public:
  ~QVBookReviewsPraiseServiceManager() override;
  // Said when a praise was refused and the server gave no message; a praise
  // that got no answer says the app's one offline sentence
  // (QVInformationView::kOfflineText).
  static constexpr const char* kPraiseFailedTip = "点赞失败，请稍后再试";
  static constexpr double kPraiseFailedTipSeconds = 1.5;

  std::string className() const override { return "QVBookReviewsPraiseServiceManager"; }
  // Listens for the login and its cancellation.
  bool init() override;

  // Remembers the praise and sends it unless the delegate refuses.
  void executeService_userId_comment(const pf::Value& reviewId, const pf::Value& userId,
                                     const pf::Value& comment);
  // Sends the remembered praise, if any.
  void executeLastService();

  // The remembered praise; nil when there is none.
  const pf::Value& iReviewId() const { return iReviewId_; }
  const pf::Value& iUserId() const { return iUserId_; }
  const pf::Value& iComment() const { return iComment_; }

  pf::Weak<QVBookReviewsPraiseServiceManagerDelegate> iDelegate() const { return iDelegate_; }
  void setIDelegate(const pf::Weak<QVBookReviewsPraiseServiceManagerDelegate>& delegate) {
    iDelegate_ = delegate;
  }
  // The data managers of this manager's running praises, by review id text.
  std::map<std::string, pf::Ref<QVBookReviewsPraiseDataManager>> dataManagers() const;
  // Seconds without progress before a praise request gives up; 0 leaves
  // the service's default.
  double iTimeOutSeconds() const { return iTimeOutSeconds_; }
  void setITimeOutSeconds(double seconds) { iTimeOutSeconds_ = seconds; }

 private:
  void send();
  void finish(const std::string& key, const pf::Value& reviewId, uint32_t state);
  void forget();
  void didLogin(const pf::Notification& notification);
  void didCancelLogin(const pf::Notification& notification);

  pf::Value iReviewId_;  // number
  pf::Value iUserId_;    // text
  pf::Value iComment_;   // text
  pf::Weak<QVBookReviewsPraiseServiceManagerDelegate> iDelegate_;
  double iTimeOutSeconds_ = 0;
  // Owns this manager's services in the service factory; it outlives the
  // manager's own references, so the release can still cancel them.
  pf::Ref<pf::Object> requests_;
  mutable std::recursive_mutex lock_;
  std::map<std::string, pf::Ref<QVBookReviewsPraiseDataManager>> dataManagers_;  // guarded by lock_
};
