// The people-nearby list and a nearby reader's shelf against the bookstore,
// the device's position from the location stand-in, on the virtual clock:
// how the list starts, locates and pages, its rows and what a tap on them
// opens, clearing the own position, and the reader's shelf with its groups.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/placeholders/placeholder_classes.h"
#include "app/placeholders/placeholders_test_support.h"
#include "app/screens/qv_navigation.h"
#include "app/services/qv_location.h"
#include "app/services/qv_stand_in.h"
#include "bookshelf/nearby/bookshelf_nearby_classes.h"
#include "bookshelf/nearby/qv_sb_personal_view_controller.h"
#include "bookshelf/nearby/qv_share_book_cell.h"
#include "bookshelf/nearby/qv_share_book_controller.h"
#include "bookshelf/nearby/qv_steal_view_controller.h"
#include "bookshelf/qv_collection_cell.h"
#include "bookshelf/qv_collection_group_cell.h"
#include "foundation/qv_bs_user_defaults.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/system/reachability.h"
#include "platform/ui/navigation_controller.h"
#include "service/qv_http_client.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

// Doubles as the location service's answers and as the position the searches are checked against.
// The requests and the store's settings hold it with six decimals, so 39.9 is compared as
// "39.900000".
const pf::Dictionary kHere{{"latitude", 39.9}, {"longitude", 116.4}};

// Runs the application's root controllers in the fixture's window and pushes the nearby screens
// onto one tab's navigation stack. The tests set the network, the location answers and the login
// first, then open a screen, move the virtual clock and compare what the screen shows with the
// requests the store logged.
class NearbyScreensTest : public testing::BookstoreTest {
 protected:
  // The order counts: classes, tables, network state and location answers are all in place before
  // the root controllers are loaded, so whatever these build or read on loading finds them. A test
  // that wants another start changes the state before it calls open().
  void SetUp() override {
    BookstoreTest::SetUp();
    registerModelClasses();
    registerPlaceholderClasses();
    placeholders_test::registerStoreStandIn();
    placeholders_test::registerPersonalStandIn();
    placeholders_test::registerReviewsStandIn();
    registerScreensClasses();
    registerBookshelfNearbyClasses();
    auto db = QVDatabaseManager::defaultManager();
    db->createAllBookShelfTables();
    db->createAllBookShelfTriggers();
    db->createQVClickTable();
    QVBSUserDefaults::setHasShowStealBookNewcomerGuide();
    online(true);
    QVStandIn::setServiceAnswers(QVStandInLocationManager::kService, kHere);
    auto manager = QVControllerManager::shareManager();
    manager->loaddingRootControllerAtWindow(window());
    settle();
    // Index 3 is the tab whose stack tab() returns, so the screens the tests push land on the
    // selected tab.
    manager->rootViewController()->setSelectedIndex(3);
    advance(1);
  }
  // The forced network state is static and would outlive this fixture, so it is taken back before
  // the base class tears down.
  void TearDown() override {
    pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
    BookstoreTest::TearDown();
  }
  // Both statuses that Reachability takes are set alike, so code asking for either gets the same
  // answer.
  static void online(bool on) {
    const auto status = on ? pf::Reachability::Status::ReachableViaWiFi : pf::Reachability::Status::NotReachable;
    pf::Reachability::setStatusForTesting(status, status);
  }
  // Replaces all the answers rather than adding to them: after kHere, an empty dictionary means no
  // position at all, and the service stays silent.
  static void locate(const pf::Dictionary& answers) {
    QVStandIn::setServiceAnswers(QVStandInLocationManager::kService, answers);
  }
  pf::Ref<pf::ui::NavigationController> tab() {
    return pf::cast<pf::ui::NavigationController>(
        QVControllerManager::shareManager()->rootViewController()->viewControllers().at(3));
  }
  // Pushes without animation and settles, so the screen has started by the time it is returned. A
  // failed cast is recorded with EXPECT because ASSERT cannot be used in a function that returns a
  // value; the caller then gets null.
  pf::Ref<QVShareBookController> open() {
    auto screen = pf::cast<QVShareBookController>(QVNavigation::nearbyControllerWithType_From(0, 0));
    EXPECT_TRUE(screen);
    if (!screen) return nullptr;
    screen->setHidesBottomBarWhenPushed(true);
    tab()->pushViewController_animated(screen, false);
    settle();
    return screen;
  }
  // The test's own reference keeps the popped screen alive, so its state can still be checked
  // after it has left the stack.
  void leave() {
    tab()->popToRootViewControllerAnimated(false);
    settle();
  }
  // Waits for the store's `count`-th answer to the search and its rows.
  void awaitSearch(const pf::Ref<QVShareBookController>& screen, size_t count) {
    // The log grows over the whole test, so `count` is a total and not the number of new requests:
    // the second search of a test is awaited with 2. Refused requests are logged and count too.
    EXPECT_TRUE(runUntil([&] { return store().requestsWithAction("nearbySearch").size() >= count; })) << failureContext();
    // A logged request says nothing yet of the reply. This second wait ends when loading stops or
    // a tip is there; its result is not checked, and the caller's expectations tell whether the
    // rows came.
    runUntil([&] { return !screen->isLoadding() || screen->tipView(); }, 5);
    settle();
    advance(0.05);
    settle();
  }
  // Gives -1 when no tip is on screen. A tip view that the screen still holds but that has no
  // superview counts as none, which is why both are looked at.
  static int tipKind(const pf::Ref<QVShareBookController>& screen) {
    return screen->tipView() && screen->tipView()->superview() ? screen->tipView()->tipType() : -1;
  }
  std::string hudText(const pf::Ref<QVBaseViewController>& screen) const {
    return screen->hud() && screen->hud()->superview() ? screen->hud()->caption().utf8() : "";
  }
  // Taps the middle of the view in window coordinates, so the touch has to find the view as a
  // finger would: a 100 by 40 view at (10, 20) is tapped at (60, 40). The ASSERT leaves only this
  // helper, not the calling test.
  void tapView(const pf::Ref<pf::ui::View>& view) {
    ASSERT_TRUE(view);
    const pf::Rect r = view->convertRect_toView(view->bounds(), nullptr);
    tap({r.minX() + r.width() / 2, r.minY() + r.height() / 2});
  }
  static std::vector<pf::Ref<QVStealViewController>> overlays() { return QVStealViewController::shownOverlays(); }
  static std::vector<std::string> clicks() {
    std::vector<std::string> out;
    for (const auto& click : QVNavigation::getAllClickRecords()) out.push_back(click->QVClickContent().utf8());
    return out;
  }
  // Searches inside each record's content, so the action is found whatever else the record
  // carries.
  static bool clicked(const std::string& action) {
    const auto all = clicks();
    return std::any_of(all.begin(), all.end(), [&](const std::string& c) { return c.find(action) != std::string::npos; });
  }
  // Asks the screen's data source for the cell instead of the table for a visible one, so rows
  // below the screen's edge, such as row 13, can be checked without scrolling.
  pf::Ref<QVShareBookCell> row(const pf::Ref<QVShareBookController>& screen, int64_t index) {
    return pf::cast<QVShareBookCell>(
        screen->tableView_cellForRowAtIndexPath(*screen->tableView(), pf::ui::IndexPath::forRow_inSection(index, 0)));
  }
};

// All cases share one store log and one login. The logged-out case has to come first, because
// nothing logs the reader out again, and the case with a position has to come last, because the
// earlier ones expect that no search was ever made.
TEST_F(NearbyScreensTest, ItStartsAsATipOrLocatesAndLists) {
  struct Case {
    const char* what;
    bool connected;
    bool loggedIn;
    pf::Dictionary location;
    int kind;
  } cases[] = {
      {"logged out", true, false, kHere, QVGlobalTipNotLoggedIn},
      {"offline", false, true, kHere, QVGlobalTipServerError},
      {"location services off", true, true, pf::Dictionary{{"enabled", false}}, QVGlobalTipNoLocation},
      {"location refused", true, true, pf::Dictionary{{"authorization", "denied"}}, QVGlobalTipNoLocation},
      {"a position", true, true, kHere, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.loggedIn && !QVNavigation::isLogin()) loginAs("nearby@example.com");
    // Set before open(), since the screen chooses between a tip and locating when it starts.
    online(c.connected);
    locate(c.location);
    auto screen = open();
    advance(1);
    settle();
    EXPECT_EQ(tipKind(screen), c.kind);
    if (c.kind != -1) {
      EXPECT_EQ(screen->tipView()->frame(), screen->tipViewFrame());
      // The log is never emptied between cases, so this also shows that none of the earlier cases
      // sent a search late.
      EXPECT_TRUE(store().requestsWithAction("nearbySearch").empty());
    }
    leave();
  }
  // The last one listed the first twenty readers around, the position told.
  const auto asked = store().requestsWithAction("nearbySearch");
  // One search for all five openings: the four that ended in a tip added none.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].param("lat"), "39.900000");
  EXPECT_EQ(asked[0].param("lng"), "116.400000");
  EXPECT_EQ(asked[0].param("start"), "0");
  EXPECT_EQ(asked[0].param("limit"), "20");
  EXPECT_EQ(QVStandIn::answers("location").get("latitude"), pf::Value(39.9));
}

// Only the network changes between the tip and the tap; the position has been available since
// SetUp. The refresh button therefore has to run the whole way again, from locating through the
// search to the rows.
TEST_F(NearbyScreensTest, APositionListsReadersWithTheClearButtonAndTheServerFailureTipRelocates) {
  loginAs("nearby@example.com");
  online(false);
  auto screen = open();
  ASSERT_EQ(tipKind(screen), QVGlobalTipServerError);
  online(true);
  tapView(screen->tipView()->refreshButton());
  awaitSearch(screen, 1);
  EXPECT_EQ(tipKind(screen), -1);
  EXPECT_EQ(screen->dataStores().size(), 20u);
  EXPECT_FALSE(screen->isLoadding());
  ASSERT_TRUE(screen->navigationItem()->rightBarButtonItem());
  EXPECT_EQ(screen->navigationItem()->rightBarButtonItem()->customView(), screen->clearButton());
  EXPECT_EQ(screen->tableView()->separatorStyle(), pf::ui::TableViewCellSeparatorStyle::SingleLine);
  EXPECT_EQ(screen->pageCount(), 1);
  // Checks that both calls were made, not their order: the screen started locating and also
  // stopped once it had its position.
  const auto names = QVStandIn::callNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "location.startUpdatingLocation"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "location.stopUpdatingLocation"), names.end());
}

TEST_F(NearbyScreensTest, LoggingInFromTheTipListsAndGivingUpKeepsTheTip) {
  auto screen = open();
  ASSERT_EQ(tipKind(screen), QVGlobalTipNotLoggedIn);
  tapView(screen->tipView()->loginButton());
  settle();
  pf::Ref<QVH5LoginViewController> login;
  // The login page may be anywhere in the chain of presented controllers, so the whole chain is
  // searched and the last match is kept.
  for (const auto& controller : presentedChain()) {
    if (auto l = pf::cast<QVH5LoginViewController>(controller)) login = l;
  }
  ASSERT_TRUE(login);
  // Given up: the page closes and the tip stays.
  login->back(nullptr);
  advance(1);
  settle();
  EXPECT_EQ(tipKind(screen), QVGlobalTipNotLoggedIn);
  EXPECT_TRUE(store().requestsWithAction("nearbySearch").empty());

  // loginAs changes the session without going through the page, so the test then reports the
  // success to the screen itself, as its login delegate. The login has to come first, because the
  // screen goes on to search at once.
  loginAs("nearby@example.com");
  screen->loginViewControllerDidSuccessLogin(*login);
  awaitSearch(screen, 1);
  EXPECT_EQ(tipKind(screen), -1);
  EXPECT_EQ(screen->dataStores().size(), 20u);
}

// Each case is looked at twice: shortly after opening, and again after the time-out. An error of 0
// only tells of no position and keeps waiting, so the time-out later puts the server-error tip in
// its place. An error of 1 and a refusal in the settings end the matter, and their tip stays.
TEST_F(NearbyScreensTest, LocatingThatFailsOrHearsNothingTellsSo) {
  loginAs("nearby@example.com");
  struct Case {
    const char* what;
    pf::Dictionary location;
    bool refuseWhileLocating;
    int kindAtOnce;
    int kindAfterTimeOut;
  } cases[] = {
      {"silence", pf::Dictionary{}, false, -1, QVGlobalTipServerError},
      {"no position just now", pf::Dictionary{{"failure", 0}}, false, QVGlobalTipNoPosition, QVGlobalTipServerError},
      {"refused as an error", pf::Dictionary{{"failure", 1}}, false, QVGlobalTipNoLocation, QVGlobalTipNoLocation},
      {"refused in the settings while locating", pf::Dictionary{{"delay", 5}, {"latitude", 1}, {"longitude", 1}}, true,
       QVGlobalTipNoLocation, QVGlobalTipNoLocation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    locate(c.location);
    auto screen = open();
    if (c.refuseWhileLocating) {
      // The answer is set to come after a delay of 5, so at 1 the screen is still waiting and the
      // refusal arrives in the middle of locating.
      advance(1);
      EXPECT_EQ(QVStandInLocation::changeAuthorization(QVAuthorizationStatus::Denied), 1);
      locate(pf::Dictionary{});
    }
    advance(0.5);
    settle();
    EXPECT_EQ(tipKind(screen), c.kindAtOnce);
    // Kept to compare the view itself later. Two tips of the same kind would pass the check of the
    // kind, and only the identity shows that the time-out built no new one.
    const auto tipAtOnce = screen->tipView();
    advance(QVShareBookController::kLocatingTimeOut);
    settle();
    EXPECT_EQ(tipKind(screen), c.kindAfterTimeOut);
    if (c.kindAtOnce == c.kindAfterTimeOut) {
      EXPECT_EQ(screen->tipView(), tipAtOnce) << "no second tip";
    }
    // However locating ended, by silence, error or refusal, the screen has let go of its location
    // manager and has sent no search without a position.
    EXPECT_FALSE(screen->locationManager());
    EXPECT_TRUE(store().requestsWithAction("nearbySearch").empty());
    leave();
  }

  // Leaving stops locating, and no time-out tells of it.
  locate(pf::Dictionary{});
  // Forgets the calls of the cases above, so that the stop found below can only come from the
  // screen opened next.
  QVStandIn::clearCalls();
  auto left = open();
  EXPECT_TRUE(left->isStart());
  leave();
  EXPECT_FALSE(left->isStart());
  const auto names = QVStandIn::callNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "location.stopUpdatingLocation"), names.end());
  // Goes one second past the time-out, when a timer still running would have put its tip on the
  // screen that was left.
  advance(QVShareBookController::kLocatingTimeOut + 1);
  settle();
  EXPECT_EQ(tipKind(left), -1);
}

// A pull starts over: it locates anew, asks from row 0 and replaces the rows, so there are 20
// afterwards and not 40. The position is moved before the pull to show that the second search does
// not reuse the first one.
TEST_F(NearbyScreensTest, APullLocatesAgainAndReplacesTheRows) {
  loginAs("nearby@example.com");
  auto screen = open();
  awaitSearch(screen, 1);
  ASSERT_EQ(screen->dataStores().size(), 20u);
  locate(pf::Dictionary{{"latitude", 31.2}, {"longitude", 121.5}});
  screen->tableViewControllerRefresh(*screen);
  // The pull stops locating first and starts again only after kRelocatePause, so the clock must
  // pass the pause before a second search can be awaited.
  EXPECT_FALSE(screen->isStart());
  advance(QVShareBookController::kRelocatePause);
  awaitSearch(screen, 2);
  EXPECT_EQ(screen->dataStores().size(), 20u);
  const auto second = store().requestsWithAction("nearbySearch").at(1);
  EXPECT_EQ(second.param("lat"), "31.200000");
  EXPECT_EQ(second.param("start"), "0");
  EXPECT_EQ(screen->pageCount(), 1);
}

// Follows the paging through its three outcomes on one screen: a page that arrives, one the server
// refuses and one that is never asked for. The counts build on each other, so the steps cannot be
// reordered.
TEST_F(NearbyScreensTest, PagesOfTwentyThenAnErrorCoversTheRowsAndOfflineTellsSo) {
  const Account reader = loginAs("nearby@example.com");
  auto screen = open();
  awaitSearch(screen, 1);
  ASSERT_EQ(screen->dataStores().size(), 20u);
  screen->tableViewControllerLoadMore(*screen);
  awaitSearch(screen, 2);
  // The first page gave 20 rows and the second the remaining 5. It was asked with start 20, the
  // number of rows already listed.
  EXPECT_EQ(screen->dataStores().size(), 25u);
  EXPECT_EQ(store().requestsWithAction("nearbySearch").at(1).param("start"), "20");
  EXPECT_EQ(screen->dataStores().back()->userId(), pf::String("90025"));
  EXPECT_EQ(screen->pageCount(), 2);
  EXPECT_EQ(store().database().setting("nearby.position." + std::to_string(reader.id)), "39.900000,116.400000");

  // The server refuses the next page: the tip covers the rows kept.
  store().setFault("nearbySearch", *parseFault("code:7,once"));
  screen->tableViewControllerLoadMore(*screen);
  awaitSearch(screen, 3);
  EXPECT_EQ(tipKind(screen), QVGlobalTipServerError);
  EXPECT_EQ(screen->dataStores().size(), 25u);
  // A refused page is not counted: rows and page count stay as they were after the second page.
  EXPECT_EQ(screen->pageCount(), 2);

  // Offline nothing is asked.
  online(false);
  screen->tableViewControllerLoadMore(*screen);
  // Read straight after the call, without moving the clock: the network is checked before anything
  // is sent, and the tip is up at once.
  EXPECT_EQ(hudText(screen), QVShareBookController::kNoNetworkTip);
  advance(1);
  settle();
  EXPECT_EQ(store().requestsWithAction("nearbySearch").size(), 3u);
}

// The first table covers the limits of the wording: 5.0 still counts as within five kilometres and
// 5.01 no longer does. A negative distance and NaN fall back to the nearest wording, and 1e300 has
// to come through without overflowing.
TEST_F(NearbyScreensTest, RowsShowTheDistanceAndFourCoversOfSix) {
  struct Case {
    double kilometres;
    const char* text;
  } cases[] = {{0, "1 公里以内"}, {0.3, "1 公里以内"}, {5.0, "5 公里以内"}, {5.01, "5 公里以上"},
               {12, "5 公里以上"}, {-1, "1 公里以内"}, {NAN, "1 公里以内"}, {1e300, "5 公里以上"}};
  for (const auto& c : cases) EXPECT_EQ(QVNearbyDistanceText(c.kilometres), c.text) << c.kilometres;

  loginAs("nearby@example.com");
  auto screen = open();
  awaitSearch(screen, 1);
  ASSERT_EQ(screen->dataStores().size(), 20u);
  // The store's readers at 0, 0.3, 5.0 and 5.01 km (the fourth and fifth), and
  // 12 km for the fourteenth.
  const std::pair<int64_t, const char*> rows[] = {
      {0, "1 公里以内"}, {1, "1 公里以内"}, {3, "5 公里以内"}, {4, "5 公里以上"}, {13, "5 公里以上"}};
  // Indexes count from zero, so {3, ...} is the fourth reader, at exactly 5.0 km, and {4, ...} the
  // fifth, at 5.01 km, one on each side of the limit.
  for (const auto& [index, text] : rows) {
    auto cell = row(screen, index);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->cellContent()->distanceLabel()->text().utf8(), text) << index;
  }
  auto first = row(screen, 0);
  // The reader has six books but the row has room for four, so the last two are in the data and
  // get no cover.
  ASSERT_EQ(screen->dataStores()[0]->userBooks().count(), 6u);
  const auto items = first->cellContent()->items();
  ASSERT_EQ(items.size(), 4u);
  for (size_t i = 0; i < items.size(); ++i) {
    // Covers are 56 wide and stand 71 apart, which leaves gaps of 15: their left edges are at 35,
    // 106, 177 and 248.
    EXPECT_EQ(items[i]->frame(), pf::makeRect(35 + 71.0 * double(i), 45.5, 56, 112));
    const pf::Value book = screen->dataStores()[0]->userBooks()[i];
    ASSERT_TRUE(book.dictionary());
    EXPECT_EQ(items[i]->text()->text(), book.dictionary()->get("title").stringValue());
  }
  // A reused row shows the next reader's books only.
  first->prepareForReuse();
  EXPECT_TRUE(first->cellContent()->items().empty());
  first->updateCellContentViewWithNearbyInfo(screen->dataStores()[1]);
  // Four again, not eight: nothing of the first reader's covers was carried over. The second
  // reader's first book has no title, so its cover shows an empty text instead of the one left
  // from before.
  EXPECT_EQ(first->cellContent()->items().size(), 4u);
  EXPECT_EQ(first->cellContent()->items()[0]->text()->text(), pf::String(""));
}

// The second cover is tapped 0.1 after the first, while the first one's tap animation is still
// running. That tap has to be dropped, or two overlays would lie on each other.
TEST_F(NearbyScreensTest, TwoCoverTapsOpenOneOverlayAndARowOpensItsShelf) {
  loginAs("nearby@example.com");
  auto screen = open();
  awaitSearch(screen, 1);
  const auto items = row(screen, 0)->cellContent()->items();
  ASSERT_EQ(items.size(), 4u);
  items[0]->handlerTap(nullptr);
  advance(0.1);
  items[1]->handlerTap(nullptr);
  advance(QVShareBookCellItem::kTapDuration);
  settle();
  // Waits a second full duration, so that an animation begun by the later tap would have ended too
  // and its overlay would be counted.
  advance(QVShareBookCellItem::kTapDuration);
  settle();
  const auto shown = overlays();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->productId(), items[0]->bookInfo().get("productId").description());
  EXPECT_EQ(items[0]->alpha(), 1.0);
  EXPECT_TRUE(clicked(QVShareBookController::kStealClickAction));
  EXPECT_FALSE(screen->isAnimation());
  // The overlay has its content only after the book's details have arrived. It is then removed by
  // hand, so that the list is free again for the row's part of the test.
  ASSERT_TRUE(runUntil([&] { return shown[0]->contentView() != nullptr; })) << failureContext();
  shown[0]->view()->removeFromSuperview();

  screen->tableView_didSelectRowAtIndexPath(*screen->tableView(), pf::ui::IndexPath::forRow_inSection(2, 0));
  settle();
  advance(0.5);  // the push's animation
  auto shelf = pf::cast<QVSBPersonalViewController>(tab()->topViewController());
  ASSERT_TRUE(shelf);
  // The shelf gets the very info object of the list's third row, not one looked up again.
  EXPECT_EQ(shelf->info(), screen->dataStores()[2]);
  EXPECT_TRUE(shelf->hidesBottomBarWhenPushed());
}

// The three cases run on one screen, which works only because the first two leave it open with its
// rows. The case that clears the position closes the screen and so has to be the last.
TEST_F(NearbyScreensTest, ClearingThePositionLeavesOnlyWhenTheServerForgotIt) {
  const Account reader = loginAs("nearby@example.com");
  const std::string kept = "nearby.position." + std::to_string(reader.id);
  struct Case {
    const char* what;
    const char* fault;  // on nearbyClearLocation, once
    const char* tip;
    bool leaves;
  } cases[] = {
      {"refused", "code:7,once", "故障：nearbyClearLocation", false},
      {"the connection dropped", "drop,once", QVShareBookController::kClearFailedTip, false},
      {"cleared", nullptr, QVShareBookController::kClearedTip, true},
  };
  auto screen = open();
  awaitSearch(screen, 1);
  // The number of clear requests seen so far. The log keeps them all, so each case waits for one
  // more than the cases before it made.
  size_t asked = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.fault) store().setFault("nearbyClearLocation", *parseFault(c.fault));
    ASSERT_TRUE(screen->clearButton());
    screen->clearPosition(screen->clearButton().get());
    advance(0.5);
    // Nothing is sent before the alert is confirmed; the request is awaited only after the tap on
    // its second button.
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, pf::String(QVShareBookController::kClearMessage));
    EXPECT_EQ(shown[0].buttons, (std::vector<pf::String>{"取消", "确定"}));
    ASSERT_TRUE(tapAlertButton("确定"));
    EXPECT_FALSE(screen->navigationItem()->rightBarButtonItem()) << "gone while asking";
    ASSERT_TRUE(runUntil([&] { return store().requestsWithAction("nearbyClearLocation").size() > asked; }));
    ++asked;
    // The tip of the case before may still be fading.
    ASSERT_TRUE(runUntil([&] { return hudText(screen) == c.tip; })) << hudText(screen);
    // The clock passes the leaving delay in every case, so a screen that stays after a failure is
    // shown to stay for good and not just to be late.
    advance(QVShareBookController::kLeaveDelay + 0.5);
    settle();
    EXPECT_EQ(tab()->topViewController() == screen, !c.leaves);
    if (c.leaves) {
      EXPECT_TRUE(screen->dataStores().empty());
      EXPECT_EQ(store().database().setting(kept), "");
    } else {
      EXPECT_TRUE(screen->navigationItem()->rightBarButtonItem()) << "the button comes back";
      // A refusal kept the position; a dropped reply may have come after the store forgot it.
      if (c.fault == std::string("code:7,once")) {
        EXPECT_EQ(store().database().setting(kept), "39.900000,116.400000");
      }
    }
  }
}

// Without a network the question is skipped: no alert, no request, just the tip. The screen still
// leaves after kLeaveDelay, so it is looked at 0.1 before that moment and again 0.5 after it.
TEST_F(NearbyScreensTest, ClearingOfflineLeavesWithoutAsking) {
  loginAs("nearby@example.com");
  auto screen = open();
  awaitSearch(screen, 1);
  online(false);
  screen->clearPosition(screen->clearButton().get());
  EXPECT_EQ(hudText(screen), QVShareBookController::kClearOfflineTip);
  EXPECT_TRUE(alerts().empty());
  advance(QVShareBookController::kLeaveDelay - 0.1);
  EXPECT_EQ(tab()->topViewController(), screen);
  advance(0.6);
  settle();
  EXPECT_NE(tab()->topViewController(), screen);
  EXPECT_TRUE(store().requestsWithAction("nearbyClearLocation").empty());
}

// A nearby reader's shelf, opened from the list.
class ReaderShelfTest : public NearbyScreensTest {
 protected:
  // The shelf of the list's row `index` (the store's readers nearest first).
  pf::Ref<QVSBPersonalViewController> openShelf(int64_t index) {
    // The list is opened once for each test and kept, so several shelves can be opened from it one
    // after another. A caller must have popped back to it before asking for the next shelf.
    if (!list_) {
      list_ = open();
      awaitSearch(list_, 1);
    }
    list_->tableView_didSelectRowAtIndexPath(*list_->tableView(), pf::ui::IndexPath::forRow_inSection(index, 0));
    settle();
    advance(0.5);
    auto shelf = pf::cast<QVSBPersonalViewController>(tab()->topViewController());
    EXPECT_TRUE(shelf);
    return shelf;
  }
  bool awaitShelf(const pf::Ref<QVSBPersonalViewController>& shelf) {
    // Either outcome ends the wait. booksArray is optional, so a shelf that arrived empty counts
    // as done, unlike one that has not arrived.
    const bool done = runUntil([&] { return shelf->booksArray().has_value() || shelf->failureLabel(); });
    settle();
    return done;
  }
  // Writes a book as its id and a group as its name with the number of its books, such as "经典[3]".
  // The kind is read from the cell's class, so the result checks the choice of cell along with the
  // data; a cell of neither class adds no entry.
  static std::vector<std::string> describe(const pf::Ref<QVSBPersonalViewController>& shelf) {
    std::vector<std::string> out;
    auto grid = shelf->collectionView();
    for (int64_t i = 0; i < shelf->collectionView_numberOfItemsInSection(*grid, 0); ++i) {
      auto cell = shelf->collectionView_cellForItemAtIndexPath(*grid, pf::ui::IndexPath::forItem_inSection(i, 0));
      const auto& item = shelf->booksArray()->at(size_t(i));
      if (pf::cast<QVCollectionGroupCell>(cell)) {
        out.push_back(item->groupName().value_or(pf::String()).utf8() + "[" + std::to_string(item->booksArray().size()) + "]");
      } else if (pf::cast<QVCollectionCell>(cell)) {
        out.push_back(item->eBook()->bookId().utf8());
      }
    }
    return out;
  }
  void tapItem(const pf::Ref<QVSBPersonalViewController>& shelf, int64_t index) {
    auto grid = shelf->collectionView();
    // The grid itself is asked for the cell here, so it has to be laid out first; the tap then
    // needs the cell's real place on the screen.
    grid->layoutIfNeeded();
    auto cell = grid->cellForItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(index, 0));
    ASSERT_TRUE(cell) << index;
    tapView(cell);
    settle();
  }
  pf::Ref<QVShareBookController> list_;
};

TEST_F(ReaderShelfTest, BooksAndGroupsInTheRepliesOrderUnderTheHeader) {
  loginAs("nearby@example.com");
  auto shelf = openShelf(0);
  ASSERT_TRUE(shelf);
  ASSERT_TRUE(awaitShelf(shelf));
  EXPECT_FALSE(shelf->isLoadding());
  // The list's first row is reader 90001, and the shelf asks for that reader's books by this id.
  EXPECT_EQ(store().requestsWithAction("downloadBookList").at(0).param("uId"), "90001");
  EXPECT_EQ(describe(shelf), (std::vector<std::string>{"10001", "10005", "10006", "经典[3]", "收藏[0]"}));
  EXPECT_EQ(shelf->titleLabel()->text(), pf::String(QVSBPersonalViewController::kTitle));
  // rfind with position 0 looks only at the start of the text, so this checks the opening words
  // and leaves the title after them open.
  EXPECT_EQ(shelf->readingLabel()->text().utf8().rfind("TA正在读《", 0), 0u);
  EXPECT_GT(shelf->readingLabel()->frame().height(), 0);
  EXPECT_EQ(shelf->distanceLabel()->text(), pf::String("1 公里以内"));
  EXPECT_EQ(shelf->collectionView()->frame().minY(), shelf->infoView()->frame().maxY());
  EXPECT_FALSE(shelf->failureLabel());

  // Between the items: nothing.
  const pf::Rect grid = shelf->collectionView()->convertRect_toView(shelf->collectionView()->bounds(), nullptr);
  tap({grid.minX() + 50, grid.minY() + 5});
  settle();
  EXPECT_TRUE(overlays().empty());
  EXPECT_EQ(tab()->topViewController(), shelf);

  // A book: the take-a-book overlay.
  tapItem(shelf, 0);
  const auto shown = overlays();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->productId(), "10001");
  EXPECT_TRUE(clicked(QVSBPersonalViewController::kStealClickAction));
  ASSERT_TRUE(runUntil([&] { return shown[0]->contentView() != nullptr; })) << failureContext();
  shown[0]->view()->removeFromSuperview();

  // A group: the same screen for its books, titled with its name; an empty one too.
  tapItem(shelf, 3);
  advance(0.5);
  auto group = pf::cast<QVSBPersonalViewController>(tab()->topViewController());
  // A group opens in the same class as the shelf, so the cast would succeed on the shelf itself
  // too; the second condition shows that a new screen was pushed.
  ASSERT_TRUE(group && group != shelf);
  EXPECT_EQ(group->titleLabel()->text(), pf::String("经典"));
  EXPECT_EQ(describe(group), (std::vector<std::string>{"10002", "10003", "10004"}));
  EXPECT_FALSE(group->infoView());
  tab()->popViewControllerAnimated(false);
  settle();
  tapItem(shelf, 4);
  advance(0.5);
  auto empty = pf::cast<QVSBPersonalViewController>(tab()->topViewController());
  ASSERT_TRUE(empty && empty != shelf);
  EXPECT_TRUE(describe(empty).empty());
  EXPECT_EQ(store().requestsWithAction("downloadBookList").size(), 1u) << "a group asks for nothing";
}

// The second reader's first book has an empty name. The reading line then takes no height, and the
// distance label moves up to 28, which is 20 + 8.
TEST_F(ReaderShelfTest, AReaderWhoseFirstBookHasNoTitleHasNoReadingLine) {
  loginAs("nearby@example.com");
  auto shelf = openShelf(1);
  ASSERT_TRUE(shelf && awaitShelf(shelf));
  EXPECT_EQ(shelf->readingLabel()->text(), pf::String(""));
  EXPECT_EQ(shelf->readingLabel()->frame().height(), 0);
  EXPECT_EQ(shelf->distanceLabel()->frame().minY(), 20 + 8.0);
}

// Both failures end loading and show a label, with the server's words for a refusal and the
// client's own text for a dropped connection. The last part holds the reply back, leaves, and
// shows that the screen takes nothing from it.
TEST_F(ReaderShelfTest, AShelfThatCouldNotBeHadSaysWhyAndLeavingCancelsIt) {
  loginAs("nearby@example.com");
  struct Case {
    const char* what;
    const char* fault;
    const char* text;
  } cases[] = {
      {"refused", "code:7,once", "故障：downloadBookList"},
      {"dropped", "drop,once", QVSBPersonalViewController::kFailedText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the shelf is opened, because the request goes out on opening. The fault names
    // only this action, so the list's own search on the first round is not touched.
    store().setFault("downloadBookList", *parseFault(c.fault));
    auto shelf = openShelf(0);
    ASSERT_TRUE(shelf && awaitShelf(shelf));
    ASSERT_TRUE(shelf->failureLabel());
    EXPECT_EQ(shelf->failureLabel()->text(), pf::String(c.text));
    EXPECT_FALSE(shelf->isLoadding());
    tab()->popViewControllerAnimated(false);
    settle();
  }
  // Left while the shelf loads: the request ends, and nothing is shown. The
  // reply is held until the screen has gone (a delay of a second passed
  // before the check on a loaded machine), then let go.
  store().setFault("downloadBookList", *parseFault("delay:60,once"));
  const size_t asked = store().requestsWithAction("downloadBookList").size();
  // The row is selected directly instead of through openShelf, which settles before it returns;
  // here the shelf has to be caught while it is still loading.
  list_->tableView_didSelectRowAtIndexPath(*list_->tableView(), pf::ui::IndexPath::forRow_inSection(0, 0));
  advance(0.5);
  auto left = pf::cast<QVSBPersonalViewController>(tab()->topViewController());
  ASSERT_TRUE(left && left->isViewLoaded());
  EXPECT_TRUE(left->isLoadding());
  tab()->popViewControllerAnimated(false);
  settle();
  store().clearFaults();
  runUntil([&] { return store().requestsWithAction("downloadBookList").size() > asked; }, 10);
  // The condition is never true, so this spends its full half second and gives a late reply the
  // time to reach the screen.
  runUntil([] { return false; }, 0.5);
  settle();
  EXPECT_FALSE(left->booksArray().has_value());
  EXPECT_FALSE(left->failureLabel());
  EXPECT_EQ(store().requestsWithAction("downloadBookList").size(), asked + 1);
}

TEST_F(ReaderShelfTest, OfflineItTellsSoAndLeavesAfterASecondInBothModes) {
  loginAs("nearby@example.com");
  auto list = open();
  awaitSearch(list, 1);
  // The reader's info is fetched while there is still a network; the shelves below are then built
  // by hand and pushed offline.
  auto info = list->dataStores().at(0);
  online(false);
  for (bool groupMode : {false, true}) {
    SCOPED_TRACE(groupMode ? "group" : "reader");
    auto shelf = pf::make<QVSBPersonalViewController>();
    if (groupMode) {
      auto book = QVEBook::buildEbook();
      book->setBookId("10001");
      // Having its books and a name set beforehand makes the screen a group's. It needs no
      // request, and yet it too has to close when there is no network.
      shelf->setBooksArray(QVSBPersonalViewController::Items{QVBSBook::bsBookWithEBook(book)});
      shelf->setGroupName("经典");
    } else {
      shelf->setInfo(info);
    }
    tab()->pushViewController_animated(shelf, false);
    settle();
    EXPECT_EQ(hudText(shelf), QVSBPersonalViewController::kNoNetworkTip);
    advance(QVSBPersonalViewController::kNoNetworkCloseDelay - 0.1);
    EXPECT_EQ(tab()->topViewController(), shelf);
    advance(0.6);
    settle();
    EXPECT_NE(tab()->topViewController(), shelf);
  }
  EXPECT_TRUE(store().requestsWithAction("downloadBookList").empty());
}

}  // namespace
}  // namespace bookstore
