/*
 * Drives book-file downloads end to end against a scripted local server, then reads back what each
 * one left: the request's form, the shelf row, the files on disk, the notifications and the states
 * told to the cloud shelf. In the first fixture a start helper attaches a progress observer and
 * hands book and handler to the manager; the test then runs the loop until an end notification
 * arrives. Notifications add up within a test, so waits name a running total unless the list was
 * cleared. The second fixture plants damaged files first and then walks through a launch, so
 * nothing may open the database before that.
 */
#include "service/qv_download_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "foundation/qv_version_manager.h"
#include "model/qv_database_manager.h"
#include "model/qv_database_upgrade.h"
#include "model/ebook_test_support.h"
#include "model/qv_sqlite.h"
#include "platform/core/class_registry.h"
#include "platform/core/data.h"
#include "platform/core/observation.h"
#include "platform/core/path.h"
#include "platform/core/plist.h"
#include "platform/system/file_manager.h"
#include "platform/system/user_defaults.h"
#include "platform/testing/platform_test.h"
#include "service/qv_book_file_manager.h"
#include "service/qv_download_handler.h"
#include "service/qv_http_client.h"

namespace {

using pf::testing::Reply;
using Pairs = pf::net::testing::Pairs;

// A file that cannot be read gives "<missing>" while an empty one gives "", so a comparison tells
// the two apart and a failed expectation prints something readable.
std::string fileText(const std::string& path) {
  auto data = pf::Data::contentsOfFile(path);
  return data ? std::string(data->view()) : std::string("<missing>");
}

// Book bytes of the test's own: a ZIP entry's signature, as every EPUB
// starts, then letters, long enough to arrive in several pieces. Books of
// another `seed` differ from the first byte after the signature.
std::string bookBytes(size_t size = 4096, int seed = 0) {
  // The length is given explicitly, so exactly the four signature bytes go in and the letters
  // start at index 4. A `size` below 4 still gives these four bytes.
  std::string bytes("PK\x03\x04", 4);
  for (size_t i = bytes.size(); i < size; ++i) {
    // At index 4, seed 0 gives 28 % 26 = 2, "C"; seed 1 gives 31 % 26 = 5, "F"; seed 2 gives 34 %
    // 26 = 8, "I". Two books of one length but different seeds therefore cannot be mixed in one
    // file without a comparison noticing.
    bytes.push_back(static_cast<char>('A' + (i * 7 + static_cast<size_t>(seed) * 3) % 26));
  }
  return bytes;
}

// With 1024 bytes to a chunk, the default 4096-byte book makes four chunks, while the 64-byte
// books of the simpler tests fit into one.
Reply bookReply(const std::string& bytes) {
  Reply reply;
  reply.contentType = "application/epub+zip";
  reply.body = pf::Data::fromString(bytes);
  reply.chunkBytes = 1024;
  return reply;
}

// Shared ground for the download tests: a scripted server, a fresh shelf database, and recorders
// for progress and cloud writes. The recorders are plain members without a lock, so `start`
// belongs on the test's own thread.
class QVDownloadTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // The configuration has to be bundled before QVReadVersionConfig reads it below. It points the
    // service at the test server, which is why handlers made with no URL of their own still reach
    // it.
    bundlePlist(kVersionConfigFileName,
                pf::Value(pf::Dictionary{{IS_ONLINE_FLAG, "0"},
                                         {HTTP_TEST_URL, serverURL("/service")},
                                         {CHANNLE_ID, "channel-7"}}));
    QVVersionManager::defaultVersionManager()->setIVerDic(QVReadVersionConfig());
    QVHTTPClient::cleanUp();
    auto db = QVDatabaseManager::defaultManager();
    db->createAllBookShelfTables();
    db->createAllBookShelfTriggers();
    // Reads the row at the very moment the cloud is told, which lets a test check the order of the
    // two writes. -100 stands for "no row at that moment", so the two lists keep the same length
    // and index.
    QVDownloadHooks::setModifyCloudBookDownloadState([this](const std::string& id, int state) {
      cloud_.emplace_back(id, state);
      auto row = rowOf(id);
      statesAtCloudWrite_.push_back(row ? row->downloadState() : -100);
    });
    manager_ = QVDownloadManager::defaultManager();
  }
  void TearDown() override {
    // The hook is set through a static function and its lambda captures this fixture, so it has to
    // go before the fixture does; a later call would reach a destroyed object.
    QVDownloadHooks::setModifyCloudBookDownloadState(nullptr);
    PlatformTest::TearDown();
  }

  // A record in memory only, with no row yet. With `appStore` left at 0 a book of type 1 or 2
  // takes the "getBookFile" action; a value of 1 sends it down the receipt path.
  static pf::Ref<QVEBook> book(const std::string& bookId, int type, int appStore = 0) {
    auto book = QVEBook::buildEbook();
    book->setBookId(bookId);
    book->setName("name of " + bookId);
    book->setType(type);
    book->setAppStore(appStore);
    return book;
  }

  // Starts the book the way a screen would and returns the handler. Callers may drop the result:
  // the manager registers the handler under the bookId, and the request itself holds it weakly. A
  // refused book is not registered, so its handler has no such holder.
  pf::Ref<QVDownloadHandler> start(const pf::Ref<QVEBook>& book) {
    auto handler = pf::make<QVDownloadHandler>(&QVDownloadHandler::initDownloadHandlerWithURL,
                                               std::nullopt);
    // Every value the cells would see, in order.
    observations_.push_back(pf::addObserver(
        handler, "downloadProgress", pf::kObserveNew, [this, raw = handler.get()](
                                                          const pf::ObservedChange& change) {
          // Filed under the handler's address, so two starts of one book keep separate histories.
          observed_[raw].push_back(change.newValue.floatValue());
        }));
    // Comes after the observer is attached, otherwise the first progress values could pass
    // unheard.
    manager_->startDwonloadBookWithBook_delegate(book, handler);
    return handler;
  }

  // Asks the database anew, so it shows what was saved rather than what the record in the test's
  // hands says. Null when the book has no row.
  static pf::Ref<QVEBook> rowOf(const std::string& bookId) {
    const pf::ClassInfo* cls = pf::classNamed("QVEBook");
    return std::dynamic_pointer_cast<QVEBook>(
        QVDatabaseManager::defaultManager()->getModelWithModelClass_productId(*cls, bookId));
  }
  // A query that fails gives -1, so it cannot pass for "no rows" where a test expects 0.
  static int64_t rowCount(const std::string& bookId) {
    const pf::ClassInfo* cls = pf::classNamed("QVEBook");
    return QVDatabaseManager::getUsingDBHelper()
        ->rowCount(*cls, "bookId = ?", {pf::Value(bookId)})
        .value_or(-1);
  }
  // Where the finished book belongs. Tests look here both for the whole file and for its absence.
  static std::string bookFile(const std::string& bookId) {
    return QVSandbox::qvCorporationBooksDirectory() + "/" + bookId + ".epub";
  }
  // Partial files are kept apart by kind of request. "read" suits the type 0 books most tests use;
  // the test of a bought book passes "bought".
  static std::string partialFile(const std::string& bookId, const std::string& kind = "read") {
    return QVBookFileManager::partialDownloadPath(QVSandbox::cachePath(), kind, bookId);
  }

  // Counts since the test began or since the last clearNotifications; each comparison adds 1 or 0.
  size_t count(const std::string& name) const {
    size_t n = 0;
    for (const auto& posted : notifications()) n += posted.name == name;
    return n;
  }
  // Waits until completed and failed downloads together reach `ends`. The number is a total, not
  // an increase: a second download in the same test waits for 2 unless the notifications were
  // cleared between. A pause is no end and does not count.
  bool waitForEnd(size_t ends) {
    return runUntil([&] {
      return count(DownloadBookFileCompletedNotification) +
                 count(DownloadBookFileFailedNotification) >=
             ends;
    });
  }
  // The states in the order they were told, without their ids; enough where a test downloads one
  // book at a time.
  std::vector<int> cloudStates() const {
    std::vector<int> states;
    for (const auto& [id, state] : cloud_) states.push_back(state);
    return states;
  }
  // A handler that reported nothing gets an empty list here, so callers check for emptiness before
  // they use back().
  const std::vector<float>& observed(const pf::Ref<QVDownloadHandler>& handler) {
    return observed_[handler.get()];
  }

  pf::Ref<QVDownloadManager> manager_;
  std::vector<std::pair<std::string, int>> cloud_;
  // Runs parallel to cloud_: entry n is the row's state when cloud_ entry n was written.
  std::vector<int> statesAtCloudWrite_;
  // Held for the whole test, so that observers attached by `start` outlive the call.
  std::vector<pf::Observation> observations_;
  std::map<const QVDownloadHandler*, std::vector<float>> observed_;
};

// ---- Requests ----

struct RequestCase {
  const char* name;
  int type;
  // Matters for types 1 and 2 only, where 1 selects the receipt request; other types ignore it.
  int appStore;
  bool receipt;   // IAP.plist holds a receipt for the book
  Pairs action;   // the pairs between the common ones and the token
};

// Compares the whole form, order included, for each branch of actionParametersForBook. Two cases
// carry bait: the "nearby shelf" book has appStore 1 yet must not take the store action, and the
// "borrowed" one has a receipt on file that must not be sent.
TEST_F(QVDownloadTest, EachKindOfBookAsksForItsFileWithItsActionAndTheTokenLast) {
  QVGlobal::setToken("tok-9");
  const std::vector<RequestCase> cases = {
      {"free", 0, 0, false, {{"action", "getReadBookFile"}, {"productId", "b"}, {"version", "1.0"}}},
      {"nearby shelf", 3, 1, false,
       {{"action", "getReadBookFile"}, {"productId", "b"}, {"version", "1.0"}}},
      {"bought, store", 1, 1, true, {{"action", "iapBookFile"}, {"receiptData", "RCPT-b"}}},
      {"bought, store, no receipt", 1, 1, false, {{"action", "iapBookFile"}}},
      {"borrowed", 2, -1, true, {{"action", "getBookFile"}, {"productId", "b"}, {"version", "1.0"}}},
      {"unknown kind", 7, 0, false, {}},
  };
  // A default reply rather than one per action, because the unknown kind sends no action to match
  // on.
  server().setDefaultReply(bookReply(bookBytes(64)));
  // This is the older file in Documents, the last place receiptForBook looks. Finding the receipt
  // here also shows that the search goes on when the Library holds none.
  const std::string receipts = QVSandbox::documentPath() + "/IAP.plist";
  for (size_t i = 0; i < cases.size(); ++i) {
    const RequestCase& c = cases[i];
    SCOPED_TRACE(c.name);
    // Clears what the case before wrote; otherwise "bought, store, no receipt" would find the
    // receipt of the case above it.
    pf::FileManager::removeItem(receipts);
    if (c.receipt) {
      // The second entry shows that the receipt is picked by bookId and not merely taken from the
      // file.
      ASSERT_TRUE(pf::plist::writeToFile(
          pf::Value(pf::Dictionary{{"b", "RCPT-b"}, {"other", "RCPT-o"}}), receipts));
    }
    auto b = book("b", c.type, c.appStore);
    // With a nonzero _id the manager skips both the lookup and the insert of a row, leaving the
    // request as the thing under test.
    b->set_id(static_cast<int32_t>(100 + i));  // a row of its own is not needed here
    start(b);
    // Notifications pile up across the cases, so case 0 waits for one end, case 1 for two, and so
    // on.
    ASSERT_TRUE(waitForEnd(i + 1)) << failureContext();

    const auto sent = lastRequest();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "POST");
    EXPECT_EQ(sent->path, "/service");
    EXPECT_NE(sent->header("Content-Type").value_or("").find("multipart/form-data"),
              std::string::npos);
    // Built in the order the manager sets the values: common parameters, then the action's pairs,
    // then the token. Pairs is a list, so a parameter in the wrong place fails just as a wrong
    // value does.
    Pairs expected;
    for (const auto& [key, value] : QVHTTPClient::defaultClient()->getDefaultParameters()) {
      expected.emplace_back(key, value.stringValue().utf8());
    }
    expected.insert(expected.end(), c.action.begin(), c.action.end());
    expected.emplace_back("token", "tok-9");
    EXPECT_EQ(sent->form, expected);
  }
}

// Covers both refusals: a bookId that is not one plain name, which stops before any row is made,
// and a handler without folders, which stops later, when the request is being built.
TEST_F(QVDownloadTest, BookIdsThatAreNotOnePlainNameAreRefused) {
  for (const std::string id : {"", ".", "..", "../x", "a/b"}) {
    SCOPED_TRACE(id);
    start(book(id, 0));
    // The id is checked before the insert, so a refused book must leave no row behind.
    EXPECT_EQ(rowCount(id), 0);
  }
  // Folders that could not be made come back empty; nothing goes to the root.
  auto noFolders = pf::make<QVDownloadHandler>(
      &QVDownloadHandler::initDownloadHandlerWithURL_destinationPath_tempPath,
      serverURL("/service"), std::string(), std::string());
  auto b = book("77", 0);
  // A nonzero _id keeps the manager from making a row, so this start goes straight on to the
  // folder check in downloadEBookWithEBook_andHandler.
  b->set_id(3);
  manager_->startDwonloadBookWithBook_delegate(b, noFolders);
  // Gives a wrongly queued request time to show itself; without this the empty lists below would
  // prove little.
  advance(1);
  EXPECT_TRUE(settle());
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(notifications().empty());
  EXPECT_TRUE(manager_->queue()->requests().empty());
}

// Each account's receipts file lies in Library under a name of its own
// that a file system takes, whatever the account's id holds.
TEST_F(QVDownloadTest, EveryAccountsReceiptsFileIsOneFileOfItsOwnInLibrary) {
  const std::string library = QVSandbox::libraryPath() + "/";
  std::vector<std::string> paths;
  // The ids take each naming path. "u1" is plain and becomes "IAP.a-u1.plist"; "../IAP", "a/b" and
  // the six-byte Chinese name are written as hex; the two of 300 and 301 bytes are over the limit
  // of 64 and are named by digest. In hex, 300 bytes would need 600 characters.
  for (const std::string& id : {std::string("u1"), std::string("../IAP"), std::string("a/b"),
                               std::string(300, 'x'), std::string(300, 'x') + "/", std::string("用户")}) {
    // Cut to 20 bytes so that the long ids do not flood a failure message.
    SCOPED_TRACE(id.substr(0, 20));
    const std::string path = QVDownloadManager::receiptsFilePathForAccount(id);
    ASSERT_EQ(path.compare(0, library.size(), library), 0) << path;
    const std::string name = path.substr(library.size());
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    // 255 is the usual limit on one file name; the write below puts the name to the real test.
    EXPECT_LE(name.size(), 255u) << name;
    EXPECT_TRUE(pf::Data::fromString("{}").writeToFile(path)) << path;
    paths.push_back(path);
  }
  // std::unique removes neighbouring duplicates only, hence the sort. If nothing is removed, no
  // two ids share a file.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(std::unique(paths.begin(), paths.end()), paths.end());
  // The empty id means nobody is logged in and maps to the shared file instead of an "a-" name
  // with nothing after it.
  EXPECT_EQ(QVDownloadManager::receiptsFilePathForAccount(""), QVDownloadManager::receiptsFilePath());
}

// ---- A new book ----

TEST_F(QVDownloadTest, ANewBookGetsOneRowItsFileAndTheCloudStates) {
  // Set before the start, because the name and id are copied into the row when it is inserted, as
  // the checks below expect.
  QVGlobal::setUserName("reader-1");
  QVGlobal::setUserId("u-77");
  const std::string bytes = bookBytes();
  server().replyToAction("getReadBookFile", bookReply(bytes));
  auto b = book("1001", 0);
  // The manager turns the texts "null" and "(null)" into an empty desc before the insert, so the
  // row must not show the word.
  b->setDesc("(null)");
  auto handler = start(b);

  // The row is there before the request runs.
  ASSERT_NE(b->_id(), 0);
  // No loop has run yet. Request callbacks arrive on the main thread, which is busy here, so the
  // row still has to say "requested" and not "running".
  auto row = rowOf("1001");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->_id(), b->_id());
  EXPECT_EQ(row->downloadState(), QVEBook::kDownloadRequested);
  EXPECT_EQ(row->groupId(), -1);
  EXPECT_EQ(row->isNew(), 1);
  EXPECT_EQ(row->user().utf8(), "reader-1");
  EXPECT_EQ(row->userId().utf8(), "u-77");
  EXPECT_EQ(row->desc().utf8(), "");
  EXPECT_EQ(count(kAddEbookToshelfNotification), 1u);
  EXPECT_EQ(manager_->getDownloadHandlerWithEBook(b), handler);

  // From here the loop runs: the request goes out, the bytes arrive and the handler puts the book
  // in place.
  ASSERT_TRUE(waitForEnd(1)) << failureContext();
  EXPECT_EQ(count(DownloadBookFileCompletedNotification), 1u);
  EXPECT_EQ(fileText(bookFile("1001")), bytes);
  // Both places the bytes passed through must be empty: the partial file that grew during the
  // transfer and the received file it became before the move into the books folder.
  EXPECT_FALSE(pf::FileManager::fileExists(partialFile("1001")));
  EXPECT_FALSE(pf::FileManager::fileExists(handler->receivedPathForBook(*b)));
  row = rowOf("1001");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->downloadState(), QVEBook::kDownloadDone);
  EXPECT_EQ(row->downloadProgress(), 1.0f);
  // 1 when the transfer started and 3 when the book was in place; a paused or failed download ends
  // with 2 instead.
  EXPECT_EQ(cloudStates(), (std::vector<int>{1, 3}));
  // The cloud heard "started" once the row said "running".
  EXPECT_EQ(statesAtCloudWrite_.front(), QVEBook::kDownloadRunning);
  // The lower bound is strict because a progress of 0 is not announced, so a 0 among the observed
  // values would be an error.
  ASSERT_FALSE(observed(handler).empty());
  EXPECT_EQ(observed(handler).back(), 1.0f);
  for (float p : observed(handler)) EXPECT_TRUE(p > 0 && p <= 1) << p;

  // Starting it again makes no second row and no second announcement.
  start(b);
  // The total is 2 because the first download's end is still in the list. `b` now has its _id, so
  // the start goes past the insert and the shelf announcement, which the two counts confirm.
  ASSERT_TRUE(waitForEnd(2)) << failureContext();
  EXPECT_EQ(rowCount("1001"), 1);
  EXPECT_EQ(count(kAddEbookToshelfNotification), 1u);
}

// The record the tests of every screen start from is the one a download
// leaves: each kind of store book, made as the book's detail screen makes it,
// ends with the columns ebook_test::downloadedStoreBook gives.
TEST_F(QVDownloadTest, ADownloadedStoreBookIsTheRecordTheTestsStartFrom) {
  QVGlobal::setUserName("reader-1");
  QVGlobal::setUserId("u-77");
  server().setDefaultReply(bookReply(bookBytes()));
  size_t ends = 0;
  // The three ids are "200", "201" and "202", so the rows do not meet.
  for (const int32_t type : {0, 1, 2}) {
    const std::string id = "20" + std::to_string(type);
    SCOPED_TRACE(id);
    auto b = QVEBook::buildEbook();
    b->setBookId(id);
    b->setType(type);
    b->setDownloadState(QVEBook::kDownloadRequested);
    b->setCert("");
    // Neither 0 nor -1 is the store value 1, so types 1 and 2 both ask with "getBookFile" and no
    // receipt is looked for.
    b->setAppStore(type == 1 ? 0 : -1);
    start(b);
    ASSERT_TRUE(waitForEnd(++ends)) << failureContext();
    auto row = rowOf(id);
    ASSERT_TRUE(row);
    // Compares the columns that tell the kinds of book apart. If a download starts to leave other
    // values, this fails and the shared test record has to follow.
    EXPECT_EQ(ebook_test::kindColumns(*row), ebook_test::kindColumns(*ebook_test::downloadedStoreBook(id, type)));
  }
  EXPECT_EQ(count(DownloadBookFileCompletedNotification), 3u);
}

TEST_F(QVDownloadTest, SavesDuringADownloadKeepWhatTheShelfChangedMeanwhile) {
  Reply slow = bookReply(bookBytes());
  // Four chunks at 0.2 seconds each keep the download running long enough for the shelf's write to
  // land in the middle of it.
  slow.chunkIntervalSeconds = 0.2;
  server().replyToAction("getReadBookFile", slow);
  auto b = book("2002", 0);
  start(b);
  ASSERT_TRUE(runUntil([&] { return b->downloadProgress() > 0; })) << failureContext();
  // The shelf moves the book into a group with its own copy of the record.
  auto shelfCopy = rowOf("2002");
  ASSERT_TRUE(shelfCopy);
  // `b`, the record the download works with, still has the old group and name. If a progress save
  // or the final one wrote the whole record, it would undo these two changes.
  shelfCopy->setGroupId(5);
  shelfCopy->setName("renamed");
  ASSERT_TRUE(QVDatabaseManager::defaultManager()->updateModelWithModelObject(shelfCopy));

  ASSERT_TRUE(waitForEnd(1)) << failureContext();
  auto row = rowOf("2002");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->downloadState(), QVEBook::kDownloadDone);
  EXPECT_EQ(row->groupId(), 5);
  EXPECT_EQ(row->name().utf8(), "renamed");
}

TEST_F(QVDownloadTest, WithoutAHookTheCloudRowsOfTheBookFollowTheDownload) {
  // Takes away the recorder SetUp installed, so that the default handling of cloud rows runs.
  QVDownloadHooks::setModifyCloudBookDownloadState(nullptr);
  auto db = QVDatabaseManager::defaultManager();
  db->upgradeCloudDatabase();
  // One book can have a purchase row and a borrow row under the same id; both must follow the
  // download.
  for (int relation : {1, QVBSCloudBook::kRelationBorrowed}) {
    auto cloud = pf::make<QVBSCloudBook>();
    cloud->setBookID("8008");
    cloud->setRelationType(relation);
    ASSERT_TRUE(db->insertToDBWithCloudBook(cloud));
  }
  // A book that is not downloaded, to show that the update is limited to the bookId in question.
  auto other = pf::make<QVBSCloudBook>();
  other->setBookID("8009");
  ASSERT_TRUE(db->insertToDBWithCloudBook(other));

  server().replyToAction("getReadBookFile", bookReply(bookBytes(64)));
  start(book("8008", 0));
  ASSERT_TRUE(waitForEnd(1)) << failureContext();
  EXPECT_EQ(db->cloudPurchaseBookWithProductID("8008")->downloadState(),
            QVBSCloudBook::kCloudDownloaded);
  EXPECT_EQ(db->cloudBorrowBookWithProductID("8008")->downloadState(),
            QVBSCloudBook::kCloudDownloaded);
  EXPECT_EQ(db->cloudPurchaseBookWithProductID("8009")->downloadState(),
            QVBSCloudBook::kCloudNotDownloaded);
}

// ---- Pause and resume ----

TEST_F(QVDownloadTest, APausedDownloadResumesFromItsPartialFile) {
  const std::string bytes = bookBytes(8192);
  // A server may answer a Range request with the rest of the file or with all of it. The request
  // looks the same in both rounds; the handling of the reply has to differ.
  for (bool honourRange : {true, false}) {
    SCOPED_TRACE(honourRange ? "server honours Range" : "server ignores Range");
    // Each round has an id of its own, so the second does not find the first one's row and
    // finished file.
    const std::string id = honourRange ? "3003" : "3004";
    Reply stalled = bookReply(bytes);
    stalled.stallAfterBytes = 3000;
    server().replyToAction("getReadBookFile", stalled);
    auto b = book(id, 0);
    auto first = start(b);
    // 3000 of 8192 bytes have arrived once the observers heard of them.
    ASSERT_TRUE(runUntil([&] {
      // 3000 / 8192 is about 0.366. Waiting for the observed value, not for time, makes sure the
      // bytes have reached the partial file before the pause.
      return !observed(first).empty() && observed(first).back() >= 3000.0f / 8192;
    })) << failureContext();

    first->pauseDownloadWithEBook(b);
    EXPECT_TRUE(settle());
    // One, in both rounds, since the end of the loop clears the list.
    EXPECT_EQ(count(DownloadBookFilePausedNotification), 1u);
    EXPECT_EQ(rowOf(id)->downloadState(), QVEBook::kDownloadPaused);
    EXPECT_EQ(observed(first).back(), QVDownloadHandler::kProgressStopped);
    EXPECT_EQ(cloudStates(), (std::vector<int>{1, 2}));
    EXPECT_FALSE(pf::FileManager::fileExists(bookFile(id)));
    // The pause must keep exactly what arrived: this size becomes the start of the range asked for
    // next.
    EXPECT_EQ(pf::FileManager::fileSize(partialFile(id)), 3000u);
    EXPECT_TRUE(manager_->queue()->requests().empty());

    Reply whole = bookReply(bytes);
    whole.honourRange = honourRange;
    server().replyToAction("getReadBookFile", whole);
    auto second = start(b);
    ASSERT_TRUE(waitForEnd(1)) << failureContext();
    EXPECT_EQ(count(DownloadBookFileFailedNotification), 0u);
    EXPECT_EQ(count(DownloadBookFileCompletedNotification), 1u);
    // When the server ignores the range, the reply is the whole book and must replace the 3000
    // bytes. Appending it would make 3000 + 8192 = 11192 bytes.
    EXPECT_EQ(fileText(bookFile(id)), bytes);
    EXPECT_EQ(lastRequest()->header("Range"), "bytes=3000-");
    ASSERT_FALSE(observed(second).empty());
    EXPECT_EQ(observed(second).back(), 1.0f);
    EXPECT_EQ(rowOf(id)->downloadState(), QVEBook::kDownloadDone);
    // Both recorders start empty for the second round, so its exact counts and state list hold
    // again.
    clearNotifications();
    cloud_.clear();
  }
}

// A pause does not depend on a queued request: the row, the progress and the cloud must show it
// even when there is nothing to cancel.
TEST_F(QVDownloadTest, PausingABookWithoutARequestStillPausesIt) {
  auto b = book("4004", 0);
  auto handler = pf::make<QVDownloadHandler>(&QVDownloadHandler::initDownloadHandlerWithURL,
                                             std::nullopt);
  // Makes the row directly, without the manager, so that no request exists.
  handler->insertEBookWhenStartedDownload(b);
  handler->pauseDownloadWithEBook(b);
  EXPECT_EQ(rowOf("4004")->downloadState(), QVEBook::kDownloadPaused);
  EXPECT_EQ(handler->downloadProgress(), QVDownloadHandler::kProgressStopped);
  EXPECT_EQ(count(DownloadBookFilePausedNotification), 1u);
  // Just the pause; no start came before it.
  EXPECT_EQ(cloudStates(), (std::vector<int>{2}));
}

// ---- Failures ----

struct FailureCase {
  const char* name;
  Reply reply;
  bool partialKept;  // the partial file is left as it was
  bool oldBook;      // an earlier book file is there and must stay
};

// Separates two kinds of failure. An HTTP error page says nothing about bytes received earlier, so
// the partial file stays; a reply marked as a refusal discards it. In neither case may an earlier
// finished book be touched.
TEST_F(QVDownloadTest, ARefusedOrFailedDownloadEndsInStateThreeWithoutABookFile) {
  Reply refused = bookReply(bookBytes());
  // The body is a complete book, so the header alone has to make the download fail.
  refused.headers = {{"addRunErrorCode", "eyJjb2RlIjo3fQ=="}};
  // The test plants a partial file before any download has made the folder for it.
  pf::FileManager::createDirectory(pf::path::deletingLastComponent(partialFile("5005")), true);
  const std::vector<FailureCase> cases = {
      {"500 page", Reply::text("<h1>server error</h1>", 500), true, false},
      {"404 page", Reply::text("missing", 404), true, true},
      {"refusal header", refused, false, false},
      {"refusal header, earlier book", refused, false, true},
  };
  size_t ends = 0;
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "5005";
    // The cases share one id, so each sets up anew whether an earlier book is there.
    pf::FileManager::removeItem(bookFile(id));
    if (c.oldBook) {
      ASSERT_TRUE(pf::Data::fromString("OLD BOOK").writeToFile(bookFile(id)));
    }
    // Seven bytes for the start to find. They show afterwards whether the partial file was kept,
    // changed or removed.
    ASSERT_TRUE(pf::Data::fromString("EARLIER").writeToFile(partialFile(id)));
    cloud_.clear();
    server().replyToAction("getReadBookFile", c.reply);
    auto b = book(id, 0);
    // The first case has no row and makes one; later cases carry on with the stored record, as a
    // retry from the shelf does.
    if (auto row = rowOf(id)) b = row;
    auto handler = start(b);
    // Raised before the wait, so the same number serves as the expected count of failures below.
    ASSERT_TRUE(waitForEnd(++ends)) << failureContext();
    EXPECT_EQ(count(DownloadBookFileFailedNotification), ends);
    EXPECT_EQ(count(DownloadBookFileCompletedNotification), 0u);
    EXPECT_EQ(rowOf(id)->downloadState(), QVEBook::kDownloadPaused);
    ASSERT_FALSE(observed(handler).empty());
    // The last thing a cell hears is the stop value, not the fraction reached before the failure.
    EXPECT_EQ(observed(handler).back(), QVDownloadHandler::kProgressStopped);
    if (c.oldBook) {
      EXPECT_EQ(fileText(bookFile(id)), "OLD BOOK");
    } else {
      EXPECT_FALSE(pf::FileManager::fileExists(bookFile(id)));
    }
    EXPECT_FALSE(pf::FileManager::fileExists(handler->receivedPathForBook(*b)));
    if (c.partialKept) {
      EXPECT_EQ(fileText(partialFile(id)), "EARLIER");
    } else {
      EXPECT_FALSE(pf::FileManager::fileExists(partialFile(id)))
          << "a refused reply's bytes are not kept for a resume";
    }
    // The cloud shelf shows a failed book as paused.
    EXPECT_EQ(cloudStates(), (std::vector<int>{1, 2}));
  }
}

// Feeds the handler values by hand, with no request, so that the effect of each on observers and
// on the saved row can be followed step by step.
TEST_F(QVDownloadTest, ProgressOutsideZeroToOneStopsTheBookAndZeroChangesNothing) {
  auto handler = pf::make<QVDownloadHandler>(&QVDownloadHandler::initDownloadHandlerWithURL,
                                             std::nullopt);
  std::vector<float> seen;
  auto observation = pf::addObserver(handler, "downloadProgress", pf::kObserveNew,
                                     [&](const pf::ObservedChange& change) {
                                       seen.push_back(change.newValue.floatValue());
                                     });
  auto b = book("6006", 0);
  handler->insertEBookWhenStartedDownload(b);
  // Changed in memory only: the row still says "requested". The check after setProgress(0) relies
  // on this difference to see that nothing was saved.
  b->setDownloadState(QVEBook::kDownloadRunning);
  handler->setDownloadBook(b);

  handler->setProgress(0);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(rowOf("6006")->downloadState(), QVEBook::kDownloadRequested);

  // Observers hear every step; the row is written at most every
  // kProgressSaveInterval seconds, and again at every change of state.
  handler->setProgress(0.25f);
  // 0.25 was saved at once; 0.5 comes within the save interval, so observers hear it but the row
  // stays at 0.25.
  handler->setProgress(0.5f);
  EXPECT_EQ(rowOf("6006")->downloadProgress(), 0.25f);
  // Once the interval has passed, 0.625 is written and starts a new interval, in which 0.75 again
  // reaches the observers only.
  advance(QVDownloadHandler::kProgressSaveInterval);
  handler->setProgress(0.625f);
  handler->setProgress(0.75f);
  EXPECT_EQ(rowOf("6006")->downloadProgress(), 0.625f);
  // 1.5 stops the book. The change of state forces a save, and that save carries the last good
  // value, 0.75, which had been waiting, not the 1.5.
  handler->setProgress(1.5f);
  EXPECT_EQ(rowOf("6006")->downloadState(), QVEBook::kDownloadPaused);
  EXPECT_EQ(rowOf("6006")->downloadProgress(), 0.75f);
  // The step before left the book paused; it has to run again for the NaN to be seen stopping it.
  b->setDownloadState(QVEBook::kDownloadRunning);
  handler->setProgress(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(rowOf("6006")->downloadState(), QVEBook::kDownloadPaused);
  // Seven values went in and six were heard: the 0 was silent. The NaN is left out of the list
  // comparison and checked with isnan, because NaN is not equal even to itself.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(std::vector<float>(seen.begin(), seen.begin() + 5),
            (std::vector<float>{0.25f, 0.5f, 0.625f, 0.75f, 1.5f}));
  EXPECT_TRUE(std::isnan(seen[5]));
}

// ---- Faults: the book on disk is whole or absent, and the row says which ----

struct FaultCase {
  const char* name;
  // Scripts the server and runs the download of `b` to its end.
  std::function<void(const pf::Ref<QVEBook>& b)> run;
  std::string expectedFile;  // the book file afterwards; "" when there must be none
  bool refusedInfo = false;  // the failure says the server refused the book
};

// Each case starts from a book on the shelf whose row holds a progress of
// 0.25 from an earlier attempt; the row may show 1.0 only with the whole book.
TEST_F(QVDownloadTest, DownloadFaultsNeverLeaveABookReportedCompleteThatIsNot) {
  // Same length but different letters right after the signature, so a file joined from the two
  // would have a believable size and still fail the comparison.
  const std::string sample = bookBytes(8192, 1);
  const std::string whole = bookBytes(8192, 2);
  Reply refused = bookReply(whole);
  refused.headers = {{"addRunErrorCode", "eyJjb2RlIjo3fQ=="}};
  Reply dropped = bookReply(whole);
  // The connection closes with 5000 of 8192 bytes sent, leaving a transfer that ends without being
  // complete.
  dropped.closeAfterBytes = 5000;

  // The lambdas refer to the replies and byte strings above, which live until the test returns;
  // that covers each run.
  const std::vector<FaultCase> cases = {
      {"paused sample, then bought",
       [&](const pf::Ref<QVEBook>& b) {
         Reply stalled = bookReply(sample);
         stalled.stallAfterBytes = 3000;
         server().replyToAction("getReadBookFile", stalled);
         // Type 0 asks with "getReadBookFile", so these bytes go into the partial file of the
         // "read" kind.
         b->setType(0);
         auto first = start(b);
         ASSERT_TRUE(runUntil([&] {
           return !observed(first).empty() && observed(first).back() >= 3000.0f / 8192;
         })) << failureContext();
         first->pauseDownloadWithEBook(b);
         EXPECT_TRUE(settle());
         EXPECT_EQ(pf::FileManager::fileSize(partialFile(b->bookId().utf8())), 3000u);
         // The purchase turns the sample into the bought book.
         server().replyToAction("getBookFile", bookReply(whole));
         // With appStore at 0 this now asks with "getBookFile". That is another kind of request,
         // so the start removes the sample's partial file before it queues.
         b->setType(1);
         start(b);
         ASSERT_TRUE(waitForEnd(1)) << failureContext();
         EXPECT_EQ(lastRequest()->formValue("action"), "getBookFile");
         EXPECT_FALSE(lastRequest()->header("Range").has_value())
             << "the sample's bytes are not the bought book's beginning";
         EXPECT_FALSE(pf::FileManager::fileExists(partialFile(b->bookId().utf8())));
       },
       whole},
      {"second start while running, three times over",
       [&](const pf::Ref<QVEBook>& b) {
         // The stopped requests must hand the one partial file on cleanly: 1000 bytes after the
         // first round, 2000 after the second, 3000 after the third.
         for (int round = 1; round <= 3; ++round) {
           SCOPED_TRACE(round);
           // Each round adds 1000 bytes to the one partial file.
           Reply stalled = bookReply(whole);
           stalled.stallAfterBytes = 1000;
           server().replyToAction("getReadBookFile", stalled);
           // Another screen starts the book again with a record of its own.
           auto again = round == 1 ? b : book(b->bookId().utf8(), 0);
           auto handler = start(again);
           ASSERT_TRUE(runUntil([&] {
             return !observed(handler).empty() &&
                    observed(handler).back() >= 1000.0f * round / 8192;
           })) << failureContext();
           EXPECT_EQ(again->_id(), b->_id()) << "the book's row, not a second one";
           // Both the stalled request and the new one would be counted here if the start did not
           // stop the former.
           EXPECT_EQ(manager_->queue()->requests().size(), 1u);
         }
         server().replyToAction("getReadBookFile", bookReply(whole));
         start(book(b->bookId().utf8(), 0));
         ASSERT_TRUE(waitForEnd(1)) << failureContext();
         // Reaching 3000 shows that each restart resumed; starting over each time would leave
         // 1000.
         EXPECT_EQ(lastRequest()->header("Range"), "bytes=3000-");
       },
       whole},
      {"200 with an empty body",
       [&](const pf::Ref<QVEBook>& b) {
         // A success status with nothing in it must count as a failure, not as an empty book.
         server().replyToAction("getReadBookFile", Reply::text(""));
         start(b);
         ASSERT_TRUE(waitForEnd(1)) << failureContext();
       },
       ""},
      {"200 with an error page",
       [&](const pf::Ref<QVEBook>& b) {
         // A success status with a page in place of a book: the status alone must not be taken as
         // proof.
         server().replyToAction("getReadBookFile",
                                  Reply::text("<html><body>请先登录</body></html>"));
         start(b);
         ASSERT_TRUE(waitForEnd(1)) << failureContext();
       },
       ""},
      {"refused by the server",
       [&](const pf::Ref<QVEBook>& b) {
         server().replyToAction("getReadBookFile", refused);
         start(b);
         ASSERT_TRUE(waitForEnd(1)) << failureContext();
       },
       "", true},
      {"connection dropped mid-body",
       [&](const pf::Ref<QVEBook>& b) {
         server().replyToAction("getReadBookFile", dropped);
         start(b);
         ASSERT_TRUE(waitForEnd(1)) << failureContext();
         // Asks for some bytes and not for exactly 5000, as how many reached the file before the
         // break is not what matters here.
         EXPECT_GT(pf::FileManager::fileSize(partialFile(b->bookId().utf8())).value_or(0), 0u)
             << "what arrived is kept for the next start";
       },
       ""},
      {"disk full while the book is put in place",
       [&](const pf::Ref<QVEBook>& b) {
         // Stands in for a move that runs out of space: it leaves a half-written file that even
         // begins with the right signature, then reports failure.
         QVBookFileManager::setStagingMoverForTesting(
             [](const std::string&, const std::string& to) {
               EXPECT_TRUE(pf::Data::fromString("PK\x03\x04 half").writeToFile(to));
               return false;
             });
         server().replyToAction("getReadBookFile", bookReply(whole));
         start(b);
         ASSERT_TRUE(waitForEnd(1)) << failureContext();
         // The mover is set through a static function, so it would stay in force for later
         // downloads if it were not taken out.
         QVBookFileManager::setStagingMoverForTesting(nullptr);
       },
       ""},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const FaultCase& c = cases[i];
    SCOPED_TRACE(c.name);
    // Lets each case count from zero, which is why the lambdas wait for one end.
    clearNotifications();
    // Ids run from "7100" upwards, one for each case, so rows and files do not carry over.
    const std::string id = std::to_string(7100 + i);
    auto b = book(id, 0);
    b->setDownloadProgress(0.25f);
    // This handler serves to insert the row and is not registered with the manager, so it plays no
    // part in the download that follows.
    auto shelf = pf::make<QVDownloadHandler>(&QVDownloadHandler::initDownloadHandlerWithURL,
                                             std::nullopt);
    shelf->insertEBookWhenStartedDownload(b);
    ASSERT_NE(b->_id(), 0);

    // An ASSERT that fails inside the lambda leaves the lambda and not the test, so the checks
    // below still run and report what was left behind.
    c.run(b);
    EXPECT_TRUE(settle());

    // An expected file means the case ends well; "" selects the failure checks, including which of
    // the two notifications must have come.
    const bool complete = !c.expectedFile.empty();
    EXPECT_EQ(rowCount(id), 1);
    auto row = rowOf(id);
    ASSERT_TRUE(row);
    if (complete) {
      EXPECT_EQ(fileText(bookFile(id)), c.expectedFile);
      EXPECT_EQ(row->downloadState(), QVEBook::kDownloadDone);
      EXPECT_EQ(row->downloadProgress(), 1.0f);
    } else {
      EXPECT_FALSE(pf::FileManager::fileExists(bookFile(id)));
      EXPECT_EQ(row->downloadState(), QVEBook::kDownloadPaused);
      // The exact value depends on how far the case got; what counts is that the row does not
      // claim a whole book.
      EXPECT_LT(row->downloadProgress(), 1.0f);
    }
    // A refusal leaves the saved progress at the 0.25 it had before the attempt, although the
    // reply brought bytes.
    if (c.refusedInfo) { EXPECT_EQ(row->downloadProgress(), 0.25f) << "where it was"; }
    EXPECT_EQ(count(DownloadBookFileCompletedNotification), complete ? 1u : 0u);
    EXPECT_EQ(count(DownloadBookFileFailedNotification), complete ? 0u : 1u);
    for (const auto& posted : notifications()) {
      if (posted.name != DownloadBookFileFailedNotification) continue;
      // A missing reason reads as "(null)", so this also checks that ordinary failures carry none.
      EXPECT_EQ(posted.userInfo.get(QVDownloadHandler::kFailureReasonKey).description(),
                c.refusedInfo ? "refused" : "(null)");
    }
    // Nothing half-made is left where the shelf or a later start would see i
    const std::string books = QVSandbox::qvCorporationBooksDirectory();
    // The name a book has while it is being put in place. The disk-full case would leave its half
    // file here if the handler did not clean up.
    EXPECT_FALSE(pf::FileManager::fileExists(bookFile(id) + ".installing"));
    for (const std::string& kind : QVBookFileManager::downloadKinds()) {
      EXPECT_FALSE(pf::FileManager::fileExists(
          QVBookFileManager::receivedDownloadPath(QVSandbox::cachePath(), kind, id)));
    }
  }
}

// A partial file must not outlive the removal of its book. The id is the same when it is bought
// again, so leftover bytes would be taken for the beginning of the new file.
TEST_F(QVDownloadTest, ABookPutBackOnTheShelfNeverContinuesTheOneRemoved) {
  const std::string first = bookBytes(8192, 3);
  const std::string second = bookBytes(8192, 4);
  Reply stalled = bookReply(first);
  stalled.stallAfterBytes = 2000;
  server().replyToAction("getBookFile", stalled);
  // Type 1 with appStore 0 asks with "getBookFile" and keeps its bytes under the "bought" kind.
  auto b = book("7300", 1);
  auto handler = start(b);
  ASSERT_TRUE(runUntil([&] {
    return !observed(handler).empty() && observed(handler).back() >= 2000.0f / 8192;
  })) << failureContext();
  handler->pauseDownloadWithEBook(b);
  EXPECT_TRUE(settle());
  // Makes sure there is something to remove; otherwise the check after the deletion would pass for
  // nothing.
  ASSERT_TRUE(pf::FileManager::fileExists(partialFile("7300", "bought")));

  // The shelf deletes the book; later it is bought again.
  QVBookFileManager::removeEBookFileWithEBook(b);
  ASSERT_TRUE(QVDatabaseManager::defaultManager()->deleteModelWithObject(b));
  EXPECT_FALSE(pf::FileManager::fileExists(partialFile("7300", "bought")));
  server().replyToAction("getBookFile", bookReply(second));
  // A fresh record: the row is gone too, so this start makes a new one.
  start(book("7300", 1));
  ASSERT_TRUE(waitForEnd(1)) << failureContext();
  EXPECT_FALSE(lastRequest()->header("Range").has_value());
  // Had the 2000 old bytes been kept and continued, the length could still be right while the
  // beginning belonged to the other book.
  EXPECT_EQ(fileText(bookFile("7300")), second);
}

// ---- The queue ----

TEST_F(QVDownloadTest, StartsFromSeveralThreadsEachMakeTheirRowAndRequest) {
  server().replyToAction("getReadBookFile", bookReply(bookBytes(64)));
  std::vector<pf::Ref<QVEBook>> books;
  for (int i = 0; i < 4; ++i) books.push_back(book("90" + std::to_string(i), 0));
  std::vector<pf::Ref<QVDownloadHandler>> handlers;
  // Handlers are made here and passed to the manager directly, because the fixture's `start`
  // appends to lists that have no lock.
  for (size_t i = 0; i < books.size(); ++i) {
    handlers.push_back(pf::make<QVDownloadHandler>(&QVDownloadHandler::initDownloadHandlerWithURL,
                                                   std::nullopt));
  }
  std::vector<std::thread> threads;
  for (size_t i = 0; i < books.size(); ++i) {
    // `i` is copied, since the loop goes on changing it while the threads run; the vectors are
    // shared by reference and outlive the join below.
    threads.emplace_back([&, i] { manager_->startDwonloadBookWithBook_delegate(books[i], handlers[i]); });
  }
  for (auto& thread : threads) thread.join();
  // The callbacks need the main thread, so the downloads reach their ends here, after the threads
  // have returned from their starts.
  ASSERT_TRUE(waitForEnd(books.size())) << failureContext();
  EXPECT_EQ(count(DownloadBookFileCompletedNotification), books.size());
  EXPECT_EQ(count(kAddEbookToshelfNotification), books.size());
  for (const auto& b : books) {
    EXPECT_EQ(rowCount(b->bookId().utf8()), 1);
    EXPECT_EQ(rowOf(b->bookId().utf8())->downloadState(), QVEBook::kDownloadDone);
    EXPECT_EQ(fileText(bookFile(b->bookId().utf8())), bookBytes(64));
  }
}

TEST_F(QVDownloadTest, AFourthDownloadWaitsForOneOfThreeAndPauseAllStopsEveryOne) {
  Reply stalled = bookReply(bookBytes());
  // A transfer that stalls at 100 bytes keeps its slot, so a fourth request can start only when
  // one of the three is stopped.
  stalled.stallAfterBytes = 100;
  server().replyToAction("getReadBookFile", stalled);
  std::vector<pf::Ref<QVEBook>> books;
  for (const char* id : {"71", "72", "73", "74"}) {
    books.push_back(book(id, 0));
    start(books.back());
  }
  ASSERT_TRUE(runUntil([&] { return server().requestCount() == 3; })) << failureContext();
  // Reaching three requests does not show that a fourth stays away; a further second without one
  // does.
  advance(1);
  EXPECT_EQ(server().requestCount(), 3u);
  EXPECT_EQ(rowOf("74")->downloadState(), QVEBook::kDownloadRequested) << "still waiting";
  // The queue lists waiting requests as well as running ones, so pauseAllDownloadTask can find
  // both.
  EXPECT_EQ(manager_->queue()->requests().size(), 4u);

  // Frees one slot; the waiting request for "74" must then reach the server without a new start.
  manager_->getDownloadHandlerWithEBook(books[0])->pauseDownloadWithEBook(books[0]);
  ASSERT_TRUE(runUntil([&] { return server().requestCount() == 4; })) << failureContext();

  manager_->pauseAllDownloadTask();
  EXPECT_TRUE(settle());
  // One from the single pause and three from the pause of the rest. The book paused first has no
  // request left, so it is not paused twice.
  EXPECT_EQ(count(DownloadBookFilePausedNotification), 4u);
  EXPECT_EQ(count(DownloadBookFileFailedNotification), 0u);
  for (const auto& b : books) {
    EXPECT_EQ(rowOf(b->bookId().utf8())->downloadState(), QVEBook::kDownloadPaused);
    EXPECT_TRUE(manager_->getDownloadHandlerWithEBook(b)) << "handlers stay registered";
  }
  EXPECT_TRUE(manager_->queue()->requests().empty());
  // Pausing keeps the registration; it takes this call to end it.
  manager_->removeDownloadHandlerWithEBook(books[0]);
  EXPECT_FALSE(manager_->getDownloadHandlerWithEBook(books[0]));
}

}  // namespace

// ---- Damaged files at launch ----

namespace {

// A binary property list whose only key, "中" followed by a NUL, is written
// in UTF-16: the property-list library stops the process on it.
const std::string kNulKeyPlist(
    "bplist00\xD1\x01\x02\x62\x4E\x2D\x00\x00\x10\x01\x08\x0B\x10\x00\x00\x00\x00"
    "\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x12",
    53);

// Which file is spoiled before the launch. The hot journal differs from the rest: its database can
// be recovered, so nothing is set aside.
enum class Damage { kRandomDatabase, kHotJournal, kNulKeyPreferences, kNulKeyReceipts };

struct DamageCase {
  const char* name;
  Damage damage;
};

// googletest finds this through the type's namespace and prints the case's name; without it a
// failure would show the bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// Runs one launch for each kind of damage. The damage is planted in the test body, after SetUp and
// before `launch`.
class DamagedFilesTest : public pf::testing::PlatformTest,
                         public ::testing::WithParamInterface<DamageCase> {
 protected:
  // Makes no tables, unlike the other fixture: the upgrade inside `launch` has to be what meets
  // the files first.
  void SetUp() override {
    PlatformTest::SetUp();
    bundlePlist(kVersionConfigFileName,
                pf::Value(pf::Dictionary{{IS_ONLINE_FLAG, "0"},
                                         {HTTP_TEST_URL, serverURL("/service")},
                                         {CHANNLE_ID, "channel-7"}}));
    QVVersionManager::defaultVersionManager()->setIVerDic(QVReadVersionConfig());
    QVHTTPClient::cleanUp();
    // An empty hook keeps cloud rows out of these tests, which look at the shelf, the settings and
    // the receipts.
    QVDownloadHooks::setModifyCloudBookDownloadState([](const std::string&, int) {});
  }
  void TearDown() override {
    QVDownloadHooks::setModifyCloudBookDownloadState(nullptr);
    PlatformTest::TearDown();
  }

  static std::string databasePath() {
    return QVDatabaseManager::defaultManager()->currentDatabasePath();
  }
  static std::string olderDatabasePath() {
    return QVDatabaseManager::defaultManager()->previousDatabasePath();
  }
  // The older receipts file in Documents. receiptForBook comes to it last, after finding nothing
  // in the Library.
  static std::string receiptsPath() { return QVSandbox::documentPath() + "/IAP.plist"; }

  // What a launch does with the files: the settings are read, the database
  // is upgraded, then a bought book comes down (which reads the purchase
  // receipts and writes the shelf).
  void launch() {
    // Read before anything else, and kept so that the test can tell what damaged preferences
    // turned into.
    settingsAtLaunch_ = pf::UserDefaults::standardUserDefaults()->dictionaryRepresentation();
    QVDatabaseUpgrade::defaultUpgrader()->upgradeDatabase();
    server().replyToAction("iapBookFile", bookReply(bookBytes(64)));
    auto b = QVEBook::buildEbook();
    b->setBookId("7777");
    // Type 1 together with appStore 1 is the one combination that makes the download read the
    // receipts.
    b->setType(1);
    b->setAppStore(1);
    auto handler = pf::make<QVDownloadHandler>(&QVDownloadHandler::initDownloadHandlerWithURL,
                                               std::nullopt);
    QVDownloadManager::defaultManager()->startDwonloadBookWithBook_delegate(b, handler);
    // Either ending stops the wait, so a failed download shows up in the checks at once and not as
    // a timeout.
    ASSERT_TRUE(runUntil([&] {
      for (const auto& posted : notifications()) {
        if (posted.name == DownloadBookFileCompletedNotification ||
            posted.name == DownloadBookFileFailedNotification) {
          return true;
        }
      }
      return false;
    })) << failureContext();
  }

  // The files "<path>.damaged-*" beside `path`.
  static std::vector<std::string> keptAside(const std::string& path) {
    std::vector<std::string> kept;
    const std::string folder = pf::path::deletingLastComponent(path);
    // For "IAP.plist" the prefix is "IAP.plist.damaged-". What follows it is left open, so the
    // test does not depend on how the name is completed.
    const std::string prefix = pf::path::lastComponent(path) + ".damaged-";
    for (const std::string& name : pf::FileManager::contentsOfDirectory(folder).value_or(std::vector<std::string>{})) {
      if (name.rfind(prefix, 0) == 0) kept.push_back(folder + "/" + name);
    }
    return kept;
  }

  // An older release's database, stopped in the middle of a transaction: the
  // file holds part of the change and the journal beside it what it
  // replaced. Three shelf books were committed before.
  void writeOlderDatabaseWithHotJournal() {
    // Built in a scratch folder and copied from there while the transaction is still open, which
    // is how the files of a stopped process look.
    const std::string work = scratch() + "/crashed/QVReader.db";
    ASSERT_TRUE(pf::FileManager::createDirectory(pf::path::deletingLastComponent(work), true));
    QVSqliteDatabase db;
    ASSERT_TRUE(db.open(work));
    std::string columns = "c0 INTEGER PRIMARY KEY";
    // Columns c1 to c24 join the key c0. The book ids go into c1, and the launch has to carry them
    // over to the new shelf.
    for (int c = 1; c <= 24; ++c) columns += ", c" + std::to_string(c);
    ASSERT_TRUE(db.executeScript(
        "PRAGMA journal_mode = DELETE; CREATE TABLE ShelfBooksTable (" + columns + ");"
        "INSERT INTO ShelfBooksTable (c1, c3) VALUES ('9001', 'one'), ('9002', 'two'),"
        " ('9003', 'three');"))
        << db.lastError();
    // A cache of a few pages: the change spills into the file before the
    // commit that never comes.
    ASSERT_TRUE(db.executeScript(
        "PRAGMA cache_size = 2; BEGIN; DELETE FROM ShelfBooksTable;"
        "CREATE TABLE filler (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
        " WHERE i < 300) INSERT INTO filler SELECT randomblob(1500) FROM n;"))
        << db.lastError();
    // The 300 rows of 1500 bytes come to about 450 KB, far beyond a cache of two pages, so SQLite
    // had to write changed pages out early. Before that it saves their old content in the journal,
    // which must therefore exist by now.
    ASSERT_TRUE(pf::FileManager::fileExists(work + "-journal"));
    ASSERT_TRUE(pf::FileManager::createDirectory(QVSandbox::documentPath(), true));
    ASSERT_TRUE(pf::FileManager::copyItem(work, olderDatabasePath()));
    // SQLite looks for a journal under the database's own name plus "-journal", so the copy is
    // named to match its new place.
    ASSERT_TRUE(pf::FileManager::copyItem(work + "-journal", olderDatabasePath() + "-journal"));
    // Only after both copies are made: the rollback restores the original and removes its journal,
    // which would leave nothing to copy.
    ASSERT_TRUE(db.executeScript("ROLLBACK"));
    db.close();

    // Without its journal the file does not hold the three books.
    const std::string alone = scratch() + "/alone.db";
    ASSERT_TRUE(pf::FileManager::copyItem(olderDatabasePath(), alone));
    QVSqliteDatabase check;
    ASSERT_TRUE(check.open(alone));
    QVSqliteStatement count = check.prepare("SELECT count(*) FROM ShelfBooksTable");
    // Passes when the file alone gives another count and also when it cannot be queried at all;
    // either way the three books depend on the journal.
    ASSERT_FALSE(count.valid() && count.step() == QVSqliteStatement::StepResult::Row &&
                 count.columnInt64(0) == 3)
        << "the journal is not needed: the fixture shows nothing";
  }

  pf::Dictionary settingsAtLaunch_;
};

// Plants one kind of damage, launches, and expects the download to succeed in each case. Then it
// checks that the damaged file was set aside with its bytes unchanged, followed by what is
// particular to the case.
TEST_P(DamagedFilesTest, TheAppStartsAndTheDamagedFileIsKeptAside) {
  const DamageCase& c = GetParam();
  std::string damaged;  // the damaged file's path and bytes, when there is one
  std::string bytes;
  switch (c.damage) {
    case Damage::kRandomDatabase: {
      damaged = databasePath();
      // A fixed pattern in place of real randomness, so each run sees the same bytes: 7, then 138,
      // then 269 % 251 = 18.
      for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 131 + 7) % 251));
      // Makes the settings say that the current database version is already installed, as on a
      // device in use.
      QVGlobal::setInstalledDatabaseVersion(QVDatabaseUpgrade::kDatabaseVersion);
      break;
    }
    case Damage::kHotJournal:
      // `damaged` stays empty here, which skips both the writing below and the check for a file
      // set aside.
      writeOlderDatabaseWithHotJournal();
      break;
    case Damage::kNulKeyPreferences:
      damaged = pf::UserDefaults::standardUserDefaults()->filePath();
      bytes = kNulKeyPlist;
      break;
    case Damage::kNulKeyReceipts:
      damaged = receiptsPath();
      bytes = kNulKeyPlist;
      break;
  }
  if (!damaged.empty()) {
    ASSERT_TRUE(pf::FileManager::createDirectory(pf::path::deletingLastComponent(damaged), true));
    ASSERT_TRUE(pf::Data::fromString(bytes).writeToFile(damaged));
    // Lets go of settings already loaded, so that the launch reads them from the file again.
    pf::UserDefaults::resetStandardUserDefaults();
  }

  launch();

  // The download, and with it the shelf, works.
  const auto posted = notifications();
  EXPECT_EQ(std::count_if(posted.begin(), posted.end(),
                          [](const auto& n) { return n.name == DownloadBookFileCompletedNotification; }),
            1);
  EXPECT_EQ(fileText(QVSandbox::qvCorporationBooksDirectory() + "/7777.epub"), bookBytes(64));
  const pf::ClassInfo* cls = pf::classNamed("QVEBook");
  auto row = std::dynamic_pointer_cast<QVEBook>(
      QVDatabaseManager::defaultManager()->getModelWithModelClass_productId(*cls, "7777"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->downloadState(), QVEBook::kDownloadDone);

  if (!damaged.empty()) {
    const auto kept = keptAside(damaged);
    // Exactly one: the file was moved aside once, and a later read did not produce a second copy.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(fileText(kept[0]), bytes) << "kept as it was";
  }
  switch (c.damage) {
    case Damage::kRandomDatabase:
      EXPECT_TRUE(logsContain("a new database starts"));
      // A fresh database, with everything a fresh installation makes.
      EXPECT_TRUE(QVDatabaseManager::getUsingDBHelper()->tableExists("BookMarks"));
      EXPECT_TRUE(QVDatabaseManager::getUsingDBHelper()->tableExists("cloudBooks"));
      break;
    case Damage::kHotJournal: {
      std::vector<std::string> ids;
      for (const auto& book : QVDatabaseManager::defaultManager()->getAllEBooks().value_or(std::vector<pf::Ref<QVEBook>>{})) {
        ids.push_back(book->bookId().utf8());
      }
      std::sort(ids.begin(), ids.end());
      // The three books committed before the interrupted transaction are back, next to the one
      // just downloaded.
      EXPECT_EQ(ids, (std::vector<std::string>{"7777", "9001", "9002", "9003"}));
      // Neither place may keep a journal once the recovery is done. Nothing is set aside either,
      // because this database was interrupted and not damaged.
      EXPECT_FALSE(pf::FileManager::fileExists(olderDatabasePath() + "-journal"));
      EXPECT_FALSE(pf::FileManager::fileExists(databasePath() + "-journal"));
      EXPECT_TRUE(keptAside(databasePath()).empty());
      break;
    }
    case Damage::kNulKeyPreferences:
      EXPECT_TRUE(settingsAtLaunch_.isEmpty()) << "the settings start from their defaults";
      break;
    case Damage::kNulKeyReceipts:
      // The action follows from the book alone, so it stays the same when the receipts cannot be
      // read; just the receipt is left out.
      EXPECT_EQ(lastRequest()->formValue("action"), "iapBookFile");
      EXPECT_FALSE(lastRequest()->formValue("receiptData").has_value());
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Launch, DamagedFilesTest,
    ::testing::Values(DamageCase{"random bytes as QVReader.db", Damage::kRandomDatabase},
                      DamageCase{"a hot journal beside an older database", Damage::kHotJournal},
                      DamageCase{"a NUL key in the preferences", Damage::kNulKeyPreferences},
                      DamageCase{"a NUL key in IAP.plist", Damage::kNulKeyReceipts}),
    [](const ::testing::TestParamInfo<DamageCase>& info) {
      // googletest allows letters, digits and underscores in these names, so other characters are
      // dropped: "a NUL key in IAP.plist" becomes "aNULkeyinIAPplist". Case names must still
      // differ after that.
      std::string name;
      for (const char* p = info.param.name; *p != '\0'; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name.push_back(*p);
      }
      return name;
    });

}  // namespace
