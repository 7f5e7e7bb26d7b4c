#include "platform/system/zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include <minizip/unzip.h>
#include <zlib.h>

#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/system/file_manager.h"

namespace pf {
namespace {

constexpr unsigned kHostUnix = 3;
constexpr size_t kMaxNameLength = 4096;

struct Entry {
  std::vector<std::string> components;  // cleaned: no "", "." or ".."
  bool folder = false;
  uint64_t size = 0;
  uint32_t crc = 0;  // of the unpacked bytes, as the archive records it
};

bool fail(Error* error, int code, const std::string& message) {
  if (error != nullptr) *error = Error{"pf.zip", code, message};
  return false;
}

// Splits an entry name into safe components; false for a name that would
// leave the folder. Backslashes count as separators, as archivers on other
// systems write them.
bool cleanName(std::string name, Entry* entry) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (name.empty() || name[0] == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // "C:..."
  entry->folder = name.back() == '/';
  size_t start = 0;
  while (start < name.size()) {
    const size_t end = std::min(name.find('/', start), name.size());
    const std::string part = name.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") entry->components.push_back(part);
    start = end + 1;
  }
  return !entry->components.empty();
}

// Whether the regular file at `path` (`info` its lstat) holds what `entry`
// unpacks to, as unpacking writes it: same size, same CRC-32, mode 0644.
bool holdsEntry(const std::string& path, const struct stat& info, const Entry& entry) {
  if (!S_ISREG(info.st_mode) || (info.st_mode & 07777) != 0644 ||
      static_cast<uint64_t>(info.st_size) != entry.size) {
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<unsigned char> buffer(64 * 1024);
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t total = 0;
  ssize_t n;
  while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
    crc = crc32(crc, buffer.data(), static_cast<uInt>(n));
    total += static_cast<uint64_t>(n);
  }
  ::close(fd);
  return n == 0 && total == entry.size && crc == entry.crc;
}

bool isLink(const unz_file_info64& info) {
  const unsigned host = static_cast<unsigned>(info.version >> 8);
  const unsigned mode = static_cast<unsigned>(info.external_fa >> 16);
  return host == kHostUnix && S_ISLNK(mode);
}

struct Closer {
  void operator()(void* archive) const { unzClose(archive); }
};

class Unpacker {
 public:
  Unpacker(const std::string& folder, bool overwrite, Error* error)
      : folder_(folder), overwrite_(overwrite), error_(error) {}

  // Makes the folders down to `components` (all of them, or all but the
  // last for a file), refusing to pass through anything that is not a real
  // folder.
  bool makeFolders(const std::vector<std::string>& components, size_t count) {
    std::string current = folder_;
    for (size_t i = 0; i < count; ++i) {
      current = path::appendingComponent(current, components[i]);
      struct stat info;
      if (::lstat(current.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
          return fail(error_, Zip::kZipUnsafeEntry, "not a folder in the way: " + current);
        }
        continue;
      }
      if (::mkdir(current.c_str(), 0755) != 0) {
        return fail(error_, Zip::kZipCannotWrite, "cannot make " + current);
      }
      created_.push_back(current);
    }
    return true;
  }

  bool writeFile(unzFile archive, const Entry& entry, const ZipLimits& limits, uint64_t* total) {
    if (!makeFolders(entry.components, entry.components.size() - 1)) return false;
    std::string target = folder_;
    for (const std::string& part : entry.components) target = path::appendingComponent(target, part);
    struct stat info;
    const bool exists = ::lstat(target.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
      return fail(error_, Zip::kZipCannotWrite, "a folder is in the way: " + target);
    }
    if (exists && !overwrite_) return true;  // kept as it is
    // A file that already holds the entry's bytes is left alone: unpacking
    // the same archive at every start wrote and renamed its files again,
    // and the old copies' removal waited on the disk.
    if (exists && holdsEntry(target, info, entry)) return true;

    // Into a temporary file beside the target, renamed over it once whole.
    std::string temp = path::appendingComponent(path::deletingLastComponent(target),
                                                ".unzip-XXXXXX");
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return fail(error_, Zip::kZipCannotWrite, "cannot write in " + target);
    bool ok = unzOpenCurrentFile(archive) == UNZ_OK;
    if (!ok) fail(error_, Zip::kZipDamaged, "cannot open the entry for " + target);
    std::vector<char> buffer(64 * 1024);
    uint64_t written = 0;
    while (ok) {
      const int n = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()));
      if (n == 0) break;
      if (n < 0) {
        ok = fail(error_, Zip::kZipDamaged, "damaged entry for " + target);
        break;
      }
      written += static_cast<uint64_t>(n);
      *total += static_cast<uint64_t>(n);
      if (written > entry.size || written > limits.maxEntrySize || *total > limits.maxTotalSize) {
        ok = fail(error_, Zip::kZipUnsafeEntry, "entry unpacks beyond its size: " + target);
        break;
      }
      if (::write(fd, buffer.data(), static_cast<size_t>(n)) != n) {
        ok = fail(error_, Zip::kZipCannotWrite, "cannot write " + target);
      }
    }
    // Closing checks the checksum of an entry read to its end.
    if (unzCloseCurrentFile(archive) != UNZ_OK && ok) {
      ok = fail(error_, Zip::kZipDamaged, "bad checksum for " + target);
    }
    const bool closed = ::fchmod(fd, 0644) == 0;
    if (::close(fd) != 0 || !closed) {
      if (ok) ok = fail(error_, Zip::kZipCannotWrite, "cannot write " + target);
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
      ok = fail(error_, Zip::kZipCannotWrite, "cannot place " + target);
    }
    if (!ok) {
      ::unlink(temp.c_str());
      return false;
    }
    if (!exists) created_.push_back(target);
    return true;
  }

  // Removes what this run made, deepest first.
  void undo() {
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
      if (::unlink(it->c_str()) != 0) ::rmdir(it->c_str());
    }
  }

 private:
  std::string folder_;
  bool overwrite_;
  Error* error_;
  std::vector<std::string> created_;
};

}  // namespace

bool Zip::unzipFileAtPath(const std::string& zip, const std::string& folder, bool overwrite,
                          Error* error, const ZipLimits& limits) {
  if (zip.empty() || folder.empty()) return fail(error, kZipCannotOpen, "empty path");
  std::unique_ptr<void, Closer> archive(unzOpen64(zip.c_str()));
  if (!archive) return fail(error, kZipCannotOpen, "not a readable archive: " + zip);

  // First pass: every entry is checked before anything is written.
  std::vector<Entry> entries;
  uint64_t declared = 0;
  for (int status = unzGoToFirstFile(archive.get()); status != UNZ_END_OF_LIST_OF_FILE;
       status = unzGoToNextFile(archive.get())) {
    if (status != UNZ_OK) return fail(error, kZipCannotOpen, "damaged directory in " + zip);
    if (entries.size() >= limits.maxEntries) {
      return fail(error, kZipUnsafeEntry, "more entries than allowed in " + zip);
    }
    unz_file_info64 info;
    std::vector<char> name(kMaxNameLength + 1, '\0');
    if (unzGetCurrentFileInfo64(archive.get(), &info, name.data(), kMaxNameLength, nullptr, 0,
                                nullptr, 0) != UNZ_OK ||
        info.size_filename > kMaxNameLength) {
      return fail(error, kZipCannotOpen, "damaged entry name in " + zip);
    }
    const std::string entryName(name.data(), std::strlen(name.data()));
    Entry entry;
    if (entryName.size() != info.size_filename || !cleanName(entryName, &entry)) {
      return fail(error, kZipUnsafeEntry, "unsafe entry name: " + entryName);
    }
    if (isLink(info)) return fail(error, kZipUnsafeEntry, "link entry: " + entryName);
    entry.size = info.uncompressed_size;
    entry.crc = static_cast<uint32_t>(info.crc);
    declared += entry.size;
    if (entry.size > limits.maxEntrySize || declared > limits.maxTotalSize) {
      return fail(error, kZipUnsafeEntry, "oversized entry: " + entryName);
    }
    entries.push_back(std::move(entry));
  }

  if (!FileManager::createDirectory(folder, true)) {
    return fail(error, kZipCannotWrite, "cannot make " + folder);
  }
  Unpacker unpacker(folder, overwrite, error);
  uint64_t total = 0;
  size_t index = 0;
  bool ok = true;
  for (int status = unzGoToFirstFile(archive.get()); ok && status == UNZ_OK && index < entries.size();
       status = unzGoToNextFile(archive.get()), ++index) {
    const Entry& entry = entries[index];
    ok = entry.folder ? unpacker.makeFolders(entry.components, entry.components.size())
                      : unpacker.writeFile(archive.get(), entry, limits, &total);
  }
  if (ok && index != entries.size()) ok = fail(error, kZipDamaged, "damaged archive " + zip);
  if (!ok) {
    unpacker.undo();
    logWarning("pf.zip", "unpacking %@ failed", zip);
  }
  return ok;
}

}  // namespace pf
