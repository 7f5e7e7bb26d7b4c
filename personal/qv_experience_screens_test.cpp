// The reading-experience timeline and page against scripted replies: year
// rows, the day shown as "今天", row heights, the pull's control and ring,
// one request at a time, every failure with and without entries, cancels;
// the page's bridge handlers on the packaged page, the share figure, the
// share, the pull and the addresses a page may not have fetched. Paging
// against the bookstore is in tools/bookstore/actions_experience_test.cpp.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "app/screens/qv_neighbour_services.h"
#include "app/shell/shell_test_support.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "personal/personal_classes.h"
#include "personal/qv_experience_detail_view_controller.h"
#include "personal/qv_person_history_view_controller.h"
#include "foundation/qv_font.h"
#include "platform/ui/web/web_url.h"
#include "ui/qv_navigation_bar_button.h"

namespace {

// The action by which replies are scripted and sent requests are counted.
constexpr const char* kList = "getExperienceInfoList";

// Milliseconds of a local time in Shanghai (8 hours ahead of UTC).
int64_t local(int year, int month, int day, int hour = 12, int minute = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  // timegm takes the fields as UTC, so 8 hours come off: noon on 1 May 2015 becomes 04:00 UTC,
  // 1430452800000. The year and day texts expected below hold when the code under test works in
  // the same zone.
  return (int64_t(timegm(&t)) - 8 * 3600) * 1000;
}

// The book name is pasted in unescaped, so it must not hold quotes or backslashes.
std::string entry(int64_t time, int type = 1, const std::string& book = "论语") {
  return "{\"recordTime\":" + std::to_string(time) + ",\"type\":" + std::to_string(type) +
         ",\"remarks\":{\"bookName\":\"" + book + "\"}}";
}

// Keeps the entries in the order given, since the timeline tests depend on the reply's order. No
// entries give an empty list, not a missing one. hasNext is 1 or 0, and 0 is what brings the
// closing entry.
std::string listReply(const std::vector<std::string>& entries, int64_t serverTime, int hasNext) {
  std::string list;
  for (const auto& e : entries) list += (list.empty() ? "" : ",") + e;
  return "{\"status\":{\"code\":0},\"data\":{\"experienceInfoList\":[" + list + "],\"systemDate\":" +
         std::to_string(serverTime) + ",\"isHasNextPage\":" + std::to_string(hasNext) + "}}";
}

// Drives the timeline screen against the scripted server. The helpers call the screen's own
// callbacks in place of gestures, then wait until the list is no longer loading, so a test can
// check the rows right after them.
class ExperienceScreensTest : public shell_test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    registerPersonalClasses();
    // With the online flag at "0" the test addresses are the ones in use, and both lead to the
    // scripted server.
    configure(pf::Dictionary{{IS_ONLINE_FLAG, "0"},
                             {HTTP_TEST_URL, serverURL("/service")},
                             {HTTP_TEST_HTML5, serverURL("/reader/h5")},
                             {CLIENT_VERSION_NO, "4.0.0"},
                             {CHANNLE_ID, "1000"}});
    share_ = std::make_shared<QVStandInShareService>();
    qvSetShareService(share_);
    QVGlobal::setIsLogin(true);
    QVGlobal::setToken(std::string("t-1"));
  }
  void TearDown() override {
    qvSetShareService(nullptr);
    ShellTest::TearDown();
  }

  // Sends what the screen asks and lets the answer in.
  void awaitList(size_t count) {
    // count is the total since the test began, not the number of new requests. Returning means the
    // request went out and its answer had a chance to arrive; callers wait for the end of loading
    // themselves.
    EXPECT_TRUE(runUntil([&] { return requestsWithAction(kList).size() >= count; })) << failureContext();
    settle();
    advance(0.1);
    settle();
  }
  pf::Ref<QVPersonHistoryViewController> openTimeline(bool wait = true) {
    auto screen = pushScreen<QVPersonHistoryViewController>("QVPersonHistoryViewController",
                                                           pf::Dictionary{{"referType", "personal"}}, 0);
    EXPECT_TRUE(screen);
    // Without waiting, the screen comes back with its request still under way, which the cancel
    // test needs. On a second opening within one test awaitList(1) is already met by the earlier
    // request, and the wait for isListLoading does the work.
    if (screen && wait) {
      awaitList(1);
      EXPECT_TRUE(runUntil([&] { return !screen->isListLoading(); })) << failureContext();
      settle();
    }
    return screen;
  }
  void pull(QVPersonHistoryViewController& screen) {
    // Counted before the pull, because the request may go out within the call. If the screen
    // starts no load there is nothing to await, and the helper returns instead of running into a
    // timeout.
    const size_t before = requestsWithAction(kList).size();
    screen.refreshControlDidLoadding(*screen.iRefreshControl());
    if (screen.isListLoading()) awaitList(before + 1);
    EXPECT_TRUE(runUntil([&] { return !screen.isListLoading(); })) << failureContext();
    settle();
  }
  void loadMore(QVPersonHistoryViewController& screen) {
    const size_t before = requestsWithAction(kList).size();
    // As the footer does when the table rests at its end.
    screen.iLoadMoreControl()->setLoadMoreState(QVLoadMoreControl::Loading);
    // A complete list starts no load here, so the same call also serves to show that nothing is
    // sent.
    if (screen.isListLoading()) awaitList(before + 1);
    EXPECT_TRUE(runUntil([&] { return !screen.isListLoading(); })) << failureContext();
    settle();
  }
  // The timeline as text: a year row as "[2015]", a record as its year and
  // type, the closing entry "end", the no-data entry "none".
  static std::vector<std::string> rows(const QVPersonHistoryViewController& screen) {
    std::vector<std::string> out;
    for (const auto& e : screen.iDataArray()) {
      // The year flag is tested before the type, so a flagged row is listed by its year whatever
      // type it carries.
      if (e->iSingleYeay()) out.push_back("[" + e->iYeay().value_or("").utf8() + "]");
      else if (e->iType() == QVExperience::kTypeClosing) out.push_back("end");
      else if (e->iType() == QVExperience::kTypeNoData) out.push_back("none");
      else out.push_back(e->iYeay().value_or("").utf8() + "/" + std::to_string(e->iType()));
    }
    return out;
  }
  static std::string param(const pf::testing::RecordedRequest& request, const char* name) {
    return request.formValue(name).value_or("<none>");
  }

  std::shared_ptr<QVStandInShareService> share_;
};

TEST_F(ExperienceScreensTest, FirstPageAsksForTheNewestWithTheSourceAndShowsRecordsWithYearRows) {
  const int64_t server = local(2015, 8, 1);
  // Four records over three years: a year row comes after the last record of a year once an older
  // year follows. The 2013 record at the bottom gets none, as the next page may hold more of 2013.
  replyJSONText(kList, listReply({entry(local(2015, 7, 1), 1), entry(local(2015, 3, 1), 2), entry(local(2014, 9, 1), 3),
                                  entry(local(2013, 1, 1), 4)},
                                 server, 1));
  auto screen = openTimeline();
  ASSERT_TRUE(screen);
  const auto asked = requestsWithAction(kList);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(param(asked[0], "pageSize"), "20");
  EXPECT_EQ(param(asked[0], "isIncrement"), "false");
  EXPECT_EQ(param(asked[0], "recordTime"), "0");
  EXPECT_EQ(param(asked[0], "referType"), "personal");
  EXPECT_EQ(param(asked[0], "token"), "t-1");
  // No year row above the newest record; none for the closing entry yet.
  EXPECT_EQ(rows(*screen), (std::vector<std::string>{"2015/1", "2015/2", "[2015]", "2014/3", "[2014]", "2013/4"}));
  EXPECT_TRUE(screen->iHasNextPage());
  EXPECT_EQ(screen->iServerTime(), server);
  // Four records and two year rows; the reply announces another page, so there is no closing
  // entry.
  EXPECT_EQ(screen->iTableView()->numberOfRowsInSection(0), 6);

  // A further page: only the new boundary gets a row; it asks with the
  // bottom record's time, never a year row's.
  replyJSONText(kList, listReply({entry(local(2013, 1, 1) - 1000, 5), entry(local(2012, 12, 1), 6)}, server, 0));
  // The first new entry is one second older than the bottom record and still in 2013, so no row
  // goes between the two pages. The [2013] row comes a record later, where 2012 begins.
  loadMore(*screen);
  EXPECT_EQ(param(requestsWithAction(kList).back(), "recordTime"), std::to_string(local(2013, 1, 1)));
  EXPECT_EQ(rows(*screen), (std::vector<std::string>{"2015/1", "2015/2", "[2015]", "2014/3", "[2014]", "2013/4", "2013/5",
                                                     "[2013]", "2012/6", "end"}));
  EXPECT_FALSE(screen->iHasNextPage());
  auto closing = screen->iDataArray().back()->content();
  ASSERT_TRUE(closing);
  EXPECT_EQ(closing->string().utf8(), QVExperience::kClosingText);

  // Complete: reaching the end asks nothing more.
  const size_t before = requestsWithAction(kList).size();
  // The last reply said there is no next page, so this call must end without a load.
  loadMore(*screen);
  EXPECT_EQ(requestsWithAction(kList).size(), before);
  EXPECT_EQ(screen->iLoadMoreControl()->loadMoreState(), QVLoadMoreControl::Complete) << "the footer shows the list complete";

  // A refresh: above the old ones, in the reply's order, a row where 2016
  // meets 2015; the closing entry and the paging stay.
  replyJSONText(kList, listReply({entry(local(2016, 2, 1), 7), entry(local(2016, 1, 1), 8)}, local(2016, 2, 2), 1));
  pull(*screen);
  EXPECT_EQ(param(requestsWithAction(kList).back(), "isIncrement"), "true");
  // The refresh asks from the newest record held, 1 July 2015, while paging asked from the oldest.
  EXPECT_EQ(param(requestsWithAction(kList).back(), "recordTime"), std::to_string(local(2015, 7, 1)));
  EXPECT_EQ(rows(*screen), (std::vector<std::string>{"2016/7", "2016/8", "[2016]", "2015/1", "2015/2", "[2015]", "2014/3",
                                                     "[2014]", "2013/4", "2013/5", "[2013]", "2012/6", "end"}));
  // The refresh reply says 1 for a next page; the value stays false because a refresh does not
  // speak for the older end of the list.
  EXPECT_FALSE(screen->iHasNextPage());
}

TEST_F(ExperienceScreensTest, TheServersDayReadsToday) {
  // The server's clock stands at 09:00 on 14 May 2015. The first entry is of that day. The second
  // has the same day and month a year earlier, so the year must count. The third is about nine
  // hours old but from the day before, so the calendar day decides and not the hours passed.
  const int64_t server = local(2015, 5, 14, 9);
  replyJSONText(kList, listReply({entry(local(2015, 5, 14, 8, 30)), entry(local(2014, 5, 14, 8, 30)),
                                  entry(local(2015, 5, 13, 23, 59))},
                                 server, 0));
  auto screen = openTimeline();
  ASSERT_TRUE(screen);
  std::vector<std::string> dates;
  for (const auto& e : screen->iDataArray()) {
    // The 2014 entry between two of 2015 brings in year rows, which have no date text to compare.
    if (!e->iSingleYeay() && e->iType() != QVExperience::kTypeClosing) dates.push_back(screen->dateTextForEntry(*e).utf8());
  }
  EXPECT_EQ(dates, (std::vector<std::string>{"今天", "05-14", "05-13"}));
  // Laid out first so that the row has a cell to look up.
  screen->iTableView()->layoutIfNeeded();
  auto first = pf::cast<QVPersonHistoryCell>(
      screen->iTableView()->cellForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(0, 0)));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->iDateLabel()->text().utf8(), "今天");
  EXPECT_EQ(first->iTimeLabel()->text().utf8(), "08:30");
}

// 72 is the least height of a record row; a description that needs more sets the height itself,
// plus 47 points for the rest. Both records are of 2015, so no year row shifts the second one from
// index 1.
TEST_F(ExperienceScreensTest, RowHeightsAreSeventyTwoOrTheDescriptionPlusFortySeven) {
  const std::string longName(60, 'x');
  replyJSONText(kList, listReply({entry(local(2015, 5, 1), 1, "论语"),
                                  "{\"recordTime\":" + std::to_string(local(2015, 4, 1)) +
                                      ",\"type\":7,\"remarks\":{\"bookName\":\"论语\",\"comment\":\"" +
                                      std::string("学而时习之不亦说乎有朋自远方来不亦乐乎人不知而不愠不亦君子乎") + "\"}}"},
                                 local(2015, 5, 2), 1));
  auto screen = openTimeline();
  ASSERT_TRUE(screen);
  auto& table = *screen->iTableView();
  EXPECT_EQ(screen->tableView_heightForRowAtIndexPath(table, pf::ui::IndexPath::forRow_inSection(0, 0)), 72.0);
  const auto review = screen->iDataArray()[1]->content();
  // Measured with the font size, width and line spacing the row is expected to use, and a height
  // limit too large to matter.
  const double measured =
      QVTextSizeWithLineSpacing(review->string(), QVFont::systemFontOfSize(12), QVPersonHistoryCell::kContentWidth, 1e9, 6)
          .height;
  // Makes sure the example is long enough: at 25 points or less the minimum of 72 would hide a
  // wrong sum.
  ASSERT_GT(measured + 47, 72);
  EXPECT_DOUBLE_EQ(*screen->tableView_heightForRowAtIndexPath(table, pf::ui::IndexPath::forRow_inSection(1, 0)),
                   measured + 47);
}

TEST_F(ExperienceScreensTest, EmptyHistoryIsOneTableHighRowUntilAPullBringsEntries) {
  replyJSONText(kList, listReply({}, local(2015, 5, 2), 0));
  auto screen = openTimeline();
  ASSERT_TRUE(screen);
  EXPECT_EQ(rows(*screen), (std::vector<std::string>{"none"}));
  // The reply has no record to take a year from; its one time is the systemDate, in 2015.
  EXPECT_EQ(screen->iDataArray()[0]->iYeay().value_or("").utf8(), "2015");
  auto& table = *screen->iTableView();
  // The row fills the table, which leaves the notice in the middle of the screen area.
  EXPECT_EQ(screen->tableView_heightForRowAtIndexPath(table, pf::ui::IndexPath::forRow_inSection(0, 0)),
            table.frame().height());
  table.layoutIfNeeded();
  auto cell = pf::cast<QVPersonHistoryCell>(table.cellForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(0, 0)));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->iActionType(), QVExperience::kTypeNoData);
  EXPECT_NEAR(cell->iImageView()->frame().minY(), table.frame().height() / 2 - 35, 1);

  // The pull has no record to start from, so it asks with 0 like a first load, and its records
  // take the place of the no-data row. Since the reply announces a next page, no closing entry
  // follows.
  replyJSONText(kList, listReply({entry(local(2015, 5, 2)), entry(local(2015, 5, 1), 2)}, local(2015, 5, 3), 1));
  pull(*screen);
  EXPECT_EQ(param(requestsWithAction(kList).back(), "recordTime"), "0");
  EXPECT_EQ(rows(*screen), (std::vector<std::string>{"2015/1", "2015/2"}));
  // A reused cell comes back to the record layout.
  table.reloadData();
  table.layoutIfNeeded();
  auto reused = pf::cast<QVPersonHistoryCell>(table.cellForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(0, 0)));
  ASSERT_TRUE(reused);
  // The no-data layout had moved these views to the middle, so showing a record has to set their
  // frames back.
  EXPECT_EQ(reused->iImageView()->frame(), pf::makeRect(48, 15, 35, 35));
  EXPECT_EQ(reused->iDateLabel()->frame(), pf::makeRect(10, 28, 35, 12));
}

// Two things end separately: the control after a fixed delay, the ring with the request. The
// second pull checks that they stay apart even when no new request is made.
TEST_F(ExperienceScreensTest, PullEndsAfterASecondWhileTheRingTurnsUntilTheReply) {
  replyJSONText(kList, listReply({entry(local(2015, 5, 1))}, local(2015, 5, 2), 0));
  auto screen = openTimeline();
  ASSERT_TRUE(screen);
  // Held until the second pull's control has ended.
  server().replyToAction(kList, lateJSON(listReply({entry(local(2015, 5, 3))}, local(2015, 5, 3), 0), kHeldReplySeconds));
  // Called directly, because the pull helper would wait for a reply that is being held back.
  screen->refreshControlDidLoadding(*screen->iRefreshControl());
  EXPECT_TRUE(screen->iRefreshControl()->isRefreshing());
  EXPECT_TRUE(screen->isSyncAnimating());
  EXPECT_FALSE(screen->bgHeaderPhoto()->isUserInteractionEnabled());
  // Stops 0.05 seconds short of the delay and then goes 0.05 past it, so the end is pinned from
  // both sides.
  advance(QVPersonHistoryViewController::kRefreshEndDelay - 0.05);
  EXPECT_TRUE(screen->iRefreshControl()->isRefreshing());
  advance(0.1);
  EXPECT_FALSE(screen->iRefreshControl()->isRefreshing());
  EXPECT_TRUE(screen->isSyncAnimating()) << "the ring turns until the reply";

  // A second pull while the first waits sends nothing, and its control
  // still ends after a second.
  screen->refreshControlDidLoadding(*screen->iRefreshControl());
  advance(QVPersonHistoryViewController::kRefreshEndDelay + 0.05);
  EXPECT_FALSE(screen->iRefreshControl()->isRefreshing());
  EXPECT_TRUE(screen->isSyncAnimating()) << "the ring turns until the reply";
  // One request from opening and one from the first pull; the second pull must not have added a
  // third.
  ASSERT_TRUE(runUntil([&] { return requestsWithAction(kList).size() == 2; })) << failureContext();
  // Lets the held reply go; until now the request had to stay open for the ring checks to mean
  // anything.
  server().releaseDelays();
  EXPECT_TRUE(runUntil([&] { return !screen->isListLoading(); }, 10)) << failureContext();
  settle();
  // Counted again after the reply, in case the second pull had been put off and sent later.
  EXPECT_EQ(requestsWithAction(kList).size(), 2u);
  EXPECT_FALSE(screen->isSyncAnimating());
  EXPECT_TRUE(screen->bgHeaderPhoto()->isUserInteractionEnabled());
  // The new entry goes above the old one, and as both are of 2015 no year row parts them.
  EXPECT_EQ(rows(*screen), (std::vector<std::string>{"2015/1", "2015/1", "end"}));
}

// Runs each kind of failure twice: against an empty timeline, where the user needs a way to retry,
// and against one with an entry, where the rows must stay.
TEST_F(ExperienceScreensTest, FailuresShowAViewOnlyOnAnEmptyTimeline) {
  enum class Failure { kCode, kTransport, kNotADictionary };
  const struct {
    Failure failure;
    unsigned kind;  // on an empty timeline; 0: none
    const char* tip;
  } cases[] = {
      {Failure::kCode, QVInformationTypeLoadFailed, QVPersonHistoryViewController::kServerFailureText},
      {Failure::kTransport, QVInformationTypeNoNetworkRefresh, QVPersonHistoryViewController::kNetworkFailureText},
      // Not a dead end either: the same retry as a refusal.
      {Failure::kNotADictionary, QVInformationTypeLoadFailed, QVPersonHistoryViewController::kServerFailureText},
  };
  // Sets what the next list requests get: a refusal with its own code, a dropped connection, or
  // valid JSON that is a list and not a dictionary.
  auto script = [&](Failure failure) {
    switch (failure) {
      case Failure::kCode: replyJSONText(kList, "{\"status\":{\"code\":7,\"message\":\"坏了\"},\"data\":{}}"); break;
      case Failure::kTransport: failWith(kList, pf::testing::FailKind::ConnectionDropped); break;
      case Failure::kNotADictionary: replyJSONText(kList, "[1,2,3]"); break;
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.failure));
    // Empty: the view and the table hidden, or nothing at all.
    script(c.failure);
    auto screen = openTimeline();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->iDataArray().empty());
    if (c.kind != 0) {
      ASSERT_TRUE(screen->informationView());
      EXPECT_EQ(screen->informationView()->informationType(), c.kind);
      EXPECT_EQ(screen->informationView()->tips().value_or("").utf8(), c.tip);
      EXPECT_EQ(screen->informationView()->offsetTop(), 72);
      // The failure view stands in for the list, so the table and its pull control must both be
      // out of the way.
      EXPECT_TRUE(screen->iTableView()->isHidden());
      EXPECT_TRUE(screen->iRefreshControl()->isHidden());
    } else {
      EXPECT_FALSE(screen->informationView() && !screen->informationView()->isHidden());
      EXPECT_FALSE(screen->iTableView()->isHidden());
    }
    EXPECT_FALSE(screen->isSyncAnimating());

    // With entries: a failed pull or page changes nothing.
    personalTab()->popToRootViewControllerAnimated(false);
    settle();
    // The reply must announce a next page; otherwise loadMore below would find a complete list and
    // never reach the failure.
    replyJSONText(kList, listReply({entry(local(2015, 5, 1))}, local(2015, 5, 2), 1));
    screen = openTimeline();
    ASSERT_TRUE(screen);
    script(c.failure);
    pull(*screen);
    loadMore(*screen);
    EXPECT_EQ(rows(*screen), (std::vector<std::string>{"2015/1"}));
    EXPECT_FALSE(screen->informationView() && !screen->informationView()->isHidden());
    EXPECT_FALSE(screen->iTableView()->isHidden());
    // The footer stays, ready for another try: older entries still exist.
    EXPECT_NE(screen->iLoadMoreControl()->loadMoreState(), QVLoadMoreControl::Complete);
    EXPECT_EQ(screen->iTableView()->tableFooterView(), screen->iLoadMoreControl());
    // Back to the root, so the next failure also starts from an empty timeline.
    personalTab()->popToRootViewControllerAnimated(false);
    settle();
  }
}

TEST_F(ExperienceScreensTest, TheServerFailureViewsButtonStartsAgainFromTheNewest) {
  replyJSONText(kList, "{\"status\":{\"code\":7},\"data\":{}}");
  auto screen = openTimeline();
  ASSERT_TRUE(screen && screen->informationView());
  replyJSONText(kList, listReply({entry(local(2015, 5, 1))}, local(2015, 5, 2), 0));
  // Calls the delegate method in place of a tap on the view's button.
  screen->informationView_informationType(*screen->informationView(), QVInformationTypeLoadFailed);
  // Two in all: the refused first request and the retry.
  awaitList(2);
  EXPECT_TRUE(runUntil([&] { return !screen->isListLoading(); })) << failureContext();
  settle();
  EXPECT_EQ(param(requestsWithAction(kList).back(), "recordTime"), "0");
  EXPECT_EQ(rows(*screen), (std::vector<std::string>{"2015/1", "end"}));
  // Either is accepted: the failure view may be removed or just hidden.
  EXPECT_TRUE(!screen->informationView() || screen->informationView()->isHidden());
  EXPECT_FALSE(screen->iTableView()->isHidden());
}

// A cancelled request ends as a failure of the transport would, but the user caused it by leaving,
// so no failure view may show. The timeline is still empty and has to ask again when it comes
// back.
TEST_F(ExperienceScreensTest, LeavingCancelsQuietlyAndAnEmptyTimelineAsksAgainOnReturn) {
  // Five seconds late, so the reply is still outstanding when the next screen goes on top.
  server().replyToAction(kList, lateJSON(listReply({entry(local(2015, 5, 1))}, local(2015, 5, 2), 0), 5));
  auto screen = openTimeline(false);
  ASSERT_TRUE(screen);
  EXPECT_TRUE(runUntil([&] { return requestsWithAction(kList).size() >= 1; })) << failureContext();
  // If the load had already ended here, the test would say nothing about cancelling.
  ASSERT_TRUE(screen->isListLoading());
  // The experience page pushed over it before the reply.
  screen->goToDetaileExprenceDataViewController();
  advance(0.5);
  EXPECT_TRUE(runUntil([&] { return !screen->isListLoading(); })) << failureContext();
  EXPECT_FALSE(screen->informationView() && !screen->informationView()->isHidden()) << "no no-network view for a cancel";
  // Replaces the late reply, so the request made on return is answered without the delay.
  replyJSONText(kList, listReply({entry(local(2015, 5, 1))}, local(2015, 5, 2), 0));
  personalTab()->popViewControllerAnimated(false);
  advance(0.5);
  // The second request in all: the cancelled one counts as the first, as it did reach the server.
  awaitList(2);
  EXPECT_TRUE(runUntil([&] { return !screen->isListLoading(); })) << failureContext();
  settle();
  EXPECT_EQ(rows(*screen), (std::vector<std::string>{"2015/1", "end"}));
}

// -- The page.

class ExperiencePageTest : public ExperienceScreensTest {
 protected:
  // The path of the configured web-page address with "/myExperience" behind it. It must follow
  // both the base set in SetUp and the path given in the calls below.
  static constexpr const char* kDataPath = "/reader/h5/myExperience";

  // The first wait is for the page itself. The steps after it let the page's own data request,
  // made on load, go out and come back, so that request counts and the share figure are settled on
  // return.
  pf::Ref<QVExperienceDetailViewController> openPage() {
    auto page = pf::make<QVExperienceDetailViewController>();
    personalTab()->pushViewController_animated(page, false);
    advance(0.1);
    EXPECT_TRUE(runUntil([&] { return !page->webView()->isLoading(); })) << failureContext();
    settle();
    advance(0.1);
    settle();
    return page;
  }
  // Has to be in place before openPage, as the page asks for its data while loading.
  void replyData(const std::string& json) {
    pf::testing::Reply reply;
    reply.contentType = "application/json; charset=utf-8";
    reply.body = pf::Data::fromString(json);
    server().reply("GET", kDataPath, reply);
  }
  size_t dataRequests() const {
    size_t n = 0;
    // Compares the path alone, so requests with different queries count alike.
    for (const auto& r : requests()) n += r.path == kDataPath;
    return n;
  }
  // What the page's callback got for `name` with `data` (JSON).
  std::string call(QVExperienceDetailViewController& page, const std::string& name, const std::string& data) {
    // Clears the last answer first, or a second call would take it for its own. The data is pasted
    // in as script source: a text needs its own quotes, while null and 5 are used bare.
    page.webView()->stringByEvaluatingJavaScriptFromString("window.__answer = undefined; QVBridge.callHandler('" + name + "', " +
                                                          data + ", function (r) { window.__answer = r; });");
    EXPECT_TRUE(runUntil([&] {
      // Tests for the type and not for an empty text, because "" is a real answer of several
      // handlers.
      return page.webView()->stringByEvaluatingJavaScriptFromString("typeof window.__answer") != "undefined";
    })) << name;
    return page.webView()->stringByEvaluatingJavaScriptFromString("String(window.__answer)");
  }
};

TEST_F(ExperiencePageTest, HandlersAnswerThePackagedPage) {
  replyData("{\"status\":{\"code\":0},\"data\":{\"beatOtherReader\":0.5,\"recordCount\":3}}");
  auto page = openPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(pf::ui::web::pathOfFileURL(page->webView()->request().url), QVExperienceDetailViewController::pagePath());
  const std::string font = call(*page, "getServerFont", "null");
  // Checks the file itself and not just the text of the path, as the page has to be able to load
  // the font.
  EXPECT_TRUE(std::filesystem::exists(font)) << font;
  EXPECT_EQ(call(*page, "getUserToken", "null"), "t-1");
  // The flag goes off while the token stays set, which proves that the flag governs the answer.
  // The page's own request went out before this, so it still carries the token checked below.
  QVGlobal::setIsLogin(false);
  EXPECT_EQ(call(*page, "getUserToken", "null"), "") << "a kept token with the login flag off";
  EXPECT_EQ(call(*page, "noSuchHandler", "{}"), QVExperienceDetailViewController::kBridgeAcknowledgement);
  // The page asked for its figures once on load, with the query after "&".
  ASSERT_EQ(dataRequests(), 1u);
  const auto asked = requests();
  for (const auto& r : asked) {
    if (r.path != kDataPath) continue;
    bool from = false, token = false;
    // "from" comes with the page's own address and "token" is added on the way out; finding both
    // shows that the two parts were joined into one valid query.
    for (const auto& [k, v] : r.query) {
      from |= k == "from" && v == "yueli";
      token |= k == "token" && v == "t-1";
    }
    EXPECT_TRUE(from && token);
  }
  // The figures are on the page.
  EXPECT_NE(page->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('beat').textContent"), "");
  EXPECT_EQ(page->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('beat').textContent"), "50%");
}

TEST_F(ExperiencePageTest, OnlyACodeZeroReplySetsTheShareFigure) {
  // The figures cover cutting instead of rounding (0.856, 0.999), the single-precision case
  // (0.29), both ends of the range and values beyond it, which read as 0. The last two have no
  // figure at all: a refusal that still carries a usable number, and a body that is no JSON.
  const struct {
    std::string body;
    std::optional<std::string> figure;
  } cases[] = {
      {"{\"status\":{\"code\":0},\"data\":{\"beatOtherReader\":0.856}}", "85%"},
      {"{\"status\":{\"code\":0},\"data\":{\"beatOtherReader\":1}}", "100%"},
      {"{\"status\":{\"code\":0},\"data\":{\"beatOtherReader\":0.999}}", "99%"},
      {"{\"status\":{\"code\":0},\"data\":{\"beatOtherReader\":0.29}}", "29%"},
      {"{\"status\":{\"code\":0},\"data\":{}}", "0%"},
      {"{\"status\":{\"code\":0},\"data\":{\"beatOtherReader\":1e30}}", "0%"},
      {"{\"status\":{\"code\":0},\"data\":{\"beatOtherReader\":-1e300}}", "0%"},
      {"{\"status\":{\"code\":9,\"message\":\"no\"},\"data\":{\"beatOtherReader\":0.5}}", std::nullopt},
      {"<html>error</html>", std::nullopt},
  };
  for (const auto& c : cases) {
    replyData(c.body);
    // A new page for each case, because a figure once set would survive the cases that must leave
    // none.
    auto page = openPage();
    ASSERT_TRUE(page);
    const std::string answer = call(*page, "getMyExperience", "{\"url\": \"/myExperience?x=1\"}");
    // Holds for the refusal and the HTML body too: the screen judges the reply for its own figure
    // but passes the text on unchanged.
    EXPECT_EQ(answer, c.body) << "the page gets the body as sent";
    EXPECT_EQ(page->iShareContent() ? std::optional<std::string>(page->iShareContent()->utf8()) : std::nullopt, c.figure)
        << c.body;
    personalTab()->popToRootViewControllerAnimated(false);
    settle();
  }
}

TEST_F(ExperiencePageTest, DataFailureAnswersEmptyAndAddressesOffTheHostSendNothing) {
  server().reply("GET", kDataPath, [] {
    pf::testing::Reply r;
    // Closes the connection before any of the body is sent, so the client sees a transport failure
    // and not an empty reply.
    r.closeAfterBytes = 0;
    r.body = pf::Data::fromString("{}");
    return r;
  }());
  auto page = openPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(call(*page, "getMyExperience", "{\"url\": \"/myExperience?x=1\"}"), "");
  EXPECT_FALSE(page->iShareContent());
  // Taken after the page's own request and the failed call, so what follows is measured alone.
  const size_t before = requests().size();
  // Each item is script source with its own quotes: four backslashes in the script text are two in
  // the address. The list covers text that would run on from the host name, addresses with a host
  // of their own, an "@" later in a path, and two values that are no text.
  for (const char* url : {"\".evil.net/x\"", "\"@evil.net/x\"", "\"//evil.net/x\"", "\"\\\\\\\\evil.net\"",
                          "\"http://evil.net/x\"", "\"/x?a=b@c\"", "5", "null"}) {
    EXPECT_EQ(call(*page, "getMyExperience", std::string("{\"url\": ") + url + "}"), "") << url;
  }
  EXPECT_EQ(call(*page, "getMyExperience", "\"/myExperience\""), "") << "no dictionary";
  EXPECT_EQ(requests().size(), before) << "nothing was sent";
  EXPECT_FALSE(logsContain("evil.net/x?")) << "nothing was asked of another host";
}

TEST_F(ExperiencePageTest, ShareNeedsAFigureAndSendsAPictureOfTheWholePage) {
  // A refusal, so the page is open and loaded but has no figure to share.
  replyData("{\"status\":{\"code\":7}}");
  auto page = openPage();
  ASSERT_TRUE(page);
  ASSERT_FALSE(page->iShareContent());
  // The handler looks at the button's style alone, so a button made here does as well as the one
  // in the bar.
  auto share = QVNavigationBarButton::buttonWithFrame(pf::makeRect(0, 0, 44, 44), QVNavigationBarButtonStyleShareWhite);
  page->navigationBarButtonAction(share.get());
  EXPECT_TRUE(findLabel(QVExperienceDetailViewController::kNoDataTip)) << failureContext();
  EXPECT_TRUE(share_->calls.empty());

  // The same page asks again and this time gets its figure, which is enough to make sharing work
  // without opening it anew.
  replyData("{\"status\":{\"code\":0},\"data\":{\"beatOtherReader\":0.856,\"recordCount\":12}}");
  call(*page, "getMyExperience", "{\"url\": \"/myExperience?x=1\"}");
  // Scrolls down first, so a picture that began at the visible part would lack the top of the
  // page.
  page->webView()->scrollView()->setContentOffset(pf::Point{0, 40});
  const pf::Size content = page->webView()->scrollView()->contentSize();
  page->navigationBarButtonAction(share.get());
  ASSERT_EQ(share_->calls.size(), 1u);
  const auto& arguments = share_->calls[0].arguments;
  const pf::Dictionary* dic = arguments.at(0).dictionary();
  ASSERT_TRUE(dic);
  EXPECT_EQ(dic->get("content").stringValue().utf8(), "85%");
  EXPECT_EQ(dic->get("bookDesc").stringValue().utf8(), "");
  auto image = dic->get("shareImage").object<pf::gfx::Image>();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size().height, content.height) << "the scrolled-away parts too";
  // The third argument is the share source; 6 stands for this page.
  EXPECT_EQ(arguments.at(2).integerValue(), 6);
  // Taking the picture must not leave the page scrolled elsewhere.
  EXPECT_EQ(page->webView()->scrollView()->contentOffset().y, 40) << "the page stays where it was";
}

TEST_F(ExperiencePageTest, APullLoadsThePageAgainAndStops) {
  replyData("{\"status\":{\"code\":0},\"data\":{\"beatOtherReader\":0.5}}");
  auto page = openPage();
  ASSERT_TRUE(page);
  const size_t before = dataRequests();
  // The control has to be refreshing before the event is sent, since the handler ignores a value
  // change without a pull under way.
  page->refreshControl()->beginRefreshing();
  page->refreshControl()->sendActionsForControlEvents(pf::ui::ControlEventValueChanged);
  EXPECT_TRUE(runUntil([&] { return !page->refreshControl()->isRefreshing(); })) << failureContext();
  // The pull ends with the load, but the page's data request may come later; these steps let it
  // reach the server before it is counted.
  settle();
  advance(0.1);
  settle();
  EXPECT_EQ(dataRequests(), before + 1) << "the page was loaded again and asked again";
}

}  // namespace
