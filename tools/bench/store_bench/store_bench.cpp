// The store's book list on a 320 x 568 point screen at scale 2: what a page
// of ten books costs and what a frame of scrolling 300 books costs.
//
//   PageApplied   a reply of ten books read into the list (the first page:
//                 the list replaced), the table reloaded, laid out and the
//                 window drawn whole (budget 16 ms);
//   ScrollFrame   300 books of a rising-sales ranking (count lines, two
//                 prices) moved by 7 points a frame: the rows that come into
//                 view, the update pass and the render of the damage
//                 (budget one frame at 60 Hz, 16.7 ms).
// Covers are the bundle's placeholder: no network. The page is a search
// without a keyword, so it asks for nothing, and then shows its rows in the
// ranking's style.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/qv_version_manager.h"
#include "platform/gfx/context.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "service/qv_http_client.h"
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

}  // namespace

BENCHMARK_MAIN();
