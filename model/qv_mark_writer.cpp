#include "model/qv_mark_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "model/qv_db_helper.h"
#include "platform/core/class_registry.h"
#include "platform/core/logger.h"
#include "platform/runtime/long_lived_threads.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/app_leaving_watch.h"

namespace {

constexpr const char* kLog = "QVMarkWriter";
constexpr const char* kTable = "BookMarks";
// The temporary table of the screens' connection holding the queue's
// effect: BookMarks' columns, then whether the row stands for a whole book
// (its bookId, of its type or of every type when that is null) and whether
// it is a row to show (1) or a deletion masking the stored one (0).
constexpr const char* kPendingTable = "temp.qvPendingMarks";
// The writer's wait after a failed transaction (the file held past the
// busy limit, a full disk), growing to the longest.
constexpr auto kFirstRetry = std::chrono::milliseconds(10);
constexpr auto kLongestRetry = std::chrono::milliseconds(500);
// A flush gives up after this many failed transactions in a row, leaving
// the queue to the writer.
constexpr int kFlushTries = 5;
constexpr int kRefusalsToDrop = 3;

using Change = QVMarkWriter::Change;

const pf::ClassInfo& markClass() {
  registerModelClasses();
  return *pf::classFor<QVBookMark>();
}

// Changes written by one call, in the order of the calls.
struct Group {
  std::vector<Change> changes;
  // The screens' connection whose reads see the group until it is written,
  // and the connection that writes it.
  const QVDBHelper* screens = nullptr;
  std::shared_ptr<QVDBHelper> target;
  // Its place in the order of the calls, from 1.
  uint64_t number = 0;
};

// The main thread never waits for a lock another thread may hold: on a
// loaded machine the scheduler can keep that thread off the processor
// for tens of milliseconds while it holds it, however short its hold. So
// the main thread hands a group over without a lock (a list it pushes
// onto, the writer takes whole), and the screens see what waits through
// a list of their own, published whole (`waiting`) and read without a
// lock, less the groups the writer has written (`written`).
struct Handed {
  Group group;
  Handed* next = nullptr;
};

struct Queue {
  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by mutex. A group leaves the front once its transaction has
  // committed: until then the screens' reads go on seeing it.
  std::deque<Group> groups;
  // Groups handed over and not yet moved into `groups`, the last first.
  std::atomic<Handed*> handed{nullptr};
  // Rung at each group handed over and when the writer is asked to end.
  std::atomic<uint32_t> bell{0};
  // The numbers of the last group queued and of the last one written (or
  // given up): the groups between wait.
  std::atomic<uint64_t> queued{0};
  std::atomic<uint64_t> written{0};
  // The groups queued and not known to be written, as the last call that
  // queued one left them; only that call's thread replaces it.
  // The groups are shared between the lists, so queueing one copies
  // pointers only.
  using Waiting = std::vector<std::shared_ptr<const Group>>;
  std::atomic<std::shared_ptr<const Waiting>> waiting{std::make_shared<const Waiting>()};
  // The writer thread, and whether it is asked to end (a death test's fork
  // ends it for a while; what is queued waits for it to start again).
  std::thread writer;
  bool stopping = false;
  pf::detail::LongLivedThreads::Token listed = 0;
  // Failed transactions in a row that were refused for another reason than
  // a lock (guarded by `applying`): the front group is then tried alone,
  // and given up after kRefusalsToDrop (a statement the file will never
  // take must not hold up every write after it).
  int refusals = 0;
  // Held by whoever applies groups (the writer, a flush), across the
  // transaction: groups are applied by one thread at a time, in order.
  std::mutex applying;
};

Queue& queue() {
  static auto* q = new Queue;  // the writer thread may outlive static destruction
  return *q;
}

// Moves the groups handed over into `groups`, in the order they came.
// Called with the queue's mutex held.
void takeHandedLocked(Queue& q) {
  Handed* taken = q.handed.exchange(nullptr, std::memory_order_acquire);
  std::vector<Handed*> inOrder;
  for (; taken != nullptr; taken = taken->next) inOrder.push_back(taken);
  for (auto it = inOrder.rbegin(); it != inOrder.rend(); ++it) {
    q.groups.push_back(std::move((*it)->group));
    delete *it;
  }
}

// The changes of `waiting` past `written` that the reads of `screens` see,
// in order.
std::vector<Change> waitingFor(const QVDBHelper* screens, const Queue::Waiting& waiting, uint64_t written) {
  std::vector<Change> out;
  for (const auto& group : waiting) {
    if (group->number > written && group->screens == screens) {
      out.insert(out.end(), group->changes.begin(), group->changes.end());
    }
  }
  return out;
}

// Whether writes wait in the queue: any, or those read through `screens`
// (a database set aside, or a test's earlier home, keeps its own order).
// Without a lock.
bool isQueued(const QVDBHelper* screens = nullptr) {
  if (screens == nullptr) return queue().written.load() < queue().queued.load();
  const auto waiting = queue().waiting.load();
  const uint64_t written = queue().written.load();
  return std::any_of(waiting->begin(), waiting->end(), [&](const std::shared_ptr<const Group>& group) {
    return group->number > written && group->screens == screens;
  });
}

const std::string& keyWhere() {
  static const std::string where = QVBookMarkDatabaseManager::kKeyWhere;
  return where;
}

bool apply(QVDBHelper& helper, const Change& change) {
  switch (change.kind) {
    case Change::Kind::kSave:
      return helper.insert(*change.mark).has_value();
    case Change::Kind::kRemove:
      return helper.remove(*change.mark);
    case Change::Kind::kRemoveOfBook: {
      QVSqlArgs args{pf::Value(change.bookId)};
      if (change.type) args.emplace_back(*change.type);
      return helper.remove(markClass(), change.type ? "bookId = ? AND type = ?" : "bookId = ?", args);
    }
    case Change::Kind::kSetChapterName: {
      QVSqlArgs args{pf::Value(change.mark->chapterName())};
      const QVSqlArgs key = QVBookMarkDatabaseManager::keyArgs(*change.mark);
      args.insert(args.end(), key.begin(), key.end());
      return helper.execute("UPDATE BookMarks SET chapterName = ? WHERE " + keyWhere(), args);
    }
    case Change::Kind::kHoldMarksOf:
      return QVBookMarkDatabaseManager::holdMarksOfAccount(helper, change.account);
  }
  return false;
}

// Whether the changes are one statement's worth, which needs no savepoint
// of its own to be all or none.
bool isOneStatement(const std::vector<Change>& changes) {
  return changes.size() == 1 && changes.front().kind != Change::Kind::kHoldMarksOf;
}

bool applyAll(QVDBHelper& helper, const std::vector<Change>& changes) {
  for (const auto& change : changes) {
    if (!apply(helper, change)) return false;
  }
  return true;
}

// The columns of BookMarks, quoted and joined.
std::string columns(const std::string& prefix = {}) {
  std::string out;
  for (const auto* property : QVDBHelper::columnProperties(markClass())) {
    if (!out.empty()) out += ", ";
    out += prefix + qvSqlQuoteIdentifier(property->name());
  }
  return out;
}

// BookMarks as the screens read it while changes wait: the stored rows no
// queued change touches, and the rows the queue leaves.
const std::string& overlaySql() {
  static const std::string sql =
      "SELECT " + columns("m.") + " FROM main.BookMarks AS m WHERE NOT EXISTS (SELECT 1 FROM " + kPendingTable +
      " AS p WHERE p.bookId = m.bookId AND CASE WHEN p.qvWholeBook = 1 THEN p.type IS NULL OR p.type = m.type"
      " ELSE p.chapterIndex = m.chapterIndex AND p.elementStartIndex = m.elementStartIndex"
      " AND p.elementEndIndex = m.elementEndIndex END) UNION ALL SELECT " +
      columns() + " FROM " + kPendingTable + " WHERE qvPresent = 1";
  return sql;
}

// The holder the queue brings in, with whether the marks in BookMarks may
// be shown as its own: read by the statement itself (overlayOfHolderSql).
constexpr const char* kPendingHolderTable = "temp.qvPendingHolder";

// Whether `alias`'s row is masked or replaced by a queued change.
std::string maskedSql(const std::string& alias) {
  return "EXISTS (SELECT 1 FROM " + std::string(kPendingTable) + " AS p WHERE p.bookId = " + alias +
         ".bookId AND CASE WHEN p.qvWholeBook = 1 THEN p.type IS NULL OR p.type = " + alias +
         ".type ELSE p.chapterIndex = " + alias + ".chapterIndex AND p.elementStartIndex = " + alias +
         ".elementStartIndex AND p.elementEndIndex = " + alias + ".elementEndIndex END)";
}

// BookMarks as the screens read it while a change of holder waits. The
// statement looks at the holder in the file itself, so a change made by
// the writer between the building of the overlay and the read shows the
// same: BookMarks once it holds the account's marks (or holds marks made
// logged out that the account takes up), else the account's marks kept
// aside, those made logged out winning at one place as the change does.
// Nothing of another account either way. The queued changes after it on
// top, as in overlaySql.
const std::string& overlayOfHolderSql() {
  static const std::string sql = [] {
    const std::string holderNow =
        "(SELECT value FROM main.SyncState WHERE account = '' AND name = 'MarksHolder')";
    const std::string storedShown = "(" + holderNow + " IS h.account OR (h.takeUp = 1 AND " + holderNow + " = ''))";
    return "SELECT " + columns("m.") + " FROM main.BookMarks AS m, " + kPendingHolderTable + " AS h WHERE " +
           storedShown + " AND NOT " + maskedSql("m") + " UNION ALL SELECT " + columns("a.") + " FROM main." +
           qvSqlQuoteIdentifier(QVBookMarkDatabaseManager::kAsideTable) + " AS a, " + kPendingHolderTable +
           " AS h WHERE a.account = h.account AND " + holderNow + " IS NOT h.account AND NOT " + maskedSql("a") +
           " AND NOT (" + storedShown +
           " AND EXISTS (SELECT 1 FROM main.BookMarks AS k WHERE k.bookId = a.bookId AND k.chapterIndex = "
           "a.chapterIndex AND k.elementStartIndex = a.elementStartIndex AND k.elementEndIndex = "
           "a.elementEndIndex)) UNION ALL SELECT " +
           columns() + " FROM " + kPendingTable + " WHERE qvPresent = 1";
  }();
  return sql;
}

// One change's effect on the temporary table, after the ones before it.
bool noteInOverlay(QVDBHelper& screens, const Change& change) {
  const std::string keyOfRow = "qvWholeBook = 0 AND " + keyWhere();
  switch (change.kind) {
    case Change::Kind::kSave:
    case Change::Kind::kRemove: {
      const QVSqlArgs key = QVBookMarkDatabaseManager::keyArgs(*change.mark);
      if (!screens.execute(std::string("DELETE FROM ") + kPendingTable + " WHERE " + keyOfRow, key)) return false;
      if (change.kind == Change::Kind::kRemove) {
        return screens.execute(std::string("INSERT INTO ") + kPendingTable +
                                   " (bookId, chapterIndex, elementStartIndex, elementEndIndex, qvWholeBook, "
                                   "qvPresent) VALUES (?, ?, ?, ?, 0, 0)",
                               key);
      }
      QVSqlArgs values = QVDBHelper::columnValues(*change.mark);
      std::string marks;
      for (size_t i = 0; i < values.size(); ++i) marks += "?, ";
      return screens.execute(std::string("INSERT INTO ") + kPendingTable + " (" + columns() +
                                 ", qvWholeBook, qvPresent) VALUES (" + marks + "0, 1)",
                             values);
    }
    case Change::Kind::kRemoveOfBook: {
      QVSqlArgs args{pf::Value(change.bookId)};
      if (change.type) args.emplace_back(*change.type);
      const std::string ofBook = change.type ? "bookId = ? AND type = ?" : "bookId = ?";
      if (!screens.execute(std::string("DELETE FROM ") + kPendingTable + " WHERE qvWholeBook = 0 AND " + ofBook,
                           args)) {
        return false;
      }
      return screens.execute(std::string("INSERT INTO ") + kPendingTable +
                                 " (bookId, type, qvWholeBook, qvPresent) VALUES (?, ?, 1, 0)",
                             {pf::Value(change.bookId), change.type ? pf::Value(*change.type) : pf::Value()});
    }
    case Change::Kind::kSetChapterName: {
      QVSqlArgs args{pf::Value(change.mark->chapterName())};
      const QVSqlArgs key = QVBookMarkDatabaseManager::keyArgs(*change.mark);
      args.insert(args.end(), key.begin(), key.end());
      return screens.execute(std::string("UPDATE ") + kPendingTable + " SET chapterName = ? WHERE qvPresent = 1 AND " +
                                 keyOfRow,
                             args);
    }
    case Change::Kind::kHoldMarksOf:
      // The writes before it were the account's that left: shown no more,
      // but for marks made logged out, which the next account takes up.
      if (change.from.empty()) return true;
      return screens.execute(std::string("DELETE FROM ") + kPendingTable);
  }
  return false;
}

// What a screens' connection's temporary tables hold.
struct Overlay {
  bool holdsRows = false;
  // The queue's view they were last filled from (kept, so that no later
  // view is made at its address), the last group written then, and the
  // statement that reads through them. Null when they may not be used as
  // they are: filled inside a transaction of the reader's own, which a
  // rollback may undo, or not filled in full.
  std::shared_ptr<const Queue::Waiting> filledFrom;
  uint64_t writtenThen = 0;
  std::string sql;
};

// The read source of a screens' connection: "" while nothing of it waits;
// else the temporary table is filled from the queue (a handful of rows)
// and the reads go through overlaySql. Filled anew whenever the queue's
// view or what the writer has written changed since, or the last filling
// was made inside a transaction (a rollback of the reader's own may have
// undone it): a read made while the queue stands still, as most are
// beside a long sync batch, only reads.
QVDBHelper::ReadSource overlaySource() {
  auto overlay = std::make_shared<Overlay>();
  return [overlay](QVDBHelper& screens) -> std::string {
    const auto view = queue().waiting.load();
    const uint64_t written = queue().written.load();
    if (overlay->filledFrom == view && overlay->writtenThen == written) return overlay->sql;
    overlay->filledFrom = nullptr;
    bool* const holdsRows = &overlay->holdsRows;
    const std::vector<Change> waiting = waitingFor(&screens, *view, written);
    if (waiting.empty()) {
      if (*holdsRows && screens.execute(std::string("DELETE FROM ") + kPendingTable)) *holdsRows = false;
      return {};
    }
    const bool lasting = !screens.inTransaction();
    const auto filled = [&](std::string sql) {
      if (lasting) {
        overlay->filledFrom = view;
        overlay->writtenThen = written;
        overlay->sql = sql;
      }
      return sql;
    };
    // In memory: a temporary table in a file costs a file's creation and
    // writes, and a read of the screens that made it waited up to 100 ms on
    // the kernel beside a busy sync.
    bool ok = screens.execute("PRAGMA temp_store = MEMORY") &&
              screens.execute(std::string("CREATE TEMP TABLE IF NOT EXISTS qvPendingMarks AS SELECT ") + columns() +
                              ", 0 AS qvWholeBook, 0 AS qvPresent FROM main.BookMarks WHERE 0") &&
              screens.execute(std::string("DELETE FROM ") + kPendingTable);
    // The last change of holder waiting, and whether every holder it
    // follows in the queue left BookMarks to it: made logged out, or its
    // own.
    std::optional<std::string> holder;
    std::vector<std::string> followed;
    for (const auto& change : waiting) {
      if (change.kind == Change::Kind::kHoldMarksOf) {
        holder = change.account;
        followed.push_back(change.from);
      }
    }
    for (size_t i = 0; ok && i < waiting.size(); ++i) ok = noteInOverlay(screens, waiting[i]);
    *holdsRows = true;
    if (holder) {
      const bool takeUp = std::all_of(followed.begin(), followed.end(),
                                      [&](const std::string& from) { return from.empty() || from == *holder; });
      ok = ok &&
           screens.execute("CREATE TEMP TABLE IF NOT EXISTS qvPendingHolder (account text, takeUp integer)") &&
           screens.execute(std::string("DELETE FROM ") + kPendingHolderTable) &&
           screens.execute(std::string("INSERT INTO ") + kPendingHolderTable + " (account, takeUp) VALUES (?, ?)",
                           {pf::Value(*holder), pf::Value(int64_t(takeUp ? 1 : 0))});
      if (ok) return filled(overlayOfHolderSql());
      // Not knowing whose marks the file holds, none are shown.
      pf::logWarning(kLog, "marks of the account logging in not shown: %@", screens.lastError());
      return "SELECT " + columns() + " FROM main.BookMarks WHERE 0";
    }
    if (!ok) {
      pf::logWarning(kLog, "queued marks not shown: %@", screens.lastError());
      return overlaySql();
    }
    return filled(overlaySql());
  };
}

// Applies the groups at the front of the queue that share the first one's
// connection, as one transaction; they leave the queue once committed.
// False when the transaction failed (they stay, in order), but for a group
// refused again and again, which leaves the queue.
bool applyFront() {
  Queue& q = queue();
  std::lock_guard<std::mutex> applying(q.applying);
  std::vector<Group> batch;
  {
    std::lock_guard<std::mutex> guard(q.mutex);
    takeHandedLocked(q);
    for (const auto& group : q.groups) {
      if (!batch.empty() && (q.refusals > 0 || group.target != batch.front().target)) break;
      batch.push_back(group);
    }
  }
  if (batch.empty()) return true;
  QVDBHelper& helper = *batch.front().target;
  // Whether the failure was another connection's lock, asked before the
  // rollback answers for the connection.
  bool busy = false;
  std::string error;
  const bool ok = helper.withLock([&] {
    const auto failed = [&] {
      busy = helper.lastFailureWasBusy();
      error = helper.lastError();
      helper.rollbackTransaction();
      return false;
    };
    if (!helper.beginTransaction()) {
      // Nothing was tried: the file held, or a transaction of this thread
      // open already. Tried again later, never given up.
      busy = true;
      return false;
    }
    for (const auto& group : batch) {
      if (!applyAll(helper, group.changes)) return failed();
    }
    return helper.commitTransaction() || failed();
  });
  if (!ok) {
    if (busy) return false;
    if (++q.refusals < kRefusalsToDrop) {
      pf::logWarning(kLog, "%d queued mark writes refused: %@", int(batch.size()), error);
      return false;
    }
    pf::logError(kLog, "a queued mark write given up: %@", error);
    for (const auto& group : batch) {
      for (const auto& change : group.changes) {
        if (change.kind == Change::Kind::kHoldMarksOf) QVBookMarkDatabaseManager::holderChangeGivenUp();
      }
    }
  }
  q.refusals = 0;
  {
    std::lock_guard<std::mutex> guard(q.mutex);
    q.groups.erase(q.groups.begin(), q.groups.begin() + static_cast<std::ptrdiff_t>(batch.size()));
  }
  q.written.store(batch.back().number);
  return true;
}

void writerLoop() {
  Queue& q = queue();
  auto retry = kFirstRetry;
  for (;;) {
    const uint32_t rung = q.bell.load();
    bool idle = false;
    {
      std::lock_guard<std::mutex> guard(q.mutex);
      if (q.stopping) return;
      takeHandedLocked(q);
      idle = q.groups.empty();
    }
    if (idle) {
      q.bell.wait(rung);
      continue;
    }
    if (applyFront()) {
      retry = kFirstRetry;
    } else {
      std::unique_lock<std::mutex> guard(q.mutex);
      if (q.changed.wait_for(guard, retry, [&] { return q.stopping; })) return;
      retry = std::min(retry * 2, std::chrono::duration_cast<std::chrono::milliseconds>(kLongestRetry));
    }
  }
}

// Called with the queue's mutex held.
void startWriterLocked(Queue& q) {
  if (q.writer.joinable()) return;
  q.stopping = false;
  q.writer = std::thread(writerLoop);
}

void endWriter() {
  Queue& q = queue();
  std::thread ending;
  {
    std::lock_guard<std::mutex> guard(q.mutex);
    q.stopping = true;
    ending = std::move(q.writer);
  }
  q.bell.fetch_add(1);
  q.bell.notify_all();
  q.changed.notify_all();
  if (ending.joinable()) ending.join();
}

// Leaving the foreground or ending, the queue is written before the
// process may be killed.
void flushWhenTheAppLeaves() {
  static auto* watch = new pf::AppLeavingWatch([] { QVMarkWriter::flush(); });
  watch->watchDefaultCenter();
}

void enqueue(const std::vector<Change>& changes, const pf::Ref<QVDBHelper>& screens) {
  Queue& q = queue();
  static std::mutex sourcesMutex;
  {
    // The screens' connections that read through the queue already.
    static std::vector<std::weak_ptr<QVDBHelper>> withSource;
    std::lock_guard<std::mutex> guard(sourcesMutex);
    bool known = false;
    for (const auto& seen : withSource) known = known || seen.lock() == screens;
    if (!known) {
      std::erase_if(withSource, [](const std::weak_ptr<QVDBHelper>& seen) { return seen.expired(); });
      withSource.push_back(screens);
      screens->setReadSource(kTable, overlaySource());
    }
  }
  flushWhenTheAppLeaves();
  Group group{changes, screens.get(), QVMarkWriter::backgroundConnection(), q.queued.load() + 1};
  // What the screens see first, then the hand-over: a read never misses
  // a group the writer may have written already.
  const uint64_t written = q.written.load();
  auto waiting = std::make_shared<Queue::Waiting>();
  for (const auto& earlier : *q.waiting.load()) {
    if (earlier->number > written) waiting->push_back(earlier);
  }
  // The screens' view holds no connection: a database set aside closes
  // once its groups are written.
  waiting->push_back(std::make_shared<const Group>(Group{group.changes, group.screens, nullptr, group.number}));
  q.waiting.store(std::move(waiting));
  const uint64_t number = group.number;
  auto* handing = new Handed{std::move(group), q.handed.load(std::memory_order_relaxed)};
  while (!q.handed.compare_exchange_weak(handing->next, handing, std::memory_order_release,
                                         std::memory_order_relaxed)) {
  }
  // Counted once it can be taken: a flush never waits for a group it
  // cannot find.
  q.queued.store(number);
  q.bell.fetch_add(1);
  q.bell.notify_one();
  // The writer is started by the first group only (a fork's end and start
  // go through the long-lived threads' list); the mutex is taken then.
  static std::atomic<bool> started{false};
  bool list = false;
  if (!started.exchange(true)) {
    std::lock_guard<std::mutex> guard(q.mutex);
    if (q.listed == 0 && !q.writer.joinable()) {
      startWriterLocked(q);
      list = true;
    }
  }
  if (list) {
    // Listed once, running: a fork ends it and starts it again.
    q.listed = pf::detail::LongLivedThreads::add(endWriter, [] {
      std::lock_guard<std::mutex> guard(queue().mutex);
      startWriterLocked(queue());
    });
  }
}

// The main thread's write straight on the screens' connection, when
// nothing is queued, neither lock is held and the log is not being copied
// (nor about to start over): nullopt when one of them held it (nothing
// written), else whether it was written.
std::optional<bool> writeAtOnce(QVDBHelper& screens, const std::vector<Change>& changes) {
  auto lock = screens.tryLock();
  if (!lock.owns_lock()) return std::nullopt;
  // The commit that starts the log over after a copy syncs the disk: no
  // copy begins while this write is made. A write inside the caller's own
  // transaction goes into it all the same.
  const bool holdsCopiesOff = !screens.inTransaction();
  if (holdsCopiesOff && !screens.holdOffLogCopies()) return std::nullopt;
  struct Allow {
    QVDBHelper& screens;
    bool held;
    ~Allow() {
      if (held) screens.allowLogCopies();
    }
  } allow{screens, holdsCopiesOff};
  QVSqliteDatabase::NoWaitScope noWait;
  if (isOneStatement(changes)) {
    if (applyAll(screens, changes)) return true;
    if (screens.lastFailureWasBusy()) return std::nullopt;
    return false;
  }
  // A savepoint: it nests inside a transaction the caller may hold.
  if (!screens.execute("SAVEPOINT qvMarkWrite")) return std::nullopt;
  bool ok = applyAll(screens, changes);
  bool busy = !ok && screens.lastFailureWasBusy();
  if (!ok) screens.execute("ROLLBACK TO qvMarkWrite");
  if (!screens.execute("RELEASE qvMarkWrite")) {
    busy = busy || screens.lastFailureWasBusy();
    ok = false;
    screens.execute("ROLLBACK TO qvMarkWrite");
    screens.execute("RELEASE qvMarkWrite");
  }
  if (ok) return true;
  if (busy) return std::nullopt;
  return false;
}

}  // namespace

Change Change::save(const QVBookMark& mark) { return {Kind::kSave, mark.copy(), {}, {}, {}, {}}; }

Change Change::remove(const QVBookMark& mark) { return {Kind::kRemove, mark.copy(), {}, {}, {}, {}}; }

Change Change::removeOfBook(const std::string& bookId, std::optional<int32_t> type) {
  return {Kind::kRemoveOfBook, nullptr, bookId, type, {}, {}};
}

Change Change::setChapterName(const QVBookMark& mark) { return {Kind::kSetChapterName, mark.copy(), {}, {}, {}, {}}; }

Change Change::holdMarksOf(const std::string& account, const std::string& from) {
  return {Kind::kHoldMarksOf, nullptr, {}, {}, account, from};
}

std::shared_ptr<QVDBHelper> QVMarkWriter::backgroundConnection() {
  static std::mutex mutex;
  static std::shared_ptr<QVDBHelper> helper;
  static std::weak_ptr<QVDBHelper> beside;
  const auto shared = QVDatabaseManager::getUsingDBHelper();
  std::lock_guard<std::mutex> guard(mutex);
  if (!helper || beside.lock() != shared) {
    helper = shared->openAlongside();
    // Without a second connection the work shares the screens' one.
    if (!helper) helper = shared;
    beside = shared;
  }
  return helper;
}

bool QVMarkWriter::write(const std::vector<Change>& changes) {
  if (changes.empty()) return true;
  auto screens = QVDatabaseManager::getUsingDBHelper();
  if (!pf::MainLoop::isMainThread()) {
    // Behind what the main thread queued before it.
    if (isQueued(screens.get())) flush();
    return screens->withLock([&] {
      if (isOneStatement(changes)) return applyAll(*screens, changes);
      if (!screens->execute("SAVEPOINT qvMarkWrite")) return false;
      const bool ok = applyAll(*screens, changes);
      if (!ok) screens->execute("ROLLBACK TO qvMarkWrite");
      return screens->execute("RELEASE qvMarkWrite") && ok;
    });
  }
  if (!isQueued(screens.get())) {
    if (const auto written = writeAtOnce(*screens, changes)) return *written;
  }
  enqueue(changes, screens);
  return true;
}

bool QVMarkWriter::flush() {
  int failures = 0;
  while (isQueued()) {
    if (applyFront()) {
      failures = 0;
    } else if (++failures >= kFlushTries) {
      pf::logWarning(kLog, "queued mark writes left to the writer");
      return false;
    }
  }
  return true;
}

size_t QVMarkWriter::pendingCount() {
  const uint64_t written = queue().written.load();
  const uint64_t queued = queue().queued.load();
  return queued > written ? size_t(queued - written) : 0;
}
