/*
 * Checks pf::String both as UTF-16 units and as the UTF-8 bytes it stores. The first test runs a
 * table of sound and damaged inputs; the later ones compare single calls with literal results.
 * Damaged input is expected to turn into U+FFFD, not to fail.
 */
#include "platform/core/pf_string.h"

#include <gtest/gtest.h>

namespace pf {
namespace {

TEST(StringTest, MeasuresInUtf16Units) {
  struct Case {
    const char* name;
    std::string utf8;
    size_t length;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"ascii", "abc", 3},
      {"CJK is one unit each", "\xE4\xB8\xAD\xE6\x96\x87", 2},
      {"astral is two units", "a\xF0\x9F\x98\x80", 3},
      {"invalid byte becomes one U+FFFD", "a\xFF" "b", 3},
      {"truncated sequence becomes U+FFFD", "a\xE4\xB8", 2},
      {"overlong slash is refused", "\xC0\xAF", 2},
      {"encoded surrogate is refused", "\xED\xA0\x80", 3},
  };
  for (const Case& c : cases) {
    const String s(c.utf8);
    EXPECT_EQ(s.length(), c.length) << c.name;
    EXPECT_TRUE(isValidUtf8(s.utf8())) << c.name;
    // Converting the text must give as many units as length() reports, so a stored count that
    // drifts from the text shows up here.
    EXPECT_EQ(s.utf16().size(), c.length) << c.name;
  }
}

TEST(StringTest, IndexesAndCutsInUtf16Units) {
  const String s("a\xF0\x9F\x98\x80\xE4\xB8\xAD");  // a, U+1F600 (two units), U+4E2D
  EXPECT_EQ(s.characterAtIndex(0), u'a');
  EXPECT_EQ(s.characterAtIndex(1), 0xD83D);
  EXPECT_EQ(s.characterAtIndex(2), 0xDE00);
  EXPECT_EQ(s.characterAtIndex(3), 0x4E2D);
  // The pair takes units 1 and 2, so the length is 4 and index 4 is the first one out of range.
  EXPECT_EQ(s.characterAtIndex(4), 0);

  EXPECT_EQ(s.substring(1, 2).utf8(), "\xF0\x9F\x98\x80");
  // Only one unit is left from 3, and 9 lies past the end, so the ranges shrink to one unit and to
  // none.
  EXPECT_EQ(s.substring(3, 100).utf8(), "\xE4\xB8\xAD");
  EXPECT_EQ(s.substring(9, 1).utf8(), "");
  EXPECT_EQ(s.substringToIndex(1).utf8(), "a");
  // Cutting through the pair leaves one replacement unit per half cut off.
  EXPECT_EQ(s.substring(0, 2).utf8(), "a\xEF\xBF\xBD");
  EXPECT_EQ(s.substring(2, 2).utf8(), "\xEF\xBF\xBD\xE4\xB8\xAD");
  EXPECT_EQ(s.substring(0, 2).length(), 2u);
}

TEST(StringTest, ConvertsFromUtf16AndUtf32) {
  // The last two units are a low half before a high one, which is no pair, so each becomes its own
  // U+FFFD.
  const char16_t pair[] = {u'x', 0xD83D, 0xDE00, 0xDC00, 0xD800};
  EXPECT_EQ(String::fromUtf16(pair, 5).utf8(), "x\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
  const char32_t points[] = {0x4E2D, 0x110000, 0xD800, 0x1F600};
  EXPECT_EQ(String::fromUtf32(points, 4).utf8(),
            "\xE4\xB8\xAD\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9F\x98\x80");
  const String round = String::fromUtf16(String("z\xF0\x9F\x98\x80").utf16());
  EXPECT_EQ(round, String("z\xF0\x9F\x98\x80"));
}

TEST(StringTest, PrefixSuffixAndLowercase) {
  const String s("Book.EPUB");
  EXPECT_TRUE(s.hasPrefix("Book"));
  EXPECT_FALSE(s.hasPrefix("book"));
  EXPECT_TRUE(s.hasSuffix(".EPUB"));
  EXPECT_EQ(s.lowercaseString().utf8(), "book.epub");
  EXPECT_EQ(String(static_cast<const char*>(nullptr)).utf8(), "");
}

}  // namespace
}  // namespace pf
