// The shopping cart against the bookstore: books put in as the book detail
// puts them, the sale state asked once on opening, the recommendations of
// an empty cart, favourites kept by the account, and buying from the cart
// through the device's local store.
#include <gtest/gtest.h>

#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_utility.h"
#include "platform/core/class_registry.h"
#include "platform/core/singleton.h"
#include "platform/ui/navigation_controller.h"
#include "store/purchase/detail_stand_in.h"
#include "store/purchase/iap_test_support.h"
#include "store/purchase/qv_shopping_car_view_controller.h"
#include "store/purchase/store_purchase_classes.h"
#include "store/qv_shopping_car_btn.h"
#include "store/qv_store_book_info_model.h"
#include "store/store_classes.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

// Runs the shopping cart screen against the bookstore, with payments made through the purchase
// fixture that wraps the bookstore's own. putInCart() fills the client's cart from a real detail
// reply, open() shows the screen and waits for its requests, and buyRow() presses a row's button
// and waits for the purchase to end. The cart has to be filled before open(), because the sale
// state is asked for once, on opening, with the ids held at that moment. The tests then compare
// the places that must agree: the client's cart, the screen's rows and the store's records.
class CartTest : public iap_testing::IapFixture<testing::BookstoreTest> {
 protected:
  void SetUp() override {
    IapFixture::SetUp();
    // open() fetches the screen by its class name, so the classes are registered before a test
    // body runs.
    registerStoreClasses();
    registerStorePurchaseClasses();
    purchase_testing::DetailStandIn::registerClass();
  }
  void TearDown() override {
    // The cart button is shared through a singleton that would outlive the test; without the reset
    // its book count would carry over into the next one.
    pf::Singleton::reset(QVShoppingCarBtn::kSingletonName);
    IapFixture::TearDown();
  }
  // Points the client at the same bookstore that store() inspects, so what the screen sends can be
  // checked in the store's record.
  void configureService() override { pointServiceAt(storeURL(Bookstore::kServicePath)); }
  // The hook is const while store() is not, hence the cast; the key is merely read.
  std::string storeKey() const override { return const_cast<CartTest*>(this)->store().receiptKey(); }

  // The book put into the cart as the book detail does: from its
  // "getBookInfo" reply.
  void putInCart(int64_t productId) {
    const pf::Value reply = post(pf::Dictionary{{"action", "getBookInfo"}, {"productId", productId}});
    const pf::Value data = reply.dictionary() ? reply.dictionary()->get("data") : pf::Value();
    auto model = QVObject::withDictionary<QVStoreBookInfoModel>(data);
    // A reply without data or e-book stops here. The assertion leaves just this helper, so the
    // test itself goes on with the book missing from the cart.
    ASSERT_TRUE(model && model->ebook());
    // The key is the id as text, while the entry inside comes from the detail, which sends even
    // ids as text and odd ones as integers.
    QVUtility::addBookIntoCartWith(std::to_string(productId), model->getBookStoreeBookInfo());
  }
  static std::vector<std::string> cartIds() { return QVUtility::getCartBooks().keys(); }
  // The ids of the rows shown, kept apart from cartIds(), the client's cart: a removal has to
  // reach both.
  static std::vector<std::string> screenIds(const QVShoppingCarViewController& screen) {
    std::vector<std::string> ids;
    for (const auto& book : screen.shopCarArray()) ids.push_back(book->productId_.stringValue().utf8());
    return ids;
  }

  pf::Ref<QVShoppingCarViewController> open() {
    auto screen = pf::cast<QVShoppingCarViewController>(
        QVControllerManager::shareManager()->controllerWithClassName("QVShoppingCarViewController"));
    // An assertion that returns cannot be used in a function with a result, so the failure is
    // recorded and null returned; callers assert on it.
    EXPECT_TRUE(screen);
    if (!screen) return nullptr;
    window()->setRootViewController(pf::ui::NavigationController::withRoot(screen));
    // A cart with books has the sale state under way, an empty one the recommendations. Both must
    // be finished, and a recommendation list that was not made counts as finished.
    EXPECT_TRUE(runUntil([&] {
      return !screen->shopCarRequest() && (!screen->guessYouLikeVC() || !screen->guessYouLikeVC()->request());
    })) << failureContext();
    settle();
    return screen;
  }
  // The layout is forced first so that rows just reloaded have their cells. Tests fetch the row
  // again after a change instead of keeping an old cell.
  pf::Ref<QVShoppingCarTableViewCell> row(QVShoppingCarViewController& screen, int64_t index) {
    screen.tableView()->layoutIfNeeded();
    return pf::cast<QVShoppingCarTableViewCell>(
        screen.tableView()->cellForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(index, 0)));
  }
  // Taps the row's buy button and waits for the purchase to end.
  void buyRow(QVShoppingCarViewController& screen, int64_t index) {
    row(screen, index)->buyBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
    // Any alert counts as the end of the purchase, so one left over from an earlier purchase has
    // to be closed first. Waiting for the validations as well keeps the checks from running before
    // the store has answered.
    ASSERT_TRUE(runUntil([&] { return !alerts().empty() && manager()->validationsRunning() == 0; }))
        << failureContext();
    settle();
  }
};

TEST_F(CartTest, OpeningDropsTheBooksNoLongerSoldInApp) {
  loginAs("cart@example.com");
  putInCart(10002);
  putInCart(10005);  // free now: nothing to buy in-app
  // A book the store no longer lists at all.
  QVUtility::addBookIntoCartWith("424242", pf::Dictionary{{"productId", "424242"}, {"bookName", "旧书"}});
  auto screen = open();
  ASSERT_TRUE(screen);
  const auto asked = store().requestsWithAction("getLastBookInfo");
  ASSERT_EQ(asked.size(), 1u);
  // The ids go out in the order the books were put in, joined by single commas; the store refuses
  // an empty piece.
  EXPECT_EQ(asked[0].param("productIds"), "10002,10005,424242");
  EXPECT_EQ(asked[0].code, kOk);
  // The store reports 10005 with a shelf status of 0 and leaves 424242 out of its reply. The
  // client drops the first and keeps the second: an id without an answer is not taken as
  // withdrawn.
  EXPECT_EQ(screenIds(*screen), (std::vector<std::string>{"10002", "424242"}));
  EXPECT_EQ(cartIds(), (std::vector<std::string>{"10002", "424242"}));
  EXPECT_EQ(screen->numberLabel()->text(), pf::String("共 2 本书"));
  EXPECT_EQ(QVShoppingCarBtn::sharedShoppingCarBtn()->bundleNumber(), 2);
  auto first = row(*screen, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->titleLabel()->text(), pf::String("孟子"));
  EXPECT_EQ(first->priceLabel()->text(), pf::String("￥3.00"));
  // A cart that still holds books asks for no recommendations; both the fixture's and the store's
  // records are checked.
  EXPECT_TRUE(requestsWithAction("guessulike").empty());
  EXPECT_TRUE(store().requestsWithAction("guessulike").empty());
}

TEST_F(CartTest, AnEmptyCartAsksNothingAndRecommendsFourBooksNotHeld) {
  const Account reader = loginAs("empty@example.com");
  grant(reader, 10004);
  auto screen = open();
  ASSERT_TRUE(screen);
  EXPECT_TRUE(store().requestsWithAction("getLastBookInfo").empty());
  ASSERT_TRUE(screen->guessYouLikeVC());
  auto list = screen->guessYouLikeVC();
  ASSERT_EQ(list->coverButtons().size(), 4u);
  // The store leaves out books the logged-in account has a right to, which is why 10004 was
  // granted before opening.
  for (const auto& book : list->booksArray()) EXPECT_NE(book->productId_.description(), "10004") << "held already";
  EXPECT_EQ(list->topNoBookTipLabel()->text(), pf::String("土豪、您的购物车是空的"));
  EXPECT_FALSE(list->topGotoShopBtn()->isHidden());
  const auto asked = store().requestsWithAction("guessulike");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].param("pageSize"), "4");
  EXPECT_EQ(asked[0].code, kOk);

  // The cart has no navigation of the list's own: the third cover's book
  // goes to the store tab.
  purchase_testing::StoreTabStandIn storeTab;
  list->coverButtons()[2]->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  EXPECT_EQ(storeTab.posts, 1);
  // Covers and books share their index, so the third button must lead to the third book.
  EXPECT_TRUE(purchase_testing::isDetailOf(storeTab.pushed, list->booksArray()[2]->productId_.description(), 22));
}

TEST_F(CartTest, FavouritesAreTheAccountsOnTheServer) {
  const Account reader = loginAs("fav@example.com");
  // Empties the client's own list of favourites, which is not tied to the screen. A 10003 left in
  // it would turn the first tap into a removal.
  QVNavigation::setCollectionData(pf::Dictionary{});
  putInCart(10003);
  auto screen = open();
  ASSERT_TRUE(screen);
  row(*screen, 0)->collectBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  // Waits on the client's list; the store's table is compared afterwards, so both sides have to
  // hold the book.
  ASSERT_TRUE(runUntil([&] { return QVNavigation::isCollectionExit("10003"); })) << failureContext();
  settle();
  EXPECT_TRUE(row(*screen, 0)->collectBtn()->isSelected());
  EXPECT_EQ(store().database().favourites(reader.id), std::vector<int64_t>{10003});
  // The same button now takes the favourite away, since the book is in the list.
  row(*screen, 0)->collectBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  ASSERT_TRUE(runUntil([&] { return !QVNavigation::isCollectionExit("10003"); })) << failureContext();
  settle();
  EXPECT_FALSE(row(*screen, 0)->collectBtn()->isSelected());
  EXPECT_TRUE(store().database().favourites(reader.id).empty());
}

TEST_F(CartTest, BuyingTheOnlyBookEmptiesTheCartACancelKeepsIt) {
  const Account reader = loginAs("buyer@example.com");
  putInCart(10002);
  auto screen = open();
  ASSERT_TRUE(screen);
  // Cleared after opening, so the count below covers this purchase alone.
  clearNotifications();
  buyRow(*screen, 0);
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].title, pf::String("购买成功"));
  EXPECT_EQ(alerts()[0].message, pf::String("您可在书架-已购中完成下载后开始阅读"));
  EXPECT_EQ(alerts()[0].buttons, std::vector<pf::String>{"知道了"});
  EXPECT_TRUE(store().database().right(reader.id, 10002, nowSeconds()));
  EXPECT_TRUE(cartIds().empty());
  EXPECT_TRUE(screen->shopCarArray().empty());
  EXPECT_EQ(screen->numberLabel()->text(), pf::String("共 0 本书"));
  EXPECT_TRUE(QVShoppingCarBtn::sharedShoppingCarBtn()->badgeLabel()->isHidden());
  // Buying the last book turns the open screen into the empty cart with its recommendations,
  // without opening it again.
  EXPECT_TRUE(screen->guessYouLikeVC());
  const auto names = notificationNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "didIAPPaySuccess"), 1);
  EXPECT_FALSE(screen->isLoadding());
  // The alert has to go before the second purchase, or buyRow() would take it for that purchase's
  // end.
  ASSERT_TRUE(tapAlertButton("知道了"));
  advance(1);
  settle();
  ASSERT_TRUE(alerts().empty());

  putInCart(10003);
  auto again = open();
  ASSERT_TRUE(again);
  // Set right before the purchase it is meant for, the next one. A cancelled payment must leave
  // the book in the cart and on the screen, give no right and post no success.
  backend()->setNextPaymentOutcome(pf::store::PaymentOutcome::Cancelled);
  clearNotifications();
  buyRow(*again, 0);
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].title, pf::String("提示"));
  EXPECT_EQ(alerts()[0].message, pf::String("交易未成功,请重新购买"));
  EXPECT_EQ(alerts()[0].buttons, std::vector<pf::String>{"关闭"});
  EXPECT_EQ(cartIds(), std::vector<std::string>{"10003"});
  EXPECT_EQ(screenIds(*again), std::vector<std::string>{"10003"});
  const auto after = notificationNames();
  EXPECT_EQ(std::count(after.begin(), after.end(), "didIAPPaySuccess"), 0);
  EXPECT_FALSE(store().database().right(reader.id, 10003, nowSeconds()));
}

// What the store answers the cart's actions, and what it refuses.
TEST_F(CartTest, TheStoreReadsEveryParameterWithCare) {
  // A reply without a readable status gives -1, so it cannot pass for a success code of 0.
  auto code = [&](const pf::Dictionary& params) {
    const pf::Value reply = post(params);
    const pf::Value status = reply.dictionary() ? reply.dictionary()->get("status") : pf::Value();
    return status.dictionary() ? status.dictionary()->get("code").integerValue() : int64_t(-1);
  };
  struct Case {
    const char* name;
    pf::Dictionary params;
    int64_t code;
  };
  // Run before the login, as the two favourite cases need a request without a session. The
  // trailing comma has its own case because splitting "10001," by lines yields just "10001" and no
  // empty piece, so the store has to look for it separately.
  const Case loggedOut[] = {
      {"favourite logged out", {{"action", "addFavoriteNew"}, {"productId", "10001"}}, 1},
      {"unfavourite logged out", {{"action", "deleteFavorite"}, {"productId", "10001"}}, 1},
      {"no ids", {{"action", "getLastBookInfo"}, {"productIds", ""}}, kBadParameter},
      {"a trailing comma", {{"action", "getLastBookInfo"}, {"productIds", "10001,"}}, kBadParameter},
      {"an id that is no number", {{"action", "getLastBookInfo"}, {"productIds", "10001,x"}}, kBadParameter},
      {"a page of none", {{"action", "guessulike"}, {"pageNum", "1"}, {"pageSize", "0"}}, kBadParameter},
      {"a page too large", {{"action", "guessulike"}, {"pageNum", "1"}, {"pageSize", "1000"}}, kBadParameter},
  };
  for (const auto& c : loggedOut) EXPECT_EQ(code(c.params), c.code) << c.name;
  loginAs("params@example.com");
  // Needs the login: without a session the answer would be 1 before the product is even looked up.
  EXPECT_EQ(code({{"action", "addFavoriteNew"}, {"productId", "999999"}}), kBadParameter) << "not in the catalogue";

  // The recommendations page through every priced book the reader lacks.
  const pf::Value first = post({{"action", "guessulike"}, {"pageNum", "1"}, {"pageSize", "50"}});
  const pf::Value data = first.dictionary()->get("data");
  const int64_t total = data.dictionary()->get("ebookTotalNum").integerValue();
  size_t priced = 0;
  for (const auto& book : store().catalog().books()) priced += book.free ? 0 : 1;
  // This account holds no book, so nothing is left out of the total. The total counts every priced
  // book while the list stops at the page size: with 60 priced books it would be 60, and the list
  // 50 long.
  EXPECT_EQ(total, int64_t(priced));
  EXPECT_EQ(data.dictionary()->get("ebookList").array()->count(), std::min<size_t>(50, priced));
}

}  // namespace
}  // namespace bookstore
