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
#include "platform/core/format.h"
#include "platform/core/json.h"
#include "platform/core/key_value.h"
#include "platform/system/file_manager.h"
#include "service/qv_http_client.h"
#include "tools/bookstore/actions_sync.h"
#include "tools/bookstore/testing/bookstore_fixture.h"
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
    return "第" + std::to_string(index + 1) + "章";
  }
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
  // made now (by the wall clock the bookstore stamps with).
  seedSyncNotes(store(), account_.id, kBookId, 2);
  note(0, 20, "mine at the same passage", nowSeconds());
  note(5, 0, "mine", nowSeconds());
  std::ostringstream lines;
  auto cycle = std::make_shared<qvsync::Cycle>(kBook, lines);
  manager_->setDelegate(cycle);
  cycle->close(manager_);
  ASSERT_TRUE(runUntil([&] { return cycle->done(); })) << lines.str();
  ASSERT_TRUE(settle());
  EXPECT_FALSE(cycle->failed()) << lines.str();
  EXPECT_EQ(lines.str(),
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
  // two-core machine: the bound is for a hang.
  EXPECT_EQ(sync(true, 0, 300), "marks 0 ok");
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
  EXPECT_GT(row->cloudModifyTime(), now().timeIntervalSince1970() + 500);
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

// ---------------------------------------------------------------------------
// Homes of their own: qvsync processes against the same bookstore.

// Each home is a device of its own (its own keychain); the account allows
// three, so the test process itself stays logged out.
class HomesTest : public testing::BookstoreTest {
 protected:
  struct Outcome {
    int status = -1;  // exit status, or 128 + the signal
    std::string out;
  };

  std::string home(const std::string& name) { return scratch() + "/home-" + name; }

  pid_t start(const std::string& name, std::vector<std::string> args, int* outFd, int* errFd = nullptr) {
    args.insert(args.begin(), {QVSYNC_PATH, "--server", storeURL()});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"QV_HOME=" + home(name), "XDG_CONFIG_HOME=" + home(name) + "/config"};
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("QV_HOME=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0) env.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int pipeFds[2];
    int errFds[2] = {-1, -1};
    EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    if (errFd) EXPECT_EQ(::pipe2(errFds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    if (errFd) posix_spawn_file_actions_adddup2(&actions, errFds[1], 2);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, QVSYNC_PATH, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    *outFd = pipeFds[0];
    if (errFd) {
      ::close(errFds[1]);
      *errFd = errFds[0];
    }
    return pid;
  }
  static std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    ::close(fd);
    return text;
  }
  static Outcome finish(pid_t pid, int outFd) {
    Outcome o;
    o.out = drain(outFd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return o;
  }
  Outcome run(const std::string& name, std::vector<std::string> args) {
    int fd = -1;
    const pid_t pid = start(name, std::move(args), &fd);
    return finish(pid, fd);
  }
  // Runs and keeps what the command said on standard error too.
  Outcome runWithErrors(const std::string& name, std::vector<std::string> args, std::string* err) {
    int fd = -1, errFd = -1;
    const pid_t pid = start(name, std::move(args), &fd, &errFd);
    *err = drain(errFd);
    return finish(pid, fd);
  }
  // Runs and expects success.
  std::string ok(const std::string& name, std::vector<std::string> args) {
    const std::string what = name + ": " + args.front();
    const Outcome o = run(name, std::move(args));
    EXPECT_EQ(o.status, 0) << what << "\n" << o.out;
    return o.out;
  }
  // The live marks of a home, as JSON texts in place order.
  std::vector<std::string> marksOf(const std::string& name, const std::string& book, bool* allSent = nullptr) {
    const auto value = pf::jsonParse(ok(name, {"marks", book}));
    std::vector<std::string> out;
    if (allSent) *allSent = true;
    if (!value || !value->dictionary()) return out;
    const pf::Value marks = value->dictionary()->get("marks");
    for (const auto& m : marks.array() ? *marks.array() : pf::Array()) {
      const pf::Dictionary& d = *m.dictionary();
      if (allSent && d.get("unsent").boolValue()) *allSent = false;
      out.push_back(pf::format("%d:%d %@", d.get("chapter").intValue(), d.get("start").intValue(),
                               d.get("note").stringValue()));
    }
    return out;
  }
};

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
    const std::string prefix = "t" + std::to_string(n);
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

// A home logged in to another account never sends the first account's
// unsent notes into it, nor keeps its version time: the book's notes here
// pass to the new account once the first one's changes went up.
TEST_F(HomesTest, AnAccountSwitchKeepsEachAccountsNotesApart) {
  const std::string book = kBook;
  ok("s-tablet", {"login", "bob@example.com"});
  ok("s-tablet", {"note", book, "4", "20", "25", "bob's"});
  ok("s-tablet", {"close", book});
  ok("s-phone", {"login", "ann@example.com"});
  ok("s-phone", {"note", book, "4", "0", "5", "ann's, sent"});
  ok("s-phone", {"close", book});
  ok("s-phone", {"note", book, "4", "10", "15", "ann's, not sent"});

  ok("s-phone", {"login", "bob@example.com"});
  std::string err;
  EXPECT_EQ(runWithErrors("s-phone", {"open", book}, &err).status, 1);
  EXPECT_NE(err.find("another account"), std::string::npos) << err;
  const auto bob = store().database().accountNamed("bob@example.com");
  const auto ann = store().database().accountNamed("ann@example.com");
  ASSERT_TRUE(bob && ann);
  EXPECT_EQ(syncedNoteCount(store(), bob->id), 1u) << "nothing of ann's went to bob";

  // Ann's change goes up under ann; then bob takes the book's notes over.
  ok("s-phone", {"login", "ann@example.com"});
  ok("s-phone", {"close", book});
  EXPECT_EQ(syncedNoteCount(store(), ann->id), 2u);
  ok("s-phone", {"login", "bob@example.com"});
  ok("s-phone", {"open", book});
  EXPECT_EQ(marksOf("s-phone", book), (std::vector<std::string>{"4:20 bob's"}));
  EXPECT_EQ(syncedNoteCount(store(), bob->id), 1u);
  // And back: ann's notes come back whole, her version time having gone.
  ok("s-phone", {"login", "ann@example.com"});
  ok("s-phone", {"open", book});
  EXPECT_EQ(marksOf("s-phone", book),
            (std::vector<std::string>{"4:0 ann's, sent", "4:10 ann's, not sent"}));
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
  for (int i = 0; i < 20; ++i) ok("a", {"note", kBook, "0", std::to_string(i * 10), std::to_string(i * 10 + 5), "n" + std::to_string(i)});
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
