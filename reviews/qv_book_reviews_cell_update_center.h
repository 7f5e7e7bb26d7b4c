// QVBookReviewsCellUpdateCenter: the one broadcaster of changed counts of a
// review, so that every list cell and the review detail showing the same
// review agree after a praise or a reply.
//
// Broadcasts carry a type, a result and a user info of two keys (the review
// id and the new count, userInfoWithReviewId_count):
//   type 1, result 0: the review's reply count is now `count`;
//   type 2: the outcome of a praise, results as QVBookReviewsPraiseResult,
//           with the server's new praise count (0 when it gave none).
// Receivers compare the review id with their own and ignore other reviews.
//
// Receivers are held weakly, in the order they registered, each at most
// once (by identity). A broadcast walks a copy of the list taken when it
// starts and skips every receiver that is gone or was removed meanwhile, so
// a receiver may register, remove itself or remove another from inside its
// callback; one registered during a broadcast first hears the next one.
// Receivers remove themselves before they go; one that forgets is skipped
// and dropped.
//
// Threads: called on the main thread. The list is guarded by `lock_`, which
// is never held while a receiver runs.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/value.h"

inline constexpr const char* QVBookReviewsUpdateReviewIdKey = "QVBookReviewsUpdateReviewIdKey";
inline constexpr const char* QVBookReviewsUpdateCountKey = "QVBookReviewsUpdateCountKey";

enum QVBookReviewsUpdateType : uint32_t {
  kQVBookReviewsUpdateReplyCount = 1,
  kQVBookReviewsUpdatePraise = 2,
};

// Results of a type-2 broadcast.
enum QVBookReviewsPraiseResult : uint32_t {
  kQVBookReviewsPraised = 0,
  kQVBookReviewsPraisedAlready = 1,  // status code "32002"
  kQVBookReviewsPraiseRefused = 2,   // any other refusal
  kQVBookReviewsPraiseNoReply = 3,   // time-out, no connection, undecodable reply
  kQVBookReviewsPraiseNeedsLogin = 4,  // status code "1"
};

class QVBookReivewsCenterDelegate {
 public:
  virtual ~QVBookReivewsCenterDelegate() = default;
  // Optional: a receiver that leaves it out hears nothing.
  virtual void bookReviewCallbackType_result_userInfo(uint32_t type, uint32_t result,
                                                      const pf::Dictionary& userInfo) {}
};

class QVBookReviewsCellUpdateCenter : public pf::Object {
 public:
  static pf::Ref<QVBookReviewsCellUpdateCenter> defaultCenter();
  std::string className() const override { return "QVBookReviewsCellUpdateCenter"; }

  // Nil is ignored; a receiver already registered stays where it is.
  void addCenterDelegate(const pf::Ref<QVBookReivewsCenterDelegate>& receiver);
  // Nil and strangers are ignored. The pointer form serves a receiver's
  // destructor, when no reference to it can be made any more.
  void removeCenterDelegate(const pf::Ref<QVBookReivewsCenterDelegate>& receiver);
  void removeCenterDelegate(const QVBookReivewsCenterDelegate* receiver);

  // Hands the three values to every receiver of the shared center, in the
  // order they registered, before it returns.
  static void updateCallbackType_result_userInfo(uint32_t type, uint32_t result,
                                                 const pf::Dictionary& userInfo);
  // {"QVBookReviewsUpdateReviewIdKey": the id (left out when nil),
  //  "QVBookReviewsUpdateCountKey": count}.
  static pf::Dictionary userInfoWithReviewId_count(const pf::Value& reviewId, uint32_t count);
  // Whether the user info names `reviewId`; ids are compared by their text,
  // so the number 7 and the text "7" are one review. A nil id is no review.
  static bool userInfo_isForReviewId(const pf::Dictionary& userInfo, const pf::Value& reviewId);

  // The receivers still alive, in order.
  size_t registrantCount() const;

 private:
  struct Registrant {
    pf::Weak<QVBookReivewsCenterDelegate> receiver;
    const QVBookReivewsCenterDelegate* identity = nullptr;
    uint64_t serial = 0;  // tells a removed and registered-again receiver apart
  };
  void broadcast(uint32_t type, uint32_t result, const pf::Dictionary& userInfo);
  bool stillRegistered(uint64_t serial) const;
  // Forgets receivers that are gone. Under lock_.
  void dropGoneLocked();

  mutable std::mutex lock_;
  std::vector<Registrant> registrants_;  // guarded by lock_
  uint64_t nextSerial_ = 1;              // guarded by lock_
};
