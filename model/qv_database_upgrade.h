// QVDatabaseUpgrade: brings the stored data to the current layout at launch.
//
// Three states are met. A fresh installation has no database: every table
// and trigger is made. An installation of the layout before the current one
// kept QVReader.db, its unpacked store books and the reader's style sheet in
// Documents: they move to their Library folders and the older shelf and mark
// tables are carried over into BOOKS and BookMarks. An installation whose
// database is in place but has no version mark "4.0.0" only has its tables
// carried over. The mark (user default "DatabaseVersion") is stored once
// everything is carried over, so a launch that stops part-way, or a crash,
// leaves the rest for the next launch:
//   - the shelf rows are inserted and "ShelfBooksTable" dropped in one
//     transaction, so the older table and the new rows never both survive;
//   - "QVBookMarkTable" goes only once every mark was saved, and saves
//     replace by key, so a rerun never duplicates a mark;
//   - whether the data came from Documents (which decides how a mark's
//     chapter is found) is kept in the user defaults from before the move
//     until the marks are carried over.
//
// Main thread only, at launch, before anything else opens the database.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"

class QVDBHelper;

class QVDatabaseUpgrade : public pf::Object {
 public:
  static constexpr const char* kDatabaseVersion = "4.0.0";
  // The user default that remembers, across a crash, that the data being
  // carried over came from Documents.
  static constexpr const char* kFromDocumentsKey = "DatabaseUpgradeFromDocuments";
  // The older shelf table.
  static constexpr const char* kOldShelfTable = "ShelfBooksTable";
  // Steps a test may stop the upgrade at (see setStepHook).
  static constexpr std::string_view kStepFilesMoved = "files moved";
  static constexpr std::string_view kStepShelfRowsInserted = "shelf rows inserted";

  std::string className() const override { return "QVDatabaseUpgrade"; }

  static pf::Ref<QVDatabaseUpgrade> defaultUpgrader();

  // YES when it created or carried over the database; NO when the data had
  // the version mark already, when the older database could not be moved, or
  // when there is no database folder.
  bool upgradeDatabase();
  // YES when the move reported no error; anything at the target refuses it.
  bool moveDatabaseFileFromPath_toPath(const std::string& source, const std::string& target);
  // Carries the older shelf table into BOOKS. YES when it is gone afterwards
  // (or was never there).
  bool upgradeTableStrcture();
  // Moves the unpacked store books and style.css from Documents into their
  // folders; a failed move is logged and the item stays where it was.
  void moveBookFileAndCSSFileToCurrentPath();

  // The first time marks are held for an account on a database (see
  // QVBookMarkDatabaseManager::holdMarksOfAccount): the marks of each book
  // that earlier releases recorded as synced with another account
  // ("MarksAccount:" + product id) go aside under that account, and
  // `account` holds the rest. Inside the caller's lock and savepoint, on
  // `helper`'s connection.
  static bool assignMarksToAccounts(const std::string& account, QVDBHelper& helper);

  // The product ids of the preset books ("ProductID" of each entry of
  // "books" in the package's bookshelflistnew.plist).
  static std::vector<std::string> presetProductIds();

  // Tests: called with each step's name as the upgrade passes it (a death
  // test exits there to play a crash). Null removes it.
  using StepHook = std::function<void(std::string_view step)>;
  static void setStepHook(StepHook hook);
};
