/*
 * Keeps text as valid UTF-8 while indexing it in UTF-16 units. Text from bytes, UTF-16 or UTF-32
 * ends in the std::string constructor, which repairs invalid bytes and caches the UTF-16 length.
 * Because the stored bytes are valid, the index methods can walk them with forEachCodePoint,
 * counting 2 units for a code point from U+10000 up and 1 for others. That walk starts at the
 * beginning each time, so indexed access costs time in proportion to the position.
 */
#include "platform/core/pf_string.h"

#include <algorithm>

namespace pf {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar value at `pos` and returns its byte length. When the
// bytes there are not a valid sequence it returns 0 and sets `*skip` to the
// length of the longest valid beginning of a sequence (at least 1), which is
// replaced by one U+FFFD: a sequence cut short costs one replacement, not one
// per byte.
size_t decodeOne(std::string_view s, size_t pos, char32_t* out, size_t* skip = nullptr) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  if (skip != nullptr) *skip = 1;
  if (lead < 0x80) {
    *out = lead;
    return 1;
  }
  size_t length;
  char32_t value;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // C0 and C1 could only start overlong forms of ASCII, so two-byte leads begin at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if (pos + i >= s.size()) return 0;
    const unsigned char c = byte(pos + i);
    const unsigned char lo = i == 1 ? low : 0x80;
    const unsigned char hi = i == 1 ? high : 0xBF;
    if (c < lo || c > hi) return 0;
    value = (value << 6) | (c & 0x3F);
    // Counts the good bytes so far: E2 82 41 stops at 41 with 2, giving one U+FFFD before "A",
    // while ED A0 80 fails at its second byte and gives three.
    if (skip != nullptr) *skip = i + 1;
  }
  *out = value;
  return length;
}

// Expects a scalar value; callers replace surrogates and numbers above U+10FFFF first. U+20AC, for
// instance, takes the three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Calls `visit(codePoint, byteOffset, byteLength)` for each scalar value of
// valid UTF-8 text.
template <class F>
void forEachCodePoint(std::string_view s, F&& visit) {
  size_t pos = 0;
  while (pos < s.size()) {
    char32_t c = kReplacement;
    size_t n = decodeOne(s, pos, &c);
    if (n == 0) n = 1;  // cannot happen for sanitized text; keeps the walk finite
    if (!visit(c, pos, n)) return;
    pos += n;
  }
}

}  // namespace

std::string sanitizeUtf8(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  // Only an estimate: a replacement takes 3 bytes and may stand for a single one, so the output
  // can outgrow it.
  out.reserve(bytes.size() + 8);
  size_t pos = 0;
  while (pos < bytes.size()) {
    char32_t c;
    size_t skip = 1;
    const size_t n = decodeOne(bytes, pos, &c, &skip);
    if (n == 0) {
      appendUtf8(out, kReplacement);
      pos += skip;
    } else {
      out.append(bytes.substr(pos, n));
      pos += n;
    }
  }
  return out;
}

bool isValidUtf8(std::string_view bytes) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    char32_t c;
    const size_t n = decodeOne(bytes, pos, &c);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

size_t utf16Length(std::string_view validUtf8) {
  size_t length = 0;
  forEachCodePoint(validUtf8, [&](char32_t c, size_t, size_t) {
    length += c >= 0x10000 ? 2 : 1;
    return true;
  });
  return length;
}

String::String(const char* utf8) : String(std::string_view(utf8 != nullptr ? utf8 : "")) {}

String::String(std::string utf8) {
  utf8_ = isValidUtf8(utf8) ? std::move(utf8) : sanitizeUtf8(utf8);
  // Counted from the repaired bytes, since utf16Length expects valid text.
  length_ = utf16Length(utf8_);
}

String::String(std::string_view utf8) : String(std::string(utf8)) {}

String String::fromUtf16(const char16_t* units, size_t count) {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const char16_t u = units[i];
    // A high unit followed by a low one forms a pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600. The bounds check comes before the read of the next unit, so a high unit at the very
    // end falls to the next branch and is replaced.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, u);
    }
  }
  return String(std::move(out));
}

String String::fromUtf32(const char32_t* codePoints, size_t count) {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const char32_t c = codePoints[i];
    const bool scalar = c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    appendUtf8(out, scalar ? c : kReplacement);
  }
  return String(std::move(out));
}

std::u16string String::utf16() const {
  std::u16string out;
  out.reserve(length_);
  forEachCodePoint(utf8_, [&](char32_t c, size_t, size_t) {
    if (c >= 0x10000) {
      // Reverses fromUtf16: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D and lower ten
      // bits 0x200 give D83D DE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    return true;
  });
  return out;
}

char16_t String::characterAtIndex(size_t index) const {
  // Out of range answers 0, which a stored U+0000 would also give.
  if (index >= length_) return 0;
  size_t unit = 0;
  char16_t result = 0;
  forEachCodePoint(utf8_, [&](char32_t c, size_t, size_t) {
    if (c >= 0x10000) {
      if (index == unit) result = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      if (index == unit + 1) result = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      unit += 2;
    } else {
      if (index == unit) result = static_cast<char16_t>(c);
      unit += 1;
    }
    return unit <= index;
  });
  return result;
}

String String::substring(size_t from, size_t count) const {
  if (from >= length_ || count == 0) return String();
  // Compared by subtraction because from + count could overflow with a huge count; the check above
  // makes length_ - from at least 1.
  const size_t to = count > length_ - from ? length_ : from + count;
  if (from == 0 && to == length_) return *this;
  std::string out;
  size_t unit = 0;
  forEachCodePoint(utf8_, [&](char32_t c, size_t offset, size_t bytes) {
    const size_t width = c >= 0x10000 ? 2 : 1;
    const size_t begin = unit;
    const size_t end = unit + width;
    unit = end;
    if (end <= from) return true;
    if (begin >= to) return false;
    // With "a", U+1F600, "b" the pair covers units 1 and 2: substring(1, 1) gives one U+FFFD, and
    // substring(2, 2) gives U+FFFD and "b".
    if (begin >= from && end <= to) {
      out.append(utf8_, offset, bytes);
    } else {
      appendUtf8(out, kReplacement);  // only one half of a surrogate pair is inside
    }
    return unit < to;
  });
  return String(std::move(out));
}

bool String::hasPrefix(std::string_view prefix) const {
  // Compares bytes without normalizing: a precomposed and a decomposed accent do not match.
  return utf8_.size() >= prefix.size() && std::string_view(utf8_).substr(0, prefix.size()) == prefix;
}

bool String::hasSuffix(std::string_view suffix) const {
  return utf8_.size() >= suffix.size() &&
         std::string_view(utf8_).substr(utf8_.size() - suffix.size()) == suffix;
}

String String::lowercaseString() const {
  std::string out = utf8_;
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    // Bytes of multi-byte sequences lie outside 'A' to 'Z' and pass unchanged, so the text stays
    // valid and non-ASCII letters keep their case.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return String(std::move(out));
}

}  // namespace pf
