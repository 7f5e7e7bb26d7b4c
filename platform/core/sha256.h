// SHA-256 (FIPS 180-4) and HMAC-SHA-256 (RFC 2104). Our own, so that a
// process needing a keyed digest does not load a whole cryptography library
// (whose thousands of symbols are bound eagerly at every start).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pf {

// An incremental digest: feed bytes in any pieces, then finish once.
class SHA256 {
 public:
  using Digest = std::array<uint8_t, 32>;

  SHA256();
  void update(const void* bytes, size_t length);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  // The digest of everything fed so far; the object is spent afterwards.
  Digest finish();

 private:
  void block(const uint8_t* bytes);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> buffer_{};
  size_t buffered_ = 0;
  uint64_t total_ = 0;  // bytes fed
};

SHA256::Digest hmacSHA256(std::string_view key, std::string_view message);

}  // namespace pf
