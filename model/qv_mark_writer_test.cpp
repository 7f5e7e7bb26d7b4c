#include "model/qv_mark_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/qv_global.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "model/qv_db_helper.h"
#include "platform/system/application.h"
#include "platform/testing/platform_test.h"

namespace {

using Manager = QVBookMarkDatabaseManager;

// A background thread holding a transaction of the sync's connection, as a
// merge's batch does when the scheduler takes its thread off the processor:
// the file's write lock and that connection's lock stay held until
// commitKeepingLock() (then only the connection's lock, as between two
// steps of the sync: the file is free) or release(). A batch no one ends
// ends by itself after kLongestHold, so a call that waits for it fails
// its test rather than hang it.
class HeldSyncBatch {
 public:
  HeldSyncBatch() {
    thread_ = std::thread([this] {
      auto helper = QVMarkWriter::backgroundConnection();
      helper->withLock([&] {
        const bool began = helper->beginTransaction();
        // A mark the batch writes: the file's write lock is taken.
        auto merged = pf::make<QVBookMark>();
        merged->setBookId("b1");
        merged->setType(QVBookMark::kTypeNote);
        merged->setChapterIndex(7);
        merged->setElementStartIndex(1);
        merged->setElementEndIndex(2);
        merged->setText("merged");
        const bool wrote = began && helper->insert(*merged).has_value();
        std::unique_lock<std::mutex> lock(mutex_);
        held_ = began && wrote;
        moveTo(State::kHeld);
        if (!changed_.wait_for(lock, kLongestHold, [this] { return state_ >= State::kCommitting; })) {
          held_ = false;
        }
        committed_ = began && helper->commitTransaction();
        moveTo(State::kFileFree);
        if (!changed_.wait_for(lock, kLongestHold, [this] { return state_ == State::kReleasing; })) {
          committed_ = false;
        }
      });
    });
    waitFor(State::kHeld);
  }
  ~HeldSyncBatch() { release(); }

  // Whether the batch holds its transaction.
  bool holding() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_ && state_ == State::kHeld;
  }
  // Commits, keeping the connection's lock; whether the commit went through.
  bool commitKeepingLock() {
    ask(State::kCommitting);
    waitFor(State::kFileFree);
    std::lock_guard<std::mutex> lock(mutex_);
    return committed_;
  }
  void release() {
    if (!thread_.joinable()) return;
    ask(State::kReleasing);
    thread_.join();
  }

 private:
  static constexpr auto kLongestHold = std::chrono::seconds(30);
  enum class State { kStarting, kHeld, kCommitting, kFileFree, kReleasing };
  // Under mutex_; states only go forward.
  void moveTo(State state) {
    if (state_ < state) state_ = state;
    changed_.notify_all();
  }
  void ask(State state) {
    std::lock_guard<std::mutex> lock(mutex_);
    moveTo(state);
  }
  void waitFor(State state) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return state_ >= state; });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::kStarting;
  bool held_ = false;
  bool committed_ = false;
  std::thread thread_;
};

class MarkWriterTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ASSERT_TRUE(Manager::createBookmarkTable());
  }
  void TearDown() override {
    QVMarkWriter::flush();
    PlatformTest::TearDown();
  }

  static pf::Ref<QVBookMark> note(int32_t start, const std::string& text, double cloudModifyTime = 0) {
    auto m = pf::make<QVBookMark>();
    m->setBookId("b1");
    m->setType(QVBookMark::kTypeNote);
    m->setChapterIndex(1);
    m->setElementStartIndex(start);
    m->setElementEndIndex(start + 5);
    m->setText(text);
    m->setNoteText("comment " + text);
    m->setModifyTime(1700000000 + start);
    m->setStatusForSync(QVBookMark::kSyncAdded);
    m->setCloudModifyTime(cloudModifyTime);
    return m;
  }

  // `name` logged in ("" logged out), then the marks table told, as the
  // settings screen does after a login or logout.
  static void logIn(const std::string& name) {
    QVGlobal::setIsLogin(!name.empty());
    QVGlobal::setUserId(std::nullopt);
    QVGlobal::setUserName(name.empty() ? std::nullopt : std::optional<std::string>(name));
    Manager::followLoggedInAccount();
  }

  // The texts of book b1's live notes at chapter 1, by start, as the
  // screens list them.
  static std::vector<std::string> listedTexts() {
    std::vector<std::string> out;
    const auto list = Manager::notesForBook_orderBy_includeDeleted("b1", Manager::kOrderPosition, false);
    EXPECT_TRUE(list.has_value());
    for (const auto& m : list.value_or(std::vector<pf::Ref<QVBookMark>>{})) {
      if (m->chapterIndex() == 1) out.push_back(m->text().utf8());
    }
    return out;
  }

  // The same rows read from the file by a connection of its own: what a
  // process started afterwards finds.
  static std::vector<std::string> textsInTheFile(const std::string& where = "chapterIndex = 1") {
    QVSqliteDatabase db;
    EXPECT_TRUE(db.open(QVDatabaseManager::defaultManager()->currentDatabasePath()));
    QVSqliteStatement s = db.prepare("SELECT text FROM BookMarks WHERE bookId = 'b1' AND type != 0 AND statusForSync != 3 AND " +
                                     where + " ORDER BY chapterIndex, elementStartIndex");
    std::vector<std::string> out;
    while (s.step() == QVSqliteStatement::StepResult::Row) out.push_back(s.columnText(0));
    return out;
  }
};

TEST_F(MarkWriterTest, WritesWhileTheSyncHoldsABatchReturnAreReadBackAndSurviveAQuit) {
  ASSERT_TRUE(note(10, "sent", 1700000500)->saveToDatabase());
  ASSERT_TRUE(note(20, "never sent")->saveToDatabase());
  ASSERT_TRUE(Manager::insertOrUpdateCurReadBookmark(
      QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex("b1", 1, 100)));
  ASSERT_EQ(QVMarkWriter::pendingCount(), 0u) << "nothing held: written at once";

  HeldSyncBatch batch;
  ASSERT_TRUE(batch.holding());
  // The reading screen's writes while the batch holds the file: each call
  // returns, with the batch still holding it.
  EXPECT_TRUE(note(30, "new")->saveToDatabase());
  EXPECT_TRUE(Manager::insertOrUpdateCurReadBookmark(
      QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex("b1", 2, 5)));
  auto sent = Manager::markAtKeyOf(*note(10, ""));
  ASSERT_NE(sent, nullptr);
  EXPECT_TRUE(Manager::deleteBookmark(sent));
  auto neverSent = Manager::markAtKeyOf(*note(20, ""));
  ASSERT_NE(neverSent, nullptr);
  EXPECT_TRUE(Manager::deleteBookmark(neverSent));
  EXPECT_TRUE(batch.holding());
  EXPECT_GT(QVMarkWriter::pendingCount(), 0u);

  // Read back at once by the screens, though not in the file yet.
  EXPECT_EQ(listedTexts(), (std::vector<std::string>{"new"}));
  const auto position = Manager::curReadBookmarkForBook("b1");
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->chapterIndex(), 2);
  EXPECT_EQ(position->elementStartIndex(), 5);
  auto deletion = Manager::markAtKeyOf(*note(10, ""));
  ASSERT_NE(deletion, nullptr) << "a sent mark stays as its deletion";
  EXPECT_EQ(deletion->statusForSync(), QVBookMark::kSyncDeleted);
  EXPECT_EQ(Manager::markAtKeyOf(*note(20, "")), nullptr);
  EXPECT_EQ(QVDatabaseManager::getUsingDBHelper()->rowCount(*pf::classFor<QVBookMark>(), "bookId = 'b1' AND type = 0"),
            1);
  EXPECT_EQ(textsInTheFile(), (std::vector<std::string>{"sent", "never sent"}));
  EXPECT_TRUE(batch.holding());

  // The batch ends; the app quits before the writer may have run.
  batch.release();
  auto app = pf::Application::sharedApplication();
  app->launch();
  app->terminate();
  EXPECT_EQ(QVMarkWriter::pendingCount(), 0u);
  EXPECT_EQ(textsInTheFile(), (std::vector<std::string>{"new"}));
  EXPECT_EQ(textsInTheFile("chapterIndex = 7"), (std::vector<std::string>{"merged"})) << "the batch's own mark";
  QVSqliteDatabase db;
  ASSERT_TRUE(db.open(QVDatabaseManager::defaultManager()->currentDatabasePath()));
  QVSqliteStatement s = db.prepare(
      "SELECT chapterIndex, elementStartIndex FROM BookMarks WHERE bookId = 'b1' AND type = 0");
  ASSERT_EQ(s.step(), QVSqliteStatement::StepResult::Row);
  EXPECT_EQ(s.columnInt64(0), 2);
  EXPECT_EQ(s.columnInt64(1), 5);
  EXPECT_EQ(s.step(), QVSqliteStatement::StepResult::Done) << "one position";
}

// Writes of one row queued behind each other land in the order made, and
// the screens read the last one meanwhile; a write made once the file is
// free again, while the earlier ones still wait, goes behind them.
TEST_F(MarkWriterTest, QueuedWritesOfOneRowKeepTheirOrder) {
  using Change = QVMarkWriter::Change;
  struct Case {
    const char* name;
    std::vector<std::vector<Change>> calls;
    std::vector<std::string> last;
  };
  const std::vector<Case> cases = {
      {"saved twice", {{Change::save(*note(40, "first"))}, {Change::save(*note(40, "second"))}}, {"second"}},
      {"saved then removed", {{Change::save(*note(40, "first"))}, {Change::remove(*note(40, ""))}}, {}},
      {"removed then saved", {{Change::remove(*note(40, ""))}, {Change::save(*note(40, "again"))}}, {"again"}},
      {"book emptied then saved",
       {{Change::save(*note(40, "first"))}, {Change::removeOfBook("b1", std::nullopt)}, {Change::save(*note(45, "after"))}},
       {"after"}},
      {"saved then renamed",
       {{Change::save(*note(40, "first"))},
        {[] {
          auto renamed = note(40, "first");
          renamed->setChapterName("第一章");
          return Change::setChapterName(*renamed);
        }()}},
       {"first"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(QVMarkWriter::write({Change::removeOfBook("b1", std::nullopt)}));
    ASSERT_TRUE(note(40, "stored")->saveToDatabase());
    {
      HeldSyncBatch batch;
      ASSERT_TRUE(batch.holding());
      for (size_t i = 0; i + 1 < c.calls.size(); ++i) EXPECT_TRUE(QVMarkWriter::write(c.calls[i]));
      EXPECT_TRUE(batch.holding());
      EXPECT_EQ(textsInTheFile(), (std::vector<std::string>{"stored"}));
      // The file is free, the queue not written yet (the writer waits for
      // the sync's connection).
      ASSERT_TRUE(batch.commitKeepingLock());
      ASSERT_GT(QVMarkWriter::pendingCount(), 0u);
      EXPECT_TRUE(QVMarkWriter::write(c.calls.back()));
      EXPECT_EQ(listedTexts(), c.last);
      EXPECT_EQ(textsInTheFile(), (std::vector<std::string>{"stored"})) << "behind the queue";
    }
    EXPECT_TRUE(QVMarkWriter::flush());
    EXPECT_EQ(textsInTheFile(), c.last);
    EXPECT_EQ(listedTexts(), c.last);
  }
  const auto renamed = Manager::markAtKeyOf(*note(40, ""));
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ(renamed->chapterName().utf8(), "第一章");
}

// The screens' reads through the queue fill their temporary table only
// when the queue changed since the last one; a filling made inside a
// transaction of the reader's own, which a rollback undoes, is made again.
TEST_F(MarkWriterTest, ReadsThroughTheQueueFollowEachQueuedWriteAndARolledBackReader) {
  ASSERT_TRUE(note(10, "stored")->saveToDatabase());
  auto screens = QVDatabaseManager::getUsingDBHelper();
  HeldSyncBatch batch;
  ASSERT_TRUE(batch.holding());
  ASSERT_TRUE(note(20, "first")->saveToDatabase());
  EXPECT_EQ(listedTexts(), (std::vector<std::string>{"stored", "first"}));
  EXPECT_EQ(listedTexts(), (std::vector<std::string>{"stored", "first"})) << "read again, the queue unchanged";
  ASSERT_TRUE(note(30, "second")->saveToDatabase());
  EXPECT_EQ(listedTexts(), (std::vector<std::string>{"stored", "first", "second"}));
  // A reader's transaction, rolled back after a read that filled the table.
  ASSERT_TRUE(screens->execute("SAVEPOINT reader"));
  ASSERT_TRUE(note(40, "third")->saveToDatabase());
  EXPECT_EQ(listedTexts(), (std::vector<std::string>{"stored", "first", "second", "third"}));
  ASSERT_TRUE(screens->execute("ROLLBACK TO reader"));
  ASSERT_TRUE(screens->execute("RELEASE reader"));
  EXPECT_EQ(listedTexts(), (std::vector<std::string>{"stored", "first", "second", "third"}));
  auto removed = Manager::markAtKeyOf(*note(20, ""));
  ASSERT_NE(removed, nullptr);
  ASSERT_TRUE(Manager::deleteBookmark(removed));
  EXPECT_EQ(listedTexts(), (std::vector<std::string>{"stored", "second", "third"}));
  EXPECT_TRUE(batch.holding());
  EXPECT_EQ(textsInTheFile(), (std::vector<std::string>{"stored"}));
  batch.release();
  ASSERT_TRUE(QVMarkWriter::flush());
  EXPECT_EQ(QVMarkWriter::pendingCount(), 0u);
  EXPECT_EQ(listedTexts(), (std::vector<std::string>{"stored", "second", "third"}));
  EXPECT_EQ(textsInTheFile(), (std::vector<std::string>{"stored", "second", "third"}));
}

// Accounts changing while the sync holds a batch: each login or logout
// returns at once, and the screens show the account that came in, never the
// one that left. Once the batch ends each account's marks are where they
// belong, a quit losing nothing, and ann finds hers when she comes back.
TEST_F(MarkWriterTest, AnAccountChangeWhileTheSyncHoldsABatchNeverShowsTheAccountThatLeft) {
  logIn("bob");
  ASSERT_TRUE(note(30, "bob's", 1700000500)->saveToDatabase());
  logIn("ann");
  ASSERT_TRUE(note(10, "ann's", 1700000500)->saveToDatabase());
  ASSERT_TRUE(note(20, "ann unsent")->saveToDatabase());
  ASSERT_EQ(QVMarkWriter::pendingCount(), 0u);
  ASSERT_EQ(textsInTheFile(), (std::vector<std::string>{"ann's", "ann unsent"}));

  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> shown;
  };
  const Step steps[] = {
      {"ann logs out", [] { logIn(""); }, {}},
      {"a note made logged out", [] { ASSERT_TRUE(note(40, "nobody's")->saveToDatabase()); }, {"nobody's"}},
      {"bob logs in: his marks, and he takes that note up", [] { logIn("bob"); }, {"bob's", "nobody's"}},
      {"bob notes where ann had", [] { ASSERT_TRUE(note(10, "bob at 10")->saveToDatabase()); },
       {"bob at 10", "bob's", "nobody's"}},
      {"bob deletes his older note",
       [] {
         auto old = Manager::markAtKeyOf(*note(30, ""));
         ASSERT_NE(old, nullptr);
         ASSERT_TRUE(Manager::deleteBookmark(old));
       },
       {"bob at 10", "nobody's"}},
  };
  {
    HeldSyncBatch batch;
    ASSERT_TRUE(batch.holding());
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.act();
      EXPECT_TRUE(batch.holding()) << "returned while the batch holds the file";
      EXPECT_EQ(listedTexts(), step.shown);
    }
    EXPECT_GT(QVMarkWriter::pendingCount(), 0u);
    EXPECT_EQ(textsInTheFile(), (std::vector<std::string>{"ann's", "ann unsent"})) << "nothing written yet";
    // The file is free: whatever the writer has made of the queue by the
    // time a read runs, the screens show the same.
    ASSERT_TRUE(batch.commitKeepingLock());
    EXPECT_EQ(listedTexts(), steps[std::size(steps) - 1].shown);
  }
  // The app quits before the writer may have run.
  auto app = pf::Application::sharedApplication();
  app->launch();
  app->terminate();
  EXPECT_EQ(QVMarkWriter::pendingCount(), 0u);
  EXPECT_EQ(Manager::marksHolder(), "name:bob");
  EXPECT_EQ(textsInTheFile(), (std::vector<std::string>{"bob at 10", "nobody's"}));
  auto deleted = Manager::markAtKeyOf(*note(30, ""));
  ASSERT_NE(deleted, nullptr) << "a sent note stays as its deletion, for the sync to tell";
  EXPECT_EQ(deleted->statusForSync(), QVBookMark::kSyncDeleted);
  EXPECT_EQ(Manager::marksAsideCount("name:ann"), 3) << "her two notes and the batch's mark";
  EXPECT_EQ(Manager::marksAsideCount("name:bob"), 0);
  logIn("ann");
  EXPECT_EQ(listedTexts(), (std::vector<std::string>{"ann's", "ann unsent"}));
  EXPECT_EQ(textsInTheFile("chapterIndex = 7"), (std::vector<std::string>{"merged"}));
  logIn("");
}

// The change of account is made in the file while it still waits in the
// queue, as when the writer has committed it and a read of the screens
// comes before the writer counts it written: the screens show the same
// marks either way.
TEST_F(MarkWriterTest, TheNewAccountsMarksShowWhetherOrNotTheFileHoldsThemYet) {
  logIn("bob");
  ASSERT_TRUE(note(30, "bob's", 1700000500)->saveToDatabase());
  logIn("ann");
  ASSERT_TRUE(note(10, "ann's", 1700000500)->saveToDatabase());
  {
    HeldSyncBatch batch;
    ASSERT_TRUE(batch.holding());
    logIn("bob");
    ASSERT_TRUE(note(40, "bob new")->saveToDatabase());
    ASSERT_EQ(QVMarkWriter::pendingCount(), 2u);
    EXPECT_EQ(listedTexts(), (std::vector<std::string>{"bob's", "bob new"})) << "the file holds ann's";
    ASSERT_TRUE(batch.commitKeepingLock());
    auto other = QVDatabaseManager::getUsingDBHelper()->openAlongside();
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->withLock([&] {
      return other->beginTransaction() && Manager::holdMarksOfAccount(*other, "name:bob") &&
             other->commitTransaction();
    }));
    EXPECT_EQ(textsInTheFile(), (std::vector<std::string>{"bob's"}));
    EXPECT_EQ(QVMarkWriter::pendingCount(), 2u);
    EXPECT_EQ(listedTexts(), (std::vector<std::string>{"bob's", "bob new"})) << "the file holds bob's";
  }
  EXPECT_TRUE(QVMarkWriter::flush());
  EXPECT_EQ(textsInTheFile(), (std::vector<std::string>{"bob's", "bob new"}));
  EXPECT_EQ(listedTexts(), (std::vector<std::string>{"bob's", "bob new"}));
  EXPECT_EQ(Manager::marksAsideCount("name:ann"), 2) << "her note and the batch's mark";
  logIn("");
}

// A write that fails for another reason than a lock says so, and nothing is
// queued for it.
TEST_F(MarkWriterTest, ARefusedWriteIsNotQueued) {
  ASSERT_TRUE(QVDatabaseManager::getUsingDBHelper()->execute(
      "CREATE TRIGGER refuse BEFORE INSERT ON BookMarks WHEN new.text = 'refused' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  EXPECT_FALSE(note(50, "refused")->saveToDatabase());
  EXPECT_EQ(QVMarkWriter::pendingCount(), 0u);
  EXPECT_TRUE(listedTexts().empty());
}

// A queued write the file refuses (not for a lock) is given up after a few
// tries; the writes behind it still land.
TEST_F(MarkWriterTest, AQueuedWriteTheFileRefusesDoesNotHoldUpTheOthers) {
  ASSERT_TRUE(QVDatabaseManager::getUsingDBHelper()->execute(
      "CREATE TRIGGER refuse BEFORE INSERT ON BookMarks WHEN new.text = 'refused' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  // The marks table follows the account already, as once the first screen
  // of a launch has read it.
  Manager::followLoggedInAccount();
  {
    HeldSyncBatch batch;
    ASSERT_TRUE(batch.holding());
    EXPECT_TRUE(note(60, "refused")->saveToDatabase());
    EXPECT_TRUE(note(70, "after")->saveToDatabase());
    EXPECT_EQ(QVMarkWriter::pendingCount(), 2u);
  }
  EXPECT_TRUE(QVMarkWriter::flush());
  EXPECT_EQ(QVMarkWriter::pendingCount(), 0u);
  EXPECT_EQ(textsInTheFile(), (std::vector<std::string>{"after"}));
  EXPECT_EQ(listedTexts(), (std::vector<std::string>{"after"}));
}

}  // namespace
