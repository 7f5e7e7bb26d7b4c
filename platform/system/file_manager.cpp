#include "platform/system/file_manager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/core/logger.h"
#include "platform/core/path.h"

namespace pf {
namespace {

std::optional<std::vector<std::string>> listFolder(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

struct Walk {
  const WalkOptions& options;
  std::vector<std::string> found;
  bool exceeded = false;

  void visit(const std::string& folder, const std::string& relative, int depth) {
    if (exceeded) return;
    if (depth > options.maxDepth) {
      exceeded = true;
      return;
    }
    const auto names = listFolder(folder);
    if (!names) return;  // an unreadable subfolder is skipped
    for (const std::string& name : *names) {
      if (options.skipHidden && name[0] == '.') continue;
      const std::string full = path::appendingComponent(folder, name);
      const std::string rel = relative.empty() ? name : relative + "/" + name;
      struct stat info;
      if (::lstat(full.c_str(), &info) != 0) continue;
      if (S_ISDIR(info.st_mode)) {
        visit(full, rel, depth + 1);
      } else {
        found.push_back(rel);
      }
      if (found.size() > options.maxEntries) exceeded = true;
      if (exceeded) return;
    }
  }
};

}  // namespace

bool FileManager::fileExists(const std::string& path, bool* isDirectory) {
  struct stat info;
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return false;
  if (isDirectory != nullptr) *isDirectory = S_ISDIR(info.st_mode);
  return true;
}

bool FileManager::isRegularFile(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FileManager::createDirectory(const std::string& path, bool withIntermediates) {
  if (path.empty()) return false;
  std::error_code error;
  if (!withIntermediates) return std::filesystem::create_directory(path, error) && !error;
  std::filesystem::create_directories(path, error);
  bool isDirectory = false;
  return !error && fileExists(path, &isDirectory) && isDirectory;
}

bool FileManager::removeItem(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  const auto removed = std::filesystem::remove_all(path, error);
  return !error && removed != static_cast<std::uintmax_t>(-1) && removed > 0;
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path) {
  return listFolder(path);
}

std::optional<std::vector<std::string>> FileManager::filesBelow(const std::string& root,
                                                                const WalkOptions& options) {
  bool isDirectory = false;
  if (!fileExists(root, &isDirectory) || !isDirectory || !listFolder(root)) return std::nullopt;
  Walk walk{options, {}, false};
  walk.visit(root, "", 0);
  if (walk.exceeded) {
    logWarning("pf.files", "the walk of %s passed its bounds", root);
    return std::nullopt;
  }
  return std::move(walk.found);
}

std::optional<uint64_t> FileManager::fileSize(const std::string& path) {
  struct stat info;
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

// ---- FileHandle ----

Ref<FileHandle> FileHandle::fileHandleForReadingAtPath(const std::string& path) {
  const int fd = openRegularFileForReading(path);
  if (fd < 0) return nullptr;
  auto handle = make<FileHandle>();
  handle->fd_ = fd;
  return handle;
}

FileHandle::~FileHandle() { closeFile(); }

Data FileHandle::readDataOfLength(size_t length) {
  if (fd_ < 0 || length == 0) return Data();
  length = std::min(length, kMaxReadLength);
  std::vector<uint8_t> bytes(length);
  size_t got = 0;
  while (got < length) {
    const ssize_t n = ::read(fd_, bytes.data() + got, length - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      return Data();
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return Data(std::move(bytes));
}

std::optional<Data> FileHandle::readDataToEndOfFile(size_t limit) {
  std::vector<uint8_t> all;
  for (;;) {
    const Data piece = readDataOfLength(64 * 1024);
    if (failed_) return std::nullopt;
    if (piece.isEmpty()) break;
    if (all.size() + piece.length() > limit) return std::nullopt;
    all.insert(all.end(), piece.bytes(), piece.bytes() + piece.length());
  }
  return Data(std::move(all));
}

uint64_t FileHandle::offsetInFile() const {
  if (fd_ < 0) return 0;
  const off_t offset = ::lseek(fd_, 0, SEEK_CUR);
  return offset < 0 ? 0 : static_cast<uint64_t>(offset);
}

bool FileHandle::seekToFileOffset(uint64_t offset) {
  if (fd_ < 0 || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

uint64_t FileHandle::seekToEndOfFile() {
  if (fd_ < 0) return 0;
  const off_t offset = ::lseek(fd_, 0, SEEK_END);
  return offset < 0 ? 0 : static_cast<uint64_t>(offset);
}

void FileHandle::closeFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace pf
