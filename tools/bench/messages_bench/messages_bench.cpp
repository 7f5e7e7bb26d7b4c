// The messages screen's public list with 10, 1,000 and 10,000 messages over
// four days, on a 320 x 568 point screen at scale 2, text set with Pango; the
// replies come from a scripted server on 127.0.0.1.
//
//   ReplyToFirstFrame  a pull to refresh answered: the request and its reply
//                      (a few milliseconds of the loopback), the messages'
//                      read state looked up and stored, the list grouped by
//                      day, the table reloaded with every row's height, and
//                      the first frame drawn (goal at 1,000: 100 ms).
//   ScrollFrame        the list moved 7 points a frame from top to bottom:
//                      the rows that come into view and the drawing of what
//                      changed (goal: 16 ms at the 95th percentile).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/frame/qv_controller_manager.h"
#include "foundation/qv_global.h"
#include "foundation/qv_version_manager.h"
#include "model/qv_database_manager.h"
#include "personal/personal_classes.h"
#include "personal/qv_notification_view_controller.h"
#include "platform/gfx/context.h"
#include "platform/net/testing/test_server.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/reachability.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "service/qv_http_client.h"
#include "tools/bench/messages_reply.h"
#include "tools/bench/shelf_bench_home.h"

namespace {

using namespace pf;

struct Screen {
  net::testing::TestServer server;
  Ref<ui::Window> window;
  Ref<QVNotificationViewController> screen;
};

Screen& screen() {
  static Screen* s = [] {
    auto* made = new Screen;
    bench::setUpShelfBenchHome("messages_bench");
    registerPersonalClasses();
    QVDatabaseManager::defaultManager()->createNotificationTable();
    if (!made->server.start()) {
      std::fprintf(stderr, "messages_bench: no port for the scripted server\n");
      std::exit(1);
    }
    QVVersionManager::defaultVersionManager()->setIVerDic(
        Value(Dictionary{{IS_ONLINE_FLAG, "0"}, {HTTP_TEST_URL, String(made->server.url("/service"))}}));
    QVHTTPClient::cleanUp();
    Reachability::setStatusForTesting(Reachability::Status::ReachableViaWiFi, Reachability::Status::ReachableViaWiFi);
    made->screen = cast<QVNotificationViewController>(QVControllerManager::shareManager()->controllerWithClassName_parameter(
        "QVNotificationViewController", Value(Dictionary{{"iCurSegIndex", 0}, {"referType", "personal"}})));
    if (!made->screen) {
      std::fprintf(stderr, "messages_bench: no messages screen\n");
      std::exit(1);
    }
    made->window = bench::windowShowing(made->screen);
    return made;
  }();
  return *s;
}

// Pull to refresh with `messages` in the reply, up to the list reloaded.
bool refresh(Screen& s, int messages) {
  auto answer = net::testing::Reply::text(bench::messagesReply(messages));
  answer.contentType = "application/json; charset=utf-8";
  s.server.replyToAction("getPublicMessageInfoList", std::move(answer));
  s.screen->refreshControlDidLoadding(*s.screen->iRefreshControl());
  return MainLoop::main().runUntil([&] { return s.screen->iPublicData().size() == size_t(messages); }, 60);
}

void ReplyToFirstFrame(benchmark::State& state) {
  auto& s = screen();
  const int n = int(state.range(0));
  auto target = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{320, 568}, true, 2);
  for (auto _ : state) {
    state.PauseTiming();
    // A list of another length first, so each reply changes the list.
    refresh(s, n + 1);
    state.ResumeTiming();
    if (!refresh(s, n)) {
      state.SkipWithError("the reply did not come");
      return;
    }
    ui::runUpdatePass();
    ui::render(*s.window, *target);
  }
  state.counters["messages"] = n;
  state.counters["sections"] = double(s.screen->iTableView()->numberOfSections());
}

void ScrollFrame(benchmark::State& state) {
  auto& s = screen();
  const int n = int(state.range(0));
  if (!refresh(s, n)) {
    state.SkipWithError("the reply did not come");
    return;
  }
  bench::scrollFrames(state, *s.window, *s.screen->iTableView(), true);
  state.counters["messages"] = n;
}

}  // namespace

BENCHMARK(ReplyToFirstFrame)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ScrollFrame)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
