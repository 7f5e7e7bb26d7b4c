#include "model/qv_db_helper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "platform/core/class_registry.h"
#include "platform/core/class_registry_marks.h"
#include "platform/testing/platform_test.h"

namespace {

// A note with an autoincrement key and one property of each stored kind.
class TestNote : public pf::Object {
 public:
  std::string className() const override { return "TestNote"; }
  int32_t _id = 0;
  pf::String title;
  double when = 0;
  float score = 0;
  uint32_t flags = 0;
  bool done = false;
  pf::Value extra;  // a number kept in a text column
};

// The same table, one property later: what an older file meets after an
// update of the application.
class TestNoteV2 : public TestNote {
 public:
  std::string className() const override { return "TestNoteV2"; }
  int32_t pages = 0;
};

// A mark keyed by three columns, none of them autoincrement.
class TestMark : public pf::Object {
 public:
  std::string className() const override { return "TestMark"; }
  pf::String bookId;
  int32_t chapter = 0;
  int32_t start = 0;
  pf::String text;
};

void registerTestTables() {
  static pf::RegistrationOnce once;
  once([] {
    pf::ClassBuilder<TestNote>("TestNote")
        .field("_id", &TestNote::_id)
        .field("title", &TestNote::title, {.copy = true})
        .field("when", &TestNote::when)
        .field("score", &TestNote::score)
        .field("flags", &TestNote::flags)
        .field("done", &TestNote::done)
        .field("extra", &TestNote::extra, {.type = "NSNumber"})
        .commit();
    pf::ClassBuilder<TestNoteV2, TestNote>("TestNoteV2")
        .field("_id", &TestNoteV2::_id)
        .field("title", &TestNoteV2::title, {.copy = true})
        .field("when", &TestNoteV2::when)
        .field("score", &TestNoteV2::score)
        .field("flags", &TestNoteV2::flags)
        .field("done", &TestNoteV2::done)
        .field("extra", &TestNoteV2::extra, {.type = "NSNumber"})
        .field("pages", &TestNoteV2::pages)
        .commit();
    pf::ClassBuilder<TestMark>("TestMark")
        .field("bookId", &TestMark::bookId, {.copy = true})
        .field("chapter", &TestMark::chapter)
        .field("start", &TestMark::start)
        .field("TEXT", &TestMark::text, {.copy = true})
        .commit();
    QVDBHelper::registerTable("TestNote", {.tableName = "notes", .keys = {"_id"}});
    QVDBHelper::registerTable("TestNoteV2", {.tableName = "notes", .keys = {"_id"}});
    QVDBHelper::registerTable("TestMark",
                              {.tableName = "marks", .keys = {"bookId", "chapter", "start"}});
  });
}

struct ColumnInfo {
  std::string name;
  std::string type;
  int pk;
  bool operator==(const ColumnInfo&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ColumnInfo& c) {
  return os << c.name << " " << c.type << " pk " << c.pk;
}

std::vector<ColumnInfo> tableInfo(QVSqliteDatabase& db, const std::string& table) {
  std::vector<ColumnInfo> out;
  QVSqliteStatement s = db.prepare("PRAGMA table_info(" + table + ")");
  while (s.step() == QVSqliteStatement::StepResult::Row) {
    out.push_back({s.columnText(1), s.columnText(2), static_cast<int>(s.columnInt64(5))});
  }
  return out;
}

pf::Ref<TestNote> note(const std::string& title, double when = 0) {
  auto n = pf::make<TestNote>();
  n->title = title;
  n->when = when;
  return n;
}

pf::Ref<TestMark> mark(const std::string& bookId, int chapter, int start, const std::string& text) {
  auto m = pf::make<TestMark>();
  m->bookId = bookId;
  m->chapter = chapter;
  m->start = start;
  m->text = text;
  return m;
}

std::vector<pf::Ref<TestNote>> notes(const std::optional<QVDBHelper::Records>& records) {
  std::vector<pf::Ref<TestNote>> out;
  if (records) {
    for (const auto& r : *records) out.push_back(pf::cast<TestNote>(r));
  }
  return out;
}

class DBHelperTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    registerTestTables();
    path_ = home() + "/test.db";
    helper_ = std::make_unique<QVDBHelper>(path_);
    ASSERT_TRUE(helper_->isOpen());
  }
  void TearDown() override {
    helper_.reset();
    PlatformTest::TearDown();
  }

  const pf::ClassInfo& noteClass() { return *pf::classFor<TestNote>(); }

  std::string path_;
  std::unique_ptr<QVDBHelper> helper_;
};

TEST_F(DBHelperTest, TablesTakeTheirColumnsInDeclarationOrder) {
  ASSERT_TRUE(helper_->createTable(noteClass()));
  ASSERT_TRUE(helper_->createTable(*pf::classFor<TestMark>()));
  QVSqliteDatabase db;
  ASSERT_TRUE(db.open(path_));
  EXPECT_EQ(tableInfo(db, "notes"), (std::vector<ColumnInfo>{
                                        {"_id", "INTEGER", 1},
                                        {"title", "TEXT", 0},
                                        {"when", "TEXT", 0},
                                        {"score", "TEXT", 0},
                                        {"flags", "INTEGER", 0},
                                        {"done", "INTEGER", 0},
                                        {"extra", "TEXT", 0},
                                    }));
  // Several keys make one table constraint, in their order.
  EXPECT_EQ(tableInfo(db, "marks"), (std::vector<ColumnInfo>{
                                        {"bookId", "TEXT", 1},
                                        {"chapter", "INTEGER", 2},
                                        {"start", "INTEGER", 3},
                                        {"TEXT", "TEXT", 0},
                                    }));
  EXPECT_NE(QVDBHelper::createTableSql(noteClass()).find("\"_id\" integer primary key autoincrement"),
            std::string::npos);
}

TEST_F(DBHelperTest, ValuesReadBackExactly) {
  auto n = note("It's \"quoted\" — 第一章", 1394415000.123456789);
  n->score = 0.3f;
  n->flags = 0xFFFFFFF0u;
  n->done = true;
  n->extra = pf::Value(0.1);
  auto id = helper_->insert(*n);
  ASSERT_TRUE(id.has_value());

  auto found = notes(helper_->search(noteClass(), "_id = ?", {pf::Value(*id)}));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->_id, *id);
  EXPECT_EQ(found[0]->title, n->title);
  EXPECT_EQ(found[0]->when, n->when);
  EXPECT_EQ(found[0]->score, 0.3f);
  EXPECT_EQ(found[0]->flags, 0xFFFFFFF0u);
  EXPECT_TRUE(found[0]->done);
  EXPECT_EQ(found[0]->extra.doubleValue(), 0.1);
  // Floating-point values are kept as texts.
  EXPECT_EQ(helper_->scalar("SELECT typeof(\"when\") FROM notes")->stringValue().utf8(), "text");
}

TEST_F(DBHelperTest, InsertReplacesByKeyAndLetsSqlitePickAZeroKey) {
  EXPECT_EQ(helper_->insert(*note("a")), 1);
  EXPECT_EQ(helper_->insert(*note("b")), 2);
  auto replacement = note("a2");
  replacement->_id = 1;
  EXPECT_EQ(helper_->insert(*replacement), 1);
  auto all = notes(helper_->search(noteClass(), {}, {}, "_id"));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->title, "a2");
  EXPECT_EQ(all[1]->title, "b");
  // The record's own key is not rewritten by an insert.
  auto fresh = note("c");
  helper_->insert(*fresh);
  EXPECT_EQ(fresh->_id, 0);
}

TEST_F(DBHelperTest, InsertWhenNotExistsLooksAtEveryKey) {
  bool existed = true;
  EXPECT_TRUE(helper_->insertWhenNotExists(*mark("b1", 1, 10, "first"), &existed));
  EXPECT_FALSE(existed);
  EXPECT_EQ(helper_->insertWhenNotExists(*mark("b1", 1, 10, "second"), &existed), 0);
  EXPECT_TRUE(existed);
  EXPECT_TRUE(helper_->insertWhenNotExists(*mark("b1", 1, 11, "other start"), &existed));
  EXPECT_FALSE(existed);
  auto rows = helper_->search(*pf::classFor<TestMark>(), "bookId = ? AND start = 10", {"b1"});
  ASSERT_TRUE(rows && rows->size() == 1);
  EXPECT_EQ(pf::cast<TestMark>(rows->front())->text, "first");
  // A record whose autoincrement key is 0 is always new.
  EXPECT_EQ(helper_->insertWhenNotExists(*note("x")), 1);
  EXPECT_EQ(helper_->insertWhenNotExists(*note("x")), 2);
}

TEST_F(DBHelperTest, UpdateAndRemoveTouchOnlyTheKeyedRow) {
  helper_->insert(*note("a"));
  helper_->insert(*note("b"));
  auto changed = note("b changed", 5);
  changed->_id = 2;
  EXPECT_TRUE(helper_->update(*changed));
  auto missing = note("nobody");
  missing->_id = 99;
  EXPECT_FALSE(helper_->update(*missing));

  auto all = notes(helper_->search(noteClass(), {}, {}, "_id"));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->title, "a");
  EXPECT_EQ(all[1]->title, "b changed");
  EXPECT_EQ(all[1]->when, 5);

  // By condition: every row matching it, keys left alone.
  EXPECT_TRUE(helper_->update(*note("same", 7), "\"when\" < ?", {pf::Value(6)}));
  all = notes(helper_->search(noteClass(), {}, {}, "_id"));
  EXPECT_EQ(all[0]->title, "same");
  EXPECT_EQ(all[1]->title, "same");
  EXPECT_EQ(all[1]->_id, 2);

  EXPECT_TRUE(helper_->remove(*changed));
  EXPECT_EQ(helper_->rowCount(noteClass()), 1);
  EXPECT_EQ(helper_->rowCount(noteClass(), "_id = ?", {pf::Value(1)}), 1);
}

TEST_F(DBHelperTest, ConditionValuesAreBoundNotPasted) {
  helper_->insert(*note("O'Reilly"));
  helper_->insert(*note("x' OR '1'='1"));
  auto found = notes(helper_->search(noteClass(), "title = ?", {"O'Reilly"}));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->title, "O'Reilly");
  EXPECT_EQ(helper_->rowCount(noteClass(), "title = ?", {"' OR 1=1 --"}), 0);
  // More values than placeholders is an error, not a silent drop.
  EXPECT_FALSE(helper_->search(noteClass(), "title = ?", {"a", "b"}).has_value());
}

TEST_F(DBHelperTest, AddedPropertyBecomesAColumnAndOldRowsStay) {
  helper_->insert(*note("old one", 11));
  helper_->insert(*note("old two", 12));
  helper_.reset();

  // A later build of the record, on the same file.
  QVDBHelper later(path_);
  auto v2 = pf::make<TestNoteV2>();
  v2->title = "new";
  v2->pages = 300;
  ASSERT_TRUE(later.insert(*v2));

  auto rows = later.search(*pf::classFor<TestNoteV2>(), {}, {}, "_id");
  ASSERT_TRUE(rows && rows->size() == 3);
  auto first = pf::cast<TestNoteV2>((*rows)[0]);
  EXPECT_EQ(first->title, "old one");
  EXPECT_EQ(first->when, 11);
  EXPECT_EQ(first->pages, 0);
  EXPECT_EQ(pf::cast<TestNoteV2>((*rows)[2])->pages, 300);
  EXPECT_EQ(later.scalar("SELECT version FROM QVDBHelperTables WHERE table_name = 'notes'")
                ->integerValue(),
            2);
}

TEST_F(DBHelperTest, TransactionKeepsOtherThreadsOutUntilItEnds) {
  ASSERT_TRUE(helper_->beginTransaction());
  helper_->insert(*note("inside"));
  std::atomic<bool> otherDone{false};
  std::atomic<bool> otherCommitRefused{false};
  std::thread other([&] {
    otherCommitRefused = !helper_->commitTransaction();
    helper_->insert(*note("outside"));  // waits for the transaction
    otherDone = true;
  });
  // The other thread's insert cannot have run: we still hold the connection.
  EXPECT_EQ(helper_->rowCount(noteClass()), 1);
  EXPECT_FALSE(otherDone);
  ASSERT_TRUE(helper_->rollbackTransaction());
  other.join();
  EXPECT_TRUE(otherCommitRefused);
  auto all = notes(helper_->search(noteClass()));
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]->title, "outside");
}

// Waits until `count` is past `before`, or `longest` (twenty seconds).
bool awaitCountPast(const std::function<uint64_t()>& count, uint64_t before,
                    std::chrono::steady_clock::duration longest = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + longest;
  while (count() == before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return count() > before;
}

// In the log's mode a commit is copied into the file by the helper's own
// thread and connection, once the log holds a thousand pages: it happens
// while this thread holds the helper's lock (a copy made under it would
// wait forever here).
TEST_F(DBHelperTest, TheLogIsCopiedIntoTheFileWhileTheLockIsHeld) {
  ASSERT_TRUE(helper_->useWriteAheadLog());
  EXPECT_EQ(helper_->scalar("PRAGMA journal_mode")->stringValue().utf8(), "wal");
  EXPECT_EQ(helper_->scalar("PRAGMA synchronous")->integerValue(), 1) << "NORMAL";
  constexpr int kRows = 1100;  // a page each
  helper_->withLock([&] {
    ASSERT_TRUE(helper_->beginTransaction());
    for (int i = 0; i < kRows; ++i) helper_->insert(*note(std::string(3000, char('a' + i % 26))));
    ASSERT_TRUE(helper_->commitTransaction());
    awaitCountPast([&] { return helper_->checkpointCount(); }, 0);
  });
  ASSERT_GT(helper_->checkpointCount(), 0u);
  // The rows are in the file itself, not only in its log.
  EXPECT_GT(std::filesystem::file_size(path_), uintmax_t(kRows) * 3000u);
  // And a new connection reads them whole.
  helper_.reset();
  QVDBHelper reopened(path_);
  EXPECT_EQ(reopened.rowCount(noteClass()), kRows);
}

// The log's salts (its header's bytes 16 to 23): a log that starts over
// gets new ones.
std::string logSalts(const std::string& path) {
  std::ifstream log(path + "-wal", std::ios::binary);
  std::string header(32, '\0');
  if (!log.read(header.data(), 32)) return {};
  return header.substr(16, 8);
}

// Once a copy has taken the whole log, the log starts over on the copier's
// thread, not inside the next commit of whoever writes next (that commit
// would sync the new header to the disk: the main thread's write, when it
// comes first). The helper's next commit then goes into that log as it is.
TEST_F(DBHelperTest, TheLogStartsOverOnTheCopiersThreadAfterAWholeCopy) {
  ASSERT_TRUE(helper_->useWriteAheadLog());
  ASSERT_TRUE(helper_->insert(*note("first")));
  const std::string before = logSalts(path_);
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(helper_->beginTransaction());
  for (int i = 0; i < 1100; ++i) ASSERT_TRUE(helper_->insert(*note(std::string(3000, char('a' + i % 26)))));
  ASSERT_TRUE(helper_->commitTransaction());
  ASSERT_TRUE(awaitCountPast([&] { return helper_->checkpointCount(); }, 0));
  // Started over with nothing else written.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((logSalts(path_) == before || helper_->logBeingCopied()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::string startedOver = logSalts(path_);
  EXPECT_NE(startedOver, before);
  EXPECT_FALSE(helper_->logBeingCopied());
  EXPECT_EQ(helper_->logRestartCount(), 1u);
  ASSERT_TRUE(helper_->insert(*note("after")));
  EXPECT_EQ(logSalts(path_), startedOver) << "the commit went into the log as it was";
  helper_.reset();
  QVDBHelper reopened(path_);
  EXPECT_EQ(reopened.rowCount(noteClass()), 1102);
}

// When another connection holds the file's write lock as a copy takes the
// whole log, the copier cannot start the log over itself; the copy then
// counts as running until a commit has started it (the main thread's
// writes keep off a commit that would sync the log's new header).
TEST_F(DBHelperTest, ACopyCountsAsRunningUntilTheLogHasStartedOver) {
  ASSERT_TRUE(helper_->useWriteAheadLog());
  auto alongside = helper_->openAlongside();
  ASSERT_TRUE(alongside);
  ASSERT_TRUE(helper_->insert(*note("first")));
  const std::string before = logSalts(path_);
  // The copier ended, the whole log waits for it behind a transaction of
  // the other connection.
  ASSERT_TRUE(prepareToFork()) << "only the main thread is left";
  ASSERT_TRUE(helper_->beginTransaction());
  for (int i = 0; i < 1100; ++i) ASSERT_TRUE(helper_->insert(*note(std::string(3000, char('a' + i % 26)))));
  ASSERT_TRUE(helper_->commitTransaction());
  ASSERT_TRUE(alongside->beginTransaction());
  ASSERT_TRUE(alongside->insert(*note("held")));
  resumeAfterFork();
  ASSERT_TRUE(awaitCountPast([&] { return helper_->checkpointCount(); }, 0));
  // The copier's round is over (ending it waits for that).
  ASSERT_TRUE(prepareToFork());
  EXPECT_EQ(logSalts(path_), before) << "nothing could start the log over";
  EXPECT_EQ(helper_->logRestartCount(), 0u);
  EXPECT_TRUE(helper_->logBeingCopied());
  EXPECT_TRUE(alongside->logBeingCopied());
  resumeAfterFork();
  ASSERT_TRUE(alongside->commitTransaction());
  // Started over by the copier's next round or by the commit itself.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((logSalts(path_) == before || helper_->logBeingCopied()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_NE(logSalts(path_), before);
  EXPECT_FALSE(helper_->logBeingCopied());
  alongside.reset();
  helper_.reset();
  QVDBHelper reopened(path_);
  EXPECT_EQ(reopened.rowCount(noteClass()), 1102);
}

// A writer holding copies off (the main thread's) is never the commit that
// starts the log over: a copy due meanwhile waits for it to finish, and
// once the copy is due the writer is told to keep off.
TEST_F(DBHelperTest, ACopyWaitsForAWriteThatHoldsCopiesOff) {
  ASSERT_TRUE(helper_->useWriteAheadLog());
  auto alongside = helper_->openAlongside();
  ASSERT_TRUE(alongside);
  ASSERT_TRUE(helper_->insert(*note("first")));
  ASSERT_TRUE(helper_->holdOffLogCopies());
  ASSERT_TRUE(alongside->beginTransaction());
  for (int i = 0; i < 1100; ++i) ASSERT_TRUE(alongside->insert(*note(std::string(3000, char('a' + i % 26)))));
  ASSERT_TRUE(alongside->commitTransaction());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!helper_->logBeingCopied() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(helper_->logBeingCopied()) << "the copy is due";
  EXPECT_FALSE(helper_->holdOffLogCopies()) << "a second writer keeps off";
  // Held off for a second, the copy has not run: the held write goes into
  // the log as it is.
  EXPECT_FALSE(awaitCountPast([&] { return helper_->checkpointCount(); }, 0, std::chrono::seconds(1)));
  const std::string salts = logSalts(path_);
  ASSERT_TRUE(helper_->insert(*note("held")));
  EXPECT_EQ(logSalts(path_), salts);
  helper_->allowLogCopies();
  ASSERT_TRUE(awaitCountPast([&] { return helper_->checkpointCount(); }, 0));
  alongside.reset();
  helper_.reset();
  QVDBHelper reopened(path_);
  EXPECT_EQ(reopened.rowCount(noteClass()), 1102);
}

// Below a thousand pages the log is only synced: a copy would let the log
// start over, and SQLite syncs the new log's header inside the next commit,
// under the file's write lock the other connection's writes wait for. The
// commit is on the disk all the same, and a new connection reads it.
TEST_F(DBHelperTest, ASmallCommitIsSyncedInTheLogWithoutACopy) {
  ASSERT_TRUE(helper_->useWriteAheadLog());
  ASSERT_TRUE(helper_->insert(*note("first")));
  const uint64_t synced = helper_->logSyncCount();
  ASSERT_TRUE(helper_->insert(*note("second")));
  EXPECT_TRUE(awaitCountPast([&] { return helper_->logSyncCount(); }, synced));
  EXPECT_EQ(helper_->checkpointCount(), 0u);
  EXPECT_GT(std::filesystem::file_size(path_ + "-wal"), 0u);
  QVDBHelper other(path_);
  EXPECT_EQ(other.rowCount(noteClass()), 2);
}

// Before a death test's fork the log's copier ends with the rest, leaving
// the commit it heard of for the thread started after the fork, which syncs
// it; a helper can go while its copier is ended.
TEST_F(DBHelperTest, ACommitMadeWhileTheCopierIsEndedIsSyncedOnceItRunsAgain) {
  ASSERT_TRUE(helper_->useWriteAheadLog());
  ASSERT_TRUE(helper_->insert(*note("first")));
  ASSERT_TRUE(awaitCountPast([&] { return helper_->logSyncCount(); }, 0));
  auto goneWhileEnded = std::make_unique<QVDBHelper>(path_);
  ASSERT_TRUE(goneWhileEnded->useWriteAheadLog());
  ASSERT_TRUE(prepareToFork()) << "only the main thread is left";
  const uint64_t synced = helper_->logSyncCount();
  ASSERT_TRUE(helper_->insert(*note("second")));
  goneWhileEnded.reset();
  resumeAfterFork();
  EXPECT_TRUE(awaitCountPast([&] { return helper_->logSyncCount(); }, synced));
}

// A statement waiting for another connection's transaction counts as
// waiting, for work in short transactions to let it through, until it has
// gone through; then it counts no more.
TEST_F(DBHelperTest, AStatementWaitingForAnotherConnectionCountsUntilItWentThrough) {
  ASSERT_TRUE(helper_->useWriteAheadLog());
  ASSERT_TRUE(helper_->createTable(noteClass()));
  auto alongside = helper_->openAlongside();
  ASSERT_TRUE(alongside);
  EXPECT_EQ(QVSqliteDatabase::connectionsWaiting(), 0);
  ASSERT_TRUE(alongside->beginTransaction());
  ASSERT_TRUE(alongside->insert(*note("alongside")));
  std::atomic<bool> written{false};
  std::thread writer([&] {
    written = helper_->insert(*note("waited")).has_value();
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (QVSqliteDatabase::connectionsWaiting() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(QVSqliteDatabase::connectionsWaiting(), 1);
  EXPECT_FALSE(written);
  ASSERT_TRUE(alongside->commitTransaction());
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(QVSqliteDatabase::connectionsWaiting(), 0);
  EXPECT_EQ(helper_->rowCount(noteClass()), 2);
}

// A helper opened alongside leaves keeping its log to the helper's thread:
// SQLite's own copy would run inside its commits, syncing the disk while it
// holds the file's write lock that the helper's writers wait for. The
// copier goes on for it after the helper that made it has gone.
TEST_F(DBHelperTest, CommitsOfAHelperAlongsideAreKeptByTheHelpersThread) {
  ASSERT_TRUE(helper_->useWriteAheadLog());
  ASSERT_TRUE(helper_->createTable(noteClass()));
  auto alongside = helper_->openAlongside();
  ASSERT_TRUE(alongside);
  auto commitAndAwaitSync = [&](const QVDBHelper& counted) {
    const uint64_t before = counted.logSyncCount();
    ASSERT_TRUE(alongside->beginTransaction());
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(alongside->insert(*note(std::string(1000, 'x'))));
    ASSERT_TRUE(alongside->commitTransaction());
    EXPECT_TRUE(awaitCountPast([&] { return counted.logSyncCount(); }, before));
  };
  commitAndAwaitSync(*helper_);
  helper_.reset();
  commitAndAwaitSync(*alongside);
  EXPECT_EQ(alongside->rowCount(noteClass()), 200);
}

// Statements are kept compiled and handed out again: each use starts from
// its own arguments, a statement in use is not handed out a second time
// (a row's handler asking the same), and a table made anew is read as it
// is now.
TEST_F(DBHelperTest, KeptStatementsStartAfreshEachTime) {
  EXPECT_EQ(helper_->scalar("SELECT ?", {pf::Value(5)})->integerValue(), 5);
  EXPECT_TRUE(helper_->scalar("SELECT ?")->isNil()) << "no argument left bound from the last use";

  for (const char* title : {"a", "b", "c"}) ASSERT_TRUE(helper_->insert(*note(title)));
  const std::string sql = "SELECT title FROM notes ORDER BY _id";
  std::vector<std::string> pairs;
  ASSERT_TRUE(helper_->forEachRow(sql, {}, [&](const QVSqliteStatement& outer) {
    const std::string first = outer.columnText(0);
    ASSERT_TRUE(helper_->forEachRow(sql, {}, [&](const QVSqliteStatement& inner) {
      pairs.push_back(first + inner.columnText(0));
    }));
  }));
  EXPECT_EQ(pairs, (std::vector<std::string>{"aa", "ab", "ac", "ba", "bb", "bc", "ca", "cb", "cc"}));

  ASSERT_EQ(notes(helper_->search(noteClass())).size(), 3u);
  ASSERT_TRUE(helper_->dropTable("notes"));
  ASSERT_TRUE(helper_->insert(*note("after")));
  const auto after = notes(helper_->search(noteClass()));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]->title, "after");
}

// Work done in short steps gives way between them: a thread that was
// waiting for the lock has it before the worker takes it back.
TEST(DBLockTest, GivingWayLetsAWaitingThreadHaveTheLockFirst) {
  QVDBLock lock;
  lock.lock();
  std::atomic<bool> had{false};
  std::thread waiter([&] {
    lock.lock();
    had = true;
    lock.unlock();
  });
  while (lock.waiting() == 0) std::this_thread::yield();
  lock.unlock();
  lock.giveWay(std::chrono::seconds(20));
  lock.lock();
  EXPECT_TRUE(had);
  lock.unlock();
  waiter.join();
}

TEST_F(DBHelperTest, AFileThatIsNotADatabaseFailsQuietly) {
  const std::string junk = home() + "/junk.db";
  std::ofstream(junk) << std::string(4096, 'x');
  QVDBHelper broken(junk);
  EXPECT_FALSE(broken.search(noteClass()).has_value());
  EXPECT_FALSE(broken.insert(*note("a")).has_value());
  EXPECT_FALSE(broken.rowCount(noteClass()).has_value());
}

}  // namespace
