// What a tap on a book of an opened group does outside edit mode, the
// return or purchase of a borrowed book whose period has ended, and what
// the group does once the reader closes.
#include "app/screens/qv_navigation.h"
#include "bookshelf/qv_bs_book_deletion.h"
#include "bookshelf/qv_bs_book_download.h"
#include "bookshelf/qv_bs_borrowed_book_return.h"
#include "bookshelf/qv_bs_expand_group_controller.h"
#include "model/qv_database_manager.h"
#include "platform/core/logger.h"
#include "platform/ui/navigation_controller.h"
#include "reader/screen/qv_reader_book_handler.h"

using pf::ui::IndexPath;

namespace {

constexpr const char* kLog = "QVBSExpandGroupController";
constexpr int32_t kBoughtBook = 1;
constexpr int32_t kBorrowedBookType = 2;

// Past its period only when strictly more time than the period has gone by.
bool borrowingEnded(const QVEBook& book) {
  // Both times are in seconds since 1970. Borrowed at 1000 for 3600, a book is still readable at
  // 4600, where the difference equals the period, and has ended at 4601. Books of another type do
  // not end.
  const double now = pf::Date::now().timeIntervalSince1970();
  return book.type() == kBorrowedBookType && now - book.borrowCreateTime() > book.borrowDuration();
}

}  // namespace

// Acts on the row as stored at the time of the tap, since a download may have moved on after the
// cell was filled. The tests run in order: complete file, login, then download state. The row must
// lie inside booksArray_, which tapItemAtIndexPath checks; the cell may be null.
void QVBSExpandGroupController::tapBookAtIndexPath(const IndexPath& path, QVCollectionCell* cell) {
  // This reference points into booksArray_, which refreshBooksArray clears, so it must not be used
  // after that call.
  const auto& item = booksArray_[static_cast<size_t>(path.row)];
  if (!item->eBook()) return;
  auto book = QVBSReloadRecord(*item->eBook());
  if (!book) {
    // Deleted meanwhile: the group shows what is left of it.
    refreshBooksArray();
    return;
  }
  item->setEBook(book);
  if (book->downloadProgress() == 1.0f) {
    if (!borrowingEnded(*book)) {
      openBook(book);
      return;
    }
    // Kept for the alert's answer, which comes later through alertView_clickedButtonAtIndex: index
    // 0 cancels, 1 returns the book, 2 buys it.
    expiredBook_ = book;
    expiredIndexPath_ = path;
    auto alert = pf::ui::AlertView::alert(pf::String(""), pf::String(kExpiredMessage),
                                          weakSelf<QVBSExpandGroupController>(), pf::String("取消"),
                                          {pf::String("狠心还书"), pf::String("买了吧")});
    alert->setTag(kExpiredAlertTag);
    alert->show();
    return;
  }
  // Stands after the complete-file branch, so a bought book already on the device opens without a
  // login. A running download is not paused either while nobody is logged in.
  if (book->type() == kBoughtBook && !QVNavigation::isLogin()) {
    showTips(pf::String(kLoginFirstTip));
    return;
  }
  switch (book->downloadState()) {
    case QVEBook::kDownloadRequested:
    case QVEBook::kDownloadRunning:
      QVBSPauseDownload(cell, book);
      break;
    // Reached when the state says done but the progress is short of one, such as 0.99.
    case QVEBook::kDownloadDone:
      openBook(book);
      break;
    case QVEBook::kDownloadPaused:
      QVBSResumeDownload(cell, item);
      break;
    // Other states, such as 0 or -1, leave the book as it is.
    default:
      break;
  }
}

void QVBSExpandGroupController::openBook(const pf::Ref<QVEBook>& book) {
  auto* navigation = navigationController();
  if (!navigation) return;
  // Set only when there is a navigation controller to open the reader in; closeGroup reads it to
  // choose how the shelf is told.
  isOpenedRead_ = true;
  // The reader keeps the block until it closes, so a weak reference lets the group go away before
  // that.
  pf::Weak<QVBSExpandGroupController> weak = weakSelf<QVBSExpandGroupController>();
  QVReaderBookHandler::openBookWithEBook_viewController_dismissHandler_from(
      book, navigation->self<pf::ui::ViewController>(),
      [weak] {
        if (auto me = weak.lock()) me->refreshBooksArrayAfterReaded();
      },
      0);
}

void QVBSExpandGroupController::refreshBooksArrayAfterReaded() {
  refreshBooksArray();
  // Only the time changes: the group keeps its name and creation time.
  if (bsBook_) QVNavigation::updateGroupOperationTimeWithGroupId(bsBook_->groupId());
}

void QVBSExpandGroupController::postDeleteNotificatin(const pf::Ref<QVEBook>& book) {
  QVBSPostDeleteNotification(book);
}

void QVBSExpandGroupController::expiredAlertClicked(int64_t index) {
  if (index == 1) {
    // Moved out, so the book cannot be returned twice. The purchase branch leaves it in place,
    // because paidAlertClicked still needs it.
    auto book = std::move(expiredBook_);
    expiredIndexPath_.reset();
    if (!book) return;
    if (!QVBSReturnBorrowedBook(book)) pf::logWarning(kLog, "the returned book %@ stays on the shelf", book->bookId());
    // The returned book may be among the chosen ones, so the whole selection is dropped before the
    // group is read again; a book whose deletion failed then shows again.
    if (selectedDic_) selectedDic_->removeAll();
    refreshBooksArray();
  } else if (index == 2 && expiredBook_) {
    showLoadingGIFOnWindowWithTip(pf::String(kPayingTip));
    // The controller is the delegate; the answer arrives in purchaseEnded, or in processViewStyle,
    // which turns a plain yes or no into an outcome.
    QVNavigation::IapBuyBookWithProductId_withDelegate_From(expiredBook_->bookId().utf8(), self<QVBSExpandGroupController>(),
                                                            kPurchaseFrom);
  }
}

void QVBSExpandGroupController::processViewStyle(bool success) {
  purchaseEnded(success ? QVPurchaseOutcome::kPaid : QVPurchaseOutcome::kFailed);
}

// Only a purchase that charged nothing is a failure to pay again after.
void QVBSExpandGroupController::purchaseEnded(QVPurchaseOutcome outcome) {
  hideLoadingGIF();
  const bool success = outcome == QVPurchaseOutcome::kPaid;
  // Outcomes other than paid, failed and cancelled, for instance one awaiting approval, get their
  // own message instead of the payment-failed one.
  if (!success && outcome != QVPurchaseOutcome::kFailed && outcome != QVPurchaseOutcome::kCancelled) {
    showPurchaseOutcomeAlert(outcome);
    return;
  }
  // Only the paid alert has a delegate and a tag. The failure alert has neither, so its button
  // merely closes it and the book stays borrowed.
  auto alert = success ? pf::ui::AlertView::alert(pf::String(""), pf::String(kPaidMessage),
                                                  weakSelf<QVBSExpandGroupController>(), pf::String("取消"),
                                                  {pf::String("下载")})
                       : pf::ui::AlertView::alert(pf::String(""), pf::String(kPayFailedMessage), pf::Weak<pf::ui::AlertViewDelegate>(),
                                                  pf::String("取消"));
  if (success) alert->setTag(kPaidAlertTag);
  alert->show();
}

void QVBSExpandGroupController::paidAlertClicked(int64_t index) {
  if (index != 1 || !expiredBook_) return;
  // Bought now: no longer borrowed. Its file, progress and state stay.
  expiredBook_->setType(kBoughtBook);
  if (!QVDatabaseManager::defaultManager()->updateModelWithModelObject(expiredBook_)) {
    pf::logWarning(kLog, "the bought book %@ stays borrowed", expiredBook_->bookId());
  }
  // Reads the rows again, so the grid shows the stored type even when the update failed.
  refreshBooksArray();
}
