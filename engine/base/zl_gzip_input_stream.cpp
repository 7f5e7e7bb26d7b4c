/*
 * Decompresses the first member of a gzip stream while it is being read. open() steps over the
 * header in base_ and creates a decompressor limited to the deflate data; read() then pulls
 * compressed bytes from base_ through it and counts the output in offset_. Seeking has no index to
 * use and goes through seekByReading. open() begins with close(), so opening again starts from the
 * beginning, and until it succeeds read() returns 0 and seek() does nothing.
 */
#include "engine/base/zl_gzip_input_stream.h"

#include <utility>

#include "base/log/log.h"
#include "engine/base/zl_input_stream_decorator.h"
#include "engine/base/zl_z_decompressor.h"
#include "engine/base/zl_zip_format.h"

using namespace zlzip;

namespace {

constexpr const char* kLog = "gzip";
constexpr int kTrailerSize = 8;  // CRC-32 and size of the member

enum : unsigned char {
  kFlagHeaderCrc = 0x02,
  kFlagExtra = 0x04,
  kFlagName = 0x08,
  kFlagComment = 0x10,
  kFlagReserved = 0xE0,
};

// Skips a zero-terminated field; false when the stream ends first.
bool skipZeroTerminated(ZLInputStream& stream) {
  char buffer[256];
  while (true) {
    const int got = stream.read(buffer, sizeof buffer);
    if (got <= 0) {
      return false;
    }
    for (int i = 0; i < got; ++i) {
      if (buffer[i] == '\0') {
        // Moves back over what was read past the zero, so the next read starts right after it.
        // With 256 bytes read and the zero at index 9, the step is 10 - 256 = -246.
        stream.seek(i + 1 - got, false);
        return true;
      }
    }
  }
}

}  // namespace

ZLGzipInputStream::ZLGzipInputStream(qv_shared_ptr<ZLInputStream> fileStream)
    : base_(new ZLInputStreamDecorator(std::move(fileStream))) {}

ZLGzipInputStream::~ZLGzipInputStream() {
  close();
}

bool ZLGzipInputStream::skipHeader(int64_t& headerLength) {
  unsigned char fixed[10];
  if (!readExact(*base_, fixed, sizeof fixed) || fixed[0] != 0x1F || fixed[1] != 0x8B ||
      fixed[2] != 8) {
    QV_LOG_WARN(kLog, "not a gzip stream");
    return false;
  }
  const unsigned char flags = fixed[3];
  // A reserved bit may announce a field of unknown length, so the start of the deflate data could
  // not be found.
  if ((flags & kFlagReserved) != 0) {
    QV_LOG_WARN(kLog, "gzip header with reserved flags 0x%02X", flags);
    return false;
  }
  // The optional fields carry no tags and follow one another in the order the format fixes: extra,
  // name, comment, header CRC. These checks must keep that order.
  if ((flags & kFlagExtra) != 0) {
    unsigned char length[2];
    if (!readExact(*base_, length, 2) || !readExact(*base_, nullptr, le16(length))) {
      QV_LOG_WARN(kLog, "gzip extra field runs past the end");
      return false;
    }
  }
  // A name or comment without its terminating zero is a broken header, not
  // an empty file.
  if ((flags & kFlagName) != 0 && !skipZeroTerminated(*base_)) {
    QV_LOG_WARN(kLog, "gzip file name runs past the end");
    return false;
  }
  if ((flags & kFlagComment) != 0 && !skipZeroTerminated(*base_)) {
    QV_LOG_WARN(kLog, "gzip comment runs past the end");
    return false;
  }
  if ((flags & kFlagHeaderCrc) != 0 && !readExact(*base_, nullptr, 2)) {
    QV_LOG_WARN(kLog, "gzip header CRC runs past the end");
    return false;
  }
  headerLength = base_->offset();
  return true;
}

bool ZLGzipInputStream::open() {
  close();
  if (!base_->open()) {
    return false;
  }
  fileSize_ = base_->size();
  int64_t headerLength = 0;
  if (!skipHeader(headerLength)) {
    base_->close();
    return false;
  }
  // A 100-byte file with a bare 10-byte header leaves 100 - 10 - 8 = 82 bytes of deflate data. An
  // 18-byte file leaves 0 and is refused, since even empty content takes some deflate data.
  const int64_t compressed = fileSize_ - headerLength - kTrailerSize;
  if (compressed <= 0) {
    QV_LOG_WARN(kLog, "gzip stream truncated after its header");
    base_->close();
    return false;
  }
  // The trailer is not deflate data: keep it away from inflate.
  decompressor_ = new ZLZDecompressor(compressed);
  offset_ = 0;
  reportedEnd_ = false;
  isOpen_ = true;
  return true;
}

int ZLGzipInputStream::read(char* buffer, int maxSize) {
  if (!isOpen_ || maxSize <= 0) {
    return 0;
  }
  // Output stops at kZLMaxStreamSize. There wanted drops below maxSize while the decompressor can
  // still be Running, which is how the last case below is reached.
  const int64_t room = kZLMaxStreamSize - offset_;
  const int wanted = room < maxSize ? static_cast<int>(room) : maxSize;
  const int count = wanted > 0 ? decompressor_->decompress(*base_, buffer, wanted) : 0;
  offset_ += count;
  // A short count means the end or an error; the flag keeps later reads from logging it again
  // until the next open().
  if (count < maxSize && !reportedEnd_) {
    reportedEnd_ = true;
    switch (decompressor_->state()) {
      case ZLZDecompressor::State::StreamEnd:
        if (base_->offset() + kTrailerSize < fileSize_) {
          QV_LOG_WARN(kLog, "data after the first gzip member is ignored");
        }
        break;
      case ZLZDecompressor::State::InputEnded:
        QV_LOG_WARN(kLog, "gzip stream truncated after %lld bytes",
                    static_cast<long long>(offset_));
        break;
      case ZLZDecompressor::State::Failed:
        break;  // the decompressor said why
      case ZLZDecompressor::State::Running:
        QV_LOG_WARN(kLog, "gzip content of 2 GiB or more is cut");
        break;
    }
  }
  return count;
}

void ZLGzipInputStream::close() {
  isOpen_ = false;
  decompressor_ = nullptr;
  if (!base_.isNull()) {
    base_->close();
  }
}

void ZLGzipInputStream::seek(int offset, bool absolute) {
  if (!isOpen_) {
    return;
  }
  // The sum is made in 64 bits, so it can't overflow int. Going back 150 from offset 100 gives
  // -50, which becomes 0.
  int64_t target = absolute ? offset : offset_ + offset;
  if (target < 0) {
    target = 0;
  }
  seekByReading(target);
}

int ZLGzipInputStream::offset() const {
  return static_cast<int>(offset_);
}

int ZLGzipInputStream::size() const {
  // The uncompressed length isn't known without reading it all, so callers find the end by a short
  // read and not by size().
  return 0;
}
