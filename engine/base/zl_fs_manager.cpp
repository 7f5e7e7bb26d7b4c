#include "engine/base/zl_fs_manager.h"

#include <string_view>

#include "engine/base/text_utils.h"

ZLFSManager::~ZLFSManager() = default;

void ZLFSManager::cleanArchivePath(std::string& path) const {
  const int index = archiveSeparatorIndex(path);
  if (index == -1) {
    cleanPath(path);
    return;
  }
  if (isCleanArchivePath(path, index)) {
    return;
  }
  std::string archive = path.substr(0, static_cast<size_t>(index));
  std::string entry = path.substr(static_cast<size_t>(index) + 1);
  cleanPath(archive);
  cleanPath(entry);
  path = archive + ":" + entry;
}

bool ZLFSManager::isCleanArchivePath(std::string_view path, int separator) {
  // cleanPath leaves plain parts as they are: a book's entries, looked at
  // by the thousand, are not cut apart and joined again for nothing.
  const size_t at = static_cast<size_t>(separator);
  return isPlainPath(path.substr(0, at)) && isPlainPath(path.substr(at + 1));
}

int ZLFSManager::lastNameDelimiter(const std::string& path) const {
  const int index = archiveSeparatorIndex(path);
  if (index != -1) {
    return index;
  }
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? -1 : static_cast<int>(slash);
}
