/*
 * Lists the books a store account has bought and binds them to the logged-in reader. Listing asks
 * the purchase manager for the store's receipts, with this object as delegate; they come back
 * through a delegate method, go to the service, and the reply's book ids are remembered. Syncing
 * then sends the remembered receipts, and a reply without failures marks the remembered books as
 * the account's. Listing therefore has to come before syncing. Both requests share one sending
 * routine that sorts failures into kinds.
 */
#include "store/purchase/qv_app_store_book_manager.h"

#include "platform/core/logger.h"
#include "service/qv_http_client.h"
#include "store/purchase/qv_iap_pay_procedures.h"
#include "store/purchase/qv_iap_receipts.h"

namespace {

constexpr const char* kLog = "qv.iap";

// The envelope's status code; a missing one counts as 0.
int64_t statusCode(const pf::Dictionary& reply) {
  const pf::Value status = reply.get("status");
  return status.dictionary() ? status.dictionary()->get("code").integerValue() : 0;
}

// Gives a null value when the reply's data is not a dictionary, so callers need no check of their
// own before reading a member.
pf::Value dataMember(const pf::Dictionary& reply, std::string_view key) {
  const pf::Value data = reply.get("data");
  return data.dictionary() ? data.dictionary()->get(key) : pf::Value();
}

}  // namespace

bool QVAppStoreBookManager::init() {
  receiptDatas_.clear();
  return true;
}

void QVAppStoreBookManager::failList(int kind) const {
  if (bookListFailed_) bookListFailed_(kind);
}

void QVAppStoreBookManager::failSync(int kind) const {
  if (syncFailed_) syncFailed_(kind);
}

void QVAppStoreBookManager::updateAppStoreBookListWithCompletionBlock_FailedBlock(BookListCompletion completion,
                                                                                  FailedBlock failed) {
  // Both blocks are stored before the purchase manager is asked, because the delegate methods that
  // answer read them from here. A second call replaces the blocks of the first.
  bookListCompletion_ = std::move(completion);
  bookListFailed_ = std::move(failed);
  QVIapPayProcedures::defaultIapManager()->getAppStoreBooksWithIAPPayDelegate(self());
}

void QVAppStoreBookManager::restoreCompletedTransactionsFailed(const pf::Error& error) {
  pf::logWarning(kLog, "the store's purchases could not be restored: %@", error.message);
  failList(kFailRestore);
}

void QVAppStoreBookManager::getAppStoreBooksToBookShelf(const std::string& receipts) {
  // An empty restore keeps the receipts of an earlier one for binding.
  if (!receipts.empty()) receiptDatas_ = receipts;
  pf::Dictionary params;
  QVHTTPClient::buildParameters(&params, {"action", "getIAPOrderDetail", "receiptData", pf::String(receipts),
                                          "isFilterSynced", "NO", "textFieldType", "txt"});
  send(params, &QVAppStoreBookManager::failList, [](QVAppStoreBookManager& self, const pf::Dictionary& reply) {
    const pf::Value books = dataMember(reply, "ebookList");
    // Cleared only once a reply has been accepted; after a failed request the ids of the previous
    // listing still stand.
    self.listedBooks_.clear();
    for (const auto& book : books.array() ? *books.array() : pf::Array()) {
      if (const pf::Dictionary* entry = book.dictionary()) {
        const std::string id = QVHTTPClient::parameterText(entry->get("productId"));
        if (!id.empty()) self.listedBooks_.push_back(id);
      }
    }
    // The block gets the list as the service sent it, including entries skipped above for want of
    // a product id.
    if (self.bookListCompletion_) self.bookListCompletion_(books);
  });
}

void QVAppStoreBookManager::syncAppStoreBooksToCurrentUserWithCompletionBlock_failedBlock(SyncCompletion completion,
                                                                                          FailedBlock failed) {
  syncCompletion_ = std::move(completion);
  syncFailed_ = std::move(failed);
  // Without receipts the failure block runs at once, before this method returns, and nothing is
  // sent.
  if (receiptDatas_.empty()) return failSync(kFailNoReceipts);
  pf::Dictionary params;
  QVHTTPClient::buildParameters(&params, {"action", "syncIAPBooks", "receiptData", pf::String(receiptDatas_)});
  send(params, &QVAppStoreBookManager::failSync, [](QVAppStoreBookManager& self, const pf::Dictionary& reply) {
    // Every receipt bound to this account: its books are this account's,
    // their receipts kept as its own and their shelf records marked so.
    if (dataMember(reply, "failCount").integerValue() == 0) self.markListedBooksAsTheAccounts();
    // Called after the marking, so the block finds the shelf records already updated. With 2
    // successes and 1 failure nothing is marked, and the block hears 2 and 1.
    if (self.syncCompletion_) {
      self.syncCompletion_(dataMember(reply, "successCount").integerValue(),
                           dataMember(reply, "failCount").integerValue());
    }
  });
}

void QVAppStoreBookManager::send(const pf::Dictionary& params, void (QVAppStoreBookManager::*fail)(int) const,
                                 std::function<void(QVAppStoreBookManager&, const pf::Dictionary&)> digest) {
  // The request holds the manager only weakly: if it is gone when the answer comes, no block is
  // called.
  const pf::Weak<QVAppStoreBookManager> weak = weakSelf<QVAppStoreBookManager>();
  QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [weak, fail, digest](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        auto self = weak.lock();
        if (!self) return;
        const pf::Dictionary* reply = result.dictionary();
        // The checks run from the outside in: a reply that is no dictionary, then a status code
        // other than 0, and only then the digest. A code of 5, say, ends as kFailServerRefused and
        // leaves the remembered books untouched.
        if (!reply) return ((*self).*fail)(kFailNotObject);
        if (statusCode(*reply) != 0) return ((*self).*fail)(kFailServerRefused);
        digest(*self, *reply);
      },
      [weak, fail](pf::net::Request&, const pf::Dictionary&) {
        if (auto self = weak.lock()) ((*self).*fail)(kFailNetwork);
      });
}

void QVAppStoreBookManager::markListedBooksAsTheAccounts() const {
  const QVIAPReceipts::Payer account = QVIAPReceipts::currentPayer();
  if (account.userId.empty()) return;
  const auto shared = QVIAPReceipts::load("");
  for (const auto& bookId : listedBooks_) {
    const pf::Value receipt = shared ? shared->get(bookId) : pf::Value();
    // Only a non-empty text receipt is copied to the account. If keeping it fails, that is logged
    // and the loop goes on.
    if (receipt.string() && !receipt.stringValue().isEmpty() &&
        !QVIAPReceipts::addReceiptIfMissing(account.userId, bookId, receipt.stringValue().utf8())) {
      pf::logWarning(kLog, "the receipt of %@ is not kept for its account", bookId);
    }
    // Runs for every listed book, also when no receipt was found for it above.
    QVIapPayProcedures::markShelfRecordAsPayers(bookId, account);
  }
}
