#include "model/qv_database_upgrade.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "foundation/qv_sandbox_helper.h"
#include "foundation/qv_shop_cart_data.h"
#include "kernel/qv_epub_kernel.h"
#include "model/model_classes.h"
#include "model/qv_database_indexes.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_sync_state.h"
#include "model/qv_database_manager.h"
#include "platform/core/json.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/core/plist.h"
#include "platform/core/singleton.h"
#include "platform/system/bundle.h"
#include "platform/system/date_formatter.h"
#include "platform/system/file_manager.h"
#include "platform/system/user_defaults.h"

namespace {

constexpr const char* kLogComponent = "db";
constexpr const char* kOldMarkTable = "QVBookMarkTable";

std::mutex& hookMutex() {
  static std::mutex m;
  return m;
}
QVDatabaseUpgrade::StepHook& stepHook() {
  static QVDatabaseUpgrade::StepHook hook;
  return hook;
}

void passStep(std::string_view step) {
  QVDatabaseUpgrade::StepHook hook;
  {
    std::lock_guard<std::mutex> guard(hookMutex());
    hook = stepHook();
  }
  if (hook)
    hook(step);
}

bool fileExists(const std::string& path) {
  return !path.empty() && pf::FileManager::fileExists(path);
}

// Whether the file at the older layout's database path is a database at
// all: SQLite's header, or nothing yet (SQLite takes an empty file for an
// empty database). Documents is open to the user (file sharing, uploads
// over Wi-Fi); a file of another kind under that name was not made by the
// application, and the upgrade neither moves it into place nor stops on it.
bool looksLikeDatabaseFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char header[16] = {};
  in.read(header, sizeof header);
  if (in.gcount() == 0) return true;
  return in.gcount() == sizeof header && std::memcmp(header, "SQLite format 3", sizeof header) == 0;
}

std::string errorText(const pf::Error& error) {
  return pf::format("%@ %d: %@", error.domain, error.code, error.message);
}

// -- The marker of data that came from Documents.

bool fromDocumentsMarker() {
  return pf::UserDefaults::standardUserDefaults()->boolForKey(QVDatabaseUpgrade::kFromDocumentsKey);
}

// Written to disk at once: it must outlive a crash right after.
void setFromDocumentsMarker(bool on) {
  auto defaults = pf::UserDefaults::standardUserDefaults();
  if (on) {
    defaults->setBool(true, QVDatabaseUpgrade::kFromDocumentsKey);
  } else {
    defaults->removeObjectForKey(QVDatabaseUpgrade::kFromDocumentsKey);
  }
  defaults->synchronize();
}

// -- Rows of the older tables. Their files come from older releases and are
// read defensively: a column that is missing reads like NULL.

class OldRow {
 public:
  explicit OldRow(const QVSqliteStatement& row) : row_(row) {}

  bool has(int column) const {
    return column >= 0 && column < row_.columnCount() && !row_.columnIsNull(column);
  }
  std::string text(int column) const { return has(column) ? row_.columnText(column) : ""; }
  int32_t integer(int column) const {
    if (!has(column))
      return 0;
    return static_cast<int32_t>(std::clamp<int64_t>(row_.columnInt64(column),
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  }
  double real(int column) const { return has(column) ? row_.columnDouble(column) : 0; }
  // A JSON object with entries, else an empty dictionary.
  pf::Dictionary object(int column) const {
    if (!has(column))
      return {};
    auto parsed = pf::jsonParse(row_.columnText(column));
    if (!parsed || parsed->dictionary() == nullptr)
      return {};
    return *parsed->dictionary();
  }

 private:
  const QVSqliteStatement& row_;
};

// One row of the older shelf table, by column position.
pf::Ref<QVEBook> bookFromOldShelfRow(const OldRow& row) {
  auto book = pf::make<QVEBook>();
  book->setBookId(row.text(1));
  book->setName(row.text(3));
  book->setCover(pf::path::lastComponent(row.text(4)));
  book->setAuthor(row.text(5));
  book->setPress(row.text(6));
  book->setPTime(row.text(7));
  book->setRating(row.integer(8));
  book->setType(row.integer(9));
  book->setDownloadTime(row.real(10));
  book->setDownloadState(row.integer(11));
  book->setFirstReadTime(row.real(12));
  book->setReadProgress(static_cast<float>(row.real(13)));
  book->setIsNew(row.integer(14));
  book->setAppStore(row.integer(15));
  book->setLastReadTime(row.real(16));
  book->setDownloadProgress(static_cast<float>(row.real(17)));
  book->setOperationTime(row.real(18));
  book->setUser(row.text(19));
  book->setUserId(row.text(20));
  const int32_t category = row.integer(21);
  book->setCategoryId(category == 0 ? -1 : category);
  book->setReadInterval(row.real(22));
  if (const pf::Dictionary imported = row.object(23); !imported.isEmpty()) {
    book->setImported(imported.get("isImported").intValue());
    book->setImportType(imported.get("bookFileType").intValue());
  }
  if (const pf::Dictionary borrow = row.object(24); !borrow.isEmpty()) {
    book->setBorrowExpired(borrow.get("borrowBookIsExpired").boolValue() ? 1 : 0);
    book->setBorrowCreateTime(borrow.get("borrowCreateDateKey").doubleValue());
    book->setBorrowDuration(borrow.get("borrowDeadDateKey").doubleValue() -
                            book->borrowCreateTime());
  }
  return book;
}

// One row of the older mark table, by column name.
struct OldMark {
  std::string productId;
  int64_t noteType = 0;
  int32_t chapterIndex = 0;
  std::string chapterPath;
  std::string chapterName;
  std::string type;
  int32_t noteStartIndex = 0;
  int32_t noteEndIndex = 0;
  std::string textForNote;
  std::string noteText;
  int32_t elementIndex = 0;
  std::string markText;
  std::string time;
  int32_t bookMarkTwo = 0;
  double bookMarkThr = 0;
};

int columnNamed(const QVSqliteStatement& row, std::string_view name) {
  for (int c = 0; c < row.columnCount(); ++c) {
    const std::string column = row.columnName(c);
    if (std::equal(column.begin(), column.end(), name.begin(), name.end(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      return c;
    }
  }
  return -1;
}

OldMark oldMarkFromRow(const QVSqliteStatement& statement) {
  const OldRow row(statement);
  auto col = [&](std::string_view name) { return columnNamed(statement, name); };
  OldMark mark;
  mark.productId = row.text(col("productId"));
  const int noteType = col("noteType");
  mark.noteType = row.has(noteType) ? statement.columnInt64(noteType) : 0;
  mark.chapterIndex = row.integer(col("chapterIndex"));
  mark.chapterPath = row.text(col("chapterPath"));
  mark.chapterName = row.text(col("chapterName"));
  mark.type = row.text(col("type"));
  mark.noteStartIndex = row.integer(col("NoteStartIndex"));
  mark.noteEndIndex = row.integer(col("NoteEndIndex"));
  mark.textForNote = row.text(col("textForNote"));
  mark.noteText = row.text(col("NoteText"));
  mark.elementIndex = row.integer(col("elementIndex"));
  mark.markText = row.text(col("markText"));
  mark.time = row.text(col("time"));
  mark.bookMarkTwo = row.integer(col("BookMarkTwo"));
  mark.bookMarkThr = row.real(col("BookMarkThr"));
  return mark;
}

// The last path component of each outline's chapter file, by outline index;
// empty when the book cannot be opened. A product id that would name
// anything but one entry of the store-books folder opens nothing.
std::vector<std::pair<std::string, int32_t>> chapterFilesOfBook(const std::string& productId) {
  std::vector<std::pair<std::string, int32_t>> files;
  if (productId.empty() || productId == "." || productId == ".." ||
      productId.find('/') != std::string::npos) {
    return files;
  }
  const std::string folder = QVSandbox::qvCorporationBooksDirectory();
  if (folder.empty())
    return files;
  auto kernel = pf::cast<QVEpubKernel>(
      QVKernel::kernelByLoadingDocumentPath(pf::path::appendingComponent(folder, productId)));
  if (!kernel)
    return files;
  for (const auto& outline : kernel->outlines()) {
    files.emplace_back(pf::path::lastComponent(outline->documentPath()),
                       static_cast<int32_t>(outline->outlineIndex()));
  }
  kernel->unloadDocument();
  return files;
}

// The new form of an older mark; nullopt for a mark dropped on purpose (a
// book of an older layout that cannot be opened).
std::optional<pf::Ref<QVBookMark>> markFromOldMark(
    const OldMark& old, bool before3_4,
    std::map<std::string, std::vector<std::pair<std::string, int32_t>>>& chapterFiles,
    const pf::DateFormatter& timeFormat) {
  auto mark = pf::make<QVBookMark>();
  mark->setBookId(old.productId);
  int32_t chapter = 0;
  if (before3_4) {
    auto found = chapterFiles.find(old.productId);
    if (found == chapterFiles.end()) {
      found = chapterFiles.emplace(old.productId, chapterFilesOfBook(old.productId)).first;
    }
    if (found->second.empty())
      return std::nullopt;
    chapter = old.chapterIndex;
    const std::string file = pf::path::lastComponent(old.chapterPath);
    for (const auto& [name, index] : found->second) {
      if (!file.empty() && name == file)
        chapter = index;
    }
  } else {
    chapter = old.chapterIndex == std::numeric_limits<int32_t>::min() ? 0 : old.chapterIndex - 1;
  }
  mark->setChapterIndex(std::max(chapter, 0));
  mark->setChapterName(old.chapterName);
  if (old.type == "BookNote") {
    mark->setElementStartIndex(old.noteStartIndex);
    mark->setElementEndIndex(old.noteEndIndex);
    mark->setText(old.textForNote);
    const std::string comment = old.noteText == "(null)" ? "" : old.noteText;
    mark->setNoteText(comment);
    mark->setType(comment.empty() ? QVBookMark::kTypeUnderline : QVBookMark::kTypeNote);
  } else {
    mark->setType(old.type == "BookMark" ? QVBookMark::kTypeBookmark
                                         : QVBookMark::kTypeReadingPosition);
    mark->setElementStartIndex(old.elementIndex);
    mark->setElementEndIndex(-1);
    mark->setText(old.markText);
    mark->setNoteText("");
  }
  const double time =
      timeFormat.dateFromString(old.time).value_or(pf::Date(0)).timeIntervalSince1970();
  mark->setAddTime(time);
  mark->setModifyTime(time);
  mark->setStatusForSync(std::max(old.bookMarkTwo, int32_t{QVBookMark::kSyncAdded}));
  mark->setCloudModifyTime(old.bookMarkThr);
  return mark;
}

}  // namespace

// -- Older shelf table.

QVDatabaseManager::List<QVEBook> QVDatabaseManager::getAllRecordBooksTable() {
  auto helper = getUsingDBHelper();
  std::vector<pf::Ref<QVEBook>> books;
  if (!helper->tableExists(QVDatabaseUpgrade::kOldShelfTable))
    return books;
  const bool read = helper->forEachRow(
      std::string("SELECT * FROM ") + QVDatabaseUpgrade::kOldShelfTable, {},
      [&](const QVSqliteStatement& row) { books.push_back(bookFromOldShelfRow(OldRow(row))); });
  if (!read)
    return std::nullopt;
  return books;
}

// -- Older mark table.

bool QVBookMarkDatabaseManager::excuteUpdateForOldDatabase_isUpgradeFormVersionBefore3_4(
    const std::string& path, bool before3_4) {
  auto helper = QVDatabaseManager::getUsingDBHelper();
  // The shared connection is the only one the marks are saved through; it is
  // always on the current database, which is the one the upgrade passes.
  std::error_code sameError;
  if (!helper->isOpen() || path.empty() ||
      !std::filesystem::equivalent(path, helper->path(), sameError)) {
    pf::logError(kLogComponent, "marks of %@ not carried over: not the open database", path);
    return false;
  }
  if (!createBookmarkTable())
    return false;
  if (!helper->tableExists(kOldMarkTable))
    return true;

  std::vector<OldMark> oldMarks;
  const bool read = helper->forEachRow(
      std::string("SELECT * FROM ") + kOldMarkTable, {},
      [&](const QVSqliteStatement& row) { oldMarks.push_back(oldMarkFromRow(row)); });
  if (!read)
    return false;

  auto timeFormat = pf::make<pf::DateFormatter>();
  timeFormat->setDateFormat("yyyy-MM-dd HH:mm:ss");
  std::map<std::string, std::vector<std::pair<std::string, int32_t>>> chapterFiles;
  std::vector<pf::Ref<QVBookMark>> marks;
  for (const OldMark& old : oldMarks) {
    if (old.noteType > 0)
      continue;
    if (auto mark = markFromOldMark(old, before3_4, chapterFiles, *timeFormat)) {
      marks.push_back(*mark);
    }
  }

  if (!helper->beginTransaction())
    return false;
  bool saved = true;
  for (const auto& mark : marks) {
    if (!mark->saveToDatabase()) {
      saved = false;
      pf::logError(kLogComponent, "mark of %@ not carried over: %@", mark->bookId(),
                   helper->lastError());
    }
  }
  // The older table stays while any mark is missing from BookMarks; the next
  // launch saves them again, replacing what this one saved.
  const bool dropped = saved && helper->dropTable(kOldMarkTable);
  if (!helper->commitTransaction()) {
    helper->rollbackTransaction();
    return false;
  }
  return dropped;
}

// -- The upgrader.

pf::Ref<QVDatabaseUpgrade> QVDatabaseUpgrade::defaultUpgrader() {
  return pf::Singleton::shared<QVDatabaseUpgrade>("QVDatabaseUpgrade",
                                                  [] { return pf::make<QVDatabaseUpgrade>(); });
}

void QVDatabaseUpgrade::setStepHook(StepHook hook) {
  std::lock_guard<std::mutex> guard(hookMutex());
  stepHook() = std::move(hook);
}

std::vector<std::string> QVDatabaseUpgrade::presetProductIds() {
  std::vector<std::string> ids;
  const std::string path = pf::Bundle::mainBundle()->pathForResource("bookshelflistnew", "plist");
  if (path.empty())
    return ids;
  const pf::Value list = pf::plist::readFile(path);
  const pf::Dictionary* top = list.dictionary();
  if (top == nullptr)
    return ids;
  const pf::Value books = top->get("books");
  if (books.array() == nullptr)
    return ids;
  for (const pf::Value& entry : *books.array()) {
    if (const pf::Dictionary* book = entry.dictionary()) {
      const pf::Value id = book->get("ProductID");
      if (id.string() != nullptr)
        ids.push_back(id.string()->utf8());
    }
  }
  return ids;
}

bool QVDatabaseUpgrade::upgradeDatabase() {
  registerModelClasses();
  auto manager = QVDatabaseManager::defaultManager();
  const std::string current = manager->currentDatabasePath();
  if (current.empty()) {
    pf::logError(kLogComponent, "no database folder; nothing upgraded");
    return false;
  }
  const std::string previous = manager->previousDatabasePath();
  const bool previousIsDatabase = fileExists(previous) && looksLikeDatabaseFile(previous);
  if (fileExists(previous) && !previousIsDatabase)
    pf::logWarning(kLogComponent, "%@ is no database; left where it is", previous);
  if (previousIsDatabase) {
    // Remembered before the move: once the file has moved, nothing else
    // tells a later launch where the data came from.
    const bool markerWasSet = fromDocumentsMarker();
    setFromDocumentsMarker(true);
    if (!moveDatabaseFileFromPath_toPath(previous, current)) {
      if (!markerWasSet)
        setFromDocumentsMarker(false);
      pf::logError(kLogComponent, " ---- 升级出错 ---- ");
      return false;
    }
    moveBookFileAndCSSFileToCurrentPath();
    passStep(kStepFilesMoved);
  }

  // A damaged database goes aside before anything reads it; what is left is
  // a fresh installation.
  QVDatabaseManager::setAsideDamagedDatabaseAtPath(current);

  if (fileExists(current)) {
    if (QVGlobal::getInstalledDatabaseVersion() == std::string(kDatabaseVersion)) {
      QVCreateDatabaseIndexes();
      return false;
    }
    const bool shelfDone = upgradeTableStrcture();
    const bool marksDone =
        QVBookMarkDatabaseManager::excuteUpdateForOldDatabase_isUpgradeFormVersionBefore3_4(
            current, fromDocumentsMarker());
    if (marksDone)
      setFromDocumentsMarker(false);
    manager->upgradeCloudDatabase();
    manager->createNotificationTable();
    // Older layouts had no click records; the usage log writes into them.
    manager->createQVClickTable();
    if (shelfDone) {
      manager->createAllBookShelfTables();
      manager->createAllBookShelfTriggers();
      // Stored only once nothing is left to carry over: the mark stops every
      // later launch before it looks at the older tables again.
      if (marksDone)
        QVGlobal::setInstalledDatabaseVersion(std::string(kDatabaseVersion));
    }
    return true;
  }

  // A fresh installation.
  if (!manager->openDatabase())
    return false;
  manager->closeDatabase();
  manager->createAllBookShelfTables();
  manager->createAllBookShelfTriggers();
  manager->upgradeCloudDatabase();
  QVBookMarkDatabaseManager::createBookmarkTable();
  QVSyncState::createTable();
  manager->createQVClickTable();
  QVGlobal::setInstalledDatabaseVersion(std::string(kDatabaseVersion));
  manager->createNotificationTable();
  return true;
}

bool QVDatabaseUpgrade::moveDatabaseFileFromPath_toPath(const std::string& source,
                                                        const std::string& target) {
  // A crash of the older release in the middle of a write leaves a hot
  // journal beside its file: the file alone holds half a transaction. Opened
  // once where it lies, SQLite rolls the journal back into it.
  {
    QVSqliteDatabase db;
    if (db.open(source) && !db.execute("SELECT count(*) FROM sqlite_master")) {
      pf::logWarning(kLogComponent, "older database %@: %@", source, db.lastError());
    }
  }
  pf::Error error;
  if (!pf::FileManager::moveItem(source, target, &error)) {
    pf::logError(kLogComponent, "move database error = %@", errorText(error));
    return false;
  }
  // Whatever journal is still there (the roll-back could not run) travels
  // with the file, so the next open at the new place can finish it.
  for (const char* companion : {"-journal", "-wal", "-shm"}) {
    if (!fileExists(source + companion)) continue;
    if (!pf::FileManager::moveItem(source + companion, target + companion, &error)) {
      pf::logError(kLogComponent, "move database %@ error = %@", std::string(companion),
                   errorText(error));
    }
  }
  return true;
}

void QVDatabaseUpgrade::moveBookFileAndCSSFileToCurrentPath() {
  const std::string documents = QVSandbox::documentPath();
  if (documents.empty())
    return;
  const std::string books = QVSandbox::qvCorporationBooksDirectory();
  if (auto entries = pf::FileManager::contentsOfDirectory(documents); entries && !books.empty()) {
    for (const std::string& name : *entries) {
      const std::string from = pf::path::appendingComponent(documents, name);
      if (!QVSandboxHelper::directoryIsEpubFolder(from))
        continue;
      pf::Error error;
      if (!pf::FileManager::moveItem(from, pf::path::appendingComponent(books, name), &error)) {
        pf::logError(kLogComponent, " ---- move book file error = %@", errorText(error));
      }
    }
  }
  const std::string css = pf::path::appendingComponent(documents, "style.css");
  const std::string cssFolder = QVSandbox::cssFilesDirectory();
  if (!fileExists(css) || cssFolder.empty())
    return;
  pf::Error error;
  if (!pf::FileManager::moveItem(css, pf::path::appendingComponent(cssFolder, "style.css"),
                                 &error)) {
    pf::logError(kLogComponent, " ---- move css file error = %@", errorText(error));
  }
}

bool QVDatabaseUpgrade::upgradeTableStrcture() {
  auto manager = QVDatabaseManager::defaultManager();
  auto helper = QVDatabaseManager::getUsingDBHelper();
  // The raw connection is given back on every way out.
  struct Close {
    QVDatabaseManager& manager;
    ~Close() { manager.closeDatabase(); }
  } close{*manager};
  if (!manager->openDatabase() || !manager->createBooksTable())
    return false;
  // A database without the older table has nothing to carry over.
  if (!helper->tableExists(kOldShelfTable))
    return true;
  auto books = manager->getAllRecordBooksTable();
  if (!books)
    return false;

  const std::vector<std::string> presets = presetProductIds();
  for (const auto& book : *books) {
    const std::string bookId = book->bookId().utf8();
    if (std::find(presets.begin(), presets.end(), bookId) != presets.end()) {
      book->setImportType(QVEBook::kImportTypePreset);
    }
    if (book->importType() == QVEBook::kImportTypePreset) {
      book->setDownloadProgress(1);
    } else if (book->imported() != 1) {
      book->setCover(NSString_BuildCover::buildCoverImageWithProductId(bookId));
    }
    book->setImportPath(bookId);
    book->setGroupId(-1);  // the older layout has no groups
  }

  // The inserts and the drop of the older table are one transaction on the
  // one connection: a crash or a failure part-way leaves the older table and
  // none of the new rows, so the next launch neither loses nor doubles a book.
  if (!helper->beginTransaction())
    return false;
  bool inserted = true;
  for (const auto& book : *books) {
    if (!manager->insertBookWithBook(book)) {
      pf::logError(kLogComponent, "shelf book %@ not carried over: %@", book->bookId(),
                   helper->lastError());
      inserted = false;
      break;
    }
  }
  passStep(kStepShelfRowsInserted);
  if (inserted && manager->dropTableWithName(kOldShelfTable) && manager->commitTransaction()) {
    return true;
  }
  helper->rollbackTransaction();
  return false;
}

// -- Marks of accounts.

bool QVDatabaseUpgrade::assignMarksToAccounts(const std::string& account, QVDBHelper& db) {
  constexpr std::string_view kOwnerPrefix = "MarksAccount:";
  QVDBHelper* helper = &db;
  std::vector<std::pair<std::string, std::string>> owners;  // book, account
  const bool listed = helper->forEachRow(
      "SELECT name, value FROM SyncState WHERE account = '' AND substr(name, 1, ?) = ?",
      {pf::Value(int64_t(kOwnerPrefix.size())), pf::Value(std::string(kOwnerPrefix))},
      [&](const QVSqliteStatement& row) {
        owners.emplace_back(row.columnText(0).substr(kOwnerPrefix.size()), row.columnText(1));
      });
  if (!listed) return false;
  for (const auto& [book, owner] : owners) {
    if (owner.empty() || owner == account) continue;
    if (!QVBookMarkDatabaseManager::setMarksAside(*helper, owner, book)) return false;
    pf::logInfo(kLogComponent, "marks of %@ kept aside for the account they were synced with", book);
  }
  return helper->execute("DELETE FROM SyncState WHERE account = '' AND substr(name, 1, ?) = ?",
                         {pf::Value(int64_t(kOwnerPrefix.size())), pf::Value(std::string(kOwnerPrefix))});
}
