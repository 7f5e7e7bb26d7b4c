/*
 * Exercises replacing, converting and deleting shelf books through QVNavigation, with the
 * database, the books directory and the fixture's HTTP server all in play. Each test stores its
 * starting rows through the shared manager, calls QVNavigation, then searches the table again, so
 * the assertions see what was stored and not just the object passed in. Download behaviour is
 * judged by the requests that reach the server.
 */
#include <gtest/gtest.h>

#include "foundation/qv_sandbox.h"
#include "foundation/qv_version_manager.h"
#include "app/screens/qv_navigation.h"
#include "model/model_classes.h"
#include "model/qv_cloud_book.h"
#include "model/qv_database_manager.h"
#include "platform/core/class_registry.h"
#include "platform/core/data.h"
#include "platform/system/file_manager.h"
#include "platform/testing/platform_test.h"
#include "service/qv_download_manager.h"
#include "service/qv_http_client.h"

namespace {

class NavigationOverlayTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // The plist has to be in place before QVReadVersionConfig runs below, since the version
    // manager is handed whatever that call returns.
    bundlePlist(kVersionConfigFileName,
                pf::Value(pf::Dictionary{{IS_ONLINE_FLAG, "0"},
                                         {HTTP_TEST_URL, serverURL("/service")},
                                         {CHANNLE_ID, "channel-7"}}));
    QVVersionManager::defaultVersionManager()->setIVerDic(QVReadVersionConfig());
    QVHTTPClient::cleanUp();
    registerModelClasses();
    manager_ = QVDatabaseManager::defaultManager();
    manager_->createAllBookShelfTables();
    manager_->createAllBookShelfTriggers();
  }

  // Returns every row for the book id, so a test can tell a replaced row from a duplicated one. A
  // search that yields no value gives an empty vector, and `.at(0)` on that throws.
  static std::vector<pf::Ref<QVEBook>> rows(const std::string& bookId) {
    // The class is found by name and dereferenced unchecked, so this relies on
    // registerModelClasses having run in SetUp.
    const pf::ClassInfo* cls = pf::classNamed("QVEBook");
    auto found = QVDatabaseManager::getUsingDBHelper()->search(*cls, "bookId = ?", {pf::Value(bookId)});
    std::vector<pf::Ref<QVEBook>> out;
    for (const auto& o : found.value_or(std::vector<pf::Ref<pf::Object>>{})) {
      out.push_back(std::dynamic_pointer_cast<QVEBook>(o));
    }
    return out;
  }

  static std::string bookFile(const std::string& bookId) {
    return QVSandbox::qvCorporationBooksDirectory() + "/" + bookId + ".epub";
  }

  pf::Ref<QVDatabaseManager> manager_;
};

TEST_F(NavigationOverlayTest, OverlayLeavesOneNewRowAndStartsTheDownload) {
  auto old = QVEBook::buildEbook();
  old->setBookId("p42");
  old->setType(0);
  old->setDownloadState(4);
  old->setBorrowDuration(30);
  ASSERT_TRUE(manager_->insertModelWithWithObject(old));
  ASSERT_TRUE(pf::FileManager::createDirectory(QVSandbox::qvCorporationBooksDirectory(), true));
  // Known content stands in for the trial's file, so the check further down can tell whether the
  // old bytes survived.
  ASSERT_TRUE(pf::Data::fromString("trial copy").writeToFile(bookFile("p42")));

  // Working on a stored copy gives the overlay a book with a real row id, which it needs to delete
  // the old row.
  auto copy = rows("p42").at(0);
  copy->setType(1);  // the full book replaces the trial
  QVNavigation::overlayEBookWithEBook(copy);

  auto now = rows("p42");
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0]->type(), 1);
  EXPECT_EQ(now[0]->isNew(), 1);
  // The trial was stored with 30; the overlay resets it to 0 before inserting the new row.
  EXPECT_EQ(now[0]->borrowDuration(), 0);
  // The trial's file went before the new download began.
  EXPECT_NE(pf::Data::contentsOfFile(bookFile("p42")).value_or(pf::Data()).view(), "trial copy");
  // The request arrives asynchronously, so the test waits for it before counting.
  ASSERT_TRUE(runUntil([&] { return !requestsWithAction("getBookFile").empty(); }));
  EXPECT_EQ(requestsWithAction("getBookFile").size(), 1u);
  EXPECT_EQ(QVNavigation::checkBookInBookShelfWithProductId("p42"),
            QVNavigation::kShelfStateDownloading);
}

// Covers both exits of the delete. With no shelf row it returns early and the cloud record stays
// at downloading; once a row exists and is deleted, the same call moves the record to not
// downloaded.
TEST_F(NavigationOverlayTest, DeletingKeepsTheCloudStateWhenNothingWasDeleted) {
  auto cloud = pf::make<QVBSCloudBook>();
  cloud->setBookID("p7");
  cloud->setRelationType(QVBSCloudBook::kRelationBorrowed);
  cloud->setDownloadState(QVBSCloudBook::kCloudDownloading);
  ASSERT_TRUE(manager_->insertToDBWithCloudBook(cloud));

  QVNavigation::deleteEBookFileAndDatabaseRecordWithProductId("p7");  // not on the shelf
  EXPECT_EQ(manager_->cloudBorrowBookWithProductID("p7")->downloadState(),
            QVBSCloudBook::kCloudDownloading);

  auto shelf = QVEBook::buildEbook();
  shelf->setBookId("p7");
  shelf->setType(2);
  ASSERT_TRUE(manager_->insertModelWithWithObject(shelf));
  QVNavigation::deleteEBookFileAndDatabaseRecordWithProductId("p7");
  EXPECT_TRUE(rows("p7").empty());
  EXPECT_EQ(manager_->cloudBorrowBookWithProductID("p7")->downloadState(),
            QVBSCloudBook::kCloudNotDownloaded);
}

TEST_F(NavigationOverlayTest, BorrowedBookBecomesBoughtInPlace) {
  auto borrowed = QVEBook::buildEbook();
  borrowed->setBookId("p8");
  borrowed->setType(2);
  borrowed->setDownloadState(4);
  int64_t rowId = 0;
  // Keeps the row id so the test can prove that the row was updated rather than deleted and
  // inserted again.
  ASSERT_TRUE(manager_->insertModelWithWithObject(borrowed, &rowId));
  auto stored = rows("p8").at(0);
  QVNavigation::overlayBorrowEBookWithEBook(stored);
  auto now = rows("p8");
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0]->_id(), rowId);
  // The stored download state 4 lies outside 1 to 3, so the answer comes from the type, which went
  // from 2 to 1.
  EXPECT_EQ(QVNavigation::checkBookInBookShelfWithProductId("p8"), QVNavigation::kShelfStateBought);
  EXPECT_TRUE(requests().empty());  // the file stays; nothing is downloaded
}

}  // namespace
