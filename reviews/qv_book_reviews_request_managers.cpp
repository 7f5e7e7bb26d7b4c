/*
 * Builds the requests of the search, send and praise managers from their properties, and shortens
 * a reply of suggested words before the base class stores it. Each loadServiceParameter() starts a
 * new dictionary with its action, adds the values that are present and hands the result over
 * through hostParam(), so a property changed afterwards reaches the request only when the method
 * runs again. Praise managers can also be obtained from a registry that lives for the run and is
 * searched and extended under one lock.
 */
#include "reviews/qv_book_reviews_request_managers.h"

#include <mutex>
#include <vector>

#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "platform/core/class_registry.h"
#include "platform/core/singleton.h"
#include "service/qv_client_request_id.h"
#include "service/qv_service_param.h"

namespace {

pf::Ref<QVServiceParam> hostParam(const pf::Dictionary& parameter) {
  return QVServiceParam::serviceParamWithBaseURLString_withParameter(
      QVServiceParam::baseHostURLString(), parameter);
}

// Nil stays nil instead of becoming a text, so a praise without a review text sends no "comment"
// at all.
pf::Value cutText(const pf::Value& text, size_t limit) {
  if (text.isNil()) return text;
  return pf::Value(QVBookReviewsTextPrefix(text.stringValue(), limit));
}

// Every praise manager made in this run, one per review. Shared by every
// praise service; the lock is recursive because a praise may be asked for
// while an earlier one is being answered on the same thread.
struct PraiseRegistry {
  std::recursive_mutex lock;
  std::vector<pf::Ref<QVBookReviewsPraiseDataManager>> managers;  // guarded by lock
};

std::shared_ptr<PraiseRegistry> praiseRegistry() {
  return pf::Singleton::shared<PraiseRegistry>("QVBookReviewsPraiseRegistry",
                                               [] { return std::make_shared<PraiseRegistry>(); });
}

}  // namespace

pf::String QVBookReviewsTextPrefix(const pf::String& text, size_t limit) {
  // Lengths count UTF-16 units, and a text exactly at the limit comes back whole: 100 units with a
  // limit of 100 lose nothing.
  if (text.length() <= limit) return text;
  size_t end = limit;
  // With a limit of 0 there is no unit before the cut; the 0 used instead is no surrogate, so
  // `end` stays 0 and is not decremented below it.
  const char16_t last = end > 0 ? text.characterAtIndex(end - 1) : 0;
  // This range holds the first halves of surrogate pairs. With 99 letters, an emoji and a limit of
  // 100, unit 100 is such a half, so `end` drops to 99. A second half at the cut needs no step
  // back, because its pair is complete.
  if (last >= 0xD800 && last <= 0xDBFF) --end;
  return text.substringToIndex(end);
}

bool QVBookReviewsSearchResultDataManager::init() {
  if (!QVDataManager::init()) return false;
  setIEntityNameAndKey({{"bookReviews", "QVBookReviewsSearchResult"}});
  return true;
}

void QVBookReviewsSearchResultDataManager::loadServiceParameter() {
  pf::Dictionary parameter{{"action", "bookReviewSearch"}};
  QVSetObjectForKeySafely(parameter, iKeyWord_, "key");
  QVSetObjectForKeySafely(parameter, iSortType_, "sortType");
  parameter.set("textFieldType", "txt");
  setIServiceParameter(hostParam(parameter));
}

void QVBookReviewsSendDataManager::loadServiceParameter() {
  pf::Dictionary parameter{{"action", "addBookComment"}};
  QVSetObjectForKeySafely(parameter, iProductId_, "productId");
  QVSetObjectForKeySafely(parameter, iTitle_, "title");
  QVSetObjectForKeySafely(parameter, iContent_, "content");
  QVSetObjectForKeySafely(parameter, iStarCount_, "score");
  // The id is only passed on, not made here: a new one on each call would make two tries of one
  // review look like two reviews.
  QVSetObjectForKeySafely(parameter, iRequestId_, kQVClientRequestIdParameter);
  setIServiceParameter(hostParam(parameter));
}

void QVBookReviewsPraiseDataManager::loadServiceParameter() {
  pf::Dictionary parameter{{"action", "bookReviewPraiseAction"}};
  // Read on each call and not kept in the manager, since a registered manager can outlive the
  // login it was made under.
  if (auto userId = QVGlobal::getUserId()) parameter.set("custId", pf::Value(*userId));
  QVSetObjectForKeySafely(parameter, iReviewId_, "reviewId");
  QVSetObjectForKeySafely(parameter, iUserId_, "customerId");
  QVSetObjectForKeySafely(parameter, cutText(iComment_, kMaxCommentLength), "comment");
  setIServiceParameter(hostParam(parameter));
}

pf::Ref<QVBookReviewsPraiseDataManager>
QVBookReviewsPraiseDataManager::praiseWithReviewId_userId_comment(const pf::Value& reviewId,
                                                                  const pf::Value& userId,
                                                                  const pf::Value& comment) {
  auto registry = praiseRegistry();
  // Held from the search to the push_back: otherwise two threads asking for the same new review
  // could both find nothing and register a manager each.
  std::lock_guard guard(registry->lock);
  for (const auto& manager : registry->managers) {
    // A match returns before the setters below, so the user id and comment of a later call are
    // ignored.
    if (manager->iReviewId().isEqual(reviewId)) return manager;
  }
  auto manager = pf::make<QVBookReviewsPraiseDataManager>();
  manager->setIReviewId(reviewId);
  manager->setIUserId(userId);
  manager->setIComment(comment);
  registry->managers.push_back(manager);
  return manager;
}

bool QVBookReviewsSearchWordDataManager::storeData_withHeaders_withError(const pf::Value& data,
                                                                         const pf::net::Headers& headers,
                                                                         pf::Error* error) {
  const pf::Dictionary* page = data.dictionary();
  // Data that is no dictionary gives a nil list, and then a null `words`; the base class receives
  // such data untouched and decides what to make of it.
  const pf::Value list = page ? page->get(kListKey) : pf::Value();
  const pf::Array* words = list.array();
  if (words == nullptr || words->count() <= kWordsKept) {
    return QVDataManager::storeData_withHeaders_withError(data, headers, error);
  }
  pf::Array kept;
  for (size_t i = 0; i < kWordsKept; ++i) kept.add(words->at(i));
  // The caller's data is const, so the shorter list goes into a copy. Only this key is replaced,
  // and the other entries of the page are kept. Of 25 words the first 10 stay, in their order.
  pf::Dictionary cut = page->mutableCopy();
  cut.set(kListKey, kept);
  return QVDataManager::storeData_withHeaders_withError(pf::Value(cut), headers, error);
}

void registerBookReviewsRequestManagerClasses() {
  // No properties are listed because the class adds none; it only changes how a reply is stored.
  pf::ClassBuilder<QVBookReviewsSearchWordDataManager, QVDataManager>("QVBookReviewsSearchWordDataManager").commit();
  using S = QVBookReviewsSearchResultDataManager;
  pf::ClassBuilder<S, QVDataManager>("QVBookReviewsSearchResultDataManager")
      .property("iKeyWord", &S::iKeyWord, &S::setIKeyWord, {.type = "NSString"})
      .property("iSortType", &S::iSortType, &S::setISortType, {.type = "NSString"})
      .commit();
  using W = QVBookReviewsSendDataManager;
  pf::ClassBuilder<W, QVDataManager>("QVBookReviewsSendDataManager")
      .property("iProductId", &W::iProductId, &W::setIProductId, {.type = "NSString"})
      .property("iStarCount", &W::iStarCount, &W::setIStarCount, {.type = "NSNumber"})
      .property("iTitle", &W::iTitle, &W::setITitle, {.type = "NSString"})
      .property("iContent", &W::iContent, &W::setIContent, {.type = "NSString"})
      .commit();
  using P = QVBookReviewsPraiseDataManager;
  pf::ClassBuilder<P, QVDataManager>("QVBookReviewsPraiseDataManager")
      .property("iReviewId", &P::iReviewId, &P::setIReviewId, {.type = "NSNumber"})
      .property("iUserId", &P::iUserId, &P::setIUserId, {.type = "NSString"})
      .property("iComment", &P::iComment, &P::setIComment, {.type = "NSString"})
      .commit();
}
