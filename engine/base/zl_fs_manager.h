// ZLFSManager: the engine's one door to the platform's file system. It makes
// plain-file streams and folder listings and answers questions about paths.
// The one implementation is QVFSManager (POSIX, through ZLUnixFSManager),
// reached through QVFSManager::instance(). The manager keeps no state, so it
// may be called from several threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/qv_shared_ptr.h"

class ZLDir;
class ZLInputStream;
class ZLOutputStream;

struct ZLFileStat {
  bool exists = false;
  bool isDirectory = false;
  int64_t size = 0;  // bytes; never wrapped
};

class ZLFSManager {
 public:
  ZLFSManager() = default;
  virtual ~ZLFSManager();
  ZLFSManager(const ZLFSManager&) = delete;
  ZLFSManager& operator=(const ZLFSManager&) = delete;

  // For an absolute path, resolves symbolic links (a cycle ends at the first
  // repeated path; more than 256 links give ""); other paths are returned as is.
  virtual std::string followLinks(const std::string& path) const = 0;
  // Removes a leading "~" ("~" or "~/...") and normalises the path.
  virtual void cleanPath(std::string& path) const = 0;
  // New, unopened objects owned by the caller.
  virtual ZLInputStream* newFileInputStream(const std::string& path) const = 0;
  virtual ZLOutputStream* newFileOutputStream(const std::string& path) const = 0;
  virtual ZLDir* newDirectory(const std::string& path) const = 0;
  // Creates the folder and its missing parents; a new listing, or null on
  // failure or for a path that is not absolute.
  virtual ZLDir* makeDirectories(const std::string& path) const = 0;
  virtual ZLFileStat statFile(const std::string& path) const = 0;
  // Removes an absolute path's file; false on failure or for a relative path.
  virtual bool deleteFile(const std::string& path) const = 0;
  virtual std::string toUtf8Name(const std::string& name) const = 0;
  virtual std::string typeOfFile(const std::string& path) const = 0;
  // Position of the last ':' (archive separator), or -1.
  virtual int archiveSeparatorIndex(const std::string& path) const = 0;
  virtual qv_shared_ptr<ZLDir> rootDir() const = 0;
  virtual std::string rootPath() const = 0;
  // The root for the root; the part before lastNameDelimiter when that is past
  // position 0 (so an entry's parent is its archive); else the root.
  virtual std::string parentOf(const std::string& path) const = 0;
  // For an absolute path: whether the parent folder is writable.
  virtual bool isRemovable(const std::string& path) const = 0;

  // cleanPath of the whole path, or of the archive part and the entry part
  // separately when the path has a ':'.
  void cleanArchivePath(std::string& path) const;
  // Whether cleanArchivePath leaves a path whose archive separator is at
  // `separator` (not -1) as it is.
  static bool isCleanArchivePath(std::string_view path, int separator);
  // archiveSeparatorIndex when there is a ':', else the last '/' (or -1).
  int lastNameDelimiter(const std::string& path) const;
};
