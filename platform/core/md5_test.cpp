#include "platform/core/md5.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace pf {
namespace {

TEST(Md5Test, KnownDigests) {
  // The test suite of the MD5 definition.
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(md5Hex(Data::fromString(c.input)), c.digest) << c.input;
    MD5 pieces;  // fed one byte at a time, the digest is the same
    for (char ch : c.input) pieces.update(&ch, 1);
    EXPECT_EQ(pieces.finishHex(), c.digest) << c.input;
  }
}

TEST(Md5Test, FileDigestMatchesDataDigest) {
  char path[] = "/tmp/pf-md5-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7);
  ASSERT_TRUE(Data::fromString(bytes).writeToFile(path));
  EXPECT_EQ(md5HexOfFile(path), md5Hex(Data::fromString(bytes)));
  unlink(path);
  EXPECT_FALSE(md5HexOfFile(path).has_value());
  EXPECT_FALSE(md5HexOfFile("/tmp").has_value());
}

}  // namespace
}  // namespace pf
