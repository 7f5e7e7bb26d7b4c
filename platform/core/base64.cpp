#include "platform/core/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pf {
namespace {

bool inAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

std::string base64Encode(const Data& data) {
  if (data.isEmpty()) return {};
  std::string out(4 * ((data.length() + 2) / 3) + 1, '\0');
  // EVP_EncodeBlock takes an int length; encode in pieces a multiple of 3 long
  // so no padding appears before the end.
  constexpr size_t kPiece = size_t{3} << 20;
  size_t written = 0;
  for (size_t from = 0; from < data.length(); from += kPiece) {
    const size_t count = std::min(kPiece, data.length() - from);
    written += static_cast<size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                        data.bytes() + from, static_cast<int>(count)));
  }
  out.resize(written);
  return out;
}

std::optional<Data> base64Decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') clean.push_back(c);
  }
  if (clean.size() % 4 != 0) return std::nullopt;
  // Check what EVP_DecodeBlock would let through: it skips leading and trailing
  // blanks and treats padding loosely.
  size_t padding = 0;
  for (size_t i = 0; i < clean.size(); ++i) {
    const char c = clean[i];
    if (c == '=') {
      ++padding;
      continue;
    }
    if (padding > 0 || !inAlphabet(c)) return std::nullopt;
  }
  if (padding > 2) return std::nullopt;
  std::vector<uint8_t> bytes;
  constexpr size_t kPiece = size_t{4} << 20;  // whole groups, an int's worth at most
  for (size_t from = 0; from < clean.size(); from += kPiece) {
    const size_t count = std::min(kPiece, clean.size() - from);
    const size_t start = bytes.size();
    bytes.resize(start + count / 4 * 3);
    const int got = EVP_DecodeBlock(bytes.data() + start,
                                    reinterpret_cast<const unsigned char*>(clean.data() + from),
                                    static_cast<int>(count));
    if (got < 0) return std::nullopt;
  }
  // EVP_DecodeBlock counts the padding as zero bytes.
  bytes.resize(bytes.size() - padding);
  return Data(std::move(bytes));
}

}  // namespace pf
