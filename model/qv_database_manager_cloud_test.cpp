/*
 * Runs the cloud-book, notification and click tables through the shared QVDatabaseManager against
 * a real SQLite file below the test's home folder. Records go in through the manager's insert
 * calls and come back through its queries, mostly reduced to lists of ids so that row order is
 * checked along with content. The schema helpers open a connection of their own on the same path,
 * so they report what the file holds and not what the manager believes. Some tests make their
 * tables first; others insert at once and rely on the table being there when it is used.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <unordered_map>

#include "model/qv_database_manager.h"
#include "model/qv_notification_store.h"
#include "platform/testing/platform_test.h"

namespace {

class CloudTablesTest : public pf::testing::PlatformTest {
 protected:
  // The manager's database path lies below home(), so the base class's set-up has to run before
  // the manager is asked for.
  void SetUp() override {
    PlatformTest::SetUp();
    manager_ = QVDatabaseManager::defaultManager();
  }

  // "name type" of each column, and the key columns, read on a connection of
  // the test's own.
  std::vector<std::string> columns(const std::string& table, const std::string& path = {}) {
    // A table that does not exist gives no rows and so an empty vector, which the upgrade test
    // uses as its sign that a table was dropped. An empty path means the current database file.
    QVSqliteDatabase db;
    EXPECT_TRUE(db.open(path.empty() ? manager_->currentDatabasePath() : path));
    std::vector<std::string> out;
    QVSqliteStatement s = db.prepare("PRAGMA table_info(" + table + ")");
    while (s.step() == QVSqliteStatement::StepResult::Row) {
      // In a table_info row, column 1 is the name, 2 the declared type and 5 the position in the
      // primary key, zero for columns outside it. An untyped column c therefore reads "c " with a
      // trailing space.
      out.push_back(s.columnText(1) + " " + s.columnText(2) + (s.columnInt64(5) ? " key" : ""));
    }
    return out;
  }

  // Gives the whole schema as one string, so two calls can be compared with a single equality.
  // Sorting by name keeps the first part independent of the order in which tables were made.
  std::string schema() {
    QVSqliteDatabase db;
    EXPECT_TRUE(db.open(manager_->currentDatabasePath()));
    std::string out;
    QVSqliteStatement s = db.prepare("SELECT name, sql FROM sqlite_master ORDER BY name");
    while (s.step() == QVSqliteStatement::StepResult::Row) {
      out += s.columnText(0) + ": " + s.columnText(1) + "\n";
    }
    // The helper's own record of table versions is added, because a changed version would not show
    // in the SQL of the other tables.
    QVSqliteStatement t = db.prepare("SELECT table_name, version FROM QVDBHelperTables");
    while (t.step() == QVSqliteStatement::StepResult::Row) {
      out += t.columnText(0) + " v" + t.columnText(1) + "\n";
    }
    return out;
  }

  // A failed insert is recorded and the book is returned all the same: ASSERT macros cannot be
  // used in a function that returns a value.
  pf::Ref<QVBSCloudBook> addCloudBook(const std::string& bookId, int32_t relationType,
                                      const std::string& name = "Book",
                                      const std::string& author = "Author",
                                      int32_t downloadState = 0) {
    auto book = pf::make<QVBSCloudBook>();
    book->setBookID(bookId);
    book->setRelationType(relationType);
    book->setBookName(name);
    book->setBookAuthor(author);
    book->setDownloadState(downloadState);
    EXPECT_TRUE(manager_->insertToDBWithCloudBook(book));
    return book;
  }

  // Keeps the order of the query, so comparing the result also checks the sorting.
  static std::vector<std::string> ids(const std::vector<pf::Ref<QVBSCloudBook>>& books) {
    std::vector<std::string> out;
    for (const auto& b : books) out.push_back(b->bookID().utf8());
    return out;
  }

  // A list without a value means that the query failed. That is recorded as a failure, and an
  // empty list stands in so that the rest of the test can still run.
  static std::vector<std::string> ids(const QVDatabaseManager::List<QVBSCloudBook>& books) {
    EXPECT_TRUE(books.has_value());
    return ids(books.value_or(std::vector<pf::Ref<QVBSCloudBook>>{}));
  }

  // Adds 1 for each log line holding the fragment, however often it occurs within that line.
  int logLinesWith(const std::string& fragment) {
    int n = 0;
    for (const auto& line : logs()) n += line.find(fragment) != std::string::npos;
    return n;
  }

  static constexpr int32_t kBorrowed = QVBSCloudBook::kRelationBorrowed;
  // Rows with this relation type come back from the bought-book queries and rows with kBorrowed
  // from the borrowed ones. One bookID may have a row of each kind.
  static constexpr int32_t kBought = 1001;
  pf::Ref<QVDatabaseManager> manager_;
};

// Whole vectors are compared, so a column that is missing, added, renamed, retyped or moved makes
// the test fail.
TEST_F(CloudTablesTest, TablesHaveTheRecordsColumns) {
  manager_->upgradeCloudDatabase();
  EXPECT_TRUE(manager_->createNotificationTable());
  manager_->createQVClickTable();

  EXPECT_EQ(columns("cloudBooks"),
            (std::vector<std::string>{
                "_id INTEGER key", "bookID TEXT", "bookName TEXT", "bookCover TEXT",
                "bookScore INTEGER", "commentCount INTEGER", "bookAuthor TEXT",
                "publishDate TEXT", "publisher TEXT", "bookDescription TEXT", "bookISBN TEXT",
                "paperPrice TEXT", "ebookPrice TEXT", "isBuy INTEGER", "fullFileSize INTEGER",
                "freeFileSize INTEGER", "isFree INTEGER", "categoryName TEXT",
                "categoryID INTEGER", "editorRecommend TEXT", "createTime INTEGER",
                "downloadState INTEGER", "isBorrow INTEGER", "relationType INTEGER",
                "borrowCreateDate INTEGER", "borrowDuration INTEGER", "isBorrowExpired INTEGER",
                "bookA TEXT", "bookB TEXT", "bookC TEXT", "bookD TEXT", "bookE TEXT",
                "bookF TEXT", "bookG TEXT", "bookH TEXT", "bookI TEXT", "bookJ TEXT"}));
  EXPECT_EQ(columns("cloudBookCategory"),
            (std::vector<std::string>{"_id INTEGER key", "categoryName TEXT",
                                      "categoryCreateDate TEXT", "isHidden INTEGER",
                                      "categoryA TEXT", "categoryB TEXT", "categoryC TEXT",
                                      "categoryD TEXT", "categoryE TEXT"}));
  EXPECT_EQ(columns("Notifications"),
            (std::vector<std::string>{"_id INTEGER key", "iTitle TEXT", "iTime INTEGER",
                                      "iDate TEXT", "iNotificationId TEXT", "iType INTEGER",
                                      "iStatus INTEGER"}));
  EXPECT_EQ(columns("QVClickTable"),
            (std::vector<std::string>{"_id INTEGER key", "QVClickContent TEXT",
                                      "isUpload INTEGER"}));
}

TEST_F(CloudTablesTest, CloudRecordsReadBackUnchanged) {
  auto book = pf::make<QVBSCloudBook>();
  book->setBookID("p1");
  // The price columns are declared TEXT, and neither 12.3 nor 0.1 is exact in binary. The exact
  // comparisons below therefore need the stored text to carry enough digits to give the same float
  // again.
  book->setEbookPrice(12.3f);
  book->setPaperPrice(0.1f);
  book->setIsFree(true);
  // 2^40 is 1099511627776, too large for 32 bits, so a narrowing anywhere between record and row
  // would show.
  book->setCreateTime(int64_t{1} << 40);
  book->setBorrowDuration(2592000);
  book->setRelationType(kBought);
  ASSERT_TRUE(manager_->insertToDBWithCloudBook(book));
  auto back = manager_->cloudPurchaseBookWithProductID("p1");
  ASSERT_NE(back, nullptr);
  // No key was set on the record, so a positive _id shows that the row's own key was read back.
  EXPECT_GT(back->_id(), 0);
  EXPECT_EQ(back->ebookPrice(), 12.3f);
  EXPECT_EQ(back->paperPrice(), 0.1f);
  EXPECT_TRUE(back->isFree());
  EXPECT_EQ(back->createTime(), int64_t{1} << 40);
  EXPECT_EQ(back->borrowDuration(), 2592000);
  const std::string description = back->description();
  // The newline, the indent and the closing semicolon tie the match to one whole line; a longer id
  // such as p10 would not pass for p1.
  EXPECT_NE(description.find("\n  bookID = p1;\n"), std::string::npos) << description;
  EXPECT_NE(description.find("\n  relationType = 1001;\n"), std::string::npos) << description;
}

TEST_F(CloudTablesTest, UpgradeDropsOldTablesAndMakesTheNewOnesOnce) {
  manager_->upgradeCloudDatabase();
  // A new database has neither old table: nothing to drop, nothing to say.
  EXPECT_EQ(logLinesWith("errorStr"), 0);
  EXPECT_EQ(logLinesWith("no such table"), 0);
  auto helper = QVDatabaseManager::getUsingDBHelper();
  EXPECT_TRUE(helper->tableExists("cloudBooks"));
  EXPECT_TRUE(helper->tableExists("cloudBookCategory"));

  // The row tells a kept table from one dropped and made again: both would have the same schema,
  // but only the kept one still holds the book.
  addCloudBook("kept", kBought);
  const std::string before = schema();
  manager_->upgradeCloudDatabase();
  EXPECT_EQ(schema(), before);
  EXPECT_EQ(ids(manager_->allBuyBooksArray()), (std::vector<std::string>{"kept"}));
}

TEST_F(CloudTablesTest, UpgradeDropsTheOldTablesOfBothFiles) {
  const std::string older = manager_->previousDatabasePath();
  {
    // The block ends this connection before the manager works on the same file. BOOKS is not one
    // of the old cloud tables and has to survive the upgrade.
    QVSqliteDatabase db;
    ASSERT_TRUE(db.open(older));
    ASSERT_TRUE(db.executeScript(
        "CREATE TABLE purchaseBookTable (a);"
        "CREATE TABLE PurchaseCategoryTable (b);"
        "CREATE TABLE BOOKS (c);"));
  }
  // Goes through the shared helper and so into the current file, which gets one of the two old
  // tables while the older file gets both.
  ASSERT_TRUE(QVDatabaseManager::getUsingDBHelper()->execute("CREATE TABLE purchaseBookTable (a)"));

  manager_->upgradeCloudDatabase();
  EXPECT_TRUE(columns("purchaseBookTable").empty());
  EXPECT_TRUE(columns("purchaseBookTable", older).empty());
  EXPECT_TRUE(columns("PurchaseCategoryTable", older).empty());
  EXPECT_EQ(columns("BOOKS", older), (std::vector<std::string>{"c "}));
  // The current file lacked one table: left alone, without a message.
  EXPECT_EQ(logLinesWith("errorStr"), 0);
}

TEST_F(CloudTablesTest, DroppingFromAMissingFileMakesNoFile) {
  // An ordinary SQLite open creates a file that is not there, so the drop has to open without
  // creating, log the failure and leave the folder as it was.
  const std::string missing = home() + "/Documents/none.db";
  manager_->dropPreviousCloudDatabaseWithPath(missing);
  EXPECT_TRUE(logsContain("couldn't open database"));
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// One bookID may have a bought and a borrowed row. The download state is set by id on both, while
// updates and deletions reach just the row of their own relation.
TEST_F(CloudTablesTest, BoughtAndBorrowedRowsOfOneBook) {
  EXPECT_FALSE(manager_->isHasAnyBuyBooks());
  addCloudBook("p1", kBought, "Bought copy");
  addCloudBook("p1", kBorrowed, "Borrowed copy");
  addCloudBook("p2", kBorrowed);
  EXPECT_TRUE(manager_->isHasAnyBuyBooks());

  // Both rows of p1 go from 0 to 1, and p2, which has another id, stays at 0.
  manager_->modifyCloudBookDownloadState_productID(QVBSCloudBook::kCloudDownloading, "p1");
  EXPECT_EQ(manager_->cloudPurchaseBookWithProductID("p1")->downloadState(), 1);
  EXPECT_EQ(manager_->cloudBorrowBookWithProductID("p1")->downloadState(), 1);
  EXPECT_EQ(manager_->cloudBorrowBookWithProductID("p2")->downloadState(), 0);
  manager_->modifyCloudBookToUndownloadStateWithProductID("p1");
  EXPECT_EQ(manager_->cloudPurchaseBookWithProductID("p1")->downloadState(), 0);

  // The record is read from the table before it is changed, so the update writes back a complete
  // row. The bought copy must keep its name, and further down the borrowed one its empty cover.
  auto borrowed = manager_->cloudBorrowBookWithProductID("p1");
  borrowed->setBookName("Renamed");
  manager_->updateToBorrowTableWithCloudBook(borrowed);
  EXPECT_EQ(manager_->cloudBorrowBookWithProductID("p1")->bookName().utf8(), "Renamed");
  EXPECT_EQ(manager_->cloudPurchaseBookWithProductID("p1")->bookName().utf8(), "Bought copy");
  auto bought = manager_->cloudPurchaseBookWithProductID("p1");
  bought->setBookCover("c.jpg");
  manager_->updateToPurchaseTableWithCloudBook(bought);
  EXPECT_EQ(manager_->cloudPurchaseBookWithProductID("p1")->bookCover().utf8(), "c.jpg");
  EXPECT_EQ(manager_->cloudBorrowBookWithProductID("p1")->bookCover().utf8(), "");

  manager_->deleteBorrowBookWithCloudBook(borrowed);
  EXPECT_EQ(manager_->cloudBorrowBookWithProductID("p1"), nullptr);
  EXPECT_NE(manager_->cloudPurchaseBookWithProductID("p1"), nullptr);
  EXPECT_EQ(ids(manager_->allBorrowBooksArray()), (std::vector<std::string>{"p2"}));

  // Removes p2, the last borrowed row, and leaves the bought p1; clearAllCloudBookData then takes
  // that one too.
  manager_->deleteAllBorrowBook();
  EXPECT_TRUE(ids(manager_->allBorrowBooksArray()).empty());
  EXPECT_EQ(ids(manager_->allBuyBooksArray()), (std::vector<std::string>{"p1"}));
  manager_->clearAllCloudBookData();
  EXPECT_FALSE(manager_->isHasAnyBuyBooks());
  EXPECT_TRUE(ids(manager_->allBuyBooksArray()).empty());
}

TEST_F(CloudTablesTest, TopThreeUndownloadedBooksAreTheNewestBoughtOnes) {
  // Asked before anything is inserted: having no books is an empty result and not an error.
  EXPECT_TRUE(manager_->undownloadPurchasedTopThreeBooks().empty());
  // No create time is set, so newest here means inserted last. With b8 downloaded, the three are
  // b9, b7 and b6; the borrowed book is newer than all of them but is not a bought one.
  for (int i = 0; i < 10; ++i) addCloudBook(std::string("b").append(std::to_string(i)), kBought);
  addCloudBook("borrowed", kBorrowed);
  manager_->modifyCloudBookDownloadState_productID(QVBSCloudBook::kCloudDownloaded, "b8");
  EXPECT_EQ(ids(manager_->undownloadPurchasedTopThreeBooks()),
            (std::vector<std::string>{"b9", "b7", "b6"}));
  EXPECT_EQ(ids(manager_->allBuyBooksArray()).front(), "b9");
}

// LIKE gives % and _ a meaning of their own, so the search has to escape them, and the escape
// character too, before it wraps the keyword.
TEST_F(CloudTablesTest, KeywordSearchMatchesOnlyTheKeywordsOwnCharacters) {
  addCloudBook("title", kBought, "Sea Stories", "Anon");
  addCloudBook("author", kBought, "Untitled", "Seaman");
  // This title and the next form a pair: with wildcards left active, the keyword %'_ would also
  // match "100 x' Proof", where a quote is followed by some character. Taken literally, it matches
  // this one alone.
  addCloudBook("quote", kBought, "100%'_ Proof", "X");
  addCloudBook("wild", kBought, "100 x' Proof", "X");
  addCloudBook("slash", kBought, "a\\b", "X");
  addCloudBook("lent", kBorrowed, "Only Borrowed", "Y");

  // Expected ids are listed newest first, so "wild" stands before "quote" for the keyword that
  // both titles contain.
  struct Case {
    const char* keyword;
    std::vector<std::string> bought;
    std::vector<std::string> borrowed;
  };
  const Case cases[] = {
      {"sea", {"author", "title"}, {}},
      {"man", {"author"}, {}},
      {"Only Borrowed", {}, {"lent"}},
      {"%'_", {"quote"}, {}},
      {"_", {"quote"}, {}},
      {"%", {"quote"}, {}},
      {"'", {"wild", "quote"}, {}},
      {"\\", {"slash"}, {}},
      {"missing", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    EXPECT_EQ(ids(manager_->cloudBuyBooksArrayWithSearchKeyword(c.keyword)), c.bought);
    EXPECT_EQ(ids(manager_->cloudBorrowBooksArrayWithSearchKeyword(c.keyword)), c.borrowed);
  }
  // A statement that does not run gives the empty list.
  EXPECT_TRUE(manager_->searchCloudBookWithSql("select * from nowhere").empty());
}

TEST_F(CloudTablesTest, ShelfSearchAndFinishedDownloads) {
  manager_->createAllBookShelfTables();
  // The ASSERT leaves just this lambda when an insert fails; the test itself carries on.
  auto add = [&](const std::string& id, const std::string& name, const std::string& author,
                 int32_t state) {
    auto book = QVEBook::buildEbook();
    book->setBookId(id);
    book->setName(name);
    book->setAuthor(author);
    book->setDownloadState(state);
    ASSERT_TRUE(manager_->insertModelWithWithObject(book));
  };
  add("done", "River_Song", "A", QVEBook::kDownloadDone);
  add("paused", "Riverside", "B", QVEBook::kDownloadPaused);
  add("byauthor", "Z", "Rivers", QVEBook::kDownloadRunning);

  // Collects into a set, so these checks say nothing about the order of the shelf search.
  auto names = [&](const std::string& keyword) {
    std::set<std::string> out;
    for (const auto& b : manager_->bookShelfEbooksArrayWithSearchKeyword(keyword)) {
      out.insert(b->bookId().utf8());
    }
    return out;
  };
  EXPECT_EQ(names("river"), (std::set<std::string>{"done", "paused", "byauthor"}));
  // The underscore is literal and case is ignored: r_s is found as "r_S" inside "River_Song". By
  // the same rule %% finds nothing, since no name or author holds two percent signs.
  EXPECT_EQ(names("r_s"), (std::set<std::string>{"done"}));
  EXPECT_TRUE(names("%%").empty());

  // Only the finished state counts. A paused download, an unknown id and an empty id all answer
  // false.
  EXPECT_TRUE(manager_->isDownloadHasFinishedInBookShelfWithProductID("done"));
  EXPECT_FALSE(manager_->isDownloadHasFinishedInBookShelfWithProductID("paused"));
  EXPECT_FALSE(manager_->isDownloadHasFinishedInBookShelfWithProductID("absent"));
  EXPECT_FALSE(manager_->isDownloadHasFinishedInBookShelfWithProductID(""));
}

TEST_F(CloudTablesTest, MessagesRememberTheirReadState) {
  EXPECT_TRUE(QVNotificationReadStates().empty());  // no table yet
  ASSERT_TRUE(manager_->createNotificationTable());
  // The status is the read flag: 0 is stored as unread and 1 as read.
  auto message = [](const std::string& id, char status) {
    auto n = pf::make<QVNotification>();
    n->setINotificationId(id);
    n->setITitle("hello");
    n->setITime(1394415000);
    n->setIStatus(status);
    return n;
  };
  EXPECT_TRUE(manager_->insertNotificationToTable(message("41", 0)));
  EXPECT_TRUE(manager_->insertNotificationToTable(message("42", 1)));
  EXPECT_TRUE(manager_->isNotificationExist("41"));
  EXPECT_FALSE(manager_->isNotificationRead("41"));
  EXPECT_TRUE(manager_->isNotificationRead("42"));
  // "4" is the beginning of both stored ids, so the look-up has to compare whole ids. The next id
  // holds quotes and must stay plain text within the statement.
  EXPECT_FALSE(manager_->isNotificationExist("4"));
  EXPECT_FALSE(manager_->isNotificationExist("41' OR '1'='1"));

  EXPECT_EQ(QVNotificationReadStates(), (std::unordered_map<std::string, bool>{{"41", false}, {"42", true}}));

  EXPECT_TRUE(manager_->modifyNotificationState_state("41", 1));
  EXPECT_TRUE(manager_->isNotificationRead("41"));
  EXPECT_EQ(QVNotificationReadStates(), (std::unordered_map<std::string, bool>{{"41", true}, {"42", true}}));

  // Not stored: nothing to mark, and nothing stored by trying.
  EXPECT_FALSE(manager_->modifyNotificationState_state("77", 1));
  EXPECT_FALSE(manager_->isNotificationExist("77"));
  EXPECT_EQ(manager_->getRowCountWithTableName("Notifications"), 2);

  // A stored row keeps its key: inserting it again is refused.
  auto stored = pf::cast<QVNotification>(
      manager_->getModelWithModelClass_modelId(*pf::classFor<QVNotification>(), 1));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->iTime(), 1394415000);
  EXPECT_FALSE(manager_->insertNotificationToTable(stored));
  // Message 41 was marked read above and 42 was stored as read, so none is left unread.
  EXPECT_EQ(manager_->getUnReadNotificationNum(), 0);
}

TEST_F(CloudTablesTest, ClickRecordsWaitInOrderUntilDeleted) {
  manager_->createQVClickTable();
  for (const char* content : {"first", "second", "third"}) {
    auto click = QVClick::initClickWithContent(content);
    EXPECT_EQ(click->isUpload(), 0);
    EXPECT_TRUE(manager_->insertQVClickWithQVClickModel(click));
  }
  auto all = manager_->getAllQVClick();
  ASSERT_TRUE(all.has_value());
  // Asserted because the lines below index into the list. The records are expected in the order of
  // their insertion, oldest first.
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[0]->QVClickContent().utf8(), "first");
  EXPECT_EQ((*all)[2]->QVClickContent().utf8(), "third");

  // Deleting the middle record shows that its own row goes: a wrong choice would change the first
  // or last entry that remains.
  EXPECT_TRUE(manager_->deleteQVClickModelWithObject((*all)[1]));
  auto left = manager_->getAllQVClick();
  ASSERT_EQ(left->size(), 2u);
  EXPECT_EQ((*left)[0]->QVClickContent().utf8(), "first");
  EXPECT_EQ((*left)[1]->QVClickContent().utf8(), "third");
}

}  // namespace
