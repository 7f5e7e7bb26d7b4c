// The guess-you-like list against scripted replies: its two forms, its
// layout with fewer books than asked for, every reply that brings none, and
// where a cover leads. The cart's form against the bookstore is in
// tools/bookstore/actions_cart_test.cpp.
#include "store/purchase/qv_guess_you_like_view_controller.h"

#include <gtest/gtest.h>

#include "platform/core/class_registry.h"
#include "platform/runtime/notification_center.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"
#include "store/also_buy_test_support.h"
#include "store/purchase/detail_stand_in.h"
#include "store/purchase/store_purchase_classes.h"
#include "store/store_classes.h"

namespace {

using pf::Ref;
using pf::testing::FailKind;

using purchase_testing::DetailStandIn;

// A reply with `count` books at data -> ebookList.
pf::Value reply(int count) {
  pf::Array list;
  // The tests that tap a cover rely on the ids running on from 9000: index 2 is "9002".
  for (int i = 0; i < count; ++i) list.add(also_buy_test::book(i, "http://127.0.0.1:1"));
  return pf::Dictionary{{"status", pf::Dictionary{{"code", 0}}},
                        {"data", pf::Dictionary{{"ebookList", list}, {"ebookTotalNum", count}}}};
}

class GuessYouLikeTest : public also_buy_test::ServiceFixture<pf::testing::UiTest> {
 protected:
  void SetUp() override {
    // This override replaces the base version, so the service set-up has to be called by name
    // before anything is registered.
    ServiceFixture::SetUp();
    registerStoreClasses();
    registerStorePurchaseClasses();
    DetailStandIn::registerClass();
  }

  // The list of `type` laid over a host's view, as the cart and the search
  // result place it; waits for its request to end.
  Ref<QVGuessYouLikeViewController> load(unsigned type, const Ref<pf::ui::ViewController>& host = nullptr) {
    // The reply has to be scripted before this call, because asking for the view loads it and
    // sends the request. The type comes first for the same reason: the lower half's frame is fixed
    // while the view is built.
    auto list = pf::make<QVGuessYouLikeViewController>();
    list->setGuessUlikeType(type);
    // Without a host the list has no navigation controller to turn to, which the last test uses.
    if (host) list->setFathViewController(host);
    list->view()->setFrame(window()->bounds());
    window()->addSubview(list->view());
    // The handler clears request_ and lays the view out in one run, so once the field is seen
    // empty the books are in place as well.
    EXPECT_TRUE(runUntil([&] { return !list->request(); })) << failureContext();
    settle();
    return list;
  }
};

TEST_F(GuessYouLikeTest, AsksForFourBooksAndNothingElse) {
  replyJSON("guessulike", reply(4));
  auto list = load(1);
  const auto sent = requestsWithAction("guessulike");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  // Copied into a map for lookup by name. The absent keys are checked with count(), since
  // operator[] would insert them.
  std::map<std::string, std::string> query(sent[0].query.begin(), sent[0].query.end());
  EXPECT_EQ(query["pageNum"], "1");
  EXPECT_EQ(query["pageSize"], "4");
  EXPECT_EQ(query.count("columnCode"), 0u);
  EXPECT_EQ(query.count("productId"), 0u);
  EXPECT_EQ(list->coverButtons().size(), 4u);
}

TEST_F(GuessYouLikeTest, TwoBooksFillAStripThatDoesNotScroll) {
  replyJSON("guessulike", reply(2));
  auto list = load(1);
  ASSERT_EQ(list->booksArray().size(), 2u);
  // 80 * 2 + 4, well within the 320 points of the screen.
  EXPECT_EQ(list->myScrollView()->contentSize().width, 164);
  EXPECT_FALSE(list->myScrollView()->isScrollEnabled());
  EXPECT_FALSE(list->bottonHalfView()->isHidden());
  EXPECT_FALSE(list->guessLabel()->isHidden());
  EXPECT_EQ(list->guessLabel()->text(), pf::String("猜你喜欢"));
  // The test screen is the tall mode: the cart's halves sit at 30 and 260.
  EXPECT_EQ(list->topHalfView()->frame(), pf::makeRect(0, 30, 320, 220));
  EXPECT_EQ(list->bottonHalfView()->frame(), pf::makeRect(0, 260, 320, 240));
  // The second cover starts one step after the first, 13 + 80 = 93, and its tag is 800 + 1.
  const pf::Rect second = list->coverButtons()[1]->frame();
  EXPECT_EQ(second, pf::makeRect(93, 0, 56, 80));
  EXPECT_EQ(list->coverButtons()[1]->tag(), 801);
  EXPECT_EQ(list->topNoBookTipLabel()->text(), pf::String("土豪、您的购物车是空的"));
  EXPECT_FALSE(list->topGotoShopBtn()->isHidden());
  // The marker occurs twice and only the last one changes; the folder name keeps its own.
  EXPECT_EQ(QVGuessYouLikeViewController::coverURLForImageURL("http://h/cover_c_x/cover_c_1.png"),
            "http://h/cover_c_x/cover_e_1.png");
}

TEST_F(GuessYouLikeTest, WithoutBooksOnlyTheUpperHalfShowsLower) {
  struct Case {
    const char* name;
    std::function<void()> script;
  };
  // The refused reply does carry a book, so an empty array there proves that the status is checked
  // before the list is read. The others bring no list at all, or no reply.
  const std::vector<Case> cases = {
      {"refused", [this] { replyJSONText("guessulike", R"({"status":{"code":1},"data":{"ebookList":[{"productId":1}]}})"); }},
      {"no list", [this] { replyJSONText("guessulike", R"({"status":{"code":0},"data":{}})"); }},
      {"not an object", [this] { replyJSONText("guessulike", "\"text\""); }},
      {"connection dropped", [this] { failWith("guessulike", FailKind::ConnectionDropped); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script();
    // Each case loads a controller of its own, so no books or views carry over.
    auto list = load(1);
    EXPECT_TRUE(list->booksArray().empty());
    EXPECT_TRUE(list->bottonHalfView()->isHidden());
    // The place for a tall cart without books, 90 points lower than with them.
    EXPECT_EQ(list->topHalfView()->frame(), pf::makeRect(0, 120, 320, 180));
    EXPECT_TRUE(list->topTipImageView()->image()) << "the picture is there in every case";
    // The gap is 20 without books and 18 with them.
    EXPECT_EQ(list->topNoBookTipLabel()->frame().minY(), list->topTipImageView()->frame().maxY() + 20);
    // The window would otherwise keep this case's view underneath the next one.
    list->view()->removeFromSuperview();
  }
}

TEST_F(GuessYouLikeTest, TheSearchFormHasNoButton) {
  replyJSON("guessulike", reply(3));
  auto list = load(0);
  EXPECT_EQ(list->topNoBookTipLabel()->text(), pf::String("我们已掘地三尺，目前还未找到…"));
  EXPECT_TRUE(list->topGotoShopBtn()->isHidden());
  // The same frame as the cart's with books on this screen; the forms differ in the lower half, at
  // 225 instead of 260, and in the tip's height, 16 instead of 14.
  EXPECT_EQ(list->topHalfView()->frame(), pf::makeRect(0, 30, 320, 220));
  EXPECT_EQ(list->bottonHalfView()->frame(), pf::makeRect(0, 225, 320, 220));
  EXPECT_EQ(list->topNoBookTipLabel()->frame().height(), 16);
}

TEST_F(GuessYouLikeTest, ACoverOpensItsBookOnTheHostsNavigation) {
  replyJSON("guessulike", reply(4));
  // The test keeps its own reference to the host, as the list holds it only weakly. The list
  // itself is not in the navigation stack, so the push has to go through the host's controller.
  auto host = pf::make<QVBaseViewController>();
  auto navigation = pf::ui::NavigationController::withRoot(host);
  window()->setRootViewController(navigation);
  settle();
  auto list = load(1, host);
  list->coverButtons()[2]->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  settle();
  // Cover 2 belongs to the book "9002", and 22 is the controller's kEntryCode.
  EXPECT_TRUE(purchase_testing::isDetailOf(navigation->topViewController(), "9002", 22));
}

TEST_F(GuessYouLikeTest, WithoutANavigationControllerACoverPostsTheScreen) {
  replyJSON("guessulike", reply(2));
  auto list = load(1);
  // Made before the tap, so that it is already listening. Nothing settles between the tap and the
  // checks: the notification has to arrive within the tap itself.
  purchase_testing::StoreTabStandIn storeTab;
  list->coverButtons()[0]->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  EXPECT_EQ(storeTab.posts, 1);
  EXPECT_TRUE(purchase_testing::isDetailOf(storeTab.pushed, "9000", 22));
}

}  // namespace
