// In-app purchases. A receipt is genuine when it verifies with the device's
// store key and names a book sold in-app (a priced book of the catalogue,
// by its store identifier). Each purchase (the receipt's transaction) is
// bound to at most one account, for good; validating or binding it again for
// the same account answers as the first time, so a client that retries after
// losing a reply neither loses the book nor gets it twice.
//   validatePay        productId, receiptData (token): the receipt must name
//                      that book; with a token the account gets it. A
//                      purchase bound to an account is validated for that
//                      account only: presented with no token it is refused
//                      as not logged in, with another account's as not
//                      theirs. The reply's data is {"productId": "<id>"}.
//   getIAPOrderDetail  receiptData: receipts joined by "@@@", maybe empty;
//                      data.ebookList holds the books the genuine ones name,
//                      each once, in the order named, with "isIapSynced"
//                      (bound to an account already); isFilterSynced and
//                      textFieldType are taken and not used
//   syncIAPBooks       receiptData, token: binds each receipt to the
//                      account; data.successCount and data.failCount (a
//                      receipt that is not genuine or is bound to another
//                      account fails)
#include <cmath>
#include <mutex>
#include <set>

#include "platform/store/receipt.h"
#include "tools/bookstore/action_support.h"
#include "tools/bookstore/purchases.h"

namespace bookstore {

namespace {

constexpr const char* kSeparator = "@@@";
constexpr size_t kMaxReceipts = 500;
constexpr const char* kBindingPrefix = "iap-purchase:";

// Check-and-bind of a transaction is one step across the server's threads.
std::mutex& bindingMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::optional<Purchase> genuinePurchase(Bookstore& store, const std::string& receipt) {
  if (receipt.empty() || store.receiptKey().empty()) return std::nullopt;
  const auto record = pf::store::verifyReceipt(receipt, store.receiptKey());
  if (!record || record->transactionIdentifier.empty()) return std::nullopt;
  const auto productId = store.catalog().productForIapIdentifier(record->productIdentifier);
  const Book* book = productId ? store.catalog().book(*productId) : nullptr;
  if (!book || book->free || book->record.value("iosPrice", int64_t{0}) <= 0) return std::nullopt;
  // A device store numbers its transactions by account, so the number alone
  // does not name a purchase: two accounts' first purchases share it. With
  // the product and the purchase time (to the millisecond) it does.
  const auto millis = int64_t(std::llround(record->purchaseDate.timeIntervalSince1970() * 1000));
  return Purchase{record->productIdentifier + ":" + record->transactionIdentifier + ":" + std::to_string(millis),
                  book};
}

int64_t holderOfPurchase(Bookstore& store, const Purchase& purchase) {
  std::lock_guard<std::mutex> lock(bindingMutex());
  return parseInteger(store.database().setting(kBindingPrefix + purchase.transaction).value_or("0")).value_or(0);
}

Binding bindPurchase(Bookstore& store, const Purchase& purchase, int64_t accountId) {
  std::lock_guard<std::mutex> lock(bindingMutex());
  const std::string key = kBindingPrefix + purchase.transaction;
  const auto holder = parseInteger(store.database().setting(key).value_or("0")).value_or(0);
  // A bound purchase is its holder's alone: presented with no account (a
  // copied receipts file, a logged-out device) it is no pass either.
  if (holder != 0 && holder != accountId) return Binding::kBoundElsewhere;
  if (accountId == 0) return Binding::kBound;  // nobody's yet, and still nobody's
  if (holder == 0) store.database().setSetting(key, std::to_string(accountId));
  store.database().grant(accountId, purchase.book->productId, RightKind::kBought);
  return Binding::kBound;
}

namespace {

std::vector<std::string> splitReceipts(const std::string& text) {
  std::vector<std::string> receipts;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find(kSeparator, start);
    receipts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + std::string(kSeparator).size();
  }
  if (receipts.size() == 1 && receipts.front().empty()) receipts.clear();
  return receipts;
}

Reply validatePay(Bookstore& store, const Call& call) {
  const Book* asked = bookParam(store, call);
  if (!asked) return badParameter("productId");
  const auto purchase = genuinePurchase(store, call.paramOr("receiptData"));
  if (!purchase) return error(kReceiptRefused, "购买凭证无效");
  if (purchase->book->productId != asked->productId) return error(kReceiptRefused, "购买凭证与图书不符");
  const int64_t accountId = call.account ? call.account->id : 0;
  if (bindPurchase(store, *purchase, accountId) == Binding::kBoundElsewhere) {
    return accountId == 0 ? error(kNotLoggedIn, "这笔购买已属于一个账号，请先登录")
                          : error(kNoRight, "这笔购买已属于另一个账号");
  }
  return ok({{"productId", std::to_string(asked->productId)}});
}

Reply getIAPOrderDetail(Bookstore& store, const Call& call) {
  const auto receipts = splitReceipts(call.paramOr("receiptData"));
  if (receipts.size() > kMaxReceipts) return badParameter("receiptData");
  json list = json::array();
  std::set<int64_t> listed;
  for (const auto& receipt : receipts) {
    const auto purchase = genuinePurchase(store, receipt);
    if (purchase && listed.insert(purchase->book->productId).second) {
      json entry = store.catalog().bookForReply(*purchase->book, store.url());
      entry["isIapSynced"] = holderOfPurchase(store, *purchase) != 0;
      list.push_back(std::move(entry));
    }
  }
  return ok({{"ebookList", list}});
}

Reply syncIAPBooks(Bookstore& store, const Call& call) {
  if (!call.account) return notLoggedIn();
  const auto receipts = splitReceipts(call.paramOr("receiptData"));
  if (receipts.empty() || receipts.size() > kMaxReceipts) return badParameter("receiptData");
  int64_t bound = 0, failed = 0;
  for (const auto& receipt : receipts) {
    const auto purchase = genuinePurchase(store, receipt);
    const bool taken = purchase && bindPurchase(store, *purchase, call.account->id) == Binding::kBound;
    (taken ? bound : failed)++;
  }
  return ok({{"successCount", bound}, {"failCount", failed}});
}

}  // namespace

void registerPurchaseActions(Bookstore& store) {
  store.addAction("validatePay", validatePay);
  store.addAction("getIAPOrderDetail", getIAPOrderDetail);
  store.addAction("syncIAPBooks", syncIAPBooks);
}

}  // namespace bookstore
