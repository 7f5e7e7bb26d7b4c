/*
 * Checks the encoders, the decoders and URL::parse() against fixed expected texts. The encoding
 * cases feed one text to both encoders and decode the component form back to the start, while the
 * address cases read the parts and then rebuild the address with string().
 */
#include "platform/net/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pf {
namespace {

TEST(PercentEncodingTest, EncodesOnePieceOrAWholeAddress) {
  struct Case {
    std::string text;
    std::string component;
    std::string address;
  };
  // The percent sign is escaped in both columns, so encoding an already encoded address escapes it
  // twice: "%20" would become "%2520".
  const Case cases[] = {
      {"a b&c", "a%20b%26c", "a%20b&c"},
      {"中", "%E4%B8%AD", "%E4%B8%AD"},
      {"AZaz09-_.~", "AZaz09-_.~", "AZaz09-_.~"},
      {"x=1+2/3?#", "x%3D1%2B2%2F3%3F%23", "x=1+2/3?#"},
      {"100%", "100%25", "100%25"},
      {"\"<{|}>\\^`[]", "%22%3C%7B%7C%7D%3E%5C%5E%60%5B%5D", "%22%3C%7B%7C%7D%3E%5C%5E%60%5B%5D"},
      {std::string("\n\x7f", 2), "%0A%7F", "%0A%7F"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percentEncodeComponent(c.text), c.component) << c.text;
    EXPECT_EQ(percentEncodeURL(c.text), c.address) << c.text;
    EXPECT_EQ(percentDecode(c.component), c.text) << c.component;
  }
}

TEST(PercentEncodingTest, DecodingRefusesBadEscapesAndNonUtf8) {
  struct Case {
    std::string text;
    std::optional<std::string> decoded;
  };
  // "%00" is valid and gives one zero byte; it is spelled std::string(1, '\0') because a plain
  // "\0" literal would convert to an empty string.
  const Case cases[] = {
      {"%E4%B8%AD", "中"},
      {"%e4%b8%ad", "中"},
      {"a+b", "a+b"},
      {"%", std::nullopt},
      {"%4", std::nullopt},
      {"abc%4", std::nullopt},
      {"%zz", std::nullopt},
      {"%E4%B8", std::nullopt},   // a truncated sequence
      {"%FF", std::nullopt},      // never valid in UTF-8
      {"%C0%AF", std::nullopt},   // overlong '/'
      {"%00", std::string(1, '\0')},
  };
  for (const auto& c : cases) EXPECT_EQ(percentDecode(c.text), c.decoded) << c.text;
  // Plus signs are replaced before escapes are decoded: "a+b%2B" becomes "a b%2B", then "a b+".
  // The other order would turn the escaped plus into a space too.
  EXPECT_EQ(formDecode("a+b%2B"), "a b+");
}

TEST(URLTest, SplitsAddresses) {
  const auto url = URL::parse("HTTP://user@example.com:8080/a/b%20c?x=1&y=2#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "http");
  EXPECT_EQ(url->host(), "example.com");
  EXPECT_EQ(url->port(), 8080);
  EXPECT_EQ(url->path(), "/a/b%20c");
  EXPECT_EQ(url->query(), "x=1&y=2");
  // User info has no getter, so only the rebuilt address shows that it was kept.
  EXPECT_EQ(url->string(), "http://user@example.com:8080/a/b%20c?x=1&y=2");

  const auto bare = URL::parse("https://example.com");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->port(), 443);
  EXPECT_FALSE(bare->hasExplicitPort());
  EXPECT_EQ(bare->path(), "/");
  EXPECT_EQ(bare->query(), "");

  const auto v6 = URL::parse("http://[::1]:81?q");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->host(), "::1");
  EXPECT_EQ(v6->port(), 81);
  EXPECT_EQ(v6->query(), "q");
  EXPECT_EQ(v6->string(), "http://[::1]:81/?q");
}

TEST(URLTest, RefusesWhatIsNotAnAddress) {
  for (const char* text : {"", "example.com/a", "://x", "1http://x", "http://", "http:///path",
                           "http://a b/", "http://x/a b", "http://x:0/", "http://x:65536/",
                           "http://x:8a/", "http://[::1/", "http://x/\xe4\xb8\xad"}) {
    EXPECT_FALSE(URL::parse(text)) << text;
  }
  // The prefix is 9 characters, so the text has 65536 + 9 = 65545, over the limit of 65536.
  EXPECT_FALSE(URL::parse("http://x/" + std::string(URL::kMaxLength, 'a')));
}

}  // namespace
}  // namespace pf
