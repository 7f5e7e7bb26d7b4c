// Text utilities: charset conversion over iconv, the engine's own UTF-8
// decoder, small string helpers for paths, URLs and CSS values, list-marker
// numbers, dotted version comparison, and the character classes that Chinese
// line breaking rests on.
//
// Engine text is UTF-16 in DynamicArray<unsigned short>; byte strings are UTF-8.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/dynamic_array.h"

// U+A1A1 stands in for every UTF-8 sequence the decoder cannot or does not
// decode. Characters outside the Basic Multilingual Plane (a well-formed
// four-byte sequence) become their surrogate pair: two units, two elements.
constexpr unsigned short kReplacementUnit = 0xA1A1;

// One iconv conversion descriptor, used by one thread at a time (iconv keeps
// shift state). A charset iconv does not know leaves a converter on which every
// conversion fails with -1.
class CodeConverter {
 public:
  CodeConverter(const char* fromCharset, const char* toCharset);
  virtual ~CodeConverter();
  CodeConverter(const CodeConverter&) = delete;
  CodeConverter& operator=(const CodeConverter&) = delete;

  bool isValid() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }

  // Zeroes `out` over *outLength bytes and converts the whole input in one go.
  // *outLength becomes the number of bytes written. Returns iconv's result:
  // -1 when it stopped at an invalid or incomplete sequence or a full buffer
  // (what was converted before that point stays in the buffer).
  long convert(const char* source, size_t sourceLength, char* out, size_t* outLength);

 private:
  iconv_t descriptor_;
};

// Zeroes `out` over *outLength bytes, then converts with a fresh converter into
// at most min(*outLength, 2 x sourceLength) bytes. Returns as CodeConverter::convert.
long convertCharset(const char* fromCharset, const char* toCharset, const char* source,
                    size_t sourceLength, char* out, size_t* outLength);

// UTF-16 units the decoder makes, counted by lead bytes (a BOM counts as one,
// stray continuation bytes as two-byte sequences, a well-formed four-byte
// sequence as the two units of its pair); 0 for a length of 0 or less.
int utf8Length(const char* bytes, int length);
int utf8Length(const std::string& text);

// Decodes one UTF-8 character at `lead` into *unit; returns the bytes the
// sequence occupies (1 to 4). Continuation bytes are not validated; a
// four-byte sequence gives U+A1A1 (one unit has no room for a pair).
int decodeUtf8Char(unsigned short* unit, const char* lead);

// Decodes zero-terminated UTF-8 into `out` (sizeBytes bytes, host order) and
// appends a zero unit. Skips a leading BOM. Returns the bytes written including
// the zero unit, or 0 when the buffer holds less than one unit. *cursor, when
// given, ends at the first byte not decoded.
int utf8ToUtf16(unsigned short* out, int sizeBytes, const char* text,
                const char** cursor = nullptr);

// Appends exactly utf8Length(text) units; units the decoder did not fill are 0.
void appendUtf8AsUtf16(const std::string& text, DynamicArray<unsigned short>& out);
// The same for `length` bytes at `text`, which need not end in a zero byte.
void appendUtf8AsUtf16(const char* text, size_t length, DynamicArray<unsigned short>& out);
// Writes the UTF-8 bytes of one code point (up to U+10FFFF) at `out` (room
// for four) and returns how many; nothing for a larger value.
size_t encodeUtf8(char* out, uint32_t codePoint);
// Appends the UTF-8 bytes of one code point (up to U+10FFFF; above that,
// nothing).
void appendCodePointAsUtf8(std::string& out, uint32_t codePoint);
// UTF-16 units as UTF-8: surrogate pairs joined, a lone surrogate as U+FFFD.
std::string utf16ToUtf8(const unsigned short* units, int length);

// List-marker numbers. Roman: empty for 0 or less; upper case when upper == 1.
std::string romanNumeral(int value, int upper);
// Alphabetic counter for a 0-based index: a..z, aa..az, ba.. (bijective base 26).
std::string alphabeticCounter(int index, char firstLetter, int base = 26);

std::string intToString(int value);
void appendDecimal(std::string& text, unsigned int value);
bool endsWith(const std::string& text, const std::string& suffix);
void toLowerInPlace(std::string& text);
void trimSpaces(std::string& text);
void trimChar(std::string& text, char c);
void trimLine(std::string& text);
// Appends the non-empty pieces between delimiters; returns the vector's size.
size_t splitString(const std::string& text, const std::string& delimiter,
                   std::vector<std::string>& pieces);
// The value of an optional '-' followed by ASCII digits (clamped to the int
// range), else `fallback`.
int parseIntegerOr(const std::string& text, int fallback);
std::string percentDecode(std::string_view text);
// Cleans "~", trailing '/', "..", "." and "//" in place. A relative path stays
// relative ("b/../c" gives "c").
void normalizePath(std::string& path);
// True when normalizePath (and a leading "~" removed) would leave `path` as
// it is: it starts with no '~', ends with no '/' and has no '/' followed by
// '/' or '.'. False only means "look closer": "a/.b" is clean all the same.
bool isPlainPath(std::string_view path);
// 1, -1 or 0 for dotted versions; replaces every '.' by ' ' in both arguments.
int compareVersions(std::string& first, std::string& second);

// Character classes of UTF-16 units.
bool isCJKIdeograph(unsigned short c);
bool isLineStartForbidden(unsigned short c);
bool isLineEndForbidden(unsigned short c);
bool isCJKStopPunctuation(unsigned short c);
bool isCJKPunctuation(unsigned short c);
bool isAsciiLetter(unsigned short c);
bool isAsciiDigit(unsigned short c);
bool isSpaceChar(unsigned short c);
bool isTabOrLineBreak(unsigned short c);
// Units that take no room and show nothing: zero-width spaces and joiners,
// direction marks, the word joiner, variation selectors, the byte order mark
// and the soft hyphen. Fonts rarely carry glyphs for them, and a missing
// glyph would be drawn as a box.
bool isInvisibleFormatChar(unsigned short c);
