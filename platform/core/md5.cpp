#include "platform/core/md5.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pf {

// The digest is small enough to compute here: a library for it would be
// loaded and relocated by every process before its first line runs, and
// only the book digest needs it.
namespace {

constexpr uint32_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// floor(abs(sin(i + 1)) * 2^32).
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

uint32_t rotateLeft(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

struct MD5::Context {
  uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  uint64_t length = 0;  // bytes fed so far
  uint8_t block[64];
  size_t used = 0;  // bytes waiting in `block`

  void compress(const uint8_t* bytes) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
      m[i] = uint32_t{bytes[i * 4]} | uint32_t{bytes[i * 4 + 1]} << 8 | uint32_t{bytes[i * 4 + 2]} << 16 |
             uint32_t{bytes[i * 4 + 3]} << 24;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // The 64 steps written out, so that every shift, constant and word is
    // fixed where it is used and the four words never move between
    // registers: a loop of steps rotating a, b, c and d took twice the
    // instructions. The round functions are in their cheaper equivalent
    // forms: F(b, c, d) = d ^ (b & (c ^ d)), G(b, c, d) = c ^ (d & (b ^ c)).
#define QV_MD5_STEP(f, w, x, y, z, i, g) \
  w = x + rotateLeft(w + f(x, y, z) + kSine[i] + m[g], kShift[i])
#define QV_MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define QV_MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define QV_MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define QV_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
#define QV_MD5_FOUR(f, i, g0, g1, g2, g3) \
  QV_MD5_STEP(f, a, b, c, d, i, g0);      \
  QV_MD5_STEP(f, d, a, b, c, i + 1, g1);  \
  QV_MD5_STEP(f, c, d, a, b, i + 2, g2);  \
  QV_MD5_STEP(f, b, c, d, a, i + 3, g3)
    QV_MD5_FOUR(QV_MD5_F, 0, 0, 1, 2, 3);
    QV_MD5_FOUR(QV_MD5_F, 4, 4, 5, 6, 7);
    QV_MD5_FOUR(QV_MD5_F, 8, 8, 9, 10, 11);
    QV_MD5_FOUR(QV_MD5_F, 12, 12, 13, 14, 15);
    QV_MD5_FOUR(QV_MD5_G, 16, 1, 6, 11, 0);
    QV_MD5_FOUR(QV_MD5_G, 20, 5, 10, 15, 4);
    QV_MD5_FOUR(QV_MD5_G, 24, 9, 14, 3, 8);
    QV_MD5_FOUR(QV_MD5_G, 28, 13, 2, 7, 12);
    QV_MD5_FOUR(QV_MD5_H, 32, 5, 8, 11, 14);
    QV_MD5_FOUR(QV_MD5_H, 36, 1, 4, 7, 10);
    QV_MD5_FOUR(QV_MD5_H, 40, 13, 0, 3, 6);
    QV_MD5_FOUR(QV_MD5_H, 44, 9, 12, 15, 2);
    QV_MD5_FOUR(QV_MD5_I, 48, 0, 7, 14, 5);
    QV_MD5_FOUR(QV_MD5_I, 52, 12, 3, 10, 1);
    QV_MD5_FOUR(QV_MD5_I, 56, 8, 15, 6, 13);
    QV_MD5_FOUR(QV_MD5_I, 60, 4, 11, 2, 9);
#undef QV_MD5_FOUR
#undef QV_MD5_I
#undef QV_MD5_H
#undef QV_MD5_G
#undef QV_MD5_F
#undef QV_MD5_STEP
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
  }
};

MD5::MD5() : context_(std::make_unique<Context>()) {}

MD5::~MD5() = default;

void MD5::update(const void* bytes, size_t length) {
  if (finished_ || length == 0) return;
  Context& c = *context_;
  auto* p = static_cast<const uint8_t*>(bytes);
  c.length += length;
  if (c.used > 0) {
    const size_t take = std::min(length, sizeof c.block - c.used);
    std::memcpy(c.block + c.used, p, take);
    c.used += take;
    p += take;
    length -= take;
    if (c.used < sizeof c.block) return;
    c.compress(c.block);
    c.used = 0;
  }
  for (; length >= sizeof c.block; p += sizeof c.block, length -= sizeof c.block) c.compress(p);
  std::memcpy(c.block, p, length);
  c.used = length;
}

MD5::Digest MD5::finish() {
  Digest digest{};
  if (finished_) return digest;
  Context& c = *context_;
  const uint64_t bits = c.length * 8;
  // A one bit, zeros up to 56 bytes into a block, then the length in bits.
  c.block[c.used++] = 0x80;
  if (c.used > 56) {
    std::memset(c.block + c.used, 0, sizeof c.block - c.used);
    c.compress(c.block);
    c.used = 0;
  }
  std::memset(c.block + c.used, 0, 56 - c.used);
  for (int i = 0; i < 8; ++i) c.block[56 + i] = static_cast<uint8_t>(bits >> (8 * i));
  c.compress(c.block);
  finished_ = true;
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<uint8_t>(c.state[i / 4] >> (8 * (i % 4)));
  return digest;
}

std::string MD5::finishHex() { return hex(finish()); }

std::string MD5::hex(const Digest& digest) { return Data(digest.data(), digest.size()).hexString(); }

std::string md5Hex(const Data& data) {
  MD5 md5;
  md5.update(data);
  return md5.finishHex();
}

std::optional<std::string> md5HexOfFile(const std::string& path) {
  const int fd = openRegularFileForReading(path);
  if (fd < 0) return std::nullopt;
  MD5 md5;
  uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    md5.update(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  return md5.finishHex();
}

}  // namespace pf
