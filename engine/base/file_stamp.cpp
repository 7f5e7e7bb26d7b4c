/*
 * Takes a file's stamp from a single stat call and compares stamps field by field. An archive
 * entry's path is first reduced to the outermost archive, whose stamp then stands for the entry.
 */
#include "engine/base/file_stamp.h"

#include <sys/stat.h>

#include "engine/base/zl_file.h"

bool FileStamp::operator==(const FileStamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
         changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

bool FileStamp::isSettled(const timespec& moment, int64_t seconds) const {
  const auto before = [&](const timespec& t) {
    // The nanosecond difference may be negative and borrows from the seconds: from 10 s + 200 ns
    // to 12 s + 100 ns is 1999999900 ns, not yet 2 seconds. A time later than the moment gives a
    // negative gap.
    const int64_t gapNs = (static_cast<int64_t>(moment.tv_sec) - t.tv_sec) * 1000000000 +
                          (static_cast<int64_t>(moment.tv_nsec) - t.tv_nsec);
    return gapNs >= seconds * 1000000000;
  };
  // Both times must be old enough, since a program can set the modification time back while the
  // change time still moves.
  return before(modified) && before(changed);
}

std::optional<FileStamp> fileStampOf(const std::string& path) {
  struct stat info;
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  FileStamp stamp;
  stamp.device = static_cast<uint64_t>(info.st_dev);
  stamp.inode = static_cast<uint64_t>(info.st_ino);
  stamp.size = static_cast<int64_t>(info.st_size);
  stamp.modified = info.st_mtim;
  stamp.changed = info.st_ctim;
  return stamp;
}

std::optional<FileStamp> holderStampOf(const std::string& path) {
  // Cleaned as a ZLFile cleans it; archives nest at every ':', so the
  // holder ends at the first one.
  const std::string cleaned = ZLFile(path).path;
  // Without a ':' find returns npos, and substr then keeps the whole path.
  return fileStampOf(cleaned.substr(0, cleaned.find(':')));
}
