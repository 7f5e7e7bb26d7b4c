// QVDownloadManager: the one manager of book-file downloads.
//
// A download starts with a handler (QVDownloadHandler) made for the book:
// the manager registers it under the bookId, creates the shelf row of a book
// that has none, announces the new book, and queues one multipart POST whose
// reply body is the book file. At most kMaxConcurrentDownloads run at once;
// the others wait in the order they were queued, and a failing one leaves
// the rest alone.
//
// The request carries the common parameters of the server client, then the
// action of the book's kind, then the token:
//   type 1 or 2 bought through the App Store (appStore 1): "iapBookFile" and
//     "receiptData", the receipt the logged-in account may use for the bookId
//     (receiptForBook; left out, with everything after it, when there is
//     none);
//   type 1 or 2 otherwise: "getBookFile", "productId", "version" "1.0";
//   type 0 or 3: "getReadBookFile", "productId", "version" "1.0";
//   any other type: no action.
// The file arrives as <store-books folder>/<bookId>.epub and grows as a
// partial file in the Caches folder, one for each kind of request (see
// QVBookFileManager), which a later start of the same kind resumes; a start
// of another kind removes the others first. The handler moves the file into
// the books folder once the reply proved good.
//
// One book, one transfer: a start while a request of the book is waiting or
// running stops that request first (silently: its handler is replaced), and
// a pause stops every request of the book. A start with a fresh record of a
// book that already has a shelf row uses that row.
//
// A bookId that is not one plain file name is refused before anything
// happens: no row, no registration, no request.
//
// Threads: startDwonloadBookWithBook_delegate runs wholly under the
// manager's lock and may be called from any thread; the handler registry is
// guarded by the same lock. Request callbacks arrive on the main thread.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "model/qv_ebook.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/net/network_queue.h"
#include "platform/net/request.h"
#include "service/qv_download_handler.h"

class QVDownloadManager : public pf::Object {
 public:
  static constexpr int kMaxConcurrentDownloads = 3;
  // The user-info key of a book request, holding its QVEBook.
  static constexpr const char* kEBookKey = "EBook";
  static constexpr const char* kReceiptsFileName = "IAP.plist";

  // The purchase receipts by book (product id to receipt text), kept by the
  // purchase manager in the Library folder: one file for each account that
  // paid (by its userId), and receiptsFilePath() for purchases paid with
  // nobody logged in and for what earlier versions kept there. Older
  // installations kept them in Documents; that file is still read, never
  // written.
  static std::string receiptsFilePath();
  static std::string receiptsFilePathForAccount(const std::string& userId);
  static std::string legacyReceiptsFilePath();
  // The account whose receipts this device uses now: the logged-in user's
  // userId, "" when nobody is logged in.
  static std::string receiptsAccount();
  // The receipt kept for the book that the logged-in account may use: its
  // own file's, else the file of nobody's purchases, else the older file's;
  // nullopt when none holds one. Another account's receipts are never
  // offered.
  static std::optional<std::string> receiptForBook(const std::string& bookId);

  static pf::Ref<QVDownloadManager> defaultManager();

  std::string className() const override { return "QVDownloadManager"; }
  bool init() override;

  // Registers `handler` for the book, creates the row of a book without one
  // (a "null" or "(null)" desc becomes empty) and announces it, then queues
  // the file request. A null handler or a refused bookId does nothing.
  void startDwonloadBookWithBook_delegate(const pf::Ref<QVEBook>& book,
                                          const pf::Ref<QVDownloadHandler>& handler);
  // Builds and queues the book's file request with `handler` as its
  // delegate; the request, or null when the bookId is refused.
  pf::Ref<pf::net::Request> downloadEBookWithEBook_andHandler(
      const pf::Ref<QVEBook>& book, const pf::Ref<QVDownloadHandler>& handler);

  // Cancels every waiting or running request of that book without any
  // callback; its partial file stays for a later start.
  void pauseDownloadWithBookId(const std::string& bookId);
  // Pauses, through its handler, every waiting or running download.
  void pauseAllDownloadTask();

  pf::Ref<QVDownloadHandler> getDownloadHandlerWithEBook(const pf::Ref<QVEBook>& book);
  void removeDownloadHandlerWithEBook(const pf::Ref<QVEBook>& book);

  const pf::Ref<pf::net::NetworkQueue>& getDownloadQueue() const { return queue_; }
  const pf::Ref<pf::net::NetworkQueue>& queue() const { return queue_; }

  pf::Weak<QVDownloadManagerDelegate> downloadDelegate() const { return downloadDelegate_; }
  void setDownloadDelegate(pf::Weak<QVDownloadManagerDelegate> delegate) {
    downloadDelegate_ = std::move(delegate);
  }

  // The action parameters of the book's kind, in their order (see above).
  static std::vector<std::pair<std::string, std::string>> actionParametersForBook(
      const QVEBook& book);

 private:
  void cancelRequestsOfBook(const std::string& bookId);

  pf::Ref<pf::net::NetworkQueue> queue_;
  pf::Weak<QVDownloadManagerDelegate> downloadDelegate_;
  std::recursive_mutex lock_;
  pf::Dictionary handlerDict_;  // guarded by lock_: bookId -> QVDownloadHandler
};
