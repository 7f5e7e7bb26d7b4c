/*
 * Does the file work behind the reader's folders: makes them and marks them as left out of
 * backups, moves imported books into place under a free name, records how a book arrived in an
 * extended attribute, and measures files and folders. Paths may come in plain or as file URLs;
 * pathFromFileURLText brings both to a plain path before the disk is touched. Failures are
 * reported through return values, some also logged.
 */
#include "foundation/qv_sandbox_helper.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

#include "foundation/qv_functions.h"
#include "foundation/qv_sandbox.h"
#include "platform/core/data.h"
#include "platform/core/error.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/core/pf_string.h"
#include "platform/net/url.h"
#include "platform/system/file_manager.h"

namespace {

// The longest start of valid UTF-8 `text` within `bytes`, cut between characters.
std::string utf8Prefix(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  // text[end] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut would
  // split a character, so it moves back: "aé" is three bytes, and a limit of 2 gives "a".
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

constexpr const char* kLog = "qv.sandbox";
constexpr std::string_view kFileScheme = "file://";
constexpr std::string_view kLocalhost = "localhost";

std::string lowercased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The size test comes first because the subtraction would wrap round for a text shorter than the
// suffix.
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// These texts are stored on disk and read back by fileImportTypeAttributeWithPath, so both places
// must change together, and files already marked keep the old text. An unknown number is stored as
// "itunesImport".
const char* importTypeText(int importType) {
  switch (importType) {
    case QVSandboxHelper::kImportWifi:
      return "wifiImport";
    case QVSandboxHelper::kImportThirdApp:
      return "thirdAppImport";
    default:
      return "itunesImport";
  }
}

// Adds up the entries below `folder`, whose own size is not counted. A 100-byte file beside a
// subfolder of size 4096 that holds a 50-byte file gives 100 + 4096 + 50 = 4246. A folder that
// cannot be opened adds nothing. Each level keeps its directory open while it descends, so the
// depth limit also bounds the open descriptors.
uint64_t folderSize(const std::string& folder, int depth) {
  DIR* dir = opendir(folder.c_str());
  if (!dir)
    return 0;
  uint64_t total = 0;
  const bool slashed = !folder.empty() && folder.back() == '/';
  while (const dirent* entry = readdir(dir)) {
    // Following these two would recurse into the folder itself and its parent.
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
      continue;
    const std::string child = folder + (slashed ? "" : "/") + entry->d_name;
    struct stat info;
    // lstat does not follow links, so a link counts with its own size and cannot lead the walk out
    // of the folder or round in a circle.
    if (lstat(child.c_str(), &info) != 0)
      continue;
    if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) {
      total += static_cast<uint64_t>(info.st_size);
    } else if (S_ISDIR(info.st_mode)) {
      // At the depth limit a subfolder still adds its own size, but its contents are left out.
      if (depth < QVSandboxHelper::kMaxFolderDepth)
        total += folderSize(child, depth + 1);
      total += static_cast<uint64_t>(info.st_size);
    }
  }
  closedir(dir);
  return total;
}

}  // namespace

bool QVSandboxHelper::createDirectoryAtPath(const std::string& path) {
  if (path.empty())
    return false;
  bool isDirectory = false;
  // Asked about the item itself, so a dangling link counts as something in
  // the way rather than as room for a new folder.
  if (pf::FileManager::attributesOfItem(path))
    return pf::FileManager::fileExists(path, &isDirectory) && isDirectory;
  if (!pf::FileManager::createDirectory(path, true))
    return false;
  // The result is ignored on purpose: a folder without the mark is still usable. Only a folder
  // made by this call is marked.
  addSkipBackupAttributeToItemAtURL(fileURLWithPath(path));
  return true;
}

std::string QVSandboxHelper::fileURLWithPath(const std::string& path) {
  return std::string(kFileScheme) + pf::percentEncodeURL(path);
}

std::optional<std::string> QVSandboxHelper::pathFromFileURLText(const std::string& text) {
  std::string_view rest = text;
  if (rest.substr(0, kFileScheme.size()) != kFileScheme)
    return text;
  rest.remove_prefix(kFileScheme.size());
  if (rest.substr(0, kLocalhost.size()) == kLocalhost)
    rest.remove_prefix(kLocalhost.size());
  return pf::percentDecode(rest);
}

bool QVSandboxHelper::addSkipBackupAttributeToItemAtURL(const std::string& fileURL) {
  const std::optional<std::string> path = pathFromFileURLText(fileURL);
  if (!path || path->empty() || !pf::FileManager::attributesOfItem(*path))
    return false;
  // Systems before 5.1 take the mark as a one-byte extended attribute; later ones have a setting
  // of their own.
  if (QVSystemVersion() < 5.1f) {
    const uint8_t one = 1;
    return pf::FileManager::setExtendedAttribute(*path, "com.apple.MobileBackup",
                                                 pf::Data(&one, 1));
  }
  const bool marked = pf::FileManager::setExcludedFromBackup(*path, true);
  if (!marked)
    pf::logWarning(kLog, "Error excluding %@ from backup %@", pf::path::lastComponent(*path),
                   "the mark could not be stored");
  return marked;
}

std::string QVSandboxHelper::moveImportFileToDestinationPathWithSourcePath(
    const std::string& source) {
  const std::optional<std::string> path = pathFromFileURLText(source);
  if (!path || path->empty())
    return "";
  // Lowercase serves only to recognise the type; the move uses the path as given, since file names
  // can be case-sensitive. "Book.PDF" is stored as "Book.pdf".
  const std::string lower = lowercased(*path);
  std::string extension;
  std::string folder;
  if (endsWith(lower, ".pdf")) {
    extension = "pdf";
    folder = QVSandbox::importedPDFBooksDirectory();
  } else if (endsWith(lower, ".txt")) {
    extension = "txt";
    folder = QVSandbox::importedTxtBooksDirectory();
  } else {
    return "";
  }
  if (folder.empty())
    return "";
  return moveFileToFolderUnderFreeName(*path, folder, extension);
}

std::string QVSandboxHelper::moveFileToFolderUnderFreeName(const std::string& source, const std::string& folder,
                                                           const std::string& extension,
                                                           const std::function<bool(const std::string&)>& taken) {
  // The name on disk is the one the shelf record will hold: a name that is
  // not UTF-8 (a GBK name from an old archive) would leave a record whose
  // file cannot be found.
  const std::string fullBase = pf::sanitizeUtf8(pf::path::deletingExtension(pf::path::lastComponent(source)));
  const std::string dot = extension.empty() ? "" : "." + pf::sanitizeUtf8(extension);
  // Attempt 0 tries the plain name, later ones add a counter. With "Novel.txt" and "Novel-1.txt"
  // present, the third try gives "Novel-2.txt". The move itself reports a taken name, so no
  // separate check for the file comes before it.
  for (int attempt = 0; attempt <= kMaxImportNameAttempts; ++attempt) {
    const std::string counter = attempt == 0 ? "" : "-" + std::to_string(attempt);
    // Leaves at least one byte for the base and keeps the unsigned subtraction below from
    // wrapping.
    if (counter.size() + dot.size() >= kMaxFileNameBytes) break;
    // The base gives way, not the counter or the extension: "-12" and ".txt" hold back seven
    // bytes, so shortened names still differ.
    const std::string base = utf8Prefix(fullBase, kMaxFileNameBytes - counter.size() - dot.size()) + counter;
    if (base.empty()) break;
    // The caller can refuse a name that is free on disk. It is asked about the base without its
    // extension, and a refusal uses up one attempt.
    if (taken && taken(base)) continue;
    const std::string target = pf::path::appendingComponent(folder, base + dot);
    pf::Error error;
    if (pf::FileManager::moveItem(source, target, &error))
      return target;
    // Only a taken name is worth another try; anything else fails for every name.
    if (error.code != pf::kFileErrorExists) {
      pf::logWarning(kLog, "cannot import %@: %@", pf::path::lastComponent(source),
                     error.message);
      return "";
    }
  }
  pf::logWarning(kLog, "cannot import %@: no name is free", pf::path::lastComponent(source));
  return "";
}

bool QVSandboxHelper::setFileImportTypeAttributeWithFilePath_importType(const std::string& path,
                                                                       int importType) {
  return pf::FileManager::setExtendedAttribute(path, kImportTypeAttribute,
                                               pf::Data::fromString(importTypeText(importType)));
}

// Reading can write: a missing, overlong or unknown mark is replaced by "itunesImport", so the
// next read finds a valid one. The answer is kImportITunes even if that write fails.
int QVSandboxHelper::fileImportTypeAttributeWithPath(const std::string& path) {
  const std::optional<pf::Data> stored =
      pf::FileManager::extendedAttribute(path, kImportTypeAttribute);
  if (stored && stored->length() <= kMaxImportTypeLength) {
    const std::string text(stored->view());
    if (text == "wifiImport")
      return kImportWifi;
    if (text == "thirdAppImport")
      return kImportThirdApp;
    if (text == "itunesImport")
      return kImportITunes;
  }
  setFileImportTypeAttributeWithFilePath_importType(path, kImportITunes);
  return kImportITunes;
}

// A missing item and an empty file both give 0, and a missing item sets `isDirectory` to false.
// For a folder this is the size of its own entry; folderSizeAtPath measures the contents.
uint32_t QVSandboxHelper::fileSizeAtPath_isDirectory(const std::string& path, bool* isDirectory) {
  const std::optional<pf::FileAttributes> attributes = pf::FileManager::attributesOfItem(path);
  if (isDirectory)
    *isDirectory = attributes && attributes->kind == pf::FileKind::Directory;
  if (!attributes)
    return 0;
  // A file past 4 GB reads as the largest size rather than wrapping round
  // to a small one.
  return static_cast<uint32_t>(
      std::min<uint64_t>(attributes->size, std::numeric_limits<uint32_t>::max()));
}

uint64_t QVSandboxHelper::folderSizeAtPath(const char* path) {
  if (!path)
    return 0;
  return folderSize(path, 0);
}

// An unpacked book is known by its META-INF/container.xml, which the EPUB container format
// requires. A packed ".epub" is a file, so it answers false.
bool QVSandboxHelper::directoryIsEpubFolder(const std::string& path) {
  bool isDirectory = false;
  if (!pf::FileManager::fileExists(path, &isDirectory) || !isDirectory)
    return false;
  return pf::FileManager::fileExists(pf::path::appendingComponent(path, "META-INF/container.xml"));
}
