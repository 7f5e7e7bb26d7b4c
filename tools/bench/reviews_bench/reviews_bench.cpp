// The reviews home's hot list with 500 reviews in one reply (the first frame
// also at 10, 1,000, 3,000 and 10,000), on a 320 x 568
// point screen at scale 2, text set with Pango. The list's request goes to a
// socket that takes connections and never answers; the reply is handed to
// the list's service as the network would hand it over.
//
//   ReplyToFirstFrame  from the reply's arrival (its bytes decoded, the
//                      records made, the table reloaded with every row's
//                      height, the visible cards built) to the first frame
//                      drawn (budget 50 ms). Every refresh lays each row
//                      out once: "layouts" counts the rows measured in the
//                      last iteration.
//   ScrollFrame        the list moved 7 points a frame from top to bottom:
//                      the cards that come into view, the update pass and
//                      the drawing of what changed (budget 4 ms).
//                      "layouts_while_scrolling" counts the rows measured
//                      again while scrolling (0: each row's layout is kept).
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/qv_global.h"
#include "platform/core/class_registry.h"
#include "platform/gfx/context.h"
#include "platform/gfx/text_layout.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/bundle.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"
#include "platform/system/screen.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "reviews/qv_book_reviews_hot_cells.h"
#include "reviews/qv_book_reviews_hot_view_controller.h"
#include "reviews/reviews_classes.h"
#include "service/qv_service.h"

namespace {

using namespace pf;

constexpr int kReviews = 500;
using Clock = std::chrono::steady_clock;

// The hot card, counting the rows it measures.
class CountingHotCell : public QVBookReviewsHotCell {
 public:
  std::string className() const override { return "QVBenchHotCell"; }
  static Ref<QVBookReviewsCellLayout> layoutWithData_withCellWidth(const Value& data, double width) {
    ++measured;
    const auto start = Clock::now();
    auto layout = QVBookReviewsHotCell::layoutWithData_withCellWidth(data, width);
    measuring += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return layout;
  }
  static inline int64_t measured = 0;
  static inline double measuring = 0;
};

// A service whose reply the bench hands over.
class ArrivingService : public QVService {
 public:
  std::string className() const override { return "QVBenchArrivingService"; }
  void arrive(const net::Response& response) { requestFinished(*request(), response); }
};

class BenchHotList : public QVBookReviewsHotViewController {
 public:
  std::string className() const override { return "QVBenchHotList"; }
  std::string serviceClassName() override { return "QVBenchArrivingService"; }
  std::string baseURLString() override { return base; }
  std::optional<std::string> cellClassNameWithSection(int64_t) override { return "QVBenchHotCell"; }
  std::string base;
};

std::string replyBody(int reviews) {
  const char* titles[] = {"读《论语》", "《诗经》札记", "再读《庄子》", "《史记》里的一句话"};
  const char* comments[] = {
      "常读常新，每次翻开都有不同的体会。学而时习之，不亦说乎？有朋自远方来，不亦乐乎？人不知而不愠，不亦君子乎？",
      "文字简练，意思却深远，值得慢慢读。",
      "注释清楚，适合初读的人。读到夜深，合上书还在想其中的道理，有些篇章读了好几遍才明白，第二天又翻出来再读一遍。",
  };
  std::string list;
  for (int i = 0; i < reviews; ++i) {
    const int praised = i % 5 == 0 ? 0 : 1;
    list += std::string(i ? "," : "") + "{\"reviewId\": " + std::to_string(1000 + i) +
            ", \"subjectId\": " + std::to_string(10001 + i % 30) + ", \"customerId\": " +
            std::to_string(900001 + i % 8) + ", \"reviewType\": " + std::to_string(i % 3) + ", \"title\": \"" +
            titles[i % 4] + "\", \"bookName\": \"" + titles[(i + 1) % 4] + "\", \"comment\": \"" + comments[i % 3] +
            "\", \"replyCount\": " + std::to_string(i % 17) + ", \"praiseCount\": " + std::to_string(i % 23) +
            ", \"createTimeString\": \"2014-03-0" + std::to_string(1 + i % 9) + " 10:00\", \"priase\": " +
            std::to_string(praised) + ", \"mobileIsPriase\": {\"priase\": " + std::to_string(praised) + "}}";
  }
  return "{\"status\": {\"code\": \"0\", \"message\": \"\"}, \"data\": {\"bookReviews\": [" + list +
         "], \"hasNext\": 0}}";
}

// A socket on 127.0.0.1 that takes connections into its queue and never
// answers them; its port.
int silentPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4096) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::fprintf(stderr, "reviews_bench: no loopback socket\n");
    std::exit(1);
  }
  return ntohs(address.sin_port);
}

struct World {
  std::string home;
  Ref<ui::Window> window;
  Ref<BenchHotList> list;
  net::Response reply;
};

// Kept to the end of the process: torn down among the statics, the screen
// would reach observers already gone.
World& world() {
  static World& w = *new World([] {
    World made;
    char pattern[] = "/tmp/reviews-bench-XXXXXX";
    const char* home = mkdtemp(pattern);
    if (home == nullptr) std::abort();
    made.home = home;
    Sandbox::setHome(made.home);
    Sandbox::createFolders();
    Bundle::setMainBundlePath(QV_SOURCE_DIR "/resources");
    MainLoop::main().useRealClock();
    Screen::setMainScreen(Size{320, 568}, 2);
    gfx::TextLayout::setUsesFixedMetrics(false);
    registerReviewsClasses();
    QVBookReviewsCell::registerCellClass<CountingHotCell, QVBookReviewsHotCell>("QVBenchHotCell");
    ClassBuilder<ArrivingService, QVService>("QVBenchArrivingService").commit();
    made.reply.status = 200;
    made.reply.body = Data::fromString(replyBody(kReviews));

    made.window = ui::Window::windowWithFrame(makeRect(0, 0, 320, 568));
    made.window->makeKeyAndVisible();
    made.list = make<BenchHotList>();
    made.list->base = "http://127.0.0.1:" + std::to_string(silentPort()) + "/reader/service";
    made.window->setRootViewController(ui::NavigationController::withRoot(made.list));
    ui::runUpdatePass();
    return made;
  }());
  return w;
}

// The reply of the running refresh, handed over and digested; false when
// the list did not take it.
bool arrive(World& w) {
  auto service = std::dynamic_pointer_cast<ArrivingService>(w.list->iService());
  if (!service) return false;
  service->arrive(w.reply);
  return MainLoop::main().runUntil([&] { return service->isComplete(); }, 30);
}

void ReplyToFirstFrame(benchmark::State& state) {
  World& w = world();
  const int reviews = int(state.range(0));
  w.reply.body = Data::fromString(replyBody(reviews));
  auto target = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{320, 568}, true, 2);
  int64_t measured = 0;
  double digest = 0, layout = 0, draw = 0, measuring = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.list->tableView()->setContentOffset(Point{0, 0});
    w.list->refresh();
    ui::runUpdatePass();
    CountingHotCell::measured = 0;
    CountingHotCell::measuring = 0;
    state.ResumeTiming();
    const auto start = Clock::now();
    if (!arrive(w)) {
      state.SkipWithError("the reply was not taken");
      break;
    }
    const auto digested = Clock::now();
    ui::runUpdatePass();
    const auto laidOut = Clock::now();
    ui::render(*w.window, *target);
    benchmark::DoNotOptimize(target->cairo());
    const auto drawn = Clock::now();
    digest += std::chrono::duration<double, std::milli>(digested - start).count();
    layout += std::chrono::duration<double, std::milli>(laidOut - digested).count();
    draw += std::chrono::duration<double, std::milli>(drawn - laidOut).count();
    measured = CountingHotCell::measured;
    measuring += CountingHotCell::measuring;
  }
  const double runs = double(std::max<int64_t>(1, state.iterations()));
  // Where the time goes: the reply digested into rows (decoding, records,
  // the table reloaded with every row's height), the update pass, drawing.
  state.counters["digest_ms"] = digest / runs;
  state.counters["layout_ms"] = layout / runs;
  state.counters["draw_ms"] = draw / runs;
  state.counters["row_layouts_ms"] = measuring / runs;
  state.counters["rows"] = double(w.list->tableView()->numberOfRowsInSection(0));
  state.counters["layouts"] = double(measured);
  w.reply.body = Data::fromString(replyBody(kReviews));
}
BENCHMARK(ReplyToFirstFrame)->Arg(10)->Arg(kReviews)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10);

void ScrollFrame(benchmark::State& state) {
  World& w = world();
  auto target = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{320, 568}, true, 2);
  const auto& table = w.list->tableView();
  if (table->numberOfRowsInSection(0) != kReviews) {
    w.list->refresh();
    if (!arrive(w)) {
      state.SkipWithError("the reply was not taken");
      return;
    }
  }
  ui::runUpdatePass();
  ui::render(*w.window, *target);
  w.window->takeDamage();
  const double end = table->contentSize().height - table->bounds().height();
  CountingHotCell::measured = 0;
  double y = 0;
  for (auto _ : state) {
    y = y + 7 > end ? 0 : y + 7;
    table->setContentOffset(Point{0, y});
    ui::runUpdatePass();
    for (const Rect& r : w.window->takeDamage()) {
      target->saveGState();
      target->clipToRect(r);
      ui::render(*w.window, *target);
      target->restoreGState();
    }
  }
  state.counters["content_points"] = end;
  state.counters["layouts_while_scrolling"] = double(CountingHotCell::measured);
}
BENCHMARK(ScrollFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("ReplyToFirstFrame budget: 50 ms from the reply's arrival to the first drawn frame\n");
  std::printf("ScrollFrame budget: 4 ms of layout and drawing a frame\n");
  FileManager::removeItem(world().home);
  return 0;
}
