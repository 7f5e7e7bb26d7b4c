// The cart screen against scripted replies: every way the sale-state refresh
// and the favourite requests can fail, replies short of a field, the rows'
// content and where a row leads. The main paths against the bookstore (the
// refresh, the empty cart's recommendations, buying) are in
// tools/bookstore/actions_cart_test.cpp.
#include "store/purchase/qv_shopping_car_view_controller.h"

#include <gtest/gtest.h>

#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "platform/core/class_registry.h"
#include "platform/core/singleton.h"
#include "platform/runtime/notification_center.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"
#include "store/also_buy_test_support.h"
#include "store/purchase/detail_stand_in.h"
#include "store/purchase/store_purchase_classes.h"
#include "store/qv_shopping_car_btn.h"
#include "store/store_classes.h"

namespace {

using pf::Ref;
using pf::testing::FailKind;

using purchase_testing::DetailStandIn;

// A cart entry as the book detail writes it.
pf::Dictionary entry(const std::string& productId, const std::string& name, const pf::Value& price) {
  // Only the id, the name and the price vary between entries. The price is a loose value so that a
  // test can store it as a number (1250) or as text ("5"), and the row has to cope with both.
  return pf::Dictionary{{"author", "作者"},      {"bookName", pf::String(name)},
                        {"imgUrl", pf::String("http://127.0.0.1:1/files/covers/cover_c_" + productId + ".png")},
                        {"fileType", "epub"},     {"honor", "4"},
                        {"iosPrice", price},      {"isbn", ""},
                        {"price", ""},            {"productId", pf::String(productId)},
                        {"publishDate", ""},      {"freeEpubSize", 0},
                        {"freeFileSize", 0},      {"fullEpubSize", 0},
                        {"fullFileSize", 0}};
}

// Each test scripts its replies first, fills the stored cart next and opens the screen last,
// because opening is what sends the refresh. The helpers read both the stored cart and the
// screen's own list, so a test can check that the two still agree.
class ShoppingCarTest : public also_buy_test::ServiceFixture<pf::testing::UiTest> {
 protected:
  // The base goes first because it provides the reply scripting used below. The answer to
  // "guessulike" is set for all tests, since a cart that becomes empty in any of them asks for the
  // recommendations by itself.
  void SetUp() override {
    ServiceFixture::SetUp();
    registerStoreClasses();
    registerStorePurchaseClasses();
    DetailStandIn::registerClass();
    replyJSON("guessulike", also_buy_test::reply(0));
  }
  // The shared cart button outlives a screen, so it is dropped here; otherwise the badge of one
  // test would carry over into the next.
  void TearDown() override {
    pf::Singleton::reset(QVShoppingCarBtn::kSingletonName);
    ServiceFixture::TearDown();
  }

  // Adds the books in the order of the ids, which is also the order the rows and the refresh's
  // productIds must keep. Id "1" becomes the book "书1" at 300, which a row shows as 3.00 yuan.
  static void fill(const std::vector<std::string>& ids) {
    for (const auto& id : ids) QVUtility::addBookIntoCartWith(id, entry(id, "书" + id, 300));
  }
  static std::vector<std::string> cartIds() { return QVUtility::getCartBooks().keys(); }
  // The ids in row order, read from the screen's list and not from the stored cart; cartIds()
  // gives the other side of the comparison.
  static std::vector<std::string> screenIds(const QVShoppingCarViewController& screen) {
    std::vector<std::string> ids;
    for (const auto& book : screen.shopCarArray()) ids.push_back(book->productId_.stringValue().utf8());
    return ids;
  }

  // The cart by class name in a navigation controller, its refresh answered
  // when it sends one.
  Ref<QVShoppingCarViewController> open(bool inNavigation = true) {
    // Making the screen by name depends on the registrations in SetUp.
    auto screen = pf::cast<QVShoppingCarViewController>(
        QVControllerManager::shareManager()->controllerWithClassName("QVShoppingCarViewController"));
    // A fatal assertion cannot be used in a function that returns a value, so a failure is
    // recorded here and null returned; callers assert on the result before touching it.
    EXPECT_TRUE(screen);
    if (!screen) return nullptr;
    if (inNavigation) {
      navigation_ = pf::ui::NavigationController::withRoot(screen);
      window()->setRootViewController(navigation_);
    } else {
      window()->setRootViewController(screen);
    }
    // The request is null before it is sent as well as after it is answered, so this wait means
    // something only because becoming the root has already started the refresh. With an empty cart
    // it ends at once.
    EXPECT_TRUE(runUntil([&] { return !screen->shopCarRequest(); })) << failureContext();
    settle();
    return screen;
  }
  // The layout pass comes first so that rows changed by a reload have their cells before the
  // lookup. Tests call this again after each change instead of keeping a cell, which a reload may
  // have replaced or given to another book.
  Ref<QVShoppingCarTableViewCell> row(QVShoppingCarViewController& screen, int64_t index) {
    screen.tableView()->layoutIfNeeded();
    return pf::cast<QVShoppingCarTableViewCell>(
        screen.tableView()->cellForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(index, 0)));
  }
  // Favourites start as an empty dictionary, so the first tap on a row's favourite button is an
  // add and not a removal.
  static void logIn() {
    QVGlobal::setIsLogin(true);
    QVGlobal::setToken(std::string("tok-1"));
    QVNavigation::setCollectionData(pf::Dictionary{});
  }

  // Set only when open() is asked for a navigation controller; it stays null in the test that
  // opens the cart without one.
  Ref<pf::ui::NavigationController> navigation_;
};

// Whatever goes wrong with the refresh, neither the screen nor the stored cart may lose a book.
// The rounds share one stored cart: filling in the same three ids again must leave three books in
// the same order, not six.
TEST_F(ShoppingCarTest, ARefreshThatFailsKeepsEveryBook) {
  struct Case {
    const char* name;
    std::function<void()> script;
    const char* tip;
  };
  // Names book 2 as withdrawn. The refused reply carries this list along with code 2, so book 2
  // staying in the cart shows that the status is judged before the list is used.
  const std::string withdrawn = R"({"ebookList":[{"productId":"2","iapShelfStatus":0}]})";
  // The tip depends on whether an answer came at all: a refusal, a reply of the wrong shape and a
  // 500 page share the first tip, and only the broken connection gives the second.
  const std::vector<Case> cases = {
      {"refused", [&] { replyJSONText("getLastBookInfo", R"({"status":{"code":2},"data":)" + withdrawn + "}"); },
       "数据获取失败"},
      {"not an object", [&] { replyJSONText("getLastBookInfo", "[1,2]"); }, "数据获取失败"},
      {"server error", [&] { replyStatus("getLastBookInfo", 500, "<html>oops</html>"); }, "数据获取失败"},
      {"connection dropped", [&] { failWith("getLastBookInfo", FailKind::ConnectionDropped); }, "加载失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fill({"1", "2", "3"});
    // Must run before open(), which sends the refresh straight away.
    c.script();
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screenIds(*screen), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(cartIds(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(screen->hud()->caption(), pf::String(c.tip));
    EXPECT_TRUE(screen->hud()->isVisible()) << "the tip stays up after the loading picture goes";
    EXPECT_EQ(screen->numberLabel()->text(), pf::String("共 3 本书"));
    EXPECT_FALSE(screen->guessYouLikeVC());
  }
}

// Traced through the reply: 1 has no status and stays, 2 is on sale and stays, 3 and 4 go, 5 is
// not mentioned and stays, 9 is not in the cart and changes nothing, and the bare text is skipped.
// That leaves 1, 2 and 5. Ids arrive as numbers or as text and must match the cart's text keys
// either way.
TEST_F(ShoppingCarTest, OnlyAStatusOtherThanOneTakesABookOffTheCart) {
  fill({"1", "2", "3", "4", "5"});
  // Listed without a status, sold (1), withdrawn as a number and as text,
  // and one the cart does not hold.
  replyJSONText("getLastBookInfo", R"({"status":{"code":0},"data":{"ebookList":[
      {"productId":1},{"productId":"2","iapShelfStatus":1},{"productId":3,"iapShelfStatus":0},
      {"productId":"4","iapShelfStatus":"2"},{"productId":9,"iapShelfStatus":0},"junk"]}})");
  auto screen = open();
  ASSERT_TRUE(screen);
  const auto sent = requestsWithAction("getLastBookInfo");
  // One request covers all five books; their ids are joined by commas in cart order.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].formValue("productIds"), "1,2,3,4,5");
  EXPECT_EQ(sent[0].formValue("ebookReturnFields"), "imgUrl,iosPrice,iapShelfStatus");
  EXPECT_EQ(screenIds(*screen), (std::vector<std::string>{"1", "2", "5"}));
  EXPECT_EQ(cartIds(), (std::vector<std::string>{"1", "2", "5"}));
  EXPECT_EQ(screen->numberLabel()->text(), pf::String("共 3 本书"));
  EXPECT_EQ(QVShoppingCarBtn::sharedShoppingCarBtn()->bundleNumber(), 3);
  EXPECT_FALSE(screen->hud()->isVisible());
}

// This reply has no status at all, which counts as accepted: book 7 is still taken out, and the
// emptied cart switches to the recommendations without being reopened.
TEST_F(ShoppingCarTest, ARefreshThatEmptiesTheCartShowsTheRecommendations) {
  fill({"7"});
  replyJSONText("getLastBookInfo", R"({"data":{"ebookList":[{"productId":7,"iapShelfStatus":0}]}})");
  auto screen = open();
  ASSERT_TRUE(screen);
  EXPECT_TRUE(screen->shopCarArray().empty());
  ASSERT_TRUE(screen->guessYouLikeVC());
  EXPECT_EQ(screen->guessYouLikeVC()->view()->superview(), screen->view().get());
  // Type 1 is the list's cart form.
  EXPECT_EQ(screen->guessYouLikeVC()->guessUlikeType(), 1u);
}

// Deleting works on the stored cart alone. The count, the badge and the last row's line must
// follow each deletion, and the recommendations may appear only once no book is left.
TEST_F(ShoppingCarTest, DeletingTheLastBookAsksNothingAndShowsTheRecommendations) {
  fill({"1", "2"});
  replyJSONText("getLastBookInfo", R"({"data":{"ebookList":[]}})");
  auto screen = open();
  ASSERT_TRUE(screen);
  auto button = QVShoppingCarBtn::sharedShoppingCarBtn();
  ASSERT_EQ(button->bundleNumber(), 2);
  clearNotifications();
  // Counted after the opening refresh, so the difference checked at the end covers only what the
  // two deletions caused.
  const size_t asked = requests().size();
  ASSERT_TRUE(requestsWithAction("guessulike").empty());
  // Rows are tagged by index: the second row's button removes the second book.
  row(*screen, 1)->deleteBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  EXPECT_EQ(cartIds(), std::vector<std::string>{"1"});
  EXPECT_EQ(screen->numberLabel()->text(), pf::String("共 1 本书"));
  EXPECT_EQ(button->bundleNumber(), 1);
  EXPECT_FALSE(screen->guessYouLikeVC());
  EXPECT_TRUE(row(*screen, 0)->segLineImgView()->isHidden()) << "the last row draws no bottom line";
  row(*screen, 0)->deleteBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  EXPECT_TRUE(cartIds().empty());
  // At zero the badge is hidden, not shown as 0.
  EXPECT_TRUE(button->badgeLabel()->isHidden());
  ASSERT_TRUE(screen->guessYouLikeVC());
  EXPECT_TRUE(runUntil([&] { return !screen->guessYouLikeVC()->request(); }));
  settle();
  EXPECT_EQ(requests().size() - asked, requestsWithAction("guessulike").size())
      << "nothing but the recommendations is asked";
  EXPECT_EQ(requestsWithAction("guessulike").size(), 1u);
}

// Prices are stored in hundredths of a yuan: 1250 shows as 12.50, and the text "5" as 0.05 with
// its zeros filled in. The title loses its "(电子书)" ending.
TEST_F(ShoppingCarTest, RowsShowTheBookAndItsPriceInYuan) {
  QVUtility::addBookIntoCartWith("12", entry("12", "论语(电子书)", 1250));
  QVUtility::addBookIntoCartWith("13", entry("13", "孟子", "5"));
  replyJSONText("getLastBookInfo", R"({"data":{"ebookList":[]}})");
  auto screen = open();
  ASSERT_TRUE(screen);
  auto first = row(*screen, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->titleLabel()->text(), pf::String("论语"));
  EXPECT_EQ(first->priceLabel()->text(), pf::String("￥12.50"));
  EXPECT_EQ(row(*screen, 1)->priceLabel()->text(), pf::String("￥0.05"));
  EXPECT_EQ(first->frame().height(), 91);
  // The first of two rows keeps its bottom line, which only the last row goes without.
  EXPECT_FALSE(first->segLineImgView()->isHidden());
  EXPECT_EQ(screen->title(), pf::String("购物车"));
}

TEST_F(ShoppingCarTest, ARowOpensItsDetailWithTheWholeId) {
  // More than 32 bits: the id goes on as text, whole.
  fill({"4294967297"});
  replyJSONText("getLastBookInfo", R"({"data":{"ebookList":[]}})");
  auto screen = open();
  ASSERT_TRUE(screen);
  screen->tableView_didSelectRowAtIndexPath(*screen->tableView(), pf::ui::IndexPath::forRow_inSection(0, 0));
  settle();
  // 24 is the screen's kEntryCode, which tells the detail that it was opened from the cart.
  EXPECT_TRUE(purchase_testing::isDetailOf(navigation_->topViewController(), "4294967297", 24));
}

TEST_F(ShoppingCarTest, WithoutANavigationControllerTheDetailGoesToTheStoreTab) {
  fill({"5"});
  replyJSONText("getLastBookInfo", R"({"data":{"ebookList":[]}})");
  auto screen = open(false);
  ASSERT_TRUE(screen);
  // Has to exist before the row is selected, as it catches the push notification sent at that
  // moment. The checks follow without a settle, so the post must happen within the selection
  // itself.
  purchase_testing::StoreTabStandIn storeTab;
  screen->tableView_didSelectRowAtIndexPath(*screen->tableView(), pf::ui::IndexPath::forRow_inSection(0, 0));
  EXPECT_EQ(storeTab.posts, 1);
  EXPECT_TRUE(purchase_testing::isDetailOf(storeTab.pushed, "5", 24));
}

TEST_F(ShoppingCarTest, AFavouriteTapLoggedOutOpensTheLoginAndSendsNothing) {
  fill({"8"});
  replyJSONText("getLastBookInfo", R"({"data":{"ebookList":[]}})");
  auto screen = open();
  ASSERT_TRUE(screen);
  row(*screen, 0)->collectBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  // Gives a wrongly sent favourite request time to show up before the check that there is none.
  settle();
  ASSERT_TRUE(topController());
  EXPECT_EQ(topController()->className(), "QVH5LoginViewController");
  EXPECT_TRUE(requestsWithAction("addFavoriteNew").empty());
}

TEST_F(ShoppingCarTest, AFavouriteCountsOnlyWhenTheServerAgrees) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> script;
  };
  // Each script takes the action's name, so the same four failures serve for adding and for
  // removing. The bare text arrives with status 200, which shows that a good HTTP status alone
  // does not count as agreement.
  const std::vector<Case> failures = {
      {"refused", [this](const std::string& a) { replyJSONText(a, R"({"status":{"code":9,"message":"no"}})"); }},
      {"server error page", [this](const std::string& a) { replyStatus(a, 500, "<html>error</html>"); }},
      {"bare text", [this](const std::string& a) { replyStatus(a, 200, "ok"); }},
      {"connection dropped", [this](const std::string& a) { failWith(a, FailKind::ConnectionDropped); }},
  };
  fill({"8"});
  replyJSONText("getLastBookInfo", R"({"data":{"ebookList":[]}})");
  logIn();
  auto screen = open();
  ASSERT_TRUE(screen);
  for (const auto& c : failures) {
    SCOPED_TRACE(std::string("adding, ") + c.name);
    c.script("addFavoriteNew");
    advance(2);  // the last tip goes
    row(*screen, 0)->collectBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
    // This wait proves something only because the previous tip has gone by now; a tip left from
    // the round before has the same caption and would satisfy it at once.
    ASSERT_TRUE(runUntil([&] { return screen->hud()->isVisible(); })) << failureContext();
    EXPECT_EQ(screen->hud()->caption(), pf::String("收藏失败，请稍后重试"));
    EXPECT_FALSE(QVNavigation::isCollectionExit("8"));
    EXPECT_FALSE(row(*screen, 0)->collectBtn()->isSelected());
  }
  replyJSONText("addFavoriteNew", R"({"status":{"code":0}})");
  row(*screen, 0)->collectBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  // Waits on the stored favourites and not on a tip, because a tip from the last failed round may
  // still be showing.
  ASSERT_TRUE(runUntil([&] { return QVNavigation::isCollectionExit("8"); })) << failureContext();
  settle();
  EXPECT_TRUE(row(*screen, 0)->collectBtn()->isSelected()) << "the reload shows the new state";
  EXPECT_EQ(requestsWithAction("addFavoriteNew").back().formValue("productId"), "8");

  // Starts from the favourite just added. Each failed removal must leave it in place, which is
  // also what makes the next round's tap a removal again.
  for (const auto& c : failures) {
    SCOPED_TRACE(std::string("removing, ") + c.name);
    c.script("deleteFavorite");
    advance(2);  // the last tip goes
    row(*screen, 0)->collectBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
    ASSERT_TRUE(runUntil([&] { return screen->hud()->isVisible(); })) << failureContext();
    EXPECT_EQ(screen->hud()->caption(), pf::String("取消收藏失败"));
    EXPECT_TRUE(QVNavigation::isCollectionExit("8"));
  }
}

}  // namespace
