// The shelf with 1,000 books: what a refresh costs and what a frame of
// scrolling its grid costs, on a 320 x 568 point screen at scale 2.
//
//   RefreshByTime    every book read from the database as its own item and
//                    the grid reloaded and laid out (each group and the
//                    ungrouped books read as well, as a refresh does);
//   RefreshByGroup   the same shelf by group (ten groups of 60 books and
//                    400 ungrouped ones);
//   ScrollFrame      the grid moved by 7 points a frame: the cells that come
//                    into view, the update pass and the render of the damage
//                    (budget one frame at 60 Hz, 16.7 ms);
//   ScrollLayout     the same frame without drawing: the grid's layout and
//                    its cells' (budget 16.7 ms);
//   OpenGroup        a group of 200 books opened over the shelf by a tap on
//                    its tile, up to its first frame drawn (budget 100 ms);
//                    its books are stored for it alone and taken away after;
//   NearbyScroll     the people-nearby list of 200 readers (ten pages of a
//                    scripted server, six books each) moved by 7 points a
//                    frame, drawn (budget 16.7 ms).
// The books are imported TXT books and preset ones, half each: covers from
// the bundle and drawn titles, no network (a PDF's cover is drawn once and
// cached by the PDF layer, which is not what is measured here).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/services/qv_location.h"
#include "app/services/qv_stand_in.h"
#include "bookshelf/bookshelf_classes.h"
#include "bookshelf/nearby/bookshelf_nearby_classes.h"
#include "bookshelf/nearby/qv_share_book_controller.h"
#include "bookshelf/qv_bs_view_controller.h"
#include "foundation/qv_global.h"
#include "foundation/qv_version_manager.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "model/qv_ebook_group.h"
#include "platform/gfx/context.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/net/testing/test_server.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/reachability.h"
#include "platform/ui/window.h"
#include "service/qv_http_client.h"
#include "tools/bench/shelf_bench_home.h"

namespace {

using namespace pf;

constexpr int kBooks = 1000;
constexpr int kGroups = 10;
constexpr int kBooksPerGroup = 60;

struct Shelf {
  Ref<ui::Window> window;
  Ref<QVBSViewController> screen;
};

// The scratch home and the shelf's classes, once.
void home() {
  static const bool made = [] {
    bench::setUpShelfBenchHome("shelf_bench");
    registerBookshelfClasses();
    registerBookshelfNearbyClasses();
    return true;
  }();
  (void)made;
}

bool fillDatabase() {
  auto db = QVDatabaseManager::defaultManager();
  db->createAllBookShelfTables();
  db->createAllBookShelfTriggers();
  db->beginTransaction();
  std::vector<int> groups;
  for (int g = 0; g < kGroups; ++g) {
    auto group = make<QVEBookGroup>();
    group->setName("分组" + std::to_string(g + 1));
    group->setCTime(1000 + g);
    group->setLastOperaTime(1000 + g);
    int64_t id = 0;
    db->insertModelWithWithObject(group, &id);
    groups.push_back(int(id));
  }
  for (int i = 0; i < kBooks; ++i) {
    auto book = QVEBook::buildEbook();
    const int kind = i % 2;
    book->setBookId("bench-" + std::to_string(i));
    book->setName("第" + std::to_string(i + 1) + "本 学而时习之");
    book->setType(1);
    book->setImportType(kind == 0 ? QVEBook::kImportTypePreset : QVEBook::kImportTypeTxt);
    book->setImported(kind == 0 ? 0 : 1);
    book->setCover(kind == 0 ? "IPHONE_BOOKSHELF_DEFAULT" : "");
    book->setImportPath(book->bookId().utf8() + ".txt");
    book->setDownloadState(4);
    book->setDownloadProgress(1);
    book->setReadProgress(float(i % 10) / 10);
    book->setOperationTime(i);
    book->setGroupId(i < kGroups * kBooksPerGroup ? groups[size_t(i / kBooksPerGroup)] : -1);
    if (!db->insertModelWithWithObject(book)) return false;
  }
  db->commitTransaction();
  return true;
}

Shelf& shelf() {
  static Shelf s = [] {
    Shelf made;
    home();
    if (!fillDatabase()) {
      std::fprintf(stderr, "shelf_bench: the shelf could not be stored\n");
      std::exit(1);
    }
    QVGlobal::setBookshelfSortedMode(0);
    made.window = ui::Window::windowWithFrame(makeRect(0, 0, 320, 568));
    made.window->makeKeyAndVisible();
    made.screen = make<QVBSViewController>(&QVBSViewController::init);
    made.window->setRootViewController(ui::NavigationController::withRoot(made.screen));
    ui::runUpdatePass();
    return made;
  }();
  return s;
}

void refresh(benchmark::State& state, int64_t mode) {
  auto& s = shelf();
  QVGlobal::setBookshelfSortedMode(mode);
  for (auto _ : state) {
    s.screen->refreshBookShelf();
    s.screen->collectionView()->layoutIfNeeded();
  }
  state.counters["items"] = double(s.screen->booksArray().size());
  QVGlobal::setBookshelfSortedMode(0);
  s.screen->refreshBookShelf();
}

void RefreshByTime(benchmark::State& state) { refresh(state, 0); }
BENCHMARK(RefreshByTime)->Unit(benchmark::kMillisecond);

void RefreshByGroup(benchmark::State& state) { refresh(state, 1); }
BENCHMARK(RefreshByGroup)->Unit(benchmark::kMillisecond);

void scroll(benchmark::State& state, bool draw) {
  auto& s = shelf();
  bench::scrollFrames(state, *s.window, *s.screen->collectionView(), draw);
}

void ScrollFrame(benchmark::State& state) { scroll(state, true); }
BENCHMARK(ScrollFrame)->Unit(benchmark::kMillisecond);

void ScrollLayout(benchmark::State& state) { scroll(state, false); }
BENCHMARK(ScrollLayout)->Unit(benchmark::kMillisecond);

constexpr int kOpenedGroupBooks = 200;

void OpenGroup(benchmark::State& state) {
  auto& s = shelf();
  auto db = QVDatabaseManager::defaultManager();
  auto group = make<QVEBookGroup>();
  group->setName("大组");
  group->setCTime(5000);
  group->setLastOperaTime(5000);
  int64_t groupId = 0;
  db->insertModelWithWithObject(group, &groupId);
  db->beginTransaction();
  for (int i = 0; i < kOpenedGroupBooks; ++i) {
    auto book = QVEBook::buildEbook();
    book->setBookId("bench-group-" + std::to_string(i));
    book->setName("组中第" + std::to_string(i + 1) + "本");
    book->setType(1);
    book->setImportType(i % 2 == 0 ? QVEBook::kImportTypePreset : QVEBook::kImportTypeTxt);
    book->setImported(i % 2);
    book->setCover(i % 2 == 0 ? "IPHONE_BOOKSHELF_DEFAULT" : "");
    book->setImportPath(book->bookId().utf8() + ".txt");
    book->setDownloadState(4);
    book->setDownloadProgress(1);
    book->setOperationTime(2000 + i);
    book->setGroupId(int32_t(groupId));
    db->insertModelWithWithObject(book);
  }
  db->commitTransaction();
  QVGlobal::setBookshelfSortedMode(1);
  s.screen->refreshBookShelf();
  int64_t row = -1;
  for (size_t i = 0; i < s.screen->booksArray().size(); ++i) {
    if (s.screen->booksArray()[i]->groupId() == int(groupId)) row = int64_t(i);
  }
  auto target = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{320, 568}, true, 2);
  for (auto _ : state) {
    s.screen->tapItemAtIndexPath(ui::IndexPath::forItem_inSection(row, 0));
    ui::runUpdatePass();
    ui::render(*s.window, *target);
    state.PauseTiming();
    if (auto opened = s.screen->expandGroupController()) {
      s.screen->dismissGroupCollectionView_selectedDictionary(*opened, opened->selectedDic());
    }
    ui::runUpdatePass();
    state.ResumeTiming();
  }
  state.counters["books"] = kOpenedGroupBooks;
  for (const auto& book : db->getEBooksWithGroupId(Value(std::to_string(groupId))).value_or(QVBSBook::Books{})) {
    db->deleteModelWithObject(book);
  }
  QVGlobal::setBookshelfSortedMode(0);
  s.screen->refreshBookShelf();
}
BENCHMARK(OpenGroup)->Unit(benchmark::kMillisecond);

constexpr int kNearbyReaders = 200;
constexpr int kNearbyPage = QVShareBookController::kPageSize;

// Page `page` (from 0) of the search's reply: readers with six books each,
// no pictures (the placeholders are drawn; nothing is fetched).
std::string nearbyPage(int page) {
  std::string list;
  for (int r = page * kNearbyPage; r < (page + 1) * kNearbyPage; ++r) {
    std::string books;
    for (int b = 0; b < 6; ++b) {
      if (!books.empty()) books += ",";
      books += "{\"title\":\"第" + std::to_string(b + 1) + "本 学而时习之\",\"coverPic\":\"\",\"productId\":" +
               std::to_string(10001 + b) + "}";
    }
    if (!list.empty()) list += ",";
    list += "{\"userId\":\"reader-" + std::to_string(r) + "\",\"thumb\":\"\",\"distance\":" +
            std::to_string(0.1 * r) + ",\"books\":[" + books + "]}";
  }
  return "{\"status\":{\"code\":0,\"message\":\"\"},\"data\":{\"nearbyList\":[" + list + "]}}";
}

void NearbyScroll(benchmark::State& state) {
  home();
  QVDatabaseManager::defaultManager()->createAllBookShelfTables();
  net::testing::TestServer server;
  if (!server.start()) {
    state.SkipWithError("no port for the scripted server");
    return;
  }
  const auto answerWith = [&](int page) {
    auto reply = net::testing::Reply::text(nearbyPage(page));
    reply.contentType = "application/json; charset=utf-8";
    server.replyToAction("nearbySearch", std::move(reply));
  };
  // Online, logged in, the position known: the list asks as soon as it shows.
  QVVersionManager::defaultVersionManager()->setIVerDic(
      Value(Dictionary{{IS_ONLINE_FLAG, "0"}, {HTTP_TEST_URL, String(server.url("/service"))}}));
  QVHTTPClient::cleanUp();
  Reachability::setStatusForTesting(Reachability::Status::ReachableViaWiFi, Reachability::Status::ReachableViaWiFi);
  QVStandIn::setServiceAnswers(QVStandInLocationManager::kService, Dictionary{{"latitude", 39.9}, {"longitude", 116.4}});
  QVGlobal::setToken(std::string("bench-token"));
  QVGlobal::setIsLogin(true);

  auto window = ui::Window::windowWithFrame(makeRect(0, 0, 320, 568));
  window->makeKeyAndVisible();
  auto screen = make<QVShareBookController>(&QVShareBookController::init);
  window->setRootViewController(ui::NavigationController::withRoot(screen));
  answerWith(0);
  ui::runUpdatePass();
  const auto rows = [&] { return int64_t(screen->dataStores().size()); };
  for (int page = 0; page * kNearbyPage < kNearbyReaders; ++page) {
    if (page > 0) {
      answerWith(page);
      screen->tableViewControllerLoadMore(*screen);
    }
    if (!MainLoop::main().runUntil([&] { return rows() >= (page + 1) * kNearbyPage; }, 30)) {
      state.SkipWithError("the readers did not come");
      return;
    }
  }
  bench::scrollFrames(state, *window, *screen->tableView(), true);
  state.counters["readers"] = double(rows());
  window->setRootViewController(nullptr);
  ui::runUpdatePass();
}
BENCHMARK(NearbyScroll)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
