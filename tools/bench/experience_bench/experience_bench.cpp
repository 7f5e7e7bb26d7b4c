// The reading-experience timeline with 1,000 entries over ten years, on a
// 320 x 568 point screen at scale 2.
//
//   AddPage       a further page of 20 entries taken in: the year rows
//                 brought up to date, the table reloaded with every row's
//                 height, laid out (budget 16 ms). The timeline grows by a
//                 page an iteration, from 1,000 entries.
//   ScrollLayout  the timeline moved by 7 points a frame: the rows that come
//                 into view (cells reused, descriptions set) and the update
//                 pass (budget one frame at 60 Hz, 16.7 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/qv_global.h"
#include "model/model_classes.h"
#include "personal/personal_classes.h"
#include "personal/qv_person_history_view_controller.h"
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

constexpr int kEntries = 1000;
constexpr int kPage = 20;
constexpr int64_t kHourMs = 3600000;
// 2024-06-01 00:00 UTC; entries go back from here about 88 hours apart.
constexpr int64_t kNewest = 1717200000000;

int64_t next = 0;

// `count` entries of every type going back in time.
Dictionary page(int count) {
  Array list;
  const char* passage = "学而时习之，不亦说乎？有朋自远方来，不亦乐乎？人不知而不愠，不亦君子乎？";
  for (int i = 0; i < count; ++i, ++next) {
    const int type = int(next % 8) + 1;
    list.add(Dictionary{{"recordTime", kNewest - next * 88 * kHourMs},
                        {"type", type},
                        {"remarks", Dictionary{{"bookName", "论语" + std::to_string(next)},
                                               {"channel", next % 2 ? "QQ空间" : "微信好友们"},
                                               {"lineationContent", passage},
                                               {"noteContent", "温故而知新"},
                                               {"comment", passage},
                                               {"startTime", 0},
                                               {"endTime", next * kHourMs},
                                               {"status", next % 3 == 0 ? 3 : 1}}}});
  }
  return Dictionary{{"experienceInfoList", list}, {"systemDate", kNewest}, {"isHasNextPage", 1}};
}

struct Timeline {
  Ref<ui::Window> window;
  Ref<QVPersonHistoryViewController> screen;
};

// Kept to the end of the process: torn down among the statics, the screen
// would reach observers already gone.
Timeline& timeline() {
  static Timeline& t = *new Timeline([] {
    Timeline made;
    char pattern[] = "/tmp/experience-bench-XXXXXX";
    const char* home = mkdtemp(pattern);
    if (home == nullptr) {
      std::fprintf(stderr, "experience_bench: cannot make a scratch folder\n");
      std::exit(1);
    }
    Sandbox::setHome(home);
    Sandbox::createFolders();
    Bundle::setMainBundlePath(QV_SOURCE_DIR "/resources");
    MainLoop::main().useRealClock();
    Screen::setMainScreen(Size{320, 568}, 2);
    gfx::TextLayout::setUsesFixedMetrics(false);
    registerModelClasses();
    registerPersonalClasses();
    made.window = ui::Window::windowWithFrame(makeRect(0, 0, 320, 568));
    made.window->makeKeyAndVisible();
    made.screen = make<QVPersonHistoryViewController>();
    made.window->setRootViewController(ui::NavigationController::withRoot(made.screen));
    ui::runUpdatePass();
    made.screen->digest(page(kEntries), false);
    made.screen->iTableView()->layoutIfNeeded();
    return made;
  }());
  return t;
}

void AddPage(benchmark::State& state) {
  auto& t = timeline();
  for (auto _ : state) {
    state.PauseTiming();
    const Dictionary data = page(kPage);
    state.ResumeTiming();
    t.screen->digest(data, false);
    t.screen->iTableView()->layoutIfNeeded();
  }
  state.counters["rows"] = double(t.screen->iDataArray().size());
}
BENCHMARK(AddPage)->Unit(benchmark::kMillisecond)->Iterations(50);

void ScrollLayout(benchmark::State& state) {
  auto& t = timeline();
  auto table = t.screen->iTableView();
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
