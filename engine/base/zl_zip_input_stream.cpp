/*
 * Delivers the bytes of one archive entry, either copied straight from the archive's stream or
 * passed through a decompressor. open() takes the entry's place and sizes from the shared
 * directory, checks them against the archive and leaves base_ at the first data byte. From there
 * read() moves base_ and offset_ forward together, so nothing else may move base_ while the entry
 * is open. seek() is built on reading, and close() returns the object to a state from which open()
 * can start again.
 */
#include "engine/base/zl_zip_input_stream.h"

#include <algorithm>
#include <utility>

#include "base/log/log.h"
#include "engine/base/zl_input_stream_decorator.h"
#include "engine/base/zl_z_decompressor.h"
#include "engine/base/zl_zip_entry_cache.h"
#include "engine/base/zl_zip_format.h"

using namespace zlzip;

namespace {

constexpr const char* kLog = "zip";
// Deflate cannot expand data by more than about 1032 to 1; an entry declaring
// more than that (plus room for tiny entries) lies about its size.
constexpr int64_t kMaxDeflateRatio = 1032;
// For an entry of 1000 compressed bytes the limit applied in open() is 1000 * 1032 + 65536 =
// 1097536 bytes.
constexpr int64_t kDeflateSlack = 65536;

}  // namespace

ZLZipInputStream::ZLZipInputStream(qv_shared_ptr<ZLInputStream> archiveStream,
                                   const std::string& archivePath, const std::string& entryName)
    : base_(new ZLInputStreamDecorator(std::move(archiveStream))),
      archivePath_(archivePath),
      entryName_(entryName) {}

ZLZipInputStream::~ZLZipInputStream() {
  close();
}

bool ZLZipInputStream::open() {
  // A second open() has to start from nothing: this drops the old decompressor and leaves isOpen_
  // false for all the early returns below.
  close();
  const ZLZipEntryCache::Info info =
      ZLZipEntryCache::cacheFor(archivePath_, *base_)->info(entryName_);
  if (info.offset == -1) {
    QV_LOG_WARN(kLog, "%s: no entry '%s'", archivePath_.c_str(), entryName_.c_str());
    return false;
  }
  if (!base_->open()) {
    return false;
  }
  const char* refusal = nullptr;
  const int64_t archiveSize = base_->size();
  unsigned char header[kLocalHeaderSize];
  int64_t dataStart = 0;
  // The first condition that holds names the refusal, and later ones rely on the earlier ones
  // having failed. The header is read before its signature is compared, and dataStart is computed
  // only from a header that passed. Capping the compressed size before the multiplication keeps
  // the ratio limit from overflowing 64 bits.
  if ((info.flags & 1) != 0) {
    refusal = "encrypted entries are not supported";
  } else if (info.compressionMethod != 0 && info.compressionMethod != 8) {
    refusal = "unsupported compression method";
  } else if (info.uncompressedSize > kZLMaxStreamSize) {
    refusal = "entry of 2 GiB or more";
  } else if (info.compressionMethod == 8 &&
             info.uncompressedSize >
                 std::min(info.compressedSize, kZLMaxStreamSize) * kMaxDeflateRatio +
                     kDeflateSlack) {
    refusal = "declared size is more than its compressed data can hold";
  } else if (!readAt(info.offset, header)) {
    refusal = "local header outside the archive";
  } else if (le32(header) != kLocalHeaderSignature) {
    refusal = "bad local header signature";
  } else {
    // The name and extra field lengths come from the local header, because its extra field may
    // differ in length from the directory's. An entry at offset 0 with an 8-byte name and no extra
    // field has its data at 30 + 8 = 38.
    dataStart = info.offset + kLocalHeaderSize + le16(header + 26) + le16(header + 28);
    // The first test keeps the subtraction from going negative, and subtracting avoids a sum that
    // could overflow. With 100 bytes of archive and 40 of data, dataStart may be at most 60.
    if (info.compressedSize > archiveSize || dataStart > archiveSize - info.compressedSize) {
      refusal = "entry data runs past the end of the archive";
    } else if (!seekTo(*base_, dataStart)) {
      refusal = "cannot reach the entry data";
    }
  }
  if (refusal != nullptr) {
    QV_LOG_WARN(kLog, "%s: cannot open '%s' (method %d, %lld bytes): %s", archivePath_.c_str(),
                entryName_.c_str(), info.compressionMethod,
                static_cast<long long>(info.uncompressedSize), refusal);
    base_->close();
    return false;
  }

  isDeflated_ = info.compressionMethod == 8;
  uncompressedSize_ = info.uncompressedSize;
  // An entry of size 0 is empty: nothing after it in the archive is read.
  availableSize_ = info.compressedSize;
  if (isDeflated_) {
    decompressor_ = new ZLZDecompressor(info.compressedSize);
  }
  offset_ = 0;
  reportedEnd_ = false;
  isOpen_ = true;
  return true;
}

bool ZLZipInputStream::readAt(int64_t position, unsigned char* header) {
  return seekTo(*base_, position) && readExact(*base_, header, kLocalHeaderSize);
}

int ZLZipInputStream::read(char* buffer, int maxSize) {
  if (!isOpen_ || maxSize <= 0) {
    return 0;
  }
  // Compared in 64 bits before narrowing: with 1000 bytes declared, 900 delivered and maxSize
  // 4096, only 100 are asked for.
  const int64_t remaining = uncompressedSize_ - offset_;
  const int wanted = remaining < maxSize ? static_cast<int>(remaining) : maxSize;
  int count = 0;
  if (wanted > 0) {
    if (isDeflated_) {
      count = decompressor_->decompress(*base_, buffer, wanted);
    } else {
      // A stored entry is also held to its compressed size, since the bytes after it belong to the
      // next record of the archive.
      const int stored = availableSize_ < wanted ? static_cast<int>(availableSize_) : wanted;
      count = stored > 0 ? base_->read(buffer, stored) : 0;
      availableSize_ -= count;
    }
  }
  offset_ += count;
  // A short count means the end was met. Below the declared size, the data ran out; at it, a
  // deflated entry is asked for one more byte with no buffer, to learn whether its data goes on.
  // reportedEnd_ limits this to one warning per open.
  if (count < maxSize && !reportedEnd_) {
    if (offset_ < uncompressedSize_) {
      reportedEnd_ = true;
      QV_LOG_WARN(kLog, "%s: entry '%s' ends after %lld of %lld bytes", archivePath_.c_str(),
                  entryName_.c_str(), static_cast<long long>(offset_),
                  static_cast<long long>(uncompressedSize_));
    } else if (isDeflated_ && decompressor_->state() == ZLZDecompressor::State::Running &&
               decompressor_->decompress(*base_, nullptr, 1) > 0) {
      // Never hand out more than the directory declared: that is what keeps a
      // small archive from unpacking into gigabytes.
      reportedEnd_ = true;
      QV_LOG_WARN(kLog, "%s: entry '%s' holds more than its declared %lld bytes; cut there",
                  archivePath_.c_str(), entryName_.c_str(),
                  static_cast<long long>(uncompressedSize_));
    }
  }
  return count;
}

// Also called by open() and the destructor, so it has to work on a stream that was never opened.
void ZLZipInputStream::close() {
  isOpen_ = false;
  decompressor_ = nullptr;
  if (!base_.isNull()) {
    base_->close();
  }
}

void ZLZipInputStream::seek(int offset, bool absolute) {
  if (!isOpen_) {
    return;
  }
  // The sum is made in 64 bits, then held within the entry: from offset 100, a relative seek of
  // -300 gives -200 and ends at 0.
  int64_t target = absolute ? offset : offset_ + offset;
  if (target < 0) {
    target = 0;
  } else if (target > uncompressedSize_) {
    target = uncompressedSize_;
  }
  seekByReading(target);
}

int ZLZipInputStream::offset() const {
  // The cast loses nothing: offset_ stays within uncompressedSize_, which open() held to
  // kZLMaxStreamSize.
  return static_cast<int>(offset_);
}

int ZLZipInputStream::size() const {
  return isOpen_ ? static_cast<int>(uncompressedSize_) : 0;
}
