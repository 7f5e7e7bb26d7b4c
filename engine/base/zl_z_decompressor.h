// ZLZDecompressor: one run of zlib's raw inflate (no zlib or gzip header)
// over a part of a base stream, for ZIP entries and gzip files.
//
// It reads compressed input in 2 KiB pieces and inflates into a 32 KiB
// window, so its memory stays fixed however much the data expands. It stops
// for good at the end of the deflate stream, when its input runs out, or at
// the first corrupt block (logged); every call ends in bounded time.
#pragma once

#include <zlib.h>

#include <cstdint>

class ZLInputStream;

class ZLZDecompressor {
 public:
  enum class State {
    Running,
    StreamEnd,   // the deflate stream ended properly
    InputEnded,  // the compressed input ran out before the deflate stream ended
    Failed,      // corrupt data or a zlib failure
  };

  // compressedSize: bytes of deflate data to take from the base; negative for
  // "until the base ends".
  explicit ZLZDecompressor(int64_t compressedSize);
  ~ZLZDecompressor();
  ZLZDecompressor(const ZLZDecompressor&) = delete;
  ZLZDecompressor& operator=(const ZLZDecompressor&) = delete;

  // Up to maxSize decompressed bytes, copied into buffer or, with a null
  // buffer, skipped; returns the count. At the end of the deflate stream the
  // base is moved back by the input inflate did not use.
  int decompress(ZLInputStream& base, char* buffer, int maxSize);

  State state() const { return state_; }

 private:
  bool refill(ZLInputStream& base);

  static constexpr int kInSize = 2048;
  static constexpr int kOutSize = 32768;

  z_stream zstream_{};
  bool initialised_ = false;
  int64_t availableSize_;  // compressed bytes still to read; negative: open-ended
  State state_ = State::Running;
  unsigned char inBuffer_[kInSize];
  unsigned char outBuffer_[kOutSize];
  int pendingStart_ = 0;  // decompressed bytes not handed out yet:
  int pendingEnd_ = 0;    // outBuffer_[pendingStart_, pendingEnd_)
};
