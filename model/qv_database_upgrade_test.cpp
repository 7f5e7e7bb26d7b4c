/*
 * Runs the launch upgrade against data laid out in the test's own home folder and checks what is
 * left on disk, in the tables, in the user defaults and in the log. A test first writes an older
 * state (files in Documents, a database already in place, a damaged file, or nothing), then calls
 * upgradeDatabase() once or twice, each call standing for a launch. Results are read back through
 * a separate read-only connection to the current path, so they show what was stored and not what
 * the application's helper holds in memory. The death tests leave a forked child in the middle of
 * an upgrade and let the parent finish on the files the child left.
 */
#include "model/qv_database_upgrade.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "foundation/qv_shop_cart_data.h"
#include "kernel/qv_kernel.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "platform/core/format.h"
#include "platform/core/path.h"
#include "platform/system/file_manager.h"
#include "platform/system/user_defaults.h"
#include "platform/system/zip.h"
#include "platform/testing/platform_test.h"

namespace {

// Serves both as the folder name in Documents and as the product id of rows in older_database.sql.
// The two have to agree, or the marks of this book would find no outlines to take their chapters
// from.
constexpr const char* kStoreBook = "1000000042";

class DatabaseUpgradeTest : public pf::testing::PlatformTest {
 protected:
  // The hook is set through a static method and belongs to no one test, so one left in place would
  // still be called by the upgrades of later tests.
  void TearDown() override {
    QVDatabaseUpgrade::setStepHook(nullptr);
    PlatformTest::TearDown();
  }

  std::string documents() const { return QVSandbox::documentPath(); }
  std::string currentPath() const {
    return QVDatabaseManager::defaultManager()->currentDatabasePath();
  }
  std::string previousPath() const {
    return QVDatabaseManager::defaultManager()->previousDatabasePath();
  }

  // The older tables with rows of every kind, in a file of their own.
  static void writeOlderDatabase(const std::string& path) {
    // The script's rows are what the numbers below rest on: four shelf books and six marks. A row
    // added there changes the expected lists of several tests.
    std::ifstream in(std::string(QV_TESTDATA) + "/older_database.sql");
    std::stringstream script;
    script << in.rdbuf();
    QVSqliteDatabase db;
    // A fatal assertion returns from this helper only; the calling test goes on, already marked as
    // failed.
    ASSERT_TRUE(db.open(path));
    ASSERT_TRUE(db.executeScript(script.str())) << db.lastError();
  }

  // The older layout: the database, the sample book unpacked under its
  // product id and the style sheet, all in Documents.
  void writeOlderLayout() {
    // The database goes to the previous path and nothing to the current one, since a file at the
    // target would refuse the move.
    writeOlderDatabase(previousPath());
    ASSERT_TRUE(pf::Zip::unzipFileAtPath(std::string(QV_SOURCE_DIR) + "/resources/books/lunyu.epub",
                                         documents() + "/" + kStoreBook, false));
    writeHomeFile("Documents/style.css", "p { margin: 0 }");
    // A folder in Documents that is not a store book, there to show that the move picks its items
    // and does not sweep the whole folder.
    writeHomeFile("Documents/notes/readme.txt", "not a book");
  }

  // Rows of `sql` on a connection of the test's own, cells joined by "|".
  std::vector<std::string> rows(const std::string& sql) {
    // Looks at the current path only, so after an upgrade from Documents it also proves that the
    // database arrived. EXPECT is used instead of ASSERT because GoogleTest's fatal assertions
    // need a function returning void.
    QVSqliteDatabase db;
    EXPECT_TRUE(db.open(currentPath(), QVSqliteDatabase::Mode::ReadOnly));
    std::vector<std::string> out;
    QVSqliteStatement s = db.prepare(sql);
    EXPECT_TRUE(s.valid()) << db.lastError() << " in " << sql;
    // An error ends the loop just as the last row does, so a query failing half way shows up as
    // missing rows in the caller's comparison.
    while (s.step() == QVSqliteStatement::StepResult::Row) {
      std::string line;
      for (int c = 0; c < s.columnCount(); ++c) {
        line += c ? "|" : "";
        // NULL is spelled out so that it differs from an empty text, which leaves nothing between
        // two bars: "short||-1" is a row whose second cell is empty but not NULL.
        line += s.columnIsNull(c) ? std::string("NULL") : s.columnText(c);
      }
      out.push_back(line);
    }
    return out;
  }

  // The filter hides SQLite's own entries, such as the sequence table and automatic indexes. Names
  // sort by byte, capitals first, so "BOOKS" comes before "BookMarks" and "cloudBooks" after
  // "SyncState".
  std::vector<std::string> tables() {
    return rows(
        "SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
        "ORDER BY type, name");
  }

  // The order comes from the cells and not from the order of insertion, so the expected lists hold
  // however the upgrade walks the older table. In each line the chapter is the second cell and the
  // type the third.
  std::vector<std::string> marks() {
    return rows(
        "SELECT bookId, chapterIndex, type, elementStartIndex, elementEndIndex, text, "
        "noteText, addTime, modifyTime, statusForSync, cloudModifyTime FROM BookMarks "
        "ORDER BY bookId, type, chapterIndex");
  }

  static std::string version() {
    return QVGlobal::getInstalledDatabaseVersion().value_or("(none)");
  }

  // The outline index of the sample book's chapter file `name`.
  int chapterOfSampleBook(const std::string& name) {
    // Loads the book from its new folder, so this can be called only after an upgrade has moved it
    // there. Gives -1 when the book does not load or no outline has that file.
    auto kernel = QVKernel::kernelByLoadingDocumentPath(QVSandbox::qvCorporationBooksDirectory() +
                                                        "/" + kStoreBook);
    EXPECT_NE(kernel, nullptr);
    if (!kernel)
      return -1;
    int index = -1;
    for (const auto& outline : kernel->outlines()) {
      // Only the file name is compared, not its folder inside the book. The loop does not stop at
      // a match, so of several outlines into one file the last gives the index.
      if (pf::path::lastComponent(outline->documentPath()) == name) {
        index = static_cast<int>(outline->outlineIndex());
      }
    }
    kernel->unloadDocument();
    return index;
  }
};

TEST_F(DatabaseUpgradeTest, FreshInstallationMakesEveryTableThenLeavesItAlone) {
  EXPECT_TRUE(QVDatabaseUpgrade::defaultUpgrader()->upgradeDatabase());
  EXPECT_EQ(tables(), (std::vector<std::string>{
                          "index BOOKS_groupId", "index Notifications_iNotificationId",
                          "table BOOKGROUP", "table BOOKS", "table BookMarks",
                          "table Notifications", "table QVClickTable", "table QVDBHelperTables",
                          "table ShelfCategoryTable", "table SyncState", "table cloudBookCategory",
                          "table cloudBooks", "trigger Delete_Groups", "trigger Update_Groups"}));
  EXPECT_EQ(version(), "4.0.0");
  // The old cloud tables are dropped only where they exist: a first launch
  // logs no failure for them.
  EXPECT_FALSE(logsContain("no such table"));

  // The statements are compared along with the names, so a table or trigger remade differently
  // under the same name would be noticed on the second launch.
  const auto schema = rows("SELECT name, sql FROM sqlite_master ORDER BY name");
  // Counted before the second launch, which must add no line to the log.
  const size_t logLines = logs().size();
  EXPECT_FALSE(QVDatabaseUpgrade::defaultUpgrader()->upgradeDatabase());
  EXPECT_EQ(rows("SELECT name, sql FROM sqlite_master ORDER BY name"), schema);
  EXPECT_EQ(logs().size(), logLines);
}

TEST_F(DatabaseUpgradeTest, ALaunchOnTheCurrentLayoutAddsTheIndexesAndTriggersOfALaterBuild) {
  EXPECT_TRUE(QVDatabaseUpgrade::defaultUpgrader()->upgradeDatabase());
  auto helper = QVDatabaseManager::getUsingDBHelper();
  // Taking the indexes away turns the current layout into that of a build that did not have them
  // yet, while the version mark stays.
  ASSERT_TRUE(helper->execute("DROP INDEX BOOKS_groupId"));
  ASSERT_TRUE(helper->execute("DROP INDEX Notifications_iNotificationId"));
  // The groups' triggers as earlier builds made them.
  for (const char* name : {"Update_Groups", "Delete_Groups"}) {
    ASSERT_TRUE(helper->execute(std::string("DROP TRIGGER ") + name));
    // The first letter of the name picks the event: "Update_Groups" fires after UPDATE,
    // "Delete_Groups" after DELETE. The body is the same for both.
    ASSERT_TRUE(helper->execute(std::string("CREATE TRIGGER ") + name + "    AFTER " +
                                (name[0] == 'U' ? "UPDATE" : "DELETE") +
                                " ON BOOKS    WHEN old.groupId NOT IN    (SELECT groupId FROM BOOKS    WHERE groupId = "
                                "old.groupId)    BEGIN    DELETE FROM BOOKGROUP WHERE    _id = old.groupId ;    END"));
  }
  EXPECT_FALSE(QVDatabaseUpgrade::defaultUpgrader()->upgradeDatabase()) << "the layout is current";
  EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' ORDER BY name"),
            (std::vector<std::string>{"BOOKS_groupId", "Notifications_iNotificationId"}));
  // The names alone would prove nothing, as the triggers made above carry them too. Those say NOT
  // IN, so finding NOT EXISTS shows that they were replaced.
  EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE type = 'trigger' AND sql LIKE '%NOT EXISTS%' ORDER BY name"),
            (std::vector<std::string>{"Delete_Groups", "Update_Groups"}));
}

TEST_F(DatabaseUpgradeTest, OlderLayoutMovesFilesAndCarriesRowsOver) {
  writeOlderLayout();
  EXPECT_TRUE(QVDatabaseUpgrade::defaultUpgrader()->upgradeDatabase());

  const std::string books = QVSandbox::qvCorporationBooksDirectory();
  EXPECT_FALSE(pf::FileManager::fileExists(previousPath()));
  // A file from deep inside the book, to show that the folder came over with its contents.
  EXPECT_TRUE(pf::FileManager::fileExists(books + "/" + kStoreBook + "/META-INF/container.xml"));
  EXPECT_FALSE(pf::FileManager::fileExists(documents() + "/" + kStoreBook));
  EXPECT_TRUE(pf::FileManager::fileExists(QVSandbox::cssFilesDirectory() + "/style.css"));
  EXPECT_FALSE(pf::FileManager::fileExists(documents() + "/style.css"));
  EXPECT_TRUE(pf::FileManager::fileExists(documents() + "/notes/readme.txt"));

  // The expected covers of the two store books are built from their product ids, while the preset
  // and the imported book keep the plain file names "preset.png" and "mybook.png".
  const std::string storeCover = NSString_BuildCover::buildCoverImageWithProductId(kStoreBook);
  const std::string borrowedCover = NSString_BuildCover::buildCoverImageWithProductId("1000000077");
  EXPECT_EQ(
      rows("SELECT bookId, name, cover, author, press, pTime, rating, type, downloadTime, "
           "downloadState, firstReadTime, readProgress, isNew, appStore, lastReadTime, "
           "downloadProgress, operationTime, user, userId, categoryId, groupId, readInterval, "
           "imported, importType, importPath, borrowExpired, borrowCreateTime, borrowDuration "
           "FROM BOOKS ORDER BY _id"),
      (std::vector<std::string>{
          "1000000042|论语|" + storeCover +
              "|孔子|中华书局|2012-05|4|1|1394000000.5|4|1394100000.0|0.25|0|1|1394200000.0|1.0|"
              "1394300000.0|reader|u-7|-1|-1|12.5|0|0|1000000042|0|0.0|0.0",
          "1900000001|论语 (预置)|preset.png||||0|0|0.0|4|0.0|0.0|1|0|0.0|1.0|1394000100.0|||2|"
          "-1|0.0|0|-1|1900000001|0|0.0|0.0",
          "mybook.txt|mybook|mybook.png||||0|0|0.0|4|0.0|0.5|0|0|0.0|1.0|1394000200.0|||-1|-1|"
          "3.0|1|1|mybook.txt|0|0.0|0.0",
          "1000000077|孟子|" + borrowedCover +
              "||||0|1|0.0|0|0.0|0.0|0|0|0.0|0.0|1394000300.0|||3|-1|0.0|0|0|1000000077|1|"
              "1394000000.0|600000.0"}));

  // Chapters through the book's own outlines: the note's file is found by
  // name, the underline's file is missing (its chapter number stays), and the
  // bookmark of the book without a folder is dropped.
  const int ch001 = chapterOfSampleBook("ch001.xhtml");
  // The expected chapters are asked of the moved book and not written as numbers, so they follow
  // whatever outlines the kernel makes of the sample.
  const int ch002 = chapterOfSampleBook("ch002.xhtml");
  const int ch003 = chapterOfSampleBook("ch003.xhtml");
  ASSERT_GE(ch001, 0);
  // Else the note's chapter would not tell the outlines from its own number.
  ASSERT_NE(ch002, 4);
  // 4 is the chapter this note gets from its number alone when the database was already in place;
  // 5 is that number before one is taken off. An outline index equal to either would let a wrong
  // mapping pass.
  ASSERT_NE(ch002, 5);
  EXPECT_EQ(marks(),
            (std::vector<std::string>{
                pf::format("1000000042|%d|0|7|-1|||1393812000|1393812000|1|0", ch003),
                pf::format("1000000042|%d|1|5|-1|学而时习之||1393723815|1393723815|2|1394400000.5",
                           ch001),
                pf::format("1000000042|%d|2|10|20|为政以德|好句|1393632000|1393632000|1|0", ch002),
                "1000000042|0|3|3|4|学而||0|0|2|0"}));

  EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE name IN ('ShelfBooksTable', "
                 "'QVBookMarkTable')"),
            std::vector<std::string>{});
  EXPECT_EQ(version(), "4.0.0");
  // Cleared at the end, as a flag left behind would make a later run treat its data as coming from
  // Documents.
  EXPECT_FALSE(
      pf::UserDefaults::standardUserDefaults()->boolForKey(QVDatabaseUpgrade::kFromDocumentsKey));
}

TEST_F(DatabaseUpgradeTest, DatabaseInPlaceCountsChaptersFromOne) {
  // Written straight to the current path with no book folders on disk, so the chapter can come
  // only from the number in the row, less one. The mark of book 1000000077, dropped after a move
  // from Documents, is kept here.
  writeOlderDatabase(currentPath());
  EXPECT_TRUE(QVDatabaseUpgrade::defaultUpgrader()->upgradeDatabase());
  EXPECT_EQ(marks(), (std::vector<std::string>{
                         "1000000042|1|0|7|-1|||1393812000|1393812000|1|0",
                         "1000000042|0|1|5|-1|学而时习之||1393723815|1393723815|2|1394400000.5",
                         "1000000042|4|2|10|20|为政以德|好句|1393632000|1393632000|1|0",
                         "1000000042|0|3|3|4|学而||0|0|2|0",
                         "1000000077|3|1|9|-1|何必曰利||1393984800|1393984800|1|0"}));
  EXPECT_EQ(rows("SELECT count(*) FROM BOOKS"), std::vector<std::string>{"4"});
  EXPECT_EQ(version(), "4.0.0");
  // Made here too: the usage log writes into it.
  EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE name = 'QVClickTable'"),
            std::vector<std::string>{"QVClickTable"});
}

TEST_F(DatabaseUpgradeTest, DatabaseWithoutOlderShelfTableCountsAsCarriedOver) {
  {
    QVSqliteDatabase db;
    ASSERT_TRUE(db.open(currentPath()));
    // SQLite writes nothing into a new file until something is created, so this table is what
    // makes it a real database without the older tables.
    ASSERT_TRUE(db.execute("CREATE TABLE Unrelated (a)"));
  }
  EXPECT_TRUE(QVDatabaseUpgrade::defaultUpgrader()->upgradeDatabase());
  EXPECT_EQ(version(), "4.0.0");
  for (const char* name : {"BOOKGROUP", "ShelfCategoryTable", "BookMarks", "QVClickTable",
                           "Notifications", "Update_Groups", "Delete_Groups"}) {
    EXPECT_EQ(rows(std::string("SELECT name FROM sqlite_master WHERE name = '") + name + "'"),
              std::vector<std::string>{name});
  }
}

TEST_F(DatabaseUpgradeTest, DatabaseAtTargetStopsTheUpgradeAndKeepsTheOlderFile) {
  writeOlderDatabase(previousPath());
  writeOlderDatabase(currentPath());
  // The size stands in for the contents: the refused move must leave the older file where it was
  // and as it was.
  const auto before = pf::FileManager::fileSize(previousPath());
  EXPECT_FALSE(QVDatabaseUpgrade::defaultUpgrader()->upgradeDatabase());
  EXPECT_TRUE(logsContain(" ---- 升级出错 ---- "));
  EXPECT_EQ(pf::FileManager::fileSize(previousPath()), before);
  // Without the mark the next launch tries again.
  EXPECT_EQ(version(), "(none)");
  EXPECT_FALSE(
      pf::UserDefaults::standardUserDefaults()->boolForKey(QVDatabaseUpgrade::kFromDocumentsKey));
  // Nothing was carried over at the target either.
  EXPECT_EQ(rows("SELECT count(*) FROM ShelfBooksTable"), std::vector<std::string>{"4"});
}

// Documents is open to the user: a file of another kind under the older
// database's name (a book uploaded as "QVReader.db") is not the application's.
// The launch leaves it alone and goes on, setting a damaged database aside.
TEST_F(DatabaseUpgradeTest, AFileOfAnotherKindAtTheOlderPathNeitherMovesNorStopsTheUpgrade) {
  // An installation on the current layout whose database was damaged since
  // its last launch.
  QVGlobal::setInstalledDatabaseVersion("4.0.0");
  // The stream below creates a file but no folder, and no upgrade has run yet to make one.
  pf::FileManager::createDirectory(pf::path::deletingLastComponent(currentPath()), true);
  {
    std::ofstream damaged(currentPath(), std::ios::binary | std::ios::trunc);
    // An SQLite file starts with a fixed header, so a run of one letter is refused as not being a
    // database.
    damaged << std::string(4096, 'x');
  }
  writeHomeFile("Documents/QVReader.db", "a book uploaded under this name");
  const auto sizeBefore = pf::FileManager::fileSize(previousPath());
  // The result is not checked: what matters here is the state left behind, whichever answer is
  // given.
  QVDatabaseUpgrade::defaultUpgrader()->upgradeDatabase();
  EXPECT_FALSE(logsContain(" ---- 升级出错 ---- "));
  EXPECT_EQ(pf::FileManager::fileSize(previousPath()), sizeBefore);
  bool setAside = false;
  for (const auto& name : pf::FileManager::contentsOfDirectory(pf::path::deletingLastComponent(currentPath()))
                              .value_or(std::vector<std::string>{})) {
    if (name.find(".damaged-") != std::string::npos) setAside = true;
  }
  // The damaged file must survive under a new name beside the database, not be overwritten by the
  // fresh one.
  EXPECT_TRUE(setAside);
  EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE name = 'BOOKS'"), std::vector<std::string>{"BOOKS"});
}

TEST_F(DatabaseUpgradeTest, MarksThatCannotBeSavedKeepTheOlderTableForTheNextLaunch) {
  writeOlderDatabase(currentPath());
  // Notes refused, as a full disk would refuse them.
  ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
  auto helper = QVDatabaseManager::getUsingDBHelper();
  // The abort undoes the one refused insert, so marks of the other types are still saved. That
  // leaves the half-done state the second launch has to cope with.
  ASSERT_TRUE(
      helper->execute("CREATE TRIGGER refuse BEFORE INSERT ON BookMarks WHEN new.type = 2 "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));

  // True although marks are left over: the result speaks of the database having been carried over,
  // and only the missing version mark tells that work remains.
  EXPECT_TRUE(QVDatabaseUpgrade::defaultUpgrader()->upgradeDatabase());
  EXPECT_EQ(rows("SELECT count(*) FROM QVBookMarkTable"), std::vector<std::string>{"6"});
  EXPECT_EQ(version(), "(none)");

  ASSERT_TRUE(helper->execute("DROP TRIGGER refuse"));
  EXPECT_TRUE(QVDatabaseUpgrade::defaultUpgrader()->upgradeDatabase());
  // The marks saved by the first launch were saved again by this one. Five in all, one of them the
  // note refused before, shows that they were replaced and not doubled.
  EXPECT_EQ(rows("SELECT type, count(*) FROM BookMarks GROUP BY type"),
            (std::vector<std::string>{"0|1", "1|2", "2|1", "3|1"}));
  EXPECT_EQ(rows("SELECT count(*) FROM BOOKS"), std::vector<std::string>{"4"});
  EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE name = 'QVBookMarkTable'"),
            std::vector<std::string>{});
  EXPECT_EQ(version(), "4.0.0");
}

TEST_F(DatabaseUpgradeTest, UnreadableOlderRowsStillGiveRecords) {
  QVSqliteDatabase db;
  ASSERT_TRUE(db.open(currentPath()));
  // Fewer columns than the older layout had, and JSON that is not an object.
  ASSERT_TRUE(
      db.executeScript("CREATE TABLE ShelfBooksTable (id, productId, path, name);"
                       "INSERT INTO ShelfBooksTable VALUES (1, 'short', NULL, NULL);"
                       "CREATE TABLE QVBookMarkTable (productId, type);"
                       "INSERT INTO QVBookMarkTable VALUES ('short', 'BookMark');"));
  // Closed before the upgrade, which opens the same file through a connection of its own.
  db.close();
  EXPECT_TRUE(QVDatabaseUpgrade::defaultUpgrader()->upgradeDatabase());
  // Values the older row lacks get defaults: the NULL name becomes an empty text and the category
  // -1. The import path is the product id, as in the complete rows.
  EXPECT_EQ(rows("SELECT bookId, name, categoryId, importType, importPath FROM BOOKS"),
            std::vector<std::string>{"short||-1|0|short"});
  EXPECT_EQ(rows("SELECT bookId, chapterIndex, type, addTime, statusForSync FROM BookMarks"),
            std::vector<std::string>{"short|0|1|0|1"});
}

// A crash is played by leaving the process at a named step, in a child the
// death test forks; the rerun happens in this process on what it left.
class DatabaseUpgradeDeathTest : public DatabaseUpgradeTest {
 protected:
  static void crashAt(std::string_view crashStep) {
    QVDatabaseUpgrade::setStepHook([crashStep](std::string_view step) {
      // _exit skips destructors and exit handlers, so nothing rolls back or closes the database on
      // the way out, much as in a crash. The code 7 tells this exit from others; if the step is
      // never reached the function returns and the death test fails.
      if (step == crashStep)
        _exit(7);
    });
    QVDatabaseUpgrade::defaultUpgrader()->upgradeDatabase();
  }

  // What the crashed process had in memory is gone: the settings are read
  // again from their file.
  static void forgetProcessState() { pf::UserDefaults::resetStandardUserDefaults(); }
};

TEST_F(DatabaseUpgradeDeathTest, CrashAfterShelfInsertsNeitherLosesNorDoublesRows) {
  writeOlderDatabase(currentPath());
  // A forked child has only the thread that forked, so the process is made ready before
  // EXPECT_EXIT forks and is resumed afterwards, before the parent uses the database again.
  ASSERT_TRUE(prepareToFork());
  EXPECT_EXIT(crashAt(QVDatabaseUpgrade::kStepShelfRowsInserted), testing::ExitedWithCode(7), "");
  resumeAfterFork();
  forgetProcessState();
  // The inserts and the drop share one transaction, which the child never committed, so all four
  // older rows are still there for the rerun.
  EXPECT_EQ(rows("SELECT count(*) FROM ShelfBooksTable"), std::vector<std::string>{"4"});

  EXPECT_TRUE(QVDatabaseUpgrade::defaultUpgrader()->upgradeDatabase());
  EXPECT_EQ(
      rows("SELECT bookId, count(*) FROM BOOKS GROUP BY bookId ORDER BY bookId"),
      (std::vector<std::string>{"1000000042|1", "1000000077|1", "1900000001|1", "mybook.txt|1"}));
  EXPECT_EQ(rows("SELECT count(*) FROM BookMarks"), std::vector<std::string>{"5"});
  EXPECT_EQ(version(), "4.0.0");
}

TEST_F(DatabaseUpgradeDeathTest, CrashAfterTheMoveStillMapsChaptersThroughOutlines) {
  writeOlderLayout();
  ASSERT_TRUE(prepareToFork());
  EXPECT_EXIT(crashAt(QVDatabaseUpgrade::kStepFilesMoved), testing::ExitedWithCode(7), "");
  resumeAfterFork();
  forgetProcessState();
  // With the older file gone, the second launch sees a database in place. Only the flag stored
  // before the move can tell it to go through the outlines.
  ASSERT_FALSE(pf::FileManager::fileExists(previousPath()));

  EXPECT_TRUE(QVDatabaseUpgrade::defaultUpgrader()->upgradeDatabase());
  const int ch002 = chapterOfSampleBook("ch002.xhtml");
  // Without that flag the note would get chapter 4 from its own number, as in an installation
  // already in place.
  EXPECT_EQ(rows("SELECT bookId, chapterIndex FROM BookMarks WHERE type = 2"),
            std::vector<std::string>{pf::format("1000000042|%d", ch002)});
  // The book without a folder lost its mark, as in a launch without a crash.
  EXPECT_EQ(rows("SELECT count(*) FROM BookMarks WHERE bookId = '1000000077'"),
            std::vector<std::string>{"0"});
  EXPECT_FALSE(
      pf::UserDefaults::standardUserDefaults()->boolForKey(QVDatabaseUpgrade::kFromDocumentsKey));
}

}  // namespace
