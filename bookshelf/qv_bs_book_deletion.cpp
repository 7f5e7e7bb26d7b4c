#include "bookshelf/qv_bs_book_deletion.h"

#include "bookshelf/qv_bs_book_download.h"
#include "bookshelf/qv_bs_notification_manager.h"
#include "cloud/qv_bs_cloud_book_container.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "model/qv_db_transaction.h"
#include "platform/core/logger.h"
#include "platform/runtime/dispatch_queue.h"
#include "service/qv_book_file_manager.h"

namespace {

constexpr const char* kLog = "QVBSBookDeletion";

std::function<void(std::string_view)>& stepHook() {
  static std::function<void(std::string_view)> hook;
  return hook;
}

// The rows of the book and what hangs on them, inside the caller's
// transaction; true when the book's row went.
bool deleteRowsOfBook(const pf::Ref<QVEBook>& book) {
  if (!QVDatabaseManager::defaultManager()->deleteModelWithObject(book)) {
    pf::logWarning(kLog, "book %@ not deleted; it stays on the shelf", book->bookId());
    return false;
  }
  const std::string bookId = book->bookId().utf8();
  QVBookMarkDatabaseManager::deleteAllBookmarksOfBook(bookId);
  QVBSCloudBookContainer::sharedCloudBookContainer()->modifyCloudBookToUndownloadStateWithProductID(bookId);
  return true;
}

}  // namespace

void QVBSSetShelfWriteStepHook(std::function<void(std::string_view step)> hook) { stepHook() = std::move(hook); }

void QVBSShelfWriteStep(std::string_view step) {
  if (stepHook()) stepHook()(step);
}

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
  if (!deleteRowsOfBook(book)) return false;
  QVBSPostDeleteNotification(book);
  QVBookFileManager::removeEBookFileWithEBook(book);
  return true;
}

namespace {

void stopDownloads(const std::vector<pf::Ref<QVEBook>>& books) {
  for (const auto& book : books) {
    if (book) QVBSStopDownload(book);
  }
}

// The rows of every book in one transaction, on any thread; the books whose
// rows went, none when the transaction could not be committed.
std::vector<pf::Ref<QVEBook>> deleteRowsInOneTransaction(const std::vector<pf::Ref<QVEBook>>& books) {
  std::vector<pf::Ref<QVEBook>> deleted;
  const bool committed = QVPerformInTransaction([&] {
    for (const auto& book : books) {
      if (book && deleteRowsOfBook(book)) deleted.push_back(book);
      QVBSShelfWriteStep("row");
    }
    return true;
  });
  if (!committed) {
    pf::logWarning(kLog, "%d books not deleted: the transaction failed; they stay on the shelf", int(books.size()));
    return {};
  }
  QVBSShelfWriteStep("committed");
  return deleted;
}

// Main thread, once the rows are gone.
void announceAndRemoveFiles(const std::vector<pf::Ref<QVEBook>>& deleted) {
  for (const auto& book : deleted) QVBSPostDeleteNotification(book);
  // Nothing reads a deleted book's files again: the row that named them is
  // gone. Kept off the main thread, in order, on one queue.
  static const auto* files = new pf::Ref<pf::DispatchQueue>(pf::DispatchQueue::createSerial("QVBSBookDeletion.files"));
  (*files)->async([deleted] {
    for (const auto& book : deleted) QVBookFileManager::removeEBookFileWithEBook(book);
  });
}

}  // namespace

pf::Ref<pf::DispatchQueue> QVBSShelfQueue() {
  static const auto* queue = new pf::Ref<pf::DispatchQueue>(pf::DispatchQueue::createSerial("QVBSShelf.writes"));
  return *queue;
}

std::vector<pf::Ref<QVEBook>> QVBSDeleteBooksFromShelf(const std::vector<pf::Ref<QVEBook>>& books) {
  stopDownloads(books);
  auto deleted = deleteRowsInOneTransaction(books);
  announceAndRemoveFiles(deleted);
  return deleted;
}

void QVBSDeleteBooksFromShelfInBackground(std::vector<pf::Ref<QVEBook>> books,
                                          std::function<void(const std::vector<pf::Ref<QVEBook>>& deleted)> done) {
  stopDownloads(books);
  // Made here, on the main thread, where it watches for the account's
  // changes: the rows' deletion tells it of the cloud copies.
  QVBSCloudBookContainer::sharedCloudBookContainer();
  // The records are the shelf's own; off the main thread only their row id
  // and book id are read, which nothing changes.
  QVBSShelfQueue()->async([books = std::move(books), done = std::move(done)] {
    auto deleted = std::make_shared<std::vector<pf::Ref<QVEBook>>>(deleteRowsInOneTransaction(books));
    pf::DispatchQueue::main()->async([deleted, done] {
      announceAndRemoveFiles(*deleted);
      if (done) done(*deleted);
    });
  });
}
