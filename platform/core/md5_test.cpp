/*
 * Checks the MD5 digest against known values, then the file digest against the in-memory one.
 * Inputs go in whole and byte by byte, since update handles buffered bytes and full blocks on
 * different paths.
 */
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
  // With 55 bytes, the 0x80 marker ends at byte 56 and the length still fits; with 56, a second
  // block is needed. 119 and 120 repeat this one block later.
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // Lengths either side of where the padding needs a block of its own.
      {std::string(55, 'x'), "04364420e25c512fd958a70738aa8f72"},
      {std::string(56, 'x'), "668a72d5ba17f08e62dabcafad6db14b"},
      {std::string(63, 'x'), "7dc2ca208106a2f703567bdff99d8981"},
      {std::string(64, 'x'), "c1bb4f81d892b2d57947682aeb252456"},
      {std::string(65, 'x'), "1bc932052302d074bdec39795fe00cf6"},
      {std::string(119, 'x'), "ab347a5f68c8a443cfcddc633f12c24f"},
      {std::string(120, 'x'), "fb98667f98096de92620b64f46e1c5b5"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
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
  // More than the 64 KiB read buffer: 200000 bytes fill it three times and leave 3392.
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7);
  ASSERT_TRUE(Data::fromString(bytes).writeToFile(path));
  EXPECT_EQ(md5HexOfFile(path), md5Hex(Data::fromString(bytes)));
  unlink(path);
  EXPECT_FALSE(md5HexOfFile(path).has_value());
  // A directory is refused like a missing file.
  EXPECT_FALSE(md5HexOfFile("/tmp").has_value());
}

}  // namespace
}  // namespace pf
