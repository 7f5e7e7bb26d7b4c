// QVDatabaseManager: the one owner of QVReader.db.
//
// All application data that is not a setting lives in that one file: the
// shelf tables (BOOKS, BOOKGROUP, ShelfCategoryTable), the marks
// (BookMarks, queried by QVBookMarkDatabaseManager), the cloud shelf
// (cloudBooks, cloudBookCategory), the read state of public messages
// (Notifications) and the usage log's click records (QVClickTable). The
// manager offers the shelf, cloud, message and click statements, generic
// insert / update / delete / lookup of any mapped record, and the statements
// that make BOOKS and its triggers.
//
// Connection: one per process, the mapping layer's (getUsingDBHelper). The
// "raw connection" operations (openDatabase, beginTransaction,
// dropTableWithName, ...) act on that same connection rather than a second
// one: two connections to one file would block each other's writes. Every
// statement runs under the helper's one recursive lock, so the main thread
// and the sync queue may both call in; a transaction begun by one thread
// keeps the others out until it ends on that thread.
//
// Lists: a query that fails gives nullopt, a query without rows an empty list.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/qv_cloud_book.h"
#include "model/qv_db_helper.h"
#include "model/qv_ebook.h"
#include "model/qv_ebook_group.h"
#include "model/qv_notification.h"
#include "platform/core/object.h"
#include "platform/core/value.h"

// The statement that makes BOOKS (createBookTableSql): its column types and
// defaults are fixed rather than derived from QVEBook's properties.
std::string qvBooksTableSql();

class QVDatabaseManager : public pf::Object {
 public:
  template <class T>
  using List = std::optional<std::vector<pf::Ref<T>>>;

  std::string className() const override { return "QVDatabaseManager"; }

  // -- Process-wide access.
  static pf::Ref<QVDatabaseManager> defaultManager();
  // The mapping layer's database on currentDatabasePath(), made on the first
  // call (with the database folder) and kept.
  static pf::Ref<QVDBHelper> getUsingDBHelper();
  static std::string databaseName();  // "/QVReader.db"

  // Looks at the database file at `path` before the shared connection opens
  // it (PRAGMA quick_check on a short-lived connection of its own, which also
  // lets SQLite roll a hot journal back). A file SQLite cannot read as a
  // database, or one the check finds damaged, is kept aside beside it under
  // a dated name ("QVReader.db.damaged-YYYYMMDD-HHMMSS"), its journal files
  // with it, and the log says so; the next open then starts a fresh database
  // instead of failing every save on every launch. A file that merely cannot
  // be opened or is busy is left alone, and so is the file of the shared
  // connection once it is open: it is not moved under it. True when the file
  // was set aside.
  static bool setAsideDamagedDatabaseAtPath(const std::string& path);

  std::string currentDatabasePath() const;
  // Where older layouts kept the file (Documents).
  std::string previousDatabasePath() const;

  // -- The raw connection: the shared one, see above.
  bool openDatabase();
  void closeDatabase();
  // Always YES; the transaction holds the connection for the calling thread
  // until commitTransaction on that thread.
  bool beginTransaction();
  bool commitTransaction();
  bool dropTableWithName(const std::string& tableName);
  // Rows of a table; 0 when the statement cannot be prepared.
  int getRowCountWithTableName(const std::string& tableName);
  std::string createBookTableSql() const;
  // Needs openDatabase first.
  bool createBooksTable();
  bool insertBookWithBook(const pf::Ref<QVEBook>& book);
  // The rows of the older layout's shelf table, read by column position; an
  // empty list when there is no such table, nullopt when it cannot be read.
  List<QVEBook> getAllRecordBooksTable();

  // -- Tables.
  void createAllBookShelfTables();
  void createAllBookShelfTriggers();
  std::string getUpdateTrigger() const;
  std::string getDeleteTrigger() const;

  // -- Shelf queries, most recently changed first.
  List<QVEBook> getAllEBooks();
  List<QVEBook> getAllUngroupedEBooks();
  List<QVEBook> getEBooksWithGroupId(const pf::Value& groupId);
  List<QVEBook> getEBooksUngroupedWithCategoryId(const pf::Value& categoryId);
  List<QVEBook> getAllWiFiTransferEBooks();
  List<QVEBookGroup> getAllEBooksGroup();
  List<QVEBookCategory> getAllEBooksCategory();
  // Moves every ungrouped book of the category `categoryId` into the group
  // `groupId` in one statement, their other columns as stored, and hands
  // each moved book's row id to `filed` once all are moved. False when the
  // statement fails
  // (nothing is moved then).
  bool fileUngroupedEBooksOfCategory(int categoryId, int groupId, const std::function<void(int bookRowId)>& filed);
  // Moves the books of the row ids `bookRowIds` into the group `groupId` in
  // one statement, only their group written (a download's or the reader's
  // later write of the rest of a row stands), and hands each moved book's
  // row id to `moved` once all are moved. An id with no row is passed over.
  // False when the statement fails (nothing is moved then).
  bool moveEBooksToGroup(const std::vector<int>& bookRowIds, int groupId,
                         const std::function<void(int bookRowId)>& moved);
  // Takes every book of the group `groupId` out of it in one statement,
  // their operation time set to `operationTime` and nothing else of their
  // rows written, and hands each book's row id to `moved` once all are out;
  // the group's row goes with its last book. The ungrouped books' id (-1)
  // names no group: nothing moves. False when the statement fails (nothing
  // is moved then).
  bool ungroupEBooksOfGroup(int groupId, double operationTime, const std::function<void(int bookRowId)>& moved);

  // -- Any mapped record.
  // Inserts unless a row with the record's key exists. `newRowId`, when
  // given, receives the new row's id (0 when nothing was inserted), read in
  // the same locked step as the insert.
  bool insertModelWithWithObject(const pf::Ref<pf::Object>& record, int64_t* newRowId = nullptr);
  bool updateModelWithModelObject(const pf::Ref<pf::Object>& record);
  bool deleteModelWithObject(const pf::Ref<pf::Object>& record);
  pf::Ref<pf::Object> getModelWithModelClass_modelId(const pf::ClassInfo& cls,
                                                     const pf::Value& modelId);
  pf::Ref<pf::Object> getModelWithModelClass_productId(const pf::ClassInfo& cls,
                                                       const std::string& productId);
  // By "CategoryName" for QVEBookCategory, by "name" otherwise.
  pf::Ref<pf::Object> getModelWithModelClass_name(const pf::ClassInfo& cls,
                                                  const std::string& name);
  int getRowCountWithModelClass_name(const pf::ClassInfo& cls, const std::string& name);
  // last_insert_rowid() of the connection, asked through the class's table;
  // 0 when that table has no rows. Prefer the id insertModelWithWithObject
  // hands back: another thread may insert in between.
  int getLastInsertIdWithModelClass(const pf::ClassInfo& cls);
  int getNumberWithImportType(int importType);
  // The id of the category of that name, made when missing; -1 for an empty
  // name. The look-up and the insert are one locked step.
  int getCategoryIdIfOrNotExistByName(const std::string& name);

  // -- Cloud shelf. Bought rows have a relationType other than 1003,
  // borrowed rows 1003; lists are newest row first.
  // Drops the cloud tables of an older layout from the database file and
  // from the older file in Documents, then makes cloudBooks and
  // cloudBookCategory when missing.
  void upgradeCloudDatabase();
  // Drops purchaseBookTable and PurchaseCategoryTable from the database
  // file at `path`: through the shared connection when it is this database,
  // through a short-lived connection of its own for any other file. A file
  // that is not there is not made.
  void dropPreviousCloudDatabaseWithPath(const std::string& path);
  bool insertToDBWithCloudBook(const pf::Ref<QVBSCloudBook>& book);
  // Every column of the book's borrowed (bought) rows with its bookID takes
  // the record's value.
  void updateToBorrowTableWithCloudBook(const pf::Ref<QVBSCloudBook>& book);
  void updateToPurchaseTableWithCloudBook(const pf::Ref<QVBSCloudBook>& book);
  void deleteBorrowBookWithCloudBook(const pf::Ref<QVBSCloudBook>& book);
  void deleteAllBorrowBook();
  void clearAllCloudBookData();
  bool isHasAnyBuyBooks();
  List<QVBSCloudBook> allBuyBooksArray();
  List<QVBSCloudBook> allBorrowBooksArray();
  pf::Ref<QVBSCloudBook> cloudPurchaseBookWithProductID(const std::string& productId);
  pf::Ref<QVBSCloudBook> cloudBorrowBookWithProductID(const std::string& productId);
  // Sets the state of every row of the product, bought and borrowed alike.
  void modifyCloudBookDownloadState_productID(int32_t state, const std::string& productId);
  void modifyCloudBookToUndownloadStateWithProductID(const std::string& productId);
  // The three bought books inserted last that are not downloaded.
  std::vector<pf::Ref<QVBSCloudBook>> undownloadPurchasedTopThreeBooks();
  // Rows whose title or author holds the keyword; "%", "_" and "\" in the
  // keyword match only themselves, letters of the Latin alphabet match either
  // case.
  std::vector<pf::Ref<QVBSCloudBook>> cloudBuyBooksArrayWithSearchKeyword(
      const std::string& keyword);
  std::vector<pf::Ref<QVBSCloudBook>> cloudBorrowBooksArrayWithSearchKeyword(
      const std::string& keyword);
  // The rows of a statement over cloudBooks; empty when none or on failure.
  std::vector<pf::Ref<QVBSCloudBook>> searchCloudBookWithSql(const std::string& sql,
                                                             const QVSqlArgs& args = {});

  // -- Shelf look-ups shown beside the cloud shelf.
  // Shelf books whose name or author holds the keyword (matched as above).
  std::vector<pf::Ref<QVEBook>> bookShelfEbooksArrayWithSearchKeyword(const std::string& keyword);
  // Whether the shelf holds the book's finished download; NO for an empty id.
  bool isDownloadHasFinishedInBookShelfWithProductID(const std::string& productId);

  // -- Read state of public messages.
  bool createNotificationTable();
  // Inserts unless a row with its _id exists (a message from a reply has 0).
  bool insertNotificationToTable(const pf::Ref<QVNotification>& notification);
  bool isNotificationExist(const std::string& notificationId);
  bool isNotificationRead(const std::string& notificationId);
  // Sets iStatus of the first row with the id; NO when there is none.
  bool modifyNotificationState_state(const std::string& notificationId, char state);
  // Unread messages are counted by the message list from the server's reply.
  int getUnReadNotificationNum();

  // -- Click records of the usage log, kept until uploaded.
  void createQVClickTable();
  bool insertQVClickWithQVClickModel(const pf::Ref<QVClick>& click);
  // In the order of insertion; nullopt on failure.
  List<QVClick> getAllQVClick();
  bool deleteQVClickModelWithObject(const pf::Ref<QVClick>& click);

 private:
  bool rawOpen_ = false;  // main thread only, like the raw operations
};
