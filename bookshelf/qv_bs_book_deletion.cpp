#include "bookshelf/qv_bs_book_deletion.h"

#include "bookshelf/qv_bs_book_download.h"
#include "bookshelf/qv_bs_notification_manager.h"
#include "cloud/qv_bs_cloud_book_container.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "platform/core/logger.h"
#include "service/qv_book_file_manager.h"

void QVBSPostDeleteNotification(const pf::Ref<QVEBook>& book) {
  if (!book) return;
  if (book->importType() == QVEBook::kImportTypePreset && book->imported() == 1) return;
  QVBSNotificationManager::postNotificationWithName_object(kDeleteEbookToshelfNotification, book);
}

bool QVBSDeleteBookFromShelf(const pf::Ref<QVEBook>& book) {
  if (!book) return false;
  // The handler, not the record's state, says whether a download is alive:
  // a queued one (state 1) would otherwise run on into a deleted row.
  QVBSStopDownload(book);
  if (!QVDatabaseManager::defaultManager()->deleteModelWithObject(book)) {
    pf::logWarning("QVBSBookDeletion", "book %@ not deleted; it stays on the shelf", book->bookId());
    return false;
  }
  QVBSPostDeleteNotification(book);
  const std::string bookId = book->bookId().utf8();
  QVBookMarkDatabaseManager::deleteAllBookmarksOfBook(bookId);
  QVBookFileManager::removeEBookFileWithEBook(book);
  QVBSCloudBookContainer::sharedCloudBookContainer()->modifyCloudBookToUndownloadStateWithProductID(bookId);
  return true;
}
