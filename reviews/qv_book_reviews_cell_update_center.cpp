/*
 * Fans changed review counts out to the registered receivers. A sender packs the id and count with
 * userInfoWithReviewId_count and passes them to the static updateCallbackType_result_userInfo,
 * which runs broadcast on the shared center; a receiver can then filter with
 * userInfo_isForReviewId. Adding, removing and broadcasting meet in registrants_, where the raw
 * address finds a duplicate or a leaver and the serial marks one particular registration.
 */
#include "reviews/qv_book_reviews_cell_update_center.h"

#include <algorithm>

#include "platform/core/singleton.h"

pf::Ref<QVBookReviewsCellUpdateCenter> QVBookReviewsCellUpdateCenter::defaultCenter() {
  return pf::Singleton::shared<QVBookReviewsCellUpdateCenter>(
      "QVBookReviewsCellUpdateCenter", [] { return pf::make<QVBookReviewsCellUpdateCenter>(); });
}

void QVBookReviewsCellUpdateCenter::dropGoneLocked() {
  std::erase_if(registrants_, [](const Registrant& r) { return r.receiver.expired(); });
}

void QVBookReviewsCellUpdateCenter::addCenterDelegate(
    const pf::Ref<QVBookReivewsCenterDelegate>& receiver) {
  if (!receiver) return;
  std::lock_guard guard(lock_);
  // A receiver that went without leaving may have left its address to this
  // one: forget it first, so the identities below are all alive.
  dropGoneLocked();
  // A match returns before nextSerial_ is used, so adding twice keeps both the place and the
  // serial.
  for (const Registrant& r : registrants_) {
    if (r.identity == receiver.get()) return;
  }
  registrants_.push_back({receiver, receiver.get(), nextSerial_++});
}

void QVBookReviewsCellUpdateCenter::removeCenterDelegate(
    const pf::Ref<QVBookReivewsCenterDelegate>& receiver) {
  removeCenterDelegate(receiver.get());
}

void QVBookReviewsCellUpdateCenter::removeCenterDelegate(
    const QVBookReivewsCenterDelegate* receiver) {
  if (receiver == nullptr) return;
  std::lock_guard guard(lock_);
  // Matched by address without locking the weak reference, which has already expired when a
  // destructor calls this.
  const auto found = std::find_if(registrants_.begin(), registrants_.end(),
                                  [&](const Registrant& r) { return r.identity == receiver; });
  if (found != registrants_.end()) registrants_.erase(found);
}

size_t QVBookReviewsCellUpdateCenter::registrantCount() const {
  std::lock_guard guard(lock_);
  // Expired entries are left out of the count but stay in the list until the next add or broadcast
  // drops them.
  return static_cast<size_t>(std::count_if(registrants_.begin(), registrants_.end(),
                                           [](const Registrant& r) { return !r.receiver.expired(); }));
}

bool QVBookReviewsCellUpdateCenter::stillRegistered(uint64_t serial) const {
  std::lock_guard guard(lock_);
  // By serial, not address: a receiver removed and added again mid-broadcast may hold serial 5
  // while the copied entry has 2, so that entry is skipped.
  return std::any_of(registrants_.begin(), registrants_.end(),
                     [&](const Registrant& r) { return r.serial == serial; });
}

void QVBookReviewsCellUpdateCenter::broadcast(uint32_t type, uint32_t result,
                                              const pf::Dictionary& userInfo) {
  std::vector<Registrant> walk;
  {
    // The lock ends with this block; std::mutex is not recursive, so a callback that adds or
    // removes would otherwise block on it.
    std::lock_guard guard(lock_);
    dropGoneLocked();
    walk = registrants_;
  }
  for (const Registrant& r : walk) {
    // A receiver removed by an earlier one in this broadcast hears nothing more.
    if (!stillRegistered(r.serial)) continue;
    // The strong reference keeps the receiver alive until its callback returns, even if the
    // callback releases the last other one.
    if (auto receiver = r.receiver.lock()) {
      receiver->bookReviewCallbackType_result_userInfo(type, result, userInfo);
    }
  }
}

void QVBookReviewsCellUpdateCenter::updateCallbackType_result_userInfo(
    uint32_t type, uint32_t result, const pf::Dictionary& userInfo) {
  defaultCenter()->broadcast(type, result, userInfo);
}

pf::Dictionary QVBookReviewsCellUpdateCenter::userInfoWithReviewId_count(const pf::Value& reviewId,
                                                                         uint32_t count) {
  pf::Dictionary info;
  if (!reviewId.isNil()) info.set(QVBookReviewsUpdateReviewIdKey, reviewId);
  info.set(QVBookReviewsUpdateCountKey, pf::Value(int64_t{count}));
  return info;
}

bool QVBookReviewsCellUpdateCenter::userInfo_isForReviewId(const pf::Dictionary& userInfo,
                                                           const pf::Value& reviewId) {
  const pf::Value named = userInfo.get(QVBookReviewsUpdateReviewIdKey);
  // Tested before the texts, so two missing ids can never count as a match.
  if (named.isNil() || reviewId.isNil()) return false;
  return named.description() == reviewId.description();
}
