#include "service/qv_download_manager.h"

#include <gtest/gtest.h>

#include <cmath>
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
#include "platform/core/class_registry.h"
#include "platform/core/data.h"
#include "platform/core/observation.h"
#include "platform/core/plist.h"
#include "platform/system/file_manager.h"
#include "platform/testing/platform_test.h"
#include "service/qv_download_handler.h"
#include "service/qv_http_client.h"

namespace {

using pf::testing::Reply;
using Pairs = pf::net::testing::Pairs;

std::string fileText(const std::string& path) {
  auto data = pf::Data::contentsOfFile(path);
  return data ? std::string(data->view()) : std::string("<missing>");
}

// Book bytes of the test's own: long enough to arrive in several pieces.
std::string bookBytes(size_t size = 4096) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>('A' + (i * 7) % 26));
  return bytes;
}

Reply bookReply(const std::string& bytes) {
  Reply reply;
  reply.contentType = "application/epub+zip";
  reply.body = pf::Data::fromString(bytes);
  reply.chunkBytes = 1024;
  return reply;
}

class QVDownloadTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    bundlePlist(kVersionConfigFileName,
                pf::Value(pf::Dictionary{{IS_ONLINE_FLAG, "0"},
                                         {HTTP_TEST_URL, serverURL("/service")},
                                         {CHANNLE_ID, "channel-7"}}));
    QVVersionManager::defaultVersionManager()->setIVerDic(QVReadVersionConfig());
    QVHTTPClient::cleanUp();
    auto db = QVDatabaseManager::defaultManager();
    db->createAllBookShelfTables();
    db->createAllBookShelfTriggers();
    QVDownloadHooks::setModifyCloudBookDownloadState([this](const std::string& id, int state) {
      cloud_.emplace_back(id, state);
      auto row = rowOf(id);
      statesAtCloudWrite_.push_back(row ? row->downloadState() : -100);
    });
    manager_ = QVDownloadManager::defaultManager();
  }
  void TearDown() override {
    QVDownloadHooks::setModifyCloudBookDownloadState(nullptr);
    PlatformTest::TearDown();
  }

  static pf::Ref<QVEBook> book(const std::string& bookId, int type, int appStore = 0) {
    auto book = QVEBook::buildEbook();
    book->setBookId(bookId);
    book->setName("name of " + bookId);
    book->setType(type);
    book->setAppStore(appStore);
    book->setImportType(QVEBook::kImportTypeStore);
    return book;
  }

  pf::Ref<QVDownloadHandler> start(const pf::Ref<QVEBook>& book) {
    auto handler = pf::make<QVDownloadHandler>(&QVDownloadHandler::initDownloadHandlerWithURL,
                                               std::nullopt);
    // Every value the cells would see, in order.
    observations_.push_back(pf::addObserver(
        handler, "downloadProgress", pf::kObserveNew, [this, raw = handler.get()](
                                                          const pf::ObservedChange& change) {
          observed_[raw].push_back(change.newValue.floatValue());
        }));
    manager_->startDwonloadBookWithBook_delegate(book, handler);
    return handler;
  }

  static pf::Ref<QVEBook> rowOf(const std::string& bookId) {
    const pf::ClassInfo* cls = pf::classNamed("QVEBook");
    return std::dynamic_pointer_cast<QVEBook>(
        QVDatabaseManager::defaultManager()->getModelWithModelClass_productId(*cls, bookId));
  }
  static int64_t rowCount(const std::string& bookId) {
    const pf::ClassInfo* cls = pf::classNamed("QVEBook");
    return QVDatabaseManager::getUsingDBHelper()
        ->rowCount(*cls, "bookId = ?", {pf::Value(bookId)})
        .value_or(-1);
  }
  static std::string bookFile(const std::string& bookId) {
    return QVSandbox::qvCorporationBooksDirectory() + "/" + bookId + ".epub";
  }
  static std::string partialFile(const std::string& bookId) {
    return QVSandbox::cachePath() + "/" + bookId + ".epub";
  }

  size_t count(const std::string& name) const {
    size_t n = 0;
    for (const auto& posted : notifications()) n += posted.name == name;
    return n;
  }
  bool waitForEnd(size_t ends) {
    return runUntil([&] {
      return count(DownloadBookFileCompletedNotification) +
                 count(DownloadBookFileFailedNotification) >=
             ends;
    });
  }
  std::vector<int> cloudStates() const {
    std::vector<int> states;
    for (const auto& [id, state] : cloud_) states.push_back(state);
    return states;
  }
  const std::vector<float>& observed(const pf::Ref<QVDownloadHandler>& handler) {
    return observed_[handler.get()];
  }

  pf::Ref<QVDownloadManager> manager_;
  std::vector<std::pair<std::string, int>> cloud_;
  std::vector<int> statesAtCloudWrite_;
  std::vector<pf::Observation> observations_;
  std::map<const QVDownloadHandler*, std::vector<float>> observed_;
};

// ---- Requests ----

struct RequestCase {
  const char* name;
  int type;
  int appStore;
  bool receipt;   // IAP.plist holds a receipt for the book
  Pairs action;   // the pairs between the common ones and the token
};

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
  server().setDefaultReply(bookReply("bytes"));
  const std::string receipts = QVSandbox::documentPath() + "/IAP.plist";
  for (size_t i = 0; i < cases.size(); ++i) {
    const RequestCase& c = cases[i];
    SCOPED_TRACE(c.name);
    pf::FileManager::removeItem(receipts);
    if (c.receipt) {
      ASSERT_TRUE(pf::plist::writeToFile(
          pf::Value(pf::Dictionary{{"b", "RCPT-b"}, {"other", "RCPT-o"}}), receipts));
    }
    auto b = book("b", c.type, c.appStore);
    b->set_id(static_cast<int32_t>(100 + i));  // a row of its own is not needed here
    start(b);
    ASSERT_TRUE(waitForEnd(i + 1)) << failureContext();

    const auto sent = lastRequest();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "POST");
    EXPECT_EQ(sent->path, "/service");
    EXPECT_NE(sent->header("Content-Type").value_or("").find("multipart/form-data"),
              std::string::npos);
    Pairs expected;
    for (const auto& [key, value] : QVHTTPClient::defaultClient()->getDefaultParameters()) {
      expected.emplace_back(key, value.stringValue().utf8());
    }
    expected.insert(expected.end(), c.action.begin(), c.action.end());
    expected.emplace_back("token", "tok-9");
    EXPECT_EQ(sent->form, expected);
  }
}

TEST_F(QVDownloadTest, BookIdsThatAreNotOnePlainNameAreRefused) {
  for (const std::string id : {"", ".", "..", "../x", "a/b"}) {
    SCOPED_TRACE(id);
    start(book(id, 0));
    EXPECT_EQ(rowCount(id), 0);
  }
  // Folders that could not be made come back empty; nothing goes to the root.
  auto noFolders = pf::make<QVDownloadHandler>(
      &QVDownloadHandler::initDownloadHandlerWithURL_destinationPath_tempPath,
      serverURL("/service"), std::string(), std::string());
  auto b = book("77", 0);
  b->set_id(3);
  manager_->startDwonloadBookWithBook_delegate(b, noFolders);
  advance(1);
  EXPECT_TRUE(settle());
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(notifications().empty());
  EXPECT_TRUE(manager_->queue()->requests().empty());
}

// ---- A new book ----

TEST_F(QVDownloadTest, ANewBookGetsOneRowItsFileAndTheCloudStates) {
  QVGlobal::setUserName("reader-1");
  QVGlobal::setUserId("u-77");
  const std::string bytes = bookBytes();
  server().replyToAction("getReadBookFile", bookReply(bytes));
  auto b = book("1001", 0);
  b->setDesc("(null)");
  auto handler = start(b);

  // The row is there before the request runs.
  ASSERT_NE(b->_id(), 0);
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

  ASSERT_TRUE(waitForEnd(1)) << failureContext();
  EXPECT_EQ(count(DownloadBookFileCompletedNotification), 1u);
  EXPECT_EQ(fileText(bookFile("1001")), bytes);
  EXPECT_FALSE(pf::FileManager::fileExists(partialFile("1001")));
  EXPECT_FALSE(pf::FileManager::fileExists(handler->receivedPathForBook("1001")));
  row = rowOf("1001");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->downloadState(), QVEBook::kDownloadDone);
  EXPECT_EQ(row->downloadProgress(), 1.0f);
  EXPECT_EQ(cloudStates(), (std::vector<int>{1, 3}));
  // The cloud heard "started" once the row said "running".
  EXPECT_EQ(statesAtCloudWrite_.front(), QVEBook::kDownloadRunning);
  ASSERT_FALSE(observed(handler).empty());
  EXPECT_EQ(observed(handler).back(), 1.0f);
  for (float p : observed(handler)) EXPECT_TRUE(p > 0 && p <= 1) << p;

  // Starting it again makes no second row and no second announcement.
  start(b);
  ASSERT_TRUE(waitForEnd(2)) << failureContext();
  EXPECT_EQ(rowCount("1001"), 1);
  EXPECT_EQ(count(kAddEbookToshelfNotification), 1u);
}

TEST_F(QVDownloadTest, SavesDuringADownloadKeepWhatTheShelfChangedMeanwhile) {
  Reply slow = bookReply(bookBytes());
  slow.chunkIntervalSeconds = 0.2;
  server().replyToAction("getReadBookFile", slow);
  auto b = book("2002", 0);
  start(b);
  ASSERT_TRUE(runUntil([&] { return b->downloadProgress() > 0; })) << failureContext();
  // The shelf moves the book into a group with its own copy of the record.
  auto shelfCopy = rowOf("2002");
  ASSERT_TRUE(shelfCopy);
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
  QVDownloadHooks::setModifyCloudBookDownloadState(nullptr);
  auto db = QVDatabaseManager::defaultManager();
  db->upgradeCloudDatabase();
  for (int relation : {1, QVBSCloudBook::kRelationBorrowed}) {
    auto cloud = pf::make<QVBSCloudBook>();
    cloud->setBookID("8008");
    cloud->setRelationType(relation);
    ASSERT_TRUE(db->insertToDBWithCloudBook(cloud));
  }
  auto other = pf::make<QVBSCloudBook>();
  other->setBookID("8009");
  ASSERT_TRUE(db->insertToDBWithCloudBook(other));

  server().replyToAction("getReadBookFile", bookReply("bytes"));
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
  for (bool honourRange : {true, false}) {
    SCOPED_TRACE(honourRange ? "server honours Range" : "server ignores Range");
    const std::string id = honourRange ? "3003" : "3004";
    Reply stalled = bookReply(bytes);
    stalled.stallAfterBytes = 3000;
    server().replyToAction("getReadBookFile", stalled);
    auto b = book(id, 0);
    auto first = start(b);
    // 3000 of 8192 bytes have arrived once the observers heard of them.
    ASSERT_TRUE(runUntil([&] {
      return !observed(first).empty() && observed(first).back() >= 3000.0f / 8192;
    })) << failureContext();

    first->pauseDownloadWithEBook(b);
    EXPECT_TRUE(settle());
    EXPECT_EQ(count(DownloadBookFilePausedNotification), 1u);
    EXPECT_EQ(rowOf(id)->downloadState(), QVEBook::kDownloadPaused);
    EXPECT_EQ(observed(first).back(), QVDownloadHandler::kProgressStopped);
    EXPECT_EQ(cloudStates(), (std::vector<int>{1, 2}));
    EXPECT_FALSE(pf::FileManager::fileExists(bookFile(id)));
    EXPECT_EQ(pf::FileManager::fileSize(partialFile(id)), 3000u);
    EXPECT_TRUE(manager_->queue()->requests().empty());

    Reply whole = bookReply(bytes);
    whole.honourRange = honourRange;
    server().replyToAction("getReadBookFile", whole);
    auto second = start(b);
    ASSERT_TRUE(waitForEnd(1)) << failureContext();
    EXPECT_EQ(count(DownloadBookFileFailedNotification), 0u);
    EXPECT_EQ(count(DownloadBookFileCompletedNotification), 1u);
    EXPECT_EQ(fileText(bookFile(id)), bytes);
    EXPECT_EQ(lastRequest()->header("Range"), "bytes=3000-");
    ASSERT_FALSE(observed(second).empty());
    EXPECT_EQ(observed(second).back(), 1.0f);
    EXPECT_EQ(rowOf(id)->downloadState(), QVEBook::kDownloadDone);
    clearNotifications();
    cloud_.clear();
  }
}

TEST_F(QVDownloadTest, PausingABookWithoutARequestStillPausesIt) {
  auto b = book("4004", 0);
  auto handler = pf::make<QVDownloadHandler>(&QVDownloadHandler::initDownloadHandlerWithURL,
                                             std::nullopt);
  handler->insertEBookWhenStartedDownload(b);
  handler->pauseDownloadWithEBook(b);
  EXPECT_EQ(rowOf("4004")->downloadState(), QVEBook::kDownloadPaused);
  EXPECT_EQ(handler->downloadProgress(), QVDownloadHandler::kProgressStopped);
  EXPECT_EQ(count(DownloadBookFilePausedNotification), 1u);
  EXPECT_EQ(cloudStates(), (std::vector<int>{2}));
}

// ---- Failures ----

struct FailureCase {
  const char* name;
  Reply reply;
  bool partialKept;  // the partial file is left as it was
  bool oldBook;      // an earlier book file is there and must stay
};

TEST_F(QVDownloadTest, ARefusedOrFailedDownloadEndsInStateThreeWithoutABookFile) {
  Reply refused = bookReply(bookBytes());
  refused.headers = {{"addRunErrorCode", "eyJjb2RlIjo3fQ=="}};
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
    pf::FileManager::removeItem(bookFile(id));
    if (c.oldBook) {
      ASSERT_TRUE(pf::Data::fromString("OLD BOOK").writeToFile(bookFile(id)));
    }
    ASSERT_TRUE(pf::FileManager::createDirectory(QVSandbox::cachePath(), true));
    ASSERT_TRUE(pf::Data::fromString("EARLIER").writeToFile(partialFile(id)));
    cloud_.clear();
    server().replyToAction("getReadBookFile", c.reply);
    auto b = book(id, 0);
    if (auto row = rowOf(id)) b = row;
    auto handler = start(b);
    ASSERT_TRUE(waitForEnd(++ends)) << failureContext();
    EXPECT_EQ(count(DownloadBookFileFailedNotification), ends);
    EXPECT_EQ(count(DownloadBookFileCompletedNotification), 0u);
    EXPECT_EQ(rowOf(id)->downloadState(), QVEBook::kDownloadPaused);
    ASSERT_FALSE(observed(handler).empty());
    EXPECT_EQ(observed(handler).back(), QVDownloadHandler::kProgressStopped);
    if (c.oldBook) {
      EXPECT_EQ(fileText(bookFile(id)), "OLD BOOK");
    } else {
      EXPECT_FALSE(pf::FileManager::fileExists(bookFile(id)));
    }
    EXPECT_FALSE(pf::FileManager::fileExists(handler->receivedPathForBook(id)));
    if (c.partialKept) {
      EXPECT_EQ(fileText(partialFile(id)), "EARLIER");
    } else {
      EXPECT_FALSE(pf::FileManager::fileExists(partialFile(id)))
          << "a refused reply's bytes are not kept for a resume";
    }
    EXPECT_EQ(cloudStates(), (std::vector<int>{1})) << "a failure leaves the cloud state alone";
  }
}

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
  b->setDownloadState(QVEBook::kDownloadRunning);
  handler->setDownloadBook(b);

  handler->setProgress(0);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(rowOf("6006")->downloadState(), QVEBook::kDownloadRequested);

  // Observers hear every step; the row is written at most every
  // kProgressSaveInterval seconds, and again at every change of state.
  handler->setProgress(0.25f);
  handler->setProgress(0.5f);
  EXPECT_EQ(rowOf("6006")->downloadProgress(), 0.25f);
  advance(QVDownloadHandler::kProgressSaveInterval);
  handler->setProgress(0.625f);
  handler->setProgress(0.75f);
  EXPECT_EQ(rowOf("6006")->downloadProgress(), 0.625f);
  handler->setProgress(1.5f);
  EXPECT_EQ(rowOf("6006")->downloadState(), QVEBook::kDownloadPaused);
  EXPECT_EQ(rowOf("6006")->downloadProgress(), 0.75f);
  b->setDownloadState(QVEBook::kDownloadRunning);
  handler->setProgress(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(rowOf("6006")->downloadState(), QVEBook::kDownloadPaused);
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(std::vector<float>(seen.begin(), seen.begin() + 5),
            (std::vector<float>{0.25f, 0.5f, 0.625f, 0.75f, 1.5f}));
  EXPECT_TRUE(std::isnan(seen[5]));
}

// ---- The queue ----

TEST_F(QVDownloadTest, StartsFromSeveralThreadsEachMakeTheirRowAndRequest) {
  server().replyToAction("getReadBookFile", bookReply("bytes"));
  std::vector<pf::Ref<QVEBook>> books;
  for (int i = 0; i < 4; ++i) books.push_back(book("90" + std::to_string(i), 0));
  std::vector<pf::Ref<QVDownloadHandler>> handlers;
  for (size_t i = 0; i < books.size(); ++i) {
    handlers.push_back(pf::make<QVDownloadHandler>(&QVDownloadHandler::initDownloadHandlerWithURL,
                                                   std::nullopt));
  }
  std::vector<std::thread> threads;
  for (size_t i = 0; i < books.size(); ++i) {
    threads.emplace_back([&, i] { manager_->startDwonloadBookWithBook_delegate(books[i], handlers[i]); });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(waitForEnd(books.size())) << failureContext();
  EXPECT_EQ(count(DownloadBookFileCompletedNotification), books.size());
  EXPECT_EQ(count(kAddEbookToshelfNotification), books.size());
  for (const auto& b : books) {
    EXPECT_EQ(rowCount(b->bookId().utf8()), 1);
    EXPECT_EQ(rowOf(b->bookId().utf8())->downloadState(), QVEBook::kDownloadDone);
    EXPECT_EQ(fileText(bookFile(b->bookId().utf8())), "bytes");
  }
}

TEST_F(QVDownloadTest, AFourthDownloadWaitsForOneOfThreeAndPauseAllStopsEveryOne) {
  Reply stalled = bookReply(bookBytes());
  stalled.stallAfterBytes = 100;
  server().replyToAction("getReadBookFile", stalled);
  std::vector<pf::Ref<QVEBook>> books;
  for (const char* id : {"71", "72", "73", "74"}) {
    books.push_back(book(id, 0));
    start(books.back());
  }
  ASSERT_TRUE(runUntil([&] { return server().requestCount() == 3; })) << failureContext();
  advance(1);
  EXPECT_EQ(server().requestCount(), 3u);
  EXPECT_EQ(rowOf("74")->downloadState(), QVEBook::kDownloadRequested) << "still waiting";
  EXPECT_EQ(manager_->queue()->requests().size(), 4u);

  manager_->getDownloadHandlerWithEBook(books[0])->pauseDownloadWithEBook(books[0]);
  ASSERT_TRUE(runUntil([&] { return server().requestCount() == 4; })) << failureContext();

  manager_->pauseAllDownloadTask();
  EXPECT_TRUE(settle());
  EXPECT_EQ(count(DownloadBookFilePausedNotification), 4u);
  EXPECT_EQ(count(DownloadBookFileFailedNotification), 0u);
  for (const auto& b : books) {
    EXPECT_EQ(rowOf(b->bookId().utf8())->downloadState(), QVEBook::kDownloadPaused);
    EXPECT_TRUE(manager_->getDownloadHandlerWithEBook(b)) << "handlers stay registered";
  }
  EXPECT_TRUE(manager_->queue()->requests().empty());
  manager_->removeDownloadHandlerWithEBook(books[0]);
  EXPECT_FALSE(manager_->getDownloadHandlerWithEBook(books[0]));
}

}  // namespace
