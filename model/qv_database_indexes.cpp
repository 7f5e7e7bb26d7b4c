#include "model/qv_database_indexes.h"

#include "model/qv_database_manager.h"
#include "model/qv_db_transaction.h"

void QVCreateDatabaseIndexes() {
  auto helper = QVDatabaseManager::getUsingDBHelper();
  if (helper->tableExists("BOOKS")) {
    helper->execute("CREATE INDEX IF NOT EXISTS BOOKS_groupId ON BOOKS (groupId)");
    // The groups' triggers of earlier builds listed a group's books on every
    // change of one: they are made again in their present form, both in one
    // transaction so the shelf is never without them.
    const auto older = helper->scalar(
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN ('Update_Groups', 'Delete_Groups') "
        "AND sql LIKE '%NOT IN%'");
    if (older && older->integerValue() > 0) {
      auto manager = QVDatabaseManager::defaultManager();
      QVPerformInTransaction([&] {
        return helper->execute("DROP TRIGGER IF EXISTS Update_Groups") &&
               helper->execute("DROP TRIGGER IF EXISTS Delete_Groups") &&
               helper->execute(manager->getUpdateTrigger()) && helper->execute(manager->getDeleteTrigger());
      });
    }
  }
  if (helper->tableExists("Notifications")) {
    helper->execute("CREATE INDEX IF NOT EXISTS Notifications_iNotificationId ON Notifications (iNotificationId)");
  }
}
