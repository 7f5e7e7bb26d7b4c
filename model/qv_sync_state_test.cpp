/*
 * Checks that stored values stay apart by account and that the account key follows the login
 * state. The steps of a test build on each other, so their order matters.
 */
#include "model/qv_sync_state.h"

#include <gtest/gtest.h>

#include "foundation/qv_global.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/testing/platform_test.h"

namespace {

class SyncStateTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    registerModelClasses();
  }
};

TEST_F(SyncStateTest, ValuesBelongToTheirAccount) {
  EXPECT_FALSE(QVSyncState::value("id:1", "Sync:10001"));
  ASSERT_TRUE(QVSyncState::setValue("id:1", "Sync:10001", "1700000000"));
  ASSERT_TRUE(QVSyncState::setValue("id:2", "Sync:10001", "1600000000"));
  // The same pair as the first write: the later value must win, and the row of id:2 must keep
  // 1600000000.
  ASSERT_TRUE(QVSyncState::setValue("id:1", "Sync:10001", "1700000500"));
  EXPECT_EQ(QVSyncState::value("id:1", "Sync:10001"), "1700000500");
  EXPECT_EQ(QVSyncState::value("id:2", "Sync:10001"), "1600000000");
  EXPECT_FALSE(QVSyncState::value("id:3", "Sync:10001"));
  // Kept in the database file itself, beside the rows it describes.
  EXPECT_TRUE(QVDatabaseManager::getUsingDBHelper()->tableExists(QVSyncState::kTableName));

  ASSERT_TRUE(QVSyncState::removeValue("id:2", "Sync:10001"));
  EXPECT_FALSE(QVSyncState::value("id:2", "Sync:10001"));
  EXPECT_TRUE(QVSyncState::value("id:1", "Sync:10001"));
  // Put back so that the removal below has two accounts to clear; without it the last check on
  // id:2 would pass whatever that call did.
  ASSERT_TRUE(QVSyncState::setValue("id:2", "Sync:10001", "1"));
  ASSERT_TRUE(QVSyncState::removeValueOfAllAccounts("Sync:10001"));
  EXPECT_FALSE(QVSyncState::value("id:1", "Sync:10001"));
  EXPECT_FALSE(QVSyncState::value("id:2", "Sync:10001"));
}

TEST_F(SyncStateTest, TheAccountIsTheLoggedInUsersIdElseName) {
  EXPECT_EQ(QVSyncState::currentAccount(), "");
  QVGlobal::setUserName(std::string("ann"));
  QVGlobal::setIsLogin(true);
  EXPECT_EQ(QVSyncState::currentAccount(), "name:ann");
  // The name set above is not cleared, so this shows the id taking precedence over it.
  QVGlobal::setUserId(std::string("77"));
  EXPECT_EQ(QVSyncState::currentAccount(), "id:77");
  QVGlobal::setIsLogin(false);
  EXPECT_EQ(QVSyncState::currentAccount(), "") << "logged out: no account";
}

}  // namespace
