// The cloud sync of marks and positions against the bookstore: the real
// sync manager in process, and whole homes (qvsync processes) that make
// marks offline, sync in either order and are killed midway.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <chrono>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "cloud/qv_cloud_sync_manager.h"
#include "cloud/qv_sync_marks.h"
#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "model/qv_sqlite.h"
#include "model/qv_sync_state.h"
#include "platform/core/format.h"
#include "platform/core/json.h"
#include "platform/core/key_value.h"
#include "platform/system/file_manager.h"
#include "service/qv_http_client.h"
#include "tools/bookstore/actions_sync.h"
#include "tools/bookstore/testing/bookstore_fixture.h"
#include "tools/bookstore/testing/qvsync_homes.h"
#include "tools/bookstore/text_util.h"
#include "tools/qvsync/qvsync_commands.h"

extern char** environ;

namespace bookstore {
namespace {

constexpr const char* kBook = "10001";
constexpr int64_t kBookId = 10001;

// Everything the delegate hears, one line each.
class Recorder : public QVSyncManagerDelegate {
 public:
  void didFinishedSyncReadProgressForBook_syncType_result(const std::string&, int type,
                                                         const pf::Dictionary& result) override {
    events.push_back("position " + std::to_string(type) + " ok");
    results.push_back(result);
  }
  void didFailedSyncReadProgressForBook_syncType_error(const std::string&, int type,
                                                      const pf::Error& error) override {
    events.push_back("position " + std::to_string(type) + " failed " + std::to_string(error.code));
  }
  void didFinishedSyncBookMarkForBook_syncType_result(const std::string&, int type,
                                                     const pf::Dictionary&) override {
    events.push_back("marks " + std::to_string(type) + " ok");
  }
  void didFailedSyncBookMarkForBook_syncType_error(const std::string&, int type,
                                                  const pf::Error& error) override {
    events.push_back("marks " + std::to_string(type) + " failed " + std::to_string(error.code));
  }
  std::optional<std::string> chapterNameForBook_chapterIndex_isChapterLegal(const std::string&, int index,
                                                                            bool* legal) override {
    asked.push_back(index);
    if (lacking.count(index)) {
      *legal = false;
      return std::nullopt;
    }
    return "第" + std::to_string(index + 1) + "章";
  }
  std::set<int> lacking;  // chapters the open copy lacks
  std::vector<std::string> events;
  std::vector<pf::Dictionary> results;
  std::vector<int> asked;
};

class CloudSyncTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerModelClasses();
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
    manager_ = std::make_shared<QVCloudSyncManager>();
    QVSyncManager::setSharedManager(manager_);
    recorder_ = std::make_shared<Recorder>();
    manager_->setDelegate(recorder_);
    account_ = loginAs("ann@example.com");
  }
  void TearDown() override {
    QVSyncManager::setSharedManager(nullptr);
    BookstoreTest::TearDown();
  }

  // Starts one sync and waits for its report and the work behind it, at
  // most `waitSeconds` of real time (a bound against a hang, not a timing).
  std::string sync(bool marks, int type, double waitSeconds = kWaitSeconds) {
    const size_t before = recorder_->events.size();
    if (marks) {
      manager_->syncBookMarkForBook_syncType(kBook, type);
    } else {
      manager_->syncReadProgressForBook_syncType(kBook, type);
    }
    EXPECT_TRUE(runUntil([&] { return recorder_->events.size() > before; }, waitSeconds)) << failureContext();
    EXPECT_TRUE(settle(waitSeconds));
    EXPECT_FALSE(manager_->isSyncForBook(kBook));
    return recorder_->events.size() > before ? recorder_->events.back() : "no report";
  }

  // The reading screen's sync on closing, refused uploads fetched and sent
  // again (qvsync's cycle): what it said. The recorder hears the next ones.
  std::string closeAsTheReader() {
    std::ostringstream lines;
    auto cycle = std::make_shared<qvsync::Cycle>(kBook, lines);
    manager_->setDelegate(cycle);
    cycle->close(manager_);
    EXPECT_TRUE(runUntil([&] { return cycle->done(); })) << lines.str();
    EXPECT_TRUE(settle());
    EXPECT_FALSE(cycle->failed()) << lines.str();
    manager_->setDelegate(recorder_);
    return lines.str();
  }

  static pf::Ref<QVBookMark> note(int chapter, int start, const std::string& text, double modify,
                                  double cloud = 0, int status = 0) {
    auto m = pf::make<QVBookMark>();
    m->setBookId(kBook);
    m->setType(QVBookMark::kTypeNote);
    m->setChapterIndex(chapter);
    m->setElementStartIndex(start);
    m->setElementEndIndex(start + 5);
    m->setText("passage");
    m->setNoteText(text);
    m->setAddTime(modify);
    m->setModifyTime(modify);
    m->setCloudModifyTime(cloud);
    m->setStatusForSync(status);
    EXPECT_TRUE(m->saveToDatabase());
    return m;
  }
  static pf::Ref<QVBookMark> stored(int chapter, int start) {
    auto key = pf::make<QVBookMark>();
    key->setBookId(kBook);
    key->setChapterIndex(chapter);
    key->setElementStartIndex(start);
    key->setElementEndIndex(start + 5);
    return QVBookMarkDatabaseManager::markAtKeyOf(*key);
  }
  // Every row of the table, with its sync fields.
  static std::vector<std::string> table() {
    std::vector<std::string> rows;
    auto all = QVDatabaseManager::getUsingDBHelper()->search(*pf::classFor<QVBookMark>(), "", {},
                                                             "chapterIndex, elementStartIndex");
    for (const auto& object : all.value_or(QVDBHelper::Records{})) {
      auto m = pf::cast<QVBookMark>(object);
      rows.push_back(pf::format("%d:%d %@ s%d m%f c%f", m->chapterIndex(), m->elementStartIndex(),
                                m->noteText(), m->statusForSync(), m->modifyTime(), m->cloudModifyTime()));
    }
    return rows;
  }
  static int64_t rowCount() {
    return QVDatabaseManager::getUsingDBHelper()->rowCount(*pf::classFor<QVBookMark>()).value_or(-1);
  }
  // Files of marks downloads still in the folder they are written into.
  static size_t replyFilesLeft() {
    return pf::FileManager::contentsOfDirectory(QVCloudSyncManager::replyFolder())
        .value_or(std::vector<std::string>{})
        .size();
  }
  // The notes the server holds for the account, through a full download.
  std::vector<std::string> serverNotes() {
    pf::Ref<pf::net::Request> ignored;
    std::vector<std::string> notes;
    bool ended = false;
    QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
        "", pf::Value(), {{"action", "getBookCloudSyncReadInfo"}, {"productId", kBook}, {"versionTime", 0}},
        [&](pf::net::Request&, const pf::Value& reply, const pf::Value&) {
          ended = true;
          const pf::Value list = pf::valueForKeyPath(reply, "data.noteInfo");
          for (const auto& n : list.array() ? *list.array() : pf::Array()) {
            const pf::Dictionary& d = *n.dictionary();
            notes.push_back(pf::format("%d:%d %@ s%d", d.get("chaptersIndex").intValue(),
                                       d.get("characterStartIndex").intValue(), d.get("noteInfo").stringValue(),
                                       d.get("status").intValue()));
          }
        },
        [&](pf::net::Request&, const pf::Dictionary&) { ended = true; });
    EXPECT_TRUE(runUntil([&] { return ended; }));
    std::sort(notes.begin(), notes.end());
    return notes;
  }

  std::shared_ptr<QVCloudSyncManager> manager_;
  std::shared_ptr<Recorder> recorder_;
  Account account_;
};

TEST_F(CloudSyncTest, MarksGoUpAndComeDownNamedAndAcknowledged) {
  note(1, 0, "mine", now().timeIntervalSince1970());
  EXPECT_EQ(sync(true, 1), "marks 1 ok");
  EXPECT_EQ(serverNotes(), (std::vector<std::string>{"1:0 mine s1"}));
  EXPECT_GT(QVCloudSyncManager::syncVersionTimeForBook(kBook), 0u);
  EXPECT_TRUE(QVSyncMarks::unsyncedMarksForBook_type(kBook, QVSyncMarks::kKindNotes).empty());
  // Nothing changed: no request, success at once.
  store().clearRequests();
  EXPECT_EQ(sync(true, 1), "marks 1 ok");
  EXPECT_TRUE(store().requestsWithAction("updateBookCloudSyncReadInfo").empty());

  // Another device's notes come down with the open book's chapter names.
  seedSyncNotes(store(), account_.id, kBookId, 3);
  EXPECT_EQ(sync(true, 0), "marks 0 ok");
  EXPECT_EQ(recorder_->asked, (std::vector<int>{0}));
  ASSERT_TRUE(stored(0, 20));
  EXPECT_EQ(stored(0, 20)->chapterName().utf8(), "第1章");
  EXPECT_EQ(stored(1, 0)->noteText().utf8(), "mine") << "our own note is not touched";
  const auto asked = store().requestsWithAction("getBookCloudSyncReadInfo");
  ASSERT_FALSE(asked.empty());
  EXPECT_NE(asked.back().param("versionTime"), "0") << "only what changed since the last sync";
}

TEST_F(CloudSyncTest, RefusedUploadIsFetchedMergedAndSentAgain) {
  // Another home's notes of an hour ago; ours, one at the same passage,
  // made now by this home's clock (years behind the bookstore's: the
  // upload's "clientTime" puts them right).
  seedSyncNotes(store(), account_.id, kBookId, 2);
  note(0, 20, "mine at the same passage", now().timeIntervalSince1970());
  note(5, 0, "mine", now().timeIntervalSince1970());
  EXPECT_EQ(closeAsTheReader(),
            "position upload: nothing to send\nmarks upload: failed 30003\nmarks download: ok\n"
            "marks upload: ok\n");
  // One note for the passage noted on both ends: ours, sent after the merge.
  EXPECT_EQ(serverNotes(), (std::vector<std::string>{"0:0 批注 1 s1", "0:20 mine at the same passage s2",
                                                     "5:0 mine s1"}));
  EXPECT_EQ(table().size(), 3u);
  EXPECT_TRUE(QVSyncMarks::unsyncedMarksForBook_type(kBook, QVSyncMarks::kKindNotes).empty());
}

// Every failure reports once with its code and writes nothing: neither the
// marks nor the version time.
TEST_F(CloudSyncTest, FailuresReportTheirCodeAndWriteNothing) {
  struct Case {
    const char* what;
    bool upload;
    std::function<void()> arrange;
    int code;
  };
  const std::string down = "getBookCloudSyncReadInfo";
  const std::string up = "updateBookCloudSyncReadInfo";
  const Case cases[] = {
      {"server error 500", true, [&] { store().setFault(up, {Fault::Kind::kStatus, 500, true}); }, 5},
      {"upload without versionTime", true,
       [&] { editNextSyncReply(store(), up, [](json& data) { data.erase("versionTime"); }); }, 4},
      {"a 200 not JSON", false, [&] { store().setFault(down, {Fault::Kind::kNotJson, 0, true}); }, 4},
      {"204, no body", false, [&] { store().setFault(down, {Fault::Kind::kStatus, 204, true}); }, 4},
      {"a refusal", false, [&] { store().setFault(down, {Fault::Kind::kCode, 1011, true}); }, 1011},
      {"time-out", false,
       [&] {
         QVHTTPClient::defaultClient()->setPostTimeOutSeconds(0.5);
         store().setFault(down, {Fault::Kind::kStall, 0, true});
       },
       1},
      {"no data", false, [&] { editNextSyncReply(store(), down, [](json& data) { data = nullptr; }); }, 4},
      {"another book", false,
       [&] { editNextSyncReply(store(), down, [](json& data) { data["productId"] = "10002"; }); }, 4},
      {"a version far past any clock", false,
       [&] { editNextSyncReply(store(), down, [](json& data) { data["versionTime"] = 4294967295u; }); }, 4},
  };
  // The uploads come first: once the account holds newer marks, the server
  // refuses every upload before anything else is looked at.
  // Sent once already, its answer lost: sending it again changes nothing
  // in the row.
  note(7, 0, "waiting", now().timeIntervalSince1970(), QVBookMark::kCloudTimeSent);
  bool seeded = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.upload && !seeded) seeded = seedSyncNotes(store(), account_.id, kBookId, 3) > 0;
    const auto before = table();
    c.arrange();
    EXPECT_EQ(sync(true, c.upload ? 1 : 0),
              pf::format("marks %d failed %d", c.upload ? 1 : 0, c.code));
    EXPECT_EQ(table(), before);
    EXPECT_EQ(QVCloudSyncManager::syncVersionTimeForBook(kBook), 0u);
    EXPECT_EQ(replyFilesLeft(), 0u);
    store().clearFaults();
    QVHTTPClient::defaultClient()->setPostTimeOutSeconds(QVHTTPClient::kDefaultPostTimeOutSeconds);
  }
  // After all that, a plain cycle still brings both sides together.
  EXPECT_EQ(sync(true, 1), "marks 1 failed 30003");
  EXPECT_EQ(sync(true, 0), "marks 0 ok");
  EXPECT_EQ(sync(true, 1), "marks 1 ok");
  EXPECT_EQ(serverNotes().size(), 4u);
  EXPECT_EQ(table().size(), 4u);

  // A reply that goes back behind the version asked with is no answer.
  const uint32_t version = QVCloudSyncManager::syncVersionTimeForBook(kBook);
  ASSERT_GT(version, 1u);
  editNextSyncReply(store(), "getBookCloudSyncReadInfo", [](json& data) { data["versionTime"] = 1; });
  EXPECT_EQ(sync(true, 0), "marks 0 failed 4");
  EXPECT_EQ(QVCloudSyncManager::syncVersionTimeForBook(kBook), version);
}

// A marks download longer than the manager takes is broken off while it
// is written: the sync fails, nothing of it is merged and the version time
// stays, so the next sync asks for all of it again.
TEST_F(CloudSyncTest, AMarksReplyPastTheBoundFailsWholeAndWritesNothing) {
  seedSyncNotes(store(), account_.id, kBookId, 300);
  manager_->setMaxMarksReplyBytes(16 * 1024);
  EXPECT_EQ(sync(true, 0), "marks 0 failed -1");
  EXPECT_TRUE(table().empty());
  EXPECT_EQ(replyFilesLeft(), 0u) << "nor any part of it";
  EXPECT_EQ(QVCloudSyncManager::syncVersionTimeForBook(kBook), 0u);
  manager_->setMaxMarksReplyBytes(QVCloudSyncManager::kMaxMarksReplyBytes);
  EXPECT_EQ(sync(true, 0), "marks 0 ok");
  EXPECT_EQ(table().size(), 300u);
}

// An account's whole history comes down, however long: the reply goes into
// a file, and its marks are read and merged from there a batch at a time,
// so what is held at once stays a batch whatever the reply's length (here
// over a megabyte; 100,000 notes, some 20 MB, are timed by sync_bench).
TEST_F(CloudSyncTest, ALongHistoryComesDownWholeInBoundedMemory) {
  constexpr int kMarks = 6000;
  seedSyncNotes(store(), account_.id, kBookId, kMarks);
  // Over a megabyte stored under the sanitizers takes 15-30 s on a loaded
  // two-core machine, and the bookstore may take longer than the client's
  // usual wait to answer: the bounds are for a hang.
  QVHTTPClient::defaultClient()->setPostTimeOutSeconds(300);
  EXPECT_EQ(sync(true, 0, 300), "marks 0 ok");
  QVHTTPClient::defaultClient()->setPostTimeOutSeconds(QVHTTPClient::kDefaultPostTimeOutSeconds);
  EXPECT_EQ(rowCount(), kMarks);
  EXPECT_GT(QVCloudSyncManager::syncVersionTimeForBook(kBook), 0u);
  const auto& reading = manager_->lastMarksReading();
  EXPECT_EQ(reading.marks, size_t(kMarks));
  EXPECT_EQ(reading.batches, (kMarks + QVCloudSyncManager::kMarksPerMergeBatch - 1) /
                                 QVCloudSyncManager::kMarksPerMergeBatch);
  EXPECT_GT(reading.bytes, uint64_t{1} << 20);
  // What the reader held at once: its buffer and a batch of notes of some
  // 200 bytes each, however long the reply.
  EXPECT_LE(reading.peakHeldBytes, size_t{256} << 10);
  EXPECT_EQ(replyFilesLeft(), 0u);
}

TEST_F(CloudSyncTest, AReaderGoneMidMergeStillGetsTheMarksStored) {
  seedSyncNotes(store(), account_.id, kBookId, 300);
  std::promise<void> gone;
  auto goneFuture = gone.get_future().share();
  std::atomic<bool> started{false};
  manager_->setAfterMergedMark([&, goneFuture](size_t done) {
    if (done != 1) return;
    started = true;
    goneFuture.wait();
  });
  manager_->syncBookMarkForBook_syncType(kBook, 0);
  ASSERT_TRUE(runUntil([&] { return started.load(); })) << failureContext();
  EXPECT_EQ(recorder_->asked.size(), 3u) << "names asked before the merge left the main thread";
  recorder_.reset();
  gone.set_value();
  ASSERT_TRUE(settle());
  EXPECT_EQ(table().size(), 300u);
  EXPECT_GT(QVCloudSyncManager::syncVersionTimeForBook(kBook), 0u);
}

TEST_F(CloudSyncTest, AServerClockAheadNeverHidesALaterLocalChange) {
  setSyncClockAhead(store(), 600);
  note(1, 0, "first", now().timeIntervalSince1970());
  EXPECT_EQ(sync(true, 1), "marks 1 ok");
  auto row = stored(1, 0);
  EXPECT_FALSE(row->isUnsent());
  // Edited here a moment later, by this device's clock ten minutes behind.
  row->setNoteText("second");
  row->noteLocalChange(QVBookMark::kSyncChanged);
  ASSERT_TRUE(row->saveToDatabase());
  EXPECT_EQ(sync(true, 1), "marks 1 ok");
  EXPECT_EQ(serverNotes(), (std::vector<std::string>{"1:0 second s2"}));
  // Deleted here: the deletion goes up too.
  ASSERT_TRUE(QVBookMarkDatabaseManager::deleteBookmark(stored(1, 0)));
  EXPECT_EQ(sync(true, 1), "marks 1 ok");
  EXPECT_EQ(serverNotes(), (std::vector<std::string>{"1:0 second s3"}));
}

TEST_F(CloudSyncTest, PositionGoesUpWithTheTimeItMovedAndTheLatestIsKept) {
  store().clearRequests();
  manager_->syncReadProgressForBook_syncType(kBook, 1);
  EXPECT_FALSE(manager_->isSyncForBook(kBook)) << "no position, nothing sent";
  auto at = [](int chapter, int character) {
    return QVBookMarkDatabaseManager::insertOrUpdateCurReadBookmark(
        QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex(kBook, chapter, character));
  };
  ASSERT_TRUE(at(3, 40));
  const double moved = QVBookMarkDatabaseManager::curReadBookmarkForBook(kBook)->modifyTime();
  advance(120);
  ASSERT_TRUE(at(3, 40));
  EXPECT_EQ(QVBookMarkDatabaseManager::curReadBookmarkForBook(kBook)->modifyTime(), moved)
      << "the same place keeps the time it moved there";
  EXPECT_EQ(sync(false, 1), "position 1 ok");
  const auto sent = store().requestsWithAction("updateBookCloudSyncReadProgressInfo");
  ASSERT_EQ(sent.size(), 1u);
  const std::string info = sent[0].param("progressInfo");
  EXPECT_NE(info.find("\"clientOperateTime\":" + std::to_string(int64_t(moved))), std::string::npos) << info;

  // An older reading elsewhere does not move the position back.
  QVBookMarkDatabaseManager::deleteCurReadBookmarkOfBook(kBook);
  auto old = QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex(kBook, 1, 0);
  old->setModifyTime(moved - 3600);
  ASSERT_TRUE(QVBookMarkDatabaseManager::insertOrUpdateCurReadBookmark(old));
  EXPECT_EQ(sync(false, 1), "position 1 ok");
  EXPECT_EQ(sync(false, 0), "position 0 ok");
  const pf::Value progress = recorder_->results.back().get("bookReadingProgress");
  ASSERT_TRUE(progress.dictionary());
  EXPECT_EQ(progress.dictionary()->get("chaptersIndex").intValue(), 3);
  EXPECT_EQ(progress.dictionary()->get("characterIndex").intValue(), 40);
}

// Two homes changed one passage at the same moment, another home's change
// reaching the bookstore first: the bookstore and this home order the two
// the same way (by their content), so both end with the same text.
TEST_F(CloudSyncTest, ATieEndsWithTheSameTextEverywhere) {
  // Both sides read the machine's clock, as a phone set right does: the
  // fixture's still clock would drift from the bookstore's by the time the
  // test takes, and a drift past the re-measure margin rightly moves the
  // offset between the note and its merge.
  pf::Date::setNowSource(nullptr);
  // The clock offset is measured first, as on any opening.
  EXPECT_EQ(sync(true, 0), "marks 0 ok");
  int chapter = 0;
  for (const std::string other : {"aa, before mine in the order", "zz, after mine in the order"}) {
    SCOPED_TRACE(other);
    ++chapter;
    const double when = QVSyncMarks::roundedToMs(nowSeconds() - 60);
    const json state = syncedState(store(), account_.id, kBookId);
    const pf::Value reply = post(
        {{"action", "updateBookCloudSyncReadInfo"},
         {"productId", kBook},
         {"versionTime", pf::Value(state["version"].get<int64_t>())},
         {"noteInfo", pf::Value(json::array({{{"chaptersIndex", chapter},
                                              {"characterStartIndex", 0},
                                              {"characterEndIndex", 5},
                                              {"callOutInfo", "passage"},
                                              {"noteInfo", other},
                                              {"status", 1},
                                              {"clientOperateTime", when}}})
                                  .dump())}});
    ASSERT_TRUE(reply.dictionary()) << reply.description();
    // Ours, made at the same moment by the bookstore's clock.
    note(chapter, 0, "mine", when - QVCloudSyncManager::clockOffset());
    closeAsTheReader();
    EXPECT_EQ(sync(true, 0), "marks 0 ok");
    const std::string kept = stored(chapter, 0)->noteText().utf8();
    EXPECT_EQ(kept, other > std::string("mine") ? other : "mine");
    const auto onServer = serverNotes();
    EXPECT_NE(std::find_if(onServer.begin(), onServer.end(),
                           [&](const std::string& n) { return n.rfind(pf::format("%d:0 %@ ", chapter, kept), 0) == 0; }),
              onServer.end())
        << "the bookstore keeps " << ::testing::PrintToString(onServer);
  }
}

// The bookstore's clock is measured at the middle of a request's round
// trip: a reply handled seconds late (a loaded machine, a slow line) leaves
// the kept offset, which every mark's time goes up with, where it was; a
// clock that moved by more than the round trips allow is measured again.
TEST_F(CloudSyncTest, TheClockOffsetHoldsThroughSlowRepliesAndFollowsAClockThatMoved) {
  struct Case {
    const char* what;
    double sentAt, arrivedAt, server;
    double kept;
  };
  const Case cases[] = {
      {"first measure, a 4 s round trip", 100, 104, 1102, 1000},
      {"a reply handled 3 s after the bookstore answered", 200, 203.2, 1200.1, 1000},
      {"a quick reply 3 s off, inside the first measure's slack", 300, 300.02, 1303.01, 1000},
      {"the clock stepped 10 s", 400, 400.02, 1410.01, 1010},
      {"a reply without its start, 1.5 s late", 0, 501.5, 1510, 1010},
      {"a reply without its start, 3 s late", 0, 603, 1610, 1007},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QVCloudSyncManager::noteServerTime(pf::Value(c.server), c.sentAt, c.arrivedAt);
    EXPECT_NEAR(QVCloudSyncManager::clockOffset(), c.kept, 0.001);
  }
}

// Nothing of a download is lost without a word: a note of 100,000 units
// comes down whole, a mark of a chapter the open copy lacks is kept
// (unnamed) for a copy that has it, and a broken item is refused alone.
// A note longer than the limit every side keeps never goes up; it stays
// here, unsent.
TEST_F(CloudSyncTest, NothingOfADownloadIsDroppedSilently) {
  const std::string longNote(100000, 'x');
  note(2, 0, longNote, now().timeIntervalSince1970());
  note(2, 10, std::string(QVSyncMarks::kMaxTextLength + 1, 'y'), now().timeIntervalSince1970());
  EXPECT_EQ(sync(true, 1), "marks 1 ok");
  EXPECT_TRUE(stored(2, 10)->isUnsent()) << "kept here, never sent";
  // A home with nothing: everything comes down again.
  QVDatabaseManager::getUsingDBHelper()->execute("DELETE FROM BookMarks");
  QVCloudSyncManager::resetSyncVersionTimeForBook(kBook);
  recorder_->lacking = {9};
  editNextSyncReply(store(), "getBookCloudSyncReadInfo", [](json& data) {
    auto item = [](int chapter, const json& note) {
      return json{{"chaptersIndex", chapter}, {"characterStartIndex", 0}, {"characterEndIndex", 5},
                  {"callOutInfo", "passage"}, {"noteInfo", note}, {"status", 1},
                  {"clientOperateTime", 1.7e9}, {"modifyTime", 1.7e9}};
    };
    data["noteInfo"].push_back(item(9, "in a chapter this copy lacks"));
    data["noteInfo"].push_back(item(8, 12345));
    data["noteInfo"].push_back(json{{"noteInfo", "no place"}, {"status", 1}, {"clientOperateTime", 1.7e9}});
    data["noteInfo"].push_back(item(7, "after the broken ones"));
  });
  EXPECT_EQ(sync(true, 0), "marks 0 ok");
  ASSERT_TRUE(stored(2, 0));
  EXPECT_EQ(stored(2, 0)->noteText().utf8(), longNote);
  ASSERT_TRUE(stored(9, 0)) << "kept for a copy that has the chapter";
  EXPECT_TRUE(stored(9, 0)->chapterName().isEmpty());
  ASSERT_TRUE(stored(7, 0));
  EXPECT_FALSE(stored(8, 0)) << "a comment that is no text is no underline";
  EXPECT_FALSE(stored(0, 0)) << "an item without a place lands nowhere";
  EXPECT_EQ(manager_->lastMarksReading().refused, 2u);
}

// An account switch while a download is merged: the marks after it are not
// stored under the other account, the version is not kept past them, and
// the account's next download brings them.
TEST_F(CloudSyncTest, TheVersionIsNeverKeptPastAMarkNotStored) {
  seedSyncNotes(store(), account_.id, kBookId, 300);
  const std::string account = QVSyncState::currentAccount();
  std::atomic<bool> paused{false};
  // The merge waits, inside its batch, until the switch below waits for
  // the database; the batch then ends and gives way to it.
  manager_->setAfterMergedMark([&](size_t done) {
    if (done != 100) return;
    paused = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (QVSqliteDatabase::connectionsWaiting() == 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const size_t before = recorder_->events.size();
  manager_->syncBookMarkForBook_syncType(kBook, 0);
  ASSERT_TRUE(runUntil([&] { return paused.load(); })) << failureContext();
  ASSERT_TRUE(QVBookMarkDatabaseManager::holdMarksOfAccount("id:someone-else"));
  ASSERT_TRUE(runUntil([&] { return recorder_->events.size() > before; })) << failureContext();
  ASSERT_TRUE(settle());
  EXPECT_EQ(recorder_->events.back(), pf::format("marks 0 failed %d", QVSyncManager::kMarksOfAnotherAccountCode));
  EXPECT_EQ(rowCount(), 0) << "nothing of it under the other account";
  EXPECT_EQ(QVCloudSyncManager::syncVersionTimeForBook(kBook), 0u);
  manager_->setAfterMergedMark(nullptr);
  ASSERT_TRUE(QVBookMarkDatabaseManager::holdMarksOfAccount(account));
  EXPECT_EQ(sync(true, 0), "marks 0 ok");
  EXPECT_EQ(rowCount(), 300);
  EXPECT_GT(QVCloudSyncManager::syncVersionTimeForBook(kBook), 0u);
}

// ---------------------------------------------------------------------------
// Homes of their own: qvsync processes against the same bookstore.

// Each home is a device of its own (its own keychain); the account allows
// three, so the test process itself stays logged out.
using HomesTest = testing::QvsyncHomes<testing::BookstoreTest>;

TEST_F(HomesTest, TwoHomesSyncedInEitherOrderEndWithTheSameMarks) {
  for (const bool aFirst : {true, false}) {
    const std::string book = aFirst ? "10001" : "10002";
    SCOPED_TRACE(aFirst ? "A first" : "B first");
    ok("a", {"login", "ann@example.com"});
    ok("b", {"login", "ann@example.com"});
    ok("a", {"note", book, "1", "0", "5", "kept"});
    ok("a", {"note", book, "1", "20", "25", "to edit"});
    ok("a", {"note", book, "1", "40", "45", "to delete"});
    ok("a", {"bookmark", book, "9", "3", "page"});
    ok("a", {"close", book});
    ok("b", {"open", book});
    ASSERT_EQ(marksOf("b", book).size(), 4u);

    // Offline on both.
    ok("a", {"note", book, "1", "20", "25", "edited on A"});
    ok("a", {"note", book, "2", "0", "5", "new on A"});
    ok("b", {"delete", book, "1", "40", "45"});
    ok("b", {"note", book, "3", "0", "5", "new on B"});
    ok("a", {"note", book, "4", "0", "5", "both"});
    ok("b", {"note", book, "4", "0", "5", "both"});

    const std::string first = aFirst ? "a" : "b", second = aFirst ? "b" : "a";
    ok(first, {"close", book});
    const std::string refused = ok(second, {"close", book});
    EXPECT_NE(refused.find("marks upload: failed 30003\nmarks download: ok\nmarks upload: ok"),
              std::string::npos)
        << refused;
    ok(first, {"open", book});
    ok(second, {"open", book});

    const std::vector<std::string> expected{"1:0 kept", "1:20 edited on A", "2:0 new on A", "3:0 new on B",
                                            "4:0 both", "9:3 "};
    bool sentA = false, sentB = false;
    EXPECT_EQ(marksOf("a", book, &sentA), expected);
    EXPECT_EQ(marksOf("b", book, &sentB), expected);
    EXPECT_TRUE(sentA && sentB);
    // A home with nothing, downloading everything: the deletion holds.
    ok("c", {"login", "ann@example.com"});
    ok("c", {"open", book});
    EXPECT_EQ(marksOf("c", book), expected);
  }
}

// Two homes of one account ("phone" and "tablet") that changed the same
// book apart, then synced, and a third home that only downloads: each row
// states what it made, what every home should hold and what each holds.
// The later change wins wherever it was made and in whichever order the
// homes sync.
TEST_F(HomesTest, TwoHomeTable) {
  struct Homes {
    std::string phone, tablet, fresh, user;
  };
  struct Row {
    const char* made;
    std::vector<std::string> expected;
    std::function<void(const Homes&)> make;
  };
  const std::string book = kBook;
  // Both homes logged in and holding `notes` (chapter:start:text), synced.
  auto together = [&](const Homes& h, const std::vector<std::tuple<int, int, std::string>>& notes) {
    ok(h.phone, {"login", h.user});
    ok(h.tablet, {"login", h.user});
    for (const auto& [chapter, start, text] : notes) {
      ok(h.phone, {"note", book, std::to_string(chapter), std::to_string(start), std::to_string(start + 5), text});
    }
    ok(h.phone, {"close", book});
    ok(h.tablet, {"open", book});
  };
  auto note = [&](const std::string& home, int chapter, int start, const std::string& text) {
    ok(home, {"note", book, std::to_string(chapter), std::to_string(start), std::to_string(start + 5), text});
  };
  auto remove = [&](const std::string& home, int chapter, int start) {
    ok(home, {"delete", book, std::to_string(chapter), std::to_string(start), std::to_string(start + 5)});
  };
  const Row rows[] = {
      {"apart: phone edits, then tablet edits; phone syncs first",
       {"1:0 tablet's edit"},
       [&](const Homes& h) {
         together(h, {{1, 0, "first"}});
         note(h.phone, 1, 0, "phone's edit");
         note(h.tablet, 1, 0, "tablet's edit");
         ok(h.phone, {"close", book});
         ok(h.tablet, {"close", book});
       }},
      {"apart: phone edits, then tablet edits; tablet syncs first",
       {"1:0 tablet's edit"},
       [&](const Homes& h) {
         together(h, {{1, 0, "first"}});
         note(h.phone, 1, 0, "phone's edit");
         note(h.tablet, 1, 0, "tablet's edit");
         ok(h.tablet, {"close", book});
         ok(h.phone, {"close", book});
       }},
      {"apart: phone deletes, then tablet edits; phone syncs first",
       {"1:0 edited after the deletion"},
       [&](const Homes& h) {
         together(h, {{1, 0, "first"}});
         remove(h.phone, 1, 0);
         note(h.tablet, 1, 0, "edited after the deletion");
         ok(h.phone, {"close", book});
         ok(h.tablet, {"close", book});
       }},
      {"apart: tablet edits, then phone deletes; tablet syncs first",
       {},
       [&](const Homes& h) {
         together(h, {{1, 0, "first"}});
         note(h.tablet, 1, 0, "edited before the deletion");
         remove(h.phone, 1, 0);
         ok(h.tablet, {"close", book});
         ok(h.phone, {"close", book});
       }},
      {"the same passage noted on both, phone first then tablet; tablet syncs first",
       {"2:0 tablet's note"},
       [&](const Homes& h) {
         together(h, {});
         note(h.phone, 2, 0, "phone's note");
         note(h.tablet, 2, 0, "tablet's note");
         ok(h.tablet, {"close", book});
         ok(h.phone, {"close", book});
       }},
      {"phone's upload taken but its reply lost, then the note deleted",
       {"3:5 stays"},
       [&](const Homes& h) {
         together(h, {{3, 5, "stays"}});
         note(h.phone, 3, 0, "deleted after a lost reply");
         store().setFault("updateBookCloudSyncReadInfo", {Fault::Kind::kDrop, 0, true});
         EXPECT_EQ(run(h.phone, {"close", book}).status, 1);
         remove(h.phone, 3, 0);
         ok(h.phone, {"close", book});
         ok(h.tablet, {"open", book});
       }},
      {"a version time of 4294967295 in a reply, then tablet adds a note",
       {"6:0 after the poisoned reply"},
       [&](const Homes& h) {
         together(h, {});
         editNextSyncReply(store(), "getBookCloudSyncReadInfo",
                           [](json& data) { data["versionTime"] = 4294967295u; });
         std::string err;
         EXPECT_EQ(runWithErrors(h.phone, {"open", book}, &err).status, 1);
         EXPECT_NE(err.find("reply could not be used"), std::string::npos) << err;
         note(h.tablet, 6, 0, "after the poisoned reply");
         ok(h.tablet, {"close", book});
       }},
      {"phone's database damaged and set aside",
       {"5:0 on the server"},
       [&](const Homes& h) {
         together(h, {{5, 0, "on the server"}});
         const std::string db = home(h.phone) + "/Library/qvre/database/QVReader.db";
         ASSERT_TRUE(std::filesystem::exists(db)) << db;
         std::ofstream(db, std::ios::binary | std::ios::trunc) << std::string(8192, 'x');
       }},
  };
  int n = 0;
  for (const Row& row : rows) {
    ++n;
    const std::string prefix = std::string("t").append(std::to_string(n));
    const Homes h{prefix + "-phone", prefix + "-tablet", prefix + "-fresh", prefix + "@example.com"};
    row.make(h);
    // Each home syncs as its reader does on opening; the fresh one has
    // nothing but what it downloads.
    ok(h.phone, {"open", book});
    ok(h.tablet, {"open", book});
    ok(h.fresh, {"login", h.user});
    ok(h.fresh, {"open", book});
    for (const std::string& home : {h.phone, h.tablet, h.fresh}) {
      bool sent = false;
      const auto found = marksOf(home, book, &sent);
      EXPECT_EQ(found, row.expected) << "made: " << row.made << "\nfound on " << home;
      EXPECT_TRUE(sent) << row.made << ": " << home << " holds a change not sent";
    }
  }
}

// Accounts taking turns on one home (ann's phone, bob logging in on it):
// each row is one step and what the phone then shows; the marks of one
// account never show under the other nor go up as the other's, and ann's
// unsent ones wait for her return.
TEST_F(HomesTest, AccountSwitchTable) {
  const std::string book = kBook;
  ok("s-tablet", {"login", "bob@example.com"});
  ok("s-tablet", {"note", book, "4", "20", "25", "bob's"});
  ok("s-tablet", {"close", book});
  struct Step {
    const char* what;
    std::vector<std::string> command;
    std::vector<std::string> shown;
  };
  const Step steps[] = {
      {"ann logs in", {"login", "ann@example.com"}, {}},
      {"ann notes", {"note", book, "4", "0", "5", "ann's, sent"}, {"4:0 ann's, sent"}},
      {"ann syncs", {"close", book}, {"4:0 ann's, sent"}},
      {"ann notes offline", {"note", book, "4", "10", "15", "ann's, not sent"},
       {"4:0 ann's, sent", "4:10 ann's, not sent"}},
      {"ann bookmarks offline", {"bookmark", book, "5", "0", "ann's page"},
       {"4:0 ann's, sent", "4:10 ann's, not sent", "5:0 "}},
      {"bob logs in on ann's phone", {"login", "bob@example.com"}, {}},
      {"bob opens the book", {"open", book}, {"4:20 bob's"}},
      {"bob notes", {"note", book, "4", "30", "35", "bob's, on the phone"},
       {"4:20 bob's", "4:30 bob's, on the phone"}},
      {"bob syncs", {"close", book}, {"4:20 bob's", "4:30 bob's, on the phone"}},
      {"ann is back", {"login", "ann@example.com"},
       {"4:0 ann's, sent", "4:10 ann's, not sent", "5:0 "}},
      {"ann syncs", {"open", book}, {"4:0 ann's, sent", "4:10 ann's, not sent", "5:0 "}},
      {"bob is back", {"login", "bob@example.com"}, {"4:20 bob's", "4:30 bob's, on the phone"}},
  };
  for (const Step& step : steps) {
    ok("s-phone", step.command);
    EXPECT_EQ(marksOf("s-phone", book), step.shown) << step.what;
  }
  const auto bob = store().database().accountNamed("bob@example.com");
  const auto ann = store().database().accountNamed("ann@example.com");
  ASSERT_TRUE(bob && ann);
  EXPECT_EQ(syncedNoteCount(store(), bob->id), 2u) << "nothing of ann's went to bob";
  EXPECT_EQ(syncedNoteCount(store(), ann->id), 2u) << "nothing of bob's went to ann";
  // A fresh home of each account finds exactly that account's marks.
  ok("s-ann", {"login", "ann@example.com"});
  ok("s-ann", {"open", book});
  EXPECT_EQ(marksOf("s-ann", book), (std::vector<std::string>{"4:0 ann's, sent", "4:10 ann's, not sent", "5:0 "}));
  ok("s-bob", {"login", "bob@example.com"});
  ok("s-bob", {"open", book});
  EXPECT_EQ(marksOf("s-bob", book), (std::vector<std::string>{"4:20 bob's", "4:30 bob's, on the phone"}));
}

// Two homes of one account, one of them with its clock set wrong by hours
// or by more than a year, either way: each change is made on the home the
// row names, in that order in real time, and the later one wins on every
// home whatever the clocks say; the home with the wrong clock still syncs.
TEST_F(HomesTest, AWrongClockNeitherWinsNorLoses) {
  const std::string book = kBook;
  const double day = 86400;
  const double aheads[] = {3 * 3600, -3 * 3600, 400 * day, -400 * day};
  int n = 0;
  for (const double ahead : aheads) {
    SCOPED_TRACE("clock ahead by " + std::to_string(ahead) + " s");
    const std::string prefix = "c" + std::to_string(++n);
    const std::string right = prefix + "-right", wrong = prefix + "-wrong", fresh = prefix + "-fresh";
    const std::string user = prefix + "@example.com";
    auto onWrong = [&](std::vector<std::string> args) {
      args.insert(args.begin(), {"--clock-ahead", pf::format("%.0f", ahead)});
      return ok(wrong, args);
    };
    ok(right, {"login", user});
    onWrong({"login", user});
    ok(right, {"note", book, "1", "0", "5", "first"});
    ok(right, {"note", book, "1", "20", "25", "to be deleted, then edited"});
    ok(right, {"note", book, "1", "40", "45", "to be edited, then deleted"});
    ok(right, {"close", book});
    onWrong({"open", book});
    ASSERT_EQ(marksOf(wrong, book).size(), 3u);

    // Offline on both, in this order in real time.
    onWrong({"note", book, "1", "0", "5", "the wrong clock's earlier edit"});
    onWrong({"position", book, "2", "200"});
    ok(right, {"note", book, "1", "0", "5", "the right clock's later edit"});
    ok(right, {"delete", book, "1", "20", "25"});
    ok(right, {"note", book, "1", "40", "45", "edited before the deletion"});
    ok(right, {"position", book, "3", "300"});
    onWrong({"note", book, "1", "20", "25", "edited after the deletion"});
    onWrong({"delete", book, "1", "40", "45"});

    // Either home may sync first.
    if (n % 2) {
      onWrong({"close", book});
      ok(right, {"close", book});
    } else {
      ok(right, {"close", book});
      onWrong({"close", book});
    }
    onWrong({"open", book});
    ok(right, {"open", book});
    ok(fresh, {"login", user});
    const std::string opened = ok(fresh, {"open", book});
    EXPECT_NE(opened.find("\"chaptersIndex\":3,\"characterIndex\":300"), std::string::npos) << opened;

    const std::vector<std::string> expected{"1:0 the right clock's later edit", "1:20 edited after the deletion"};
    for (const std::string& home : {right, wrong, fresh}) {
      bool sent = false;
      EXPECT_EQ(marksOf(home, book, &sent), expected) << home;
      EXPECT_TRUE(sent) << home;
    }
    // The wrong clock was measured against the bookstore's.
    const auto value = pf::jsonParse(onWrong({"marks", book}));
    ASSERT_TRUE(value && value->dictionary());
    EXPECT_NEAR(value->dictionary()->get("clockOffset").doubleValue(), -ahead, 5);
  }
}

// Two moves of the reading position within one second on two homes: the
// later one is the account's, whichever went up first.
TEST_F(HomesTest, TheLaterOfTwoPositionMovesWithinASecondWins) {
  const std::string book = kBook;
  ok("p-phone", {"login", "pat@example.com"});
  ok("p-tablet", {"login", "pat@example.com"});
  const double second = std::floor(now().timeIntervalSince1970()) - 60;
  ok("p-phone", {"position", book, "1", "100", pf::format("%.3f", second + 0.2)});
  ok("p-tablet", {"position", book, "2", "200", pf::format("%.3f", second + 0.7)});
  ok("p-phone", {"close", book});
  ok("p-tablet", {"close", book});
  ok("p-fresh", {"login", "pat@example.com"});
  const std::string opened = ok("p-fresh", {"open", book});
  EXPECT_NE(opened.find("\"chaptersIndex\":2,\"characterIndex\":200"), std::string::npos) << opened;
}

// Rounds of changes on two homes while the phone's syncs are killed at a
// random moment (or after a random number of merged marks, or not at all):
// afterwards every home, and a fresh one, holds exactly the notes the
// changes left, each once, none deleted come back, and no database was
// damaged. A few rounds by default; QV_SYNC_KILL_ROUNDS=N runs N.
TEST_F(HomesTest, KillLoopLosesDoublesAndResurrectsNothing) {
  const char* roundsText = std::getenv("QV_SYNC_KILL_ROUNDS");
  const int rounds = roundsText ? std::max(1, std::atoi(roundsText)) : 3;
  const char* seedText = std::getenv("QV_SYNC_KILL_SEED");
  const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : std::random_device{}();
  SCOPED_TRACE("QV_SYNC_KILL_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  const std::string book = kBook;
  ok("k-phone", {"login", "kim@example.com"});
  ok("k-tablet", {"login", "kim@example.com"});
  // What the user left: place "chapter:start" to text; deleted places gone.
  std::map<std::string, std::string> expected;
  std::set<std::string> everDeleted;
  int serial = 0;
  auto change = [&](const std::string& home, int chapter) {
    const int start = int(random() % 12) * 10;
    const std::string place = std::to_string(chapter) + ":" + std::to_string(start);
    const bool live = expected.count(place) > 0;
    if (live && random() % 3 == 0) {
      ok(home, {"delete", book, std::to_string(chapter), std::to_string(start), std::to_string(start + 5)});
      expected.erase(place);
      everDeleted.insert(place);
    } else {
      const std::string text = home.substr(2) + " " + std::to_string(++serial);
      ok(home, {"note", book, std::to_string(chapter), std::to_string(start), std::to_string(start + 5), text});
      expected[place] = text;
    }
  };
  int killed = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Each home changes its own chapter, so what the user left is known
    // whatever order the changes reach the server in.
    for (int i = 0, n = 1 + int(random() % 4); i < n; ++i) change("k-phone", 1);
    for (int i = 0, n = int(random() % 3); i < n; ++i) change("k-tablet", 2);
    ok("k-tablet", {"close", book});
    std::vector<std::string> args{random() % 2 ? "close" : "open", book};
    const int how = int(random() % 3);
    if (how == 1) args.insert(args.begin(), {"--kill-after-merged", std::to_string(1 + random() % 3)});
    int fd = -1;
    const pid_t pid = start("k-phone", args, &fd);
    if (how == 0) {
      ::usleep(useconds_t(random() % 400000));
      ::kill(pid, SIGKILL);
    }
    const Outcome o = finish(pid, fd);
    if (o.status == 128 + SIGKILL) ++killed;
    ASSERT_TRUE(o.status == 0 || o.status == 128 + SIGKILL) << o.status << "\n" << o.out;
  }
  // The homes sync as their readers do until nothing is left to send.
  for (int pass = 0; pass < 2; ++pass) {
    ok("k-phone", {"close", book});
    ok("k-tablet", {"close", book});
    ok("k-phone", {"open", book});
    ok("k-tablet", {"open", book});
  }
  ok("k-fresh", {"login", "kim@example.com"});
  ok("k-fresh", {"open", book});
  std::vector<std::string> want;
  for (const auto& [place, text] : expected) want.push_back(place + " " + text);
  auto byPlace = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  for (const std::string name : {"k-phone", "k-tablet", "k-fresh"}) {
    bool sent = false;
    const auto found = byPlace(marksOf(name, book, &sent));
    EXPECT_EQ(found, byPlace(want)) << name << " after " << killed << " kills";
    EXPECT_TRUE(sent) << name;
    EXPECT_EQ(ok(name, {"integrity"}), "ok\n") << name;
    // A database the check found damaged would have been set aside.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home(name))) {
      EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos) << entry.path();
    }
  }
}

TEST_F(HomesTest, KilledWhileTheUploadsReplyIsHeldNothingIsLostOrDoubled) {
  ok("a", {"login", "ann@example.com"});
  for (int i = 0; i < 20; ++i) {
    ok("a", {"note", kBook, "0", std::to_string(i * 10), std::to_string(i * 10 + 5),
             std::string("n").append(std::to_string(i))});
  }
  store().setFault("updateBookCloudSyncReadInfo", {Fault::Kind::kStall, 0, true});
  int fd = -1;
  const pid_t pid = start("a", {"close", kBook}, &fd);
  // The server has taken the marks; its reply never arrives. (The hold is
  // taken with the request: one still set would hold the next upload too.)
  ASSERT_TRUE(waitForSyncUploads(store(), 1, 60));
  ASSERT_FALSE(store().faultPending("updateBookCloudSyncReadInfo"));
  ::kill(pid, SIGKILL);
  EXPECT_EQ(finish(pid, fd).status, 128 + SIGKILL);

  const std::string again = ok("a", {"close", kBook});
  EXPECT_NE(again.find("marks upload: failed 30003"), std::string::npos) << again;
  bool sent = false;
  const auto marks = marksOf("a", kBook, &sent);
  EXPECT_EQ(marks.size(), 20u);
  EXPECT_TRUE(sent);
  ok("b", {"login", "ann@example.com"});
  ok("b", {"open", kBook});
  EXPECT_EQ(marksOf("b", kBook), marks);
}

TEST_F(HomesTest, KilledAmidMergingFiveThousandMarksARerunHasEachOnce) {
  ok("a", {"login", "ann@example.com"});
  const auto account = store().database().accountNamed("ann@example.com");
  ASSERT_TRUE(account);
  const int64_t version = seedSyncNotes(store(), account->id, kBookId, 5000);
  const Outcome killed = run("a", {"--kill-after-merged", "2500", "open", kBook});
  EXPECT_EQ(killed.status, 128 + SIGKILL) << killed.out;
  const auto value = pf::jsonParse(ok("a", {"marks", kBook}));
  ASSERT_TRUE(value && value->dictionary());
  EXPECT_EQ(value->dictionary()->get("versionTime").integerValue(), 0) << "stored only after the last mark";
  const size_t before = value->dictionary()->get("marks").array()->count();
  EXPECT_GT(before, 0u);
  EXPECT_LT(before, 5000u);

  const std::string rerun = ok("a", {"open", kBook});
  EXPECT_NE(rerun.find("marks download: ok\nmarks upload: ok"), std::string::npos) << rerun;
  bool sent = false;
  const auto marks = marksOf("a", kBook, &sent);
  EXPECT_EQ(marks.size(), 5000u);
  EXPECT_EQ(std::set<std::string>(marks.begin(), marks.end()).size(), 5000u);
  EXPECT_TRUE(sent) << "merged marks are not sent back";
  EXPECT_EQ(store().requestsWithAction("updateBookCloudSyncReadInfo").size(), 0u);
  const auto after = pf::jsonParse(ok("a", {"marks", kBook}));
  EXPECT_EQ(after->dictionary()->get("versionTime").integerValue(), version);
}

}  // namespace
}  // namespace bookstore
