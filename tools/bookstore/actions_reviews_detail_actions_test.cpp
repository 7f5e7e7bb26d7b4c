// What the user does on a review's detail, against the bookstore: the
// favourite of the reviewed book (its manager on its own and through the
// card), replies from the tool bar and by holding a reply, the share, the
// praise and its broadcast, the card's pages, the download and reading of
// the book, and the pages of people. Screens of other folders are plain
// screens registered under their class names; whichever class answers a
// name, it is read by key.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "app/screens/qv_h5_login_view_controller.h"
#include "app/screens/qv_navigation.h"
#include "app/services/qv_stand_in.h"
#include "bookshelf/shelf_screen_test_support.h"
#include "foundation/qv_book_reviews_controller_navigation.h"
#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/core/json.h"
#include "platform/core/key_value.h"
#include "platform/net/image_cache.h"
#include "platform/net/request.h"
#include "platform/net/url.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/navigation_controller.h"
#include "reader/screen/qv_reader_book_handler.h"
#include "reviews/qv_book_reviews_detail_view_controller.h"
#include "reviews/qv_book_reviews_favorate_manager.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/qv_book_reviews_reply_view_controller.h"
#include "reviews/reviews_classes.h"
#include "service/qv_command.h"
#include "share/qv_share_content.h"
#include "share/qv_share_view.h"
#include "share/share_classes.h"
#include "tools/bookstore/testing/bookstore_fixture.h"
#include "ui/qv_information_view.h"
#include "ui/qv_picture_checks.h"

namespace bookstore {
namespace {

using Screen = QVBookReviewsDetailViewController;
using Manager = QVBookReviewsFavorateManager;

// A review's id is its book's product id times ten plus a small index, so `kLunyu * 10` is 100010,
// the first review of this book. Tests open `kLunyu * 10` and `kMengzi * 10` without searching
// first, so the seed has to hold both.
constexpr int64_t kLunyu = 10001;
constexpr int64_t kMengzi = 10002;

// Plain screens under the names of pages other folders build.
class MoreScreen : public pf::ui::ViewController {
 public:
  // Has to equal the name SetUp registers, because the tests tell which page was pushed by
  // comparing className() of the top controller.
  std::string className() const override { return "QVBookReviewsMoreViewController"; }
  pf::String iProductId, iIsEBook;
};
class PersonScreen : public pf::ui::ViewController {
 public:
  std::string className() const override { return "QVBookReviewsPersonContainerViewController"; }
  // Held as a plain value, so an id arriving as a number or as text is kept as it came; the tests
  // compare its description.
  pf::Value iUserId;
  int32_t iFrom = 0;
};
class StoreDetailScreen : public pf::ui::ViewController {
 public:
  std::string className() const override { return "QVBookDetailViewController"; }
  pf::String productId;
  int32_t enterFromVCType = 0;
};

// What the bookstore holds of one review, read from its detail.
struct Seeded {
  // Stays 0 when the store has no such review, which is how find() tells a gap from a real one.
  int64_t reviewId = 0;
  int64_t productId = 0;
  // Number of reply entries that came with the detail, not the review's own `replyCount`, which
  // can be larger.
  int64_t replies = 0;
  int64_t praisers = 0;
};

// Every completion of a favourite manager, as "result:action".
struct Outcomes {
  // An add that went through is heard as "0:0", a removal as "0:1", and a cancelled login as "2:0"
  // or "2:1".
  std::vector<std::string> heard;
  Manager::Completion completion() {
    // The block keeps `this`, so the Outcomes must outlive the manager that may still call it. The
    // tests declare it before the manager, which makes it the later of the two to be destroyed.
    return [this](Manager&, unsigned result, unsigned action) {
      heard.push_back(std::to_string(result) + ":" + std::to_string(action));
    };
  }
};

class ReviewDetailActionsTest : public testing::BookstoreTest {
 protected:
  // Builds the base fixture, then the model classes and shelf tables, then the screens under test.
  // What is set on QVNavigation here is shared by the whole process, so TearDown has to undo it.
  void SetUp() override {
    BookstoreTest::SetUp();
    registerModelClasses();
    auto db = QVDatabaseManager::defaultManager();
    db->createAllBookShelfTables();
    db->createAllBookShelfTriggers();
    db->createQVClickTable();
    registerReviewsClasses();
    registerShareClasses();
    // The field names given here are the keys that key() and number() read; a renamed field has to
    // change in both places.
    pf::ClassBuilder<MoreScreen, pf::ui::ViewController>("QVBookReviewsMoreViewController")
        .field("iProductId", &MoreScreen::iProductId)
        .field("iIsEBook", &MoreScreen::iIsEBook)
        .commit();
    pf::ClassBuilder<PersonScreen, pf::ui::ViewController>("QVBookReviewsPersonContainerViewController")
        .field("iUserId", &PersonScreen::iUserId)
        .field("iFrom", &PersonScreen::iFrom)
        .commit();
    pf::ClassBuilder<StoreDetailScreen, pf::ui::ViewController>("QVBookDetailViewController")
        .field("productId", &StoreDetailScreen::productId)
        .field("enterFromVCType", &StoreDetailScreen::enterFromVCType)
        .commit();
    // A new recorder for each test, so `opened` starts empty and the reader test can count from
    // zero.
    reader_ = std::make_shared<shelf_test::RecordingReader>();
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, reader_);
    QVStandIn::clearCalls();
    // The favourites set as the application keeps it.
    QVNavigation::setCollectionData(pf::Dictionary());
  }
  // Undoes SetUp in an order that lets pages go cleanly: a presented page is dismissed first, then
  // the test's own references are dropped, then the window lets go of its root. The favourites set
  // and the chain of open pages are shared state and would otherwise reach the next test. The base
  // fixture, set up first, is taken down last.
  void TearDown() override {
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, nullptr);
    if (navigation_ && navigation_->presentedViewController()) {
      navigation_->dismissViewControllerAnimated_completion(false, nullptr);
      settle();
    }
    screen_.reset();
    navigation_.reset();
    window()->setRootViewController(nullptr);
    settle();
    QVNavigation::setCollectionData(std::nullopt);
    QVBookReviewsControllerNavigation::defaultNavigation()->removeAllPages();
    BookstoreTest::TearDown();
  }

  // Asks the store directly instead of reading the screen, so a test can compare what the page
  // shows with what the server holds, before and after an action.
  Seeded seeded(int64_t reviewId) {
    const pf::Value reply = post({{"action", "bookReviewDetail"}, {"reviewId", reviewId}});
    const pf::Value info = pf::valueForKeyPath(reply, "data.bookReviewInfo");
    Seeded s;
    // An absent or empty list means the review does not exist, and the all-zero result says so.
    if (!info.array() || info.array()->count() == 0) return s;
    s.reviewId = reviewId;
    s.productId = pf::valueForKeyPath(info.array()->at(0), "productId").integerValue();
    const pf::Value replies = pf::valueForKeyPath(reply, "data.bookReviewReplyInfo");
    s.replies = replies.array() ? int64_t(replies.array()->count()) : 0;
    s.praisers = pf::valueForKeyPath(info.array()->at(0), "praiseCount").integerValue();
    return s;
  }
  // The first review of the first books that matches.
  Seeded find(const std::function<bool(const Seeded&)>& match) {
    // Looks at no more than 12 books with 3 review ids each, 36 requests at worst. When nothing
    // matches, the failure is recorded but the test goes on with review id 0, so later checks in
    // it fail as well.
    for (size_t b = 0; b < store().catalog().books().size() && b < 12; ++b) {
      for (int64_t r = 0; r < 3; ++r) {
        const Seeded s = seeded(store().catalog().books()[b].productId * 10 + r);
        // The id is checked before `match` runs, so a predicate never has to deal with a review
        // that does not exist.
        if (s.reviewId != 0 && match(s)) return s;
      }
    }
    ADD_FAILURE() << "no such review in the seed";
    return {};
  }

  // The detail of `reviewId` as the root of a navigation controller, loaded.
  Screen& open(int64_t reviewId) {
    // Replaces the screen and navigation of an earlier call, as the reader test does when it opens
    // a second book. Cells and models taken from the former screen no longer belong to the one
    // shown.
    screen_ = pf::make<Screen>(&Screen::initWithNibName_bundle, std::string(), nullptr);
    // Set before the screen goes into the navigation controller and the window, so the first load
    // already knows its review.
    screen_->setIReviewId(pf::Value(reviewId));
    screen_->setIFrom(pf::Value(10));
    navigation_ = pf::ui::NavigationController::withRoot(screen_);
    window()->setRootViewController(navigation_);
    navigation_->view()->setFrame(pf::makeRect(0, 0, 320, 480));
    navigation_->view()->layoutIfNeeded();
    // An EXPECT, since the function returns a reference and gtest's ASSERT macros work only in
    // functions returning void. A load that never ends is reported, and the test still runs on.
    EXPECT_TRUE(runUntil([&] { return !screen_->isLoadding(); })) << failureContext();
    settle();
    return *screen_;
  }
  // The cell shown at `row` of `section`, scrolled into view.
  template <class Cell>
  pf::Ref<Cell> shown(int64_t section, int64_t row = 0) {
    const pf::ui::IndexPath path{section, row};
    // A table has cells only for rows on screen, so the row is scrolled to the top and the layout
    // settled before the cell is asked for.
    screen_->tableView()->scrollToRowAtIndexPath_atScrollPosition_animated(
        path, pf::ui::TableViewScrollPosition::Top, false);
    settle();
    // Gives null when the row has no cell or one of another class. Tests that use the result for
    // long assert it first.
    return std::dynamic_pointer_cast<Cell>(screen_->tableView()->cellForRowAtIndexPath(path));
  }
  // Scrolls back to the card each time it is called, so the table's offset is not kept across it.
  // The result is used unchecked by the helpers below, which therefore need a loaded detail.
  pf::Ref<QVBookDetailView> card() { return shown<QVBookDetailView>(Screen::kSectionBook); }
  // Whether the card's heart is the filled one.
  bool heartShows() {
    const auto heart = card()->buttonFavorate()->imageForState(pf::ui::ControlStateNormal);
    // Compares the picture on the button rather than a flag of the model, so a card that was
    // updated but not redrawn is caught.
    return qv_picture::samePicture(heart, QVUtility::imageNamed("BR_FAVORATE"));
  }
  void tapControl(const pf::Ref<pf::ui::Control>& control) {
    // Ends this helper only; the calling test carries on after a missing control.
    ASSERT_TRUE(control);
    control->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
    settle();
  }
  // The favourite button, the heart's pop and what follows.
  void tapFavourite() {
    tapControl(card()->buttonFavorate());
    // The clock is moved past the pop, because callers look at the favourites set as soon as this
    // returns.
    advance(2 * QVBookDetailView::kPopDuration + 0.1);
  }
  bool waitForFavourite() {
    // The end of an operation is seen by the manager having let go of its completion. As long as
    // no manager exists the wait goes on, so a tap that started nothing times out and returns
    // false.
    const bool ended = runUntil([&] { return screen_->favorateManager() && !screen_->favorateManager()->hasCompletion(); });
    // The card follows the result after a delay of its own. Without this step heartShows() could
    // still see the heart from before the answer.
    advance(QVBookDetailView::kFavorateDelay + 0.05);
    settle();
    return ended;
  }
  pf::Ref<pf::ui::ViewController> top() const { return navigation_->topViewController(); }
  // Back to the detail once the push has ended.
  void popToScreen() {
    advance(1);
    navigation_->popToRootViewControllerAnimated(false);
    settle();
  }
  static std::string key(const pf::Ref<pf::ui::ViewController>& controller, const char* name) {
    // A missing page gives "(none)", which makes the comparison fail with a readable text instead
    // of dereferencing null.
    return controller ? pf::valueForKey(*controller, name).description() : std::string("(none)");
  }
  // A value the page may keep as a number or as its text.
  static int64_t number(const pf::Ref<pf::ui::ViewController>& controller, const char* name) {
    // Goes through the text, so the number 1 and the string "01" both come out as 1. A missing
    // page gives -1.
    return controller ? pf::Value(pf::String(key(controller, name))).integerValue() : -1;
  }
  std::string caption() {
    // The hud object can outlive its display, so its caption counts only while it sits in a view;
    // otherwise the result is empty.
    return screen_->hud() && screen_->hud()->superview() ? screen_->hud()->caption().utf8() : "";
  }
  // The reply panel hung into the navigation controller.
  pf::Ref<QVBookReviewsReplyViewController> panel() const {
    // The panel is looked for among the children by its class, and null means none is hung in at
    // the moment.
    for (const auto& child : navigation_->childViewControllers()) {
      if (auto reply = std::dynamic_pointer_cast<QVBookReviewsReplyViewController>(child)) return reply;
    }
    return nullptr;
  }
  static std::vector<std::string> clickActions() {
    std::vector<std::string> out;
    // Returns the action name of each click record whose content parses as a JSON dictionary and
    // skips the rest, so the size of the result is what the tests compare before and after a tap.
    for (const auto& click : QVNavigation::getAllClickRecords()) {
      auto parsed = pf::jsonParse(click->QVClickContent().utf8());
      if (parsed && parsed->dictionary()) out.push_back(parsed->dictionary()->get("action").description());
    }
    return out;
  }
  // Asks the application's own set, which is keyed by the id as text. favouritesOf() asks the
  // server's database; the two differ while a request is under way.
  static bool inSet(int64_t productId) { return QVNavigation::isCollectionExit(std::to_string(productId)); }
  std::vector<int64_t> favouritesOf(const Account& account) { return store().database().favourites(account.id); }
  static void announce(const char* name) { pf::NotificationCenter::defaultCenter()->postNotificationName(name); }
  static void logOut() {
    // The flag is cleared before the notification goes out, so whoever hears it already finds the
    // user logged out.
    QVGlobal::setIsLogin(false);
    announce(didLogoutNotification);
  }
  // Counts what reached the store, not what the application tried to send. Where earlier requests
  // may be included, callers take the count before the step and compare.
  size_t sent(const std::string& action) { return store().requestsWithAction(action).size(); }
  bool loginShown() const {
    // The login may be presented by the navigation controller or by the screen itself, so both are
    // asked.
    return std::dynamic_pointer_cast<QVH5LoginViewController>(navigation_->presentedViewController()) != nullptr ||
           std::dynamic_pointer_cast<QVH5LoginViewController>(screen_->presentedViewController()) != nullptr;
  }
  void dismissLogin() {
    // Lets a presentation still under way finish before it is dismissed, and the second wait does
    // the same for the dismissal. With nothing presented it only moves the clock, so the praise
    // cases can call it each time.
    advance(1);
    for (const pf::Ref<pf::ui::ViewController>& parent :
         {pf::Ref<pf::ui::ViewController>(screen_), pf::Ref<pf::ui::ViewController>(navigation_)}) {
      if (parent->presentedViewController()) parent->dismissViewControllerAnimated_completion(false, nullptr);
    }
    advance(1);
  }

  pf::Ref<Screen> screen_;
  pf::Ref<pf::ui::NavigationController> navigation_;
  // Shared with QVNavigation, which hands it the books to open; its `opened` list keeps their
  // names in order.
  std::shared_ptr<shelf_test::RecordingReader> reader_;
};

// -- Favourites.

TEST_F(ReviewDetailActionsTest, LoggedInAFavouriteChangesAtOnceAndIsTakenBackWhenTheServerFails) {
  const Account reader = loginAs("fan@example.com");
  open(kLunyu * 10);

  tapFavourite();
  // This and the next check look at the moment between tap and answer, so they have to come before
  // waitForFavourite().
  EXPECT_TRUE(inSet(kLunyu)) << "the set changes at once";
  EXPECT_TRUE(screen_->favorateManager()->hasCompletion()) << "the completion waits for the server";
  ASSERT_TRUE(waitForFavourite()) << failureContext();
  // The server's list, read from its database, holds this book and no other.
  EXPECT_EQ(favouritesOf(reader), std::vector<int64_t>{kLunyu});
  EXPECT_TRUE(inSet(kLunyu));
  EXPECT_TRUE(heartShows());
  EXPECT_EQ(clickActions(), std::vector<std::string>{"hitCollectionInComment"});

  tapFavourite();
  ASSERT_TRUE(waitForFavourite()) << failureContext();
  EXPECT_TRUE(favouritesOf(reader).empty());
  EXPECT_FALSE(inSet(kLunyu));
  EXPECT_FALSE(heartShows());
  // The removal leaves a click record of its own: one after the add, two now.
  EXPECT_EQ(clickActions().size(), 2u);

  // A refusal (the session is gone) or no reply: the set and the card are
  // as before the tap, and nothing is recorded.
  struct Case {
    const char* name;
    bool favourite;  // before the tap
    // Run just before the tap. The refused cases swap the token but leave the user logged in, so
    // the request is still sent and it is the server that says no.
    std::function<void()> fault;
    // A stalled request ends only by its timeout, so these cases need the clock moved by hand.
    bool stall;
  } const cases[] = {
      {"an add refused", false, [] { QVGlobal::setToken("a-session-long-gone"); }, false},
      {"a removal refused", true, [] { QVGlobal::setToken("a-session-long-gone"); }, false},
      {"an add without reply", false, [&] { store().setFault("addFavoriteNew", *parseFault("stall,once")); }, true},
      {"a removal without reply", true, [&] { store().setFault("deleteFavorite", *parseFault("stall,once")); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A refused case leaves a token the server does not know, so each case begins with a fresh
    // session.
    loginAs("fan@example.com");
    if (c.favourite) {
      // A removal needs the book on both sides: on the server, and in the local set from which the
      // tap decides between adding and removing.
      ASSERT_TRUE(post({{"action", "addFavoriteNew"}, {"productId", kLunyu}}).dictionary());
      QVNavigation::addCollection(std::to_string(kLunyu));
    }
    // The set was changed behind the card's back, so the table is reloaded to bring the heart in
    // line with it.
    screen_->tableView()->reloadData();
    settle();
    ASSERT_EQ(heartShows(), c.favourite);
    // Records from the earlier taps are still there, so the count is compared with this one and
    // not with zero.
    const size_t clicks = clickActions().size();
    // Comes after the preparing login and post, so that the fault meets the request of the tap and
    // not those.
    c.fault();
    tapFavourite();
    // With `favourite` false the book must now be in the set, and with true it must be gone,
    // before any answer has come.
    EXPECT_NE(inSet(kLunyu), c.favourite) << "changed at once";
    if (c.stall) advance(pf::net::Request::kDefaultTimeOutSeconds + 1);
    ASSERT_TRUE(waitForFavourite()) << failureContext();
    EXPECT_EQ(inSet(kLunyu), c.favourite);
    EXPECT_EQ(heartShows(), c.favourite);
    // The model behind the card has to go back as well; a later redraw would otherwise bring the
    // wrong heart again.
    EXPECT_EQ(card()->data().object<QVBookReviewsEBook>()->isFavorated_.boolValue(), c.favourite);
    EXPECT_EQ(clickActions().size(), clicks);
    store().clearFaults();
    if (c.favourite) {
      // The failed removal left the book on the server and perhaps a bad token, so a new login
      // comes first and then the book is removed on both sides. The next case, an add, depends on
      // starting without it.
      loginAs("fan@example.com");
      post({{"action", "deleteFavorite"}, {"productId", kLunyu}});
      QVNavigation::deleteCollection(std::to_string(kLunyu));
    }
  }
}

TEST_F(ReviewDetailActionsTest, LoggedOutAnOperationWaitsForOneLoginOnly) {
  // Both users log in once to get their accounts, whose ids are needed later to read their
  // favourites, and are then logged out.
  const Account first = loginAs("first@example.com");
  const Account second = loginAs("second@example.com");
  logOut();
  Outcomes outcomes;
  int logins = 0;
  auto manager = pf::make<Manager>();
  // The manager runs without a screen here. The set is empty, so the operation becomes an add, and
  // with nobody logged in it calls the login block and keeps the operation.
  manager->operationFavorateWithProductId_withCompletion_withLogin(std::to_string(kLunyu), outcomes.completion(),
                                                                  [&](Manager&) { ++logins; });
  settle();
  EXPECT_EQ(logins, 1);
  EXPECT_TRUE(manager->isWaitingForLogin());
  EXPECT_FALSE(inSet(kLunyu));
  EXPECT_EQ(sent("addFavoriteNew"), 0u);
  EXPECT_TRUE(outcomes.heard.empty());

  // The login adds it and reports done once the server took it.
  loginAs("first@example.com");
  // Sent by hand once the session is in place, because the manager takes up the waiting operation
  // when it hears this.
  announce(didLoginNotification);
  // The set has changed by the time the notification returns, with no wait in between; the
  // completion needs the server and comes later.
  EXPECT_TRUE(inSet(kLunyu));
  ASSERT_TRUE(runUntil([&] { return !outcomes.heard.empty(); })) << failureContext();
  EXPECT_EQ(outcomes.heard, std::vector<std::string>{"0:0"});
  EXPECT_EQ(favouritesOf(first), std::vector<int64_t>{kLunyu});

  // A logout and another user's login change nothing.
  logOut();
  // Emptied so that an add wrongly repeated for the second user would show in the set as well as
  // on the server.
  QVNavigation::setCollectionData(pf::Dictionary());
  loginAs("second@example.com");
  announce(didLoginNotification);
  settle();
  // Still the one request of the first user. The waiting operation was used up by the first login,
  // so later logins find nothing to do.
  EXPECT_EQ(sent("addFavoriteNew"), 1u);
  EXPECT_TRUE(favouritesOf(second).empty());
  EXPECT_FALSE(inSet(kLunyu));
  EXPECT_EQ(outcomes.heard.size(), 1u);

  // A removal waits likewise and reports only when the server answered.
  logOut();
  // Having the book in the set turns the same call into a removal. The first user's server list
  // still holds it from the add above.
  QVNavigation::addCollection(std::to_string(kLunyu));
  manager->operationFavorateWithProductId_withCompletion_withLogin(std::to_string(kLunyu), outcomes.completion(),
                                                                  nullptr);
  EXPECT_EQ(manager->action(), unsigned(Manager::kActionRemove));
  EXPECT_TRUE(manager->isWaitingForLogin()) << "without a login block the operation still waits";
  loginAs("first@example.com");
  announce(didLoginNotification);
  EXPECT_FALSE(inSet(kLunyu));
  // The count still stands at the one outcome of the add, although the set has already changed.
  EXPECT_EQ(outcomes.heard.size(), 1u) << "not before the server's answer";
  ASSERT_TRUE(runUntil([&] { return outcomes.heard.size() == 2; })) << failureContext();
  EXPECT_EQ(outcomes.heard.back(), "0:1");
  EXPECT_TRUE(favouritesOf(first).empty());
}

TEST_F(ReviewDetailActionsTest, ACancelledLoginReportsTwoWithTheWaitingAction) {
  for (unsigned action : {Manager::kActionAdd, Manager::kActionRemove}) {
    SCOPED_TRACE(action);
    // Needed in each round, since the round before ended with a login.
    logOut();
    QVNavigation::setCollectionData(pf::Dictionary());
    // The contents of the set choose the action: empty gives an add, holding the book gives a
    // removal.
    if (action == Manager::kActionRemove) QVNavigation::addCollection(std::to_string(kMengzi));
    Outcomes outcomes;
    auto manager = pf::make<Manager>();
    manager->operationFavorateWithProductId_withCompletion_withLogin(std::to_string(kMengzi), outcomes.completion(),
                                                                    [](Manager&) {});
    announce(didLoginCancelNotification);
    // Reported as soon as the notification is sent, as "2:0" for the add and "2:1" for the
    // removal, without a request.
    EXPECT_EQ(outcomes.heard, std::vector<std::string>{"2:" + std::to_string(action)});
    EXPECT_EQ(inSet(kMengzi), action == Manager::kActionRemove) << "the set is as it was";
    // A login after that repeats nothing.
    loginAs("late@example.com");
    announce(didLoginNotification);
    settle();
    // These counts run over both rounds, so neither round may have sent a request of either kind.
    EXPECT_EQ(sent("addFavoriteNew") + sent("deleteFavorite"), 0u);
    EXPECT_EQ(outcomes.heard.size(), 1u);
  }
}

TEST_F(ReviewDetailActionsTest, TheCardTakesBackAFavouriteWhoseLoginWasCancelled) {
  open(kLunyu * 10);
  // Nobody is logged in, so the tap leads to the login and the change is held back.
  tapFavourite();
  EXPECT_TRUE(loginShown()) << "the login over the navigation controller";
  EXPECT_FALSE(inSet(kLunyu));
  // The notification is what tells the waiting operation that the login was given up;
  // dismissLogin() merely clears the page away.
  announce(didLoginCancelNotification);
  dismissLogin();
  advance(QVBookDetailView::kFavorateDelay + 0.05);
  settle();
  EXPECT_FALSE(inSet(kLunyu));
  EXPECT_FALSE(heartShows());
  // A favourite that never happened leaves no click record either.
  EXPECT_TRUE(clickActions().empty());
}

// -- Reply.

TEST_F(ReviewDetailActionsTest, RepliesFromTheBarAndByHoldingAReply) {
  loginAs("replier@example.com");
  // Two replies make sure that row 1 of the list is a reply when one is held further down.
  const Seeded s = find([](const Seeded& s) { return s.replies >= 2; });
  open(s.reviewId);
  // This same object is read again after the reply, so it shows whether the screen updated its
  // review in place.
  auto review = screen_->review();
  ASSERT_TRUE(review);

  // The bar replies to the review.
  tapControl(screen_->toolView()->buttons().at(QVBookReviewDetailToolView::kButtonReply));
  auto reply = panel();
  ASSERT_TRUE(reply) << "the reply panel";
  EXPECT_EQ(reply->reviewId(), review->reviewId_);
  // Nil marks an answer to the review itself, and the request then carries an empty
  // `originalContent`.
  EXPECT_TRUE(reply->iOriginalContent().isNil());
  advance(1);
  typeText(pf::String("写得真好"));
  // Taken before sending, so the wait below is for the list fetched after the reply and not for
  // the one loaded with the page.
  const size_t pages = sent("bookReviewReplyPage");
  reply->inner_SendButtonAction();
  ASSERT_TRUE(runUntil([&] { return sent("bookReviewReplyPage") > pages && !screen_->isLoadding(); }))
      << failureContext();
  settle();
  const auto asked = store().requestsWithAction("bookReviewReplyAction");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].param("reviewId"), std::to_string(s.reviewId));
  // The writer of the review being answered, not the user who is replying.
  EXPECT_EQ(asked[0].param("customerId"), review->customerId_.description());
  EXPECT_EQ(asked[0].param("originalContent"), "");
  // The list starts again from its first page after a reply, instead of going on from where it
  // was.
  EXPECT_EQ(store().requestsWithAction("bookReviewReplyPage").back().param("pageIndex"), "1");
  EXPECT_EQ(caption(), "回复成功");
  // Read from the store afterwards, so it includes the reply just sent.
  const int64_t total = pf::valueForKeyPath(post({{"action", "bookReviewDetail"}, {"reviewId", s.reviewId}}),
                                            "data.bookReviewInfo")
                            .array()
                            ->at(0)
                            .dictionary()
                            ->get("replyCount")
                            .integerValue();
  EXPECT_EQ(review->replyCount_.integerValue(), total) << "the server's count, which is larger";
  EXPECT_NE(screen_->navigateView()
                ->titleForNavigate(QVBookReviewsDetailNavigateView::kNavigateReply)
                .find(std::to_string(total)),
            std::string::npos);
  // The fresh list is scrolled to the switch.
  advance(1);
  const auto& table = screen_->tableView();
  const double switchTop = table->rectForRowAtIndexPath(pf::ui::IndexPath{Screen::kSectionNavigate, 0}).minY();
  // The switch goes to the top only if enough lies below it. With the switch at 600 in a table 480
  // high, content of 1200 allows up to 720 and the offset is 600; content of 900 allows only 420,
  // and the offset stops there.
  EXPECT_DOUBLE_EQ(table->contentOffset().y,
                   std::min(switchTop, table->contentSize().height - table->bounds().height()));

  EXPECT_FALSE(reply->isShown()) << "the panel went with its reply";

  // Holding a reply answers it: the panel starts empty, the request names
  // the text and the writer of the reply answered.
  auto held = shown<QVBookReviewsDetailReplyCell>(Screen::kSectionList, 1);
  ASSERT_TRUE(held);
  auto answered = held->data().object<QVBookReviewsReply>();
  // The cell's message to its screen is sent directly in place of the gesture, with the "@name:"
  // text as its second argument.
  screen_->bookReviewsDetailReplyCellContentLongpress_atUser(*held, "@" + answered->custName_.description() + ":");
  reply = panel();
  ASSERT_TRUE(reply);
  advance(1);
  EXPECT_EQ(reply->replyView()->replyText(), pf::String(""));
  typeText(pf::String("同感"));
  reply->inner_SendButtonAction();
  // Two in all: the reply to the review and this one.
  ASSERT_TRUE(runUntil([&] { return sent("bookReviewReplyAction") == 2 && !screen_->isLoadding(); }))
      << failureContext();
  const auto second = store().requestsWithAction("bookReviewReplyAction").back();
  EXPECT_EQ(second.param("originalContent"), answered->replyContent_.description());
  // Names the writer of the reply that was held, which the reply from the bar has no use for.
  EXPECT_EQ(second.param("thirdCustId"), answered->custId_.description());
  EXPECT_EQ(second.param("replyContent"), "同感");
}

// -- Share.

TEST_F(ReviewDetailActionsTest, ShareSendsTheBooksLinkWithTheCachedCover) {
  const Seeded s = seeded(kLunyu * 10);
  open(s.reviewId);
  auto book = screen_->book();
  ASSERT_TRUE(book);
  const auto url = pf::URL::parse(book->imgUrl_.description());
  ASSERT_TRUE(url);
  // The thumb is made from the cached cover, so the share has to wait until the card has
  // downloaded it.
  ASSERT_TRUE(runUntil([&] { return pf::net::ImageCache::shared()->imageFromCache(url->string()) != nullptr; }))
      << "the card's cover";
  const auto cover = pf::net::ImageCache::shared()->imageFromCache(url->string());

  // Opens the sheet, picks a target and returns the message handed to WeChat. A sheet that does
  // not come or a message that is not sent records a failure and gives an empty dictionary, so the
  // comparisons after it fail too.
  auto shareTo = [&](int mode) -> pf::Dictionary {
    // Forgets the calls of the round before, or the search below would find the first message
    // again.
    QVStandIn::clearCalls();
    tapControl(screen_->toolView()->buttons().at(QVBookReviewDetailToolView::kButtonShare));
    advance(QVActivitySheet::kSlideDuration);
    auto share = pf::cast<QVShareView>(screen_->shareView());
    EXPECT_TRUE(share && share->sheet());
    if (!share || !share->sheet()) return {};
    EXPECT_EQ(share->iShareSource(), Screen::kShareSourceReview);
    share->didClickOnImageIndex(mode);
    advance(QVActivitySheet::kSlideDuration);
    for (const auto& call : QVStandIn::calls()) {
      if (call.service == "weixin" && call.name == "sendReq") return *call.arguments.firstObject().dictionary();
    }
    ADD_FAILURE() << "nothing sent to WeChat";
    return {};
  };
  const std::string page = "/webReader/min/index.html?pid=";
  pf::Dictionary message = shareTo(kQVShareModeWeiXin);
  EXPECT_EQ(message.get("link").description(), storeURL(Bookstore::kH5Path) + page + std::to_string(kLunyu));
  // The expected thumb is made from the same cover by the same function, so the two agree only if
  // the share used the cached picture.
  EXPECT_EQ(message.get("thumb"), pf::Value(*QVShareReducedJPEG(cover, 30)));

  // A book without a product id shares the review's.
  book->productId_ = pf::Value();
  message = shareTo(kQVShareModeWeiXin);
  EXPECT_EQ(message.get("link").description(),
            storeURL(Bookstore::kH5Path) + page + screen_->review()->productId_.description());

  // The compose page, when asked for, is pushed with the share.
  screen_->showSendShareViewController_ShareMode_WithDictionary(3, 0, pf::Dictionary{{"content", "好书"}});
  settle();
  EXPECT_FALSE(screen_->shareView());
  ASSERT_EQ(top()->className(), "QVSendWeiboViewController");
  EXPECT_EQ(key(top(), "shareSource"), "3");
}

// -- Praise.

TEST_F(ReviewDetailActionsTest, APraiseGoesThroughTheServiceAndComesBackThroughTheBroadcast) {
  const Seeded s = find([](const Seeded& s) { return s.praisers > 0; });
  auto praiseButton = [&] { return screen_->toolView()->buttons().at(QVBookReviewDetailToolView::kButtonPraise); };
  auto praiseImageIs = [&](const char* name) {
    return qv_picture::samePicture(praiseButton()->imageForState(pf::ui::ControlStateNormal),
                                   QVUtility::imageNamed(name));
  };

  // Logged out: the login over the screen, nothing sent.
  open(s.reviewId);
  // Calls the action itself and so does not wait for the button's pop, unlike the test below,
  // which taps.
  screen_->inner_PraiseBookReview();
  settle();
  EXPECT_TRUE(loginShown());
  EXPECT_EQ(sent("bookReviewPraiseAction"), 0u);
  announce(didLoginCancelNotification);
  dismissLogin();

  // Logged in: the praise goes, and the broadcast brings the server's count.
  loginAs("praiser@example.com");
  // The praise list is fetched again after a praise that went through, so waiting for one more of
  // these requests waits for the whole round trip.
  const size_t pages = sent("bookReviewPriasePage");
  screen_->inner_PraiseBookReview();
  ASSERT_TRUE(runUntil([&] { return sent("bookReviewPriasePage") > pages && !screen_->isLoadding(); }))
      << failureContext();
  settle();
  EXPECT_EQ(store().requestsWithAction("bookReviewPraiseAction").back().param("reviewId"),
            std::to_string(s.reviewId));
  EXPECT_EQ(screen_->review()->praiseCount_.integerValue(), s.praisers + 1);
  EXPECT_TRUE(praiseImageIs("BR_PRAISE"));
  EXPECT_TRUE(screen_->review()->praised_.boolValue());

  // Each result of a broadcast.
  struct Case {
    uint32_t result;
    const char* image;
    bool praised;
    // Empty means the case makes no statement about the caption.
    const char* tip;
    bool login;
    // Whether the praise list is fetched again. In the table this goes with a new praise alone,
    // and the count is checked for that case.
    bool refetch;
  } const cases[] = {
      {kQVBookReviewsPraised, "BR_PRAISE", true, "", false, true},
      {kQVBookReviewsPraisedAlready, "BR_PRAISE", true, "你已赞过了", false, false},
      {kQVBookReviewsPraiseNeedsLogin, "BR_UNPRAISE_WHITE", false, "", true, false},
      {kQVBookReviewsPraiseRefused, "BR_UNPRAISE_WHITE", false, "", false, false},
      {kQVBookReviewsPraiseNoReply, "BR_UNPRAISE_WHITE", false, "", false, false},
  };
  // A value no real praise here could reach, since the one sent gave `praisers + 1`; finding it on
  // the review shows that it came from the broadcast.
  const int64_t count = s.praisers + 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    screen_->hideLoading();
    // A caption left by the case before would otherwise be read as this one's.
    if (screen_->hud()) screen_->hud()->removeFromSuperview();
    const size_t before = sent("bookReviewPriasePage");
    QVBookReviewsCellUpdateCenter::updateCallbackType_result_userInfo(
        kQVBookReviewsUpdatePraise, c.result,
        QVBookReviewsCellUpdateCenter::userInfoWithReviewId_count(pf::Value(s.reviewId), uint32_t(count)));
    ASSERT_TRUE(runUntil([&] { return !screen_->isLoadding(); }));
    settle();
    EXPECT_TRUE(praiseImageIs(c.image));
    EXPECT_EQ(screen_->review()->praised_.boolValue(), c.praised);
    if (*c.tip) { EXPECT_EQ(caption(), c.tip); }
    EXPECT_EQ(loginShown(), c.login);
    EXPECT_EQ(sent("bookReviewPriasePage") > before, c.refetch);
    if (c.refetch) { EXPECT_EQ(screen_->review()->praiseCount_.integerValue(), count); }
    // The login shown by one case has to be gone before the next, which expects none.
    dismissLogin();
  }

  // Another review, or a reply count of this one, changes nothing.
  const size_t requests = store().requests().size();
  const pf::Value image = praiseButton()->imageForState(pf::ui::ControlStateNormal);
  // The right kind and result but the neighbouring id; the second broadcast has the right id but
  // another kind. The count 999 would give away either one being taken.
  QVBookReviewsCellUpdateCenter::updateCallbackType_result_userInfo(
      kQVBookReviewsUpdatePraise, kQVBookReviewsPraised,
      QVBookReviewsCellUpdateCenter::userInfoWithReviewId_count(pf::Value(s.reviewId + 1), 999));
  QVBookReviewsCellUpdateCenter::updateCallbackType_result_userInfo(
      kQVBookReviewsUpdateReplyCount, kQVBookReviewsPraised,
      QVBookReviewsCellUpdateCenter::userInfoWithReviewId_count(pf::Value(s.reviewId), 999));
  settle();
  EXPECT_EQ(store().requests().size(), requests);
  // Compares the image object itself and not its picture, which is stricter than the checks above.
  EXPECT_EQ(praiseButton()->imageForState(pf::ui::ControlStateNormal), image.object<pf::gfx::Image>());
  EXPECT_FALSE(screen_->review()->praised_.boolValue());
  EXPECT_NE(screen_->review()->praiseCount_.integerValue(), 999);
}

// The bookstore away: the praise button's tap says the offline sentence and
// leaves the count and the button as they were; back on the same port, one
// tap praises once and a further tap sends nothing.
TEST_F(ReviewDetailActionsTest, APraiseWhileTheBookstoreIsAwaySaysSoAndGoesOnceOnItsReturn) {
  const Seeded s = find([](const Seeded& s) { return s.praisers > 0; });
  loginAs("offline-praiser@example.com");
  open(s.reviewId);
  auto button = [&] { return screen_->toolView()->buttons().at(QVBookReviewDetailToolView::kButtonPraise); };
  auto imageIs = [&](const char* name) {
    return qv_picture::samePicture(button()->imageForState(pf::ui::ControlStateNormal), QVUtility::imageNamed(name));
  };
  // The tap, and the icon's pop that the praise waits for.
  auto tapPraise = [&] {
    // Goes through the button, so the pop and the wait for it are part of what is tested.
    tapControl(button());
    advance(1);
  };
  // Screen and store agree before the bookstore goes away, which makes the unchanged count below
  // meaningful.
  ASSERT_EQ(screen_->review()->praiseCount_.integerValue(), s.praisers);

  store().suspend();
  ASSERT_FALSE(store().listening());
  tapPraise();
  ASSERT_TRUE(runUntil([&] { return caption() == QVInformationView::kOfflineText; })) << caption();
  settle();
  EXPECT_EQ(screen_->review()->praiseCount_.integerValue(), s.praisers);
  EXPECT_FALSE(screen_->review()->praised_.boolValue());
  EXPECT_TRUE(imageIs("BR_UNPRAISE_WHITE"));
  advance(3);

  std::string error;
  ASSERT_TRUE(store().resume(&error)) << error;
  tapPraise();
  ASSERT_TRUE(runUntil([&] { return screen_->review()->praised_.boolValue() && !screen_->isLoadding(); }))
      << failureContext();
  settle();
  EXPECT_EQ(screen_->review()->praiseCount_.integerValue(), s.praisers + 1);
  EXPECT_TRUE(imageIs("BR_PRAISE"));
  // Asked of the store itself, so the praise was kept there and not merely shown.
  EXPECT_EQ(seeded(s.reviewId).praisers, s.praisers + 1);

  advance(3);
  tapPraise();
  // Read right after the tap: the screen answers from the review already being praised.
  EXPECT_EQ(caption(), "已经赞过了");
  advance(3);
  settle();
  // One for all three taps: the first never reached the store, the second was taken, and the third
  // was stopped on the screen.
  EXPECT_EQ(sent("bookReviewPraiseAction"), 1u);
  EXPECT_EQ(seeded(s.reviewId).praisers, s.praisers + 1);
  EXPECT_EQ(screen_->review()->praiseCount_.integerValue(), s.praisers + 1);
}

// -- The card's pages.

TEST_F(ReviewDetailActionsTest, TheCardOpensTheBooksReviewsAndItsStorePage) {
  open(kLunyu * 10);
  auto book = screen_->book();
  ASSERT_TRUE(book);
  // Kept for the fallback below, where the page has to open with this id.
  const std::string paper = book->paperProductId_.description();

  tapControl(card()->buttonMoreBookReview());
  ASSERT_EQ(top()->className(), "QVBookReviewsMoreViewController");
  EXPECT_EQ(key(top(), "iProductId"), std::to_string(kLunyu));
  EXPECT_EQ(number(top(), "iIsEBook"), 98);
  EXPECT_FALSE(top()->hidesBottomBarWhenPushed());
  popToScreen();
  // A book known only by its paper edition.
  for (const pf::Value& none : {pf::Value(0), pf::Value()}) {
    book->productId_ = none;
    // Area 0 of the card stands for the book's reviews; the message is sent directly and leads to
    // the same page as the button.
    screen_->bookDetailView_withArea(*card(), 0);
    settle();
    ASSERT_EQ(top()->className(), "QVBookReviewsMoreViewController");
    EXPECT_EQ(key(top(), "iProductId"), paper);
    EXPECT_EQ(number(top(), "iIsEBook"), 1) << "sent as \"01\"";
    popToScreen();
  }
  // Put back because the cover's page below is opened with this id.
  book->productId_ = pf::Value(kLunyu);

  // The cover: the store's page of the book, unless one is open up the chain.
  tapControl(card()->coverImageView());
  ASSERT_EQ(top()->className(), "QVBookDetailViewController");
  EXPECT_EQ(key(top(), "productId"), std::to_string(kLunyu));
  EXPECT_EQ(key(top(), "enterFromVCType"), "8");
  popToScreen();
  auto pages = QVBookReviewsControllerNavigation::defaultNavigation();
  // Marks the store's page of this book as open without pushing one. The matching close below must
  // have the same page and id, or the mark would stay on the shared chain.
  pages->pageDidOpen(QVBookReviewsControllerNavigation::Page::BookDetail, pf::Value(kLunyu));
  screen_->bookDetailView_withArea(*card(), 2);
  settle();
  EXPECT_EQ(top(), screen_);
  pages->pageDidClose(QVBookReviewsControllerNavigation::Page::BookDetail, pf::Value(kLunyu));

  // Books not sold here tell so.
  for (auto [area, message] : {std::pair{3u, "抱歉 此书暂未上架"}, std::pair{4u, "抱歉，此书暂不支持iPhone购买，建议更换设备"}}) {
    screen_->bookDetailView_withArea(*card(), area);
    settle();
    // Exactly one, so the alert of the first area has to be closed before the second is tried.
    ASSERT_EQ(alerts().size(), 1u) << area;
    EXPECT_EQ(alerts()[0].message.utf8(), message);
    tapAlertButton(int64_t(0));
    advance(1);
  }
  EXPECT_EQ(top(), screen_);
}

// One tap on 免费试读 fetches the sample and opens it once it is here.
TEST_F(ReviewDetailActionsTest, TheDownloadedBookOpensInTheReaderAndAFailedOneTells) {
  open(kLunyu * 10);
  // Reads the title through card(), so each call scrolls the card into view and sees its present
  // button.
  auto state = [&] { return card()->buttonBookState()->titleForState(pf::ui::ControlStateNormal).utf8(); };
  ASSERT_EQ(state(), "免费试读");
  tapControl(card()->buttonBookState());
  ASSERT_TRUE(runUntil([&] {
    // Null until the book has been put on the shelf, so it is checked before its state is asked
    // for.
    auto book = QVNavigation::eBookFromBookShelfWithProductId(std::to_string(kLunyu));
    return book && book->downloadState() == QVEBook::kDownloadDone;
  })) << failureContext();
  settle();
  auto shelfBook = QVNavigation::eBookFromBookShelfWithProductId(std::to_string(kLunyu));
  EXPECT_EQ(shelfBook->type(), 0);
  EXPECT_EQ(shelfBook->name(), screen_->book()->bookName_.stringValue());
  EXPECT_EQ(shelfBook->cover(), screen_->book()->imgUrl_.stringValue());
  EXPECT_GT(shelfBook->downloadTime(), 0);
  EXPECT_EQ(store().requestsWithAction("getReadBookFile").back().param("productId"), std::to_string(kLunyu));
  EXPECT_EQ(state(), "免费阅读");
  advance(QVReaderBookHandler::kOpeningDelay + 0.1);
  EXPECT_EQ(reader_->opened, std::vector<std::string>{shelfBook->name().utf8()}) << "opened by the one tap";
  navigation_->dismissViewControllerAnimated_completion(false, nullptr);
  settle();

  // Now on the shelf: a tap opens it at once.
  tapControl(card()->buttonBookState());
  // Even a book already on the shelf is opened after the handler's delay, so the clock has to pass
  // it before the count is read.
  advance(QVReaderBookHandler::kOpeningDelay + 0.1);
  EXPECT_EQ(reader_->opened.size(), 2u);
  navigation_->dismissViewControllerAnimated_completion(false, nullptr);
  settle();

  // Another book whose file does not come: the failure is told and the
  // button offers the sample again.
  open(kMengzi * 10);
  // Names the file request alone and is set once the detail has loaded, so the page is complete
  // and just the download fails.
  store().setFault("getReadBookFile", Fault{Fault::Kind::kCode, 7, true});
  tapControl(card()->buttonBookState());
  ASSERT_TRUE(runUntil([&] { return caption() == "下载书籍失败"; })) << failureContext();
  EXPECT_EQ(state(), "免费试读");
  // The two openings of the first book; the failed download added none.
  EXPECT_EQ(reader_->opened.size(), 2u);
}

// -- People.

TEST_F(ReviewDetailActionsTest, PeoplesPagesFromTheAvatarAReplyAndAPraiser) {
  // Both kinds are needed, since a reply cell and a praiser cell are used below.
  const Seeded s = find([](const Seeded& s) { return s.replies > 0 && s.praisers > 0; });
  open(s.reviewId);
  auto review = screen_->review();
  ASSERT_TRUE(review);
  // Checks the page on top and goes back to the detail, ready for the next person. If another page
  // is there, the ASSERT leaves this block before the pop, and the following checks start from the
  // wrong page.
  auto expectPerson = [&](const std::string& userId) {
    settle();
    ASSERT_EQ(top()->className(), "QVBookReviewsPersonContainerViewController");
    EXPECT_EQ(key(top(), "iUserId"), userId);
    EXPECT_EQ(key(top(), "iFrom"), "8");
    EXPECT_FALSE(top()->hidesBottomBarWhenPushed());
    popToScreen();
  };

  auto reviewCard = shown<QVBookReivewsDetailView>(Screen::kSectionReview);
  ASSERT_TRUE(reviewCard);
  tapControl(reviewCard->userImageView());
  expectPerson(review->customerId_.description());

  auto replyCell = shown<QVBookReviewsDetailReplyCell>(Screen::kSectionList, 0);
  ASSERT_TRUE(replyCell);
  // Copied before the page is pushed, so the comparison does not depend on what the cell holds
  // afterwards.
  const std::string replier = replyCell->data().object<QVBookReviewsReply>()->custId_.description();
  screen_->bookReviewsDetailReplyCellUserTap_userId(*replyCell, replier);
  expectPerson(replier);

  // Changes the list from replies to praisers; the same section then has cells of another class.
  screen_->navigateView()->setNavigateSelected(QVBookReviewsDetailNavigateView::kNavigatePraise);
  settle();
  auto praisers = shown<QVBookReviewsDetailPraiseCell>(Screen::kSectionList, 1);
  ASSERT_TRUE(praisers);
  // One cell holds an array of praisers, of which the first is taken.
  auto praiser = praisers->data().array()->at(0).object<QVBookReviewsPraise>();
  screen_->bookReveiwsDetailPraise_withData(*praisers, praiser);
  expectPerson(praiser->custId_.description());

  // No id, or that page already open: nothing.
  const pf::Value author = review->customerId_;
  review->customerId_ = pf::Value();
  screen_->bookReviewsDetailView_area(*reviewCard, 1);
  // The list has changed since, but `replyCell` still holds the cell, so it can serve as the
  // sender.
  screen_->bookReviewsDetailReplyCellUserTap_userId(*replyCell, "");
  // Restored before the last call, which must be stopped by the open page and not by a missing id.
  review->customerId_ = author;
  auto pages = QVBookReviewsControllerNavigation::defaultNavigation();
  pages->pageDidOpen(QVBookReviewsControllerNavigation::Page::Person, author);
  screen_->bookReviewsDetailView_area(*reviewCard, 1);
  pages->pageDidClose(QVBookReviewsControllerNavigation::Page::Person, author);
  // Settles after all three attempts at once; a push by any of them would leave another page on
  // top.
  settle();
  EXPECT_EQ(top(), screen_);
}

}  // namespace
}  // namespace bookstore
