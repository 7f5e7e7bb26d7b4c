/*
 * Checks the store of marks against a real SQLite database: rows go in through saveToDatabase or
 * the manager and come back through the manager's lists, raw row counts and, for the schema, a
 * separate connection. The base fixture creates the table and supplies a saver, a formatter for
 * lists and a row counter; the accounts fixture builds on it with a login switch and note helpers.
 * Several tests keep rows of a second book or account in place, so that a filter or delete that
 * reaches too far shows up.
 */
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_sync_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "foundation/qv_global.h"
#include "model/qv_database_manager.h"
#include "model/qv_model_hooks.h"
#include "platform/system/user_defaults.h"
#include "platform/testing/platform_test.h"

namespace {

using Manager = QVBookMarkDatabaseManager;

class BookMarkStoreTest : public pf::testing::PlatformTest {
 protected:
  // ASSERT rather than EXPECT: a fatal failure in SetUp keeps the test body from running without
  // its table.
  void SetUp() override {
    PlatformTest::SetUp();
    ASSERT_TRUE(Manager::createBookmarkTable());
  }

  // Writes one row and returns the object behind it, so a test can go on to delete it. A bookmark
  // ends at 0 and the other types at start + 5, so a bookmark and a note starting at the same
  // place have different keys and do not replace each other. A cloudModifyTime of 0 stands for a
  // mark the server has never had.
  static pf::Ref<QVBookMark> save(const std::string& bookId, int32_t type, int32_t chapter,
                                  int32_t start, double modifyTime = 0, int32_t status = 1,
                                  double cloudModifyTime = 0) {
    auto m = pf::make<QVBookMark>();
    m->setBookId(bookId);
    m->setType(type);
    m->setChapterIndex(chapter);
    m->setElementStartIndex(start);
    m->setElementEndIndex(type == QVBookMark::kTypeBookmark ? 0 : start + 5);
    m->setModifyTime(modifyTime);
    m->setStatusForSync(status);
    m->setCloudModifyTime(cloudModifyTime);
    m->setText("t");
    EXPECT_TRUE(m->saveToDatabase());
    return m;
  }

  // "chapter:start" of each mark, in list order.
  static std::vector<std::string> places(const Manager::List& list) {
    // A failed query is reported here and then read as an empty list, so the test goes on without
    // dereferencing nullopt.
    EXPECT_TRUE(list.has_value());
    std::vector<std::string> out;
    for (const auto& m : list.value_or(std::vector<pf::Ref<QVBookMark>>{})) {
      out.push_back(std::to_string(m->chapterIndex()) + ":" +
                    std::to_string(m->elementStartIndex()));
    }
    return out;
  }

  // Counts the rows matching a raw WHERE clause, whatever their type or deleted state, which the
  // lists would filter. A failed count gives -1, so it cannot pass for the 0 of an empty table.
  int64_t rows(const std::string& where = {}, const QVSqlArgs& args = {}) {
    return QVDatabaseManager::getUsingDBHelper()
        ->rowCount(*pf::classFor<QVBookMark>(), where, args)
        .value_or(-1);
  }
};

TEST_F(BookMarkStoreTest, TableHasItsColumnsInOrderAndTheFourPartKey) {
  QVSqliteDatabase db;
  ASSERT_TRUE(db.open(QVDatabaseManager::defaultManager()->currentDatabasePath()));
  QVSqliteStatement s = db.prepare("PRAGMA table_info(BookMarks)");
  std::vector<std::string> columns;
  // Filled by position in the key, not by column order: table_info gives 0 for a column outside
  // the primary key and otherwise its place counted from 1, so place 1 goes to key[0].
  std::vector<std::string> key(4);
  while (s.step() == QVSqliteStatement::StepResult::Row) {
    columns.push_back(s.columnText(1) + " " + s.columnText(2));
    const int64_t pk = s.columnInt64(5);
    if (pk >= 1 && pk <= 4) key[pk - 1] = s.columnText(1);
  }
  EXPECT_EQ(columns, (std::vector<std::string>{
                         "bookId TEXT", "chapterIndex INTEGER", "chapterName TEXT",
                         "elementStartIndex INTEGER", "elementEndIndex INTEGER", "text TEXT",
                         "noteText TEXT", "noteColorIndex INTEGER", "type INTEGER",
                         "addTime TEXT", "modifyTime TEXT", "statusForSync INTEGER",
                         "cloudModifyTime TEXT"}));
  EXPECT_EQ(key, (std::vector<std::string>{"bookId", "chapterIndex", "elementStartIndex",
                                           "elementEndIndex"}));
}

// Both saves share book, chapter, start and end (p1, 1, 10, 0), so the second overwrites the
// first; the time 9 instead of 5 shows that the newer values won.
TEST_F(BookMarkStoreTest, SavingAtTheSamePlaceReplacesTheMark) {
  save("p1", QVBookMark::kTypeBookmark, 1, 10, 5);
  auto again = save("p1", QVBookMark::kTypeBookmark, 1, 10, 9);
  EXPECT_EQ(rows(), 1);
  auto listed = Manager::bookmarksForBook_orderBy_includeDeleted("p1", 0, false);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front()->modifyTime(), 9);
}

// A QVReadNote goes through the same save and delete as a plain mark and is listed as a
// QVBookMark. Its rects have no column in the table, so only the mark's own fields are read back.
TEST_F(BookMarkStoreTest, ANoteOfThePageSavesAsAMark) {
  auto note = pf::make<QVReadNote>();
  note->setBookId("p1");
  note->setType(QVBookMark::kTypeNote);
  note->setElementStartIndex(3);
  note->setElementEndIndex(9);
  note->setNoteText("why");
  note->setRects({pf::makeRect(0, 0, 10, 10)});
  ASSERT_TRUE(note->saveToDatabase());
  auto notes = Manager::notesForBook_orderBy_includeDeleted("p1", 0, false);
  ASSERT_EQ(notes->size(), 1u);
  EXPECT_EQ(notes->front()->noteText().utf8(), "why");
  EXPECT_EQ(notes->front()->elementEndIndex(), 9);
  EXPECT_TRUE(Manager::deleteBookmark(note));
  EXPECT_EQ(rows(), 0);
}

// The mark with cloudModifyTime 0 loses its row at once. The one with 1400 keeps its row as
// deleted, since the server still has to be told, and its modify time moves from 10 to the time of
// the delete.
TEST_F(BookMarkStoreTest, DeletingAMarkDependsOnWhetherTheServerHasIt) {
  auto local = save("p1", QVBookMark::kTypeBookmark, 0, 1, 10);
  auto synced = save("p1", QVBookMark::kTypeBookmark, 0, 2, 10, 1, 1400);

  EXPECT_TRUE(Manager::deleteBookmark(local));
  EXPECT_EQ(rows("elementStartIndex = 1"), 0);

  EXPECT_TRUE(Manager::deleteBookmark(synced));
  EXPECT_EQ(synced->statusForSync(), QVBookMark::kSyncDeleted);
  // The exact comparison needs now() to give the same instant here as it did during the delete.
  EXPECT_EQ(synced->modifyTime(), now().timeIntervalSince1970());

  // The side panel no longer shows it; the sync manager still sees it.
  EXPECT_TRUE(places(Manager::bookmarksForBook_orderBy_includeDeleted("p1", 0, false)).empty());
  EXPECT_TRUE(places(Manager::allBookmarksAndNotesForBook_orderBy("p1", 1)).empty());
  auto forSync = Manager::bookmarksForBook_orderBy_includeDeleted("p1", 2, true);
  ASSERT_EQ(forSync->size(), 1u);
  EXPECT_EQ(forSync->front()->statusForSync(), QVBookMark::kSyncDeleted);
  EXPECT_EQ(forSync->front()->modifyTime(), now().timeIntervalSince1970());
  EXPECT_EQ(forSync->front()->cloudModifyTime(), 1400);
}

// The second position of p1 lies at another place and so has another key: replacing by key alone
// would leave two rows. The old one has to be removed by book and type, without touching p2.
TEST_F(BookMarkStoreTest, ABookKeepsOneReadingPosition) {
  EXPECT_EQ(Manager::curReadBookmarkForBook("p1"), nullptr);
  EXPECT_TRUE(Manager::insertOrUpdateCurReadBookmark(
      QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex("p1", 1, 100)));
  EXPECT_TRUE(Manager::insertOrUpdateCurReadBookmark(
      QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex("p1", 2, 5)));
  EXPECT_TRUE(Manager::insertOrUpdateCurReadBookmark(
      QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex("p2", 7, 7)));

  EXPECT_EQ(rows("bookId = 'p1' AND type = 0"), 1);
  auto position = Manager::curReadBookmarkForBook("p1");
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->chapterIndex(), 2);
  EXPECT_EQ(position->elementStartIndex(), 5);
  // A reading position ends at -1, unlike the 0 that save() gives bookmarks, so the two can share
  // a start without sharing a key.
  EXPECT_EQ(position->elementEndIndex(), -1);

  Manager::deleteCurReadBookmarkOfBook("p1");
  EXPECT_EQ(Manager::curReadBookmarkForBook("p1"), nullptr);
  EXPECT_NE(Manager::curReadBookmarkForBook("p2"), nullptr);
}

// The trigger refuses inserts for chapter 9 only, so the replacement fails at its insert while
// other saves still work. The position at 1:100 must survive, which holds only if its removal is
// undone together with the failed insert.
TEST_F(BookMarkStoreTest, AFailedSaveKeepsTheOldReadingPosition) {
  ASSERT_TRUE(Manager::insertOrUpdateCurReadBookmark(
      QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex("p1", 1, 100)));
  // A full disk or a damaged file, as far as this save can tell.
  ASSERT_TRUE(QVDatabaseManager::getUsingDBHelper()->execute(
      "CREATE TRIGGER refuse BEFORE INSERT ON BookMarks WHEN new.chapterIndex = 9 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));

  EXPECT_FALSE(Manager::insertOrUpdateCurReadBookmark(
      QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex("p1", 9, 1)));
  auto kept = Manager::curReadBookmarkForBook("p1");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->chapterIndex(), 1);
  EXPECT_EQ(kept->elementStartIndex(), 100);

  // The connection is usable again afterwards, also inside a transaction.
  auto helper = QVDatabaseManager::getUsingDBHelper();
  // SQLite refuses a BEGIN inside an open transaction, so the replacement has to work as an inner
  // step of the caller's transaction, and must have left nothing open after the failure above.
  ASSERT_TRUE(helper->beginTransaction());
  EXPECT_TRUE(Manager::insertOrUpdateCurReadBookmark(
      QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex("p1", 2, 3)));
  EXPECT_TRUE(helper->commitTransaction());
  EXPECT_EQ(Manager::curReadBookmarkForBook("p1")->chapterIndex(), 2);
}

// The rows are saved out of order and mixed with a deleted underline, a reading position and a
// mark of another book, so each expected list tests both the filter and the sort. Code 1 reverses
// the starts inside a chapter but not the chapters: 1:30, 1:20, then 2:10.
TEST_F(BookMarkStoreTest, ListsFilterByKindAndSortByCode) {
  save("p1", QVBookMark::kTypeBookmark, 2, 10, 999.5);
  save("p1", QVBookMark::kTypeBookmark, 1, 30, 1400);
  save("p1", QVBookMark::kTypeBookmark, 1, 20, 80);
  save("p1", QVBookMark::kTypeNote, 1, 5, 50);
  save("p1", QVBookMark::kTypeUnderline, 3, 1, 60);
  save("p1", QVBookMark::kTypeUnderline, 3, 2, 61, QVBookMark::kSyncDeleted, 10);
  save("p1", QVBookMark::kTypeReadingPosition, 0, 0, 70);
  save("other", QVBookMark::kTypeBookmark, 0, 0, 1);

  EXPECT_EQ(places(Manager::bookmarksForBook_orderBy_includeDeleted("p1", 0, false)),
            (std::vector<std::string>{"1:20", "1:30", "2:10"}));
  EXPECT_EQ(places(Manager::bookmarksForBook_orderBy_includeDeleted("p1", 1, false)),
            (std::vector<std::string>{"1:30", "1:20", "2:10"}));
  // modifyTime by its value: 999.5 comes before 1400 although "999.5" > "1400".
  EXPECT_EQ(places(Manager::bookmarksForBook_orderBy_includeDeleted("p1", 2, true)),
            (std::vector<std::string>{"1:30", "2:10", "1:20"}));
  EXPECT_EQ(places(Manager::bookmarksForBook_orderBy_includeDeleted("p1", 3, true)),
            (std::vector<std::string>{"1:20", "2:10", "1:30"}));

  EXPECT_EQ(places(Manager::notesForBook_orderBy_includeDeleted("p1", 0, false)),
            (std::vector<std::string>{"1:5", "3:1"}));
  EXPECT_EQ(places(Manager::notesForBook_orderBy_includeDeleted("p1", 0, true)),
            (std::vector<std::string>{"1:5", "3:1", "3:2"}));
  EXPECT_EQ(places(Manager::allBookmarksAndNotesForBook_orderBy("p1", 1)),
            (std::vector<std::string>{"1:30", "1:20", "1:5", "2:10", "3:1"}));

  // An unknown code sorts nothing: SQLite's own order, every row there.
  EXPECT_EQ(Manager::bookmarksOrderForResultOrder(7), "");
  // Without an ORDER BY the sequence is SQLite's choice, so only the contents are compared; a
  // multiset would still notice a row listed twice.
  const auto unordered = places(Manager::allBookmarksAndNotesForBook_orderBy("p1", 7));
  EXPECT_EQ(std::multiset<std::string>(unordered.begin(), unordered.end()),
            (std::multiset<std::string>{"1:30", "1:20", "1:5", "2:10", "3:1"}));
}

// Both ends of the range count: 10 to 30 finds the marks at 10 and 30. Between them lie a deleted
// bookmark at 20, a note at 15 and a bookmark of chapter 2 at 15, so 11 to 29 must find nothing.
TEST_F(BookMarkStoreTest, BookmarksInARangeOfAChapter) {
  save("p1", QVBookMark::kTypeBookmark, 1, 30);
  save("p1", QVBookMark::kTypeBookmark, 1, 10);
  save("p1", QVBookMark::kTypeBookmark, 1, 50);
  save("p1", QVBookMark::kTypeBookmark, 1, 20, 0, QVBookMark::kSyncDeleted, 5);
  save("p1", QVBookMark::kTypeNote, 1, 15);
  save("p1", QVBookMark::kTypeBookmark, 2, 15);

  EXPECT_EQ(places(Manager::bookmarksInRange_end_chapterIndex_bookId(10, 30, 1, "p1")),
            (std::vector<std::string>{"1:10", "1:30"}));
  EXPECT_TRUE(places(Manager::bookmarksInRange_end_chapterIndex_bookId(11, 29, 1, "p1")).empty());
}

TEST_F(BookMarkStoreTest, BookIdsAreValuesNotSql) {
  // Pasted into the SQL text, this id would close the quote and make the condition true for every
  // row: the list would show p1's mark too and the delete would empty the table. Bound as an
  // argument, it matches only itself.
  const std::string odd = "x' OR '1'='1";
  save(odd, QVBookMark::kTypeBookmark, 0, 1);
  save("p1", QVBookMark::kTypeBookmark, 0, 2);
  EXPECT_EQ(places(Manager::bookmarksForBook_orderBy_includeDeleted(odd, 0, true)),
            (std::vector<std::string>{"0:1"}));
  Manager::deleteAllBookmarksOfBook(odd);
  EXPECT_EQ(rows(), 1);
}

// The sync time of a book is kept in the user defaults and, per account, in SyncState. Deleting
// p1's rows must clear the defaults entry and the entries of both id:1 and id:2; a time left
// behind would let the next sync skip marks that are no longer here.
TEST_F(BookMarkStoreTest, DeletingABooksMarksForgetsItsSyncTime) {
  auto defaults = pf::UserDefaults::standardUserDefaults();
  defaults->setDouble(1234, "Sync:p1");
  defaults->setDouble(99, "Sync:p2");
  ASSERT_TRUE(QVSyncState::setValue("id:1", "Sync:p1", "1234"));
  ASSERT_TRUE(QVSyncState::setValue("id:2", "Sync:p1", "1235"));
  ASSERT_TRUE(QVSyncState::setValue("id:1", "Sync:p2", "99"));
  save("p1", QVBookMark::kTypeBookmark, 0, 1);
  save("p1", QVBookMark::kTypeNote, 0, 2, 0, QVBookMark::kSyncDeleted, 7);
  save("p1", QVBookMark::kTypeReadingPosition, 0, 3);
  save("p2", QVBookMark::kTypeBookmark, 0, 1);

  Manager::deleteAllBookmarksOfBook("p1");
  EXPECT_EQ(rows("bookId = 'p1'"), 0);
  EXPECT_EQ(rows("bookId = 'p2'"), 1);
  EXPECT_TRUE(defaults->objectForKey("Sync:p1").isNil());
  EXPECT_EQ(defaults->doubleForKey("Sync:p2"), 99);
  EXPECT_FALSE(QVSyncState::value("id:1", "Sync:p1"));
  EXPECT_FALSE(QVSyncState::value("id:2", "Sync:p1"));
  EXPECT_EQ(QVSyncState::value("id:1", "Sync:p2"), "99");

  // Once the sync manager has set its own hook, the call goes there.
  std::vector<std::string> asked;
  QVModelHooks::setResetSyncVersionTimeForBook(
      [&asked](const std::string& productId) { asked.push_back(productId); });
  Manager::deleteAllBookmarksOfBook("p2");
  // The hook refers to the local `asked`, so it is removed before the test returns.
  QVModelHooks::setResetSyncVersionTimeForBook(nullptr);
  EXPECT_EQ(asked, (std::vector<std::string>{"p2"}));
  // The hook replaces the default reset instead of adding to it, so the stored time stays at 99.
  EXPECT_EQ(defaults->doubleForKey("Sync:p2"), 99);
}

// The sync manager saves marks from its queue while a screen lists them.
TEST_F(BookMarkStoreTest, AWorkerSavesWhileTheMainThreadLists) {
  constexpr int kMarks = 120;
  std::atomic<bool> failed{false};
  std::atomic<bool> done{false};
  std::thread worker([&failed, &done] {
    for (int i = 0; i < kMarks; ++i) {
      auto m = pf::make<QVBookMark>();
      m->setBookId("p1");
      m->setType(QVBookMark::kTypeBookmark);
      m->setElementStartIndex(i);
      m->setModifyTime(i);
      m->setStatusForSync(1);
      if (!m->saveToDatabase()) failed = true;
      // Moves the reading position at every tenth mark, at i = 0, 10 and so on up to 110, which is
      // the position expected at the end.
      if (i % 10 == 0 &&
          !QVBookMarkDatabaseManager::insertOrUpdateCurReadBookmark(
              QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex("p1", 0, i))) {
        failed = true;
      }
    }
    // Set last, after the final save, because the main thread stops listing once it sees it.
    done = true;
  });
  size_t last = 0;
  while (!done) {
    auto listed = Manager::bookmarksForBook_orderBy_includeDeleted("p1", 2, true);
    ASSERT_TRUE(listed.has_value());
    // Rows only ever arrive, and every listed row is whole.
    EXPECT_GE(listed->size(), last);
    last = listed->size();
    for (const auto& m : *listed) EXPECT_EQ(m->bookId().utf8(), "p1");
    // The position is replaced as one step, so a count taken between the worker's statements sees
    // none before the first save and one later, but not the old and new rows together.
    EXPECT_LE(rows("bookId = 'p1' AND type = 0"), 1);
  }
  worker.join();
  EXPECT_FALSE(failed);
  EXPECT_EQ(Manager::bookmarksForBook_orderBy_includeDeleted("p1", 2, true)->size(),
            static_cast<size_t>(kMarks));
  EXPECT_EQ(Manager::curReadBookmarkForBook("p1")->elementStartIndex(), 110);
}

// -- Marks of accounts

namespace accounts {

class MarksOfAccountsTest : public BookMarkStoreTest {
 protected:
  // Only switches the global login state; an empty name logs out. The marks change hands when the
  // manager is next called and follows the account. With no user id set, the account is known by
  // its name, as in "name:bob".
  static void logIn(const std::string& name) {
    QVGlobal::setIsLogin(!name.empty());
    QVGlobal::setUserId(std::nullopt);
    QVGlobal::setUserName(name.empty() ? std::nullopt : std::optional<std::string>(name));
  }
  // Gives "start text" for each note, with " unsent" added where it applies. Deleted rows are
  // included, so a mark that should have left the table cannot hide behind its status.
  static std::vector<std::string> notes(const std::string& bookId) {
    std::vector<std::string> out;
    for (const auto& m : Manager::notesForBook_orderBy_includeDeleted(bookId, Manager::kOrderPosition, true)
                             .value_or(std::vector<pf::Ref<QVBookMark>>{})) {
      out.push_back(std::to_string(m->elementStartIndex()) + " " + m->noteText().utf8() +
                    (m->isUnsent() ? " unsent" : ""));
    }
    return out;
  }
  // With the default cloud time of 0 the note counts as unsent; the 200 used for "ann sent" makes
  // it sent. Notes with the same book and start also share their end, and therefore their key.
  static void note(const std::string& bookId, int start, const std::string& text, double cloud = 0) {
    auto m = pf::make<QVBookMark>();
    m->setBookId(bookId);
    m->setType(QVBookMark::kTypeNote);
    m->setElementStartIndex(start);
    m->setElementEndIndex(start + 5);
    m->setNoteText(text);
    m->setModifyTime(100);
    m->setCloudModifyTime(cloud);
    ASSERT_TRUE(m->saveToDatabase());
  }
};

// Accounts taking turns on one device, a step a row: what the logged-in
// reader's lists show after it. Unsent notes of an account that left wait
// for it; notes made logged out go to the next account that logs in.
TEST_F(MarksOfAccountsTest, EachAccountSeesItsOwnMarksOnly) {
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> shown;
  };
  // The steps build on each other, so their order matters. Bob's note at 10 has the same key as
  // Ann's unsent one: were hers still in BookMarks, his would overwrite it, and her return would
  // not show "ann unsent".
  const Step steps[] = {
      {"ann logs in", [] { logIn("ann"); }, {}},
      {"ann notes, one sent", [] { note("b", 0, "ann sent", 200); note("b", 10, "ann unsent"); },
       {"0 ann sent", "10 ann unsent unsent"}},
      {"ann logs out", [] { logIn(""); }, {}},
      {"a note made logged out", [] { note("b", 20, "nobody's"); }, {"20 nobody's unsent"}},
      {"bob logs in: he takes it", [] { logIn("bob"); }, {"20 nobody's unsent"}},
      {"bob notes where ann had", [] { note("b", 10, "bob's"); }, {"10 bob's unsent", "20 nobody's unsent"}},
      {"ann is back", [] { logIn("ann"); }, {"0 ann sent", "10 ann unsent unsent"}},
      {"bob is back", [] { logIn("bob"); }, {"10 bob's unsent", "20 nobody's unsent"}},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(notes("b"), step.shown) << step.what;
  }
  EXPECT_EQ(Manager::marksHolder(), "name:bob");
  // Bob holds the table at the end, so both of Ann's notes are aside, while his own two have moved
  // back and left no copies there.
  EXPECT_EQ(Manager::marksAsideCount("name:ann"), 2);
  EXPECT_EQ(Manager::marksAsideCount("name:bob"), 0);
}

// A database of an earlier release, whose sync kept which account each
// book's marks were synced with: the first look hands each book's marks to
// that account, and the logged-in one keeps the rest.
TEST_F(MarksOfAccountsTest, TheFirstLookAssignsMarksOfEarlierReleasesToTheirAccounts) {
  note("ann-book", 0, "ann's");
  note("bob-book", 0, "bob's");
  note("no-owner", 0, "unknown");
  ASSERT_TRUE(QVSyncState::setValue("", "MarksAccount:ann-book", "name:ann"));
  ASSERT_TRUE(QVSyncState::setValue("", "MarksAccount:bob-book", "name:bob"));
  // Written before anything looked: no holder yet.
  QVDatabaseManager::getUsingDBHelper()->execute("DELETE FROM SyncState WHERE name = 'MarksHolder'");
  logIn("ann");
  EXPECT_EQ(notes("ann-book"), (std::vector<std::string>{"0 ann's unsent"}));
  EXPECT_EQ(notes("no-owner"), (std::vector<std::string>{"0 unknown unsent"}));
  EXPECT_TRUE(notes("bob-book").empty());
  // The per-book record is used up by the assignment; from then on the holder and the aside table
  // say whose marks they are.
  EXPECT_FALSE(QVSyncState::value("", "MarksAccount:bob-book"));
  // Bob's note was put aside under his name during Ann's first look, so it comes back now, and
  // Ann's leaves in the same change.
  logIn("bob");
  EXPECT_EQ(notes("bob-book"), (std::vector<std::string>{"0 bob's unsent"}));
  EXPECT_TRUE(notes("ann-book").empty());
}

}  // namespace accounts

}  // namespace
