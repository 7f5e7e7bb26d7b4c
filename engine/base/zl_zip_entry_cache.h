// ZLZipEntryCache: the parsed central directory of one ZIP archive, and the
// process-wide cache of the five most recently built ones.
//
// A directory is built once from the archive's stream and never changes, so
// holders on any thread may read it. The cache's slots and next-slot index are
// guarded by one mutex of their own (cacheMutex in the .cpp); the directory is
// parsed outside that lock.
//
// Building is defensive: the end record chosen is the last one in the file
// that describes a plausible directory (so a stray "PK\5\6" in data or in a
// comment does not win), data prepended to the archive is allowed for (the
// difference applies to the directory and to every local header), ZIP64
// records and fields are read, and entries whose names could leave a folder
// ("../x", "/x", names with NUL bytes) are left out with a logged warning.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/qv_shared_ptr.h"
#include "engine/base/string_hash.h"

class ZLInputStream;

class ZLZipEntryCache {
 public:
  struct Info {
    int64_t offset = -1;            // file position of the local header; -1 for a missing entry
    int32_t compressionMethod = 0;  // 0 stored, 8 deflated; others are refused on open
    int64_t compressedSize = 0;
    int64_t uncompressedSize = 0;
    int32_t flags = 0;  // general-purpose bits of the directory record (bit 0: encrypted)
  };

  // The cached directory for exactly this path string (built again when the
  // archive's size changed), or a new one built from the stream and put in the
  // next slot. Never empty: an unreadable archive gives an empty directory,
  // which is cached all the same.
  static qv_shared_ptr<ZLZipEntryCache> cacheFor(const std::string& archivePath,
                                                 ZLInputStream& archiveStream);
  // Empties every slot; run when the engine releases a book.
  static void clearCache();

  ZLZipEntryCache(const std::string& archivePath, ZLInputStream& archiveStream);

  // A copy of the entry's record, or one whose offset is -1. A name without a
  // trailing '/' also finds the folder entry "name/" (cleaned paths drop it).
  Info info(std::string_view entryName) const;
  bool contains(const std::string& entryName) const;
  // Appends every entry name in byte-wise order.
  void appendNames(std::vector<std::string>& names) const;

  // True when a central directory was found (it may still hold no entries).
  bool isValid() const { return valid_; }
  const std::string& archivePath() const { return archivePath_; }
  // The archive's size when the directory was built (-1: could not be opened).
  int64_t archiveSize() const { return archiveSize_; }
  size_t entryCount() const { return entries_.size(); }

 private:
  bool build(ZLInputStream& stream);

  std::string archivePath_;
  int64_t archiveSize_ = -1;
  bool valid_ = false;
  // By name; hashed, since a book asks for each of its thousands of files.
  std::unordered_map<std::string, Info, StringViewHash, std::equal_to<>> entries_;
};
