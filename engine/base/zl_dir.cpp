/*
 * Cleans a folder or archive path once, at construction, then builds entry paths from it by
 * joining strings.
 */
#include "engine/base/zl_dir.h"

#include "engine/base/qv_fs_manager.h"

ZLDir::ZLDir(const std::string& path) : path_(path) {
  QVFSManager::instance().cleanArchivePath(path_);
}

ZLDir::~ZLDir() = default;

bool ZLDir::atRoot() const {
  return path_ == QVFSManager::instance().rootPath();
}

std::string ZLDir::childPath(const std::string& name) const {
  if (name == "..") {
    return QVFSManager::instance().parentOf(path_);
  }
  // The root "/" already ends in a slash: another would turn "/a" into "//a".
  if (atRoot()) {
    return path_ + name;
  }
  return path_ + separator() + name;
}
