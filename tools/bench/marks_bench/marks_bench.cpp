// Opening the reading screen's side panel: a book of 460 catalogue entries,
// counted, with 200 notes and 50 bookmarks, the reader on entry 300. Text is
// set with Pango; the window is 320 x 568 points at scale 2.
//
//   PanelOpen  from the panel's viewWillAppear (both lists read again from
//              the database with their page numbers, the catalogue reloaded)
//              to the first frame drawn, with the catalogue's row 300 in the
//              middle of its list (budget 50 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/qv_parser_operation.h"
#include "kernel/qv_render_operation.h"
#include "kernel/typeset_test_books.h"
#include "model/ebook_test_support.h"
#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "platform/gfx/context.h"
#include "platform/gfx/text_layout.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/bundle.h"
#include "platform/system/device.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"
#include "platform/system/screen.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "reader/marks/marks_reader_host_test_support.h"

namespace {

using namespace pf;

constexpr int kEntries = 460;
constexpr int kNotes = 200;
constexpr int kBookmarks = 50;
constexpr uint32_t kCurrentEntry = 300;
constexpr const char* kBookId = "bench-book";

struct World {
  std::string home;
  Ref<ui::Window> window;
  Ref<MarksReaderHost> host;
};

bool settleAll() {
  QVRenderOperation::waitForPendingAdditions();
  return MainLoop::main().settle(120);
}

void saveMarks() {
  for (int i = 0; i < kNotes + kBookmarks; ++i) {
    const bool note = i < kNotes;
    auto m = make<QVBookMark>();
    m->setBookId(kBookId);
    m->setType(note ? (i % 3 == 0 ? QVBookMark::kTypeUnderline : QVBookMark::kTypeNote)
                    : QVBookMark::kTypeBookmark);
    m->setChapterIndex(note ? (i * 7) % kEntries : ((i - kNotes) * 9) % kEntries);
    m->setElementStartIndex(note ? 2 + i % 5 : 0);
    m->setElementEndIndex(note ? 8 + i % 5 : 0);
    m->setText("子曰：学而时习之，不亦说乎？有朋自远方来，不亦乐乎？");
    if (note && i % 3 != 0) m->setNoteText("温故而知新，可以为师矣。");
    m->setAddTime(1394415000 - 3600.0 * i);
    m->setStatusForSync(note ? 0 : QVBookMark::kSyncAdded);
    m->saveToDatabase();
  }
}

// The book open on entry 300, counted, the panel closed.
World& world() {
  static World w = [] {
    World w;
    char pattern[] = "/tmp/marks-bench-XXXXXX";
    const char* home = mkdtemp(pattern);
    if (home == nullptr) std::abort();
    w.home = home;
    MainLoop::main().useVirtualClock();
    Sandbox::setHome(w.home);
    Sandbox::createFolders();
    Bundle::setMainBundlePath(QV_SOURCE_DIR "/resources");
    Screen::setMainScreen(Size{320, 568}, 2);
    Device::setSystemVersion("7.1");
    gfx::TextLayout::setUsesFixedMetrics(false);
    registerModelClasses();
    QVBookMarkDatabaseManager::createBookmarkTable();
    QVDatabaseManager::defaultManager()->createQVClickTable();
    if (!kernel_test::installSmallPageStyle()) {
      std::fprintf(stderr, "marks_bench: no Chinese face installed\n");
      std::exit(1);
    }
    saveMarks();

    w.window = ui::Window::windowWithFrame(makeRect(0, 0, 320, 568));
    w.window->makeKeyAndVisible();
    auto book = ebook_test::downloadedStoreReadBook(kBookId, writeCatalogueBook(w.home + "/book", kEntries));
    book->setName("论语");
    w.host = make<MarksReaderHost>(&MarksReaderHost::initWithBook_window, book, w.window);
    if (!w.host) std::abort();
    ui::runUpdatePass();
    w.host->controller()->gotoPageNumber(0);
    w.host->countPages();
    settleAll();
    w.host->controller()->gotoPageNumber(kCurrentEntry);
    settleAll();
    MainLoop::main().advance(1);  // the catalogue's scroll to the current row
    settleAll();
    return w;
  }();
  return w;
}

// How far row 300's middle lies from the middle of the catalogue's list.
double rowOffsetFromMiddle(MarksReaderHost& host) {
  const auto& table = host.panel()->categoryView()->tableView();
  const Rect row = table->rectForRowAtIndexPath({0, kCurrentEntry});
  return std::fabs(row.minY() + row.height() / 2 - table->contentOffset().y -
                   table->bounds().height() / 2);
}

void PanelOpen(benchmark::State& state) {
  World& w = world();
  auto target = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{320, 568}, true, 2);
  // Once, so that the lists' chapter names are looked up and kept.
  w.host->open();
  ui::runUpdatePass();
  for (auto _ : state) {
    state.PauseTiming();
    w.host->closeLeftView();
    ui::runUpdatePass();
    state.ResumeTiming();
    w.host->open();
    ui::runUpdatePass();
    ui::render(*w.window, *target);
    benchmark::DoNotOptimize(target->cairo());
  }
  const auto& panel = w.host->panel();
  state.counters["notes"] = double(panel->noteView()->bookmarks().size());
  state.counters["bookmarks"] = double(panel->bookmarkView()->bookmarks().size());
  state.counters["entries"] = double(panel->categoryView()->outlines().size());
  state.counters["current_row"] = double(panel->categoryView()->curChapterIndex());
  state.counters["row_off_middle_pt"] = rowOffsetFromMiddle(*w.host);
}
BENCHMARK(PanelOpen)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("PanelOpen budget: 50 ms from viewWillAppear to the first drawn frame\n");
  World& w = world();
  w.host = nullptr;
  QVRenderOperation::workingQueue()->cancelAllOperations();
  QVParserOperation::cancelAllTasks();
  settleAll();
  FileManager::removeItem(w.home);
  return 0;
}
