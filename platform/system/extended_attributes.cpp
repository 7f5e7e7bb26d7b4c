// Extended attributes and backup exclusion of FileManager.
//
// The fallback store keeps one small property list per item in
// <home>/Library/ExtendedAttributes, named "<device>-<inode>.plist", holding
// the item's birth time (where the file system keeps one) and its attributes.
// The birth time tells a reused inode from the item the entry was made for:
// an entry whose birth time no longer matches is stale and dropped. One lock
// guards every read-modify-write of the store.
#include "platform/system/extended_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/core/plist.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"

namespace pf {
namespace {

// Added to names on the way to the kernel and stripped when listing; the fallback store keeps
// names without it.
constexpr const char* kUserPrefix = "user.";
constexpr const char* kBackupExclusionName = "pf.excluded-from-backup";

// Atomic because it is read without holding the store lock.
std::atomic<bool> fallbackForced{false};

std::mutex& storeMutex() {
  static std::mutex mutex;
  return mutex;
}

// Names an item by what it is rather than by its path, so an entry in the store still fits after a
// rename within the same file system.
struct Identity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t birth = 0;  // nanoseconds, 0 when unknown
};

// With followLinks the identity is that of a link's target, matching the xattr calls here, which
// follow links too. Without it, the link itself is identified.
std::optional<Identity> identityOf(const std::string& path, bool followLinks) {
  struct statx info;
  const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
  if (path.empty() ||
      ::statx(AT_FDCWD, path.c_str(), flags, STATX_INO | STATX_BTIME, &info) != 0) {
    return std::nullopt;
  }
  Identity id;
  // The major number fills the upper 32 bits: device 8:1 becomes 8 * 2^32 + 1 = 34359738369.
  id.device = (uint64_t{info.stx_dev_major} << 32) | info.stx_dev_minor;
  id.inode = info.stx_ino;
  // The kernel clears this bit when the file system has no birth time. The birth then stays 0, and
  // an entry saved with 0 still matches.
  if (info.stx_mask & STATX_BTIME) {
    id.birth = int64_t{info.stx_btime.tv_sec} * 1000000000 + info.stx_btime.tv_nsec;
  }
  return id;
}

// Empty when there is no library folder; entryPath passes that on, so loading finds nothing and
// saving fails.
std::string storeFolder() {
  const std::string library = Sandbox::libraryPath();
  return library.empty() ? std::string() : path::appendingComponent(library, "ExtendedAttributes");
}

std::string entryPath(const Identity& id) {
  const std::string folder = storeFolder();
  if (folder.empty()) return "";
  return path::appendingComponent(
      folder, std::to_string(id.device) + "-" + std::to_string(id.inode) + ".plist");
}

// The item's stored attributes (empty when none); store lock held.
Dictionary loadEntryLocked(const Identity& id) {
  const std::string file = entryPath(id);
  if (file.empty() || !FileManager::fileExists(file)) return Dictionary();
  const Value root = plist::readFile(file);
  const Dictionary* entry = root.dictionary();
  const Value held = entry ? entry->get("attributes") : Value();
  const Dictionary* attributes = held.dictionary();
  // A missing entry also leaves attributes null, so the first test keeps entry from being
  // dereferenced when the file held no dictionary.
  if (attributes == nullptr || entry->get("birth").integerValue() != id.birth) {
    // Damaged, or left by an item that no longer exists: its inode now
    // belongs to another item.
    ::unlink(file.c_str());
    return Dictionary();
  }
  return attributes->copy();
}

// Replaces the whole entry, so callers load, change and save under one hold of the store lock. An
// empty dictionary deletes the file, and a file already gone counts as success.
bool saveEntryLocked(const Identity& id, const Dictionary& attributes) {
  const std::string file = entryPath(id);
  if (file.empty()) return false;
  if (attributes.isEmpty()) {
    return ::unlink(file.c_str()) == 0 || errno == ENOENT;
  }
  // Created on the first save, which lets forgetFallbackAttributesBelow take a missing folder to
  // mean there is nothing to forget.
  if (!FileManager::createDirectory(storeFolder(), true)) return false;
  Error error;
  if (!plist::writeToFile(Dictionary{{"birth", id.birth}, {"attributes", attributes}}, file,
                          &error)) {
    logWarning("pf.files", "cannot keep extended attributes in %@: %@", file, error.message);
    return false;
  }
  return true;
}

// These errors send a value to the fallback store: ENOTSUP where the file system lacks such
// attributes, EPERM where the kernel refuses them for this kind of item.
bool refusedByFileSystem(int error) { return error == ENOTSUP || error == EPERM; }

// Reads the attribute from the file system, growing the buffer on demand. A 1000-byte value fails
// with ERANGE at 256 bytes, the size query answers 1000, and the second pass reads it. On failure
// nullopt is returned and *error says why.
std::optional<Data> readReal(const std::string& path, const std::string& name, int* error) {
  const std::string full = kUserPrefix + name;
  std::vector<uint8_t> buffer(256);
  // Bounded, because another process may keep enlarging the value between the size query and the
  // read.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t n = ::getxattr(path.c_str(), full.c_str(), buffer.data(), buffer.size());
    if (n >= 0) {
      buffer.resize(static_cast<size_t>(n));
      return Data(std::move(buffer));
    }
    if (errno != ERANGE) {
      *error = errno;
      return std::nullopt;
    }
    // It grew between the calls, or the first guess was small.
    const ssize_t needed = ::getxattr(path.c_str(), full.c_str(), nullptr, 0);
    // Checked before the resize, so an oversized attribute is reported as E2BIG without allocating
    // room for it.
    if (needed < 0 || static_cast<size_t>(needed) > FileManager::kMaxExtendedAttributeLength) {
      *error = needed < 0 ? errno : E2BIG;
      return std::nullopt;
    }
    buffer.resize(static_cast<size_t>(needed));
  }
  *error = EAGAIN;
  return std::nullopt;
}

std::vector<std::string> realNames(const std::string& path) {
  std::vector<std::string> names;
  const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
  if (size <= 0) return names;
  std::string list(static_cast<size_t>(size), '\0');
  const ssize_t got = ::listxattr(path.c_str(), list.data(), list.size());
  if (got <= 0) return names;
  list.resize(static_cast<size_t>(got));
  const std::string prefix = kUserPrefix;
  // The kernel returns names back to back, each ended by a NUL: "user.a\0security.b\0" yields "a".
  // Names outside the user prefix are skipped, as is a bare prefix with nothing after it.
  for (size_t start = 0; start < list.size();) {
    const size_t end = list.find('\0', start);
    const std::string name = list.substr(start, end == std::string::npos ? end : end - start);
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
      names.push_back(name.substr(prefix.size()));
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return names;
}

}  // namespace

void FileManager::setExtendedAttributeFallbackForced(bool forced) { fallbackForced = forced; }

// Tries the file system first and the store when the file system refuses. A value thus normally
// lives in one place, and readers look in the file system before the store.
bool FileManager::setExtendedAttribute(const std::string& path, const std::string& name,
                                       const Data& value) {
  if (name.empty() || value.length() > kMaxExtendedAttributeLength) return false;
  const auto id = identityOf(path, true);
  if (!id) return false;
  if (!fallbackForced) {
    const std::string full = kUserPrefix + name;
    if (::setxattr(path.c_str(), full.c_str(), value.bytes(), value.length(), 0) == 0) {
      // A value kept in the store earlier would show up again in the names.
      std::lock_guard<std::mutex> lock(storeMutex());
      Dictionary stored = loadEntryLocked(*id);
      if (stored.remove(name)) saveEntryLocked(*id, stored);
      return true;
    }
    // errno is still that of setxattr, as no other call has run since. Other errors, such as a
    // full disk, are reported rather than hidden by the store.
    if (!refusedByFileSystem(errno)) return false;
  }
  // Held from load to save; released in between, two writers could each save a copy lacking the
  // other's attribute.
  std::lock_guard<std::mutex> lock(storeMutex());
  Dictionary stored = loadEntryLocked(*id);
  stored.set(name, value);
  return saveEntryLocked(*id, stored);
}

std::optional<Data> FileManager::extendedAttribute(const std::string& path,
                                                   const std::string& name) {
  if (name.empty()) return std::nullopt;
  const auto id = identityOf(path, true);
  if (!id) return std::nullopt;
  if (!fallbackForced) {
    int error = 0;
    if (auto value = readReal(path, name, &error)) return value;
    // ENODATA goes on to the store as well, because a value may have been put there while the
    // fallback was forced. Any other error ends the lookup.
    if (error != ENODATA && !refusedByFileSystem(error)) return std::nullopt;
  }
  std::lock_guard<std::mutex> lock(storeMutex());
  const Value stored = loadEntryLocked(*id).get(name);
  if (const Data* data = stored.data()) return *data;
  return std::nullopt;
}

// Clears both places, since a value left in either would be found by the next read. Returns false
// when neither held the name.
bool FileManager::removeExtendedAttribute(const std::string& path, const std::string& name) {
  if (name.empty()) return false;
  const auto id = identityOf(path, true);
  if (!id) return false;
  bool removed = false;
  if (!fallbackForced) {
    const std::string full = kUserPrefix + name;
    removed = ::removexattr(path.c_str(), full.c_str()) == 0;
  }
  std::lock_guard<std::mutex> lock(storeMutex());
  Dictionary stored = loadEntryLocked(*id);
  // The save stands first so that it runs even if the file system copy is already removed.
  if (stored.remove(name)) removed = saveEntryLocked(*id, stored) || removed;
  return removed;
}

std::vector<std::string> FileManager::extendedAttributeNames(const std::string& path) {
  const auto id = identityOf(path, true);
  if (!id) return {};
  std::vector<std::string> names;
  if (!fallbackForced) names = realNames(path);
  {
    std::lock_guard<std::mutex> lock(storeMutex());
    for (const std::string& key : loadEntryLocked(*id).keys()) names.push_back(key);
  }
  // Sorted first because unique drops just adjacent duplicates: "b", "a" from the file system and
  // "a", "c" from the store become "a", "b", "c".
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool FileManager::setExcludedFromBackup(const std::string& path, bool excluded) {
  if (!excluded) {
    // The result is ignored because removal reports false for an item that was never excluded.
    // Success is judged by the state afterwards, and fileExists is needed because a missing path
    // also reads as not excluded.
    removeExtendedAttribute(path, kBackupExclusionName);
    return fileExists(path) && !isExcludedFromBackup(path);
  }
  return setExtendedAttribute(path, kBackupExclusionName, Data::fromString("1"));
}

bool FileManager::isExcludedFromBackup(const std::string& path) {
  const auto value = extendedAttribute(path, kBackupExclusionName);
  // An attribute holding anything other than "1" does not exclude the item.
  return value && value->view() == "1";
}

namespace detail {

// Deletes the store entries of an item and of what lies below it. Entries are found through the
// items' inodes, so this has to run while the items still exist.
void forgetFallbackAttributesBelow(const std::string& path) {
  const std::string folder = storeFolder();
  if (folder.empty() || !FileManager::fileExists(folder)) return;  // the store was never used
  std::vector<std::string> items{path};
  struct stat info;
  // lstat does not follow links, so a link to a folder is handled as a single item and the
  // folder's contents keep their entries.
  if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    if (auto below = FileManager::subpathsAtPath(path)) {
      for (const std::string& rel : *below) items.push_back(path::appendingComponent(path, rel));
    }
  }
  // Taken after the tree has been walked, so a large folder does not hold up other users of the
  // store.
  std::lock_guard<std::mutex> lock(storeMutex());
  for (const std::string& item : items) {
    // Identifies a link itself, not its target, whose attributes must survive the link. An item
    // that has vanished meanwhile is skipped.
    if (const auto id = identityOf(item, false)) ::unlink(entryPath(*id).c_str());
  }
}

}  // namespace detail
}  // namespace pf
