#include "engine/base/zl_file.h"

#include <cstring>
#include <string_view>

#include "base/log/log.h"
#include "engine/base/qv_fs_manager.h"
#include "engine/base/text_utils.h"
#include "engine/base/zl_gzip_input_stream.h"
#include "engine/base/zl_zip_dir.h"
#include "engine/base/zl_zip_entry_cache.h"
#include "engine/base/zl_zip_input_stream.h"

namespace {

constexpr const char* kLog = "file";

// Archive suffixes are matched whatever their case: books arrive from other
// systems as "BOOK.EPUB" or "Novel.Epub" as often as in lower case.
bool hasSuffixIgnoringCase(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (text.size() < n) {
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    const char c = text[text.size() - n + i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != suffix[i]) {
      return false;
    }
  }
  return true;
}

bool tooDeep(int depth, const std::string& path) {
  if (depth < kZLMaxArchiveNesting) {
    return false;
  }
  QV_LOG_WARN(kLog, "archives nested more than %d deep: %s", kZLMaxArchiveNesting, path.c_str());
  return true;
}

}  // namespace

ZLFile::ZLFile(const std::string& filePath, const std::string& type)
    : path(filePath), mimeType(type), mimeTypeKnown(!type.empty()) {
  const ZLFSManager& manager = QVFSManager::instance();
  manager.cleanArchivePath(path);

  const int delimiter = manager.lastNameDelimiter(path);
  if (delimiter < static_cast<int>(path.size()) - 1) {
    name = path.substr(static_cast<size_t>(delimiter + 1));
  } else {
    name = path;
  }

  stem = name;
  if (hasSuffixIgnoringCase(stem, ".gz")) {
    stem.erase(stem.size() - 3);
    archiveFlags |= GZIP;
  }
  if (hasSuffixIgnoringCase(stem, ".zip") || hasSuffixIgnoringCase(stem, ".epub")) {
    archiveFlags |= ZIP;
  }

  // The extension belongs to the last component of the name: an entry name
  // "OEBPS.d/chapter" has none, and a component that starts with its only dot
  // (".hidden") has none either.
  const size_t slash = stem.rfind('/');
  const size_t componentStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = stem.rfind('.');
  if (dot != std::string::npos && dot > componentStart) {
    extension = stem.substr(dot + 1);
    stem.erase(dot);
  }
}

bool ZLFile::exists() const {
  if (!infoFilled_) {
    fillInfo(0);
  }
  return info_.exists;
}

bool ZLFile::isDirectory() const {
  if (!infoFilled_) {
    fillInfo(0);
  }
  return info_.isDirectory;
}

int64_t ZLFile::size() const {
  if (!infoFilled_) {
    fillInfo(0);
  }
  return info_.size;
}

void ZLFile::fillInfo(int depth) const {
  infoFilled_ = true;
  info_ = Info();
  const ZLFSManager& manager = QVFSManager::instance();
  const int separator = manager.archiveSeparatorIndex(path);
  if (separator == -1) {
    const ZLFileStat stat = manager.statFile(path);
    info_.exists = stat.exists;
    info_.isDirectory = stat.isDirectory;
    info_.size = stat.size;
    return;
  }
  if (tooDeep(depth, path)) {
    return;
  }
  const ZLFile archive(path.substr(0, static_cast<size_t>(separator)));
  const qv_shared_ptr<ZLZipEntryCache> directory = zipEntries(archive, depth + 1);
  if (directory.isNull()) {
    return;
  }
  const ZLZipEntryCache::Info entry =
      directory->info(path.substr(static_cast<size_t>(separator) + 1));
  info_.exists = entry.offset != -1;
  info_.isDirectory = false;
  info_.size = info_.exists ? entry.uncompressedSize : archive.info_.size;
}

qv_shared_ptr<ZLZipEntryCache> ZLFile::zipEntries(const ZLFile& archive, int depth) {
  archive.fillInfo(depth);
  if (!archive.info_.exists || archive.info_.isDirectory || (archive.archiveFlags & ZIP) == 0) {
    return qv_shared_ptr<ZLZipEntryCache>();
  }
  const qv_shared_ptr<ZLInputStream> stream = archive.openInputStream(depth);
  if (stream.isNull()) {
    return qv_shared_ptr<ZLZipEntryCache>();
  }
  return ZLZipEntryCache::cacheFor(archive.path, *stream);
}

qv_shared_ptr<ZLInputStream> ZLFile::openInputStream() const {
  return openInputStream(0);
}

qv_shared_ptr<ZLInputStream> ZLFile::openInputStream(int depth) const {
  const ZLFSManager& manager = QVFSManager::instance();
  const int separator = manager.archiveSeparatorIndex(path);
  qv_shared_ptr<ZLInputStream> stream;
  if (separator == -1) {
    stream = manager.newFileInputStream(path);
  } else {
    if (tooDeep(depth, path)) {
      return stream;
    }
    const ZLFile archive(path.substr(0, static_cast<size_t>(separator)));
    qv_shared_ptr<ZLInputStream> base = archive.openInputStream(depth + 1);
    if (base.isNull() || (archive.archiveFlags & ZIP) == 0) {
      return stream;
    }
    stream =
        new ZLZipInputStream(base, archive.path, path.substr(static_cast<size_t>(separator) + 1));
  }
  if ((archiveFlags & GZIP) != 0) {
    stream = new ZLGzipInputStream(stream);
  }
  return stream;
}

qv_shared_ptr<ZLDir> ZLFile::openDirectory(bool createIfMissing) const {
  return openDirectory(createIfMissing, 0);
}

qv_shared_ptr<ZLDir> ZLFile::openDirectory(bool createIfMissing, int depth) const {
  if (!infoFilled_) {
    fillInfo(depth);
  }
  const ZLFSManager& manager = QVFSManager::instance();
  if (info_.exists) {
    if (info_.isDirectory) {
      return manager.newDirectory(path);
    }
    if ((archiveFlags & ZIP) != 0) {
      return new ZLZipDir(path);
    }
    return qv_shared_ptr<ZLDir>();
  }
  // Only plain folders are made: a path inside an archive would otherwise turn
  // into a folder literally named "book.epub:OEBPS" beside the book.
  if (createIfMissing && manager.archiveSeparatorIndex(path) == -1) {
    infoFilled_ = false;
    return manager.makeDirectories(path);
  }
  return qv_shared_ptr<ZLDir>();
}

std::string directoryPrefix(const std::string& filePath) {
  const ZLFSManager& manager = QVFSManager::instance();
  std::string path = filePath;
  manager.cleanArchivePath(path);
  const int separator = manager.archiveSeparatorIndex(path);
  const size_t slash = path.rfind('/');
  if (separator != -1 && (slash == std::string::npos || slash < static_cast<size_t>(separator))) {
    return path.substr(0, static_cast<size_t>(separator) + 1);
  }
  if (slash == std::string::npos) {
    return std::string();
  }
  return path.substr(0, slash + 1);
}

ZLFileExistence::ZLFileExistence() = default;
ZLFileExistence::~ZLFileExistence() = default;

bool ZLFileExistence::exists(const std::string& filePath) {
  // A clean entry of the archive looked at last is answered by that
  // archive's directory, a table already: kept among the answers as well,
  // each of a book's thousands of files was copied into a second table, a
  // third of a megabyte of fresh memory on the way to a long book's first
  // page.
  if (!archivePath_.empty()) {
    const int separator = QVFSManager::instance().archiveSeparatorIndex(filePath);
    if (separator == static_cast<int>(archivePath_.size()) &&
        filePath.compare(0, archivePath_.size(), archivePath_) == 0 &&
        isCleanEntryPath(filePath, separator)) {
      return inDirectory(filePath, separator);
    }
  }
  // One hash of the path whether it was asked before or not.
  const auto [answer, isNew] = answers_.try_emplace(filePath, false);
  if (isNew) {
    answer->second = lookUp(filePath);
  }
  return answer->second;
}

bool ZLFileExistence::isCleanEntryPath(std::string_view path, int separator) {
  // The archive part is the same book path each time: it is looked over
  // once, and only compared after that.
  const size_t at = static_cast<size_t>(separator);
  const std::string_view archive = path.substr(0, at);
  if (archive != plainArchive_) {
    if (!isPlainPath(archive)) return false;
    plainArchive_.assign(archive);
  }
  return isPlainPath(path.substr(at + 1));
}

bool ZLFileExistence::lookUp(const std::string& filePath) {
  // Only the cleaned path is wanted here: the name, stem and extension a
  // ZLFile also cuts out would be made for each of a book's files. A book's
  // entries nearly always come clean: they are looked at where they lie, and
  // copied only to be cleaned.
  const ZLFSManager& manager = QVFSManager::instance();
  std::string cleaned;
  const std::string* cleanPath = &filePath;
  int separator = manager.archiveSeparatorIndex(filePath);
  if (separator == -1 || !isCleanEntryPath(filePath, separator)) {
    cleaned = filePath;
    manager.cleanArchivePath(cleaned);
    cleanPath = &cleaned;
    separator = manager.archiveSeparatorIndex(cleaned);
  }
  const std::string& path = *cleanPath;
  if (separator == -1) {
    return ZLFile(path).exists();
  }
  // Every path of a batch names the same archive: it is compared where it
  // lies, and copied out only when it is another one.
  const std::string_view archivePath(path.data(), static_cast<size_t>(separator));
  if (archivePath_.empty() || archivePath != archivePath_) {
    std::string archive(archivePath);
    if (manager.archiveSeparatorIndex(archive) != -1) {
      return ZLFile(path).exists();  // nested: each level is read as ZLFile reads it
    }
    archivePath_ = std::move(archive);
    directory_ = ZLFile::zipEntries(ZLFile(archivePath_), 1);
  }
  return inDirectory(path, separator);
}

bool ZLFileExistence::inDirectory(std::string_view path, int separator) const {
  return !directory_.isNull() &&
         directory_->info(path.substr(static_cast<size_t>(separator) + 1)).offset != -1;
}
