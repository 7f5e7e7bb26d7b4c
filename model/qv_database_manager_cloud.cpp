// QVDatabaseManager: the cloud shelf's tables, the shelf keyword search, the
// read state of public messages and the usage log's click records.
#include <filesystem>

#include "model/model_classes.h"
#include "model/qv_database_indexes.h"
#include "model/qv_database_manager.h"
#include "model/qv_notification_store.h"
#include "model/qv_record_list.h"
#include "platform/core/class_registry.h"
#include "platform/core/logger.h"

namespace {

constexpr const char* kLogComponent = "db";
constexpr const char* kBought = "relationType <> 1003";
constexpr const char* kBorrowed = "relationType = 1003";
// Tables of the cloud shelf of an older layout; the shelf refills the new
// ones from the server, so their rows are not carried over.
constexpr const char* kOldPurchaseTable = "purchaseBookTable";
constexpr const char* kOldCategoryTable = "PurchaseCategoryTable";

template <class T>
const pf::ClassInfo& recordClass() {
  registerModelClasses();
  return *pf::classFor<T>();
}

// A LIKE pattern finding `keyword` anywhere, with "\" as the escape
// character: the keyword's own "%" and "_" are no wildcards.
pf::Value containsPattern(const std::string& keyword) {
  std::string pattern = "%";
  for (char c : keyword) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  pattern += "%";
  return pf::Value(pattern);
}

std::string whereBookAnd(const char* relation) {
  return std::string("bookID = ? and ") + relation;
}

pf::Ref<QVBSCloudBook> firstCloudBook(const char* relation, const std::string& productId) {
  auto found = QVDatabaseManager::getUsingDBHelper()->search(
      recordClass<QVBSCloudBook>(), whereBookAnd(relation), {pf::Value(productId)}, {}, 1);
  return found && !found->empty() ? pf::cast<QVBSCloudBook>(found->front()) : nullptr;
}

std::string keywordSearchSql(const char* relation) {
  return std::string("select * from cloudBooks where ") + relation +
         " and (bookName like ? escape '\\' or bookAuthor like ? escape '\\') order by _id desc";
}

bool anyNotification(const std::string& where, const std::string& notificationId) {
  return QVDatabaseManager::getUsingDBHelper()
             ->rowCount(recordClass<QVNotification>(), where, {pf::Value(notificationId)})
             .value_or(0) > 0;
}

bool fileExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// Drops the two old tables through `drop`, which answers SQLite's message
// on failure and nothing on success. Missing tables are the usual case (every
// database made since): `drop` leaves them alone without a message, so only a
// real failure is logged.
template <class Drop>
void dropOldCloudTables(Drop drop) {
  if (auto error = drop(kOldPurchaseTable)) pf::logWarning(kLogComponent, "errorStr=%@", *error);
  if (auto error = drop(kOldCategoryTable)) pf::logWarning(kLogComponent, "errorStr:%@", *error);
}

}  // namespace

void QVDatabaseManager::upgradeCloudDatabase() {
  // Opened first, so the database file is there to look at on a first launch
  // too, as it is once the tables below are made.
  auto helper = getUsingDBHelper();
  for (const std::string& path : {currentDatabasePath(), previousDatabasePath()}) {
    if (fileExists(path)) dropPreviousCloudDatabaseWithPath(path);
  }
  if (!helper->tableExists("cloudBooks")) helper->createTable(recordClass<QVBSCloudBook>());
  if (!helper->tableExists("cloudBookCategory")) {
    helper->createTable(recordClass<QVBSCloudBookCategory>());
  }
}

void QVDatabaseManager::dropPreviousCloudDatabaseWithPath(const std::string& path) {
  auto helper = getUsingDBHelper();
  std::error_code error;
  const bool isOurs = helper->isOpen() && std::filesystem::equivalent(path, helper->path(), error);
  if (isOurs) {
    // A second connection to the file the shared one holds would only wait
    // for it; the drops go through the shared one, under its lock.
    helper->withLock([&] {
      dropOldCloudTables([&](const char* table) -> std::optional<std::string> {
        if (!helper->tableExists(table) || helper->dropTable(table)) return std::nullopt;
        return helper->lastError();
      });
    });
    return;
  }
  QVSqliteDatabase db;
  // Opening would make a missing file; there is nothing to drop in it.
  if (!fileExists(path) || !db.open(path)) {
    pf::logError(kLogComponent, "couldn't open database");
    db.close();
    return;
  }
  dropOldCloudTables([&](const char* table) -> std::optional<std::string> {
    if (db.execute("DROP TABLE IF EXISTS " + qvSqlQuoteIdentifier(table))) return std::nullopt;
    return db.lastError();
  });
  db.close();
}

bool QVDatabaseManager::insertToDBWithCloudBook(const pf::Ref<QVBSCloudBook>& book) {
  return book && getUsingDBHelper()->insert(*book).has_value();
}

void QVDatabaseManager::updateToBorrowTableWithCloudBook(const pf::Ref<QVBSCloudBook>& book) {
  if (book) getUsingDBHelper()->update(*book, whereBookAnd(kBorrowed), {pf::Value(book->bookID())});
}

void QVDatabaseManager::updateToPurchaseTableWithCloudBook(const pf::Ref<QVBSCloudBook>& book) {
  if (book) getUsingDBHelper()->update(*book, whereBookAnd(kBought), {pf::Value(book->bookID())});
}

void QVDatabaseManager::deleteBorrowBookWithCloudBook(const pf::Ref<QVBSCloudBook>& book) {
  if (!book) return;
  getUsingDBHelper()->remove(recordClass<QVBSCloudBook>(), whereBookAnd(kBorrowed),
                             {pf::Value(book->bookID())});
}

void QVDatabaseManager::deleteAllBorrowBook() {
  getUsingDBHelper()->remove(recordClass<QVBSCloudBook>(), kBorrowed, {});
}

void QVDatabaseManager::clearAllCloudBookData() {
  getUsingDBHelper()->remove(recordClass<QVBSCloudBook>(), {}, {});
}

bool QVDatabaseManager::isHasAnyBuyBooks() {
  return getUsingDBHelper()->rowCount(recordClass<QVBSCloudBook>(), kBought).value_or(0) > 0;
}

QVDatabaseManager::List<QVBSCloudBook> QVDatabaseManager::allBuyBooksArray() {
  return qvRecordsOf<QVBSCloudBook>(
      getUsingDBHelper()->search(recordClass<QVBSCloudBook>(), kBought, {}, "_id desc"));
}

QVDatabaseManager::List<QVBSCloudBook> QVDatabaseManager::allBorrowBooksArray() {
  return qvRecordsOf<QVBSCloudBook>(
      getUsingDBHelper()->search(recordClass<QVBSCloudBook>(), kBorrowed, {}, "_id desc"));
}

pf::Ref<QVBSCloudBook> QVDatabaseManager::cloudPurchaseBookWithProductID(
    const std::string& productId) {
  return firstCloudBook(kBought, productId);
}

pf::Ref<QVBSCloudBook> QVDatabaseManager::cloudBorrowBookWithProductID(
    const std::string& productId) {
  return firstCloudBook(kBorrowed, productId);
}

void QVDatabaseManager::modifyCloudBookDownloadState_productID(int32_t state,
                                                               const std::string& productId) {
  auto helper = getUsingDBHelper();
  if (!helper->createTable(recordClass<QVBSCloudBook>())) return;
  // One statement for every row of the product: rewriting whole rows read a
  // moment earlier could put back what another thread changed in between.
  helper->execute("UPDATE cloudBooks SET downloadState = ? WHERE bookID = ?",
                  {pf::Value(state), pf::Value(productId)});
}

void QVDatabaseManager::modifyCloudBookToUndownloadStateWithProductID(
    const std::string& productId) {
  modifyCloudBookDownloadState_productID(QVBSCloudBook::kCloudNotDownloaded, productId);
}

std::vector<pf::Ref<QVBSCloudBook>> QVDatabaseManager::undownloadPurchasedTopThreeBooks() {
  return qvRecordsOf<QVBSCloudBook>(
             getUsingDBHelper()->search(recordClass<QVBSCloudBook>(),
                                        std::string("downloadState = 0 and ") + kBought, {},
                                        "_id desc", 3))
      .value_or(std::vector<pf::Ref<QVBSCloudBook>>{});
}

std::vector<pf::Ref<QVBSCloudBook>> QVDatabaseManager::cloudBuyBooksArrayWithSearchKeyword(
    const std::string& keyword) {
  return searchCloudBookWithSql(keywordSearchSql(kBought),
                                {containsPattern(keyword), containsPattern(keyword)});
}

std::vector<pf::Ref<QVBSCloudBook>> QVDatabaseManager::cloudBorrowBooksArrayWithSearchKeyword(
    const std::string& keyword) {
  return searchCloudBookWithSql(keywordSearchSql(kBorrowed),
                                {containsPattern(keyword), containsPattern(keyword)});
}

std::vector<pf::Ref<QVBSCloudBook>> QVDatabaseManager::searchCloudBookWithSql(
    const std::string& sql, const QVSqlArgs& args) {
  return qvRecordsOf<QVBSCloudBook>(
             getUsingDBHelper()->searchWithSql(recordClass<QVBSCloudBook>(), sql, args))
      .value_or(std::vector<pf::Ref<QVBSCloudBook>>{});
}

std::vector<pf::Ref<QVEBook>> QVDatabaseManager::bookShelfEbooksArrayWithSearchKeyword(
    const std::string& keyword) {
  return qvRecordsOf<QVEBook>(
             getUsingDBHelper()->searchWithSql(
                 recordClass<QVEBook>(),
                 "select * from BOOKS where name like ? escape '\\' or author like ? escape '\\'",
                 {containsPattern(keyword), containsPattern(keyword)}))
      .value_or(std::vector<pf::Ref<QVEBook>>{});
}

bool QVDatabaseManager::isDownloadHasFinishedInBookShelfWithProductID(
    const std::string& productId) {
  if (productId.empty()) return false;
  auto book = pf::cast<QVEBook>(getModelWithModelClass_productId(recordClass<QVEBook>(), productId));
  return book && book->downloadState() == QVEBook::kDownloadDone;
}

bool QVDatabaseManager::createNotificationTable() {
  auto helper = getUsingDBHelper();
  if (!helper->createTable(recordClass<QVNotification>())) return false;
  // Every message of a reply is looked up by its id: without an index a
  // reply of a thousand reads the table a thousand times over.
  QVCreateDatabaseIndexes();
  return true;
}

bool QVDatabaseManager::insertNotificationToTable(const pf::Ref<QVNotification>& notification) {
  return insertModelWithWithObject(notification);
}

bool QVDatabaseManager::isNotificationExist(const std::string& notificationId) {
  return anyNotification("iNotificationId = ?", notificationId);
}

bool QVDatabaseManager::isNotificationRead(const std::string& notificationId) {
  return anyNotification("iNotificationId = ? and iStatus = 1", notificationId);
}

std::unordered_map<std::string, bool> QVNotificationReadStates() {
  std::unordered_map<std::string, bool> states;
  auto helper = QVDatabaseManager::getUsingDBHelper();
  const QVTableMapping* mapping = QVDBHelper::mappingFor(recordClass<QVNotification>());
  if (!mapping || !helper->tableExists(mapping->tableName)) return states;
  const std::string& table = mapping->tableName;
  // A message filed twice counts as read when any of its rows is.
  helper->forEachRow("select iNotificationId, max(iStatus = 1) from " + table +
                         " group by iNotificationId",
                     {}, [&](const QVSqliteStatement& row) { states[row.columnText(0)] = row.columnInt64(1) != 0; });
  return states;
}

bool QVDatabaseManager::modifyNotificationState_state(const std::string& notificationId,
                                                      char state) {
  auto helper = getUsingDBHelper();
  return helper->withLock([&] {
    auto found = helper->search(recordClass<QVNotification>(), "iNotificationId = ?",
                                {pf::Value(notificationId)}, {}, 1);
    if (!found || found->empty()) return false;
    auto notification = pf::cast<QVNotification>(found->front());
    if (!notification) return false;
    notification->setIStatus(state);
    return helper->update(*notification);
  });
}

int QVDatabaseManager::getUnReadNotificationNum() { return 0; }

void QVDatabaseManager::createQVClickTable() {
  getUsingDBHelper()->createTable(recordClass<QVClick>());
}

bool QVDatabaseManager::insertQVClickWithQVClickModel(const pf::Ref<QVClick>& click) {
  return insertModelWithWithObject(click);
}

QVDatabaseManager::List<QVClick> QVDatabaseManager::getAllQVClick() {
  return qvRecordsOf<QVClick>(
      getUsingDBHelper()->searchWithSql(recordClass<QVClick>(), "SELECT * FROM QVClickTable ;"));
}

bool QVDatabaseManager::deleteQVClickModelWithObject(const pf::Ref<QVClick>& click) {
  return deleteModelWithObject(click);
}
