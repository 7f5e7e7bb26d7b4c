// Test-side builders of ZIP and gzip bytes, so that every damaged or unusual
// archive a test needs is made in code next to the test that uses it.
// Header-only and used by tests alone.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/zl_input_stream.h"

namespace zltest {

inline void put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
inline void put64(std::string& out, uint64_t v) {
  put32(out, static_cast<uint32_t>(v));
  put32(out, static_cast<uint32_t>(v >> 32));
}

// Raw deflate (no zlib or gzip wrapper), as ZIP entries and gzip members hold it.
inline std::string deflateRaw(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct ZipEntry {
  std::string name{};
  std::string data{};
  int method = 8;  // 0 stored, 8 deflated, anything else as given
  uint16_t flags = 0;
  // Overrides of what the records declare; -1 keeps the true value.
  int64_t declaredUncompressed = -1;
  int64_t declaredCompressed = -1;
  // Replaces the entry's bytes in the archive (e.g. corrupt deflate data).
  bool useRawPayload = false;
  std::string rawPayload{};
  // Sizes and offset only in the ZIP64 extra field (0xFFFFFFFF in the records).
  bool zip64 = false;
  bool zip64ExtraMissing = false;
  bool badLocalSignature = false;
};

struct ZipOptions {
  std::string comment{};
  bool zip64EndRecords = false;  // ZIP64 end record and locator, 0xFFFF.. in the end record
};

// Builds an archive; offsets count from its first byte (prepend data to it to
// make a self-extractor-like file).
inline std::string buildZip(const std::vector<ZipEntry>& entries, const ZipOptions& options = {}) {
  std::string out;
  std::string directory;
  for (const ZipEntry& e : entries) {
    const std::string payload =
        e.useRawPayload ? e.rawPayload : (e.method == 8 ? deflateRaw(e.data) : e.data);
    const uint64_t offset = out.size();
    const uint64_t usize = e.declaredUncompressed >= 0 ? e.declaredUncompressed : e.data.size();
    const uint64_t csize = e.declaredCompressed >= 0 ? e.declaredCompressed : payload.size();
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    std::string extra;
    if (e.zip64 && !e.zip64ExtraMissing) {
      put16(extra, 1);
      put16(extra, 24);
      put64(extra, usize);
      put64(extra, csize);
      put64(extra, offset);
    }
    const uint32_t u32 = e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(usize);
    const uint32_t c32 = e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(csize);

    put32(out, e.badLocalSignature ? 0x04034B51 : 0x04034B50);
    put16(out, e.zip64 ? 45 : 20);
    put16(out, e.flags);
    put16(out, static_cast<uint32_t>(e.method));
    put16(out, 0);
    put16(out, 0x21);
    put32(out, crc);
    put32(out, c32);
    put32(out, u32);
    put16(out, static_cast<uint32_t>(e.name.size()));
    put16(out, static_cast<uint32_t>(extra.size()));
    out += e.name;
    out += extra;
    out += payload;

    put32(directory, 0x02014B50);
    put16(directory, 0x031E);
    put16(directory, e.zip64 ? 45 : 20);
    put16(directory, e.flags);
    put16(directory, static_cast<uint32_t>(e.method));
    put16(directory, 0);
    put16(directory, 0x21);
    put32(directory, crc);
    put32(directory, c32);
    put32(directory, u32);
    put16(directory, static_cast<uint32_t>(e.name.size()));
    put16(directory, static_cast<uint32_t>(extra.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(offset));
    directory += e.name;
    directory += extra;
  }
  const uint64_t directoryOffset = out.size();
  out += directory;
  if (options.zip64EndRecords) {
    const uint64_t recordOffset = out.size();
    put32(out, 0x06064B50);
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, entries.size());
    put64(out, entries.size());
    put64(out, directory.size());
    put64(out, directoryOffset);
    put32(out, 0x07064B50);
    put32(out, 0);
    put64(out, recordOffset);
    put32(out, 1);
  }
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  put16(out, options.zip64EndRecords ? 0xFFFF : static_cast<uint32_t>(entries.size()));
  put16(out, options.zip64EndRecords ? 0xFFFF : static_cast<uint32_t>(entries.size()));
  put32(out, options.zip64EndRecords ? 0xFFFFFFFF : static_cast<uint32_t>(directory.size()));
  put32(out, options.zip64EndRecords ? 0xFFFFFFFF : static_cast<uint32_t>(directoryOffset));
  put16(out, static_cast<uint32_t>(options.comment.size()));
  out += options.comment;
  return out;
}

// An end-of-central-directory record on its own, for planting in comments.
inline std::string endRecord(uint16_t entries, uint32_t size, uint32_t offset,
                             uint16_t commentLength) {
  std::string out;
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  put16(out, entries);
  put16(out, entries);
  put32(out, size);
  put32(out, offset);
  put16(out, commentLength);
  return out;
}

inline bool writeFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Reads a stream to its end in pieces of `chunk` bytes.
inline std::string readAll(ZLInputStream& stream, int chunk = 4096) {
  std::string out;
  std::vector<char> buffer(static_cast<size_t>(chunk));
  while (true) {
    const int got = stream.read(buffer.data(), chunk);
    if (got <= 0) {
      break;
    }
    out.append(buffer.data(), static_cast<size_t>(got));
  }
  return out;
}

// A gzip member: header (with the optional parts the flags ask for), deflate
// data, CRC-32 and size.
struct GzipOptions {
  std::string name{};  // FNAME when not empty
  std::string comment{};
  std::string extra{};
  bool headerCrc = false;
  bool unterminatedName = false;  // the name's zero byte left out
  unsigned char extraFlags = 0;   // OR-ed into the flags byte
};

inline std::string buildGzip(const std::string& data, const GzipOptions& o = {}) {
  std::string out;
  unsigned char flags = o.extraFlags;
  if (!o.extra.empty()) {
    flags |= 0x04;
  }
  if (!o.name.empty()) {
    flags |= 0x08;
  }
  if (!o.comment.empty()) {
    flags |= 0x10;
  }
  if (o.headerCrc) {
    flags |= 0x02;
  }
  out += "\x1F\x8B\x08";
  out.push_back(static_cast<char>(flags));
  out += std::string("\0\0\0\0\0\3", 6);
  if (!o.extra.empty()) {
    put16(out, static_cast<uint32_t>(o.extra.size()));
    out += o.extra;
  }
  if (!o.name.empty()) {
    out += o.name;
    if (o.unterminatedName) {
      return out;
    }
    out.push_back('\0');
  }
  if (!o.comment.empty()) {
    out += o.comment;
    out.push_back('\0');
  }
  if (o.headerCrc) {
    put16(out, 0);
  }
  out += deflateRaw(data);
  put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                         static_cast<uInt>(data.size()))));
  put32(out, static_cast<uint32_t>(data.size()));
  return out;
}

// Deterministic bytes that deflate cannot shrink much.
inline std::string noise(size_t size, uint32_t seed = 1) {
  std::string out(size, '\0');
  for (char& c : out) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return out;
}

}  // namespace zltest
