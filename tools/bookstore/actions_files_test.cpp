// The client's book downloads against the bookstore: each kind of book gets
// the file the store owes it (whole, sample or a refusal), by right, by
// receipt, and after an interruption from where it stopped.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/core/plist.h"
#include "platform/store/local_store_backend.h"
#include "platform/store/receipt.h"
#include "platform/system/file_manager.h"
#include "service/qv_download_handler.h"
#include "service/qv_download_manager.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

// Runs the client's download manager against a test bookstore and compares the file it leaves in
// the books directory with the seed file the store should have served. An outcome is read from the
// completed and failed notifications, counted before and after each start; the store's request log
// then tells which action was asked and how it was answered. Rights and kept receipts have to be
// in place before a download starts, because they decide what is served.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A marker rather than an empty string, so a missing file can't be taken for an empty one.
  if (!in) return "<missing>";
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DownloadTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerModelClasses();
    auto db = QVDatabaseManager::defaultManager();
    // Tables come before triggers, since a trigger can only be created on a table that exists.
    db->createAllBookShelfTables();
    db->createAllBookShelfTriggers();
  }

  // The two numbers steer the request: in the cases below type 0 leads to getReadBookFile, types 1
  // and 2 to getBookFile, and an appStore of 1 to iapBookFile.
  static pf::Ref<QVEBook> book(int64_t productId, int type, int appStore = 0) {
    auto book = QVEBook::buildEbook();
    book->setBookId(std::to_string(productId));
    book->setName("book " + std::to_string(productId));
    book->setType(type);
    book->setAppStore(appStore);
    return book;
  }
  // Counts over the whole test so far, so callers compare with a number taken earlier instead of
  // expecting one.
  size_t count(const std::string& name) const {
    size_t n = 0;
    for (const auto& posted : notificationNames()) n += posted == name;
    return n;
  }

  // Where the client puts a finished book; after a refusal or a cut nothing may exist at this
  // path.
  static std::string bookFile(int64_t productId) {
    return QVSandbox::qvCorporationBooksDirectory() + "/" + std::to_string(productId) + ".epub";
  }
  std::string whole(int64_t productId) { return readAll(Catalog::wholePath(store().seedRoot(), productId)); }
  std::string sample(int64_t productId) { return readAll(Catalog::samplePath(store().seedRoot(), productId)); }

  // Receipts kept for books, as a purchase leaves them in Documents/IAP.plist.
  void keepReceipts(const pf::Dictionary& receipts) {
    // A failure here ends only this helper, not the test that called it.
    ASSERT_TRUE(pf::plist::writeToFile(pf::Value(receipts), QVSandbox::documentPath() + "/IAP.plist"));
  }
  // Signed with the bookstore's own key, so the store takes it as genuine. The transaction
  // identifier follows from the product's, so two receipts for one product name the same
  // transaction. The const_cast is there because store() is needed from a const method.
  std::string receiptFor(const std::string& productIdentifier) const {
    pf::store::ReceiptRecord record;
    record.productIdentifier = productIdentifier;
    record.transactionIdentifier = "t-" + productIdentifier;
    record.purchaseDate = now();
    record.bundleIdentifier = "net.quorvina.reader";
    return pf::store::makeReceipt(record, const_cast<DownloadTest*>(this)->store().receiptKey());
  }

};

TEST_F(DownloadTest, EachKindOfBookGetsTheFileTheStoreOwesIt) {
  const Account reader = loginAs("reader@example.com");
  grant(reader, 10003, RightKind::kBought);
  grant(reader, 10006, RightKind::kBorrowed);
  std::string edited = receiptFor("iPhone_ebook_10002_001");
  // Swaps one character in the middle, and picks the replacement so that it always differs. The
  // length stays the same, so only the content can give the edit away.
  edited[edited.size() / 2] = edited[edited.size() / 2] == 'A' ? 'B' : 'A';
  keepReceipts(pf::Dictionary{{"10001", pf::String(receiptFor("iPhone_ebook_10001_002"))},
                              {"20002", pf::String(edited)}});
  struct Case {
    const char* what;
    int64_t productId;
    int type;
    int appStore;
    std::string expected;  // "" for a refusal
    std::string action;
    int code;              // the store's envelope code for the request (-1: a file)
  };
  // No two cases share a product id, so a file kept by one can't pass for the result of another,
  // nor upset the check that a refusal leaves none.
  const std::vector<Case> cases = {
      {"a free book", 10005, 0, 0, whole(10005), "getReadBookFile", -1},
      {"a priced book read free", 10002, 0, 0, sample(10002), "getReadBookFile", -1},
      {"a bought book", 10003, 1, 0, whole(10003), "getBookFile", -1},
      {"a borrowed book", 10006, 2, -1, whole(10006), "getBookFile", -1},
      {"a book neither bought nor borrowed", 10004, 1, 0, "", "getBookFile", kNoRight},
      {"a book bought in the store, by its receipt", 10001, 1, 1,
       readAll(std::string(QV_SOURCE_DIR) + "/resources/books/lunyu.epub"), "iapBookFile", -1},
      {"an edited receipt", 20002, 1, 1, "", "iapBookFile", kReceiptRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Notifications of earlier cases are still in the list, so only an increase says that this
    // download ended.
    const size_t failedBefore = count(DownloadBookFileFailedNotification);
    const size_t completedBefore = count(DownloadBookFileCompletedNotification);
    auto handler = pf::make<QVDownloadHandler>(&QVDownloadHandler::initDownloadHandlerWithURL, std::nullopt);
    QVDownloadManager::defaultManager()->startDwonloadBookWithBook_delegate(book(c.productId, c.type, c.appStore),
                                                                          handler);
    // Fatal on a timeout: the checks below would otherwise read the log entry of some other
    // request.
    ASSERT_TRUE(runUntil([&] {
      return count(DownloadBookFileFailedNotification) > failedBefore ||
             count(DownloadBookFileCompletedNotification) > completedBefore;
    })) << failureContext();
    const bool completed = count(DownloadBookFileCompletedNotification) > completedBefore;
    // An empty expectation stands for a refusal, so the outcome is derived from it without a
    // separate flag.
    EXPECT_EQ(completed, !c.expected.empty());
    if (completed) {
      EXPECT_EQ(readAll(bookFile(c.productId)), c.expected);
    } else {
      EXPECT_FALSE(pf::FileManager::fileExists(bookFile(c.productId))) << "a refusal is never kept as the book";
    }
    // Downloads run one at a time, so the last logged request belongs to this case.
    const auto logged = store().requests().back();
    EXPECT_EQ(logged.action, c.action);
    EXPECT_EQ(logged.code, c.code);
  }
  // The receipt's book stays the account's.
  EXPECT_TRUE(store().database().right(reader.id, 10001, nowSeconds()));
}

TEST_F(DownloadTest, AnInterruptedDownloadGoesOnFromWhereItStopped) {
  const Account reader = loginAs("patient@example.com");
  grant(reader, 10004, RightKind::kBought);
  const std::string expected = whole(10004);
  ASSERT_GT(expected.size(), 4096u) << "big enough to arrive in pieces";
  Fault cut;
  cut.kind = Fault::Kind::kDrop;
  // Half the file's size: a file of 10000 bytes gives 5000.
  cut.value = double(expected.size() / 2);
  // Only the first request is cut, which lets the second one finish.
  cut.once = true;
  store().setFault("getBookFile", cut);

  auto start = [&] {
    const size_t endsBefore = count(DownloadBookFileCompletedNotification) + count(DownloadBookFileFailedNotification);
    // Each start makes a new handler and a new book object, so whatever carries over from the cut
    // attempt isn't held by either.
    auto handler = pf::make<QVDownloadHandler>(&QVDownloadHandler::initDownloadHandlerWithURL, std::nullopt);
    QVDownloadManager::defaultManager()->startDwonloadBookWithBook_delegate(book(10004, 1), handler);
    EXPECT_TRUE(runUntil([&] {
      return count(DownloadBookFileCompletedNotification) + count(DownloadBookFileFailedNotification) > endsBefore;
    })) << failureContext();
  };
  start();
  EXPECT_EQ(count(DownloadBookFileFailedNotification), 1u);
  EXPECT_FALSE(pf::FileManager::fileExists(bookFile(10004)));
  start();
  EXPECT_EQ(count(DownloadBookFileCompletedNotification), 1u);
  // Comparing the whole content shows that the two pieces join without a gap or an overlap.
  EXPECT_EQ(readAll(bookFile(10004)), expected);
  const auto logged = store().requestsWithAction("getBookFile");
  ASSERT_EQ(logged.size(), 2u);
  // Confirms that the first attempt failed through the planned cut and not for another reason.
  EXPECT_EQ(logged[0].fault, describeFault(cut));
  EXPECT_EQ(logged[1].status, 206) << "the second request asked only for the rest";
}

// The device's store and the bookstore sign and check receipts with one key:
// the one the store keeps in the keychain.
TEST_F(DownloadTest, TheDevicesStoreSignsWithTheKeyTheBookstoreChecks) {
  // Created on its own, without being handed the bookstore's key, so equal keys mean both sides
  // found the same one.
  const auto device = pf::make<pf::store::LocalStoreBackend>(&pf::store::LocalStoreBackend::init);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->receiptKey(), store().receiptKey());
  EXPECT_EQ(receiptKeyFromKeychain(), store().receiptKey()) << "asked again, the same key";
}

}  // namespace
}  // namespace bookstore
