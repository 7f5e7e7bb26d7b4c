/*
 * Enters the review community's classes in the class registry, in one ordered pass that takes
 * place once per process. The service path's classes go first, then the record classes one by one,
 * then the managers, views and controllers through the register function of each area. Code that
 * makes one of these objects from its class name needs this to have run before.
 */
#include "reviews/reviews_classes.h"

#include "platform/core/class_registry_marks.h"
#include "reviews/qv_book_detail_view.h"
#include "reviews/qv_book_reviews_data_manager.h"
#include "reviews/qv_book_reviews_detail_cells.h"
#include "reviews/qv_book_reviews_detail_navigate_view.h"
#include "reviews/qv_book_reviews_detail_view_controller.h"
#include "reviews/qv_book_reviews_list_managers.h"
#include "reviews/qv_book_reviews_more_view_controller.h"
#include "reviews/qv_book_reviews_person_view_controller.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/qv_book_reviews_reply_view_controller.h"
#include "reviews/qv_book_reviews_send_view_controller.h"
#include "reviews/qv_book_reviews_sub_base_view_controller.h"
#include "reviews/qv_book_reviews_view_controller.h"
#include "reviews/qv_book_reviews_table_view_controller.h"
#include "reviews/qv_book_reviews_request_managers.h"
#include "reviews/qv_book_reviews_search_view_controller.h"
#include "service/qv_service_classes.h"

void registerReviewsClasses() {
  // Stands outside the guard below, so it is reached on every call and has to cope with repeated
  // calls by itself.
  registerServicePathClasses();
  // Being static, the guard is shared by all calls, so the lambda runs on the first one only.
  static pf::RegistrationOnce once;
  once([] {
    // Nested record classes before the records that name them.
    QVBookReviewsPraiseAttri::registerClass();
    QVBookReviews::registerClass();
    QVBookReviewsHot::registerClass();
    QVBookReviewsCelebrity::registerClass();
    QVBookReviewsMoreContent::registerClass();
    QVBookReviewsPerson::registerClass();
    QVBookReivewsDetail::registerClass();
    QVBookReviewsReply::registerClass();
    QVBookReviewsPraise::registerClass();
    QVBookCategory::registerClass();
    QVBookReviewsEBook::registerClass();
    QVBookReviewsMoreBookInfo::registerClass();
    QVBookReviewsSearchResult::registerClass();
    QVBookReviewsSearchWord::registerClass();
    // From here on each function registers the classes of a whole area. They follow the records,
    // so every record name is known by the time a manager is registered.
    registerBookReviewsDataManagerClasses();
    registerBookReviewsListManagerClasses();
    registerBookReviewsRequestManagerClasses();
    registerBookReviewsTableViewControllerClasses();
    registerBookDetailViewClasses();
    registerBookReviewsSendClasses();
    registerBookReviewsReplyClasses();
    registerBookReviewsDetailCellClasses();
    registerBookReviewsDetailNavigateViewClasses();
    registerBookReviewsDetailViewControllerClasses();
    registerBookReviewsSubBaseClasses();
    registerBookReviewsMoreViewControllerClasses();
    registerBookReviewsSearchViewControllerClasses();
    registerBookReviewsHomeClasses();
    registerBookReviewsPersonViewControllerClasses();
  });
}
