#include "reviews/qv_book_reviews_list_managers.h"

#include "foundation/qv_functions.h"
#include "platform/core/class_registry.h"
#include "service/qv_service_param.h"

namespace {

// The page request of one review's replies or praisers; a missing review id
// is left out.
pf::Ref<QVServiceParam> reviewPageParam(const char* action, const pf::Value& reviewId,
                                        const pf::Value& page) {
  pf::Dictionary parameter{{"action", action}};
  QVSetObjectForKeySafely(parameter, reviewId, "reviewId");
  QVSetObjectForKeySafely(parameter, page, "pageIndex");
  parameter.set("textFieldType", "txt");
  return QVServiceParam::serviceParamWithParameter(parameter);
}

}  // namespace

bool QVBookReviewsHotDataManager::init() {
  if (!QVBookReviewsPageDataManager::init()) return false;
  setIEntityNameAndKey({{"bookReviews", "QVBookReviewsHot"}});
  followUserBufferFile("QVBookReviewsHot");
  return true;
}

bool QVBookReviewsCelebrityDataManager::init() {
  if (!QVBookReviewsPageDataManager::init()) return false;
  setIEntityNameAndKey({{"bookReviews", "QVBookReviewsCelebrity"}});
  followUserBufferFile("QVBookReviewsCelebrity");
  return true;
}

bool QVBookReviewsMoreDataManager::init() {
  if (!QVBookReviewsPageDataManager::init()) return false;
  setIEntityNameAndKey(
      {{"bookReviews", "QVBookReviewsMoreContent"}, {"bookInfo", "QVBookReviewsMoreBookInfo"}});
  setIMasterListSectionKey("bookReviews");
  return true;
}

bool QVBookReviewsReplyDataManager::init() {
  if (!QVBookReviewsPageDataManager::init()) return false;
  setIEntityNameAndKey({{"bookReviewReplyInfo", "QVBookReviewsReply"}});
  return true;
}

void QVBookReviewsReplyDataManager::loadServiceParameter() {
  setIServiceParameter(reviewPageParam("bookReviewReplyPage", iReviewId_, iPage()));
}

bool QVBookReviewsPraiseListDataManager::init() {
  if (!QVBookReviewsPageDataManager::init()) return false;
  setIEntityNameAndKey({{"bookReviewPriaseInfo", "QVBookReviewsPraise"}});
  return true;
}

void QVBookReviewsPraiseListDataManager::loadServiceParameter() {
  setIServiceParameter(reviewPageParam("bookReviewPriasePage", iReviewId_, iPage()));
}

void registerBookReviewsListManagerClasses() {
  using P = QVBookReviewsPageDataManager;
  pf::ClassBuilder<QVBookReviewsHotDataManager, P>("QVBookReviewsHotDataManager").commit();
  pf::ClassBuilder<QVBookReviewsCelebrityDataManager, P>("QVBookReviewsCelebrityDataManager")
      .commit();
  pf::ClassBuilder<QVBookReviewsMoreDataManager, P>("QVBookReviewsMoreDataManager").commit();
  using R = QVBookReviewsReplyDataManager;
  pf::ClassBuilder<R, P>("QVBookReviewsReplyDataManager")
      .property("iReviewId", &R::iReviewId, &R::setIReviewId, {.type = "NSNumber"})
      .commit();
  using L = QVBookReviewsPraiseListDataManager;
  pf::ClassBuilder<L, P>("QVBookReviewsPraiseListDataManager")
      .property("iReviewId", &L::iReviewId, &L::setIReviewId, {.type = "NSNumber"})
      .commit();
}
