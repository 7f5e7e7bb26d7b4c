// The store's lists that the screens built so far ask for.
//   alsoBuy  productId, pageno (from 1), pagesize (1 to 50): what the
//            holders of the book also hold, the most held first, then books
//            of its category and then the rest of the catalogue, never the
//            book itself; at most kAlsoBuyTotal. The list sits at
//            data.data.ebookList, with the paging beside it.
#include <set>

#include "tools/bookstore/action_support.h"

namespace bookstore {
namespace {

constexpr size_t kAlsoBuyTotal = 30;
constexpr int64_t kMaxPageSize = 50;

Reply alsoBuy(Bookstore& store, const Call& call) {
  const Book* book = bookParam(store, call);
  if (!book) return badParameter("productId");
  const auto page = integerParam(call, "pageno", 1, 100000);
  const auto size = integerParam(call, "pagesize", 1, kMaxPageSize);
  if (!page) return badParameter("pageno");
  if (!size) return badParameter("pagesize");

  std::vector<int64_t> ids;
  std::set<int64_t> seen{book->productId};
  auto take = [&](int64_t id) {
    if (ids.size() < kAlsoBuyTotal && store.catalog().book(id) && seen.insert(id).second) ids.push_back(id);
  };
  for (int64_t id : store.database().alsoHeld(book->productId, kAlsoBuyTotal)) take(id);
  for (const auto& other : store.catalog().books()) {
    if (other.categoryId == book->categoryId) take(other.productId);
  }
  for (const auto& other : store.catalog().books()) take(other.productId);

  json list = json::array();
  const size_t first = size_t((*page - 1) * *size);
  for (size_t i = first; i < ids.size() && i < first + size_t(*size); ++i) {
    list.push_back(store.catalog().bookForReply(*store.catalog().book(ids[i]), store.url()));
  }
  return ok({{"data",
              {{"ebookList", list}, {"pageno", *page}, {"pagesize", *size}, {"totalCount", ids.size()}}}});
}

}  // namespace

void registerStoreActions(Bookstore& store) { store.addAction("alsoBuy", alsoBuy); }

}  // namespace bookstore
