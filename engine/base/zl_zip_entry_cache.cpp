#include "engine/base/zl_zip_entry_cache.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/log/log.h"
#include "engine/base/scoped_lock.h"
#include "engine/base/zl_input_stream.h"
#include "engine/base/zl_zip_format.h"

using namespace zlzip;

namespace {

constexpr const char* kLog = "zip";
constexpr int kCacheSlots = 5;
// The end record sits in the last 22 bytes plus a comment of at most 65,535.
constexpr int64_t kMaxTail = kEndRecordSize + 0xFFFF;

// Guards gSlots and gNextSlot, nothing else. Never held while a stream is read:
// building a nested archive's directory opens the outer archive's entry, which
// looks the outer directory up in this same cache.
pthread_mutex_t gCacheMutex = PTHREAD_MUTEX_INITIALIZER;
// Never destroyed: a kernel released on a pagination thread while the process
// exits may still clear the cache after static destructors have run.
qv_shared_ptr<ZLZipEntryCache>* const gSlots = new qv_shared_ptr<ZLZipEntryCache>[kCacheSlots];
int gNextSlot = 0;

// Where the central directory lies, as an end record describes it.
struct DirectoryLocation {
  int64_t start = 0;
  int64_t end = 0;
  int64_t prefix = 0;  // bytes in front of the archive proper (self-extractors, padding)
};

bool readAt(ZLInputStream& stream, int64_t position, unsigned char* buffer, int size) {
  return seekTo(stream, position) && readExact(stream, buffer, size);
}

// The central directory, read front to back in blocks: a book of thousands
// of files has as many records, and three small reads of the stream for each
// of them cost more than the records' parsing. The block is small and used
// again for each read: fresh memory is what a book's opening pays most for.
class DirectoryCursor {
 public:
  DirectoryCursor(ZLInputStream& stream, int64_t length)
      : stream_(stream), left_(length), block_(new char[kBlock]) {}

  // Exactly `size` bytes (a null buffer skips them); false past the end.
  bool read(void* buffer, int64_t size) {
    char* out = static_cast<char*>(buffer);
    while (size > 0) {
      if (at_ == filled_ && !refill()) return false;
      const size_t take = static_cast<size_t>(std::min<int64_t>(size, static_cast<int64_t>(filled_ - at_)));
      if (out != nullptr) {
        std::memcpy(out, block_.get() + at_, take);
        out += take;
      }
      at_ += take;
      size -= static_cast<int64_t>(take);
    }
    return true;
  }

 private:
  static constexpr int64_t kBlock = 16 << 10;

  bool refill() {
    if (left_ <= 0) return false;
    const int64_t length = std::min(left_, kBlock);
    if (!readExact(stream_, block_.get(), length)) return false;
    left_ -= length;
    filled_ = static_cast<size_t>(length);
    at_ = 0;
    return true;
  }

  ZLInputStream& stream_;
  int64_t left_;  // of the directory, not read into the block yet
  std::unique_ptr<char[]> block_;
  size_t filled_ = 0;
  size_t at_ = 0;
};

// Reads of the archive while its end record is looked for. Most of them fall
// into the tail already in memory; that matters when the archive is itself a
// deflated entry, where every backward seek decompresses from the start.
struct ArchiveReader {
  ZLInputStream& stream;
  std::vector<unsigned char> tail;
  int64_t tailStart = 0;

  bool readAt(int64_t position, unsigned char* buffer, int size) {
    if (position >= tailStart && position + size <= tailStart + static_cast<int64_t>(tail.size())) {
      std::memcpy(buffer, tail.data() + (position - tailStart), static_cast<size_t>(size));
      return true;
    }
    return ::readAt(stream, position, buffer, size);
  }
};

// A name that could step out of the folder it is unpacked into, or that no
// path could name, is not an entry we hand out.
bool isSafeEntryName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') {
    return false;
  }
  // One pass over the name: an archive holds thousands of entries.
  size_t stepStart = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    const char c = i < name.size() ? name[i] : '/';
    if (c == '\0') {
      return false;
    }
    if (c == '/' || c == '\\') {
      if (i - stepStart == 2 && name[stepStart] == '.' && name[stepStart + 1] == '.') {
        return false;
      }
      stepStart = i + 1;
    }
  }
  return true;
}

// Checks that the directory an end record describes is there: it must lie
// before the record and, unless it is empty, start with a directory record.
bool directoryPlausible(ArchiveReader& reader, const DirectoryLocation& location) {
  if (location.start < 0 || location.end < location.start) {
    return false;
  }
  if (location.start == location.end) {
    return true;
  }
  unsigned char signature[4];
  return reader.readAt(location.start, signature, 4) && le32(signature) == kCentralRecordSignature;
}

bool locateZip64(ArchiveReader& reader, int64_t endRecord, DirectoryLocation& location) {
  unsigned char locator[kZip64LocatorSize];
  if (endRecord < kZip64LocatorSize ||
      !reader.readAt(endRecord - kZip64LocatorSize, locator, kZip64LocatorSize) ||
      le32(locator) != kZip64LocatorSignature) {
    return false;
  }
  const uint64_t statedOffset = le64(locator + 8);
  // The ZIP64 end record is where the locator says, or, in an archive with
  // data in front, right before the locator.
  unsigned char record[kZip64EndRecordSize];
  int64_t recordPosition = -1;
  if (statedOffset <= static_cast<uint64_t>(endRecord) &&
      reader.readAt(static_cast<int64_t>(statedOffset), record, kZip64EndRecordSize) &&
      le32(record) == kZip64EndRecordSignature) {
    recordPosition = static_cast<int64_t>(statedOffset);
  } else {
    const int64_t before = endRecord - kZip64LocatorSize - kZip64EndRecordSize;
    if (before >= 0 && reader.readAt(before, record, kZip64EndRecordSize) &&
        le32(record) == kZip64EndRecordSignature) {
      recordPosition = before;
    }
  }
  if (recordPosition < 0) {
    return false;
  }
  if (le32(record + 16) != 0 || le32(record + 20) != 0) {
    return false;  // spread over several disks
  }
  const uint64_t size = le64(record + 40);
  const uint64_t offset = le64(record + 48);
  if (size > static_cast<uint64_t>(recordPosition) ||
      offset > static_cast<uint64_t>(recordPosition)) {
    return false;
  }
  location.prefix = recordPosition - static_cast<int64_t>(size) - static_cast<int64_t>(offset);
  if (location.prefix < 0) {
    return false;
  }
  location.start = static_cast<int64_t>(offset) + location.prefix;
  location.end = location.start + static_cast<int64_t>(size);
  return true;
}

// Reads the end record at `position` and works out where its directory is.
bool locateDirectory(ArchiveReader& reader, int64_t position, const unsigned char* record,
                     DirectoryLocation& location) {
  const uint16_t disk = le16(record + 4);
  const uint16_t directoryDisk = le16(record + 6);
  const uint16_t entriesOnDisk = le16(record + 8);
  const uint16_t entries = le16(record + 10);
  const uint32_t size = le32(record + 12);
  const uint32_t offset = le32(record + 16);
  const bool zip64 = disk == 0xFFFF || directoryDisk == 0xFFFF || entriesOnDisk == 0xFFFF ||
                     entries == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF;
  if (zip64) {
    return locateZip64(reader, position, location) && directoryPlausible(reader, location);
  }
  if (disk != 0 || directoryDisk != 0) {
    return false;
  }
  if (static_cast<int64_t>(size) + static_cast<int64_t>(offset) > position) {
    return false;
  }
  location.prefix = position - size - offset;
  location.start = static_cast<int64_t>(offset) + location.prefix;
  location.end = location.start + size;
  if (directoryPlausible(reader, location)) {
    return true;
  }
  // Something other than data in front (a signature record between the
  // directory and this record) can open the same gap: then the stated offset
  // is right as it stands.
  if (location.prefix == 0) {
    return false;
  }
  location.prefix = 0;
  location.start = offset;
  location.end = location.start + size;
  return directoryPlausible(reader, location);
}

// Finds the end record that describes the archive. Scanning from the end of
// the file, the first record whose comment reaches exactly to the end wins;
// failing that, the last record that is consistent at all. Records in a
// comment or in stored data are thereby passed over.
bool findCentralDirectory(ZLInputStream& stream, int64_t size, const std::string& path,
                          DirectoryLocation& found) {
  if (size < kEndRecordSize) {
    QV_LOG_WARN(kLog, "%s: too short to be a ZIP archive", path.c_str());
    return false;
  }
  const int64_t tailLength = std::min(size, kMaxTail);
  const int64_t tailStart = size - tailLength;
  ArchiveReader reader{stream, std::vector<unsigned char>(static_cast<size_t>(tailLength)),
                       tailStart};
  const std::vector<unsigned char>& tail = reader.tail;
  if (!readAt(stream, tailStart, reader.tail.data(), static_cast<int>(tailLength))) {
    QV_LOG_WARN(kLog, "%s: cannot read the end of the archive", path.c_str());
    return false;
  }
  bool haveFallback = false;
  DirectoryLocation fallback;
  for (int64_t i = tailLength - kEndRecordSize; i >= 0; --i) {
    const unsigned char* record = tail.data() + i;
    if (le32(record) != kEndRecordSignature) {
      continue;
    }
    const int64_t position = tailStart + i;
    const int64_t recordEnd = position + kEndRecordSize + le16(record + 20);
    if (recordEnd > size) {
      continue;
    }
    DirectoryLocation location;
    if (!locateDirectory(reader, position, record, location)) {
      continue;
    }
    if (recordEnd == size) {
      found = location;
      return true;
    }
    if (!haveFallback) {
      haveFallback = true;
      fallback = location;
    }
  }
  if (haveFallback) {
    found = fallback;
    return true;
  }
  QV_LOG_WARN(kLog, "%s: no usable end of central directory record", path.c_str());
  return false;
}

// Replaces the 32-bit fields marked 0xFFFFFFFF by their 64-bit values from the
// ZIP64 extra field; false when a value that is needed is missing.
bool applyZip64Extra(const std::vector<unsigned char>& extra, uint32_t rawUncompressed,
                     uint32_t rawCompressed, uint32_t rawOffset, ZLZipEntryCache::Info& info) {
  size_t at = 0;
  while (at + 4 <= extra.size()) {
    const uint16_t id = le16(&extra[at]);
    const uint16_t length = le16(&extra[at + 2]);
    const size_t dataStart = at + 4;
    if (dataStart + length > extra.size()) {
      return false;
    }
    if (id == 0x0001) {
      size_t field = dataStart;
      const size_t dataEnd = dataStart + length;
      auto take = [&](int64_t& value) {
        if (field + 8 > dataEnd) {
          return false;
        }
        const uint64_t wide = le64(&extra[field]);
        field += 8;
        // Far beyond any archive we open (those stay below 2 GiB), yet small
        // enough that offsets and sizes can be added without overflowing.
        if (wide > (uint64_t{1} << 62)) {
          return false;
        }
        value = static_cast<int64_t>(wide);
        return true;
      };
      if (rawUncompressed == 0xFFFFFFFF && !take(info.uncompressedSize))
        return false;
      if (rawCompressed == 0xFFFFFFFF && !take(info.compressedSize))
        return false;
      if (rawOffset == 0xFFFFFFFF && !take(info.offset))
        return false;
      return true;
    }
    at = dataStart + length;
  }
  return false;
}

}  // namespace

ZLZipEntryCache::ZLZipEntryCache(const std::string& archivePath, ZLInputStream& archiveStream)
    : archivePath_(archivePath) {
  build(archiveStream);
  archiveStream.close();
}

bool ZLZipEntryCache::build(ZLInputStream& stream) {
  if (!stream.open()) {
    QV_LOG_WARN(kLog, "%s: cannot open the archive", archivePath_.c_str());
    return false;
  }
  archiveSize_ = stream.size();
  DirectoryLocation location;
  if (!findCentralDirectory(stream, archiveSize_, archivePath_, location)) {
    return false;
  }
  if (!seekTo(stream, location.start)) {
    return false;
  }
  valid_ = true;
  DirectoryCursor directory(stream, location.end - location.start);
  int64_t position = location.start;
  std::string name;
  std::vector<unsigned char> extra;
  while (position < location.end) {
    unsigned char record[kCentralRecordSize];
    if (position + kCentralRecordSize > location.end ||
        !directory.read(record, kCentralRecordSize) || le32(record) != kCentralRecordSignature) {
      QV_LOG_WARN(kLog, "%s: broken central directory record at %lld; %zu entries read",
                  archivePath_.c_str(), static_cast<long long>(position), entries_.size());
      break;
    }
    const uint16_t flags = le16(record + 8);
    const uint16_t method = le16(record + 10);
    const uint32_t compressed = le32(record + 20);
    const uint32_t uncompressed = le32(record + 24);
    const uint16_t nameLength = le16(record + 28);
    const uint16_t extraLength = le16(record + 30);
    const uint16_t commentLength = le16(record + 32);
    const uint32_t localOffset = le32(record + 42);
    const int64_t recordEnd =
        position + kCentralRecordSize + nameLength + extraLength + commentLength;
    name.resize(nameLength);
    extra.resize(extraLength);
    if (recordEnd > location.end || !directory.read(name.data(), nameLength) ||
        !directory.read(extra.data(), extraLength) || !directory.read(nullptr, commentLength)) {
      QV_LOG_WARN(kLog, "%s: central directory record at %lld runs past the directory",
                  archivePath_.c_str(), static_cast<long long>(position));
      break;
    }
    position = recordEnd;

    Info info;
    info.offset = localOffset;
    info.compressionMethod = method;
    info.compressedSize = compressed;
    info.uncompressedSize = uncompressed;
    info.flags = flags;
    if ((compressed == 0xFFFFFFFF || uncompressed == 0xFFFFFFFF || localOffset == 0xFFFFFFFF) &&
        !applyZip64Extra(extra, uncompressed, compressed, localOffset, info)) {
      QV_LOG_WARN(kLog, "%s: entry '%s' lacks its ZIP64 sizes; left out", archivePath_.c_str(),
                  name.c_str());
      continue;
    }
    if (method == 0 && info.compressedSize != info.uncompressedSize) {
      info.compressedSize = info.uncompressedSize;
    }
    if (!isSafeEntryName(name)) {
      QV_LOG_WARN(kLog, "%s: unsafe entry name '%s' left out", archivePath_.c_str(), name.c_str());
      continue;
    }
    // Offsets count from the start of the archive proper; data in front of it
    // moves every local header as much as it moves the directory.
    info.offset += location.prefix;
    if (!entries_.insert_or_assign(name, info).second) {
      QV_LOG_WARN(kLog, "%s: duplicate entry '%s'; the later one is used", archivePath_.c_str(),
                  name.c_str());
    }
  }
  return true;
}

ZLZipEntryCache::Info ZLZipEntryCache::info(std::string_view entryName) const {
  auto found = entries_.find(entryName);
  if (found == entries_.end() && !entryName.empty() && entryName.back() != '/') {
    // Paths lose their trailing '/' when they are cleaned; folder entries keep it.
    found = entries_.find(std::string(entryName) + "/");
  }
  return found == entries_.end() ? Info() : found->second;
}

bool ZLZipEntryCache::contains(const std::string& entryName) const {
  return info(entryName).offset != -1;
}

void ZLZipEntryCache::appendNames(std::vector<std::string>& names) const {
  const size_t first = names.size();
  for (const auto& entry : entries_) {
    names.push_back(entry.first);
  }
  std::sort(names.begin() + static_cast<std::ptrdiff_t>(first), names.end());
}

qv_shared_ptr<ZLZipEntryCache> ZLZipEntryCache::cacheFor(const std::string& archivePath,
                                                         ZLInputStream& archiveStream) {
  // The size tells a replaced archive (a book downloaded again under the same
  // name) from the one the cached directory describes. A plain file's size is
  // asked of the file system first: every entry read and existence check comes
  // here, and opening the archive for its size cost one open and close each.
  const auto findSlot = [&](int64_t size) -> qv_shared_ptr<ZLZipEntryCache> {
    ScopedLock lock(&gCacheMutex);
    for (int k = 0; k < kCacheSlots; ++k) {
      const auto& slot = gSlots[k];
      if (!slot.isNull() && slot->archivePath_ == archivePath && slot->archiveSize_ == size) {
        return slot;
      }
    }
    return qv_shared_ptr<ZLZipEntryCache>();
  };
  struct stat info;
  if (::stat(archivePath.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    auto found = findSlot(static_cast<int64_t>(info.st_size));
    if (!found.isNull()) return found;
  }
  const int64_t size = archiveStream.open() ? archiveStream.size() : -1;
  {
    auto found = findSlot(size);
    if (!found.isNull()) {
      archiveStream.close();
      return found;
    }
  }
  qv_shared_ptr<ZLZipEntryCache> built = new ZLZipEntryCache(archivePath, archiveStream);
  ScopedLock lock(&gCacheMutex);
  for (int k = 0; k < kCacheSlots; ++k) {
    const auto& slot = gSlots[k];
    // Another thread built the same directory meanwhile: share that one.
    if (!slot.isNull() && slot->archivePath_ == archivePath &&
        slot->archiveSize_ == built->archiveSize_) {
      return slot;
    }
  }
  gSlots[gNextSlot] = built;
  gNextSlot = (gNextSlot + 1) % kCacheSlots;
  return built;
}

void ZLZipEntryCache::clearCache() {
  // Release outside the lock: a dying directory takes no lock, but keep the
  // critical section to the swap.
  qv_shared_ptr<ZLZipEntryCache> released[kCacheSlots];
  ScopedLock lock(&gCacheMutex);
  for (int i = 0; i < kCacheSlots; ++i) {
    released[i] = std::move(gSlots[i]);
  }
}
