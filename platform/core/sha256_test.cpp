/*
 * Checks the digest and the HMAC against fixed hexadecimal results. Each table row goes through
 * the code under test, hex() turns the 32 bytes into text, and that text is compared with the
 * expected string. The digest rows run twice, once fed whole and once a byte at a time, since both
 * ways must agree.
 */
#include "platform/core/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/data.h"

namespace pf {
namespace {

std::string hex(const SHA256::Digest& digest) {
  return Data(digest.data(), digest.size()).hexString();
}

TEST(Sha256Test, KnownDigestsWholeAndByteByByte) {
  struct Case {
    std::string input;
    const char* digest;
  };
  // A message is padded with one marker byte and an eight-byte length. So 55 bytes fill a block
  // exactly (55 + 1 + 8 = 64), while 56 need a second one.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      // Lengths either side of where the padding needs a block of its own.
      {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
      {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
      {std::string(63, 'x'), "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
      {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
      {std::string(65, 'x'), "9537c5fdf120482f7d58d25e9ed583f52c02b4e304ea814db1633ad565aed7e9"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SHA256 whole;
    whole.update(c.input);
    // The size labels a failure instead of the input, which is a million characters long in the
    // last row.
    EXPECT_EQ(hex(whole.finish()), c.digest) << c.input.size();
    // A finished digest is spent, so the second pass needs an object of its own.
    SHA256 pieces;
    // Single bytes take the internal buffer through every fill level, including the moment it
    // becomes full.
    for (char ch : c.input) pieces.update(&ch, 1);
    EXPECT_EQ(hex(pieces.finish()), c.digest) << c.input.size();
  }
}

TEST(Sha256Test, HmacKnownValuesWithShortBlockSizedAndLongKeys) {
  struct Case {
    std::string key;
    std::string message;
    const char* mac;
  };
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      // A key of exactly one block is used as it is; a longer one is hashed first.
      {std::string(64, 'k'), "m", "3b7a8d453e76edb519238a515105a57508d0f169f480ebeee120a9e7803289fa"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(hmacSHA256(c.key, c.message)), c.mac) << c.message;
}

}  // namespace
}  // namespace pf
