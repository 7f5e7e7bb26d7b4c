#include "model/qv_book_mark_database_manager.h"

#include <memory>
#include <mutex>

#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "model/qv_database_upgrade.h"
#include "model/qv_mark_writer.h"
#include "model/qv_sync_state.h"
#include "model/qv_model_hooks.h"
#include "model/qv_record_list.h"
#include "platform/core/class_registry.h"
#include "platform/core/logger.h"
#include "platform/runtime/main_loop.h"

namespace {

constexpr const char* kLogComponent = "db";

const pf::ClassInfo& markClass() {
  registerModelClasses();
  return *pf::classFor<QVBookMark>();
}

QVBookMarkDatabaseManager::List marks(const std::string& where, const QVSqlArgs& args,
                                      const std::string& orderBy) {
  QVBookMarkDatabaseManager::followLoggedInAccount();
  return qvRecordsOf<QVBookMark>(
      QVDatabaseManager::getUsingDBHelper()->search(markClass(), where, args, orderBy));
}

QVBookMarkDatabaseManager::List marksOfTypes(const std::string& bookId, const std::string& types,
                                             QVSqlArgs typeArgs, int order, bool includeDeleted) {
  std::string where = "bookId = ? AND " + types;
  QVSqlArgs args{pf::Value(bookId)};
  args.insert(args.end(), typeArgs.begin(), typeArgs.end());
  if (!includeDeleted) {
    where += " AND statusForSync != ?";
    args.push_back(pf::Value(QVBookMark::kSyncDeleted));
  }
  return marks(where, args, QVBookMarkDatabaseManager::bookmarksOrderForResultOrder(order));
}

}  // namespace

const char* const QVBookMarkDatabaseManager::kKeyWhere =
    "bookId = ? AND chapterIndex = ? AND elementStartIndex = ? AND elementEndIndex = ?";

QVSqlArgs QVBookMarkDatabaseManager::keyArgs(const QVBookMark& mark) {
  return {pf::Value(mark.bookId().utf8()), pf::Value(mark.chapterIndex()),
          pf::Value(mark.elementStartIndex()), pf::Value(mark.elementEndIndex())};
}

pf::Ref<QVBookMark> QVBookMarkDatabaseManager::markAtKeyOf(const QVBookMark& mark) {
  followLoggedInAccount();
  return markAtKeyOf(mark, *QVDatabaseManager::getUsingDBHelper());
}

pf::Ref<QVBookMark> QVBookMarkDatabaseManager::markAtKeyOf(const QVBookMark& mark, QVDBHelper& helper) {
  auto found = helper.search(markClass(), kKeyWhere, keyArgs(mark), {}, 1);
  if (!found || found->empty()) return nullptr;
  return pf::cast<QVBookMark>(found->front());
}

bool QVBookMarkDatabaseManager::createBookmarkTable() {
  return QVDatabaseManager::getUsingDBHelper()->createTable(markClass());
}

pf::Ref<QVBookMark> QVBookMarkDatabaseManager::curReadBookmarkForBook(const std::string& bookId) {
  followLoggedInAccount();
  auto found = QVDatabaseManager::getUsingDBHelper()->search(
      markClass(), "type = ? AND bookId = ?",
      {pf::Value(QVBookMark::kTypeReadingPosition), pf::Value(bookId)}, {}, 1);
  if (!found || found->empty()) return nullptr;
  return pf::cast<QVBookMark>(found->front());
}

bool QVBookMarkDatabaseManager::insertOrUpdateCurReadBookmark(const pf::Ref<QVBookMark>& mark) {
  if (!mark || !createBookmarkTable()) return false;
  followLoggedInAccount();
  const std::string bookId = mark->bookId().utf8();
  // The time the position last moved on this device, which the sync sends
  // with it: a save at the same place keeps it. Read through the writes
  // still queued.
  if (mark->modifyTime() == 0) {
    auto old = curReadBookmarkForBook(bookId);
    const bool samePlace = old && old->chapterIndex() == mark->chapterIndex() &&
                           old->elementStartIndex() == mark->elementStartIndex();
    mark->setModifyTime(samePlace && old->modifyTime() > 0 ? old->modifyTime()
                                                           : pf::Date::now().timeIntervalSince1970());
  }
  // One step: the book keeps one position, the old one until the new is in.
  const bool ok = QVMarkWriter::write({QVMarkWriter::Change::removeOfBook(bookId, QVBookMark::kTypeReadingPosition),
                                       QVMarkWriter::Change::save(*mark)});
  if (!ok) {
    pf::logWarning(kLogComponent, "reading position of %@ not saved: %@", mark->bookId(),
                   QVDatabaseManager::getUsingDBHelper()->lastError());
  }
  return ok;
}

void QVBookMarkDatabaseManager::deleteCurReadBookmarkOfBook(const std::string& bookId) {
  followLoggedInAccount();
  QVMarkWriter::write({QVMarkWriter::Change::removeOfBook(bookId, QVBookMark::kTypeReadingPosition)});
}

bool QVBookMarkDatabaseManager::deleteBookmark(const pf::Ref<QVBookMark>& mark) {
  return mark && mark->markAsDelete();
}

void QVBookMarkDatabaseManager::deleteAllBookmarksOfBook(const std::string& bookId) {
  followLoggedInAccount();
  QVMarkWriter::write({QVMarkWriter::Change::removeOfBook(bookId, std::nullopt)});
  QVModelHooks::resetSyncVersionTimeForBook(bookId);
}

QVBookMarkDatabaseManager::List QVBookMarkDatabaseManager::bookmarksForBook_orderBy_includeDeleted(
    const std::string& bookId, int order, bool includeDeleted) {
  return marksOfTypes(bookId, "type = ?", {pf::Value(QVBookMark::kTypeBookmark)}, order,
                      includeDeleted);
}

QVBookMarkDatabaseManager::List QVBookMarkDatabaseManager::notesForBook_orderBy_includeDeleted(
    const std::string& bookId, int order, bool includeDeleted) {
  return marksOfTypes(bookId, "(type = ? OR type = ?)",
                      {pf::Value(QVBookMark::kTypeUnderline), pf::Value(QVBookMark::kTypeNote)},
                      order, includeDeleted);
}

QVBookMarkDatabaseManager::List QVBookMarkDatabaseManager::allBookmarksAndNotesForBook_orderBy(
    const std::string& bookId, int order) {
  return marksOfTypes(bookId, "(type = ? OR type = ? OR type = ?)",
                      {pf::Value(QVBookMark::kTypeUnderline), pf::Value(QVBookMark::kTypeNote),
                       pf::Value(QVBookMark::kTypeBookmark)},
                      order, false);
}

QVBookMarkDatabaseManager::List QVBookMarkDatabaseManager::bookmarksInRange_end_chapterIndex_bookId(
    uint32_t start, uint32_t end, uint32_t chapterIndex, const std::string& bookId) {
  return marks(
      "type = ? AND bookId = ? AND statusForSync != ? AND chapterIndex = ? AND "
      "elementStartIndex >= ? AND elementStartIndex <= ?",
      {pf::Value(QVBookMark::kTypeBookmark), pf::Value(bookId),
       pf::Value(QVBookMark::kSyncDeleted), pf::Value(chapterIndex), pf::Value(start),
       pf::Value(end)},
      "elementStartIndex");
}

// ---------------------------------------------------------------------------
// Marks of accounts

namespace {

constexpr const char* kMarksHolder = "MarksHolder";

// The holder set last, and on which database: most calls of
// followLoggedInAccount find nothing changed and ask the database nothing.
struct HolderSeen {
  std::mutex mutex;
  std::weak_ptr<QVDBHelper> database;
  std::string holder;
};
HolderSeen& holderSeen() {
  static HolderSeen seen;
  return seen;
}

// The columns of BookMarks, quoted and joined.
std::string markColumns() {
  std::string out;
  for (const auto* property : QVDBHelper::columnProperties(markClass())) {
    if (!out.empty()) out += ", ";
    out += qvSqlQuoteIdentifier(property->name());
  }
  return out;
}

// The aside table: BookMarks' columns after the owner's, keyed by the owner
// and the place.
bool createAsideTable(QVDBHelper& helper) {
  std::string sql = QVDBHelper::createTableSql(markClass());
  const std::string head = "CREATE TABLE IF NOT EXISTS " + qvSqlQuoteIdentifier("BookMarks") + " (";
  const std::string key = "primary key(";
  const size_t keyAt = sql.rfind(key);
  if (sql.rfind(head, 0) != 0 || keyAt == std::string::npos) return false;
  sql.insert(keyAt + key.size(), qvSqlQuoteIdentifier("account") + ", ");
  sql.replace(0, head.size(),
              "CREATE TABLE IF NOT EXISTS " +
                  qvSqlQuoteIdentifier(QVBookMarkDatabaseManager::kAsideTable) + " (" +
                  qvSqlQuoteIdentifier("account") + " text NOT NULL, ");
  return helper.execute(sql);
}

}  // namespace

std::optional<std::string> QVBookMarkDatabaseManager::marksHolder() {
  return QVSyncState::value("", kMarksHolder);
}

std::optional<std::string> QVBookMarkDatabaseManager::marksHolder(QVDBHelper& helper) {
  const auto found = helper.scalar("SELECT value FROM SyncState WHERE account = '' AND name = ?",
                                   {pf::Value(kMarksHolder)});
  if (!found || found->isNil()) return std::nullopt;
  return found->stringValue().utf8();
}

bool QVBookMarkDatabaseManager::setMarksAside(const std::string& owner, const std::optional<std::string>& bookId) {
  return setMarksAside(*QVDatabaseManager::getUsingDBHelper(), owner, bookId);
}

bool QVBookMarkDatabaseManager::setMarksAside(QVDBHelper& helper, const std::string& owner,
                                              const std::optional<std::string>& bookId) {
  if (!createAsideTable(helper)) return false;
  const std::string columns = markColumns();
  const std::string where = bookId ? " WHERE bookId = ?" : "";
  QVSqlArgs args{pf::Value(owner)};
  QVSqlArgs bookArgs;
  if (bookId) bookArgs.push_back(pf::Value(*bookId));
  args.insert(args.end(), bookArgs.begin(), bookArgs.end());
  return helper.execute("INSERT OR REPLACE INTO " + qvSqlQuoteIdentifier(kAsideTable) + " (account, " + columns +
                            ") SELECT ?, " + columns + " FROM BookMarks" + where,
                        args) &&
         helper.execute("DELETE FROM BookMarks" + where, bookArgs);
}

bool QVBookMarkDatabaseManager::holdMarksOfAccount(QVDBHelper& helper, const std::string& account) {
  return helper.withLock([&] {
    const auto holder = marksHolder(helper);
    if (holder && *holder == account) return true;
    bool ok = true;
    if (!holder) {
      ok = QVDatabaseUpgrade::assignMarksToAccounts(account, helper);
    } else {
      // Marks made logged out belong to nobody: the account logging in
      // takes them up.
      if (!holder->empty()) ok = setMarksAside(helper, *holder, std::nullopt);
      const std::string columns = markColumns();
      // A mark made logged out at a place the account had marked too wins:
      // it is the later one.
      ok = ok && createAsideTable(helper) &&
           helper.execute("INSERT OR IGNORE INTO BookMarks (" + columns + ") SELECT " + columns + " FROM " +
                              qvSqlQuoteIdentifier(kAsideTable) + " WHERE account = ?",
                          {pf::Value(account)}) &&
           helper.execute("DELETE FROM " + qvSqlQuoteIdentifier(kAsideTable) + " WHERE account = ?",
                          {pf::Value(account)});
    }
    return ok && createAsideTable(helper) &&
           helper.execute("INSERT OR REPLACE INTO SyncState (account, name, value) VALUES ('', ?, ?)",
                          {pf::Value(kMarksHolder), pf::Value(account)});
  });
}

bool QVBookMarkDatabaseManager::holdMarksOfAccount(const std::string& account) {
  if (!createBookmarkTable() || !QVSyncState::createTable()) return false;
  // The writes still queued are the holder's: written before its marks go.
  QVMarkWriter::flush();
  auto helper = QVDatabaseManager::getUsingDBHelper();
  const auto seen = [&] {
    std::lock_guard<std::mutex> guard(holderSeen().mutex);
    holderSeen().database = helper;
    holderSeen().holder = account;
  };
  return helper->withLock([&] {
    // Nothing to write, and no write lock waited for.
    const auto holder = marksHolder(*helper);
    if (holder && *holder == account) {
      seen();
      return true;
    }
    // A transaction of its own takes the write lock from the start: one
    // that read first would be refused its first write whenever another
    // connection had committed meanwhile. Inside the caller's, a savepoint.
    const bool own = !helper->inTransaction();
    if (own ? !helper->beginTransaction() : !helper->execute("SAVEPOINT holdMarks")) return false;
    bool ok = holdMarksOfAccount(*helper, account);
    if (!ok) pf::logWarning(kLogComponent, "marks of another account not set aside: %@", helper->lastError());
    if (own) {
      ok = ok && helper->commitTransaction();
      if (!ok) helper->rollbackTransaction();
    } else {
      if (!ok) helper->execute("ROLLBACK TO holdMarks");
      ok = helper->execute("RELEASE holdMarks") && ok;
    }
    if (ok) seen();
    return ok;
  });
}

void QVBookMarkDatabaseManager::followLoggedInAccount() {
  if (!pf::MainLoop::isMainThread()) return;
  const std::string account = QVSyncState::currentAccount();
  const auto helper = QVDatabaseManager::getUsingDBHelper();
  std::string from;
  bool seen = false;
  {
    std::lock_guard<std::mutex> guard(holderSeen().mutex);
    seen = holderSeen().database.lock() == helper;
    if (seen && holderSeen().holder == account) return;
    if (seen) {
      // Taken as done at once: the screens' next call finds it so, and
      // reads through the queue until the writer has made it.
      from = holderSeen().holder;
      holderSeen().holder = account;
    }
  }
  if (!seen) {
    // The first look at this database in this run: the holder in the file
    // may be unknown (an earlier release's marks to assign) or another
    // account's; settled before anything is read.
    holdMarksOfAccount(account);
    return;
  }
  // Refused at once (not for a lock): the file still holds the marks of
  // `from`, and the next call looks again.
  if (!QVMarkWriter::write({QVMarkWriter::Change::holdMarksOf(account, from)})) holderChangeGivenUp();
}

void QVBookMarkDatabaseManager::holderChangeGivenUp() {
  std::lock_guard<std::mutex> guard(holderSeen().mutex);
  holderSeen().database.reset();
}

std::optional<int64_t> QVBookMarkDatabaseManager::marksAsideCount(const std::string& account) {
  auto helper = QVDatabaseManager::getUsingDBHelper();
  return helper->withLock([&]() -> std::optional<int64_t> {
    if (!createAsideTable(*helper)) return std::nullopt;
    const auto n = helper->scalar("SELECT COUNT(*) FROM " + qvSqlQuoteIdentifier(kAsideTable) + " WHERE account = ?",
                                  {pf::Value(account)});
    if (!n) return std::nullopt;
    return n->integerValue();
  });
}

std::string QVBookMarkDatabaseManager::bookmarksOrderForResultOrder(int order) {
  switch (order) {
    case kOrderPosition:
      return "chapterIndex ASC,elementStartIndex ASC";
    case kOrderPositionStartDown:
      return "chapterIndex ASC,elementStartIndex DESC";
    // modifyTime sits in a text column; compared as text, "999.5" would come
    // after "1400".
    case kOrderNewestChange:
      return "CAST(modifyTime AS REAL) DESC";
    case kOrderOldestChange:
      return "CAST(modifyTime AS REAL) ASC";
    default:
      return {};
  }
}
