// QVBSCloudTableDelegate: the data source and delegate of one list of the
// cloud shelf (bought or borrowed). It fills each row from the container's
// cloud book, turns a tap into what the row's download state calls for
// (start, pause, resume, open), offers the expiry dialog of a borrowed book
// whose period ended (return it or buy it) and buys borrowed books through
// the router's purchase service, telling its screen through
// QVBSCloudTableDelegateProtocol.
//
// A purchase and the expiry dialog remember the book by its product id, not
// its row: a refresh or a return under them may move every row, and acting
// on whatever book sits at the remembered row would remove or return a book
// the user never chose. A book that is no longer in the list is left alone.
//
// Rows offer no swipe action. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "app/screens/qv_neighbour_services.h"
#include "cloud/qv_bs_table_view_cell.h"
#include "model/qv_cloud_book.h"
#include "platform/ui/table_view.h"
#include "ui/qv_alert_view.h"

// What the screen of a list is told.
class QVBSCloudTableDelegateProtocol {
 public:
  virtual ~QVBSCloudTableDelegateProtocol() = default;
  virtual void didSelectedHasDownloadRowAtIndexPath(const pf::ui::IndexPath& path) = 0;
  virtual pf::Ref<pf::ui::TableView> currentTableView() = 0;
  virtual void reloadBorrowList() = 0;
  virtual void didStartBuyBookAtIndex(int index) = 0;
  virtual void buyBorrowBookSucceedAtIndex(int index) = 0;
  virtual void buyBorrowBookFailedAtIndex(int index) = 0;
  // Paid (or being paid) and not confirmed yet: kConfirming,
  // kAwaitingApproval, kRefused, kAlreadyPaid; also kNotOffered. The
  // screen says so; it is no failure to buy again after.
  virtual void buyBorrowBookUnsettledAtIndex(int index, QVPurchaseOutcome outcome) {}
};

class QVBSCloudTableDelegate : public pf::Object,
                               public pf::ui::TableViewDataSource,
                               public pf::ui::TableViewDelegate,
                               public QVIAPPayDelegate,
                               public QVBSTableViewCellDelegate {
 public:
  static constexpr const char* kCoverPlaceholderKey = "iPhone_CoverPlaceHolder_56x80";
  static constexpr const char* kExpiredText = "已过期";
  static constexpr const char* kAlertTitle = "提示";
  static constexpr const char* kExpiredMessage = "这本借阅书一不留神就过期了，嫌弃它可以将书还回，爱它就买了继续阅读吧~";
  static constexpr const char* kCancelTitle = "取消";
  static constexpr const char* kBuyNowTitle = "立即购买";
  static constexpr const char* kReturnTitle = "还书";
  static constexpr const char* kNoNetworkMessage = "买书要联网哦~";
  static constexpr const char* kConfirmTitle = "确定";
  static constexpr const char* kPaymentEvent = "payment";
  // The purchase manager's entry point of the borrowed list.
  static constexpr int kPurchaseFrom = 3;

  std::string className() const override { return "QVBSCloudTableDelegate"; }

  int bookType() const { return bookType_; }
  void setBookType(int type) { bookType_ = type; }
  pf::Weak<QVBSCloudTableDelegateProtocol> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVBSCloudTableDelegateProtocol>& d) { delegate_ = d; }
  int currentBuyBookIndex() const { return currentBuyBookIndex_; }
  const std::string& currentBuyBookId() const { return currentBuyBookId_; }

  // -- Table.
  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;

  // -- Cell and purchase.
  void didClickedBuyButtonWithCell(QVBSTableViewCell& cell) override;
  void processViewStyle(bool success) override;
  void purchaseEndedForBook(const std::string& productId, QVPurchaseOutcome outcome) override;

  void showExpiredMessageWithIndex(int index);
  void returnBorrowBookAtIndex(int index);
  void buyBookAtIndex_bookID(int index, const std::string& bookID);
  void countExpiredBookBuyButtonClick();

  // A tap on a cloud book's row acts on its download by the book's state (the
  // cloud shelf's lists and the cloud search both): a running download
  // pauses, a paused one resumes, a downloaded book opens, one not
  // downloaded starts. What differs between the lists comes in `actions`.
  // The new state is stored; YES when the row changed and wants reloading.
  struct RowTapActions {
    // The book is downloaded: opens it.
    std::function<void()> open;
    // The book is not downloaded: starts it; the shelf record downloading it.
    std::function<pf::Ref<QVEBook>()> start;
    // The book is paused but its shelf record went meanwhile: downloads it
    // afresh. Unset, such a row is left as it is.
    std::function<void()> restart;
  };
  static bool tapCloudBookRow(const pf::Ref<QVBSCloudBook>& book, QVBSTableViewCell* cell,
                              const RowTapActions& actions);
  // Pauses the download of a row's shelf record and lets the cell go of it.
  static void pauseRowDownload(QVBSTableViewCell* cell, const pf::Ref<QVEBook>& record);
  // Resumes the download of a row's shelf record and shows it in the cell.
  static void resumeRowDownload(QVBSTableViewCell* cell, const pf::Ref<QVEBook>& record);
  // Shows in the cell the download of the record just started (none when null).
  static void showRowDownload(QVBSTableViewCell* cell, const pf::Ref<QVEBook>& record);
  // YES when the borrowed book's period has ended; a book found expired
  // only now is marked so, and `store` records that in the container.
  static bool checkBorrowExpired(const pf::Ref<QVBSCloudBook>& book, const std::function<void()>& store);

  // The alert of the last expiry dialog, for tests and the tour.
  const pf::Ref<QVAlertView>& expiredAlert() const { return expiredAlert_; }

 private:
  // The borrowed list's row of the product; -1 when it is gone.
  static int borrowIndexOfBook(const std::string& productId);
  // Marks a borrowed book expired when its period ended; YES when it is.
  static bool checkExpired(const pf::Ref<QVBSCloudBook>& book, int index);
  void fillCell(QVBSTableViewCell& cell, const pf::Ref<QVBSCloudBook>& book, int row);
  // Starts the download of a book not downloaded; the shelf record that
  // downloads it.
  pf::Ref<QVEBook> startDownload(const pf::Ref<QVBSCloudBook>& book);

  int bookType_ = 0;
  pf::Weak<QVBSCloudTableDelegateProtocol> delegate_;
  int currentBuyBookIndex_ = -1;
  std::string currentBuyBookId_;
  pf::Ref<QVAlertView> expiredAlert_;
};
