// The search over shelf and cloud with 2,000 shelf books and 2,000 cloud
// rows (1,500 bought, 500 borrowed), on a 320 x 568 point screen at scale 2.
//
//   SearchToTable  the search key pressed: both lists read from the database
//                  for a keyword that one book in ten holds, merged, the
//                  table reloaded and its first frame laid out (budget 50 ms);
//   SearchNoHit    the same for a keyword nothing holds: the no-result view
//                  (budget 50 ms).
// Covers are the placeholder (no network); nothing is downloaded.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cloud/qv_bs_cloud_search_view_controller.h"
#include "cloud/qv_cloud_sync_manager.h"
#include "model/ebook_test_support.h"
#include "model/qv_database_manager.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "tools/bench/shelf_bench_home.h"

namespace {

using namespace pf;

constexpr int kShelfBooks = 2000;
constexpr int kCloudRows = 2000;
constexpr int kBorrowedRows = 500;

// One title in ten holds "学而"; the others are plain.
std::string title(int i) { return "第" + std::to_string(i + 1) + (i % 10 == 0 ? "本 学而篇" : "本 为政篇"); }

bool fillDatabase() {
  auto db = QVDatabaseManager::defaultManager();
  db->createAllBookShelfTables();
  db->createAllBookShelfTriggers();
  db->upgradeCloudDatabase();
  db->beginTransaction();
  for (int i = 0; i < kShelfBooks; ++i) {
    auto book = ebook_test::downloadedStoreBook(std::to_string(10000 + i));
    book->setName(title(i));
    book->setAuthor("孔子弟子");
    if (!db->insertModelWithWithObject(book)) return false;
  }
  for (int i = 0; i < kCloudRows; ++i) {
    auto book = make<QVBSCloudBook>();
    // A quarter of the cloud's books are on the shelf too: the merge drops them.
    book->setBookID(std::to_string((i % 4 == 0 ? 10000 : 30000) + i));
    book->setBookName(title(i));
    book->setBookAuthor("孔子弟子");
    book->setBookDescription("孔子及其弟子的言行录。");
    book->setRelationType(i < kCloudRows - kBorrowedRows ? 1001 : QVBSCloudBook::kRelationBorrowed);
    book->setCreateTime(1700000000 + i);
    book->setBorrowCreateDate(1700000000);
    book->setBorrowDuration(10 * 365 * 86400);
    book->setDownloadState(3);
    if (!db->insertToDBWithCloudBook(book)) return false;
  }
  db->commitTransaction();
  return true;
}

Ref<ui::Window> window() {
  static Ref<ui::Window> made = [] {
    bench::setUpShelfBenchHome("cloud_search_bench");
    registerCloudClasses();
    if (!fillDatabase()) {
      std::fprintf(stderr, "cloud_search_bench: the books could not be stored\n");
      std::exit(1);
    }
    auto w = ui::Window::windowWithFrame(makeRect(0, 0, 320, 568));
    w->makeKeyAndVisible();
    return w;
  }();
  return made;
}

void search(benchmark::State& state, const char* keyword) {
  auto w = window();
  auto screen = make<QVBSCloudSearchViewController>(&QVBSCloudSearchViewController::init);
  auto navigation = ui::NavigationController::withRoot(screen);
  w->setRootViewController(navigation);
  w->layoutIfNeeded();
  ui::runUpdatePass();
  screen->textField()->setText(String(keyword));
  int64_t rows = 0;
  for (auto _ : state) {
    screen->textFieldShouldReturn(*screen->textField());
    ui::runUpdatePass();
    rows = screen->tableView()->numberOfRowsInSection(0);
  }
  state.counters["rows"] = double(rows);
  w->setRootViewController(nullptr);
}

void SearchToTable(benchmark::State& state) { search(state, "学而"); }
BENCHMARK(SearchToTable)->Unit(benchmark::kMillisecond);

void SearchNoHit(benchmark::State& state) { search(state, "春秋"); }
BENCHMARK(SearchNoHit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
