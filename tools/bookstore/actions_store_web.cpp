// The data of the store's web pages, under the web-page folder
// (/reader/h5/store/...). The pages ship with the application and fetch
// these through the application's data handlers, which add the common
// parameters and the token; every answer is JSON that the page reads
// itself:
//   column?code=C&size=N   {"columnCode", "title", "books": [{productId,
//                          bookName, author, imgUrl}]}: the first N books of
//                          a catalogue column; an unknown column is a 404
//                          page with {"error"};
//   banners?place=P        {"banners": [{title, subjectUrl, columnCode,
//                          colour}]}: the subjects as banners;
//   entries                {"entries": [{title, columnCode | type}]}: the
//                          front page's shortcuts to lists;
//   subject?id=N           {"id", "title", "intro", "columnCode", "books"}:
//                          one subject; an unknown id is a 404 page.
#include <string>
#include <vector>

#include "tools/bookstore/action_support.h"

namespace bookstore {
namespace {

constexpr int64_t kMaxBooks = 24;

struct Subject {
  int id;
  const char* title;
  const char* intro;
  const char* columnCode;
  const char* colour;
};

const std::vector<Subject>& subjects() {
  static const std::vector<Subject> all = {
      {1, "经典重读", "那些值得一读再读的好书，放进书架慢慢看。", "iphone40_newBooks", "#2eb6aa"},
      {2, "一元好书", "特价专区，一杯咖啡的钱读一本好书。", "iphone40_teVeryCheap", "#e58a3c"},
      {3, "限时借阅", "免费借阅，到期自动归还。", "iPhone_borrowRead", "#5b8fd6"},
  };
  return all;
}

Reply jsonPage(const json& body, int status = 200) {
  Reply reply;
  reply.status = status;
  reply.body = body.dump();
  return reply;
}

const json* column(const Catalog& catalog, const std::string& code) {
  for (const auto& c : catalog.document()["columns"]) {
    if (c.value("columnCode", "") == code) return &c;
  }
  return nullptr;
}

json books(Bookstore& store, const json& column, int64_t limit) {
  json out = json::array();
  for (const auto& id : column.value("productIds", json::array())) {
    if (int64_t(out.size()) >= limit) break;
    if (!id.is_number_integer()) continue;
    const Book* book = store.catalog().book(id.get<int64_t>());
    if (!book) continue;
    out.push_back({{"productId", book->productId},
                   {"bookName", book->bookName},
                   {"author", book->author},
                   {"imgUrl", store.url(Catalog::clientCoverPath(book->productId, 'c'))}});
  }
  return out;
}

Reply columnData(Bookstore& store, const Call& call) {
  const std::string code = call.paramOr("code");
  const json* c = column(store.catalog(), code);
  if (!c) return jsonPage({{"error", "no column " + code}}, 404);
  const int64_t size = integerParam(call, "size", 1, kMaxBooks).value_or(6);
  const std::string title = call.paramOr("title", c->value("name", ""));
  return jsonPage({{"columnCode", code}, {"title", title}, {"books", books(store, *c, size)}});
}

Reply bannerData(Bookstore&, const Call&) {
  json banners = json::array();
  for (const Subject& s : subjects()) {
    banners.push_back({{"title", s.title},
                       {"subjectUrl", "/store/subject?id=" + std::to_string(s.id)},
                       {"columnCode", s.columnCode},
                       {"colour", s.colour}});
  }
  return jsonPage({{"banners", banners}});
}

Reply entryData(Bookstore&, const Call&) {
  return jsonPage({{"entries", json::array({{{"title", "免费"}, {"columnCode", "iphone40_teFreeRob"}},
                                            {{"title", "限时借阅"}, {"columnCode", "iPhone_borrowRead"}},
                                            {{"title", "免费榜"}, {"columnCode", "iphone40_teFreeRob"}},
                                            {{"title", "畅销榜"}, {"type", 3}}})}});
}

Reply subjectData(Bookstore& store, const Call& call) {
  const auto id = integerParam(call, "id", 1, 1000);
  for (const Subject& s : subjects()) {
    if (!id || s.id != *id) continue;
    const json* c = column(store.catalog(), s.columnCode);
    return jsonPage({{"id", s.id},
                     {"title", s.title},
                     {"intro", s.intro},
                     {"columnCode", s.columnCode},
                     {"books", c ? books(store, *c, kMaxBooks) : json::array()}});
  }
  return jsonPage({{"error", "no subject"}}, 404);
}

}  // namespace

void registerStoreWebActions(Bookstore& store) {
  const std::string root = std::string(Bookstore::kH5Path) + "/store/";
  store.addPage("GET", root + "column", columnData);
  store.addPage("GET", root + "banners", bannerData);
  store.addPage("GET", root + "entries", entryData);
  store.addPage("GET", root + "subject", subjectData);
}

}  // namespace bookstore
