/*
 * Runs the text helpers over tables of inputs and expected results. The cover tests depend on the
 * process-wide main screen, whose scale turns a width in points into pixels, so they set it before
 * each lookup and the fixture puts it back. The removal and encoding tests depend on their text
 * alone.
 */
#include "foundation/nsstring_categories.h"

#include <gtest/gtest.h>

#include "platform/system/screen.h"

namespace {

class NSStringCategoriesTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so a scale of 1 never leaks into a later test.
  void TearDown() override { pf::Screen::setMainScreen(pf::Size{320, 568}, 2); }
};

TEST_F(NSStringCategoriesTest, CoverLettersFollowTheWidthInPixels) {
  // The letter "a" stands for none of the known widths, so an untouched address can be told from a
  // replaced one.
  const std::string url = "http://img.example/p/123_cover_a.jpg";
  struct Case {
    double scale;
    double width;
    const char* expected;
  };
  // At scale 2, 91 points match 182 / 2 and give b. A width of 35 gives h at scale 2 (70 pixels)
  // but nothing at scale 1.
  const Case cases[] = {
      {2, 91, "http://img.example/p/123_cover_b.jpg"},
      {2, 84, "http://img.example/p/123_cover_c.jpg"},
      {2, 56, "http://img.example/p/123_cover_e.jpg"},
      {2, 42, "http://img.example/p/123_cover_g.jpg"},
      {2, 35, "http://img.example/p/123_cover_h.jpg"},
      {2, 70, "http://img.example/p/123_cover_a.jpg"},  // 140 pixels: no letter
      {1, 35, "http://img.example/p/123_cover_a.jpg"},
      {1, 70, "http://img.example/p/123_cover_h.jpg"},
      {1, 182, "http://img.example/p/123_cover_b.jpg"},
  };
  for (const Case& c : cases) {
    // Asserted, because a refused screen would leave the previous scale and make the comparison
    // meaningless.
    ASSERT_TRUE(pf::Screen::setMainScreen(pf::Size{320, 568}, c.scale));
    EXPECT_EQ(NSString_Cover::coverWithBaseUrl_imageSize(url, pf::Size{c.width, 10}), c.expected)
        << c.scale << " " << c.width;
  }
  // The table above ends at scale 1; the texts below need 2, where 35 points are 70 pixels and the
  // letter is h.
  pf::Screen::setMainScreen(pf::Size{320, 568}, 2);
  struct TextCase {
    const char* url;
    const char* expected;
  };
  // The upper-case marker is matched but keeps its case in the result; only the character after it
  // changes.
  const TextCase texts[] = {
      {"http://img.example/p/123.jpg", ""},  // no cover
      {"", ""},
      {"http://img.example/p/123_COVER_a.jpg", "http://img.example/p/123_COVER_h.jpg"},
      {"http://img.example/p/123_cover_", "http://img.example/p/123_cover_"},  // nothing follows
      // Only the first marker, and one whole character however long.
      {"http://x/_cover_a/_cover_a.jpg", "http://x/_cover_h/_cover_a.jpg"},
      {"http://x/_cover_中.jpg", "http://x/_cover_h.jpg"},
  };
  for (const TextCase& c : texts)
    EXPECT_EQ(NSString_Cover::coverWithBaseUrl_imageSize(c.url, pf::Size{35, 35}), c.expected)
        << c.url;
}

TEST_F(NSStringCategoriesTest, ControlAndFormatCharactersAreRemoved) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The skin-tone modifier in the emoji row is a symbol, not a format character, so it stays,
  // while the zero-width joiner goes.
  const Case cases[] = {
      {"plain 中文", "plain 中文"},
      {"a\tb\nc\r\x7f", "abc"},                    // Cc
      {"a\u200bb\u200dc\ufeffd\u00ade", "abcde"},  // Cf: zero widths, BOM, soft hyphen
      {"\u0085x\u009f", "x"},                      // C1 controls
      {"emoji 👍🏽 stays", "emoji 👍🏽 stays"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NSString_ControlCharacters::stringByRemovingControlCharacters(c.text), c.expected)
        << c.text;
}

TEST_F(NSStringCategoriesTest, BothPairsEncodeAndDecodeAlike) {
  struct Case {
    const char* text;
    const char* encoded;
  };
  const Case cases[] = {
      {"a b&c", "a%20b%26c"},
      {"中", "%E4%B8%AD"},
      {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
      {"AZaz09-_.~", "AZaz09-_.~"},
  };
  // Each row runs both ways through both namespaces, so the second pair of names cannot drift from
  // the first.
  for (const Case& c : cases) {
    EXPECT_EQ(NSString_URLEncode::URLEncodeString(c.text), c.encoded) << c.text;
    EXPECT_EQ(NSString_custon_url::URLEncoding(c.text), c.encoded) << c.text;
    EXPECT_EQ(NSString_URLEncode::URLDecodeString(c.encoded), c.text) << c.text;
    EXPECT_EQ(NSString_custon_url::URLDecoding(c.encoded), c.text) << c.text;
  }
  // A literal plus is not read as a space, so it and the escaped one both come out as "+".
  EXPECT_EQ(NSString_URLEncode::URLDecodeString("a+b%2Bc"), "a+b+c");
  EXPECT_EQ(NSString_URLEncode::URLDecodeString("%e4%b8%ad"), "中");
  // Both escapes are well formed, but they give only two bytes of a three-byte character.
  EXPECT_EQ(NSString_URLEncode::URLDecodeString("%E4%B8"), std::nullopt);  // cut short
  // The byte FF occurs nowhere in UTF-8.
  EXPECT_EQ(NSString_URLEncode::URLDecodeString("%FF"), std::nullopt);
  EXPECT_EQ(NSString_custon_url::URLDecoding("%zz"), std::nullopt);
}

}  // namespace
