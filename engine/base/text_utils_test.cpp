/*
 * Checks the text utilities against tables of inputs and expected results, covering decoding and
 * encoding at their limits, charset conversion through iconv, the string and path helpers, and the
 * character classes. The shared helper `decode` turns bytes into units for the decoding table. One
 * test compares appendUtf8AsUtf16 with a result built from utf8Length and utf8ToUtf16, which ties
 * the short decoding to the general one. The tests are independent of each other, and table rows
 * are named in the failure message where a loop runs over them.
 */
#include "engine/base/text_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

// The vector is one unit longer than the size passed on, and filled with 0xEEEE so that a unit the
// decoder claims but does not write shows up in the comparison.
std::vector<unsigned short> decode(const std::string& bytes, int bufferBytes = 64) {
  std::vector<unsigned short> out(static_cast<size_t>(bufferBytes / 2 + 1), 0xEEEE);
  const int written = utf8ToUtf16(out.data(), bufferBytes, bytes.c_str());
  // A result of 0 means not even the zero unit fitted; the size computed below would then be
  // negative.
  if (written == 0) return {};
  out.resize(static_cast<size_t>(written / 2 - 1));  // drop the zero unit
  return out;
}

TEST(Utf8Test, DecodesTable) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<unsigned short> units;
  };
  // Some literals are split in two because a hex escape takes in every hex digit that follows:
  // "\x80b" would be read as one escape.
  const Case cases[] = {
      {"ascii", "Ab", {'A', 'b'}},
      {"two bytes", "\xC3\xA9", {0x00E9}},
      {"three bytes", "\xE4\xB8\xAD", {0x4E2D}},
      // Outside the basic plane: the surrogate pair, two units.
      {"four bytes become a pair", "a\xF0\x9F\x98\x80" "b", {'a', 0xD83D, 0xDE00, 'b'}},
      {"highest code point", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
      {"past U+10FFFF is replaced", "\xF4\x90\x80\x80", {kReplacementUnit}},
      {"overlong four bytes are replaced", "\xF0\x8F\xBF\xBF", {kReplacementUnit}},
      {"four-byte lead with a bad continuation", "\xF0\x9F(\x80", {kReplacementUnit}},
      {"stray continuation", "\x80", {kReplacementUnit}},
      {"BOM skipped", "\xEF\xBB\xBF" "A", {'A'}},
      {"EF BF BF is replaced", "\xEF\xBF\xBF", {kReplacementUnit}},
      {"truncated three-byte sequence ends the text", std::string("a\xE4\xB8"), {'a', kReplacementUnit}},
      {"truncated four-byte sequence", std::string("\xF0\x9F"), {kReplacementUnit}},
      {"mixed", "\xE5\xAD\x90\xE6\x9B\xB0,x", {0x5B50, 0x66F0, ',', 'x'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.units) << c.name;
  }
}

// Sizes are in bytes, not units, and an odd byte is dropped: 3 bytes hold one unit, 6 hold three.
TEST(Utf8Test, BufferLimits) {
  unsigned short out[4] = {9, 9, 9, 9};
  EXPECT_EQ(utf8ToUtf16(out, 1, "abc"), 0);
  EXPECT_EQ(utf8ToUtf16(out, 3, "abc"), 2);  // room for the zero unit only
  EXPECT_EQ(out[0], 0);
  const char* cursor = nullptr;
  EXPECT_EQ(utf8ToUtf16(out, 6, "abc", &cursor), 6);  // two units and the zero
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[1], 'b');
  EXPECT_EQ(out[2], 0);
  // The cursor stays on the first character that found no room, so decoding could go on from
  // there.
  EXPECT_STREQ(cursor, "c");
  // A pair is never split by the end of the buffer.
  EXPECT_EQ(utf8ToUtf16(out, 6, "a\xF0\x9F\x98\x80", &cursor), 4);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[1], 0);
  // Two units of text would fit and 'a' takes one, so the pair is left whole for the next call and
  // only 4 bytes are written.
  EXPECT_STREQ(cursor, "\xF0\x9F\x98\x80");
}

// The count goes by lead bytes alone and so may exceed what the decoder writes; the last part
// shows what becomes of the difference.
TEST(Utf8Test, LengthCountsLeadBytes) {
  EXPECT_EQ(utf8Length("", 0), 0);
  EXPECT_EQ(utf8Length("abc", -3), 0);
  EXPECT_EQ(utf8Length(std::string("\xE4\xB8\xAD" "a")), 2);
  EXPECT_EQ(utf8Length(std::string("\xEF\xBB\xBF" "A")), 2);  // the BOM counts as one
  EXPECT_EQ(utf8Length(std::string("\xF0\x9F\x98\x80")), 2);  // a surrogate pair
  EXPECT_EQ(utf8Length(std::string("\xF0\x9F\x98")), 1);      // cut short: one replacement

  // The mark is counted, then skipped by the decoder, so two units are appended and the second
  // keeps the zero of the buffer.
  DynamicArray<unsigned short> text;
  appendUtf8AsUtf16("\xEF\xBB\xBF" "A", text);
  ASSERT_EQ(text.length, 2);  // counted units are always appended
  EXPECT_EQ(text.data[0], 'A');
  EXPECT_EQ(text.data[1], 0);
}

// Whatever a piece holds, it becomes the units the general decoding gives
// (counted by utf8Length, decoded by utf8ToUtf16 up to a zero byte): the
// short way taken for plain pieces must not be told apart, from a string or
// from bytes that do not end in a zero.
TEST(Utf8Test, AppendedUnitsAreThoseOfTheGeneralDecoding) {
  // The row of 300 letters and the one of 255 letters with a three-byte character (258 bytes)
  // exceed the 256 bytes the short way takes; the one with a zero byte inside is given its length,
  // as the literal alone would end there.
  const std::string pieces[] = {
      "Chapter 1", "第一章 总论", "Ünïcödé ĉ", "😀 beyond the plane", "\xEF\xBB\xBF" "BOM first",
      "mid \xEF\xBB\xBF" "BOM", "\xEF\xBF\xBF", "\xEF\xBF\xBD", "\x80 stray", "\xC0\x80 overlong",
      "cut \xE4\xB8", "cut \xC3", "\xED\xA0\x80 surrogate", "\xF4\x8F\xBF\xBF",
      std::string(300, 'x'), std::string(255, 'y') + "中", std::string("a\0b", 3), "\x7F\x01\t\n",
  };
  for (const std::string& piece : pieces) {
    const int n = utf8Length(piece);
    // Zero-filled with room for the closing zero unit, so that units counted but not decoded are
    // expected to be 0.
    std::vector<unsigned short> expected(static_cast<size_t>(n) + 1, 0);
    utf8ToUtf16(expected.data(), (n + 1) * 2, piece.c_str());
    expected.resize(static_cast<size_t>(n));

    DynamicArray<unsigned short> fromString;
    appendUtf8AsUtf16(piece, fromString);
    // A vector of exactly the bytes, so the overload cannot lean on a terminator that a
    // std::string would supply.
    const std::vector<char> unterminated(piece.begin(), piece.end());  // no zero after it
    DynamicArray<unsigned short> fromBytes;
    appendUtf8AsUtf16(unterminated.data(), unterminated.size(), fromBytes);
    for (const DynamicArray<unsigned short>* units : {&fromString, &fromBytes}) {
      // The length must be settled first, because the comparison below reads n units from the
      // array.
      ASSERT_EQ(units->length, n) << piece;
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), units->data)) << piece;
    }
  }
}

TEST(Utf8Test, EncodesCodePoints) {
  std::string out;
  // One value for each length from one to four bytes, then 0x110000, which must add nothing.
  for (uint32_t c : {0x41u, 0xE9u, 0x4E2Du, 0x1F600u, 0x110000u}) appendCodePointAsUtf8(out, c);
  EXPECT_EQ(out, "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
}

TEST(Utf8Test, Utf16ToUtf8JoinsPairsAndReplacesLoneSurrogates) {
  // D800 is followed by 'b' and DC00 stands last, so both kinds of lone half occur, and the 'b'
  // must survive the replacement before it.
  const unsigned short units[] = {'A', 0x4E2D, 0xD83D, 0xDE00, 0xD800, 'b', 0xDC00};
  EXPECT_EQ(utf16ToUtf8(units, 7),
            "A\xE4\xB8\xAD\xF0\x9F\x98\x80\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  // The low half is there in the array but lies outside the given length, so it must not be
  // joined.
  EXPECT_EQ(utf16ToUtf8(units, 3), "A\xE4\xB8\xAD\xEF\xBF\xBD");  // a pair cut at the end
  EXPECT_EQ(utf16ToUtf8(units, 0), "");
}

// Each length of sequence at its bounds, alone and many times over (a long
// text fills all the room made for it).
TEST(Utf8Test, EncodesEveryLengthOfSequenceAtItsBounds) {
  const struct {
    uint32_t codePoint;
    const char* utf8;
  } cases[] = {
      {0x01, "\x01"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    // Starts with a letter to show that the bytes are appended and what was there is kept.
    std::string out = "x";
    appendCodePointAsUtf8(out, c.codePoint);
    EXPECT_EQ(out, std::string("x") + c.utf8) << std::hex << c.codePoint;
    std::vector<unsigned short> units;
    std::string expected;
    // At three bytes a unit the 1000 units of 0x800 or 0xFFFF fill the 3000 bytes of room exactly,
    // the tightest case for the in-place writing.
    for (int k = 0; k < 1000; ++k) {
      if (c.codePoint >= 0x10000) {
        // The lowest pair, for 0x10000, is D800 DC00 and the highest, for 0x10FFFF, is DBFF DFFF.
        units.push_back(static_cast<unsigned short>(0xD800 + ((c.codePoint - 0x10000) >> 10)));
        units.push_back(static_cast<unsigned short>(0xDC00 + ((c.codePoint - 0x10000) & 0x3FF)));
      } else {
        units.push_back(static_cast<unsigned short>(c.codePoint));
      }
      expected += c.utf8;
    }
    EXPECT_EQ(utf16ToUtf8(units.data(), static_cast<int>(units.size())), expected)
        << std::hex << c.codePoint;
  }
}

TEST(CodeConverterTest, RoundTripsEveryCharset) {
  const std::string utf8 = "中文天下 ok";  // characters every charset has
  // The UTF-16 names state their byte order, so no byte order mark is added that would upset the
  // round trip.
  for (const char* charset : {"GBK", "BIG5", "UTF-8", "UTF-16LE", "UTF-16BE"}) {
    SCOPED_TRACE(charset);
    std::vector<char> encoded(utf8.size() * 2 + 1);
    size_t encodedLength = encoded.size();
    ASSERT_NE(convertCharset("UTF-8", charset, utf8.data(), utf8.size(), encoded.data(),
                             &encodedLength),
              -1);
    // Twice the encoded length is enough for the way back: in GBK the text takes 4 x 2 + 3 = 11
    // bytes, leaving 22 for the 15 bytes of UTF-8.
    std::vector<char> back(encodedLength * 2 + 1);
    size_t backLength = back.size();
    ASSERT_NE(convertCharset(charset, "UTF-8", encoded.data(), encodedLength, back.data(),
                             &backLength),
              -1);
    EXPECT_EQ(std::string(back.data(), backLength), utf8);
  }
}

TEST(CodeConverterTest, KnownBytesAndFailures) {
  // 中 in GBK is D6 D0; to UTF-16LE it is 2D 4E.
  char out[8];
  size_t outLength = sizeof out;
  ASSERT_NE(convertCharset("GBK", "UTF-16LE", "\xD6\xD0", 2, out, &outLength), -1);
  ASSERT_EQ(outLength, 2u);
  EXPECT_EQ(static_cast<unsigned char>(out[0]), 0x2D);
  EXPECT_EQ(static_cast<unsigned char>(out[1]), 0x4E);

  // An incomplete sequence stops with -1; what came before stays.
  outLength = sizeof out;
  // The 'a' gives two bytes, then D6 lacks its second byte; the result is -1, yet outLength still
  // tells how much is usable.
  EXPECT_EQ(convertCharset("GBK", "UTF-16LE", "a\xD6", 2, out, &outLength), -1);
  EXPECT_EQ(outLength, 2u);
  EXPECT_EQ(out[0], 'a');

  // An unknown charset never reaches iconv.
  CodeConverter bogus("NO-SUCH-CHARSET", "UTF-8");
  EXPECT_FALSE(bogus.isValid());
  outLength = sizeof out;
  // The call returns before iconv and sets the length to 0, so a caller that looks only at the
  // length sees no output.
  EXPECT_EQ(bogus.convert("abc", 3, out, &outLength), -1);
  EXPECT_EQ(outLength, 0u);

  // The output never exceeds the caller's buffer, even when it is short.
  char small[3];
  size_t smallLength = sizeof small;
  // Twice the source would be 12 bytes, but the caller's 3 win; one unit of two bytes fits and the
  // next finds the buffer full.
  EXPECT_EQ(convertCharset("UTF-8", "UTF-16LE", "abcdef", 6, small, &smallLength), -1);
  EXPECT_LE(smallLength, sizeof small);
}

TEST(StringTest, NormalizePath) {
  // In "a/../../x" the first pass drops "a/../"; the "../x" left over has no slash before its
  // dots, so the climb out of the relative path stays.
  const std::pair<const char*, const char*> cases[] = {
      {"~", ""},
      {"~/a/", "/a"},
      {"a//b/./c/..", "a/b"},
      {"/", "/"},
      {"///", "/"},
      {"a/b/../c", "a/c"},
      {"/b/../c", "/c"},
      {"b/../c", "c"},  // relative paths stay relative
      {"a/../../x", "../x"},
      {"/../c", "/c"},
      {"/a/b/..", "/a"},
      {"/..", ""},
      {"a/..", ""},
      {"a/./b", "a/b"},
      {"a/.", "a"},
      {"/.", ""},
      {"OEBPS/Text/../Images/p.png", "OEBPS/Images/p.png"},
  };
  for (const auto& [input, expected] : cases) {
    std::string path = input;
    normalizePath(path);
    EXPECT_EQ(path, expected) << "input " << input;
  }
}

// A plain path is one the clean-up surely leaves as it is, and is then
// skipped; anything it might change goes through it (a few of those, such
// as "a/.b", come out the same).
TEST(StringTest, PlainPathsAreTheOnesCleaningLeavesAlone) {
  struct Case {
    const char* path;
    bool plain;
    const char* cleaned;
  };
  // A dot counts against a path only right after a slash, so "./a" is plain. "a/.b" is refused
  // although cleaning leaves it alone: the check looks at one character after the slash.
  const Case cases[] = {
      {"", true, ""},
      {"/", true, "/"},
      {"a", true, "a"},
      {"./a", true, "./a"},
      {"/work/out/book.epub", true, "/work/out/book.epub"},
      {"OEBPS/Text/ch1.xhtml", true, "OEBPS/Text/ch1.xhtml"},
      {"a/b/", false, "a/b"},
      {"a//b", false, "a/b"},
      {"a/./b", false, "a/b"},
      {"a/b/..", false, "a"},
      {"a/../b", false, "b"},
      {"a/.", false, "a"},
      {"~/a", false, "/a"},
      {"~", false, ""},
      {"a/.b", false, "a/.b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isPlainPath(c.path), c.plain) << c.path;
    std::string path = c.path;
    // Plain rows return at once here, the others go through the full clean-up, so both ways are
    // held to the same expected text.
    normalizePath(path);
    EXPECT_EQ(path, c.cleaned) << c.path;
  }
}

TEST(StringTest, CompareVersions) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  };
  // The empty version has no parts and loses to "1" by count alone. The eleven-digit part is
  // clamped to INT_MAX and still ranks above 1.
  const Case cases[] = {
      {"1.3", "1.3", 0},   {"1.10", "1.9", 1},  {"1.3", "1.3.1", -1}, {"", "1", -1},
      {"1.3.0", "1.3", 1}, {"2", "10", -1},     {"99999999999.1", "1", 1},
  };
  for (const Case& c : cases) {
    // Fresh strings for each row, since the comparison changes both arguments.
    std::string a = c.a;
    std::string b = c.b;
    EXPECT_EQ(compareVersions(a, b), c.result) << c.a << " vs " << c.b;
  }
  std::string a = "1.3";
  std::string b = "1.3";
  compareVersions(a, b);
  // Pins the side effect on the arguments: the dot has become a space.
  EXPECT_EQ(a, "1 3");
}

TEST(StringTest, SplitTrimAndParse) {
  // The vector starts with an entry to show that pieces are added to it and that the returned size
  // counts what was already there.
  std::vector<std::string> pieces{"keep"};
  EXPECT_EQ(splitString("a  b", " ", pieces), 3u);
  EXPECT_EQ(pieces, (std::vector<std::string>{"keep", "a", "b"}));
  EXPECT_EQ(splitString("", " ", pieces), 3u);

  struct IntCase {
    const char* text;
    int value;
  };
  // The fallback 5 stands for every text that is not a whole number: a bare sign, a letter
  // anywhere, nothing at all, or a superscript two, whose UTF-8 bytes are no ASCII digits. Numbers
  // too large are clamped and do not fall back.
  const IntCase ints[] = {
      {"-", 5},          {"-a", 5},          {"1a", 5},          {"", 5},
      {"-12", -12},      {"42", 42},         {"\xC2\xB2", 5},
      {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
  };
  for (const IntCase& c : ints) {
    EXPECT_EQ(parseIntegerOr(c.text, 5), c.value) << c.text;
  }

  std::string line = "  title \r\n";
  trimLine(line);
  EXPECT_EQ(line, "title");
  std::string spaces = "   ";
  trimLine(spaces);
  EXPECT_EQ(spaces, "");
  std::string quoted = "\"\"x\"";
  trimChar(quoted, '"');
  EXPECT_EQ(quoted, "x");
  // Tab and line feed go at the ends, while the space inside stays.
  std::string padded = "\t a b \n";
  trimSpaces(padded);
  EXPECT_EQ(padded, "a b");
  std::string upper = "AbC";
  toLowerInPlace(upper);
  EXPECT_EQ(upper, "abc");
  EXPECT_TRUE(endsWith("chapter.xhtml", ".xhtml"));
  // The text is shorter than the suffix, so the size test must answer before any comparison.
  EXPECT_FALSE(endsWith("ml", ".xhtml"));
}

TEST(StringTest, PercentDecode) {
  EXPECT_EQ(percentDecode("a%20b"), "a b");
  // Too few characters follow the '%', so it is kept literally, unlike the "%zz" below, which has
  // two and becomes a zero byte.
  EXPECT_EQ(percentDecode("abc%2"), "abc%2");
  EXPECT_EQ(percentDecode("%"), "%");
  EXPECT_EQ(percentDecode("%zz"), std::string(1, '\0'));
  // Each escape gives one byte; the three together form one UTF-8 character.
  EXPECT_EQ(percentDecode("%E4%B8%AD"), "\xE4\xB8\xAD");
}

TEST(StringTest, NumberTexts) {
  EXPECT_EQ(romanNumeral(1994, 1), "MCMXCIV");
  EXPECT_EQ(romanNumeral(1994, 0), "mcmxciv");
  EXPECT_EQ(romanNumeral(4, 1), "IV");
  EXPECT_EQ(romanNumeral(0, 1), "");
  EXPECT_EQ(romanNumeral(-3, 1), "");

  // The rows sit where the last letter wraps or a letter is added. Index 701 is the last of 26 +
  // 26 x 26 = 702 names of one or two letters, so 702 starts the third.
  const std::pair<int, const char*> letters[] = {
      {0, "a"}, {25, "z"}, {26, "aa"}, {27, "ab"}, {51, "az"}, {52, "ba"}, {675, "yz"},
      {701, "zz"}, {702, "aaa"},  // beyond two letters the numbering carries on
  };
  for (const auto& [index, text] : letters) {
    EXPECT_EQ(alphabeticCounter(index, 'a'), text) << index;
  }
  EXPECT_EQ(alphabeticCounter(17, 'A'), "R");
  EXPECT_EQ(alphabeticCounter(25, 'A'), "Z");

  // Written as a difference because 2147483648 does not fit an int, so the lowest value cannot be
  // written as a plain int literal.
  EXPECT_EQ(intToString(-2147483647 - 1), "-2147483648");
  std::string s = "n=";
  appendDecimal(s, 0);
  appendDecimal(s, 4294967295u);
  EXPECT_EQ(s, "n=04294967295");
}

TEST(CharacterClassTest, Sets) {
  struct Case {
    // Every class function has this signature, so one loop can run them all.
    bool (*test)(unsigned short);
    const char* name;
    std::u16string yes;
    std::u16string no;
  };
  // The characters all lie in the basic plane, so each char16_t is a whole character. The rows
  // include neighbours just outside a range, such as U+4DFF and U+9FBF for the ideographs.
  const Case cases[] = {
      {isLineStartForbidden, "line start", u"’”、。〉》！），：；？", u"」』】「a中"},
      {isLineEndForbidden, "line end", u"·‘“〈《『【（", u"「」》a中"},
      {isCJKStopPunctuation, "stop", u"、。！，：；", u"？（“"},
      {isCJKPunctuation, "punct", u"‘’“”、。《》「」『』【】！（），：；？", u"〈〉a中·"},
      {isCJKIdeograph, "ideograph", u"一中\u9FBE", u"\u4DFF\u9FBFa，"},
      {isAsciiLetter, "letter", u"AZaz", u"@[`{0"},
      {isAsciiDigit, "digit", u"09", u"/:a"},
      {isSpaceChar, "space", u" \u3000", u"\t\u00A0"},
      {isTabOrLineBreak, "tab", u"\t\n\r", u" \v"},
      {isInvisibleFormatChar, "invisible", u"\u00AD\u200B\u200D\u2060\uFE0E\uFEFF",
       u" \u00A0\u2010\u3000-"},
  };
  for (const Case& c : cases) {
    for (char16_t ch : c.yes) EXPECT_TRUE(c.test(ch)) << c.name << " U+" << std::hex << int(ch);
    for (char16_t ch : c.no) EXPECT_FALSE(c.test(ch)) << c.name << " U+" << std::hex << int(ch);
  }
  // 12 is the number of cases in isLineStartForbidden, and 21 is the 8 brackets of the range plus
  // the 13 single cases in isCJKPunctuation.
  EXPECT_EQ(std::u16string(u"’”、。〉》！），：；？").size(), 12u);
  EXPECT_EQ(std::u16string(u"‘’“”、。《》「」『』【】！（），：；？").size(), 21u);
}

}  // namespace
