// What the cloud shelf asks of the account's books:
//
//   getBuyBookList  relationType "buy": the books the account bought at or
//       after "lastGetTime" (the "systemDate" of an earlier answer; all of
//       them when it is empty or missing), oldest purchase first, in
//       data.ebookList with data.ebookNum and data.systemDate, the store's
//       clock in milliseconds as text. A purchase made in the very
//       millisecond of an answer is left to the next one, so each purchase
//       is listed by exactly one answer of a chain.
//                   relationType "borrow": every borrowing in force, in
//       data.ebookList with data.ebookTotalNum.
//       Each book carries the catalogue's fields with the keys the client
//       reads: its title ends in "(电子书)"; "relationType" 1003 for a
//       borrowing and 1001 for a purchase; "createdTime" when the account
//       got it, and for a borrowing "createDate" and "borrowDuration", all
//       in milliseconds; "mainCategory" {code, name}; "isIapSynced" 0.
//   returnBorrowBook  productId: the borrowing ends; refused (1008) when the
//       account borrows no such book.
//
// The books an account holds come from purchases, borrowings and the
// control path's "grant" (which the tour and the tests use to fill a shelf).
#include <cmath>

#include "tools/bookstore/action_support.h"

namespace bookstore {
namespace {

constexpr int kRelationBought = 1001;
constexpr int kRelationBorrowed = 1003;
constexpr const char* kEbookTitleMarker = "(电子书)";

int64_t milliseconds(double seconds) { return int64_t(std::floor(seconds * 1000)); }

json mainCategoryOf(const Catalog& catalog, int64_t categoryId) {
  std::string name;
  for (const auto& category : catalog.document().value("categories", json::array())) {
    if (category.value("id", int64_t(0)) == categoryId) name = category.value("name", "");
  }
  return {{"code", std::to_string(categoryId)}, {"name", name}};
}

json cloudBookOf(Bookstore& store, const Book& book, const Right& right) {
  json entry = store.catalog().bookForReply(book, store.url());
  const bool borrowed = right.kind == RightKind::kBorrowed;
  entry["bookName"] = book.bookName + kEbookTitleMarker;
  entry["mainCategory"] = mainCategoryOf(store.catalog(), book.categoryId);
  entry["relationType"] = borrowed ? kRelationBorrowed : kRelationBought;
  entry["createdTime"] = milliseconds(right.granted);
  // Whole seconds of the period granted, not the clock's fractions.
  entry["createDate"] = borrowed ? milliseconds(right.granted) : 0;
  entry["borrowDuration"] = borrowed ? int64_t(std::round(right.expires - right.granted)) * 1000 : 0;
  entry["isIapSynced"] = 0;
  return entry;
}

Reply getBuyBookList(Bookstore& store, const Call& call) {
  if (!call.account) return notLoggedIn();
  const std::string relation = call.paramOr("relationType");
  if (relation != "buy" && relation != "borrow") return badParameter("relationType");
  const bool bought = relation == "buy";
  int64_t since = 0;
  if (bought && !call.paramOr("lastGetTime").empty()) {
    const auto asked = integerParam(call, "lastGetTime", 0, INT64_MAX / 2);
    if (!asked) return badParameter("lastGetTime");
    since = *asked;
  }
  double asOf = 0;
  const auto rights = store.database().rightsInForce(call.account->id, &asOf);
  const int64_t now = milliseconds(asOf);
  json list = json::array();
  for (const auto& right : rights) {
    if (bought != (right.kind == RightKind::kBought)) continue;
    const int64_t granted = milliseconds(right.granted);
    if (bought && (granted < since || granted >= now)) continue;
    if (const Book* book = store.catalog().book(right.productId)) list.push_back(cloudBookOf(store, *book, right));
  }
  if (!bought) return ok({{"ebookList", list}, {"ebookTotalNum", list.size()}});
  return ok({{"ebookList", list}, {"ebookNum", list.size()}, {"systemDate", std::to_string(now)}});
}

Reply returnBorrowBook(Bookstore& store, const Call& call) {
  if (!call.account) return notLoggedIn();
  const auto productId = integerParam(call, "productId", 1, INT64_MAX);
  if (!productId) return badParameter("productId");
  if (!store.database().endBorrowing(call.account->id, *productId)) return error(kNotFound, "没有借阅这本书");
  return ok();
}

}  // namespace

void registerCloudActions(Bookstore& store) {
  store.addAction("getBuyBookList", getBuyBookList);
  store.addAction("returnBorrowBook", returnBorrowBook);
}

}  // namespace bookstore
