// pf::String: text stored as UTF-8 and measured, indexed and cut in UTF-16
// units, the unit every length and range of the reader's text is given in.
//
// A String always holds valid UTF-8: bytes that do not decode become U+FFFD
// when the String is made, so lengths and indexes are well defined. Cutting a
// String between the two halves of a surrogate pair leaves U+FFFD for the
// half that was cut. Strings are plain values (copies are independent).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pf {

class String {
 public:
  String() = default;
  String(const char* utf8);  // NOLINT: implicit on purpose; null gives ""
  String(std::string utf8);  // NOLINT
  String(std::string_view utf8);  // NOLINT

  static String fromUtf16(const char16_t* units, size_t count);
  static String fromUtf16(std::u16string_view units) {
    return fromUtf16(units.data(), units.size());
  }
  // Code points as 32-bit units; anything that is not a scalar value becomes U+FFFD.
  static String fromUtf32(const char32_t* codePoints, size_t count);

  const std::string& utf8() const { return utf8_; }
  const char* c_str() const { return utf8_.c_str(); }
  std::u16string utf16() const;

  // Length in UTF-16 units.
  size_t length() const { return length_; }
  bool isEmpty() const { return utf8_.empty(); }
  // The UTF-16 unit at `index`; 0 when the index is not below length().
  char16_t characterAtIndex(size_t index) const;
  // The units [from, from + count), clamped to the string.
  String substring(size_t from, size_t count) const;
  String substringFromIndex(size_t from) const { return substring(from, length_); }
  String substringToIndex(size_t to) const { return substring(0, to); }

  bool hasPrefix(std::string_view prefix) const;
  bool hasSuffix(std::string_view suffix) const;
  // ASCII letters only; other characters are kept as they are.
  String lowercaseString() const;

  friend bool operator==(const String& a, const String& b) { return a.utf8_ == b.utf8_; }
  friend auto operator<=>(const String& a, const String& b) { return a.utf8_ <=> b.utf8_; }
  friend String operator+(const String& a, const String& b) { return String(a.utf8_ + b.utf8_); }

 private:
  std::string utf8_;
  size_t length_ = 0;
};

// 0-15 for an ASCII hexadecimal digit of either case, else -1.
constexpr int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Replaces every byte sequence that is not valid UTF-8 (overlong forms,
// surrogates, values above U+10FFFF, truncated sequences) by U+FFFD.
std::string sanitizeUtf8(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);
// Length of valid UTF-8 text in UTF-16 units.
size_t utf16Length(std::string_view validUtf8);

}  // namespace pf

template <>
struct std::hash<pf::String> {
  size_t operator()(const pf::String& s) const noexcept { return std::hash<std::string>()(s.utf8()); }
};
