// A person's review lists, at the bookstore and on the person page: who may
// ask for which list, the page logged out and in, the requests of the own
// page and of a member's, the tabs, the cached timeline and the failures
// that keep it, a card opening its review, and the record of open person
// pages.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/frame/frame_classes.h"
#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_book_reviews_controller_navigation.h"
#include "foundation/qv_global.h"
#include "platform/net/request.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/navigation_controller.h"
#include "reviews/qv_book_reviews_person_manager.h"
#include "reviews/qv_book_reviews_person_view_controller.h"
#include "reviews/reviews_classes.h"
#include "service/qv_command.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

using Page = QVBookReviewsPersonContainerViewController;
using List = QVBookReviewsPersonViewController;
using Navigation = QVBookReviewsControllerNavigation;
constexpr const char* kPublished = "bookReviewPublishList";
// In the order of the tabs: kActions[2] belongs to buttons()[2], which the page counts as tab 3.
constexpr const char* kActions[] = {kPublished, "bookReviewReplyList", "bookReviewPraiseList"};
// A member of the community whose three lists hold reviews without any test having to write them.
constexpr int64_t kMember = 900001;

// Gives the code as text, such as "0" or "1002". A reply without an envelope or status gives "",
// which matches no expected code, so the check fails without a null being read.
std::string codeOf(const pf::Value& reply) {
  const pf::Dictionary* envelope = reply.dictionary();
  const pf::Value status = envelope ? envelope->get("status") : pf::Value();
  return status.dictionary() ? status.dictionary()->get("code").description() : "";
}

// Copies the entries, so a temporary reply may be passed in. A refused request and an empty page
// both give an empty vector; codeOf() tells them apart.
std::vector<pf::Dictionary> reviewsOf(const pf::Value& reply) {
  std::vector<pf::Dictionary> out;
  const pf::Value data = reply.dictionary() ? reply.dictionary()->get("data") : pf::Value();
  const pf::Value list = data.dictionary() ? data.dictionary()->get("bookReviews") : pf::Value();
  if (list.array()) {
    for (const pf::Value& item : *list.array()) out.push_back(*item.dictionary());
  }
  return out;
}

// Fixture around one person page on a navigation stack. push() shows the page and returns at once,
// open() also waits for the first list, and close() drops it all. logOut() and logInAgain() change
// the session under a page that stays open.
class PersonPageTest : public testing::BookstoreTest {
 protected:
  // push() asks the controller manager for the page by class name, which works only after both
  // registrations.
  void SetUp() override {
    BookstoreTest::SetUp();
    registerFrameClasses();
    registerReviewsClasses();
  }
  // Closing before the record is emptied lets the page take out its own entry first;
  // removeAllPages() then covers entries a test made by hand.
  void TearDown() override {
    close();
    Navigation::defaultNavigation()->removeAllPages();
    BookstoreTest::TearDown();
  }

  // The page pushed over a plain screen, its first list loaded when it has one.
  Page& open(const pf::Value& userId = pf::Value(), std::optional<int64_t> from = std::nullopt) {
    // The count concerns the published list because that is the first tab, the only one loaded
    // when the page opens.
    const size_t asked = store().requestsWithAction(kPublished).size();
    push(userId, from);
    // An own page without a session has no tabs and sends nothing, so waiting there would only run
    // into the time limit.
    if (page_->toolView()) waitFor(kPublished, asked);
    return *page_;
  }
  // The same without waiting for any reply.
  Page& push(const pf::Value& userId = pf::Value(), std::optional<int64_t> from = std::nullopt) {
    // A key left out differs from an empty value: without iUserId the page is the account's own.
    pf::Dictionary parameter;
    if (!userId.isNil()) parameter.set("iUserId", userId);
    if (from) parameter.set("iFrom", *from);
    auto manager = QVControllerManager::shareManager();
    page_ = std::dynamic_pointer_cast<Page>(
        manager->controllerWithClassName_parameter("QVBookReviewsPersonContainerViewController", pf::Value(parameter)));
    EXPECT_TRUE(page_);
    nav_ = manager->navControllerWithClassName_child("QVNavigationViewController", pf::make<pf::ui::ViewController>());
    window()->setRootViewController(nav_);
    nav_->pushViewController_animated(page_, false);
    settle();
    return *page_;
  }
  // Also used in the middle of tests, so that the next page starts from a fresh window. The second
  // of time lets animations let go of the page.
  void close() {
    page_.reset();
    nav_.reset();
    window()->setRootViewController(nullptr);
    advance(1);
    settle();
  }
  // The caller counts the requests before the action that triggers the load and passes the number
  // in; counting here would miss a request already sent.
  void waitFor(const char* action, size_t asked) {
    ASSERT_TRUE(runUntil([&] {
      // Read anew on each turn, because a login or a tab change puts another list in front while
      // the wait is running.
      auto list = page_->selectedController();
      return store().requestsWithAction(action).size() > asked && list && !list->isLoadding();
    })) << failureContext();
    settle();
  }
  LoggedRequest last(const char* action) {
    const auto asked = store().requestsWithAction(action);
    return asked.empty() ? LoggedRequest{} : asked.back();
  }
  // Empty while the page has no tabs. A test that indexes the result must therefore have a page
  // that shows them.
  std::vector<std::string> tabTitles() {
    std::vector<std::string> titles;
    if (page_->toolView()) {
      for (const auto& button : page_->toolView()->buttons()) {
        titles.push_back(button->titleForState(pf::ui::ControlStateNormal).utf8());
      }
    }
    return titles;
  }
  // Adds up the rows of all sections, so a test need not know how the timeline is divided. A table
  // source that gives no section count is taken as having none.
  static size_t rows(List& list) {
    size_t count = 0;
    const auto& table = list.tableView();
    const int64_t sections = list.numberOfSectionsInTableView(*table).value_or(0);
    for (int64_t s = 0; s < sections; ++s) count += size_t(list.tableView_numberOfRowsInSection(*table, s));
    return count;
  }
  static void announce(const char* name) { pf::NotificationCenter::defaultCenter()->postNotificationName(name); }
  void logOut() {
    // The flag changes before the notification goes out, so whoever hears it already finds the new
    // state.
    QVGlobal::setIsLogin(false);
    announce(didLogoutNotification);
    settle();
  }
  // loginAs() sets up the session, and the notification tells a page that is already open. Tests
  // that log in before opening a page call loginAs() alone.
  void logInAgain(const std::string& user) {
    loginAs(user);
    announce(didLoginNotification);
    settle();
  }
  // True only if the prompt is on screen with the right type, text and offset. An information view
  // left over from something else does not count.
  bool promptShown() {
    const auto& information = page_->informationView();
    return information && information->superview() &&
           information->informationType() == unsigned(QVInformationTypeNotLoggedIn) &&
           information->tips() == pf::String(Page::kLoginTip) && information->offsetTop() == Page::kLoginTipOffset;
  }
  // Writes a review of a catalogue book as the logged-in account.
  void writeReview(const char* title) {
    // Uses the first catalogue book. The test of the replied and praised lists turns to the
    // second, so the two cannot be mixed up.
    const int64_t book = store().catalog().books()[0].productId;
    ASSERT_EQ(codeOf(post({{"action", "addBookComment"}, {"productId", book}, {"title", title},
                           {"content", "学而时习之，不亦说乎。"}, {"score", 5}})),
              "0");
  }

  pf::Ref<Page> page_;
  pf::Ref<pf::ui::NavigationController> nav_;
};

TEST_F(PersonPageTest, TheStandInServesEachListToWhomItMay) {
  // Own lists without a session ask for a login; a member's lists are public.
  for (const char* action : kActions) {
    SCOPED_TRACE(action);
    // Code 1 is the answer to an own list without a session, distinct from 1002 for a missing
    // parameter, which the last check of the loop expects.
    EXPECT_EQ(codeOf(post({{"action", action}, {"selfType", 0}, {"referType", "mine"}, {"pageIndex", 1}})), "1");
    const auto member = reviewsOf(
        post({{"action", action}, {"selfType", 1}, {"custId", kMember}, {"pageIndex", 1}}));
    ASSERT_FALSE(member.empty());
    // Starts at 1 to compare each review with the one before it. Equal time stamps pass, so the
    // order need only never rise.
    for (size_t i = 1; i < member.size(); ++i) {
      EXPECT_GE(member[i - 1].get("timeStamp").integerValue(), member[i].get("timeStamp").integerValue());
    }
    // With selfType 1 the person has to be named, as there is no falling back on an account.
    EXPECT_EQ(codeOf(post({{"action", action}, {"selfType", 1}, {"pageIndex", 1}})), "1002");
  }
  // What the account does shows in its own lists.
  const Account account = loginAs("person@example.com");
  writeReview("我的书评");
  // The seeded review is addressed as the book's id times ten: for book 1200 that is review 12000.
  const int64_t seeded = store().catalog().books()[1].productId * 10;
  ASSERT_EQ(codeOf(post({{"action", "bookReviewReplyAction"}, {"reviewId", seeded}, {"replyContent", "同感"}})), "0");
  ASSERT_EQ(codeOf(post({{"action", "bookReviewPraiseAction"}, {"reviewId", seeded}})), "0");
  auto own = [&](const char* action) {
    return reviewsOf(post({{"action", action}, {"selfType", 0}, {"referType", "mine"}, {"pageIndex", 1}}));
  };
  // One entry, although the account goes on to be listed for a reply and a praise below: writing,
  // replying and praising each feed a list of their own.
  ASSERT_EQ(own(kActions[0]).size(), 1u);
  EXPECT_EQ(own(kActions[0])[0].get("title").description(), "我的书评");
  for (const char* action : {kActions[1], kActions[2]}) {
    const auto list = own(action);
    ASSERT_EQ(list.size(), 1u) << action;
    EXPECT_EQ(list[0].get("reviewId").integerValue(), seeded) << action;
    // The same list asked for by the account's id, as another member sees it.
    EXPECT_EQ(reviewsOf(post({{"action", action}, {"selfType", 1}, {"custId", account.id}, {"pageIndex", 1}})).size(),
              1u);
  }
}

TEST_F(PersonPageTest, OwnPageLoggedOutShowsOnlyThePromptAndALoginBuildsTheTabs) {
  // Taken before open(), which has nothing to wait for here. The wait after the login measures
  // against this number.
  const size_t asked = store().requestsWithAction(kPublished).size();
  open();
  EXPECT_TRUE(promptShown());
  EXPECT_FALSE(page_->toolView());
  EXPECT_TRUE(page_->controllers().empty());
  EXPECT_EQ(page_->title().utf8(), Page::kTitleMine);

  logInAgain("person@example.com");
  ASSERT_TRUE(page_->toolView());
  waitFor(kPublished, asked);
  // The prompt has to be off the page entirely, not just behind the tabs.
  EXPECT_FALSE(page_->informationView() && page_->informationView()->superview());
  EXPECT_EQ(tabTitles(), (std::vector<std::string>{"我发布的", "我回复的", "我赞过的"}));
  for (const auto& button : page_->toolView()->buttons()) {
    // The tabs take their taps: nothing of the lists lies over them.
    const pf::Rect frame = button->frame();
    // The frame is in the tab bar's coordinates, so the centre is converted to the window's, where
    // the hit test starts. A button at x 100 with width 80 is probed at x 140 of the bar.
    const pf::Point centre = page_->toolView()->convertPoint_toView(
        pf::Point{frame.minX() + frame.width() / 2, frame.minY() + frame.height() / 2}, window().get());
    auto hit = window()->hitTest_withEvent(centre, nullptr);
    EXPECT_EQ(hit.get(), button.get()) << (hit ? hit->className() : "nothing");
  }
  // Tabs are numbered from 1, unlike the vector of buttons, which starts at 0.
  EXPECT_EQ(page_->toolView()->currentButton(), 1u);
  // Only the front list exists so far; the others are made when their tabs are first tapped.
  ASSERT_EQ(page_->controllers().size(), 1u);
  EXPECT_EQ(page_->selectedController()->className(), "QVBookReviewsPersonSendedViewController");
  const LoggedRequest request = last(kPublished);
  EXPECT_EQ(request.param("selfType"), "0");
  EXPECT_EQ(request.param("referType"), "mine");
  // An own list is named by the session alone, so the token has to go along.
  EXPECT_FALSE(request.param("token").empty());
  EXPECT_EQ(request.code, 0);

  // A logout drops the tabs and the lists; the next login makes them anew.
  pf::Weak<List> dropped = page_->selectedController();
  logOut();
  EXPECT_TRUE(promptShown());
  EXPECT_FALSE(page_->toolView());
  EXPECT_TRUE(page_->controllers().empty());
  // Passes if the list has been freed, or if it still lives but is no longer a child of the page.
  EXPECT_FALSE(dropped.lock() && dropped.lock()->parentViewController());
  logInAgain("person@example.com");
  ASSERT_EQ(page_->controllers().size(), 1u);
  EXPECT_NE(page_->selectedController(), dropped.lock());
}

// Each row fixes whose page it is and who opened it. The account's own id counts as no id at all,
// so that row expects "0" and "mine" with no custId. Opener 18 changes the title of the own page,
// but for a member only the referType.
TEST_F(PersonPageTest, TitlesAndRequestsFollowWhosePageItIs) {
  const Account account = loginAs("person@example.com");
  struct Case {
    const char* name;
    pf::Value userId;
    std::optional<int64_t> from;
    const char* title;
    const char* prefix;
    const char* selfType;
    const char* referType;
  };
  const Case cases[] = {
      {"own", pf::Value(), std::nullopt, Page::kTitleMine, "我", "0", "mine"},
      {"own, personal center", pf::Value(), 18, Page::kTitlePersonalCenter, "我", "0", "mine"},
      {"own id", pf::Value(account.id), 10, Page::kTitleMine, "我", "0", "mine"},
      {"member, personal center code", pf::Value(kMember), 18, Page::kTitleOther, "TA", "1", "person"},
      {"member from the celebrities", pf::Value(kMember), 9, Page::kTitleOther, "TA", "1", "star"},
      {"member, other code", pf::Value(kMember), 3, Page::kTitleOther, "TA", "1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.userId, c.from);
    EXPECT_EQ(page_->title().utf8(), c.title);
    EXPECT_EQ(tabTitles()[1], std::string(c.prefix) + "回复的");
    const LoggedRequest request = last(kPublished);
    EXPECT_EQ(request.param("selfType"), c.selfType);
    EXPECT_EQ(request.param("referType"), c.referType);
    // An own page sends a token and no custId, a member's page a custId and no token, even while
    // an account is logged in. One flag decides both expectations.
    const bool member = std::string(c.selfType) == "1";
    EXPECT_EQ(request.param("custId"), member ? std::to_string(kMember) : "");
    EXPECT_EQ(request.param("token").empty(), member);
    EXPECT_EQ(request.param("pageIndex"), "1");
    // Checked for members only, as this account has written nothing and its own list is rightly
    // empty.
    if (member) { EXPECT_GT(rows(*page_->selectedController()), 0u); }
    close();
  }
  // A member's page needs no login.
  logOut();
  open(pf::Value(kMember));
  EXPECT_EQ(page_->title().utf8(), Page::kTitleOther);
  EXPECT_EQ(tabTitles()[0], "TA发布的");
  EXPECT_GT(rows(*page_->selectedController()), 0u);
}

TEST_F(PersonPageTest, TabsMakeTheirListsOnceAndSlideByNumber) {
  open(pf::Value(kMember));
  auto& tool = *page_->toolView();
  // Counted before the tap, which may send the request at once.
  const size_t asked = store().requestsWithAction(kActions[2]).size();
  tool.buttons()[2]->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  waitFor(kActions[2], asked);
  advance(1);
  // The path lists the first page and the one in front of it. Going from tab 3 to tab 2 below
  // gives 1, 2 and not 1, 3, 2, so the path does not grow with each tap.
  EXPECT_EQ(page_->controllerManager()->controllerPath(), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(last(kActions[2]).param("custId"), std::to_string(kMember));

  tool.buttons()[1]->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  advance(1);
  settle();
  EXPECT_EQ(page_->controllerManager()->controllerPath(), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(page_->selectedController()->className(), "QVBookReviewsPersonRepliedViewController");
  // Page 3 slid out to the right of the container; only the front page
  // shows, as large as the area under the tabs.
  EXPECT_GE(page_->controllers().at(3)->view()->frame().minX(), page_->containerView()->bounds().width());
  const auto& pages = page_->controllers();
  EXPECT_EQ(std::vector<bool>({pages.at(1)->view()->isHidden(), pages.at(2)->view()->isHidden(),
                               pages.at(3)->view()->isHidden()}),
            std::vector<bool>({true, false, true}));
  // A page slid in over another must still fill the container, and the container with the tab
  // bar's height must fit in the view. The 0.5 in the next check leaves room for rounding.
  EXPECT_EQ(pages.at(2)->view()->frame().height(), page_->containerView()->bounds().height());
  EXPECT_LE(page_->containerView()->frame().maxY() + page_->tabBarHeight(), page_->view()->bounds().height() + 0.5);

  // The current tab again, and a tab seen before, ask for nothing new.
  const size_t sent = store().requests().size();
  // The same object afterwards proves that the list was kept and not made again with the same
  // content.
  auto kept = page_->controllers().at(3);
  tool.buttons()[1]->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  tool.buttons()[2]->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  advance(1);
  settle();
  EXPECT_EQ(store().requests().size(), sent);
  EXPECT_EQ(page_->controllers().at(3), kept);
  EXPECT_EQ(page_->controllers().size(), 3u);
}

TEST_F(PersonPageTest, CachedTimelineShowsAtOnceAndOutlivesFailures) {
  loginAs("person@example.com");
  writeReview("第一篇");
  writeReview("第二篇");
  // No cache: the list is empty until the reply.
  store().setFault(kPublished, *parseFault("stall,once"));
  push();
  auto list = page_->selectedController();
  ASSERT_TRUE(list);
  EXPECT_EQ(rows(*list), 0u);
  EXPECT_TRUE(list->timelineView()->isHidden());
  close();
  // Faults are cleared before the load that has to succeed, since this is the one that stores the
  // timeline for the rounds below.
  store().clearFaults();
  open();
  EXPECT_EQ(rows(*page_->selectedController()), 2u);
  close();

  // Two ways to fail with the same outcome: no answer at all, and an answer that cannot be read.
  // Neither says anything about the list, so the stored one stays.
  struct Case {
    const char* name;
    const char* fault;
  } const cases[] = {{"time-out", "stall,once"}, {"not JSON", "notjson,once"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store().setFault(kPublished, *parseFault(c.fault));
    const size_t asked = store().requestsWithAction(kPublished).size();
    // No waiting here, as the rows checked next must come from the store of the earlier load and
    // not from a reply.
    push();
    list = page_->selectedController();
    ASSERT_TRUE(list);
    // The cached timeline shows before any reply.
    EXPECT_EQ(rows(*list), 2u);
    EXPECT_FALSE(list->timelineView()->isHidden());
    // A stalled request ends only when its time limit has passed, so the clock is moved one second
    // beyond it. The unreadable answer arrives without such help.
    if (std::string(c.name) == "time-out") advance(pf::net::Request::kDefaultTimeOutSeconds + 1);
    ASSERT_TRUE(runUntil([&] { return store().requestsWithAction(kPublished).size() > asked && !list->isLoadding(); }));
    settle();
    EXPECT_EQ(rows(*list), 2u);
    EXPECT_TRUE(list->hud() && list->hud()->superview()) << "a tip tells of the failure";
    EXPECT_FALSE(list->informationView() && list->informationView()->superview());
    close();
    store().clearFaults();
  }
}

TEST_F(PersonPageTest, NotLoggedInFromTheServerEmptiesTheListAndAsksForALogin) {
  loginAs("person@example.com");
  writeReview("第一篇");
  open();
  auto list = page_->selectedController();
  ASSERT_EQ(rows(*list), 1u);
  // The session ended at the server.
  QVGlobal::setToken("expired-token");
  const size_t asked = store().requestsWithAction(kPublished).size();
  list->refresh();
  waitFor(kPublished, asked);
  EXPECT_EQ(rows(*list), 0u);
  EXPECT_TRUE(list->timelineView()->isHidden());
  // The login screen is presented over the navigation controller, so the page stays in place
  // beneath it.
  EXPECT_TRUE(nav_->presentedViewController()) << "the login screen";
}

TEST_F(PersonPageTest, CardOpensItsReviewUnlessOpenUpTheChain) {
  open(pf::Value(kMember));
  auto list = page_->selectedController();
  ASSERT_GT(rows(*list), 0u);
  auto cell = std::dynamic_pointer_cast<QVBookReviewsPersonCell>(
      list->tableView_cellForRowAtIndexPath(*list->tableView(), pf::ui::IndexPath{0, 0}));
  ASSERT_TRUE(cell);
  // Taken from the cell's own record, so the entry made next is for exactly the review the tap
  // would open.
  const pf::Value reviewId = cell->data().object<QVObject>()->valueForKeyPath("reviewId");
  Navigation::defaultNavigation()->pageDidOpen(Navigation::Page::ReviewDetail, reviewId);
  cell->cardButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  settle();
  EXPECT_EQ(nav_->topViewController(), page_);
  // Only the record changes between the two taps. The same button now opens the detail page, so
  // the entry alone had held it back.
  Navigation::defaultNavigation()->pageDidClose(Navigation::Page::ReviewDetail, reviewId);
  cell->cardButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  settle();
  EXPECT_EQ(nav_->topViewController()->className(), "QVBookReviewsDetailViewController");
}

TEST_F(PersonPageTest, OpenLogoutLoginCloseLeavesTheRecordAsItWas) {
  const Account account = loginAs("person@example.com");
  // The record of open pages goes by the account's public id, not by the account.id that the
  // requests carry as custId.
  const pf::Value me(account.userPubId());
  auto navigation = Navigation::defaultNavigation();
  // Another page of the same person stays open throughout.
  navigation->pageDidOpen(Navigation::Page::Person, me);
  open();
  EXPECT_FALSE(navigation->canPushWithWithUserId(me));
  logOut();
  logInAgain("person@example.com");
  logOut();
  close();
  EXPECT_FALSE(navigation->canPushWithWithUserId(me)) << "the other page's entry stays";
  // With the hand-made entry closed as well the person is free again, so the page has left none of
  // its own through logout, login and logout.
  navigation->pageDidClose(Navigation::Page::Person, me);
  EXPECT_TRUE(navigation->canPushWithWithUserId(me));

  // Embedded in the reviews home the page records nothing and its lists
  // report their scrolling to the home.
  {
    logInAgain("person@example.com");
    // The scroll monitor refers to its delegate weakly, so the test has to hold the home for as
    // long as it compares.
    auto home = std::make_shared<QVScrollMonitorDelegate>();
    auto embedded = std::dynamic_pointer_cast<Page>(QVControllerManager::shareManager()->controllerWithClassName_parameter(
        "QVBookReviewsPersonContainerViewController", pf::Value(pf::Dictionary{})));
    ASSERT_TRUE(embedded);
    // Given before the page enters the window, because both the recording and the making of the
    // lists depend on whether the page is embedded.
    embedded->setIScrollMonitorDelegate(home);
    window()->setRootViewController(embedded);
    settle();
    // The account is logged in and its page is on screen, yet the person may still be opened:
    // being embedded is what keeps the entry out.
    EXPECT_TRUE(navigation->canPushWithWithUserId(me));
    ASSERT_TRUE(embedded->selectedController());
    EXPECT_EQ(embedded->selectedController()->iScrollMonitor()->iDelegate().lock(), home);
    window()->setRootViewController(nullptr);
    embedded.reset();
    advance(1);
    settle();
    EXPECT_TRUE(navigation->canPushWithWithUserId(me));
  }

  // Opened logged out, logged in, closed: nothing left behind.
  QVGlobal::setIsLogin(false);
  open();
  // The login reaches a page that is already open, which then enters its person; closing has to
  // take out that late entry too.
  logInAgain("person@example.com");
  EXPECT_FALSE(navigation->canPushWithWithUserId(me));
  close();
  EXPECT_TRUE(navigation->canPushWithWithUserId(me));
}

}  // namespace
}  // namespace bookstore
