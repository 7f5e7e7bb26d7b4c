/*
 * Ties together a book's stored row, its handler in the shared download manager and the cell that
 * displays it. Filling a cell rereads the row and picks the overlay from the stored state, while
 * pausing and resuming act on the handler first and settle the pause mark last. A book off screen
 * has no cell, so those two accept a null cell and still do the download work.
 */
#include "bookshelf/qv_bs_book_download.h"

#include "app/screens/qv_navigation.h"
#include "model/qv_database_manager.h"
#include "platform/core/format.h"
#include "service/qv_download_handler.h"
#include "service/qv_download_manager.h"

pf::Ref<QVEBook> QVBSReloadRecord(const QVEBook& book) {
  return pf::cast<QVEBook>(QVDatabaseManager::defaultManager()->getModelWithModelClass_modelId(
      *pf::classFor<QVEBook>(), pf::Value(pf::format("%d", book._id()))));
}

bool QVBSShowDownloadState(QVCollectionCell& cell, const pf::Ref<QVBSBook>& item) {
  if (!item || !item->eBook()) return true;
  // Tests the item's own progress, so a finished book costs no database read; 0.99 still goes on
  // to the reload.
  if (item->eBook()->downloadProgress() == 1.0f) {
    if (cell.downloadView()) cell.downloadView()->setAlpha(0);
    return true;
  }
  auto book = QVBSReloadRecord(*item->eBook());
  if (!book) return false;
  // The item takes the fresh record before the switch, so the cell and later taps work from the
  // stored state.
  item->setEBook(book);
  switch (book->downloadState()) {
    case QVEBook::kDownloadPaused:
      cell.setBsBook(item);
      cell.setDownloadProgress();
      cell.setIsPaused(true);
      break;
    case QVEBook::kDownloadRequested:
    case QVEBook::kDownloadRunning: {
      cell.setBsBook(item);
      cell.setDownloadProgress();
      auto manager = QVDownloadManager::defaultManager();
      auto handler = manager->getDownloadHandlerWithEBook(book);
      if (!handler) {
        // A download left running when the application stopped goes on
        // once its cell shows again.
        QVNavigation::downloadBookWithReadBook(book);
        // Asked for again because starting the download does not change the null already returned.
        // There may still be no handler, hence the checks.
        handler = manager->getDownloadHandlerWithEBook(book);
        if (handler) handler->setDownloadBook(book);
      }
      if (handler) cell.setHandler(handler);
      break;
    }
    default:
      break;
  }
  return true;
}

void QVBSStopDownload(const pf::Ref<QVEBook>& book) {
  auto manager = QVDownloadManager::defaultManager();
  if (auto handler = manager->getDownloadHandlerWithEBook(book)) {
    // Paused while the manager still holds the handler; after the removal a lookup can no longer
    // reach it.
    handler->pauseDownloadWithEBook(book);
    manager->removeDownloadHandlerWithEBook(book);
  }
}

void QVBSPauseDownload(QVCollectionCell* cell, const pf::Ref<QVEBook>& book) {
  QVBSStopDownload(book);
  if (cell) cell->setIsPaused(true);
}

void QVBSResumeDownload(QVCollectionCell* cell, const pf::Ref<QVBSBook>& item) {
  const auto& book = item->eBook();
  if (cell) {
    cell->setBsBook(item);
    cell->setDownloadProgress();
  }
  // Sets the state on the record in memory before the download call receives it. The item must
  // hold a book here.
  book->setDownloadState(QVEBook::kDownloadRunning);
  QVNavigation::downloadBookWithReadBook(book);
  auto handler = QVDownloadManager::defaultManager()->getDownloadHandlerWithEBook(book);
  if (handler) handler->setDownloadBook(book);
  if (cell) {
    if (handler) cell->setHandler(handler);
    cell->setIsPaused(false);
  }
}
