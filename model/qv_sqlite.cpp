#include "model/qv_sqlite.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace {

constexpr auto kBusyStep = std::chrono::microseconds(250);
// Measured on the clock: a loaded machine oversleeps each step.
constexpr auto kBusyLimit = std::chrono::seconds(2);

std::atomic<uint64_t> busyWaits{0};
thread_local QVSqliteDatabase::ThreadWaits threadWaits;

// The threads whose statement waits for another connection's lock now:
// counted from the statement's first wait to the end of its step.
std::atomic<int> waitingNow{0};
thread_local bool countedWaiting = false;
thread_local std::chrono::steady_clock::time_point waitStarted;
// Cleared by a NoWaitScope: the thread's statements give up at once.
thread_local bool waitsForLocks = true;

void endWait() {
  if (!countedWaiting) return;
  countedWaiting = false;
  waitingNow.fetch_sub(1, std::memory_order_release);
}

int waitInShortSteps(void*, int tries) {
  if (!waitsForLocks) {
    endWait();
    return 0;
  }
  const auto start = std::chrono::steady_clock::now();
  if (tries == 0) waitStarted = start;
  if (start - waitStarted >= kBusyLimit) {
    endWait();
    return 0;
  }
  if (!countedWaiting) {
    countedWaiting = true;
    waitingNow.fetch_add(1, std::memory_order_acq_rel);
  }
  // After the waiter is counted: whoever sees this wait sees the waiter too.
  busyWaits.fetch_add(1, std::memory_order_release);
  std::this_thread::sleep_for(kBusyStep);
  ++threadWaits.steps;
  threadWaits.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return 1;
}

// SQLite's memory statistics count every allocation and release of every
// connection under one mutex of the process: the screens' statements waited
// there for the sync's thread, and for as long as the scheduler kept that
// thread off the processor while it held it. Nothing here reads the
// statistics. Set before SQLite starts (its first connection); once it has
// started the call is refused and changes nothing.
void configureSqliteOnce() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

QVSqliteStatement::~QVSqliteStatement() { finalize(); }

QVSqliteStatement::QVSqliteStatement(QVSqliteStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      home_(std::exchange(other.home_, nullptr)),
      sql_(std::move(other.sql_)) {}

QVSqliteStatement& QVSqliteStatement::operator=(QVSqliteStatement&& other) noexcept {
  if (this != &other) {
    finalize();
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    home_ = std::exchange(other.home_, nullptr);
    sql_ = std::move(other.sql_);
  }
  return *this;
}

void QVSqliteStatement::finalize() {
  if (stmt_ != nullptr && home_ != nullptr) {
    home_->keep(std::move(sql_), stmt_);
  } else if (stmt_ != nullptr) {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
  home_ = nullptr;
}

bool QVSqliteStatement::bindAll(const QVSqlArgs& args) {
  if (stmt_ == nullptr) return false;
  if (static_cast<int>(args.size()) > sqlite3_bind_parameter_count(stmt_)) return false;
  for (size_t i = 0; i < args.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    const pf::Value& v = args[i];
    bool ok = false;
    switch (v.kind()) {
      case pf::Value::Kind::Nil:
        ok = bindNull(index);
        break;
      case pf::Value::Kind::Bool:
      case pf::Value::Kind::Integer:
        ok = bindInt64(index, v.integerValue());
        break;
      case pf::Value::Kind::Double:
        ok = bindDouble(index, v.doubleValue());
        break;
      default:
        ok = bindText(index, v.string() != nullptr ? v.string()->utf8() : v.description());
        break;
    }
    if (!ok) return false;
  }
  return true;
}

bool QVSqliteStatement::bindText(int index, std::string_view text) {
  return stmt_ != nullptr && sqlite3_bind_text64(stmt_, index, text.data(), text.size(),
                                                 SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
}

bool QVSqliteStatement::bindInt64(int index, int64_t value) {
  return stmt_ != nullptr && sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

bool QVSqliteStatement::bindDouble(int index, double value) {
  return stmt_ != nullptr && sqlite3_bind_double(stmt_, index, value) == SQLITE_OK;
}

bool QVSqliteStatement::bindNull(int index) {
  return stmt_ != nullptr && sqlite3_bind_null(stmt_, index) == SQLITE_OK;
}

QVSqliteStatement::StepResult QVSqliteStatement::step() {
  if (stmt_ == nullptr) return StepResult::Error;
  const int rc = sqlite3_step(stmt_);
  endWait();
  switch (rc) {
    case SQLITE_ROW:
      return StepResult::Row;
    case SQLITE_DONE:
      return StepResult::Done;
    default:
      return StepResult::Error;
  }
}

int QVSqliteStatement::columnCount() const {
  return stmt_ != nullptr ? sqlite3_column_count(stmt_) : 0;
}

std::string QVSqliteStatement::columnName(int column) const {
  const char* name = stmt_ != nullptr ? sqlite3_column_name(stmt_, column) : nullptr;
  return name != nullptr ? name : "";
}

int QVSqliteStatement::columnType(int column) const {
  return stmt_ != nullptr ? sqlite3_column_type(stmt_, column) : SQLITE_NULL;
}

bool QVSqliteStatement::columnIsNull(int column) const {
  return columnType(column) == SQLITE_NULL;
}

int64_t QVSqliteStatement::columnInt64(int column) const {
  return stmt_ != nullptr ? sqlite3_column_int64(stmt_, column) : 0;
}

double QVSqliteStatement::columnDouble(int column) const {
  return stmt_ != nullptr ? sqlite3_column_double(stmt_, column) : 0;
}

std::string QVSqliteStatement::columnText(int column) const { return std::string(columnTextView(column)); }

std::string_view QVSqliteStatement::columnTextView(int column) const {
  if (stmt_ == nullptr) return {};
  const auto* text = sqlite3_column_text(stmt_, column);
  if (text == nullptr) return {};
  const int size = sqlite3_column_bytes(stmt_, column);
  return {reinterpret_cast<const char*>(text), static_cast<size_t>(size)};
}

QVSqliteDatabase::~QVSqliteDatabase() { close(); }

bool QVSqliteDatabase::open(const std::string& path, Mode mode) {
  close();
  configureSqliteOnce();
  sqlite3* db = nullptr;
  // No mutex of SQLite's own per connection: whoever shares one between
  // threads serialises the calls already (QVDBHelper, under its lock), and
  // SQLite's would be taken again by every column read of every row.
  const int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY
                                            : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    lastError_ = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return false;
  }
  db_ = db;
  path_ = path;
  lastError_.clear();
  // Another connection (the sync's, or a person's tool) may hold the file
  // briefly: asked again in short steps, for two seconds at most, so that
  // a wait lasts about as long as the other's transaction and not the
  // growing sleeps of SQLite's own handler.
  sqlite3_busy_handler(db_, &waitInShortSteps, nullptr);
  return true;
}

uint64_t QVSqliteDatabase::busyWaitCount() { return busyWaits.load(std::memory_order_acquire); }

QVSqliteDatabase::ThreadWaits QVSqliteDatabase::busyWaitsOfThisThread() { return threadWaits; }

int QVSqliteDatabase::connectionsWaiting() { return waitingNow.load(std::memory_order_acquire); }

QVSqliteDatabase::NoWaitScope::NoWaitScope() : before_(waitsForLocks) { waitsForLocks = false; }

QVSqliteDatabase::NoWaitScope::~NoWaitScope() { waitsForLocks = before_; }

bool QVSqliteDatabase::waitsForLocksHere() { return waitsForLocks; }

bool QVSqliteDatabase::lastFailureWasBusy() const {
  return db_ != nullptr && (sqlite3_extended_errcode(db_) & 0xff) == SQLITE_BUSY;
}

void QVSqliteDatabase::close() {
  finalizeCached();
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
  path_.clear();
}

void QVSqliteDatabase::noteError() {
  lastError_ = db_ != nullptr ? sqlite3_errmsg(db_) : "database not open";
}

QVSqliteStatement QVSqliteDatabase::prepare(std::string_view sql) {
  if (db_ == nullptr) {
    noteError();
    return {};
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  const int prepared = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  endWait();  // reading the schema may have waited
  if (prepared != SQLITE_OK || stmt == nullptr) {
    noteError();
    if (stmt != nullptr) sqlite3_finalize(stmt);
    if (stmt == nullptr && lastError_ == "not an error") lastError_ = "empty statement";
    return {};
  }
  // One statement per call: anything after it but blanks and semicolons is
  // refused rather than silently dropped.
  for (const char* p = tail; p != nullptr && p < sql.data() + sql.size(); ++p) {
    if (*p != ' ' && *p != '\n' && *p != '\t' && *p != '\r' && *p != ';') {
      sqlite3_finalize(stmt);
      lastError_ = "more than one statement";
      return {};
    }
  }
  return QVSqliteStatement(db_, stmt);
}

QVSqliteStatement QVSqliteDatabase::prepareCached(std::string_view sql) {
  for (auto it = cached_.rbegin(); it != cached_.rend(); ++it) {
    if (it->first != sql) continue;
    sqlite3_stmt* stmt = it->second;
    cached_.erase(std::next(it).base());
    return QVSqliteStatement(db_, stmt, this, std::string(sql));
  }
  QVSqliteStatement made = prepare(sql);
  if (!made.valid()) return made;
  made.home_ = this;
  made.sql_ = std::string(sql);
  return made;
}

void QVSqliteDatabase::keep(std::string sql, sqlite3_stmt* stmt) {
  // Reset, a statement would keep its read of the file open (and the log
  // could never start over) and its last arguments bound.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (db_ == nullptr || sqlite3_db_handle(stmt) != db_) {
    sqlite3_finalize(stmt);
    return;
  }
  cached_.emplace_back(std::move(sql), stmt);
  if (cached_.size() > kCachedStatements) {
    sqlite3_finalize(cached_.front().second);
    cached_.erase(cached_.begin());
  }
}

void QVSqliteDatabase::finalizeCached() {
  for (auto& [sql, stmt] : cached_) sqlite3_finalize(stmt);
  cached_.clear();
}

bool QVSqliteDatabase::execute(std::string_view sql, const QVSqlArgs& args) {
  QVSqliteStatement statement = prepareCached(sql);
  if (!statement.valid()) return false;
  if (!statement.bindAll(args)) {
    lastError_ = "arguments do not fit the statement";
    return false;
  }
  QVSqliteStatement::StepResult r;
  while ((r = statement.step()) == QVSqliteStatement::StepResult::Row) {
  }
  if (r == QVSqliteStatement::StepResult::Error) {
    noteError();
    return false;
  }
  return true;
}

bool QVSqliteDatabase::executeScript(const std::string& sql) {
  if (db_ == nullptr) {
    noteError();
    return false;
  }
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
  endWait();
  if (rc != SQLITE_OK) {
    lastError_ = message != nullptr ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return false;
  }
  return true;
}

int64_t QVSqliteDatabase::lastInsertRowId() const {
  return db_ != nullptr ? sqlite3_last_insert_rowid(db_) : 0;
}

int QVSqliteDatabase::changes() const { return db_ != nullptr ? sqlite3_changes(db_) : 0; }

namespace {

std::string quoteWith(std::string_view text, char quote) {
  std::string out;
  out.reserve(text.size() + 2);
  out += quote;
  for (char c : text) {
    if (c == quote) out += quote;
    out += c;
  }
  out += quote;
  return out;
}

}  // namespace

std::string qvSqlQuoteIdentifier(std::string_view name) { return quoteWith(name, '"'); }

std::string qvSqlQuoteText(std::string_view text) { return quoteWith(text, '\''); }
