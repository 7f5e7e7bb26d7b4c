#include "cloud/qv_bs_cloud_book_container.h"

#include <gtest/gtest.h>

#include "app/services/qv_stand_in.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/testing/platform_test.h"

namespace {

class CloudBookContainerTest : public pf::testing::PlatformTest {};

TEST_F(CloudBookContainerTest, OneContainerMarksEveryRowOfTheProductNotDownloaded) {
  registerModelClasses();
  auto db = QVDatabaseManager::defaultManager();
  db->upgradeCloudDatabase();
  for (int relation : {1, QVBSCloudBook::kRelationBorrowed}) {
    auto book = pf::make<QVBSCloudBook>();
    book->setBookID("10002");
    book->setRelationType(relation);
    book->setDownloadState(3);
    ASSERT_TRUE(db->insertToDBWithCloudBook(book));
  }
  auto other = pf::make<QVBSCloudBook>();
  other->setBookID("10003");
  other->setRelationType(1);
  other->setDownloadState(3);
  ASSERT_TRUE(db->insertToDBWithCloudBook(other));

  auto container = QVBSCloudBookContainer::sharedCloudBookContainer();
  EXPECT_EQ(container, QVBSCloudBookContainer::sharedCloudBookContainer());
  container->modifyCloudBookToUndownloadStateWithProductID("10002");
  EXPECT_EQ(db->cloudPurchaseBookWithProductID("10002")->downloadState(), 0);
  EXPECT_EQ(db->cloudBorrowBookWithProductID("10002")->downloadState(), 0);
  EXPECT_EQ(db->cloudPurchaseBookWithProductID("10003")->downloadState(), 3);
}

TEST_F(CloudBookContainerTest, RefreshesAreRecordedWithTheirOrigin) {
  auto container = QVBSCloudBookContainer::sharedCloudBookContainer();
  container->updateBuyBookListWithCompletionBlock_failedBlock_fromType(nullptr, nullptr, 0);
  container->updateBorrowBookListWithCompletionBlock_failedBlock_fromType([] {}, nullptr, 1);
  const auto calls = QVStandIn::calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "updateBuyBookListWithCompletionBlock_failedBlock_fromType");
  EXPECT_EQ(pf::Value(calls[0].arguments), pf::Value(pf::Array{false, false, 0}));
  EXPECT_EQ(calls[1].name, "updateBorrowBookListWithCompletionBlock_failedBlock_fromType");
  EXPECT_EQ(pf::Value(calls[1].arguments), pf::Value(pf::Array{true, false, 1}));
}

}  // namespace
