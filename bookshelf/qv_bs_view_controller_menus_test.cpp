// The shelf screen's menus, guides and expired borrowed books: the
// add-books sheet and the more menu with what each choice does and
// records, the two newcomer guides, and the return or purchase of a
// borrowed book whose period has ended.
#include <gtest/gtest.h>

#include "app/screens/qv_neighbour_services.h"
#include "app/shell/qv_helper_view.h"
#include "bookshelf/qv_bs_notification_manager.h"
#include "bookshelf/qv_collection_group_cell.h"
#include "bookshelf/shelf_screen_test_support.h"
#include "foundation/qv_global.h"
#include "foundation/qv_version_manager.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_cloud_book.h"
#include "platform/core/class_registry.h"
#include "platform/core/format.h"
#include "platform/ui/tab_bar_controller.h"
#include "service/qv_http_client.h"

namespace {

using shelf_test::Row;

class ShelfMenusTest : public shelf_test::ShelfScreenTest {
 protected:
  void SetUp() override {
    ShelfScreenTest::SetUp();
    // Requests go to the scripted server, which refuses what it was not told.
    shelf_test::useServiceAt(serverURL("/service"));
    purchase_ = std::make_shared<QVStandInPurchaseService>();
    // The service is set for the whole process, so TearDown takes it out again; otherwise the next
    // test would reach this one's object.
    qvSetPurchaseService(purchase_);
    // The Wi-Fi screen the menus push listens on a free port.
    QVHTTPUploaderManager::setBindingForTesting("127.0.0.1", {0});
  }
  void TearDown() override {
    // The steps of SetUp are undone in reverse, the base fixture last.
    QVHTTPUploaderManager::resetBindingForTesting();
    qvSetPurchaseService(nullptr);
    ShelfScreenTest::TearDown();
  }
  // The shelf as the application has it: the first tab of the window's
  // tab bar root, the store's stand-in the second.
  pf::Ref<QVBSViewController> showShelfInTabs() {
    // Null when no shelf screen can be made under that name; the tests assert on the result before
    // they use the shelf.
    shelf_ = pf::cast<QVBSViewController>(
        QVControllerManager::shareManager()->controllerWithClassName("QVBSViewController"));
    if (!shelf_) return nullptr;
    navigation_ = pf::ui::NavigationController::withRoot(shelf_);
    tabs_ = pf::make<pf::ui::TabBarController>();
    // The store's tab is an empty screen: the tests only need to see index 1 selected.
    tabs_->setViewControllers({navigation_, pf::make<pf::ui::ViewController>()});
    window()->setRootViewController(tabs_);
    settle();
    return shelf_;
  }
  void tapView(const pf::Ref<pf::ui::View>& view) {
    // Converted to window coordinates, as the tap is given as a point in the window and not sent
    // to the view itself.
    const pf::Rect r = view->convertRect_toView(view->bounds(), nullptr);
    tap({r.minX() + r.width() / 2, r.minY() + r.height() / 2});
    // Gives animations and delayed work time to end before the test looks.
    advance(0.5);
  }
  // How many click records name `action`.
  static size_t clicks(const std::string& action) {
    size_t n = 0;
    for (const auto& click : QVNavigation::getAllClickRecords()) {
      // The quotes are part of the search: without them "transferBookInFloat" would also count the
      // sheet's "transferBookInFloatPlus". A record adds one at most, however often it names the
      // action.
      n += click->QVClickContent().utf8().find("\"" + action + "\"") != std::string::npos;
    }
    return n;
  }
  // Nothing pushed (type -1), or the add-books screen of that kind,
  // reporting to the shelf or to nobody.
  void expectPushed(int type, bool toShelf) {
    if (type < 0) {
      EXPECT_EQ(navigation_->viewControllers().size(), 1u);
      return;
    }
    auto pushed = pf::cast<QVBSAddEbooksViewController>(navigation_->topViewController());
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->transferType(), type);
    // The delegate is compared by address: it must be this very shelf, or null when nobody is to
    // be told.
    EXPECT_EQ(pushed->delegate().lock().get(), toShelf ? shelf_.get() : nullptr);
  }
  void backToShelf() {
    // The tab first: the store choice leaves the second one selected. The pop then takes away
    // whatever a choice pushed, so each case starts from the bare shelf.
    tabs_->setSelectedIndex(0);
    navigation_->popToRootViewControllerAnimated(false);
    settle();
  }
  std::shared_ptr<QVStandInPurchaseService> purchase_;
  // Set by showShelfInTabs alone. After plain showShelf it is null, and backToShelf must not be
  // called.
  pf::Ref<pf::ui::TabBarController> tabs_;
};

TEST_F(ShelfMenusTest, TheAddBooksSheetsChoicesAndTheirRecords) {
  addBook({.name = "甲"});
  ASSERT_NE(showShelfInTabs(), nullptr);
  struct Case {
    const char* record;
    size_t tab;       // selected afterwards
    int pushedType;   // -1: nothing pushed
    // The cases stand in the order of the sheet's buttons, so the loop's index picks both the case
    // and the button to tap.
    bool delegate;    // the pushed screen reports to the shelf
  } cases[] = {{"lookBookCityInFloatPlus", 1, -1, false},
               {"transferBookInFloatPlus", 0, 0, true},
               {"transferBookInFloatPlus", 0, 1, false},
               {"addBuyBookInFloatPlus", 0, -1, false}};
  for (size_t i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    // Counted anew for each case, since the two transfer choices share a record: the second of
    // them already finds the first one's.
    const size_t before = clicks(c.record);
    // The add-book tile comes right after the last book: with one book on the shelf it is item 1.
    shelf_->tapItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(int64_t(shelf_->booksArray().size()), 0));
    advance(0.5);
    auto sheet = shelf_->actionSheet();
    ASSERT_NE(sheet, nullptr);
    // An ASSERT, because the buttons are indexed up to 3 below.
    ASSERT_EQ(sheet->buttons().size(), 4u);
    EXPECT_FALSE(sheet->isHadTitle());
    EXPECT_FALSE(sheet->isHadCancelButton());
    EXPECT_EQ(sheet->buttons()[1]->currentTitle().utf8(), "WiFi 传书");
    tapView(sheet->buttons()[i]);
    EXPECT_EQ(clicks(c.record), before + 1);
    EXPECT_EQ(tabs_->selectedIndex(), c.tab);
    expectPushed(c.pushedType, c.delegate);
    backToShelf();
  }
}

TEST_F(ShelfMenusTest, TheMoreMenusChoicesTheirEffectsAndRecords) {
  // Only 论语 gets a category, so quick grouping files it and leaves 孟子 ungrouped. Its later time
  // puts it first wherever both are listed together.
  const int classics = addCategory("经典", 1);
  addBook({.name = "论语", .categoryId = classics, .operationTime = 2});
  addBook({.name = "孟子", .operationTime = 1});
  ASSERT_NE(showShelfInTabs(), nullptr);
  struct Case {
    int type;
    int64_t modeBefore;
    const char* record;  // nullptr: none
    int64_t modeAfter;
    std::vector<std::string> shown;  // the grid afterwards; empty: not checked
    int pushedType;
    // The order of the cases matters. The two edits follow each other, the first turning editing
    // on and the second off. Sorting by group comes before quick grouping, which files 论语 in a
    // group for good; the other way round, the expected "未分组[论语, 孟子]" could not appear.
    bool editing;
  } cases[] = {
      {QVBSMoreView::kSearch, 0, nullptr, 0, {}, -1, false},
      {QVBSMoreView::kEdit, 0, "cleanBookInFloat", 0, {}, -1, true},
      {QVBSMoreView::kEdit, 0, "cleanBookInFloat", 0, {}, -1, false},
      {QVBSMoreView::kWiFi, 0, "transferBookInFloat", 0, {}, 0, false},
      {QVBSMoreView::kITunes, 0, "transferBookInFloat", 0, {}, 1, false},
      {QVBSMoreView::kSortByGroup, 0, "sortByGroupInFloat", 1, {"未分组[论语, 孟子]"}, -1, false},
      {QVBSMoreView::kQuickGroup, 1, "quickGroupInFloat", 2, {"未分组[孟子]", "经典[论语]"}, -1, false},
      {QVBSMoreView::kSortByTime, 2, "sortByTimeInFloat", 0, {"论语", "孟子"}, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Only the stored mode changes here, and the menu must pick it up from there.
    QVGlobal::setBookshelfSortedMode(c.modeBefore);
    const size_t before = c.record ? clicks(c.record) : 0;
    // A choice without a record is checked against the number of all records, so that one under an
    // unexpected name is noticed too.
    const size_t allBefore = QVNavigation::getAllClickRecords().size();
    shelf_->showMenu(nullptr);
    advance(0.5);
    auto menu = shelf_->moreView();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->superview(), navigation_->view().get()) << "over the shelf's tab";
    EXPECT_EQ(menu->sortType(), c.modeBefore);
    tapView(menu->buttonOfType(c.type));
    ASSERT_TRUE(settle());  // the lists are read off the main thread
    EXPECT_EQ(menu->superview(), nullptr) << "every choice closes the menu";
    if (c.record) {
      EXPECT_EQ(clicks(c.record), before + 1);
    } else {
      EXPECT_EQ(QVNavigation::getAllClickRecords().size(), allBefore);
    }
    EXPECT_EQ(QVGlobal::getBookshelfSortedMode(), c.modeAfter);
    if (!c.shown.empty()) { EXPECT_EQ(describe(shelf_->booksArray()), c.shown); }
    EXPECT_EQ(shelf_->editing(), c.editing);
    // Of the pushed screens only the Wi-Fi one, type 0, reports to the shelf. With -1 the second
    // argument is not looked at.
    expectPushed(c.pushedType, c.pushedType == 0);
    backToShelf();
  }
}

// A long shelf by time scrolled to its end, then a switch to a much shorter
// list: the grid shows the new list's items, not the empty space past it.
TEST_F(ShelfMenusTest, ASwitchToGroupsFromAShelfScrolledToItsEndShowsRows) {
  const int category = addCategory("小说", 1);
  for (int i = 0; i < 60; ++i) {
    // Times run from 100 down to 41, so the books are listed in the order they are added. All
    // share one category, so quick grouping puts them in a single group.
    addBook({.name = "书" + std::to_string(i), .categoryId = category, .operationTime = 100.0 - i});
  }
  // Sorting by group goes first, while the books are still ungrouped; quick grouping changes their
  // rows.
  for (int type : {QVBSMoreView::kSortByGroup, QVBSMoreView::kQuickGroup}) {
    SCOPED_TRACE(type);
    // Both passes start from the long list by time, since the one before left a short one.
    QVGlobal::setBookshelfSortedMode(0);
    // The screen is made once; the second pass goes on with the same grid.
    if (!shelf_) { ASSERT_NE(showShelf(), nullptr); }
    shelf_->refreshBookShelf();
    advance(0.5);
    // The furthest offset is the content's height plus the bottom inset less the visible height,
    // the value set below.
    auto grid = shelf_->collectionView();
    // At the end, where scrolling down the shelf stops.
    grid->setContentOffset(
        {0, grid->contentSize().height + grid->contentInset().bottom - grid->bounds().height()});
    advance(0.5);
    // Proves the grid really is far down. With an offset near the top, the checks after the switch
    // would pass without testing anything.
    ASSERT_GT(grid->contentOffset().y, 2000) << "down the shelf of 60";
    shelf_->showMenu(nullptr);
    advance(0.5);
    ASSERT_NE(shelf_->moreView(), nullptr);
    tapView(shelf_->moreView()->buttonOfType(type));
    ASSERT_TRUE(settle());
    advance(0.5);
    ASSERT_FALSE(shelf_->booksArray().empty());
    size_t groups = 0;
    // Only group cells count, so the add-book tile does not. An offset left beyond the short list
    // would show no groups at all.
    for (const auto& cell : grid->visibleCells()) groups += pf::cast<QVCollectionGroupCell>(cell) != nullptr;
    EXPECT_EQ(groups, shelf_->booksArray().size()) << "every item of the short list on screen";
    // The top inset, taken negative, is where a grid rests at its top; less than that would leave
    // a gap above the first row.
    EXPECT_GE(grid->contentOffset().y, -grid->contentInset().top);
  }
}

TEST_F(ShelfMenusTest, TheGuidesShowOnAFirstLoadUntilTheSecondAppearedAndAgainAfterAReset) {
  // The flag is read when the shelf shows its guides, so it has to be cleared before the screen is
  // made.
  QVBSUserDefaults::setHasNotShowBookShelfNewcomerGuide();
  ASSERT_NE(showShelf(), nullptr);
  auto cloud = shelf_->newcomerGuide();
  ASSERT_NE(cloud, nullptr);
  // Gives the frames in the order of the guide's images, the circle before the tip.
  auto frames = [](const pf::Ref<pf::ui::View>& guide) {
    std::vector<pf::Rect> out;
    for (const auto& image : pf::cast<QVHelperView>(guide)->imageViews()) out.push_back(image->frame());
    return out;
  };
  // Round the bar's buttons: the cloud at (10, 25), the position at (240, 25).
  EXPECT_EQ(frames(cloud), (std::vector<pf::Rect>{pf::makeRect(5, 20, 40, 40), pf::makeRect(25, 40, 200, 110)}));
  EXPECT_EQ(cloud->superview(), shelf_->view().get());
  EXPECT_FALSE(QVBSUserDefaults::isShowBookShelfNewcomerGuide()) << "not yet: the second has not shown";
  // Long enough that a guide with a time limit would have gone.
  advance(30);
  EXPECT_EQ(shelf_->newcomerGuide(), cloud) << "it does not go by itself";

  // A point outside the circles and tips of both guides, which end at y 160 or above: a tap on the
  // dark area is enough to dismiss.
  tap({160, 400});
  advance(1);
  auto nearby = shelf_->newcomerGuide();
  ASSERT_NE(nearby, nullptr);
  EXPECT_NE(nearby, cloud);
  EXPECT_EQ(cloud->superview(), nullptr);
  EXPECT_EQ(frames(nearby), (std::vector<pf::Rect>{pf::makeRect(235, 20, 40, 40), pf::makeRect(75, 50, 200, 110)}));
  // The flag is set as soon as the second guide appears, before it is dismissed.
  EXPECT_TRUE(QVBSUserDefaults::isShowBookShelfNewcomerGuide());
  tap({160, 400});
  advance(1);
  EXPECT_EQ(nearby->superview(), nullptr);
  EXPECT_EQ(shelf_->newcomerGuide(), nullptr);

  // A new shelf view: nothing; after the reset of the guides, both again.
  ASSERT_NE(showShelf(), nullptr);
  // With the flag set, a newly made shelf starts no guide.
  EXPECT_EQ(shelf_->newcomerGuide(), nullptr);
  // The reset acts at the next load, so a new shelf is shown before the check.
  QVNavigation::resetNewPersonGuide();
  ASSERT_NE(showShelf(), nullptr);
  ASSERT_NE(shelf_->newcomerGuide(), nullptr);
  EXPECT_EQ(frames(shelf_->newcomerGuide()).front(), pf::makeRect(5, 20, 40, 40));
}

// Stands in for the store's list screen, which the router makes by name:
// it keeps the list style and title it is given.
class StoreListStandIn : public pf::ui::ViewController {
 public:
  // Must be the very name under which the class is registered and the router asks for it.
  std::string className() const override { return "QVStoreBookListViewController"; }
  int64_t listStyle() const { return listStyle_; }
  void setListStyle(int64_t style) { listStyle_ = style; }
  pf::String givenTitle() const { return title_; }
  void setGivenTitle(pf::String title) { title_ = std::move(title); }

 private:
  // None of the expected styles, so a style that was not passed on fails the test.
  int64_t listStyle_ = -1;
  pf::String title_;
};

TEST_F(ShelfMenusTest, APanelOfTheStripOpensItsStoreListWithoutTheTabBar) {
  // Registered before any panel is tapped. The property names are those the router sets values by,
  // so they have to match it and not the C++ names.
  pf::ClassBuilder<StoreListStandIn, pf::ui::ViewController>("QVStoreBookListViewController")
      .property("bookListStyle", &StoreListStandIn::listStyle, &StoreListStandIn::setListStyle)
      .property("title", &StoreListStandIn::givenTitle, &StoreListStandIn::setGivenTitle)
      .commit();
  ASSERT_NE(showShelfInTabs(), nullptr);
  const struct {
    int panel;
    int64_t style;
    const char* title;
  } cases[] = {{1, 8, ""}, {2, 9, "今日免费"}, {3, 10, "限时借阅"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.panel);
    tapView(shelf_->showView()->panelButton(c.panel));
    advance(0.5);
    auto list = pf::cast<StoreListStandIn>(navigation_->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->listStyle(), c.style);
    EXPECT_EQ(list->givenTitle().utf8(), c.title);
    EXPECT_TRUE(list->hidesBottomBarWhenPushed());
    backToShelf();
  }
  // Called directly, as there is no button to tap for an index outside the three panels.
  shelf_->showViewClickWithIndex(4);
  advance(0.5);
  EXPECT_EQ(navigation_->viewControllers().size(), 1u) << "no other panel";
}

class ExpiredBookTest : public ShelfMenusTest {
 protected:
  void SetUp() override {
    ShelfMenusTest::SetUp();
    // Run before a test stores its cloud copies through addExpired.
    db_->upgradeCloudDatabase();
  }
  // A borrowed book downloaded whole, its period ended a day ago, with a
  // reading position and a downloaded cloud copy.
  int addExpired(const std::string& name) {
    // The loan began 8 days ago and lasts 7, so it ended 86400 seconds before now, whenever the
    // test runs.
    const double now = pf::Date::now().timeIntervalSince1970();
    const int id = addBook({.name = name, .type = 2, .borrowCreateTime = now - 8 * 86400, .borrowDuration = 7 * 86400});
    // The name serves as the book's id for the bookmark, the cloud copy and the requests, so names
    // must differ within a test.
    EXPECT_TRUE(QVBookMarkDatabaseManager::insertOrUpdateCurReadBookmark(
        QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex(name, 1, 10)));
    auto cloud = pf::make<QVBSCloudBook>();
    cloud->setBookID(name);
    cloud->setRelationType(QVBSCloudBook::kRelationBorrowed);
    cloud->setDownloadState(QVBSCloudBook::kCloudDownloaded);
    EXPECT_TRUE(db_->insertToDBWithCloudBook(cloud));
    return id;
  }
  // Item 0 is the expired book, since these tests put one book at a time on the shelf.
  void tapFirst() {
    shelf_->tapItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(0, 0));
    advance(0.5);
  }
  size_t deletions() const {
    size_t n = 0;
    // Counts since the last clearNotifications, which a test calls just before the step it
    // measures.
    for (const auto& name : notificationNames()) n += name == kDeleteEbookToshelfNotification;
    return n;
  }
};

TEST_F(ExpiredBookTest, AReturnTakesRowMarksAndCloudStateAndTellsTheStoreWhateverItAnswers) {
  auto answer = [this](int code) {
    replyJSON("returnBorrowBook", pf::Dictionary{{"status", pf::Dictionary{{"code", code}}}});
  };
  struct Case {
    const char* what;
    std::function<void()> script;
  } cases[] = {
      {"the store takes it", [&] { answer(0); }},
      {"the store refuses", [&] { answer(1008); }},
      {"a page that is not JSON", [this] { replyStatus("returnBorrowBook", 200, "<html>"); }},
  };
  // Each round has a book of its own, 借0, 借1 and 借2, so nothing left from the round before can
  // satisfy a check.
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.script();
    const std::string name = pf::format("借%d", round++);
    const int id = addExpired(name);
    ASSERT_NE(showShelf(), nullptr);
    // The server's list of requests grows over the rounds; one more than this number is expected.
    const size_t sent = requestsWithAction("returnBorrowBook").size();
    tapFirst();
    EXPECT_TRUE(reader_->opened.empty());
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].title.utf8(), "");
    EXPECT_EQ(alerts()[0].message.utf8(), QVBSViewController::kExpiredMessage);
    // The order fixes the indexes the shelf acts on: cancel 0, return 1, buy 2.
    EXPECT_EQ(alerts()[0].buttons, (std::vector<pf::String>{pf::String("取消"), pf::String("狠心还书"), pf::String("买了吧")}));
    EXPECT_EQ(shelf_->expiryAlert()->tag(), QVBSViewController::kExpiredAlertTag);
    clearNotifications();
    ASSERT_TRUE(tapAlertButton(pf::String("狠心还书")));
    advance(0.5);
    // Row, mark and cloud state are checked before the request is waited for: none of them depends
    // on the store's answer.
    EXPECT_EQ(stored(id), nullptr);
    EXPECT_TRUE(shelf_->booksArray().empty());
    EXPECT_EQ(QVBookMarkDatabaseManager::curReadBookmarkForBook(name), nullptr);
    EXPECT_EQ(db_->cloudBorrowBookWithProductID(name)->downloadState(), QVBSCloudBook::kCloudNotDownloaded);
    EXPECT_EQ(deletions(), 1u);
    // The request may reach the server after the shelf has changed, so the test waits for it.
    ASSERT_TRUE(runUntil([&] { return requestsWithAction("returnBorrowBook").size() == sent + 1; }));
    EXPECT_EQ(requestsWithAction("returnBorrowBook").back().formValue("productId").value_or(""), name);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(alerts().empty()) << "nothing is shown of the store's answer";
  }
}

TEST_F(ExpiredBookTest, ARowThatCannotBeDeletedIsNotAnnouncedYetTheStoreIsTold) {
  replyJSON("returnBorrowBook", pf::Dictionary{{"status", pf::Dictionary{{"code", 0}}}});
  const int id = addExpired("留");
  ASSERT_NE(showShelf(), nullptr);
  tapFirst();
  // RAISE(ABORT) makes SQLite refuse each delete on the table, so the row stays while the rest of
  // the return runs as usual.
  QVDatabaseManager::getUsingDBHelper()->execute(
      "CREATE TRIGGER keepBooks BEFORE DELETE ON BOOKS BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  clearNotifications();
  ASSERT_TRUE(tapAlertButton(pf::String("狠心还书")));
  advance(0.5);
  EXPECT_NE(stored(id), nullptr);
  EXPECT_EQ(deletions(), 0u) << "a book still there is not announced as gone";
  // Mark and cloud state stay with the row; a book still on the shelf keeps its reading position.
  EXPECT_NE(QVBookMarkDatabaseManager::curReadBookmarkForBook("留"), nullptr);
  EXPECT_EQ(db_->cloudBorrowBookWithProductID("留")->downloadState(), QVBSCloudBook::kCloudDownloaded);
  EXPECT_EQ(describe(shelf_->booksArray()), std::vector<std::string>{"留"});
  ASSERT_TRUE(runUntil([&] { return !requestsWithAction("returnBorrowBook").empty(); }));
}

TEST_F(ExpiredBookTest, ABoughtBookOpensAfterDownloadAndAFailedPurchaseAsksAgain) {
  const int id = addExpired("购");
  ASSERT_NE(showShelf(), nullptr);

  // "取消" leaves everything as it was.
  tapFirst();
  ASSERT_TRUE(tapAlertButton(pf::String("取消")));
  advance(0.5);
  // Cancel must not even start a purchase.
  EXPECT_TRUE(purchase_->calls.empty());
  EXPECT_NE(stored(id), nullptr);

  // A failed purchase: its alert, and the next tap asks again.
  tapFirst();
  ASSERT_TRUE(tapAlertButton(pf::String("买了吧")));
  advance(0.5);
  ASSERT_EQ(purchase_->calls.size(), 1u);
  EXPECT_EQ(purchase_->calls[0].name, "buyBookWithBookID_IAPPayDelegate_From");
  // Argument 0 is the book's id and argument 2 the source; the delegate lies between them and is
  // not compared.
  EXPECT_EQ(purchase_->calls[0].arguments[0].stringValue().utf8(), "购");
  EXPECT_EQ(purchase_->calls[0].arguments[2].integerValue(), 0);
  // The purchase stays open until finishPurchase is called, so the waiting state can be looked at.
  EXPECT_TRUE(shelf_->isLoadding()) << "the waiting picture covers the window";
  purchase_->finishPurchase(false);
  advance(0.5);
  EXPECT_FALSE(shelf_->isLoadding());
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].message.utf8(), QVBSViewController::kPayFailedMessage);
  // Cancel is the only button: paying again starts from a new tap on the book.
  EXPECT_EQ(alerts()[0].buttons, std::vector<pf::String>{pf::String("取消")});
  ASSERT_TRUE(tapAlertButton(pf::String("取消")));
  advance(0.5);
  // Type 2 is a borrowed book; a failure must not change the row.
  EXPECT_EQ(stored(id)->type(), 2);
  tapFirst();
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].message.utf8(), QVBSViewController::kExpiredMessage);

  // Paid, the bookstore not answering yet: said so, never "failed".
  ASSERT_TRUE(tapAlertButton(pf::String("买了吧")));
  advance(0.5);
  // Neither paid nor failed for certain, so neither of those messages may show, and the book stays
  // borrowed.
  purchase_->finishPurchase(QVPurchaseOutcome::kConfirming);
  advance(0.5);
  EXPECT_FALSE(shelf_->isLoadding());
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].message.utf8(), purchaseOutcomeMessage(QVPurchaseOutcome::kConfirming));
  ASSERT_TRUE(tapAlertButton(pf::String("关闭")));
  advance(0.5);
  EXPECT_EQ(stored(id)->type(), 2);
  tapFirst();
  // The question comes again, and the purchase below is started from this alert.
  ASSERT_EQ(alerts().size(), 1u);

  // Bought: "下载" makes it a whole book, its file kept; the next tap opens it.
  ASSERT_TRUE(tapAlertButton(pf::String("买了吧")));
  advance(0.5);
  purchase_->finishPurchase(true);
  advance(0.5);
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].message.utf8(), QVBSViewController::kPaidMessage);
  EXPECT_EQ(shelf_->expiryAlert()->tag(), QVBSViewController::kBuyResultAlertTag);
  ASSERT_TRUE(tapAlertButton(pf::String("下载")));
  advance(0.5);
  auto bought = stored(id);
  // Type 1 is a whole book. The same row is kept, with its progress and state, so the file already
  // there goes on being used.
  EXPECT_EQ(bought->type(), 1);
  EXPECT_FLOAT_EQ(bought->downloadProgress(), 1);
  EXPECT_EQ(bought->downloadState(), QVEBook::kDownloadDone);
  EXPECT_TRUE(requestsWithAction("getBookFile").empty()) << "nothing is fetched again";
  tapFirst();
  advance(1);
  EXPECT_TRUE(alerts().empty());
  // The same tap that asked three times before now opens the reader, and opens it once.
  EXPECT_EQ(reader_->opened, std::vector<std::string>{"购"});
}

}  // namespace
