// The cloud shelf screen against the bookstore: opening from the shelf and
// from the personal tab, the database shown before the server answers, the
// placeholders, pulls and tab switches, taps by download state with real
// downloads, the expiry dialog, returning and buying a borrowed book, the
// time left of a borrowing as the cloud shelf, the shelf and the book's
// page read it, and replies that come late.
#include <gtest/gtest.h>

#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_navigation.h"
#include "app/screens/qv_neighbour_services.h"
#include "bookshelf/qv_bs_view_controller.h"
#include "bookshelf/qv_collection_cell.h"
#include "bookshelf/shelf_screen_test_support.h"
#include "cloud/cloud_test_support.h"
#include "cloud/qv_bs_cloud_book_container.h"
#include "cloud/qv_bs_cloud_book_helper.h"
#include "cloud/qv_bs_cloud_view_controller.h"
#include "cloud/qv_cloud_sync_manager.h"
#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "model/qv_database_manager.h"
#include "platform/system/file_manager.h"
#include "platform/system/reachability.h"
#include "platform/ui/navigation_controller.h"
#include "service/qv_command.h"
#include "service/qv_download_manager.h"
#include "store/qv_book_detail_view_controller.h"
#include "store/store_classes.h"
#include "tools/bookstore/testing/bookstore_fixture.h"
#include "tools/bookstore/text_util.h"

namespace bookstore {
namespace {

using Screen = QVBSCloudViewController;
constexpr const char* kList = "getBuyBookList";

class CloudShelfScreenTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    db_ = cloud_test::openCloudDatabase();
    registerCloudClasses();
    reader_ = std::make_shared<shelf_test::RecordingReader>();
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, reader_);
    purchase_ = std::make_shared<QVStandInPurchaseService>();
    qvSetPurchaseService(purchase_);
  }
  void TearDown() override {
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, nullptr);
    qvSetPurchaseService(std::make_shared<QVStandInPurchaseService>());
    // No download of this test may end in the next one; the rows' last
    // animations finish.
    QVDownloadManager::defaultManager()->pauseAllDownloadTask();
    auto container = QVBSCloudBookContainer::sharedCloudBookContainer();
    container->cancelBuyBookListRequest();
    container->cancelBorrowBookListRequest();
    advance(1);
    settle();
    // The screen goes with its navigation controller: nothing else keeps it.
    pf::Weak<Screen> screen = screen_;
    window()->setRootViewController(nullptr);
    screen_.reset();
    navigation_.reset();
    settle();
    EXPECT_TRUE(screen.expired());
    BookstoreTest::TearDown();
  }

  // The screen as the shelf (from 0) or the personal tab (from 1) opens it,
  // pushed over a root screen; the main loop has not run yet.
  pf::Ref<Screen> open(int type, int from) {
    navigation_ = pf::ui::NavigationController::withRoot(pf::make<pf::ui::ViewController>());
    window()->setRootViewController(navigation_);
    screen_ = pf::cast<Screen>(from == 0 ? QVControllerManager::shareManager()->controllerWithClassName(
                                               "QVBSCloudViewController")
                                         : QVNavigation::cloudControllerWithType_From(type, from));
    EXPECT_NE(screen_, nullptr);
    if (!screen_) return nullptr;
    navigation_->pushViewController_animated(screen_, false);
    window()->layoutIfNeeded();
    return screen_;
  }
  int rows(const pf::Ref<pf::ui::TableView>& table) const { return int(table->numberOfRowsInSection(0)); }
  // The kind the tab's placeholder shows, -1 when none is on screen.
  int placeholder(int tab) const {
    if (tab == 0) {
      auto layer = screen_->buyListErrorView();
      return layer && layer->superview() ? screen_->buyListFailedView()->errorType() : -1;
    }
    auto view = screen_->borrowListErrorView();
    return view && view->superview() ? view->errorType() : -1;
  }
  size_t listRequests(const std::string& relation) {
    size_t n = 0;
    for (const auto& r : store().requestsWithAction(kList)) n += r.param("relationType") == relation;
    return n;
  }
  pf::Ref<QVBSTableViewCell> cellAt(const pf::Ref<pf::ui::TableView>& table, int row) {
    table->layoutIfNeeded();
    return pf::cast<QVBSTableViewCell>(table->cellForRowAtIndexPath({0, row}));
  }
  void tapRow(const pf::Ref<pf::ui::TableView>& table, int row) {
    table->layoutIfNeeded();
    auto delegate = pf::cast<QVBSCloudTableDelegate>(table->delegate().lock());
    ASSERT_NE(delegate, nullptr);
    delegate->tableView_didSelectRowAtIndexPath(*table, {0, row});
  }
  // What a refresh that moved the two borrowed rows leaves.
  void swapBorrowedRows() {
    auto container = QVBSCloudBookContainer::sharedCloudBookContainer();
    container->setBorrowBooks({cloudBook(1, 1), cloudBook(1, 0)});
  }
  // Taps the shown alert's button once it has come in, and lets its
  // dismissal pass.
  bool answerAlert(const char* title) {
    advance(1);
    if (!settle() || !tapAlertButton(title)) return false;
    advance(1);
    return settle();
  }
  pf::Ref<QVBSCloudBook> cloudBook(int type, int row) {
    return QVBSCloudBookContainer::sharedCloudBookContainer()->cloudBookAtIndex_bookType(row, type);
  }
  pf::Ref<QVEBook> shelfCopy(const std::string& productId) {
    return QVBSCloudBookContainer::sharedCloudBookContainer()->ebookModelWithProductID(productId);
  }
  size_t shelfRows() { return db_->getAllEBooks().value_or(std::vector<pf::Ref<QVEBook>>{}).size(); }
  // The borrowed book's period ends while the list is on screen; its row
  // shows it when it is filled next. Its row, -1 when it is not listed.
  int expireWhileShown(const std::string& productId) {
    auto container = QVBSCloudBookContainer::sharedCloudBookContainer();
    for (int row = 0; row < container->numberOfCloudBooksWithType(1); ++row) {
      auto book = cloudBook(1, row);
      if (book->bookID().utf8() != productId) continue;
      book->setBorrowCreateDate(200000);
      book->setBorrowDuration(1);
      screen_->borrowBookListView()->reloadData();
      return row;
    }
    return -1;
  }

  pf::Ref<QVDatabaseManager> db_;
  std::shared_ptr<shelf_test::RecordingReader> reader_;
  std::shared_ptr<QVStandInPurchaseService> purchase_;
  pf::Ref<pf::ui::NavigationController> navigation_;
  pf::Ref<Screen> screen_;
};

TEST_F(CloudShelfScreenTest, FromTheShelfTheDatabaseFirstThenTheServer) {
  const Account account = loginAs("cloud-screen@example.com");
  grant(account, 10001);
  grant(account, 10002);
  // What an earlier visit stored: one bought book.
  auto stored = pf::make<QVBSCloudBook>();
  stored->setBookID("10001");
  stored->setBookName("论语");
  stored->setRelationType(1001);
  ASSERT_TRUE(db_->insertToDBWithCloudBook(stored));

  auto screen = open(0, 0);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(rows(screen->buyBookListView()), 1) << "the database shows before any reply";
  EXPECT_FALSE(screen->isLoadding()) << "a list with books shows no loading picture";
  ASSERT_NE(screen->segmentControl(), nullptr);
  EXPECT_NE(screen->searchButton(), nullptr);
  EXPECT_EQ(screen->segmentControl()->selectedSegmentIndex(), 0);
  EXPECT_NE(screen->buyBookListView()->tableHeaderView(), nullptr);
  EXPECT_EQ(screen->borrowBookListView()->tableHeaderView(), nullptr);
  ASSERT_TRUE(settle());
  EXPECT_EQ(rows(screen->buyBookListView()), 2);
  EXPECT_EQ(listRequests("buy"), 1u);
  EXPECT_EQ(store().requestsWithAction(kList).back().param("referType"), "shelf");
  EXPECT_EQ(placeholder(0), -1);
  EXPECT_EQ(cellAt(screen->buyBookListView(), 0)->bookNameLabel()->text(), pf::String(cloudBook(0, 0)->bookName()));

  // The empty borrowed tab: the loading picture while its refresh runs,
  // then the placeholder of no books.
  screen->segmentControl()->setSelectedSegmentIndex(1);
  screen->changeSelectedBookType(nullptr);
  EXPECT_EQ(screen->bookType(), 1);
  EXPECT_TRUE(screen->isLoadding());
  EXPECT_EQ(placeholder(1), -1);
  ASSERT_TRUE(settle());
  advance(1);  // the content area's scroll
  EXPECT_FALSE(screen->isLoadding());
  EXPECT_EQ(placeholder(1), QVLoadingErrorNoBooks);
  EXPECT_EQ(screen->contentView()->contentOffset().x, screen->contentView()->frame().width());
  EXPECT_FALSE(screen->buyBookListView()->scrollsToTop());
  EXPECT_TRUE(screen->borrowBookListView()->scrollsToTop());

  // Back to the bought tab: its rows stay, no placeholder.
  screen->didSelectedNavigationTitleIndex(0);
  ASSERT_TRUE(settle());
  advance(1);
  EXPECT_EQ(placeholder(0), -1);
  EXPECT_EQ(screen->contentView()->contentOffset().x, 0);
  screen->didSelectedNavigationTitleIndex(5);
  EXPECT_EQ(screen->bookType(), 0);
}

TEST_F(CloudShelfScreenTest, FromThePersonalTabTheBorrowedListWithAPlainTitle) {
  const Account account = loginAs("cloud-personal@example.com");
  grant(account, 10003, RightKind::kBorrowed);
  auto screen = open(1, 1);
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
  EXPECT_EQ(screen->bookType(), 1);
  EXPECT_EQ(screen->segmentControl(), nullptr);
  EXPECT_EQ(screen->searchButton(), nullptr);
  auto title = pf::cast<pf::ui::Label>(screen->navigationItem()->titleView());
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), pf::String("借阅"));
  EXPECT_EQ(screen->contentView()->contentOffset().x, screen->contentView()->frame().width());
  ASSERT_TRUE(settle());
  EXPECT_EQ(listRequests("borrow"), 1u);
  EXPECT_EQ(listRequests("buy"), 0u);
  EXPECT_EQ(store().requestsWithAction(kList).back().param("referType"), "personal");
  EXPECT_EQ(rows(screen->borrowBookListView()), 1);
  auto cell = cellAt(screen->borrowBookListView(), 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->className(), "QVBSBorrowTableViewCell");
  EXPECT_FALSE(cell->expiredTimeLabel()->text().isEmpty());
  EXPECT_NE(cell->expiredTimeLabel()->text(), pf::String("已过期"));
}

TEST_F(CloudShelfScreenTest, LoggedOutAndLoggingOutElsewhere) {
  auto screen = open(0, 0);
  ASSERT_TRUE(settle());
  EXPECT_EQ(placeholder(0), QVLoadingErrorNotLoggedIn);
  EXPECT_EQ(store().requestsWithAction(kList).size(), 0u) << "no request without a login";
  // Its login button opens the login screen over the screen.
  screen->buyListFailedView()->loginButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  ASSERT_TRUE(settle());
  EXPECT_NE(navigation_->presentedViewController(), nullptr);
  navigation_->dismissViewControllerAnimated_completion(false, nullptr);
  ASSERT_TRUE(settle());

  const Account account = loginAs("cloud-logout@example.com");
  grant(account, 10001);
  pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);
  screen->viewWillAppear(false);
  ASSERT_TRUE(settle());
  EXPECT_EQ(rows(screen->buyBookListView()), 1);
  EXPECT_EQ(placeholder(0), -1);

  QVGlobal::setIsLogin(false);
  pf::NotificationCenter::defaultCenter()->postNotificationName(didLogoutNotification);
  ASSERT_TRUE(settle());
  EXPECT_EQ(rows(screen->buyBookListView()), 0);
  EXPECT_EQ(rows(screen->borrowBookListView()), 0);
  EXPECT_EQ(placeholder(0), QVLoadingErrorNotLoggedIn);
}

TEST_F(CloudShelfScreenTest, FailuresPullsAndLateReplies) {
  const Account account = loginAs("cloud-fail@example.com");
  grant(account, 10001);
  store().setFault(kList, {Fault::Kind::kCode, 500});
  auto screen = open(0, 0);
  ASSERT_TRUE(settle());
  EXPECT_EQ(placeholder(0), QVLoadingErrorLoadFailed);
  // Its reload button asks again; the store answers now.
  store().clearFault(kList);
  screen->buyListFailedView()->reloadButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  ASSERT_TRUE(settle());
  EXPECT_EQ(rows(screen->buyBookListView()), 1);
  EXPECT_EQ(placeholder(0), -1);

  // A failure with books on screen changes nothing.
  store().setFault(kList, {Fault::Kind::kCode, 500});
  screen->buyBookRefreshControl()->setRefreshState(QVRefreshControl::Refreshing);
  ASSERT_TRUE(settle());
  EXPECT_FALSE(screen->buyBookRefreshControl()->isRefreshing());
  EXPECT_EQ(rows(screen->buyBookListView()), 1);
  EXPECT_EQ(placeholder(0), -1);

  // A pull while the loading picture runs ends at once without a request.
  const size_t before = store().requestsWithAction(kList).size();
  screen->showLoadingGIF();
  screen->buyBookRefreshControl()->setRefreshState(QVRefreshControl::Refreshing);
  EXPECT_FALSE(screen->buyBookRefreshControl()->isRefreshing());
  screen->hideLoadingGIF();
  EXPECT_EQ(store().requestsWithAction(kList).size(), before);

  // A refresh replaced by a newer one shows no failure: only the newer one
  // reports, and the empty borrowed tab says it has no books.
  store().clearFault(kList);
  screen->didSelectedNavigationTitleIndex(1);
  screen->updateBorrowBookList();
  ASSERT_TRUE(settle());
  EXPECT_EQ(placeholder(1), QVLoadingErrorNoBooks);
  screen->didSelectedNavigationTitleIndex(0);
  ASSERT_TRUE(settle());

  // A reply after the screen went reaches nothing.
  store().setFault(kList, {Fault::Kind::kDelay, 0.5});
  screen->updateBuyBookList();
  pf::Weak<Screen> gone = screen_;
  navigation_->popViewControllerAnimated(false);
  screen.reset();
  screen_.reset();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(gone.expired());
}

TEST_F(CloudShelfScreenTest, TapsByStateWithRealDownloads) {
  const Account account = loginAs("cloud-taps@example.com");
  grant(account, 10004);
  // The shelf holds the borrowed copy of the book just bought.
  auto borrowedCopy = QVEBook::buildEbook();
  borrowedCopy->setBookId("10004");
  borrowedCopy->setName("庄子（选）");
  borrowedCopy->setType(2);
  borrowedCopy->setDownloadState(QVEBook::kDownloadDone);
  ASSERT_TRUE(db_->insertModelWithWithObject(borrowedCopy));
  const std::string file = QVSandbox::qvCorporationBooksDirectory() + "/10004.epub";
  ASSERT_TRUE(pf::FileManager::createDirectory(QVSandbox::qvCorporationBooksDirectory(), true));
  ASSERT_TRUE(pf::Data::fromString("PK borrowed").writeToFile(file));

  auto screen = open(0, 0);
  ASSERT_TRUE(settle());
  ASSERT_EQ(rows(screen->buyBookListView()), 1);
  // The conversion saw the shelf copy: reset the row to not downloaded as a
  // book bought on another device shows.
  screen->modifyCloudBookDownloadState_productID_bookType(0, "10004", 0);
  ASSERT_EQ(cloudBook(0, 0)->downloadState(), 0);

  store().setFault("getBookFile", {Fault::Kind::kStall, 0, true});
  tapRow(screen->buyBookListView(), 0);
  EXPECT_EQ(cloudBook(0, 0)->downloadState(), 1);
  auto copy = shelfCopy("10004");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->type(), 1) << "the borrowed copy made way for the bought one";
  EXPECT_EQ(shelfRows(), 1u);
  auto cell = cellAt(screen->buyBookListView(), 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_FALSE(cell->loadingProgressView()->isHidden());
  EXPECT_TRUE(cell->isObservingProgress());

  // Pause, then resume from the store.
  tapRow(screen->buyBookListView(), 0);
  EXPECT_EQ(cloudBook(0, 0)->downloadState(), 2);
  cell = cellAt(screen->buyBookListView(), 0);
  EXPECT_TRUE(cell->loadingProgressView()->isPause());
  EXPECT_FALSE(cell->isObservingProgress());
  EXPECT_EQ(QVDownloadManager::defaultManager()->getDownloadHandlerWithEBook(copy), nullptr);
  // The stall goes before the resume: a pause quicker than the first
  // request's way to the store leaves the stall for the second one.
  store().clearFault("getBookFile");
  tapRow(screen->buyBookListView(), 0);
  EXPECT_EQ(cloudBook(0, 0)->downloadState(), 1);
  ASSERT_TRUE(runUntil([&] { return cloudBook(0, 0)->downloadState() == 3; })) << "the completion notification";
  EXPECT_EQ(shelfRows(), 1u) << "a retry never doubles the shelf copy";
  cell = cellAt(screen->buyBookListView(), 0);
  EXPECT_TRUE(cell->loadingProgressView()->isHidden());
  EXPECT_TRUE(cell->undownloadView()->isHidden());

  // Downloaded: a tap opens the reader.
  tapRow(screen->buyBookListView(), 0);
  ASSERT_TRUE(settle());
  ASSERT_EQ(reader_->opened.size(), 1u);
}

// One borrowing reads the same time left on the book's page, the cloud
// shelf and the shelf, each wording it its own way: a thirty-day borrowing
// taken a moment ago reads thirty days on all three.
TEST_F(CloudShelfScreenTest, TheTimeLeftOfABorrowingReadsAlikeOnTheDetailTheCloudShelfAndTheShelf) {
  registerBookDetailClasses();
  registerBookshelfClasses();
  // The bookstore dates the borrowing by the machine's clock; here the
  // client reads the same clock, as a phone set right does.
  pf::Date::setNowSource(nullptr);
  const Account account = loginAs("cloud-days@example.com");
  const std::string id = "10006";
  constexpr double kHour = 3600, kDay = 86400;
  const struct Case {
    const char* name;
    double left;
    const char* detail;  // the page's read button
    const char* shelf;   // the cloud shelf's row and the shelf's tile
  } cases[] = {
      {"thirty days taken just now", 30 * kDay - 10, "阅读（还剩30天）", "剩余30天到期"},
      {"26.7 days", 26.7 * kDay, "阅读（还剩27天）", "剩余27天到期"},
      {"twenty days and three hours", 20 * kDay + 3 * kHour, "阅读（还剩20天）", "剩余20天到期"},
      {"2.7 hours", 2.7 * kHour, "阅读（还剩3小时）", "剩余3小时到期"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store().database().grant(account.id, std::stoll(id), RightKind::kBorrowed, nowSeconds() + c.left);

    auto screen = open(1, 1);
    ASSERT_TRUE(settle());
    int row = -1;
    for (int r = 0; r < rows(screen->borrowBookListView()); ++r) {
      if (cloudBook(1, r)->bookID().utf8() == id) row = r;
    }
    ASSERT_GE(row, 0);
    EXPECT_EQ(cellAt(screen->borrowBookListView(), row)->expiredTimeLabel()->text().utf8(), c.shelf);

    // The shelf's copy as a download from the cloud shelf leaves it.
    if (auto old = shelfCopy(id)) { ASSERT_TRUE(db_->deleteModelWithObject(old)); }
    auto copy = QVBSCloudBookHelper::convertToReadBookWithCloudBook_isAppStoreBook(cloudBook(1, row), false);
    copy->setDownloadState(QVEBook::kDownloadDone);
    ASSERT_TRUE(db_->insertModelWithWithObject(copy));
    auto shelf = pf::cast<QVBSViewController>(
        QVControllerManager::shareManager()->controllerWithClassName("QVBSViewController"));
    ASSERT_TRUE(shelf);
    window()->setRootViewController(pf::ui::NavigationController::withRoot(shelf));
    window()->layoutIfNeeded();
    shelf->collectionView()->layoutIfNeeded();
    auto tile = pf::cast<QVCollectionCell>(shelf->collectionView()->cellForItemAtIndexPath({0, 0}));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->bookExpiredLabel()->text().utf8(), c.shelf);

    auto page = pf::cast<QVBookDetailViewController>(QVNavigation::openDetailViewControllerWithProductId_From(id, 0));
    ASSERT_TRUE(page);
    window()->setRootViewController(pf::ui::NavigationController::withRoot(page));
    settle();
    ASSERT_TRUE(runUntil([&] { return !page->hasPendingRequest(); })) << failureContext();
    settle();
    ASSERT_TRUE(page->sectionHeader());
    EXPECT_EQ(page->sectionHeader()->rightBtn()->titleForState(pf::ui::ControlStateNormal).utf8(), c.detail);
    window()->setRootViewController(nullptr);
    settle();
  }
}

TEST_F(CloudShelfScreenTest, ARowDownloadingWithoutAHandlerStartsAgain) {
  const Account account = loginAs("cloud-restart@example.com");
  grant(account, 10004);
  auto screen = open(0, 0);
  ASSERT_TRUE(settle());
  ASSERT_EQ(rows(screen->buyBookListView()), 1);
  auto record = QVBSCloudBookHelper::convertToReadBookWithCloudBook_isAppStoreBook(cloudBook(0, 0), false);
  ASSERT_TRUE(db_->insertModelWithWithObject(record));
  store().setFault("getBookFile", {Fault::Kind::kStall, 0, true});
  screen->modifyCloudBookDownloadState_productID_bookType(1, "10004", 0);
  screen->buyBookListView()->layoutIfNeeded();
  auto copy = shelfCopy("10004");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(QVDownloadManager::defaultManager()->getDownloadHandlerWithEBook(copy), nullptr);
  EXPECT_TRUE(cellAt(screen->buyBookListView(), 0)->isObservingProgress());
  EXPECT_EQ(shelfRows(), 1u);
}

TEST_F(CloudShelfScreenTest, OpeningFindsTheFileOrRefusesAnIdThatLeavesTheFolder) {
  const Account account = loginAs("cloud-open@example.com");
  grant(account, 10001);
  auto screen = open(0, 0);
  ASSERT_TRUE(settle());
  ASSERT_EQ(rows(screen->buyBookListView()), 1);
  // Downloaded but not on the shelf: a line only.
  screen->didSelectedHasDownloadRowAtIndexPath({0, 0});
  EXPECT_TRUE(logsContain("书籍已下载完成，并未插入到书架数据库"));
  EXPECT_TRUE(reader_->opened.empty());

  // An id from the server that is no plain file name opens nothing.
  auto book = cloudBook(0, 0);
  for (const char* id : {"../x", "10001"}) {
    book->setBookID(id);
    auto copy = QVEBook::buildEbook();
    copy->setBookId(id);
    copy->setName(id);
    copy->setType(1);
    ASSERT_TRUE(db_->insertModelWithWithObject(copy));
    screen->didSelectedHasDownloadRowAtIndexPath({0, 0});
  }
  ASSERT_TRUE(settle());
  EXPECT_TRUE(logsContain("not opening the book with the id ../x"));
  EXPECT_EQ(reader_->opened, std::vector<std::string>{"10001"});
}

TEST_F(CloudShelfScreenTest, TheExpiryDialogActsOnItsOwnBook) {
  const Account account = loginAs("cloud-expired@example.com");
  grant(account, 10003, RightKind::kBorrowed);
  grant(account, 10002, RightKind::kBorrowed);
  auto screen = open(1, 1);
  ASSERT_TRUE(settle());
  ASSERT_EQ(rows(screen->borrowBookListView()), 2);
  const int expiredRow = expireWhileShown("10003");
  ASSERT_GE(expiredRow, 0);
  EXPECT_EQ(cellAt(screen->borrowBookListView(), expiredRow)->expiredTimeLabel()->text(), pf::String("已过期"));

  // Cancel does nothing.
  tapRow(screen->borrowBookListView(), expiredRow);
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].message, pf::String(QVBSCloudTableDelegate::kExpiredMessage));
  EXPECT_EQ(alerts()[0].buttons, (std::vector<pf::String>{"取消", "立即购买", "还书"}));
  ASSERT_TRUE(answerAlert("取消"));
  EXPECT_EQ(rows(screen->borrowBookListView()), 2);

  // A refresh under the dialog moves the rows: "还书" still returns the
  // expired book, never the other one.
  tapRow(screen->borrowBookListView(), expiredRow);
  swapBorrowedRows();
  ASSERT_TRUE(answerAlert("还书"));
  ASSERT_EQ(rows(screen->borrowBookListView()), 1);
  EXPECT_EQ(cloudBook(1, 0)->bookID(), pf::String("10002"));
  const auto returned = store().requestsWithAction("returnBorrowBook");
  ASSERT_EQ(returned.size(), 1u);
  EXPECT_EQ(returned[0].param("productId"), "10003");
  EXPECT_EQ(cloud_test::borrowedRows(), std::vector<std::string>{"10002"});
}

TEST_F(CloudShelfScreenTest, BuyingABorrowedBook) {
  const Account account = loginAs("cloud-buy@example.com");
  grant(account, 10003, RightKind::kBorrowed);
  grant(account, 10002, RightKind::kBorrowed);
  auto screen = open(1, 1);
  ASSERT_TRUE(settle());
  ASSERT_EQ(rows(screen->borrowBookListView()), 2);
  const int expiredRow = expireWhileShown("10003");
  ASSERT_GE(expiredRow, 0);
  auto delegate = screen->borrowListDelegate();

  // No network: an alert and no purchase.
  pf::Reachability::setStatusForTesting(pf::Reachability::Status::NotReachable, pf::Reachability::Status::NotReachable);
  tapRow(screen->borrowBookListView(), expiredRow);
  ASSERT_TRUE(answerAlert("立即购买"));
  ASSERT_FALSE(alerts().empty());
  EXPECT_EQ(alerts()[0].message, pf::String("买书要联网哦~"));
  ASSERT_TRUE(answerAlert("确定"));
  EXPECT_TRUE(purchase_->calls.empty());
  pf::Reachability::setStatusForTesting(pf::Reachability::Status::ReachableViaWiFi,
                                        pf::Reachability::Status::ReachableViaWiFi);

  // The store says NO: the row stays, the failure alert shows.
  auto buyButtonOf = [&](int row) { return cellAt(screen->borrowBookListView(), row)->buyButton(); };
  buyButtonOf(expiredRow)->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  ASSERT_EQ(purchase_->calls.size(), 1u);
  EXPECT_EQ(purchase_->calls[0].arguments[0], pf::Value("10003"));
  EXPECT_EQ(purchase_->calls[0].arguments[2], pf::Value(3));
  EXPECT_EQ(delegate->currentBuyBookIndex(), expiredRow);
  purchase_->finishPurchase(false);
  ASSERT_TRUE(settle());
  EXPECT_EQ(delegate->currentBuyBookIndex(), -1);
  EXPECT_EQ(rows(screen->borrowBookListView()), 2);
  ASSERT_FALSE(alerts().empty());
  EXPECT_EQ(alerts()[0].message, pf::String(Screen::kBuyFailedMessage));
  ASSERT_TRUE(answerAlert("确定"));

  // Paid, the bookstore confirming it still: said so, never "购买失败";
  // the row stays until the confirmation.
  buyButtonOf(expiredRow)->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  purchase_->finishPurchase(QVPurchaseOutcome::kConfirming);
  ASSERT_TRUE(settle());
  EXPECT_EQ(rows(screen->borrowBookListView()), 2);
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].message, pf::String(purchaseOutcomeMessage(QVPurchaseOutcome::kConfirming)));
  ASSERT_TRUE(answerAlert("关闭"));

  // YES after the rows moved: the bought book's row goes, found by its id.
  buyButtonOf(expiredRow)->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  swapBorrowedRows();
  store().setFault(kList, {Fault::Kind::kStall, 0, true});
  purchase_->finishPurchase(true);
  EXPECT_EQ(delegate->currentBuyBookIndex(), -1);
  ASSERT_EQ(QVBSCloudBookContainer::sharedCloudBookContainer()->numberOfCloudBooksWithType(1), 1);
  EXPECT_EQ(cloudBook(1, 0)->bookID(), pf::String("10002"));
  EXPECT_EQ(cloud_test::borrowedRows(), std::vector<std::string>{"10002"});
  ASSERT_FALSE(alerts().empty());
  EXPECT_EQ(alerts()[0].message, pf::String(Screen::kBoughtMessage));
}

TEST_F(CloudShelfScreenTest, ADownloadFinishingOnTheOtherTab) {
  const Account account = loginAs("cloud-other-tab@example.com");
  grant(account, 10004);
  grant(account, 10003, RightKind::kBorrowed);
  auto screen = open(0, 0);
  ASSERT_TRUE(settle());
  screen->didSelectedNavigationTitleIndex(1);
  ASSERT_TRUE(settle());
  ASSERT_EQ(rows(screen->borrowBookListView()), 1);
  // A download of the bought book, started from elsewhere, completes.
  QVBSCloudBookContainer::sharedCloudBookContainer()->downloadCloudBook_isAppStoreBook(cloudBook(0, 0), false);
  ASSERT_TRUE(runUntil([&] { return cloudBook(0, 0)->downloadState() == 3; }));
  auto cell = cellAt(screen->buyBookListView(), 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(cell->undownloadView()->isHidden());
  EXPECT_EQ(cloud_test::boughtRows(), std::vector<std::string>{"10004"});
}

}  // namespace
}  // namespace bookstore
