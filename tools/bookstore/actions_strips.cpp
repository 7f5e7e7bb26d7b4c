// The store lists of the shelf's strip panels, from the catalogue's columns.
//   bookList    columnCode (required, a column of the catalogue), pageNum,
//               pageSize: the column's books.
//   guessulike  with a columnCode naming a column: the same list (the
//               action is registered with the cart's, which answers it
//               without one).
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

Reply bookList(Bookstore& store, const Call& call) {
  const auto ids = columnBooks(store.catalog(), call.paramOr("columnCode"));
  if (!ids) return badParameter("columnCode");
  return page(store, call, *ids);
}

}  // namespace

std::optional<Reply> columnPage(Bookstore& store, const Call& call) {
  const auto ids = columnBooks(store.catalog(), call.paramOr("columnCode"));
  if (!ids) return std::nullopt;
  return page(store, call, *ids);
}

void registerStripActions(Bookstore& store) { store.addAction("bookList", bookList); }

}  // namespace bookstore
