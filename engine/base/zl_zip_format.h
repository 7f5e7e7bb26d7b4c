// Little-endian field readers and record signatures shared by the ZIP
// directory reader and the entry stream. Private to engine/base.
#pragma once

#include <cstdint>

#include "engine/base/zl_input_stream.h"

namespace zlzip {

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kCentralRecordSignature = 0x02014B50;
constexpr uint32_t kEndRecordSignature = 0x06054B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kZip64EndRecordSignature = 0x06064B50;

constexpr int kLocalHeaderSize = 30;
constexpr int kCentralRecordSize = 46;
constexpr int kEndRecordSize = 22;
constexpr int kZip64LocatorSize = 20;
constexpr int kZip64EndRecordSize = 56;

inline uint16_t le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t le64(const unsigned char* p) {
  return static_cast<uint64_t>(le32(p)) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

// Reads exactly `size` bytes (a null buffer skips them); false on a short read.
inline bool readExact(ZLInputStream& stream, void* buffer, int64_t size) {
  char* out = static_cast<char*>(buffer);
  while (size > 0) {
    const int chunk = size > (1 << 20) ? (1 << 20) : static_cast<int>(size);
    const int got = stream.read(out, chunk);
    if (got <= 0) {
      return false;
    }
    size -= got;
    if (out != nullptr) {
      out += got;
    }
  }
  return true;
}

// Moves to an absolute position that the int interface can express.
inline bool seekTo(ZLInputStream& stream, int64_t position) {
  if (position < 0 || position > kZLMaxStreamSize) {
    return false;
  }
  stream.seek(static_cast<int>(position), true);
  return stream.offset() == position;
}

}  // namespace zlzip
