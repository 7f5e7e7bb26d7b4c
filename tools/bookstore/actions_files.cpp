// Book files. The reply body of these actions is the EPUB itself (a range of
// it for "Range: bytes=N-", answered 206), or a refusal: an envelope whose
// reply also carries the header "addRunErrorCode", the Base64 of
// {"code": N, "message": "..."}, by which the client knows not to keep it.
//   getReadBookFile  productId: a free book whole; a book the account holds
//                    whole; any other book its sample (the first chapter)
//   getBookFile      productId, token: the whole book, for an account that
//                    bought it or borrows it
//   iapBookFile      receiptData: the whole book a genuine receipt of the
//                    device's store names; the purchase is bound to the
//                    account, if any, as "validatePay" binds it. A purchase
//                    bound to an account serves only that account: with no
//                    token, or another account's, it is refused
#include "tools/bookstore/action_support.h"
#include "tools/bookstore/purchases.h"

namespace bookstore {

namespace {
constexpr const char* kWithdrawnPrefix = "withdrawn-book:";
}  // namespace

void withdrawBook(Bookstore& store, int64_t productId) {
  store.database().setSetting(kWithdrawnPrefix + std::to_string(productId), "1");
}

bool bookWithdrawn(Bookstore& store, int64_t productId) {
  return store.database().setting(kWithdrawnPrefix + std::to_string(productId)).has_value();
}

namespace {

constexpr const char* kGoneMessage = "没有这本书";

Reply refusal(int code, const std::string& message) {
  Reply reply = error(code, message);
  reply.headers.emplace_back("addRunErrorCode",
                             base64Encode(json{{"code", code}, {"message", message}}.dump()));
  return reply;
}

Reply bookFile(const std::string& path) { return fileReply(path, "application/epub+zip"); }

bool holds(Bookstore& store, const Call& call, int64_t productId) {
  return call.account && store.database().right(call.account->id, productId, nowSeconds()).has_value();
}

Reply getReadBookFile(Bookstore& store, const Call& call) {
  const Book* book = bookParam(store, call);
  if (!book || bookWithdrawn(store, book->productId)) return refusal(kNoSuchBook, kGoneMessage);
  const bool whole = book->free || holds(store, call, book->productId);
  return bookFile(whole ? Catalog::wholePath(store.seedRoot(), book->productId)
                        : Catalog::samplePath(store.seedRoot(), book->productId));
}

Reply getBookFile(Bookstore& store, const Call& call) {
  const Book* book = bookParam(store, call);
  if (!book || bookWithdrawn(store, book->productId)) return refusal(kNoSuchBook, kGoneMessage);
  if (!call.account) return refusal(kNotLoggedIn, "请先登录");
  if (!book->free && !holds(store, call, book->productId)) return refusal(kNoRight, "您还没有购买或借阅这本书");
  return bookFile(Catalog::wholePath(store.seedRoot(), book->productId));
}

Reply iapBookFile(Bookstore& store, const Call& call) {
  const auto purchase = genuinePurchase(store, call.paramOr("receiptData"));
  if (!purchase) return refusal(kReceiptRefused, "购买凭证无效");
  if (bookWithdrawn(store, purchase->book->productId)) return refusal(kNoSuchBook, kGoneMessage);
  // The file goes with the purchase: an account other than the one that
  // holds it, or no account at all, neither downloads the book nor becomes
  // its buyer.
  const int64_t accountId = call.account ? call.account->id : 0;
  if (bindPurchase(store, *purchase, accountId) == Binding::kBoundElsewhere) {
    return accountId == 0 ? refusal(kNotLoggedIn, "这笔购买已属于一个账号，请先登录")
                          : refusal(kNoRight, "这笔购买已属于另一个账号");
  }
  return bookFile(Catalog::wholePath(store.seedRoot(), purchase->book->productId));
}

}  // namespace

void registerFileActions(Bookstore& store) {
  store.addAction("getReadBookFile", getReadBookFile);
  store.addAction("getBookFile", getBookFile);
  store.addAction("iapBookFile", iapBookFile);
}

}  // namespace bookstore
