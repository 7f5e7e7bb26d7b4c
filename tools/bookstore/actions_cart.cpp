// What the shopping cart and its empty page send, and the favourites the
// cart's rows mark.
//   getLastBookInfo  productIds "a,b,c" (at most kMaxCartIds): the books'
//                    sale state now, at data.ebookList, each with productId,
//                    imgUrl, iosPrice and iapShelfStatus (1 while the book is
//                    sold in-app). Ids the catalogue does not know are left
//                    out of the list. Of the seed, 宋诗一百首 (10006) is
//                    priced but withdrawn from sale in-app: it is only lent.
//   guessulike       pageNum (from 1), pageSize (1 to 50): the priced
//                    books the reader does not hold yet, best sellers
//                    first, at data.ebookList with the whole count in
//                    data.ebookTotalNum. With a columnCode naming a column
//                    of the catalogue (the shelf's strip), that column's
//                    books instead (actions_lists.cpp).
//   addFavoriteNew, deleteFavorite  productId, logged in: the account's
//                    favourites ("getPersonalInfo" lists them). Without a
//                    session they are refused with the community's code 1,
//                    as the reviews' favourite button sends them too.
#include <algorithm>
#include <set>
#include <sstream>

#include "tools/bookstore/action_support.h"

namespace bookstore {
namespace {

constexpr size_t kMaxCartIds = 200;
constexpr int64_t kMaxGuessPageSize = 50;

// A book is on sale in-app while the device's store sells it under one of
// its identifiers.
bool onInAppSale(const Book& book) { return !book.iapProductIds.empty(); }

Reply getLastBookInfo(Bookstore& store, const Call& call) {
  const std::string text = call.paramOr("productIds");
  // Ids joined by single commas: nothing empty before, between or after.
  if (text.empty() || text.back() == ',') return badParameter("productIds");
  std::vector<int64_t> ids;
  std::istringstream in(text);
  std::string piece;
  while (std::getline(in, piece, ',')) {
    const auto id = parseInteger(piece);
    if (!id || *id <= 0 || ids.size() >= kMaxCartIds) return badParameter("productIds");
    ids.push_back(*id);
  }
  json list = json::array();
  std::set<int64_t> listed;
  for (int64_t id : ids) {
    const Book* book = store.catalog().book(id);
    if (!book || !listed.insert(id).second) continue;
    const json full = store.catalog().bookForReply(*book, store.url());
    // Even ids come as text, as the book detail sends them: the client
    // compares ids as text.
    json entry = {{"productId", id % 2 == 0 ? json(std::to_string(id)) : json(id)},
                  {"imgUrl", full.value("imgUrl", "")},
                  {"iosPrice", full.value("iosPrice", int64_t(0))},
                  {"iapShelfStatus", onInAppSale(*book) ? 1 : 0}};
    list.push_back(std::move(entry));
  }
  return ok({{"ebookList", list}});
}

Reply guessulike(Bookstore& store, const Call& call) {
  if (auto column = columnPage(store, call)) return std::move(*column);
  const auto page = integerParam(call, "pageNum", 1, 100000);
  const auto size = integerParam(call, "pageSize", 1, kMaxGuessPageSize);
  if (!page) return badParameter("pageNum");
  if (!size) return badParameter("pageSize");
  const double now = nowSeconds();
  std::vector<std::pair<int64_t, int64_t>> bySales;  // (-sales, id)
  for (const auto& book : store.catalog().books()) {
    if (book.free) continue;
    if (call.account && store.database().right(call.account->id, book.productId, now)) continue;
    bySales.emplace_back(-book.record.value("saleQutity", int64_t(0)), book.productId);
  }
  std::sort(bySales.begin(), bySales.end());
  json list = json::array();
  const size_t first = size_t((*page - 1) * *size);
  for (size_t i = first; i < bySales.size() && i < first + size_t(*size); ++i) {
    list.push_back(store.catalog().bookForReply(*store.catalog().book(bySales[i].second), store.url()));
  }
  return ok({{"ebookList", list}, {"ebookTotalNum", bySales.size()}});
}

// The community's refusal of a request without a session.
constexpr int kFavouriteLoginNeeded = 1;

Reply favouriteLoginNeeded() { return envelope(kFavouriteLoginNeeded, "请先登录", json::object()); }

Reply addFavoriteNew(Bookstore& store, const Call& call) {
  if (!call.account) return favouriteLoginNeeded();
  const Book* book = bookParam(store, call);
  if (!book) return badParameter("productId");
  store.database().addFavourite(call.account->id, book->productId);
  return ok();
}

Reply deleteFavorite(Bookstore& store, const Call& call) {
  if (!call.account) return favouriteLoginNeeded();
  const Book* book = bookParam(store, call);
  if (!book) return badParameter("productId");
  // Removing what is not there is no fault: the client's list may be older.
  store.database().removeFavourite(call.account->id, book->productId);
  return ok();
}

}  // namespace

void registerCartActions(Bookstore& store) {
  store.addAction("getLastBookInfo", getLastBookInfo);
  store.addAction("guessulike", guessulike);
  store.addAction("addFavoriteNew", addFavoriteNew);
  store.addAction("deleteFavorite", deleteFavorite);
}

}  // namespace bookstore
