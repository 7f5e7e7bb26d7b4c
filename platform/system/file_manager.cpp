/*
 * Works on files and folders through POSIX and Linux calls, reporting failure by result. Listings
 * and walks share listFolder, which gives them their stable order. moveItem first tries a rename
 * that refuses an existing target, and across file systems falls back to copyItem followed by
 * removeItem. copyItem runs the recursive copyTree, whose error code decides whether the target is
 * cleaned up, so the codes steer control flow as well as inform callers. A FileHandle owns one
 * descriptor from a successful open until closeFile or its destructor.
 */
#include "platform/system/file_manager.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/system/extended_attributes.h"

namespace pf {
namespace {

// Reads the whole folder and closes it before returning, so a recursive caller holds no descriptor
// per level. nullopt means the folder could not be opened, while an empty folder gives an empty
// list.
std::optional<std::vector<std::string>> listFolder(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  // readdir returns names in whatever order the file system keeps them; sorting makes walks
  // repeatable. The order is by byte, so "B" comes before "a".
  std::sort(names.begin(), names.end());
  return names;
}

// The state of one recursive walk. Once exceeded is set, every level returns and the caller
// discards what was found. The options are held by reference and must outlive the walk.
struct Walk {
  const WalkOptions& options;
  bool listFolders = false;
  std::vector<std::string> found;
  bool exceeded = false;

  void visit(const std::string& folder, const std::string& relative, int depth) {
    if (exceeded) return;
    // The root is depth 0. With maxDepth 1, files in root/a are still listed, but a folder
    // root/a/b fails the walk even when it is empty.
    if (depth > options.maxDepth) {
      exceeded = true;
      return;
    }
    const auto names = listFolder(folder);
    if (!names) return;  // an unreadable subfolder is skipped
    for (const std::string& name : *names) {
      // Skipped before the type is known, so a hidden folder is not entered either.
      if (options.skipHidden && name[0] == '.') continue;
      const std::string full = path::appendingComponent(folder, name);
      const std::string rel = relative.empty() ? name : relative + "/" + name;
      struct stat info;
      // lstat keeps a link to a folder from looking like a folder, so it is listed and not
      // followed. An entry that vanished since the listing is passed over.
      if (::lstat(full.c_str(), &info) != 0) continue;
      if (S_ISDIR(info.st_mode)) {
        // Added before the visit, so a folder precedes its contents in the result.
        if (listFolders) found.push_back(rel);
        visit(full, rel, depth + 1);
      } else {
        found.push_back(rel);
      }
      // Exactly maxEntries results are allowed; one more fails the walk. Folders count only when
      // they are listed.
      if (found.size() > options.maxEntries) exceeded = true;
      if (exceeded) return;
    }
  }
};

}  // namespace

bool FileManager::fileExists(const std::string& path, bool* isDirectory) {
  struct stat info;
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return false;
  // Written only on success, so a caller that ignores the result should initialise its flag first.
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
  // create_directories also returns false when the folder already exists, so its result is ignored
  // and the path is checked afterwards.
  std::filesystem::create_directories(path, error);
  bool isDirectory = false;
  return !error && fileExists(path, &isDirectory) && isDirectory;
}

std::optional<std::string> FileManager::moveAsideDamagedItem(const std::string& path) {
  struct stat info;
  // lstat lets a link whose target is gone be moved aside too.
  if (path.empty() || ::lstat(path.c_str(), &info) != 0) return std::nullopt;
  const auto now = static_cast<time_t>(Date::now().timeIntervalSince1970());
  struct tm utc{};
  char stamp[32] = "";
  if (::gmtime_r(&now, &utc) != nullptr) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  const std::string base = path + ".damaged-" + stamp;
  // A few tries: the names are per second, and a crash loop is what this
  // guards against.
  for (int attempt = 1; attempt <= 100; ++attempt) {
    // The first try has no number: "db.damaged-20240102-030405", then the same with "-2", up to
    // "-100". There is no existence check because moveItem refuses a taken name itself.
    const std::string aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    Error error;
    if (moveItem(path, aside, &error)) return aside;
    // Only a taken name is worth another try; any other error would most likely repeat.
    if (error.code != kFileErrorExists) {
      logWarning("pf.files", "cannot move %s aside: %s", path, error.message);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool FileManager::removeItem(const std::string& path) {
  if (path.empty()) return false;
  // Must come before the removal: the store finds entries by device and inode, which can no longer
  // be read from the path once the item is gone.
  detail::forgetFallbackAttributesBelow(path);
  std::error_code error;
  const auto removed = std::filesystem::remove_all(path, error);
  // remove_all counts what it deleted, so a folder with two files gives 3 and a missing path gives
  // 0, which is reported as false.
  return !error && removed != static_cast<std::uintmax_t>(-1) && removed > 0;
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path) {
  return listFolder(path);
}

static std::optional<std::vector<std::string>> walkBelow(const std::string& root,
                                                  const WalkOptions& options, bool listFolders) {
  bool isDirectory = false;
  // Lists the root once in advance because visit silently skips an unreadable folder; without this
  // an unreadable root would look like an empty one.
  if (!FileManager::fileExists(root, &isDirectory) || !isDirectory || !listFolder(root)) {
    return std::nullopt;
  }
  Walk walk{options, listFolders, {}, false};
  walk.visit(root, "", 0);
  if (walk.exceeded) {
    logWarning("pf.files", "the walk of %s passed its bounds", root);
    return std::nullopt;
  }
  // The list is a member, not a local variable, so without std::move it would be copied.
  return std::move(walk.found);
}

std::optional<std::vector<std::string>> FileManager::filesBelow(const std::string& root,
                                                                const WalkOptions& options) {
  return walkBelow(root, options, false);
}

std::optional<std::vector<std::string>> FileManager::subpathsAtPath(const std::string& root,
                                                                    const WalkOptions& options) {
  return walkBelow(root, options, true);
}

std::optional<uint64_t> FileManager::fileSize(const std::string& path) {
  struct stat info;
  // Follows links, so a link gives its target's size; attributesOfItem gives the link's own.
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

// ---- Moves and copies ----

namespace {

// Always returns false, so callers can report and leave in one statement. The error pointer may be
// null.
bool fail(Error* error, int code, const std::string& message) {
  if (error != nullptr) *error = Error{kFileErrorDomain, code, message};
  return false;
}

// Takes the error number as an argument because a later call, such as a close, may change errno
// before the report is made.
bool failErrno(Error* error, int err, const std::string& what, const std::string& path) {
  const int code = err == EEXIST || err == ENOTEMPTY ? kFileErrorExists : kFileErrorOther;
  return fail(error, code, what + " " + path + ": " + std::strerror(err));
}

// Copies until end of file. A write may take only part of the buffer: if 40000 of 65536 bytes go
// out, the inner loop sends the other 25536 before reading again. Calls interrupted by a signal
// are retried.
bool copyFileContents(int in, int out) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
  }
}

// Goes through FileManager's own calls, so it works wherever either item keeps its attributes. A
// value that cannot be set is logged and does not fail the copy.
void copyAttributes(const std::string& from, const std::string& to) {
  for (const std::string& name : FileManager::extendedAttributeNames(from)) {
    if (const auto value = FileManager::extendedAttribute(from, name)) {
      if (!FileManager::setExtendedAttribute(to, name, *value)) {
        logWarning("pf.files", "cannot carry the attribute %@ over to %@", name, to);
      }
    }
  }
}

// Copies one item to `to` without replacing anything; the deepest folder
// level is bounded like the walks'.
bool copyTree(const std::string& from, const std::string& to, int depth, Error* error) {
  if (depth > WalkOptions().maxDepth) return fail(error, kFileErrorOther, "too deep: " + from);
  struct stat info;
  if (::lstat(from.c_str(), &info) != 0) {
    // Only a missing top item is "no such item"; an entry that disappears while its folder is
    // being copied is an ordinary failure.
    return fail(error, depth == 0 && errno == ENOENT ? kFileErrorNoSuchItem : kFileErrorOther,
                "cannot read " + from + ": " + std::strerror(errno));
  }
  if (S_ISLNK(info.st_mode)) {
    // Some file systems report a link size of 0, so at least 255 bytes are allowed for. The extra
    // byte holds the terminator, which readlink does not write.
    std::vector<char> target(static_cast<size_t>(std::max<off_t>(info.st_size, 255)) + 1);
    const ssize_t n = ::readlink(from.c_str(), target.data(), target.size() - 1);
    if (n < 0) return failErrno(error, errno, "cannot read the link", from);
    target[static_cast<size_t>(n)] = '\0';
    if (::symlink(target.data(), to.c_str()) != 0) return failErrno(error, errno, "cannot link", to);
    return true;
  }
  if (S_ISDIR(info.st_mode)) {
    // The owner gets full access for now, so a folder with mode 0555 can be filled; the chmod
    // after the children restores the real mode.
    if (::mkdir(to.c_str(), (info.st_mode & 07777) | S_IRWXU) != 0) {
      return failErrno(error, errno, "cannot make", to);
    }
    const auto names = listFolder(from);
    if (!names) return fail(error, kFileErrorOther, "cannot list " + from);
    for (const std::string& name : *names) {
      if (!copyTree(path::appendingComponent(from, name), path::appendingComponent(to, name),
                    depth + 1, error)) {
        // copyItem leaves the target alone on "exists", so passing that code up from a nested
        // entry would leave a partial copy behind.
        if (error != nullptr) error->code = kFileErrorOther;  // only the top can be "exists"
        return false;
      }
    }
    // Done before the chmod, which may take away the write permission that setting attributes
    // needs.
    copyAttributes(from, to);
    ::chmod(to.c_str(), info.st_mode & 07777);
    return true;
  }
  if (!S_ISREG(info.st_mode)) return fail(error, kFileErrorOther, "not a file or folder: " + from);
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return failErrno(error, errno, "cannot open", from);
  // O_EXCL makes the open fail if the name is taken, even by a dangling link, so there is no gap
  // between checking and creating.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return failErrno(error, err, "cannot create", to);
  }
  const bool copied = copyFileContents(in, out);
  ::close(in);
  // The close comes first in the condition so that it runs even after a failed copy. Its result
  // matters because some file systems report write errors only then.
  if (::close(out) != 0 || !copied) return fail(error, kFileErrorOther, "cannot copy " + from);
  copyAttributes(from, to);
  return true;
}

}  // namespace

bool FileManager::copyItem(const std::string& from, const std::string& to, Error* error) {
  if (from.empty() || to.empty()) return fail(error, kFileErrorOther, "empty path");
  // The caller may pass no error, but the code is needed below to choose the cleanup, so it is
  // collected locally.
  Error local;
  if (copyTree(from, to, 0, &local)) return true;
  // The target was made by this copy unless it was there already.
  if (local.code == kFileErrorOther) removeItem(to);
  if (error != nullptr) *error = local;
  return false;
}

bool FileManager::moveItem(const std::string& from, const std::string& to, Error* error) {
  if (from.empty() || to.empty()) return fail(error, kFileErrorOther, "empty path");
  // The kernel checks the target and renames in one step, so of two moves racing for one name only
  // one can succeed.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  int err = errno;
  struct stat info;
  // A rename gives ENOENT both for a missing source and for a missing target folder; this check
  // tells them apart. errno was saved above because lstat may change it.
  if (::lstat(from.c_str(), &info) != 0) {
    return fail(error, kFileErrorNoSuchItem, "no item at " + from);
  }
  // Moving a folder into itself also gives EINVAL; the plain rename below then refuses it again.
  if (err == EINVAL || err == ENOSYS) {
    // A file system without no-replace renames: a hard link fails on an
    // existing name just as atomically. Folders cannot be linked; for them
    // the check and the rename are two steps.
    if (!S_ISDIR(info.st_mode)) {
      // The item briefly has both names. It keeps its inode throughout, and with it its
      // attributes.
      if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
      }
      err = errno;
    } else if (::lstat(to.c_str(), &info) == 0) {
      err = EEXIST;
    } else if (::rename(from.c_str(), to.c_str()) == 0) {
      return true;
    } else {
      err = errno;
    }
  }
  // A failed link or plain rename may also have set EXDEV above, so those paths end here too.
  if (err == EXDEV) {
    if (!copyItem(from, to, error)) return false;
    // The target is complete by now, so a leftover source is only logged and the move still counts
    // as done.
    if (!removeItem(from)) {
      logWarning("pf.files", "moved %@ by copying it but cannot remove the original", from);
    }
    return true;
  }
  return failErrno(error, err, "cannot move " + from + " to", to);
}

std::optional<FileAttributes> FileManager::attributesOfItem(const std::string& path) {
  struct statx info;
  if (path.empty() || ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
                              STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
    return std::nullopt;
  }
  const auto seconds = [](const statx_timestamp& t) {
    return Date(static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9);
  };
  FileAttributes attributes;
  const mode_t mode = info.stx_mode;
  attributes.kind = S_ISREG(mode)   ? FileKind::Regular
                    : S_ISDIR(mode) ? FileKind::Directory
                    : S_ISLNK(mode) ? FileKind::SymbolicLink
                                    : FileKind::Other;
  attributes.size = info.stx_size;
  // The mask tells whether the file system really supplied a birth time; the request alone does
  // not guarantee one.
  attributes.creationDate =
      seconds((info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime);
  attributes.modificationDate = seconds(info.stx_mtime);
  // Drops the file type bits: 0100644 becomes 0644.
  attributes.permissions = mode & 07777;
  return attributes;
}

std::optional<uint64_t> FileManager::freeSpaceAtPath(const std::string& path) {
  struct statvfs info;
  if (path.empty() || ::statvfs(path.c_str(), &info) != 0) return std::nullopt;
  // f_bavail counts blocks of f_frsize bytes, so 1000 blocks of 4096 give 4096000. The cast comes
  // first to make the product 64-bit.
  return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

// ---- FileHandle ----

// Handles are for regular files only: opened without waiting (a FIFO or a
// device would block or never end), checked, then made blocking again.
Ref<FileHandle> FileHandle::openExisting(const std::string& path, int flags) {
  if (path.empty()) return nullptr;
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  // Folds three outcomes into -1: fstat failed, not a regular file, or flags unreadable. One
  // branch then closes the descriptor for all of them.
  const int status = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ::fcntl(fd, F_GETFL) : -1;
  if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
    ::close(fd);
    return nullptr;
  }
  auto handle = make<FileHandle>();
  // From here the handle owns the descriptor and its destructor closes it.
  handle->fd_ = fd;
  return handle;
}

Ref<FileHandle> FileHandle::fileHandleForReadingAtPath(const std::string& path) {
  return openExisting(path, O_RDONLY);
}

Ref<FileHandle> FileHandle::fileHandleForWritingAtPath(const std::string& path) {
  return openExisting(path, O_WRONLY);
}

Ref<FileHandle> FileHandle::fileHandleForUpdatingAtPath(const std::string& path) {
  return openExisting(path, O_RDWR);
}

FileHandle::~FileHandle() { closeFile(); }

Data FileHandle::readDataOfLength(size_t length) {
  if (fd_ < 0 || length == 0) return Data();
  length = std::min(length, kMaxReadLength);
  std::vector<uint8_t> bytes(length);
  size_t got = 0;
  // A single read may return less than asked, so the loop goes on until the length or the end of
  // the file is reached.
  while (got < length) {
    const ssize_t n = ::read(fd_, bytes.data() + got, length - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes already read in this call are dropped. The flag is not cleared by later reads, so
      // readDataToEndOfFile keeps returning nullopt on this handle.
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
    // Checked before appending, so a file of exactly the limit passes: with 100000, pieces of
    // 65536 and 34464 fit, and one more byte fails.
    if (all.size() + piece.length() > limit) return std::nullopt;
    all.insert(all.end(), piece.bytes(), piece.bytes() + piece.length());
  }
  return Data(std::move(all));
}

uint64_t FileHandle::offsetInFile() const {
  if (fd_ < 0) return 0;
  const off_t offset = ::lseek(fd_, 0, SEEK_CUR);
  // An error also gives 0, so the result cannot be told from the start of the file.
  return offset < 0 ? 0 : static_cast<uint64_t>(offset);
}

bool FileHandle::seekToFileOffset(uint64_t offset) {
  // off_t is signed, and a larger value would turn negative in the cast.
  if (fd_ < 0 || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

uint64_t FileHandle::seekToEndOfFile() {
  if (fd_ < 0) return 0;
  const off_t offset = ::lseek(fd_, 0, SEEK_END);
  return offset < 0 ? 0 : static_cast<uint64_t>(offset);
}

// Repeats after short writes, so true means every byte was accepted. Empty data succeeds on any
// open handle.
bool FileHandle::writeData(const Data& data) {
  if (fd_ < 0) return false;
  for (size_t done = 0; done < data.length();) {
    const ssize_t n = ::write(fd_, data.bytes() + done, data.length() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool FileHandle::truncateFileAtOffset(uint64_t offset) {
  if (fd_ < 0 || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  // ftruncate leaves the offset where it was. After cutting a file from 100 bytes to 40, a write
  // at the old offset 100 would leave a gap of 60 zero bytes, hence the seek.
  return ::ftruncate(fd_, static_cast<off_t>(offset)) == 0 &&
         ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool FileHandle::synchronizeFile() { return fd_ >= 0 && ::fsync(fd_) == 0; }

// Resetting the descriptor makes a second call harmless, such as the destructor's after an
// explicit close; otherwise it could close an unrelated file that had been given the same number.
void FileHandle::closeFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace pf
