// QVBookReviewsSubBaseViewController: the base of the lists of review cards
// (hot, celebrity, a person's lists). Over the list base it adds the scroll
// monitor the reviews home hides its tool bar by, the praise service (with
// the login it asks for), the loading picture of a refresh, the review
// detail opened by a row tap, and the actions the cards report:
//
//   0 praise     the praise service, which waits for a login when needed
//   1 reply      the reply panel; a reply taken broadcasts the new count
//                (type 1), so every card of that review shows it
//   2 book       the store's book detail
//   3 author     nothing here (the celebrity list opens the person)
//   4 praised    the tip "已经赞过了"
//   5 login      the login screen
//
// A row tap opens the review detail with code 10 from the hot list, 9 from
// the celebrity list and 11 from any other, unless that review is already
// open further up the chain. A reply count broadcast from anywhere (a card,
// the review's detail) is kept in every record of the list that shows that
// review, so a row without a live card shows it when it comes back into
// view. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/core/value.h"
#include "reviews/qv_book_reviews_cell_update_center.h"
#include "reviews/qv_book_reviews_hot_cells.h"
#include "reviews/qv_book_reviews_praise_service_manager.h"
#include "reviews/qv_book_reviews_reply_view_controller.h"
#include "reviews/qv_book_reviews_table_view_controller.h"
#include "reviews/qv_scroll_monitor.h"

class QVBookReviewsSubBaseViewController : public QVBookReviewsDataTableViewController,
                                           public QVBaseBookReviewsCellDelegate,
                                           public QVBookReviewsPraiseServiceManagerDelegate,
                                           public QVBookReivewsCenterDelegate {
 public:
  ~QVBookReviewsSubBaseViewController() override;
  static constexpr const char* kPraisedTip = "已经赞过了";
  static constexpr double kPraisedTipSeconds = 2;
  static constexpr const char* kDetailClassName = "QVBookReviewsDetailViewController";
  static constexpr unsigned kFromHotList = 10;
  static constexpr unsigned kFromCelebrityList = 9;
  static constexpr unsigned kFromOtherList = 11;

  std::string className() const override { return "QVBookReviewsSubBaseViewController"; }
  // The scroll monitor on the table and the praise service.
  void viewDidLoad() override;

  // The code the review detail is opened with from this list.
  unsigned reviewDetailFromCode() const;

  // -- The list base's hooks: the loading picture of a refresh.
  void beginWoring(uint32_t loadType) override;
  void endWoring(uint32_t loadType) override;

  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;
  // The review detail of a row's record, unless it is open up the chain.
  void openReviewDetailWithRecord(const pf::Value& record);

  // -- The cards.
  void bookReviewsCell_area(QVBaseBookReviewsCell& cell, unsigned area) override;
  std::optional<bool> bookReviewsCellValid_area(QVBaseBookReviewsCell& cell, unsigned area) override { return true; }
  void bookReviewsCellTouchBegin_area(QVBaseBookReviewsCell& cell, unsigned area) override {}
  void bookReviewsCellTouchEnd_area(QVBaseBookReviewsCell& cell, unsigned area) override {}

  // Logged in; else the login screen is shown and the praise waits.
  std::optional<bool> praiseServiceCanOperate(QVBookReviewsPraiseServiceManager& manager) override;

  // A reply count broadcast: the records of that review take it.
  void bookReviewCallbackType_result_userInfo(uint32_t type, uint32_t result,
                                              const pf::Dictionary& userInfo) override;

  const pf::Ref<QVScrollMonitor>& iScrollMonitor() const { return iScrollMonitor_; }
  pf::Weak<QVScrollMonitorDelegate> iScrollMonitorDelegate() const { return iScrollMonitorDelegate_; }
  void setIScrollMonitorDelegate(const pf::Weak<QVScrollMonitorDelegate>& delegate) {
    iScrollMonitorDelegate_ = delegate;
  }
  const pf::Ref<QVBookReviewsPraiseServiceManager>& praiseServiceManager() const { return praiseServiceManager_; }
  const pf::Value& currentReviewId() const { return currentReviewId_; }
  // The reply panel of the last reply action, while it shows.
  pf::Ref<QVBookReviewsReplyViewController> replyController() const { return replyController_.lock(); }

 private:
  void inner_PresentLogin();

  pf::Ref<QVScrollMonitor> iScrollMonitor_;
  pf::Weak<QVScrollMonitorDelegate> iScrollMonitorDelegate_;
  pf::Ref<QVBookReviewsPraiseServiceManager> praiseServiceManager_;
  pf::Value currentReviewId_;
  pf::Weak<QVBookReviewsReplyViewController> replyController_;
};

void registerBookReviewsSubBaseClasses();
