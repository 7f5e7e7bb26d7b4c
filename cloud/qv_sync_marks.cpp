#include "cloud/qv_sync_marks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "model/qv_mark_writer.h"
#include "platform/core/class_registry.h"
#include "platform/core/logger.h"

namespace {

constexpr const char* kLog = "QVSyncMarks";

// A merge commits after this many marks or this long, whichever comes
// first: few commits, and a short wait for the main thread's statements.
// The time is kept well inside the share of the processor the scheduler
// gives a thread at once (a few milliseconds; see inBatches).
constexpr size_t kBatchMarks = 64;
constexpr auto kBatchTime = std::chrono::microseconds(500);
// The longest a merge waits between batches for the threads waiting for
// the database (the main one) to have had it.
constexpr auto kGiveWayLimit = std::chrono::milliseconds(5);
// The longest a merge leaves the file's lock to a statement of another
// connection waiting for it: one held up longer is held up by something
// else (the scheduler, another process's lock).
constexpr auto kWriterGiveWayLimit = std::chrono::milliseconds(20);

// How far above its modify time an acknowledged mark's cloud time lies.
constexpr double kAcknowledgedMargin = 0.001;

// Bounds of a downloaded mark (its chapter: QVSyncMarks::kMaxChapterIndex).
// No chapter holds 2^24 elements, and a time more than a year past this
// device's clock is no time a device made.
constexpr int32_t kMaxElementIndex = 1 << 24;
constexpr double kMaxTimeAhead = 366 * 24 * 3600.0;
constexpr size_t kLoggedRefusals = 8;

// Rows with a change the server has not acknowledged, the newest change
// first. The times are stored as text, so they are compared as numbers.
constexpr const char* kUnsentWhere =
    " AND (CAST(cloudModifyTime AS REAL) = 0"
    " OR CAST(modifyTime AS REAL) >= CAST(cloudModifyTime AS REAL))";
constexpr const char* kNewestFirst = "CAST(modifyTime AS REAL) DESC";

// The sync's own connection to the database, beside the one the screens
// use: its thousands of statements never hold up theirs (the screens read
// without waiting for it, and the main thread's writes queue rather than
// wait). The screens' queued writes are written first, so the sync reads
// and merges over every change made before it started; one queued while it
// runs is written between two of its batches, after what it merged.
std::shared_ptr<QVDBHelper> syncHelper() {
  QVMarkWriter::flush();
  return QVMarkWriter::backgroundConnection();
}

// After a transaction: while another connection's statement waits for the
// file's lock (a screen's write), the lock is left alone until that
// statement has gone through, or kWriterGiveWayLimit passes. The waiter
// says itself that it waits: guessed from how recently it asked, a waiter
// sleeping out a busy step longer than the guess (as on a loaded machine)
// counted as gone, and batch after batch took the lock before it.
void giveWayToWriters() {
  if (QVSqliteDatabase::connectionsWaiting() == 0) return;
  const auto until = std::chrono::steady_clock::now() + kWriterGiveWayLimit;
  while (QVSqliteDatabase::connectionsWaiting() > 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

// Whether `account` holds the marks table, read inside the step that
// writes: an account switch is one transaction of the screens' connection,
// so it falls wholly before or after the step.
bool holds(QVDBHelper& helper, const std::string& account) {
  return !account.empty() && QVBookMarkDatabaseManager::marksHolder(helper) == account;
}

// Whether the stored row still holds what went up in `sent`.
bool holdsWhatWasSent(const QVBookMark& row, const QVBookMark& sent) {
  const bool rowDeleted = row.statusForSync() == QVBookMark::kSyncDeleted;
  const bool sentDeleted = sent.statusForSync() == QVBookMark::kSyncDeleted;
  return rowDeleted == sentDeleted && row.type() == sent.type() && row.text() == sent.text() &&
         row.noteText() == sent.noteText() && row.modifyTime() == sent.modifyTime() &&
         row.cloudModifyTime() == sent.cloudModifyTime();
}

// The rows of `cls`'s table matching `where`, in `orderBy`'s order, read a
// page at a time: one statement making thousands of records would hold the
// lock the screens' statements wait for. Their row ids come first, in one
// short statement; a row changed in between (a change is written as a new
// row) is passed over, and being unsent still, is found by the next upload.
std::optional<QVDBHelper::Records> searchInPages(const pf::ClassInfo& cls, const std::string& where,
                                                 const QVSqlArgs& args, const std::string& orderBy) {
  auto helper = syncHelper();
  const QVTableMapping* mapping = QVDBHelper::mappingFor(cls);
  if (!mapping) return std::nullopt;
  std::vector<int64_t> ids;
  const bool listed = helper->forEachRow(
      "SELECT rowid FROM " + qvSqlQuoteIdentifier(mapping->tableName) + " WHERE " + where + " ORDER BY " +
          orderBy,
      args, [&](const QVSqliteStatement& row) { ids.push_back(row.columnInt64(0)); });
  if (!listed) return std::nullopt;
  QVDBHelper::Records out;
  for (size_t first = 0; first < ids.size(); first += kBatchMarks) {
    const size_t end = std::min(ids.size(), first + kBatchMarks);
    std::string page = "rowid IN (";
    QVSqlArgs pageArgs;
    for (size_t i = first; i < end; ++i) {
      page += i == first ? "?" : ", ?";
      // Made in place: GCC 12 takes a moved value for read before it is
      // made (-Wmaybe-uninitialized).
      pageArgs.emplace_back(ids[i]);
    }
    // The condition again: a row id freed and taken by another row since.
    page += ") AND " + where;
    pageArgs.insert(pageArgs.end(), args.begin(), args.end());
    auto rows = helper->search(cls, page, pageArgs, orderBy);
    if (!rows) return std::nullopt;
    for (auto& row : *rows) out.push_back(std::move(row));
    if (end < ids.size()) helper->giveWay(kGiveWayLimit);
  }
  return out;
}

// Runs `step` for each of `count` items in short transactions; one ends
// early once a statement of another connection (a screen's write) waits
// for the file's lock it holds.
//
// A writer of the screens' connection waits for the whole of an open
// transaction, including any time the scheduler keeps this thread off the
// processor while it holds it: on a loaded machine that is tens of
// milliseconds, whatever the transaction's own length. The scheduler takes a
// running thread off once it has used up its share (a few milliseconds of
// running), and a thread that yields starts a new share when it runs again.
// So each transaction begins right after a yield and ends well inside a
// share (kBatchTime): it is seldom taken off the processor midway, and the
// writer mostly waits for its half millisecond only. A machine with several
// runnable threads a core still takes it off at times (and keeps the
// waiting writer itself off as long): sync_bench tells the lock's part.
//
// `step` is told whether `account` holds the marks table, asked once a
// transaction: an account switch is a write of the screens' connection, so
// it cannot fall inside one. Outside a transaction (one that could not
// begin) each step asks itself, under the lock of its own write.
void inBatches(QVDBHelper& helper, size_t count, const std::string& account,
               const std::function<void(size_t, const std::function<bool()>& holding)>& step) {
  size_t i = 0;
  while (i < count) {
    std::this_thread::yield();
    const bool transaction = helper.beginTransaction();
    const bool heldForBatch = transaction && holds(helper, account);
    const std::function<bool()> holding = [&] { return transaction ? heldForBatch : holds(helper, account); };
    const auto started = std::chrono::steady_clock::now();
    size_t inBatch = 0;
    do {
      step(i++, holding);
      ++inBatch;
    } while (i < count && inBatch < kBatchMarks && std::chrono::steady_clock::now() - started < kBatchTime &&
             QVSqliteDatabase::connectionsWaiting() == 0);
    if (transaction && !helper.commitTransaction()) {
      pf::logWarning(kLog, "marks not committed: %@", helper.lastError());
      helper.rollbackTransaction();
    }
    // Neither lock is fair: the next batch would take them again before a
    // waiting thread (of this connection, or another's) wakes.
    if (i < count) {
      helper.giveWay(kGiveWayLimit);
      giveWayToWriters();
    }
  }
}

}  // namespace

double QVSyncMarks::acknowledgedCloudTime(double modifyTime, double serverTime) {
  return std::max(serverTime, modifyTime + kAcknowledgedMargin);
}

std::vector<pf::Ref<QVBookMark>> QVSyncMarks::unsyncedMarksForBook_type(const std::string& bookId,
                                                                       int kind) {
  std::vector<pf::Ref<QVBookMark>> out;
  const pf::ClassInfo* cls = pf::classFor<QVBookMark>();
  if (!cls || !QVBookMarkDatabaseManager::createBookmarkTable()) return out;
  std::string where = "bookId = ? AND ";
  QVSqlArgs args{pf::Value(bookId)};
  // Made in place, as in searchInPages.
  if (kind == kKindBookmarks) {
    where += "type = ?";
    args.emplace_back(QVBookMark::kTypeBookmark);
  } else {
    where += "(type = ? OR type = ?)";
    args.emplace_back(QVBookMark::kTypeNote);
    args.emplace_back(QVBookMark::kTypeUnderline);
  }
  where += kUnsentWhere;
  const auto rows = searchInPages(*cls, where, args, kNewestFirst);
  if (!rows) {
    pf::logWarning(kLog, "marks of %@ to send not read", bookId);
    return out;
  }
  for (const auto& object : *rows) {
    auto mark = pf::cast<QVBookMark>(object);
    if (!mark || !mark->isUnsent()) continue;
    // The bookstore would refuse the whole upload for it: it stays here.
    if (mark->text().length() > kMaxTextLength || mark->noteText().length() > kMaxTextLength) {
      pf::logWarning(kLog, "a mark of %@ at %d:%d is longer than the server takes; kept here only", bookId,
                     mark->chapterIndex(), mark->elementStartIndex());
      continue;
    }
    if (mark->cloudModifyTime() == 0 && mark->statusForSync() == QVBookMark::kSyncDeleted) {
      // Deleted before it was ever sent: nothing to tell the server.
      continue;
    }
    // Never acknowledged: it goes as new, unless it is a deletion of a mark
    // that was sent once and may be on the server.
    if (mark->cloudModifyTime() <= 0 && mark->statusForSync() != QVBookMark::kSyncDeleted) {
      mark->setStatusForSync(QVBookMark::kSyncAdded);
    }
    out.push_back(mark);
  }
  return out;
}

bool QVSyncMarks::isPlausible(const QVBookMark& m, double now) {
  const double latest = now + kMaxTimeAhead;
  const bool bookmark = m.type() == QVBookMark::kTypeBookmark;
  const bool timesOk = std::isfinite(m.modifyTime()) && m.modifyTime() > 0 && m.modifyTime() <= latest &&
                       std::isfinite(m.cloudModifyTime()) && m.cloudModifyTime() >= 0 &&
                       m.cloudModifyTime() <= latest;
  const bool placeOk = m.chapterIndex() >= 0 && m.chapterIndex() <= QVSyncMarks::kMaxChapterIndex &&
                       m.elementStartIndex() >= 0 && m.elementStartIndex() <= kMaxElementIndex &&
                       (bookmark ? m.elementEndIndex() == 0
                                 : m.elementEndIndex() >= m.elementStartIndex() &&
                                       m.elementEndIndex() <= kMaxElementIndex);
  const bool statusOk =
      m.statusForSync() >= QVBookMark::kSyncAdded && m.statusForSync() <= QVBookMark::kSyncDeleted;
  const auto textOk1 = [](const pf::String& text) {
    // U+FFFF is no character: the reply reader's mark of a text that was
    // no text (half a surrogate pair).
    return text.length() <= QVSyncMarks::kMaxTextLength && text.utf8().find("\xEF\xBF\xBF") == std::string::npos;
  };
  const bool textOk = textOk1(m.text()) && textOk1(m.noteText());
  return timesOk && placeOk && statusOk && textOk;
}

pf::Ref<QVBookMark> QVSyncMarks::markOfReplyItem(const pf::Value& item, const std::string& bookId,
                                                 double now, bool* refused) {
  *refused = false;
  pf::Ref<QVBookMark> mark;
  if (item.dictionary()) mark = QVBookMark::bookMarkWithCloudDictionary(*item.dictionary());
  if (!mark) return nullptr;
  // Stored, an absurd place or time would be drawn over a whole chapter or
  // sent back forever.
  if (!isPlausible(*mark, now)) {
    *refused = true;
    return nullptr;
  }
  mark->setBookId(bookId);
  return mark;
}

std::vector<pf::Ref<QVBookMark>> QVSyncMarks::marksOfReply(const pf::Dictionary& data,
                                                          const std::string& bookId, double now) {
  std::vector<pf::Ref<QVBookMark>> out;
  size_t refusedCount = 0;
  for (const char* key : {"markInfo", "noteInfo"}) {
    const pf::Value list = data.get(key);
    if (!list.array()) continue;
    for (const auto& item : *list.array()) {
      bool refused = false;
      out.push_back(markOfReplyItem(item, bookId, now, &refused));
      if (refused && refusedCount++ < kLoggedRefusals) pf::logWarning(kLog, "mark refused: %@", item);
    }
  }
  if (refusedCount > 0) pf::logWarning(kLog, "%d downloaded marks of %@ refused", int(refusedCount), bookId);
  return out;
}

std::vector<pf::Ref<QVBookMark>> QVSyncMarks::markSent(const std::vector<pf::Ref<QVBookMark>>& marks,
                                                       const std::string& account) {
  auto helper = syncHelper();
  std::vector<bool> going(marks.size(), true);
  inBatches(*helper, marks.size(), account, [&](size_t i, const std::function<bool()>& holding) {
    const pf::Ref<QVBookMark>& m = marks[i];
    if (!m) return;
    helper->withLock([&] {
      // Chosen from the table before another account took it over.
      if (!holding()) {
        going[i] = false;
        return;
      }
      if (m->cloudModifyTime() != 0) return;
      const auto row = QVBookMarkDatabaseManager::markAtKeyOf(*m, *helper);
      // Deleted since it was chosen, before anything was sent: it stays
      // unknown to the server.
      if (!row) {
        going[i] = false;
        return;
      }
      m->setCloudModifyTime(QVBookMark::kCloudTimeSent);
      if (row->cloudModifyTime() != 0) return;
      row->setCloudModifyTime(QVBookMark::kCloudTimeSent);
      if (!helper->insert(*row)) pf::logWarning(kLog, "sent mark not noted: %@", helper->lastError());
    });
  });
  std::vector<pf::Ref<QVBookMark>> out;
  for (size_t i = 0; i < marks.size(); ++i) {
    if (marks[i] && going[i]) out.push_back(marks[i]);
  }
  return out;
}

std::vector<int> QVSyncMarks::chapterIndexes(const std::vector<pf::Ref<QVBookMark>>& marks) {
  std::set<int> seen;
  for (const auto& m : marks) {
    if (m) seen.insert(m->chapterIndex());
  }
  return {seen.begin(), seen.end()};
}

double QVSyncMarks::roundedToMs(double seconds) { return std::round(seconds * 1000) / 1000; }

namespace {

// The bookstore's order of two changes at one time (see compareChanges).
std::string tieKey(const QVBookMark& m) {
  const bool bookmark = m.type() == QVBookMark::kTypeBookmark;
  const bool deleted = m.statusForSync() == QVBookMark::kSyncDeleted;
  const pf::String note = m.noteText() == pf::String("(null)") ? pf::String() : m.noteText();
  return std::string(deleted ? "1" : "0") + '\x1f' + (bookmark ? m.text() : note).utf8() + '\x1f' +
         (bookmark ? std::string() : m.text().utf8());
}

}  // namespace

int QVSyncMarks::compareChanges(const QVBookMark& a, double aServerTime, const QVBookMark& b, double bServerTime) {
  const double ta = roundedToMs(aServerTime), tb = roundedToMs(bServerTime);
  if (ta != tb) return ta < tb ? -1 : 1;
  const int byContent = tieKey(a).compare(tieKey(b));
  return byContent < 0 ? -1 : (byContent > 0 ? 1 : 0);
}

QVSyncMarks::MergeCounts QVSyncMarks::merge(const std::vector<pf::Ref<QVBookMark>>& marks,
                                            const Chapters& chapters, const std::string& account,
                                            double clockOffset, const std::function<void(size_t)>& afterMark) {
  MergeCounts counts;
  auto helper = syncHelper();
  if (!QVBookMarkDatabaseManager::createBookmarkTable()) {
    counts.failed = marks.size();
    return counts;
  }
  inBatches(*helper, marks.size(), account, [&](size_t i, const std::function<bool()>& holding) {
    const pf::Ref<QVBookMark>& m = marks[i];
    const auto chapter = m ? chapters.find(m->chapterIndex()) : chapters.end();
    if (!m) {
      ++counts.dropped;
    } else {
      // A chapter this copy lacks (an older edition, a sample) keeps the
      // mark all the same, unnamed: a copy that has it shows it.
      if (chapter != chapters.end() && chapter->second.name) m->setChapterName(*chapter->second.name);
      helper->withLock([&] {
        if (!holding()) {
          ++counts.failed;
          return;
        }
        const auto existing = QVBookMarkDatabaseManager::markAtKeyOf(*m, *helper);
        // The later change wins, wherever it was made, on the server's
        // clock; a tie goes the way the bookstore takes it.
        const int order =
            existing ? compareChanges(*existing, existing->modifyTime() + clockOffset, *m, m->modifyTime()) : -1;
        if (order >= 0) {
          ++counts.kept;
          // A later change the server counts as known, though it sent an
          // older one: it goes up again with its own time.
          if (!existing->isUnsent() && order > 0) {
            existing->setCloudModifyTime(existing->modifyTime());
            if (existing->statusForSync() != QVBookMark::kSyncDeleted) {
              existing->setStatusForSync(QVBookMark::kSyncChanged);
            }
            if (!helper->insert(*existing)) ++counts.failed;
          }
          return;
        }
        if (m->statusForSync() == QVBookMark::kSyncDeleted) {
          if (!existing) return;
          if (helper->remove(*existing)) {
            ++counts.removed;
          } else {
            ++counts.failed;
          }
          return;
        }
        // Kept on this device's clock, as its own marks are.
        m->setModifyTime(m->modifyTime() - clockOffset);
        m->setAddTime(m->addTime() - clockOffset);
        if (existing) {
          if (m->statusForSync() == QVBookMark::kSyncChanged) m->setAddTime(existing->addTime());
          m->setNoteColorIndex(existing->noteColorIndex());
        }
        m->setCloudModifyTime(acknowledgedCloudTime(m->modifyTime(), m->cloudModifyTime() - clockOffset));
        if (helper->insert(*m)) {
          ++counts.written;
        } else {
          ++counts.failed;
        }
      });
    }
    if (afterMark) afterMark(i + 1);
  });
  if (counts.failed > 0) pf::logWarning(kLog, "%d downloaded marks not written", int(counts.failed));
  return counts;
}

void QVSyncMarks::acknowledge(const std::vector<pf::Ref<QVBookMark>>& sent, double versionTime,
                              const std::string& account) {
  auto helper = syncHelper();
  inBatches(*helper, sent.size(), account, [&](size_t i, const std::function<bool()>& holding) {
    const pf::Ref<QVBookMark>& s = sent[i];
    if (!s) return;
    helper->withLock([&] {
      if (!holding()) return;
      const auto row = QVBookMarkDatabaseManager::markAtKeyOf(*s, *helper);
      if (!row) {
        if (s->statusForSync() == QVBookMark::kSyncDeleted) return;
        // Deleted here while it went up: the server holds it now, so the
        // deletion has to follow.
        auto deletion = s->copy();
        deletion->setCloudModifyTime(acknowledgedCloudTime(s->modifyTime(), versionTime));
        deletion->noteLocalChange(QVBookMark::kSyncDeleted);
        if (!helper->insert(*deletion)) pf::logWarning(kLog, "deletion of a sent mark not kept");
        return;
      }
      // Changed here while it went up: the change stays to be sent.
      if (!holdsWhatWasSent(*row, *s)) return;
      row->setStatusForSync(s->statusForSync());
      row->setCloudModifyTime(acknowledgedCloudTime(row->modifyTime(), versionTime));
      if (!helper->insert(*row)) pf::logWarning(kLog, "sent mark not marked: %@", helper->lastError());
    });
  });
}
