#include "model/qv_database_manager.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "engine/base/file_stamp.h"
#include "foundation/qv_sandbox.h"
#include "model/model_classes.h"
#include "model/qv_database_indexes.h"
#include "model/qv_record_list.h"
#include "platform/core/class_registry.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/system/file_manager.h"

namespace {

constexpr const char* kLogComponent = "db";
constexpr const char* kHelperName = "QVDatabaseManager.helper";

constexpr const char* kBooksTableSql =
    "CREATE TABLE IF NOT EXISTS BOOKS ("
    "_id    INTEGER    PRIMARY KEY    AUTOINCREMENT, "
    "bookId    VARCHAR    DEFAULT '', "
    "name    VARCHAR    DEFAULT '', "
    "cover    VARCHAR    DEFAULT '', "
    "author    VARCHAR    DEFAULT '', "
    "press    VARCHAR    DEFAULT '', "
    "pTime    VARCHAR    DEFAULT '', "
    "rating    INTEGER    DEFAULT 0, "
    "type    INTEGER    DEFAULT 0, "
    "downloadTime    DOUBLE    DEFAULT 0.0, "
    "downloadState    INTEGER    DEFAULT -1, "
    "firstReadTime    DOUBLE    DEFAULT 0.0, "
    "readProgress    FLOAT    DEFAULT 0.0, "
    "isNew    INTEGER    DEFAULT 0, "
    "appStore    INTEGER    DEFAULT 0, "
    "lastReadTime    DOUBLE    DEFAULT 0.0, "
    "downloadProgress    FLOAT    DEFAULT 0.0, "
    "operationTime    DOUBLE    DEFAULT 0.0, "
    "user    VARCHAR    DEFAULT '', "
    "userId    VARCHAR    DEFAULT '', "
    "categoryId    INTEGER    DEFAULT 0, "
    "groupId    INTEGER    DEFAULT -1, "
    "readInterval    DOUBLE    DEFAULT 0.0, "
    "imported    INTEGER    DEFAULT 0, "
    "importType    INTEGER    DEFAULT -2, "
    "importMode    INTEGER    DEFAULT -1, "
    "importPath    VARCHAR    DEFAULT '', "
    "borrowCreateTime    DOUBLE    DEFAULT 0.0, "
    "borrowDuration    DOUBLE    DEFAULT 0.0, "
    "borrowExpired    INTEGER    DEFAULT 0, "
    "desc    VARCHAR    DEFAULT '', "
    "readFinishedTime    DOUBLE    DEFAULT 0.0, "
    "hasPlayedFinishAnimation    INTEGER    DEFAULT 0, "
    "bookA    VARCHAR    DEFAULT '', "
    "bookB    VARCHAR    DEFAULT '', "
    "bookC    VARCHAR    DEFAULT '', "
    "bookD    VARCHAR    DEFAULT '', "
    "bookE    VARCHAR    DEFAULT '', "
    "bookF    VARCHAR    DEFAULT '', "
    "bookG    VARCHAR    DEFAULT '', "
    "bookH    VARCHAR    DEFAULT '', "
    "bookI    VARCHAR    DEFAULT '', "
    "bookJ    VARCHAR    DEFAULT '', "
    "cert    VARCHAR    DEFAULT ''"
    ")";

// Removes a group the moment its last book leaves it, by an update (the book
// moved to another group) or by a deletion. Earlier builds asked whether the
// group id was NOT IN the list of the group's books, which lists every book
// of the group on each change: moving or deleting the books of a large group
// one by one grew with the square of its size. NOT EXISTS stops at the first
// book (through the index on groupId) and removes the same groups.
std::string groupsTrigger(const char* name, const char* event) {
  return std::string("CREATE TRIGGER ") + name + "    " + event +
         " ON BOOKS    WHEN NOT EXISTS    (SELECT 1 FROM BOOKS    "
         "WHERE groupId = old.groupId)    BEGIN    DELETE FROM BOOKGROUP WHERE    "
         "_id = old.groupId ;    END";
}

pf::Ref<pf::Object> firstRecord(const pf::ClassInfo& cls, const std::string& where,
                                const QVSqlArgs& args) {
  auto records = QVDatabaseManager::getUsingDBHelper()->search(cls, where, args, {}, 1);
  if (!records || records->empty()) return nullptr;
  return records->front();
}

std::string nameCondition(const pf::ClassInfo& cls) {
  return cls.isSubclassOf("QVEBookCategory") ? "CategoryName = ?" : "name = ?";
}

// The database file a check last found sound, as it was when the check
// ended. A launch checks the file before its upgrade and again as the shared
// connection opens it a moment later; a file nothing has written since (its
// log included) need not be read through a second time. Only the next look
// may take it as checked.
class SoundFile {
 public:
  // Serves once: any later look checks the file again.
  bool matches(const std::string& path) {
    const auto now = stampOf(path);
    std::lock_guard<std::mutex> lock(mutex_);
    const bool same = now && path == path_ && *now == stamp_;
    path_.clear();
    return same;
  }
  void remember(const std::string& path) {
    const auto now = stampOf(path);
    std::lock_guard<std::mutex> lock(mutex_);
    path_ = now ? path : std::string();
    if (now) stamp_ = *now;
  }

 private:
  // The file's and its log's stamps (the log's absent when it is).
  struct Stamp {
    FileStamp file;
    std::optional<FileStamp> log;
    bool operator==(const Stamp& other) const { return file == other.file && log == other.log; }
  };
  static std::optional<Stamp> stampOf(const std::string& path) {
    const auto file = fileStampOf(path);
    if (!file) return std::nullopt;
    return Stamp{*file, fileStampOf(path + "-wal")};
  }

  std::mutex mutex_;
  std::string path_;  // guarded by mutex_, as is stamp_
  Stamp stamp_{};
};

SoundFile& lastSoundFile() {
  static auto* file = new SoundFile();
  return *file;
}

}  // namespace

std::string qvBooksTableSql() { return kBooksTableSql; }

pf::Ref<QVDatabaseManager> QVDatabaseManager::defaultManager() {
  registerModelClasses();
  return pf::Singleton::shared<QVDatabaseManager>("QVDatabaseManager",
                                                  [] { return pf::make<QVDatabaseManager>(); });
}

pf::Ref<QVDBHelper> QVDatabaseManager::getUsingDBHelper() {
  registerModelClasses();
  return pf::Singleton::shared<QVDBHelper>(kHelperName, [] {
    // Without a database folder the helper stays closed and every operation
    // fails, rather than writing a file somewhere else.
    const std::string folder = QVSandbox::databaseDirectory();
    if (folder.empty()) return std::make_shared<QVDBHelper>(std::string());
    const std::string path = folder + databaseName();
    setAsideDamagedDatabaseAtPath(path);
    auto helper = std::make_shared<QVDBHelper>(path);
    // The sync writes thousands of marks while the screens read and write:
    // in the log's mode a commit does not hold them up for disk syncs.
    helper->useWriteAheadLog();
    return helper;
  });
}

bool QVDatabaseManager::setAsideDamagedDatabaseAtPath(const std::string& path) {
  if (path.empty() || !pf::FileManager::isRegularFile(path)) return false;
  if (auto open = std::static_pointer_cast<QVDBHelper>(pf::Singleton::find(kHelperName));
      open && open->path() == path) {
    return false;
  }
  if (lastSoundFile().matches(path)) return false;
  std::string problem;
  bool sound = false;
  {
    QVSqliteDatabase db;
    if (!db.open(path)) return false;
    // The check only reads. Closed as the file's last connection it would
    // also copy the write-ahead log into the file and remove it, syncing
    // both to the disk on the launch's path; the log stays instead, and the
    // connection that comes next carries on with it.
    sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    QVSqliteStatement check = db.prepare("PRAGMA quick_check");
    const auto damagedCode = [&] {
      const int code = sqlite3_errcode(db.handle()) & 0xFF;
      return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
    };
    if (!check.valid()) {
      if (!damagedCode()) return false;
      problem = db.lastError();
    } else {
      const auto step = check.step();
      if (step == QVSqliteStatement::StepResult::Error) {
        if (!damagedCode()) return false;
        problem = sqlite3_errmsg(db.handle());
      } else if (step == QVSqliteStatement::StepResult::Row && check.columnText(0) != "ok") {
        problem = check.columnText(0);
      } else if (step == QVSqliteStatement::StepResult::Done) {
        problem = "no answer to the check";
      } else {
        sound = true;  // "ok"
      }
    }
  }
  if (sound) {
    // Taken once the check's connection has closed.
    lastSoundFile().remember(path);
    return false;
  }
  // The check lists every fault it finds, under a heading; the first fault
  // says enough.
  if (problem.rfind("*** in database", 0) == 0 && problem.find('\n') != std::string::npos) {
    problem.erase(0, problem.find('\n') + 1);
  }
  problem = problem.substr(0, std::min(problem.find('\n'), size_t{200}));
  const std::optional<std::string> aside = pf::FileManager::moveAsideDamagedItem(path);
  if (!aside) {
    pf::logError(kLogComponent, "%@ is damaged (%@) and cannot be set aside", path, problem);
    return false;
  }
  // A journal left beside a new file of the same name would be played into it.
  for (const char* companion : {"-journal", "-wal", "-shm"}) {
    if (pf::FileManager::fileExists(path + companion)) {
      pf::FileManager::moveAsideDamagedItem(path + companion);
    }
  }
  pf::logError(kLogComponent, "%@ is damaged (%@): kept as %@; a new database starts", path,
               problem, *aside);
  return true;
}

std::string QVDatabaseManager::databaseName() { return "/QVReader.db"; }

std::string QVDatabaseManager::currentDatabasePath() const {
  const std::string folder = QVSandbox::databaseDirectory();
  return folder.empty() ? std::string() : folder + databaseName();
}

std::string QVDatabaseManager::previousDatabasePath() const {
  const std::string folder = QVSandbox::documentPath();
  return folder.empty() ? std::string() : folder + databaseName();
}

bool QVDatabaseManager::openDatabase() {
  rawOpen_ = getUsingDBHelper()->isOpen();
  if (!rawOpen_) pf::logError(kLogComponent, "---- 数据库打开失败 ---- ");
  return rawOpen_;
}

void QVDatabaseManager::closeDatabase() {
  // The connection is shared with every record; it stays open for them.
  rawOpen_ = false;
}

bool QVDatabaseManager::beginTransaction() {
  getUsingDBHelper()->beginTransaction();
  return true;
}

bool QVDatabaseManager::commitTransaction() { return getUsingDBHelper()->commitTransaction(); }

bool QVDatabaseManager::dropTableWithName(const std::string& tableName) {
  return getUsingDBHelper()->dropTable(tableName);
}

int QVDatabaseManager::getRowCountWithTableName(const std::string& tableName) {
  auto helper = getUsingDBHelper();
  auto count = helper->scalar(" SELECT COUNT(*) FROM  " + qvSqlQuoteIdentifier(tableName));
  if (!count) {
    pf::logError(kLogComponent, "Failed from sqlite3_prepare_v2. Error is:  %@",
                 helper->lastError());
    return 0;
  }
  return count->intValue();
}

std::string QVDatabaseManager::createBookTableSql() const { return kBooksTableSql; }

bool QVDatabaseManager::createBooksTable() {
  if (!rawOpen_) return false;
  if (!getUsingDBHelper()->execute(createBookTableSql())) {
    closeDatabase();
    return false;
  }
  return true;
}

bool QVDatabaseManager::insertBookWithBook(const pf::Ref<QVEBook>& book) {
  return book && getUsingDBHelper()->insert(*book).has_value();
}

void QVDatabaseManager::createAllBookShelfTables() {
  if (openDatabase()) createBooksTable();
  closeDatabase();
  auto helper = getUsingDBHelper();
  helper->createTable(*pf::classFor<QVEBookGroup>());
  helper->createTable(*pf::classFor<QVEBookCategory>());
  // Without its index on groupId, the groups' trigger passes over the whole
  // shelf after every update and deletion of a book: a bulk move or delete
  // grows with the square of the shelf.
  QVCreateDatabaseIndexes();
}

void QVDatabaseManager::createAllBookShelfTriggers() {
  auto helper = getUsingDBHelper();
  // Made once; on later launches the statements fail because the triggers
  // exist, which is what we want.
  helper->execute(getUpdateTrigger());
  helper->execute(getDeleteTrigger());
}

std::string QVDatabaseManager::getUpdateTrigger() const {
  return groupsTrigger("Update_Groups", "AFTER UPDATE");
}

std::string QVDatabaseManager::getDeleteTrigger() const {
  return groupsTrigger("Delete_Groups", "AFTER DELETE");
}

QVDatabaseManager::List<QVEBook> QVDatabaseManager::getAllEBooks() {
  return qvRecordsOf<QVEBook>(getUsingDBHelper()->searchWithSql(
      *pf::classFor<QVEBook>(), "SELECT * FROM BOOKS ORDER BY operationTime DESC;"));
}

QVDatabaseManager::List<QVEBook> QVDatabaseManager::getAllUngroupedEBooks() {
  return getEBooksWithGroupId(pf::Value(-1));
}

QVDatabaseManager::List<QVEBook> QVDatabaseManager::getEBooksWithGroupId(const pf::Value& groupId) {
  return qvRecordsOf<QVEBook>(getUsingDBHelper()->searchWithSql(
      *pf::classFor<QVEBook>(),
      "SELECT * FROM BOOKS WHERE groupId = ? ORDER BY operationTime DESC ;",
      {pf::Value(groupId.intValue())}));
}

QVDatabaseManager::List<QVEBook> QVDatabaseManager::getEBooksUngroupedWithCategoryId(
    const pf::Value& categoryId) {
  return qvRecordsOf<QVEBook>(getUsingDBHelper()->searchWithSql(
      *pf::classFor<QVEBook>(),
      "SELECT * FROM BOOKS WHERE categoryId = ? and groupId = -1 ORDER BY operationTime DESC ;",
      {pf::Value(categoryId.intValue())}));
}

QVDatabaseManager::List<QVEBook> QVDatabaseManager::getAllWiFiTransferEBooks() {
  return qvRecordsOf<QVEBook>(getUsingDBHelper()->searchWithSql(
      *pf::classFor<QVEBook>(),
      "SELECT * FROM BOOKS WHERE importMode = 0 AND imported = 1 ORDER BY operationTime DESC ;"));
}

// Group and category times sit in text columns; they are ordered by their
// numeric value, which a text comparison gets wrong once the digits differ
// in count or a fraction is present.
QVDatabaseManager::List<QVEBookGroup> QVDatabaseManager::getAllEBooksGroup() {
  return qvRecordsOf<QVEBookGroup>(getUsingDBHelper()->searchWithSql(
      *pf::classFor<QVEBookGroup>(),
      "SELECT * FROM BOOKGROUP ORDER BY CAST(lastOperaTime AS REAL) DESC ;"));
}

QVDatabaseManager::List<QVEBookCategory> QVDatabaseManager::getAllEBooksCategory() {
  return qvRecordsOf<QVEBookCategory>(getUsingDBHelper()->searchWithSql(
      *pf::classFor<QVEBookCategory>(),
      "SELECT * FROM ShelfCategoryTable ORDER BY CAST(categoryCTime AS REAL) DESC ;"));
}

bool QVDatabaseManager::fileUngroupedEBooksOfCategory(int categoryId, int groupId,
                                                      const std::function<void(int bookRowId)>& filed) {
  return getUsingDBHelper()->forEachRow(
      "UPDATE BOOKS SET groupId = ? WHERE categoryId = ? AND groupId = -1 RETURNING _id",
      {pf::Value(groupId), pf::Value(categoryId)},
      [&](const QVSqliteStatement& row) { filed(static_cast<int>(row.columnInt64(0))); });
}

bool QVDatabaseManager::moveEBooksToGroup(const std::vector<int>& bookRowIds, int groupId,
                                          const std::function<void(int bookRowId)>& moved) {
  if (bookRowIds.empty()) return true;
  // The ids go as one JSON array: one statement parsed once, however many
  // books move, instead of a look-up and a write of every column per book.
  std::string ids = "[";
  for (size_t i = 0; i < bookRowIds.size(); ++i) {
    if (i > 0) ids += ',';
    ids += std::to_string(bookRowIds[i]);
  }
  ids += ']';
  return getUsingDBHelper()->forEachRow(
      "UPDATE BOOKS SET groupId = ? WHERE _id IN (SELECT value FROM json_each(?)) RETURNING _id",
      {pf::Value(groupId), pf::Value(ids)},
      [&](const QVSqliteStatement& row) { moved(static_cast<int>(row.columnInt64(0))); });
}

bool QVDatabaseManager::ungroupEBooksOfGroup(int groupId, double operationTime,
                                             const std::function<void(int bookRowId)>& moved) {
  if (groupId == -1) return true;
  return getUsingDBHelper()->forEachRow(
      "UPDATE BOOKS SET groupId = -1, operationTime = ? WHERE groupId = ? RETURNING _id",
      {pf::Value(operationTime), pf::Value(groupId)},
      [&](const QVSqliteStatement& row) { moved(static_cast<int>(row.columnInt64(0))); });
}

bool QVDatabaseManager::insertModelWithWithObject(const pf::Ref<pf::Object>& record,
                                                  int64_t* newRowId) {
  if (newRowId != nullptr) *newRowId = 0;
  if (!record) return false;
  bool existed = false;
  auto rowId = getUsingDBHelper()->insertWhenNotExists(*record, &existed);
  if (!rowId || existed) return false;
  if (newRowId != nullptr) *newRowId = *rowId;
  return true;
}

bool QVDatabaseManager::updateModelWithModelObject(const pf::Ref<pf::Object>& record) {
  return record && getUsingDBHelper()->update(*record);
}

bool QVDatabaseManager::deleteModelWithObject(const pf::Ref<pf::Object>& record) {
  return record && getUsingDBHelper()->remove(*record);
}

pf::Ref<pf::Object> QVDatabaseManager::getModelWithModelClass_modelId(const pf::ClassInfo& cls,
                                                                      const pf::Value& modelId) {
  return firstRecord(cls, "_id = ?", {modelId});
}

pf::Ref<pf::Object> QVDatabaseManager::getModelWithModelClass_productId(
    const pf::ClassInfo& cls, const std::string& productId) {
  return firstRecord(cls, "bookId = ?", {pf::Value(productId)});
}

pf::Ref<pf::Object> QVDatabaseManager::getModelWithModelClass_name(const pf::ClassInfo& cls,
                                                                   const std::string& name) {
  return firstRecord(cls, nameCondition(cls), {pf::Value(name)});
}

int QVDatabaseManager::getRowCountWithModelClass_name(const pf::ClassInfo& cls,
                                                      const std::string& name) {
  auto count = getUsingDBHelper()->rowCount(cls, nameCondition(cls), {pf::Value(name)});
  return count ? static_cast<int>(*count) : 0;
}

int QVDatabaseManager::getLastInsertIdWithModelClass(const pf::ClassInfo& cls) {
  auto helper = getUsingDBHelper();
  const QVTableMapping* mapping = QVDBHelper::mappingFor(cls);
  if (mapping == nullptr || !helper->createTable(cls)) return 0;
  auto id = helper->scalar("SELECT last_insert_rowid() FROM " +
                           qvSqlQuoteIdentifier(mapping->tableName) + " ;");
  return id ? id->intValue() : 0;
}

int QVDatabaseManager::getNumberWithImportType(int importType) {
  auto helper = getUsingDBHelper();
  if (!helper->createTable(*pf::classFor<QVEBook>())) return 0;
  auto count =
      helper->scalar("SELECT count(*) FROM BOOKS WHERE importType = ? ;", {pf::Value(importType)});
  return count ? count->intValue() : 0;
}

int QVDatabaseManager::getCategoryIdIfOrNotExistByName(const std::string& name) {
  if (name.empty()) return -1;
  auto helper = getUsingDBHelper();
  const pf::ClassInfo& cls = *pf::classFor<QVEBookCategory>();
  // Held across the look-up and the insert, so two threads asking for the
  // same new name make one category between them.
  return helper->withLock([&]() -> int {
    if (auto found = pf::cast<QVEBookCategory>(getModelWithModelClass_name(cls, name))) {
      return found->_id();
    }
    auto category = pf::make<QVEBookCategory>();
    category->setCategoryName(name);
    category->setCategoryCTime(pf::Date::now().timeIntervalSince1970());
    int64_t rowId = 0;
    if (!insertModelWithWithObject(category, &rowId)) return -1;
    return static_cast<int>(rowId);
  });
}
