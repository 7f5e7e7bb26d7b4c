/*
 * Prepares the managers behind the community's paged lists. Each init() runs the base init first
 * and gives up if that fails, then maps the reply's keys to the names of the record classes. The
 * two cached lists go on to attach a buffer file, while the list of a book's reviews names its
 * main section. Replies and praisers share one request builder, which differs only in the action
 * their subclass returns.
 */
#include "reviews/qv_book_reviews_list_managers.h"

#include "foundation/qv_functions.h"
#include "platform/core/class_registry.h"
#include "service/qv_service_param.h"

bool QVBookReviewsHotDataManager::init() {
  if (!QVBookReviewsPageDataManager::init()) return false;
  setIEntityNameAndKey({{"bookReviews", "QVBookReviewsHot"}});
  // Comes after the mapping because the file is read at once, and its records belong to the class
  // named there.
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
  // The reply carries two sections, so the one that counts as the list has to be named: the
  // reviews, not the book.
  setIMasterListSectionKey("bookReviews");
  return true;
}

// Reads the review id and page at the time of the call, so setIReviewId must come before the first
// load. For the reply manager, pageAction() makes the action "bookReviewReplyPage".
void QVBookReviewsReviewPageDataManager::loadServiceParameter() {
  pf::Dictionary parameter{{"action", pageAction()}};
  QVSetObjectForKeySafely(parameter, iReviewId_, "reviewId");
  QVSetObjectForKeySafely(parameter, iPage(), "pageIndex");
  parameter.set("textFieldType", "txt");
  setIServiceParameter(QVServiceParam::serviceParamWithParameter(parameter));
}

bool QVBookReviewsReplyDataManager::init() {
  if (!QVBookReviewsPageDataManager::init()) return false;
  setIEntityNameAndKey({{"bookReviewReplyInfo", "QVBookReviewsReply"}});
  return true;
}

bool QVBookReviewsPraiseListDataManager::init() {
  if (!QVBookReviewsPageDataManager::init()) return false;
  setIEntityNameAndKey({{"bookReviewPriaseInfo", "QVBookReviewsPraise"}});
  return true;
}

void registerBookReviewsListManagerClasses() {
  using P = QVBookReviewsPageDataManager;
  pf::ClassBuilder<QVBookReviewsHotDataManager, P>("QVBookReviewsHotDataManager").commit();
  pf::ClassBuilder<QVBookReviewsCelebrityDataManager, P>("QVBookReviewsCelebrityDataManager")
      .commit();
  pf::ClassBuilder<QVBookReviewsMoreDataManager, P>("QVBookReviewsMoreDataManager").commit();
  using R = QVBookReviewsReviewPageDataManager;
  // The id is registered once, on the class that both managers below name as their parent.
  pf::ClassBuilder<R, P>("QVBookReviewsReviewPageDataManager")
      .property("iReviewId", &R::iReviewId, &R::setIReviewId, {.type = "NSNumber"})
      .commit();
  pf::ClassBuilder<QVBookReviewsReplyDataManager, R>("QVBookReviewsReplyDataManager").commit();
  pf::ClassBuilder<QVBookReviewsPraiseListDataManager, R>("QVBookReviewsPraiseListDataManager").commit();
}
