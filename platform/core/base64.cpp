/*
 * Converts bytes to Base64 text and back, three bytes to four characters through a 24-bit group.
 * Encoding fills a short last group with zero bits and marks it with '='; decoding first strips
 * line breaks and checks the whole text, so its conversion loop meets only alphabet characters and
 * final padding. No state is kept between calls.
 */
#include "platform/core/base64.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pf {
namespace {

bool inAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// The value of an alphabet character; padding counts as zero.
uint32_t sextet(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;
}

}  // namespace

std::string base64Encode(const Data& data) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const uint8_t* in = data.bytes();
  const size_t length = data.length();
  std::string out;
  // Rounds up to whole groups: 4 bytes need 4 * ((4 + 2) / 3) = 8 characters.
  out.reserve(4 * ((length + 2) / 3));
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t group = uint32_t{in[i]} << 16 | uint32_t{in[i + 1]} << 8 | in[i + 2];
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += kAlphabet[group & 63];
  }
  if (i < length) {
    const bool two = i + 1 < length;
    // One or two bytes are left. The single byte 0x66 gives the group 0x660000, whose first two
    // sextets are 25 and 32: "Zg==".
    const uint32_t group = uint32_t{in[i]} << 16 | (two ? uint32_t{in[i + 1]} << 8 : 0);
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 63];
    out += two ? kAlphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<Data> base64Decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') clean.push_back(c);
  }
  if (clean.size() % 4 != 0) return std::nullopt;
  // Padding only at the end, at most two, and nothing but the alphabet before it.
  size_t padding = 0;
  for (size_t i = 0; i < clean.size(); ++i) {
    const char c = clean[i];
    if (c == '=') {
      ++padding;
      continue;
    }
    // Once padding has begun only more '=' may follow, so "Zg==Zm9v" fails at its second 'Z'.
    if (padding > 0 || !inAlphabet(c)) return std::nullopt;
  }
  if (padding > 2) return std::nullopt;
  std::vector<uint8_t> bytes;
  // Room for the padded groups in full; the surplus bytes are cut off after the loop. An empty
  // text passes every check and gives empty data.
  bytes.reserve(clean.size() / 4 * 3);
  for (size_t i = 0; i < clean.size(); i += 4) {
    uint32_t group = 0;
    for (size_t j = 0; j < 4; ++j) group = group << 6 | sextet(clean[i + j]);
    bytes.push_back(static_cast<uint8_t>(group >> 16));
    bytes.push_back(static_cast<uint8_t>(group >> 8));
    bytes.push_back(static_cast<uint8_t>(group));
  }
  // Padding stands for zero bits, not bytes.
  bytes.resize(bytes.size() - padding);
  return Data(std::move(bytes));
}

}  // namespace pf
