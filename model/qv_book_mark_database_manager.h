// QVBookMarkDatabaseManager: the queries over BookMarks that the reading
// screens, the side panel, the reading trace and the sync manager share.
//
// Threads: the sync manager calls in from its background queue while the
// screens call from the main thread. Every statement goes through the one
// shared connection under its lock (QVDBHelper); nothing here holds a lock of
// its own. The main thread's writes go through QVMarkWriter, which queues
// them rather than wait for the sync's lock; the lists read them back. Rows marked deleted (statusForSync 3) are left out of every list
// but the sync manager's.
//
// Lists: nullopt when the query fails, an empty list when nothing matches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/qv_book_mark.h"
#include "model/qv_sqlite.h"

class QVDBHelper;

class QVBookMarkDatabaseManager {
 public:
  using List = std::optional<std::vector<pf::Ref<QVBookMark>>>;

  // Order codes of the lists.
  enum Order : int {
    kOrderPosition = 0,          // chapter, then start in the chapter
    kOrderPositionStartDown = 1,  // chapter, then start from the end of the chapter
    kOrderNewestChange = 2,       // latest modifyTime first
    kOrderOldestChange = 3,       // earliest modifyTime first
  };

  static bool createBookmarkTable();

  // The book's reading position, or null.
  static pf::Ref<QVBookMark> curReadBookmarkForBook(const std::string& bookId);
  // Replaces the reading position of the mark's book with `mark`, as one
  // step: when the save fails the old position stays.
  // A mark without a modify time gets the time the position last moved:
  // the stored one when the place is the same, else now.
  static bool insertOrUpdateCurReadBookmark(const pf::Ref<QVBookMark>& mark);
  static void deleteCurReadBookmarkOfBook(const std::string& bookId);

  // As QVBookMark::markAsDelete.
  static bool deleteBookmark(const pf::Ref<QVBookMark>& mark);
  // Every row of the book, deleted ones too; then the sync manager forgets
  // the book's version time so that the next sync fetches everything.
  static void deleteAllBookmarksOfBook(const std::string& bookId);

  static List bookmarksForBook_orderBy_includeDeleted(const std::string& bookId, int order,
                                                      bool includeDeleted);
  // Notes and underlines.
  static List notesForBook_orderBy_includeDeleted(const std::string& bookId, int order,
                                                  bool includeDeleted);
  // Bookmarks, notes and underlines, without deleted rows.
  static List allBookmarksAndNotesForBook_orderBy(const std::string& bookId, int order);
  // The book's live bookmarks in the chapter starting in [start, end], by start.
  static List bookmarksInRange_end_chapterIndex_bookId(uint32_t start, uint32_t end,
                                                       uint32_t chapterIndex,
                                                       const std::string& bookId);

  // A mark's place in its book, the key of a row: the WHERE clause (book,
  // chapter, element start and end) and its arguments for `mark`.
  static const char* const kKeyWhere;
  static QVSqlArgs keyArgs(const QVBookMark& mark);
  // The row holding `mark`'s place, deleted ones included; null when none.
  static pf::Ref<QVBookMark> markAtKeyOf(const QVBookMark& mark);
  // The same through another helper on the database (QVDBHelper::openAlongside).
  static pf::Ref<QVBookMark> markAtKeyOf(const QVBookMark& mark, QVDBHelper& helper);

  // -- Marks belong to an account.
  // BookMarks holds the marks of one account at a time, its holder (kept in
  // SyncState): the logged-in account's, or while logged out the marks made
  // logged out, which the next account to log in takes up. The marks of any
  // other account wait in kAsideTable, unsent ones too, and come back when
  // it logs in again: no account sees, sends or inherits another's.

  static constexpr const char* kAsideTable = "BookMarksAside";
  // The account whose marks BookMarks holds; nullopt before any was set.
  // Any thread.
  static std::optional<std::string> marksHolder();
  // The same, read through `helper` (the sync's own connection, inside its
  // transaction).
  static std::optional<std::string> marksHolder(QVDBHelper& helper);
  // Makes `account` the holder: the holder's marks go aside (unless they
  // were made logged out) and `account`'s come back, as one step. The
  // first call on a database assigns the marks already there
  // (QVDatabaseUpgrade::assignMarksToAccounts). Any thread; writes the
  // screens' queued writes first and waits for the database.
  static bool holdMarksOfAccount(const std::string& account);
  // The same step on `helper`'s connection, inside the caller's lock and
  // transaction (the caller rolls back on false). The mark writer's.
  static bool holdMarksOfAccount(QVDBHelper& helper, const std::string& account);
  // Main thread: the logged-in account made the holder when it is not.
  // Every list and write of the screens calls it first; a call on another
  // thread does nothing. The first call on a database settles the holder
  // at once; a later change of account (a login, a logout) goes to the
  // mark writer behind the writes made before it and never waits for the
  // sync: meanwhile the screens read the new account's marks through the
  // queue (QVMarkWriter), never the one that left.
  static void followLoggedInAccount();
  // The mark writer gave up a change of holder: the next call of
  // followLoggedInAccount looks at the database again.
  static void holderChangeGivenUp();
  // Moves the rows of BookMarks (of one book, or all) aside under `owner`;
  // inside the caller's lock and transaction.
  static bool setMarksAside(const std::string& owner, const std::optional<std::string>& bookId);
  static bool setMarksAside(QVDBHelper& helper, const std::string& owner, const std::optional<std::string>& bookId);
  // The marks kept aside for `account`, or nullopt when they cannot be read.
  static std::optional<int64_t> marksAsideCount(const std::string& account);

  // The ORDER BY clause of an order code; empty for unknown codes.
  static std::string bookmarksOrderForResultOrder(int order);

  // Carries the marks of the older table "QVBookMarkTable" of the database at
  // `path` into BookMarks (see QVDatabaseUpgrade). `before3_4`: the data came
  // from Documents, so chapters are found through the book's outlines. YES
  // when the older table is gone afterwards (or was never there).
  static bool excuteUpdateForOldDatabase_isUpgradeFormVersionBefore3_4(const std::string& path,
                                                                      bool before3_4);
};
