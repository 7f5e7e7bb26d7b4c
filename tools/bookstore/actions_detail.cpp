// What the book detail's buttons ask of the store.
//   addAuthorizeEbook        productId: a logged-in account borrows a
//                            borrowable book for the book's days; data has
//                            "createDate" and "borrowDuration", both in
//                            milliseconds. A book already bought is refused,
//                            as is one not lent.
//   bindFreeBookAuthority    productId: a logged-in account takes a free
//                            book; others are refused.
// ("bookReviewPubActionCheck" sits with the reviews it looks at, in
// actions_reviews_write.cpp.)
// The rights granted here are the ones "getBookInfo" and "getBookFile" read.
#include <cmath>
#include <utility>

#include "tools/bookstore/action_support.h"

namespace bookstore {
namespace {

constexpr double kDay = 86400;

Reply addAuthorizeEbook(Bookstore& store, const Call& call) {
  if (!integerParam(call, "productId", 1, INT64_MAX)) return badParameter("productId");
  if (!call.account) return notLoggedIn();
  const Book* book = bookParam(store, call);
  if (!book) return error(kNoSuchBook, "没有这本书");
  if (!book->borrowable) return error(kNoRight, "这本书不能借阅");
  const double now = std::floor(nowSeconds());
  const auto held = store.database().right(call.account->id, book->productId, now);
  if (held && held->kind == RightKind::kBought) return error(kNoRight, "您已购买这本书");
  const double days = double(book->record.value("borrowDays", int64_t(0)));
  const double seconds = (days > 0 ? days : 1) * kDay;
  store.database().grant(call.account->id, book->productId, RightKind::kBorrowed, now + seconds);
  const auto granted = store.database().right(call.account->id, book->productId, now);
  const double start = granted ? granted->granted : now;
  return ok({{"createDate", int64_t(start * 1000)}, {"borrowDuration", int64_t(seconds * 1000)}});
}

Reply bindFreeBookAuthority(Bookstore& store, const Call& call) {
  if (!integerParam(call, "productId", 1, INT64_MAX)) return badParameter("productId");
  if (!call.account) return notLoggedIn();
  const Book* book = bookParam(store, call);
  if (!book) return error(kNoSuchBook, "没有这本书");
  if (!book->free) return error(kNoRight, "这本书不是免费图书");
  store.database().grant(call.account->id, book->productId, RightKind::kBought);
  return ok();
}

}  // namespace

void registerDetailActions(Bookstore& store) {
  store.addAction("addAuthorizeEbook", addAuthorizeEbook);
  store.addAction("bindFreeBookAuthority", bindFreeBookAuthority);
}

}  // namespace bookstore
