#include "model/qv_database_indexes.h"

#include "model/qv_database_manager.h"

void QVCreateDatabaseIndexes() {
  auto helper = QVDatabaseManager::getUsingDBHelper();
  if (helper->tableExists("BOOKS")) helper->execute("CREATE INDEX IF NOT EXISTS BOOKS_groupId ON BOOKS (groupId)");
  if (helper->tableExists("Notifications")) {
    helper->execute("CREATE INDEX IF NOT EXISTS Notifications_iNotificationId ON Notifications (iNotificationId)");
  }
}
