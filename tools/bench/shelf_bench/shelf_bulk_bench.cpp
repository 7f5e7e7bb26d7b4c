// The shelf's work that grows with the number of books, at 10, 1,000 and
// 10,000 items, on a 320 x 568 point screen at scale 2 and a real SQLite
// file (each iteration's shelf is stored afresh, untimed):
//
//   QuickGrouping   every book ungrouped, of one of ten categories: the
//                   grouping up to the grid reloaded (goal at 1,000: 300 ms);
//   MoveAll         every book chosen with "全选" and moved into one group
//                   by a tap in the group picker, up to the shelf refreshed;
//   DeleteAll       every book chosen and deleted from the bottom bar ("删
//                   除" of its confirmation), up to the shelf refreshed (the
//                   files go on a background queue, not timed here);
//   RefreshByGroup  a shelf of N groups of two books each refreshed by group
//                   (its first frame laid out);
//   Import          N TXT files handed to the import manager as one poll
//                   finds them, onto a shelf of 1,000 books: filed in
//                   batches on the manager's queue, the shelf read anew off
//                   the main thread after a batch, up to the shelf showing
//                   every book. "stall_ms" is the longest time the main
//                   loop was kept from a 1 ms heartbeat (the loop of a test
//                   run wakes for a timer at least every 10 ms, so 10 ms is
//                   its floor); "rows_per_file" is how many shelf rows the
//                   batches made for each file (1: none filed twice, none
//                   planned again after the folder's watcher listed it anew).
//
// The machine is shared: compare medians of repetitions taken in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bookshelf/bookshelf_classes.h"
#include "bookshelf/import/qv_import_book_manager.h"
#include "bookshelf/qv_bs_group_collection_controller.h"
#include "bookshelf/qv_bs_view_controller.h"
#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "model/qv_database_manager.h"
#include "model/qv_db_transaction.h"
#include "model/qv_ebook_group.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "tools/bench/shelf_bench_home.h"

namespace {

using namespace pf;
using Clock = std::chrono::steady_clock;

constexpr int kCategories = 10;

struct Shelf {
  Ref<ui::Window> window;
  Ref<QVBSViewController> screen;
};

Shelf& shelf() {
  static Shelf s = [] {
    Shelf made;
    bench::setUpShelfBenchHome("shelf_bulk_bench");
    registerBookshelfClasses();
    auto db = QVDatabaseManager::defaultManager();
    db->createAllBookShelfTables();
    db->createAllBookShelfTriggers();
    db->createQVClickTable();
    QVGlobal::setBookshelfSortedMode(1);
    made.screen = make<QVBSViewController>(&QVBSViewController::init);
    made.window = bench::windowShowing(made.screen);
    return made;
  }();
  return s;
}

void run(const char* sql) { QVDatabaseManager::getUsingDBHelper()->execute(sql); }

// An empty shelf of `categories` categories.
void emptyShelf() {
  run("DELETE FROM BOOKS");
  run("DELETE FROM BOOKGROUP");
  run("DELETE FROM ShelfCategoryTable");
}

// `n` store books in one transaction, ungrouped unless `groupOf` says.
void addBooks(int n, const std::vector<int>& categories, const std::function<int(int)>& groupOf = nullptr) {
  auto db = QVDatabaseManager::defaultManager();
  QVPerformInTransaction([&] {
    for (int i = 0; i < n; ++i) {
      auto book = QVEBook::buildEbook();
      book->setBookId("bulk-" + std::to_string(i));
      book->setName("第" + std::to_string(i + 1) + "本 学而时习之");
      book->setType(1);
      book->setDownloadState(4);
      book->setDownloadProgress(1);
      book->setOperationTime(i);
      book->setCategoryId(categories.empty() ? -1 : categories[size_t(i) % categories.size()]);
      book->setGroupId(groupOf ? groupOf(i) : -1);
      db->insertModelWithWithObject(book);
    }
    return true;
  });
}

void QuickGrouping(benchmark::State& state) {
  auto& s = shelf();
  const int n = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    emptyShelf();
    addBooks(n, bench::addShelfCategories(kCategories));
    s.screen->refreshBookShelf();
    ui::runUpdatePass();
    state.ResumeTiming();
    s.screen->initBooksArrayByIntelligent();
    s.screen->collectionView()->layoutIfNeeded();
  }
  state.counters["books"] = n;
  state.counters["groups"] = double(s.screen->booksArray().size());
}

// Every book of the shelf chosen as "全选" does.
void chooseAll(Shelf& s) {
  s.screen->refreshBookShelf();
  ui::runUpdatePass();
  s.screen->setEditing(true);
  // The switch stays on after a bulk action: the second press chooses.
  s.screen->selectAll(nullptr);
  if (!s.screen->isSelectedAll()) s.screen->selectAll(nullptr);
}

void MoveAll(benchmark::State& state) {
  auto& s = shelf();
  const int n = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    emptyShelf();
    const int target = bench::addShelfGroup("目标", 1e9);
    addBooks(n, {});
    addBooks(1, {}, [&](int) { return target; });  // the group exists with a book of its own
    chooseAll(s);
    s.screen->moveButtonClicked(nullptr);
    MainLoop::main().runUntil([] { return false; }, 0.4);  // the picker's presentation
    Ref<QVBSGroupCollectionController> picker;
    if (auto nav = cast<ui::NavigationController>(s.screen->navigationController()->presentedViewController());
        nav && !nav->viewControllers().empty()) {
      picker = cast<QVBSGroupCollectionController>(nav->viewControllers().front());
    }
    if (!picker) {
      state.SkipWithError("no group picker");
      return;
    }
    int64_t row = -1;
    for (size_t i = 0; i < picker->booksArray().size(); ++i) {
      if (picker->booksArray()[i]->groupId() == target) row = int64_t(i);
    }
    state.ResumeTiming();
    picker->tapItemAtIndexPath(ui::IndexPath::forItem_inSection(row, 0));
    s.screen->collectionView()->layoutIfNeeded();
    state.PauseTiming();
    MainLoop::main().runUntil([] { return false; }, 0.4);  // the dismissal
    // The target group opened over the shelf, as after a move by hand.
    if (auto opened = s.screen->expandGroupController()) {
      s.screen->dismissGroupCollectionView_selectedDictionary(*opened, opened->selectedDic());
    }
    s.screen->setEditing(false);
    ui::runUpdatePass();
    state.ResumeTiming();
  }
  state.counters["books"] = n;
}

void DeleteAll(benchmark::State& state) {
  auto& s = shelf();
  const int n = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    emptyShelf();
    addBooks(n, {});
    chooseAll(s);
    ui::ModalPrompt::reset();
    s.screen->deleteButtonClicked(nullptr);
    const auto prompts = ui::ModalPrompt::queue();
    auto alert = prompts.empty() ? nullptr : cast<ui::AlertView>(prompts.front());
    if (!alert) {
      state.SkipWithError("no confirmation");
      return;
    }
    state.ResumeTiming();
    s.screen->editingAlertView_clickedButtonAtIndex(*alert, 1);
    s.screen->collectionView()->layoutIfNeeded();
    state.PauseTiming();
    ui::ModalPrompt::reset();
    state.ResumeTiming();
  }
  state.counters["books"] = n;
}

void RefreshByGroup(benchmark::State& state) {
  auto& s = shelf();
  const int groups = int(state.range(0));
  emptyShelf();
  std::vector<int> ids;
  auto db = QVDatabaseManager::defaultManager();
  QVPerformInTransaction([&] {
    for (int g = 0; g < groups; ++g) ids.push_back(bench::addShelfGroup("分组" + std::to_string(g), 1000 + g));
    return true;
  });
  addBooks(2 * groups, {}, [&](int i) { return ids[size_t(i / 2)]; });
  QVGlobal::setBookshelfSortedMode(1);
  for (auto _ : state) {
    s.screen->refreshBookShelf();
    s.screen->collectionView()->layoutIfNeeded();
  }
  state.counters["groups"] = groups;
}

// The longest wait of the main loop between two beats of a 1 ms heartbeat.
class StallMeter {
 public:
  void start() {
    longest_ = Clock::duration::zero();
    last_ = Clock::now();
    running_ = true;
    beat();
  }
  void stop() { running_ = false; }
  double longestMs() const { return std::chrono::duration<double, std::milli>(longest_).count(); }

 private:
  void beat() {
    if (!running_) return;
    const auto now = Clock::now();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
    DispatchQueue::main()->after(0.001, [this] { beat(); });
  }
  bool running_ = false;
  Clock::time_point last_;
  Clock::duration longest_{};
};

class Refreshes : public Object, public QVImportBookManagerDelegate {
 public:
  void didHandleFilesWithDestinationPaths(const std::vector<std::string>& paths) override {
    filed += paths.size();
    ++batches;
    if (auto screen = shelf.lock()) screen->didHandleFilesWithDestinationPaths(paths);
  }
  Weak<QVBSViewController> shelf;
  size_t filed = 0;
  size_t batches = 0;
};

void Import(benchmark::State& state) {
  auto& s = shelf();
  const int n = int(state.range(0));
  const std::string documents = QVSandbox::documentPath();
  auto manager = QVImportBookManager::defaultManager();
  auto refreshes = make<Refreshes>();
  refreshes->shelf = s.screen;
  manager->setDelegate(Weak<QVImportBookManagerDelegate>(refreshes));
  QVGlobal::setBookshelfSortedMode(0);
  StallMeter stalls;
  double longest = 0;
  std::atomic<size_t> rows{0};
  QVImportBookManager::setBatchStepHook([&rows](std::string_view step) {
    if (step == "row") ++rows;
  });
  for (auto _ : state) {
    state.PauseTiming();
    emptyShelf();
    addBooks(1000, {});
    std::filesystem::remove_all(QVSandbox::importedTxtBooksDirectory());
    std::filesystem::create_directories(QVSandbox::importedTxtBooksDirectory());
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i) {
      paths.push_back(documents + "/导入" + std::to_string(i) + ".txt");
      std::ofstream(paths.back()) << "第一章\n学而时习之，不亦说乎。\n";
    }
    s.screen->refreshBookShelf();
    refreshes->filed = 0;
    refreshes->batches = 0;
    stalls.start();
    state.ResumeTiming();
    manager->fileBooksAtPaths(paths);
    // Up to the shelf showing every book: its last read comes after the
    // last batch is filed.
    MainLoop::main().runUntil(
        [&] { return refreshes->filed >= size_t(n) && s.screen->booksArray().size() >= size_t(1000 + n); }, 300);
    state.PauseTiming();
    stalls.stop();
    longest = std::max(longest, stalls.longestMs());
    if (refreshes->filed < size_t(n)) {
      QVImportBookManager::setBatchStepHook(nullptr);
      state.SkipWithError("not every file was filed");
      return;
    }
    state.ResumeTiming();
  }
  state.counters["files"] = n;
  QVImportBookManager::setBatchStepHook(nullptr);
  state.counters["stall_ms"] = longest;
  state.counters["rows_per_file"] = double(rows.load()) / double(n) / double(state.iterations());
  state.counters["shelf_items"] = double(s.screen->booksArray().size());
}

}  // namespace

BENCHMARK(QuickGrouping)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(MoveAll)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(DeleteAll)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
// At least two seconds a size: at 10,000 groups a refresh takes a fifth of
// a second, and the one or two the default half second allows give the
// first refresh after the shelf was stored (its memory touched for the
// first time) most of the weight.
BENCHMARK(RefreshByGroup)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(Import)->Arg(10)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
