/*
 * Tests the recommendation screen by pushing it onto a navigation stack and steering the service
 * behind it. Each test first writes a file of entries and sets latency or offline on the service
 * state, then opens the screen and lets pending work and the clock run before looking at rows, the
 * waiting view and the failure picture. The service state is reached through a static accessor on
 * the table class, so it outlives a single screen; it also records requests and handed-over
 * entries, which the tests read back.
 */
#include "app/shell/qv_app_recommend_view_controller.h"

#include <gtest/gtest.h>

#include "app/shell/shell_test_support.h"
#include "platform/core/json.h"

namespace {

class RecommendTest : public shell_test::ShellTest {
 protected:
  // Writes `count` entries, `pageSize` to a page, as the service's file.
  void writeEntries(int count, int pageSize) {
    pf::Array entries;
    for (int i = 0; i < count; ++i) {
      entries.add(pf::Dictionary{{"title", "好书推荐 " + std::to_string(i + 1)},
                                 {"ad_words", "每天一本好书，第 " + std::to_string(i + 1) + " 期"},
                                 {"icon", ""}});
    }
    // The page size travels in the file beside the entries, so a test decides how many rows the
    // first answer brings.
    writeHomeFile("Library/" + std::string(QVAppRecommendTableView::kEntriesFile),
                  *pf::jsonString(pf::Value(pf::Dictionary{{"pageSize", pageSize}, {"entries", entries}})));
  }
  pf::Ref<QVAppRecommendViewController> open() {
    auto screen = pushScreen<QVAppRecommendViewController>("QVAppRecommendViewController");
    // A failed push returns null, which the caller's ASSERT_TRUE reports.
    if (screen) settle();
    advance(1);
    return screen;
  }
  static QVAppRecommendServiceState& service() { return QVAppRecommendTableView::service(); }
  // Judged by the superview, because the controller still holds the view after it has been taken
  // off the screen.
  static bool waiting(const QVAppRecommendViewController& screen) {
    return screen.mLoadingWaitView()->superview() != nullptr;
  }
  void expectFailedState(const QVAppRecommendViewController& screen) {
    EXPECT_TRUE(waiting(screen));
    // A failed ASSERT leaves only this helper, but that is enough to keep the next line from
    // dereferencing a null picture.
    ASSERT_TRUE(screen.mNoNetworkImageView());
    EXPECT_EQ(screen.mNoNetworkImageView()->superview(), screen.mLoadingWaitView().get());
    EXPECT_TRUE(screen.mLoadingActivityIndicator()->isHidden());
    EXPECT_EQ(screen.mLoadingStatusLabel()->text(), pf::String(QVAppRecommendViewController::kFailedText));
    EXPECT_EQ(screen.mTableView()->numberOfRowsInSection(0), 0);
  }
};

TEST_F(RecommendTest, NothingLoadedShowsTheFailureNotAnEmptyList) {
  struct Case {
    const char* name;
    int entries;  // -1: no file at all
    bool offline;
  };
  for (const Case& c : {Case{"empty answer", 0, false}, Case{"no file", -1, false}, Case{"offline", 5, true}}) {
    SCOPED_TRACE(c.name);
    if (c.entries >= 0) writeEntries(c.entries, 10);
    // Set on every pass, since the value would otherwise carry over from the case before.
    service().offline = c.offline;
    auto screen = open();
    ASSERT_TRUE(screen);
    expectFailedState(*screen);
    if (c.offline) {
      EXPECT_FALSE(saveSnapshot(*window(), "recommend_failed").empty());
    }
    personalTab()->popViewControllerAnimated(false);
    advance(1);
  }
}

TEST_F(RecommendTest, ALoadingRowWhileEntriesRemainThatATapDoesNotHandOver) {
  writeEntries(3, 2);
  // The delay keeps the first answer pending, so the waiting view can be examined; open() is not
  // used because it would run the clock on.
  service().latencySeconds = 2;
  auto screen = pushScreen<QVAppRecommendViewController>("QVAppRecommendViewController");
  ASSERT_TRUE(screen);
  EXPECT_TRUE(waiting(*screen));
  EXPECT_EQ(screen->mLoadingStatusLabel()->text(), pf::String(QVAppRecommendViewController::kWaitingText));
  EXPECT_TRUE(screen->mLoadingActivityIndicator()->isAnimating());
  EXPECT_FALSE(saveSnapshot(*window(), "recommend_waiting").empty());
  service().latencySeconds = 0;
  settle();
  advance(2);

  auto& table = *screen->mTableView();
  EXPECT_FALSE(waiting(*screen));
  EXPECT_EQ(table.appKey().size(), 24u);
  ASSERT_EQ(table.numberOfRowsInSection(0), 3) << "two entries and the loading row";
  auto loading = table.cellForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(2, 0));
  ASSERT_TRUE(loading);
  EXPECT_EQ(loading->textLabel()->text(), pf::String(QVAppRecommendViewController::kLoadingRowText));
  auto first = table.cellForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(0, 0));
  EXPECT_EQ(first->textLabel()->text(), pf::String("好书推荐 1"));
  EXPECT_EQ(first->detailTextLabel()->text(), pf::String("每天一本好书，第 1 期"));
  EXPECT_FALSE(saveSnapshot(*window(), "recommend_list").empty());

  // The section comes before the row here, the reverse of forRow_inSection: this taps row 2, the
  // loading row.
  tapRow(table, 0, 2);
  EXPECT_TRUE(service().handedOver.empty()) << "the loading row hands nothing over";
  tapRow(table, 0, 1);
  ASSERT_EQ(service().handedOver.size(), 1u);
  // Rows count from 0 and titles from 1, so row 1 hands over the entry numbered 2.
  EXPECT_EQ(service().handedOver[0].first, 1);
  EXPECT_EQ(service().handedOver[0].second.get("title").description(), "好书推荐 2");
  EXPECT_FALSE(table.indexPathForSelectedRow()) << "the tapped row is deselected";

  // A second request while the first runs is ignored.
  table.requestNextPageInBackground();
  table.requestNextPageInBackground();
  EXPECT_EQ(service().requests, (std::vector<std::string>{"page 0", "page 1"}));
  settle();
  advance(1);
  EXPECT_TRUE(table.isAllLoaded());
  // The count was also 3 before, as two entries plus the loading row, so isAllLoaded is what tells
  // the two states apart.
  EXPECT_EQ(table.numberOfRowsInSection(0), 3) << "all three entries, no loading row";
  table.requestNextPageInBackground();
  EXPECT_EQ(service().requests.size(), 2u) << "nothing more to ask for";
}

TEST_F(RecommendTest, ScrollingNearTheEndAsksForTheNextPage) {
  writeEntries(30, 10);
  auto screen = open();
  ASSERT_TRUE(screen);
  auto& table = *screen->mTableView();
  // Ten entries of the first page and the loading row; the second page makes it 20 + 1 = 21.
  ASSERT_EQ(table.numberOfRowsInSection(0), 11);
  EXPECT_EQ(service().requests.size(), 1u);
  table.setContentOffset(pf::Point{0, table.contentSize().height - table.bounds().height()});
  // Checked before settle(): moving the offset to the bottom records the request at once.
  EXPECT_EQ(service().requests.back(), "page 1");
  settle();
  advance(1);
  EXPECT_EQ(table.numberOfRowsInSection(0), 21);

  // A failure after entries were loaded keeps the list.
  service().offline = true;
  table.setContentOffset(pf::Point{0, table.contentSize().height - table.bounds().height()});
  settle();
  advance(1);
  // The 20 loaded entries and the loading row both stay, as page 2 is still outstanding.
  EXPECT_EQ(table.numberOfRowsInSection(0), 21);
  EXPECT_FALSE(waiting(*screen));
  EXPECT_FALSE(screen->mNoNetworkImageView());
}

}  // namespace
