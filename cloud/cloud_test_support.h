// What the cloud shelf's tests share: a shelf database with the cloud's
// tables, and the product ids of lists and rows, newest first.
#pragma once

#include <string>
#include <vector>

#include "cloud/qv_bs_cloud_book_container.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"

namespace cloud_test {

using Books = std::vector<pf::Ref<QVBSCloudBook>>;

// The shelf's tables (with their triggers) and the cloud's, in the test's home.
inline pf::Ref<QVDatabaseManager> openCloudDatabase() {
  registerModelClasses();
  auto db = QVDatabaseManager::defaultManager();
  db->createAllBookShelfTables();
  db->createAllBookShelfTriggers();
  db->upgradeCloudDatabase();
  return db;
}

inline std::vector<std::string> ids(const Books& books) {
  std::vector<std::string> out;
  for (const auto& b : books) out.push_back(b->bookID().utf8());
  return out;
}
inline std::vector<std::string> boughtRows() {
  return ids(QVDatabaseManager::defaultManager()->allBuyBooksArray().value_or(Books{}));
}
inline std::vector<std::string> borrowedRows() {
  return ids(QVDatabaseManager::defaultManager()->allBorrowBooksArray().value_or(Books{}));
}
// The bought list's refresh date as text.
inline std::string refreshDate() { return QVBSCloudBookContainer::lastGetCloudBookDate().description(); }

}  // namespace cloud_test
