// The base of the community's list screens, driven as a user drives a list:
// a test list over the bookstore's hot list, with the scripted server
// standing in where a reply must be shaped or a failure injected. What each
// refresh completion shows, which rows and positions the table gets, how
// refresh and load more take turns, and that each row is laid out once.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/qv_functions.h"
#include "platform/core/format.h"
#include "platform/core/key_value.h"
#include "platform/net/testing/test_server.h"
#include "platform/system/file_manager.h"
#include "reviews/qv_book_reviews_cell.h"
#include "reviews/qv_book_reviews_data_manager.h"
#include "reviews/qv_book_reviews_table_view_controller.h"
#include "reviews/reviews_classes.h"
#include "service/qv_service_factory.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

// Serves both as the cell's class name and as the name it is registered under, so the two have to
// agree. The first test also expects the reuse identifier to be this name followed by
// "_Identifier".
constexpr const char* kCell = "QVBookReviewsListTestCell";

// One computed layout: the record's review id and the position it had.
struct Computed {
  int64_t reviewId;
  unsigned position;
  friend bool operator==(const Computed&, const Computed&) = default;
};
// GoogleTest finds this operator through the namespace of Computed and uses it to print the pairs
// when two lists differ, so it has to stay beside the type.
std::ostream& operator<<(std::ostream& os, const Computed& c) {
  return os << "{" << c.reviewId << ", " << c.position << "}";
}

// A review row 60 points high that counts its layouts.
class ListTestCell : public QVBookReviewsCell {
 public:
  std::string className() const override { return kCell; }
  // Called by class rather than on a cell, so the log it writes cannot live in a cell object. Each
  // call appends one entry before the layout is made, which means a row laid out twice shows up as
  // two entries.
  static pf::Ref<QVBookReviewsCellLayout> layoutWithData_withCellWidth(const pf::Value& data, double width) {
    auto record = data.object();
    // Data that is not an object is still logged, as {-1, 0}, so a layout asked for without a
    // record would not go unnoticed.
    computed().push_back({record ? pf::valueForKey(*record, "reviewId").integerValue() : -1,
                          record ? pf::valueForKey(*record, "cellPosition").unsignedIntValue() : 0});
    return QVBookReviewsCellLayout::layoutWithSize(pf::Size{width, 60});
  }
  // One list for the whole process, returned by reference so that tests can clear it. It outlives
  // a screen and a test, which is why SetUp empties it and why tests that count layouts clear it
  // or copy it first.
  static std::vector<Computed>& computed() {
    static std::vector<Computed> list;
    return list;
  }
};

// The hot list as a subclass shows it, with a server address the test picks.
class TestListScreen : public QVBookReviewsDataTableViewController {
 public:
  std::string className() const override { return "TestListScreen"; }
  std::string dataManagerClassName() override { return "QVBookReviewsHotDataManager"; }
  std::string baseURLString() override { return base; }
  // The load type is not looked at: a refresh and a load more send the same parameters and differ
  // in pageIndex alone, which is read from the data manager at the time of the request. Without a
  // paging manager the page falls back to 1.
  pf::Ref<QVServiceParam> paramWithLoadDataType(uint32_t type) override {
    auto manager = std::dynamic_pointer_cast<QVBookReviewsPageDataManager>(iDataManager());
    return QVServiceParam::serviceParamWithBaseURLString_withParameter(
        baseURLString(), {{"action", "bookReviewHot"},
                          {"textFieldType", "txt"},
                          {"pageIndex", manager ? manager->iPage() : pf::Value(1)},
                          {"referType", "hot"}});
  }
  void viewDidLoad() override {
    QVBookReviewsDataTableViewController::viewDidLoad();
    // Section 0 shows the list stored under "bookReviews", the same key that page() writes by
    // default. Tests that need more sections add entries to this map.
    iDataSource()[0] = "bookReviews";
  }
  // A section outside the map has no cell class. The lookup uses count, since indexing the map
  // with [] would add the section.
  std::optional<std::string> cellClassNameWithSection(int64_t section) override {
    return iDataSource().count(section) ? std::optional<std::string>(kCell) : std::nullopt;
  }
  // The log holds the type as a number. In the tests below a refresh appears as 2 and a load more
  // as 3, so the order of the strings shows how the two took turns.
  void beginWoring(uint32_t type) override { events.push_back("begin " + std::to_string(type)); }
  void endWoring(uint32_t type) override { events.push_back("end " + std::to_string(type)); }
  // Every state except the started one counts as a completion, refusals and failures included. The
  // refresh helper waits on this counter, so leaving out a failing state would make it wait until
  // runUntil gives up.
  void doSomethingWithState(uint32_t state) override {
    if (state != kQVServiceStarted) ++refreshes;
  }
  int64_t sectionNoDataCountWithSectionKey(const std::string&) override { return noDataRows; }
  bool allSectionComputPosition() override { return allSections; }
  bool canShowTailDesciption() override { return showTail; }

  // Read again through baseURLString for each request's parameters, so a test can fill the list
  // from one server and then point the same screen at another.
  std::string base;
  std::vector<std::string> events;
  int refreshes = 0;
  // The number of rows a section without records is given. The default of 0 lets tests expect an
  // empty table.
  int64_t noDataRows = 0;
  bool allSections = false;
  bool showTail = true;
};

// Fixture for the list tests. A test opens a screen on the bookstore's own service or on the
// scripted server, drives it through refresh and loadMore, which wait for completion, and then
// reads the table, the event log and the layout log.
class ReviewListTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerReviewsClasses();
    QVBookReviewsCell::registerCellClass<ListTestCell, QVBookReviewsCell>(kCell);
    // The log still holds what the previous test laid out, so it is emptied before a screen is
    // opened.
    ListTestCell::computed().clear();
  }

  // A new screen on the window, its table 320 x 568, asking `base`.
  pf::Ref<TestListScreen> open(const std::string& base) {
    // Opening sends no request of its own: the first test finds just one refresh in the log and
    // two requests after one refresh and one load more. A test that needs rows has to call
    // refresh.
    auto screen = pf::make<TestListScreen>();
    screen->base = base;
    window()->setRootViewController(screen);
    screen->view()->setFrame(window()->bounds());
    screen->view()->layoutIfNeeded();
    return screen;
  }
  std::string storeBase() { return QVServiceParam::baseHostURLString(); }
  std::string scriptedBase() { return serverURL("/service"); }

  void refresh(const pf::Ref<TestListScreen>& screen) {
    // Taken before the refresh starts, so that a completion arriving during the call itself is
    // counted too.
    const int before = screen->refreshes;
    screen->refresh();
    // A fatal assertion in a helper leaves the helper, not the test that called it, so the test's
    // later expectations still run after a wait that failed.
    ASSERT_TRUE(runUntil([&] { return screen->refreshes > before; })) << failureContext();
    // Rows are laid out as the table lays out its cells, so this brings the layout log up to date
    // before the test reads it.
    screen->tableView()->layoutIfNeeded();
  }
  void loadMore(const pf::Ref<TestListScreen>& screen) {
    // A load more does not raise the refresh counter, so its end is read from the event log. A
    // load more that is cancelled logs no "end 3", so this helper cannot be used to start one that
    // a refresh will interrupt.
    const auto before = std::count(screen->events.begin(), screen->events.end(), "end 3");
    screen->tableViewControllerLoadMore(*screen);
    ASSERT_TRUE(runUntil([&] { return std::count(screen->events.begin(), screen->events.end(), "end 3") > before; }))
        << failureContext();
    screen->tableView()->layoutIfNeeded();
  }

  // A page of `count` hot reviews with ids from `firstId`.
  static std::string page(int firstId, int count, bool hasNext, const char* key = "bookReviews") {
    std::string list;
    for (int i = 0; i < count; ++i) {
      // Ids run upwards from firstId: page(4, 2, false) holds reviews 4 and 5. A count of 0 still
      // writes the key with an empty list, which the screen treats differently from a reply that
      // lacks the key.
      list += std::string(i ? "," : "") + R"({"reviewId": )" + std::to_string(firstId + i) +
              R"(, "title": "书评)" + std::to_string(firstId + i) + R"(", "comment": "好书"})";
    }
    return R"({"status": {"code": "0", "message": ""}, "data": {")" + std::string(key) + R"(": [)" + list +
           R"(], "hasNext": )" + (hasNext ? "1" : "0") + "}}";
  }
  void script(const std::string& body) { replyJSONText("bookReviewHot", body); }

  // Asks the table, not the screen, so the count reflects what the table last loaded. A test that
  // changes the screen's data by hand has to reload the table first.
  static int64_t rows(const pf::Ref<TestListScreen>& screen, int64_t section = 0) {
    return screen->tableView()->numberOfRowsInSection(section);
  }
  // The positions the rows of a section show, in order.
  static std::vector<unsigned> positions(const pf::Ref<TestListScreen>& screen, int64_t section = 0) {
    // Cells are requested straight from the screen for each row, in view or not. This can lay out
    // a row for the first time, so it also affects the layout log.
    std::vector<unsigned> out;
    auto& table = *screen->tableView();
    for (int64_t row = 0; row < rows(screen, section); ++row) {
      auto cell = std::dynamic_pointer_cast<QVBookReviewsCell>(
          screen->tableView_cellForRowAtIndexPath(table, pf::ui::IndexPath::forRow_inSection(row, section)));
      // A missing cell or one of another kind reads as 99, a value none of the expected lists
      // contains, so the comparison fails at that row.
      out.push_back(cell ? cell->cellPosition() : 99);
    }
    return out;
  }
  std::vector<Computed>& computed() { return ListTestCell::computed(); }
  // Forgets the hot list's cache file, so a new screen starts empty.
  static void dropCache() {
    // A write still queued from the last case would put its rows back.
    QVBookReviewsDataManager::finishCacheWrites();
    // Removes the directory as a whole, so whatever else has been buffered there goes too.
    pf::FileManager::removeItem(QVBookReviewsDataManager::bufferDirectory());
  }
  // An address where nothing listens.
  std::string closedBase() {
    // Starting a real server yields a well-formed address with a port, and stopping it leaves that
    // port without a listener, so a connection is refused at once instead of timing out.
    pf::net::testing::TestServer gone;
    EXPECT_TRUE(gone.start());
    const std::string url = gone.url("/service");
    gone.stop();
    return url;
  }
  // Whether a touch at `point` of the window reaches the table.
  bool reachesTable(const pf::Ref<TestListScreen>& screen, pf::Point point) {
    // The view hit may be a cell or something inside one, so the walk goes up through the
    // superviews until it meets the table. A point that hits nothing gives false.
    auto hit = window()->hitTest_withEvent(point, nullptr);
    for (auto* v = hit.get(); v != nullptr; v = v->superview()) {
      if (v == screen->tableView().get()) return true;
    }
    return false;
  }
};

// The plain path against the bookstore's service: ten rows on the first page, twenty after the
// second, with each request carrying its own page number.
TEST_F(ReviewListTest, TheHotListFillsTheTableAndPagesOn) {
  auto screen = open(storeBase());
  refresh(screen);
  EXPECT_EQ(rows(screen), 10);
  EXPECT_FALSE(screen->informationView());
  EXPECT_EQ(screen->tableView()->tableFooterView(), screen->loadMoreControl()) << "more pages remain";
  EXPECT_EQ(screen->events, (std::vector<std::string>{"begin 2", "end 2"}));
  auto cell = screen->tableView()->cellForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(0, 0));
  ASSERT_TRUE(std::dynamic_pointer_cast<ListTestCell>(cell));
  EXPECT_EQ(cell->reuseIdentifier(), "QVBookReviewsListTestCell_Identifier");
  EXPECT_EQ(std::dynamic_pointer_cast<ListTestCell>(cell)->delegate().lock(), screen);
  // The 60 comes from the layout that ListTestCell returns, which shows that the table's row
  // heights are taken from the computed layouts.
  EXPECT_EQ(screen->tableView()->rectForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(1, 0)).height(), 60);

  loadMore(screen);
  EXPECT_EQ(rows(screen), 20);
  const auto asked = store().requestsWithAction("bookReviewHot");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].param("pageIndex"), "1");
  EXPECT_EQ(asked[1].param("pageIndex"), "2");
  EXPECT_EQ(asked[1].param("referType"), "hot");
  EXPECT_EQ(screen->refreshes, 1) << "a load more does not report its state";
}

// Each case fills the list or leaves it empty, shapes one reply, and checks the result. With
// nothing stored an information view takes the place of the rows; with rows stored they stay and a
// passing tip reports the failure.
TEST_F(ReviewListTest, EachRefreshCompletionShowsWhatItsStateAndTheStoredRowsCallFor) {
  const std::string refusal = R"({"status": {"code": "30003", "message": "服务繁忙"}, "data": {}})";
  const std::string closed = closedBase();
  // One row of the table below. The script runs on the opened screen's service, after the rows
  // have been stored. The field information is the type number of the view expected, and rows is
  // the count after the shaped reply.
  struct Case {
    const char* name;
    bool storedBefore;
    std::function<void(QVService&)> script;
    bool toClosedAddress;
    unsigned information;  // 0: none
    const char* tip;       // the information view's, or the transient one
    int64_t rows;
  };
  // A stalled reply, given up after a short wait (only here: a real reply
  // of a busy machine may take longer).
  const auto timeOut = [&](QVService& service) {
    failWith("bookReviewHot", pf::testing::FailKind::Timeout);
    service.setITimeOutSeconds(0.3);
  };
  using T = QVBookReviewsDataTableViewController;
  // Without stored rows, an accepted empty list gives type 8, a refusal or an unreadable reply
  // type 1, and a time-out or a lost connection type 11. With ten stored rows the type is 0 and
  // the ten remain, whatever the failure.
  const Case cases[] = {
      {"accepted, empty, nothing stored", false, [&](QVService&) { script(page(1, 0, false)); }, false, 8, T::kServerTip, 0},
      {"refused, nothing stored", false, [&](QVService&) { script(refusal); }, false, 1, "服务繁忙", 0},
      {"refused, rows stored", true, [&](QVService&) { script(refusal); }, false, 0, "服务繁忙", 10},
      {"time-out, nothing stored", false, timeOut, false,
       11, T::kNetworkTip, 0},
      {"no connection, nothing stored", false, [](QVService&) {}, true, 11, T::kNetworkTip, 0},
      {"bad reply, nothing stored", false, [&](QVService&) { failWith("bookReviewHot", pf::testing::FailKind::MalformedJSON); },
       false, 1, T::kServerTip, 0},
      {"time-out, rows stored", true, timeOut, false, 0,
       "网络质量差，再好的内容也出不来，Quorvina也帮不了你了", 10},
      {"no connection, rows stored", true, [](QVService&) {}, true, 0, "请检查你的网络连接", 10},
      {"bad reply, rows stored", true, [&](QVService&) { failWith("bookReviewHot", pf::testing::FailKind::MalformedJSON); },
       false, 0, "数据格式错误", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to come before the screen is opened, or rows cached by the previous case could make a
    // "nothing stored" case start with rows.
    dropCache();
    auto screen = open(storeBase());
    // The stored rows come from the bookstore's service under normal conditions. The script
    // follows afterwards, because it may shorten the service's time-out, which this first refresh
    // should not be subject to.
    if (c.storedBefore) refresh(screen);
    c.script(*screen->iService());
    screen->base = c.toClosedAddress ? closed : scriptedBase();
    refresh(screen);
    EXPECT_EQ(rows(screen), c.rows) << "rows kept or replaced";
    EXPECT_FALSE(screen->refreshControl()->isRefreshing());
    const auto& information = screen->informationView();
    if (c.information == 0) {
      EXPECT_FALSE(information);
      EXPECT_TRUE(screen->isShowingTip());
      EXPECT_EQ(screen->hud()->caption(), pf::String(c.tip));
      // The rest of the loop tests the information view and its button, which the cases with
      // stored rows do not have.
      continue;
    }
    ASSERT_TRUE(information);
    EXPECT_EQ(information->informationType(), c.information);
    // Type 1 arises in two ways. A refusal brings a message of its own, shown as a tip, while the
    // view keeps its general text; an unreadable reply has no such message and is checked in the
    // other branch.
    if (c.information == 1 && std::string(c.tip) == "服务繁忙") {
      // The server's own message goes by as a tip over the failure view.
      EXPECT_EQ(information->tips(), pf::String(T::kServerTip));
      EXPECT_EQ(screen->hud()->caption(), pf::String(c.tip));
    } else {
      EXPECT_EQ(information->tips(), pf::String(c.tip));
    }
    // Touches outside its button reach the table; the button refreshes.
    advance(4);  // the tips have gone
    EXPECT_TRUE(information->canTouchThrough());
    EXPECT_TRUE(reachesTable(screen, {20, 500}));
    const pf::Rect buttonBounds = information->button()->bounds();
    // Hit testing and taps take window coordinates, so the middle of the button is converted from
    // the button's own bounds.
    const pf::Point button = information->button()->convertPoint_toView(
        pf::Point{buttonBounds.width() / 2, buttonBounds.height() / 2}, window().get());
    EXPECT_FALSE(reachesTable(screen, button));
    // Replaces the failure with three good rows, and the next line leads the closed-address case
    // back to a server that answers. Both must be in place before the tap, which sends the
    // request.
    script(page(1, 3, false));
    screen->base = scriptedBase();
    const int before = screen->refreshes;
    tap(button);
    ASSERT_TRUE(runUntil([&] { return screen->refreshes > before; })) << failureContext();
    EXPECT_FALSE(screen->informationView());
    EXPECT_EQ(rows(screen), 3);
  }
}

// The delegate method is called directly with a type, so the types that do nothing can be tried
// without a button for each.
TEST_F(ReviewListTest, TheInformationButtonRefreshesForItsFourTypesOnly) {
  auto screen = open(scriptedBase());
  script(page(1, 2, false));
  auto information = screen->showInforamtion(2);
  for (unsigned type : {0u, 2u, 4u, 6u, 9u, 10u, 12u}) {
    screen->informationView_informationType(*information, type);
  }
  // Gives a request started by mistake time to reach the server; without it the empty request log
  // would prove nothing.
  settle();
  EXPECT_TRUE(screen->informationView());
  EXPECT_TRUE(requestsWithAction("bookReviewHot").empty());
  for (unsigned type : {1u, 3u, 8u, 11u}) {
    SCOPED_TRACE(type);
    // A fresh view is needed in each round, since handling one of these types takes the view down,
    // before the refresh has completed.
    information = screen->showInforamtion(type);
    const int before = screen->refreshes;
    screen->informationView_informationType(*information, type);
    EXPECT_FALSE(screen->informationView());
    ASSERT_TRUE(runUntil([&] { return screen->refreshes > before; })) << failureContext();
  }
  // The four types sent one request each, and the seven before them added none.
  EXPECT_EQ(requestsWithAction("bookReviewHot").size(), 4u);
}

// Separates a reply that lacks the list's key, which leaves the ten rows alone, from one that has
// the key with an empty list, which removes them and brings up the view of type 8.
TEST_F(ReviewListTest, AnAcceptedReplyWithoutTheListKeepsTheRowsAndAnEmptyListReplacesThem) {
  auto screen = open(storeBase());
  refresh(screen);
  ASSERT_EQ(rows(screen), 10);
  screen->base = scriptedBase();
  script(R"({"status": {"code": "0", "message": ""}, "data": {"hasNext": 0}})");
  refresh(screen);
  EXPECT_EQ(rows(screen), 10);
  EXPECT_FALSE(screen->informationView());

  script(page(1, 0, false));
  refresh(screen);
  EXPECT_EQ(rows(screen), 0);
  ASSERT_TRUE(screen->informationView());
  EXPECT_EQ(screen->informationView()->informationType(), 8u);
}

// A row's position says where it stands in its run: 1 is the first, 2 a middle row, 3 the last,
// and 4 a row that is alone. One record gives {4}, three give {1, 2, 3}.
TEST_F(ReviewListTest, RowsArePlacedWithinTheirRun) {
  auto screen = open(scriptedBase());
  script(page(1, 1, false));
  refresh(screen);
  EXPECT_EQ(positions(screen), (std::vector<unsigned>{4}));

  script(page(1, 3, true));
  refresh(screen);
  EXPECT_EQ(positions(screen), (std::vector<unsigned>{1, 2, 3}));
  // Drops the layouts of the two refreshes, so that the log holds just what the append causes.
  computed().clear();

  // A page of two appended: the old last row is laid out again as a middle
  // row, the new ones for the first time, the others not at all.
  script(page(4, 2, false));
  loadMore(screen);
  EXPECT_EQ(positions(screen), (std::vector<unsigned>{1, 2, 2, 2, 3}));
  // Review 3 was last with position 3 and becomes a middle row with 2, review 4 is a new middle
  // row, and review 5 closes the run with 3. Reviews 1 and 2 keep their positions and so do not
  // appear.
  EXPECT_EQ(computed(), (std::vector<Computed>{{3, 2}, {4, 2}, {5, 3}}));
  // The record carries its row and position too.
  auto record = screen->objectAtIndex_source(2, screen->listWithSection(0)).object();
  ASSERT_TRUE(record);
  // Index 2 is review 3. Its cellPosition of 2 means a middle row, while its rowIndex of 2 is the
  // zero-based row; the equal numbers are a coincidence of this example.
  EXPECT_EQ(pf::valueForKey(*record, "cellPosition"), pf::Value(2));
  EXPECT_EQ(pf::valueForKey(*record, "rowIndex"), pf::Value(2));
}

TEST_F(ReviewListTest, OverTheWholeTableOneRunSpansTheSections) {
  auto screen = open(scriptedBase());
  // Set before the refresh, as positions are worked out over all sections together when this is
  // on.
  screen->allSections = true;
  screen->iDataSource()[1] = "otherReviews";
  screen->iDataManager()->setIEntityNameAndKey({{"bookReviews", "QVBookReviewsHot"}, {"otherReviews", "QVBookReviewsHot"}});
  replyJSONText("bookReviewHot", R"({"status": {"code": "0"}, "data": {"hasNext": 0,
      "bookReviews": [{"reviewId": 1}, {"reviewId": 2}], "otherReviews": [{"reviewId": 3}, {"reviewId": 4}]}})");
  refresh(screen);
  // The second row is a middle row because the run continues in the next section, which then
  // starts with 2 and ends with 3. Placed by section, each pair would read {1, 3}.
  EXPECT_EQ(positions(screen, 0), (std::vector<unsigned>{1, 2}));
  EXPECT_EQ(positions(screen, 1), (std::vector<unsigned>{2, 3}));

  // One record in all lists is the only row.
  replyJSONText("bookReviewHot", R"({"status": {"code": "0"}, "data": {"hasNext": 0,
      "bookReviews": [{"reviewId": 1}], "otherReviews": []}})");
  refresh(screen);
  EXPECT_EQ(positions(screen, 0), (std::vector<unsigned>{4}));
}

TEST_F(ReviewListTest, SectionsWithoutRecordsShowNoDataRows) {
  auto screen = open(scriptedBase());
  auto& table = *screen->tableView();
  // Even with no section mapped the table is told of one section, and that section has no rows
  // while noDataRows is 0.
  screen->iDataSource().clear();
  EXPECT_EQ(screen->numberOfSectionsInTableView(table), 1);
  EXPECT_EQ(screen->tableView_numberOfRowsInSection(table, 0), 0);

  screen->iDataSource()[0] = "bookReviews";
  screen->noDataRows = 2;
  // No refresh takes place in this test, so the table has to be told to ask for its row count
  // again before rows() can see the two.
  table.reloadData();
  ASSERT_EQ(rows(screen), 2);
  for (int64_t row = 0; row < 2; ++row) {
    const auto path = pf::ui::IndexPath::forRow_inSection(row, 0);
    // A no-data row is 44 points high, unlike the 60 of a review row, so the height alone tells
    // which kind the screen chose.
    EXPECT_EQ(screen->tableView_heightForRowAtIndexPath(table, path), 44);
    auto cell = std::dynamic_pointer_cast<QVBookReviewsNoDataCell>(screen->tableView_cellForRowAtIndexPath(table, path));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), QVBookReviewsNoDataCell::kIdentifier);
    EXPECT_EQ(cell->label()->text(), pf::String("没有数据"));
  }
}

TEST_F(ReviewListTest, ARowPastTheEndOfItsListIsANoDataRow) {
  auto screen = open(scriptedBase());
  script(page(1, 3, false));
  refresh(screen);
  auto& table = *screen->tableView();
  // The refresh has logged its three layouts; after clearing, an entry could come only from the
  // calls for the row past the end.
  computed().clear();
  // The table still asks for row 5 of a list that has three.
  const auto path = pf::ui::IndexPath::forRow_inSection(5, 0);
  EXPECT_EQ(screen->tableView_heightForRowAtIndexPath(table, path), 44);
  EXPECT_TRUE(std::dynamic_pointer_cast<QVBookReviewsNoDataCell>(screen->tableView_cellForRowAtIndexPath(table, path)));
  EXPECT_TRUE(computed().empty()) << "no record read";
  const pf::Value list = screen->listWithSection(0);
  // Covers a negative index, the first index past the end of three records, and one far beyond.
  // Each gives nil, as does a source that is not a list, while index 2, the last record, is found.
  for (int64_t index : {-1, 3, 100}) EXPECT_TRUE(screen->objectAtIndex_source(index, list).isNil()) << index;
  EXPECT_TRUE(screen->objectAtIndex_source(0, pf::Value("not a list")).isNil());
  EXPECT_FALSE(screen->objectAtIndex_source(2, list).isNil());
}

TEST_F(ReviewListTest, ARefreshCancelsALoadMoreInFlightWhoseReplyNeverArrives) {
  auto screen = open(scriptedBase());
  script(page(1, 3, true));
  refresh(screen);
  // The next page comes slowly.
  pf::net::testing::Reply slow = pf::net::testing::Reply::text(page(4, 5, false));
  // The body is JSON sent through the plain text helper, so the content type is set by hand.
  slow.contentType = "application/json; charset=utf-8";
  slow.delaySeconds = 0.3;
  server().replyToAction("bookReviewHot", slow);
  // Putting the control into its loading state is what starts the load more here. The loadMore
  // helper would wait for an "end 3" that a cancelled load does not log.
  screen->loadMoreControl()->setLoadMoreState(QVLoadMoreControl::Loading);
  ASSERT_TRUE(screen->loadMoreControl()->loadMoring());
  // Waits until the server has the second request, so that the refresh really meets a load in
  // flight and the new script cannot answer it instead.
  ASSERT_TRUE(runUntil([&] { return requestsWithAction("bookReviewHot").size() == 2; }));

  script(page(1, 2, true));
  refresh(screen);
  EXPECT_FALSE(screen->loadMoreControl()->loadMoring());
  settle();
  // Goes past the 0.3 seconds the slow page is held back, so a late append would have happened by
  // the time the rows are counted.
  advance(1);
  EXPECT_EQ(rows(screen), 2) << "the slow page was never appended";
  // The "begin 3" has no matching "end 3": the cancelled load more ends without a report, and the
  // refresh runs its own begin and end.
  EXPECT_EQ(screen->events, (std::vector<std::string>{"begin 2", "end 2", "begin 3", "begin 2", "end 2"}));
}

// A page that failed must not move the page number on. Otherwise the retry would ask for page 3
// and the ten reviews of page 2 would be skipped.
TEST_F(ReviewListTest, ALoadMoreThatFailedAsksForTheSamePageAgain) {
  auto screen = open(storeBase());
  refresh(screen);
  screen->base = scriptedBase();
  failWith("bookReviewHot", pf::testing::FailKind::MalformedJSON);
  loadMore(screen);
  EXPECT_EQ(rows(screen), 10);
  EXPECT_EQ(screen->hud()->caption(), pf::String("数据格式错误"));
  EXPECT_EQ(screen->loadMoreControl()->loadMoreState(), QVLoadMoreControl::Normal) << "ready to try again";
  EXPECT_EQ(screen->tableView()->tableFooterView(), screen->loadMoreControl());
  ASSERT_EQ(requestsWithAction("bookReviewHot").size(), 1u);
  EXPECT_EQ(requestsWithAction("bookReviewHot")[0].formValue("pageIndex"), "2");

  screen->base = storeBase();
  loadMore(screen);
  EXPECT_EQ(rows(screen), 20);
  EXPECT_EQ(store().requestsWithAction("bookReviewHot").back().param("pageIndex"), "2");
}

// Goes through the load types with and without records. After a refresh the end text needs both
// records and the screen's consent; after an append it shows regardless of either; for the first,
// default and cache types it does not show.
TEST_F(ReviewListTest, TheEndTextShowsAfterARefreshWithRowsOrALoadMore) {
  auto screen = open(scriptedBase());
  auto& control = *screen->loadMoreControl();
  auto manager = screen->iDataManager();
  struct Case {
    uint32_t mode;
    int records;
    bool canShowTail;
    bool shows;
  };
  const Case cases[] = {
      {kQVLoadDataRefresh, 3, true, true},  {kQVLoadDataRefresh, 3, false, false},
      {kQVLoadDataRefresh, 0, true, false}, {kQVLoadDataAppend, 0, false, true},
      {kQVLoadDataAppend, 3, false, true},  {kQVLoadDataFirst, 3, true, false},
      {kQVLoadDataDefault, 3, true, false}, {kQVLoadDataCache, 3, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", " << c.records << " records, " << c.canShowTail);
    script(page(1, c.records, false));
    refresh(screen);
    screen->showTail = c.canShowTail;
    // Set after the refresh, which has a load type of its own, so that the question below is
    // answered for the mode of the case.
    manager->setILoadDataType(c.mode);
    EXPECT_EQ(screen->canShowDetailDescription(control), c.shows);
  }
  // As the footer shows it: after a last page with rows, the end text stays.
  screen->showTail = true;
  script(page(1, 3, false));
  refresh(screen);
  EXPECT_EQ(screen->tableView()->tableFooterView(), screen->loadMoreControl());
  EXPECT_EQ(control.label()->text(), pf::String("已加载完毕"));
  // The same last page again, this time without the screen's consent: the footer is then removed
  // altogether, not just left without text.
  screen->showTail = false;
  refresh(screen);
  EXPECT_FALSE(screen->tableView()->tableFooterView());
}

TEST_F(ReviewListTest, EachRowIsLaidOutOncePerRefresh) {
  auto screen = open(storeBase());
  refresh(screen);
  auto& table = *screen->tableView();
  // A copy, not a reference, because the log goes on growing while the table is scrolled and is
  // cleared before the last comparison.
  const auto once = computed();
  std::map<int64_t, int> perReview;
  for (const auto& c : once) ++perReview[c.reviewId];
  // The map has one entry per review, so equal sizes mean that no review was logged twice.
  EXPECT_EQ(perReview.size(), once.size()) << "no row twice";
  // The table is 568 points high and a row 60, so nine rows fit whole and part of a tenth may
  // show.
  EXPECT_GE(once.size(), 9u) << "the rows in view";

  // Heights asked again, the table scrolled through and reloaded: nothing new.
  for (int64_t row = 0; row < 10; ++row) {
    // Asking for the height of all ten rows also lays out those not yet in view, which is why ten
    // distinct reviews are expected further down.
    screen->tableView_heightForRowAtIndexPath(table, pf::ui::IndexPath::forRow_inSection(row, 0));
  }
  // Short of the bottom, where the footer would ask for the next page.
  for (double y : {30.0, 60.0, 0.0}) {
    table.setContentOffset({0, y});
    table.layoutIfNeeded();
  }
  table.reloadData();
  table.layoutIfNeeded();
  std::map<int64_t, int> afterScroll;
  for (const auto& c : computed()) ++afterScroll[c.reviewId];
  EXPECT_EQ(afterScroll.size(), computed().size()) << "each of the ten rows laid out once";
  EXPECT_EQ(afterScroll.size(), 10u);

  computed().clear();
  refresh(screen);
  // The layouts belong to the records, and a refresh brings new ones. The count matches the first
  // refresh because again just the rows the table asks for are laid out.
  EXPECT_EQ(computed().size(), once.size()) << "a refresh lays the rows out again";
}

TEST_F(ReviewListTest, GoingAwayTheScreenLetsGoOfItsServices) {
  auto factory = QVServiceFactory::shareServiceFactory();
  // The factory is shared, so the test compares with the count it finds instead of assuming that
  // no services exist.
  const size_t before = factory->serviceKeys().size();
  {
    auto screen = open(scriptedBase());
    ASSERT_TRUE(screen->iService());
    EXPECT_EQ(screen->iService()->iDataManager(), screen->iDataManager());
    EXPECT_EQ(factory->serviceKeys().size(), before + 1);
    // A request in flight when the screen goes is never answered to it.
    pf::net::testing::Reply slow = pf::net::testing::Reply::text(page(1, 3, false));
    slow.delaySeconds = 0.2;
    server().replyToAction("bookReviewHot", slow);
    // Calls the screen directly, since the helper would wait for the reply and leave nothing in
    // flight.
    screen->refresh();
    // Releases the window's hold on the screen; the test's own reference goes at the end of the
    // block. Both must be gone before the service count is read again.
    window()->setRootViewController(nullptr);
  }
  EXPECT_EQ(factory->serviceKeys().size(), before);
  settle();
  // Lets the 0.2 seconds of the slow reply pass with the screen gone. There is no expectation
  // after it: the reply has to arrive without reaching the destroyed screen.
  advance(1);
}

}  // namespace
}  // namespace bookstore
