// QVBSCloudBookContainer: the one holder of the cloud shelf in memory, the
// books the account bought and the books it borrowed, each list newest
// first and mirroring the rows of cloudBooks.
//
// Both lists are refreshed with the action "getBuyBookList": the bought
// list incrementally (the books added since the server's "systemDate" of
// the last refresh, kept in QVBSUserDefaults and sent back as
// "lastGetTime"), the borrowed list whole (its rows are replaced). The two
// callback fields are shared by both lists: the list type tells their calls
// apart.
//
// What the account holds is never lost or doubled here:
//   - the refresh date advances only when every book of a bought reply is
//     in the table (stored now or already there) and the reply named its
//     date, so a book that could not be stored comes again next time;
//   - a bought book already in the table, or named twice in one reply, is
//     stored once; the borrowed rows are replaced in one transaction, so a
//     reply that cannot be stored whole leaves the old rows;
//   - a refresh replaced by a newer one of the same list, or made stale by
//     a logout, reports and stores nothing;
//   - returning a borrowed book deletes the shelf copy only when it is the
//     borrowed copy: a bought copy of the same book stays.
//
// At start (registerCloudClasses) the container takes over the downloads'
// cloud state hook: the state goes into every row of the product and into
// the records of both lists.
//
// Main thread, but for modifyCloudBookDownloadStateWithProductID, which the
// downloads may call from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/qv_cloud_book.h"
#include "model/qv_ebook.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/runtime/notification_center.h"

class QVBSCloudBookContainer : public pf::Object {
 public:
  // A finished refresh: the server's count of books and the list type (0
  // bought, 1 borrowed).
  using CompletionBlock = std::function<void(int count, int bookType)>;
  // A failed refresh: the list type.
  using FailedBlock = std::function<void(int bookType)>;
  // A walk over a list: the record, its index and a flag that stops the walk.
  using EnumerateBlock = std::function<void(const pf::Ref<QVBSCloudBook>& book, size_t index, bool* stop)>;
  using Books = std::vector<pf::Ref<QVBSCloudBook>>;

  static constexpr const char* kPurchaseRequestKey = "bsCloudPurchaseBookRequestKey";
  static constexpr const char* kBorrowRequestKey = "bsCloudBorrowBookRequestKey";

  std::string className() const override { return "QVBSCloudBookContainer"; }
  // Made on the first call and kept.
  static pf::Ref<QVBSCloudBookContainer> sharedCloudBookContainer();

  // Both lists empty, no callbacks, not updating; observes
  // didLogoutNotification.
  bool init() override;
  ~QVBSCloudBookContainer() override;

  // Fills both lists from the table.
  void loadDataFromDatabase();
  // The list's count; 0 for another type.
  int numberOfCloudBooksWithType(int bookType) const;
  // Null for a negative index, one past the list or another type.
  pf::Ref<QVBSCloudBook> cloudBookAtIndex_bookType(int index, int bookType) const;

  // `fromType`: 0 the shelf asked ("referType" "shelf"), else the personal
  // tab ("personal"). Either block may be nil; both replace the shared
  // fields. A refresh of the list still running is cancelled and reports
  // nothing.
  void updateBuyBookListWithCompletionBlock_failedBlock_fromType(CompletionBlock completion,
                                                                 FailedBlock failed, int fromType);
  void updateBorrowBookListWithCompletionBlock_failedBlock_fromType(CompletionBlock completion,
                                                                    FailedBlock failed, int fromType);
  bool isUpdatingBuyBooks() const { return isUpdatingBuyBooks_; }
  bool isUpdatingBorrowBooks() const { return isUpdatingBorrowBooks_; }
  // Cancels the list's running refresh, which then fails with its type.
  void cancelBuyBookListRequest();
  void cancelBorrowBookListRequest();

  // Returns the borrowed book at the index: its borrowed shelf copy and
  // file go, its row and record go, then the server is told ("returnBorrowBook";
  // its answer is only logged). Nothing out of range.
  void returnBorrowBookAtIndex(int index);
  // Tells the server that the borrowed book is given back
  // ("returnBorrowBook" with its product id); the answer is only logged and
  // a failure ignored. Every return of a borrowed book sends it.
  static void postReturnBorrowBook(const std::string& productId);
  // Removes the borrowed book's row and record locally only.
  void deleteBorrowBookAtIndex(int index);
  void updateBorrowBookToExpiredAtIndex(int index);
  // Marks the record expired and stores it; nothing for null.
  void updateBorrowBookToExpiredStateWithCloudBorrowBook(const pf::Ref<QVBSCloudBook>& book);
  // Only for a record in state 0: makes its shelf record and starts its
  // download through the router.
  void downloadCloudBook_isAppStoreBook(const pf::Ref<QVBSCloudBook>& book, bool isAppStoreBook);

  // Every row of the product, and every record of it in the lists, gets the
  // state. Any thread: the records change on the main thread.
  void modifyCloudBookDownloadStateWithProductID_downloadState(const std::string& productId, int downloadState);
  void modifyCloudBookToUndownloadStateWithProductID(const std::string& productId);
  // The shelf record of the product; null for an empty id or none.
  pf::Ref<QVEBook> ebookModelWithProductID(const std::string& productId) const;

  // Empties both lists; the table stays.
  void clearAllMemoryData();
  void removeNetworkCallbackBlocks();
  void enumerateBuyBooksUsingBlock(const EnumerateBlock& block) const;
  void enumerateBorrowBooksUsingBlock(const EnumerateBlock& block) const;

  // On didLogoutNotification: cancels both refreshes (their callers hear of
  // the failure now, and their replies are dropped), empties the lists, the
  // table and the refresh date.
  void userDidLogout();

  // The server's date of the logged-in account's last bought refresh, kept
  // in the database beside the rows it describes (QVSyncState), so a
  // database set aside or another account starts with the whole list; ""
  // when there is none. Main thread.
  static pf::Value lastGetCloudBookDate();
  static void setLastGetCloudBookDate(const std::string& date);

  const CompletionBlock& completionBlock() const { return completionBlock_; }
  void setCompletionBlock(CompletionBlock block) { completionBlock_ = std::move(block); }
  const FailedBlock& failedBlock() const { return failedBlock_; }
  void setFailedBlock(FailedBlock block) { failedBlock_ = std::move(block); }
  const Books& purchaseBooks() const { return purchaseBooks_; }
  void setPurchaseBooks(Books books) { purchaseBooks_ = std::move(books); }
  const Books& borrowBooks() const { return borrowBooks_; }
  void setBorrowBooks(Books books) { borrowBooks_ = std::move(books); }

  // The parameters of a list request; empty for another type.
  static pf::Dictionary cloudBookParamsWithBookType_fromType(int bookType, int fromType);
  // The reply handlers, run for the current refresh of each list.
  void updateBuyBookListDidSuccessfullyWithResonseData(const pf::Value& reply);
  void updateBorrowBookListSuccessfullyWithResponseData(const pf::Value& reply);

 private:
  void userDidLogoutNotification(const pf::Notification&) { userDidLogout(); }
  void startRefresh(int bookType, int fromType);
  // The table holds one account's books: another account's refresh starts
  // from an empty shelf.
  void takeCloudShelfForAccount();
  // Ends the list's refresh; the reply's data when it is a success, else
  // the failure is reported and nothing.
  std::optional<pf::Dictionary> acceptedData(int bookType, const pf::Value& reply);
  void refreshFailed(int bookType);
  Books* listOfType(int bookType);
  const Books* listOfType(int bookType) const;

  Books purchaseBooks_;
  Books borrowBooks_;
  CompletionBlock completionBlock_;
  FailedBlock failedBlock_;
  bool isUpdatingBuyBooks_ = false;
  bool isUpdatingBorrowBooks_ = false;
  // Which refresh of each list is current; the callbacks of any other one
  // are stale.
  uint64_t buyGeneration_ = 0;
  uint64_t borrowGeneration_ = 0;
};
