// The shelf screen against the bookstore: a download left running goes on
// when its cell shows, a tap pauses it, the next resumes it from the store,
// and once the file is in place a tap opens the book.
#include <gtest/gtest.h>

#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_navigation.h"
#include "bookshelf/bookshelf_classes.h"
#include "bookshelf/qv_bs_view_controller.h"
#include "bookshelf/shelf_screen_test_support.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/ui/navigation_controller.h"
#include "service/qv_download_handler.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

class ShelfDownloadTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerModelClasses();
    registerBookshelfClasses();
    auto db = QVDatabaseManager::defaultManager();
    db->createAllBookShelfTables();
    db->createAllBookShelfTriggers();
    reader_ = std::make_shared<shelf_test::RecordingReader>();
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, reader_);
  }
  void TearDown() override {
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, nullptr);
    BookstoreTest::TearDown();
  }
  size_t count(const std::string& name) const {
    size_t n = 0;
    for (const auto& posted : notificationNames()) n += posted == name;
    return n;
  }
  pf::Ref<QVEBook> row() const {
    auto all = QVDatabaseManager::defaultManager()->getAllEBooks().value_or(std::vector<pf::Ref<QVEBook>>{});
    return all.empty() ? nullptr : all.front();
  }
  std::shared_ptr<shelf_test::RecordingReader> reader_;
};

TEST_F(ShelfDownloadTest, RunningThenPausedWithItsMarkThenResumedFromTheStoreThenOpened) {
  const Account reader = loginAs("shelf@example.com");
  grant(reader, 10004, RightKind::kBought);

  // A download that was running when the application stopped.
  auto book = QVEBook::buildEbook();
  book->setBookId("10004");
  book->setName("庄子（选）");
  book->setType(1);
  book->setDownloadState(QVEBook::kDownloadRunning);
  book->setDownloadProgress(0);
  ASSERT_TRUE(QVDatabaseManager::defaultManager()->insertModelWithWithObject(book));

  auto shelf = pf::cast<QVBSViewController>(
      QVControllerManager::shareManager()->controllerWithClassName("QVBSViewController"));
  ASSERT_NE(shelf, nullptr);
  window()->setRootViewController(pf::ui::NavigationController::withRoot(shelf));
  // Laid out without letting the main loop run: the download the cell
  // starts cannot end before the tap, which pauses it.
  window()->layoutIfNeeded();
  shelf->collectionView()->layoutIfNeeded();
  const pf::ui::IndexPath first{0, 0};
  auto cell = pf::cast<QVCollectionCell>(shelf->collectionView()->cellForItemAtIndexPath(first));
  ASSERT_NE(cell, nullptr);
  ASSERT_NE(cell->handler(), nullptr) << "its cell started it again";
  EXPECT_EQ(row()->downloadState(), QVEBook::kDownloadRunning);

  shelf->tapItemAtIndexPath(first);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(cell->isPaused());
  ASSERT_NE(cell->pauseImage(), nullptr);
  EXPECT_NE(cell->pauseImage()->superview(), nullptr) << "the pause mark shows";
  EXPECT_EQ(row()->downloadState(), QVEBook::kDownloadPaused);
  EXPECT_TRUE(reader_->opened.empty());

  shelf->tapItemAtIndexPath(first);
  EXPECT_FALSE(cell->isPaused());
  ASSERT_TRUE(runUntil([&] { return count(DownloadBookFileCompletedNotification) > 0; })) << failureContext();
  EXPECT_EQ(row()->downloadState(), QVEBook::kDownloadDone);
  EXPECT_FLOAT_EQ(row()->downloadProgress(), 1);
  EXPECT_FALSE(store().requestsWithAction("getBookFile").empty());

  shelf->tapItemAtIndexPath(first);
  advance(1);
  EXPECT_EQ(reader_->opened, std::vector<std::string>{"庄子（选）"});
}

}  // namespace
}  // namespace bookstore
