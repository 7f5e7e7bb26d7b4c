#include "bookshelf/import/qv_import_book_manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <optional>
#include <set>

#include "foundation/qv_sandbox.h"
#include "foundation/qv_sandbox_helper.h"
#include "model/qv_database_manager.h"
#include "model/qv_db_transaction.h"
#include "model/qv_db_helper.h"
#include "platform/core/class_registry.h"
#include "platform/core/value.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/core/pf_string.h"
#include "platform/core/singleton.h"
#include "platform/system/file_manager.h"

namespace {

constexpr const char* kLog = "QVImportBookManager";

std::function<void(std::string_view)>& batchHook() {
  static std::function<void(std::string_view)> hook;
  return hook;
}

// Whether nothing at all is at `path` (a dangling link or a name the file
// system refuses counts as taken: it cannot receive the file).
bool nameIsFree(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// The longest start of valid UTF-8 `text` within `bytes`, cut between
// characters.
std::string utf8Prefix(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The first of "<base><dot>", "<base>-1<dot>", ... in `folder` that holds no
// file and is not `reserved` by an earlier file of the same batch, named as
// the sandbox helper names a moved import: valid UTF-8 (the name the record
// holds), the base shortened at a character boundary so the whole name fits
// the file system; nullopt when none does.
std::optional<std::string> freeImportName(const std::string& folder, const std::string& base, const std::string& dot,
                                          const std::set<std::string>& reserved) {
  const std::string fullBase = pf::sanitizeUtf8(base);
  constexpr size_t kMax = QVSandboxHelper::kMaxFileNameBytes;
  for (int attempt = 0; attempt <= QVSandboxHelper::kMaxImportNameAttempts; ++attempt) {
    std::string counter;
    if (attempt > 0) counter.append(1, '-').append(std::to_string(attempt));
    if (counter.size() + dot.size() >= kMax) return std::nullopt;
    const std::string shortened = utf8Prefix(fullBase, kMax - counter.size() - dot.size());
    if (shortened.empty()) return std::nullopt;
    const std::string name = shortened + counter + dot;
    if (reserved.count(name) == 0 && nameIsFree(pf::path::appendingComponent(folder, name))) return name;
  }
  return std::nullopt;
}

// One file of a batch on its way into its import folder.
struct PlannedFile {
  std::string source;
  std::string name;    // in the import folder
  std::string target;  // folder + name
  pf::Ref<QVEBook> book;
  // A row from an import cut short between its commit and the move waits
  // under this name: the file completes it rather than making a second one.
  bool rowWaiting = false;
  bool stored = false;
};

int recordImportMode(int channel) {
  switch (channel) {
    case QVImportBookManager::kChannelFileSharing: return 1;
    case QVImportBookManager::kChannelWifi: return 0;
    default: return channel;
  }
}

}  // namespace

bool QVImportBookManager::init() {
  fileQueue_ = pf::DispatchQueue::createSerial("QVImportBookManager.files");
  const std::string documents = QVSandbox::documentPath();
  directoryWatcher_ = QVDirectoryWatcher::watchFolderWithPath_delegate(
      documents, pf::Weak<QVDirectoryWatcherDelegate>(self<QVImportBookManager>()));
  if (directoryWatcher_) {
    directoryWatcher_->startScanDirectory(documents);
  } else {
    pf::logWarning(kLog, "the file-sharing folder %@ is not watched", documents);
  }
  return true;
}

pf::Ref<QVImportBookManager> QVImportBookManager::defaultManager() {
  // Reset with the other singletons (tests): its watch stops with it.
  return pf::Singleton::shared<QVImportBookManager>(
      "QVImportBookManager", [] { return pf::make<QVImportBookManager>(); },
      [](QVImportBookManager& manager) {
        if (manager.directoryWatcher_) manager.directoryWatcher_->invalidate();
      });
}

void QVImportBookManager::startMonitoring() {
  if (directoryWatcher_) directoryWatcher_->startScanDirectory(directoryWatcher_->watchPath());
}

int QVImportBookManager::fileTypeWithPath(const std::string& path) {
  std::string ext = pf::path::extension(path);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (ext == "txt") return kFileTypeTxt;
  if (ext == "pdf") return kFileTypePdf;
  return kFileTypeOther;
}

void QVImportBookManager::commonConfigurationWithEbook_filePath_importMode(QVEBook* book, const std::string& path,
                                                                         int channel) {
  if (book == nullptr || path.empty()) return;
  const std::string file = pf::path::lastComponent(path);
  const double now = pf::Date::now().timeIntervalSince1970();
  book->setBookId(pf::String(file));
  book->setName(pf::String(pf::path::deletingExtension(file)));
  book->setImportPath(pf::String(file));
  book->setImportMode(recordImportMode(channel));
  book->setImported(1);
  book->setType(1);
  book->setDownloadState(QVEBook::kDownloadDone);
  book->setDownloadProgress(1.0f);
  book->setIsNew(1);
  book->setAppStore(0);
  book->setGroupId(-1);
  book->setDownloadTime(now);
  book->setOperationTime(now);
  book->setBorrowCreateTime(0);
  book->setBorrowDuration(0);
  book->setBorrowExpired(0);
}

pf::Ref<QVEBook> QVImportBookManager::txtBookWithPath_importMode(const std::string& path, int channel) {
  if (fileTypeWithPath(path) != kFileTypeTxt) return nullptr;
  auto book = pf::make<QVEBook>();
  commonConfigurationWithEbook_filePath_importMode(book.get(), path, channel);
  book->setImportType(QVEBook::kImportTypeTxt);
  return book;
}

pf::Ref<QVEBook> QVImportBookManager::pdfBookWithPath_importMode(const std::string& path, int channel) {
  if (fileTypeWithPath(path) != kFileTypePdf) return nullptr;
  auto book = pf::make<QVEBook>();
  commonConfigurationWithEbook_filePath_importMode(book.get(), path, channel);
  book->setImportType(QVEBook::kImportTypePdf);
  return book;
}

pf::Ref<QVEBook> QVImportBookManager::ebookWithImportPath_importMode(const std::string& path, int channel) {
  switch (fileTypeWithPath(path)) {
    case kFileTypeTxt: return txtBookWithPath_importMode(path, channel);
    case kFileTypePdf: return pdfBookWithPath_importMode(path, channel);
    default: return nullptr;
  }
}

bool QVImportBookManager::importBookSaveToDatabaseWithFilePath_importMode(const std::string& path, int channel) {
  auto book = ebookWithImportPath_importMode(path, channel);
  if (!book) return false;
  const bool inserted = QVDatabaseManager::defaultManager()->insertBookWithBook(book);
  if (!inserted) pf::logWarning(kLog, "no shelf row for %@", pf::path::lastComponent(path));
  return inserted;
}

void QVImportBookManager::setBatchStepHook(std::function<void(std::string_view step)> hook) {
  batchHook() = std::move(hook);
}

std::vector<std::string> QVImportBookManager::fileBatch(const std::vector<std::string>& paths) {
  auto db = QVDatabaseManager::defaultManager();
  auto helper = QVDatabaseManager::getUsingDBHelper();
  std::set<std::string> filedNames;
  helper->forEachRow("SELECT importPath FROM BOOKS WHERE imported = 1", {},
                     [&](const QVSqliteStatement& row) { filedNames.insert(row.columnText(0)); });
  std::set<std::string> reserved;
  std::vector<PlannedFile> plan;
  plan.reserve(paths.size());
  for (const auto& path : paths) {
    const std::optional<std::string> source = QVSandboxHelper::pathFromFileURLText(path);
    if (!source || source->empty()) continue;
    const int type = fileTypeWithPath(*source);
    if (type == kFileTypeOther) continue;
    const std::string folder =
        type == kFileTypePdf ? QVSandbox::importedPDFBooksDirectory() : QVSandbox::importedTxtBooksDirectory();
    if (folder.empty()) continue;
    const std::string base = pf::path::deletingExtension(pf::path::lastComponent(*source));
    const auto name = freeImportName(folder, base, type == kFileTypePdf ? ".pdf" : ".txt", reserved);
    if (!name) {
      pf::logWarning(kLog, "cannot import %@: no free name; it stays where it is", pf::path::lastComponent(*source));
      continue;
    }
    reserved.insert(*name);
    PlannedFile file;
    file.source = *source;
    file.name = *name;
    file.target = pf::path::appendingComponent(folder, *name);
    file.book = ebookWithImportPath_importMode(file.target, kChannelFileSharing);
    file.rowWaiting = filedNames.count(*name) != 0;
    if (file.book) plan.push_back(std::move(file));
  }
  if (plan.empty()) return {};
  const bool committed = QVPerformInTransaction([&] {
    for (auto& file : plan) {
      file.stored = file.rowWaiting || db->insertBookWithBook(file.book);
      if (!file.stored) pf::logWarning(kLog, "no shelf row for %@; it stays where it is", file.name);
      if (batchHook()) batchHook()("row");
    }
    return true;
  });
  if (!committed) {
    pf::logWarning(kLog, "%d files not filed: the transaction failed; they stay where they are", int(plan.size()));
    return {};
  }
  if (batchHook()) batchHook()("committed");
  std::vector<std::string> filed;
  filed.reserve(plan.size());
  for (const auto& file : plan) {
    if (!file.stored) continue;
    pf::Error error;
    if (!pf::FileManager::moveItem(file.source, file.target, &error)) {
      // The file stays where it was, for a later scan; its row goes so the
      // shelf shows no book without a file.
      pf::logWarning(kLog, "cannot import %@: %@", pf::path::lastComponent(file.source), error.message);
      helper->remove(*pf::classFor<QVEBook>(), "importPath = ? AND imported = 1", {pf::Value(file.name)});
      continue;
    }
    QVSandboxHelper::setFileImportTypeAttributeWithFilePath_importType(file.target, QVSandboxHelper::kImportITunes);
    filed.push_back(file.target);
    if (batchHook()) batchHook()("moved");
  }
  return filed;
}

void QVImportBookManager::fileBooksAtPaths(const std::vector<std::string>& paths) {
  // A file still waiting in the folder is listed and reported again by the
  // watcher's next scan (each batch's moves wake one) while thousands of
  // files wait their turn: it is queued once, or every report would queue
  // all the files left again, each to be planned, stored and unstored.
  std::vector<std::string> fresh;
  fresh.reserve(paths.size());
  for (const auto& path : paths) {
    if (queuedPaths_.insert(path).second) fresh.push_back(path);
  }
  pf::Weak<QVImportBookManager> weak = self<QVImportBookManager>();
  for (size_t start = 0; start < fresh.size(); start += kFileBatchSize) {
    std::vector<std::string> batch(fresh.begin() + long(start),
                                   fresh.begin() + long(std::min(fresh.size(), start + kFileBatchSize)));
    fileQueue_->async([weak, batch = std::move(batch)]() mutable {
      std::vector<std::string> filed = fileBatch(batch);
      pf::DispatchQueue::main()->async([weak, batch = std::move(batch), filed = std::move(filed)] {
        auto manager = weak.lock();
        if (!manager) return;
        // A file left where it was may be reported and tried again.
        for (const auto& path : batch) manager->queuedPaths_.erase(path);
        if (filed.empty()) return;
        if (auto delegate = manager->delegate_.lock()) delegate->didHandleFilesWithDestinationPaths(filed);
      });
    });
  }
}

void QVImportBookManager::direcoryWatcherDidFoundNewFileAtPath(const std::string& path) {
  // On the manager's queue like the batches, so no two pick the same name.
  std::vector<std::string> filed;
  fileQueue_->sync([&] { filed = fileBatch({path}); });
  if (filed.empty()) return;
  if (auto delegate = delegate_.lock()) delegate->didHandleFileWithDestinationPath(filed.front());
}

void QVImportBookManager::direcoryWatcherDidFoundNewFilesAtPaths(const std::vector<std::string>& paths) {
  fileBooksAtPaths(paths);
}
