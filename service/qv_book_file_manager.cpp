#include "service/qv_book_file_manager.h"

#include <mutex>
#include <utility>

#include "foundation/qv_functions.h"
#include "foundation/qv_sandbox.h"
#include "platform/core/logger.h"
#include "platform/system/file_manager.h"
#include "platform/system/zip.h"

namespace {

constexpr const char* kLogComponent = "qv.bookfile";

std::mutex& coverRemoverLock() {
  static std::mutex lock;
  return lock;
}

QVBookFileManager::CoverRemover& coverRemover() {
  static QVBookFileManager::CoverRemover remover;  // guarded by coverRemoverLock()
  return remover;
}

void removeCoversInCacheFolder(const std::string& bookName) {
  const std::string folder = QVSandbox::pdfCoverCachePath();
  if (folder.empty() || !QVBookFileManager::isPlainFileName(bookName)) return;
  const auto names = pf::FileManager::contentsOfDirectory(folder);
  if (!names) return;
  for (const std::string& name : *names) {
    if (name.starts_with(bookName)) pf::FileManager::removeItem(folder + "/" + name);
  }
}

// `name` in `folder`, or "" when either is unusable (a folder that could not
// be made comes back empty and must not turn into the root).
std::string inFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || !QVBookFileManager::isPlainFileName(name)) return {};
  return folder + "/" + name;
}

// Where the book's file is, or "" when it has no usable one.
std::string bookFilePath(const QVEBook& book) {
  if (book.imported() == 1) {
    const std::string name = book.importPath().utf8();
    switch (book.importType()) {
      case QVEBook::kImportTypeTxt:
        return inFolder(QVSandbox::importedTxtBooksDirectory(), name);
      case QVEBook::kImportTypePdf:
        return inFolder(QVSandbox::importedPDFBooksDirectory(), name);
      default:
        return {};
    }
  }
  // An empty id would name the store-books folder itself.
  const std::string bookId = book.bookId().utf8();
  const std::string folder = QVSandbox::qvCorporationBooksDirectory();
  if (!QVBookFileManager::isPlainFileName(bookId)) return {};
  const std::string packed = inFolder(folder, bookId + ".epub");
  if (packed.empty()) return {};
  if (pf::FileManager::fileExists(packed)) return packed;
  return inFolder(folder, bookId);
}

}  // namespace

bool QVBookFileManager::isPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void QVBookFileManager::removeEBookFileWithEBook(const pf::Ref<QVEBook>& book) {
  if (!book) return;
  const std::string path = bookFilePath(*book);
  if (path.empty()) {
    pf::logWarning(kLogComponent, "no file to remove for book %@ (import path %@)",
                   book->bookId(), book->importPath());
    return;
  }
  pf::FileManager::removeItem(path);
  if (book->imported() == 1 && book->importType() == QVEBook::kImportTypePdf) {
    removeCachedImagesForBookName(book->importPath().utf8());
  }
}

bool QVBookFileManager::moveBookFile_toTarget_isZip_overwrite(const std::string& source,
                                                              const std::string& target,
                                                              bool isZip, bool overwrite) {
  if (pf::FileManager::fileExists(target)) {
    if (!overwrite) return true;
    pf::FileManager::removeItem(target);
  }
  bool moved = false;
  if (isZip) {
    pf::FileManager::createDirectory(target, true);
    pf::Error error;
    moved = pf::Zip::unzipFileAtPath(source, target, true, &error);
    if (moved) {
      QVAddSkipBackupAttribute(target);
    } else {
      pf::logWarning(kLogComponent, "cannot unpack %@: %@", source, error.message);
      pf::FileManager::removeItem(target);
    }
  } else {
    pf::Error error;
    moved = pf::FileManager::moveItem(source, target, &error);
    if (!moved) pf::logWarning(kLogComponent, "cannot move %@: %@", source, error.message);
  }
  // A source whose move failed is the only copy left; it stays.
  if (moved) pf::FileManager::removeItem(source);
  return moved;
}

bool QVBookFileManager::moveBookFile_toTarget_isZip(const std::string& source,
                                                    const std::string& target, bool isZip) {
  return moveBookFile_toTarget_isZip_overwrite(source, target, isZip, true);
}

void QVBookFileManager::setRemoveCachedImagesForBookName(CoverRemover remover) {
  std::lock_guard lock(coverRemoverLock());
  coverRemover() = std::move(remover);
}

void QVBookFileManager::removeCachedImagesForBookName(const std::string& bookName) {
  CoverRemover remover;
  {
    std::lock_guard lock(coverRemoverLock());
    remover = coverRemover();
  }
  if (remover) {
    remover(bookName);
  } else {
    removeCoversInCacheFolder(bookName);
  }
}
