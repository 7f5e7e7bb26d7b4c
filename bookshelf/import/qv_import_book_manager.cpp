#include "bookshelf/import/qv_import_book_manager.h"

#include <algorithm>
#include <cctype>

#include "foundation/qv_sandbox.h"
#include "foundation/qv_sandbox_helper.h"
#include "model/qv_database_manager.h"
#include "platform/core/value.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/core/singleton.h"

namespace {

constexpr const char* kLog = "QVImportBookManager";

int recordImportMode(int channel) {
  switch (channel) {
    case QVImportBookManager::kChannelFileSharing: return 1;
    case QVImportBookManager::kChannelWifi: return 0;
    default: return channel;
  }
}

}  // namespace

bool QVImportBookManager::init() {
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

void QVImportBookManager::direcoryWatcherDidFoundNewFileAtPath(const std::string& path) {
  const std::string moved = QVSandboxHelper::moveImportFileToDestinationPathWithSourcePath(path);
  if (moved.empty()) return;
  importBookSaveToDatabaseWithFilePath_importMode(moved, kChannelFileSharing);
  QVSandboxHelper::setFileImportTypeAttributeWithFilePath_importType(moved, QVSandboxHelper::kImportITunes);
  if (auto delegate = delegate_.lock()) delegate->didHandleFileWithDestinationPath(moved);
}
