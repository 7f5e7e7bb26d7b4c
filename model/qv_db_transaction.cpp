/*
 * Runs a body of work between begin and commit or rollback on the shared database helper, and
 * counts depth per thread so that a nested call runs its body alone.
 */
#include "model/qv_db_transaction.h"

#include "model/qv_database_manager.h"
#include "platform/core/logger.h"

namespace {

constexpr const char* kTransactionLog = "db";

// How deep the calling thread is inside QVPerformInTransaction.
thread_local int transactionDepth = 0;

}  // namespace

bool QVPerformInTransaction(const std::function<bool()>& body) {
  if (transactionDepth > 0) return body();
  auto helper = QVDatabaseManager::getUsingDBHelper();
  if (!helper->beginTransaction()) {
    pf::logError(kTransactionLog, "no transaction: %@", helper->lastError());
    return false;
  }
  ++transactionDepth;
  const bool done = body();
  --transactionDepth;
  // A commit that fails falls through to the rollback, so the caller gets false even though the
  // body answered true.
  if (done && helper->commitTransaction()) return true;
  if (!helper->rollbackTransaction()) pf::logError(kTransactionLog, "rollback failed: %@", helper->lastError());
  return false;
}
