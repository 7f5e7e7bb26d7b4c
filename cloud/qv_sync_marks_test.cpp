// The sync's work on a real BookMarks table: what goes up, how a download
// merges, and what an accepted upload marks sent.
#include "cloud/qv_sync_marks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <chrono>
#include <future>
#include <thread>

#include "foundation/qv_global.h"
#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "platform/testing/platform_test.h"

namespace {

using Marks = QVSyncMarks;

// This device's clock for the checks of downloaded marks.
constexpr double kNow = 1.7e9;
// The logged-in account, which holds the marks table.
constexpr const char* kAccount = "id:t";

// A stored mark as the cases write it.
struct Row {
  int type = QVBookMark::kTypeNote;
  int chapter = 0;
  int start = 0;
  double modify = 0;
  double cloud = 0;
  int status = 1;
  const char* note = "n";
  double add = 0;
};

class SyncMarksTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    registerModelClasses();
    QVGlobal::setIsLogin(true);
    QVGlobal::setUserId(std::string("t"));
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
    ASSERT_TRUE(QVBookMarkDatabaseManager::holdMarksOfAccount(kAccount));
  }

  static pf::Ref<QVBookMark> mark(const Row& r, const std::string& book = "b") {
    auto m = pf::make<QVBookMark>();
    m->setBookId(book);
    m->setType(r.type);
    m->setChapterIndex(r.chapter);
    m->setElementStartIndex(r.start);
    m->setElementEndIndex(r.type == QVBookMark::kTypeBookmark ? 0 : r.start + 5);
    m->setText("passage");
    m->setNoteText(r.note);
    m->setAddTime(r.add != 0 ? r.add : r.modify);
    m->setModifyTime(r.modify);
    m->setCloudModifyTime(r.cloud);
    m->setStatusForSync(r.status);
    return m;
  }
  static pf::Ref<QVBookMark> save(const Row& r, const std::string& book = "b") {
    auto m = mark(r, book);
    EXPECT_TRUE(m->saveToDatabase());
    return m;
  }
  static pf::Ref<QVBookMark> stored(const Row& r, const std::string& book = "b") {
    return QVBookMarkDatabaseManager::markAtKeyOf(*mark(r, book));
  }
  static int64_t rowCount() {
    return QVDatabaseManager::getUsingDBHelper()->rowCount(*pf::classFor<QVBookMark>()).value_or(-1);
  }
  // "chapter:start/status" of each mark, in order.
  static std::vector<std::string> places(const std::vector<pf::Ref<QVBookMark>>& marks) {
    std::vector<std::string> out;
    for (const auto& m : marks) {
      out.push_back(std::to_string(m->chapterIndex()) + ":" + std::to_string(m->elementStartIndex()) +
                    "/" + std::to_string(m->statusForSync()));
    }
    return out;
  }
  // A cloud note as a download carries it.
  static pf::Dictionary cloudNote(int chapter, int start, int status, double clientTime,
                                  double serverTime, const char* note = "cloud") {
    return {{"chaptersIndex", chapter},          {"characterStartIndex", start},
            {"characterEndIndex", start + 5},    {"callOutInfo", "cloud passage"},
            {"noteInfo", note},                  {"status", status},
            {"clientOperateTime", clientTime},   {"modifyTime", serverTime}};
  }
  static Marks::MergeCounts mergeNotes(const std::vector<pf::Dictionary>& notes,
                                       const Marks::Chapters& chapters = {}) {
    pf::Array list;
    for (const auto& n : notes) list.add(pf::Value(n));
    const pf::Dictionary data{{"noteInfo", pf::Value(list)}};
    return Marks::merge(Marks::marksOfReply(data, "b", kNow), chapters, kAccount, 0);
  }
};

TEST_F(SyncMarksTest, UploadTakesEveryUnsentChangeNewestFirst) {
  // Times stored as text still compare as numbers (999.5 is below 1000).
  save({.chapter = 1, .start = 0, .modify = 999.5, .cloud = 1000, .status = 2});  // acknowledged
  save({.chapter = 1, .start = 10, .modify = 50, .cloud = 0, .status = 0});        // never sent
  save({.chapter = 1, .start = 20, .modify = 2000, .cloud = 2000, .status = 2});   // edit, same time
  save({.chapter = 1, .start = 30, .modify = 3000, .cloud = 1000, .status = 3});   // deletion waiting
  save({.chapter = 1, .start = 40, .modify = 4000, .cloud = 0, .status = 3});      // deleted, never sent
  save({.type = QVBookMark::kTypeUnderline, .chapter = 2, .start = 0, .modify = 10, .cloud = 0});
  save({.chapter = 1, .start = 50, .modify = 900, .cloud = 0, .status = 1}, "other");
  save({.type = QVBookMark::kTypeBookmark, .chapter = 3, .start = 7, .modify = 5000, .cloud = 0});
  save({.type = QVBookMark::kTypeBookmark, .chapter = 3, .start = 8, .modify = 5, .cloud = 9});
  // Sent, the answer lost: deleted since, or edited since.
  save({.chapter = 1, .start = 60, .modify = 60, .cloud = QVBookMark::kCloudTimeSent, .status = 3});
  save({.chapter = 1, .start = 70, .modify = 70, .cloud = QVBookMark::kCloudTimeSent, .status = 2});

  // The unsent note older than an acknowledged one goes up too; a deletion
  // of a mark that may be on the server goes up as one.
  EXPECT_EQ(places(Marks::unsyncedMarksForBook_type("b", Marks::kKindNotes)),
            (std::vector<std::string>{"1:30/3", "1:20/2", "1:70/1", "1:60/3", "1:10/1", "2:0/1"}));
  EXPECT_EQ(places(Marks::unsyncedMarksForBook_type("b", Marks::kKindBookmarks)),
            (std::vector<std::string>{"3:7/1"}));
  EXPECT_TRUE(Marks::unsyncedMarksForBook_type("none", Marks::kKindNotes).empty());
  // The status of a new mark is the upload's, not stored.
  EXPECT_EQ(stored({.chapter = 1, .start = 10})->statusForSync(), 0);
}

// Thousands of unsent marks are read a page at a time: every one still goes
// up once, newest first, across the pages' seams, and acknowledged ones
// between them stay behind.
TEST_F(SyncMarksTest, AnUploadOfManyMarksTakesEachOnceNewestFirst) {
  std::vector<std::string> expected;
  for (int i = 0; i < 700; ++i) {
    const bool acknowledged = i % 3 == 0;
    save({.chapter = i / 100, .start = (i % 100) * 10, .modify = 1000.0 + i, .cloud = acknowledged ? 5000.0 : 0});
    if (!acknowledged) expected.push_back(std::to_string(i / 100) + ":" + std::to_string((i % 100) * 10) + "/1");
  }
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(places(Marks::unsyncedMarksForBook_type("b", Marks::kKindNotes)), expected);
}

// The incoming note was changed at 300 on another device (310 on the
// server); the later change wins, wherever it was made.
TEST_F(SyncMarksTest, MergeKeepsTheLaterChangeOfEitherSide) {
  struct Case {
    const char* what;
    std::optional<Row> local;
    int status;  // of the incoming note
    bool present;
    const char* note;  // of the row afterwards
    double addTime;
    bool kept;
  };
  const Case cases[] = {
      {"addition over an acknowledged mark", Row{.modify = 100, .cloud = 200, .note = "old", .add = 50},
       1, true, "cloud", 300, false},
      {"change keeps the local creation time", Row{.modify = 100, .cloud = 200, .note = "old", .add = 50},
       2, true, "cloud", 50, false},
      {"change with no local mark", std::nullopt, 2, true, "cloud", 300, false},
      {"deletion of an acknowledged mark", Row{.modify = 250, .cloud = 260}, 3, false, "", 0, false},
      {"deletion of nothing", std::nullopt, 3, false, "", 0, false},
      {"earlier local edit", Row{.modify = 200, .cloud = 200, .status = 2, .note = "mine"}, 2, true, "cloud",
       200, false},
      {"earlier local edit against a deletion", Row{.modify = 250, .cloud = 200, .status = 2, .note = "mine"},
       3, false, "", 0, false},
      {"earlier local deletion", Row{.modify = 250, .cloud = 200, .status = 3, .note = "mine"}, 1, true,
       "cloud", 300, false},
      {"later new local mark", Row{.modify = 900, .cloud = 0, .status = 1, .note = "mine"}, 2, true, "mine",
       900, true},
      {"later local edit", Row{.modify = 400, .cloud = 200, .status = 2, .note = "mine"}, 2, true, "mine", 400,
       true},
      {"later local edit against a deletion", Row{.modify = 400, .cloud = 200, .status = 2, .note = "mine"},
       3, true, "mine", 400, true},
      {"later local deletion", Row{.modify = 400, .cloud = 200, .status = 3, .note = "mine"}, 1, true, "mine",
       400, true},
      {"local edit at the same time", Row{.modify = 300, .cloud = 200, .status = 2, .note = "mine"}, 2, true,
       "mine", 300, true},
      {"later acknowledged mark goes up again", Row{.modify = 400, .cloud = 500, .status = 2, .note = "mine"},
       2, true, "mine", 400, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QVDatabaseManager::getUsingDBHelper()->execute("DELETE FROM BookMarks");
    if (c.local) save(*c.local);
    const auto counts = mergeNotes({cloudNote(0, 0, c.status, 300, 310)});
    EXPECT_EQ(counts.kept, c.kept ? 1u : 0u);
    const auto row = stored({});
    ASSERT_EQ(row != nullptr, c.present);
    if (!row) continue;
    EXPECT_EQ(row->noteText().utf8(), c.note);
    EXPECT_EQ(row->addTime(), c.addTime);
    if (c.kept) {
      EXPECT_EQ(row->modifyTime(), c.local->modify);
      EXPECT_TRUE(row->isUnsent()) << "goes up next";
    } else {
      EXPECT_EQ(row->text().utf8(), "cloud passage");
      EXPECT_EQ(row->modifyTime(), 300);
      EXPECT_EQ(row->cloudModifyTime(), 310);
      EXPECT_FALSE(row->isUnsent());
    }
  }
}

TEST_F(SyncMarksTest, MergedMarksAreAcknowledgedWhateverTheOtherClockSaid) {
  // The other device's clock ran ahead of the server's: its time is above
  // the server's, yet the merged mark is not sent back.
  mergeNotes({cloudNote(0, 0, 1, 5000, 1000)});
  auto row = stored({});
  ASSERT_TRUE(row);
  EXPECT_GT(row->cloudModifyTime(), row->modifyTime());
  EXPECT_TRUE(Marks::unsyncedMarksForBook_type("b", Marks::kKindNotes).empty());
  // A change here with this device's clock behind both still goes up.
  row->noteLocalChange(QVBookMark::kSyncChanged);
  ASSERT_TRUE(row->saveToDatabase());
  EXPECT_EQ(places(Marks::unsyncedMarksForBook_type("b", Marks::kKindNotes)),
            (std::vector<std::string>{"0:0/2"}));
}

TEST_F(SyncMarksTest, MergeNamesChaptersAndKeepsMarksOfChaptersTheCopyLacks) {
  pf::Array bookmarks{pf::Value(pf::Dictionary{{"chaptersIndex", 4},
                                               {"characterIndex", 12},
                                               {"markInfo", "page text"},
                                               {"status", 1},
                                               {"clientOperateTime", 10},
                                               {"modifyTime", 20}})};
  // A local bookmark at the same chapter and start is the same mark.
  save({.type = QVBookMark::kTypeBookmark, .chapter = 4, .start = 12, .modify = 1, .cloud = 2});
  pf::Array notes{pf::Value(cloudNote(1, 0, 1, 10, 20)), pf::Value(cloudNote(9, 0, 1, 10, 20)),
                  pf::Value(pf::Dictionary{}), pf::Value("not a mark")};
  const pf::Dictionary data{{"markInfo", pf::Value(bookmarks)}, {"noteInfo", pf::Value(notes)}};
  const auto marks = Marks::marksOfReply(data, "b", kNow);
  EXPECT_EQ(Marks::chapterIndexes(marks), (std::vector<int>{1, 4, 9}));
  Marks::Chapters chapters{{1, {"第一章", true}}, {9, {std::nullopt, false}}};
  std::vector<size_t> progress;
  const auto counts = Marks::merge(marks, chapters, kAccount, 0, [&](size_t done) { progress.push_back(done); });
  EXPECT_EQ(counts.written, 3u);
  EXPECT_EQ(counts.dropped, 2u) << "the empty object and the text";
  EXPECT_EQ(progress.size(), marks.size());
  EXPECT_EQ(rowCount(), 3);
  auto note = stored({.chapter = 1});
  ASSERT_TRUE(note);
  EXPECT_EQ(note->chapterName().utf8(), "第一章");
  // This copy lacks chapter 9 (an older edition): the note waits, unnamed,
  // for a copy that has it.
  auto waiting = stored({.chapter = 9});
  ASSERT_TRUE(waiting);
  EXPECT_TRUE(waiting->chapterName().isEmpty());
  auto bookmark = stored({.type = QVBookMark::kTypeBookmark, .chapter = 4, .start = 12});
  ASSERT_TRUE(bookmark);
  EXPECT_EQ(bookmark->text().utf8(), "page text");
  EXPECT_EQ(bookmark->chapterName().utf8(), "") << "no name known: merged without one";

  // Lists that are no arrays are empty.
  EXPECT_TRUE(Marks::marksOfReply({{"markInfo", "[]"}, {"noteInfo", 3}}, "b", kNow).empty());
}

// A reply's marks are checked before anything is stored: each absurd one is
// dropped, the plausible ones beside it still merge.
TEST_F(SyncMarksTest, ImplausibleDownloadedMarksAreDropped) {
  auto with = [](std::function<void(pf::Dictionary&)> edit) {
    pf::Dictionary d = cloudNote(0, 10, 1, 1000, 1010);
    edit(d);
    return d;
  };
  const std::pair<const char*, pf::Dictionary> bad[] = {
      {"negative start", with([](auto& d) { d.set("characterStartIndex", -5); })},
      {"end before start", with([](auto& d) { d.set("characterEndIndex", 3); })},
      {"end of the whole chapter", with([](auto& d) { d.set("characterEndIndex", INT32_MAX); })},
      {"negative chapter", with([](auto& d) { d.set("chaptersIndex", -1); })},
      {"time of no device", with([](auto& d) { d.set("clientOperateTime", 1e300); })},
      {"no time", with([](auto& d) { d.remove("clientOperateTime"); })},
      {"time not finite", with([](auto& d) { d.set("clientOperateTime", std::nan("")); })},
      {"server time far ahead", with([](auto& d) { d.set("modifyTime", 4294967295.0); })},
      {"status 0", with([](auto& d) { d.set("status", 0); })},
      {"status 4", with([](auto& d) { d.set("status", 4); })},
      {"note past the limit every side keeps",
       with([](auto& d) { d.set("noteInfo", std::string(Marks::kMaxTextLength + 1, 'x')); })},
      {"a text that was no text", with([](auto& d) { d.set("noteInfo", "a\xEF\xBF\xBF" "b"); })},
      {"bookmark at a negative place", pf::Dictionary{{"chaptersIndex", 1},
                                                      {"characterIndex", -1},
                                                      {"markInfo", "page"},
                                                      {"status", 1},
                                                      {"clientOperateTime", 1000}}},
  };
  for (const auto& [what, dictionary] : bad) {
    SCOPED_TRACE(what);
    const pf::Array list{pf::Value(dictionary), pf::Value(cloudNote(5, 0, 1, 1000, 1010))};
    const pf::Dictionary data{{"noteInfo", pf::Value(list)}};
    const auto marks = Marks::marksOfReply(data, "b", kNow);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_FALSE(marks[0]);
    EXPECT_TRUE(marks[1]);
  }
  // At the bounds: still a mark.
  const auto edge = Marks::marksOfReply(
      {{"noteInfo", pf::Value(pf::Array{pf::Value(with([](auto& d) {
          d.set("characterEndIndex", 10);
          d.set("clientOperateTime", kNow + 3600);
        }))})}},
      "b", kNow);
  ASSERT_EQ(edge.size(), 1u);
  EXPECT_TRUE(edge[0]) << "a note of no length, a device clock an hour ahead";
  const auto longest = Marks::marksOfReply(
      {{"noteInfo",
        pf::Value(pf::Array{pf::Value(with([](auto& d) { d.set("noteInfo", std::string(100000, 'x')); }))})}},
      "b", kNow);
  ASSERT_EQ(longest.size(), 1u);
  EXPECT_TRUE(longest[0]) << "a note of 100,000 units comes down";
}

TEST_F(SyncMarksTest, AcceptedUploadMarksSentOnlyWhatTheRowsStillHold) {
  save({.chapter = 0, .start = 0, .modify = 100, .cloud = 0, .status = 0});     // new, unchanged
  save({.chapter = 0, .start = 10, .modify = 100, .cloud = 0, .status = 0});    // new, then edited
  save({.chapter = 0, .start = 20, .modify = 100, .cloud = 0, .status = 0});    // new, then deleted
  save({.chapter = 0, .start = 30, .modify = 300, .cloud = 200, .status = 3});  // deletion
  save({.chapter = 0, .start = 40, .modify = 5000, .cloud = 200, .status = 2}); // clock ahead
  save({.chapter = 0, .start = 50, .modify = 100, .cloud = 0, .status = 0});    // never sent
  const auto sent = Marks::unsyncedMarksForBook_type("b", Marks::kKindNotes);
  ASSERT_EQ(sent.size(), 6u);
  // One is deleted after it was chosen, before anything went: it stays
  // unknown to the server.
  ASSERT_TRUE(stored({.chapter = 0, .start = 50})->markAsDelete());
  EXPECT_FALSE(stored({.chapter = 0, .start = 50})) << "a mark never sent goes at once";
  const auto going = Marks::markSent(sent, kAccount);
  ASSERT_EQ(going.size(), 5u);
  for (const auto& m : going) EXPECT_NE(m->elementStartIndex(), 50);
  EXPECT_EQ(stored({.chapter = 0, .start = 0})->cloudModifyTime(), QVBookMark::kCloudTimeSent);
  EXPECT_EQ(stored({.chapter = 0, .start = 30})->cloudModifyTime(), 200) << "known to the server already";

  // Meanwhile, on the main thread:
  auto edited = stored({.chapter = 0, .start = 10});
  edited->setNoteText("edited");
  edited->setModifyTime(150);
  ASSERT_TRUE(edited->saveToDatabase());
  ASSERT_TRUE(stored({.chapter = 0, .start = 20})->markAsDelete());
  ASSERT_TRUE(stored({.chapter = 0, .start = 20})) << "a mark sent may be on the server: its deletion waits";

  Marks::acknowledge(going, 1000, kAccount);
  auto plain = stored({.chapter = 0, .start = 0});
  EXPECT_EQ(plain->statusForSync(), QVBookMark::kSyncAdded);
  EXPECT_EQ(plain->cloudModifyTime(), 1000);
  auto deleted = stored({.chapter = 0, .start = 30});
  ASSERT_TRUE(deleted) << "the deletion stays as a row";
  EXPECT_EQ(deleted->statusForSync(), QVBookMark::kSyncDeleted);
  EXPECT_GT(stored({.chapter = 0, .start = 40})->cloudModifyTime(), 5000);
  // The edit and the server's copy of the deleted mark are still to go.
  EXPECT_EQ(places(Marks::unsyncedMarksForBook_type("b", Marks::kKindNotes)),
            (std::vector<std::string>{"0:20/3", "0:10/1"}));
  EXPECT_EQ(stored({.chapter = 0, .start = 10})->noteText().utf8(), "edited");
}

// Merging on a background thread while the main thread saves and deletes
// notes: every mark of both ends up stored once.
TEST_F(SyncMarksTest, MergeWhileTheMainThreadSavesNotes) {
  std::vector<pf::Dictionary> incoming;
  for (int i = 0; i < 400; ++i) incoming.push_back(cloudNote(1, i * 10, 1, 100 + i, 1000));
  std::atomic<bool> done{false};
  std::thread merge([&] {
    mergeNotes(incoming);
    done = true;
  });
  int saved = 0;
  while (!done || saved < 50) {
    save({.chapter = 2, .start = saved * 10, .modify = 2000, .cloud = 0});
    if (saved % 5 == 0) stored({.chapter = 2, .start = saved * 10})->markAsDelete();
    ++saved;
  }
  merge.join();
  EXPECT_EQ(rowCount(), 400 + saved - (saved + 4) / 5);
  EXPECT_EQ(Marks::unsyncedMarksForBook_type("b", Marks::kKindNotes).size(), size_t(saved - (saved + 4) / 5));
}

// The merge works on a connection of its own: while one of its batches is
// open, the main thread's reads are answered at once (with what was
// committed before), and a write of the main thread waits for that batch
// only: it has gone through before the next batch begins, however long the
// writer takes to ask again.
TEST_F(SyncMarksTest, WhileAMergeHoldsABatchOpenTheMainThreadReadsAtOnceAndItsWriteIsKept) {
  save({.chapter = 2, .start = 0, .modify = 2000});
  std::vector<pf::Dictionary> incoming;
  for (int i = 0; i < 20; ++i) incoming.push_back(cloudNote(1, i * 10, 1, 100 + i, 1000));
  pf::Array list;
  for (const auto& n : incoming) list.add(pf::Value(n));
  const auto marks = Marks::marksOfReply({{"noteInfo", pf::Value(list)}}, "b", kNow);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> inBatch{false};
  // Only the order is asserted: whether the waiting write also goes before
  // the merge's next batch depends on how soon its thread wakes, which the
  // merge waits for only a bounded time (the sync bench measures it).
  std::thread merge([&] {
    Marks::merge(marks, {}, kAccount, 0, [&](size_t done) {
      if (done != 1) return;
      inBatch = true;
      released.wait();
    });
  });
  bool releasedAlready = false;
  const auto letGo = [&] {
    if (!releasedAlready) release.set_value();
    releasedAlready = true;
  };
  while (!inBatch) std::this_thread::yield();

  auto read = std::async(std::launch::async, [] { return rowCount(); });
  const bool answered = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!answered) letGo();
  EXPECT_TRUE(answered) << "a read waited for the merge's open batch";
  EXPECT_EQ(read.get(), 1);

  const uint64_t waitsBefore = QVSqliteDatabase::busyWaitCount();
  auto write = std::async(std::launch::async, [] { return mark({.chapter = 3, .start = 0, .modify = 3000})->saveToDatabase(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (QVSqliteDatabase::busyWaitCount() == waitsBefore && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(QVSqliteDatabase::connectionsWaiting(), 1) << "the write did not wait for the open batch";
  letGo();
  EXPECT_TRUE(write.get());
  merge.join();
  EXPECT_EQ(QVSqliteDatabase::connectionsWaiting(), 0);
  EXPECT_EQ(rowCount(), 22);
  EXPECT_TRUE(stored({.chapter = 3, .start = 0}));
}

}  // namespace
