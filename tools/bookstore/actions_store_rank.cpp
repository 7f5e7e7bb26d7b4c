// The data of the store's rankings and special-price pages, under the
// web-page folder (/reader/h5/store/...), fetched by the pages through the
// application's data handlers. Every answer is JSON:
//   rank?bang=B&size=N     {"bangname", "rangeType", "books"}: the first N
//                          books of a catalogue ranking, in its order, so a
//                          preview's books lead the list "rankingList"
//                          pages through; an unknown ranking is a 404 page
//                          with {"error"};
//   offer?code=C&size=N&title=T
//                          {"columnCode", "title", "books"}: the first N
//                          books of a catalogue column (the lists
//                          "bookList" pages through); an unknown column is
//                          a 404 page;
//   promotions?place=P     {"banners": [{title, note, colour, and either
//                          productId (a book) or columnCode and listTitle
//                          (a list)}]}.
// Books carry productId, bookName, author, imgUrl (the list cover),
// iosPrice and paperBookPrice in fen, freeBook, and the figures the
// rankings show: saleQutity, commentQutity, riseNum and honor (stars).
#include <string>

#include "tools/bookstore/action_support.h"

namespace bookstore {
namespace {

constexpr int64_t kMaxPreview = 12;

Reply jsonAnswer(const json& body, int status = 200) {
  Reply reply;
  reply.status = status;
  reply.body = body.dump();
  return reply;
}

// The entry of the catalogue's `listKey` ("rankings", "columns") whose `key`
// is `value`; null for none.
const json* entryNamed(const Catalog& catalog, const char* listKey, const char* key, const std::string& value) {
  const json& document = catalog.document();
  const auto list = document.find(listKey);
  if (list == document.end() || !list->is_array()) return nullptr;
  for (const auto& entry : *list) {
    if (entry.value(key, "") == value) return &entry;
  }
  return nullptr;
}

json previewBooks(Bookstore& store, const json& entry, const Call& call) {
  const int64_t size = integerParam(call, "size", 1, kMaxPreview).value_or(3);
  json out = json::array();
  for (const auto& id : entry.value("productIds", json::array())) {
    if (int64_t(out.size()) >= size) break;
    const Book* book = id.is_number_integer() ? store.catalog().book(id.get<int64_t>()) : nullptr;
    if (!book) continue;
    json item = {{"productId", book->productId},
                 {"bookName", book->bookName},
                 {"author", book->author},
                 {"imgUrl", store.url(Catalog::clientCoverPath(book->productId, 'c'))}};
    for (const char* key : {"iosPrice", "paperBookPrice", "freeBook", "saleQutity", "commentQutity", "riseNum", "honor"}) {
      if (book->record.contains(key)) item[key] = book->record[key];
    }
    out.push_back(std::move(item));
  }
  return out;
}

Reply rankData(Bookstore& store, const Call& call) {
  const std::string bang = call.paramOr("bang");
  const json* ranking = entryNamed(store.catalog(), "rankings", "bangname", bang);
  if (!ranking) return jsonAnswer({{"error", "no ranking " + bang}}, 404);
  return jsonAnswer({{"bangname", bang},
                     {"rangeType", ranking->value("rangeType", "")},
                     {"books", previewBooks(store, *ranking, call)}});
}

Reply offerData(Bookstore& store, const Call& call) {
  const std::string code = call.paramOr("code");
  const json* column = entryNamed(store.catalog(), "columns", "columnCode", code);
  if (!column) return jsonAnswer({{"error", "no column " + code}}, 404);
  return jsonAnswer({{"columnCode", code},
                     {"title", call.paramOr("title", column->value("name", ""))},
                     {"books", previewBooks(store, *column, call)}});
}

// Two lists and the first cheap book.
Reply promotionData(Bookstore& store, const Call&) {
  json banners = json::array();
  banners.push_back({{"title", "今日免费"},
                     {"note", "好书免费抢，先到先得"},
                     {"colour", "#e5593c"},
                     {"columnCode", "iphone40_teFreeRob"},
                     {"listTitle", "免费抢"}});
  const json* cheap = entryNamed(store.catalog(), "columns", "columnCode", "iphone40_teVeryCheap");
  const json cheapIds = cheap ? cheap->value("productIds", json::array()) : json::array();
  const Book* book = !cheapIds.empty() && cheapIds[0].is_number_integer()
                         ? store.catalog().book(cheapIds[0].get<int64_t>())
                         : nullptr;
  if (book) {
    banners.push_back({{"title", book->bookName}, {"note", "一元特价，限时抢读"}, {"colour", "#e58a3c"},
                       {"productId", book->productId}});
  }
  banners.push_back({{"title", "限时借阅"},
                     {"note", "免费借阅，到期自动归还"},
                     {"colour", "#5b8fd6"},
                     {"columnCode", "iPhone_borrowRead"},
                     {"listTitle", "限时借阅"}});
  return jsonAnswer({{"banners", banners}});
}

}  // namespace

void registerStoreRankActions(Bookstore& store) {
  const std::string root = std::string(Bookstore::kH5Path) + "/store/";
  store.addPage("GET", root + "rank", rankData);
  store.addPage("GET", root + "offer", offerData);
  store.addPage("GET", root + "promotions", promotionData);
}

}  // namespace bookstore
