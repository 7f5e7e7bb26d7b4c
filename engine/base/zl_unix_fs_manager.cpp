/*
 * Answers path questions by string work and file questions by direct system calls, keeping no
 * state between calls. Following links, creating folders, deleting and the removability check
 * handle only absolute paths, so the working directory has no say in them. Failures come back as
 * plain values such as null, false or an empty string.
 */
#include "engine/base/zl_unix_fs_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <vector>

#include "engine/base/text_utils.h"
#include "engine/base/zl_unix_file_input_stream.h"
#include "engine/base/zl_unix_file_output_stream.h"
#include "engine/base/zl_unix_fs_dir.h"

namespace {

constexpr int kMaxLinks = 256;
constexpr size_t kLinkBufferSize = 2048;

bool isAbsolute(const std::string& path) {
  return !path.empty() && path[0] == '/';
}

}  // namespace

std::string ZLUnixFSManager::followLinks(const std::string& path) const {
  if (!isAbsolute(path)) {
    return path;
  }
  std::set<std::string> visited;
  std::string current = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    visited.insert(current);
    char buffer[kLinkBufferSize];
    // readlink adds no NUL, so the length bounds the target. It fails on anything that is not a
    // link, which ends the chain; a completely filled buffer may hold a truncated target, so that
    // ends it too.
    const ssize_t length = readlink(current.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) {
      return current;
    }
    std::string target(buffer, static_cast<size_t>(length));
    // A relative target counts from the link's own folder: "/a/b" pointing to "c" leads to "/a/c".
    if (!isAbsolute(target)) {
      target = parentOf(current) + "/" + target;
    }
    cleanPath(target);
    // A loop ends here: with /a and /b linking to each other, starting at /a returns /a.
    if (visited.count(target) != 0) {
      return target;
    }
    current = target;
  }
  return std::string();
}

void ZLUnixFSManager::cleanPath(std::string& path) const {
  if (path == "~" || path.compare(0, 2, "~/") == 0) {
    path.erase(0, 1);
  }
  normalizePath(path);
}

ZLInputStream* ZLUnixFSManager::newFileInputStream(const std::string& path) const {
  return new ZLUnixFileInputStream(path);
}

ZLOutputStream* ZLUnixFSManager::newFileOutputStream(const std::string& path) const {
  return new ZLUnixFileOutputStream(path);
}

ZLDir* ZLUnixFSManager::newDirectory(const std::string& path) const {
  return new ZLUnixFSDir(path);
}

ZLDir* ZLUnixFSManager::makeDirectories(const std::string& path) const {
  if (!isAbsolute(path)) {
    return nullptr;
  }
  std::vector<std::string> missing;
  std::string walk = path;
  // Climbs until an existing folder is met, noting what is missing deepest first. With only /a
  // present, "/a/b/c" notes "/a/b/c", then "/a/b"; the reverse walk below creates parents before
  // children.
  while (walk.size() >= 2) {
    struct stat info;
    if (stat(walk.c_str(), &info) != 0) {
      missing.push_back(walk);
      const size_t slash = walk.rfind('/');
      if (slash == std::string::npos) {
        return nullptr;
      }
      walk.erase(slash);
    } else if (S_ISDIR(info.st_mode)) {
      break;
    } else {
      return nullptr;
    }
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (mkdir(it->c_str(), 0777) != 0) {
      // Another thread or process may have made it in the meantime.
      struct stat info;
      // errno must be tested before stat, which may overwrite it.
      if (errno != EEXIST || stat(it->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return nullptr;
      }
    }
  }
  return newDirectory(path);
}

ZLFileStat ZLUnixFSManager::statFile(const std::string& path) const {
  ZLFileStat result;
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    result.exists = true;
    result.isDirectory = S_ISDIR(info.st_mode);
    result.size = static_cast<int64_t>(info.st_size);
  }
  return result;
}

bool ZLUnixFSManager::deleteFile(const std::string& path) const {
  return isAbsolute(path) && unlink(path.c_str()) == 0;
}

std::string ZLUnixFSManager::toUtf8Name(const std::string& name) const {
  return name;
}

std::string ZLUnixFSManager::typeOfFile(const std::string&) const {
  return std::string();
}

int ZLUnixFSManager::archiveSeparatorIndex(const std::string& path) const {
  // The last colon wins, so nested archives split at the innermost one; "/a.zip:b" gives 6.
  const size_t index = path.rfind(':');
  return index == std::string::npos ? -1 : static_cast<int>(index);
}

qv_shared_ptr<ZLDir> ZLUnixFSManager::rootDir() const {
  return newDirectory(rootPath());
}

std::string ZLUnixFSManager::rootPath() const {
  return "/";
}

std::string ZLUnixFSManager::parentOf(const std::string& path) const {
  if (path == rootPath()) {
    return path;
  }
  const int index = lastNameDelimiter(path);
  // Index 0 means the entry sits directly under the root, where substr would give an empty string.
  if (index > 0) {
    return path.substr(0, static_cast<size_t>(index));
  }
  return rootPath();
}

bool ZLUnixFSManager::isRemovable(const std::string& path) const {
  // unlink changes the parent folder, so the write permission that counts is the folder's, not the
  // file's.
  return isAbsolute(path) && access(parentOf(path).c_str(), W_OK) == 0;
}
