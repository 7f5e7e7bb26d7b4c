// The reading screen with the real sync manager against the bookstore: the
// notes another home sent show in the open book's list, and a device whose
// clock is far off the bookstore's is told so.
#include <gtest/gtest.h>

#include "cloud/qv_cloud_sync_manager.h"
#include "foundation/qv_global.h"
#include "kernel/qv_kernel.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/qv_render_operation.h"
#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "platform/system/reachability.h"
#include "platform/system/screen.h"
#include "reader/marks/qv_bookmark_view_controller.h"
#include "reader/marks/qv_reader_left_view_controller.h"
#include "reader/screen/qv_reader_view_controller.h"
#include "tools/bookstore/actions_sync.h"
#include "tools/bookstore/text_util.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace reader_sync {

using Status = pf::Reachability::Status;

class ReaderCloudSyncTest : public testing::BookstoreTest {
 protected:
  static constexpr const char* kSampleEpub = QV_SOURCE_DIR "/resources/books/lunyu.epub";
  static constexpr const char* kBook = "10001";

  void SetUp() override {
    BookstoreTest::SetUp();
    registerModelClasses();
    QVDatabaseManager::defaultManager()->createAllBookShelfTables();
    QVDatabaseManager::defaultManager()->createQVClickTable();
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
    pf::Screen::setMainScreen(pf::Size{200, 300}, 2);
    QVReaderViewController::registerReaderOpener();
    markReaderTipsSeen();
    pf::Reachability::setStatusForTesting(Status::ReachableViaWiFi, Status::ReachableViaWiFi);
    manager_ = std::make_shared<QVCloudSyncManager>();
    QVSyncManager::setSharedManager(manager_);
    root_ = pf::make<pf::ui::ViewController>(&pf::ui::ViewController::init);
    window()->setRootViewController(root_);
    account_ = loginAs("ann@example.com");
  }

  void TearDown() override {
    if (screen_ && !screen_->isClosed()) screen_->close();
    screen_ = nullptr;
    QVRenderOperation::waitForPendingAdditions();
    QVRenderOperation::workingQueue()->cancelAllOperations();
    QVParserOperation::cancelAllTasks();
    EXPECT_TRUE(settle(120));
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, nullptr);
    QVKernel::setDefaultPageStyle(nullptr);
    QVSyncManager::setSharedManager(nullptr);
    pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
    BookstoreTest::TearDown();
  }

  bool settleAll() {
    QVRenderOperation::waitForPendingAdditions();
    return settle(120);
  }

  // The account's copy of the book on the shelf, as the store's download
  // builds it (buildEbook, with the logged-in account), opened as the
  // shelf does.
  void openBook() {
    if (!shelf_) {
      shelf_ = QVEBook::buildEbook();
      shelf_->setBookId(kBook);
      shelf_->setName("论语");
      shelf_->setType(1);
      int64_t row = 0;
      ASSERT_TRUE(QVDatabaseManager::defaultManager()->insertModelWithWithObject(shelf_, &row));
      shelf_->set_id(int32_t(row));
    }
    auto read = QVReadBook::readBookWithEBook(shelf_);
    read->setFilePath(kSampleEpub);
    screen_ = QVReaderViewController::openReaderWithReadBook_showBlock_hideBlock(
        read,
        [this](const pf::Ref<QVBaseReaderViewController>& s) {
          root_->presentViewController_animated_completion(s, false, nullptr);
        },
        [](const pf::Ref<QVBaseReaderViewController>& s) { s->dismissViewControllerAnimated_completion(false, nullptr); });
    screen_->show();
    ASSERT_TRUE(settleAll());
  }

  bool syncSettled() {
    const bool done = runUntil([&] { return !manager_->isSyncForBook(kBook); });
    return settleAll() && done;
  }

  std::shared_ptr<QVCloudSyncManager> manager_;
  pf::Ref<QVEBook> shelf_;
  pf::Ref<pf::ui::ViewController> root_;
  pf::Ref<QVReaderViewController> screen_;
  Account account_;
};

TEST_F(ReaderCloudSyncTest, TheOtherHomesNotesShowAfterOpening) {
  seedSyncNotes(store(), account_.id, 10001, 3);
  openBook();
  ASSERT_TRUE(runUntil([&] {
    return !manager_->isSyncForBook(kBook) && !store().requestsWithAction("getBookCloudSyncReadInfo").empty();
  })) << failureContext();
  ASSERT_TRUE(settleAll());
  const auto notes = QVBookMarkDatabaseManager::notesForBook_orderBy_includeDeleted(kBook, 0, false);
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->size(), 3u);
  EXPECT_GT(QVCloudSyncManager::syncVersionTimeForBook(kBook), 0u);

  screen_->showLeftView();
  advance(1);
  auto panel = screen_->leftViewController();
  ASSERT_TRUE(panel);
  panel->topBtnClicked(panel->topButtons()[QVReaderLeftViewController::kPageNotes].get());
  advance(1);
  ASSERT_TRUE(settleAll());
  ASSERT_EQ(panel->noteView()->bookmarks().size(), 3u);
  const auto first = panel->noteView()->bookmarks().front();
  EXPECT_EQ(first->text().utf8(), "第1处划线");
  EXPECT_EQ(first->noteText().utf8(), "批注 1");
}

// The bookstore's clock set apart from this device's, opening after opening:
// the screen tells of a clock hours or days off once, not at every sync,
// and of a right clock nothing; the marks sync all the same.
TEST_F(ReaderCloudSyncTest, AClockFarOffIsToldOnTheReadingScreenOnce) {
  struct Case {
    const char* what;
    double bookstoreAhead;
    const char* told;  // nullptr: nothing of the clock
  };
  const Case cases[] = {
      {"the clocks agree", 0, nullptr},
      {"three hours behind", 3 * 3600, "本机时间与书城相差3小时，同步按书城时间进行，请校准时间"},
      {"the same again", 3 * 3600, nullptr},
      {"a few seconds more", 3 * 3600 + 20, nullptr},
      {"400 days ahead", -400.0 * 86400, "本机时间与书城相差400天，同步按书城时间进行，请校准时间"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The test's clock is its own: the bookstore's is set that far from it
    // and the case's seconds more.
    setSyncClockAhead(store(), pf::Date::now().timeIntervalSince1970() - nowSeconds() + c.bookstoreAhead);
    const size_t asked = store().requestsWithAction("getBookCloudSyncReadInfo").size();
    openBook();
    ASSERT_TRUE(syncSettled()) << failureContext();
    EXPECT_GT(store().requestsWithAction("getBookCloudSyncReadInfo").size(), asked);
    const auto hud = screen_->hud();
    const std::string caption = hud ? hud->caption().utf8() : "";
    if (c.told) {
      EXPECT_EQ(caption, c.told);
    } else {
      EXPECT_EQ(caption.find("本机时间"), std::string::npos) << caption;
    }
    EXPECT_NEAR(QVCloudSyncManager::clockOffset(), c.bookstoreAhead, 5);
    screen_->close();
    ASSERT_TRUE(syncSettled());
    screen_ = nullptr;
  }
}

}  // namespace reader_sync
}  // namespace bookstore
