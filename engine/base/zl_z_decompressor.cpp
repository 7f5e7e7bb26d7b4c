#include "engine/base/zl_z_decompressor.h"

#include <algorithm>
#include <cstring>

#include "base/log/log.h"
#include "engine/base/zl_input_stream.h"

namespace {
constexpr const char* kLog = "inflate";
}  // namespace

ZLZDecompressor::ZLZDecompressor(int64_t compressedSize) : availableSize_(compressedSize) {
  zstream_.zalloc = Z_NULL;
  zstream_.zfree = Z_NULL;
  zstream_.opaque = Z_NULL;
  zstream_.next_in = Z_NULL;
  zstream_.avail_in = 0;
  // Negative window bits: raw deflate data, no zlib or gzip wrapper.
  initialised_ = inflateInit2(&zstream_, -MAX_WBITS) == Z_OK;
  if (!initialised_) {
    QV_LOG_ERROR(kLog, "cannot set up inflate");
    state_ = State::Failed;
  }
}

ZLZDecompressor::~ZLZDecompressor() {
  if (initialised_) {
    inflateEnd(&zstream_);
  }
}

int ZLZDecompressor::decompress(ZLInputStream& base, char* buffer, int maxSize) {
  int total = 0;
  while (total < maxSize) {
    if (pendingStart_ == pendingEnd_ && !refill(base)) {
      break;
    }
    const int count = std::min(maxSize - total, pendingEnd_ - pendingStart_);
    if (buffer != nullptr) {
      std::memcpy(buffer + total, outBuffer_ + pendingStart_, static_cast<size_t>(count));
    }
    pendingStart_ += count;
    total += count;
  }
  return total;
}

// Inflates until some output is ready or the run is over. Every pass either
// reads fresh input (finite), lets inflate make progress, or ends the run, so
// corrupt data can never keep it spinning.
bool ZLZDecompressor::refill(ZLInputStream& base) {
  pendingStart_ = 0;
  pendingEnd_ = 0;
  bool outputWasFull = false;
  while (state_ == State::Running) {
    // After a full output window inflate may still hold output of its own:
    // call it once more before feeding it anything.
    if (zstream_.avail_in == 0 && !outputWasFull) {
      if (availableSize_ == 0) {
        state_ = State::InputEnded;
        break;
      }
      const int wanted = availableSize_ < 0 || availableSize_ > kInSize
                             ? kInSize
                             : static_cast<int>(availableSize_);
      const int got = base.read(reinterpret_cast<char*>(inBuffer_), wanted);
      if (got <= 0) {
        state_ = State::InputEnded;
        break;
      }
      if (got < wanted) {
        availableSize_ = 0;
      } else if (availableSize_ > 0) {
        availableSize_ -= got;
      }
      zstream_.next_in = inBuffer_;
      zstream_.avail_in = static_cast<uInt>(got);
    }

    zstream_.next_out = outBuffer_;
    zstream_.avail_out = kOutSize;
    const uInt inputBefore = zstream_.avail_in;
    const int rc = inflate(&zstream_, Z_SYNC_FLUSH);
    const int produced = kOutSize - static_cast<int>(zstream_.avail_out);
    pendingEnd_ = produced;
    outputWasFull = zstream_.avail_out == 0;

    if (rc == Z_STREAM_END) {
      state_ = State::StreamEnd;
      // Whatever follows the deflate data (a gzip trailer) is not ours.
      if (zstream_.avail_in > 0) {
        base.seek(-static_cast<int>(zstream_.avail_in), false);
        zstream_.avail_in = 0;
      }
      break;
    }
    if (rc == Z_OK || rc == Z_BUF_ERROR) {
      if (produced > 0) {
        return true;
      }
      if (zstream_.avail_in > 0 && zstream_.avail_in == inputBefore) {
        // Input and room for output, yet nothing moved: never loop on it.
        QV_LOG_WARN(kLog, "inflate made no progress; giving up");
        state_ = State::Failed;
      }
      continue;
    }
    QV_LOG_WARN(kLog, "corrupt deflate data (%s)",
                zstream_.msg != nullptr ? zstream_.msg : "zlib error");
    state_ = State::Failed;
  }
  return pendingEnd_ > 0;
}
