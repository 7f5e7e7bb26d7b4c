// The store lists of the shelf's strip panels, from the catalogue's columns.
//   guessulike  columnCode, pageNum (from 1), pageSize (1 to 50): books
//               recommended to the reader: the column's books when the code
//               names a column, else the whole catalogue.
//   bookList    columnCode (required, a column of the catalogue), pageNum,
//               pageSize: the column's books.
// Both answer data.ebookList (each book with "author", "bookName" and
// "imgUrl", its list cover in the client's naming "<id>_cover_c.png") with
// the paging beside it. Other parameters the clients send
// (textFieldType, ebookReturnFields, method) are kept in the request log
// only.
#include <optional>
#include <vector>

#include "tools/bookstore/action_support.h"

namespace bookstore {
namespace {

constexpr int64_t kMaxPageSize = 50;

// The product ids of the column named `code`; nullopt when there is none.
std::optional<std::vector<int64_t>> columnBooks(const Catalog& catalog, const std::string& code) {
  for (const auto& column : catalog.document().value("columns", json::array())) {
    if (column.value("columnCode", "") != code) continue;
    std::vector<int64_t> ids;
    for (const auto& id : column.value("productIds", json::array())) {
      if (id.is_number_integer()) ids.push_back(id.get<int64_t>());
    }
    return ids;
  }
  return std::nullopt;
}

Reply page(Bookstore& store, const Call& call, const std::vector<int64_t>& ids) {
  const auto page = integerParam(call, "pageNum", 1, 100000);
  const auto size = integerParam(call, "pageSize", 1, kMaxPageSize);
  if (!page) return badParameter("pageNum");
  if (!size) return badParameter("pageSize");
  json list = json::array();
  const size_t first = size_t((*page - 1) * *size);
  for (size_t i = first; i < ids.size() && i < first + size_t(*size); ++i) {
    if (const Book* book = store.catalog().book(ids[i])) {
      json entry = store.catalog().bookForReply(*book, store.url());
      // In the naming the client turns into the size it shows.
      entry["imgUrl"] = store.url(Catalog::clientCoverPath(book->productId, 'c'));
      list.push_back(std::move(entry));
    }
  }
  return ok({{"ebookList", list}, {"pageNum", *page}, {"pageSize", *size}, {"totalCount", ids.size()}});
}

Reply guessulike(Bookstore& store, const Call& call) {
  if (auto ids = columnBooks(store.catalog(), call.paramOr("columnCode"))) return page(store, call, *ids);
  std::vector<int64_t> all;
  for (const auto& book : store.catalog().books()) all.push_back(book.productId);
  return page(store, call, all);
}

Reply bookList(Bookstore& store, const Call& call) {
  const auto ids = columnBooks(store.catalog(), call.paramOr("columnCode"));
  if (!ids) return badParameter("columnCode");
  return page(store, call, *ids);
}

}  // namespace

void registerStripActions(Bookstore& store) {
  store.addAction("guessulike", guessulike);
  store.addAction("bookList", bookList);
}

}  // namespace bookstore
