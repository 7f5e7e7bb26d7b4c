// The cloud shelf's container against the bookstore: bought books fetched
// incrementally and never doubled, borrowed books replaced whole, a return,
// a logout, failures that change nothing, a refresh replacing another, and
// the downloads' states written into every row of a book.
#include <gtest/gtest.h>

#include "app/screens/qv_navigation.h"
#include "cloud/qv_bs_cloud_book_container.h"
#include "cloud/cloud_test_support.h"
#include "cloud/qv_cloud_sync_manager.h"
#include "foundation/qv_bs_user_defaults.h"
#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/core/format.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/file_manager.h"
#include "service/qv_command.h"
#include "service/qv_download_handler.h"
#include "service/qv_download_manager.h"
#include "service/qv_http_client.h"
#include "tools/bookstore/testing/bookstore_fixture.h"
#include "tools/bookstore/text_util.h"

namespace bookstore {
namespace {

using cloud_test::boughtRows;
using cloud_test::borrowedRows;
using cloud_test::ids;
// Held as something to call, not as a value: each date() reads the stored refresh date as it
// stands at that moment.
const auto date = cloud_test::refreshDate;

// Drives the app's shared container against the bookstore. List type 0 is the bought books and 1
// the borrowed ones, both in the calls and in the reports that refresh() returns.
class CloudContainerTest : public testing::BookstoreTest {
 protected:
  // Both lists are asked for through this one action, told apart by "relationType", so a fault set
  // on it hits either list.
  static constexpr const char* kList = "getBuyBookList";

  void SetUp() override {
    BookstoreTest::SetUp();
    db_ = cloud_test::openCloudDatabase();
    account_ = loginAs("cloud@example.com");
    container_ = QVBSCloudBookContainer::sharedCloudBookContainer();
  }
  void TearDown() override {
    // The HTTP client is shared, so a time-out shortened by a test must not last into the next
    // one.
    QVHTTPClient::defaultClient()->setPostTimeOutSeconds(QVHTTPClient::kDefaultPostTimeOutSeconds);
    BookstoreTest::TearDown();
  }

  // Starts a refresh of the list and waits for its report: "ok COUNT TYPE"
  // or "failed TYPE".
  std::string refresh(int type, int from = 0) {
    // Empty means that no report has come yet; the wait below ends as soon as either callback
    // fills it.
    std::string outcome;
    auto done = [&](int count, int t) { outcome = pf::format("ok %d %d", count, t); };
    auto failed = [&](int t) { outcome = pf::format("failed %d", t); };
    if (type == 0) {
      container_->updateBuyBookListWithCompletionBlock_failedBlock_fromType(done, failed, from);
      // Checked before the main loop runs again: the refresh must count as running from the call
      // itself, not from the first reply.
      EXPECT_TRUE(container_->isUpdatingBuyBooks());
    } else {
      container_->updateBorrowBookListWithCompletionBlock_failedBlock_fromType(done, failed, from);
      EXPECT_TRUE(container_->isUpdatingBorrowBooks());
    }
    EXPECT_TRUE(runUntil([&] { return !outcome.empty(); })) << "no report";
    // The callbacks write to this call's locals, so the container must not keep them once
    // refresh() returns, even when the wait ran out.
    container_->removeNetworkCallbackBlocks();
    EXPECT_FALSE(container_->isUpdatingBuyBooks());
    EXPECT_FALSE(container_->isUpdatingBorrowBooks());
    return outcome;
  }
  LoggedRequest lastListRequest() {
    const auto requests = store().requestsWithAction(kList);
    // With no request logged yet a blank one is returned, as back() on an empty vector is
    // undefined.
    return requests.empty() ? LoggedRequest{} : requests.back();
  }
  // Everything the container keeps, to compare before and after a failure.
  std::string snapshot() {
    // The "|" after each list keeps an id in its place: one bought and one borrowed book give
    // "10001,|10002,|10001,|10002,|" and the date, so a book that moved between lists changes the
    // text.
    std::string out;
    for (const auto& list : {ids(container_->purchaseBooks()), ids(container_->borrowBooks()), boughtRows(), borrowedRows()}) {
      for (const auto& id : list) out += id + ",";
      out += "|";
    }
    return out + date();
  }
  // A shelf copy of the product with its file in place.
  std::string shelve(const std::string& productId, int type) {
    // The tests pass type 1 for a bought copy and 2 for a borrowed one. The file's content does
    // not matter, as only its existence is checked.
    auto book = QVEBook::buildEbook();
    book->setBookId(productId);
    book->setName("书");
    book->setType(type);
    book->setDownloadState(QVEBook::kDownloadDone);
    book->setDownloadProgress(1);
    EXPECT_TRUE(db_->insertModelWithWithObject(book));
    const std::string path = QVSandbox::qvCorporationBooksDirectory() + "/" + productId + ".epub";
    EXPECT_TRUE(pf::FileManager::createDirectory(QVSandbox::qvCorporationBooksDirectory(), true));
    EXPECT_TRUE(pf::Data::fromString("PK book").writeToFile(path));
    return path;
  }
  pf::Ref<QVEBook> shelfCopy(const std::string& productId) { return container_->ebookModelWithProductID(productId); }

  pf::Ref<QVDatabaseManager> db_;
  Account account_;
  pf::Ref<QVBSCloudBookContainer> container_;
};

TEST_F(CloudContainerTest, BoughtBooksComeOnceNewestFirst) {
  grant(account_, 10001);
  grant(account_, 10002);
  // A borrowing on the same account must stay out of the bought list, so the refresh below still
  // counts 2.
  grant(account_, 10003, RightKind::kBorrowed);
  EXPECT_EQ(refresh(0), "ok 2 0");
  LoggedRequest first = lastListRequest();
  // No date is stored before the first refresh, and the store answers an empty one with every
  // purchase.
  EXPECT_EQ(first.param("lastGetTime"), "");
  EXPECT_EQ(first.param("relationType"), "buy");
  EXPECT_EQ(first.param("textFieldType"), "txt");
  EXPECT_EQ(first.param("referType"), "shelf");
  // An exact text match, which holds only while now() still gives the time the request was built
  // with.
  EXPECT_EQ(first.param("operateTime"), pf::format("%f", now().timeIntervalSince1970()));
  // The reply's last book is the first of the list; the titles lose their
  // edition marker.
  EXPECT_EQ(ids(container_->purchaseBooks()), (std::vector<std::string>{"10002", "10001"}));
  EXPECT_EQ(container_->purchaseBooks()[1]->bookName(), pf::String("论语"));
  EXPECT_EQ(container_->purchaseBooks()[1]->relationType(), 1001);
  EXPECT_EQ(boughtRows(), (std::vector<std::string>{"10002", "10001"}));
  const std::string firstDate = date();
  EXPECT_FALSE(firstDate.empty());

  // Nothing new: the date is still the server's, the count 0.
  EXPECT_EQ(refresh(0, 1), "ok 0 0");
  // The stored date goes back as it came. The store skips purchases granted before it, so 10001
  // and 10002 are not listed again.
  EXPECT_EQ(lastListRequest().param("lastGetTime"), firstDate);
  EXPECT_EQ(lastListRequest().param("referType"), "personal");
  const std::string secondDate = date();
  // Not strictly greater: two answers may fall within the same millisecond.
  EXPECT_GE(std::stoll(secondDate), std::stoll(firstDate));
  EXPECT_EQ(boughtRows().size(), 2u);

  grant(account_, 10004);
  grant(account_, 10005);
  // The count covers this reply only, 10004 and 10005, while the list keeps the older books behind
  // them.
  EXPECT_EQ(refresh(0), "ok 2 0");
  EXPECT_EQ(lastListRequest().param("lastGetTime"), secondDate);
  EXPECT_EQ(ids(container_->purchaseBooks()), (std::vector<std::string>{"10005", "10004", "10002", "10001"}));

  // A date lost (a retry from the start) brings every book again, and none
  // is stored twice.
  QVBSCloudBookContainer::setLastGetCloudBookDate("");
  // The count is of the books in the reply, not of new rows: 4 are reported although the table
  // already holds all four.
  EXPECT_EQ(refresh(0), "ok 4 0");
  EXPECT_EQ(boughtRows(), (std::vector<std::string>{"10005", "10004", "10002", "10001"}));
  EXPECT_EQ(ids(container_->purchaseBooks()), boughtRows());
}

TEST_F(CloudContainerTest, BorrowedBooksAreReplacedWhole) {
  grant(account_, 10002, RightKind::kBorrowed);
  grant(account_, 10003, RightKind::kBorrowed);
  EXPECT_EQ(refresh(1), "ok 2 1");
  EXPECT_EQ(lastListRequest().param("relationType"), "borrow");
  // Borrowings carry no date: each answer lists all that are in force, which is what lets the
  // container replace the list whole.
  EXPECT_FALSE(lastListRequest().param("lastGetTime").size());
  EXPECT_EQ(ids(container_->borrowBooks()), (std::vector<std::string>{"10003", "10002"}));
  auto borrowed = container_->borrowBooks()[0];
  EXPECT_EQ(borrowed->relationType(), QVBSCloudBook::kRelationBorrowed);
  // The store sends the duration in milliseconds, 2592000000 for 30 days, and the container keeps
  // it in seconds, 2592000.
  EXPECT_EQ(borrowed->borrowDuration(), 30 * 86400);
  EXPECT_GT(borrowed->borrowCreateDate(), 1700000000);

  store().database().endBorrowing(account_.id, 10002);
  // The ended borrowing is not announced in any way; 10002 goes because the new answer lacks it.
  EXPECT_EQ(refresh(1), "ok 1 1");
  EXPECT_EQ(borrowedRows(), (std::vector<std::string>{"10003"}));
  store().database().endBorrowing(account_.id, 10003);
  // An empty answer is a success with count 0 and must clear both list and table, unlike a
  // failure, which leaves them alone.
  EXPECT_EQ(refresh(1), "ok 0 1");
  EXPECT_TRUE(borrowedRows().empty());
  EXPECT_TRUE(container_->borrowBooks().empty());
}

TEST_F(CloudContainerTest, ReturningABookDropsItsBorrowedCopyOnly) {
  grant(account_, 10002, RightKind::kBorrowed);
  grant(account_, 10003, RightKind::kBorrowed);
  ASSERT_EQ(refresh(1), "ok 2 1");
  const std::string file = shelve("10003", 2);
  // Gives the cloud record the state of a finished download, to agree with the shelf copy just
  // made.
  container_->modifyCloudBookDownloadStateWithProductID_downloadState("10003", 3);

  // The borrowed copy and its file are gone at once, before any reply can
  // have been taken (the main loop has not run). Whether the request has
  // reached the bookstore by now is the network thread's timing: it leaves
  // at once.
  container_->returnBorrowBookAtIndex(0);
  EXPECT_EQ(shelfCopy("10003"), nullptr);
  EXPECT_FALSE(pf::FileManager::fileExists(file));
  EXPECT_EQ(borrowedRows(), (std::vector<std::string>{"10002"}));
  EXPECT_EQ(ids(container_->borrowBooks()), (std::vector<std::string>{"10002"}));
  ASSERT_TRUE(runUntil([&] { return !store().requestsWithAction("returnBorrowBook").empty(); }));
  EXPECT_EQ(store().requestsWithAction("returnBorrowBook")[0].param("productId"), "10003");
  EXPECT_FALSE(store().database().right(account_.id, 10003, nowSeconds()));

  // Refused by the store: the row goes all the same.
  store().setFault("returnBorrowBook", {Fault::Kind::kCode, 1008, true});
  // The list has moved up, so index 0 is now 10002. Its row goes before the refusal arrives, and
  // settling afterwards shows that the refusal does not bring it back.
  container_->returnBorrowBookAtIndex(0);
  EXPECT_TRUE(borrowedRows().empty());
  ASSERT_TRUE(runUntil([&] { return store().requestsWithAction("returnBorrowBook").size() == 2; }));
  EXPECT_TRUE(settle());
  EXPECT_TRUE(borrowedRows().empty());

  // A book held both ways: returning the borrowing keeps the bought copy.
  grant(account_, 10004);
  ASSERT_EQ(refresh(0), "ok 1 0");
  const std::string bought = shelve("10004", 1);
  // The store granted only the purchase; the borrowed record is made by hand, in the list and in
  // the table, so that 10004 is held both ways on the client.
  auto borrowedRow = pf::make<QVBSCloudBook>();
  borrowedRow->setBookID("10004");
  borrowedRow->setRelationType(QVBSCloudBook::kRelationBorrowed);
  borrowedRow->setDownloadState(3);
  container_->setBorrowBooks({borrowedRow});
  ASSERT_TRUE(db_->insertToDBWithCloudBook(borrowedRow));
  container_->returnBorrowBookAtIndex(0);
  // Unlike 10003, which was only borrowed and lost its shelf copy and file, 10004 keeps both
  // because the purchase still stands.
  ASSERT_NE(shelfCopy("10004"), nullptr);
  EXPECT_TRUE(pf::FileManager::fileExists(bought));
  EXPECT_EQ(boughtRows(), (std::vector<std::string>{"10004"}));
  EXPECT_TRUE(borrowedRows().empty());
  EXPECT_TRUE(settle());
}

TEST_F(CloudContainerTest, LogoutForgetsTheCloudShelf) {
  grant(account_, 10001);
  grant(account_, 10002, RightKind::kBorrowed);
  ASSERT_EQ(refresh(0), "ok 1 0");
  ASSERT_EQ(refresh(1), "ok 1 1");
  ASSERT_FALSE(date().empty());

  // A refresh running at the logout is told of its end, and its reply (for
  // the account gone, held at the bookstore until the logout is done) is
  // never stored.
  std::vector<std::string> told;
  store().setFault(kList, {Fault::Kind::kDelay, kHeldReplySeconds, true});
  const size_t answered = store().requestsWithAction(kList).size();
  // Arrivals are counted apart from the request log so that the test can see the request reach the
  // store while its reply is still held.
  const size_t arrived = store().arrivals(kList);
  container_->updateBuyBookListWithCompletionBlock_failedBlock_fromType(
      [&](int n, int t) { told.push_back(pf::format("ok %d %d", n, t)); },
      [&](int t) { told.push_back(pf::format("failed %d", t)); }, 0);
  // Without this wait the logout could come before the request has reached the store, and the late
  // reply would not be tested.
  ASSERT_TRUE(runUntil([&] { return store().arrivals(kList) == arrived + 1; })) << failureContext();
  pf::NotificationCenter::defaultCenter()->postNotificationName(didLogoutNotification);
  // Checked without running the main loop: the waiting caller must be told within the posting of
  // the notification itself.
  EXPECT_EQ(told, std::vector<std::string>{"failed 0"});
  EXPECT_FALSE(container_->isUpdatingBuyBooks());
  EXPECT_TRUE(container_->purchaseBooks().empty());
  EXPECT_TRUE(container_->borrowBooks().empty());
  EXPECT_TRUE(boughtRows().empty());
  EXPECT_TRUE(borrowedRows().empty());
  EXPECT_EQ(date(), "");
  store().clearFaults();
  // Waits until the held reply has gone out, then settles, so that the checks below hold with the
  // reply delivered and not merely because it was still on its way.
  ASSERT_TRUE(runUntil([&] { return store().requestsWithAction(kList).size() == answered + 1; }))
      << failureContext();
  settle();
  EXPECT_EQ(told, std::vector<std::string>{"failed 0"});
  EXPECT_TRUE(boughtRows().empty());

  // Only the notification was posted, so the store still accepts the account. With the date
  // forgotten, 10001 is listed again from the start.
  EXPECT_EQ(refresh(0), "ok 1 0");
  EXPECT_EQ(lastListRequest().param("lastGetTime"), "");
}

TEST_F(CloudContainerTest, FailuresKeepListsTableAndDate) {
  grant(account_, 10001);
  grant(account_, 10002, RightKind::kBorrowed);
  ASSERT_EQ(refresh(0), "ok 1 0");
  ASSERT_EQ(refresh(1), "ok 1 1");
  // The store now differs from the client in both lists, so a failed refresh that applied anything
  // would show up in the snapshot.
  grant(account_, 10003);
  store().database().endBorrowing(account_.id, 10002);
  struct Case {
    const char* name;
    Fault fault;
  };
  const Case cases[] = {
      {"HTTP 500", {Fault::Kind::kStatus, 500, true}},
      {"not JSON", {Fault::Kind::kNotJson, 0, true}},
      {"code not 0", {Fault::Kind::kCode, 1011, true}},
      {"time-out", {Fault::Kind::kStall, 0, true}},
  };
  const std::string before = snapshot();
  for (int type : {0, 1}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " list " << type);
      // A stalled request gets no answer at all, so only the client's own time-out ends it; half a
      // second keeps the test short.
      if (c.fault.kind == Fault::Kind::kStall) QVHTTPClient::defaultClient()->setPostTimeOutSeconds(0.5);
      store().setFault(kList, c.fault);
      EXPECT_EQ(refresh(type), pf::format("failed %d", type));
      EXPECT_EQ(snapshot(), before);
      QVHTTPClient::defaultClient()->setPostTimeOutSeconds(QVHTTPClient::kDefaultPostTimeOutSeconds);
      store().clearFaults();
    }
  }
  // The failures left the date where it was, so the purchase made before them, 10003, is still
  // delivered, and alone.
  EXPECT_EQ(refresh(0), "ok 1 0");
  EXPECT_EQ(refresh(1), "ok 0 1");
  EXPECT_EQ(boughtRows(), (std::vector<std::string>{"10003", "10001"}));
}

TEST_F(CloudContainerTest, ARefreshReplacedByANewerOneReportsNothing) {
  grant(account_, 10001);
  std::vector<std::string> told;
  auto start = [&](const char* who) {
    container_->updateBuyBookListWithCompletionBlock_failedBlock_fromType(
        [&told, who](int n, int t) { told.push_back(pf::format("%@ ok %d %d", std::string(who), n, t)); },
        [&told, who](int t) { told.push_back(pf::format("%@ failed %d", std::string(who), t)); }, 0);
  };
  // The delay is longer than the 0.1 seconds run below, so the first check happens before any
  // reply.
  store().setFault(kList, {Fault::Kind::kDelay, 0.3, false});
  start("first");
  start("second");
  // The first one's cancel has long arrived: the second still runs.
  runUntil([] { return false; }, 0.1);
  // The end of the cancelled first request must not clear the running state that now belongs to
  // the second.
  EXPECT_TRUE(container_->isUpdatingBuyBooks());
  EXPECT_TRUE(told.empty());
  ASSERT_TRUE(runUntil([&] { return !told.empty(); }));
  EXPECT_TRUE(settle());
  EXPECT_EQ(told, std::vector<std::string>{"second ok 1 0"});
  EXPECT_FALSE(container_->isUpdatingBuyBooks());
  EXPECT_EQ(boughtRows(), (std::vector<std::string>{"10001"}));
}

TEST_F(CloudContainerTest, ABookThatCouldNotBeStoredComesAgain) {
  // The trigger makes the database refuse 10002 alone, so one book of the same reply is stored and
  // the other is not.
  ASSERT_TRUE(QVDatabaseManager::getUsingDBHelper()->execute(
      "CREATE TRIGGER failing BEFORE INSERT ON cloudBooks WHEN NEW.bookID = '10002' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  grant(account_, 10001);
  grant(account_, 10002);
  EXPECT_EQ(refresh(0), "ok 2 0");
  EXPECT_EQ(boughtRows(), (std::vector<std::string>{"10001"}));
  // The date must not advance past a book that was not stored: the store would take 10002 as
  // already delivered and never list it again.
  EXPECT_EQ(date(), "");
  ASSERT_TRUE(QVDatabaseManager::getUsingDBHelper()->execute("DROP TRIGGER failing"));
  // With no date both books come again; 10001, stored the first time, does not get a second row.
  EXPECT_EQ(refresh(0), "ok 2 0");
  EXPECT_EQ(lastListRequest().param("lastGetTime"), "");
  EXPECT_EQ(boughtRows(), (std::vector<std::string>{"10002", "10001"}));
  EXPECT_FALSE(date().empty());
}

TEST_F(CloudContainerTest, DownloadStatesReachBothRowsOfTheBook) {
  registerCloudClasses();
  grant(account_, 10004);
  grant(account_, 10003, RightKind::kBorrowed);
  ASSERT_EQ(refresh(0), "ok 1 0");
  // Held both ways: a borrowed row of the bought book beside it.
  auto borrowedRow = pf::make<QVBSCloudBook>();
  borrowedRow->setBookID("10004");
  borrowedRow->setRelationType(QVBSCloudBook::kRelationBorrowed);
  ASSERT_TRUE(db_->insertToDBWithCloudBook(borrowedRow));
  // Reloads the lists from the table so that the hand-made row is in borrowBooks(). The borrowing
  // of 10003 was never fetched, so that row is at index 0.
  container_->loadDataFromDatabase();
  // Reads the bought and the borrowed state from the table, then the same pair from the lists: "1
  // 1 / 1 1" means that all four agree.
  auto states = [&] {
    return pf::format("%d %d / %d %d", db_->cloudPurchaseBookWithProductID("10004")->downloadState(),
                      db_->cloudBorrowBookWithProductID("10004")->downloadState(),
                      container_->purchaseBooks()[0]->downloadState(), container_->borrowBooks()[0]->downloadState());
  };
  ASSERT_EQ(states(), "0 0 / 0 0");

  // A stalled file keeps the download running, so that state 1 can be seen and then paused.
  store().setFault("getBookFile", {Fault::Kind::kStall, 0, true});
  container_->downloadCloudBook_isAppStoreBook(container_->purchaseBooks()[0], false);
  ASSERT_TRUE(runUntil([&] { return states() == "1 1 / 1 1"; })) << states();
  auto shelf = shelfCopy("10004");
  ASSERT_NE(shelf, nullptr);
  EXPECT_EQ(shelf->type(), 1);
  auto handler = QVDownloadManager::defaultManager()->getDownloadHandlerWithEBook(shelf);
  ASSERT_NE(handler, nullptr);
  handler->pauseDownloadWithEBook(handler->downloadBook());
  EXPECT_EQ(states(), "2 2 / 2 2");
  // A record no longer in state 0 starts nothing.
  container_->downloadCloudBook_isAppStoreBook(container_->purchaseBooks()[0], false);
  EXPECT_EQ(states(), "2 2 / 2 2");

  store().clearFaults();
  // The paused download goes on through the shelf copy, since the cloud record, now in state 2,
  // starts nothing.
  QVNavigation::downloadBookWithReadBook(shelfCopy("10004"));
  ASSERT_TRUE(runUntil([&] { return states() == "3 3 / 3 3"; })) << states();
  EXPECT_EQ(shelfCopy("10004")->downloadState(), QVEBook::kDownloadDone);
  EXPECT_TRUE(settle());
}

// What the store refuses, in the envelope's codes.
TEST_F(CloudContainerTest, TheStoreRefusesWhatItCannotRead) {
  grant(account_, 10002, RightKind::kBorrowed);
  // Returns the envelope's code, 0 when the reply carries no error, or -1 when the request failed
  // without one.
  auto ask = [&](pf::Dictionary params) {
    int code = -1;
    bool done = false;
    QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
        "", pf::Value(), params,
        [&](pf::net::Request&, const pf::Value&, const pf::Value& error) {
          code = error.dictionary() ? error.dictionary()->get("code").intValue() : 0;
          done = true;
        },
        [&](pf::net::Request&, const pf::Dictionary&) { done = true; });
    EXPECT_TRUE(runUntil([&] { return done; }));
    return code;
  };
  struct Case {
    const char* what;
    pf::Dictionary params;
    int code;
  };
  // The order matters: 10002 is returned with 0 first, which is why the same call after it gives
  // 1008. "../1" is no number and gives 1002, while 10001 is a valid id that is not borrowed and
  // gives 1008.
  const Case cases[] = {
      {"no list named", {{"action", "getBuyBookList"}}, 1002},
      {"another list", {{"action", "getBuyBookList"}, {"relationType", "gift"}}, 1002},
      {"a date that is no number", {{"action", "getBuyBookList"}, {"relationType", "buy"}, {"lastGetTime", "yesterday"}}, 1002},
      {"a date", {{"action", "getBuyBookList"}, {"relationType", "buy"}, {"lastGetTime", "1700000000000"}}, 0},
      {"a book not borrowed", {{"action", "returnBorrowBook"}, {"productId", "10001"}}, 1008},
      {"no book", {{"action", "returnBorrowBook"}, {"productId", "../1"}}, 1002},
      {"a borrowed book", {{"action", "returnBorrowBook"}, {"productId", "10002"}}, 0},
      {"returned already", {{"action", "returnBorrowBook"}, {"productId", "10002"}}, 1008},
  };
  for (const auto& c : cases) EXPECT_EQ(ask(c.params), c.code) << c.what;
  // Comes last because it replaces the session. The parameters are valid, so 1003 can only come
  // from the account check, which the store makes before it reads them.
  QVGlobal::setToken(std::string("not-a-session"));
  EXPECT_EQ(ask({{"action", "getBuyBookList"}, {"relationType", "borrow"}}), 1003);
}

}  // namespace
}  // namespace bookstore
