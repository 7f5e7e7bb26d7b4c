/*
 * Turns what happens on a list of review cards into service calls, pushed screens and presented
 * panels. Loading the view sets up the scroll monitor and the praise service and joins the shared
 * update center, so the card actions may come only after that. A reply count leaves the reply
 * panel through that center and comes back to each list in it, this one included, where it is
 * written into the matching records. Row taps and card actions both read the record behind the
 * row, and a login is asked for in one place whether a card or the praise service needs it.
 */
#include "reviews/qv_book_reviews_sub_base_view_controller.h"

#include <algorithm>

#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_book_reviews_controller_navigation.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_reply_numbers.h"
#include "platform/core/class_registry.h"
#include "platform/core/class_registry_marks.h"
#include "platform/core/key_value.h"
#include "platform/core/logger.h"
#include "reviews/qv_book_reviews_cell_update_center.h"
#include "service/qv_object.h"
#include "ui/qv_refresh_control.h"

namespace ui = pf::ui;

namespace {

constexpr const char* kLog = "QVBookReviewsSubBaseViewController";

// A record that is not a QVObject gives nil instead of failing, so callers have to handle a nil
// value.
pf::Value recordValue(const pf::Value& record, const char* keyPath) {
  auto object = record.object<QVObject>();
  return object ? object->valueForKeyPath(keyPath) : pf::Value();
}

// The author and the text go as their "%@" texts: a customer id 0 is "0".
struct CellReview {
  // Kept in the record's own type, unlike the two texts, because it is compared and passed on as
  // an id.
  pf::Value reviewId;
  pf::Value userId;
  pf::Value comment;
};

// The three values are taken out of the record at the time of the tap, so the service and the
// panel need no hold on the cell.
CellReview cellReview(const QVBaseBookReviewsCell& cell) {
  const pf::Value& record = cell.data();
  return CellReview{recordValue(record, "reviewId"), pf::Value(QVStringOrEmpty(recordValue(record, "customerId"))),
                    pf::Value(QVStringOrEmpty(recordValue(record, "comment")))};
}

}  // namespace

// The center is shared and outlives the list. It is given a plain pointer, since no shared
// reference to an object can be made once its destruction has begun. The cast matters: with
// several bases, the delegate's address may differ from that of the whole object.
QVBookReviewsSubBaseViewController::~QVBookReviewsSubBaseViewController() {
  QVBookReviewsCellUpdateCenter::defaultCenter()->removeCenterDelegate(
      static_cast<const QVBookReivewsCenterDelegate*>(this));
}

void QVBookReviewsSubBaseViewController::viewDidLoad() {
  QVBookReviewsDataTableViewController::viewDidLoad();
  iScrollMonitor_ = QVScrollMonitor::monitorWithScrollView(tableView());
  // The delegate is handed over only here, so it has to be set before the view loads; the setter
  // by itself just stores it.
  if (iScrollMonitor_)
    iScrollMonitor_->setIDelegate(iScrollMonitorDelegate_);
  // Made before any card can report a praise, which uses it without a check.
  praiseServiceManager_ = pf::make<QVBookReviewsPraiseServiceManager>();
  praiseServiceManager_->setIDelegate(std::dynamic_pointer_cast<QVBookReviewsPraiseServiceManagerDelegate>(self()));
  QVBookReviewsCellUpdateCenter::defaultCenter()->addCenterDelegate(
      std::dynamic_pointer_cast<QVBookReivewsCenterDelegate>(self()));
}

// Goes through every list in the data and does not stop at the first match, since a review may
// stand in several lists or rows. With records 51 and 52, a broadcast of 8 for review 51 sets
// replyCount to 8 in the first and leaves the second.
void QVBookReviewsSubBaseViewController::bookReviewCallbackType_result_userInfo(uint32_t type, uint32_t,
                                                                                const pf::Dictionary& userInfo) {
  if (type != kQVBookReviewsUpdateReplyCount || !iDataManager()) return;
  const pf::Dictionary* lists = iDataManager()->iData().dictionary();
  if (lists == nullptr) return;
  const pf::Value count(QVReplyNumbers::count(userInfo.get(QVBookReviewsUpdateCountKey)));
  for (const auto& [key, list] : *lists) {
    const pf::Array* records = list.array();
    if (records == nullptr) continue;
    for (const pf::Value& item : *records) {
      auto record = item.object();
      if (!record || !QVBookReviewsCellUpdateCenter::userInfo_isForReviewId(userInfo, recordValue(item, "reviewId")))
        continue;
      pf::Error ignored;
      pf::setValueForKey(*record, count, "replyCount", &ignored);
    }
  }
}

// The choice rests on the exact name from the virtual className, so a list that is renamed, or
// derived further under another name, gets kFromOtherList.
unsigned QVBookReviewsSubBaseViewController::reviewDetailFromCode() const {
  const std::string name = className();
  if (name == "QVBookReviewsHotViewController")
    return kFromHotList;
  if (name == "QVBookReviewsCelebrityViewController")
    return kFromCelebrityList;
  return kFromOtherList;
}

// Loading more shows nothing here. A refresh shows the picture when the list is empty, even if it
// was pulled, or when it was started other than by a pull.
void QVBookReviewsSubBaseViewController::beginWoring(uint32_t loadType) {
  if (loadType != kQVLoadDataRefresh)
    return;
  // A pull on a list already filled shows the pull control alone.
  const bool filled = iDataManager() && iDataManager()->dataTotalCount() > 0;
  if (filled && refreshControl() && refreshControl()->isRefreshing())
    return;
  showLoadingGIF();
}

// Runs after a pull as well, when no picture was shown, so the hiding cannot count on one being
// there.
void QVBookReviewsSubBaseViewController::endWoring(uint32_t loadType) {
  if (loadType != kQVLoadDataRefresh)
    return;
  hideLoadingGIF();
  hideLoading();
}

void QVBookReviewsSubBaseViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table,
                                                                           const ui::IndexPath& path) {
  openReviewDetailWithRecord(objectAtIndex_source(path.row, listWithSection(path.section)));
}

void QVBookReviewsSubBaseViewController::openReviewDetailWithRecord(const pf::Value& record) {
  // The nil test comes first, so the chain is only ever asked about a real id.
  const pf::Value reviewId = recordValue(record, "reviewId");
  if (reviewId.isNil() || !QVBookReviewsControllerNavigation::defaultNavigation()->canPushWithReviewId(reviewId))
    return;
  // The detail learns its book from its own reply: it has no key for the
  // list's subject, and a key it lacks is logged as a fault at every open.
  auto detail = QVControllerManager::shareManager()->controllerWithClassName_parameter(
      kDetailClassName,
      pf::Value(pf::Dictionary{{"iReviewId", reviewId}, {"iFrom", pf::Value(reviewDetailFromCode())}}));
  if (!detail) {
    pf::logError(kLog, "no review detail to open");
    return;
  }
  // Set before the navigation, because the property takes effect at the push.
  detail->setHidesBottomBarWhenPushed(true);
  QVControllerManager::shareManager()->navigateTo_parent(detail, self<ui::ViewController>());
}

// Only praise and reply change currentReviewId_. An area without a case, such as the author's,
// falls through to the default and does nothing.
void QVBookReviewsSubBaseViewController::bookReviewsCell_area(QVBaseBookReviewsCell& cell, unsigned area) {
  switch (area) {
    case kQVBookReviewsAreaPraise: {
      const CellReview review = cellReview(cell);
      currentReviewId_ = review.reviewId;
      praiseServiceManager_->executeService_userId_comment(review.reviewId, review.userId, review.comment);
      break;
    }
    case kQVBookReviewsAreaReply: {
      const CellReview review = cellReview(cell);
      currentReviewId_ = review.reviewId;
      auto reply = pf::make<QVBookReviewsReplyViewController>();
      reply->setReviewId(review.reviewId);
      reply->setIUserId(review.userId);
      reply->setIComment(review.comment);
      // Every card of the review hears the new count; a failure changes nothing.
      reply->setReplyCompletion([](QVBookReviewsReplyViewController&, bool success, const pf::Value& reviewId,
                                   int64_t replyCount) {
        // The callback captures nothing from the list, so it still works if the list has gone
        // before the reply arrives.
        if (!success)
          return;
        // The count is raised to at least 0 before it is narrowed: a -1 cast straight to uint32_t
        // would be broadcast as 4294967295.
        QVBookReviewsCellUpdateCenter::updateCallbackType_result_userInfo(
            kQVBookReviewsUpdateReplyCount, 0,
            QVBookReviewsCellUpdateCenter::userInfoWithReviewId_count(
                reviewId, static_cast<uint32_t>(std::max<int64_t>(0, replyCount))));
      });
      // The list keeps only a weak reference, so replyController() gives null once the panel has
      // been released.
      replyController_ = reply;
      reply->showCustomModalController(reply);
      break;
    }
    case kQVBookReviewsAreaBook: {
      const pf::Value subjectId = recordValue(cell.data(), "subjectId");
      auto detail = QVNavigation::openDetailViewControllerWithProductId_From(QVStringOrEmpty(subjectId),
                                                                             static_cast<int>(enterFromVCType()));
      if (detail)
        QVControllerManager::shareManager()->navigateTo_parent(detail, self<ui::ViewController>());
      break;
    }
    case kQVBookReviewsAreaPraised:
      showTips_hideAfterDelay(pf::String(kPraisedTip), kPraisedTipSeconds);
      break;
    case kQVBookReviewsAreaLogin:
      inner_PresentLogin();
      break;
    default:
      break;
  }
}

// The false tells the service not to go on now; the login screen is already on its way by then.
std::optional<bool> QVBookReviewsSubBaseViewController::praiseServiceCanOperate(QVBookReviewsPraiseServiceManager&) {
  if (QVNavigation::isLogin())
    return true;
  inner_PresentLogin();
  return false;
}

// No delegate is passed, so the login does not report back to the list through one.
void QVBookReviewsSubBaseViewController::inner_PresentLogin() {
  auto login = QVNavigation::openLoginViewControllerWithDelegate_FormType(nullptr, static_cast<int>(enterFromVCType()));
  if (login)
    QVControllerManager::shareManager()->present_parent(login, self<ui::ViewController>());
}

// The superclass and the cells are registered before the class built on them, and a repeated call
// does nothing.
void registerBookReviewsSubBaseClasses() {
  static pf::RegistrationOnce once;
  once([] {
    registerBookReviewsTableViewControllerClasses();
    registerBookReviewsHotCellClasses();
    pf::ClassBuilder<QVBookReviewsSubBaseViewController, QVBookReviewsDataTableViewController>(
        "QVBookReviewsSubBaseViewController")
        .commit();
  });
}
