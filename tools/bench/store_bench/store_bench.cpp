// The store's book list on a 320 x 568 point screen at scale 2: what a page
// of ten books costs and what a frame of scrolling 300 books costs.
//
//   PageApplied   a reply of ten books read into the list (the first page:
//                 the list replaced), the table reloaded, laid out and the
//                 window drawn whole (budget 16 ms);
//   ScrollFrame   300 books of a rising-sales ranking (count lines, two
//                 prices) moved by 7 points a frame: the rows that come into
//                 view, the update pass and the render of the damage
//                 (budget one frame at 60 Hz, 16.7 ms);
//   DetailBookReplied, DetailReviewsReplied
//                 one of the book detail's two replies (the book; its five
//                 celebrity and three reader reviews) applied: the book's
//                 block and the rows rebuilt, the table laid out and the
//                 window drawn whole (budget 16 ms each);
//   DetailAuthors the book's reply with 10 to 10,000 authors, each a
//                 tappable name of the header's author line: the line laid
//                 out and drawn once (goal: linear in the names).
//   DetailDescription
//                 the book's reply with a description of 1,000 to 300,000
//                 characters applied and drawn (the rows are made anew, the
//                 description folded); then DetailDescriptionScroll: a frame
//                 of scrolling the page with the description shown whole
//                 (goal: neither grows with the text).
// Covers are the bundle's placeholder: no network. The list page is a search
// without a keyword and the detail has no product id, so neither asks for
// anything; the list then shows its rows in the ranking's style. The detail's
// replies are the local bookstore's for its first book, without pictures.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "foundation/qv_version_manager.h"
#include "platform/core/json.h"
#include "platform/gfx/context.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "service/qv_http_client.h"
#include "store/qv_book_detail_view_controller.h"
#include "store/qv_store_bd_cells.h"
#include "store/qv_store_book_list_view_controller.h"
#include "store/store_classes.h"
#include "tools/bench/shelf_bench_home.h"

namespace {

using namespace pf;

constexpr int kPageBooks = 10;
constexpr int kScrollBooks = 300;

// Page `page` (from 0) of a list of `total` books, as the store sends it.
Value pageReply(int page, int total) {
  Array list;
  for (int i = page * kPageBooks; i < (page + 1) * kPageBooks && i < total; ++i) {
    list.add(Dictionary{{"productId", 20000 + i},
                        {"bookName", String(i % 3 == 0 ? "唐诗三百首新编注释本第" + std::to_string(i) + "册(电子书)"
                                                       : "论语 第" + std::to_string(i) + "本")},
                        {"author", "蘅塘退士 编"},
                        {"editorRecommend", i % 4 == 0 ? "无" : "常读常新，值得一读再读。书是人的精神食粮。"},
                        {"imgUrl", ""},
                        {"riseNum", i % 37},
                        {"freeBook", i % 10 == 0 ? 1 : 0},
                        {"isBorrow", i % 7 == 3 ? 1 : 0},
                        {"iosPrice", 100 + i % 5 * 100},
                        {"paperBookPrice", 2500}});
  }
  return Dictionary{{"status", Dictionary{{"code", 0}}},
                    {"data", Dictionary{{"ebookList", list}, {"ebookTotalNum", total}}}};
}

struct Screen {
  Ref<ui::Window> window;
  Ref<QVStoreBookListViewController> page;
};

Screen& screen() {
  static Screen s = [] {
    Screen made;
    bench::setUpShelfBenchHome("store_bench");
    registerStoreClasses();
    // No service anywhere: nothing the page might send goes out.
    QVVersionManager::defaultVersionManager()->setIVerDic(
        Value(Dictionary{{IS_ONLINE_FLAG, "0"}, {HTTP_TEST_URL, "http://127.0.0.1:1/service"}}));
    QVHTTPClient::cleanUp();
    made.window = ui::Window::windowWithFrame(makeRect(0, 0, 320, 568));
    made.window->makeKeyAndVisible();
    made.page = make<QVStoreBookListViewController>();
    made.page->setBookListStyle(QVStoreBookListViewController::kStyleSearch);
    made.page->setTitle("飙升榜");
    made.window->setRootViewController(ui::NavigationController::withRoot(made.page));
    ui::runUpdatePass();
    made.page->setBookListStyle(3);
    return made;
  }();
  return s;
}

void PageApplied(benchmark::State& state) {
  auto& s = screen();
  const Value reply = pageReply(0, kScrollBooks);
  auto target = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{320, 568}, true, 2);
  for (auto _ : state) {
    s.page->handleReply(reply, true, false);
    ui::runUpdatePass();
    ui::render(*s.window, *target);
  }
  state.counters["rows"] = double(s.page->bookModelArray().size());
}
BENCHMARK(PageApplied)->Unit(benchmark::kMillisecond);

void ScrollFrame(benchmark::State& state) {
  auto& s = screen();
  s.page->handleReply(pageReply(0, kScrollBooks), true, false);
  for (int page = 1; page * kPageBooks < kScrollBooks; ++page) s.page->handleReply(pageReply(page, kScrollBooks), false, false);
  ui::runUpdatePass();
  if (s.page->bookModelArray().size() != size_t(kScrollBooks)) {
    state.SkipWithError("the books did not all arrive");
    return;
  }
  bench::scrollFrames(state, *s.window, *s.page->tableView(), true);
  state.counters["books"] = double(s.page->bookModelArray().size());
}
BENCHMARK(ScrollFrame)->Unit(benchmark::kMillisecond);

// The bookstore's answers of "getBookInfo" and "bookInfoGetBookReview".
constexpr const char* kBookReply = R"({"status": {"code": 0, "message": ""}, "data": {
  "authorformat": "孔子弟子及再传弟子", "borrowDuration": 0, "createDate": 0, "currentDate": "2026-12-14 01:16:39",
  "isBorrow": 0, "isBuy": 0, "permissionAndFileTypeKey": "epub_sample", "permissionAndFileTypeMsg": "可试读",
  "picNum": 1, "probationProportion": 33, "systemDate": "1797210999502",
  "ebook": {"appropriateForAge": "全年龄", "author": "孔子弟子及再传弟子", "bookName": "论语", "borrowDays": 0,
    "borrowDuration": 0, "categories": [{"code": "1", "count": 4, "name": "国学经典"}], "category": "1",
    "categoryId": 1, "categoryName": "国学经典", "categoryType": "国学经典", "commentQutity": 19, "createdTime": 0,
    "desc": "孔子及其弟子的言行录，选学而、为政、里仁三篇。", "deviceTypes": ["iphone", "ipad"],
    "editorRecommend": "孔子及其弟子的言行录，选学而、为政、里仁三篇。", "fileType": "epub",
    "firstPromoModel": "", "freeBook": 0, "freeEpubSize": 10903, "freeFileSize": 10903, "fullEpubSize": 12478,
    "fullFileSize": 12478, "honor": 4, "iapShelfStatus": 1, "imgUrl": "", "iosPrice": 100, "isBorrow": 0,
    "isFullbook": 1, "isReadBook": 1, "isbn": "978-7-0000-10001", "language": "zh",
    "mainCategory": {"code": "1", "count": 4, "name": "国学经典"}, "paperBookPrice": 500, "paperProductId": 510001,
    "price": 100, "probationProportion": 33, "productId": 10001, "promoPicUrl": "", "publishDate": "2014-01-01",
    "publisher": "Quorvina 书城", "riseNum": 31, "salePrice": "100", "saleQutity": 969, "translator": "",
    "uid": "", "vendorId": 1, "wordsNum": "949"}}})";

std::string reviewsReply() {
  auto review = [](int id, const char* name, int customer, const std::string& comment, int day) {
    return R"({"comment": ")" + comment + R"(", "createTime": 1389432600000, "createTimeString": "2014-01-)" +
           std::to_string(10 + day) + R"(", "custImg": "", "custNickName": ")" + name +
           R"(", "customerId": )" + std::to_string(customer) + R"(, "ebook": 10001, "recommendCount": 3, "reviewId": )" +
           std::to_string(id) + R"(, "starCount": 5})";
  };
  const char* stars[] = {"林清远", "沈知白", "顾望舒", "陆秋禾", "许南山"};
  const char* readers[] = {"书虫", "夜读人", "山中客"};
  std::string star, reader;
  for (int i = 0; i < 5; ++i) {
    star += std::string(i ? "," : "") +
            review(1000100 + i, stars[i], 900 + i, "第" + std::to_string(i + 1) + "次重读，仍有新的体会。", i + 1);
  }
  for (int i = 0; i < 3; ++i) {
    reader += std::string(i ? "," : "") + review(100010 + i, readers[i], 800 + i, "常读常新，值得一读再读。", i + 1);
  }
  return R"({"status": {"code": 0, "message": ""}, "data": {"bookReviews": {"recommendBookReview": [)" + reader +
         R"(], "starBookReview": [)" + star + R"(]}, "recommendCount": 3, "starCount": 5}})";
}

// The detail page in the window, its two replies parsed.
struct Detail {
  Ref<QVBookDetailViewController> page;
  Value book;
  Value reviews;
};

Detail& detail() {
  static Detail d = [] {
    auto& s = screen();
    Detail made;
    made.book = jsonParse(kBookReply).value_or(Value());
    made.reviews = jsonParse(reviewsReply()).value_or(Value());
    made.page = make<QVBookDetailViewController>();
    s.window->setRootViewController(ui::NavigationController::withRoot(made.page));
    ui::runUpdatePass();
    return made;
  }();
  return d;
}

// One reply applied and its frame drawn, as each arrives on its own; the
// other reply is in place already, as on the page once both came.
void DetailReplied(benchmark::State& state, bool book) {
  auto& s = screen();
  auto& d = detail();
  if (d.book.isNil() || d.reviews.isNil()) {
    state.SkipWithError("a reply does not parse");
    return;
  }
  d.page->handleBookReply(d.book);
  d.page->handleCommentReply(d.reviews);
  ui::runUpdatePass();
  auto target = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{320, 568}, true, 2);
  for (auto _ : state) {
    if (book) {
      d.page->handleBookReply(d.book);
    } else {
      d.page->handleCommentReply(d.reviews);
    }
    ui::runUpdatePass();
    ui::render(*s.window, *target);
  }
  if (d.page->rows().empty() || d.page->starReviews().size() != 5 || d.page->userReviews().size() != 3) {
    state.SkipWithError("the replies did not make the page's rows");
  }
  state.counters["rows"] = double(d.page->rows().size());
}
// The book's reply with `change` made to its "data" and its "ebook"; nil
// when the reply does not parse.
Value bookReplyWith(const std::function<void(Dictionary& data, Dictionary& ebook)>& change) {
  Value reply = jsonParse(kBookReply).value_or(Value());
  if (reply.isNil()) return reply;
  Dictionary data = reply.dictionary()->get("data").dictionary()->mutableCopy();
  Dictionary ebook = data.get("ebook").dictionary()->mutableCopy();
  change(data, ebook);
  data.set("ebook", ebook);
  Dictionary out = reply.dictionary()->mutableCopy();
  out.set("data", data);
  return Value(out);
}

// The book's reply applied as it arrives and the window drawn, the reviews
// in place.
void appliedAndDrawn(benchmark::State& state, const Value& book) {
  auto& s = screen();
  auto& d = detail();
  if (book.isNil()) {
    state.SkipWithError("the reply does not parse");
    return;
  }
  d.page->handleCommentReply(d.reviews);
  auto target = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{320, 568}, true, 2);
  for (auto _ : state) {
    d.page->handleBookReply(book);
    ui::runUpdatePass();
    ui::render(*s.window, *target);
  }
}

// The book's reply with `names` authors, each a tappable name of the header's
// author line ("authorformat" joined by ";"), as the page shows it first.
void DetailAuthors(benchmark::State& state) {
  const int names = int(state.range(0));
  std::string authors;
  for (int i = 0; i < names; ++i) {
    if (i > 0) authors += ';';
    authors += "作者";
    authors += std::to_string(i + 1);
  }
  appliedAndDrawn(state, bookReplyWith([&](Dictionary& data, Dictionary& ebook) {
                    data.set("authorformat", String(authors));
                    ebook.set("author", String(authors));
                  }));
  state.counters["authors"] = names;
}
BENCHMARK(DetailAuthors)->Arg(10)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The book's reply with `characters` of description.
Value withDescription(size_t characters) {
  std::u16string desc;
  while (desc.size() < characters) desc += u"学而时习之，不亦说乎？有朋自远方来，不亦乐乎？人不知而不愠，不亦君子乎？";
  desc.resize(characters);
  return bookReplyWith([&](Dictionary&, Dictionary& ebook) { ebook.set("desc", String::fromUtf16(desc)); });
}

void DetailDescription(benchmark::State& state) {
  appliedAndDrawn(state, withDescription(size_t(state.range(0))));
  state.counters["characters"] = double(state.range(0));
}
BENCHMARK(DetailDescription)->Arg(1000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);

void DetailDescriptionScroll(benchmark::State& state) {
  auto& s = screen();
  auto& d = detail();
  d.page->handleCommentReply(d.reviews);
  d.page->handleBookReply(withDescription(size_t(state.range(0))));
  ui::runUpdatePass();
  double shown = 0;
  for (const auto& row : d.page->rows()) {
    if (auto desc = pf::cast<QVStoreBDDescriptionCell>(row)) {
      desc->foldButtonClicked();
      shown = desc->descLabel()->frame().height();
    }
  }
  // A row out of its table reloads nothing itself.
  d.page->tableView()->reloadData();
  ui::runUpdatePass();
  if (shown <= QVStoreBDDescriptionCell::kFoldHeight && state.range(0) > 1000) {
    state.SkipWithError("the description is not shown whole");
    return;
  }
  state.counters["description_points"] = shown;
  bench::scrollFrames(state, *s.window, *d.page->tableView(), true);
  state.counters["characters"] = double(state.range(0));
}
BENCHMARK(DetailDescriptionScroll)->Arg(1000)->Arg(300000)->Unit(benchmark::kMillisecond);

void DetailBookReplied(benchmark::State& state) { DetailReplied(state, true); }
void DetailReviewsReplied(benchmark::State& state) { DetailReplied(state, false); }
BENCHMARK(DetailBookReplied)->Unit(benchmark::kMillisecond);
BENCHMARK(DetailReviewsReplied)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
