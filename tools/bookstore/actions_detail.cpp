// What the book detail's buttons ask of the store.
//   addAuthorizeEbook        productId: a logged-in account borrows a
//                            borrowable book for the book's days; data has
//                            "createDate" and "borrowDuration", both in
//                            milliseconds. A book already bought is refused,
//                            as is one not lent.
//   bindFreeBookAuthority    productId: a logged-in account takes a free
//                            book; others are refused.
//   bookReviewPubActionCheck productId (textFieldType taken and not used):
//                            data.result is true while the account may still
//                            write its one review of the book. The composer's
//                            publishing is no action of this store, so an
//                            account let in once counts as having written it.
// The rights granted here are the ones "getBookInfo" and "getBookFile" read.
#include <cmath>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "tools/bookstore/action_support.h"

namespace bookstore {
namespace {

constexpr double kDay = 86400;

// Accounts let in to review a book, for the server's life.
struct Reviewers {
  std::mutex mutex;
  std::set<std::pair<int64_t, int64_t>> written;  // guarded by mutex
};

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
  auto reviewers = std::make_shared<Reviewers>();
  store.addAction("bookReviewPubActionCheck", [reviewers](Bookstore& store, const Call& call) {
    if (!integerParam(call, "productId", 1, INT64_MAX)) return badParameter("productId");
    if (!call.account) return notLoggedIn();
    const Book* book = bookParam(store, call);
    if (!book) return error(kNoSuchBook, "没有这本书");
    std::lock_guard<std::mutex> lock(reviewers->mutex);
    const bool first = reviewers->written.insert({call.account->id, book->productId}).second;
    return ok({{"result", first}});
  });
}

}  // namespace bookstore
