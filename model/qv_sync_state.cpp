/*
 * Stores text values in a table of the database in use, one row for each pair of account and name.
 * Reads, writes and removals hold the helper's lock and make sure of the table first; when that
 * fails, their own statement does not run. The account key is worked out from the login state
 * separately and passed in, so nothing here ties a value to the user logged in now.
 */
#include "model/qv_sync_state.h"

#include "foundation/qv_global.h"
#include "model/qv_database_manager.h"
#include "platform/core/logger.h"

namespace {

constexpr const char* kLog = "db";

// "IF NOT EXISTS" costs a look at the schema and no write, so every call may
// make sure of the table: a database set aside and made afresh under a
// running process has none.
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS SyncState (account TEXT NOT NULL, name TEXT NOT NULL, value TEXT, "
    "PRIMARY KEY (account, name))";

}  // namespace

bool QVSyncState::createTable() {
  auto helper = QVDatabaseManager::getUsingDBHelper();
  if (helper->execute(kCreate)) return true;
  pf::logWarning(kLog, "sync state table not made: %@", helper->lastError());
  return false;
}

// The prefix keeps an id and a name of the same text apart: id 77 gives "id:77", a user named 77
// gives "name:77". Logged in with neither gives "", the same as logged out.
std::string QVSyncState::currentAccount() {
  if (!QVGlobal::isLogin()) return {};
  const std::string id = QVGlobal::getUserId().value_or("");
  if (!id.empty()) return "id:" + id;
  const std::string name = QVGlobal::getUserName().value_or("");
  return name.empty() ? std::string() : "name:" + name;
}

std::optional<std::string> QVSyncState::value(const std::string& account, const std::string& name) {
  auto helper = QVDatabaseManager::getUsingDBHelper();
  // createTable() runs its own statement through the helper while this lock is held, so the lock
  // has to be recursive.
  return helper->withLock([&]() -> std::optional<std::string> {
    if (!createTable()) return std::nullopt;
    const auto found = helper->scalar("SELECT value FROM SyncState WHERE account = ? AND name = ?",
                                      {pf::Value(account), pf::Value(name)});
    // The column allows NULL, which reads the same as no value.
    if (!found || found->isNil()) return std::nullopt;
    return found->stringValue().utf8();
  });
}

bool QVSyncState::setValue(const std::string& account, const std::string& name, const std::string& value) {
  auto helper = QVDatabaseManager::getUsingDBHelper();
  return helper->withLock([&] {
    if (!createTable()) return false;
    // The primary key is the pair, so a second write replaces the row instead of adding one.
    const bool ok = helper->execute("INSERT OR REPLACE INTO SyncState (account, name, value) VALUES (?, ?, ?)",
                                    {pf::Value(account), pf::Value(name), pf::Value(value)});
    if (!ok) pf::logWarning(kLog, "sync state %@ not kept: %@", name, helper->lastError());
    return ok;
  });
}

bool QVSyncState::removeValue(const std::string& account, const std::string& name) {
  auto helper = QVDatabaseManager::getUsingDBHelper();
  return helper->withLock([&] {
    // A DELETE that matches no row is no error in SQL, so true does not mean a value was there.
    return createTable() && helper->execute("DELETE FROM SyncState WHERE account = ? AND name = ?",
                                             {pf::Value(account), pf::Value(name)});
  });
}

bool QVSyncState::removeValueOfAllAccounts(const std::string& name) {
  auto helper = QVDatabaseManager::getUsingDBHelper();
  return helper->withLock([&] {
    return createTable() && helper->execute("DELETE FROM SyncState WHERE name = ?", {pf::Value(name)});
  });
}
