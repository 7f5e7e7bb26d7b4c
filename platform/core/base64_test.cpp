#include "platform/core/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pf {
namespace {

TEST(Base64Test, TestVectorsBothWays) {
  // The test vectors of RFC 4648, section 10.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64Encode(Data::fromString(plain)), encoded) << plain;
    const auto decoded = base64Decode(encoded);
    ASSERT_TRUE(decoded.has_value()) << encoded;
    EXPECT_EQ(decoded->view(), plain) << encoded;
  }
}

TEST(Base64Test, BinaryBytesAndLongInputRoundTrip) {
  std::vector<uint8_t> bytes(10 * 1000 * 1000 + 1);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  const Data data(bytes);
  const std::string text = base64Encode(data);
  EXPECT_EQ(text.size(), 4 * ((bytes.size() + 2) / 3));
  EXPECT_EQ(base64Decode(text), data);
  EXPECT_EQ(base64Encode(Data(std::vector<uint8_t>{0xFB, 0xFF, 0x00})), "+/8A");
}

TEST(Base64Test, LineBreaksIgnoredOtherJunkRefused) {
  EXPECT_EQ(base64Decode("Zm9v\r\nYmFy\n")->view(), "foobar");
  EXPECT_EQ(base64Decode("Zm\n9vYg==\n")->view(), "foob");
  const char* refused[] = {
      "Zm9",        // not whole groups
      "Zm9v YmFy",  // a blank
      " Zm9v",      // leading blank (libcrypto alone would skip it)
      "Zm9v\t",
      "Zm9v!A==",   // outside the alphabet
      "Zg==Zm9v",   // padding before the end
      "Z===",       // too much padding
      "Zm-_",       // the URL-safe alphabet is another encoding
      "====",
  };
  for (const char* text : refused) EXPECT_FALSE(base64Decode(text).has_value()) << text;
}

}  // namespace
}  // namespace pf
