// Screens that load from the bookstore, met while it is away: the store's
// front page and rankings in the store tab, a ranking's whole list, and the
// messages. Each one shows the offline state (refused connections) or the
// failed one (answers gone wrong) with a button that asks again, and shows
// its rows once the bookstore is back: after a real tap on that button, or
// by itself when the device's network comes back. A bookstore that holds
// every reply: each store page, the book detail, the hot words, a book's
// reviews and the personal lists end offline at their requests' deadline,
// with no loading line left under the state, and come back on a tap.
#include <httplib.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/frame/frame_classes.h"
#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_navigation.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "personal/personal_classes.h"
#include "personal/qv_collection_book_view_controller.h"
#include "personal/qv_person_history_view_controller.h"
#include "personal/qv_notification_view_controller.h"
#include "platform/system/reachability.h"
#include "platform/ui/navigation_controller.h"
#include "reviews/qv_book_reviews_more_view_controller.h"
#include "reviews/reviews_classes.h"
#include "service/qv_http_client.h"
#include "store/qv_book_detail_view_controller.h"
#include "store/qv_store_book_list_view_controller.h"
#include "store/store_classes.h"
#include "store/web/qv_book_store_view_controller.h"
#include "store/web/qv_hot_word_view_controller.h"
#include "store/web/store_web_classes.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

using pf::Ref;
using Status = pf::Reachability::Status;

// Each value stands for one screen that the offline tests open; open() decides how it is reached
// and showsRows() what counts as its rows, so a new value needs a case in both as well as in
// nameOf() and kScreens.
enum class Screen { kStoreFront, kRankings, kRankingList, kMessages };

const char* nameOf(Screen screen) {
  switch (screen) {
    case Screen::kStoreFront:
      return "the store's front page";
    case Screen::kRankings:
      return "the rankings page";
    case Screen::kRankingList:
      return "a ranking's whole list";
    case Screen::kMessages:
      return "the messages";
  }
  return "";
}

// The tests walk this list inside one fixture, so whatever a pass does to the store (suspended,
// faulty) has to be undone before the next screen is opened.
constexpr Screen kScreens[] = {Screen::kStoreFront, Screen::kRankings, Screen::kRankingList, Screen::kMessages};

class OfflineScreensTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerModelClasses();
    registerStoreClasses();
    registerStoreWebClasses();
    registerBookDetailClasses();
    registerPersonalClasses();
    ASSERT_TRUE(QVDatabaseManager::defaultManager()->createNotificationTable());
    // The device's network is pinned as up, so that only the bookstore's own absence decides what
    // a screen shows, not the network of the machine running the test.
    pf::Reachability::setStatusForTesting(Status::ReachableViaWiFi, Status::ReachableViaWiFi);
  }
  // The pinned status and the client's time-out are not members of the fixture and would carry
  // over into the next test, so they are put back before the base class tears down.
  void TearDown() override {
    pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
    QVHTTPClient::defaultClient()->setPostTimeOutSeconds(QVHTTPClient::kDefaultPostTimeOutSeconds);
    BookstoreTest::TearDown();
  }

  // The screen as a user reaches it: the store tab's pages by their
  // segments, the list and the messages pushed on a navigation stack.
  Ref<QVBaseViewController> open(Screen screen) {
    // The two store pages share one tab controller and differ only by index: 0 is the page it
    // opens on, so no segment is pressed for it, and 2 is the rankings.
    if (screen == Screen::kStoreFront || screen == Screen::kRankings) {
      auto storeTab = pf::make<QVBookStoreViewController>();
      show(storeTab);
      if (screen == Screen::kStoreFront) return storeTab->getSubViwControllerWithType(0);
      // This fires the button's action directly, without a touch at a point; only the state's
      // button is tested with a real tap. The index pressed and the index fetched below must be
      // the same.
      storeTab->topSegmentTypeControl()->buttonsArray().at(2)->sendActionsForControlEvents(
          pf::ui::ControlEventTouchUpInside);
      advance(0.5);
      return storeTab->getSubViwControllerWithType(2);
    }
    if (screen == Screen::kRankingList) {
      auto list = pf::make<QVStoreBookListViewController>();
      list->setBookListStyle(0);
      list->setTitle(pf::String("畅销榜"));
      show(list);
      return list;
    }
    auto messages = pf::make<QVNotificationViewController>();
    show(messages);
    // The wait uses the screen's own constant, so it follows along if that delay is changed.
    advance(QVNotificationViewController::kRequestDelay);
    return messages;
  }
  // Replacing navigation_ and the window's root lets go of the stack of the screen before, which
  // is how one test can open several screens in turn.
  void show(const Ref<pf::ui::ViewController>& root) {
    navigation_ = pf::ui::NavigationController::withRoot(root);
    window()->setRootViewController(navigation_);
    settle();
  }

  // The state that shows once the screen's requests ended, 0 for none.
  unsigned stateOf(QVBaseViewController& screen) {
    // A screen with no state view yet, or one still loading, keeps the wait going. The result of
    // runUntil is not used: if the wait runs out, the type read below is still the loading one or
    // 0, and the caller's comparison reports it.
    runUntil([&] {
      const auto& information = screen.informationView();
      return information && information->informationType() != QVInformationTypeLoading;
    });
    settle();
    return screen.informationView() ? screen.informationView()->informationType() : 0;
  }

  // The casts are unchecked, so `shown` must be the controller that open() returned for the same
  // `screen`. A state view still on display means no rows, whatever lies beneath it.
  bool showsRows(Screen screen, QVBaseViewController& shown) {
    if (shown.informationView()) return false;
    switch (screen) {
      case Screen::kStoreFront:
      case Screen::kRankings: {
        auto& page = static_cast<QVBookStoreWebViewController&>(shown);
        const auto js = [&](const std::string& script) {
          return page.webView()->stringByEvaluatingJavaScriptFromString(script);
        };
        // The page counts as filled when it is visible, has finished loading, holds no waiting
        // element and holds at least one book. Script results come back as text, hence the
        // comparisons with "0".
        return !page.webView()->isHidden() && !page.webView()->isLoading() &&
               js("document.querySelectorAll('.waiting').length") == "0" &&
               js("document.querySelectorAll('.book').length") != "0";
      }
      case Screen::kRankingList: {
        auto& list = static_cast<QVStoreBookListViewController&>(shown);
        // Both halves are needed: data that arrived while the table is still hidden is nothing a
        // user could see.
        return !list.bookModelArray().empty() && !list.tableView()->isHidden();
      }
      case Screen::kMessages: {
        auto& messages = static_cast<QVNotificationViewController&>(shown);
        return !messages.iPublicData().empty() && !messages.iTableView()->isHidden();
      }
    }
    return false;
  }
  bool comesBackWithRows(Screen screen, QVBaseViewController& shown) {
    return runUntil([&] { return showsRows(screen, shown); });
  }

  // A real tap on the state's button, which must show and take the tap.
  void tapStateButton(QVBaseViewController& screen) {
    // A failed ASSERT returns from this helper only. The calling test goes on, and its next check
    // is the one that shows the tap had no effect.
    ASSERT_TRUE(screen.informationView());
    auto button = screen.informationView()->button();
    ASSERT_FALSE(button->isHidden());
    // The bounds are converted to window coordinates, since that is where a tap lands. A button at
    // (100, 300) sized 120 x 40 is tapped at (160, 320).
    const pf::Rect frame = button->convertRect_toView(button->bounds(), nullptr);
    tap(pf::Point{frame.minX() + frame.width() / 2, frame.minY() + frame.height() / 2});
  }
  // The state view is dereferenced without a check, so callers assert that it exists first.
  static pf::String buttonTitle(QVBaseViewController& screen) {
    return screen.informationView()->button()->titleForState(pf::ui::ControlStateNormal);
  }

  // Set by show() and held for as long as the screen is on display; push() relies on it being set.
  Ref<pf::ui::NavigationController> navigation_;
};

TEST_F(OfflineScreensTest, OfflineEachScreenOffersARetryThatBringsItsRowsOnceTheBookstoreIsBack) {
  for (const Screen screen : kScreens) {
    SCOPED_TRACE(nameOf(screen));
    // The store goes away before the screen opens, so that the screen's very first request is
    // already refused.
    store().suspend();
    auto shown = open(screen);
    ASSERT_TRUE(shown);
    EXPECT_EQ(stateOf(*shown), unsigned(QVInformationTypeNoNetworkRefresh)) << failureContext();
    ASSERT_TRUE(shown->informationView());
    EXPECT_EQ(buttonTitle(*shown), pf::String("点击刷新"));
    EXPECT_TRUE(shown->informationView()->canTouchThrough()) << "a list below can still be pulled";

    // Still away: a tap asks, and ends on the same state.
    tapStateButton(*shown);
    EXPECT_EQ(stateOf(*shown), unsigned(QVInformationTypeNoNetworkRefresh));

    std::string why;
    // The store must be listening again before the tap, as the tap's request would otherwise be
    // refused once more. It also leaves the store running for the next pass to suspend.
    ASSERT_TRUE(store().resume(&why)) << why;
    tapStateButton(*shown);
    EXPECT_TRUE(comesBackWithRows(screen, *shown)) << failureContext();
  }
}

TEST_F(OfflineScreensTest, AWrongAnswerShowsTheFailedStateWhoseButtonLoadsAgain) {
  for (const Screen screen : kScreens) {
    SCOPED_TRACE(nameOf(screen));
    // The store stays reachable and gives status 500 to every request. The connection itself
    // works, which is why the failed state is expected here and not the offline one.
    store().setFault("*", Fault{Fault::Kind::kStatus, 500, false});
    auto shown = open(screen);
    ASSERT_TRUE(shown);
    EXPECT_EQ(stateOf(*shown), unsigned(QVInformationTypeLoadFailed)) << failureContext();
    ASSERT_TRUE(shown->informationView());
    EXPECT_EQ(buttonTitle(*shown), pf::String("重新加载"));

    store().clearFaults();
    tapStateButton(*shown);
    EXPECT_TRUE(comesBackWithRows(screen, *shown)) << failureContext();
  }
}

TEST_F(OfflineScreensTest, TheNetworkComingBackAsksAgainWithoutATap) {
  for (const Screen screen : kScreens) {
    SCOPED_TRACE(nameOf(screen));
    store().suspend();
    auto shown = open(screen);
    ASSERT_TRUE(shown);
    // This is an ASSERT because the rest means nothing without it: a screen that never went
    // offline would show its rows without the network's return having done anything.
    ASSERT_EQ(stateOf(*shown), unsigned(QVInformationTypeNoNetworkRefresh)) << failureContext();

    std::string why;
    ASSERT_TRUE(store().resume(&why)) << why;
    // The log is emptied once the store is back, so that the check below sees only requests made
    // from here on.
    store().clearRequests();
    // SetUp already pinned the status to Wi-Fi, so the test passes through NotReachable to make
    // the later Wi-Fi a real change from down to up.
    pf::Reachability::setStatusForTesting(Status::NotReachable, Status::NotReachable);
    advance(1);
    EXPECT_TRUE(store().requests().empty()) << "nothing is asked while there is no network";
    pf::Reachability::setStatusForTesting(Status::ReachableViaWiFi, Status::ReachableViaWiFi);
    EXPECT_TRUE(comesBackWithRows(screen, *shown)) << failureContext();
  }
}

// A bookstore that takes every request and answers none, as one stopped
// mid-way does: each screen that waits on it ends in its offline (or
// failed) state at its request's deadline, shows no loading line under the
// state, and shows its content after a tap once the bookstore answers.
class HeldBookstoreTest : public OfflineScreensTest {
 protected:
  void SetUp() override {
    OfflineScreensTest::SetUp();
    registerFrameClasses();
    registerReviewsClasses();
    // Short deadlines, so the table runs in seconds; the screens' own
    // requests take them from the client as they are made.
    auto client = QVHTTPClient::defaultClient();
    client->setDeadlines(QVHTTPClient::RequestKind::kScreen, {0.5, 1.5});
  }
  // The client is shared, so the short deadlines would otherwise cut off the screen requests of
  // later tests.
  void TearDown() override {
    QVHTTPClient::defaultClient()->setDeadlines(
        QVHTTPClient::RequestKind::kScreen, QVHTTPClient::defaultDeadlines(QVHTTPClient::RequestKind::kScreen));
    OfflineScreensTest::TearDown();
  }

  // One row of the table. The two checks cast the controller to the type their own `open` makes,
  // so they may only be given what that `open` returned. Some of the functions hold the fixture's
  // `this` and must not outlive it.
  struct HeldCase {
    const char* name;
    std::function<Ref<QVBaseViewController>()> open;
    // What the screen shows once the bookstore answers.
    std::function<bool(QVBaseViewController&)> showsContent;
    // Whether the screen's own loading line still shows.
    std::function<bool(QVBaseViewController&)> showsLoadingLine;
  };

  // An empty root goes in first, so the screen sits on top of a stack as it does when a user opens
  // it. show() must come before the push because it creates the navigation_ used there.
  Ref<QVBaseViewController> push(const Ref<QVBaseViewController>& screen) {
    show(pf::make<pf::ui::ViewController>());
    navigation_->pushViewController_animated(screen, false);
    settle();
    return screen;
  }
  // `type` picks both the segment to press and the page to return, with 0 already on display.
  Ref<QVBaseViewController> storePage(unsigned type) {
    auto storeTab = pf::make<QVBookStoreViewController>();
    show(storeTab);
    if (type != 0) {
      storeTab->topSegmentTypeControl()->buttonsArray().at(type)->sendActionsForControlEvents(
          pf::ui::ControlEventTouchUpInside);
      advance(0.5);
    }
    return storeTab->getSubViwControllerWithType(type);
  }
  static std::string js(pf::ui::web::WebView& web, const std::string& script) {
    return web.stringByEvaluatingJavaScriptFromString(script);
  }
  // A web page's waiting line, where a user could see it.
  static bool waitingLineShows(pf::ui::web::WebView& web) {
    // A hidden page gives false even when its document still holds a waiting element, because the
    // state view is then all the user sees. On a visible page, any answer other than "0" counts as
    // waiting.
    return !web.isHidden() && js(web, "document.querySelectorAll('.waiting').length") != "0";
  }
  // The selector is pasted between single quotes, so it must not contain one itself: "#words *"
  // becomes document.querySelectorAll('#words *').length.
  static bool webPageFilled(pf::ui::web::WebView& web, const char* selector) {
    return !web.isHidden() && !web.isLoading() && js(web, "document.querySelectorAll('.waiting').length") == "0" &&
           js(web, std::string("document.querySelectorAll('") + selector + "').length") != "0";
  }

  std::vector<HeldCase> cases() {
    const auto page = [](QVBaseViewController& s) -> pf::ui::web::WebView& {
      return *static_cast<QVBookStoreWebViewController&>(s).webView();
    };
    // The functions made here are called after cases() has returned, so they copy `page`, `type`
    // and `filled` and take no references to locals. `filled` is a bare pointer, which holds
    // because the callers pass string literals.
    const auto pageCase = [&, page](const char* name, unsigned type, const char* filled) {
      return HeldCase{name, [this, type] { return storePage(type); },
                      [page, filled](QVBaseViewController& s) { return webPageFilled(page(s), filled); },
                      [page](QVBaseViewController& s) { return waitingLineShows(page(s)); }};
    };
    const auto hotWords = [](QVBaseViewController& s) -> pf::ui::web::WebView& {
      return *static_cast<QVHotWordViewController&>(s).webView();
    };
    // Both conditions are needed: a visible hud without its activity indicator does not count as
    // loading.
    const auto spinning = [](QVBaseViewController& s) {
      return s.hud()->isVisible() && s.hud()->isActivityIndicatorOn();
    };
    return {
        pageCase("推荐", 0, ".book"),
        pageCase("特价", 1, ".book"),
        pageCase("榜单", 2, ".book"),
        pageCase("分类", 3, ".category"),
        {"the book detail",
         [this] {
           return push(pf::cast<QVBaseViewController>(
               QVNavigation::openDetailViewControllerWithProductId_From(std::to_string(kBook), 0)));
         },
         [](QVBaseViewController& s) {
           auto& detail = static_cast<QVBookDetailViewController&>(s);
           return detail.model() && !detail.tableView()->isHidden();
         },
         spinning},
        {"the hot words",
         [this] { return push(pf::make<QVHotWordViewController>()); },
         [hotWords](QVBaseViewController& s) { return webPageFilled(hotWords(s), "#words *"); },
         [hotWords](QVBaseViewController& s) { return waitingLineShows(hotWords(s)); }},
        {"a book's reviews",
         [this] {
           // reviewedBook_ is read when the case opens, not when the table is built, so the test
           // has to set it before calling `open`.
           return push(pf::cast<QVBaseViewController>(QVControllerManager::shareManager()->controllerWithClassName_parameter(
               "QVBookReviewsMoreViewController", pf::Value(pf::Dictionary{{"iProductId", pf::String(reviewedBook_)}}))));
         },
         [](QVBaseViewController& s) {
           auto& more = static_cast<QVBookReviewsMoreViewController&>(s);
           // The row count comes from the screen's own table method, so this checks what the table
           // would list. It needs at least one review, which the test writes beforehand.
           return more.tableView_numberOfRowsInSection(*more.tableView(), 0) > 0;
         },
         [](QVBaseViewController& s) { return s.isLoadding(); }},
        {"the favourites",
         [this] { return push(pf::cast<QVBaseViewController>(QVNavigation::openCollectionViewControllerFromType(3))); },
         [](QVBaseViewController& s) { return !static_cast<QVCollectionBookViewController&>(s).iDataArr().empty(); },
         [](QVBaseViewController& s) { return static_cast<QVCollectionBookViewController&>(s).isListLoading(); }},
        {"the reading experience",
         [this] {
           return push(pf::cast<QVBaseViewController>(QVControllerManager::shareManager()->controllerWithClassName_parameter(
               "QVPersonHistoryViewController", pf::Value(pf::Dictionary{{"referType", "personal"}}))));
         },
         // A new account's timeline has no entries of its own: back, it
         // shows what the bookstore gave and no state over it.
         [](QVBaseViewController& s) {
           // While the offline state is up the first half is false, so the test's check that no
           // content shows yet holds for this screen too.
           return !s.informationView() && !static_cast<QVPersonHistoryViewController&>(s).isListLoading();
         },
         [](QVBaseViewController& s) { return static_cast<QVPersonHistoryViewController&>(s).isListLoading(); }},
    };
  }

  // The detail case, the favourite and the review all use this one product, so the lists that need
  // an entry have one.
  static constexpr int64_t kBook = 10001;
  std::string reviewedBook_;
};

TEST_F(HeldBookstoreTest, EachWaitingScreenEndsOfflineAtItsDeadlineAndComesBackOnATap) {
  // The account, its favourite and its review are made while the store still answers; under the
  // stall below these posts would be held as well. Without them the favourites and reviews cases
  // could never show content.
  const Account reader = loginAs("held@example.com");
  store().database().addFavourite(reader.id, kBook);
  const pf::Value written = post({{"action", "addBookComment"}, {"productId", kBook}, {"title", "读后"},
                                  {"content", "文字简练，意思深远。"}, {"score", 4}});
  ASSERT_TRUE(written.dictionary()) << failureContext();
  reviewedBook_ = std::to_string(kBook);
  for (const HeldCase& c : cases()) {
    SCOPED_TRACE(c.name);
    // The request is accepted but gets no reply, so only the client's own deadline can end it. The
    // fault is set before the screen opens in order to catch its first request.
    store().setFault("*", Fault{Fault::Kind::kStall, 0, false});
    auto shown = c.open();
    ASSERT_TRUE(shown);
    const unsigned state = stateOf(*shown);
    EXPECT_TRUE(state == QVInformationTypeNoNetworkRefresh || state == QVInformationTypeLoadFailed)
        << "state " << state << "\n" << failureContext();
    EXPECT_FALSE(shown->isLoadding()) << "a spinner that never ends";
    EXPECT_FALSE(c.showsLoadingLine(*shown)) << "the loading line under the state";
    // Content must be absent at this point, or the recovery check after the tap would pass without
    // anything having been loaded.
    EXPECT_FALSE(c.showsContent(*shown));

    store().clearFaults();
    tapStateButton(*shown);
    // Content beneath a state view that stayed up is not a recovery, so both are waited for
    // together; the message tells which half was missing.
    EXPECT_TRUE(runUntil([&] { return c.showsContent(*shown) && !shown->informationView(); }))
        << "recovered: " << c.showsContent(*shown) << ", state left: " << bool(shown->informationView())
        << "\n" << failureContext();
    EXPECT_FALSE(c.showsLoadingLine(*shown));
    // Both holders of the screen's stack are cleared, and time moves on while the store still
    // answers, so leftover work can run out before the next case stalls every request again.
    navigation_ = nullptr;
    window()->setRootViewController(nullptr);
    advance(1);
    settle();
  }
}

TEST_F(OfflineScreensTest, AnOutageAskedOfTheControlPathRefusesThenListensOnTheSamePort) {
  const int port = store().port();
  ASSERT_TRUE(post({{"action", "getPublicMessageInfoList"}}).dictionary());
  httplib::Client control("127.0.0.1", port);
  // A missing length, 0 and 601 must each be turned down. The refusal is read from the code in the
  // body, not from the HTTP status.
  for (const char* refused : {"/_bookstore/outage", "/_bookstore/outage?seconds=0", "/_bookstore/outage?seconds=601"}) {
    const auto answer = control.Get(refused);
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->body.find("\"code\":" + std::to_string(kBadParameter)), std::string::npos) << refused;
  }
  // A refused outage must leave the store up; without this check, the wait for it to go below
  // could pass for the wrong reason.
  EXPECT_TRUE(store().listening());

  const auto answer = control.Get("/_bookstore/outage?seconds=1");
  ASSERT_TRUE(answer) << "the control path answers before it goes";
  EXPECT_EQ(answer->status, 200);
  // The answer comes before the store stops listening, so the test waits for the stop. The next
  // post has to fall within the one second of outage that follows.
  EXPECT_TRUE(runUntil([&] { return !store().listening(); }));
  EXPECT_TRUE(post({{"action", "getPublicMessageInfoList"}}).isNil()) << "refused while away";
  EXPECT_TRUE(runUntil([&] { return store().listening(); }));
  // The same port matters because clients keep the address they were given; the post after this
  // goes through without being told a new one.
  EXPECT_EQ(store().port(), port);
  EXPECT_TRUE(post({{"action", "getPublicMessageInfoList"}}).dictionary());
}

}  // namespace
}  // namespace bookstore
