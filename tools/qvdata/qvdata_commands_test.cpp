/*
 * These tests call qvdata::run in process against a database in the test's own home and check the
 * exit code and both output streams. The fixture's run() passes the home's default path, so a --db
 * argument is what redirects a command. makeShelf() fills the shelf through the application's
 * database manager, while the upgrade test writes an older layout with plain SQL. The listings and
 * the upgrade reports are compared whole, so a changed column, default or wording fails here.
 */
#include "tools/qvdata/qvdata_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "model/qv_database_manager.h"
#include "model/qv_sqlite.h"
#include "platform/testing/platform_test.h"

namespace {

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

class QvdataTest : public pf::testing::PlatformTest {
 protected:
  Outcome run(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = qvdata::run(args, qvdata::databasePathForHome(home()), out, err);
    return {code, out.str(), err.str()};
  }

  // A shelf with one group of one book and one book without a group.
  void makeShelf() {
    // ASSERT_TRUE returns from the function it stands in, which is why this helper returns void. A
    // failed insert ends makeShelf but not the test that called it.
    auto manager = QVDatabaseManager::defaultManager();
    manager->createAllBookShelfTables();
    manager->createAllBookShelfTriggers();
    auto group = pf::make<QVEBookGroup>();
    group->setName("科幻");
    group->setLastOperaTime(200);
    int64_t groupId = 0;
    ASSERT_TRUE(manager->insertModelWithWithObject(group, &groupId));
    // The group's id comes from the insert above, so p1 belongs to a real row. p2 is inserted
    // second but has the later time (300 against 100), and its name holds a tab and a newline, the
    // two characters that would break a listing of tab-separated lines.
    for (auto [bookId, name, groupOf, time] :
         {std::tuple{"p1", "三体", static_cast<int>(groupId), 100.0},
          std::tuple{"p2", "Two\tlines\nhere", -1, 300.0}}) {
      auto book = QVEBook::buildEbook();
      book->setBookId(bookId);
      book->setName(name);
      book->setGroupId(groupOf);
      book->setOperationTime(time);
      ASSERT_TRUE(manager->insertModelWithWithObject(book));
    }
  }
};

// p2 comes first because of its time, although its _id is 2, and the tab and newline in its name
// come out as spaces. The group counts one book, since p2 has groupId -1.
TEST_F(QvdataTest, ListsBooksAndGroupsOneALine) {
  makeShelf();
  auto books = run({"books"});
  EXPECT_EQ(books.code, 0) << books.err;
  EXPECT_EQ(books.out,
            "_id\tbookId\tname\ttype\tgroupId\tcategoryId\tdownloadState\treadProgress\t"
            "importType\toperationTime\n"
            "2\tp2\tTwo lines here\t0\t-1\t0\t0\t0.0\t9999\t300.0\n"
            "1\tp1\t三体\t0\t1\t0\t0\t0.0\t9999\t100.0\n");
  auto groups = run({"groups"});
  EXPECT_EQ(groups.code, 0) << groups.err;
  EXPECT_EQ(groups.out, "_id\tname\tlastOperaTime\tbooks\n1\t科幻\t200\t1\n");
}

TEST_F(QvdataTest, SchemaShowsTablesColumnsAndTriggers) {
  makeShelf();
  auto schema = run({"schema"});
  EXPECT_EQ(schema.code, 0) << schema.err;
  // The searched text spans line ends, so it also fixes that bookId directly follows _id. Later
  // columns stay free to change.
  EXPECT_NE(schema.out.find("table BOOKS\n  _id INTEGER key 1\n  bookId VARCHAR default ''\n"),
            std::string::npos)
      << schema.out;
  EXPECT_NE(schema.out.find("table BOOKGROUP\n  _id INTEGER key 1\n"), std::string::npos)
      << schema.out;
  EXPECT_NE(schema.out.find("trigger Delete_Groups on BOOKS\ntrigger Update_Groups on BOOKS\n"),
            std::string::npos)
      << schema.out;
}

TEST_F(QvdataTest, RefusesWhatItCannotRead) {
  const std::string path = qvdata::databasePathForHome(home());
  // No shelf was made, so the default path names no file yet.
  auto missing = run({"books"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("no database"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path));  // looking made nothing

  EXPECT_EQ(run({}).code, 2);
  EXPECT_EQ(run({"drop"}).code, 2);
  EXPECT_EQ(run({"--db"}).code, 2);

  // This file exists but lacks the header an SQLite database starts with. It must end as a failure
  // (1) with a message, not as bad usage (2).
  const std::string junk = writeHomeFile("junk.db", std::string(2048, 'x'));
  auto broken = run({"--db", junk, "books"});
  EXPECT_EQ(broken.code, 1);
  EXPECT_FALSE(broken.err.empty());
}

// An older layout in Documents: two shelf rows, a mark of a book that will
// not open (a folder with nothing but the container file), a style sheet.
TEST_F(QvdataTest, UpgradeTellsWhatItMovedAndCarriedOver) {
  {
    // The inner block ends this handle's life before upgrade moves the file.
    QVSqliteDatabase db;
    ASSERT_TRUE(db.open(home() + "/Documents/QVReader.db"));
    ASSERT_TRUE(db.executeScript(
        "CREATE TABLE ShelfBooksTable (id, productId);"
        "INSERT INTO ShelfBooksTable VALUES (1, 'p1'), (2, 'p2');"
        "CREATE TABLE QVBookMarkTable (productId, type, chapterIndex);"
        "INSERT INTO QVBookMarkTable VALUES ('p1', 'BookMark', 2);"));
  }
  writeHomeFile("Documents/p1/META-INF/container.xml", "<container/>");
  writeHomeFile("Documents/style.css", "p {}");

  // The report keeps "none" apart from 0: both shelf rows arrive as books, while the single older
  // mark is not carried over and the marks go from none to 0.
  auto first = run({"upgrade"});
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.out, "moved " + home() + "/Documents/QVReader.db to " + home() +
                           "/Library/qvre/database/QVReader.db\n"
                           "moved book p1 to " + home() + "/Library/qvre/Books/qvCorBooks\n"
                           "moved style.css to " + home() + "/Library/qvre/css\n"
                           "shelf: older rows 2 -> none, books none -> 2\n"
                           "marks: older rows 1 -> none, marks none -> 0\n"
                           "version: 4.0.0\n"
                           "upgraded\n");

  // A second run must find nothing to do and still exit with 0. The counts stay the same on both
  // sides, and no "moved" line appears.
  auto second = run({"upgrade"});
  EXPECT_EQ(second.code, 0) << second.err;
  EXPECT_EQ(second.out,
            "shelf: older rows none -> none, books 2 -> 2\n"
            "marks: older rows none -> none, marks 0 -> 0\n"
            "version: 4.0.0\n"
            "nothing upgraded\n");

  EXPECT_EQ(run({"--db", home() + "/x.db", "upgrade"}).code, 2);
}

}  // namespace
