/*
 * Keeps the bought and borrowed books of one account in memory and in the database, and refreshes
 * both from the bookstore. A refresh goes through startRefresh, which makes an older one of the
 * same kind stale, then through a reply handler that stores rows before it touches the lists and
 * calls back. Bought replies add to what is held, from a stored date on; a borrowed reply replaces
 * everything. Both kinds share one pair of callback blocks, set by the latest refresh, and the
 * book type passed to them tells results apart. Logout or another account wipes rows, lists and
 * dates together.
 */
#include "cloud/qv_bs_cloud_book_container.h"

#include <algorithm>
#include <optional>
#include <set>

#include "app/screens/qv_navigation.h"
#include "cloud/qv_bs_cloud_book_helper.h"
#include "model/qv_database_manager.h"
#include "model/qv_sync_state.h"
#include "platform/core/class_registry.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/main_loop.h"
#include "service/qv_command.h"
#include "service/qv_http_client.h"

namespace {

constexpr const char* kLog = "QVBSCloudBookContainer";
constexpr int kBought = QVBSCloudBookHelper::kBookTypeBought;
constexpr int kBorrowed = QVBSCloudBookHelper::kBookTypeBorrowed;
// Names of the cloud shelf's sync state: the date of the last bought
// refresh (per account) and the account whose books the table holds.
constexpr const char* kCloudDateName = "CloudBooksDate";
constexpr const char* kCloudAccountName = "CloudBooksAccount";

// The envelope's code; a reply without one is refused like a code other
// than 0.
bool isSuccessfulReply(const pf::Value& reply) {
  const pf::Dictionary* envelope = reply.dictionary();
  if (envelope == nullptr) return false;
  const pf::Value statusValue = envelope->get("status");
  const pf::Dictionary* status = statusValue.dictionary();
  if (status == nullptr) return false;
  const pf::Value code = status->get("code");
  // A code may come as the number 0 or as the text "0"; the type test keeps a missing code, whose
  // integer value could pass for 0, from counting as success.
  return (code.isNumber() || code.string()) && code.integerValue() == 0;
}

pf::Dictionary dataOf(const pf::Value& reply) {
  const pf::Dictionary* envelope = reply.dictionary();
  const pf::Value data = envelope ? envelope->get("data") : pf::Value();
  return data.dictionary() ? *data.dictionary() : pf::Dictionary();
}

// The number of dictionary entries of a reply's list.
size_t entryCount(const pf::Value& list) {
  // Only dictionaries count as books, so null or text entries cannot make a short list look
  // complete: with three entries of which one is null, the count is 2.
  const pf::Array* entries = list.array();
  if (entries == nullptr) return 0;
  return size_t(std::count_if(entries->begin(), entries->end(), [](const pf::Value& v) { return v.dictionary(); }));
}

bool isUsableDate(const pf::Value& value) {
  if (!value.string() && !value.isNumber()) return false;
  return !QVBSCloudBookHelper::checkIsNullString(value.description());
}

}  // namespace

pf::Ref<QVBSCloudBookContainer> QVBSCloudBookContainer::sharedCloudBookContainer() {
  return pf::Singleton::shared<QVBSCloudBookContainer>(
      "QVBSCloudBookContainer", [] { return pf::make<QVBSCloudBookContainer>(); });
}

bool QVBSCloudBookContainer::init() {
  purchaseBooks_.clear();
  borrowBooks_.clear();
  completionBlock_ = nullptr;
  failedBlock_ = nullptr;
  isUpdatingBuyBooks_ = false;
  isUpdatingBorrowBooks_ = false;
  pf::NotificationCenter::defaultCenter()->addObserver(self<QVBSCloudBookContainer>(),
                                                       &QVBSCloudBookContainer::userDidLogoutNotification,
                                                       didLogoutNotification);
  return true;
}

QVBSCloudBookContainer::~QVBSCloudBookContainer() {
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

// ---------------------------------------------------------------------------
// Lists

QVBSCloudBookContainer::Books* QVBSCloudBookContainer::listOfType(int bookType) {
  if (bookType == kBought) return &purchaseBooks_;
  if (bookType == kBorrowed) return &borrowBooks_;
  return nullptr;
}

const QVBSCloudBookContainer::Books* QVBSCloudBookContainer::listOfType(int bookType) const {
  return const_cast<QVBSCloudBookContainer*>(this)->listOfType(bookType);
}

// Replaces both lists with the table's rows; a query that yields no value leaves its list empty,
// not as it was.
void QVBSCloudBookContainer::loadDataFromDatabase() {
  auto db = QVDatabaseManager::defaultManager();
  purchaseBooks_ = db->allBuyBooksArray().value_or(Books{});
  borrowBooks_ = db->allBorrowBooksArray().value_or(Books{});
}

int QVBSCloudBookContainer::numberOfCloudBooksWithType(int bookType) const {
  const Books* list = listOfType(bookType);
  return list ? int(list->size()) : 0;
}

// A negative index is tested before the cast to size_t, where -1 would become a huge number; the
// methods below rely on null for a bad index.
pf::Ref<QVBSCloudBook> QVBSCloudBookContainer::cloudBookAtIndex_bookType(int index, int bookType) const {
  const Books* list = listOfType(bookType);
  if (list == nullptr || index < 0 || size_t(index) >= list->size()) return nullptr;
  return (*list)[size_t(index)];
}

void QVBSCloudBookContainer::clearAllMemoryData() {
  purchaseBooks_.clear();
  borrowBooks_.clear();
}

// Requests keep running and still store their rows; only the callers stop hearing of them, until
// the next refresh sets new blocks.
void QVBSCloudBookContainer::removeNetworkCallbackBlocks() {
  completionBlock_ = nullptr;
  failedBlock_ = nullptr;
}

void QVBSCloudBookContainer::enumerateBuyBooksUsingBlock(const EnumerateBlock& block) const {
  if (!block) return;
  // A copy: the block may change the list.
  const Books books = purchaseBooks_;
  // The flag is read before each further call: a block that sets it on book 0 of 5 is called once.
  bool stop = false;
  for (size_t i = 0; i < books.size() && !stop; ++i) block(books[i], i, &stop);
}

void QVBSCloudBookContainer::enumerateBorrowBooksUsingBlock(const EnumerateBlock& block) const {
  if (!block) return;
  const Books books = borrowBooks_;
  bool stop = false;
  for (size_t i = 0; i < books.size() && !stop; ++i) block(books[i], i, &stop);
}

// ---------------------------------------------------------------------------
// Refreshes

pf::Dictionary QVBSCloudBookContainer::cloudBookParamsWithBookType_fromType(int bookType, int fromType) {
  const pf::String operateTime(pf::format("%f", pf::Date::now().timeIntervalSince1970()));
  const pf::String referType(fromType == 0 ? "shelf" : "personal");
  pf::Dictionary params;
  if (bookType == kBought) {
    // Only the bought request sends the last date, so that the server can answer with what is
    // newer; a borrowed reply replaces all rows and needs none.
    const pf::Value lastGetTime = lastGetCloudBookDate();
    QVHTTPClient::buildParameters(&params, {"action", "getBuyBookList", "textFieldType", "txt", "lastGetTime",
                                            lastGetTime, "relationType", "buy", "referType", referType,
                                            "operateTime", operateTime});
  } else if (bookType == kBorrowed) {
    QVHTTPClient::buildParameters(&params, {"action", "getBuyBookList", "textFieldType", "txt", "relationType",
                                            "borrow", "referType", referType, "operateTime", operateTime});
  }
  return params;
}

void QVBSCloudBookContainer::updateBuyBookListWithCompletionBlock_failedBlock_fromType(CompletionBlock completion,
                                                                                       FailedBlock failed,
                                                                                       int fromType) {
  completionBlock_ = std::move(completion);
  failedBlock_ = std::move(failed);
  startRefresh(kBought, fromType);
}

void QVBSCloudBookContainer::updateBorrowBookListWithCompletionBlock_failedBlock_fromType(CompletionBlock completion,
                                                                                          FailedBlock failed,
                                                                                          int fromType) {
  completionBlock_ = std::move(completion);
  failedBlock_ = std::move(failed);
  startRefresh(kBorrowed, fromType);
}

// Called on its own, this leaves the generation as it is, so a failure the client reports for the
// cancelled request still reaches failedBlock_.
void QVBSCloudBookContainer::cancelBuyBookListRequest() {
  QVHTTPClient::defaultClient()->cancelRequestForKey(std::string(kPurchaseRequestKey));
}

void QVBSCloudBookContainer::cancelBorrowBookListRequest() {
  QVHTTPClient::defaultClient()->cancelRequestForKey(std::string(kBorrowRequestKey));
}

// Order matters: the generation moves, then the old request is cancelled, then the shelf is taken
// for the account, and only then are the parameters built. If the running bought refresh has
// generation 4, this one becomes 5, and a late callback holding 4 no longer matches.
void QVBSCloudBookContainer::startRefresh(int bookType, int fromType) {
  const bool bought = bookType == kBought;
  // The refresh still running is replaced: once the generation moved on,
  // its cancel (or a reply already on its way) reports nothing, so it can
  // neither clear the new refresh's flag nor fail its caller.
  const uint64_t generation = bought ? ++buyGeneration_ : ++borrowGeneration_;
  if (bought) {
    cancelBuyBookListRequest();
  } else {
    cancelBorrowBookListRequest();
  }
  // Before the parameters are built, as it may erase the date they carry; a stale date would make
  // the server leave out books the cleared table no longer has.
  takeCloudShelfForAccount();
  auto client = QVHTTPClient::defaultClient();
  pf::Weak<QVBSCloudBookContainer> weak = weakSelf<QVBSCloudBookContainer>();
  auto strong = self<QVBSCloudBookContainer>();
  auto isCurrent = [bought, generation](const QVBSCloudBookContainer& container) {
    return (bought ? container.buyGeneration_ : container.borrowGeneration_) == generation;
  };
  auto request = client->POST_userInfo_params_completed_failed(
      "", pf::Value(), cloudBookParamsWithBookType_fromType(bookType, fromType),
      [weak, bought, isCurrent](pf::net::Request&, const pf::Value& reply, const pf::Value&) {
        auto self = weak.lock();
        if (!self || !isCurrent(*self)) return;
        if (bought) {
          self->updateBuyBookListDidSuccessfullyWithResonseData(reply);
        } else {
          self->updateBorrowBookListSuccessfullyWithResponseData(reply);
        }
      },
      [strong, bookType, isCurrent](pf::net::Request&, const pf::Dictionary& error) {
        if (!isCurrent(*strong)) return;
        pf::logInfo(kLog, "cloud list %d failed with %d", bookType, error.get("code").intValue());
        strong->refreshFailed(bookType);
      });
  if (!request) {
    pf::logWarning(kLog, "cloud list %d not requested", bookType);
    refreshFailed(bookType);
    return;
  }
  client->setRequest_forKey(request, std::string(bought ? kPurchaseRequestKey : kBorrowRequestKey));
  (bought ? isUpdatingBuyBooks_ : isUpdatingBorrowBooks_) = true;
}

// The flag goes down before the block runs, so if the block starts a new refresh, the flag that
// one raises is not cleared again afterwards.
void QVBSCloudBookContainer::refreshFailed(int bookType) {
  (bookType == kBought ? isUpdatingBuyBooks_ : isUpdatingBorrowBooks_) = false;
  if (failedBlock_) failedBlock_(bookType);
}

std::optional<pf::Dictionary> QVBSCloudBookContainer::acceptedData(int bookType, const pf::Value& reply) {
  // A refused reply has already been reported when nullopt comes back, so the handlers just
  // return; reporting again would call the failed block twice.
  if (isSuccessfulReply(reply)) {
    (bookType == kBought ? isUpdatingBuyBooks_ : isUpdatingBorrowBooks_) = false;
    return dataOf(reply);
  }
  refreshFailed(bookType);
  return std::nullopt;
}

// Adds the books the table lacks and moves the refresh date only when nothing was missed. With
// ebookNum 3 and two dictionary entries, 2 >= 3 is false: both books are stored, but the date
// stays and the next refresh asks from the same point again.
void QVBSCloudBookContainer::updateBuyBookListDidSuccessfullyWithResonseData(const pf::Value& reply) {
  const auto accepted = acceptedData(kBought, reply);
  if (!accepted) return;
  const pf::Dictionary& data = *accepted;
  const int count = data.get("ebookNum").intValue();
  const pf::Value list = data.get("ebookList");
  auto db = QVDatabaseManager::defaultManager();
  // Every book the reply lists must be in the table before the date moves
  // past it, or it would never come again.
  // A list of more books than its count is read whole all the same.
  bool allStored = entryCount(list) >= size_t(std::max(count, 0));
  if (count != 0 || entryCount(list) > 0) {
    std::set<std::string> seen;
    for (const auto& book : QVBSCloudBookHelper::cloudBooksFromEbookList_bookType(list, kBought)) {
      const std::string productId = book->bookID().utf8();
      // Once in the table is enough, also for a product the reply names twice.
      if (!seen.insert(productId).second || db->cloudPurchaseBookWithProductID(productId)) continue;
      if (!db->insertToDBWithCloudBook(book)) {
        pf::logWarning(kLog, "bought book %@ not stored; the refresh date stays", productId);
        allStored = false;
        // Lets a later entry of the same product try again. allStored stays false even if that one
        // succeeds, so the date waits for a later reply, where rows already in the table are
        // skipped.
        seen.erase(productId);
        continue;
      }
      // Into memory only after the table took it, so both agree. Inserting at the front turns a
      // reply of A, B into B, A.
      purchaseBooks_.insert(purchaseBooks_.begin(), book);
    }
  }
  const pf::Value systemDate = data.get("systemDate");
  if (allStored && isUsableDate(systemDate)) {
    setLastGetCloudBookDate(systemDate.description());
  } else if (!isUsableDate(systemDate)) {
    pf::logWarning(kLog, "bought list without a date; the refresh date stays");
  }
  // The count is the server's ebookNum, not the number of books added; it is passed on even when
  // some were not stored.
  if (completionBlock_) completionBlock_(count, kBought);
}

// Replaces the borrowed rows with the reply's. The memory list changes only after the commit, so
// table and list stay in step when a step fails, and the caller hears through one of its two
// blocks, not both.
void QVBSCloudBookContainer::updateBorrowBookListSuccessfullyWithResponseData(const pf::Value& reply) {
  const auto accepted = acceptedData(kBorrowed, reply);
  if (!accepted) return;
  const pf::Dictionary& data = *accepted;
  const int count = data.get("ebookTotalNum").intValue();
  Books books;
  const pf::Value list = data.get("ebookList");
  if (count != 0 || entryCount(list) > 0) books = QVBSCloudBookHelper::cloudBooksFromEbookList_bookType(list, kBorrowed);
  // The rows are replaced in one transaction: a reply that cannot be
  // stored whole leaves the borrowed rows (and the list) as they were.
  auto db = QVDatabaseManager::defaultManager();
  auto helper = QVDatabaseManager::getUsingDBHelper();
  Books stored;
  // The lock is held from begin to commit, so other work that takes it cannot slip in between the
  // delete and the inserts.
  const bool replaced = helper->withLock([&] {
    if (!helper->beginTransaction()) return false;
    db->deleteAllBorrowBook();
    std::set<std::string> seen;
    for (const auto& book : books) {
      if (!seen.insert(book->bookID().utf8()).second) continue;
      if (!db->insertToDBWithCloudBook(book)) {
        pf::logWarning(kLog, "borrowed book %@ not stored; the borrowed rows stay", book->bookID());
        helper->rollbackTransaction();
        return false;
      }
      // Built aside and in reverse, so a rollback can drop it and the order matches the bought
      // list, last entry first.
      stored.insert(stored.begin(), book);
    }
    return helper->commitTransaction();
  });
  if (!replaced) {
    refreshFailed(kBorrowed);
    return;
  }
  borrowBooks_ = std::move(stored);
  if (completionBlock_) completionBlock_(count, kBorrowed);
}

// ---------------------------------------------------------------------------
// Borrowed books

void QVBSCloudBookContainer::returnBorrowBookAtIndex(int index) {
  // Everything local is removed first and the server told last, without waiting: a failed request
  // is only logged and the book is not put back here.
  auto book = cloudBookAtIndex_bookType(index, kBorrowed);
  if (!book) return;
  const std::string productId = book->bookID().utf8();
  if (book->downloadState() != QVBSCloudBook::kCloudNotDownloaded) {
    // Only the borrowed copy leaves the shelf: a copy the account bought
    // (the book is held both ways) keeps its file, notes and place.
    auto shelf = ebookModelWithProductID(productId);
    if (shelf && shelf->type() == 2) QVNavigation::deleteEBookFileAndDatabaseRecordWithProductId(productId);
  }
  QVDatabaseManager::defaultManager()->deleteBorrowBookWithCloudBook(book);
  // Found by reference, not by index, so the removal still hits this book if the calls above
  // changed the list.
  borrowBooks_.erase(std::remove(borrowBooks_.begin(), borrowBooks_.end(), book), borrowBooks_.end());

  postReturnBorrowBook(productId);
}

void QVBSCloudBookContainer::postReturnBorrowBook(const std::string& productId) {
  pf::Dictionary params;
  QVHTTPClient::buildParameters(&params, {"action", "returnBorrowBook", "productId", pf::String(productId)});
  QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [](pf::net::Request&, const pf::Value& reply, const pf::Value&) {
        pf::logInfo(kLog, "%@", reply);
        if (!reply.dictionary()) {
          pf::logInfo(kLog, "数据出错");
        } else if (isSuccessfulReply(reply)) {
          pf::logInfo(kLog, "还书成功");
        } else {
          pf::logInfo(kLog, "服务器还书失败");
        }
      },
      [](pf::net::Request&, const pf::Dictionary&) { pf::logInfo(kLog, "还书请求失败"); });
}

void QVBSCloudBookContainer::deleteBorrowBookAtIndex(int index) {
  auto book = cloudBookAtIndex_bookType(index, kBorrowed);
  if (!book) return;
  QVDatabaseManager::defaultManager()->deleteBorrowBookWithCloudBook(book);
  borrowBooks_.erase(borrowBooks_.begin() + index);
}

void QVBSCloudBookContainer::updateBorrowBookToExpiredAtIndex(int index) {
  updateBorrowBookToExpiredStateWithCloudBorrowBook(cloudBookAtIndex_bookType(index, kBorrowed));
}

void QVBSCloudBookContainer::updateBorrowBookToExpiredStateWithCloudBorrowBook(const pf::Ref<QVBSCloudBook>& book) {
  if (!book) return;
  book->setIsBorrowExpired(true);
  QVDatabaseManager::defaultManager()->updateToBorrowTableWithCloudBook(book);
}

// ---------------------------------------------------------------------------
// Downloads

void QVBSCloudBookContainer::downloadCloudBook_isAppStoreBook(const pf::Ref<QVBSCloudBook>& book,
                                                              bool isAppStoreBook) {
  // Starts nothing for a book already marked as downloaded, and sets no mark itself: the App Store
  // screen does that after this call.
  if (!book || book->downloadState() != QVBSCloudBook::kCloudNotDownloaded) return;
  QVNavigation::downloadBookWithReadBook(
      QVBSCloudBookHelper::convertToReadBookWithCloudBook_isAppStoreBook(book, isAppStoreBook));
}

// The table is written on the calling thread, the lists only on the main thread. Off the main
// thread the list update is queued, so memory can lag behind the table until it has run.
void QVBSCloudBookContainer::modifyCloudBookDownloadStateWithProductID_downloadState(const std::string& productId,
                                                                                     int downloadState) {
  QVDatabaseManager::defaultManager()->modifyCloudBookDownloadState_productID(downloadState, productId);
  auto update = [weak = weakSelf<QVBSCloudBookContainer>(), productId, downloadState] {
    auto self = weak.lock();
    if (!self) return;
    for (Books* list : {&self->purchaseBooks_, &self->borrowBooks_}) {
      for (const auto& book : *list) {
        if (book->bookID().utf8() == productId) book->setDownloadState(downloadState);
      }
    }
  };
  if (pf::MainLoop::isMainThread()) {
    update();
  } else {
    pf::DispatchQueue::main()->async(update);
  }
}

void QVBSCloudBookContainer::modifyCloudBookToUndownloadStateWithProductID(const std::string& productId) {
  modifyCloudBookDownloadStateWithProductID_downloadState(productId, QVBSCloudBook::kCloudNotDownloaded);
}

pf::Ref<QVEBook> QVBSCloudBookContainer::ebookModelWithProductID(const std::string& productId) const {
  // An empty id or an unregistered class gives null before any query is made.
  if (productId.empty()) return nullptr;
  const pf::ClassInfo* cls = pf::classFor<QVEBook>();
  if (cls == nullptr) return nullptr;
  return pf::cast<QVEBook>(QVDatabaseManager::defaultManager()->getModelWithModelClass_productId(*cls, productId));
}

// ---------------------------------------------------------------------------

pf::Value QVBSCloudBookContainer::lastGetCloudBookDate() {
  return pf::Value(QVSyncState::value(QVSyncState::currentAccount(), kCloudDateName).value_or(""));
}

void QVBSCloudBookContainer::setLastGetCloudBookDate(const std::string& date) {
  const std::string account = QVSyncState::currentAccount();
  if (date.empty()) {
    QVSyncState::removeValue(account, kCloudDateName);
  } else {
    QVSyncState::setValue(account, kCloudDateName, date);
  }
}

// Makes the current account the holder of the stored cloud books. With holder A and current
// account B, lists, rows and dates are cleared and B is written down; the next call for B returns
// at once. Without a holder the rows stay and simply get one. The new name is written last, so a
// run cut short while clearing clears again next time.
void QVBSCloudBookContainer::takeCloudShelfForAccount() {
  const std::string account = QVSyncState::currentAccount();
  const auto holder = QVSyncState::value("", kCloudAccountName);
  if (holder && *holder == account) return;
  if (holder && !holder->empty()) {
    pf::logInfo(kLog, "cloud shelf of another account cleared");
    clearAllMemoryData();
    QVDatabaseManager::defaultManager()->clearAllCloudBookData();
    // The rows are gone, so a date kept for any account would make its next bought refresh leave
    // out books.
    QVSyncState::removeValueOfAllAccounts(kCloudDateName);
  }
  QVSyncState::setValue("", kCloudAccountName, account);
}

void QVBSCloudBookContainer::userDidLogout() {
  // The running refreshes belong to the account that left: their replies
  // must not fill the table again, so they go stale before they are
  // cancelled, and their callers hear of it here.
  ++buyGeneration_;
  ++borrowGeneration_;
  cancelBorrowBookListRequest();
  cancelBuyBookListRequest();
  const bool wasUpdatingBorrow = isUpdatingBorrowBooks_;
  const bool wasUpdatingBuy = isUpdatingBuyBooks_;
  isUpdatingBorrowBooks_ = false;
  isUpdatingBuyBooks_ = false;
  clearAllMemoryData();
  QVDatabaseManager::defaultManager()->clearAllCloudBookData();
  // The dates describe the rows just gone, whichever account they were for.
  QVSyncState::removeValueOfAllAccounts(kCloudDateName);
  QVSyncState::removeValue("", kCloudAccountName);
  // A copy, because the block may start a new refresh and replace failedBlock_ while it is
  // running. It is called last, when rows, lists and dates are already gone, once for each kind
  // that was in progress.
  const FailedBlock failed = failedBlock_;
  if (failed && wasUpdatingBorrow) failed(kBorrowed);
  if (failed && wasUpdatingBuy) failed(kBought);
}
