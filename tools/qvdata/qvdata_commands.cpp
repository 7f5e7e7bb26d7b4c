/*
 * Inspects a reader database or upgrades the one in the home. run parses the line and picks the
 * path: schema, books and groups open the file read-only and print its contents, while upgrade
 * takes a snapshot of the home, runs the upgrader, takes a second snapshot and reports the
 * differences. Results go to the out stream and problems to err. The exit code is 0 on success, 1
 * on failure and 2 for a bad command line.
 */
#include "tools/qvdata/qvdata_commands.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "foundation/qv_sandbox_helper.h"
#include "model/qv_database_manager.h"
#include "model/qv_database_upgrade.h"
#include "model/qv_sqlite.h"
#include "platform/core/path.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"
#include "platform/system/user_defaults.h"

namespace qvdata {

namespace {

constexpr const char* kUsage =
    "usage: qvdata [--db FILE] schema|books|groups\n       qvdata upgrade\n";

// Texts from the file go out one record a line: tabs and line breaks inside
// them become spaces, and other control characters are dropped.
std::string cell(const QVSqliteStatement& row, int column) {
  // A null prints as the word NULL, while an empty text prints as an empty cell.
  if (row.columnIsNull(column)) return "NULL";
  std::string out;
  // Read as unsigned so that UTF-8 bytes from 0x80 up pass the 0x20 test below; as negative values
  // they would be dropped.
  for (unsigned char c : row.columnText(column)) {
    if (c == '\t' || c == '\n' || c == '\r') {
      out += ' ';
    } else if (c >= 0x20 && c != 0x7f) {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Prints every row of `sql`, the column names first, cells separated by tabs.
bool printRows(QVSqliteDatabase& db, const std::string& sql, std::ostream& out,
               std::ostream& err) {
  QVSqliteStatement rows = db.prepare(sql);
  if (!rows.valid()) {
    err << "qvdata: " << db.lastError() << "\n";
    return false;
  }
  // The header goes out before the first step, so a query without rows still shows its column
  // names.
  for (int c = 0; c < rows.columnCount(); ++c) out << (c ? "\t" : "") << rows.columnName(c);
  out << "\n";
  QVSqliteStatement::StepResult r;
  while ((r = rows.step()) == QVSqliteStatement::StepResult::Row) {
    for (int c = 0; c < rows.columnCount(); ++c) out << (c ? "\t" : "") << cell(rows, c);
    out << "\n";
  }
  // r holds the result that ended the loop, which tells a normal end from a failure. Rows printed
  // before a failure stay in the output.
  if (r == QVSqliteStatement::StepResult::Error) {
    err << "qvdata: " << sqlite3_errmsg(db.handle()) << "\n";
    return false;
  }
  return true;
}

bool printSchema(QVSqliteDatabase& db, std::ostream& out, std::ostream& err) {
  // Names starting with sqlite_ belong to SQLite's own tables. Sorting by type puts the tables
  // before the triggers.
  QVSqliteStatement objects = db.prepare(
      "SELECT type, name, tbl_name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
      "AND type IN ('table', 'trigger') ORDER BY type, name");
  if (!objects.valid()) {
    err << "qvdata: " << db.lastError() << "\n";
    return false;
  }
  while (objects.step() == QVSqliteStatement::StepResult::Row) {
    const std::string type = objects.columnText(0);
    const std::string name = objects.columnText(1);
    if (type == "trigger") {
      out << "trigger " << cell(objects, 1) << " on " << cell(objects, 2) << "\n";
      continue;
    }
    out << "table " << cell(objects, 1) << "\n";
    QVSqliteStatement columns = db.prepare("PRAGMA table_info(" + qvSqlQuoteIdentifier(name) + ")");
    while (columns.step() == QVSqliteStatement::StepResult::Row) {
      out << "  " << cell(columns, 1) << " " << cell(columns, 2);
      // In table_info, column 4 is the default as SQL text, null when there is none, and column 5
      // is the place in the primary key, 0 for a column outside it. A key on (a, b) prints "key 1"
      // and "key 2".
      if (!columns.columnIsNull(4)) out << " default " << cell(columns, 4);
      if (columns.columnInt64(5) > 0) out << " key " << columns.columnInt64(5);
      out << "\n";
    }
  }
  return true;
}

// Rows of a table of the database file; nullopt when the file or the table
// is not there.
std::optional<int64_t> rowCount(const std::string& path, const std::string& table) {
  if (!pf::FileManager::isRegularFile(path)) return std::nullopt;
  QVSqliteDatabase db;
  if (!db.open(path, QVSqliteDatabase::Mode::ReadOnly)) return std::nullopt;
  QVSqliteStatement count = db.prepare("SELECT count(*) FROM " + qvSqlQuoteIdentifier(table));
  // A missing table already fails when the statement is prepared, so it gives nullopt, while an
  // empty table gives 0.
  if (!count.valid() || count.step() != QVSqliteStatement::StepResult::Row) return std::nullopt;
  return count.columnInt64(0);
}

std::string describeCount(const std::optional<int64_t>& count) {
  return count ? std::to_string(*count) : "none";
}

// What the home holds that an upgrade may move or carry over.
struct HomeState {
  bool previousDatabase = false;
  std::vector<std::string> documentBooks;  // unpacked books in Documents
  bool documentStyleSheet = false;
  // Unset means the table or its file was absent, which the report prints as "none" and not as 0.
  std::optional<int64_t> oldShelfRows, oldMarkRows, books, marks;
};

// Called before and after the upgrade, so both snapshots are gathered by the same rules and can be
// compared field by field.
HomeState lookAtHome() {
  auto manager = QVDatabaseManager::defaultManager();
  HomeState state;
  const std::string documents = QVSandbox::documentPath();
  const std::string previous = manager->previousDatabasePath();
  state.previousDatabase = pf::FileManager::isRegularFile(previous);
  // A folder that cannot be listed leaves the list of books empty.
  if (auto entries = pf::FileManager::contentsOfDirectory(documents)) {
    for (const std::string& name : *entries) {
      if (QVSandboxHelper::directoryIsEpubFolder(pf::path::appendingComponent(documents, name))) {
        state.documentBooks.push_back(name);
      }
    }
  }
  state.documentStyleSheet =
      pf::FileManager::fileExists(pf::path::appendingComponent(documents, "style.css"));
  // As long as the previous file exists the counts come from it, otherwise from the current path.
  // If the upgrade moves the file, the second snapshot thus follows the data to its new place.
  const std::string database =
      state.previousDatabase ? previous : manager->currentDatabasePath();
  state.oldShelfRows = rowCount(database, QVDatabaseUpgrade::kOldShelfTable);
  state.oldMarkRows = rowCount(database, "QVBookMarkTable");
  state.books = rowCount(database, "BOOKS");
  state.marks = rowCount(database, "BookMarks");
  return state;
}

int runUpgrade(std::ostream& out, std::ostream& err) {
  // The home is tested first, so no folders are created when it is empty.
  if (pf::Sandbox::home().empty() || !pf::Sandbox::createFolders()) {
    err << "qvdata: no home to upgrade (set QV_HOME)\n";
    return 1;
  }
  // Must be taken before the upgrader runs, since the report has no other record of the earlier
  // state.
  const HomeState before = lookAtHome();
  const bool upgraded = QVDatabaseUpgrade::defaultUpgrader()->upgradeDatabase();
  pf::UserDefaults::standardUserDefaults()->synchronize();
  const HomeState after = lookAtHome();

  auto manager = QVDatabaseManager::defaultManager();
  // Moves are inferred: something present before and gone after counts as moved. With books A and
  // B before and just B after, the loop below reports A.
  if (before.previousDatabase && !after.previousDatabase) {
    out << "moved " << manager->previousDatabasePath() << " to "
        << manager->currentDatabasePath() << "\n";
  }
  for (const std::string& name : before.documentBooks) {
    if (std::find(after.documentBooks.begin(), after.documentBooks.end(), name) ==
        after.documentBooks.end()) {
      out << "moved book " << name << " to " << QVSandbox::qvCorporationBooksDirectory() << "\n";
    }
  }
  if (before.documentStyleSheet && !after.documentStyleSheet) {
    out << "moved style.css to " << QVSandbox::cssFilesDirectory() << "\n";
  }
  // Twelve rows carried into a new table, with the old one dropped, would read "older rows 12 ->
  // none, books none -> 12".
  out << "shelf: older rows " << describeCount(before.oldShelfRows) << " -> "
      << describeCount(after.oldShelfRows) << ", books " << describeCount(before.books) << " -> "
      << describeCount(after.books) << "\n";
  out << "marks: older rows " << describeCount(before.oldMarkRows) << " -> "
      << describeCount(after.oldMarkRows) << ", marks " << describeCount(before.marks) << " -> "
      << describeCount(after.marks) << "\n";
  out << "version: " << QVGlobal::getInstalledDatabaseVersion().value_or("none") << "\n";
  // Having nothing to upgrade is not treated as a failure: the exit code is 0 either way.
  out << (upgraded ? "upgraded\n" : "nothing upgraded\n");
  return 0;
}

}  // namespace

std::string databasePathForHome(const std::string& home) {
  // An empty home gives an empty path, which run refuses, instead of a path starting at the file
  // system root.
  if (home.empty()) return {};
  return home + "/Library/qvre/database/QVReader.db";
}

int run(const std::vector<std::string>& args, const std::string& defaultPath, std::ostream& out,
        std::ostream& err) {
  std::string path = defaultPath;
  size_t i = 0;
  // --db counts only as the first argument and with a value after it. A lone "--db" is not
  // consumed here and ends up refused as an unknown command.
  if (i + 1 < args.size() && args[i] == "--db") {
    path = args[i + 1];
    i += 2;
  }
  // Exactly one word must remain. For "--db f books" i is 2 and the size is 3, which passes; an
  // empty line or an extra word gets the usage text.
  if (i + 1 != args.size()) {
    err << kUsage;
    return 2;
  }
  const std::string& command = args[i];
  if (command == "upgrade") {
    // A nonzero i means --db was given, but the upgrade finds its files through the home and would
    // ignore that path.
    if (i != 0) {
      err << "qvdata: upgrade works on the home and takes no --db\n" << kUsage;
      return 2;
    }
    return runUpgrade(out, err);
  }
  if (command != "schema" && command != "books" && command != "groups") {
    err << "qvdata: unknown command '" << command << "'\n" << kUsage;
    return 2;
  }
  std::error_code ec;
  // The error_code overload reports a file system error as false instead of throwing, so an
  // unreadable path gets the same message as a missing one.
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    err << "qvdata: no database at '" << path << "'\n";
    return 1;
  }
  QVSqliteDatabase db;
  if (!db.open(path, QVSqliteDatabase::Mode::ReadOnly)) {
    err << "qvdata: " << path << ": " << db.lastError() << "\n";
    return 1;
  }
  bool ok = false;
  if (command == "schema") {
    ok = printSchema(db, out, err);
  } else if (command == "books") {
    // Latest operation first; _id settles ties so that the order is repeatable.
    ok = printRows(db,
                   "SELECT _id, bookId, name, type, groupId, categoryId, downloadState, "
                   "readProgress, importType, operationTime FROM BOOKS "
                   "ORDER BY operationTime DESC, _id",
                   out, err);
  } else {
    // The subquery counts the books of each group, giving 0 for a group without any. The cast
    // sorts times as numbers, because as text "9" would come after "10" and so rank as newer.
    ok = printRows(db,
                   "SELECT _id, name, lastOperaTime, "
                   "(SELECT count(*) FROM BOOKS WHERE groupId = BOOKGROUP._id) AS books "
                   "FROM BOOKGROUP ORDER BY CAST(lastOperaTime AS REAL) DESC, _id",
                   out, err);
  }
  return ok ? 0 : 1;
}

}  // namespace qvdata
