// The search over shelf and cloud against the bookstore: suggestions and
// the keyboard, results and the no-result view, the hand-over to the
// store's search, taps by download state with real downloads, the expiry
// alert and the clicks it records.
#include <gtest/gtest.h>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/screens/qv_navigation.h"
#include "bookshelf/shelf_screen_test_support.h"
#include "cloud/cloud_test_support.h"
#include "cloud/qv_bs_cloud_book_container.h"
#include "cloud/qv_bs_cloud_search_view_controller.h"
#include "cloud/qv_cloud_sync_manager.h"
#include "foundation/qv_sandbox.h"
#include "model/qv_database_manager.h"
#include "platform/core/data.h"
#include "platform/core/json.h"
#include "platform/system/file_manager.h"
#include "platform/ui/navigation_controller.h"
#include "service/qv_download_manager.h"
#include "store/web/qv_book_store_view_controller.h"
#include "store/web/store_web_classes.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

using Screen = QVBSCloudSearchViewController;

double clockSeconds() { return pf::Date::now().timeIntervalSince1970(); }

// Puts the search page into a real tab frame over a test database. cloudRow() and shelve() fill
// the two sources the page searches, and the tests then compare the page's own models, the stored
// rows and the cells, since a download has to keep all three in step.
class CloudSearchScreenTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    db_ = cloud_test::openCloudDatabase();
    // clicks() reads the recorded clicks back, so their table is created before a page can record
    // one.
    db_->createQVClickTable();
    registerCloudClasses();
    // The second tab's root is created by class name from the store's classes, so these are
    // registered along with the cloud's.
    registerStoreWebClasses();
    reader_ = std::make_shared<shelf_test::RecordingReader>();
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, reader_);
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::PDF, reader_);
  }
  void TearDown() override {
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, nullptr);
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::PDF, nullptr);
    QVDownloadManager::defaultManager()->pauseAllDownloadTask();
    advance(1);
    settle();
    // Taken before the references are dropped. If the page is still alive after the loop has run,
    // something other than the fixture and the window holds it.
    pf::Weak<Screen> screen = screen_;
    window()->setRootViewController(nullptr);
    screen_.reset();
    tabs_.reset();
    settle();
    EXPECT_TRUE(screen.expired());
    BookstoreTest::TearDown();
  }

  // The page pushed over the shelf tab of a two-tab frame whose second tab
  // is the store; the main loop has not run yet.
  pf::Ref<Screen> open(int comeFrom) {
    auto manager = QVControllerManager::shareManager();
    auto shelf = pf::ui::NavigationController::withRoot(pf::make<pf::ui::ViewController>());
    auto store = pf::ui::NavigationController::withRoot(manager->controllerWithClassName("QVBookStoreViewController"));
    pf::Array items;
    // The titles stand in the same order as the controllers below: shelf at index 0, store at
    // index 1. The hand-over test relies on these positions.
    for (const char* title : {"书架", "书城"}) items.add(pf::Value(pf::Dictionary{{kQVTabTitleKey, pf::String(title)}}));
    tabs_ = pf::make<QVMainTabBarController>(&QVMainTabBarController::initWithViewControllers_imageArray,
                                             std::vector<pf::Ref<pf::ui::ViewController>>{shelf, store}, items);
    window()->setRootViewController(tabs_);
    screen_ = pf::cast<Screen>(
        manager->controllerWithClassName_parameter("QVBSCloudSearchViewController", pf::Dictionary{{"comeFrom", comeFrom}}));
    EXPECT_NE(screen_, nullptr);
    if (!screen_) return nullptr;
    // Set before the push, which is when it takes effect. The hand-over test checks that the tab
    // bar is visible again once the page has left.
    screen_->setHidesBottomBarWhenPushed(true);
    shelf->pushViewController_animated(screen_, false);
    window()->layoutIfNeeded();
    return screen_;
  }
  // Types the keyword and presses the search key.
  void search(const std::string& keyword) {
    screen_->textField()->setText(pf::String(keyword));
    // Calls the text field's delegate method directly, so no key event is needed.
    screen_->textFieldShouldReturn(*screen_->textField());
  }
  std::vector<std::string> rowNames() {
    std::vector<std::string> names;
    auto table = screen_->tableView();
    table->layoutIfNeeded();
    for (int64_t row = 0; row < table->numberOfRowsInSection(0); ++row) {
      auto cell = pf::cast<QVBSTableViewCell>(table->cellForRowAtIndexPath({0, row}));
      // The star marks a row drawn in the borrowed cell, so one list of strings checks names,
      // order and cell kind together.
      names.push_back(cell ? cell->bookNameLabel()->text().utf8() + (cell->className() == "QVBSSearchBorrowCell" ? "*" : "")
                           : "?");
    }
    return names;
  }
  pf::Ref<QVBSTableViewCell> cellAt(int row) {
    screen_->tableView()->layoutIfNeeded();
    return pf::cast<QVBSTableViewCell>(screen_->tableView()->cellForRowAtIndexPath({0, row}));
  }
  void tapRow(int row) {
    screen_->tableView()->layoutIfNeeded();
    screen_->tableView_didSelectRowAtIndexPath(*screen_->tableView(), {0, row});
  }
  bool noResultShown() const {
    // The view may exist without being shown; it counts only while it lies directly in the page's
    // view.
    return screen_->noResultView() && screen_->noResultView()->superview() == screen_->view().get();
  }
  // The defaults make a bought book that waits for download. The cloud's states run 0 waiting, 1
  // running, 2 paused, 3 done.
  void cloudRow(const std::string& id, const std::string& name, int relation = 1001, int state = 0) {
    auto book = pf::make<QVBSCloudBook>();
    book->setBookID(id);
    book->setBookName(name);
    book->setBookAuthor("某");
    book->setRelationType(relation);
    book->setDownloadState(state);
    if (relation == QVBSCloudBook::kRelationBorrowed) {
      // A borrowed row starts now and runs 30 * 86400 = 2,592,000 seconds, so it is well within
      // its period. The expiry test builds its own row instead.
      book->setBorrowCreateDate(int64_t(clockSeconds()));
      book->setBorrowDuration(30 * 86400);
    }
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(db_->insertToDBWithCloudBook(book));
  }
  pf::Ref<QVEBook> shelve(const std::string& id, const std::string& name, int type, int state) {
    auto book = QVEBook::buildEbook();
    book->setBookId(id);
    book->setName(name);
    book->setAuthor("某");
    book->setType(type);
    book->setDownloadState(state);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(db_->insertModelWithWithObject(book));
    // Hands back the copy the container finds for the id, not the object built above.
    return shelfCopy(id);
  }
  pf::Ref<QVEBook> shelfCopy(const std::string& id) {
    return QVBSCloudBookContainer::sharedCloudBookContainer()->ebookModelWithProductID(id);
  }
  int storedCloudState(const std::string& id) {
    // Reads the database and not the page's models, so it shows whether a state was really stored.
    // Only the bought books are searched; -1 stands for no such row or a failed query.
    for (const auto& book : db_->allBuyBooksArray().value_or(cloud_test::Books{})) {
      if (book->bookID().utf8() == id) return book->downloadState();
    }
    return -1;
  }
  std::vector<std::string> clicks() {
    std::vector<std::string> actions;
    for (const auto& click : QVNavigation::getAllClickRecords()) {
      const auto value = pf::jsonParse(click->QVClickContent().utf8()).value_or(pf::Value());
      // Content that does not parse or is no dictionary is left out of the list.
      if (value.dictionary()) actions.push_back(value.dictionary()->get("action").stringValue().utf8());
    }
    return actions;
  }

  pf::Ref<QVDatabaseManager> db_;
  std::shared_ptr<shelf_test::RecordingReader> reader_;
  pf::Ref<QVMainTabBarController> tabs_;
  pf::Ref<Screen> screen_;
};

TEST_F(CloudSearchScreenTest, SuggestionsOrTheKeyboardAndTheClicksTheyRecord) {
  // Nothing waits for download: no header, the keyboard up.
  cloudRow("10001", "论语", 1001, 3);
  // The only row has state 3 and is therefore no suggestion, which leaves the page to start with
  // the keyboard.
  auto screen = open(0);
  EXPECT_TRUE(screen->undownloadTopThreeBooks().empty());
  EXPECT_EQ(screen->tableView()->tableHeaderView(), nullptr);
  EXPECT_TRUE(screen->textField()->isFirstResponder());
  EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
  // The first page is taken down before more rows go in, because the suggestions are checked on a
  // newly opened page.
  window()->setRootViewController(nullptr);
  screen_.reset();
  settle();

  // Four wait: the three newest, under the header, without the keyboard.
  for (const char* id : {"10002", "10003", "10004"}) cloudRow(id, std::string("书") + id);
  // Inserted last, yet missing from the expected suggestions, which hold bought rows only.
  cloudRow("10005", "借来的书", QVBSCloudBook::kRelationBorrowed);
  screen = open(1);
  ASSERT_TRUE(settle());
  EXPECT_NE(screen->tableView()->tableHeaderView(), nullptr);
  EXPECT_FALSE(screen->textField()->isFirstResponder());
  // Newest first means the reverse of the order of insertion.
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"书10004", "书10003", "书10002"}));

  // A suggestion tap records its click; a search records its own, a result
  // tap none.
  store().setFault("getBookFile", {Fault::Kind::kStall, 0, true});
  tapRow(0);
  search("书10003");
  EXPECT_EQ(screen->tableView()->tableHeaderView(), nullptr);
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"书10003"}));
  tapRow(0);
  // The list is compared whole, so the tap on the search result just above would show up as a
  // third entry.
  EXPECT_EQ(clicks(), (std::vector<std::string>{"hitPresetKeyWord", "hitSearchButton"}));
}

TEST_F(CloudSearchScreenTest, ResultsTheNoResultViewAndTheStoresSearch) {
  cloudRow("10001", "论语");
  cloudRow("10002", "孟子");
  // The same id is stored under both relations, which sets up the check that the bought row wins.
  cloudRow("10002", "孟子", QVBSCloudBook::kRelationBorrowed);
  cloudRow("10003", "大学", QVBSCloudBook::kRelationBorrowed);
  shelve("10001", "论语", 1, QVEBook::kDownloadDone);
  auto screen = open(0);
  ASSERT_TRUE(settle());

  // The empty field searches nothing: its key is off.
  search("");
  // Pressing the key on an empty field must not switch the page to its result list.
  EXPECT_FALSE(screen->isSearchResultList());

  search("没有的书");
  EXPECT_TRUE(screen->isSearchResultList());
  EXPECT_TRUE(noResultShown());
  EXPECT_TRUE(rowNames().empty());
  // On the shelf and in the cloud: once, as the shelf's; bought and
  // borrowed: once, as bought; a borrowed row in the borrowed cell.
  search("某");
  // Both helpers give every book the author "某", and no title contains it, so this keyword finds
  // all of them by author.
  EXPECT_FALSE(noResultShown());
  // Shelf results come before cloud results, and each book is listed once although 10001 and 10002
  // were stored twice.
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"论语", "孟子", "大学*"}));
  search("论语");
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"论语"}));
  // The cloud row of 10001 is still waiting, but the shelf copy is done and it is the one shown,
  // so no download mark appears.
  EXPECT_TRUE(cellAt(0)->undownloadView()->isHidden());

  search("红楼梦");
  ASSERT_TRUE(noResultShown());
  screen->gotoBookStore();
  ASSERT_TRUE(settle());
  // A borrowed pointer: the tab controller keeps owning the navigation controller.
  auto* shelf = dynamic_cast<pf::ui::NavigationController*>(tabs_->viewControllers()[0].get());
  ASSERT_NE(shelf, nullptr);
  EXPECT_EQ(shelf->viewControllers().size(), 1u) << "the search page left the shelf's stack";
  EXPECT_EQ(tabs_->selectedIndex(), 1u);
  EXPECT_FALSE(tabs_->tabBar()->isHidden());
  auto storeRoot = pf::cast<QVBookStoreViewController>(
      pf::cast<pf::ui::NavigationController>(tabs_->viewControllers()[1])->viewControllers().front());
  ASSERT_NE(storeRoot, nullptr);
  // The keyword of the failed search has to arrive at the store tab's root page.
  EXPECT_EQ(storeRoot->searchKeyword(), pf::String("红楼梦"));
}

// Follows one bought book through the cloud's states, 0 to 1 on the first tap, then 2, 1 again and
// 3, with the final download served by the bookstore.
TEST_F(CloudSearchScreenTest, CloudRowsByStateWithRealDownloads) {
  const Account account = loginAs("search-cloud@example.com");
  // The account gets the book first, since the last resume has to run to its end.
  grant(account, 10004);
  // The shelf holds a sample of the bought book: it makes way.
  auto sample = shelve("10004", "庄子（试读）", 0, QVEBook::kDownloadDone);
  const std::string file = QVSandbox::qvCorporationBooksDirectory() + "/10004.epub";
  ASSERT_TRUE(pf::FileManager::createDirectory(QVSandbox::qvCorporationBooksDirectory(), true));
  // The sample's file lies under the same name as the bought book's, so it has to be gone before
  // the new download can count as the book.
  ASSERT_TRUE(pf::Data::fromString("PK sample").writeToFile(file));
  ASSERT_NE(sample, nullptr);
  cloudRow("10004", "庄子");
  // The bought row waits for download: it is the page's one suggestion.
  auto screen = open(1);
  ASSERT_TRUE(settle());
  ASSERT_EQ(rowNames(), (std::vector<std::string>{"庄子"}));

  // Holds the transfer open, so the running and paused states can be checked without a race
  // against its completion.
  store().setFault("getBookFile", {Fault::Kind::kStall, 0, true});
  tapRow(0);
  auto copy = shelfCopy("10004");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->type(), 1) << "the sample made way for the bought copy";
  EXPECT_EQ(db_->getAllEBooks().value_or(std::vector<pf::Ref<QVEBook>>{}).size(), 1u);
  EXPECT_FALSE(pf::FileManager::fileExists(file)) << "the sample's file went with it";
  // The page's model and the stored row are checked separately, because a tap must change both.
  EXPECT_EQ(screen->undownloadTopThreeBooks()[0]->downloadState(), 1);
  EXPECT_EQ(storedCloudState("10004"), 1);
  EXPECT_TRUE(cellAt(0)->isObservingProgress());

  tapRow(0);  // pause
  EXPECT_EQ(storedCloudState("10004"), 2);
  EXPECT_TRUE(cellAt(0)->loadingProgressView()->isPause());
  // Pausing does more than change the state: the manager no longer has a handler for the book, and
  // the next tap starts a new one.
  EXPECT_EQ(QVDownloadManager::defaultManager()->getDownloadHandlerWithEBook(copy), nullptr);
  // Cleared only while the book is paused, so the stalled request cannot finish early and the
  // resumed one can.
  store().clearFault("getBookFile");
  tapRow(0);  // resume, to the end
  EXPECT_EQ(storedCloudState("10004"), 1);
  ASSERT_TRUE(runUntil([&] { return screen->undownloadTopThreeBooks()[0]->downloadState() == 3; }))
      << "the completion turns the suggestion to 3";
  EXPECT_TRUE(cellAt(0)->loadingProgressView()->isHidden());
  tapRow(0);  // open
  ASSERT_TRUE(settle());
  EXPECT_EQ(reader_->opened, std::vector<std::string>{"庄子"});
}

// The same round for a book on the shelf, where one tap has to move two records on different
// scales: the shelf counts 2 running, 3 paused, 4 done, the cloud 1, 2 and 3 for the same.
TEST_F(CloudSearchScreenTest, ShelfRowsByStateWithRealDownloads) {
  const Account account = loginAs("search-shelf@example.com");
  grant(account, 10002);
  shelve("10002", "孟子", 1, QVEBook::kDownloadPaused);
  // The cloud's 2 matches the shelf's paused state, so both records start in agreement.
  cloudRow("10002", "孟子", 1001, 2);
  auto screen = open(0);
  ASSERT_TRUE(settle());
  search("孟子");
  ASSERT_EQ(rowNames(), (std::vector<std::string>{"孟子"}));
  // The pause sign comes from the stored state alone, as nothing has been downloaded in this test
  // yet.
  EXPECT_TRUE(cellAt(0)->loadingProgressView()->isPause());

  store().setFault("getBookFile", {Fault::Kind::kStall, 0, true});
  tapRow(0);  // 3 resumes
  EXPECT_EQ(screen->searchResultBookShelfBooks()[0]->downloadState(), QVEBook::kDownloadRunning);
  EXPECT_EQ(storedCloudState("10002"), 1);
  EXPECT_TRUE(cellAt(0)->isObservingProgress());
  tapRow(0);  // 2 pauses
  EXPECT_EQ(screen->searchResultBookShelfBooks()[0]->downloadState(), QVEBook::kDownloadPaused);
  EXPECT_EQ(storedCloudState("10002"), 2);
  EXPECT_EQ(QVDownloadManager::defaultManager()->getDownloadHandlerWithEBook(shelfCopy("10002")), nullptr);
  store().clearFault("getBookFile");
  tapRow(0);
  ASSERT_TRUE(runUntil([&] {
    // Polls the model in the result list itself, so the wait ends only when the completion has
    // reached the page.
    return screen->searchResultBookShelfBooks()[0]->downloadState() == QVEBook::kDownloadDone;
  })) << "the completion turns the shelf row to 4";
  // The cloud row must follow to its own value for done, although the shelf row is the one shown
  // and tapped.
  EXPECT_EQ(storedCloudState("10002"), 3);
  EXPECT_TRUE(cellAt(0)->loadingProgressView()->isHidden());
  tapRow(0);  // 4 opens
  ASSERT_TRUE(settle());
  EXPECT_EQ(reader_->opened, std::vector<std::string>{"孟子"});
}

TEST_F(CloudSearchScreenTest, ExpiredBorrowedRowsGiveTheAlert) {
  // A cloud row past its period, a shelf book past it, and a shelf book
  // whose period has no start (its label is empty).
  auto expiredCloud = pf::make<QVBSCloudBook>();
  expiredCloud->setBookID("10003");
  expiredCloud->setBookName("大学 云");
  expiredCloud->setRelationType(QVBSCloudBook::kRelationBorrowed);
  expiredCloud->setBorrowCreateDate(int64_t(clockSeconds()) - 100);
  // Started 100 seconds ago for 10 seconds, so the period ended 90 seconds before now. The first
  // shelf book uses the same numbers.
  expiredCloud->setBorrowDuration(10);
  ASSERT_TRUE(db_->insertToDBWithCloudBook(expiredCloud));
  auto past = shelve("10001", "大学 架上", 2, QVEBook::kDownloadDone);
  past->setBorrowCreateTime(clockSeconds() - 100);
  past->setBorrowDuration(10);
  // The setters change only the object in memory; the update stores the period before the page
  // reads it.
  ASSERT_TRUE(db_->updateModelWithModelObject(past));
  auto unset = shelve("10002", "大学 无期", 2, QVEBook::kDownloadDone);
  unset->setBorrowCreateTime(500);
  unset->setBorrowDuration(1e9);
  ASSERT_TRUE(db_->updateModelWithModelObject(unset));

  auto screen = open(0);
  ASSERT_TRUE(settle());
  search("大学");
  // The two shelf books come first and the cloud row last, all three in the borrowed cell. The
  // indexes used below depend on this order.
  ASSERT_EQ(rowNames(), (std::vector<std::string>{"大学 架上*", "大学 无期*", "大学 云*"}));
  EXPECT_EQ(cellAt(0)->expiredTimeLabel()->text(), pf::String("已过期"));
  EXPECT_EQ(cellAt(2)->expiredTimeLabel()->text(), pf::String("已过期"));
  for (int row : {0, 1, 2}) {
    tapRow(row);
    advance(1);
    ASSERT_TRUE(settle());
    // Each alert is dismissed before the next tap, so exactly one is up every time.
    ASSERT_EQ(alerts().size(), 1u) << row;
    EXPECT_EQ(alerts()[0].message, pf::String("该书已过期，请购买后阅读"));
    ASSERT_TRUE(tapAlertButton("确定"));
    advance(1);
    ASSERT_TRUE(settle());
  }
  // Both shelf books are fully downloaded, a state in which a tap would otherwise open the reader,
  // so the expiry check has to come first.
  EXPECT_TRUE(reader_->opened.empty());
  EXPECT_EQ(shelfCopy("10002")->borrowExpired(), 1) << "the empty label marked the book";
  // A failed query gives an empty list, and at(0) then throws and fails the test instead of
  // reading past the end.
  EXPECT_TRUE(db_->allBorrowBooksArray().value_or(cloud_test::Books{}).at(0)->isBorrowExpired());
}

}  // namespace
}  // namespace bookstore
