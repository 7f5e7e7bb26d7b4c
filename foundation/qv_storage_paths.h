// QVStoragePaths: path helpers over Documents, Caches and the main bundle,
// and the TXT import folder seen as a list of books.
//
// Names given to these helpers are single names or relative paths below the
// folder they name; one that climbs out of it ("..") gives "" and nothing is
// made. Without a home the root folders are "" and nothing is made relative
// to the working folder. Safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/data.h"
#include "platform/core/value.h"

class QVStoragePaths {
 public:
  static std::string GetHomeDirectoryPath();
  // nullopt when there is no Documents folder.
  static std::optional<std::string> GetDocumentPath();
  static std::string GetLibraryPath();
  static std::string GetCachePath();
  static std::string GetTmpPath();

  // Documents/name (Caches/name), made with its parents; when that fails
  // "create dir error: %@" is logged and the path is still answered.
  static std::string GetDirectoryForDocuments(const std::string& name);
  static std::string GetDirectoryForCaches(const std::string& name);
  // Documents/name, Caches/name; nothing is made.
  static std::string GetPathForDocuments(const std::string& name);
  static std::string GetPathForCaches(const std::string& name);
  // The folder made as above, joined with the name.
  static std::string GetPathForDocuments_inDir(const std::string& name, const std::string& dir);
  static std::string GetPathForCaches_inDir(const std::string& name, const std::string& dir);
  // The main bundle's resource folder joined with the name (or the folder
  // and then the name).
  static std::string GetPathForResource(const std::string& name);
  static std::string GetPathForResource_inDir(const std::string& name, const std::string& dir);

  // The file's bytes; nullopt when unreadable.
  static std::optional<pf::Data> GetDataForPath(const std::string& path);
  static std::optional<pf::Data> GetDataForResource_inDir(const std::string& name,
                                                         const std::string& dir);
  static std::optional<pf::Data> GetDataForDocuments_inDir(const std::string& name,
                                                          const std::string& dir);

  // Writes the property list atomically; false when nothing was written.
  static bool WriteFileArray_SpecifiedFile(const pf::Array& array, const std::string& path);
  static bool WriteFileDictionary_SpecifiedFile(const pf::Dictionary& dictionary,
                                                const std::string& path);

  static bool IsFileExists(const std::string& path);
  // Removes the item when there is one.
  static void DeleteFile(const std::string& path);
  // Every path below the folder, relative to it; empty for a folder that
  // cannot be walked.
  static std::vector<std::string> GetSubpathsAtPath(const std::string& path);
  // folder/name, made with its parents unless something is there already
  // (then "exist,%@" is logged with the name).
  static std::string CreateList_ListName(const std::string& folder, const std::string& name);
  // Removes everything inside Documents/name; the folder stays.
  static void deleteAllForDocumentsDir(const std::string& name);

  // The store-books folder joined with the name.
  static std::string epubFilePathWithFileName(const std::string& name);
  // The TXT import folder, made as QVSandbox makes it.
  static std::string outsideImportTxtFilesDirectoryPath();
  // The name in the TXT import folder when it ends in ".txt" exactly (letter
  // case counts) and the file is there; else "".
  static std::string txtFilePathWithFileName(const std::string& name);
  // One dictionary per file of the TXT import folder whose extension is
  // exactly "txt", in listing order: "url" (the path), "name" (without the
  // extension) and, when the attributes can be read, "size" and "time" (its
  // creation date).
  static pf::Array allTxtFilesAttributes();
  // Paths anywhere below the TXT import folder ending in ".txt" in any case.
  static size_t allTxtFilesCount();

  static uint32_t fileSizeAtPath_isDirectory(const std::string& path, bool* isDirectory = nullptr);
};
