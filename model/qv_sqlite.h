// A thin owner of an SQLite connection and its prepared statements.
//
// QVSqliteDatabase closes its connection when it goes; QVSqliteStatement
// finalizes its statement when it goes. Neither locks: whoever shares a
// connection between threads serialises the calls (QVDBHelper does, under its
// one recursive lock). Failures come back as values (false, nullopt) with
// SQLite's message in lastError().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"

struct sqlite3;
struct sqlite3_stmt;
class QVSqliteDatabase;

// One value bound to a "?" of a statement: nil binds NULL, whole numbers and
// booleans an integer, doubles a real, texts a text. Other values bind their
// description as a text.
using QVSqlArgs = std::vector<pf::Value>;

class QVSqliteStatement {
 public:
  enum class StepResult { Row, Done, Error };

  QVSqliteStatement() = default;
  QVSqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  // A statement of `home`'s cache (QVSqliteDatabase::prepareCached): at
  // its end it goes back there, reset, instead of being finalized.
  QVSqliteStatement(sqlite3* db, sqlite3_stmt* stmt, QVSqliteDatabase* home, std::string sql)
      : db_(db), stmt_(stmt), home_(home), sql_(std::move(sql)) {}
  ~QVSqliteStatement();
  QVSqliteStatement(QVSqliteStatement&& other) noexcept;
  QVSqliteStatement& operator=(QVSqliteStatement&& other) noexcept;
  QVSqliteStatement(const QVSqliteStatement&) = delete;
  QVSqliteStatement& operator=(const QVSqliteStatement&) = delete;

  bool valid() const { return stmt_ != nullptr; }

  // Binds `args` to the parameters 1..n; false when there are more arguments
  // than parameters or a bind fails.
  bool bindAll(const QVSqlArgs& args);
  bool bindText(int index, std::string_view text);
  bool bindInt64(int index, int64_t value);
  bool bindDouble(int index, double value);
  bool bindNull(int index);

  StepResult step();

  int columnCount() const;
  std::string columnName(int column) const;
  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
  int columnType(int column) const;
  bool columnIsNull(int column) const;
  int64_t columnInt64(int column) const;
  double columnDouble(int column) const;
  // The column as text (blobs as their bytes); "" for NULL.
  std::string columnText(int column) const;
  // The same text without a copy: valid until the statement steps, is reset
  // or reads the column as another type.
  std::string_view columnTextView(int column) const;

 private:
  friend class QVSqliteDatabase;
  void finalize();
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  QVSqliteDatabase* home_ = nullptr;
  std::string sql_;
};

class QVSqliteDatabase {
 public:
  QVSqliteDatabase() = default;
  ~QVSqliteDatabase();
  QVSqliteDatabase(const QVSqliteDatabase&) = delete;
  QVSqliteDatabase& operator=(const QVSqliteDatabase&) = delete;

  enum class Mode { ReadWrite, ReadOnly };
  // Opens the file at `path`, made when missing unless read-only; a
  // connection already open is closed first. False, with the connection
  // closed again, when SQLite refuses.
  bool open(const std::string& path, Mode mode = Mode::ReadWrite);
  void close();
  // How often any connection of this process has waited for another's
  // lock on its file so far: long work in short transactions looks at it
  // between them, to let a waiting writer in before it takes the lock again.
  static uint64_t busyWaitCount();
  // The calling thread's own waits so far: how many steps, and the real
  // time they took (what a thread's statement spent waiting for another
  // connection's lock, as a trace tells it).
  struct ThreadWaits {
    uint64_t steps = 0;
    double seconds = 0;
  };
  static ThreadWaits busyWaitsOfThisThread();
  // How many threads have a statement waiting for another connection's
  // lock now, on any file of this process (from its first wait until its
  // step, or its prepare, returns; at most two seconds of waiting):
  // work in short transactions lets them through before it takes the
  // lock again.
  static int connectionsWaiting();
  // While one lives, the calling thread's statements never wait for another
  // connection's lock: they fail at once, and lastFailureWasBusy() says so.
  // For a write that has somewhere else to go (a queue) rather than wait.
  class NoWaitScope {
   public:
    NoWaitScope();
    ~NoWaitScope();
    NoWaitScope(const NoWaitScope&) = delete;
    NoWaitScope& operator=(const NoWaitScope&) = delete;

   private:
    bool before_;
  };
  // Whether the calling thread's statements wait for locks (no NoWaitScope).
  static bool waitsForLocksHere();
  // Whether the last call that failed on this connection failed because
  // another connection held the file's lock.
  bool lastFailureWasBusy() const;
  bool isOpen() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }

  // An invalid statement (and lastError() set) when `sql` does not compile
  // or holds more than one statement.
  QVSqliteStatement prepare(std::string_view sql);
  // The same for a statement run again and again: compiled once, kept
  // (the kCachedStatements used last) and handed out again for the same
  // text, its arguments cleared. A statement in use is not handed out
  // twice: a second caller gets one compiled anew.
  QVSqliteStatement prepareCached(std::string_view sql);
  static constexpr size_t kCachedStatements = 48;
  // Runs one statement with its arguments to the end; false on any failure.
  bool execute(std::string_view sql, const QVSqlArgs& args = {});
  // Runs a script of statements without arguments (table creation).
  bool executeScript(const std::string& sql);

  int64_t lastInsertRowId() const;
  int changes() const;
  const std::string& lastError() const { return lastError_; }

  sqlite3* handle() const { return db_; }

 private:
  friend class QVSqliteStatement;
  void noteError();
  // Takes back a statement of the cache, reset (finalized when the
  // connection has closed since).
  void keep(std::string sql, sqlite3_stmt* stmt);
  void finalizeCached();

  sqlite3* db_ = nullptr;
  std::string path_;
  std::string lastError_;
  // The kept statements, the one used last at the end.
  std::vector<std::pair<std::string, sqlite3_stmt*>> cached_;
};

// `name` as an SQL identifier between double quotes, inner quotes doubled.
std::string qvSqlQuoteIdentifier(std::string_view name);
// `text` as an SQL literal between single quotes, inner quotes doubled.
std::string qvSqlQuoteText(std::string_view text);
