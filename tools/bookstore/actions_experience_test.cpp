// The reading experience against the bookstore: the list paged older by
// time and newer without gaps, the entries a purchase and synced notes add,
// the page's figures; and the timeline screen paging to its closing entry,
// an empty history filled by a pull, and new entries pulled in twice.
#include <gtest/gtest.h>

#include <set>

#include <httplib.h>

#include "app/frame/qv_controller_manager.h"
#include "foundation/qv_global.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/placeholders/placeholder_classes.h"
#include "model/model_classes.h"
#include "personal/personal_classes.h"
#include "personal/qv_person_history_view_controller.h"
#include "platform/net/url.h"
#include "platform/ui/navigation_controller.h"
#include "tools/bookstore/actions_experience.h"
#include "tools/bookstore/actions_sync.h"
#include "tools/bookstore/testing/bookstore_fixture.h"
#include "tools/bookstore/text_util.h"

namespace bookstore {
namespace {

// Checks the list action in two ways: by raw posts, and through a real timeline screen pushed on
// the personal tab whose rows are compared with what the posts return. The raw helpers build on
// each other: one posts a request, one takes the record times out of its reply, one walks the
// pages to the end. The screen helpers note how many list requests the store has logged, act, then
// wait for one more and for loading to stop. Entries are kept by account id, so a test logs in
// before it sets them.
constexpr const char* kList = "getExperienceInfoList";

class ExperienceTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    // Registered before any controller is loaded, because openTimeline later asks for its screen
    // by class name, as a string.
    registerModelClasses();
    registerPlaceholderClasses();
    registerPersonalClasses();
    auto manager = QVControllerManager::shareManager();
    manager->loaddingRootControllerAtWindow(window());
    settle();
    // The same index personalTab() reads: the timeline is pushed into this tab's navigation
    // controller, so this tab has to be the selected one.
    manager->rootViewController()->setSelectedIndex(3);
    advance(1);
  }

  // `time` is a record time in milliseconds and acts as a cursor. With "false" the page goes older
  // from it, 0 meaning from the newest; with "true" it holds entries newer than it. A reply that
  // is no dictionary fails the test and gives an empty page.
  pf::Dictionary page(const std::string& increment, int64_t time, int64_t size = 20) {
    const pf::Value reply = post({{"action", kList}, {"pageSize", size}, {"isIncrement", increment}, {"recordTime", time},
                                  {"referType", "personal"}});
    const pf::Dictionary* body = reply.dictionary();
    EXPECT_TRUE(body);
    if (!body) return {};
    EXPECT_EQ(body->get("status").dictionary()->get("code").integerValue(), 0);
    const pf::Value data = body->get("data");
    return data.dictionary() ? *data.dictionary() : pf::Dictionary();
  }
  // Keeps the reply's order, which the tests check. A reply without a list reads the same as an
  // empty page.
  static std::vector<int64_t> times(const pf::Dictionary& data) {
    std::vector<int64_t> out;
    const pf::Value list = data.get("experienceInfoList");
    if (!list.array()) return out;
    for (const auto& e : list.array()->values()) out.push_back(e.dictionary()->get("recordTime").integerValue());
    return out;
  }
  // Every entry from the newest, by pages of `size`.
  std::vector<int64_t> everything(int64_t size) {
    std::vector<int64_t> all;
    int64_t time = 0;
    // Bounds the walk, so a store that kept announcing a next page would still let the test end.
    // At one entry a page it reaches 100 entries at most.
    for (int guard = 0; guard < 100; ++guard) {
      const pf::Dictionary data = page("false", time, size);
      const auto got = times(data);
      all.insert(all.end(), got.begin(), got.end());
      if (data.get("isHasNextPage").integerValue() == 0 || got.empty()) break;
      // The oldest time of this page is the cursor for the next. That works only while entries
      // have distinct times: two sharing one across a page border would lose the second.
      time = got.back();
    }
    return all;
  }
  // Entries lie a minute apart, newest first, so no two share a time: entries(1400000000000, 3)
  // gives 1400000000000, 1399999940000 and 1399999880000.
  static json entries(int64_t newest, int count) {
    json out = json::array();
    for (int i = 0; i < count; ++i) {
      out.push_back({{"recordTime", newest - i * 60000}, {"type", 1}, {"remarks", {{"bookName", "新" + std::to_string(i)}}}});
    }
    return out;
  }

  pf::Ref<pf::ui::NavigationController> personalTab() {
    auto manager = QVControllerManager::shareManager();
    return pf::cast<pf::ui::NavigationController>(manager->rootViewController()->viewControllers().at(3));
  }
  // `count` is the total the log must reach, not an increase. The request is awaited first: asked
  // too early, the loading check could pass before loading had begun.
  void await(QVPersonHistoryViewController& screen, size_t count) {
    EXPECT_TRUE(runUntil([&] { return store().requestsWithAction(kList).size() >= count; })) << failureContext();
    EXPECT_TRUE(runUntil([&] { return !screen.isListLoading(); })) << failureContext();
    settle();
  }
  pf::Ref<QVPersonHistoryViewController> openTimeline() {
    auto screen = pf::cast<QVPersonHistoryViewController>(QVControllerManager::shareManager()->controllerWithClassName_parameter(
        "QVPersonHistoryViewController", pf::Value(pf::Dictionary{{"referType", "personal"}})));
    EXPECT_TRUE(screen);
    if (!screen) return nullptr;
    // Taken before the push, because showing the screen already sends the first request.
    const size_t before = store().requestsWithAction(kList).size();
    personalTab()->pushViewController_animated(screen, false);
    advance(0.1);
    await(*screen, before + 1);
    return screen;
  }
  void pull(QVPersonHistoryViewController& screen) {
    const size_t before = store().requestsWithAction(kList).size();
    // Calls the screen's own refresh callback directly, in place of a drag on the table.
    screen.refreshControlDidLoadding(*screen.iRefreshControl());
    await(screen, before + 1);
    advance(1.1);
  }
  void loadMore(QVPersonHistoryViewController& screen) {
    // A page the footer started by itself has to finish first; otherwise its request could be
    // counted as the one asked for below.
    EXPECT_TRUE(runUntil([&] { return !screen.isListLoading(); })) << failureContext();
    const size_t before = store().requestsWithAction(kList).size();
    // As the footer does when the table rests at its end.
    screen.iLoadMoreControl()->setLoadMoreState(QVLoadMoreControl::Loading);
    // With no next page the screen starts no load, and waiting for another request would fail. The
    // closing entry's test relies on this way out.
    if (screen.isListLoading()) await(screen, before + 1);
    advance(1);
  }
  // The records' times, top first.
  static std::vector<int64_t> records(const QVPersonHistoryViewController& screen) {
    std::vector<int64_t> out;
    for (const auto& e : screen.iDataArray()) {
      // Leaves out the rows the screen adds around the records, so the result can be compared
      // directly with everything().
      if (!e->iSingleYeay() && e->iType() != QVExperience::kTypeClosing && e->iType() != QVExperience::kTypeNoData) {
        out.push_back(e->recordTimeValue());
      }
    }
    return out;
  }
};

TEST_F(ExperienceTest, OlderPagesReachTheOldestAndNewerOnesFillTheGapInOrder) {
  const Account account = loginAs(kSeededHistoryReader);
  const std::vector<int64_t> seeded = everything(20);
  ASSERT_GT(seeded.size(), 20u) << "the seeded history spans pages";
  const std::set<int64_t> distinct(seeded.begin(), seeded.end());
  EXPECT_EQ(distinct.size(), seeded.size());
  // Sorted when read backwards means newest first. Equal neighbours would pass here, which is why
  // distinctness is checked separately above.
  EXPECT_TRUE(std::is_sorted(seeded.rbegin(), seeded.rend())) << "newest first";
  EXPECT_EQ(everything(7), seeded) << "any page size lists the same";
  // Every type, public and private channels, deletions.
  std::set<int64_t> types;
  // All eight types have to occur among the newest 50 entries, not just somewhere in the history.
  const pf::Dictionary first = page("false", 0, 50);
  for (const auto& e : first.get("experienceInfoList").array()->values()) types.insert(e.dictionary()->get("type").integerValue());
  EXPECT_EQ(types, (std::set<int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  const double now = nowSeconds() * 1000;
  EXPECT_NEAR(double(first.get("systemDate").integerValue()), now, 60000);

  // 45 newer entries after a long absence: pulls from the old top bring
  // them in twenties, oldest twenty first, each page newest first.
  addExperienceEntries(store(), account.id, entries(int64_t(now) + 3600000, 45));
  int64_t top = seeded.front();
  std::vector<int64_t> pulled;
  // Three pulls bring 20, 20 and 5 entries; the fourth comes back empty and ends the loop.
  for (int pull = 0; pull < 4; ++pull) {
    const auto got = times(page("true", top));
    if (got.empty()) break;
    EXPECT_TRUE(std::is_sorted(got.rbegin(), got.rend()));
    EXPECT_GT(got.back(), top);
    // Each pull is newer than the one before, so it goes in front, and its first time becomes the
    // next cursor.
    pulled.insert(pulled.begin(), got.begin(), got.end());
    top = got.front();
  }
  EXPECT_EQ(pulled.size(), 45u);
  const auto all = everything(20);
  // Pulling upwards and paging downwards have to give the same 45 entries in the same order.
  EXPECT_EQ(std::vector<int64_t>(all.begin(), all.begin() + 45), pulled);
}

TEST_F(ExperienceTest, PurchasesAndSyncedNotesAddEntriesEachAtATimeOfItsOwn) {
  const Account account = loginAs("actions@example.com");
  // Emptied first, so whatever is listed later comes from the grant and the synced marks alone.
  setExperienceEntries(store(), account.id, json::array());
  EXPECT_TRUE(times(page("false", 0)).empty());
  grant(account, 10002);
  seedSyncNotes(store(), account.id, 10001, 3);
  const pf::Dictionary data = page("false", 0);
  std::map<int64_t, int> byType;
  for (const auto& e : data.get("experienceInfoList").array()->values()) {
    const pf::Dictionary& d = *e.dictionary();
    ++byType[d.get("type").integerValue()];
    // Type 8 is the purchase's entry; its remarks have to carry the title of the granted book.
    if (d.get("type").integerValue() == 8) {
      EXPECT_EQ(d.get("remarks").dictionary()->get("bookName").stringValue().utf8(), store().catalog().book(10002)->bookName);
    }
  }
  // The synced marks are notes, or underlines where no note was written.
  EXPECT_EQ(byType[5] + byType[6], 3);
  EXPECT_EQ(byType[8], 1);
  EXPECT_EQ(byType.size(), byType[5] ? 3u : 2u);
  const auto got = times(data);
  EXPECT_EQ(std::set<int64_t>(got.begin(), got.end()).size(), got.size()) << "notes of one upload share no time";
  // One entry a page still pages through all four.
  EXPECT_EQ(everything(1), got);
}

TEST_F(ExperienceTest, RefusalsAndThePagesFigures) {
  // Has to come before loginAs, while requests still go out without an account.
  EXPECT_NE(post({{"action", kList}, {"pageSize", 20}, {"isIncrement", "false"}, {"recordTime", 0}})
                .dictionary()->get("status").dictionary()->get("code").integerValue(),
            0)
      << "logged out";
  const Account account = loginAs("figures@example.com");
  // One parameter is out of range in each: a page size of zero, a direction that is neither "true"
  // nor "false", a negative time.
  for (const pf::Dictionary& bad :
       {pf::Dictionary{{"action", kList}, {"pageSize", 0}, {"isIncrement", "false"}, {"recordTime", 0}},
        pf::Dictionary{{"action", kList}, {"pageSize", 20}, {"isIncrement", "yes"}, {"recordTime", 0}},
        pf::Dictionary{{"action", kList}, {"pageSize", 20}, {"isIncrement", "false"}, {"recordTime", -1}}}) {
    EXPECT_EQ(post(bad).dictionary()->get("status").dictionary()->get("code").integerValue(), kBadParameter);
  }
  setExperienceEntries(store(), account.id, entries(1400000000000, 12));
  const std::string token = QVGlobal::getToken().value_or("");
  httplib::Client client("127.0.0.1", store().port());
  // Parsing doesn't throw. No answer gives null and a malformed body a discarded value, so the
  // is_object checks catch both.
  auto get = [&](const std::string& path) {
    const auto answer = client.Get(path);
    return answer ? json::parse(answer->body, nullptr, false) : json();
  };
  // The token is encoded because it may hold characters that have a meaning of their own in a
  // query.
  const json reply = get("/reader/h5/myExperience?from=yueli&token=" + pf::percentEncodeComponent(token));
  ASSERT_TRUE(reply.is_object());
  EXPECT_EQ(reply["status"]["code"], 0);
  EXPECT_DOUBLE_EQ(reply["data"]["beatOtherReader"].get<double>(), 0.5);
  EXPECT_EQ(reply["data"]["startCount"], 12);
  EXPECT_EQ(reply["data"]["recordCount"], 12);
  const json refused = get("/reader/h5/myExperience?from=yueli");
  ASSERT_TRUE(refused.is_object());
  EXPECT_NE(refused["status"]["code"], 0);
}

TEST_F(ExperienceTest, TimelinePagesToItsClosingEntryThenAsksNothing) {
  const Account account = loginAs("timeline@example.com");
  // 45 entries make pages of 20, 20 and 5: one loaded on opening, two by the footer.
  setExperienceEntries(store(), account.id, entries(1400000000000, 45));
  auto screen = openTimeline();
  ASSERT_TRUE(screen);
  EXPECT_EQ(records(*screen).size(), 20u);
  EXPECT_TRUE(screen->iHasNextPage());
  // The footer may start a page by itself when the table rests at its end.
  for (int i = 0; i < 5 && screen->iHasNextPage(); ++i) loadMore(*screen);
  const auto shown = records(*screen);
  EXPECT_EQ(shown, everything(20));
  EXPECT_EQ(shown.size(), 45u);
  EXPECT_EQ(screen->iDataArray().back()->iType(), QVExperience::kTypeClosing);
  const size_t asked = store().requestsWithAction(kList).size();
  // With the closing entry shown, the footer's state change must not reach the store, so the
  // logged count stays as it was.
  loadMore(*screen);
  EXPECT_EQ(store().requestsWithAction(kList).size(), asked);
}

// A new account read, shared and noted nothing before it was made: its
// timeline starts empty, as its figures say.
TEST_F(ExperienceTest, ANewAccountsTimelineStartsEmptyAndFillsFromPullsNoneLostOrDoubled) {
  const Account account = loginAs("empty@example.com");
  EXPECT_TRUE(times(page("false", 0, 50)).empty()) << "no seeded history";
  auto screen = openTimeline();
  ASSERT_TRUE(screen);
  // Fatal on failure, since the next line indexes the first row.
  ASSERT_EQ(screen->iDataArray().size(), 1u);
  EXPECT_EQ(screen->iDataArray()[0]->iType(), QVExperience::kTypeNoData);
  // The no-data row fills the whole height of the table.
  EXPECT_EQ(*screen->tableView_heightForRowAtIndexPath(*screen->iTableView(), pf::ui::IndexPath::forRow_inSection(0, 0)),
            screen->iTableView()->frame().height());

  addExperienceEntries(store(), account.id, entries(1400000000000, 3));
  pull(*screen);
  EXPECT_EQ(records(*screen).size(), 3u) << "the no-data row gave way";
  for (const auto& e : screen->iDataArray()) EXPECT_NE(e->iType(), QVExperience::kTypeNoData);

  // 25 newer: two pulls bring them all, once each, newest on top.
  addExperienceEntries(store(), account.id, entries(1500000000000, 25));
  pull(*screen);
  // The first pull adds a full page of 20 to the 3 already there; the second adds the remaining 5,
  // making 28.
  EXPECT_EQ(records(*screen).size(), 23u);
  pull(*screen);
  const auto shown = records(*screen);
  EXPECT_EQ(shown.size(), 28u);
  EXPECT_EQ(std::set<int64_t>(shown.begin(), shown.end()).size(), shown.size());
  // Equality with the store's own list also proves that the last five landed above the twenty, not
  // below them.
  EXPECT_EQ(shown, everything(20));
  pull(*screen);
  EXPECT_EQ(records(*screen), shown) << "a pull with nothing new changes nothing";
}

}  // namespace
}  // namespace bookstore
