// QVDBHelper: records of the class registry read from and written to SQLite
// tables.
//
// A record class registers its table with registerTable(): the table's name
// and either one key property or an ordered list of key properties. Each
// declared property of the class becomes a column of the same name, in
// declaration order: whole numbers and booleans as integer, float and double
// as text (written in the shortest form that reads back to the same value),
// and texts and other objects as text. One integer key is
// "primary key autoincrement"; several keys make a "primary key(...)" table
// constraint. A class may store its base class's properties instead of its
// own (a reader's view of a shelf book saves into the shelf's table).
//
// The table of a class is made (or given the columns it lacks) the first time
// the class is used on a connection, and the helper keeps a table of its own,
// QVDBHelperTables, with the version and columns of every table it made.
//
// Threads: one helper owns one connection, and every call runs under the
// helper's one recursive lock, so the main thread and background queues may
// share it. withLock() holds that lock across several calls (look up, then
// insert); beginTransaction() holds it until the same thread commits or
// rolls back, so no other thread's statement lands inside the transaction.
//
// Values in conditions are always bound ("?" placeholders with QVSqlArgs),
// never pasted into the statement.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/qv_sqlite.h"
#include "platform/core/class_registry.h"
#include "platform/core/object.h"

struct QVTableMapping {
  std::string tableName{};
  // One property name (an integer one autoincrements) or several.
  std::vector<std::string> keys{};
  // The table holds the base class's properties and none of the class's own.
  bool storesBasePropertiesOnly{false};
  // A statement of its own that makes the table, instead of one derived from
  // the properties (a table whose column types and defaults are fixed).
  std::string createStatement{};
};

// The helper's lock: recursive, and counting the threads waiting for it.
// A mutex hands nothing over: the thread that lets go takes it straight
// back unless a waiter wakes first, so work done in short steps asks
// between them whether anyone waits (QVDBHelper::giveWay).
class QVDBLock {
 public:
  void lock() {
    if (mutex_.try_lock()) return;
    waiting_.fetch_add(1);
    mutex_.lock();
    waiting_.fetch_sub(1);
  }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }
  int waiting() const { return waiting_.load(); }
  // Called without the lock, between the steps of long work: waits until
  // the threads that were waiting for the lock have had it, or `limit`.
  void giveWay(std::chrono::microseconds limit) const;

 private:
  std::recursive_mutex mutex_;
  std::atomic<int> waiting_{0};
};

class QVDBHelper {
 public:
  using Records = std::vector<pf::Ref<pf::Object>>;

  // Registers the table of `className` (a class of the registry). A second
  // registration of the same class replaces the first. Safe from any thread.
  static void registerTable(const std::string& className, QVTableMapping mapping);
  // The mapping of the class, or of its nearest registered ancestor; null
  // when none.
  static const QVTableMapping* mappingFor(const pf::ClassInfo& cls);
  // The properties stored as columns, in column order.
  static std::vector<const pf::PropertyInfo*> columnProperties(const pf::ClassInfo& cls);
  // "CREATE TABLE IF NOT EXISTS ..." for the class, derived from its
  // properties (whatever createStatement says).
  static std::string createTableSql(const pf::ClassInfo& cls);

  // Opens the database file at `path` (made when missing); an empty path
  // leaves the helper closed, and every operation then fails.
  explicit QVDBHelper(std::string path);
  ~QVDBHelper();
  QVDBHelper(const QVDBHelper&) = delete;
  QVDBHelper& operator=(const QVDBHelper&) = delete;

  bool isOpen() const;
  const std::string& path() const { return path_; }
  std::string lastError() const;

  // Puts the file in write-ahead-log mode (kept in the file from then on)
  // with synchronous=NORMAL: a commit appends to the log without syncing
  // it, so a thread writing in short transactions holds the lock for
  // microseconds instead of the disk's sync times, and readers never wait
  // for a writer's disk. A commit survives the process being killed at
  // once; against a power loss the log is synced shortly after each commit
  // by a thread of the helper's own, and copied into the file by it once
  // it holds a thousand pages, on a connection of its own and never under
  // the helper's lock (SQLite's own copying would run inside a commit,
  // under it). False, with the file
  // left as it was, when SQLite refuses the mode (a file system without
  // shared memory); call before any transaction.
  bool useWriteAheadLog();
  // For tests: how often the log has been copied into the file, and how
  // often only synced in it.
  uint64_t checkpointCount() const;
  uint64_t logSyncCount() const;
  // Once a copy has taken the whole log into the file, the log starts
  // over, and the commit that starts it syncs its new header to the disk.
  // The copying thread makes that commit itself at once (unless another
  // connection holds the file); logBeingCopied() is true from the copy's
  // start until then, for a writer that would rather not be the one
  // (the main thread's), and logRestartCount() says how often it did so.
  bool logBeingCopied() const;
  // For such a writer: false while logBeingCopied(); else true, and no
  // copy begins until allowLogCopies() (one for every true answer), so
  // that its write between the two cannot be the commit that starts the
  // log over. A copy waits for it, the writer never waits.
  bool holdOffLogCopies() const;
  void allowLogCopies() const;
  // Whether the connection is inside a transaction or savepoint (the
  // caller holds the helper's lock).
  bool inTransaction();
  uint64_t logRestartCount() const;
  // For traces: the pages this helper's connection has read from the file
  // or its log so far (its cache lacked them; a commit of another
  // connection empties it).
  int64_t pagesRead() const;
  // Another helper on this helper's file, with a connection and a lock of
  // its own: for long background work (the sync's thousands of marks)
  // whose statements must not hold up this helper's callers. In the log's
  // mode its readers and this helper's never wait for each other, and a
  // writer waits at most for the other's transaction (transactions take
  // the file's write lock when they begin, so neither finds its reads
  // overtaken when it comes to write). Its commits are copied into the
  // file by this helper's checkpointer, never inside the commit: SQLite's
  // own copying would sync the disk while holding the file's write lock,
  // which this helper's writers wait for. Null when this helper is closed.
  std::shared_ptr<QVDBHelper> openAlongside() const;

  // Runs `body` under the helper's lock; calls made inside it nest.
  template <class F>
  auto withLock(F&& body) {
    std::lock_guard<QVDBLock> guard(mutex_);
    return body();
  }
  // See QVDBLock::giveWay.
  void giveWay(std::chrono::microseconds limit) const { mutex_.giveWay(limit); }
  // The helper's lock when no other thread holds it (owns_lock() false
  // otherwise): for a caller that has somewhere else to go than wait.
  std::unique_lock<QVDBLock> tryLock() const { return std::unique_lock<QVDBLock>(mutex_, std::try_to_lock); }
  // Whether the last statement that failed failed because another
  // connection held the file's lock (see QVSqliteDatabase::NoWaitScope).
  bool lastFailureWasBusy() const;

  // What search() and rowCount() read for one table instead of the table
  // itself: `source` is asked under the helper's lock before each of them
  // and answers a SELECT giving the table's columns (named as its own, so
  // conditions and orders read the same), or "" for the table as it is.
  // Set without the helper's lock: a thread that must not wait for it may.
  // Writes on pending somewhere else (QVMarkWriter) are read back this way.
  using ReadSource = std::function<std::string(QVDBHelper&)>;
  void setReadSource(const std::string& tableName, ReadSource source);

  // The values the record's columns are stored as, in column order
  // (columnProperties), as insert() binds them.
  static QVSqlArgs columnValues(const pf::Object& record);

  // Makes the class's table, or adds the columns it lacks; true when the
  // table is there afterwards.
  bool createTable(const pf::ClassInfo& cls);

  // "replace into" the class's table with every column; a single integer key
  // of 0 is left out so that SQLite picks the row id. The new row's id, or
  // nullopt on failure. The record itself is not changed.
  std::optional<int64_t> insert(const pf::Object& record);
  // Inserts only when no row has the record's key values. nullopt on
  // failure; otherwise the new row id, or 0 with `existed` set when a row was
  // there already.
  std::optional<int64_t> insertWhenNotExists(const pf::Object& record, bool* existed = nullptr);
  // Sets every column of the row with the record's key; false on failure or
  // when no row has that key.
  bool update(const pf::Object& record);
  // Sets every column but the keys of the rows matching `where` (bound
  // `args`); false on failure.
  bool update(const pf::Object& record, const std::string& where, const QVSqlArgs& args);
  // Deletes the row with the record's key; false on failure.
  bool remove(const pf::Object& record);
  bool remove(const pf::ClassInfo& cls, const std::string& where, const QVSqlArgs& args);

  // Rows of the class's table, every row a new record of `cls`. `where` and
  // `orderBy` may be empty; `limit` 0 means all. nullopt on failure.
  std::optional<Records> search(const pf::ClassInfo& cls, const std::string& where = {},
                                const QVSqlArgs& args = {}, const std::string& orderBy = {},
                                int limit = 0);
  // The rows of a whole statement mapped onto `cls`.
  std::optional<Records> searchWithSql(const pf::ClassInfo& cls, const std::string& sql,
                                       const QVSqlArgs& args = {});
  // Rows of the class's table matching `where`; nullopt on failure.
  std::optional<int64_t> rowCount(const pf::ClassInfo& cls, const std::string& where = {},
                                  const QVSqlArgs& args = {});

  // One statement with its arguments.
  bool execute(const std::string& sql, const QVSqlArgs& args = {});
  // The first column of the last row of a statement; nullopt on failure or
  // when it gives no row.
  std::optional<pf::Value> scalar(const std::string& sql, const QVSqlArgs& args = {});
  // Runs `sql` and hands every result row to `row` as it comes, all under the
  // lock; for tables read by column position or by names no record class
  // has (the layouts of older releases). False when the statement fails.
  bool forEachRow(const std::string& sql, const QVSqlArgs& args,
                  const std::function<void(const QVSqliteStatement& row)>& row);
  // Whether the database has a table (or view) of that name.
  bool tableExists(const std::string& tableName);
  // Drops a table and forgets that the helper had checked it.
  bool dropTable(const std::string& tableName);

  // A transaction held by the calling thread: other threads wait at the lock
  // until it commits or rolls back, and another helper's writes on the same
  // file (openAlongside) wait for it too. Begin and end on the same thread;
  // an end from another thread is refused.
  bool beginTransaction();
  bool commitTransaction();
  bool rollbackTransaction();

  // For traces: the longest any helper of the process held a transaction
  // (from its begin to its end) and the longest its ending statement took,
  // since the last reset.
  struct TransactionTimes {
    double longestSeconds = 0;
    double longestEndSeconds = 0;
  };
  static TransactionTimes transactionTimes();
  static void resetTransactionTimes();

 private:
  bool ensureTable(const pf::ClassInfo& cls);
  bool addMissingColumns(const pf::ClassInfo& cls, const QVTableMapping& mapping);
  void noteTable(const std::string& tableName, const std::vector<std::string>& columns,
                 bool changed);
  bool endTransaction(const char* sql);
  // The record's class with its table ready and the condition on its key
  // values; null when it has no table or no usable key.
  const pf::ClassInfo* keyedTable(const pf::Object& record, std::string* where, QVSqlArgs* args);
  std::optional<Records> collect(const pf::ClassInfo& cls, QVSqliteStatement& statement);

  class Checkpointer;
  // What the reads of `cls`'s table select from: its quoted name, or the
  // read source's statement named as the table.
  std::string readFrom(const pf::ClassInfo& cls);

  std::string path_;
  // Set once by useWriteAheadLog (or by openAlongside, sharing its
  // helper's); the thread copying the log stops with the last of them.
  std::unique_ptr<Checkpointer> checkpointer_;
  mutable QVDBLock mutex_;
  // Everything below is guarded by mutex_.
  QVSqliteDatabase db_;
  std::set<std::string> checkedTables_;
  int transactionDepth_ = 0;
  std::thread::id transactionOwner_;
  std::chrono::steady_clock::time_point transactionBegan_;
  // Set from any thread without the helper's lock (a thread that must not
  // wait for it); asked under it.
  std::mutex readSourcesMutex_;
  std::map<std::string, ReadSource> readSources_;
};
