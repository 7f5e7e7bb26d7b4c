/*
 * Serves one list of cloud books from the shared container, with bookType_ choosing which list the
 * row numbers refer to. A tap looks up the row's book, settles its expiry first and then goes
 * through tapCloudBookRow(), which acts on the download state and stores the new state in both the
 * book and the container. Shelf records are found by product id and carry the download itself. A
 * purchase runs from buyBookAtIndex_bookID() to purchaseEndedForBook(), joined by the remembered
 * index and id, and ends in a call to the screen's protocol.
 */
#include "cloud/qv_bs_cloud_table_delegate.h"

#include "app/screens/qv_navigation.h"
#include "app/services/qv_analytics.h"
#include "cloud/qv_bs_cloud_book_container.h"
#include "cloud/qv_bs_cloud_book_helper.h"
#include "cloud/qv_bs_cloud_data_click.h"
#include "foundation/qv_utility.h"
#include "model/qv_database_manager.h"
#include "platform/core/logger.h"
#include "platform/runtime/dispatch_queue.h"
#include "service/qv_book_file_manager.h"
#include "service/qv_download_handler.h"
#include "service/qv_download_manager.h"
#include "service/qv_http_client.h"
#include "ui/uiimageview_web_cache.h"

namespace {

constexpr const char* kLog = "QVBSCloudTableDelegate";
// These two name a list, while kBoughtCopy and kBorrowedCopy below are compared with type() of a
// shelf record. The two sets are not interchangeable.
constexpr int kBought = QVBSCloudBookHelper::kBookTypeBought;
constexpr int kBorrowed = QVBSCloudBookHelper::kBookTypeBorrowed;
// Shelf record types.
constexpr int kBoughtCopy = 1;
constexpr int kBorrowedCopy = 2;

pf::Ref<QVBSCloudBookContainer> container() { return QVBSCloudBookContainer::sharedCloudBookContainer(); }

// Null when the shelf has no record of the product; callers here test for that before they use the
// record.
pf::Ref<QVEBook> shelfRecord(const pf::Ref<QVBSCloudBook>& book) {
  return container()->ebookModelWithProductID(book->bookID().utf8());
}

}  // namespace

// Walks the borrowed list until the first match and stops there, so the result is a row number
// valid only until the list next changes.
int QVBSCloudTableDelegate::borrowIndexOfBook(const std::string& productId) {
  int found = -1;
  container()->enumerateBorrowBooksUsingBlock([&](const pf::Ref<QVBSCloudBook>& book, size_t index, bool* stop) {
    if (book->bookID().utf8() != productId) return;
    found = static_cast<int>(index);
    *stop = true;
  });
  return found;
}

bool QVBSCloudTableDelegate::checkExpired(const pf::Ref<QVBSCloudBook>& book, int index) {
  // The callback runs just when the book is newly found expired, so the container is not written
  // again for a book already marked.
  return checkBorrowExpired(book, [index] { container()->updateBorrowBookToExpiredAtIndex(index); });
}

bool QVBSCloudTableDelegate::checkBorrowExpired(const pf::Ref<QVBSCloudBook>& book,
                                                const std::function<void()>& store) {
  // The stored flag wins over the dates: once marked, a book stays expired here without its period
  // being computed again.
  if (book->isBorrowExpired()) return true;
  if (!QVBSCloudBookHelper::isBorrowExpiredWithCreateDate_borrowDuration(double(book->borrowCreateDate()),
                                                                         double(book->borrowDuration()))) {
    return false;
  }
  // The flag is set before the callback, so the book itself is marked even when the caller passes
  // no callback.
  book->setIsBorrowExpired(true);
  if (store) store();
  return true;
}

// ---- Table

int64_t QVBSCloudTableDelegate::tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t) {
  return container()->numberOfCloudBooksWithType(bookType_);
}

std::optional<double> QVBSCloudTableDelegate::tableView_heightForRowAtIndexPath(pf::ui::TableView&,
                                                                               const pf::ui::IndexPath&) {
  return QVBSTableViewCell::cellHeight();
}

pf::Ref<pf::ui::TableViewCell> QVBSCloudTableDelegate::tableView_cellForRowAtIndexPath(
    pf::ui::TableView& table, const pf::ui::IndexPath& path) {
  const int row = static_cast<int>(path.row);
  auto book = container()->cloudBookAtIndex_bookType(row, bookType_);
  // The reuse identifier follows the book's own relation, while a newly built cell below follows
  // the list's type. A row without a book asks for a bought cell.
  const bool borrowedBook = book && book->relationType() == QVBSCloudBook::kRelationBorrowed;
  auto cell = pf::cast<QVBSTableViewCell>(table.dequeueReusableCellWithIdentifier(
      borrowedBook ? QVBSTableViewCell::kBorrowCellReuseIdentifier : QVBSTableViewCell::kBuyCellReuseIdentifier));
  if (!cell) {
    cell = QVBSTableViewCell::tableViewCellForStyle(bookType_ != kBought ? QVBSTableViewCell::kStyleBorrow
                                                                         : QVBSTableViewCell::kStyleBuy);
    // Set once, when the cell is built; a dequeued cell keeps the delegate it was given then.
    cell->setDelegate(self<QVBSCloudTableDelegate>());
  }
  if (book) fillCell(*cell, book, row);
  return cell;
}

// Cells are reused, so the texts, the cover and the download display are written anew for the
// row's current book.
void QVBSCloudTableDelegate::fillCell(QVBSTableViewCell& cell, const pf::Ref<QVBSCloudBook>& book, int row) {
  UIImageView_WebCache::setImageWithURL_placeholderImage(*cell.bookCoverView(), book->bookCover().utf8(),
                                                         QVUtility::getImage(kCoverPlaceholderKey));
  cell.bookNameLabel()->setText(book->bookName());
  cell.bookAuthorLabel()->setText(book->bookAuthor());
  cell.bookDescriptionLabel()->setText(book->bookDescription());
  if (cell.tagView()) cell.tagView()->setHidden(true);
  const int state = book->downloadState();
  cell.undownloadView()->setHidden(state != QVBSCloudBook::kCloudNotDownloaded);

  // The label is tested as well as the list type, since a cell may have no expiry label. Drawing a
  // row can change data: checkExpired() marks a book whose period has run out and records it in
  // the container.
  if (bookType_ == kBorrowed && cell.expiredTimeLabel()) {
    const bool expired = checkExpired(book, row);
    cell.expiredTimeLabel()->setText(
        expired ? pf::String(kExpiredText)
                : pf::String(QVBSCloudBookHelper::expiredTimeStringWithBorrowCreateTime_borrowDuration(
                      double(book->borrowCreateDate()), double(book->borrowDuration()))));
  }

  // A shelf record is looked up just for a running or paused download; in other states the cell
  // gets null and has no progress to follow.
  const bool shown = state == QVBSCloudBook::kCloudDownloading || state == QVBSCloudBook::kCloudPaused;
  cell.showCloudDownloadState(state, shown ? shelfRecord(book) : nullptr);
}

void QVBSCloudTableDelegate::tableView_didSelectRowAtIndexPath(pf::ui::TableView& table,
                                                               const pf::ui::IndexPath& path) {
  table.deselectRowAtIndexPath_animated(path, true);
  const int row = static_cast<int>(path.row);
  auto cell = pf::cast<QVBSTableViewCell>(table.cellForRowAtIndexPath(path));
  auto book = container()->cloudBookAtIndex_bookType(row, bookType_);
  if (!book) return;
  // Comes before the download switch, so an expired book gets the dialog and can be neither opened
  // nor downloaded by this tap. The expiry check stands last in the condition because it may mark
  // the book.
  if (book->relationType() == QVBSCloudBook::kRelationBorrowed && bookType_ == kBorrowed && checkExpired(book, row)) {
    showExpiredMessageWithIndex(row);
    return;
  }
  // The callbacks are called inside tapCloudBookRow() and not kept after it returns, which is why
  // capturing a plain `this` is enough.
  RowTapActions actions;
  actions.open = [this, path] {
    if (auto d = delegate_.lock()) d->didSelectedHasDownloadRowAtIndexPath(path);
  };
  actions.start = [this, book] { return startDownload(book); };
  actions.restart = [this, book, cell] {
    // The shelf copy went meanwhile: the book downloads afresh.
    book->setDownloadState(QVBSCloudBook::kCloudNotDownloaded);
    auto record = startDownload(book);
    if (cell && record) cell->setHandler(QVDownloadManager::defaultManager()->getDownloadHandlerWithEBook(record));
  };
  // False means the stored state did not change, for instance when a downloaded book was opened,
  // so there is nothing to redraw.
  if (!tapCloudBookRow(book, cell.get(), actions)) return;
  // The row may have moved while the download started (a notification
  // reloads the lists); fill the row the book is at now.
  table.reloadRowsAtIndexPaths_withRowAnimation({path}, pf::ui::TableViewRowAnimation::Automatic);
}

// Picks the action first and stores the state once at the end. Paths that change nothing return
// false before that point. The cell may be null: the helpers called here then do the download work
// without the display.
bool QVBSCloudTableDelegate::tapCloudBookRow(const pf::Ref<QVBSCloudBook>& book, QVBSTableViewCell* cell,
                                             const RowTapActions& actions) {
  int newState = -1;
  switch (book->downloadState()) {
    case QVBSCloudBook::kCloudDownloading:
      // The record the cell already shows is preferred; the shelf is asked only when there is no
      // cell or it holds no record.
      pauseRowDownload(cell, cell && cell->eBook() ? cell->eBook() : shelfRecord(book));
      newState = QVBSCloudBook::kCloudPaused;
      break;
    case QVBSCloudBook::kCloudPaused:
      // A paused book needs its shelf record to go on. Without one, `restart` begins again if the
      // caller gave it; otherwise the row keeps its paused state.
      if (auto record = shelfRecord(book)) {
        resumeRowDownload(cell, record);
      } else if (actions.restart) {
        actions.restart();
      } else {
        return false;
      }
      newState = QVBSCloudBook::kCloudDownloading;
      break;
    case QVBSCloudBook::kCloudDownloaded:
      if (actions.open) actions.open();
      return false;
    case QVBSCloudBook::kCloudNotDownloaded:
      showRowDownload(cell, actions.start ? actions.start() : nullptr);
      newState = QVBSCloudBook::kCloudDownloading;
      break;
    default:
      return false;
  }
  // Overrides the state `restart` may have set on the way: a paused book without a record goes
  // from paused to not downloaded and ends here as downloading.
  book->setDownloadState(newState);
  container()->modifyCloudBookDownloadStateWithProductID_downloadState(book->bookID().utf8(), newState);
  return true;
}

void QVBSCloudTableDelegate::pauseRowDownload(QVBSTableViewCell* cell, const pf::Ref<QVEBook>& record) {
  auto manager = QVDownloadManager::defaultManager();
  // With no record or no handler there is no transfer to stop, but the cell is still cleared
  // below.
  if (auto handler = record ? manager->getDownloadHandlerWithEBook(record) : nullptr) {
    // Pause first, then remove: once removed, the handler can no longer be looked up through the
    // manager.
    handler->pauseDownloadWithEBook(record);
    manager->removeDownloadHandlerWithEBook(record);
  }
  if (cell) {
    // The observers go before the record does, so that no progress of the paused download is drawn
    // in this cell.
    cell->clearProgressObservers();
    cell->setEBook(nullptr);
  }
}

void QVBSCloudTableDelegate::resumeRowDownload(QVBSTableViewCell* cell, const pf::Ref<QVEBook>& record) {
  // The download is started before the handler is asked for, so that the cell is given the handler
  // now in charge of it.
  QVNavigation::downloadBookWithReadBook(record);
  if (cell) {
    cell->setEBook(record);
    cell->setHandler(QVDownloadManager::defaultManager()->getDownloadHandlerWithEBook(record));
  }
}

void QVBSCloudTableDelegate::showRowDownload(QVBSTableViewCell* cell, const pf::Ref<QVEBook>& record) {
  if (!cell) return;
  cell->setEBook(record);
  cell->setHandler(record ? QVDownloadManager::defaultManager()->getDownloadHandlerWithEBook(record) : nullptr);
}

pf::Ref<QVEBook> QVBSCloudTableDelegate::startDownload(const pf::Ref<QVBSCloudBook>& book) {
  auto database = QVDatabaseManager::defaultManager();
  auto record = shelfRecord(book);
  // A bought copy is kept in either list, a borrowed copy only when the tap came from the borrowed
  // list. So a type 2 record tapped in the bought list is removed, while a type 1 record tapped in
  // the borrowed list stays.
  const bool keeps = record && (record->type() == kBoughtCopy || (bookType_ == kBorrowed && record->type() == kBorrowedCopy));
  if (record && !keeps) {
    // A copy of another kind (the borrowed copy of a book now bought, or a
    // sample) makes way for the one the account holds.
    database->deleteModelWithObject(record);
    // The file goes along with the database row; the null record then leads to a fresh download
    // below.
    QVBookFileManager::removeEBookFileWithEBook(record);
    record = nullptr;
  }
  if (record) {
    // The shelf holds the book already: its own copy goes on downloading,
    // rather than a new record of another kind taking its row.
    if (record->downloadState() != QVEBook::kDownloadDone) QVNavigation::downloadBookWithReadBook(record);
    return shelfRecord(book);
  }
  container()->downloadCloudBook_isAppStoreBook(book, false);
  // Looked up again because the download call hands back no record. The result may be null, which
  // showRowDownload() accepts.
  return shelfRecord(book);
}

// ---- Expiry, return and purchase

void QVBSCloudTableDelegate::showExpiredMessageWithIndex(int index) {
  auto book = container()->cloudBookAtIndex_bookType(index, kBorrowed);
  if (!book) return;
  // The id is copied for the dialog's callback, since the row number may be out of date by the
  // time a button is pressed.
  const std::string productId = book->bookID().utf8();
  expiredAlert_ = QVAlertView::alertWithTitle_message_cancelButtonTitle_otherButtonTitles(
      kAlertTitle, kExpiredMessage, pf::String(kCancelTitle), {pf::String(kBuyNowTitle), pf::String(kReturnTitle)});
  // This object owns the alert and the alert owns the block, so a strong reference in the block
  // would keep both alive.
  pf::Weak<QVBSCloudTableDelegate> weak = self<QVBSCloudTableDelegate>();
  expiredAlert_->setAlertClickBlock([weak, productId](QVAlertView&, int64_t buttonIndex) {
    // Buttons count from the cancel button at 0, then follow the list of other titles: 1 buys and
    // 2 returns.
    if (buttonIndex != 1 && buttonIndex != 2) return;
    // After the dialog has gone: buying may put up an alert of its own.
    pf::DispatchQueue::main()->async([weak, productId, buttonIndex] {
      auto me = weak.lock();
      if (!me) return;
      // The dialog acts on its own book, wherever a refresh put it.
      const int at = borrowIndexOfBook(productId);
      if (at < 0) {
        pf::logInfo(kLog, "the expired book %@ left the list under its dialog", productId);
        return;
      }
      if (buttonIndex == 2) {
        me->returnBorrowBookAtIndex(at);
      } else {
        me->buyBookAtIndex_bookID(at, productId);
        me->countExpiredBookBuyButtonClick();
      }
    });
  });
  expiredAlert_->show();
}

void QVBSCloudTableDelegate::returnBorrowBookAtIndex(int index) {
  // The container drops the book before the screen reloads, so the table asks for rows of the
  // shortened list.
  container()->returnBorrowBookAtIndex(index);
  if (auto d = delegate_.lock()) d->reloadBorrowList();
}

void QVBSCloudTableDelegate::buyBookAtIndex_bookID(int index, const std::string& bookID) {
  auto d = delegate_.lock();
  // Tested before the screen is told of a start, so an offline tap ends with this alert and no
  // purchase to report on.
  if (!QVHTTPClient::isConnected()) {
    UIAlertView_Extension::showWithTitle_message_delegate_tag_cancelButtonTitle_otherButtonTitles(
        kAlertTitle, kNoNetworkMessage, {}, 0, pf::String(kConfirmTitle), {});
    return;
  }
  if (d) d->didStartBuyBookAtIndex(index);
  auto book = container()->cloudBookAtIndex_bookType(index, kBorrowed);
  // The index and id must still name the same book. If not, the purchase already announced to the
  // screen is reported as failed, so that it does not go on waiting.
  if (book && book->bookID().utf8() == bookID) {
    // Remembered before the purchase call, so an outcome that arrives during the call already
    // finds its book.
    currentBuyBookIndex_ = index;
    currentBuyBookId_ = bookID;
    QVNavigation::IapBuyBookWithProductId_withDelegate_From(bookID, self(), kPurchaseFrom);
  } else if (d) {
    d->buyBorrowBookFailedAtIndex(index);
  }
  qvAnalytics()->event(kPaymentEvent);
}

void QVBSCloudTableDelegate::processViewStyle(bool success) {
  // This callback names no book, so the outcome is taken to belong to the purchase currently
  // remembered.
  purchaseEndedForBook(currentBuyBookId_, success ? QVPurchaseOutcome::kPaid : QVPurchaseOutcome::kFailed);
}

// The outcome goes with its book: a confirmation that arrives after
// another book was bought ends that earlier purchase, not the current one.
void QVBSCloudTableDelegate::purchaseEndedForBook(const std::string& bookId, QVPurchaseOutcome outcome) {
  // Must be a copy: processViewStyle() passes currentBuyBookId_ itself by reference, and clearing
  // that member below would otherwise empty the id still needed for the row lookup. An empty id
  // stands for the current purchase.
  const std::string productId = bookId.empty() ? currentBuyBookId_ : bookId;
  int remembered = -1;
  // The remembered pair is cleared for whatever outcome, before the screen is told. With no
  // purchase remembered and an empty id, both strings are empty and the index stays -1.
  if (productId == currentBuyBookId_) {
    remembered = currentBuyBookIndex_;
    currentBuyBookIndex_ = -1;
    currentBuyBookId_.clear();
  } else if (!productId.empty()) {
    remembered = borrowIndexOfBook(productId);
  }
  auto d = delegate_.lock();
  // Neither outcome removes the borrowed row; the screen gets the index from the time of purchase,
  // or -1.
  if (outcome == QVPurchaseOutcome::kFailed || outcome == QVPurchaseOutcome::kCancelled) {
    if (d) d->buyBorrowBookFailedAtIndex(remembered);
    return;
  }
  if (outcome != QVPurchaseOutcome::kPaid) {
    if (d) d->buyBorrowBookUnsettledAtIndex(remembered, outcome);
    return;
  }
  // The bought book's borrowed row goes, wherever it is now; none when a
  // refresh or a return already took it.
  const int at = productId.empty() ? -1 : borrowIndexOfBook(productId);
  if (at >= 0) container()->deleteBorrowBookAtIndex(at);
  // The index is where the row stood before its removal, or -1 when it was already gone, so it
  // does not name a row of the present list.
  if (d) d->buyBorrowBookSucceedAtIndex(at);
}

void QVBSCloudTableDelegate::didClickedBuyButtonWithCell(QVBSTableViewCell& cell) {
  QVBSCloudDataClick::cloudBorrowListBuyButtonClick();
  auto d = delegate_.lock();
  auto table = d ? d->currentTableView() : nullptr;
  if (!table) return;
  // The row is asked of the table at the moment of the click, because a cell does not know where
  // it stands now.
  auto path = table->indexPathForCell(cell);
  if (!path) return;
  const int row = static_cast<int>(path->row);
  auto book = container()->cloudBookAtIndex_bookType(row, kBorrowed);
  if (!book) return;
  buyBookAtIndex_bookID(row, book->bookID().utf8());
}

void QVBSCloudTableDelegate::countExpiredBookBuyButtonClick() {
  QVBSCloudDataClick::cloudBorrowPageExpiredBookBuyButtonClick();
}
