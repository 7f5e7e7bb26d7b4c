/*
 * Builds paths below the Documents, Caches, resource and book folders and does small file work on
 * them. A caller's name goes through joined(), which answers "" for a missing root or a name that
 * leaves its folder. That "" is the failure signal: making a folder, reading data and writing a
 * list each stop on it instead of touching the disk. The roots are asked for afresh on each call
 * and the class keeps no state, so a changed home shows at once.
 */
#include "foundation/qv_storage_paths.h"

#include <algorithm>
#include <cctype>

#include "foundation/qv_sandbox.h"
#include "foundation/qv_sandbox_helper.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/core/plist.h"
#include "platform/system/bundle.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"

namespace {

constexpr const char* kLog = "qv.storage";

// A name stays below its folder: no absolute path, no ".." component.
bool staysInside(const std::string& name) {
  if (!name.empty() && name.front() == '/')
    return false;
  // Walks the components between slashes and compares each whole one, so "a/../b" fails at its
  // second component while "a..b" passes.
  size_t start = 0;
  // The "<=" gives a turn to the empty component of "" or after a trailing slash; after the last
  // component start is size() + 1, which ends the loop.
  while (start <= name.size()) {
    const size_t end = std::min(name.find('/', start), name.size());
    if (name.compare(start, end - start, "..") == 0)
      return false;
    start = end + 1;
  }
  return true;
}

// folder/name; "" without the folder or for a name leaving it.
std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty() || !staysInside(name))
    return "";
  return pf::path::appendingComponent(folder, name);
}

// Answers the path whether or not the folder could be made, so a result other than "" does not
// prove that the folder exists.
std::string madeDirectory(const std::string& path) {
  if (path.empty())
    return "";
  if (!pf::FileManager::createDirectory(path, true))
    pf::logWarning(kLog, "create dir error: %@", "cannot create " + path);
  return path;
}

// The length test has to come first: for "a" and ".txt" the difference 1 - 4 would wrap to a huge
// size_t and substr() would throw.
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string QVStoragePaths::GetHomeDirectoryPath() { return pf::Sandbox::home(); }

std::optional<std::string> QVStoragePaths::GetDocumentPath() {
  std::string documents = pf::Sandbox::documentsPath();
  if (documents.empty())
    return std::nullopt;
  return documents;
}

std::string QVStoragePaths::GetLibraryPath() { return pf::Sandbox::libraryPath(); }
std::string QVStoragePaths::GetCachePath() { return pf::Sandbox::cachesPath(); }
std::string QVStoragePaths::GetTmpPath() { return pf::Sandbox::tmpPath(); }

std::string QVStoragePaths::GetDirectoryForDocuments(const std::string& name) {
  return madeDirectory(GetPathForDocuments(name));
}
std::string QVStoragePaths::GetDirectoryForCaches(const std::string& name) {
  return madeDirectory(GetPathForCaches(name));
}
std::string QVStoragePaths::GetPathForDocuments(const std::string& name) {
  return joined(pf::Sandbox::documentsPath(), name);
}
std::string QVStoragePaths::GetPathForCaches(const std::string& name) {
  return joined(pf::Sandbox::cachesPath(), name);
}
std::string QVStoragePaths::GetPathForDocuments_inDir(const std::string& name,
                                                      const std::string& dir) {
  return joined(GetDirectoryForDocuments(dir), name);
}
std::string QVStoragePaths::GetPathForCaches_inDir(const std::string& name,
                                                   const std::string& dir) {
  return joined(GetDirectoryForCaches(dir), name);
}
std::string QVStoragePaths::GetPathForResource(const std::string& name) {
  return joined(pf::Bundle::mainBundle()->resourcePath(), name);
}
std::string QVStoragePaths::GetPathForResource_inDir(const std::string& name,
                                                     const std::string& dir) {
  // Folder and name are checked one by one, so the name "../x" is refused even where dir/../x
  // would still lie in the resource folder.
  return joined(joined(pf::Bundle::mainBundle()->resourcePath(), dir), name);
}

std::optional<pf::Data> QVStoragePaths::GetDataForPath(const std::string& path) {
  if (path.empty())
    return std::nullopt;
  return pf::Data::contentsOfFile(path);
}
std::optional<pf::Data> QVStoragePaths::GetDataForResource_inDir(const std::string& name,
                                                                const std::string& dir) {
  return GetDataForPath(GetPathForResource_inDir(name, dir));
}
std::optional<pf::Data> QVStoragePaths::GetDataForDocuments_inDir(const std::string& name,
                                                                 const std::string& dir) {
  return GetDataForPath(GetPathForDocuments_inDir(name, dir));
}

bool QVStoragePaths::WriteFileArray_SpecifiedFile(const pf::Array& array,
                                                  const std::string& path) {
  // The parent folder is not made here: a path into a missing one gives false.
  return !path.empty() && pf::plist::writeToFile(pf::Value(array), path);
}
bool QVStoragePaths::WriteFileDictionary_SpecifiedFile(const pf::Dictionary& dictionary,
                                                       const std::string& path) {
  return !path.empty() && pf::plist::writeToFile(pf::Value(dictionary), path);
}

// Goes by attributes, so a folder counts as existing just as a file does, and DeleteFile() removes
// either.
bool QVStoragePaths::IsFileExists(const std::string& path) {
  return pf::FileManager::attributesOfItem(path).has_value();
}

void QVStoragePaths::DeleteFile(const std::string& path) {
  if (IsFileExists(path))
    pf::FileManager::removeItem(path);
}

std::vector<std::string> QVStoragePaths::GetSubpathsAtPath(const std::string& path) {
  return pf::FileManager::subpathsAtPath(path).value_or(std::vector<std::string>());
}

std::string QVStoragePaths::CreateList_ListName(const std::string& folder,
                                                const std::string& name) {
  const std::string path = joined(folder, name);
  if (path.empty())
    return "";
  // Whatever is there already stays as it is. The result of a new creation is not looked at, so
  // the path comes back in either case.
  if (IsFileExists(path))
    pf::logInfo(kLog, "exist,%@", name);
  else
    pf::FileManager::createDirectory(path, true);
  return path;
}

void QVStoragePaths::deleteAllForDocumentsDir(const std::string& name) {
  // Asks for the plain path, not GetDirectoryForDocuments(), so clearing a folder that is not
  // there does not make it.
  const std::string folder = GetPathForDocuments(name);
  if (folder.empty())
    return;
  // The listing gives bare names, so each is joined to the folder again; a failed listing becomes
  // an empty one and removes nothing.
  for (const std::string& entry :
       pf::FileManager::contentsOfDirectory(folder).value_or(std::vector<std::string>()))
    pf::FileManager::removeItem(pf::path::appendingComponent(folder, entry));
}

std::string QVStoragePaths::epubFilePathWithFileName(const std::string& name) {
  return joined(QVSandbox::qvCorporationBooksDirectory(), name);
}

std::string QVStoragePaths::outsideImportTxtFilesDirectoryPath() {
  return QVSandbox::importedTxtBooksDirectory();
}

std::string QVStoragePaths::txtFilePathWithFileName(const std::string& name) {
  if (!endsWith(name, ".txt"))
    return "";
  const std::string path = joined(outsideImportTxtFilesDirectoryPath(), name);
  return !path.empty() && pf::FileManager::fileExists(path) ? path : "";
}

pf::Array QVStoragePaths::allTxtFilesAttributes() {
  pf::Array files;
  const std::string folder = outsideImportTxtFilesDirectoryPath();
  if (folder.empty())
    return files;
  // Looks at the top level only, whereas allTxtFilesCount() walks the subfolders, so the two can
  // give different numbers.
  for (const std::string& entry :
       pf::FileManager::contentsOfDirectory(folder).value_or(std::vector<std::string>())) {
    const std::string path = pf::path::appendingComponent(folder, entry);
    // The second test keeps out a folder that happens to be named like "notes.txt".
    if (pf::path::extension(entry) != "txt" || !pf::FileManager::isRegularFile(path))
      continue;
    pf::Dictionary file{{"url", pf::Value(path)},
                        {"name", pf::Value(pf::path::deletingExtension(entry))}};
    // The file may vanish after the listing; it is then still reported, without "size" and "time".
    if (const auto attributes = pf::FileManager::attributesOfItem(path)) {
      file.set("size", pf::Value(static_cast<int64_t>(attributes->size)));
      file.set("time", pf::Value(attributes->creationDate));
    }
    files.add(pf::Value(file));
  }
  return files;
}

size_t QVStoragePaths::allTxtFilesCount() {
  const std::string folder = outsideImportTxtFilesDirectoryPath();
  if (folder.empty())
    return 0;
  size_t count = 0;
  for (std::string path : GetSubpathsAtPath(folder)) {
    // tolower() is undefined for negative values other than EOF, and the bytes of non-ASCII UTF-8
    // text are negative where char is signed; hence the unsigned char.
    std::transform(path.begin(), path.end(), path.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (endsWith(path, ".txt"))
      ++count;
  }
  return count;
}

uint32_t QVStoragePaths::fileSizeAtPath_isDirectory(const std::string& path, bool* isDirectory) {
  return QVSandboxHelper::fileSizeAtPath_isDirectory(path, isDirectory);
}
