// MD5 digests (RFC 1321). MD5 names cache files
// after their book's bytes; it is not used for anything that needs security.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/data.h"

namespace pf {

// An incremental digest: feed bytes in any pieces, then finish once.
class MD5 {
 public:
  using Digest = std::array<uint8_t, 16>;

  MD5();
  ~MD5();
  MD5(const MD5&) = delete;
  MD5& operator=(const MD5&) = delete;

  void update(const void* bytes, size_t length);
  void update(const Data& data) { update(data.bytes(), data.length()); }
  // The digest of everything fed so far; the object is spent afterwards.
  Digest finish();
  // The digest as 32 lower-case hexadecimal digits.
  std::string finishHex();

  static std::string hex(const Digest& digest);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  bool finished_ = false;
};

std::string md5Hex(const Data& data);
// The digest of a file's bytes read in pieces; nullopt when the file cannot be
// opened or a read fails part-way (a digest of part of a file would name the
// wrong content).
std::optional<std::string> md5HexOfFile(const std::string& path);

}  // namespace pf
