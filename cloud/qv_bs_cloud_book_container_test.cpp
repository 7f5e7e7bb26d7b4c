/*
 * Checks the cloud shelf container by handing hand-built server replies straight to its two reply
 * handlers instead of waiting for a server. After a reply the tests compare what has to agree: the
 * rows in the cloud table, the records in memory, the stored refresh date and the callbacks that
 * were told. The fixture opens the database, points the container's shared callbacks at a list of
 * short texts and offers builders for replies and a trigger that makes one product's insert fail.
 * Lists read newest first, so expected ids run opposite to the order of the reply.
 */
#include "cloud/qv_bs_cloud_book_container.h"
#include "cloud/cloud_test_support.h"

#include <gtest/gtest.h>

#include "foundation/qv_global.h"
#include "platform/core/format.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/testing/platform_test.h"

namespace {

using cloud_test::boughtRows;
using cloud_test::borrowedRows;
using cloud_test::ids;
// Kept as a callable, so date() reads the stored value anew at each check. The parameter named
// date in boughtReply hides it there.
const auto date = cloud_test::refreshDate;

// Holds the container under test and the callbacks it made. A test that passes its own blocks to a
// refresh replaces the two set here, since the container keeps one pair for both lists.
class CloudBookContainerTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    db_ = cloud_test::openCloudDatabase();
    container_ = QVBSCloudBookContainer::sharedCloudBookContainer();
    // Both lists report through these two blocks, so the type at the end of the text is what tells
    // them apart: "ok 3 1" is a borrowed refresh for which the server counted 3 books, "failed 0"
    // a bought one that failed.
    container_->setCompletionBlock([this](int count, int type) { outcomes_.push_back(pf::format("ok %d %d", count, type)); });
    container_->setFailedBlock([this](int type) { outcomes_.push_back(pf::format("failed %d", type)); });
  }

  // An entry as it stands in a bought list. The borrowed builder differs in its relationType,
  // which lets one product be a row in both lists.
  static pf::Value book(const std::string& productId) {
    return pf::Value(pf::Dictionary{{"productId", productId}, {"bookName", "书" + productId}, {"relationType", 1001}});
  }
  static pf::Value borrowed(const std::string& productId) {
    return pf::Value(pf::Dictionary{{"productId", productId}, {"bookName", "借" + productId}, {"relationType", 1003}});
  }
  // Code 0 is the only one the tests treat as success; another code must fail the refresh even
  // when the data holds books.
  static pf::Value reply(pf::Dictionary data, int code = 0) {
    return pf::Value(pf::Dictionary{{"status", pf::Dictionary{{"code", code}, {"message", ""}}}, {"data", data}});
  }
  // The count is taken from the list, so a reply whose count and list disagree has to be built
  // with reply() directly. A nil date leaves "systemDate" out altogether, which is a different
  // case from a date that is present but unusable.
  static pf::Value boughtReply(pf::Array list, const pf::Value& date = pf::Value("1700000000000")) {
    pf::Dictionary data{{"ebookList", list}, {"ebookNum", int64_t(list.count())}};
    if (!date.isNil()) data.set("systemDate", date);
    return reply(data);
  }
  // Borrowed replies carry their count under "ebookTotalNum", not "ebookNum", and no date, because
  // that list is replaced whole rather than continued from a point in time.
  static pf::Value borrowedReply(pf::Array list) {
    return reply(pf::Dictionary{{"ebookList", list}, {"ebookTotalNum", int64_t(list.count())}});
  }
  // Inserts of the product fail while the trigger is there.
  void failInsertsOf(const std::string& productId) {
    // RAISE(ABORT) makes the insert statement itself fail, so the container meets a real database
    // error for one product while others still go in. The trigger has a fixed name: drop it with
    // stopFailingInserts before setting another.
    ASSERT_TRUE(QVDatabaseManager::getUsingDBHelper()->execute(
        "CREATE TRIGGER failing BEFORE INSERT ON cloudBooks WHEN NEW.bookID = '" + productId +
        "' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  void stopFailingInserts() { ASSERT_TRUE(QVDatabaseManager::getUsingDBHelper()->execute("DROP TRIGGER failing")); }

  pf::Ref<QVDatabaseManager> db_;
  pf::Ref<QVBSCloudBookContainer> container_;
  // Callbacks in the order they came. It grows over a whole test unless the test clears it.
  std::vector<std::string> outcomes_;
};

TEST_F(CloudBookContainerTest, OneContainerMarksEveryRowOfTheProductNotDownloaded) {
  registerModelClasses();
  auto db = QVDatabaseManager::defaultManager();
  db->upgradeCloudDatabase();
  // The same product gets a bought and a borrowed row, both in state 3, so a change that reached
  // just one of them would show.
  for (int relation : {1, QVBSCloudBook::kRelationBorrowed}) {
    auto book = pf::make<QVBSCloudBook>();
    book->setBookID("10002");
    book->setRelationType(relation);
    book->setDownloadState(3);
    ASSERT_TRUE(db->insertToDBWithCloudBook(book));
  }
  // A row of another product, to prove that the change is limited to the product named.
  auto other = pf::make<QVBSCloudBook>();
  other->setBookID("10003");
  other->setRelationType(1);
  other->setDownloadState(3);
  ASSERT_TRUE(db->insertToDBWithCloudBook(other));

  auto container = QVBSCloudBookContainer::sharedCloudBookContainer();
  EXPECT_EQ(container, QVBSCloudBookContainer::sharedCloudBookContainer());
  container->modifyCloudBookToUndownloadStateWithProductID("10002");
  // The rows are read right after the call, so the table must be written before it returns.
  EXPECT_EQ(db->cloudPurchaseBookWithProductID("10002")->downloadState(), 0);
  EXPECT_EQ(db->cloudBorrowBookWithProductID("10002")->downloadState(), 0);
  EXPECT_EQ(db->cloudPurchaseBookWithProductID("10003")->downloadState(), 3);
}

TEST_F(CloudBookContainerTest, ListRequestParameters) {
  advance(0.5);
  // Must be formatted exactly as the request does it, with six decimals. The comparisons below
  // also need the test clock to stand still from here on.
  const std::string time = pf::format("%f", now().timeIntervalSince1970());
  // Whole dictionaries are compared, so an extra key fails too. Without a stored date
  // "lastGetTime" is sent as an empty text, not left out.
  EXPECT_EQ(pf::Value(QVBSCloudBookContainer::cloudBookParamsWithBookType_fromType(0, 0)),
            pf::Value(pf::Dictionary{{"action", "getBuyBookList"},
                                     {"textFieldType", "txt"},
                                     {"lastGetTime", ""},
                                     {"relationType", "buy"},
                                     {"referType", "shelf"},
                                     {"operateTime", time}}));
  QVBSCloudBookContainer::setLastGetCloudBookDate("1700000000123");
  const auto params = QVBSCloudBookContainer::cloudBookParamsWithBookType_fromType(0, 1);
  EXPECT_EQ(params.get("lastGetTime"), pf::Value("1700000000123"));
  EXPECT_EQ(params.get("referType"), pf::Value("personal"));
  // A date is stored by now, yet the borrowed request must not carry "lastGetTime". The fromType 2
  // shows that anything but 0 counts as "personal".
  EXPECT_EQ(pf::Value(QVBSCloudBookContainer::cloudBookParamsWithBookType_fromType(1, 2)),
            pf::Value(pf::Dictionary{{"action", "getBuyBookList"},
                                     {"textFieldType", "txt"},
                                     {"relationType", "borrow"},
                                     {"referType", "personal"},
                                     {"operateTime", time}}));
  EXPECT_TRUE(QVBSCloudBookContainer::cloudBookParamsWithBookType_fromType(2, 0).isEmpty());
}

TEST_F(CloudBookContainerTest, ListAccessOutOfRange) {
  container_->updateBuyBookListDidSuccessfullyWithResonseData(boughtReply({book("1"), book("2")}));
  EXPECT_EQ(container_->numberOfCloudBooksWithType(0), 2);
  EXPECT_EQ(container_->numberOfCloudBooksWithType(1), 0);
  EXPECT_EQ(container_->numberOfCloudBooksWithType(2), 0);
  // The reply named 1 before 2; each stored book goes to the front, so index 0 is 2.
  EXPECT_EQ(container_->cloudBookAtIndex_bookType(0, 0)->bookID(), pf::String("2"));
  EXPECT_EQ(container_->cloudBookAtIndex_bookType(-1, 0), nullptr);
  // With two books, index 2 is the first one past the end.
  EXPECT_EQ(container_->cloudBookAtIndex_bookType(2, 0), nullptr);
  EXPECT_EQ(container_->cloudBookAtIndex_bookType(0, 2), nullptr);
  // Nothing happens out of range.
  container_->deleteBorrowBookAtIndex(0);
  // The borrowed list is empty here, so even index 0 is out of range for these calls.
  container_->returnBorrowBookAtIndex(-1);
  container_->updateBorrowBookToExpiredAtIndex(5);
  std::vector<std::string> walked;
  container_->enumerateBuyBooksUsingBlock([&](const pf::Ref<QVBSCloudBook>& b, size_t index, bool* stop) {
    walked.push_back(b->bookID().utf8() + "@" + std::to_string(index));
    *stop = true;
  });
  // Two books are in the list, but the flag set on the first ends the walk before index 1.
  EXPECT_EQ(walked, (std::vector<std::string>{"2@0"}));
  // From the table, newest first.
  container_->clearAllMemoryData();
  EXPECT_EQ(container_->numberOfCloudBooksWithType(0), 0);
  container_->loadDataFromDatabase();
  // The order must come out of the table as it was in memory, or the shelf would reshuffle after a
  // restart.
  EXPECT_EQ(ids(container_->purchaseBooks()), (std::vector<std::string>{"2", "1"}));
}

// Replies of every shape: what is stored, what the date does, what is told.
TEST_F(CloudBookContainerTest, BoughtRepliesOfEveryShape) {
  // One step of a sequence run on a single container: rows and date build up from case to case, so
  // moving or adding a case changes what the later ones expect.
  struct Case {
    const char* name;
    pf::Value reply;
    const char* outcome;
    std::vector<std::string> rows;  // after the earlier cases
    const char* date;
  };
  // The count in an outcome is the server's, not the number stored: the reply with 7, one book and
  // "x" reports 3 but stores just 4. Its date is not taken, since two entries never became rows. A
  // repeated or already stored book does count as present, so the reply with 5, 5 and 1 moves the
  // date on, as does an empty list with a count of 0.
  const Case cases[] = {
      {"not a dictionary", pf::Value("<html>"), "failed 0", {}, ""},
      {"nothing at all", pf::Value(), "failed 0", {}, ""},
      {"code not 0", reply(pf::Dictionary{{"ebookList", pf::Array{book("1")}}, {"ebookNum", 1}}, 1011), "failed 0", {}, ""},
      {"no status", pf::Value(pf::Dictionary{{"data", pf::Dictionary{{"ebookNum", 0}}}}), "failed 0", {}, ""},
      {"no data keeps the date", reply(pf::Dictionary{}), "ok 0 0", {}, ""},
      {"no date keeps the date, the books are stored", boughtReply({book("1")}, pf::Value()), "ok 1 0", {"1"}, ""},
      {"a null date", boughtReply({book("2")}, pf::Value("(null)")), "ok 1 0", {"2", "1"}, ""},
      {"a list that is no array", reply(pf::Dictionary{{"ebookList", "1,2"}, {"ebookNum", 2}, {"systemDate", "5"}}),
       "ok 2 0", {"2", "1"}, ""},
      {"fewer books than counted", reply(pf::Dictionary{{"ebookList", pf::Array{book("3")}}, {"ebookNum", 2}, {"systemDate", "6"}}),
       "ok 2 0", {"3", "2", "1"}, ""},
      {"entries that are no objects, numbers as text",
       boughtReply({pf::Value(7), pf::Value(pf::Dictionary{{"productId", 4}, {"relationType", "1001"}, {"createdTime", "1700000000999"}}),
                    pf::Value("x")},
                   pf::Value(int64_t(1700000000000))),
       "ok 3 0", {"4", "3", "2", "1"}, ""},
      {"the same product twice and one already stored", boughtReply({book("5"), book("5"), book("1")}, pf::Value("1700000000001")),
       "ok 3 0", {"5", "4", "3", "2", "1"}, "1700000000001"},
      {"none new", boughtReply({}, pf::Value("1700000000002")), "ok 0 0", {"5", "4", "3", "2", "1"}, "1700000000002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so the next check also proves that exactly one callback was made.
    outcomes_.clear();
    container_->updateBuyBookListDidSuccessfullyWithResonseData(c.reply);
    EXPECT_EQ(outcomes_, std::vector<std::string>{c.outcome});
    EXPECT_EQ(boughtRows(), c.rows);
    EXPECT_EQ(ids(container_->purchaseBooks()), c.rows);
    EXPECT_EQ(date(), c.date);
    EXPECT_FALSE(container_->isUpdatingBuyBooks());
  }
  // The reply gave the time as text in milliseconds; 1700000000999 becomes 1700000000 whole
  // seconds, with the rest dropped. The numeric product id 4 is found as the text "4".
  EXPECT_EQ(db_->cloudPurchaseBookWithProductID("4")->createTime(), 1700000000);
}

TEST_F(CloudBookContainerTest, ABoughtBookNotStoredKeepsTheDateUntilItIs) {
  failInsertsOf("2");
  container_->updateBuyBookListDidSuccessfullyWithResonseData(boughtReply({book("1"), book("2"), book("3")}, pf::Value("10")));
  // The refresh still counts as a success although one insert was refused; the held-back date is
  // what brings the book again.
  EXPECT_EQ(outcomes_, std::vector<std::string>{"ok 3 0"});
  EXPECT_EQ(ids(container_->purchaseBooks()), (std::vector<std::string>{"3", "1"}));
  EXPECT_EQ(date(), "");
  stopFailingInserts();
  // The same books come again: the one missing is stored, the others not twice.
  container_->updateBuyBookListDidSuccessfullyWithResonseData(boughtReply({book("1"), book("2"), book("3")}, pf::Value("11")));
  // Book 2 is in front because it was stored last, in the second round, while 3 and 1 keep their
  // places.
  EXPECT_EQ(ids(container_->purchaseBooks()), (std::vector<std::string>{"2", "3", "1"}));
  EXPECT_EQ(boughtRows(), (std::vector<std::string>{"2", "3", "1"}));
  EXPECT_EQ(date(), "11");
}

// The cloud table and the date of its last refresh describe one account's
// books: another account on this device starts from an empty shelf and
// asks for its whole list.
TEST_F(CloudBookContainerTest, TheShelfAndItsDateBelongToOneAccount) {
  auto loginAs = [](const std::string& id) {
    QVGlobal::setUserId(id);
    QVGlobal::setIsLogin(true);
  };
  loginAs("ann");
  // The refresh has to be started before the reply is handed in, since starting it is what gives
  // the shelf to the account logged in. The null blocks replace the fixture's, so this test
  // records no outcomes.
  container_->updateBuyBookListWithCompletionBlock_failedBlock_fromType(nullptr, nullptr, 0);
  container_->updateBuyBookListDidSuccessfullyWithResonseData(boughtReply({book("1"), book("2")}, pf::Value("20")));
  EXPECT_EQ(date(), "20");
  EXPECT_EQ(QVBSCloudBookContainer::cloudBookParamsWithBookType_fromType(0, 0).get("lastGetTime"), pf::Value("20"));

  loginAs("bob");
  // Ann's rows are still in the table at this point; the date is already withheld because it is
  // looked up for the account logged in.
  EXPECT_EQ(QVBSCloudBookContainer::cloudBookParamsWithBookType_fromType(0, 0).get("lastGetTime"), pf::Value(""));
  container_->updateBuyBookListWithCompletionBlock_failedBlock_fromType(nullptr, nullptr, 0);
  EXPECT_TRUE(boughtRows().empty()) << "ann's books are not bob's";
  EXPECT_TRUE(container_->purchaseBooks().empty());
  container_->updateBuyBookListDidSuccessfullyWithResonseData(boughtReply({book("3")}, pf::Value("30")));
  EXPECT_EQ(boughtRows(), (std::vector<std::string>{"3"}));

  // Back to ann: her rows went, so her date went with them.
  loginAs("ann");
  EXPECT_EQ(QVBSCloudBookContainer::cloudBookParamsWithBookType_fromType(0, 0).get("lastGetTime"), pf::Value(""));
  container_->updateBuyBookListWithCompletionBlock_failedBlock_fromType(nullptr, nullptr, 0);
  // Bob's book 3 is gone as well: the shelf is emptied at each change of account, in either
  // direction.
  EXPECT_TRUE(boughtRows().empty());
  // Logging out forgets every date.
  container_->updateBuyBookListDidSuccessfullyWithResonseData(boughtReply({book("1")}, pf::Value("40")));
  container_->userDidLogout();
  // The account was not switched, so the empty date comes from the logout itself.
  EXPECT_EQ(QVBSCloudBookContainer::cloudBookParamsWithBookType_fromType(0, 0).get("lastGetTime"), pf::Value(""));
}

TEST_F(CloudBookContainerTest, BorrowedRepliesReplaceTheRowsWholeOrNotAtAll) {
  container_->updateBorrowBookListSuccessfullyWithResponseData(borrowedReply({borrowed("1"), borrowed("2"), borrowed("2")}));
  // Product 2 was named twice and is kept once, though the callback reports the server's count of
  // 3.
  EXPECT_EQ(ids(container_->borrowBooks()), (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(borrowedRows(), (std::vector<std::string>{"2", "1"}));
  // A bought row of the same product is a row of its own, and stays.
  container_->updateBuyBookListDidSuccessfullyWithResonseData(boughtReply({book("2")}));
  EXPECT_EQ(boughtRows(), (std::vector<std::string>{"2"}));

  // Book 3 could be stored and 4 cannot. The replacement must be undone as a whole, so neither 3
  // appears nor the old rows vanish.
  failInsertsOf("4");
  container_->updateBorrowBookListSuccessfullyWithResponseData(borrowedReply({borrowed("3"), borrowed("4")}));
  EXPECT_EQ(borrowedRows(), (std::vector<std::string>{"2", "1"})) << "the old rows stay";
  EXPECT_EQ(ids(container_->borrowBooks()), (std::vector<std::string>{"2", "1"}));
  stopFailingInserts();
  // Nothing at all, a text and a refusing code: each must end in a failure and leave the rows
  // alone, unlike the good but empty list further down, which does clear them.
  for (const pf::Value& bad : {pf::Value(), pf::Value("x"), reply(pf::Dictionary{}, 3)}) {
    container_->updateBorrowBookListSuccessfullyWithResponseData(bad);
  }
  EXPECT_EQ(borrowedRows(), (std::vector<std::string>{"2", "1"}));

  container_->updateBorrowBookListSuccessfullyWithResponseData(borrowedReply({borrowed("3")}));
  EXPECT_EQ(borrowedRows(), (std::vector<std::string>{"3"}));
  container_->updateBorrowBookListSuccessfullyWithResponseData(borrowedReply({}));
  EXPECT_TRUE(borrowedRows().empty());
  EXPECT_TRUE(container_->borrowBooks().empty());
  EXPECT_EQ(boughtRows(), (std::vector<std::string>{"2"}));
  // Of the four failures the first is the refused insert: unlike a bought refresh, a borrowed one
  // that cannot be stored whole is reported as failed.
  EXPECT_EQ(outcomes_, (std::vector<std::string>{"ok 3 1", "ok 1 0", "failed 1", "failed 1", "failed 1", "failed 1",
                                                 "ok 1 1", "ok 0 1"}));
}

TEST_F(CloudBookContainerTest, ExpiryMarkingAndLocalDeletion) {
  container_->updateBorrowBookListSuccessfullyWithResponseData(borrowedReply({borrowed("1"), borrowed("2")}));
  // The list reads 2, 1, so index 1 is product 1. Both the record and its row must change, and the
  // neighbour must not.
  container_->updateBorrowBookToExpiredAtIndex(1);
  EXPECT_TRUE(container_->borrowBooks()[1]->isBorrowExpired());
  EXPECT_TRUE(db_->cloudBorrowBookWithProductID("1")->isBorrowExpired());
  EXPECT_FALSE(db_->cloudBorrowBookWithProductID("2")->isBorrowExpired());
  container_->updateBorrowBookToExpiredStateWithCloudBorrowBook(nullptr);
  // Index 0 is product 2, leaving the expired product 1 in memory and in the table.
  container_->deleteBorrowBookAtIndex(0);
  EXPECT_EQ(ids(container_->borrowBooks()), (std::vector<std::string>{"1"}));
  EXPECT_EQ(borrowedRows(), (std::vector<std::string>{"1"}));
}

TEST_F(CloudBookContainerTest, DownloadOnlyFromStateZero) {
  auto record = pf::make<QVBSCloudBook>();
  record->setBookID("10009");
  record->setDownloadState(2);
  container_->downloadCloudBook_isAppStoreBook(record, false);
  container_->downloadCloudBook_isAppStoreBook(nullptr, false);
  // A download would first make a shelf record, so an empty BOOKS table shows that neither the
  // record in state 2 nor the null one got that far.
  EXPECT_EQ(db_->getRowCountWithTableName("BOOKS"), 0);
  EXPECT_EQ(container_->ebookModelWithProductID(""), nullptr);
}

}  // namespace
