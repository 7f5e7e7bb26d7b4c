// The store's book lists: the rankings, the catalogue's columns, search, a
// category's books and an author's books, all answered the same way:
// data.ebookList (each book with productId, bookName and author, plus the
// fields named in "ebookReturnFields", or the whole record without it; the
// list cover "imgUrl" in the client's naming "<id>_cover_c.png") and
// data.ebookTotalNum, the whole count. The shelf's strip and the store's
// list page share these answers.
//   rankingList            bangname, rangeType (a ranking of the catalogue),
//                          page (from 1), pagesize (1 to 50).
//   bookList               columnCode (a column of the catalogue, or
//                          "list_<n>" for n of 0, 10, 15, 20 and 35: the
//                          first n books of the catalogue, for lists of a
//                          known length), pageNum, pageSize.
//   searchBooks            key (in the title, the author or the publisher),
//                          pageNum, pageSize.
//   getBookListOfCategory  POST only: cat (a category id), displayType ("asc"
//                          sorts up, anything else down), displayOrder
//                          ("saled", "saleprice", "pubdate", "score"),
//                          pageNum, pageSize.
//   searchBooksByAuthor    author (the whole author line), pageNum, pageSize.
// The cart's "guessulike" pages the same way, and with a columnCode naming
// a column answers that column (columnPage). Other parameters the clients
// send (textFieldType, referType, referParams, method) are kept in the
// request log only.
#include <algorithm>
#include <optional>
#include <sstream>
#include <set>
#include <vector>

#include "tools/bookstore/action_support.h"

namespace bookstore {
namespace {

constexpr int64_t kMaxPageSize = 50;
constexpr int64_t kSizedLists[] = {0, 10, 15, 20, 35};
constexpr const char* kSizedListPrefix = "list_";

struct PageKeys {
  const char* page;
  const char* size;
};
constexpr PageKeys kListKeys{"pageNum", "pageSize"};
constexpr PageKeys kRankingKeys{"page", "pagesize"};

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
  if (code.rfind(kSizedListPrefix, 0) != 0) return std::nullopt;
  const auto length = parseInteger(code.substr(std::char_traits<char>::length(kSizedListPrefix)));
  if (!length || std::find(std::begin(kSizedLists), std::end(kSizedLists), *length) == std::end(kSizedLists)) {
    return std::nullopt;
  }
  std::vector<int64_t> ids;
  for (const auto& book : catalog.books()) {
    if (int64_t(ids.size()) == *length) break;
    ids.push_back(book.productId);
  }
  return ids;
}

// The fields of "ebookReturnFields" and the three every list sends; empty
// when the client named none (the whole record goes).
std::set<std::string> returnFields(const Call& call) {
  std::set<std::string> fields;
  std::istringstream in(call.paramOr("ebookReturnFields"));
  std::string field;
  while (std::getline(in, field, ',')) {
    if (!field.empty()) fields.insert(field);
  }
  if (!fields.empty()) fields.insert({"productId", "bookName", "author"});
  return fields;
}

Reply page(Bookstore& store, const Call& call, const std::vector<int64_t>& ids, const PageKeys& keys) {
  const auto page = integerParam(call, keys.page, 1, 100000);
  const auto size = integerParam(call, keys.size, 1, kMaxPageSize);
  if (!page) return badParameter(keys.page);
  if (!size) return badParameter(keys.size);
  const std::set<std::string> fields = returnFields(call);
  json list = json::array();
  const size_t first = size_t((*page - 1) * *size);
  for (size_t i = first; i < ids.size() && i < first + size_t(*size); ++i) {
    const Book* book = store.catalog().book(ids[i]);
    if (!book) continue;
    json entry = store.catalog().bookForReply(*book, store.url());
    // In the naming the client turns into the size it shows.
    entry["imgUrl"] = store.url(Catalog::clientCoverPath(book->productId, 'c'));
    if (!fields.empty()) {
      json chosen = json::object();
      for (const auto& field : fields) {
        if (entry.contains(field)) chosen[field] = entry[field];
      }
      entry = std::move(chosen);
    }
    list.push_back(std::move(entry));
  }
  return ok({{"ebookList", list}, {"ebookTotalNum", ids.size()}});
}

Reply rankingList(Bookstore& store, const Call& call) {
  const std::string bang = call.paramOr("bangname");
  for (const auto& ranking : store.catalog().document().value("rankings", json::array())) {
    if (ranking.value("bangname", "") != bang) continue;
    if (ranking.value("rangeType", "") != call.paramOr("rangeType")) return badParameter("rangeType");
    std::vector<int64_t> ids;
    for (const auto& id : ranking.value("productIds", json::array())) {
      if (id.is_number_integer()) ids.push_back(id.get<int64_t>());
    }
    return page(store, call, ids, kRankingKeys);
  }
  return badParameter("bangname");
}

Reply bookList(Bookstore& store, const Call& call) {
  const auto ids = columnBooks(store.catalog(), call.paramOr("columnCode"));
  if (!ids) return badParameter("columnCode");
  return page(store, call, *ids, kListKeys);
}

// The catalogue's books that `keep` accepts, in the catalogue's order.
template <class Keep>
std::vector<int64_t> booksWhere(const Catalog& catalog, Keep keep) {
  std::vector<int64_t> ids;
  for (const auto& book : catalog.books()) {
    if (keep(book)) ids.push_back(book.productId);
  }
  return ids;
}

Reply searchBooks(Bookstore& store, const Call& call) {
  const auto key = nameParam(call, "key");
  if (!key) return badParameter("key");
  const auto ids = booksWhere(store.catalog(), [&](const Book& book) {
    return book.bookName.find(*key) != std::string::npos || book.author.find(*key) != std::string::npos ||
           book.record.value("publisher", "").find(*key) != std::string::npos;
  });
  return page(store, call, ids, kListKeys);
}

Reply searchBooksByAuthor(Bookstore& store, const Call& call) {
  const auto author = nameParam(call, "author");
  if (!author) return badParameter("author");
  const auto ids = booksWhere(store.catalog(), [&](const Book& book) { return book.author == *author; });
  return page(store, call, ids, kListKeys);
}

Reply getBookListOfCategory(Bookstore& store, const Call& call) {
  if (call.method != "POST") return error(kBadRequest, "请用 POST 提交");
  const auto cat = integerParam(call, "cat", 1, INT64_MAX);
  if (!cat) return badParameter("cat");
  const std::string order = call.paramOr("displayOrder");
  const char* field = order == "saled"       ? "saleQutity"
                      : order == "saleprice" ? "iosPrice"
                      : order == "pubdate"   ? "publishDate"
                      : order == "score"     ? "honor"
                                             : nullptr;
  if (field == nullptr) return badParameter("displayOrder");
  const bool ascending = call.paramOr("displayType") == "asc";
  std::vector<const Book*> books;
  for (const auto& book : store.catalog().books()) {
    if (book.categoryId == *cat) books.push_back(&book);
  }
  std::stable_sort(books.begin(), books.end(), [&](const Book* a, const Book* b) {
    const json& x = a->record.contains(field) ? a->record[field] : json(0);
    const json& y = b->record.contains(field) ? b->record[field] : json(0);
    return ascending ? x < y : y < x;
  });
  std::vector<int64_t> ids;
  for (const Book* book : books) ids.push_back(book->productId);
  return page(store, call, ids, kListKeys);
}

}  // namespace

std::optional<Reply> columnPage(Bookstore& store, const Call& call) {
  const auto ids = columnBooks(store.catalog(), call.paramOr("columnCode"));
  if (!ids) return std::nullopt;
  return page(store, call, *ids, kListKeys);
}

void registerListActions(Bookstore& store) {
  store.addAction("rankingList", rankingList);
  store.addAction("bookList", bookList);
  store.addAction("searchBooks", searchBooks);
  store.addAction("getBookListOfCategory", getBookListOfCategory);
  store.addAction("searchBooksByAuthor", searchBooksByAuthor);
}

}  // namespace bookstore
