/*
 * Keeps a count of open pages per kind and id text, which the can-push questions read and the open
 * and close reports change. A screen has to report its closing with the kind and id it reported on
 * opening, since that pair finds the count to lower. Changes to review details are logged after
 * the counts are updated, so the log shows the new state.
 */
#include "foundation/qv_book_reviews_controller_navigation.h"

#include "platform/core/logger.h"
#include "platform/core/singleton.h"

namespace {
constexpr const char* kLog = "reviews";
}  // namespace

pf::Ref<QVBookReviewsControllerNavigation> QVBookReviewsControllerNavigation::defaultNavigation() {
  return pf::Singleton::shared<QVBookReviewsControllerNavigation>(
      kSharedName, [] { return pf::make<QVBookReviewsControllerNavigation>(); });
}

bool QVBookReviewsControllerNavigation::isOpen(Page page, const pf::Value& id) const {
  // A nil id is never recorded, so it blocks no push.
  if (id.isNil()) return false;
  const auto kind = open_.find(page);
  return kind != open_.end() && kind->second.count(id.description()) != 0;
}

bool QVBookReviewsControllerNavigation::canPushWithProductId(const pf::Value& productId) const {
  return !isOpen(Page::MoreReviews, productId);
}

bool QVBookReviewsControllerNavigation::canPushWithReviewId(const pf::Value& reviewId) const {
  return !isOpen(Page::ReviewDetail, reviewId);
}

bool QVBookReviewsControllerNavigation::canPushWithWithUserId(const pf::Value& userId) const {
  return !isOpen(Page::Person, userId);
}

bool QVBookReviewsControllerNavigation::canPushBookWithProductId(const pf::Value& productId) const {
  return !isOpen(Page::BookDetail, productId);
}

void QVBookReviewsControllerNavigation::pageDidOpen(Page page, const pf::Value& id) {
  if (id.isNil()) return;
  // Both levels are created on demand with the count at zero: opening review 42 twice gives "42" a
  // count of 2.
  ++open_[page][id.description()];
  if (page == Page::ReviewDetail) logReviewDetails();
}

void QVBookReviewsControllerNavigation::pageDidClose(Page page, const pf::Value& id) {
  if (id.isNil()) return;
  auto kind = open_.find(page);
  if (kind == open_.end()) return;
  auto entry = kind->second.find(id.description());
  if (entry == kind->second.end()) return;
  // Erased at zero because isOpen asks only whether the id is present, not how high its count is.
  if (--entry->second <= 0) kind->second.erase(entry);
  if (page == Page::ReviewDetail) logReviewDetails();
}

void QVBookReviewsControllerNavigation::logReviewDetails() const {
  // One id per open page, so a review open twice shows twice.
  std::string ids;
  if (const auto kind = open_.find(Page::ReviewDetail); kind != open_.end()) {
    for (const auto& [id, count] : kind->second) {
      // The separator is added only once ids holds text: 1 open once and 42 open twice give "1,
      // 42, 42".
      for (int i = 0; i < count; ++i) ids += (ids.empty() ? "" : ", ") + id;
    }
  }
  pf::logDebug(kLog, "bookReviews: (%@)", ids);
}

void QVBookReviewsControllerNavigation::removeAllPages() {
  open_.clear();
  logReviewDetails();
}
