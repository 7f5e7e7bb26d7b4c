// ZLUnixFSManager: ZLFSManager over POSIX files, folders and links.
#pragma once

#include "engine/base/zl_fs_manager.h"

// Adds no fields to its base, and its methods are const. The stream and directory factories return
// raw pointers to new objects they keep no hold of, so the caller takes ownership; rootDir wraps
// its directory in a shared pointer at once. makeDirectories can return null, so its result needs
// a test before use.
class ZLUnixFSManager : public ZLFSManager {
 public:
  std::string followLinks(const std::string& path) const override;
  void cleanPath(std::string& path) const override;
  ZLInputStream* newFileInputStream(const std::string& path) const override;
  ZLOutputStream* newFileOutputStream(const std::string& path) const override;
  ZLDir* newDirectory(const std::string& path) const override;
  ZLDir* makeDirectories(const std::string& path) const override;
  ZLFileStat statFile(const std::string& path) const override;
  bool deleteFile(const std::string& path) const override;
  std::string toUtf8Name(const std::string& name) const override;
  std::string typeOfFile(const std::string& path) const override;
  int archiveSeparatorIndex(const std::string& path) const override;
  qv_shared_ptr<ZLDir> rootDir() const override;
  std::string rootPath() const override;
  std::string parentOf(const std::string& path) const override;
  bool isRemovable(const std::string& path) const override;
};
