// The people-nearby list against the scripted test server, for replies the
// bookstore never gives: a first page with nobody on it. The list against
// the bookstore is in tools/bookstore/actions_nearby_screens_test.cpp.
#include "bookshelf/nearby/qv_share_book_controller.h"

#include <gtest/gtest.h>

#include "app/services/qv_stand_in.h"
#include "bookshelf/nearby/nearby_test_support.h"
#include "foundation/qv_global.h"
#include "platform/system/reachability.h"
#include "platform/ui/navigation_controller.h"

namespace {

// A successful reply in the shape the search expects: code 0 under status, the readers under
// data.nearbyList.
pf::Value page(pf::Array readers) {
  return pf::Dictionary{{"status", pf::Dictionary{{"code", 0}, {"message", ""}}},
                        {"data", pf::Dictionary{{"nearbyList", std::move(readers)}}}};
}

// Brings the device into the state that passes the checks in startOrTellWhyNot(): connected,
// logged in and with a position to report.
class ShareBookControllerTest : public nearby_test::NearbyServerTest {
 protected:
  // All of this has to stand before a test makes the screen, because viewDidLoad() runs the checks
  // straight away and would show a tip instead of locating.
  void SetUp() override {
    NearbyServerTest::SetUp();
    pf::Reachability::setStatusForTesting(pf::Reachability::Status::ReachableViaWiFi,
                                          pf::Reachability::Status::ReachableViaWiFi);
    QVGlobal::setToken(std::string("token-1"));
    QVGlobal::setIsLogin(true);
    QVStandIn::setServiceAnswers(QVStandInLocationManager::kService,
                                 pf::Dictionary{{"latitude", 30.0}, {"longitude", 120.0}});
  }
  void TearDown() override {
    // Lifts the forced connection status, so it does not carry over into later tests.
    pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
    NearbyServerTest::TearDown();
  }
};

// Follows pageCount_ over three replies: empty, one reader, one reader. The count goes 0, 1, 2,
// and the starts asked for are 0, 0 and 20.
TEST_F(ShareBookControllerTest, AnEmptyFirstPageShowsNoSeparatorsAndTheNextLoadAsksFromTheStart) {
  // Scripted before the screen exists, since showing it leads to the search without further
  // action.
  replyJSON("nearbySearch", page(pf::Array{}));
  auto screen = pf::make<QVShareBookController>();
  auto navigation = pf::ui::NavigationController::withRoot(screen);
  window()->setRootViewController(navigation);
  settle();
  // One request alone would not do: the reply must have been handled too, which shows when the
  // loading picture is gone.
  ASSERT_TRUE(runUntil([&] { return requestsWithAction("nearbySearch").size() == 1 && !screen->isLoadding(); }));
  settle();
  EXPECT_TRUE(screen->dataStores().empty());
  EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
  EXPECT_EQ(screen->tableView()->separatorStyle(), pf::ui::TableViewCellSeparatorStyle::None);
  EXPECT_TRUE(screen->navigationItem()->rightBarButtonItem()) << "the clear button all the same";
  EXPECT_EQ(screen->pageCount(), 0);

  // A reader appears: the next load still asks from the start, and appends.
  pf::Array one{pf::Dictionary{{"userId", "7"}, {"thumb", ""}, {"distance", 0.5},
                               {"books", pf::Array{pf::Dictionary{{"title", "论语"}, {"productId", 10001}}}}}};
  replyJSON("nearbySearch", page(one));
  screen->tableViewControllerLoadMore(*screen);
  ASSERT_TRUE(runUntil([&] { return screen->dataStores().size() == 1; }));
  const auto asked = requestsWithAction("nearbySearch");
  ASSERT_EQ(asked.size(), 2u);
  // The empty page left pageCount_ at 0, so the start is 0 * 20.
  EXPECT_EQ(asked[1].formValue("start"), "0");
  EXPECT_EQ(asked[1].formValue("limit"), "20");
  EXPECT_EQ(screen->pageCount(), 1);
  EXPECT_EQ(screen->tableView()->separatorStyle(), pf::ui::TableViewCellSeparatorStyle::SingleLine);
  // One more appended to a list of one.
  replyJSON("nearbySearch", page(one));
  screen->tableViewControllerLoadMore(*screen);
  ASSERT_TRUE(runUntil([&] { return screen->dataStores().size() == 2; }));
  // The start counts pages and not readers: one filled page gives 1 * 20, though the list held a
  // single reader when this was asked.
  EXPECT_EQ(requestsWithAction("nearbySearch").at(2).formValue("start"), "20");
}

}  // namespace
