// The favourites and notes screens against the bookstore: pages as the
// store gives them, the favourite switched back and forth, the notes of a
// book with their read and share buttons, and the faults of each screen
// (error codes, a broken connection, a reply that is no dictionary, a
// late reply, a pull during a load-more).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/placeholders/placeholder_classes.h"
#include "app/placeholders/placeholders_test_support.h"
#include "app/screens/qv_navigation.h"
#include "bookshelf/shelf_screen_test_support.h"
#include "cloud/qv_cloud_sync_manager.h"
#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "personal/personal_classes.h"
#include "personal/qv_collection_book_view_controller.h"
#include "personal/qv_my_note_view_controller.h"
#include "personal/qv_person_note_detail_view_controller.h"
#include "platform/core/class_registry.h"
#include "platform/core/singleton.h"
#include "platform/ui/navigation_controller.h"
#include "reader/marks/qv_write_note_view_controller.h"
#include "tools/bookstore/actions_sync.h"
#include "tools/bookstore/catalog.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

// The store's book detail: what the router gave it.
class DetailStandIn : public QVBaseViewController {
 public:
  std::string className() const override { return "QVBookDetailViewController"; }
  // Returns true for an object value as well, though that value is dropped instead of kept.
  bool setValueForUndefinedKey(const pf::Value& value, std::string_view key) override {
    // Plain values only: a controller given here would be held in a cycle.
    if (!value.object()) given.set(key, value);
    return true;
  }
  pf::Dictionary given;
};

// Runs the client's screens against the bookstore with the personal tab selected. The open helpers
// push a screen and return once its first page has been dealt with, so a test starts from a list
// at rest. A test that needs a request still on its way pushes the screen or calls the control's
// method itself.
class PersonalScreensTest : public testing::BookstoreTest {
 protected:
  // Ids outside the catalogue, counted up from here. They fill long lists without needing that
  // many books on sale.
  static constexpr int64_t kFirstGoneId = 20001;
  static constexpr const char* kFavList = "getFavList";
  static constexpr const char* kNoteList = "getPersonalBookNoteInfoList";
  static constexpr const char* kNotes = "getPersonalBookNoteInfo";

  // How many replies to `action` the bookstore has sent under a fault.
  size_t repliesUnderAFault(const std::string& action) {
    // Requests stay in the log, so callers compare this count with one taken earlier instead of
    // with zero.
    const auto asked = store().requestsWithAction(action);
    return std::count_if(asked.begin(), asked.end(), [](const LoggedRequest& r) { return !r.fault.empty(); });
  }

  // The classes are registered before the manager builds its root controller, because screens are
  // made by their class name.
  void SetUp() override {
    BookstoreTest::SetUp();
    registerModelClasses();
    registerPlaceholderClasses();
    placeholders_test::registerStoreStandIn();
    placeholders_test::registerReviewsStandIn();
    registerPersonalClasses();
    pf::ClassBuilder<DetailStandIn, QVBaseViewController>("QVBookDetailViewController").commit();
    auto manager = QVControllerManager::shareManager();
    manager->loaddingRootControllerAtWindow(window());
    settle();
    // The same index personalTab() reads, so the screens pushed there belong to the selected tab.
    manager->rootViewController()->setSelectedIndex(3);
    advance(1);
  }

  // Looked up afresh at each call, since a test may replace the whole root controller; a stored
  // reference would then point at the old tab.
  pf::Ref<pf::ui::NavigationController> personalTab() {
    return pf::cast<pf::ui::NavigationController>(
        QVControllerManager::shareManager()->rootViewController()->viewControllers().at(3));
  }
  // The count is of requests the store has logged, which says nothing about the reply having been
  // handled. The settling afterwards gives it time, and callers still wait for isListLoading() to
  // turn false.
  void awaitRequests(const std::string& action, size_t count) {
    EXPECT_TRUE(runUntil([&] { return store().requestsWithAction(action).size() >= count; })) << failureContext();
    settle();
    advance(0.1);
    settle();
  }
  // The index counts the requests for the action from the start of the log, 0 being the first. One
  // that was not sent reads as "(none)", so the comparison fails with a readable value.
  std::string asked(const std::string& action, size_t index, const char* name) {
    const auto all = store().requestsWithAction(action);
    return index < all.size() ? all[index].param(name) : std::string("(none)");
  }
  // Adds the smallest id first. As the list runs latest first, the highest id ends up on top.
  void favourite(const Account& account, int count) {
    for (int i = 0; i < count; ++i) store().database().addFavourite(account.id, kFirstGoneId + i);
  }

  pf::Ref<QVCollectionBookViewController> openFavourites() {
    auto screen = pf::cast<QVCollectionBookViewController>(QVNavigation::openCollectionViewControllerFromType(3));
    EXPECT_TRUE(screen);
    if (!screen) return nullptr;
    // Counted before the push, because the push is what leads to the first request. A test may
    // open the screen several times, so the wait is for one more than before.
    const size_t before = store().requestsWithAction(kFavList).size();
    personalTab()->pushViewController_animated(screen, false);
    awaitRequests(kFavList, before + 1);
    EXPECT_TRUE(runUntil([&] { return !screen->isListLoading(); })) << failureContext();
    settle();
    return screen;
  }
  template <class Screen>
  void loadMore(Screen& screen, const std::string& action) {
    const size_t before = store().requestsWithAction(action).size();
    // Calls the screen's handler directly, as the footer would, without scrolling the table.
    screen.loadMoreControlDidLoadding(*screen.iLoadMoreControl());
    // A list that has reached its total sends nothing and is not loading. Returning here avoids
    // waiting for a request that will not come.
    if (store().requestsWithAction(action).size() == before && !screen.isListLoading()) return;
    awaitRequests(action, before + 1);
    EXPECT_TRUE(runUntil([&] { return !screen.isListLoading(); })) << failureContext();
    settle();
  }
  pf::Ref<QVCollectionBookCell> favouriteRow(QVCollectionBookViewController& screen, int64_t row) {
    // Lays the table out first, so that it has made the cells of its visible rows before one is
    // asked for.
    screen.iTableView()->layoutIfNeeded();
    return pf::cast<QVCollectionBookCell>(
        screen.iTableView()->cellForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(row, 0)));
  }
  void tapFavourite(QVCollectionBookCell& cell) {
    cell.iCollectButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  }

  // Goes through the manager by class name with a referType; a test below checks that this value
  // reaches the store in the request.
  pf::Ref<QVMyNoteViewController> openNotes() {
    auto screen = pf::cast<QVMyNoteViewController>(QVControllerManager::shareManager()->controllerWithClassName_parameter(
        "QVMyNoteViewController", pf::Value(pf::Dictionary{{"referType", "personal"}})));
    EXPECT_TRUE(screen);
    if (!screen) return nullptr;
    const size_t before = store().requestsWithAction(kNoteList).size();
    personalTab()->pushViewController_animated(screen, false);
    awaitRequests(kNoteList, before + 1);
    EXPECT_TRUE(runUntil([&] { return !screen->isListLoading(); })) << failureContext();
    settle();
    return screen;
  }
};

TEST_F(PersonalScreensTest, FavouritesComeInPagesOfTwentyAndStopAtTheTotal) {
  const Account reader = loginAs("pages@example.com");
  // 44 ids from outside the catalogue and one book on sale, added last, make 45 with the known
  // book on top.
  favourite(reader, 44);
  ASSERT_EQ(post({{"action", "addFavoriteNew"}, {"productId", "10001"}}).dictionary() != nullptr, true);
  auto screen = openFavourites();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->iDataArr().size(), 20u);
  EXPECT_EQ(screen->iTotalNum(), 45);
  EXPECT_FALSE(screen->iTableView()->isHidden());
  EXPECT_EQ(screen->iDataArr()[0]->iBookId, "10001");
  EXPECT_EQ(screen->iDataArr()[0]->iBookName, store().catalog().book(10001)->bookName);
  // Two load-mores take the list from 20 to 40 and then to 45 entries.
  loadMore(*screen, kFavList);
  loadMore(*screen, kFavList);
  EXPECT_EQ(screen->iDataArr().size(), 45u);
  // Index 0 was the first page, so the load-mores are the requests at 1 and 2.
  EXPECT_EQ(asked(kFavList, 1, "pageNum"), "2");
  EXPECT_EQ(asked(kFavList, 2, "pageNum"), "3");
  EXPECT_EQ(asked(kFavList, 2, "pageSize"), "20");
  const size_t sent = store().requestsWithAction(kFavList).size();
  loadMore(*screen, kFavList);
  EXPECT_EQ(store().requestsWithAction(kFavList).size(), sent) << "nothing more to ask for";
  std::set<std::string> ids;
  for (const auto& book : screen->iDataArr()) ids.insert(book->iBookId);
  // With 45 entries shown, 45 different ids mean that no page was appended twice.
  EXPECT_EQ(ids.size(), 45u);

  auto row = favouriteRow(*screen, 0);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->iTitleLabel()->text().utf8(), store().catalog().book(10001)->bookName);
  // The button's selected state marks a favourite that has been taken off, so a freshly loaded row
  // has it unselected.
  EXPECT_FALSE(row->iCollectButton()->isSelected());
}

TEST_F(PersonalScreensTest, NoFavouritesShowTheTipThatLeadsToTheStore) {
  loginAs("empty@example.com");
  auto screen = openFavourites();
  ASSERT_TRUE(screen);
  // The store answers an empty list with an error code, yet the screen must show its own tip and
  // not the view for a failed load, which is checked below.
  ASSERT_TRUE(screen->iErrorTipView());
  EXPECT_EQ(screen->iErrorTipView()->iTipLabel()->text().utf8(), QVCollectionBookViewController::kEmptyText);
  EXPECT_FALSE(screen->iErrorTipView()->iButton()->isHidden());
  EXPECT_EQ(screen->iErrorTipView()->iButton()->titleForState(pf::ui::ControlStateNormal).utf8(), "去书城逛逛");
  EXPECT_FALSE(screen->informationView() && !screen->informationView()->isHidden() &&
               screen->informationView()->superview());
  screen->iErrorTipView()->iButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  settle();
  // The tip's button switches the tab bar to index 1 instead of pushing a screen on the personal
  // tab.
  EXPECT_EQ(QVControllerManager::shareManager()->rootViewController()->selectedIndex(), 1);
}

TEST_F(PersonalScreensTest, AFavouriteIsRemovedAndAddedBackOnTheStoreAndTheSet) {
  const Account reader = loginAs("switch@example.com");
  // Added first, so the other book is the latest favourite and stands in row 0, the row this test
  // taps.
  ASSERT_TRUE(post({{"action", "addFavoriteNew"}, {"productId", "10002"}}).dictionary());
  ASSERT_TRUE(post({{"action", "addFavoriteNew"}, {"productId", "10001"}}).dictionary());
  // The set the application keeps for the logged-in reader.
  QVNavigation::setCollectionData(pf::Dictionary{{"10001", "10001"}, {"10002", "10002"}});
  auto screen = openFavourites();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(QVNavigation::isCollectionExit("10001"));
  auto row = favouriteRow(*screen, 0);
  ASSERT_TRUE(row);

  // Two quick taps: one request, and the button ends as the book stands.
  tapFavourite(*row);
  // The first change has not been answered yet, so this tap must be ignored. If it were sent too,
  // the log would show a second request and the button could end in the wrong state.
  tapFavourite(*row);
  awaitRequests("deleteFavorite", 1);
  advance(1);
  settle();
  EXPECT_EQ(store().requestsWithAction("deleteFavorite").size(), 1u);
  EXPECT_EQ(store().requestsWithAction("deleteFavorite")[0].param("productId"), "10001");
  // Removal only marks the entry. The row stays, so that the same button can add the book back.
  EXPECT_TRUE(screen->iDataArr()[0]->isCancel);
  EXPECT_TRUE(row->iCollectButton()->isSelected());
  // The store, the entry and the application's own set must agree after the change; each is
  // checked in turn.
  EXPECT_EQ(store().database().favourites(reader.id), (std::vector<int64_t>{10002}));
  EXPECT_FALSE(QVNavigation::isCollectionExit("10001"));
  EXPECT_EQ(screen->iDataArr().size(), 2u) << "the book stays listed";

  tapFavourite(*row);
  // The two posts at the start are already in the log, so the tap's request is the third.
  awaitRequests("addFavoriteNew", 3);
  advance(1);
  settle();
  EXPECT_FALSE(screen->iDataArr()[0]->isCancel);
  EXPECT_FALSE(row->iCollectButton()->isSelected());
  EXPECT_TRUE(QVNavigation::isCollectionExit("10001"));
  EXPECT_EQ(store().database().favourites(reader.id).size(), 2u);
}

TEST_F(PersonalScreensTest, FavouriteChangeFailuresLeaveTheBookAndSayWhy) {
  loginAs("fail@example.com");
  ASSERT_TRUE(post({{"action", "addFavoriteNew"}, {"productId", "10001"}}).dictionary());
  auto screen = openFavourites();
  ASSERT_TRUE(screen);
  auto row = favouriteRow(*screen, 0);
  ASSERT_TRUE(row);
  // A null tip means that the wording is not fixed by the screen, so the case asks merely for some
  // caption. With the connection broken there is no reply to take words from, and the text is
  // known.
  const struct {
    const char* name;
    Fault fault;
    const char* tip;
  } cases[] = {
      {"a refusal", Fault{Fault::Kind::kCode, 1002, true}, nullptr},
      {"a broken connection", Fault{Fault::Kind::kDrop, 0, true}, "取消收藏失败"},
  };
  for (const auto& c : cases) {
    store().setFault("deleteFavorite", c.fault);
    const size_t before = store().requestsWithAction("deleteFavorite").size();
    tapFavourite(*row);
    awaitRequests("deleteFavorite", before + 1);
    // The request being logged is not enough; the row is judged once the change is no longer under
    // way.
    ASSERT_TRUE(runUntil([&] { return !screen->isChanging("10001"); })) << c.name;
    settle();
    // A failed removal must leave the entry as it was, or the screen would show a state the store
    // does not have.
    EXPECT_FALSE(screen->iDataArr()[0]->isCancel) << c.name;
    EXPECT_FALSE(row->iCollectButton()->isSelected()) << c.name;
    ASSERT_TRUE(screen->hud()) << c.name;
    if (c.tip) {
      EXPECT_EQ(screen->hud()->caption().utf8(), c.tip) << c.name;
    } else {
      EXPECT_FALSE(screen->hud()->caption().utf8().empty()) << c.name;
    }
    // Lets time pass, so that the next case does not read the caption left by this one.
    advance(2);
  }
  // Removed for real, then adding back fails on the wire.
  tapFavourite(*row);
  // The removal must be complete before the next fault is set, since a tap during a change is
  // ignored.
  ASSERT_TRUE(runUntil([&] { return screen->iDataArr()[0]->isCancel; })) << failureContext();
  store().setFault("addFavoriteNew", Fault{Fault::Kind::kDrop, 0, true});
  tapFavourite(*row);
  ASSERT_TRUE(runUntil([&] { return screen->hud() && screen->hud()->caption().utf8() == "收藏失败"; }))
      << failureContext();
  // The book is still off the favourites on the store, so the entry keeps its mark and another tap
  // can try again.
  EXPECT_TRUE(screen->iDataArr()[0]->isCancel);
}

TEST_F(PersonalScreensTest, TheCoverOpensTheStoreDetailWithItsIdAndSourceSix) {
  loginAs("detail@example.com");
  ASSERT_TRUE(post({{"action", "addFavoriteNew"}, {"productId", "10003"}}).dictionary());
  auto screen = openFavourites();
  ASSERT_TRUE(screen);
  auto row = favouriteRow(*screen, 0);
  ASSERT_TRUE(row);
  // Called on the screen as the cell would on a tap of its cover.
  screen->coverDidTapped(*row);
  ASSERT_TRUE(runUntil([&] { return pf::cast<DetailStandIn>(personalTab()->topViewController()) != nullptr; }))
      << failureContext();
  auto detail = pf::cast<DetailStandIn>(personalTab()->topViewController());
  // The id arrives as text, while the source is a number.
  EXPECT_EQ(detail->given.get("productId").stringValue().utf8(), "10003");
  EXPECT_EQ(detail->given.get("enterFromVCType").integerValue(), 6);
  // The animated push ends before the test does.
  advance(1);
  settle();
  personalTab()->popToRootViewControllerAnimated(false);
  advance(1);
  settle();
}

TEST_F(PersonalScreensTest, FavouriteListFailuresPerState) {
  const Account reader = loginAs("faults@example.com");
  // 25 favourites fill one page of 20 and leave 5 for the second, so the load-more below has
  // something to fail on.
  favourite(reader, 25);
  const struct {
    const char* name;
    Fault fault;
    unsigned kind;  // the information view of an empty list
  } firstLoads[] = {
      {"an error code", Fault{Fault::Kind::kCode, 1010, true}, QVInformationTypeLoadFailed},
      {"a broken connection", Fault{Fault::Kind::kDrop, 0, true}, QVInformationTypeNoNetworkRefresh},
      {"no dictionary", Fault{Fault::Kind::kNotJson, 0, true}, QVInformationTypeLoadFailed},
  };
  for (const auto& c : firstLoads) {
    // Set before the screen opens, so that the fault meets the first page. It is spent on that one
    // request, which is why the retry succeeds without clearing it.
    store().setFault(kFavList, c.fault);
    auto screen = openFavourites();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->iDataArr().empty()) << c.name;
    auto info = screen->informationView();
    // The view may exist without being seen, so it has to be both in the view tree and not hidden.
    const bool shown = info && info->superview() && !info->isHidden();
    ASSERT_TRUE(shown) << c.name;
    EXPECT_EQ(info->informationType(), c.kind) << c.name;
    EXPECT_TRUE(screen->iTableView()->isHidden()) << c.name;
    // The retry asks page 1 and shows the list.
    const size_t before = store().requestsWithAction(kFavList).size();
    // Stands for a tap on the view, which reports its own kind back to the screen.
    screen->informationView_informationType(*info, c.kind);
    awaitRequests(kFavList, before + 1);
    ASSERT_TRUE(runUntil([&] { return !screen->isListLoading(); }));
    EXPECT_EQ(screen->iDataArr().size(), 20u) << c.name;
    EXPECT_FALSE(screen->iTableView()->isHidden()) << c.name;
    // Removes the screen, so that the next case starts with a new one whose list is empty.
    personalTab()->popViewControllerAnimated(false);
    settle();
  }

  // With rows shown a failed load-more keeps them, says so and steps back.
  auto screen = openFavourites();
  ASSERT_TRUE(screen);
  store().setFault(kFavList, Fault{Fault::Kind::kCode, 1010, true});
  // The page number goes to 2 with the request and back to 1 when it fails. Without the step back
  // the next load-more would ask page 3 and lose five favourites.
  loadMore(*screen, kFavList);
  EXPECT_EQ(screen->iDataArr().size(), 20u);
  EXPECT_EQ(screen->iPageNum(), 1) << "the failed page is asked again";
  EXPECT_FALSE(screen->iLoadMoreControl()->loadMoring());
  ASSERT_TRUE(screen->hud());
  EXPECT_EQ(screen->hud()->caption().utf8(), QVCollectionBookViewController::kServerFailureText);
  loadMore(*screen, kFavList);
  EXPECT_EQ(screen->iDataArr().size(), 25u);
  const auto pages = store().requestsWithAction(kFavList);
  // The page asked last is 2 again, and its 5 entries bring the list to 25.
  EXPECT_EQ(pages.back().param("pageNum"), "2");
}

TEST_F(PersonalScreensTest, APullDuringALoadMoreDropsTheLatePage) {
  const Account reader = loginAs("late@example.com");
  favourite(reader, 45);
  auto screen = openFavourites();
  ASSERT_TRUE(screen);
  // The second page is held until the pull's first page is in.
  store().setFault(kFavList, Fault{Fault::Kind::kDelay, kHeldReplySeconds, true});
  // Calls the handler itself, because the loadMore helper would wait until the loading is over,
  // and here it has to stay open.
  screen->loadMoreControlDidLoadding(*screen->iLoadMoreControl());
  EXPECT_EQ(screen->iPageNum(), 2);
  // Taken before the held reply can go out, so the later wait notices exactly that reply.
  const size_t held = repliesUnderAFault(kFavList);
  // The fault must have been taken by the second page before the pull starts; otherwise the pull's
  // own request could be the one delayed.
  ASSERT_TRUE(runUntil([&] { return !store().faultPending(kFavList); })) << failureContext();
  screen->refreshControlDidLoadding(*screen->iRefreshControl());
  ASSERT_TRUE(runUntil([&] { return !screen->isListLoading(); }, 10)) << failureContext();
  store().clearFaults();
  // The checks below mean something only after the late reply has gone out; before that the list
  // would be 20 long in any case.
  ASSERT_TRUE(runUntil([&] { return repliesUnderAFault(kFavList) > held; })) << failureContext();
  settle();
  EXPECT_EQ(screen->iDataArr().size(), 20u) << "the late second page is not appended";
  // The pull has set the page back to 1, and the late reply must not move it on.
  EXPECT_EQ(screen->iPageNum(), 1);
  std::set<std::string> ids;
  for (const auto& book : screen->iDataArr()) ids.insert(book->iBookId);
  EXPECT_EQ(ids.size(), 20u);
}

TEST_F(PersonalScreensTest, LeavingCancelsQuietlyAndAnEmptyListAsksAgainOnReturn) {
  const Account reader = loginAs("leave@example.com");
  favourite(reader, 3);
  // The list's reply is held until the screen is left.
  store().setFault(kFavList, Fault{Fault::Kind::kDelay, kHeldReplySeconds, true});
  // Pushed by hand, since openFavourites waits for the loading to end and the reply is being held.
  auto screen = pf::cast<QVCollectionBookViewController>(QVNavigation::openCollectionViewControllerFromType(3));
  ASSERT_TRUE(screen);
  personalTab()->pushViewController_animated(screen, false);
  advance(0.1);
  ASSERT_TRUE(screen->isListLoading());
  auto other = pf::make<QVBaseViewController>();
  // Covering the screen with another one is enough to count as leaving; the list is still on the
  // stack underneath.
  personalTab()->pushViewController_animated(other, false);
  advance(0.1);
  EXPECT_FALSE(screen->isListLoading());
  store().clearFaults();
  // Gives a reply that slipped through the cancel time to arrive and show itself.
  advance(3);
  settle();
  EXPECT_FALSE(screen->informationView() && screen->informationView()->superview()) << "a cancel shows nothing";
  const size_t before = store().requestsWithAction(kFavList).size();
  personalTab()->popViewControllerAnimated(false);
  // The screen comes back with no rows, so its appearing must send the request again without a
  // pull from the reader.
  awaitRequests(kFavList, before + 1);
  ASSERT_TRUE(runUntil([&] { return !screen->isListLoading(); }, 10));
  EXPECT_EQ(screen->iDataArr().size(), 3u);
}

// -- Notes.

TEST_F(PersonalScreensTest, BooksWithNotesPageAsAtTheFirstReplyAndAPullStartsOver) {
  const Account reader = loginAs("notes@example.com");
  // A growing offset gives each book its own time, so the order of the 45 books does not depend on
  // how fast they are seeded.
  for (int64_t i = 0; i < 45; ++i) {
    setSyncClockAhead(store(), double(i));
    seedSyncNotes(store(), reader.id, kFirstGoneId + i, 1);
  }
  auto screen = openNotes();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->iDataArr().size(), 20u);
  EXPECT_EQ(asked(kNoteList, 0, "versionTime"), "0");
  EXPECT_EQ(asked(kNoteList, 0, "referType"), "personal");
  // The version comes from the first reply and is kept by the screen for the pages that follow.
  const int64_t version = screen->iVersionTime();
  EXPECT_GT(version, 0);
  setSyncClockAhead(store(), 100);
  seedSyncNotes(store(), reader.id, 10001, 1);  // between the pages
  loadMore(*screen, kNoteList);
  loadMore(*screen, kNoteList);
  // Asking with the kept version is what holds the pages still: the book noted in between would
  // otherwise push each entry down by one.
  EXPECT_EQ(asked(kNoteList, 1, "versionTime"), std::to_string(version));
  EXPECT_EQ(asked(kNoteList, 2, "pageNum"), "3");
  ASSERT_EQ(screen->iDataArr().size(), 45u);
  std::set<std::string> ids;
  for (const auto& book : screen->iDataArr()) ids.insert(book->iBookId);
  EXPECT_EQ(ids.size(), 45u);
  // The book noted between the pages is newer than the listed version, so it has to wait for the
  // next pull.
  EXPECT_EQ(ids.count("10001"), 0u);

  const size_t before = store().requestsWithAction(kNoteList).size();
  screen->refreshControlDidLoadding(*screen->iRefreshControl());
  awaitRequests(kNoteList, before + 1);
  ASSERT_TRUE(runUntil([&] { return !screen->isListLoading(); }));
  EXPECT_EQ(asked(kNoteList, before, "pageNum"), "1");
  // A pull drops the kept version and asks as of now, which is what lets the new book in.
  EXPECT_EQ(asked(kNoteList, before, "versionTime"), "0");
  ASSERT_EQ(screen->iDataArr().size(), 20u);
  // Its note was made with the clock 100 seconds ahead, later than the 44 of the last seeded book,
  // so it leads.
  EXPECT_EQ(screen->iDataArr()[0]->iBookId, "10001");
  EXPECT_EQ(screen->iDataArr()[0]->iTitle, store().catalog().book(10001)->bookName);
}

TEST_F(PersonalScreensTest, NoNotesShowTheTipAndFailuresShowTheirViews) {
  loginAs("nonotes@example.com");
  auto screen = openNotes();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(screen->iErrorTipView());
  EXPECT_EQ(screen->iErrorTipView()->iTipLabel()->text().utf8(), QVMyNoteViewController::kEmptyText);
  // The empty table is hidden, so that the tip is all there is to see.
  EXPECT_TRUE(screen->iTableView()->isHidden());
  personalTab()->popViewControllerAnimated(false);
  settle();

  const struct {
    const char* name;
    Fault fault;
    unsigned kind;
  } cases[] = {
      {"an error code", Fault{Fault::Kind::kCode, 1010, true}, QVInformationTypeLoadFailed},
      {"a broken connection", Fault{Fault::Kind::kDrop, 0, true}, QVInformationTypeNoNetworkRefresh},
      {"no dictionary", Fault{Fault::Kind::kNotJson, 0, true}, QVInformationTypeLoadFailed},
  };
  for (const auto& c : cases) {
    // Armed before the list opens, so that its first page fails.
    store().setFault(kNoteList, c.fault);
    auto failed = openNotes();
    ASSERT_TRUE(failed);
    auto info = failed->informationView();
    const bool shown = info && info->superview() && !info->isHidden();
    if (c.kind) {
      ASSERT_TRUE(shown) << c.name;
      EXPECT_EQ(info->informationType(), c.kind) << c.name;
    }
    EXPECT_TRUE(shown || failed->iErrorTipView()) << c.name << ": never blank";
    personalTab()->popViewControllerAnimated(false);
    settle();
  }
}

// Adds the way into one book's notes: through the list of books and a tap on its row, so the notes
// screen gets its parameters from the list and not from the test.
class NoteDetailTest : public PersonalScreensTest {
 protected:
  pf::Ref<QVPersonNoteDetailViewController> openBook(int64_t productId) {
    auto list = openNotes();
    EXPECT_TRUE(list && !list->iDataArr().empty());
    if (!list || list->iDataArr().empty()) return nullptr;
    // The row is searched by id, since the order depends on the times of the notes. The search
    // covers the page loaded so far, so the book has to be among the first 20.
    size_t row = 0;
    while (row < list->iDataArr().size() && list->iDataArr()[row]->iBookId != std::to_string(productId)) ++row;
    EXPECT_LT(row, list->iDataArr().size());
    const size_t before = store().requestsWithAction(kNotes).size();
    list->tableView_didSelectRowAtIndexPath(*list->iTableView(), pf::ui::IndexPath::forRow_inSection(int64_t(row), 0));
    awaitRequests(kNotes, before + 1);
    // The list pushes the notes screen itself, so it is picked up from the top of the stack. Any
    // other screen there gives null and fails the check.
    auto screen = pf::cast<QVPersonNoteDetailViewController>(personalTab()->topViewController());
    EXPECT_TRUE(screen);
    if (screen) { EXPECT_TRUE(runUntil([&] { return !screen->isListLoading(); })); }
    settle();
    return screen;
  }
};

TEST_F(NoteDetailTest, NotesPageWithTheLatestVersionAndCardsFollowTheirTexts) {
  const Account reader = loginAs("cards@example.com");
  // 45 notes on one book make pages of 20, 20 and 5.
  seedSyncNotes(store(), reader.id, 10001, 45);
  auto screen = openBook(10001);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->iDataArr().size(), 20u);
  EXPECT_EQ(asked(kNotes, 0, "productId"), "10001");
  EXPECT_EQ(asked(kNotes, 0, "versionTime"), "0");
  const int64_t version = screen->iVersionTime();
  loadMore(*screen, kNotes);
  loadMore(*screen, kNotes);
  EXPECT_EQ(screen->iDataArr().size(), 45u);
  EXPECT_EQ(asked(kNotes, 1, "pageNo"), "2");
  EXPECT_EQ(asked(kNotes, 1, "versionTime"), std::to_string(version));
  const size_t before = store().requestsWithAction(kNotes).size();
  // A pull starts at page 1 again but keeps the version, unlike the list of books, which goes back
  // to 0.
  screen->refreshControlDidLoadding(*screen->iRefreshControl());
  awaitRequests(kNotes, before + 1);
  ASSERT_TRUE(runUntil([&] { return !screen->isListLoading(); }));
  EXPECT_EQ(asked(kNotes, before, "pageNo"), "1");
  EXPECT_EQ(asked(kNotes, before, "versionTime"), std::to_string(version)) << "the latest version, not 0";
  EXPECT_EQ(screen->iDataArr().size(), 20u);

  // Heights: the passage plus 73, or plus the comment and 90.
  for (size_t i = 0; i < 2; ++i) {
    const auto& note = *screen->iDataArr()[i];
    const auto path = pf::ui::IndexPath::forRow_inSection(int64_t(i), 0);
    // Asked of the screen and not of the table, so the cell is filled whether or not the row is
    // visible.
    auto cell = pf::cast<QVNoteDetailInfoCell>(screen->tableView_cellForRowAtIndexPath(*screen->iTableView(), path));
    ASSERT_TRUE(cell);
    const double height = *screen->tableView_heightForRowAtIndexPath(*screen->iTableView(), path);
    const double passage = cell->iBookContentLabel()->frame().height();
    EXPECT_GT(passage, 0);
    if (note.iNoteContent.empty()) {
      // An underline has no comment and no comment mark. A passage 40 high, for example, makes a
      // row of 113.
      EXPECT_DOUBLE_EQ(height, passage + 73);
      EXPECT_TRUE(cell->commentMark()->isHidden());
    } else {
      // With a comment both texts count. A passage of 40 and a comment of 20 make a row of 150.
      EXPECT_DOUBLE_EQ(height, passage + cell->iNoteContentLabel()->frame().height() + 90);
      EXPECT_FALSE(cell->commentMark()->isHidden());
      // The comment is set 29 narrower than the passage, which also decides where its lines break
      // and so how high it is.
      EXPECT_DOUBLE_EQ(cell->iBookContentLabel()->frame().width() - cell->iNoteContentLabel()->frame().width(), 29);
    }
    EXPECT_EQ(cell->iDateLabel()->text().utf8().size(), 10u) << "the day only";

    // Starts at a value that neither kind of note uses, so a source left unset is noticed.
    int source = -1;
    const pf::Dictionary shared = screen->shareDictionaryFor(*cell, &source);
    // The source tells an underline, 0, from a note with a comment, 1, and the shared dictionary
    // has the comment's key just in the second case.
    EXPECT_EQ(source, note.iNoteContent.empty() ? 0 : 1);
    EXPECT_EQ(shared.contains("bookNote"), !note.iNoteContent.empty());
    EXPECT_EQ(shared.get("productId").stringValue().utf8(), "10001");
    EXPECT_EQ(shared.get("content").stringValue().utf8(), note.iBookContent);
    EXPECT_EQ(shared.get("bookDesc").stringValue().utf8(), "这本书不错，推荐给你！");
  }
}

TEST_F(NoteDetailTest, TheReadButtonFollowsTheShelf) {
  const Account reader = loginAs("shelf@example.com");
  seedSyncNotes(store(), reader.id, 10002, 2);
  auto screen = openBook(10002);
  ASSERT_TRUE(screen);
  // The book is on no shelf of this device.
  EXPECT_TRUE(screen->iButton()->isHidden());
  // Tapping a button that shows while the book went opens nothing and hides it.
  screen->iButton()->setHidden(false);
  // Dresses the button as it would look had the book been on the shelf when the screen opened, so
  // the tap meets a book that has gone since.
  screen->iButton()->setTitle_forState("阅读", pf::ui::ControlStateNormal);
  const auto before = personalTab()->viewControllers().size();
  // The shelf has to be looked at again on the tap; trusting the button's state would open a book
  // that is not there.
  screen->buttonClicked(screen->iButton().get());
  settle();
  EXPECT_TRUE(screen->iButton()->isHidden());
  EXPECT_EQ(personalTab()->viewControllers().size(), before);
}

// A notes screen left on the stack when the tab's root is replaced goes
// with the old stack: once its push has ended, and also when the test ends
// with the push still moving (LeakSanitizer reports what the end keeps).
TEST_F(NoteDetailTest, AScreenLeftOnTheStackGoesWithAReplacedRoot) {
  const Account reader = loginAs("left@example.com");
  seedSyncNotes(store(), reader.id, 10002, 2);
  // Dropping the shared manager makes the next request for it build a new one, which puts a new
  // root with new tabs into the same window. The old stack is then held by nothing but its own
  // references.
  auto replaceRoot = [&] {
    pf::Singleton::reset(QVControllerManager::kSharedName);
    auto manager = QVControllerManager::shareManager();
    manager->loaddingRootControllerAtWindow(window());
    settle();
    manager->rootViewController()->setSelectedIndex(3);
    settle();
  };
  auto screen = openBook(10002);
  ASSERT_TRUE(screen);
  ASSERT_EQ(personalTab()->topViewController(), screen);
  // Weak references, so that the test can see the old screen and tab go without keeping them
  // alive.
  const pf::Weak<QVPersonNoteDetailViewController> weak = screen;
  const pf::Weak<pf::ui::NavigationController> oldTab = personalTab();
  // The test's own strong reference has to go as well, or the screen could not be freed.
  screen = nullptr;
  replaceRoot();
  EXPECT_NE(personalTab(), oldTab.lock());
  EXPECT_EQ(personalTab()->viewControllers().size(), 1u);
  // Time for the push to finish, since a moving transition may still hold its screens.
  advance(1);
  settle();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(oldTab.expired());

  // The second round replaces the root right after the opening and lets no further time pass, so
  // the test ends without waiting for the push. The returned reference is gone at the end of this
  // statement.
  ASSERT_TRUE(openBook(10002));
  replaceRoot();
  EXPECT_EQ(personalTab()->viewControllers().size(), 1u);
}

// The reader's place: records the file of every book opened.
class FileRecordingReader : public QVReaderOpener {
 public:
  // Returns no controller, so that opening a book leaves a record and puts no reader on the
  // screen.
  pf::Ref<pf::ui::ViewController> openReaderWithReadBook_showBlock_hideBlock(const pf::Ref<QVEBook>& book,
                                                                            const Block&, const Block&) override {
    auto read = pf::cast<QVReadBook>(book);
    // A book that is no QVReadBook is still recorded, under a placeholder, so that the comparison
    // fails visibly instead of finding nothing.
    opened.push_back(read ? read->filePath().utf8() : std::string("(no file)"));
    return nullptr;
  }
  std::vector<std::string> opened;
};

TEST_F(NoteDetailTest, TheReadButtonShowsForABoughtOrBorrowedBookAndOpensItsFile) {
  const Account reader = loginAs("states@example.com");
  constexpr int64_t kBook = 10002;
  seedSyncNotes(store(), reader.id, kBook, 2);
  auto opener = std::make_shared<FileRecordingReader>();
  // The opener is shared by the whole program, so it is taken out again at the end of the test.
  QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, opener);
  auto db = QVDatabaseManager::defaultManager();
  // The shelf's tables have to exist before the cases insert their books.
  db->createAllBookShelfTables();
  // The store's sample of the book, downloaded where the shelf keeps it.
  const std::string file = QVSandbox::qvCorporationBooksDirectory() + "/" + std::to_string(kBook) + ".epub";
  // The directories come first, because copying a file does not create them.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::filesystem::copy_file(Catalog::samplePath(store().seedRoot(), kBook), file,
                             std::filesystem::copy_options::overwrite_existing);
  // Each row gives the shelf entry to write, the state the shelf check must then report, and
  // whether the read button shows. The downloading case has the same type as the bought one and
  // differs in its download state alone, so the type by itself does not decide.
  const struct {
    const char* name;
    int type;  // -1: not on the shelf
    int downloadState;
    unsigned state;
    bool shown;
  } cases[] = {
      {"bought", 1, QVEBook::kDownloadDone, QVNavigation::kShelfStateBought, true},
      {"borrowed", 2, QVEBook::kDownloadDone, QVNavigation::kShelfStateBorrowed, true},
      {"free", 0, QVEBook::kDownloadDone, QVNavigation::kShelfStateFree, false},
      {"bought, downloading", 1, 2, QVNavigation::kShelfStateDownloading, false},
      {"not on the shelf", -1, 0, QVNavigation::kShelfStateNone, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the entry of the case before. Otherwise the book would be on the shelf twice, or
    // still be there in the case that wants it absent.
    if (auto old = QVNavigation::eBookFromBookShelfWithProductId(std::to_string(kBook))) db->deleteModelWithObject(old);
    if (c.type >= 0) {
      auto book = QVEBook::buildEbook();
      book->setBookId(std::to_string(kBook));
      book->setName(store().catalog().book(kBook)->bookName);
      book->setType(c.type);
      book->setDownloadState(c.downloadState);
      // The entry is stored under the current user's name, the user whose shelf the check looks
      // at.
      book->setUser(QVGlobal::getUserName().value_or(""));
      ASSERT_TRUE(db->insertModelWithWithObject(book));
    }
    // Confirms the shelf's answer first, so a wrong button below points to the screen and not to
    // the prepared entry.
    ASSERT_EQ(QVNavigation::checkBookInBookShelfWithProductId(std::to_string(kBook)), c.state);
    auto screen = openBook(kBook);
    ASSERT_TRUE(screen);
    EXPECT_EQ(!screen->iButton()->isHidden(), c.shown);
    if (c.shown) {
      EXPECT_EQ(screen->iButton()->titleForState(pf::ui::ControlStateNormal).utf8(), "阅读");
      // Emptied for each case, so that the comparison below covers this tap alone.
      opener->opened.clear();
      screen->iButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
      advance(1);
      ASSERT_TRUE(runUntil([&] { return !opener->opened.empty(); })) << failureContext();
      // Compares the whole record: one tap opens the book once, from the file copied above.
      EXPECT_EQ(opener->opened, std::vector<std::string>{file});
    }
    personalTab()->popToRootViewControllerAnimated(false);
    advance(1);
    settle();
  }
  QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, nullptr);
}

// -- Failures, one table for each list screen.

enum class Failure { kCode, kTransport, kTimeOut, kNoDictionary, kLate };

// One row of a failure table: what goes wrong, whether rows were shown at that moment, and what
// the reader must see afterwards. With no view and no tip the failure has to pass in silence.
struct FailureCase {
  const char* name;
  Failure failure;
  bool withRows;        // a first page of 20 was shown before
  unsigned kind;        // the information view then shown; 0 none
  const char* tip;      // the passing tip then shown; nullptr none
};

// The favourites and the books with notes fail alike: an empty list shows
// the view for the kind of failure, a list with rows a passing tip.
std::vector<FailureCase> pagedListCases(const char* server, const char* network) {
  // Time-outs are expected to look like a broken connection. A late reply shows nothing in either
  // state, because the screen has been left. A reply that is no dictionary gives no tip over rows
  // here, whereas the notes of one book do show one.
  return {
      {"a code, no rows", Failure::kCode, false, QVInformationTypeLoadFailed, nullptr},
      {"a code, rows", Failure::kCode, true, 0, server},
      {"transport, no rows", Failure::kTransport, false, QVInformationTypeNoNetworkRefresh, nullptr},
      {"transport, rows", Failure::kTransport, true, 0, network},
      {"time-out, no rows", Failure::kTimeOut, false, QVInformationTypeNoNetworkRefresh, nullptr},
      {"time-out, rows", Failure::kTimeOut, true, 0, network},
      {"no dictionary, no rows", Failure::kNoDictionary, false, QVInformationTypeLoadFailed, nullptr},
      {"no dictionary, rows", Failure::kNoDictionary, true, 0, nullptr},
      {"late, no rows", Failure::kLate, false, 0, nullptr},
      {"late, rows", Failure::kLate, true, 0, nullptr},
  };
}

// What the table needs of a screen: how to fill the store with 25 entries,
// open it (`beforeFirst` runs just before its first request) and name its
// request.
template <class Screen>
struct ListUnderTest {
  const char* action;
  std::function<void()> fill;
  // The callback has to run before anything that can send the first request; a fault injected
  // later would miss the first page. An empty result means that the screen could not be opened.
  std::function<pf::Ref<Screen>(const std::function<void()>& beforeFirst)> open;
};

// Runs one table of failures against any of the list screens. Four kinds are faults set on the
// bookstore; the time-out moves the client to a scripted server, so the service has to be pointed
// back at the store before anything else is asked.
class ListFailureTest : public NoteDetailTest {
 protected:
  // Also covers a test that stopped at a failed assertion while the client was still pointed at
  // the scripted server.
  void TearDown() override {
    serveFromStore();
    NoteDetailTest::TearDown();
  }
  // The client's requests go to the scripted server, where `action` stalls
  // after its headers until the client gives up.
  void stallAtScriptedServer(const std::string& action) {
    // The short time-out belongs to the service just put in place, and it keeps the wait for the
    // stalled reply to half a second.
    shelf_test::useServiceAt(serverURL("/service"))->setPostTimeOutSeconds(0.5);
    failWith(action, pf::testing::FailKind::Timeout);
  }
  void serveFromStore() { shelf_test::useServiceAt(storeURL(Bookstore::kServicePath)); }

  void inject(Failure failure, const std::string& action) {
    // Apart from the time-out, these leave the client talking to the store, each hitting the next
    // request for the action.
    switch (failure) {
      case Failure::kCode: store().setFault(action, Fault{Fault::Kind::kCode, 1010, true}); break;
      case Failure::kTransport: store().setFault(action, Fault{Fault::Kind::kDrop, 0, true}); break;
      case Failure::kNoDictionary: store().setFault(action, Fault{Fault::Kind::kNotJson, 0, true}); break;
      case Failure::kTimeOut: stallAtScriptedServer(action); break;
      // Held until the test has left the screen.
      case Failure::kLate: store().setFault(action, Fault{Fault::Kind::kDelay, kHeldReplySeconds, true}); break;
    }
  }
  // Reports the outcome instead of asserting it, since a fatal assertion needs a function that
  // returns nothing. The caller asserts on the result.
  template <class Screen>
  bool finished(Screen& screen) {
    const bool done = runUntil([&] { return !screen.isListLoading(); }, 10);
    settle();
    return done;
  }
  // A view that was made earlier may have been hidden or taken out since, so its mere existence
  // proves nothing.
  template <class Screen>
  static bool informationShown(Screen& screen) {
    auto info = screen.informationView();
    return info && info->superview() && !info->isHidden();
  }

  // Fills the store once and opens a new screen for each case, so that no rows, page number or tip
  // carry over from the last one.
  template <class Screen>
  void runTable(const ListUnderTest<Screen>& list, const std::vector<FailureCase>& cases) {
    list.fill();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      pf::Ref<Screen> screen;
      if (c.withRows) {
        screen = list.open([] {});
        ASSERT_TRUE(screen && finished(*screen));
        ASSERT_EQ(screen->iDataArr().size(), 20u);
        // Injected after the first page is in, so that the load-more meets the failure.
        inject(c.failure, list.action);
        screen->loadMoreControlDidLoadding(*screen->iLoadMoreControl());
        // The number moves on with the request; the check for 1 further down then proves the step
        // back.
        ASSERT_EQ(screen->iPageNum(), 2);
      } else {
        // No rows: the failure is in place before the first request, so the list does not get
        // filled.
        screen = list.open([&] { inject(c.failure, list.action); });
        ASSERT_TRUE(screen);
      }
      if (c.failure == Failure::kLate) {
        // Left while the reply is on its way: it is dropped and shows nothing.
        advance(0.1);
        // Makes sure that the reply is still being held; leaving a finished screen would prove
        // nothing.
        ASSERT_TRUE(screen->isListLoading());
        personalTab()->pushViewController_animated(pf::make<QVBaseViewController>(), false);
        // Done after the screen has been covered, so a reply let go now meets a screen that has
        // been left.
        store().clearFaults();
        advance(3);
        settle();
        EXPECT_FALSE(screen->isListLoading());
      } else {
        ASSERT_TRUE(finished(*screen));
      }
      // Needed after a time-out, so that the next case loads from the store again; for the other
      // kinds nothing changes.
      serveFromStore();
      // A failure neither adds rows nor takes away those already shown.
      EXPECT_EQ(screen->iDataArr().size(), c.withRows ? 20u : 0u);
      EXPECT_EQ(informationShown(*screen), c.kind != 0);
      if (c.kind && informationShown(*screen)) { EXPECT_EQ(screen->informationView()->informationType(), c.kind); }
      // Checked in both directions, so a tip over an empty list fails the case as much as a
      // missing one over rows.
      EXPECT_EQ(screen->isShowingTip(), c.tip != nullptr);
      if (c.tip && screen->hud()) { EXPECT_EQ(screen->hud()->caption().utf8(), c.tip); }
      // A spinner left turning after a failure would make the screen look as if it were still
      // loading.
      EXPECT_FALSE(screen->iRefreshControl()->isRefreshing());
      if (c.withRows) {
        // The footer is ready again and the failed page is asked next.
        EXPECT_FALSE(screen->iLoadMoreControl()->loadMoring());
        EXPECT_EQ(screen->iPageNum(), 1);
      }
      if (c.failure == Failure::kLate) {
        // Back on top: a list still empty asks its first page again.
        personalTab()->popViewControllerAnimated(false);
        // With rows the list already has its 20 entries and this holds at once; without them it
        // waits for the page asked on return.
        EXPECT_TRUE(runUntil([&] { return screen->iDataArr().size() == 20u && !screen->isListLoading(); }))
            << failureContext();
        EXPECT_EQ(screen->iPageNum(), 1);
      }
      // Lets a tip run out before the screen goes, so that the next case starts with none showing.
      advance(2);
      personalTab()->popToRootViewControllerAnimated(false);
      advance(1);
      settle();
    }
  }

  // The books-with-notes list open, `beforeFirst` run before it asks.
  pf::Ref<QVMyNoteViewController> openNoteList(const std::function<void()>& beforeFirst) {
    auto screen = pf::cast<QVMyNoteViewController>(QVControllerManager::shareManager()->controllerWithClassName_parameter(
        "QVMyNoteViewController", pf::Value(pf::Dictionary{{"referType", "personal"}})));
    if (!screen) return nullptr;
    // Runs before the view is loaded, so the failure is in place whether the loading or the push
    // sends the first request.
    beforeFirst();
    screen->view();
    personalTab()->pushViewController_animated(screen, false);
    return screen;
  }
};

TEST_F(ListFailureTest, Favourites) {
  const Account reader = loginAs("favfaults@example.com");
  const char* server = QVCollectionBookViewController::kServerFailureText;
  const char* network = QVCollectionBookViewController::kNetworkFailureText;
  ListUnderTest<QVCollectionBookViewController> list{
      kFavList, [&] { favourite(reader, 25); },
      [&](const std::function<void()>& beforeFirst) {
        auto screen = pf::cast<QVCollectionBookViewController>(QVNavigation::openCollectionViewControllerFromType(3));
        // Returns the empty reference and not nullptr: the lambda's return type is deduced, and
        // two different types would not compile.
        if (!screen) return screen;
        beforeFirst();
        screen->view();
        personalTab()->pushViewController_animated(screen, false);
        return screen;
      }};
  runTable(list, pagedListCases(server, network));
}

TEST_F(ListFailureTest, BooksWithNotes) {
  const Account reader = loginAs("notefaults@example.com");
  const char* server = QVMyNoteViewController::kServerFailureText;
  const char* network = QVMyNoteViewController::kNetworkFailureText;
  ListUnderTest<QVMyNoteViewController> list{
      kNoteList,
      [&] {
        // One note on each of 25 books, because this list counts books: a page of 20 and 5 left
        // over.
        for (int64_t i = 0; i < 25; ++i) seedSyncNotes(store(), reader.id, kFirstGoneId + i, 1);
      },
      [&](const std::function<void()>& beforeFirst) { return openNoteList(beforeFirst); }};
  runTable(list, pagedListCases(server, network));
}

TEST_F(ListFailureTest, NotesOfOneBook) {
  const Account reader = loginAs("bookfaults@example.com");
  const char* server = QVPersonNoteDetailViewController::kServerFailureText;
  ListUnderTest<QVPersonNoteDetailViewController> list{
      kNotes, [&] { seedSyncNotes(store(), reader.id, 10001, 25); },
      [&](const std::function<void()>& beforeFirst) -> pf::Ref<QVPersonNoteDetailViewController> {
        auto notes = openNoteList([] {});
        // Without a loaded row there is nothing to tap, so the empty result lets the table stop at
        // its own assertion.
        if (!notes || !finished(*notes) || notes->iDataArr().empty()) return nullptr;
        // The list of books has loaded by now, so the failure is left for the notes request that
        // the tap sends.
        beforeFirst();
        notes->tableView_didSelectRowAtIndexPath(*notes->iTableView(), pf::ui::IndexPath::forRow_inSection(0, 0));
        // Lets the push end, so that the notes screen is the top one and is really on show.
        advance(1);
        return pf::cast<QVPersonNoteDetailViewController>(personalTab()->topViewController());
      }};
  // Any failure over no notes shows its state with a retry (none leaves a
  // blank list); over notes it is a passing tip.
  const char* network = QVPersonNoteDetailViewController::kNetworkFailureText;
  // Has a table of its own because of one row: a reply that is no dictionary, over notes, shows
  // the server tip here.
  runTable(list, {
                     {"a code, no rows", Failure::kCode, false, QVInformationTypeLoadFailed, nullptr},
                     {"a code, rows", Failure::kCode, true, 0, server},
                     {"transport, no rows", Failure::kTransport, false, QVInformationTypeNoNetworkRefresh, nullptr},
                     {"transport, rows", Failure::kTransport, true, 0, network},
                     {"time-out, no rows", Failure::kTimeOut, false, QVInformationTypeNoNetworkRefresh, nullptr},
                     {"time-out, rows", Failure::kTimeOut, true, 0, network},
                     {"no dictionary, no rows", Failure::kNoDictionary, false, QVInformationTypeLoadFailed, nullptr},
                     {"no dictionary, rows", Failure::kNoDictionary, true, 0, server},
                     {"late, no rows", Failure::kLate, false, 0, nullptr},
                     {"late, rows", Failure::kLate, true, 0, nullptr},
                 });
}

// A pull while a load-more runs replaces it: the late page is not appended.
TEST_F(ListFailureTest, APullDuringALoadMoreOfTheNoteScreens) {
  const Account reader = loginAs("notepull@example.com");
  for (int64_t i = 0; i < 25; ++i) seedSyncNotes(store(), reader.id, kFirstGoneId + i, 1);
  // Makes 26 books for the list, 6 of them on its second page, and 25 notes for this book, 5 of
  // them on the second page.
  seedSyncNotes(store(), reader.id, 10001, 25);
  // Written for any screen type, as the two note screens share these methods. A fatal assertion
  // inside leaves the lambda and not the test.
  const auto check = [&](auto& screen, const char* action) {
    // The second page is held until the pull's first page is in.
    store().setFault(action, Fault{Fault::Kind::kDelay, kHeldReplySeconds, true});
    screen.loadMoreControlDidLoadding(*screen.iLoadMoreControl());
    EXPECT_EQ(screen.iPageNum(), 2);
    const size_t held = repliesUnderAFault(action);
    // The delay has to be taken by the second page; a pull sent too early could take it instead.
    ASSERT_TRUE(runUntil([&] { return !store().faultPending(action); })) << failureContext();
    screen.refreshControlDidLoadding(*screen.iRefreshControl());
    ASSERT_TRUE(finished(screen)) << failureContext();
    store().clearFaults();
    // Waits for the held reply to go out before judging, since the list would be 20 long anyway
    // until then.
    ASSERT_TRUE(runUntil([&] { return repliesUnderAFault(action) > held; })) << failureContext();
    settle();
    EXPECT_EQ(screen.iDataArr().size(), 20u) << action << ": the late second page is not appended";
    EXPECT_EQ(screen.iPageNum(), 1) << action;
    // The replaced load-more must also free the footer, or no further page could be asked.
    EXPECT_FALSE(screen.iLoadMoreControl()->loadMoring()) << action;
  };
  auto notes = openNotes();
  ASSERT_TRUE(notes);
  check(*notes, kNoteList);
  // openBook pushes a list of its own, so the one just checked is cleared away first.
  personalTab()->popToRootViewControllerAnimated(false);
  settle();
  // This book was seeded last, and at equal times the smaller id comes first, so it is within the
  // first page that openBook searches.
  auto book = openBook(10001);
  ASSERT_TRUE(book);
  check(*book, kNotes);
}

// A note written in the reader reaches the store with the book's sync and
// shows in the list of books with notes and in the book's notes.
TEST_F(NoteDetailTest, ANoteWrittenInTheReaderAndSyncedIsListed) {
  loginAs("writer@example.com");
  // The note is saved to the local table, which has to exist first.
  ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
  auto sync = std::make_shared<QVCloudSyncManager>();
  QVSyncManager::setSharedManager(sync);
  const std::string bookId = "10003";

  // The writer as the reading screen fills it for a selection on one page.
  auto outline = pf::make<QVOutline>();
  // The index counts from 0, so 2 goes with a title that says chapter three.
  outline->setOutlineIndex(2);
  outline->setText("第三章");
  auto page = pf::make<QVBookPage>();
  page->setOutline(outline);
  auto handle = pf::make<QVSelectionHandler>();
  handle->location()->setPage(page);
  handle->location()->setStartIndex(40);
  handle->location()->setEndIndex(60);
  auto writer = pf::make<QVWriteNoteViewController>(&QVWriteNoteViewController::init);
  writer->setBookId(bookId);
  writer->setContent("学而时习之，不亦说乎");
  writer->setNote("温故而知新");
  // One handle, as the selection lies on a single page.
  writer->setSelectedHandles({handle});
  ASSERT_TRUE(writer->saveNote());

  // The sync the reading screen starts when it closes.
  const size_t uploads = syncUploadsApplied(store());
  sync->syncBookMarkForBook_syncType(bookId, QVSyncManager::kSyncUpload);
  // Waits for both ends: the store must have applied one more upload, and the client must have
  // finished its part, before the lists are asked.
  ASSERT_TRUE(runUntil([&] { return syncUploadsApplied(store()) > uploads && !sync->isSyncForBook(bookId); }))
      << failureContext();
  settle();

  auto list = openNotes();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->iDataArr().size(), 1u);
  EXPECT_EQ(list->iDataArr()[0]->iBookId, bookId);
  // The screen keeps the count as text, although the store sends a number.
  EXPECT_EQ(list->iDataArr()[0]->iNoteCount, "1");
  EXPECT_EQ(list->iDataArr()[0]->iTitle, store().catalog().book(10003)->bookName);
  personalTab()->popToRootViewControllerAnimated(false);
  settle();
  auto notes = openBook(10003);
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->iDataArr().size(), 1u);
  // The passage and the comment travel in separate fields and must not come back swapped.
  EXPECT_EQ(notes->iDataArr()[0]->iBookContent, "学而时习之，不亦说乎");
  EXPECT_EQ(notes->iDataArr()[0]->iNoteContent, "温故而知新");
  // The shared manager outlives the test, so it is taken out again for the tests that follow.
  QVSyncManager::setSharedManager(nullptr);
}

}  // namespace
}  // namespace bookstore
