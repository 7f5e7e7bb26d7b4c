/*
 * Finds, checks, installs and removes the files behind the books on the shelf, along with their
 * downloads and cached PDF covers. A new file or unpacked folder is first built beside its target
 * as ".installing" and then renamed into place, so the target name does not show a half-written
 * book. Paths are built from plain names only, and an unusable name or folder gives an empty path,
 * which callers treat as nothing to do. Two replaceable hooks, for removing covers and for the
 * staging move, are shared state behind their own mutexes.
 */
#include "service/qv_book_file_manager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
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

// A function-local static is built on first use, so a hook can be set even while other globals are
// still being initialised.
QVBookFileManager::CoverRemover& coverRemover() {
  static QVBookFileManager::CoverRemover remover;  // guarded by coverRemoverLock()
  return remover;
}

// Deletes the entries whose names begin with the book name. The plain-name check also rejects an
// empty name, which is a prefix of every entry and would clear the whole folder.
void removeCoversInCacheFolder(const std::string& bookName) {
  const std::string folder = QVSandbox::pdfCoverCachePath();
  if (folder.empty() || !QVBookFileManager::isPlainFileName(bookName)) return;
  const auto names = pf::FileManager::contentsOfDirectory(folder);
  if (!names) return;
  for (const std::string& name : *names) {
    if (name.starts_with(bookName)) pf::FileManager::removeItem(folder + "/" + name);
  }
}

std::mutex& stagingMoverLock() {
  static std::mutex lock;
  return lock;
}

QVBookFileManager::FileMover& stagingMover() {
  static QVBookFileManager::FileMover mover;  // guarded by stagingMoverLock()
  return mover;
}

// Uses the replacement mover when one is set, else the file manager. The hook is copied under the
// lock and called after its release, so a slow move does not block setStagingMoverForTesting.
bool moveToStaging(const std::string& from, const std::string& to) {
  QVBookFileManager::FileMover mover;
  {
    std::lock_guard lock(stagingMoverLock());
    mover = stagingMover();
  }
  if (mover) return mover(from, to);
  pf::Error error;
  if (pf::FileManager::moveItem(from, to, &error)) return true;
  pf::logWarning(kLogComponent, "cannot move %@ beside its place: %@", from, error.message);
  return false;
}

// Replaces whatever is at `target` with the complete item at `staging`. Two
// files swap in one rename; a folder on either side steps aside first and
// comes back when the new item cannot take its place.
bool putInPlace(const std::string& staging, const std::string& target) {
  std::error_code error;
  // symlink_status does not follow links, so a link at the target counts as existing but not as a
  // regular file, and takes the step-aside route.
  const auto targetStatus = std::filesystem::symlink_status(target, error);
  const bool targetExists = !error && std::filesystem::exists(targetStatus);
  const bool bothFiles = targetExists && std::filesystem::is_regular_file(targetStatus) &&
                         std::filesystem::is_regular_file(staging, error);
  // With nothing at the target, a file or a folder can simply take the name; with two files, the
  // rename replaces the old one in a single step.
  if (!targetExists || bothFiles) {
    error.clear();
    std::filesystem::rename(staging, target, error);
    if (error) {
      pf::logWarning(kLogComponent, "cannot put %@ in place: %@", target, error.message());
    }
    return !error;
  }
  const std::string aside = target + ".replaced";
  // A folder cannot be renamed onto a non-empty one, so a leftover at this name would block the
  // next step.
  pf::FileManager::removeItem(aside);
  std::filesystem::rename(target, aside, error);
  if (error) return false;
  std::filesystem::rename(staging, target, error);
  if (error) {
    std::error_code back;
    // The old item gets its name back; the staging item is left for the caller to remove.
    std::filesystem::rename(aside, target, back);
    return false;
  }
  pf::FileManager::removeItem(aside);
  return true;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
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
  // The bare id must be checked before the suffix is added: an empty id would turn into ".epub",
  // which passes as a plain name.
  if (!QVBookFileManager::isPlainFileName(bookId)) return {};
  const std::string packed = inFolder(folder, bookId + ".epub");
  if (packed.empty()) return {};
  // For id 42 the packed "42.epub" wins when present; otherwise the folder "42" is named.
  if (pf::FileManager::fileExists(packed)) return packed;
  return inFolder(folder, bookId);
}

}  // namespace

// Keeps a joined path inside its folder: separators and the two dot names could lead elsewhere,
// and a NUL would cut the path short in C calls.
bool QVBookFileManager::isPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void QVBookFileManager::removeEBookFileWithEBook(const pf::Ref<QVEBook>& book) {
  if (!book) return;
  // Download leftovers go first, because the method returns early below when the book has no
  // usable path.
  if (book->imported() != 1) removeDownloadFilesOfBook(QVSandbox::cachePath(), book->bookId().utf8());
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

// The kind names the download's subfolder. For types 1 and 2 the app-store flag is tested first:
// type 2 gives "iap" when appStore is 1, else "borrowed". A new kind must also be added to
// downloadKinds, or removeDownloadFilesOfBook will miss its files.
std::string QVBookFileManager::downloadKindOfBook(const QVEBook& book) {
  switch (book.type()) {
    case 0:
    case 3:
      return "read";
    case 1:
    case 2:
      if (book.appStore() == 1) return "iap";
      return book.type() == 1 ? "bought" : "borrowed";
    default:
      return "other";
  }
}

const std::vector<std::string>& QVBookFileManager::downloadKinds() {
  static const std::vector<std::string> kinds{"read", "bought", "borrowed", "iap", "other"};
  return kinds;
}

// Kind "iap" and id 42 give "iap/42.epub" under the downloads folder, so the same book fetched as
// two kinds does not share a file.
std::string QVBookFileManager::partialDownloadPath(const std::string& tempFolder,
                                                   const std::string& kind,
                                                   const std::string& bookId) {
  if (tempFolder.empty() || !isPlainFileName(kind) || !isPlainFileName(bookId)) return {};
  return tempFolder + "/" + kDownloadsFolderName + "/" + kind + "/" + bookId + ".epub";
}

std::string QVBookFileManager::receivedDownloadPath(const std::string& tempFolder,
                                                    const std::string& kind,
                                                    const std::string& bookId) {
  const std::string partial = partialDownloadPath(tempFolder, kind, bookId);
  // An empty path stays empty; adding the suffix would make it a relative file name.
  return partial.empty() ? partial : partial + ".received";
}

// Clears the book's partial and received files in each kind's folder except keptKind. A keptKind
// that matches no kind, such as "", spares nothing.
void QVBookFileManager::removeDownloadFilesOfBook(const std::string& tempFolder,
                                                  const std::string& bookId,
                                                  const std::string& keptKind) {
  if (tempFolder.empty() || !isPlainFileName(bookId)) return;
  // This file lies directly in the temp folder, outside the kinds, so keptKind does not protect
  // it.
  pf::FileManager::removeItem(inFolder(tempFolder, bookId + ".epub"));
  for (const std::string& kind : downloadKinds()) {
    if (kind == keptKind) continue;
    pf::FileManager::removeItem(partialDownloadPath(tempFolder, kind, bookId));
    pf::FileManager::removeItem(receivedDownloadPath(tempFolder, kind, bookId));
  }
}

// Judges by the first 1024 bytes, against the extension of the shelf name rather than that of the
// path, which may end in ".received". Extensions other than epub and pdf need only a non-empty
// regular file.
bool QVBookFileManager::looksLikeBookFile(const std::string& path, const std::string& shelfName) {
  // For "a.epub" the dot is at 1, so the text from 2 is taken. With no dot, npos + 1 wraps to 0
  // and the whole name serves as the extension.
  std::string extension = shelfName.substr(std::min(shelfName.size(), shelfName.rfind('.') + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (!pf::FileManager::isRegularFile(path)) return false;
  std::ifstream in(path, std::ios::binary);
  std::string head(1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A shorter file ends the read early; trimming to the bytes really read drops the zero padding,
  // and a file that cannot be opened leaves none.
  head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  if (head.empty()) return false;
  const std::string_view bytes = head;
  // An epub is a zip archive, so the signature must stand at the very start; the PDF marker below
  // may follow other leading bytes.
  if (extension == "epub") return startsWith(bytes, std::string_view("PK\x03\x04", 4));
  if (extension == "pdf") return bytes.find("%PDF-") != std::string_view::npos;
  return true;
}

// The staging name is in the target's own folder, so the last step is a rename there wherever the
// source came from. If the first move fails, the target has not been touched.
bool QVBookFileManager::installBookFile(const std::string& source, const std::string& target) {
  if (source.empty() || target.empty()) return false;
  const std::string staging = target + ".installing";
  pf::FileManager::removeItem(staging);  // what an interrupted install left
  if (!moveToStaging(source, staging)) {
    pf::FileManager::removeItem(staging);
    return false;
  }
  if (!putInPlace(staging, target)) {
    pf::FileManager::removeItem(staging);
    return false;
  }
  return true;
}

// An empty mover brings back the file manager's own move.
void QVBookFileManager::setStagingMoverForTesting(FileMover mover) {
  std::lock_guard lock(stagingMoverLock());
  stagingMover() = std::move(mover);
}

bool QVBookFileManager::moveBookFile_toTarget_isZip_overwrite(const std::string& source,
                                                              const std::string& target,
                                                              bool isZip, bool overwrite) {
  // Without overwrite, an existing target counts as success, and the source is neither opened nor
  // removed.
  if (pf::FileManager::fileExists(target) && !overwrite) return true;
  bool moved = false;
  if (isZip) {
    // Unpacked beside the target first: a damaged archive leaves an earlier
    // folder of the book as it was.
    const std::string staging = target + ".installing";
    pf::FileManager::removeItem(staging);
    pf::FileManager::createDirectory(staging, true);
    pf::Error error;
    moved = pf::Zip::unzipFileAtPath(source, staging, true, &error);
    if (moved) {
      // Marked while still in staging, before the folder takes its final name.
      QVAddSkipBackupAttribute(staging);
      moved = putInPlace(staging, target);
    } else {
      pf::logWarning(kLogComponent, "cannot unpack %@: %@", source, error.message);
    }
    if (!moved) pf::FileManager::removeItem(staging);
  } else {
    moved = installBookFile(source, target);
    if (!moved) pf::logWarning(kLogComponent, "cannot move %@ to %@", source, target);
  }
  // A source whose move failed is the only copy left; it stays.
  if (moved) pf::FileManager::removeItem(source);
  return moved;
}

// Overwrites, so a book already at the target is replaced.
bool QVBookFileManager::moveBookFile_toTarget_isZip(const std::string& source,
                                                    const std::string& target, bool isZip) {
  return moveBookFile_toTarget_isZip_overwrite(source, target, isZip, true);
}

// An empty remover brings back the default deletion in the cover cache folder.
void QVBookFileManager::setRemoveCachedImagesForBookName(CoverRemover remover) {
  std::lock_guard lock(coverRemoverLock());
  coverRemover() = std::move(remover);
}

void QVBookFileManager::removeCachedImagesForBookName(const std::string& bookName) {
  CoverRemover remover;
  {
    // Only the copy is made under the lock; the mutex is not recursive, so a remover that set a
    // new hook while it was held would deadlock.
    std::lock_guard lock(coverRemoverLock());
    remover = coverRemover();
  }
  if (remover) {
    remover(bookName);
  } else {
    removeCoversInCacheFolder(bookName);
  }
}
