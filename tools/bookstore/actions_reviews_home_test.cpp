// The reviews home's two lists against the bookstore: the pages they ask
// for, a reader's own praise states and cache file, a reply on a review's
// detail reaching its card, the reload of both lists
// when the reader logs in or out on another tab, the person page of a
// celebrity, the reader's own page behind "我的" before and after a login,
// and the first page shown from the cache file before (or
// without) the bookstore's reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/placeholders/placeholder_classes.h"
#include "app/placeholders/placeholders_test_support.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_book_reviews_controller_navigation.h"
#include "foundation/qv_global.h"
#include "platform/core/class_registry.h"
#include "platform/core/data.h"
#include "platform/core/plist.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/file_manager.h"
#include "platform/ui/navigation_controller.h"
#include "reviews/qv_book_reviews_detail_view_controller.h"
#include "reviews/qv_book_reviews_hot_cells.h"
#include "reviews/qv_book_reviews_hot_view_controller.h"
#include "reviews/qv_book_reviews_person_view_controller.h"
#include "reviews/qv_book_reviews_reply_view_controller.h"
#include "reviews/qv_book_reviews_view_controller.h"
#include "reviews/reviews_classes.h"
#include "service/qv_command.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

namespace ui = pf::ui;

// Opens the reviews lists as the app does, by class name or inside its tabs, and checks them
// against the bookstore's record of requests and the cache files on disk. A list is put in the
// test window, its request is awaited and its table laid out; then the tests read the stored
// records, the visible cells or the cache file. The account, the cache directory, the notification
// center and the record of open pages are shared, so the order of login, praise, announcement and
// opening decides what a list shows. Faults set on the store, or stopping it, separate what comes
// from the cache from what comes from a reply.
class ReviewsHomeListsTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerReviewsClasses();
    registerPlaceholderClasses();
    placeholders_test::registerShelfStandIn();
    placeholders_test::registerStoreStandIn();
    // The navigation record is a shared object. A person page left in it by an earlier test could
    // keep an avatar from opening that page.
    QVBookReviewsControllerNavigation::defaultNavigation()->removeAllPages();
  }

  // A list made by its class name at the root of a navigation controller.
  pf::Ref<QVBookReviewsHomeListViewController> open(const char* className) {
    auto list = pf::cast<QVBookReviewsHomeListViewController>(
        QVControllerManager::shareManager()->controllerWithClassName(className));
    EXPECT_TRUE(list) << className;
    // The controller is kept in a member so that tests can look at the top of its stack and pop
    // pages from it.
    nav_ = ui::NavigationController::withRoot(list);
    window()->setRootViewController(nav_);
    // The fixed size decides which rows have a cell without scrolling; the reply test needs the
    // first row on screen and the last one off it.
    list->view()->setFrame(pf::makeRect(0, 0, 320, 455));
    list->view()->layoutIfNeeded();
    return list;
  }
  // The app's tabs in the window, the reviews tab chosen: its home, or null.
  pf::Ref<QVBookReviewsViewController> homeInTheAppsTabs() {
    auto manager = QVControllerManager::shareManager();
    // Builds the whole tab structure, unlike the helper above, for the tests that need tab
    // switches or the home's own tool bar.
    manager->loaddingRootControllerAtWindow(window());
    settle();
    auto root = manager->rootViewController();
    // Index 2 is used below, so at least three tabs are needed. Null is returned otherwise, and
    // callers must assert on the result.
    if (!root || root->viewControllers().size() < 3) return nullptr;
    root->setSelectedIndex(2);
    advance(1);
    auto homeNav = pf::cast<ui::NavigationController>(root->viewControllers().at(2));
    return homeNav ? pf::cast<QVBookReviewsViewController>(homeNav->topViewController()) : nullptr;
  }
  // Until the list's request is answered and its rows are in the table.
  void waitFor(const pf::Ref<QVBookReviewsHomeListViewController>& list) {
    // A fatal failure here leaves this helper but not the calling test. The wait ends at once if
    // the last request is already complete, so the new request has to be started before the call.
    ASSERT_TRUE(runUntil([&] { return list->iService()->isComplete(); })) << failureContext();
    advance(1);
    list->tableView()->layoutIfNeeded();
  }
  static int64_t rows(const pf::Ref<QVBookReviewsHomeListViewController>& list) {
    return list->tableView()->numberOfRowsInSection(0);
  }
  static std::vector<pf::Ref<QVBookReviews>> records(const pf::Ref<QVBookReviewsHomeListViewController>& list) {
    std::vector<pf::Ref<QVBookReviews>> out;
    // Reads the list's stored data rather than its cells, so rows that are off screen are
    // included.
    const pf::Value stored = list->listWithSection(0);
    if (stored.array() == nullptr) return out;
    for (const pf::Value& item : *stored.array()) out.push_back(item.object<QVBookReviews>());
    return out;
  }
  // The reviewer's praise of the first hot review, sent by the client.
  pf::Value praiseFirstHotReview() {
    // Goes straight to the store and not through a list, so nothing on screen changes. This adds a
    // bookReviewHot request of its own, which tests that count requests must allow for.
    const pf::Value reply = post({{"action", "bookReviewHot"}, {"pageIndex", 1}});
    const pf::Value first = reply.dictionary()->get("data").dictionary()->get("bookReviews").array()->at(0);
    const pf::Value id = first.dictionary()->get("reviewId");
    post({{"action", "bookReviewPraiseAction"}, {"reviewId", id}});
    return id;
  }
  // The hot list's cache file, once the writes queued so far have landed.
  static std::string hotCacheFile(const std::string& suffix = "") {
    // Waiting first means that a caller who reads the file or tests for it does not race a write
    // still in the queue. The suffix is empty when logged out and "_" plus the account's public id
    // for a reader.
    QVBookReviewsDataManager::finishCacheWrites();
    return QVBookReviewsDataManager::bufferDirectory() + "/QVBookReviewsHot" + suffix;
  }
  static std::string bufferFileName(const pf::Ref<QVBookReviewsHomeListViewController>& list) {
    auto manager = std::dynamic_pointer_cast<QVBookReviewsDataManager>(list->iDataManager());
    // The text can match no cache path, so a manager of another class shows up as a readable
    // mismatch.
    return manager ? manager->iBufferFileName() : "(no list manager)";
  }
  // Tests post this themselves after changing the account, which leaves room to act between the
  // login and the moment the lists hear of it.
  static void announce(const char* name) { pf::NotificationCenter::defaultCenter()->postNotificationName(name); }

  pf::Ref<ui::NavigationController> nav_;
};

TEST_F(ReviewsHomeListsTest, TheSecondLoadAsksForTheNextPageWithTheSameActionAndReferType) {
  struct Case {
    const char* list;
    const char* action;
    const char* referType;
  };
  for (const Case& c : {Case{"QVBookReviewsHotViewController", "bookReviewHot", "hot"},
                        Case{"QVBookReviewsCelebrityViewController", "bookReviewStar", "star"}}) {
    SCOPED_TRACE(c.list);
    auto list = open(c.list);
    waitFor(list);
    const int64_t first = rows(list);
    ASSERT_GT(first, 0);
    // Called directly, as the table would on reaching its end, so the test does not depend on
    // scrolling.
    list->tableViewControllerLoadMore(*list);
    waitFor(list);
    EXPECT_GT(rows(list), first);
    const auto asked = store().requestsWithAction(c.action);
    // Exactly two: one request for opening and one for loading more. The actions differ between
    // the cases, so the first case adds nothing to the second's count.
    ASSERT_EQ(asked.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      // Pages count from 1, so the request at index 0 asks for "1" and the next for "2".
      EXPECT_EQ(asked[i].param("pageIndex"), std::to_string(i + 1));
      EXPECT_EQ(asked[i].param("referType"), c.referType);
      EXPECT_EQ(asked[i].param("textFieldType"), "txt");
      EXPECT_EQ(asked[i].code, kOk);
    }
  }
}

TEST_F(ReviewsHomeListsTest, AReadersHotListShowsTheirPraiseAndIsCachedUnderTheirId) {
  const Account reader = loginAs("reader@example.com");
  // Both the login and the praise come before the list is opened, so its first request is already
  // the reader's and the praise is in the reply.
  const pf::Value praised = praiseFirstHotReview();
  auto list = open("QVBookReviewsHotViewController");
  waitFor(list);
  ASSERT_GT(rows(list), 1);
  for (int64_t row = 0; row < 2; ++row) {
    auto cell = pf::cast<QVBookReviewsHotCell>(list->tableView()->cellForRowAtIndexPath(ui::IndexPath{0, row}));
    ASSERT_TRUE(cell) << row;
    const bool isPraised = cell->review()->reviewId_ == praised;
    EXPECT_EQ(row == 0, isPraised) << "the most praised first";
    // priase_ is false on a praised review and true on the others, hence the negation: row 0 must
    // be praised and hold false, row 1 must hold true.
    EXPECT_EQ(cell->review()->priase_.boolValue(), !isPraised) << row;
    EXPECT_EQ(cell->statusButtonPraise()->descriptionText().utf8(), cell->review()->praiseCount_.description());
  }
  EXPECT_EQ(bufferFileName(list), hotCacheFile("_" + reader.userPubId()));
  EXPECT_TRUE(pf::FileManager::fileExists(hotCacheFile("_" + reader.userPubId())));
  EXPECT_FALSE(pf::FileManager::fileExists(hotCacheFile())) << "nothing under the logged-out name";
}

// A review answered on its detail: back on the hot list its card shows the
// count the detail shows, not the one it came with, whether its card was on
// screen all along or comes back into view later. The detail opened from a
// row gets only the keys it has, so opening it logs no fault.
TEST_F(ReviewsHomeListsTest, AReplyOnAReviewsDetailReachesItsCardOnTheHotList) {
  loginAs("replies@example.com");
  auto list = open("QVBookReviewsHotViewController");
  waitFor(list);
  ASSERT_GT(rows(list), 3);
  // Gives null for a row that has no cell at the moment; the second half of the test relies on
  // that.
  auto card = [&](int64_t row) {
    return pf::cast<QVBookReviewsHotCell>(list->tableView()->cellForRowAtIndexPath(ui::IndexPath{0, row}));
  };
  // Replies on the detail on top of the list; its reply count after.
  auto replyOnDetail = [&](const pf::Ref<QVBookReviewsDetailViewController>& detail) -> int64_t {
    // Both conditions are needed, since a detail may have stopped loading without getting a
    // review.
    EXPECT_TRUE(runUntil([&] { return !detail->isLoadding() && detail->review(); })) << failureContext();
    settle();
    // The lambda returns a count, so it cannot assert fatally. It gives -1, which no real count
    // equals, and the caller's comparison fails.
    if (!detail->review()) return -1;
    detail->toolView()->buttons().at(QVBookReviewDetailToolView::kButtonReply)->sendActionsForControlEvents(
        ui::ControlEventTouchUpInside);
    settle();
    pf::Ref<QVBookReviewsReplyViewController> panel;
    // The reply panel is looked for among the navigation controller's children, since it is added
    // over the detail and is not the detail's own child.
    for (const auto& child : nav_->childViewControllers()) {
      if (auto reply = std::dynamic_pointer_cast<QVBookReviewsReplyViewController>(child)) panel = reply;
    }
    EXPECT_TRUE(panel) << "the reply panel";
    if (!panel) return -1;
    advance(1);
    typeText(pf::String("说得好"));
    // Counted before sending, because on the second use the store already holds the first reply
    // and a test for "not empty" would pass at once.
    const size_t sent = store().requestsWithAction("bookReviewReplyAction").size();
    panel->inner_SendButtonAction();
    EXPECT_TRUE(runUntil([&] {
      // The request being recorded is not enough; the panel must also have handled the answer
      // before the detail's count is read.
      return store().requestsWithAction("bookReviewReplyAction").size() > sent && !panel->isSending();
    })) << failureContext();
    advance(2);
    settle();
    // Read while the detail is still on the stack, then compared with the list after the pop.
    const int64_t count = detail->review()->replyCount_.integerValue();
    nav_->popViewControllerAnimated(false);
    advance(1);
    settle();
    return count;
  };

  // From the card on screen.
  ASSERT_TRUE(card(0));
  // The number is copied out now because the record behind the card is expected to change. With 12
  // replies before, both the detail and the card must show 13 after.
  const int64_t before = card(0)->review()->replyCount_.integerValue();
  list->tableView_didSelectRowAtIndexPath(*list->tableView(), ui::IndexPath{0, 0});
  advance(1);
  auto detail = pf::cast<QVBookReviewsDetailViewController>(nav_->topViewController());
  ASSERT_TRUE(detail);
  // Checked before the reply is sent, so the log covers the opening of the detail from the row.
  for (const std::string& line : logs()) EXPECT_EQ(line.find("EXCEPTION"), std::string::npos) << line;
  const int64_t shown = replyOnDetail(detail);
  EXPECT_EQ(shown, before + 1) << "the bookstore's new count";
  ASSERT_TRUE(card(0));
  EXPECT_EQ(card(0)->review()->replyCount_.integerValue(), shown);
  EXPECT_EQ(card(0)->statusButtonComment()->descriptionText().utf8(), std::to_string(shown));

  // A review far down the list, reached another way while its row has no
  // card: the row shows the new count once scrolled to.
  const int64_t last = rows(list) - 1;
  ASSERT_FALSE(card(last)) << "the last row is off screen";
  // The record comes from the list's data, as this row has no card to ask.
  const auto far = records(list).at(size_t(last));
  // This detail is made from the id alone and pushed by the test, so it has no link to the row
  // that the list could use to pass the count on.
  auto other = pf::cast<QVBookReviewsDetailViewController>(
      QVNavigation::openBookReviewsDetailWithReviewId_from(long(far->reviewId_.integerValue()), 11));
  ASSERT_TRUE(other);
  nav_->pushViewController_animated(other, false);
  settle();
  const int64_t farShown = replyOnDetail(other);
  // Drops the test's own reference to the popped detail before the row is scrolled into view.
  other.reset();
  list->tableView()->scrollToRowAtIndexPath_atScrollPosition_animated(ui::IndexPath{0, last},
                                                                      ui::TableViewScrollPosition::Bottom, false);
  list->tableView()->layoutIfNeeded();
  ASSERT_TRUE(card(last));
  EXPECT_EQ(card(last)->statusButtonComment()->descriptionText().utf8(), std::to_string(farShown));
}

TEST_F(ReviewsHomeListsTest, LoggingInOrOutOnAnotherTabReloadsAndRefreshesBothLists) {
  auto home = homeInTheAppsTabs();
  ASSERT_TRUE(home);
  auto root = QVControllerManager::shareManager()->rootViewController();
  // The celebrity list is chosen once before both controllers are taken from the home, so that
  // each list has been opened and has a request to wait for.
  home->iToolView()->setButtonSelectedWithButtonType_animation(kQVBookReviewsToolButtonCelebrity, true);
  advance(1);
  auto hot = pf::cast<QVBookReviewsHomeListViewController>(home->iControllers().at(kQVBookReviewsToolButtonHot));
  auto stars =
      pf::cast<QVBookReviewsHomeListViewController>(home->iControllers().at(kQVBookReviewsToolButtonCelebrity));
  waitFor(hot);
  waitFor(stars);
  // Another tab is chosen so that neither list is on screen when the account changes.
  root->setSelectedIndex(3);
  advance(1);
  EXPECT_EQ(records(hot).front()->priase_, pf::Value(1)) << "logged out, nothing praised";

  // Someone who praised the hottest review logs in.
  loginAs("praiser@example.com");
  const pf::Value praised = praiseFirstHotReview();
  // The counts are taken after the praise, because that helper sends a bookReviewHot request
  // itself. Taken earlier, the expected one more would be two.
  const size_t hotAsked = store().requestsWithAction("bookReviewHot").size();
  const size_t starsAsked = store().requestsWithAction("bookReviewStar").size();
  announce(didLoginNotification);
  // Checked before any waiting: the rows of the logged-out list must go as soon as the
  // notification arrives, not when the reply does.
  EXPECT_EQ(hot->tableView()->numberOfRowsInSection(0), 0) << "the reader's own file: none yet";
  waitFor(hot);
  waitFor(stars);
  EXPECT_EQ(store().requestsWithAction("bookReviewHot").size(), hotAsked + 1);
  EXPECT_EQ(store().requestsWithAction("bookReviewStar").size(), starsAsked + 1);
  ASSERT_FALSE(records(hot).empty());
  EXPECT_EQ(records(hot).front()->reviewId_, praised);
  // 0 is the praised state, where the same field was 1 while logged out.
  EXPECT_EQ(records(hot).front()->priase_, pf::Value(0)) << "the reader's praise";

  // Back on the tab the rows are laid out anew with the reader's praise.
  root->setSelectedIndex(2);
  home->iToolView()->setButtonSelectedWithButtonType_animation(kQVBookReviewsToolButtonHot, true);
  advance(1);
  hot->tableView()->layoutIfNeeded();
  // The cell is checked as well as the record, since a row built before the login could still show
  // the old state.
  auto cell = pf::cast<QVBookReviewsHotCell>(hot->tableView()->cellForRowAtIndexPath(ui::IndexPath{0, 0}));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->review()->reviewId_, praised);
  EXPECT_FALSE(cell->review()->priase_.boolValue());

  // And out again: the logged-out file, both lists asked again.
  root->setSelectedIndex(3);
  // The flag is cleared before the notification, so the lists already see the logged-out state
  // when they pick their cache file and ask again.
  QVGlobal::setIsLogin(false);
  announce(didLogoutNotification);
  waitFor(hot);
  waitFor(stars);
  // One request for the login and one for the logout. Going back to the tab in between must not
  // have sent another.
  EXPECT_EQ(store().requestsWithAction("bookReviewHot").size(), hotAsked + 2);
  EXPECT_EQ(store().requestsWithAction("bookReviewStar").size(), starsAsked + 2);
  EXPECT_EQ(bufferFileName(hot), hotCacheFile());
}

TEST_F(ReviewsHomeListsTest, ACelebritysAvatarOpensTheirPageUnlessItIsOpenUpTheChain) {
  auto list = open("QVBookReviewsCelebrityViewController");
  waitFor(list);
  auto cell = pf::cast<QVBookReviewsCelebrityCell>(list->tableView()->cellForRowAtIndexPath(ui::IndexPath{0, 0}));
  ASSERT_TRUE(cell);
  const pf::Value customerId = cell->review()->customerId_;
  const auto& avatar = cell->celebrityImageView();
  // The middle of the avatar is converted to window coordinates, which a null target view stands
  // for, so the tap goes through hit testing like a real one.
  tap(avatar->convertPoint_toView(pf::Point{avatar->bounds().width() / 2, avatar->bounds().height() / 2}, nullptr));
  advance(1);
  auto person = pf::cast<QVBookReviewsPersonContainerViewController>(nav_->topViewController());
  ASSERT_TRUE(person) << nav_->topViewController()->className();
  EXPECT_EQ(person->iUserId().description(), customerId.description());
  EXPECT_EQ(person->iFrom().intValue(), 9);
  // Back to the list alone on the stack, which gives the size check at the end its meaning.
  nav_->popViewControllerAnimated(false);
  advance(1);

  // The person's page is entered in the record by hand, as if open further up, and the cell's
  // callback is then called directly. The stack must stay at one controller.
  QVBookReviewsControllerNavigation::defaultNavigation()->pageDidOpen(
      QVBookReviewsControllerNavigation::Page::Person, pf::Value(customerId.description()));
  list->bookReviewsCell_area(*cell, kQVBookReviewsAreaPerson);
  advance(1);
  EXPECT_EQ(nav_->viewControllers().size(), 1u);
}

TEST_F(ReviewsHomeListsTest, MyReviewsLoggedOutShowOnlyTheLoginPromptAndALoginBuildsTheTabs) {
  auto home = homeInTheAppsTabs();
  ASSERT_TRUE(home);
  const auto& button = home->iToolView()->buttonWithType(kQVBookReviewsToolButtonPerson);
  tap(button->convertPoint_toView(pf::Point{button->bounds().width() / 2, button->bounds().height() / 2}, nullptr));
  advance(1);
  settle();
  ASSERT_EQ(home->iCurrentButton(), unsigned(kQVBookReviewsToolButtonPerson));
  auto person = pf::cast<QVBookReviewsPersonContainerViewController>(home->iSelectedViewController());
  ASSERT_TRUE(person) << (home->iSelectedViewController() ? home->iSelectedViewController()->className() : "none");
  // The page is embedded in the home as a child and not pushed, so it is reached through the
  // home's selected controller.
  EXPECT_EQ(person->parentViewController(), home.get());
  const auto prompt = person->informationView();
  ASSERT_TRUE(prompt && prompt->superview()) << "logged out: the prompt";
  EXPECT_EQ(prompt->informationType(), unsigned(QVInformationTypeNotLoggedIn));
  EXPECT_EQ(prompt->tips(), std::optional<pf::String>(pf::String(QVBookReviewsPersonContainerViewController::kLoginTip)));
  EXPECT_FALSE(person->toolView()) << "and nothing else";
  EXPECT_TRUE(person->controllers().empty());
  // Logged out, the page must not even ask for the list.
  EXPECT_TRUE(store().requestsWithAction("bookReviewPublishList").empty());

  loginAs("person@example.com");
  announce(didLoginNotification);
  // There is no selected controller until the login has been handled, so the wait tests for one
  // before asking whether it is loading.
  ASSERT_TRUE(runUntil([&] {
    auto list = person->selectedController();
    return !store().requestsWithAction("bookReviewPublishList").empty() && list && !list->isLoadding();
  })) << failureContext();
  settle();
  // The prompt fetched before the login is checked first, then whatever the page now holds, so a
  // second prompt in its place would fail too.
  EXPECT_FALSE(prompt->superview()) << "the prompt went";
  EXPECT_FALSE(person->informationView() && person->informationView()->superview());
  ASSERT_TRUE(person->toolView());
  std::vector<std::string> titles;
  for (const auto& tab : person->toolView()->buttons()) titles.push_back(tab->titleForState(ui::ControlStateNormal).utf8());
  EXPECT_EQ(titles, (std::vector<std::string>{"我发布的", "我回复的", "我赞过的"}));
  EXPECT_EQ(person->toolView()->currentButton(), 1u);
  // Three tabs but a single controller: the lists behind the other two are not made until they are
  // needed.
  ASSERT_EQ(person->controllers().size(), 1u);
  EXPECT_EQ(person->selectedController()->className(), "QVBookReviewsPersonSendedViewController");
  EXPECT_EQ(store().requestsWithAction("bookReviewPublishList").back().param("selfType"), "0");
}

TEST_F(ReviewsHomeListsTest, TheCachedRowsShowBeforeASlowReplyAndStayWithoutTheBookstore) {
  // A first launch leaves the first page in the cache; the next one starts
  // from a cache of three rows, to tell them from the reply's.
  {
    auto first = open("QVBookReviewsHotViewController");
    waitFor(first);
    // Ten rows is a full first page. The number matters below, where three rows mean the cache and
    // ten mean a reply.
    ASSERT_EQ(rows(first), 10);
    window()->setRootViewController(nullptr);
  }
  pf::Value page = pf::plist::readFile(hotCacheFile());
  ASSERT_TRUE(page.dictionary());
  pf::Array three;
  // Three of the page's own records are kept, so they are valid rows and differ from the reply in
  // number alone.
  for (size_t i = 0; i < 3; ++i) three.add(page.dictionary()->get("bookReviews").array()->at(i));
  // A copy of the whole page, so the other keys stored beside the reviews stay as the list wrote
  // them.
  pf::Dictionary trimmed = *page.dictionary();
  trimmed.set("bookReviews", pf::Value(three));
  ASSERT_TRUE(pf::plist::writeToFile(pf::Value(trimmed), hotCacheFile()));

  // The delay leaves time to look at the list while its request is still open.
  store().setFault("bookReviewHot", Fault{Fault::Kind::kDelay, 1.0, true});
  auto second = open("QVBookReviewsHotViewController");
  // There is no wait before this line, so the rows can only have come from the file.
  EXPECT_EQ(rows(second), 3) << "the cached rows, before any reply";
  EXPECT_FALSE(second->iService()->isComplete());
  waitFor(second);
  EXPECT_EQ(rows(second), 10) << "then the bookstore's";

  // Without the bookstore the cached rows stay, with the network tip.
  store().stop();
  auto third = open("QVBookReviewsHotViewController");
  waitFor(third);
  // Ten and not three, because the second list's reply replaced the trimmed file. The wait above
  // also ends for a request that failed.
  EXPECT_EQ(rows(third), 10);
  ASSERT_TRUE(third->hud());
  EXPECT_FALSE(third->hud()->caption().isEmpty());
  // The full-page view is for a list with nothing to show; with cached rows the failure is told by
  // the tip alone.
  EXPECT_FALSE(third->informationView()) << "rows, not the no-network view";
}

TEST_F(ReviewsHomeListsTest, WithoutACacheOrTheBookstoreTheNoNetworkViewOffersARefresh) {
  // Stopped before the list is opened, so no reply can fill the list or write a cache file.
  store().stop();
  auto list = open("QVBookReviewsHotViewController");
  EXPECT_EQ(rows(list), 0);
  waitFor(list);
  ASSERT_TRUE(list->informationView());
  // The counterpart of the test above: the same failure, but with no rows the list offers a
  // refresh in place of a tip.
  EXPECT_EQ(list->informationView()->informationType(), unsigned(QVInformationTypeNoNetworkRefresh));
}

TEST_F(ReviewsHomeListsTest, ADamagedCacheShowsTheEmptyFirstStateAndIsReplaced) {
  // The text breaks off inside the dictionary, so it does not parse as a property list. It is
  // written under the logged-out name, the one this list will read.
  ASSERT_TRUE(pf::Data::fromString("<?xml version=\"1.0\"?><plist><dict><key>bookReviews</key>")
                  .writeToFile(hotCacheFile()));
  store().setFault("bookReviewHot", Fault{Fault::Kind::kDelay, 1.0, true});
  auto list = open("QVBookReviewsHotViewController");
  // A file that cannot be read counts as no cache: no rows, and no error view while the reply is
  // still to come.
  EXPECT_EQ(rows(list), 0);
  EXPECT_FALSE(list->informationView()) << "the first state: waiting for the reply";
  waitFor(list);
  EXPECT_EQ(rows(list), 10);
  // Asking for the path waits for queued writes, so this reads the file that the reply produced
  // and not the broken one.
  const pf::Value page = pf::plist::readFile(hotCacheFile());
  ASSERT_TRUE(page.dictionary()) << "the cache written anew";
  ASSERT_TRUE(page.dictionary()->get("bookReviews").array());
  EXPECT_EQ(page.dictionary()->get("bookReviews").array()->count(), 10u);
}

}  // namespace
}  // namespace bookstore
