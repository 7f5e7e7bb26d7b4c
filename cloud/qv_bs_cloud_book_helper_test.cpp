/*
 * Checks the cloud-shelf helper against a virtual clock and a real shelf database, mostly through
 * tables of cases run by one loop. Borrowing labels need just the clock, so their fixture adds
 * nothing to the platform one. The other fixture opens a database for each test, puts shelf or
 * cloud rows in it, calls the helper and reads back books, rows or ids. The helper finds the
 * database and the height cache by itself, so tests steer it through that shared state, and the
 * height measurer has to be reset after each test. The last test covers the click records instead.
 */
#include "cloud/qv_bs_cloud_book_helper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/screens/qv_navigation.h"
#include "cloud/cloud_test_support.h"
#include "cloud/qv_bs_cloud_data_click.h"
#include "foundation/qv_global.h"
#include "platform/core/class_registry.h"
#include "platform/core/format.h"
#include "platform/core/json.h"

#include "platform/testing/platform_test.h"

namespace {

// Adds no database, since the labels and the expiry test depend on the clock and their arguments
// alone.
class QVBSCloudBookHelperTest : public pf::testing::PlatformTest {};

constexpr double kHour = 3600;

// Starts and durations relative to now on the virtual clock (the fixture's
// start time plus the clock's time).
TEST_F(QVBSCloudBookHelperTest, RemainingTimeText) {
  advance(5000);  // the clock's own time counts too
  // Read once, after the advance. The virtual clock stands still while the cases run, which is
  // what lets "ends exactly now" and "exactly 3600 s" hit their boundaries exactly.
  const double now = PlatformTest::now().timeIntervalSince1970();
  struct Case {
    const char* name;
    double start;  // absolute
    double duration;
    const char* text;
    // Kept apart from the text because the two can disagree: an empty label may go with either
    // answer.
    bool expired;
  };
  // The first row ends at 99999 + 2592000 = 2691999 seconds, long past, so it is expired although
  // it has no label. NaN has no label either but compares as not expired. The thirty-day loan has
  // 2591999 seconds left, 29.99999 days, and must read 30 rather than 29. The huge duration has to
  // stop at the largest int.
  const Case cases[] = {
      {"a start below 100000 is no borrowing time", 99999, 30 * 24 * kHour, "", true},
      {"NaN start", std::nan(""), kHour, "", false},
      {"ended a while ago", now - 10 * kHour, 5 * kHour, "已过期", true},
      {"ends exactly now", now - kHour, kHour, "已过期", true},
      {"25 hours left", now, 25 * kHour, "剩余1天到期", false},
      {"exactly a day left counts in hours", now - kHour, 25 * kHour, "剩余24小时到期", false},
      {"5 hours left", now - 2 * kHour, 7 * kHour, "剩余5小时到期", false},
      {"2 hours left", now - 100, 2 * kHour + 100, "剩余2小时到期", false},
      // The nearest whole unit, as the book detail counts.
      {"just under 2 hours", now, 2 * kHour - 1, "剩余2小时到期", false},
      {"an hour and a half rounds up", now, 1.5 * kHour, "剩余2小时到期", false},
      {"an hour and 29 minutes", now, kHour + 29 * 60, "剩余1小时到期", false},
      {"a thirty-day loan taken a second ago", now - 1, 30 * 24 * kHour, "剩余30天到期", false},
      {"29.4 days", now, 29.4 * 24 * kHour, "剩余29天到期", false},
      {"exactly 3600 s", now - 50, kHour + 50, "1小时内过期", false},
      {"601 s", now, 601, "1小时内过期", false},
      {"600 s", now, 600, "即将过期", false},
      {"1 s", now, 1, "即将过期", false},
      {"a start in the future counts the whole duration", now + 3 * kHour, 2 * kHour, "剩余2小时到期",
       false},
      {"a long loan in whole days", now - 1, 10 * 24 * kHour + kHour + 1, "剩余10天到期", false},
      {"a damaged huge duration does not overflow", now, 1e300, "剩余2147483647天到期", false},
  };
  // Each row goes through both functions with the same arguments, so the label and the expiry flag
  // are checked at the same moment.
  for (const auto& c : cases) {
    EXPECT_EQ(QVBSCloudBookHelper::expiredTimeStringWithBorrowCreateTime_borrowDuration(c.start, c.duration),
              c.text)
        << c.name;
    EXPECT_EQ(QVBSCloudBookHelper::isBorrowExpiredWithCreateDate_borrowDuration(c.start, c.duration), c.expired)
        << c.name;
  }
}

// Start and duration stay fixed while the clock moves: 601 seconds left, then 600, then 0. Each
// step crosses one boundary, and at 0 the flag and the label must both turn to expired.
TEST_F(QVBSCloudBookHelperTest, ExpiryFollowsTheClock) {
  const double start = PlatformTest::now().timeIntervalSince1970();
  EXPECT_FALSE(QVBSCloudBookHelper::isBorrowExpiredWithCreateDate_borrowDuration(start, 601));
  EXPECT_EQ(QVBSCloudBookHelper::expiredTimeStringWithBorrowCreateTime_borrowDuration(start, 601), "1小时内过期");
  advance(1);
  EXPECT_EQ(QVBSCloudBookHelper::expiredTimeStringWithBorrowCreateTime_borrowDuration(start, 601), "即将过期");
  advance(600);
  EXPECT_TRUE(QVBSCloudBookHelper::isBorrowExpiredWithCreateDate_borrowDuration(start, 601));
  EXPECT_EQ(QVBSCloudBookHelper::expiredTimeStringWithBorrowCreateTime_borrowDuration(start, 601), "已过期");
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversion, the shelf record, the search merge and the small tests, on a
// real shelf database.


namespace {

// Opens a database for each test, and offers small helpers to fill and empty the shelf. Tests
// write through db_, while the helper under test reaches the database through QVDatabaseManager
// itself.
class CloudConversionTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    // The platform fixture is set up before the database is opened, and is torn down after this
    // class's own clean-up.
    PlatformTest::SetUp();
    db_ = cloud_test::openCloudDatabase();
  }
  void TearDown() override {
    // The measurer lives in a static cache that outlasts the test, and one test installs a lambda
    // that holds a reference to a local vector. Resetting keeps later tests from calling it after
    // that vector is gone, and also drops the made-up heights.
    QVBSCloudBookHelper::setSingleLineHeightMeasurer(nullptr);
    PlatformTest::TearDown();
  }
  // A shelf copy of the product.
  void shelve(const std::string& productId, int type, int downloadState, const std::string& name = "书") {
    // Starts from buildEbook as real records do, then sets what the case varies. A failed ASSERT
    // leaves this helper alone, not the calling test.
    auto book = QVEBook::buildEbook();
    book->setBookId(productId);
    book->setName(name);
    book->setType(type);
    book->setDownloadState(downloadState);
    ASSERT_TRUE(db_->insertModelWithWithObject(book));
  }
  // Lets a table test reuse one product id with a different shelf copy per case. A failed read is
  // treated as an empty shelf.
  void clearShelf() {
    for (const auto& book : db_->getAllEBooks().value_or(std::vector<pf::Ref<QVEBook>>{})) {
      db_->deleteModelWithObject(book);
    }
  }
  // The smallest useful server entry. Keys it leaves out take the helper's missing-key results,
  // such as 0 for the relation type.
  static pf::Value entry(const std::string& productId, const std::string& category = "国学经典") {
    return pf::Value(pf::Dictionary{{"productId", productId},
                                    {"bookName", "论语(电子书)"},
                                    {"mainCategory", pf::Dictionary{{"name", category}}}});
  }
  size_t categoryRows() {
    // A failed count becomes -1 and then a huge size_t, so it cannot pass for an expected row
    // count, not even 0.
    return size_t(QVDatabaseManager::getUsingDBHelper()
                      ->rowCount(*pf::classFor<QVBSCloudBookCategory>())
                      .value_or(-1));
  }
  pf::Ref<QVDatabaseManager> db_;
};

// One complete dictionary is the base, and each case changes a few keys and checks the fields they
// affect, so a failure points at one rule.
TEST_F(CloudConversionTest, ServerDictionaryToCloudBook) {
  // The id is sent as a number to show it becomes text. The millisecond figures have large
  // remainders: rounding would turn 1700000000999 into 1700000001, while the helper must give
  // 1700000000.
  const pf::Dictionary full{
      {"author", "孔子"},
      {"bookName", "论语(电子书)"},
      {"imgUrl", "http://127.0.0.1/c.png"},
      {"freeBook", 1},
      {"mainCategory", pf::Dictionary{{"code", "1"}, {"name", "国学经典"}}},
      {"paperBookPrice", 25.5},
      {"price", 300},
      {"productId", 10001},
      {"publishDate", "2014-01-01"},
      {"publisher", "书城"},
      {"relationType", 1003},
      {"createdTime", int64_t(1700000000999)},
      {"freeFileSize", 1200},
      {"fullFileSize", 34000},
      {"isbn", "978-7"},
      {"editorRecommend", "好书"},
      {"isBorrow", 1},
      {"createDate", int64_t(1700000001500)},
      {"borrowDuration", int64_t(2592000999)},
      {"desc", "语录"},
  };
  struct Case {
    const char* name;
    pf::Dictionary changes;  // over `full`; nil removes the key
    std::function<void(const QVBSCloudBook&)> check;
  };
  // In the changes, pf::Value() means "take the key out", which differs from the texts "null" and
  // "(null)". The cases cover all three, for cleaned fields that end up empty and for plain ones
  // that keep "(null)".
  const Case cases[] = {
      {"every key", {},
       [](const QVBSCloudBook& b) {
         EXPECT_EQ(b.bookAuthor(), pf::String("孔子"));
         EXPECT_EQ(b.bookName(), pf::String("论语"));
         EXPECT_EQ(b.bookCover(), pf::String("http://127.0.0.1/c.png"));
         EXPECT_TRUE(b.isFree());
         EXPECT_EQ(b.categoryName(), pf::String("国学经典"));
         EXPECT_FLOAT_EQ(b.paperPrice(), 25.5f);
         EXPECT_FLOAT_EQ(b.ebookPrice(), 300);
         EXPECT_EQ(b.bookID(), pf::String("10001"));
         EXPECT_EQ(b.publishDate(), pf::String("2014-01-01"));
         EXPECT_EQ(b.publisher(), pf::String("书城"));
         EXPECT_EQ(b.relationType(), 1003);
         EXPECT_EQ(b.freeFileSize(), 1200);
         EXPECT_EQ(b.fullFileSize(), 34000);
         EXPECT_EQ(b.bookISBN(), pf::String("978-7"));
         EXPECT_EQ(b.editorRecommend(), pf::String("好书"));
         EXPECT_EQ(b.isBorrow(), 1);
         EXPECT_EQ(b.bookDescription(), pf::String("语录"));
         EXPECT_FALSE(b.isBorrowExpired());
       }},
      {"milliseconds with a remainder are whole seconds", {},
       [](const QVBSCloudBook& b) {
         EXPECT_EQ(b.createTime(), 1700000000);
         EXPECT_EQ(b.borrowCreateDate(), 1700000001);
         EXPECT_EQ(b.borrowDuration(), 2592000);
       }},
      {"numbers sent as text", {{"price", "12.5"}, {"relationType", "1003"}, {"freeBook", "0"}, {"createdTime", "1700000002345"}},
       [](const QVBSCloudBook& b) {
         EXPECT_FLOAT_EQ(b.ebookPrice(), 12.5f);
         EXPECT_EQ(b.relationType(), 1003);
         EXPECT_FALSE(b.isFree());
         EXPECT_EQ(b.createTime(), 1700000002);
       }},
      {"a title without the marker stays", {{"bookName", "电子书(上)"}},
       [](const QVBSCloudBook& b) { EXPECT_EQ(b.bookName(), pf::String("电子书(上)")); }},
      {"the marker alone leaves an empty title", {{"bookName", "(电子书)"}},
       [](const QVBSCloudBook& b) { EXPECT_EQ(b.bookName(), pf::String("")); }},
      {"null words of the cleaned fields", {{"author", "null"}, {"desc", "(null)"}, {"isbn", pf::Value()}, {"bookName", "null"}},
       [](const QVBSCloudBook& b) {
         EXPECT_EQ(b.bookAuthor(), pf::String(""));
         EXPECT_EQ(b.bookDescription(), pf::String(""));
         EXPECT_EQ(b.bookISBN(), pf::String(""));
         EXPECT_EQ(b.bookName(), pf::String(""));
       }},
      {"missing keys: zero numbers, \"(null)\" in the plain texts",
       {{"imgUrl", pf::Value()}, {"publisher", pf::Value()}, {"price", pf::Value()}, {"createDate", pf::Value()}},
       [](const QVBSCloudBook& b) {
         EXPECT_EQ(b.bookCover(), pf::String("(null)"));
         EXPECT_EQ(b.publisher(), pf::String("(null)"));
         EXPECT_FLOAT_EQ(b.ebookPrice(), 0);
         EXPECT_EQ(b.borrowCreateDate(), 0);
       }},
      {"a category that is no object", {{"mainCategory", "国学"}},
       [](const QVBSCloudBook& b) { EXPECT_EQ(b.categoryName(), pf::String("")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works on its own copy, so changes do not carry over to the next one.
    pf::Dictionary dic = full.copy();
    for (const auto& [key, value] : c.changes) {
      if (value.isNil()) {
        dic.remove(key);
      } else {
        dic.set(key, value);
      }
    }
    // Goes through the list conversion rather than the copying function alone, so the category and
    // shelf look-ups run on every variation as well.
    auto books = QVBSCloudBookHelper::cloudBooksFromEbookList_bookType(pf::Value(pf::Array{pf::Value(dic)}), 0);
    ASSERT_EQ(books.size(), 1u);
    c.check(*books[0]);
  }
}

// Damaged replies must give fewer books or none, not empty books and not a crash.
TEST_F(CloudConversionTest, ListsThatAreNotArraysAndEntriesThatAreNotObjects) {
  // Covers no value, a string, a number, a dictionary and an empty array, each tried on both list
  // conversions.
  for (const pf::Value& list : {pf::Value(), pf::Value("ebookList"), pf::Value(3), pf::Value(pf::Dictionary{{"a", 1}}),
                                pf::Value(pf::Array{})}) {
    EXPECT_TRUE(QVBSCloudBookHelper::cloudBooksFromEbookList_bookType(list, 0).empty()) << list.description();
    EXPECT_TRUE(QVBSCloudBookHelper::appStoreBooksFromEbookList(list).empty()) << list.description();
  }
  // Four of the six entries are not dictionaries. The two that are must come out in their original
  // order, with no gaps between them.
  const pf::Value mixed(pf::Array{pf::Value(1), pf::Value("x"), pf::Value(), entry("10001"), pf::Value(pf::Array{}),
                                  entry("10002")});
  auto books = QVBSCloudBookHelper::cloudBooksFromEbookList_bookType(mixed, 1);
  ASSERT_EQ(books.size(), 2u);
  EXPECT_EQ(books[0]->bookID(), pf::String("10001"));
  EXPECT_EQ(books[1]->bookID(), pf::String("10002"));
  // Nothing is copied into a missing book or from an entry that is no object.
  auto book = pf::make<QVBSCloudBook>();
  // The text looks like an id but is not a dictionary, so the book keeps the empty id it was made
  // with.
  QVBSCloudBookHelper::commonConfigurationForCloudBook_ebookDataDic(book, pf::Value("10003"));
  EXPECT_EQ(book->bookID(), pf::String(""));
  // A good entry with a null book: the call has to return without touching anything, so there is
  // no value to check.
  QVBSCloudBookHelper::commonConfigurationForCloudBook_ebookDataDic(nullptr, entry("10003"));
}

// Crosses the type and state of a shelf copy with the kind of list asked for, since one copy can
// count in one list and not in another.
TEST_F(CloudConversionTest, DownloadStateFollowsTheShelfCopyOfItsListType) {
  struct Case {
    int shelfType;   // 0: no shelf copy
    int shelfState;
    int bought;      // state in a bought list
    int borrowed;    // state in a borrowed list
  };
  // Columns are shelf type, shelf state, then the state expected in a bought and in a borrowed
  // list. Row {2, 3, 0, 2} is a paused borrowed copy: ignored by the bought list, paused in the
  // borrowed one. State -1 is none of the known ones and gives 0 although the copy counts.
  const Case cases[] = {
      {1, 4, 3, 3}, {1, 3, 2, 2}, {1, 0, 1, 1}, {1, 1, 1, 1}, {1, 2, 1, 1}, {1, -1, 0, 0},
      {2, 4, 0, 3}, {2, 3, 0, 2}, {2, 1, 0, 1}, {2, -1, 0, 0},
      {3, 4, 0, 0},  // a free copy counts for neither
      {0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "shelf type " << c.shelfType << " state " << c.shelfState);
    // The cases share product 10001, so the copy from the previous case has to go first.
    clearShelf();
    if (c.shelfType != 0) shelve("10001", c.shelfType, c.shelfState);
    const pf::Value list(pf::Array{entry("10001")});
    EXPECT_EQ(QVBSCloudBookHelper::cloudBooksFromEbookList_bookType(list, 0)[0]->downloadState(), c.bought);
    EXPECT_EQ(QVBSCloudBookHelper::cloudBooksFromEbookList_bookType(list, 1)[0]->downloadState(), c.borrowed);
    // List type 2 is neither bought nor borrowed, so no shelf copy counts, not even a finished
    // one.
    EXPECT_EQ(QVBSCloudBookHelper::cloudBooksFromEbookList_bookType(list, 2)[0]->downloadState(), 0);
    // App Store books: 3 for a bought copy in any state.
    auto appStore = QVBSCloudBookHelper::appStoreBooksFromEbookList(list);
    ASSERT_EQ(appStore.size(), 1u);
    // Depends on the type alone: for row {1, -1} both cloud lists show 0, while the App Store list
    // shows 3.
    EXPECT_EQ(appStore[0]->downloadState(), c.shelfType == 1 ? 3 : 0);
    // The yes-or-no test ignores the download state too, so a copy in state -1 still counts as
    // held.
    EXPECT_EQ(QVBSCloudBookHelper::checkIsDownloadBookWithProductID_bookType("10001", 1),
              c.shelfType == 1 || c.shelfType == 2);
    EXPECT_EQ(QVBSCloudBookHelper::checkIsDownloadBookWithProductID_bookType("10001", 0), c.shelfType == 1);
  }
}

// The category name is new to the database, so any look-up that makes rows would leave one behind
// for the final count to find.
TEST_F(CloudConversionTest, AppStoreBooksKeepTheirSyncFlagAndMakeNoCategory) {
  pf::Dictionary synced = entry("10001", "新分类").dictionary()->copy();
  // Just the first entry gets the key. The second shows that a missing key reads as not synced.
  synced.set("isIapSynced", 1);
  auto books = QVBSCloudBookHelper::appStoreBooksFromEbookList(pf::Value(pf::Array{pf::Value(synced), entry("10002", "新分类")}));
  ASSERT_EQ(books.size(), 2u);
  EXPECT_TRUE(books[0]->isSync());
  EXPECT_FALSE(books[1]->isSync());
  // The id keeps the value a new book starts with, since this conversion does not look up a
  // category.
  EXPECT_EQ(books[0]->categoryID(), 0);
  EXPECT_EQ(categoryRows(), 0u);
}

// Two names, each used twice in one list. The quote in the second would break a query built by
// joining text, so finding its row again shows that the name is passed as a bound value.
TEST_F(CloudConversionTest, OneCategoryRowPerNameQuotesIncluded) {
  const pf::Value list(pf::Array{entry("10001", "新分类"), entry("10002", "新分类"), entry("10003", "O'Reilly 的书"),
                                 entry("10004", "O'Reilly 的书")});
  auto books = QVBSCloudBookHelper::cloudBooksFromEbookList_bookType(list, 0);
  ASSERT_EQ(books.size(), 4u);
  // 0 is what the helper gives when no row could be made, so the comparisons between books mean
  // something only once the ids are above it.
  EXPECT_GT(books[0]->categoryID(), 0);
  EXPECT_EQ(books[0]->categoryID(), books[1]->categoryID());
  EXPECT_GT(books[2]->categoryID(), 0);
  EXPECT_NE(books[2]->categoryID(), books[0]->categoryID());
  EXPECT_EQ(books[2]->categoryID(), books[3]->categoryID());
  // A later reply finds the rows made.
  auto again = QVBSCloudBookHelper::cloudBooksFromEbookList_bookType(pf::Value(pf::Array{entry("10005", "O'Reilly 的书")}), 1);
  // The first list was a bought one and this is a borrowed one: both use the same category rows.
  EXPECT_EQ(again[0]->categoryID(), books[2]->categoryID());
  // Five books have been converted by now, with two distinct names.
  EXPECT_EQ(categoryRows(), 2u);
  // Reads the row back from the database to check what was stored, not just the id the book was
  // given.
  auto rows = QVDatabaseManager::getUsingDBHelper()->search(*pf::classFor<QVBSCloudBookCategory>(), "_id = ?",
                                                             {pf::Value(books[0]->categoryID())});
  ASSERT_TRUE(rows && rows->size() == 1);
  auto category = pf::cast<QVBSCloudBookCategory>(rows->front());
  EXPECT_EQ(category->categoryName(), pf::String("新分类"));
  EXPECT_EQ(category->isHidden(), 1);
  // The clock has not moved since the row was made, so the creation date must equal now exactly.
  EXPECT_EQ(category->categoryCreateDate(), now().timeIntervalSince1970());
}

TEST_F(CloudConversionTest, ShelfRecordsMadeFromCloudBooks) {
  // A logged-in user must be set first, or the empty user expected for the App Store record would
  // prove nothing.
  QVGlobal::setUserName(std::string("reader"));
  QVGlobal::setUserId(std::string("100001"));
  // Moves the clock off its starting time, so the time stamps checked below must come from the
  // moment of conversion.
  advance(30);
  // Gives every cloud book a borrowing start and duration, even the bought ones. The expected 0
  // for purchases therefore shows that the helper leaves the period out, not that there was none
  // to copy.
  auto cloudBook = [](int relationType, const char* category) {
    auto book = pf::make<QVBSCloudBook>();
    book->setBookID("10002");
    book->setBookName("孟子");
    book->setBookCover("http://c");
    book->setBookAuthor("孟子");
    book->setPublisher("书城");
    book->setPublishDate("2014-01-01");
    book->setBookDescription("语录");
    book->setCategoryName(category);
    book->setRelationType(relationType);
    book->setBorrowCreateDate(1700000000);
    book->setBorrowDuration(2592000);
    return book;
  };
  struct Case {
    const char* name;
    int relationType;
    bool appStore;
    int type;
    const char* user;
    double borrowStart;
  };
  // The relation type alone decides between shelf types 1 and 2, and the App Store flag alone
  // decides whether the user is cleared.
  const Case cases[] = {
      {"bought", 1001, false, 1, "reader", 0},
      {"borrowed", 1003, false, 2, "reader", 1700000000},
      {"App Store", 1001, true, 1, "", 0},
  };
  int categoryId = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto shelf = QVBSCloudBookHelper::convertToReadBookWithCloudBook_isAppStoreBook(cloudBook(c.relationType, "国学经典"),
                                                                                     c.appStore);
    ASSERT_NE(shelf, nullptr);
    EXPECT_EQ(shelf->bookId(), pf::String("10002"));
    EXPECT_EQ(shelf->name(), pf::String("孟子"));
    EXPECT_EQ(shelf->cover(), pf::String("http://c"));
    EXPECT_EQ(shelf->author(), pf::String("孟子"));
    EXPECT_EQ(shelf->press(), pf::String("书城"));
    EXPECT_EQ(shelf->pTime(), pf::String("2014-01-01"));
    EXPECT_EQ(shelf->desc(), pf::String("语录"));
    EXPECT_EQ(shelf->type(), c.type);
    EXPECT_EQ(shelf->downloadState(), 1);
    // From here on, the new mark, the import flag, the group and the two time stamps are not set
    // by the helper itself; they are what buildEbook wrote.
    EXPECT_EQ(shelf->isNew(), 1);
    EXPECT_EQ(shelf->appStore(), c.appStore ? 1 : 0);
    EXPECT_EQ(shelf->user(), pf::String(c.user));
    EXPECT_EQ(shelf->userId(), pf::String(c.appStore ? "" : "100001"));
    EXPECT_EQ(shelf->imported(), 0);
    EXPECT_EQ(shelf->groupId(), -1);
    EXPECT_EQ(shelf->downloadTime(), now().timeIntervalSince1970());
    EXPECT_EQ(shelf->operationTime(), now().timeIntervalSince1970());
    EXPECT_EQ(shelf->borrowCreateTime(), c.borrowStart);
    EXPECT_EQ(shelf->borrowDuration(), c.borrowStart == 0 ? 0 : 2592000);
    // Converting makes a record in memory and leaves storing it to the caller, so the table has to
    // stay empty after each case.
    EXPECT_EQ(db_->getRowCountWithTableName("BOOKS"), 0) << "not stored";
    // The shelf category is made once and found after.
    EXPECT_GT(shelf->categoryId(), 0);
    // The first case remembers the id and the later ones must match it, which shows the category
    // is found again and not made a second time.
    if (categoryId == 0) categoryId = shelf->categoryId();
    EXPECT_EQ(shelf->categoryId(), categoryId);
  }
  EXPECT_EQ(db_->getAllEBooksCategory().value_or(std::vector<pf::Ref<QVEBookCategory>>{}).size(), 1u);
  // A book without a category name gets -1 instead of a new category row.
  EXPECT_EQ(QVBSCloudBookHelper::convertToReadBookWithCloudBook_isAppStoreBook(cloudBook(1, ""), false)->categoryId(), -1);
  // A null cloud book gives null back, with no record built.
  EXPECT_EQ(QVBSCloudBookHelper::convertToReadBookWithCloudBook_isAppStoreBook(nullptr, false), nullptr);
}

// Compares against a record fresh from buildEbook instead of fixed numbers, so the test still
// holds if the defaults of a store record change.
TEST_F(CloudConversionTest, ShelfRecordsAreTheStoreRecordsThatBuildEbookGives) {
  // The shelf, the readers and the sync tell a store book by what buildEbook
  // writes: a cloud download is one of them, bought, borrowed or App Store.
  QVGlobal::setUserName(std::string("reader"));
  QVGlobal::setUserId(std::string("100001"));
  // Parsed from JSON text and run through the list conversion, so the records come from the whole
  // path from reply to shelf. The list type affects just the download state; 1001 and 1003 in the
  // entries make the books bought and borrowed.
  auto books = QVBSCloudBookHelper::cloudBooksFromEbookList_bookType(
      pf::jsonParse(R"([{"productId": "10002", "bookName": "孟子", "relationType": 1001},
                         {"productId": "10003", "bookName": "庄子", "relationType": 1003}])").value_or(pf::Value()),
      QVBSCloudBookHelper::kBookTypeBought);
  ASSERT_EQ(books.size(), 2u);
  const auto built = QVEBook::buildEbook();
  // Three ways to the shelf: the bought book, the borrowed book, and the bought book again as an
  // App Store purchase.
  for (const auto& [cloudBook, appStore] : {std::pair{books[0], false}, {books[1], false}, {books[0], true}}) {
    auto shelf = QVBSCloudBookHelper::convertToReadBookWithCloudBook_isAppStoreBook(cloudBook, appStore);
    ASSERT_NE(shelf, nullptr);
    SCOPED_TRACE(shelf->bookId().utf8() + (appStore ? " App Store" : ""));
    EXPECT_EQ(shelf->importType(), built->importType());
    EXPECT_EQ(shelf->importMode(), built->importMode());
    EXPECT_EQ(shelf->imported(), built->imported());
    EXPECT_EQ(shelf->isNew(), built->isNew());
    EXPECT_EQ(shelf->groupId(), built->groupId());
    EXPECT_EQ(shelf->borrowExpired(), built->borrowExpired());
    EXPECT_EQ(shelf->downloadProgress(), built->downloadProgress());
    // An App Store record differs from buildEbook here on purpose, because its user is cleared.
    if (!appStore) {
      EXPECT_EQ(shelf->user(), built->user());
    }
  }
}

// Fills all three sources with overlapping products and checks both result lists, including their
// order.
TEST_F(CloudConversionTest, SearchListsEachBookOnceShelfFirst) {
  // Rows are found newest first, so the order of these calls decides the order expected in the
  // cloud results.
  auto cloudRow = [&](const std::string& id, int relation, const std::string& name) {
    auto book = pf::make<QVBSCloudBook>();
    book->setBookID(id);
    book->setBookName(name);
    book->setBookAuthor("某");
    book->setRelationType(relation);
    ASSERT_TRUE(db_->insertToDBWithCloudBook(book));
  };
  // The two book classes spell their id getter differently. In this generic lambda if constexpr
  // drops the branch that does not fit the type; a plain if would compile both and fail.
  auto ids = [](const auto& books) {
    std::vector<std::string> out;
    for (const auto& b : books) {
      if constexpr (std::is_same_v<std::decay_t<decltype(*b)>, QVEBook>) {
        out.push_back(b->bookId().utf8());
      } else {
        out.push_back(b->bookID().utf8());
      }
    }
    return out;
  };
  struct Case {
    const char* keyword;
    std::vector<std::string> shelf;
    std::vector<std::string> cloud;
  };
  // Bought 1 (诗经), 2 (唐诗), 3 (宋诗, also borrowed); borrowed 3, 4 (唐诗选);
  // 2 is on the shelf.
  cloudRow("1", 1001, "诗经");
  cloudRow("2", 1001, "唐诗");
  cloudRow("3", 1001, "宋诗");
  cloudRow("3", 1003, "宋诗");
  cloudRow("4", 1003, "唐诗选");
  cloudRow("5", 1003, "词选");
  // Product 2 is both bought and on the shelf, so it must leave the cloud list. Product 9 has no
  // cloud row and gives the case with shelf results alone.
  shelve("2", 1, 4, "唐诗");
  shelve("9", 0, 4, "古文");
  // Traced for "诗": the bought side gives 3, 2, 1 and the borrowed side 4, 3. Product 3 is dropped
  // from the borrowed side as already bought, leaving 3, 2, 1, 4; then 2 is dropped because the
  // shelf holds it, which gives 3, 1, 4.
  const Case cases[] = {
      {"诗", {"2"}, {"3", "1", "4"}},  // bought newest first, then the borrowed not bought; shelf books left out
      {"宋诗", {}, {"3"}},             // bought and borrowed: once, as bought
      {"唐诗", {"2"}, {"4"}},
      {"词", {}, {"5"}},               // no bought side
      {"经", {}, {"1"}},               // no borrowed side
      {"古文", {"9"}, {}},             // no cloud side
      {"无", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    std::vector<pf::Ref<QVEBook>> shelf;
    std::vector<pf::Ref<QVBSCloudBook>> cloud;
    QVBSCloudBookHelper::configurateSearchResultDataWithBookShelfArray_cloudBooksArray_searchKeyword(&shelf, &cloud,
                                                                                                     c.keyword);
    EXPECT_EQ(ids(shelf), c.shelf);
    EXPECT_EQ(ids(cloud), c.cloud);
  }
}

// The keyword is a plain substring of the name or the author: Latin
// capitals meet small letters, while full-width letters, spaces and the
// pattern's own characters match only themselves.
TEST_F(CloudConversionTest, SearchKeywordsAreMatchedAsPlainText) {
  // All rows are bought ones with distinct ids, and no shelf id repeats a cloud id, so the merge
  // removes nothing and the results show the matching alone.
  auto cloudRow = [&](const std::string& id, const std::string& name, const std::string& author) {
    auto book = pf::make<QVBSCloudBook>();
    book->setBookID(id);
    book->setBookName(name);
    book->setBookAuthor(author);
    book->setRelationType(1001);
    ASSERT_TRUE(db_->insertToDBWithCloudBook(book));
  };
  // Each name holds one awkward feature: small Latin letters, full-width letters, a percent sign,
  // an underscore, a quote. Row 16 has its space in the author, not the title, so it also shows
  // that the author is searched.
  cloudRow("11", "python入门", "某");
  cloudRow("12", "ＡＢＣ手册", "某");
  cloudRow("13", "百分之100%纯", "某");
  cloudRow("14", "下划_线", "某");
  cloudRow("15", "O'Reilly 选集", "某");
  cloudRow("16", "无空格", "王 五");
  shelve("21", 1, 4, "Learn PYTHON");
  shelve("22", 1, 4, "1000 字");
  struct Case {
    const char* keyword;
    std::vector<std::string> shelf;
    std::vector<std::string> cloud;
  };
  // As a wildcard, "%" or "_" would match every row, and "0%" would also match "1000 字" on the
  // shelf. Each must find just the row that holds the character itself.
  const Case cases[] = {
      {"PYTHON", {"21"}, {"11"}},
      {"python", {"21"}, {"11"}},
      {"ＡＢＣ", {}, {"12"}},
      {"ａｂｃ", {}, {}},  // full-width letters keep their case
      {"ABC", {}, {}},      // and meet no half-width ones
      {" ", {"21", "22"}, {"16", "15"}},
      {"%", {}, {"13"}},
      {"_", {}, {"14"}},
      {"'", {}, {"15"}},
      {"O'R", {}, {"15"}},
      {"0%", {}, {"13"}},
  };
  for (const auto& c : cases) {
    // The brackets make the keyword that is a single space visible in a failure message.
    SCOPED_TRACE(std::string("keyword [") + c.keyword + "]");
    std::vector<pf::Ref<QVEBook>> shelf;
    std::vector<pf::Ref<QVBSCloudBook>> cloud;
    QVBSCloudBookHelper::configurateSearchResultDataWithBookShelfArray_cloudBooksArray_searchKeyword(&shelf, &cloud,
                                                                                                     c.keyword);
    std::vector<std::string> shelfIds, cloudIds;
    for (const auto& b : shelf) shelfIds.push_back(b->bookId().utf8());
    for (const auto& b : cloud) cloudIds.push_back(b->bookID().utf8());
    EXPECT_EQ(shelfIds, c.shelf);
    EXPECT_EQ(cloudIds, c.cloud);
  }
}

// The server's time is an argument, so no clock is moved and each case depends on its own figures.
TEST_F(CloudConversionTest, StoreRemainingTimeInMilliseconds) {
  // Everything here is in milliseconds, including h, unlike the kHour in seconds used by the shelf
  // label's tests.
  constexpr double kMs = 1000;
  constexpr double h = 3600 * kMs;
  const double server = 1700000000000.0;
  struct Case {
    double start;
    double duration;
    const char* text;
  };
  // The third row leaves 86401 seconds: above a day, one whole day, and a rest of 1 second that
  // counts as 0 hours, so the hours are left out. One millisecond under an hour is 3599.999
  // seconds, which rounds down to 59 minutes, and 400 ms rounds down to 0 seconds.
  const Case cases[] = {
      {server - 10 * h, 10 * h, "已过期"},
      {server - 10 * h, 5 * h, "已过期"},
      {server, 24 * h + 1 * kMs, "还剩1天"},
      {server, 50 * h + 30 * 60 * kMs, "还剩2天2小时"},
      {server, 48 * h, "还剩2天"},
      {server, 24 * h, "还剩24小时"},
      {server, h, "还剩1小时"},
      {server, h - 1, "还剩59分钟"},
      {server, 60 * kMs, "还剩1分钟"},
      {server, 59 * kMs + 500, "还剩59秒"},
      {server, 400, "还剩0秒"},
      {std::nan(""), h, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QVBSCloudBookHelper::bookStoreExpiredTimeStringWithBorrowCreateTime_borrowDuration_currentServerTime(
                  c.start, c.duration, server),
              c.text)
        << c.duration;
  }
}

TEST_F(CloudConversionTest, NullWordsAndTheTextHeightMeasuredOncePerSize) {
  for (const char* word : {"", "(null)", "null"}) EXPECT_TRUE(QVBSCloudBookHelper::checkIsNullString(word)) << word;
  // Near misses that must count as real text: other capitals, a leading space, another null word
  // and a zero.
  for (const char* word : {"NULL", " null", "nil", "0"}) EXPECT_FALSE(QVBSCloudBookHelper::checkIsNullString(word)) << word;

  // Uses the application font before any measurer is set. Exact heights depend on the font, so the
  // checks ask for a positive height that grows with the size.
  const float real14 = QVBSCloudBookHelper::heightForSingleLineTextWithFontSize(14);
  EXPECT_GT(real14, 0);
  EXPECT_GT(QVBSCloudBookHelper::heightForSingleLineTextWithFontSize(28), real14);

  std::vector<float> measured;
  // Size 14 is already cached from the real font. The 21 expected next (14 × 1.5) can appear only
  // if setting the measurer emptied the cache.
  QVBSCloudBookHelper::setSingleLineHeightMeasurer([&](float size) {
    measured.push_back(size);
    return size * 1.5f;
  });
  EXPECT_FLOAT_EQ(QVBSCloudBookHelper::heightForSingleLineTextWithFontSize(14), 21);
  EXPECT_FLOAT_EQ(QVBSCloudBookHelper::heightForSingleLineTextWithFontSize(14), 21);
  EXPECT_FLOAT_EQ(QVBSCloudBookHelper::heightForSingleLineTextWithFontSize(16), 24);
  EXPECT_FLOAT_EQ(QVBSCloudBookHelper::heightForSingleLineTextWithFontSize(14.0f), 21);
  // Four requests but two measurements: the repeats of 14 must come from the cache, and a new size
  // must not disturb the entry already there.
  EXPECT_EQ(measured, (std::vector<float>{14, 16}));
}

TEST_F(CloudConversionTest, ClickRecordsReadBack) {
  // A quarter of a second is exact in binary, so the "%f" text of the time ends in ".250000". This
  // shows that the fraction is kept and not cut to whole seconds.
  advance(0.25);
  QVBSCloudDataClick::appStoreButtonClick();
  QVBSCloudDataClick::appStorePageSyncButtonClick();
  QVBSCloudDataClick::searchPageHasSeached();
  QVBSCloudDataClick::searchPageHasClickUndownloadTopThreeBooks();
  QVBSCloudDataClick::cloudPuchasePageOpenFrom(0);
  QVBSCloudDataClick::cloudBorrowPageOpenFrom(1);
  QVBSCloudDataClick::cloudBorrowListBuyButtonClick();
  QVBSCloudDataClick::cloudBorrowPageExpiredBookBuyButtonClick();
  QVBSCloudDataClick::searchPageOpenedFrom(0);
  // Formatted the same way as the recorded operateTime, and taken while the clock stands where the
  // clicks were made.
  const std::string time = pf::format("%f", now().timeIntervalSince1970());
  std::vector<pf::Value> records;
  for (const auto& click : QVNavigation::getAllClickRecords()) {
    // Parsing lets the records be compared by value, whatever the order of keys in the text.
    // Content that does not parse becomes a nil value and fails the comparison.
    records.push_back(pf::jsonParse(click->QVClickContent().utf8()).value_or(pf::Value()));
  }
  // Nine click methods were called and four records are expected, in call order. The page-open and
  // borrow-page calls after the two search clicks must add nothing to this list, and the two App
  // Store records carry no time.
  const std::vector<pf::Value> expected = {
      pf::Value(pf::Dictionary{{"action", "synAppStoreBuyBook"}}),
      pf::Value(pf::Dictionary{{"action", "synAppStoreBuyBookButton"}}),
      pf::Value(pf::Dictionary{{"action", "hitSearchButton"}, {"operateTime", time}}),
      pf::Value(pf::Dictionary{{"action", "hitPresetKeyWord"}, {"operateTime", time}}),
  };
  EXPECT_EQ(records, expected);
  EXPECT_NE(time.find(".250000"), std::string::npos) << time;
}

}  // namespace
