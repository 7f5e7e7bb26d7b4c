// Books the application itself puts on the shelf take part in the sync: one
// bought in-app or borrowed on the store's detail page, downloaded, opened
// from its read button, noted and bookmarked in the reading screen and
// closed, is found with both marks on another home of the account; so is one
// bought before any login once its purchase is bound to the account.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/frame/qv_controller_manager.h"
#include "cloud/qv_bs_app_store_view_controller.h"
#include "cloud/qv_cloud_sync_manager.h"
#include "cloud/qv_sync_marks.h"
#include "foundation/qv_global.h"
#include "kernel/qv_kernel.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/qv_render_operation.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "platform/core/format.h"
#include "platform/core/singleton.h"
#include "platform/system/reachability.h"
#include "platform/testing/touches.h"
#include "platform/ui/navigation_controller.h"
#include "reader/marks/qv_write_note_view_controller.h"
#include "reader/pages/qv_page_view.h"
#include "reader/screen/qv_reader_view_controller.h"
#include "service/qv_download_manager.h"
#include "store/purchase/iap_test_support.h"
#include "store/qv_book_detail_section_header_view.h"
#include "store/qv_book_detail_view_controller.h"
#include "store/qv_shopping_car_btn.h"
#include "store/store_classes.h"
#include "tools/bookstore/actions_sync.h"
#include "tools/bookstore/text_util.h"
#include "tools/bookstore/testing/bookstore_fixture.h"
#include "tools/bookstore/testing/qvsync_homes.h"

namespace bookstore {
namespace {

using Page = QVBookDetailViewController;
using Status = pf::Reachability::Status;

constexpr int64_t kBoughtBook = 10002;
constexpr int64_t kBorrowBook = 10006;

class StoreBookSyncTest : public testing::QvsyncHomes<iap_testing::IapFixture<testing::BookstoreTest>> {
 protected:
  void configureService() override { pointServiceAt(storeURL(Bookstore::kServicePath)); }
  std::string storeKey() const override { return const_cast<StoreBookSyncTest*>(this)->store().receiptKey(); }

  void SetUp() override {
    QvsyncHomes::SetUp();
    registerBookDetailClasses();
    registerStorePurchaseClasses();
    registerCloudClasses();
    auto db = QVDatabaseManager::defaultManager();
    db->createAllBookShelfTables();
    db->createAllBookShelfTriggers();
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
    QVReaderViewController::registerReaderOpener();
    markReaderTipsSeen();
    QVGlobal::setIsAlreadyShowDoLineTip(true);
    pf::Reachability::setStatusForTesting(Status::ReachableViaWiFi, Status::ReachableViaWiFi);
    sync_ = std::make_shared<QVCloudSyncManager>();
    QVSyncManager::setSharedManager(sync_);
  }
  void TearDown() override {
    if (auto reader = openReader(); reader && !reader->isClosed()) reader->close();
    QVRenderOperation::waitForPendingAdditions();
    QVRenderOperation::workingQueue()->cancelAllOperations();
    QVParserOperation::cancelAllTasks();
    QVDownloadManager::defaultManager()->pauseAllDownloadTask();
    EXPECT_TRUE(settle(120));
    while (!alerts().empty() && tapAlertButton(int64_t{0})) settle();
    if (auto root = pf::cast<pf::ui::ViewController>(window()->rootViewController());
        root && root->presentedViewController()) {
      root->dismissViewControllerAnimated_completion(false, nullptr);
      settle();
    }
    window()->setRootViewController(nullptr);
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, nullptr);
    QVKernel::setDefaultPageStyle(nullptr);
    QVSyncManager::setSharedManager(nullptr);
    pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
    pf::Singleton::reset(QVShoppingCarBtn::kSingletonName);
    QvsyncHomes::TearDown();
  }

  // The detail page as the router makes it, shown in a navigation
  // controller, its replies in.
  pf::Ref<Page> openPage(int64_t productId) {
    auto page = pf::cast<Page>(QVNavigation::openDetailViewControllerWithProductId_From(std::to_string(productId), 0));
    EXPECT_TRUE(page);
    if (!page) return nullptr;
    window()->setRootViewController(pf::ui::NavigationController::withRoot(page));
    waitForReplies(*page);
    return page;
  }
  void waitForReplies(Page& page) {
    EXPECT_TRUE(runUntil([&] { return page.isViewLoaded() && !page.hasPendingRequest(); })) << failureContext();
    settle();
  }
  static pf::Ref<QVEBook> shelfBook(int64_t productId) {
    return QVNavigation::eBookFromBookShelfWithProductId(std::to_string(productId));
  }
  bool waitForDownload(int64_t productId) {
    const bool done = runUntil([&] {
      auto book = shelfBook(productId);
      return book && (book->downloadState() == QVEBook::kDownloadDone ||
                      book->downloadState() == QVEBook::kDownloadPaused);
    });
    settle();
    auto book = shelfBook(productId);
    return done && book && book->downloadState() == QVEBook::kDownloadDone;
  }
  // The header's price tapped and the purchase confirmed; the download
  // offer is left, and the book comes down by the header's button.
  void buyAndDownload(Page& page) {
    tapButton(*page.sectionHeader()->leftBuyBtn());
    ASSERT_TRUE(runUntil([&] { return !alerts().empty(); })) << failureContext();
    settle();
    closeAlerts();
    ASSERT_EQ(page.sectionHeader()->leftBuyBtn()->titleForState(pf::ui::ControlStateNormal).utf8(), "全本下载");
    tapButton(*page.sectionHeader()->leftBuyBtn());
  }
  // The App Store purchases screen, opened as the cloud shelf pushes it:
  // its list restored from the device's store, then its sync button tapped.
  void bindStorePurchases() {
    auto navigation = pf::ui::NavigationController::withRoot(pf::make<pf::ui::ViewController>());
    window()->setRootViewController(navigation);
    auto screen = pf::cast<QVBSAppStoreViewController>(
        QVControllerManager::shareManager()->controllerWithClassName("QVBSAppStoreViewController"));
    ASSERT_TRUE(screen);
    navigation->pushViewController_animated(screen, false);
    window()->layoutIfNeeded();
    ASSERT_TRUE(runUntil([&] { return !screen->isLoadding() && !screen->appStoreData().empty(); }))
        << failureContext();
    const size_t before = store().requestsWithAction("syncIAPBooks").size();
    screen->syncButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
    ASSERT_TRUE(runUntil([&] {
      return store().requestsWithAction("syncIAPBooks").size() == before + 1 && !screen->isLoadding();
    })) << failureContext();
    settle();
    window()->setRootViewController(nullptr);
    settle();
  }
  // Opens the reading screen from the detail page's read button, notes and
  // bookmarks a page, closes it; the marks made, once the closing's sync
  // has ended with nothing left to send.
  std::vector<std::string> readNoteAndClose(Page& page, const std::string& id, const std::string& readButton,
                                            const std::string& note) {
    auto screen = tapToRead(page, readButton);
    EXPECT_TRUE(screen);
    if (!screen) return {};
    EXPECT_FALSE(screen->openBookFailed()) << failureContext();
    EXPECT_TRUE(syncsSettled(id));
    noteAndBookmark(*screen, note);
    if (HasFatalFailure()) return {};
    auto made = localMarks(id);
    EXPECT_EQ(made.size(), 2u);
    screen->close();
    advance(1);
    EXPECT_TRUE(syncsSettled(id)) << failureContext();
    EXPECT_TRUE(QVSyncMarks::unsyncedMarksForBook_type(id, QVSyncMarks::kKindNotes).empty());
    EXPECT_TRUE(QVSyncMarks::unsyncedMarksForBook_type(id, QVSyncMarks::kKindBookmarks).empty());
    return made;
  }
  // The alerts shown, each closed by its first button.
  void closeAlerts() {
    while (!alerts().empty() && tapAlertButton(int64_t{0})) {
      advance(1);
      settle();
    }
  }
  static pf::ui::Button* headerButton(Page& page, const std::string& title) {
    auto header = page.sectionHeader();
    for (auto* candidate : {header->leftBuyBtn().get(), header->rightBtn().get()}) {
      if (!candidate->isHidden() && candidate->titleForState(pf::ui::ControlStateNormal).utf8() == title) {
        return candidate;
      }
    }
    return nullptr;
  }
  void tapButton(pf::ui::View& button) {
    const pf::Rect bounds = button.bounds();
    tap(button.convertPoint_toView(
        pf::Point{bounds.minX() + bounds.width() / 2, bounds.minY() + bounds.height() / 2}, nullptr));
  }

  pf::Ref<QVReaderViewController> openReader() const {
    for (const auto& controller : presentedChain()) {
      if (auto reader = pf::cast<QVReaderViewController>(controller)) return reader;
    }
    return nullptr;
  }
  // Taps the header's read button and waits for the reading screen and the
  // sync its opening starts.
  pf::Ref<QVReaderViewController> tapToRead(Page& page, const std::string& title) {
    auto* button = headerButton(page, title);
    EXPECT_TRUE(button) << "no button " << title;
    if (!button) return nullptr;
    tapButton(*button);
    advance(1);
    EXPECT_TRUE(runUntil([&] { return openReader() != nullptr; })) << failureContext();
    QVRenderOperation::waitForPendingAdditions();
    EXPECT_TRUE(settle(120));
    return openReader();
  }
  bool syncsSettled(const std::string& bookId) {
    const bool done = runUntil([&] { return !sync_->isSyncForBook(bookId); });
    QVRenderOperation::waitForPendingAdditions();
    return settle(120) && done;
  }

  // A word of the screen's current page, pressed and lifted: the selection's
  // menu shows. Pages are turned until one has a word.
  bool selectAWord(QVReaderViewController& screen) {
    auto controller = screen.contentViewController();
    for (int turn = 0; turn < 6; ++turn) {
      auto page = std::dynamic_pointer_cast<QVPageView>(controller->contentScrollView()->curContentPageView());
      if (!page) return false;
      for (double y = 40; y < page->bounds().height() - 40; y += 7) {
        const pf::Point p{page->bounds().width() / 2, y};
        auto rects = controller->kernel()->selectedRectsOnPage_atPoint_error(page->page(), p, nullptr);
        if (!rects || rects->empty()) continue;
        auto finger = std::make_unique<pf::testing::Finger>(*window(), page->convertPoint_toView(p, window().get()));
        advance(0.45);
        finger->lift();
        settle();
        return true;
      }
      controller->scrollToNextPage(false);
      QVRenderOperation::waitForPendingAdditions();
      settle(120);
    }
    return false;
  }
  pf::Ref<QVWriteNoteViewController> presentedWriter() const {
    auto chain = presentedChain();
    auto nav = chain.empty() ? nullptr : pf::cast<pf::ui::NavigationController>(chain.back());
    return nav ? pf::cast<QVWriteNoteViewController>(nav->topViewController()) : nullptr;
  }
  // A note written through the selection's menu and the note writer, and a
  // bookmark of the page, as the user makes them.
  void noteAndBookmark(QVReaderViewController& screen, const std::string& note) {
    ASSERT_TRUE(selectAWord(screen)) << "no word to note";
    ASSERT_TRUE(tapMenuItem("笔记")) << failureContext();
    advance(1);
    settle();
    ASSERT_TRUE(presentedWriter()) << failureContext();
    typeText(pf::String(note));
    ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Right, 0));
    advance(1);
    settle();
    ASSERT_FALSE(presentedWriter());
    ASSERT_TRUE(screen.contentViewController()->addBookmarkForCurPage());
  }
  // The book's marks here, as "type:chapter:start note".
  static std::vector<std::string> localMarks(const std::string& bookId) {
    std::vector<std::string> out;
    const auto list = QVBookMarkDatabaseManager::allBookmarksAndNotesForBook_orderBy(
        bookId, QVBookMarkDatabaseManager::kOrderPosition);
    for (const auto& m : list.value_or(std::vector<pf::Ref<QVBookMark>>{})) {
      out.push_back(pf::format("%d:%d %@", m->chapterIndex(), m->elementStartIndex(), m->noteText()));
    }
    return out;
  }

  std::shared_ptr<QVCloudSyncManager> sync_;
};

// Bought in-app and borrowed, each through the detail page's own buttons,
// downloaded, read and marked: the second home of the account finds the
// note and the bookmark, and the first home's copy has nothing left to send.
TEST_F(StoreBookSyncTest, ABoughtAndABorrowedBookMarkedInTheReaderAreOnTheSecondHome) {
  struct Case {
    const char* what;
    int64_t book;
    std::function<void(Page&)> obtain;
    std::string readButton;
    int32_t type;
  };
  const Case cases[] = {
      {"bought in-app", kBoughtBook, [&](Page& page) { buyAndDownload(page); }, "阅读", 1},
      {"borrowed", kBorrowBook, [&](Page& page) { page.getBorrowBook(); }, "阅读（还剩30天）", 2},
  };
  const Account ann = loginAs("ann@example.com");
  ok("second", {"login", "ann@example.com"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = std::to_string(c.book);
    auto page = openPage(c.book);
    ASSERT_TRUE(page);
    c.obtain(*page);
    ASSERT_TRUE(waitForDownload(c.book)) << failureContext();
    // The shelf's record is the one the store's path made.
    auto shelf = shelfBook(c.book);
    ASSERT_TRUE(shelf);
    EXPECT_EQ(shelf->type(), c.type);
    EXPECT_EQ(shelf->user().utf8(), QVGlobal::getUserName().value_or(""));
    ASSERT_TRUE(QVSyncManager::sharedManager()->canSyncForBook(shelf));

    page->requestBookInfo();
    waitForReplies(*page);
    const auto made = readNoteAndClose(*page, id, c.readButton, std::string("读") + c.what);
    if (HasFailure()) return;

    ok("second", {"open", id});
    EXPECT_EQ(marksOf("second", id), made);
  }
  EXPECT_EQ(syncedNoteCount(store(), ann.id), 2u);
}

// Bought on a device nobody is logged in on, downloaded there, then the
// buyer logs in and binds the purchase on the App Store screen: from then on
// the shelf's record is the account's and its marks reach the account's
// other homes. Before the binding it is nobody's and stays out of the sync.
TEST_F(StoreBookSyncTest, ABookBoughtBeforeLoginIsSyncedOnceItsPurchaseIsBound) {
  constexpr int64_t kBook = 10001;
  const std::string id = std::to_string(kBook);
  ASSERT_FALSE(QVGlobal::isLogin());
  {
    auto page = openPage(kBook);
    ASSERT_TRUE(page);
    buyAndDownload(*page);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitForDownload(kBook)) << failureContext();
    window()->setRootViewController(nullptr);
    settle();
  }
  auto shelf = shelfBook(kBook);
  ASSERT_TRUE(shelf);
  EXPECT_EQ(shelf->type(), 1);
  EXPECT_EQ(shelf->user().utf8(), "");

  const Account ann = loginAs("ann@example.com");
  ok("second", {"login", "ann@example.com"});
  EXPECT_FALSE(QVSyncManager::sharedManager()->canSyncForBook(shelfBook(kBook))) << "nobody's until bound";
  bindStorePurchases();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(store().database().right(ann.id, kBook, nowSeconds()));
  shelf = shelfBook(kBook);
  ASSERT_TRUE(shelf);
  EXPECT_EQ(shelf->user().utf8(), QVGlobal::getUserName().value_or("-"));
  ASSERT_TRUE(QVSyncManager::sharedManager()->canSyncForBook(shelf));

  auto page = openPage(kBook);
  ASSERT_TRUE(page);
  const auto made = readNoteAndClose(*page, id, "阅读", "登录前买的");
  if (HasFailure()) return;
  ok("second", {"open", id});
  EXPECT_EQ(marksOf("second", id), made);
  EXPECT_EQ(syncedNoteCount(store(), ann.id), 1u);
}

}  // namespace
}  // namespace bookstore
