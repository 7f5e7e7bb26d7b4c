/*
 * Exercises the list controller first with local rows, then against a test server that pages
 * books. ListScreen counts how often the refresh and load-more hooks run, and the tests drive it
 * with real drags, footer taps and direct calls. ServerListScreen adds requests and feeds each
 * reply back through endRefreshing, endLoadingMore and setDataIsTail, the calls that release the
 * two controls again. A screen's kind has to be chosen before it is shown, since it is applied
 * once, when the view loads.
 */
#include "app/screens/qv_table_view_controller.h"

#include <gtest/gtest.h>

#include "foundation/qv_version_manager.h"
#include "platform/core/format.h"
#include "platform/testing/scrolling.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"
#include "service/qv_http_client.h"

namespace {

using pf::makeRect;

// A list screen of local rows that counts its hooks.
class ListScreen : public QVTableViewController {
 public:
  std::string className() const override { return "TestListScreen"; }
  void viewDidLoad() override {
    QVTableViewController::viewDidLoad();
    // Follows the base call because that one creates the table and sets the kind to none; set
    // earlier, the kind would be undone.
    setITableViewKind(kind);
  }
  // The hooks only count and never answer, so a refresh or load stays running until the test ends
  // it. That is how the tests can look at the state in between.
  void tableViewControllerRefresh(QVTableViewController&) override { ++refreshes; }
  void tableViewControllerLoadMore(QVTableViewController&) override { ++loads; }
  int64_t tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t) override { return rows; }
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView&,
                                                                 const pf::ui::IndexPath& path) override {
    auto cell = pf::ui::TableViewCell::cellWithStyle(pf::ui::TableViewCellStyle::Default, "row");
    cell->textLabel()->setText(pf::String(pf::format("第 %d 本书", static_cast<int>(path.row) + 1)));
    return cell;
  }

  unsigned kind = KindBoth;
  int64_t rows = 20;
  int refreshes = 0;
  int loads = 0;
};

class TableViewControllerTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerScreensClasses();
  }

  // `screen` at the root of a navigation controller on screen, with a 40
  // point refresh picture (it arms at a pull of 48).
  void show(const pf::Ref<ListScreen>& screen) {
    // Showing the screen loads its view, and only then do the controls exist, so the picture is
    // set afterwards. A screen of kind none has no refresh control, hence the check. The arming
    // distance follows from the picture height: 40 * 1.2 = 48.
    window()->setRootViewController(pf::ui::NavigationController::withRoot(screen));
    advance(1);
    if (screen->refreshControl()) {
      screen->refreshControl()->setDefaultImage(
          pf::gfx::Image::imageWithColor_size(pf::gfx::Color::colorWithWhite_alpha(0.5, 1), {40, 40}));
    }
  }
  pf::Ref<ListScreen> shown(unsigned kind = QVTableViewController::KindBoth) {
    auto screen = pf::make<ListScreen>();
    // Set before show(), because viewDidLoad reads it.
    screen->kind = kind;
    show(screen);
    return screen;
  }
  // A pull from the top far enough to arm the refresh, released.
  void pullDown(ListScreen& screen) {
    // Starts from the top whatever an earlier fling left behind; a drag from further down would be
    // spent on scrolling.
    screen.tableView()->setContentOffset({0, 0});
    pf::testing::drag(*screen.tableView(), {0, 300});
    // Gives the table time to settle before the caller looks at it.
    advance(1);
  }
  // A fling that brings the table to rest at its bottom.
  void flingToBottom(ListScreen& screen) {
    pf::testing::drag(*screen.tableView(), {0, -300}, {0, -4000});
    advance(3);
  }
};

TEST_F(TableViewControllerTest, TheTableFillsTheScreenAndAnswersToTheController) {
  auto screen = shown(QVTableViewController::KindNone);
  auto table = screen->tableView();
  ASSERT_TRUE(table);
  EXPECT_EQ(table->superview(), screen->view().get());
  EXPECT_EQ(table->frame(), screen->view()->bounds());
  // The controller has several base classes, so a pointer to one of them may differ from a pointer
  // to the whole object. The cast makes both sides the same base.
  EXPECT_EQ(table->dataSource().lock().get(), static_cast<pf::ui::TableViewDataSource*>(screen.get()));
  EXPECT_EQ(table->delegate().lock().get(), static_cast<pf::ui::TableViewDelegate*>(screen.get()));
  EXPECT_EQ(table->numberOfRowsInSection(0), 20);
  EXPECT_FALSE(screen->refreshControl());
  EXPECT_FALSE(screen->loadMoreControl());

  // Below an opaque bar the screen's view starts under the bar; the table
  // still fills that view, from its own top.
  auto below = pf::make<ListScreen>();
  auto nav = pf::ui::NavigationController::withRoot(below);
  nav->navigationBar()->setTranslucent(false);
  window()->setRootViewController(nav);
  advance(1);
  // The view begins under the 64 points of bars and takes the rest of the height, 64 + 504 = 568.
  // The table's own y must then be 0, as a second 64 would leave a gap above the rows.
  EXPECT_EQ(below->view()->frame(), makeRect(0, 64, 320, 504));
  EXPECT_EQ(below->tableView()->frame(), makeRect(0, 0, 320, 504));
}

TEST_F(TableViewControllerTest, KindsAttachDetachAndKeepTheControls) {
  auto screen = shown();
  auto table = screen->tableView();
  auto refresh = screen->refreshControl();
  auto loadMore = screen->loadMoreControl();
  ASSERT_TRUE(refresh && loadMore);
  EXPECT_EQ(refresh->superview(), table.get());
  // Creating the load-more control does not attach it; setDataIsTail(false) does.
  EXPECT_EQ(table->tableFooterView(), nullptr) << "the footer waits for the first page";
  screen->setDataIsTail(false);
  EXPECT_EQ(table->tableFooterView(), loadMore);

  // 3 -> 2: the refresh control leaves the table but is kept.
  screen->setITableViewKind(QVTableViewController::KindLoadMore);
  EXPECT_EQ(screen->refreshControl(), refresh);
  EXPECT_EQ(refresh->superview(), nullptr);
  EXPECT_EQ(screen->loadMoreControl(), loadMore);
  // 2 -> 3: the same one comes back, behind the rows again.
  screen->setITableViewKind(QVTableViewController::KindBoth);
  EXPECT_EQ(screen->refreshControl(), refresh);
  EXPECT_EQ(refresh->superview(), table.get());
  EXPECT_EQ(screen->loadMoreControl(), loadMore);

  // Without load-more the footer goes; the control is kept.
  screen->setITableViewKind(QVTableViewController::KindRefresh);
  EXPECT_EQ(table->tableFooterView(), nullptr);
  EXPECT_EQ(screen->loadMoreControl(), loadMore);
  // Kind 0 lets the refresh control go; a later refresh kind makes a new one.
  screen->setITableViewKind(QVTableViewController::KindNone);
  EXPECT_FALSE(screen->refreshControl());
  EXPECT_EQ(refresh->superview(), nullptr);
  screen->setITableViewKind(QVTableViewController::KindRefresh);
  ASSERT_TRUE(screen->refreshControl());
  // The local `refresh` still holds the old control, so its address cannot have been reused and
  // the comparison really shows a new object.
  EXPECT_NE(screen->refreshControl(), refresh);
}

TEST_F(TableViewControllerTest, DataIsTailTakesTheFooterAwayAndBack) {
  auto screen = shown();
  auto table = screen->tableView();
  auto loadMore = screen->loadMoreControl();
  // The footer was not attached yet, so this also covers declaring the end before any page has
  // shown it.
  screen->setDataIsTail(true);
  EXPECT_TRUE(screen->isTail());
  EXPECT_EQ(table->tableFooterView(), nullptr);
  EXPECT_EQ(loadMore->loadMoreState(), QVLoadMoreControl::Complete);

  screen->setDataIsTail(false);
  EXPECT_FALSE(screen->isTail());
  EXPECT_EQ(table->tableFooterView(), loadMore);
  EXPECT_EQ(loadMore->loadMoreState(), QVLoadMoreControl::Normal);
  EXPECT_EQ(loadMore->label()->text(), pf::String("加载更多数据"));

  // Unlike setDataIsTail, endLoadingMore changes the flag and the control's state but leaves the
  // footer where it is, so the footer is still there after both calls.
  screen->endLoadingMore(false);
  EXPECT_TRUE(screen->isTail());
  screen->endLoadingMore(true);
  EXPECT_FALSE(screen->isTail());
  EXPECT_EQ(table->tableFooterView(), loadMore);
}

TEST_F(TableViewControllerTest, ARunningLoadMoreRefusesTheRefreshUntilItEnds) {
  auto screen = shown();
  screen->setDataIsTail(false);
  auto loadMore = screen->loadMoreControl();
  // Stands for a tap on the footer, which starts a load without scrolling to the bottom.
  loadMore->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  ASSERT_EQ(screen->loads, 1);
  // The controller blocks the refresh before it calls the subclass hook, so the block already
  // holds while the request is being made.
  EXPECT_FALSE(screen->refreshControl()->canRefresh());

  pullDown(*screen);
  EXPECT_EQ(screen->refreshes, 0);
  EXPECT_TRUE(logsContain("不能加载刷新数据"));
  // The refused pull still armed the control; it stays at Ready and does not go on to refreshing.
  EXPECT_EQ(screen->refreshControl()->refreshState(), QVRefreshControl::Ready);

  screen->endLoadingMore(true);
  EXPECT_TRUE(screen->refreshControl()->canRefresh());
  // The refused pull is not made up for later: a new one is needed, and it is the first to be
  // counted.
  pullDown(*screen);
  EXPECT_EQ(screen->refreshes, 1);
  EXPECT_TRUE(screen->refreshControl()->isRefreshing());
}

TEST_F(TableViewControllerTest, ARunningRefreshRefusesTheLoadMoreUntilItEnds) {
  auto screen = shown();
  screen->setDataIsTail(false);
  pullDown(*screen);
  ASSERT_EQ(screen->refreshes, 1);
  // The same exclusion the other way round: a refresh that starts switches loading more off.
  EXPECT_FALSE(screen->loadMoreControl()->canLoadMore());

  flingToBottom(*screen);
  EXPECT_EQ(screen->loads, 0);
  EXPECT_TRUE(logsContain("不能加载更多数据"));
  // A refused load leaves the footer in its normal state, so it does not show a loading that
  // nobody would end.
  EXPECT_EQ(screen->loadMoreControl()->loadMoreState(), QVLoadMoreControl::Normal);

  screen->endRefreshing();
  advance(1);
  EXPECT_TRUE(screen->loadMoreControl()->canLoadMore());
  // Reaching the bottom again after the refresh has ended is what loads; the count of 1 shows that
  // the earlier fling was dropped and not queued.
  flingToBottom(*screen);
  EXPECT_EQ(screen->loads, 1);
}

// A list whose last page ended a load-more cycle through setDataIsTail
// can still be refreshed.
TEST_F(TableViewControllerTest, TheEndOfTheListGivesTheRefreshBack) {
  auto screen = shown();
  screen->setDataIsTail(false);
  screen->loadMoreControl()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  ASSERT_FALSE(screen->refreshControl()->canRefresh());
  // Ends the cycle without endLoadingMore, so setDataIsTail itself has to lift the block on
  // refreshing.
  screen->setDataIsTail(true);
  EXPECT_TRUE(screen->refreshControl()->canRefresh());
  pullDown(*screen);
  EXPECT_EQ(screen->refreshes, 1);
}

TEST_F(TableViewControllerTest, NoLoadingViewDuringAPullRefresh) {
  auto screen = shown();
  pullDown(*screen);
  ASSERT_TRUE(screen->refreshControl()->isRefreshing());
  // The content rests on the picture: 40 points and a 4-point gap.
  EXPECT_EQ(screen->tableView()->contentOffset().y, -44);
  screen->showLoadingWithTip(pf::String("加载中"));
  // The loading view counts as shown only when it is both in a view and visible; either one
  // missing is enough here.
  EXPECT_FALSE(screen->hud()->superview() && screen->hud()->isVisible());

  screen->endRefreshing();
  advance(1);
  EXPECT_EQ(screen->tableView()->contentOffset().y, 0);
  // The same call as before, now with no refresh running, so the earlier silence was due to the
  // refresh and not to the tip.
  screen->showLoadingWithTip(pf::String("加载中"));
  EXPECT_EQ(screen->hud()->superview(), screen->view().get());
  EXPECT_TRUE(screen->hud()->isVisible());
}

TEST_F(TableViewControllerTest, RefreshFromCodeClearsTheFooterUntilTheReply) {
  auto screen = shown();
  screen->setDataIsTail(false);
  screen->beginRefreshing();
  // Checked without advancing time: the hook runs within beginRefreshing itself.
  EXPECT_EQ(screen->refreshes, 1);
  EXPECT_EQ(screen->tableView()->tableFooterView(), nullptr);
  screen->endRefreshing();
  // endRefreshing allows loading again but does not attach the footer; the word on whether more
  // pages remain does that.
  screen->setDataIsTail(false);
  EXPECT_EQ(screen->tableView()->tableFooterView(), screen->loadMoreControl());
}

// ---- A list screen paging from the server ----

class ServerListScreen : public ListScreen {
 public:
  // A reply with fewer books than this is taken as the last page.
  static constexpr int kPageSize = 20;
  std::string className() const override { return "TestServerListScreen"; }
  void tableViewControllerRefresh(QVTableViewController& c) override {
    ListScreen::tableViewControllerRefresh(c);
    request(1);
  }
  void tableViewControllerLoadMore(QVTableViewController& c) override {
    ListScreen::tableViewControllerLoadMore(c);
    // `page` moves on only when a reply arrives, so the number asked for always follows the last
    // page received.
    request(page + 1);
  }
  void request(int wanted) {
    // The request may outlive the screen. Both callbacks hold it weakly, and a reply that comes
    // after it has gone is dropped.
    pf::Weak<ServerListScreen> weak = self<ServerListScreen>();
    QVHTTPClient::defaultClient()->GET_userInfo_params_completed_failed(
        "", pf::Value(), pf::Dictionary{{"action", "bookList"}, {"page", wanted}},
        [weak, wanted](pf::net::Request&, const pf::Value& result, const pf::Value&) {
          if (auto s = weak.lock()) s->received(wanted, result);
        },
        [weak, wanted](pf::net::Request&, const pf::Dictionary&) {
          // A failure takes the same path as an empty result, so it counts as a reply and a
          // waiting test goes on.
          if (auto s = weak.lock()) s->received(wanted, pf::Value());
        });
  }
  void received(int wanted, const pf::Value& result) {
    // Stays 0 when the result is no dictionary or has no "books" array.
    int64_t count = 0;
    if (result.dictionary()) {
      const pf::Value books = result.dictionary()->get("books");
      if (books.array()) count = static_cast<int64_t>(books.array()->count());
    }
    ++replies;
    if (wanted == 1) {
      // The first page replaces the rows and starts the numbering again, whatever had been loaded
      // before.
      rows = count;
      page = 1;
      tableView()->reloadData();
      endRefreshing();
      // Comes after endRefreshing and decides the footer: a full first page brings it back, a
      // short one leaves it off.
      setDataIsTail(count < kPageSize);
      return;
    }
    // Later pages add to the rows: 20 + 20 + 20 + 7 gives 67.
    rows += count;
    page = wanted;
    tableView()->reloadData();
    if (count < kPageSize) {
      setDataIsTail(true);
    } else {
      endLoadingMore(true);
    }
  }

  int page = 0;
  int replies = 0;
};

class ServerListTest : public TableViewControllerTest {
 protected:
  void SetUp() override {
    TableViewControllerTest::SetUp();
    // Sends the client to the test's own server. The file has to be in the bundle before the next
    // statement reads the configuration from it.
    bundlePlist(kVersionConfigFileName,
                pf::Value(pf::Dictionary{{IS_ONLINE_FLAG, "0"}, {HTTP_TEST_URL, serverURL("/service")}}));
    QVVersionManager::defaultVersionManager()->setIVerDic(QVReadVersionConfig());
    QVHTTPClient::cleanUp();
  }
  // The server's next page of `count` books.
  void nextPage(int count) {
    // The screen only counts the entries, so plain strings are enough.
    pf::Array books;
    for (int i = 0; i < count; ++i) books.add(pf::Value(pf::String(pf::format("书 %d", i))));
    replyJSON("bookList", pf::Dictionary{{"books", books}});
  }
  // Waits for the screen's reply number `n`, then lets the controls settle.
  bool replied(ServerListScreen& screen, int n) {
    // Waits for a running total, not for one more reply, so `n` has to include the replies to
    // earlier requests of the same screen.
    const bool ok = runUntil([&] { return screen.replies >= n; });
    advance(1);
    return ok;
  }
  std::string lastPageAsked() {
    auto asked = requestsWithAction("bookList");
    // Without a request, or without a page in its query, the answer is an empty string, so the
    // comparison in the test fails with a readable message.
    if (asked.empty()) return "";
    for (const auto& [name, value] : asked.back().query) {
      if (name == "page") return value;
    }
    return "";
  }
};

TEST_F(ServerListTest, ThreeFullPagesThenAShortOneAndARefreshBringsTheFooterBack) {
  auto screen = pf::make<ServerListScreen>();
  // Overrides the 20 local rows, so that whatever the table shows has come from the server.
  screen->rows = 0;
  show(screen);
  auto table = screen->tableView();
  auto footer = screen->loadMoreControl();

  // The reply is queued before the action that asks for it.
  nextPage(20);
  screen->beginRefreshing();
  ASSERT_TRUE(replied(*screen, 1)) << failureContext();
  EXPECT_EQ(lastPageAsked(), "1");
  EXPECT_EQ(table->numberOfRowsInSection(0), 20);
  EXPECT_EQ(table->tableFooterView(), footer);

  for (int step = 2; step <= 4; ++step) {
    SCOPED_TRACE(step);
    // Steps 2 and 3 get full pages, for 40 and 60 rows; step 4 gets 7 books, which ends the list
    // at 67 and removes the footer.
    nextPage(step < 4 ? 20 : 7);
    flingToBottom(*screen);
    ASSERT_TRUE(replied(*screen, step)) << failureContext();
    EXPECT_EQ(lastPageAsked(), std::to_string(step));
    EXPECT_EQ(table->numberOfRowsInSection(0), step < 4 ? 20 * step : 67);
    EXPECT_EQ(screen->isTail(), step == 4);
    EXPECT_EQ(table->tableFooterView(), step < 4 ? footer : nullptr);
  }
  // At the end, a fling asks for nothing more.
  flingToBottom(*screen);
  // Steps 2, 3 and 4 made one load each; the fling at the end added none.
  EXPECT_EQ(screen->loads, 3);

  nextPage(20);
  pullDown(*screen);
  ASSERT_TRUE(replied(*screen, 5)) << failureContext();
  // One refresh from beginRefreshing at the start and one from this pull.
  EXPECT_EQ(screen->refreshes, 2);
  EXPECT_EQ(lastPageAsked(), "1");
  EXPECT_EQ(table->numberOfRowsInSection(0), 20);
  EXPECT_FALSE(screen->isTail());
  EXPECT_EQ(table->tableFooterView(), footer);
  EXPECT_EQ(footer->loadMoreState(), QVLoadMoreControl::Normal);
  EXPECT_EQ(table->contentOffset().y, 0);

  // And the next page can be had again.
  nextPage(20);
  flingToBottom(*screen);
  ASSERT_TRUE(replied(*screen, 6)) << failureContext();
  // The refresh set the numbering back to 1, so page 2 is asked for and not page 5.
  EXPECT_EQ(lastPageAsked(), "2");
  EXPECT_EQ(table->numberOfRowsInSection(0), 40);
}

}  // namespace
