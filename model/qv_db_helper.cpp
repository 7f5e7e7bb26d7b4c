#include "model/qv_db_helper.h"

#include <pthread.h>
#include <sqlite3.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <thread>

#include "platform/core/json.h"
#include "platform/core/logger.h"
#include "platform/runtime/long_lived_threads.h"
#include "platform/system/file_manager.h"

namespace {

constexpr const char* kLogComponent = "db";
constexpr const char* kTablesTable = "QVDBHelperTables";

struct MappingRegistry {
  std::shared_mutex mutex;
  // Entries are never removed, so pointers handed out stay valid.
  std::map<std::string, std::unique_ptr<QVTableMapping>> byClass;
};

MappingRegistry& registry() {
  static MappingRegistry* r = new MappingRegistry();
  return *r;
}

bool isWholeNumber(pf::PropertyKind kind) {
  switch (kind) {
    case pf::PropertyKind::Char:
    case pf::PropertyKind::Short:
    case pf::PropertyKind::Int:
    case pf::PropertyKind::Unsigned:
    case pf::PropertyKind::Int64:
    case pf::PropertyKind::Bool:
      return true;
    default:
      return false;
  }
}

template <class F>
std::string shortestText(F value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return "0";
  return std::string(buffer, end);
}

template <class F>
F parseFloating(std::string_view text) {
  F value = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && (*begin == ' ' || *begin == '+')) ++begin;
  std::from_chars(begin, end, value);
  return value;
}

// The value a property's column holds for `record`.
pf::Value columnValue(const pf::PropertyInfo& property, const pf::Object& record) {
  const pf::Value v = property.get(record);
  switch (property.kind()) {
    case pf::PropertyKind::Float:
      return pf::Value(shortestText(v.floatValue()));
    case pf::PropertyKind::Double:
      return pf::Value(shortestText(v.doubleValue()));
    case pf::PropertyKind::Object:
      break;
    default:
      return pf::Value(v.integerValue());
  }
  switch (v.kind()) {
    case pf::Value::Kind::Nil:
    case pf::Value::Kind::String:
      return v;
    case pf::Value::Kind::Bool:
    case pf::Value::Kind::Integer:
      return pf::Value(std::to_string(v.integerValue()));
    case pf::Value::Kind::Double:
      return pf::Value(shortestText(v.doubleValue()));
    case pf::Value::Kind::Date:
      return pf::Value(shortestText(v.date()->timeIntervalSince1970()));
    default:
      if (auto json = pf::jsonString(v)) return pf::Value(*json);
      return pf::Value(v.description());
  }
}

// The value for `property` read from a result column.
pf::Value readColumn(const pf::PropertyInfo& property, const QVSqliteStatement& row, int column) {
  const int type = row.columnType(column);
  const bool isText = type == SQLITE_TEXT || type == SQLITE_BLOB;
  switch (property.kind()) {
    case pf::PropertyKind::Float:
      if (isText) return pf::Value(parseFloating<float>(row.columnTextView(column)));
      return pf::Value(row.columnDouble(column));
    case pf::PropertyKind::Double:
      if (isText) return pf::Value(parseFloating<double>(row.columnTextView(column)));
      return pf::Value(row.columnDouble(column));
    case pf::PropertyKind::Object:
      break;
    default:
      return pf::Value(row.columnInt64(column));
  }
  if (type == SQLITE_NULL) return pf::Value();
  const std::string& declared = property.typeName();
  // Most columns are texts: made straight from the row, without a copy between.
  if (declared == "NSString" || declared.empty()) return pf::Value(row.columnTextView(column));
  const std::string text = row.columnText(column);
  if (declared == "NSNumber") {
    if (type == SQLITE_INTEGER) return pf::Value(row.columnInt64(column));
    if (text.find_first_of(".eE") == std::string::npos) {
      int64_t i = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), i);
      if (ec == std::errc() && end == text.data() + text.size()) return pf::Value(i);
    }
    return pf::Value(parseFloating<double>(text));
  }
  if (declared == "NSDate") return pf::Value(pf::Date(parseFloating<double>(text)));
  if (auto parsed = pf::jsonParse(text)) return *parsed;
  return pf::Value(text);
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return sqlite3_stricmp(a.c_str(), b.c_str()) == 0;
}

std::string joinQuoted(const std::vector<std::string>& names, const char* suffix = "") {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += qvSqlQuoteIdentifier(names[i]);
    out += suffix;
  }
  return out;
}

const pf::PropertyInfo* findColumn(const std::vector<const pf::PropertyInfo*>& columns,
                                   const std::string& name) {
  for (const auto* p : columns) {
    if (p->name() == name) return p;
  }
  return nullptr;
}

bool isAutoincrementKey(const QVTableMapping& mapping,
                        const std::vector<const pf::PropertyInfo*>& columns) {
  if (mapping.keys.size() != 1) return false;
  const pf::PropertyInfo* key = findColumn(columns, mapping.keys.front());
  return key != nullptr && isWholeNumber(key->kind());
}

// "k1" = ? AND "k2" = ? with the record's key values; false when the class
// has no usable key.
bool keyCondition(const QVTableMapping& mapping,
                  const std::vector<const pf::PropertyInfo*>& columns, const pf::Object& record,
                  std::string* where, QVSqlArgs* args) {
  if (mapping.keys.empty()) return false;
  for (const auto& name : mapping.keys) {
    const pf::PropertyInfo* key = findColumn(columns, name);
    if (key == nullptr) return false;
    if (!where->empty()) *where += " AND ";
    *where += qvSqlQuoteIdentifier(name) + " = ?";
    args->push_back(columnValue(*key, record));
  }
  return true;
}

}  // namespace

void QVDBHelper::registerTable(const std::string& className, QVTableMapping mapping) {
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  auto& slot = r.byClass[className];
  if (slot) {
    *slot = std::move(mapping);  // the old object stays where callers hold it
  } else {
    slot = std::make_unique<QVTableMapping>(std::move(mapping));
  }
}

const QVTableMapping* QVDBHelper::mappingFor(const pf::ClassInfo& cls) {
  auto& r = registry();
  std::shared_lock lock(r.mutex);
  for (const pf::ClassInfo* c = &cls; c != nullptr; c = c->superclass()) {
    auto found = r.byClass.find(c->name());
    if (found != r.byClass.end()) return found->second.get();
  }
  return nullptr;
}

std::vector<const pf::PropertyInfo*> QVDBHelper::columnProperties(const pf::ClassInfo& cls) {
  const QVTableMapping* mapping = mappingFor(cls);
  // The class that declares the stored properties: the mapped class itself,
  // or its base when it stores its base's properties only.
  const pf::ClassInfo* stored = &cls;
  if (mapping != nullptr) {
    while (stored != nullptr && stored->superclass() != nullptr) {
      auto& r = registry();
      std::shared_lock lock(r.mutex);
      if (r.byClass.count(stored->name()) > 0) break;
      stored = stored->superclass();
    }
    if (mapping->storesBasePropertiesOnly && stored->superclass() != nullptr) {
      stored = stored->superclass();
    }
  }
  std::vector<const pf::PropertyInfo*> out;
  for (const auto& p : stored->properties()) out.push_back(&p);
  return out;
}

std::string QVDBHelper::createTableSql(const pf::ClassInfo& cls) {
  const QVTableMapping* mapping = mappingFor(cls);
  if (mapping == nullptr) return {};
  const auto columns = columnProperties(cls);
  const bool autoKey = isAutoincrementKey(*mapping, columns);
  std::string sql = "CREATE TABLE IF NOT EXISTS " + qvSqlQuoteIdentifier(mapping->tableName) + " (";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += qvSqlQuoteIdentifier(columns[i]->name());
    sql += isWholeNumber(columns[i]->kind()) ? " integer" : " text";
    if (autoKey && columns[i]->name() == mapping->keys.front()) {
      sql += " primary key autoincrement";
    }
  }
  if (!autoKey && !mapping->keys.empty()) {
    sql += ", primary key(" + joinQuoted(mapping->keys) + ")";
  }
  sql += ")";
  return sql;
}

// Keeps the write-ahead log on the disk, and copies it into the database
// file, on a thread and a connection of its own. A passive checkpoint waits
// for no reader and no writer, so its two disk syncs (the log's, then the
// file's) hold up no statement of the helper's; a commit only wakes it.
//
// The log is copied once it holds kCopyFrames pages, as SQLite's own
// copying would; below that the commits are only synced in it. A copy lets
// the log start over at the next commit, and SQLite syncs the log's new
// header inside that commit, under the file's write lock: copied after
// every commit, a screen's write (or the sync's batch that it waited for)
// paid a disk sync nearly every time.
namespace {

// A fork copies every lock as it stands, and a lock held by a thread the
// child does not have stays held there for ever: a child forked while a
// checkpointer is inside SQLite hangs at its first statement, and one forked
// while a checkpointer looks at its flags hangs at its first commit, whose
// hook sets them (the death tests fork). A checkpointer works only while
// holding the first lock and reads its flags only under the second, which
// every checkpointer shares; a fork takes both first. No thread holds both
// at once.
std::mutex& checkpointWork() {
  static std::mutex work;
  return work;
}

std::mutex& checkpointFlags() {
  static std::mutex flags;
  return flags;
}

void guardForks() {
  static std::once_flag once;
  std::call_once(once, [] {
    const auto release = [] {
      checkpointWork().unlock();
      checkpointFlags().unlock();
    };
    pthread_atfork(
        [] {
          checkpointFlags().lock();
          checkpointWork().lock();
        },
        release, release);
  });
}

class LogCopier {
 public:
  explicit LogCopier(std::string path) : path_((guardForks(), std::move(path))), thread_([this] { run(); }) {
    longLivedToken_ = pf::detail::LongLivedThreads::add([this] { endThread(); }, [this] { startThread(); });
  }
  ~LogCopier() {
    pf::detail::LongLivedThreads::remove(longLivedToken_);
    endThread();
  }

  // SQLite's hook after each commit in the log, called inside the commit
  // (under the helper's lock): it only notes the work.
  static int committed(void* self, sqlite3*, const char*, int logFrames) {
    auto* checkpointer = static_cast<LogCopier*>(self);
    {
      std::lock_guard<std::mutex> guard(checkpointFlags());
      checkpointer->pending_ = true;
      checkpointer->logFrames_ = logFrames;
      // A log shorter than the one copied whole has started over: this
      // commit's connection made it start (and paid its disk sync).
      if (checkpointer->restartDue_ && logFrames < checkpointer->framesCopied_) checkpointer->restartDue_ = false;
    }
    checkpointer->wake_.notify_one();
    return SQLITE_OK;
  }

  uint64_t count() const { return count_.load(); }
  uint64_t syncs() const { return syncs_.load(); }
  uint64_t restarts() const { return restarts_.load(); }
  bool copying() const { return copying_.load() || restartDue_.load(); }
  bool holdOff() {
    holdingOff_.fetch_add(1);
    if (!copying()) return true;
    holdingOff_.fetch_sub(1);
    return false;
  }
  void allow() { holdingOff_.fetch_sub(1); }

 private:
  // Commits that follow each other within this share one checkpoint; it is
  // also the longest a commit waits to be synced.
  static constexpr auto kDelay = std::chrono::milliseconds(50);
  static constexpr int kCopyFrames = 1000;

  void run() {
    std::unique_lock<std::mutex> lock(checkpointFlags());
    for (;;) {
      wake_.wait(lock, [&] { return pending_ || stop_; });
      // Work left at the end is the closing connection's: SQLite copies
      // the whole log when the last connection closes.
      if (stop_ || wake_.wait_for(lock, kDelay, [&] { return stop_; })) return;
      pending_ = false;
      const bool copy = logFrames_ >= kCopyFrames;
      lock.unlock();
      if (copy) {
        // Said before the writers that hold copies off are looked at, as
        // they look at it after saying they write: one of the two sees
        // the other.
        copying_ = true;
        while (holdingOff_.load() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      {
        std::lock_guard<std::mutex> work(checkpointWork());
        if (copy) {
          checkpoint();
          copying_ = false;
        } else {
          syncLog();
        }
      }
      lock.lock();
    }
  }

  void checkpoint() {
    // A connection learns that the file keeps a log only once it has read
    // the file; until then it would copy nothing.
    if (!db_.isOpen() && (!db_.open(path_) || !db_.execute("SELECT count(*) FROM sqlite_master"))) {
      pf::logWarning(kLogComponent, "no connection to copy the log of %@: %@", path_, db_.lastError());
      db_.close();
      return;
    }
    int logFrames = 0;
    int copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(db_.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames,
                                             &copied);
    // Busy: another connection is copying the log (the sync's, or one
    // closing); the next commit asks again.
    if (rc == SQLITE_BUSY) return;
    if (rc != SQLITE_OK || logFrames < 0) {
      pf::logWarning(kLogComponent, "log of %@ not copied: %@", path_, sqlite3_errmsg(db_.handle()));
      return;
    }
    ++count_;
    if (logFrames > 0 && copied == logFrames) {
      {
        std::lock_guard<std::mutex> guard(checkpointFlags());
        framesCopied_ = logFrames;
        restartDue_ = true;
      }
      if (startLogOver()) restartDue_ = false;
    }
  }

  // Once the whole log is in the file, the next commit of any connection
  // starts the log over, and that commit syncs the log's new header to
  // the disk: on a busy disk milliseconds, on whatever thread commits
  // next, the main thread's too. This thread makes that commit itself, at
  // once, rewriting the file's user version with its own value (nothing
  // changes). When another connection holds the file's write lock it is
  // left to that one (a writer that waited already): until a commit has
  // started the log over, the copy counts as still running
  // (logBeingCopied()), so that the main thread's writes keep off it.
  // True once this thread has started the log over.
  bool startLogOver() {
    QVSqliteDatabase::NoWaitScope noWait;
    if (!db_.execute("PRAGMA synchronous = NORMAL") || !db_.execute("BEGIN IMMEDIATE")) return false;
    int64_t version = 0;
    {
      QVSqliteStatement read = db_.prepare("PRAGMA user_version");
      if (read.step() == QVSqliteStatement::StepResult::Row) version = read.columnInt64(0);
    }
    if (!db_.execute("PRAGMA user_version = " + std::to_string(version)) || !db_.execute("COMMIT")) {
      db_.execute("ROLLBACK");
      return false;
    }
    ++restarts_;
    return true;
  }

  // The commits so far made safe against a power loss, as a copy would
  // (it syncs the log first), without letting the log start over. Opened
  // by its name each time: the log is made anew when the last connection
  // has closed it.
  void syncLog() {
    const auto log = pf::FileHandle::fileHandleForReadingAtPath(path_ + "-wal");
    if (!log || !log->synchronizeFile()) {
      pf::logWarning(kLogComponent, "log of %@ not synced", path_);
      return;
    }
    ++syncs_;
  }

  // Ends the thread, leaving the work it has not begun for the next one;
  // startThread() starts that (around a death test's fork).
  void endThread() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> guard(checkpointFlags());
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
    std::lock_guard<std::mutex> guard(checkpointFlags());
    stop_ = false;
  }
  void startThread() {
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }

  const std::string path_;
  pf::detail::LongLivedThreads::Token longLivedToken_ = 0;
  QVSqliteDatabase db_;  // the thread's alone
  // Both under checkpointFlags().
  std::condition_variable wake_;
  bool pending_ = false;
  bool stop_ = false;
  int logFrames_ = 0;
  std::atomic<uint64_t> count_{0};
  std::atomic<uint64_t> syncs_{0};
  std::atomic<uint64_t> restarts_{0};
  // From the copy's start until the copy's end; then, when it took the
  // whole log, restartDue_ until a commit has started the log over (the
  // log then holds fewer than framesCopied_ pages, guarded by
  // checkpointFlags()).
  std::atomic<bool> copying_{false};
  std::atomic<bool> restartDue_{false};
  int framesCopied_ = 0;
  // Writes under way that hold copies off (holdOff()): a copy waits for
  // them before it begins.
  std::atomic<int> holdingOff_{0};
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace

// A helper's hold on the log copier of its file: the helper that put the
// file in the log's mode, and every helper opened alongside it, whose
// commits it copies too.
class QVDBHelper::Checkpointer {
 public:
  explicit Checkpointer(std::shared_ptr<LogCopier> copier) : copier_(std::move(copier)) {}
  // Installs the copier as `db`'s hook after each commit, in place of
  // SQLite's own copying.
  void hook(sqlite3* db) const { sqlite3_wal_hook(db, &LogCopier::committed, copier_.get()); }
  const std::shared_ptr<LogCopier>& copier() const { return copier_; }
  uint64_t count() const { return copier_->count(); }
  uint64_t syncs() const { return copier_->syncs(); }
  uint64_t restarts() const { return copier_->restarts(); }
  bool copying() const { return copier_->copying(); }
  bool holdOff() const { return copier_->holdOff(); }
  void allow() const { copier_->allow(); }

 private:
  std::shared_ptr<LogCopier> copier_;
};

QVDBHelper::QVDBHelper(std::string path) : path_(std::move(path)) {
  // SQLite would take "" for a private temporary database: nothing a caller
  // asking for a file means.
  if (path_.empty()) {
    pf::logError(kLogComponent, "no database file");
    return;
  }
  if (!db_.open(path_)) {
    pf::logError(kLogComponent, "cannot open the database %@: %@", path_, db_.lastError());
  }
}

QVDBHelper::~QVDBHelper() {
  std::lock_guard<QVDBLock> guard(mutex_);
  if (checkpointer_) {
    sqlite3_wal_hook(db_.handle(), nullptr, nullptr);
    checkpointer_.reset();
  }
  // A transaction left open by its thread is rolled back rather than kept.
  if (transactionDepth_ > 0 && transactionOwner_ == std::this_thread::get_id()) {
    db_.execute("ROLLBACK TRANSACTION");
    transactionDepth_ = 0;
    mutex_.unlock();
  }
}

bool QVDBHelper::useWriteAheadLog() {
  std::lock_guard<QVDBLock> guard(mutex_);
  if (checkpointer_) return true;
  if (!db_.isOpen() || transactionDepth_ > 0) return false;
  const auto mode = scalar("PRAGMA journal_mode = WAL");
  if (!mode || mode->stringValue().utf8() != "wal") {
    pf::logWarning(kLogComponent, "%@ keeps its rollback journal: %@", path_, db_.lastError());
    return false;
  }
  // NORMAL: in this mode a commit is whole after a crash of the process
  // without a sync of its own; the checkpointer's copy syncs it.
  if (!db_.execute("PRAGMA synchronous = NORMAL")) {
    pf::logWarning(kLogComponent, "%@: %@", path_, db_.lastError());
  }
  // No limit on the log's size: past one, the commit that starts the log
  // over would cut its file back, on the screens' thread, waiting for the
  // disk to finish writing the pages it drops. The log starts over after
  // each copy, so it grows past the copy's size only while a long read
  // holds it; SQLite removes it when the last connection closes.
  checkpointer_ = std::make_unique<Checkpointer>(std::make_shared<LogCopier>(path_));
  // Replaces SQLite's own copying after 1,000 pages, which runs inside the
  // commit that reaches them, under the lock.
  checkpointer_->hook(db_.handle());
  return true;
}

std::shared_ptr<QVDBHelper> QVDBHelper::openAlongside() const {
  std::lock_guard<QVDBLock> guard(mutex_);
  if (!db_.isOpen()) return nullptr;
  auto other = std::make_shared<QVDBHelper>(path_);
  if (!other->isOpen()) return nullptr;
  // The mode is the file's; how a commit syncs, and who copies the log,
  // each connection's own.
  if (checkpointer_) {
    if (!other->execute("PRAGMA synchronous = NORMAL")) {
      pf::logWarning(kLogComponent, "%@: %@", path_, other->lastError());
    }
    // SQLite's own copying would run inside the other's commits, syncing
    // the disk while it holds the file's write lock this helper's writers
    // wait for: the same copier takes them, on its thread.
    std::lock_guard<QVDBLock> otherGuard(other->mutex_);
    other->checkpointer_ = std::make_unique<Checkpointer>(checkpointer_->copier());
    other->checkpointer_->hook(other->db_.handle());
  }
  return other;
}

void QVDBLock::giveWay(std::chrono::microseconds limit) const {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (waiting() > 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

bool QVDBHelper::inTransaction() {
  std::lock_guard<QVDBLock> guard(mutex_);
  return db_.isOpen() && sqlite3_get_autocommit(db_.handle()) == 0;
}

bool QVDBHelper::logBeingCopied() const { return checkpointer_ && checkpointer_->copying(); }

bool QVDBHelper::holdOffLogCopies() const { return !checkpointer_ || checkpointer_->holdOff(); }

void QVDBHelper::allowLogCopies() const {
  if (checkpointer_) checkpointer_->allow();
}

uint64_t QVDBHelper::logRestartCount() const { return checkpointer_ ? checkpointer_->restarts() : 0; }

uint64_t QVDBHelper::checkpointCount() const {
  std::lock_guard<QVDBLock> guard(mutex_);
  return checkpointer_ ? checkpointer_->count() : 0;
}

uint64_t QVDBHelper::logSyncCount() const {
  std::lock_guard<QVDBLock> guard(mutex_);
  return checkpointer_ ? checkpointer_->syncs() : 0;
}

int64_t QVDBHelper::pagesRead() const {
  std::lock_guard<QVDBLock> guard(mutex_);
  int current = 0;
  int highest = 0;
  if (!db_.isOpen() || sqlite3_db_status(db_.handle(), SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 0) != SQLITE_OK) {
    return 0;
  }
  return current;
}

bool QVDBHelper::isOpen() const {
  std::lock_guard<QVDBLock> guard(mutex_);
  return db_.isOpen();
}

std::string QVDBHelper::lastError() const {
  std::lock_guard<QVDBLock> guard(mutex_);
  return db_.lastError();
}

bool QVDBHelper::createTable(const pf::ClassInfo& cls) {
  std::lock_guard<QVDBLock> guard(mutex_);
  return ensureTable(cls);
}

bool QVDBHelper::ensureTable(const pf::ClassInfo& cls) {
  const QVTableMapping* mapping = mappingFor(cls);
  if (mapping == nullptr) {
    pf::logError(kLogComponent, "class %@ has no table", cls.name());
    return false;
  }
  if (checkedTables_.count(mapping->tableName) > 0) return true;
  if (!db_.isOpen()) return false;
  const bool existed = tableExists(mapping->tableName);
  if (!existed) {
    const std::string sql =
        mapping->createStatement.empty() ? createTableSql(cls) : mapping->createStatement;
    if (!db_.execute(sql)) {
      pf::logError(kLogComponent, "cannot create %@: %@", mapping->tableName, db_.lastError());
      return false;
    }
  }
  if (!addMissingColumns(cls, *mapping)) return false;
  checkedTables_.insert(mapping->tableName);
  return true;
}

bool QVDBHelper::addMissingColumns(const pf::ClassInfo& cls, const QVTableMapping& mapping) {
  QVSqliteStatement info = db_.prepare("PRAGMA table_info(" +
                                       qvSqlQuoteIdentifier(mapping.tableName) + ")");
  if (!info.valid()) return false;
  std::vector<std::string> existing;
  while (info.step() == QVSqliteStatement::StepResult::Row) existing.push_back(info.columnText(1));

  bool changed = false;
  std::vector<std::string> names;
  for (const auto* property : columnProperties(cls)) {
    names.push_back(property->name());
    bool present = false;
    for (const auto& e : existing) present = present || equalsIgnoringCase(e, property->name());
    if (present) continue;
    const std::string sql = "ALTER TABLE " + qvSqlQuoteIdentifier(mapping.tableName) +
                            " ADD COLUMN " + qvSqlQuoteIdentifier(property->name()) +
                            (isWholeNumber(property->kind()) ? " integer" : " text");
    if (!db_.execute(sql)) {
      pf::logError(kLogComponent, "cannot add %@ to %@: %@", property->name(), mapping.tableName,
                   db_.lastError());
      return false;
    }
    existing.push_back(property->name());
    changed = true;
  }
  noteTable(mapping.tableName, existing, changed);
  return true;
}

void QVDBHelper::noteTable(const std::string& tableName, const std::vector<std::string>& columns,
                           bool changed) {
  // The bookkeeping is a courtesy to whoever looks at the file later; a
  // failure here does not stop the record's own statement.
  db_.execute(std::string("CREATE TABLE IF NOT EXISTS ") + kTablesTable +
              " (table_name text primary key, version integer, columns text)");
  std::string list;
  for (const auto& c : columns) list += (list.empty() ? "" : ",") + c;
  db_.execute(std::string("INSERT OR IGNORE INTO ") + kTablesTable +
                  " (table_name, version, columns) VALUES (?, 1, ?)",
              {pf::Value(tableName), pf::Value(list)});
  if (changed) {
    db_.execute(std::string("UPDATE ") + kTablesTable +
                    " SET version = version + 1, columns = ? WHERE table_name = ?",
                {pf::Value(list), pf::Value(tableName)});
  }
}

std::optional<int64_t> QVDBHelper::insert(const pf::Object& record) {
  std::lock_guard<QVDBLock> guard(mutex_);
  const pf::ClassInfo* cls = pf::classOf(record);
  if (cls == nullptr || !ensureTable(*cls)) return std::nullopt;
  const QVTableMapping& mapping = *mappingFor(*cls);
  const auto columns = columnProperties(*cls);
  const bool autoKey = isAutoincrementKey(mapping, columns);

  std::vector<std::string> names;
  QVSqlArgs args;
  for (const auto* property : columns) {
    pf::Value value = columnValue(*property, record);
    if (autoKey && property->name() == mapping.keys.front() && value.integerValue() == 0) continue;
    names.push_back(property->name());
    args.push_back(std::move(value));
  }
  std::string placeholders;
  for (size_t i = 0; i < names.size(); ++i) placeholders += i == 0 ? "?" : ", ?";
  const std::string sql = "REPLACE INTO " + qvSqlQuoteIdentifier(mapping.tableName) + " (" +
                          joinQuoted(names) + ") VALUES (" + placeholders + ")";
  if (!db_.execute(sql, args)) {
    // A caller that would not wait has somewhere else to put the record.
    if (QVSqliteDatabase::waitsForLocksHere() || !db_.lastFailureWasBusy()) {
      pf::logWarning(kLogComponent, "insert into %@ failed: %@", mapping.tableName, db_.lastError());
    }
    return std::nullopt;
  }
  return db_.lastInsertRowId();
}

std::optional<int64_t> QVDBHelper::insertWhenNotExists(const pf::Object& record, bool* existed) {
  std::lock_guard<QVDBLock> guard(mutex_);
  if (existed != nullptr) *existed = false;
  const pf::ClassInfo* cls = pf::classOf(record);
  if (cls == nullptr || !ensureTable(*cls)) return std::nullopt;
  const QVTableMapping& mapping = *mappingFor(*cls);
  const auto columns = columnProperties(*cls);
  std::string where;
  QVSqlArgs args;
  if (keyCondition(mapping, columns, record, &where, &args)) {
    auto count = rowCount(*cls, where, args);
    if (!count) return std::nullopt;
    if (*count > 0) {
      if (existed != nullptr) *existed = true;
      return 0;
    }
  }
  return insert(record);
}

const pf::ClassInfo* QVDBHelper::keyedTable(const pf::Object& record, std::string* where,
                                            QVSqlArgs* args) {
  const pf::ClassInfo* cls = pf::classOf(record);
  if (cls == nullptr || !ensureTable(*cls)) return nullptr;
  if (!keyCondition(*mappingFor(*cls), columnProperties(*cls), record, where, args)) return nullptr;
  return cls;
}

bool QVDBHelper::update(const pf::Object& record) {
  std::lock_guard<QVDBLock> guard(mutex_);
  std::string where;
  QVSqlArgs args;
  if (keyedTable(record, &where, &args) == nullptr) return false;
  if (!update(record, where, args)) return false;
  return db_.changes() > 0;
}

bool QVDBHelper::update(const pf::Object& record, const std::string& where,
                        const QVSqlArgs& whereArgs) {
  std::lock_guard<QVDBLock> guard(mutex_);
  const pf::ClassInfo* cls = pf::classOf(record);
  if (cls == nullptr || !ensureTable(*cls)) return false;
  const QVTableMapping& mapping = *mappingFor(*cls);
  std::string sets;
  QVSqlArgs args;
  for (const auto* property : columnProperties(*cls)) {
    bool isKey = false;
    for (const auto& k : mapping.keys) isKey = isKey || k == property->name();
    if (isKey) continue;
    if (!sets.empty()) sets += ", ";
    sets += qvSqlQuoteIdentifier(property->name()) + " = ?";
    args.push_back(columnValue(*property, record));
  }
  if (sets.empty()) return false;
  std::string sql = "UPDATE " + qvSqlQuoteIdentifier(mapping.tableName) + " SET " + sets;
  if (!where.empty()) sql += " WHERE " + where;
  args.insert(args.end(), whereArgs.begin(), whereArgs.end());
  if (!db_.execute(sql, args)) {
    pf::logWarning(kLogComponent, "update of %@ failed: %@", mapping.tableName, db_.lastError());
    return false;
  }
  return true;
}

bool QVDBHelper::remove(const pf::Object& record) {
  std::lock_guard<QVDBLock> guard(mutex_);
  std::string where;
  QVSqlArgs args;
  const pf::ClassInfo* cls = keyedTable(record, &where, &args);
  return cls != nullptr && remove(*cls, where, args);
}

bool QVDBHelper::remove(const pf::ClassInfo& cls, const std::string& where, const QVSqlArgs& args) {
  std::lock_guard<QVDBLock> guard(mutex_);
  if (!ensureTable(cls)) return false;
  std::string sql = "DELETE FROM " + qvSqlQuoteIdentifier(mappingFor(cls)->tableName);
  if (!where.empty()) sql += " WHERE " + where;
  return db_.execute(sql, args);
}

std::optional<QVDBHelper::Records> QVDBHelper::search(const pf::ClassInfo& cls,
                                                      const std::string& where,
                                                      const QVSqlArgs& args,
                                                      const std::string& orderBy, int limit) {
  std::lock_guard<QVDBLock> guard(mutex_);
  if (!ensureTable(cls)) return std::nullopt;
  std::string sql = "SELECT * FROM " + readFrom(cls);
  if (!where.empty()) sql += " WHERE " + where;
  if (!orderBy.empty()) sql += " ORDER BY " + orderBy;
  if (limit > 0) sql += " LIMIT " + std::to_string(limit);
  return searchWithSql(cls, sql, args);
}

std::optional<QVDBHelper::Records> QVDBHelper::searchWithSql(const pf::ClassInfo& cls,
                                                             const std::string& sql,
                                                             const QVSqlArgs& args) {
  std::lock_guard<QVDBLock> guard(mutex_);
  if (!ensureTable(cls)) return std::nullopt;
  QVSqliteStatement statement = db_.prepareCached(sql);
  if (!statement.valid() || !statement.bindAll(args)) {
    pf::logWarning(kLogComponent, "query failed: %@", db_.lastError());
    return std::nullopt;
  }
  return collect(cls, statement);
}

std::optional<QVDBHelper::Records> QVDBHelper::collect(const pf::ClassInfo& cls,
                                                       QVSqliteStatement& statement) {
  // Result columns meet properties by name, without regard to letter case.
  const auto properties = columnProperties(cls);
  std::vector<const pf::PropertyInfo*> byColumn(statement.columnCount(), nullptr);
  for (int c = 0; c < statement.columnCount(); ++c) {
    const std::string name = statement.columnName(c);
    for (const auto* p : properties) {
      if (equalsIgnoringCase(p->name(), name)) {
        byColumn[c] = p;
        break;
      }
    }
  }
  Records records;
  for (;;) {
    switch (statement.step()) {
      case QVSqliteStatement::StepResult::Done:
        return records;
      case QVSqliteStatement::StepResult::Error:
        pf::logWarning(kLogComponent, "query failed: %@", db_.lastError());
        return std::nullopt;
      case QVSqliteStatement::StepResult::Row:
        break;
    }
    pf::Ref<pf::Object> record = cls.create();
    if (!record) return std::nullopt;
    for (size_t c = 0; c < byColumn.size(); ++c) {
      if (byColumn[c] == nullptr) continue;
      // A value of the wrong kind in the file leaves the property as made.
      byColumn[c]->set(*record, readColumn(*byColumn[c], statement, static_cast<int>(c)));
    }
    records.push_back(std::move(record));
  }
}

std::optional<int64_t> QVDBHelper::rowCount(const pf::ClassInfo& cls, const std::string& where,
                                            const QVSqlArgs& args) {
  std::lock_guard<QVDBLock> guard(mutex_);
  if (!ensureTable(cls)) return std::nullopt;
  std::string sql = "SELECT count(*) FROM " + readFrom(cls);
  if (!where.empty()) sql += " WHERE " + where;
  auto value = scalar(sql, args);
  if (!value) return std::nullopt;
  return value->integerValue();
}

std::string QVDBHelper::readFrom(const pf::ClassInfo& cls) {
  const std::string& table = mappingFor(cls)->tableName;
  ReadSource read;
  {
    std::lock_guard<std::mutex> guard(readSourcesMutex_);
    const auto found = readSources_.find(table);
    if (found != readSources_.end()) read = found->second;
  }
  const std::string source = read ? read(*this) : std::string();
  return source.empty() ? qvSqlQuoteIdentifier(table) : "(" + source + ") AS " + qvSqlQuoteIdentifier(table);
}

void QVDBHelper::setReadSource(const std::string& tableName, ReadSource source) {
  std::lock_guard<std::mutex> guard(readSourcesMutex_);
  if (source) {
    readSources_[tableName] = std::move(source);
  } else {
    readSources_.erase(tableName);
  }
}

bool QVDBHelper::lastFailureWasBusy() const {
  std::lock_guard<QVDBLock> guard(mutex_);
  return db_.lastFailureWasBusy();
}

QVSqlArgs QVDBHelper::columnValues(const pf::Object& record) {
  QVSqlArgs out;
  const pf::ClassInfo* cls = pf::classOf(record);
  if (cls == nullptr) return out;
  for (const auto* property : columnProperties(*cls)) out.push_back(columnValue(*property, record));
  return out;
}

bool QVDBHelper::execute(const std::string& sql, const QVSqlArgs& args) {
  std::lock_guard<QVDBLock> guard(mutex_);
  return db_.execute(sql, args);
}

std::optional<pf::Value> QVDBHelper::scalar(const std::string& sql, const QVSqlArgs& args) {
  std::lock_guard<QVDBLock> guard(mutex_);
  QVSqliteStatement statement = db_.prepareCached(sql);
  if (!statement.valid() || !statement.bindAll(args)) return std::nullopt;
  std::optional<pf::Value> last;
  for (;;) {
    switch (statement.step()) {
      case QVSqliteStatement::StepResult::Done:
        return last;
      case QVSqliteStatement::StepResult::Error:
        return std::nullopt;
      case QVSqliteStatement::StepResult::Row:
        switch (statement.columnType(0)) {
          case SQLITE_INTEGER:
            last = pf::Value(statement.columnInt64(0));
            break;
          case SQLITE_FLOAT:
            last = pf::Value(statement.columnDouble(0));
            break;
          case SQLITE_NULL:
            last = pf::Value();
            break;
          default:
            last = pf::Value(statement.columnText(0));
            break;
        }
        break;
    }
  }
}

bool QVDBHelper::forEachRow(const std::string& sql, const QVSqlArgs& args,
                            const std::function<void(const QVSqliteStatement& row)>& row) {
  std::lock_guard<QVDBLock> guard(mutex_);
  QVSqliteStatement statement = db_.prepareCached(sql);
  if (!statement.valid() || !statement.bindAll(args)) return false;
  for (;;) {
    switch (statement.step()) {
      case QVSqliteStatement::StepResult::Done:
        return true;
      case QVSqliteStatement::StepResult::Error:
        pf::logWarning(kLogComponent, "query failed: %@", db_.lastError());
        return false;
      case QVSqliteStatement::StepResult::Row:
        row(statement);
        break;
    }
  }
}

bool QVDBHelper::tableExists(const std::string& tableName) {
  std::lock_guard<QVDBLock> guard(mutex_);
  auto count = scalar("SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'view') "
                      "AND name = ? COLLATE NOCASE",
                      {pf::Value(tableName)});
  return count && count->integerValue() > 0;
}

bool QVDBHelper::dropTable(const std::string& tableName) {
  std::lock_guard<QVDBLock> guard(mutex_);
  checkedTables_.erase(tableName);
  return db_.execute("DROP TABLE " + qvSqlQuoteIdentifier(tableName));
}

bool QVDBHelper::beginTransaction() {
  mutex_.lock();
  // IMMEDIATE: the write lock from the start. A transaction that read
  // first would be refused its first write whenever another connection
  // had committed meanwhile.
  if (transactionDepth_ > 0 || !db_.execute("BEGIN IMMEDIATE TRANSACTION")) {
    mutex_.unlock();
    return false;
  }
  transactionDepth_ = 1;
  transactionOwner_ = std::this_thread::get_id();
  transactionBegan_ = std::chrono::steady_clock::now();
  return true;  // the lock stays held until the transaction ends
}

namespace {

std::atomic<int64_t> longestTransactionNs{0};
std::atomic<int64_t> longestTransactionEndNs{0};

void noteLongest(std::atomic<int64_t>& longest, std::chrono::steady_clock::duration took) {
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(took).count();
  int64_t seen = longest.load(std::memory_order_relaxed);
  while (ns > seen && !longest.compare_exchange_weak(seen, ns, std::memory_order_relaxed)) {
  }
}

}  // namespace

QVDBHelper::TransactionTimes QVDBHelper::transactionTimes() {
  return {double(longestTransactionNs.load()) / 1e9, double(longestTransactionEndNs.load()) / 1e9};
}

void QVDBHelper::resetTransactionTimes() {
  longestTransactionNs = 0;
  longestTransactionEndNs = 0;
}

bool QVDBHelper::commitTransaction() { return endTransaction("COMMIT TRANSACTION"); }

bool QVDBHelper::rollbackTransaction() { return endTransaction("ROLLBACK TRANSACTION"); }

bool QVDBHelper::endTransaction(const char* sql) {
  // Only the thread holding the transaction holds the lock it was begun
  // under; any other thread would wait here for it, so it is turned away
  // without touching the lock.
  if (!mutex_.try_lock()) return false;
  std::lock_guard<QVDBLock> guard(mutex_, std::adopt_lock);
  if (transactionDepth_ == 0 || transactionOwner_ != std::this_thread::get_id()) return false;
  const auto ending = std::chrono::steady_clock::now();
  const bool ok = db_.execute(sql);
  const auto ended = std::chrono::steady_clock::now();
  noteLongest(longestTransactionEndNs, ended - ending);
  noteLongest(longestTransactionNs, ended - transactionBegan_);
  if (!ok && sqlite3_get_autocommit(db_.handle()) == 0) {
    // A commit SQLite refused leaves the transaction open; keep holding it.
    return false;
  }
  transactionDepth_ = 0;
  // Tables made inside a transaction that was rolled back are gone again.
  if (std::string_view(sql).starts_with("ROLLBACK")) checkedTables_.clear();
  mutex_.unlock();  // the lock taken by beginTransaction
  return ok;
}
