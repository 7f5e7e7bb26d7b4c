// The App Store purchases screen against the bookstore and the device's
// local store, which share the test's key: the list restored from the
// store's receipts, the binding to the logged-in account, its refusals and
// failures, and a purchase downloaded and opened from its row.
#include <gtest/gtest.h>

#include "app/frame/qv_controller_manager.h"
#include "bookshelf/shelf_screen_test_support.h"
#include "cloud/cloud_test_support.h"
#include "cloud/qv_bs_app_store_view_controller.h"
#include "cloud/qv_bs_cloud_book_container.h"
#include "cloud/qv_bs_table_view_cell.h"
#include "cloud/qv_cloud_sync_manager.h"
#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "platform/core/data.h"
#include "platform/system/file_manager.h"
#include "platform/ui/navigation_controller.h"
#include "service/qv_download_manager.h"
#include "store/purchase/iap_test_support.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

using Screen = QVBSAppStoreViewController;

double clockSeconds() { return pf::Date::now().timeIntervalSince1970(); }

// Joins the device's local store to a running bookstore. The tests call the screen's own handlers
// directly and then compare three things: what the rows show, which alerts came up, and which
// requests reached the bookstore.
class AppStoreScreenTest : public iap_testing::IapFixture<testing::BookstoreTest> {
 protected:
  void configureService() override { pointServiceAt(storeURL(Bookstore::kServicePath)); }
  // The override is const while store() is reached here through a non-const object, hence the
  // cast. The key returned is the bookstore's own receipt key, which is how the two stores come to
  // share it.
  std::string storeKey() const override { return const_cast<AppStoreScreenTest*>(this)->store().receiptKey(); }

  void SetUp() override {
    IapFixture::SetUp();
    db_ = cloud_test::openCloudDatabase();
    // open() asks the controller manager for the screen by its class name, so the classes are
    // registered before any test body runs.
    registerCloudClasses();
    reader_ = std::make_shared<shelf_test::RecordingReader>();
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, reader_);
  }
  // The order matters: downloads are paused and the loop is run while the screen still exists, and
  // only then are the window's and the fixture's references dropped.
  void TearDown() override {
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, nullptr);
    QVDownloadManager::defaultManager()->pauseAllDownloadTask();
    advance(1);
    settle();
    // A weak reference outlives the resets below. The handles local to a test body are gone by
    // now, so a screen that is still alive at the check is being held by something else, such as a
    // callback.
    pf::Weak<Screen> screen = screen_;
    window()->setRootViewController(nullptr);
    screen_.reset();
    navigation_.reset();
    settle();
    EXPECT_TRUE(screen.expired());
    IapFixture::TearDown();
  }

  // The screen pushed over the cloud shelf's place, and its list asked for.
  pf::Ref<Screen> open() {
    // A plain controller lies under the screen, so that closing the screen has something to return
    // to and onScreen() can turn false.
    navigation_ = pf::ui::NavigationController::withRoot(pf::make<pf::ui::ViewController>());
    window()->setRootViewController(navigation_);
    screen_ = pf::cast<Screen>(QVControllerManager::shareManager()->controllerWithClassName("QVBSAppStoreViewController"));
    EXPECT_NE(screen_, nullptr);
    if (!screen_) return nullptr;
    navigation_->pushViewController_animated(screen_, false);
    window()->layoutIfNeeded();
    return screen_;
  }
  // This looks at the top of the stack, not at the object's life: screen_ keeps the controller
  // alive after it has been popped.
  bool onScreen() const { return navigation_->topViewController() == screen_; }
  // Each row's name and its sync mark.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    auto table = screen_->tableView();
    table->layoutIfNeeded();
    for (int64_t row = 0; row < table->numberOfRowsInSection(0); ++row) {
      auto cell = pf::cast<QVBSTableViewCell>(table->cellForRowAtIndexPath({0, row}));
      // Name and mark are joined, so an unbound 孟子 reads "孟子未同步" and a bound one just "孟子". A cell
      // of another class gives "?", which fails the comparison instead of dereferencing null.
      out.push_back(cell ? cell->bookNameLabel()->text().utf8() + cell->syncLabel()->text().utf8() : "?");
    }
    return out;
  }
  std::string tip() const { return screen_->hud() ? screen_->hud()->caption().utf8() : ""; }
  std::string lastAlert() {
    // Time is moved on and the loop run before looking, so an alert that is still on its way up is
    // counted.
    advance(1);
    settle();
    const auto shown = alerts();
    return shown.empty() ? "" : shown.back().message.utf8();
  }
  // Counts what reached the bookstore, including the syncIAPBooks requests that tests post
  // themselves.
  size_t syncRequests() { return store().requestsWithAction("syncIAPBooks").size(); }
  void tapRow(int row) {
    screen_->tableView()->layoutIfNeeded();
    screen_->tableView_didSelectRowAtIndexPath(*screen_->tableView(), {0, row});
  }

  pf::Ref<QVDatabaseManager> db_;
  std::shared_ptr<shelf_test::RecordingReader> reader_;
  pf::Ref<pf::ui::NavigationController> navigation_;
  pf::Ref<Screen> screen_;
};

TEST_F(AppStoreScreenTest, TheListReversedAndItsBinding) {
  purchaseInStore("iPhone_ebook_10001_001");
  purchaseInStore("iPhone_ebook_10002_001");
  const std::string third = purchaseInStore("iPhone_ebook_10003_001");
  // 10003 is bound to another account already: it fails to bind here.
  loginAs("other@example.com");
  // Only the third receipt is sent, so 10001 and 10002 stay unbound. This request is also the
  // first of the two counted further down.
  post(pf::Dictionary{{"action", "syncIAPBooks"}, {"receiptData", pf::String(third)}});
  // The screen has to start with nobody logged in, so both the flag and the token of the other
  // account are cleared.
  QVGlobal::setIsLogin(false);
  QVGlobal::setToken(std::string());

  auto screen = open();
  // "同步" while the list is still loading records the click only.
  advance(0.1);
  ASSERT_TRUE(screen->isLoadding());
  screen->syncCurrentBooks();
  ASSERT_TRUE(runUntil([&] { return !screen->isLoadding(); }));
  // The purchases were made in the order 10001, 10002, 10003 and are listed the other way round.
  // The first row carries no mark because 10003 is already bound, though to somebody else.
  EXPECT_EQ(rows(), (std::vector<std::string>{"道德经", "孟子未同步", "论语未同步"}));

  screen->syncCurrentBooks();
  EXPECT_EQ(tip(), "您还没有登录，请您登录后同步书籍");
  EXPECT_EQ(syncRequests(), 1u) << "only the other account's";

  const Account account = loginAs("owner@example.com");
  screen->syncCurrentBooks();
  // Two is the test's own post plus the one request of the screen. The three purchases then split
  // into two bound and one failed.
  ASSERT_TRUE(runUntil([&] { return syncRequests() == 2 && !screen->isLoadding(); }));
  EXPECT_EQ(tip(), "同步完成，同步了2本，失败了1本");
  EXPECT_EQ(rows(), (std::vector<std::string>{"道德经", "孟子", "论语"})) << "every row is marked bound";
  // Asks the bookstore's database as well, since the rows alone would not show that the account
  // really received the book.
  EXPECT_TRUE(store().database().right(account.id, 10001, clockSeconds()));

  screen->syncCurrentBooks();
  // With every row marked bound there is nothing left to send, so the request count stays at two.
  EXPECT_EQ(tip(), "您没有可同步书籍");
  EXPECT_EQ(syncRequests(), 2u);
  const auto clicks = QVNavigation::getAllClickRecords();
  size_t syncClicks = 0;
  // The comparison adds 1 or 0. The four taps are the one during loading, the one without a login,
  // the one that binds and the one with nothing left.
  for (const auto& click : clicks) syncClicks += click->QVClickContent().utf8().find("synAppStoreBuyBookButton") != std::string::npos;
  EXPECT_EQ(syncClicks, 4u) << "every tap is recorded";
}

TEST_F(AppStoreScreenTest, NothingBoundLeavesTheRows) {
  const std::string receipt = purchaseInStore("iPhone_ebook_10001_001");
  loginAs("second@example.com");
  auto screen = open();
  ASSERT_TRUE(runUntil([&] { return !screen->isLoadding(); }));
  ASSERT_EQ(rows(), (std::vector<std::string>{"论语未同步"}));
  // Another account binds the purchase while the list is shown.
  loginAs("first@example.com");
  post(pf::Dictionary{{"action", "syncIAPBooks"}, {"receiptData", pf::String(receipt)}});
  loginAs("second@example.com");
  // The list was loaded before the other account's binding and still shows the row as unbound, so
  // the request goes out and its only purchase is refused. With no success at all the tip is the
  // plain failure, not the counts.
  screen->syncCurrentBooks();
  ASSERT_TRUE(runUntil([&] { return syncRequests() == 2 && !screen->isLoadding(); }));
  EXPECT_EQ(tip(), "同步失败");
  EXPECT_EQ(rows(), (std::vector<std::string>{"论语未同步"}));
  // Failed bindings give their message and leave the screen as it is.
  struct Case {
    int kind;
    const char* message;
  };
  // A null message means that no alert may appear. Kind 2 is silent here, whereas the list's own
  // failure handler has a text for it.
  const Case cases[] = {{0, "网络请求失败"}, {1, "数据出错"}, {3, "数据出错"}, {4, "服务器开小差了"}, {2, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Earlier alerts are not dismissed in this loop, so each case is measured by how much the
    // number grows.
    const size_t before = alerts().size();
    screen->didSyncAppStoreBooksFailed(c.kind);
    advance(1);
    settle();
    ASSERT_EQ(alerts().size(), before + (c.message ? 1 : 0));
    if (c.message) {
      EXPECT_EQ(alerts().back().message, pf::String(c.message));
    }
    EXPECT_TRUE(onScreen());
  }
}

TEST_F(AppStoreScreenTest, AnEmptyOrFailedListClosesTheScreen) {
  // A device without purchases: the request still goes (its receipt is
  // empty; the bookstore's log masks it), and the empty list closes.
  auto screen = open();
  ASSERT_TRUE(runUntil([&] { return !onScreen(); }));
  EXPECT_EQ(lastAlert(), "您没有app store书籍");
  const auto asked = store().requestsWithAction("getIAPOrderDetail");
  ASSERT_EQ(asked.size(), 1u);
  // The popped screen can still be asked, because the test holds a reference to it.
  EXPECT_FALSE(screen->isLoadding());

  struct Case {
    int kind;
    const char* message;
  };
  const Case cases[] = {{0, "网络请求失败"}, {1, "数据出错"},       {2, "获取appstore交易信息失败"},
                        {3, "数据出错"},     {4, "服务器开小差了"}, {9, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Each failure pops the screen, so the same controller is pushed again for the next case. Kind
    // 9 shows no alert but must close the screen all the same.
    navigation_->pushViewController_animated(screen_, false);
    settle();
    ASSERT_TRUE(onScreen());
    const size_t before = alerts().size();
    screen_->getAppStoreBooksFailed(c.kind);
    EXPECT_TRUE(runUntil([&] { return !onScreen(); }));
    advance(1);
    settle();
    ASSERT_EQ(alerts().size(), before + (c.message ? 1 : 0));
    if (c.message) {
      EXPECT_EQ(alerts().back().message, pf::String(c.message));
    }
  }
}

TEST_F(AppStoreScreenTest, ARowDownloadsForNobodyAndOpensWhenDone) {
  purchaseInStore("iPhone_ebook_10002_001");
  loginAs("reader@example.com");
  // A borrowed copy of the book is on the shelf, with its file.
  auto borrowed = QVEBook::buildEbook();
  borrowed->setBookId("10002");
  borrowed->setName("孟子");
  borrowed->setType(2);
  borrowed->setDownloadState(QVEBook::kDownloadDone);
  ASSERT_TRUE(db_->insertModelWithWithObject(borrowed));
  const std::string file = QVSandbox::qvCorporationBooksDirectory() + "/10002.epub";
  ASSERT_TRUE(pf::FileManager::createDirectory(QVSandbox::qvCorporationBooksDirectory(), true));
  // The test looks only at whether this file exists, to see that it is removed together with the
  // borrowed copy.
  ASSERT_TRUE(pf::Data::fromString("PK borrowed").writeToFile(file));

  auto screen = open();
  ASSERT_TRUE(runUntil([&] { return !screen->isLoadding(); }));
  ASSERT_EQ(screen->appStoreData().size(), 1u);
  EXPECT_EQ(screen->appStoreData()[0]->downloadState(), 0) << "a borrowed copy is no purchase";

  // The stalled file request keeps the download unfinished, so that the second tap meets a book
  // which is not ready yet.
  store().setFault("iapBookFile", {Fault::Kind::kStall, 0, true});
  tapRow(0);
  auto copy = QVBSCloudBookContainer::sharedCloudBookContainer()->ebookModelWithProductID("10002");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->type(), 1);
  EXPECT_EQ(copy->appStore(), 1);
  // Somebody is logged in, yet the copy made from the store purchase carries no user name and no
  // user id.
  EXPECT_EQ(copy->user(), pf::String(""));
  EXPECT_EQ(copy->userId(), pf::String(""));
  // One book in all shows that the borrowed copy was replaced and not joined by a second one. A
  // failed query would count as zero and fail as well.
  EXPECT_EQ(db_->getAllEBooks().value_or(std::vector<pf::Ref<QVEBook>>{}).size(), 1u);
  EXPECT_FALSE(pf::FileManager::fileExists(file)) << "the borrowed copy's file went with it";
  EXPECT_EQ(screen->appStoreData()[0]->downloadState(), 3);

  tapRow(0);
  EXPECT_EQ(lastAlert(), "该本书还没有下载完成");
  EXPECT_TRUE(reader_->opened.empty());
  ASSERT_TRUE(tapAlertButton("确定"));
  store().clearFault("iapBookFile");
  // The stalled transfer is dropped after the fault is cleared, so the download started next makes
  // a fresh request that can finish.
  QVDownloadManager::defaultManager()->pauseAllDownloadTask();
  settle();
  QVNavigation::downloadBookWithReadBook(copy);
  ASSERT_TRUE(runUntil([&] {
    return QVDatabaseManager::defaultManager()->isDownloadHasFinishedInBookShelfWithProductID("10002");
  })) << failureContext();
  tapRow(0);
  ASSERT_TRUE(settle());
  EXPECT_EQ(reader_->opened, std::vector<std::string>{"孟子"});
}

}  // namespace
}  // namespace bookstore
