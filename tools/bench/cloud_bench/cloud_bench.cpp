// The cloud shelf with 1,000 bought books, on a 320 x 568 point screen at
// scale 2.
//
//   ShowFromDatabase  a new screen: its view built, both lists read from the
//                     database and the bought list's first frame laid out
//                     and drawn (budget 100 ms);
//   ScrollFrame       the bought list moved by 7 points a frame: the rows
//                     that come into view, the update pass and the render of
//                     the damage (budget one frame at 60 Hz, 16.7 ms);
//   ScrollLayout      the same frame without drawing (budget 16.7 ms).
// Covers are the placeholder (no network); no request is sent.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cloud/qv_bs_cloud_book_container.h"
#include "cloud/qv_bs_cloud_view_controller.h"
#include "cloud/qv_cloud_sync_manager.h"
#include "foundation/qv_global.h"
#include "model/qv_database_manager.h"
#include "platform/gfx/context.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "tools/bench/shelf_bench_home.h"

namespace {

using namespace pf;

constexpr int kBooks = 1000;

bool fillDatabase() {
  auto db = QVDatabaseManager::defaultManager();
  db->createAllBookShelfTables();
  db->createAllBookShelfTriggers();
  db->upgradeCloudDatabase();
  db->beginTransaction();
  for (int i = 0; i < kBooks; ++i) {
    auto book = make<QVBSCloudBook>();
    book->setBookID(std::to_string(20000 + i));
    book->setBookName("第" + std::to_string(i + 1) + "本 学而时习之");
    book->setBookAuthor("孔子弟子");
    book->setBookDescription("孔子及其弟子的言行录，选学而、为政、里仁三篇。");
    book->setRelationType(1001);
    book->setCreateTime(1700000000 + i);
    book->setDownloadState(i % 4);
    if (!db->insertToDBWithCloudBook(book)) return false;
  }
  db->commitTransaction();
  return true;
}

Ref<ui::Window> window() {
  static Ref<ui::Window> made = [] {
    bench::setUpShelfBenchHome("cloud_bench");
    registerCloudClasses();
    if (!fillDatabase()) {
      std::fprintf(stderr, "cloud_bench: the cloud shelf could not be stored\n");
      std::exit(1);
    }
    // Logged in, so the database is read; nothing is asked of a server.
    QVGlobal::setToken(std::string("bench-token"));
    QVGlobal::setIsLogin(true);
    auto w = ui::Window::windowWithFrame(makeRect(0, 0, 320, 568));
    w->makeKeyAndVisible();
    return w;
  }();
  return made;
}

// A screen whose view lies in the window, its lists read from the database.
Ref<QVBSCloudViewController> showScreen() {
  auto w = window();
  auto screen = make<QVBSCloudViewController>(&QVBSCloudViewController::init);
  screen->view()->setFrame(w->bounds());
  for (const auto& old : w->subviews()) old->removeFromSuperview();
  w->addSubview(screen->view());
  screen->reloadData();
  return screen;
}

void ShowFromDatabase(benchmark::State& state) {
  auto w = window();
  auto target = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{320, 568}, true, 2);
  int64_t rows = 0;
  for (auto _ : state) {
    auto screen = showScreen();
    ui::runUpdatePass();
    ui::render(*w, *target);
    rows = screen->buyBookListView()->numberOfRowsInSection(0);
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(ShowFromDatabase)->Unit(benchmark::kMillisecond);

void scroll(benchmark::State& state, bool draw) {
  auto w = window();
  auto screen = showScreen();
  bench::scrollFrames(state, *w, *screen->buyBookListView(), draw);
}

void ScrollFrame(benchmark::State& state) { scroll(state, true); }
BENCHMARK(ScrollFrame)->Unit(benchmark::kMillisecond);

void ScrollLayout(benchmark::State& state) { scroll(state, false); }
BENCHMARK(ScrollLayout)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
