// How long the window stops answering while the shelf works, through the
// shell's real window loop (pf::shell::SdlWindow, on whatever display
// DISPLAY names: Xvfb will do) as the user's input arrives.
//
//   stall_bench [BOOKS...]   (default 1000 10000)
//
// A shelf of BOOKS store books of ten categories, ungrouped but for one in
// the group "目标", in a 320 x 568 point window at scale 2. Every action is
// SDL mouse events pushed into the window's queue and taken from there by
// the window's own turns (runOnce, as run() turns it): a tap is a press and,
// 50 ms later, a lift; a long press holds 0.6 s. While an action runs, a
// probe thread asks the main loop every 4 ms to answer; "stall_ms" is the
// longest an answer waited (the goal: 50 ms at 1,000 books, 100 ms at
// 10,000), "cpu_ms" the main thread's own CPU time from the first event to
// the screen settled, "frame_ms" the longest frame the window drew meanwhile
// (from its drawing to its present), "mean_ms" their mean and "frames" how
// many it drew.
//
// Rows: the switch to 分组排序 from 按时间排序 and back (the more menu),
// quick grouping (快速分组), move all (a long press, 全选, 移动到, the group
// "目标" in the picker) and delete all (a long press, 全选, 删除, its
// confirmation); the messages screen's public list of BOOKS messages
// (a pull to refresh, answered by a scripted server on 127.0.0.1, up to the
// list shown); the store front (its page host answering every section with
// six books, one of whose author line names 5,000 people, "books" being
// that count, up to every section filled and a finger drawn up the page;
// goal 100 ms); then a still shelf for 10 s, "idle_cpu_pct" being the main
// thread's CPU time over that time (goal: under 1%).
#include <SDL2/SDL.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bookshelf/bookshelf_classes.h"
#include "bookshelf/qv_bs_group_collection_controller.h"
#include "bookshelf/qv_bs_more_view.h"
#include "bookshelf/qv_bs_view_controller.h"
#include "foundation/qv_bs_user_defaults.h"
#include "foundation/qv_global.h"
#include "model/qv_database_manager.h"
#include "model/qv_db_transaction.h"
#include "model/qv_ebook_group.h"
#include "app/frame/qv_controller_manager.h"
#include "foundation/qv_version_manager.h"
#include "personal/personal_classes.h"
#include "personal/qv_notification_view_controller.h"
#include "platform/net/testing/test_server.h"
#include "platform/system/reachability.h"
#include "service/qv_http_client.h"
#include "platform/runtime/main_loop.h"
#include "platform/runtime/main_loop_wake.h"
#include "platform/shell/options.h"
#include "platform/shell/sdl_window.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "store/web/qv_recommend_view_controller.h"
#include "store/web/store_web_classes.h"
#include "tools/bench/messages_reply.h"
#include "tools/bench/shelf_bench_home.h"
#include "tools/bench/window_frames.h"

namespace {

using namespace pf;
using bench::seconds;

constexpr int kCategories = 10;
constexpr double kProbeInterval = 0.004;

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Asks the main loop to answer every 4 ms from a thread of its own; the
// longest wait between a question and its answer.
class Probe {
 public:
  void start() {
    longest_ = 0;
    running_ = true;
    thread_ = std::thread([this] {
      while (running_) {
        const double asked = seconds();
        MainLoop::main().post([this, asked] { note(asked, seconds() - asked); });
        std::this_thread::sleep_for(std::chrono::duration<double>(kProbeInterval));
      }
    });
  }
  // The longest wait, once every question asked was answered.
  double stop(const std::function<void()>& turn) {
    running_ = false;
    thread_.join();
    // The last questions are answered by the window's next turns.
    const double until = seconds() + 0.2;
    while (seconds() < until) turn();
    std::lock_guard<std::mutex> lock(mutex_);
    return longest_;
  }
  // When the longest wait began, on the monotonic clock (perf's with
  // -k CLOCK_MONOTONIC), so a profile can be cut to it.
  double longestAsked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return longestAsked_;
  }

 private:
  void note(double asked, double waited) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waited <= longest_) return;
    longest_ = waited;
    longestAsked_ = asked;
  }
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::mutex mutex_;
  double longest_ = 0;
  double longestAsked_ = 0;
};

struct Bench {
  std::unique_ptr<shell::SdlWindow> sdl;
  Ref<ui::Window> window;
  Ref<QVBSViewController> shelf;

  // One turn of the window as run() turns it, waiting no longer than
  // `maxWait` when nothing comes.
  void turn(double maxWait = 0.05) { sdl->runOnce(maxWait); }
  void runFor(double duration) {
    const double until = seconds() + duration;
    for (double left = duration; left > 0; left = until - seconds()) turn(std::min(left, 1.0));
  }
  // Turns until `done` (false after `timeout` seconds).
  bool runUntil(const std::function<bool()>& done, double timeout = 120) {
    const double until = seconds() + timeout;
    while (seconds() < until) {
      turn();
      if (done()) return true;
    }
    return false;
  }
  void mouse(Uint32 type, Point p) {
    const double sx = sdl->windowWidth() / bench::kScreenPoints.width;
    const double sy = sdl->windowHeight() / bench::kScreenPoints.height;
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = int(p.x * sx);
    e.button.y = int(p.y * sy);
    sdl->pushEvent(e);
  }
  void press(Point p, double hold) {
    mouse(SDL_MOUSEBUTTONDOWN, p);
    runFor(hold);
    mouse(SDL_MOUSEBUTTONUP, p);
    runFor(0.05);
  }
  void tap(Point p) { press(p, 0.05); }
  // A finger drawn from `from` to `to` over `duration`, a move a frame.
  void drag(Point from, Point to, double duration) {
    mouse(SDL_MOUSEBUTTONDOWN, from);
    runFor(0.05);
    const int steps = std::max(1, int(duration * 60));
    for (int i = 1; i <= steps; ++i) {
      const double f = double(i) / steps;
      const double sx = sdl->windowWidth() / bench::kScreenPoints.width;
      const double sy = sdl->windowHeight() / bench::kScreenPoints.height;
      SDL_Event e{};
      e.type = SDL_MOUSEMOTION;
      e.motion.state = SDL_BUTTON_LMASK;
      e.motion.x = int((from.x + (to.x - from.x) * f) * sx);
      e.motion.y = int((from.y + (to.y - from.y) * f) * sy);
      sdl->pushEvent(e);
      runFor(duration / steps);
    }
    mouse(SDL_MOUSEBUTTONUP, to);
    runFor(0.05);
  }
  bool tapView(const Ref<ui::View>& view) {
    if (!view || !view->window()) return false;
    const Rect r = view->convertRect_toView(view->bounds(), nullptr);
    tap({r.minX() + r.width() / 2, r.minY() + r.height() / 2});
    return true;
  }
  // Nothing due and no queue at work.
  static bool quiet() { return MainLoop::main().busyQueues().empty() && mainLoopSecondsUntilNextCall() != 0; }
};

void sql(const char* text) { QVDatabaseManager::getUsingDBHelper()->execute(text); }

// `n` store books as a store download files them, ungrouped but for the
// first, which is in "目标".
void fillShelf(int n) {
  sql("DELETE FROM BOOKS");
  sql("DELETE FROM BOOKGROUP");
  sql("DELETE FROM ShelfCategoryTable");
  auto db = QVDatabaseManager::defaultManager();
  const std::vector<int> categories = bench::addShelfCategories(kCategories);
  const int target = bench::addShelfGroup("目标", 1);
  QVPerformInTransaction([&] {
    for (int i = 0; i < n; ++i) {
      auto book = QVEBook::buildEbook();
      book->setBookId("stall-" + std::to_string(i));
      book->setName("第" + std::to_string(i + 1) + "本 学而时习之");
      book->setType(1);
      book->setDownloadState(QVEBook::kDownloadDone);
      book->setDownloadProgress(1);
      book->setOperationTime(i);
      book->setCategoryId(categories[size_t(i) % categories.size()]);
      book->setGroupId(i == 0 ? target : -1);
      db->insertModelWithWithObject(book);
    }
    return true;
  });
}

struct Row {
  std::string name;
  int books;
  double stallMs;
  double cpuMs;
  bool done;
  double frameMs = 0;
  double meanFrameMs = 0;
  size_t frames = 0;
};

// Runs `act` (its input pushed into the window) with the probe on, until
// `done` and a quiet loop.
Row measure(Bench& b, const std::string& name, int books, const std::function<void()>& act,
            const std::function<bool()>& done) {
  Probe probe;
  b.runFor(0.3);
  const double began = seconds();
  const double cpu0 = threadCpuSeconds();
  const size_t frames0 = b.sdl->frameTimes().size();
  probe.start();
  act();
  const bool finished = b.runUntil([&] { return done() && Bench::quiet(); });
  b.runFor(0.3);
  const double cpu = threadCpuSeconds() - cpu0;
  const double stall = probe.stop([&] { b.turn(); });
  const auto& frameTimes = b.sdl->frameTimes();
  double longestFrame = 0, allFrames = 0;
  for (size_t i = frames0; i < frameTimes.size(); ++i) {
    longestFrame = std::max(longestFrame, frameTimes[i]);
    allFrames += frameTimes[i];
  }
  const size_t frames = frameTimes.size() - frames0;
  if (std::getenv("STALL_BENCH_DEBUG")) {
    std::printf("%s %d: from %.6f to %.6f, longest wait from %.6f to %.6f (monotonic)\n", name.c_str(), books, began,
                seconds(), probe.longestAsked(), probe.longestAsked() + stall);
  }
  return {name, books, stall * 1000, cpu * 1000, finished, longestFrame * 1000, frames ? allFrames / frames * 1000 : 0,
          frames};
}

void showShelf(Bench& b, int64_t mode) {
  QVGlobal::setBookshelfSortedMode(mode);
  b.shelf = make<QVBSViewController>(&QVBSViewController::init);
  b.window->setRootViewController(ui::NavigationController::withRoot(b.shelf));
  b.runUntil([] { return Bench::quiet(); });
  b.runFor(0.5);
}

bool allGroups(const QVBSViewController& shelf) {
  const auto& items = shelf.booksArray();
  return !items.empty() && std::all_of(items.begin(), items.end(), [](const auto& item) { return item->isGrouped(); });
}

void menuChoice(Bench& b, int type) {
  b.tapView(b.shelf->moreButton());
  b.runFor(0.4);
  if (b.shelf->moreView()) b.tapView(b.shelf->moreView()->buttonOfType(type));
}

// A long press on the first book, then 全选.
void chooseAll(Bench& b) {
  b.shelf->collectionView()->setContentOffset({0, 0});
  b.runFor(0.2);
  auto first = b.shelf->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem_inSection(0, 0));
  if (!first) return;
  const Rect r = first->convertRect_toView(first->bounds(), nullptr);
  b.press({r.minX() + r.width() / 2, r.minY() + 40}, 0.6);
  b.runFor(0.4);
  b.tapView(b.shelf->allButton());
}

Ref<QVBSGroupCollectionController> presentedPicker(const Ref<QVBSViewController>& shelf) {
  Ref<ui::ViewController> c = shelf->presentedViewController();
  if (!c && shelf->navigationController()) c = shelf->navigationController()->presentedViewController();
  for (; c; c = c->presentedViewController()) {
    if (auto nav = cast<ui::NavigationController>(c); nav && !nav->viewControllers().empty()) {
      if (auto picker = cast<QVBSGroupCollectionController>(nav->viewControllers().front())) return picker;
    }
  }
  return nullptr;
}

bool tapPromptButton(Bench& b, const char* title) {
  for (const auto& prompt : ui::ModalPrompt::queue()) {
    if (!prompt->isVisible()) continue;
    for (const auto& button : prompt->buttons()) {
      if (button->currentTitle() == String(title)) return b.tapView(button);
    }
  }
  return false;
}

int64_t bookRows() { return QVDatabaseManager::defaultManager()->getRowCountWithTableName("BOOKS"); }

std::vector<Row> shelfRows(Bench& b, int n) {
  std::vector<Row> rows;
  fillShelf(n);
  showShelf(b, 0);
  rows.push_back(measure(
      b, "SortByGroup", n, [&] { menuChoice(b, QVBSMoreView::kSortByGroup); }, [&] { return allGroups(*b.shelf); }));
  rows.push_back(measure(
      b, "SortByTime", n, [&] { menuChoice(b, QVBSMoreView::kSortByTime); },
      [&] { return b.shelf->booksArray().size() == size_t(n); }));
  rows.push_back(measure(
      b, "QuickGrouping", n, [&] { menuChoice(b, QVBSMoreView::kQuickGroup); },
      [&] { return allGroups(*b.shelf) && b.shelf->booksArray().size() > 2; }));

  fillShelf(n);
  showShelf(b, 0);
  rows.push_back(measure(
      b, "MoveAll", n,
      [&] {
        chooseAll(b);
        b.tapView(b.shelf->operationView() ? b.shelf->operationView()->viewWithTag(QVBSViewController::kMoveButtonTag)
                                           : nullptr);
        b.runUntil([&] { return presentedPicker(b.shelf) != nullptr; }, 5);
        b.runFor(0.6);
        auto picker = presentedPicker(b.shelf);
        if (!picker) return;
        for (size_t i = 0; i < picker->booksArray().size(); ++i) {
          if (picker->booksArray()[i]->groupName().value_or(String()).utf8() != "目标") continue;
          b.tapView(picker->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem_inSection(int64_t(i), 0)));
        }
      },
      [&] { return !b.shelf->editing() && presentedPicker(b.shelf) == nullptr; }));

  fillShelf(n);
  showShelf(b, 0);
  rows.push_back(measure(
      b, "DeleteAll", n,
      [&] {
        chooseAll(b);
        b.tapView(b.shelf->operationView() ? b.shelf->operationView()->viewWithTag(QVBSViewController::kDeleteButtonTag)
                                           : nullptr);
        b.runFor(0.5);
        tapPromptButton(b, "删除");
      },
      // The shelf first: a count of the rows on the main thread would wait
      // at the database's lock for the delete's whole transaction.
      [&] { return b.shelf->booksArray().empty() && bookRows() == 0; }));
  return rows;
}


std::vector<Row> messageRows(Bench& b, const std::vector<int>& sizes) {
  std::vector<Row> rows;
  net::testing::TestServer server;
  if (!server.start()) {
    std::fprintf(stderr, "stall_bench: no port for the scripted server\n");
    return rows;
  }
  registerPersonalClasses();
  QVDatabaseManager::defaultManager()->createNotificationTable();
  QVVersionManager::defaultVersionManager()->setIVerDic(
      Value(Dictionary{{IS_ONLINE_FLAG, "0"}, {HTTP_TEST_URL, String(server.url("/service"))}}));
  QVHTTPClient::cleanUp();
  Reachability::setStatusForTesting(Reachability::Status::ReachableViaWiFi, Reachability::Status::ReachableViaWiFi);
  auto screen = cast<QVNotificationViewController>(QVControllerManager::shareManager()->controllerWithClassName_parameter(
      "QVNotificationViewController", Value(Dictionary{{"iCurSegIndex", 0}, {"referType", "personal"}})));
  if (!screen) return rows;
  b.window->setRootViewController(ui::NavigationController::withRoot(screen));
  auto answer = [&](int n) {
    auto reply = net::testing::Reply::text(bench::messagesReply(n));
    reply.contentType = "application/json; charset=utf-8";
    server.replyToAction("getPublicMessageInfoList", std::move(reply));
  };
  answer(1);
  b.runUntil([&] { return screen->iPublicData().size() == 1 && Bench::quiet(); }, 30);
  for (int n : sizes) {
    answer(n);
    rows.push_back(measure(
        b, "Messages", n, [&] { b.drag({160, 150}, {160, 420}, 0.5); },
        [&] { return screen->iPublicData().size() == size_t(n); }));
  }
  b.window->setRootViewController(nullptr);
  return rows;
}

// The store front (the recommend page) as the store tab shows it, every
// section answered by the scripted page host with six books, one of whose
// author line names `authors` people; then a finger drawn up the page. Done
// once every section has its books.
std::vector<Row> storeRows(Bench& b, int authors) {
  std::vector<Row> rows;
  net::testing::TestServer server;
  if (!server.start()) {
    std::fprintf(stderr, "stall_bench: no port for the scripted page host\n");
    return rows;
  }
  registerStoreWebClasses();
  QVVersionManager::defaultVersionManager()->setIVerDic(Value(Dictionary{
      {IS_ONLINE_FLAG, "0"}, {HTTP_TEST_URL, String(server.url("/service"))},
      {HTTP_TEST_HTML5, String(server.url("/reader/h5"))}}));
  QVHTTPClient::cleanUp();
  Reachability::setStatusForTesting(Reachability::Status::ReachableViaWiFi, Reachability::Status::ReachableViaWiFi);
  std::string crowd;
  for (int i = 0; i < authors; ++i) crowd += (i ? "," : "") + std::string("作者") + std::to_string(i);
  std::string books;
  for (int i = 0; i < 6; ++i) {
    books += std::string(i ? "," : "") + R"({"productId":")" + std::to_string(1000 + i) + R"(","bookName":"第)" +
             std::to_string(i + 1) + R"(本","author":")" + (i == 1 ? crowd : std::string("作者")) + R"("})";
  }
  net::testing::Reply reply = net::testing::Reply::text(
      R"({"title":"推荐","books":[)" + books + R"(],"banners":[],"entries":[]})");
  reply.contentType = "application/json; charset=utf-8";
  server.setDefaultReply(reply);

  Ref<QVRecommendViewController> screen;
  double lastLook = 0;
  bool filled = false;
  // The page is asked at most every 0.2 s: its script runs on the main
  // thread, and the look must not make the stall it measures.
  auto isFilled = [&] {
    if (filled || !screen || !screen->webLoadFinish() || seconds() - lastLook < 0.2) return filled;
    lastLook = seconds();
    filled = screen->webView()->stringByEvaluatingJavaScriptFromString(
                 "String(document.querySelectorAll('.waiting').length === 0 && "
                 "document.querySelectorAll('.book').length >= 6)") == "true";
    return filled;
  };
  rows.push_back(measure(
      b, "StoreFront", authors,
      [&] {
        screen = make<QVRecommendViewController>();
        b.window->setRootViewController(ui::NavigationController::withRoot(screen));
        b.runUntil(isFilled, 60);
        b.drag({160, 450}, {160, 150}, 0.5);
      },
      isFilled));
  b.window->setRootViewController(nullptr);
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000};
  bench::setUpShelfBenchHome("stall_bench");
  registerBookshelfClasses();
  // The newcomer guides would lie over the first shelf and take its first
  // taps (the first row's menu never opened).
  QVBSUserDefaults::setHasShowBookShelfNewcomerGuide();
  auto db = QVDatabaseManager::defaultManager();
  db->createAllBookShelfTables();
  db->createAllBookShelfTriggers();
  db->createQVClickTable();

  Bench b;
  shell::Options options;
  options.points = bench::kScreenPoints;
  options.scale = 2;
  std::istringstream noInput;
  std::ostringstream noOutput;
  std::string error;
  b.window = ui::Window::windowWithFrame(makeRect(0, 0, options.points.width, options.points.height));
  b.window->makeKeyAndVisible();
  b.sdl = shell::SdlWindow::open(options, "stall_bench", noInput, noOutput, &error);
  if (!b.sdl) {
    std::fprintf(stderr, "stall_bench: %s\n", error.c_str());
    return 1;
  }
  std::printf("%-14s %7s %10s %10s %9s %8s %7s %s\n", "action", "books", "stall_ms", "cpu_ms", "frame_ms", "mean_ms",
              "frames", "");
  // STALL_BENCH_PARTS names the parts to run (any of shelf, messages, store,
  // idle); all by default. STALL_BENCH_IDLE_ONLY runs the still shelf alone.
  const char* parts = std::getenv("STALL_BENCH_PARTS");
  const bool idleOnly = std::getenv("STALL_BENCH_IDLE_ONLY") != nullptr;
  auto wanted = [&](const char* part) {
    if (idleOnly) return std::string(part) == "idle";
    return parts == nullptr || std::string(parts).find(part) != std::string::npos;
  };
  for (int n : wanted("shelf") ? sizes : std::vector<int>{}) {
    for (const Row& row : shelfRows(b, n)) {
      const double goal = n <= 1000 ? 50 : 100;
      std::printf("%-14s %7d %10.1f %10.1f %9.1f %8.2f %7zu %s%s\n", row.name.c_str(), row.books, row.stallMs,
                  row.cpuMs, row.frameMs, row.meanFrameMs, row.frames,
                  row.stallMs <= goal ? "" : "over the goal", row.done ? "" : " (did not finish)");
      std::fflush(stdout);
    }
  }

  for (const Row& row : wanted("messages") ? messageRows(b, sizes) : std::vector<Row>{}) {
    const double goal = row.books <= 1000 ? 50 : 100;
    std::printf("%-14s %7d %10.1f %10.1f %9.1f %8.2f %7zu %s%s\n", row.name.c_str(), row.books, row.stallMs,
                  row.cpuMs, row.frameMs, row.meanFrameMs, row.frames,
                row.stallMs <= goal ? "" : "over the goal", row.done ? "" : " (did not finish)");
    std::fflush(stdout);
  }

  if (wanted("store")) {
    // STALL_BENCH_AUTHORS sets the author line's people (5,000 by default),
    // so a store front of ordinary books can be measured beside it.
    const char* authors = std::getenv("STALL_BENCH_AUTHORS");
    for (const Row& row : storeRows(b, authors ? std::max(1, std::atoi(authors)) : 5000)) {
      std::printf("%-14s %7d %10.1f %10.1f %9.1f %8.2f %7zu %s%s\n", row.name.c_str(), row.books, row.stallMs,
                  row.cpuMs, row.frameMs, row.meanFrameMs, row.frames,
                  row.stallMs <= 100 ? "" : "over the goal", row.done ? "" : " (did not finish)");
      std::fflush(stdout);
    }
  }

  if (!wanted("idle")) return 0;
  // A still shelf: the window's loop as run() turns it, nothing asked.
  fillShelf(sizes.back());
  showShelf(b, 0);
  const double start = seconds();
  const double cpu0 = threadCpuSeconds();
  const uint64_t turns0 = MainLoop::main().turn();
  int windowTurns = 0;
  while (seconds() - start < 10) {
    b.sdl->runOnce(1.0);
    ++windowTurns;
  }
  if (std::getenv("STALL_BENCH_DEBUG")) {
    std::printf("idle: %llu loop calls, %d window turns, %zu pending, next %.3f s, frames %llu\n",
                (unsigned long long)(MainLoop::main().turn() - turns0), windowTurns, MainLoop::main().pendingCount(),
                mainLoopSecondsUntilNextCall(), (unsigned long long)b.sdl->frameCount());
  }
  const double idle = (threadCpuSeconds() - cpu0) / (seconds() - start) * 100;
  std::printf("%-14s %7d idle_cpu_pct %.2f %s\n", "StillShelf", sizes.back(), idle, idle < 1 ? "" : "over the goal");
  return 0;
}
