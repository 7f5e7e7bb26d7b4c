// The reading trace of a book with 2,000 marks (bookmarks, notes and
// underlines over 250 days, the book finished midway), on a 320 x 568 point
// screen at scale 2.
//
//   Appear        what every appearance of the trace does to its timeline:
//                 the marks read from the database, ordered, grouped by day
//                 around the finish row, the table reloaded and laid out
//                 (budget 20 ms).
//   ScrollLayout  the timeline moved by 7 points a frame: the rows that come
//                 into view (cells reused and filled) and the update pass
//                 (budget one frame at 60 Hz, 16.7 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/frame/frame_classes.h"
#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "personal/personal_classes.h"
#include "personal/qv_book_trace_view_controller.h"
#include "platform/gfx/text_layout.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/bundle.h"
#include "platform/system/sandbox.h"
#include "platform/system/screen.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"

namespace {

using namespace pf;

constexpr int kMarks = 2000;
constexpr const char* kBookId = "trace-bench";
// 2024-06-01 00:00 UTC; marks go back from here three hours apart.
constexpr double kNewest = 1717200000;

struct Trace {
  Ref<ui::Window> window;
  Ref<QVBookTraceViewController> screen;
};

void storeMarks() {
  const char* passages[] = {"学而时习之，不亦说乎？有朋自远方来，不亦乐乎？", "吾日三省吾身：为人谋而不忠乎？",
                            "温故而知新，可以为师矣。"};
  for (int i = 0; i < kMarks; ++i) {
    auto mark = make<QVBookMark>();
    const int type = i % 3 + 1;
    mark->setBookId(kBookId);
    mark->setType(type);
    mark->setChapterIndex(i / 100);
    mark->setElementStartIndex(i * 10);
    mark->setElementEndIndex(type == QVBookMark::kTypeBookmark ? 0 : i * 10 + 8);
    mark->setText(passages[i % 3]);
    mark->setNoteText(type == QVBookMark::kTypeNote ? "人不知而不愠，不亦君子乎？" : "");
    mark->setAddTime(kNewest - i * 3 * 3600.0);
    mark->setModifyTime(mark->addTime());
    mark->setStatusForSync(QVBookMark::kSyncAdded);
    if (!mark->saveToDatabase()) {
      std::fprintf(stderr, "trace_bench: cannot store the marks\n");
      std::exit(1);
    }
  }
}

// Kept to the end of the process: torn down among the statics, the screen
// would reach observers already gone.
Trace& trace() {
  static Trace& t = *new Trace([] {
    Trace made;
    char pattern[] = "/tmp/trace-bench-XXXXXX";
    const char* home = mkdtemp(pattern);
    if (home == nullptr) {
      std::fprintf(stderr, "trace_bench: cannot make a scratch folder\n");
      std::exit(1);
    }
    Sandbox::setHome(home);
    Sandbox::createFolders();
    Bundle::setMainBundlePath(QV_SOURCE_DIR "/resources");
    MainLoop::main().useRealClock();
    Screen::setMainScreen(Size{320, 568}, 2);
    gfx::TextLayout::setUsesFixedMetrics(false);
    registerModelClasses();
    registerFrameClasses();
    registerPersonalClasses();
    QVBookMarkDatabaseManager::createBookmarkTable();
    storeMarks();
    auto book = make<QVEBook>();
    book->setBookId(kBookId);
    book->setFirstReadTime(kNewest - kMarks * 3 * 3600.0 - 86400);
    book->setReadFinishedTime(kNewest - kMarks * 3600.0 * 1.5);
    book->setReadProgress(1);
    made.window = ui::Window::windowWithFrame(makeRect(0, 0, 320, 568));
    made.window->makeKeyAndVisible();
    Ref<ui::NavigationController> navigation;
    made.screen = QVBookTraceViewController::traceViewControllerWithBook_navigationController(book, &navigation);
    made.window->setRootViewController(navigation);
    ui::runUpdatePass();
    return made;
  }());
  return t;
}

void Appear(benchmark::State& state) {
  auto& t = trace();
  for (auto _ : state) {
    t.screen->viewWillAppear(false);
    t.screen->table()->layoutIfNeeded();
  }
  state.counters["rows"] = double(t.screen->notesAndBookmarks().size());
}
BENCHMARK(Appear)->Unit(benchmark::kMillisecond);

void ScrollLayout(benchmark::State& state) {
  auto& t = trace();
  auto table = t.screen->table();
  ui::runUpdatePass();
  const double end = table->contentSize().height - table->bounds().height();
  double y = 0;
  for (auto _ : state) {
    y = y + 7 > end ? 0 : y + 7;
    table->setContentOffset(Point{0, y});
    ui::runUpdatePass();
  }
  state.counters["content_points"] = end;
}
BENCHMARK(ScrollLayout)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
