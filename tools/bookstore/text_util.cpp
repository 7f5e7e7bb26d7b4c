/*
 * Converts text between the forms the bookstore exchanges, and keeps no state from one call to the
 * next. Malformed input is met in two ways: percentDecode, base64Decode and parseInteger refuse it
 * with nullopt, while parseForm and utf8ToGBK keep going, with the raw piece or a "?" in its
 * place. parseForm is built on percentDecode, which in turn relies on hexValue to spot bad digits.
 */
#include "tools/bookstore/text_util.h"

#include <iconv.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

namespace bookstore {
namespace {

// Gives -1 for anything but a hexadecimal digit, which percentDecode takes as a broken escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Folds only A-Z, so the result does not depend on the locale and bytes of multi-byte characters
// must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string percentEncode(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // The unsigned type matters: a negative char would make c >> 4 a negative index into kHex.
  // Multi-byte characters are escaped byte by byte, so "é" in UTF-8 becomes "%C3%A9".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%41" passes with i = 0 and size 3, while "%4" is
      // refused.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(char(high * 16 + low));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

Pairs parseForm(std::string_view text) {
  Pairs pairs;
  while (!text.empty()) {
    const size_t amp = text.find('&');
    const std::string_view piece = text.substr(0, amp);
    // Moving past the "&" before the empty check lets "a=1&&b=2" skip its empty piece without
    // looping for ever.
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (piece.empty()) continue;
    const size_t eq = piece.find('=');
    const std::string_view name = piece.substr(0, eq);
    // Only the first "=" splits, so "a=b=c" gives the value "b=c"; a piece without one becomes a
    // name with an empty value. Splitting comes before decoding, so an escaped %26 or %3D stays
    // part of its name or value.
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    pairs.emplace_back(percentDecode(name, true).value_or(std::string(name)),
                       percentDecode(value, true).value_or(std::string(value)));
  }
  return pairs;
}

std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the "&" of an entity just written is never escaped again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string base64Encode(std::string_view bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                       uint32_t(uint8_t(bytes[i + 2]));
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  // One byte left over gives two characters and two "=": "M" is 77, whose top six bits are 19 (T)
  // and whose last two, shifted up by four, are 16 (Q), hence "TQ==". Two bytes left over give
  // three characters and one "=".
  if (i + 1 == bytes.size()) {
    const uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    if (value < 0) return std::nullopt;
    // Bits already written out stay in the upper part of the buffer and in time fall off its top.
    // That does no harm, as the unsigned shift is well defined and only the lowest `bits` bits are
    // still to be used.
    buffer = (buffer << 6) | uint32_t(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(char((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

std::optional<int64_t> parseInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use and still reports success, so "12x" is
  // caught only by comparing ptr with the end. A value beyond int64_t sets the error instead.
  if (error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::string utf8ToGBK(std::string_view utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  // Without a converter the text is returned unchanged, still in UTF-8.
  if (cd == iconv_t(-1)) return std::string(utf8);
  std::string out;
  std::string input(utf8);
  char* in = input.data();
  size_t inLeft = input.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, sizeof buffer - outLeft);
    if (done == size_t(-1)) {
      // The output buffer is full, not the input wrong: what fitted is already appended and iconv
      // has moved `in` along, so the next round resumes there.
      if (errno == E2BIG) continue;
      // A character GBK cannot hold (or a broken sequence): skip one whole
      // UTF-8 character and mark the place.
      size_t skip = 1;
      while (skip < inLeft && (uint8_t(in[skip]) & 0xC0) == 0x80) ++skip;
      in += skip;
      // The skip takes the lead byte and the continuation bytes (10xxxxxx) after it, so a
      // three-byte character yields one "?" rather than three. It is at least one byte, which
      // guarantees that the loop ends.
      inLeft -= skip;
      out.push_back('?');
    }
  }
  iconv_close(cd);
  return out;
}

std::string randomHex(size_t bytes) {
  static const char* kHex = "0123456789abcdef";
  std::string raw(bytes, '\0');
  std::ifstream urandom("/dev/urandom", std::ios::binary);
  if (!urandom.read(raw.data(), std::streamsize(bytes))) {
    // Without /dev/urandom, the C++ library's own source of randomness.
    std::random_device device;
    for (auto& c : raw) c = char(device() & 0xFF);
  }
  std::string out;
  for (unsigned char c : raw) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

// The system clock can be set back or forward, so the difference of two calls is not a reliable
// duration.
double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// An empty file gives an empty string, not nullopt; only a failure to open gives nullopt here.
std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool isSecretName(std::string_view name) {
  for (const char* secret : {"token", "password", "sessionid", "receiptdata"}) {
    // The whole name has to match, so "Token" counts as secret and "tokenCount" does not.
    if (equalsIgnoringCase(name, secret)) return true;
  }
  return false;
}

}  // namespace bookstore
