/*
 * Covers the book shelf's tables, triggers and queries through QVDatabaseManager, then how the
 * manager copes with a database file that cannot be opened or is damaged. The main fixture makes
 * tables and triggers before each test, and its helpers insert a book or a group and hand back the
 * row's key for later updates. Results are read through the manager's queries or, for the schema,
 * on a separate connection to the same file. Groups hang on the triggers: a write that takes the
 * last book out of a group removes the group row too. The later fixtures leave out this set-up, so
 * that a test can put a file in place before the shared connection uses it.
 */
#include "model/qv_database_manager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "model/model_classes.h"
#include "model/qv_sqlite.h"
#include "platform/core/path.h"
#include "platform/system/file_manager.h"
#include "platform/testing/platform_test.h"

namespace {

struct Column {
  std::string name;
  std::string type;
  std::string defaultValue;
  bool operator==(const Column&) const = default;
};

// Lets a failed comparison of column lists print names, types and defaults in place of raw bytes.
std::ostream& operator<<(std::ostream& os, const Column& c) {
  return os << c.name << " " << c.type << " " << c.defaultValue;
}

class DatabaseManagerTest : public pf::testing::PlatformTest {
 protected:
  // Tables come before triggers, since SQLite refuses a trigger on a table that does not exist
  // yet.
  void SetUp() override {
    PlatformTest::SetUp();
    manager_ = QVDatabaseManager::defaultManager();
    manager_->createAllBookShelfTables();
    manager_->createAllBookShelfTriggers();
  }

  // Columns as SQLite reports them, read on a connection of the test's own.
  std::vector<Column> columns(const std::string& table) {
    QVSqliteDatabase db;
    EXPECT_TRUE(db.open(manager_->currentDatabasePath()));
    std::vector<Column> out;
    QVSqliteStatement s = db.prepare("PRAGMA table_info(" + table + ")");
    while (s.step() == QVSqliteStatement::StepResult::Row) {
      // Columns 1, 2 and 4 of a table_info row are the name, the declared type and the default.
      out.push_back({s.columnText(1), s.columnText(2), s.columnText(4)});
    }
    return out;
  }

  // Reads each entry's type as well as its SQL, so triggers and indexes are part of the text and a
  // comparison covers them along with the tables.
  std::string schema() {
    std::string out;
    QVSqliteDatabase db;
    EXPECT_TRUE(db.open(manager_->currentDatabasePath()));
    QVSqliteStatement s = db.prepare("SELECT type, name, sql FROM sqlite_master ORDER BY name");
    while (s.step() == QVSqliteStatement::StepResult::Row) {
      out += s.columnText(0) + " " + s.columnText(1) + ": " + s.columnText(2) + "\n";
    }
    return out;
  }

  // Writes the new row's key back into the record, so the caller can update or delete that same
  // row with the returned book.
  pf::Ref<QVEBook> addBook(const std::string& bookId, int groupId, double operationTime = 0) {
    auto book = QVEBook::buildEbook();
    book->setBookId(bookId);
    book->setGroupId(groupId);
    book->setOperationTime(operationTime);
    int64_t id = 0;
    EXPECT_TRUE(manager_->insertModelWithWithObject(book, &id));
    book->set_id(static_cast<int32_t>(id));
    return book;
  }

  // Returns the new group's key. The group has no books yet, and it stays until a book that was
  // put in it leaves.
  int addGroup(const std::string& name, double lastOperaTime = 0) {
    auto group = pf::make<QVEBookGroup>();
    group->setName(name);
    group->setLastOperaTime(lastOperaTime);
    int64_t id = 0;
    EXPECT_TRUE(manager_->insertModelWithWithObject(group, &id));
    return static_cast<int>(id);
  }

  // Names in the order of the query, so the sorting is checked too.
  std::vector<std::string> groupNames() {
    std::vector<std::string> out;
    for (const auto& g : rows(manager_->getAllEBooksGroup())) out.push_back(g->name().utf8());
    return out;
  }

  // The rows of a list by value: a range-for over `query().value()` would
  // walk a vector that died with its optional.
  template <class T>
  static std::vector<pf::Ref<T>> rows(const QVDatabaseManager::List<T>& list) {
    EXPECT_TRUE(list.has_value());
    return list.value_or(std::vector<pf::Ref<T>>{});
  }

  // The list is a parameter and outlives the loop, so walking value() is sound here. A failed
  // query has no value, and value() then throws, which ends the test as failed.
  template <class T>
  static std::vector<std::string> bookIds(const QVDatabaseManager::List<T>& books) {
    std::vector<std::string> out;
    for (const auto& b : books.value()) out.push_back(b->bookId().utf8());
    return out;
  }

  pf::Ref<QVDatabaseManager> manager_;
};

TEST_F(DatabaseManagerTest, TheFileLivesInTheDatabaseFolder) {
  EXPECT_EQ(manager_->currentDatabasePath(), home() + "/Library/qvre/database/QVReader.db");
  EXPECT_EQ(manager_->previousDatabasePath(), home() + "/Documents/QVReader.db");
  // The file exists by now because the fixture has already made the tables in it.
  EXPECT_TRUE(std::filesystem::is_regular_file(manager_->currentDatabasePath()));
  EXPECT_EQ(QVDatabaseManager::defaultManager(), manager_);
}

TEST_F(DatabaseManagerTest, BooksTableHasItsFortyFourColumns) {
  std::vector<Column> expected = {
      {"_id", "INTEGER", ""},
      {"bookId", "VARCHAR", "''"},
      {"name", "VARCHAR", "''"},
      {"cover", "VARCHAR", "''"},
      {"author", "VARCHAR", "''"},
      {"press", "VARCHAR", "''"},
      {"pTime", "VARCHAR", "''"},
      {"rating", "INTEGER", "0"},
      {"type", "INTEGER", "0"},
      {"downloadTime", "DOUBLE", "0.0"},
      {"downloadState", "INTEGER", "-1"},
      {"firstReadTime", "DOUBLE", "0.0"},
      {"readProgress", "FLOAT", "0.0"},
      {"isNew", "INTEGER", "0"},
      {"appStore", "INTEGER", "0"},
      {"lastReadTime", "DOUBLE", "0.0"},
      {"downloadProgress", "FLOAT", "0.0"},
      {"operationTime", "DOUBLE", "0.0"},
      {"user", "VARCHAR", "''"},
      {"userId", "VARCHAR", "''"},
      {"categoryId", "INTEGER", "0"},
      {"groupId", "INTEGER", "-1"},
      {"readInterval", "DOUBLE", "0.0"},
      {"imported", "INTEGER", "0"},
      {"importType", "INTEGER", "-2"},
      {"importMode", "INTEGER", "-1"},
      {"importPath", "VARCHAR", "''"},
      {"borrowCreateTime", "DOUBLE", "0.0"},
      {"borrowDuration", "DOUBLE", "0.0"},
      {"borrowExpired", "INTEGER", "0"},
      {"desc", "VARCHAR", "''"},
      {"readFinishedTime", "DOUBLE", "0.0"},
      {"hasPlayedFinishAnimation", "INTEGER", "0"},
  };
  // The 33 columns above, ten lettered ones from bookA to bookJ and cert at the end make 44.
  for (char c = 'A'; c <= 'J'; ++c) expected.push_back({std::string("book") + c, "VARCHAR", "''"});
  expected.push_back({"cert", "VARCHAR", "''"});
  EXPECT_EQ(columns("BOOKS"), expected);

  // The record's properties are the same columns in the same order.
  const auto properties = QVDBHelper::columnProperties(*pf::classFor<QVEBook>());
  // Asserted first, because the loop indexes both lists by the same number. Equal order matters to
  // code that pairs a record's properties with the table's columns by position.
  ASSERT_EQ(properties.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(properties[i]->name(), expected[i].name);
}

TEST_F(DatabaseManagerTest, AnEarlierBooksTableGainsTheStoresKeyLast) {
  auto helper = QVDatabaseManager::getUsingDBHelper();
  // Builds an older form of the table from today's SQL by cutting from ", cert" up to the next
  // closing bracket, which itself stays to end the statement. This works as long as cert is the
  // last column and its definition holds no bracket; the assertion after it confirms that the
  // column is gone.
  std::string earlier = qvBooksTableSql();
  earlier.replace(earlier.find(", cert"), earlier.find(")", earlier.find(", cert")) -
                                             earlier.find(", cert"), "");
  ASSERT_EQ(earlier.find("cert"), std::string::npos);
  ASSERT_TRUE(helper->dropTable("BOOKS"));
  ASSERT_TRUE(helper->execute(earlier));
  // Written as plain SQL that names two columns of the older table, so the row exists before cert
  // does.
  ASSERT_TRUE(helper->execute("INSERT INTO BOOKS (bookId, name) VALUES ('501', 'kept')"));

  // The older table is used through the manager again here. Once the book is back, the row has
  // kept its name, cert reads as empty and the table has gained the column.
  auto book = std::dynamic_pointer_cast<QVEBook>(
      manager_->getModelWithModelClass_productId(*pf::classFor<QVEBook>(), "501"));
  ASSERT_TRUE(book);
  EXPECT_EQ(book->name().utf8(), "kept");
  EXPECT_TRUE(book->cert().isEmpty());
  // SQLite appends an added column, which is also where cert stands in a newly made table, so both
  // kinds of table end up with the same order.
  EXPECT_EQ(columns("BOOKS").back().name, "cert");

  book->setCert("key-of-501");
  ASSERT_TRUE(manager_->updateModelWithModelObject(book));
  // Reads the row into a new record, so the key has to come from the table and not from the object
  // that was just changed.
  auto again = std::dynamic_pointer_cast<QVEBook>(
      manager_->getModelWithModelClass_productId(*pf::classFor<QVEBook>(), "501"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->cert().utf8(), "key-of-501");
}

TEST_F(DatabaseManagerTest, GroupAndCategoryTablesAsTheLayerMakesThem) {
  // SQLite reports declared types in capitals.
  EXPECT_EQ(columns("BOOKGROUP"), (std::vector<Column>{
                                      {"_id", "INTEGER", ""},
                                      {"name", "TEXT", ""},
                                      {"CTime", "TEXT", ""},
                                      {"lastOperaTime", "TEXT", ""},
                                      {"attrOne", "TEXT", ""},
                                      {"attrTwo", "TEXT", ""},
                                      {"attrThr", "TEXT", ""},
                                  }));
  EXPECT_EQ(columns("ShelfCategoryTable"), (std::vector<Column>{
                                               {"_id", "INTEGER", ""},
                                               {"CategoryName", "TEXT", ""},
                                               {"CategoryCTime", "TEXT", ""},
                                               {"CategoryAttrOne", "TEXT", ""},
                                               {"CategoryAttrTwo", "TEXT", ""},
                                               {"CategoryAttrThr", "TEXT", ""},
                                           }));
}

TEST_F(DatabaseManagerTest, CreatingEverythingTwiceChangesNothing) {
  const std::string first = schema();
  EXPECT_NE(first.find("trigger Update_Groups: CREATE TRIGGER Update_Groups"), std::string::npos);
  EXPECT_NE(first.find("trigger Delete_Groups: CREATE TRIGGER Delete_Groups"), std::string::npos);
  // A table dropped and made again would show the same schema. The book, still listed at the end,
  // shows that the second round kept the rows.
  addBook("b1", -1);

  manager_->createAllBookShelfTables();
  manager_->createAllBookShelfTriggers();
  EXPECT_EQ(schema(), first);
  EXPECT_EQ(bookIds(manager_->getAllEBooks()), std::vector<std::string>{"b1"});
}

TEST_F(DatabaseManagerTest, AnEmptyDatabaseGivesEmptyLists) {
  // An empty list and a failed query are different results: value() throws when the query failed,
  // so these lines also show that each one ran.
  EXPECT_TRUE(manager_->getAllEBooks().value().empty());
  EXPECT_TRUE(manager_->getAllUngroupedEBooks().value().empty());
  EXPECT_TRUE(manager_->getEBooksWithGroupId(pf::Value(3)).value().empty());
  EXPECT_TRUE(manager_->getEBooksUngroupedWithCategoryId(pf::Value(1)).value().empty());
  EXPECT_TRUE(manager_->getAllWiFiTransferEBooks().value().empty());
  EXPECT_TRUE(manager_->getAllEBooksGroup().value().empty());
  EXPECT_TRUE(manager_->getAllEBooksCategory().value().empty());
  // With no row in the table the last key is 0, which no group made by addGroup has.
  EXPECT_EQ(manager_->getLastInsertIdWithModelClass(*pf::classFor<QVEBookGroup>()), 0);
  EXPECT_EQ(manager_->getNumberWithImportType(1), 0);
  EXPECT_EQ(manager_->getModelWithModelClass_productId(*pf::classFor<QVEBook>(), "p1"), nullptr);
}

// Runs each way of leaving a group, by update and by deletion, with one and with two books in it.
// The group may go only when no other book still names it.
TEST_F(DatabaseManagerTest, AGroupGoesWhenItsLastBookLeaves) {
  enum class Leave { MoveToNoGroup, Delete };
  struct Case {
    const char* what;
    int booksInGroup;
    Leave how;
    bool groupKept;
  };
  const Case cases[] = {
      {"last book moved out", 1, Leave::MoveToNoGroup, false},
      {"last book deleted", 1, Leave::Delete, false},
      {"one of two moved out", 2, Leave::MoveToNoGroup, true},
      {"one of two deleted", 2, Leave::Delete, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from empty tables. Deleting the books already removes the groups they leave
    // empty, and the second statement clears any that remain.
    manager_->getUsingDBHelper()->execute("DELETE FROM BOOKS");
    manager_->getUsingDBHelper()->execute("DELETE FROM BOOKGROUP");
    auto group = pf::make<QVEBookGroup>();
    // The key is set by hand so that the books and the look-up below can name group 7; the other
    // group takes whatever key SQLite gives it.
    group->set_id(7);
    group->setName("seven");
    ASSERT_TRUE(manager_->insertModelWithWithObject(group));
    const int other = addGroup("other");
    // Keeps the other group occupied, so its survival shows that the trigger looks at the group
    // that was left and not at the whole table.
    addBook("elsewhere", other);
    auto leaving = addBook("leaving", 7);
    if (c.booksInGroup == 2) addBook("staying", 7);

    if (c.how == Leave::MoveToNoGroup) {
      // Moving out is an update to group -1 and fires a different trigger from the deletion in the
      // other branch.
      leaving->setGroupId(-1);
      ASSERT_TRUE(manager_->updateModelWithModelObject(leaving));
    } else {
      ASSERT_TRUE(manager_->deleteModelWithObject(leaving));
    }
    EXPECT_EQ(manager_->getModelWithModelClass_modelId(*pf::classFor<QVEBookGroup>(), 7) != nullptr,
              c.groupKept);
    EXPECT_NE(manager_->getModelWithModelClass_modelId(*pf::classFor<QVEBookGroup>(), other),
              nullptr);
  }
}

// A new group has no books until the user files some. Updating or deleting a book outside it must
// not sweep it away, so the triggers may look only at the group a book has left.
TEST_F(DatabaseManagerTest, AGroupWithoutBooksStaysUntilABookLeavesIt) {
  const int empty = addGroup("new group");
  auto book = addBook("b1", -1);
  book->setName("renamed");
  ASSERT_TRUE(manager_->updateModelWithModelObject(book));
  ASSERT_TRUE(manager_->deleteModelWithObject(book));
  EXPECT_NE(manager_->getModelWithModelClass_modelId(*pf::classFor<QVEBookGroup>(), empty),
            nullptr);
}

// Three conditions meet here: the book's category, its lack of a group, and the rule that no other
// column of the row changes.
TEST_F(DatabaseManagerTest, FilingACategoryMovesOnlyItsUngroupedBooksAndOnlyTheirGroup) {
  const int old = addGroup("old");
  const int target = addGroup("target");
  struct Book {
    const char* id;
    int category;
    int group;
    int groupAfter;
  };
  // Only the first two rows fit: category 3 and no group. The third already has a group, the
  // fourth belongs to category 4 and the last has no category.
  const Book books[] = {
      {"loose of 3", 3, -1, target},  {"another loose of 3", 3, -1, target},
      {"grouped of 3", 3, old, old},  {"loose of 4", 4, -1, -1},
      {"loose, no category", -1, -1, -1},
  };
  std::set<int> expectedIds;
  for (const Book& b : books) {
    auto book = addBook(b.id, b.group);
    book->setCategoryId(b.category);
    // A value that filing has no business with. It is read back at the end to show that the move
    // did not write the whole row from an older copy.
    book->setDownloadProgress(0.5f);
    ASSERT_TRUE(manager_->updateModelWithModelObject(book));
    // Collects the keys of the books that should move, to be matched with the keys the callback
    // reports.
    if (b.groupAfter == target) expectedIds.insert(book->_id());
  }

  std::vector<int> filed;
  ASSERT_TRUE(manager_->fileUngroupedEBooksOfCategory(3, target, [&](int id) { filed.push_back(id); }));
  // A set hides repeats, so the sizes are compared as well: a book reported twice would make the
  // vector longer than the set.
  EXPECT_EQ(std::set<int>(filed.begin(), filed.end()), expectedIds);
  EXPECT_EQ(filed.size(), expectedIds.size()) << "each book told once";
  for (const Book& b : books) {
    auto stored = pf::cast<QVEBook>(manager_->getModelWithModelClass_productId(*pf::classFor<QVEBook>(), b.id));
    ASSERT_NE(stored, nullptr) << b.id;
    EXPECT_EQ(stored->groupId(), b.groupAfter) << b.id;
    EXPECT_FLOAT_EQ(stored->downloadProgress(), 0.5f) << b.id << ": the rest of the row as stored";
  }

  // Nothing left to file: no book is told again.
  filed.clear();
  // Both books of category 3 now have a group, so there is nothing to move. That counts as
  // success, not as failure.
  EXPECT_TRUE(manager_->fileUngroupedEBooksOfCategory(3, target, [&](int id) { filed.push_back(id); }));
  EXPECT_TRUE(filed.empty());

  // A refused write moves nothing and tells of nothing.
  manager_->getUsingDBHelper()->execute(
      "CREATE TRIGGER refuseMoves BEFORE UPDATE ON BOOKS BEGIN SELECT RAISE(ABORT, 'full'); END;");
  // Category 4 still has a loose book, so there is a row for the trigger to refuse. The callback
  // must stay silent, since a caller would otherwise take the book for moved.
  EXPECT_FALSE(manager_->fileUngroupedEBooksOfCategory(4, target, [&](int id) { filed.push_back(id); }));
  EXPECT_TRUE(filed.empty());
  auto inTarget = bookIds(manager_->getEBooksWithGroupId(pf::Value(target)));
  std::sort(inTarget.begin(), inTarget.end());
  EXPECT_EQ(inTarget, (std::vector<std::string>{"another loose of 3", "loose of 3"}));
  // The two are "loose of 4" and the book without a category.
  EXPECT_EQ(bookIds(manager_->getEBooksWithGroupId(pf::Value(-1))).size(), 2u) << "loose of 4 stays loose";
}

TEST_F(DatabaseManagerTest, UngroupingAGroupTakesOutAllItsBooksWritesOnlyGroupAndTimeAndTheGroupGoes) {
  const int gone = addGroup("gone");
  const int other = addGroup("other");
  // The four books get the times 1 to 4, so a time written to the wrong row can be told from the
  // new time 99.
  auto a = addBook("a", gone, 1);
  auto b = addBook("b", gone, 2);
  addBook("elsewhere", other, 3);
  addBook("loose", -1, 4);
  // Written by a download after the shelf was read: it stands.
  b->setDownloadProgress(0.5f);
  ASSERT_TRUE(manager_->updateModelWithModelObject(b));

  std::vector<int> moved;
  ASSERT_TRUE(manager_->ungroupEBooksOfGroup(gone, 99, [&](int id) { moved.push_back(id); }));
  // The order of the callbacks is left open, so the keys are sorted. Book a was inserted first and
  // has the smaller key.
  std::sort(moved.begin(), moved.end());
  EXPECT_EQ(moved, (std::vector<int>{a->_id(), b->_id()}));
  struct After {
    const char* id;
    int group;
    double time;
  };
  // The two books of the group get -1 and the time 99; the book of the other group and the loose
  // one keep both their group and their time.
  const After after[] = {{"a", -1, 99}, {"b", -1, 99}, {"elsewhere", other, 3}, {"loose", -1, 4}};
  for (const After& e : after) {
    auto stored = pf::cast<QVEBook>(manager_->getModelWithModelClass_productId(*pf::classFor<QVEBook>(), e.id));
    ASSERT_NE(stored, nullptr) << e.id;
    EXPECT_EQ(stored->groupId(), e.group) << e.id;
    EXPECT_DOUBLE_EQ(stored->operationTime(), e.time) << e.id;
  }
  EXPECT_FLOAT_EQ(pf::cast<QVEBook>(manager_->getModelWithModelClass_productId(*pf::classFor<QVEBook>(), "b"))
                      ->downloadProgress(),
                  0.5f);
  // Nothing deletes the group directly here. It goes because the last of its books has left it.
  EXPECT_EQ(manager_->getModelWithModelClass_modelId(*pf::classFor<QVEBookGroup>(), gone), nullptr);
  EXPECT_NE(manager_->getModelWithModelClass_modelId(*pf::classFor<QVEBookGroup>(), other), nullptr);

  // The ungrouped books' id names no group: their times stay.
  moved.clear();
  // Ungrouped books carry -1 as their group, so taking it for a real one would give every loose
  // book the time 500. The call succeeds and reports no book.
  EXPECT_TRUE(manager_->ungroupEBooksOfGroup(-1, 500, [&](int id) { moved.push_back(id); }));
  EXPECT_TRUE(moved.empty());

  // A refused write moves nothing and tells of nothing.
  manager_->getUsingDBHelper()->execute(
      "CREATE TRIGGER refuseMoves BEFORE UPDATE ON BOOKS BEGIN SELECT RAISE(ABORT, 'full'); END;");
  EXPECT_FALSE(manager_->ungroupEBooksOfGroup(other, 7, [&](int id) { moved.push_back(id); }));
  EXPECT_TRUE(moved.empty());
  // The refused update leaves the book where it was, and so its group keeps a member.
  EXPECT_EQ(bookIds(manager_->getEBooksWithGroupId(pf::Value(other))), std::vector<std::string>{"elsewhere"});
}

TEST_F(DatabaseManagerTest, ShelfQueriesSortByTheLatestOperation) {
  const int group = addGroup("g");
  addBook("old ungrouped", -1, 100);
  addBook("new ungrouped", -1, 300);
  addBook("grouped", group, 200);
  // No operation time is set here. The one that buildEbook leaves on the record sorts above 300,
  // which is why this book comes first in the lists below.
  auto wifi = QVEBook::buildEbook();
  wifi->setBookId("wifi.txt");
  wifi->setImported(1);
  wifi->setImportMode(0);
  wifi->setImportType(QVEBook::kImportTypeTxt);
  ASSERT_TRUE(manager_->insertModelWithWithObject(wifi));

  EXPECT_EQ(bookIds(manager_->getAllEBooks()),
            (std::vector<std::string>{"wifi.txt", "new ungrouped", "grouped", "old ungrouped"}));
  // Asking for group -1 and asking for the ungrouped books must give the same books in the same
  // order.
  EXPECT_EQ(bookIds(manager_->getEBooksWithGroupId(pf::Value(-1))),
            bookIds(manager_->getAllUngroupedEBooks()));
  EXPECT_EQ(bookIds(manager_->getAllUngroupedEBooks()),
            (std::vector<std::string>{"wifi.txt", "new ungrouped", "old ungrouped"}));
  EXPECT_EQ(bookIds(manager_->getEBooksWithGroupId(pf::Value(group))),
            std::vector<std::string>{"grouped"});
  EXPECT_EQ(bookIds(manager_->getAllWiFiTransferEBooks()), std::vector<std::string>{"wifi.txt"});
  EXPECT_EQ(manager_->getNumberWithImportType(QVEBook::kImportTypeTxt), 1);
  // The three books from addBook keep the import type that buildEbook gave them, so they count as
  // built in and the text file does not.
  EXPECT_EQ(manager_->getNumberWithImportType(QVEBook::kImportTypeBuilt), 3);
}

// The times lie in TEXT columns. Compared as texts, 9.5 would come before 100 and 10 because 9 is
// greater than 1; as numbers the order is 100, 10, 9.5.
TEST_F(DatabaseManagerTest, GroupTimesSortAsNumbersNotTexts) {
  addGroup("nine and a half", 9.5);
  addGroup("hundred", 100);
  addGroup("ten", 10);
  EXPECT_EQ(groupNames(), (std::vector<std::string>{"hundred", "ten", "nine and a half"}));

  // As texts these would sort 9, 20, 1000 from the top, exactly the reverse of the expected order.
  for (auto [name, time] : {std::pair{"c9", 9.0}, {"c1000", 1000.0}, {"c20", 20.0}}) {
    auto category = pf::make<QVEBookCategory>();
    category->setCategoryName(name);
    category->setCategoryCTime(time);
    manager_->insertModelWithWithObject(category);
  }
  std::vector<std::string> names;
  for (const auto& c : rows(manager_->getAllEBooksCategory())) {
    names.push_back(c->CategoryName().utf8());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"c1000", "c20", "c9"}));
}

TEST_F(DatabaseManagerTest, CategoriesByName) {
  // An empty name gives -1 and makes no category, which the next check confirms.
  EXPECT_EQ(manager_->getCategoryIdIfOrNotExistByName(""), -1);
  EXPECT_TRUE(manager_->getAllEBooksCategory().value().empty());

  // One name lies outside ASCII and one holds a quote, so both the encoding and the quoting of the
  // value are put to the test.
  for (const std::string name : {"小说", "O'Reilly"}) {
    SCOPED_TRACE(name);
    // The first call makes the category and the second finds it, so the key repeats and the row
    // count stays at 1.
    const int first = manager_->getCategoryIdIfOrNotExistByName(name);
    EXPECT_GT(first, 0);
    EXPECT_EQ(manager_->getCategoryIdIfOrNotExistByName(name), first);
    EXPECT_EQ(manager_->getRowCountWithModelClass_name(*pf::classFor<QVEBookCategory>(), name), 1);
    auto found = pf::cast<QVEBookCategory>(
        manager_->getModelWithModelClass_name(*pf::classFor<QVEBookCategory>(), name));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->_id(), first);
    EXPECT_EQ(found->CategoryCTime(), now().timeIntervalSince1970());
  }
  EXPECT_EQ(manager_->getAllEBooksCategory().value().size(), 2u);
  // The loop made two categories in an empty table, so the last key is 2.
  EXPECT_EQ(manager_->getLastInsertIdWithModelClass(*pf::classFor<QVEBookCategory>()), 2);
}

// Pasted into the SQL as it stands, the quote would end the text literal early and the look-up
// would fail or miss the row.
TEST_F(DatabaseManagerTest, AProductIdWithAQuoteIsFound) {
  addBook("it's-1", -1);
  auto found = pf::cast<QVEBook>(
      manager_->getModelWithModelClass_productId(*pf::classFor<QVEBook>(), "it's-1"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->bookId(), "it's-1");
}

// A QVReadBook is built from a stored book and saved through the same update call. It has to write
// to the BOOKS row with its own key, neither touching a neighbour nor adding a row.
TEST_F(DatabaseManagerTest, AReadBookUpdatesOnlyItsOwnRow) {
  for (int id : {11, 12, 13}) {
    auto book = QVEBook::buildEbook();
    book->set_id(id);
    // The product id repeats the key, so the loop at the end can tell for each row whether its
    // identity is still intact.
    book->setBookId(std::string("p").append(std::to_string(id)));
    ASSERT_TRUE(manager_->insertModelWithWithObject(book));
  }
  auto stored = pf::cast<QVEBook>(
      manager_->getModelWithModelClass_modelId(*pf::classFor<QVEBook>(), pf::Value(12)));
  ASSERT_NE(stored, nullptr);
  auto reading = QVReadBook::readBookWithEBook(stored);
  reading->setReadProgress(0.25f);
  reading->setLastReadTime(1394415123.5);
  // BOOKS has no column for the page number. The update has to succeed all the same and write the
  // properties that do have one.
  reading->setCurrentPageNo(40);
  ASSERT_TRUE(manager_->updateModelWithModelObject(reading));

  for (const auto& book : rows(manager_->getAllEBooks())) {
    SCOPED_TRACE(book->bookId().utf8());
    const bool isTwelve = book->_id() == 12;
    EXPECT_EQ(book->readProgress(), isTwelve ? 0.25f : 0.0f);
    EXPECT_EQ(book->lastReadTime(), isTwelve ? 1394415123.5 : 0.0);
    EXPECT_EQ(book->bookId(), std::string("p").append(std::to_string(book->_id())));
  }
  EXPECT_EQ(manager_->getRowCountWithTableName("BOOKS"), 3);
}

TEST_F(DatabaseManagerTest, RawOperationsShareTheOneConnection) {
  // The raw table call needs openDatabase first and reports false without it, although the fixture
  // has already used the database through the manager's other calls.
  EXPECT_FALSE(manager_->createBooksTable());  // not opened
  ASSERT_TRUE(manager_->openDatabase());
  EXPECT_TRUE(manager_->createBooksTable());
  manager_->closeDatabase();

  // Works after closeDatabase too, so a transaction does not depend on the raw open above.
  EXPECT_TRUE(manager_->beginTransaction());
  auto book = QVEBook::buildEbook();
  book->setBookId("in transaction");
  EXPECT_TRUE(manager_->insertBookWithBook(book));
  EXPECT_TRUE(manager_->commitTransaction());
  // The first commit ended the transaction, so a second one has nothing to commit and fails.
  EXPECT_FALSE(manager_->commitTransaction());
  EXPECT_EQ(manager_->getRowCountWithTableName("BOOKS"), 1);

  EXPECT_TRUE(manager_->dropTableWithName("BOOKGROUP"));
  // The table is already gone, and dropping it a second time is reported as a failure.
  EXPECT_FALSE(manager_->dropTableWithName("BOOKGROUP"));
  // A count has no way to report an error: an unknown table gives 0, the same as an empty one, and
  // the log line is the only sign of the difference.
  EXPECT_EQ(manager_->getRowCountWithTableName("no such table"), 0);
  EXPECT_TRUE(logsContain("Failed from sqlite3_prepare_v2"));
  // The layer notices the dropped table and makes it again when used.
  EXPECT_GT(addGroup("back"), 0);
}

TEST_F(DatabaseManagerTest, BooksAreIndexedByGroupSoTheGroupTriggerNeedsNoPassOverTheShelf) {
  EXPECT_NE(schema().find("index BOOKS_groupId: CREATE INDEX BOOKS_groupId ON BOOKS (groupId)"), std::string::npos);
  // The trigger's look-up for another book of the group uses it.
  QVSqliteDatabase db;
  // Column 3 of an EXPLAIN QUERY PLAN row is the readable description of the step. "Covering"
  // means that the index alone answers the query, since groupId is the one column it asks for, and
  // the book rows are not read.
  ASSERT_TRUE(db.open(manager_->currentDatabasePath()));
  QVSqliteStatement plan = db.prepare("EXPLAIN QUERY PLAN SELECT groupId FROM BOOKS WHERE groupId = 3");
  std::string steps;
  while (plan.step() == QVSqliteStatement::StepResult::Row) steps += plan.columnText(3) + "\n";
  EXPECT_NE(steps.find("USING COVERING INDEX BOOKS_groupId"), std::string::npos) << steps;
}

// Covers two races: a key handed to the wrong thread when both insert at once, and a category made
// twice when both look for the same missing name.
TEST_F(DatabaseManagerTest, TwoThreadsInsertingAtOnceEachGetTheirOwnIds) {
  constexpr int kPerThread = 60;
  struct Result {
    std::vector<std::pair<int64_t, std::string>> books;
    std::vector<std::pair<int, std::string>> categories;
  };
  // Each thread writes to its own slot, so no lock is needed; the main thread reads them after
  // both joins.
  Result results[2];
  auto work = [&](int t) {
    auto manager = QVDatabaseManager::defaultManager();
    for (int i = 0; i < kPerThread; ++i) {
      auto book = QVEBook::buildEbook();
      const std::string bookId = std::string("t").append(std::to_string(t)).append("-").append(std::to_string(i));
      book->setBookId(bookId);
      int64_t id = 0;
      // The key comes out of the insert call itself. Asking for the last key in a separate call
      // could return the other thread's row.
      if (manager->insertModelWithWithObject(book, &id)) results[t].books.emplace_back(id, bookId);
      // Half the names are shared by both threads.
      const std::string name = "cat-" + std::to_string(i % 2 == 0 ? i : i * 100 + t);
      results[t].categories.emplace_back(manager->getCategoryIdIfOrNotExistByName(name), name);
    }
  };
  std::thread a(work, 0);
  std::thread b(work, 1);
  a.join();
  b.join();

  std::set<int64_t> ids;
  for (const auto& r : results) {
    ASSERT_EQ(r.books.size(), static_cast<size_t>(kPerThread));
    for (const auto& [id, bookId] : r.books) {
      // Inserting into the set fails when the key was seen before, so a key given out twice is
      // caught even across the two threads.
      EXPECT_TRUE(ids.insert(id).second) << id;
      auto stored = pf::cast<QVEBook>(
          manager_->getModelWithModelClass_modelId(*pf::classFor<QVEBook>(), pf::Value(id)));
      ASSERT_NE(stored, nullptr);
      EXPECT_EQ(stored->bookId(), bookId);
    }
    for (const auto& [id, name] : r.categories) {
      auto stored = pf::cast<QVEBookCategory>(
          manager_->getModelWithModelClass_modelId(*pf::classFor<QVEBookCategory>(), id));
      ASSERT_NE(stored, nullptr) << name;
      EXPECT_EQ(stored->CategoryName(), name);
    }
  }
  // Shared names were made once between the two threads.
  EXPECT_EQ(manager_->getAllEBooksCategory().value().size(), static_cast<size_t>(kPerThread * 3 / 2));
}

}  // namespace

namespace {

// Makes no tables beforehand, since the test has to block the folder before the manager first
// needs it.
class DatabaseWithoutFolderTest : public pf::testing::PlatformTest {};

TEST_F(DatabaseWithoutFolderTest, AFileInPlaceOfTheFolderFailsEveryOperation) {
  // A plain file stands where the database folder belongs, so the folder cannot be made.
  writeHomeFile("Library/qvre/database", "not a folder");
  auto manager = QVDatabaseManager::defaultManager();
  EXPECT_EQ(manager->currentDatabasePath(), "");
  manager->createAllBookShelfTables();
  // A missing value tells the caller that the query failed, where an empty list would look like an
  // empty shelf.
  EXPECT_FALSE(manager->getAllEBooks().has_value());
  EXPECT_FALSE(manager->insertModelWithWithObject(QVEBook::buildEbook()));
  EXPECT_EQ(manager->getCategoryIdIfOrNotExistByName("小说"), -1);
  // The folder's path is empty here. Joining the file name to it anyway would put the database in
  // the root of the file system.
  EXPECT_FALSE(std::filesystem::exists("/QVReader.db"));
}

}  // namespace

namespace {

// Works on files in folders of its own for the direct checks, and on the manager's path in the
// last test.
class DamagedDatabaseTest : public pf::testing::PlatformTest {
 protected:
  // A file that cannot be read gives a marker text, so it is not mistaken for an empty one.
  static std::string readAll(const std::string& path) {
    auto data = pf::Data::contentsOfFile(path);
    return data ? std::string(data->view()) : std::string("<missing>");
  }
  // Lists the names in the folder that carry the mark of a file set aside. They are sorted, since
  // a folder's listing has no fixed order.
  static std::vector<std::string> keptAside(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& name : pf::FileManager::contentsOfDirectory(folder).value_or(std::vector<std::string>{})) {
      if (name.find(".damaged-") != std::string::npos) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // A database of a few hundred rows, closed again.
  static void writeDatabase(const std::string& path) {
    // 400 rows of 600 random bytes come to 240000 bytes, far more than one page, so there is
    // plenty of content beyond the first 4096 bytes to overwrite.
    QVSqliteDatabase db;
    ASSERT_TRUE(db.open(path));
    ASSERT_TRUE(db.executeScript(
        "CREATE TABLE t (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
        " WHERE i < 400) INSERT INTO t SELECT randomblob(600) FROM n;"));
  }
};

TEST_F(DamagedDatabaseTest, ADamagedFileIsSetAsideWithItsJournalAndAHealthyOneStays) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    bool damaged;
  };
  // The empty file belongs to the healthy ones: SQLite takes a file of zero length as a new
  // database without tables, so nothing would be gained by moving it.
  const Case cases[] = {
      {"random bytes",
       [](const std::string& path) {
         std::string bytes;
         // A fixed pattern in place of chance, so each run sees the same bytes: 11, 48, 85 and so
         // on.
         for (int i = 0; i < 8192; ++i) bytes.push_back(static_cast<char>((i * 37 + 11) % 256));
         ASSERT_TRUE(pf::Data::fromString(bytes).writeToFile(path));
       },
       true},
      {"pages overwritten",
       [](const std::string& path) {
         writeDatabase(path);
         std::string bytes = readAll(path);
         // The first 4096 bytes, with SQLite's file header, stay whole, so the file still passes
         // for a database at its start. The damage shows only when the later pages are checked.
         for (size_t i = 4096; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(i);
         ASSERT_TRUE(pf::Data::fromString(bytes).writeToFile(path));
       },
       true},
      {"random bytes with a journal beside",
       [](const std::string& path) {
         ASSERT_TRUE(pf::Data::fromString(std::string(4096, '\x5A')).writeToFile(path));
         ASSERT_TRUE(pf::Data::fromString("journal").writeToFile(path + "-journal"));
       },
       true},
      {"a healthy database", [](const std::string& path) { writeDatabase(path); }, false},
      {"an empty file",
       [](const std::string& path) { ASSERT_TRUE(pf::Data().writeToFile(path)); }, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a numbered folder of its own, so a file set aside by one case is not counted
    // in the next.
    const std::string folder = scratch() + "/db" + std::to_string(n++);
    ASSERT_TRUE(pf::FileManager::createDirectory(folder, true));
    const std::string path = folder + "/QVReader.db";
    c.make(path);
    // Taken before the check, so that the healthy file, or the one set aside, can be compared with
    // it byte for byte.
    const std::string before = readAll(path);
    const bool journal = pf::FileManager::fileExists(path + "-journal");

    EXPECT_EQ(QVDatabaseManager::setAsideDamagedDatabaseAtPath(path), c.damaged);
    const auto kept = keptAside(folder);
    if (!c.damaged) {
      EXPECT_TRUE(kept.empty());
      // The check must not rewrite a healthy file, not even an empty one.
      EXPECT_EQ(readAll(path), before);
      continue;
    }
    EXPECT_FALSE(pf::FileManager::fileExists(path));
    // A journal is never left for a new file of the same name (SQLite drops
    // one it cannot use itself; one it keeps goes aside with the file).
    EXPECT_FALSE(pf::FileManager::fileExists(path + "-journal"));
    // Searches by the beginning of the name, because a journal that was set aside may stand in the
    // same list.
    const auto file = std::find_if(kept.begin(), kept.end(), [](const std::string& name) {
      return name.rfind("QVReader.db.damaged-", 0) == 0;
    });
    ASSERT_NE(file, kept.end());
    EXPECT_EQ(readAll(folder + "/" + *file), before);
    // An upper limit and not an exact count: SQLite may have removed the journal itself, and then
    // just the database file is kept.
    EXPECT_LE(kept.size(), journal ? 2u : 1u);
    EXPECT_TRUE(logsContain("a new database starts"));
  }
  // A path without a file is not damage: nothing is moved and the answer is false.
  EXPECT_FALSE(QVDatabaseManager::setAsideDamagedDatabaseAtPath(scratch() + "/no such file"));
}

// A file found sound and damaged afterwards is still found damaged: the
// check's verdict lasts only while the file stays as it was.
TEST_F(DamagedDatabaseTest, AFileDamagedAfterItsCheckIsSetAside) {
  const std::string folder = scratch() + "/again";
  ASSERT_TRUE(pf::FileManager::createDirectory(folder, true));
  const std::string path = folder + "/QVReader.db";
  writeDatabase(path);
  // The first call finds the file sound, so there is a verdict that could wrongly be reused after
  // the bytes change.
  EXPECT_FALSE(QVDatabaseManager::setAsideDamagedDatabaseAtPath(path));
  std::string bytes = readAll(path);
  for (size_t i = 4096; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(i);
  ASSERT_TRUE(pf::Data::fromString(bytes).writeToFile(path));
  EXPECT_TRUE(QVDatabaseManager::setAsideDamagedDatabaseAtPath(path));
  EXPECT_EQ(keptAside(folder).size(), 1u);
}

// A process that ends without closing its connection (killed, or quit at
// once) leaves its last transactions in the write-ahead log. The launch's
// check reads them and writes nothing: neither the file nor the log is
// touched, so no disk sync waits on the launch's path, and the next
// connection finds every row.
TEST_F(DamagedDatabaseTest, TheCheckOfASoundFileLeavesItsLogAsItFoundIt) {
  const std::string folder = scratch() + "/logged";
  ASSERT_TRUE(pf::FileManager::createDirectory(folder, true));
  const std::string path = folder + "/QVReader.db";
  {
    QVSqliteDatabase db;
    ASSERT_TRUE(db.open(path));
    ASSERT_TRUE(db.executeScript("PRAGMA journal_mode = WAL; CREATE TABLE t (x);"));
    ASSERT_TRUE(db.executeScript(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
        " INSERT INTO t SELECT i FROM n;"));
    // Closing the last connection would normally copy the log into the file and delete it.
    // Switching that off leaves the log behind, as a killed process would.
    sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
  const std::string file = readAll(path), log = readAll(path + "-wal");
  ASSERT_FALSE(log.empty());

  EXPECT_FALSE(QVDatabaseManager::setAsideDamagedDatabaseAtPath(path));
  EXPECT_TRUE(keptAside(folder).empty());
  // Compared whole; the sizes say what changed.
  const std::string fileAfter = readAll(path), logAfter = readAll(path + "-wal");
  EXPECT_TRUE(fileAfter == file) << "file " << file.size() << " bytes, then " << fileAfter.size();
  EXPECT_TRUE(logAfter == log) << "log " << log.size() << " bytes, then " << logAfter.size();

  // Opened after the check, this connection has to find the rows that so far stand in the log.
  QVSqliteDatabase db;
  ASSERT_TRUE(db.open(path));
  QVSqliteStatement count = db.prepare("SELECT count(*), sum(x) FROM t");
  ASSERT_EQ(count.step(), QVSqliteStatement::StepResult::Row);
  EXPECT_EQ(count.columnInt64(0), 300);
  // The sum catches a lost or repeated row that the count alone might hide: 1 to 300 adds up to
  // 45150.
  EXPECT_EQ(count.columnInt64(1), 300 * 301 / 2);
}

TEST_F(DamagedDatabaseTest, TheSharedConnectionStartsAfreshInPlaceOfADamagedFile) {
  const std::string path = QVDatabaseManager::defaultManager()->currentDatabasePath();
  // 8192 equal bytes carry no SQLite header, so the file is no database. It is put there before
  // the manager makes its tables.
  ASSERT_TRUE(pf::Data::fromString(std::string(8192, '\x07')).writeToFile(path));
  auto manager = QVDatabaseManager::defaultManager();
  // No result is returned here; the insert below shows that the old file was moved and that a
  // usable database took its place.
  manager->createAllBookShelfTables();
  auto book = QVEBook::buildEbook();
  book->setBookId("601");
  int64_t id = 0;
  EXPECT_TRUE(manager->insertModelWithWithObject(book, &id));
  EXPECT_GT(id, 0);
  // One file set aside after several operations: the new database is not taken for a damaged one
  // in its turn.
  EXPECT_EQ(keptAside(pf::path::deletingLastComponent(path)).size(), 1u);
  // Its own file is never moved under it.
  EXPECT_FALSE(QVDatabaseManager::setAsideDamagedDatabaseAtPath(path));
}

}  // namespace
