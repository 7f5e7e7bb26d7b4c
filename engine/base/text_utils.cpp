/*
 * Converts text between charsets, UTF-8 and UTF-16, and holds the helpers for numbers, strings,
 * paths and character classes. General UTF-8 decoding takes two steps: utf8Length counts the units
 * so that a zeroed buffer can be made, and utf8ToUtf16 fills it; a short well-formed piece skips
 * both through appendPlainUtf8AsUtf16. The counter and the decoder both ask supplementaryCodePoint
 * whether four bytes become a surrogate pair. The functions share no mutable state between calls;
 * only CodeConverter holds a resource, its iconv descriptor.
 */
#include "engine/base/text_utils.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// Conversion

CodeConverter::CodeConverter(const char* fromCharset, const char* toCharset)
    : descriptor_(iconv_open(toCharset, fromCharset)) {}

CodeConverter::~CodeConverter() {
  // iconv_open gives (iconv_t)-1 for a pair of charsets it cannot convert, and that value must not
  // reach iconv_close.
  if (isValid()) {
    iconv_close(descriptor_);
  }
}

long CodeConverter::convert(const char* source, size_t sourceLength, char* out,
                            size_t* outLength) {
  // Cleared before the validity test, so that a converter that never opened also leaves zeros and
  // not old bytes.
  std::memset(out, 0, *outLength);
  if (!isValid()) {
    *outLength = 0;
    return -1;
  }
  // iconv's signature wants a non-const input pointer. It advances the local pointers and counts
  // down the local sizes, so `out` still marks the start and cursor - out is the number of bytes
  // written.
  char* in = const_cast<char*>(source);
  size_t inLeft = sourceLength;
  char* cursor = out;
  size_t outLeft = *outLength;
  size_t result = iconv(descriptor_, &in, &inLeft, &cursor, &outLeft);
  *outLength = static_cast<size_t>(cursor - out);
  // On success iconv returns the number of characters it converted irreversibly, so 0 is an
  // ordinary good result: callers must compare with -1 and not test for zero.
  return result == static_cast<size_t>(-1) ? -1 : static_cast<long>(result);
}

long convertCharset(const char* fromCharset, const char* toCharset, const char* source,
                    size_t sourceLength, char* out, size_t* outLength) {
  // The whole buffer is cleared here because convert clears only the length it is given, which the
  // next step may make smaller.
  std::memset(out, 0, *outLength);
  // Twice the source is enough for the engine's pairs; never more than the caller's buffer.
  *outLength = std::min(*outLength, sourceLength * 2);
  // A new descriptor starts in the initial shift state, so nothing carries over from an earlier
  // text.
  CodeConverter converter(fromCharset, toCharset);
  return converter.convert(source, sourceLength, out, outLength);
}

// ---------------------------------------------------------------------------
// UTF-8

namespace {

// The code point of a well-formed four-byte sequence (U+10000 to U+10FFFF) of
// which `available` bytes can be read; 0 for anything else.
uint32_t supplementaryCodePoint(const unsigned char* p, int available) {
  // The test of `available` comes first, so p[1] to p[3] are read only when they are there.
  if (available < 4 || p[0] < 0xF0 || p[0] > 0xF4) {
    return 0;
  }
  for (int k = 1; k < 4; ++k) {
    if ((p[k] & 0xC0) != 0x80) {
      return 0;
    }
  }
  // Three payload bits from the lead and six from each continuation byte: F0 9F 98 80 gives
  // 0x1F000 | 0x600 | 0 = U+1F600.
  const uint32_t c = (static_cast<uint32_t>(p[0] & 0x07) << 18) |
                     (static_cast<uint32_t>(p[1] & 0x3F) << 12) |
                     (static_cast<uint32_t>(p[2] & 0x3F) << 6) | (p[3] & 0x3Fu);
  // The lead test alone lets through overlong forms and values past the end: F0 8F BF BF comes to
  // 0xFFFF and F4 90 80 80 to 0x110000, and both give 0.
  return c >= 0x10000 && c <= 0x10FFFF ? c : 0;
}

}  // namespace

// Steps from lead byte to lead byte and does not check what lies between, except for four-byte
// sequences. A sequence cut off by `length` still counts as one unit, since `i` may step past the
// end.
int utf8Length(const char* bytes, int length) {
  if (bytes == nullptr || length <= 0) {
    return 0;
  }
  int count = 0;
  int i = 0;
  while (i < length) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    if (supplementaryCodePoint(reinterpret_cast<const unsigned char*>(bytes) + i,
                               length - i) != 0) {
      i += 4;
      count += 2;  // a surrogate pair
      continue;
    }
    if (lead < 0x80) {
      i += 1;
    } else if ((lead & 0x20) == 0) {
      i += 2;
    } else if ((lead & 0x10) != 0) {
      i += 4;
    } else {
      i += 3;
    }
    // A four-byte lead that is no valid pair also lands here and counts one, matching the single
    // replacement unit decodeUtf8Char gives for it.
    ++count;
  }
  return count;
}

int utf8Length(const std::string& text) {
  // The size is capped because the counter works in int; bytes past INT_MAX are not counted.
  return utf8Length(text.data(), static_cast<int>(std::min<size_t>(text.size(), INT_MAX)));
}

namespace {

// Bytes a sequence occupies, from its lead byte.
int sequenceLength(unsigned char lead) {
  switch (lead >> 4) {
    case 0xC:
    case 0xD:
      return 2;
    case 0xE:
      return 3;
    case 0xF:
      return 4;
    default:
      return 1;  // ASCII, or a stray continuation byte
  }
}

}  // namespace

// Reads continuation bytes only as far as the first zero, yet still returns the full length of the
// sequence. A caller must therefore make sure the whole sequence is there before it advances by
// the result, as utf8ToUtf16 does.
int decodeUtf8Char(unsigned short* unit, const char* lead) {
  const auto* p = reinterpret_cast<const unsigned char*>(lead);
  const unsigned char c = p[0];
  unsigned int value;
  int used;
  switch (c >> 4) {
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB:
      value = kReplacementUnit;
      used = 1;
      break;
    case 0xC:
    case 0xD:
      // The exclusive or strips the 10 marker from a continuation byte: C3 A9 gives 0xC0 | 0x29 =
      // U+00E9.
      value = p[1] == 0 ? kReplacementUnit : (((c & 0x1Fu) << 6) | (p[1] ^ 0x80u));
      used = 2;
      break;
    case 0xE:
      if (p[1] == 0 || p[2] == 0) {
        value = kReplacementUnit;
      } else {
        // 0x2000 is the marker bit of the second byte after its shift by six, and the mask drops
        // the E of the lead. E4 B8 AD: 0xE4000 | 0x0E00 | 0x2D, masked to U+4E2D.
        value = ((static_cast<unsigned int>(c) << 12) | ((static_cast<unsigned int>(p[1]) << 6) ^ 0x2000u) |
                 (p[2] ^ 0x80u)) &
                0xFFFFu;
      }
      used = 3;
      break;
    case 0xF:
      value = kReplacementUnit;
      used = 4;
      break;
    default:
      value = c;
      used = 1;
      break;
  }
  // EF BF BF would decode to 0xFFFF, which never leaves this function as a unit.
  if (value == 0xFFFF) {
    value = kReplacementUnit;
  }
  *unit = static_cast<unsigned short>(value);
  return used;
}

// Stops at the zero byte, at a full buffer or at a cut sequence, whichever comes first, and ends
// the output with a zero unit in each case once the buffer holds at least one unit.
int utf8ToUtf16(unsigned short* out, int sizeBytes, const char* text, const char** cursor) {
  // An odd last byte cannot hold half a unit, so it is left unused.
  const int usable = sizeBytes & ~1;
  if (usable < 2) {
    if (cursor != nullptr) {
      *cursor = text;
    }
    return 0;
  }
  const char* p = text;
  // strncmp stops at a zero byte, so a text shorter than the mark is not read past its end.
  if (std::strncmp(p, "\xEF\xBB\xBF", 3) == 0) {
    p += 3;
  }
  // One unit is kept back for the closing zero: 6 bytes leave room for (6 - 2) / 2 = 2 units of
  // text.
  const int roomUnits = (usable - 2) / 2;
  int written = 0;
  while (*p != 0 && written < roomUnits) {
    const int need = sequenceLength(static_cast<unsigned char>(*p));
    // A sequence cut short by the end of the text gives one replacement unit
    // and ends the text: decoding never passes the terminating zero.
    bool truncated = false;
    for (int k = 1; k < need; ++k) {
      if (p[k] == 0) {
        truncated = true;
        break;
      }
    }
    if (truncated) {
      out[written++] = kReplacementUnit;
      // Moving to the terminating zero makes *cursor report the text as fully consumed.
      p += std::strlen(p);
      break;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    // The loop above has shown that `need` bytes are present, so `need` can serve as the number
    // available.
    if (const uint32_t c = supplementaryCodePoint(bytes, need)) {
      // Both halves go in or neither does. `p` stays on the lead byte, so a caller can go on from
      // *cursor with a new buffer.
      if (written + 2 > roomUnits) {
        break;
      }
      // U+1F600 less 0x10000 is 0xF600: its upper ten bits 0x3D give D83D, its lower ten 0x200
      // give DE00.
      out[written++] = static_cast<unsigned short>(0xD800 + ((c - 0x10000) >> 10));
      out[written++] = static_cast<unsigned short>(0xDC00 + ((c - 0x10000) & 0x3FF));
      p += 4;
      continue;
    }
    unsigned short unit;
    p += decodeUtf8Char(&unit, p);
    out[written++] = unit;
  }
  out[written] = 0;
  if (cursor != nullptr) {
    *cursor = p;
  }
  return (written + 1) * 2;
}

// The branches run in rising order, so each value gets its shortest form. Surrogate values are not
// singled out and would come out as three bytes; utf16ToUtf8 replaces lone ones before it calls.
size_t encodeUtf8(char* out, uint32_t codePoint) {
  if (codePoint < 0x80) {
    out[0] = static_cast<char>(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
    out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  if (codePoint < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 3;
  }
  if (codePoint <= 0x10FFFF) {
    out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
  }
  return 0;
}

void appendCodePointAsUtf8(std::string& out, uint32_t codePoint) {
  char bytes[4];
  // For a value above U+10FFFF the count is 0, so nothing is appended and the unset bytes are not
  // read.
  out.append(bytes, encodeUtf8(bytes, codePoint));
}

std::string utf16ToUtf8(const unsigned short* units, int length) {
  std::string out;
  if (length <= 0) return out;
  // At most three bytes a unit (a pair's four bytes come from two units):
  // written in place into room made once, then cut to what was written.
  out.resize(static_cast<size_t>(length) * 3);
  // A raw pointer holds good here only because the string is not resized again until the loop is
  // over.
  char* end = out.data();
  for (int i = 0; i < length; ++i) {
    uint32_t c = units[i];
    if (c < 0x80) {
      *end++ = static_cast<char>(c);  // most labels are ASCII
      continue;
    }
    // The bound on i + 1 comes before the read of the next unit, so a high half at the very end
    // counts as lone.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // The increment inside the index consumes the low half. D83D DE00: 0x10000 + 0xF400 + 0x200
      // = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00u);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    end += encodeUtf8(end, c);
  }
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

namespace {

// A short piece of well-formed characters of the basic plane (nearly every
// run of text a book holds) decoded straight into units, without the count
// and buffer of the general decoding; false, with nothing appended, for
// anything else: a longer piece, a character beyond the plane, a piece
// opening with a byte order mark, a zero byte, U+FFFF or bytes that are no
// UTF-8. For what it takes it gives the units the general decoding gives.
bool appendPlainUtf8AsUtf16(const char* text, size_t length, DynamicArray<unsigned short>& out) {
  constexpr size_t kUnits = 256;
  // The limit is in bytes, but it bounds the units too, as no sequence here gives more units than
  // it has bytes.
  if (length == 0 || length > kUnits) {
    return false;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  unsigned short units[kUnits];
  int count = 0;
  size_t i = 0;
  const auto follows = [&](size_t k) { return i + k < length && (bytes[i + k] & 0xC0) == 0x80; };
  while (i < length) {
    const unsigned c = bytes[i];
    if (c != 0 && c < 0x80) {
      units[count++] = static_cast<unsigned short>(c);
      i += 1;
    } else if (c >= 0xC2 && c < 0xE0 && follows(1)) {
      units[count++] = static_cast<unsigned short>(((c & 0x1Fu) << 6) | (bytes[i + 1] & 0x3Fu));
      i += 2;
    } else if (c >= 0xE0 && c < 0xF0 && follows(1) && follows(2) &&
               !(i == 0 && c == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)) {
      const unsigned value =
          ((c & 0x0Fu) << 12) | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3Fu);
      if (value == 0xFFFF) {
        return false;
      }
      units[count++] = static_cast<unsigned short>(value);
      i += 3;
    } else {
      return false;
    }
  }
  // The units reach `out` only once the whole piece has passed, which is why a refusal halfway
  // leaves `out` untouched.
  out.addData(units, count);
  return true;
}

// The general decoding of `text` (zero-terminated; `length` its bytes).
void appendDecodedUtf8(const char* text, size_t length, DynamicArray<unsigned short>& out) {
  const int n = utf8Length(text, static_cast<int>(std::min<size_t>(length, INT_MAX)));
  if (n <= 0) {
    return;
  }
  // Zero-filled because the decoder may write fewer than the n units appended below: after a
  // skipped byte order mark, or when a zero byte inside the text stops it early.
  std::vector<unsigned short> buffer(static_cast<size_t>(n) + 1, 0);
  utf8ToUtf16(buffer.data(), (n + 1) * 2, text);
  out.addData(buffer.data(), n);
}

}  // namespace

void appendUtf8AsUtf16(const std::string& text, DynamicArray<unsigned short>& out) {
  if (!appendPlainUtf8AsUtf16(text.data(), text.size(), out)) {
    appendDecodedUtf8(text.c_str(), text.size(), out);
  }
}

void appendUtf8AsUtf16(const char* text, size_t length, DynamicArray<unsigned short>& out) {
  if (!appendPlainUtf8AsUtf16(text, length, out) && length > 0) {
    // The general decoder finds the end by a zero byte, so the bytes are copied to gain one; only
    // pieces the short way refuses pay for this.
    const std::string zeroTerminated(text, length);
    appendDecodedUtf8(zeroTerminated.c_str(), length, out);
  }
}

// ---------------------------------------------------------------------------
// Numbers and strings

namespace {

struct RomanRow {
  int value;
  const char* upper;
  const char* lower;
};

// The rows must stay in falling order with the subtractive pairs between the plain letters, since
// romanNumeral takes the first row that fits: 1994 gives M, CM, XC, IV. With 4 after 1 it would
// end in IIII.
constexpr RomanRow kRomanRows[] = {
    {1000, "M", "m"}, {900, "CM", "cm"}, {500, "D", "d"}, {400, "CD", "cd"}, {100, "C", "c"},
    {90, "XC", "xc"}, {50, "L", "l"},    {40, "XL", "xl"}, {10, "X", "x"},   {9, "IX", "ix"},
    {5, "V", "v"},    {4, "IV", "iv"},   {1, "I", "i"},
};

}  // namespace

std::string romanNumeral(int value, int upper) {
  std::string text;
  for (const RomanRow& row : kRomanRows) {
    while (value >= row.value) {
      text += upper == 1 ? row.upper : row.lower;
      value -= row.value;
    }
  }
  return text;
}

std::string alphabeticCounter(int index, char firstLetter, int base) {
  // A base of 0 would divide by zero below.
  if (index < 0 || base < 2) {
    return std::string();
  }
  // Bijective numbering: a..z, aa..zz, aaa.. For fewer than base * (base + 1)
  // items this is the same as writing the index in base `base` and lowering
  // every letter but the last by one, and it stays correct beyond that.
  std::string letters;
  // Widened before adding one, so that an index of INT_MAX does not overflow.
  long long n = static_cast<long long>(index) + 1;
  while (n > 0) {
    // Taking one off before each digit leaves the numbering without a zero digit. Index 27: n is
    // 28, then 27, giving 'b' and n = 1; then 0, giving 'a': "ab".
    --n;
    letters.insert(letters.begin(), static_cast<char>(firstLetter + n % base));
    n /= base;
  }
  return letters;
}

std::string intToString(int value) {
  char buffer[16];
  // Sixteen bytes hold the longest int, the 11 characters of -2147483648, so the error code needs
  // no look. to_chars writes no zero byte; result.ptr marks the end.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

void appendDecimal(std::string& text, unsigned int value) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, result.ptr);
}

bool endsWith(const std::string& text, const std::string& suffix) {
  // The size test must come first: the unsigned subtraction would wrap for a text shorter than the
  // suffix.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void toLowerInPlace(std::string& text) {
  for (char& c : text) {
    // std::tolower is undefined for negative values other than EOF, hence the cast. It goes byte
    // by byte and does not know multi-byte characters.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
}

void trimSpaces(std::string& text) {
  auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  size_t end = text.size();
  while (end > 0 && isSpace(text[end - 1])) {
    --end;
  }
  size_t begin = 0;
  while (begin < end && isSpace(text[begin])) {
    ++begin;
  }
  text = text.substr(begin, end - begin);
}

void trimChar(std::string& text, char c) {
  const size_t begin = text.find_first_not_of(c);
  if (begin == std::string::npos) {
    text.clear();
    return;
  }
  const size_t end = text.find_last_not_of(c);
  text = text.substr(begin, end - begin + 1);
}

// Line breaks go before spaces, and only once, so "title \r\n" becomes "title" while a break
// followed by a space stays. Tabs are not touched, unlike in trimSpaces.
void trimLine(std::string& text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
    text.pop_back();
  }
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) {
    text.clear();
  } else {
    text.erase(0, begin);
  }
}

size_t splitString(const std::string& text, const std::string& delimiter,
                   std::vector<std::string>& pieces) {
  // An empty delimiter would be found at `start` over and over without moving on, so the whole
  // text counts as one piece.
  if (delimiter.empty()) {
    if (!text.empty()) {
      pieces.push_back(text);
    }
    return pieces.size();
  }
  size_t start = 0;
  // `start` may equal the size after a delimiter at the very end; find then fails, the empty rest
  // is skipped and the loop ends.
  while (start <= text.size()) {
    const size_t found = text.find(delimiter, start);
    const size_t end = found == std::string::npos ? text.size() : found;
    if (end > start) {
      pieces.push_back(text.substr(start, end - start));
    }
    if (found == std::string::npos) {
      break;
    }
    start = found + delimiter.size();
  }
  return pieces.size();
}

namespace {

// Decimal value of an optional '-' and ASCII digits, clamped to the int range;
// false when the text is not of that form.
bool parseClampedInt(const std::string& text, int* value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  if (i == text.size()) {
    return false;
  }
  long long magnitude = 0;
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < '0' || c > '9') {
      return false;
    }
    // Once past 2147483648 the magnitude stops growing, which keeps it within long long for any
    // number of digits. The remaining characters are still checked, so a late letter makes the
    // text invalid.
    if (magnitude <= static_cast<long long>(INT_MAX) + 1) {
      magnitude = magnitude * 10 + (c - '0');
    }
  }
  if (negative) {
    *value = magnitude > static_cast<long long>(INT_MAX) + 1 ? INT_MIN
                                                             : static_cast<int>(-magnitude);
  } else {
    *value = magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
  }
  return true;
}

// atoi without undefined overflow: leading white space, an optional sign,
// digits up to the first non-digit, clamped to the int range.
int clampedAtoi(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  long long magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (magnitude <= static_cast<long long>(INT_MAX) + 1) {
      magnitude = magnitude * 10 + (text[i] - '0');
    }
  }
  if (negative) {
    return magnitude > static_cast<long long>(INT_MAX) + 1 ? INT_MIN : static_cast<int>(-magnitude);
  }
  return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}

}  // namespace

int parseIntegerOr(const std::string& text, int fallback) {
  int value;
  return parseClampedInt(text, &value) ? value : fallback;
}

std::string percentDecode(std::string_view text) {
  // Most references escape nothing.
  if (text.find('%') == std::string_view::npos) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    // A '%' with fewer than two characters after it stays as it is: in "abc%2" i is 3 and 5 < 5
    // fails.
    if (text[i] == '%' && i + 2 < n) {
      const char hex[3] = {text[i + 1], text[i + 2], 0};
      // strtol stops at the first character that is no hex digit, so "%4z" gives byte 4 and "%zz"
      // a zero byte. Decoded bytes are not scanned again: "%2541" gives "%41".
      out.push_back(static_cast<char>(std::strtol(hex, nullptr, 16) & 0xFF));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool isPlainPath(std::string_view path) {
  if (path.empty()) return true;
  if (path.front() == '~' || (path.size() > 1 && path.back() == '/')) return false;
  // Book paths are looked at by the thousand (every content file, picture
  // and table-of-contents target): one pass over their slashes, not the
  // several searches the clean-up below makes.
  const char* const end = path.data() + path.size();
  for (const char* at = path.data(); at < end;) {
    const auto* slash = static_cast<const char*>(std::memchr(at, '/', static_cast<size_t>(end - at)));
    if (slash == nullptr) return true;
    if (slash + 1 < end && (slash[1] == '/' || slash[1] == '.')) return false;
    at = slash + 1;
  }
  return true;
}

// Each step edits what the one before left, and the outcome depends on their order. "a//b/./c/.."
// first loses "/c/..", then the "/." this brings to the end, then the double slash, and ends as
// "a/b".
void normalizePath(std::string& path) {
  if (isPlainPath(path)) return;
  if (path == "~") {
    path.clear();
  } else if (path.compare(0, 2, "~/") == 0) {
    // Only the '~' goes; the slash after it stays, so "~/a" becomes "/a".
    path.erase(0, 1);
  }

  // Done first so that "a/b/../" ends in "/.." and is caught further down. A lone "/" is kept.
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }

  for (size_t match = path.find("/../"); match != std::string::npos; match = path.find("/../")) {
    // A match at 0 has nothing before it, and match - 1 would wrap around.
    const size_t slash = match == 0 ? std::string::npos : path.rfind('/', match - 1);
    if (slash == std::string::npos && path[0] != '/') {
      // "b/../c": drop "b/../" so a relative path stays relative.
      path.erase(0, match + 4);
    } else if (slash == std::string::npos || slash == 0) {
      // The parent is the root, or there is none above it; the slash that closes "/../" stays:
      // "/b/../c" becomes "/c".
      path.erase(0, match + 3);
    } else {
      // Cuts from the slash before the parent up to the closing slash: "a/b/../c" has slash 1 and
      // match 3, so 5 characters go and "a/c" is left.
      path.erase(slash, match + 3 - slash);
    }
  }

  // A closing "/.." has no slash behind it, so the search above does not see it. With nothing left
  // above the parent the result is empty: both "/a/.." and "a/.." give "".
  if (path.size() > 2 && endsWith(path, "/..")) {
    const size_t suffix = path.size() - 3;
    const size_t slash = suffix == 0 ? std::string::npos : path.rfind('/', suffix - 1);
    if (slash == std::string::npos || slash == 0) {
      path.clear();
    } else {
      path.erase(slash);
    }
  }

  for (size_t match = path.find("/./"); match != std::string::npos; match = path.find("/./")) {
    // Two of the three characters go, so one slash is left between the neighbours.
    path.erase(match, 2);
  }
  while (path.size() >= 2 && endsWith(path, "/.")) {
    path.erase(path.size() - 2);
  }
  for (size_t match = path.find("//"); match != std::string::npos; match = path.find("//")) {
    path.erase(match, 1);
  }
}

// Parts compare as numbers, so "1.10" is above "1.9". Empty parts vanish in splitString, and parts
// clamped to the same limit count as equal.
int compareVersions(std::string& first, std::string& second) {
  std::replace(first.begin(), first.end(), '.', ' ');
  std::replace(second.begin(), second.end(), '.', ' ');
  std::vector<std::string> a;
  std::vector<std::string> b;
  splitString(first, " ", a);
  splitString(second, " ", b);
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const int x = clampedAtoi(a[i]);
    const int y = clampedAtoi(b[i]);
    if (x != y) {
      return x > y ? 1 : -1;
    }
  }
  // With all common parts equal the longer version wins, even if the extra part is zero: "1.3.0"
  // is above "1.3".
  if (a.size() != b.size()) {
    return a.size() > b.size() ? 1 : -1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Character classes

bool isCJKIdeograph(unsigned short c) { return c >= 0x4E00 && c <= 0x9FBE; }

// The closing marks U+300D, U+300F and U+3011 are not in this set, although isCJKPunctuation takes
// them.
bool isLineStartForbidden(unsigned short c) {
  switch (c) {
    case 0x2019: case 0x201D: case 0x3001: case 0x3002: case 0x3009: case 0x300B:
    case 0xFF01: case 0xFF09: case 0xFF0C: case 0xFF1A: case 0xFF1B: case 0xFF1F:
      return true;
    default:
      return false;
  }
}

// Opening marks and the middle dot; U+300C is not among them, while U+300E is.
bool isLineEndForbidden(unsigned short c) {
  switch (c) {
    case 0x00B7: case 0x2018: case 0x201C: case 0x3008: case 0x300A: case 0x300E:
    case 0x3010: case 0xFF08:
      return true;
    default:
      return false;
  }
}

// The full-width question mark U+FF1F is not in this set.
bool isCJKStopPunctuation(unsigned short c) {
  switch (c) {
    case 0x3001: case 0x3002: case 0xFF01: case 0xFF0C: case 0xFF1A: case 0xFF1B:
      return true;
    default:
      return false;
  }
}

bool isCJKPunctuation(unsigned short c) {
  // This range covers the eight brackets from U+300A to U+3011; the single angle brackets U+3008
  // and U+3009 lie just below it and are not matched.
  if (c >= 0x300A && c <= 0x3011) {
    return true;
  }
  switch (c) {
    case 0x2018: case 0x2019: case 0x201C: case 0x201D: case 0x3001: case 0x3002:
    case 0xFF01: case 0xFF08: case 0xFF09: case 0xFF0C: case 0xFF1A: case 0xFF1B: case 0xFF1F:
      return true;
    default:
      return false;
  }
}

bool isAsciiLetter(unsigned short c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(unsigned short c) { return c >= '0' && c <= '9'; }
// A tab belongs to isTabOrLineBreak, and the no-break space U+00A0 to neither.
bool isSpaceChar(unsigned short c) { return c == 0x20 || c == 0x3000; }
bool isTabOrLineBreak(unsigned short c) { return c == 0x09 || c == 0x0A || c == 0x0D; }
bool isInvisibleFormatChar(unsigned short c) {
  return c == 0x00AD || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2064) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}
