/*
 * Writes small files into a temporary folder of each test's own and compares their digests with
 * known values and with a digest taken in one go. The address test uses a name that needs
 * escaping, so decoding is exercised along with the checks of scheme and host.
 */
#include "foundation/qv_file_md5.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/core/data.h"
#include "platform/core/md5.h"

namespace {

class FileMD5Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char pattern[] = "/tmp/pf-md5file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string root_;
};

TEST_F(FileMD5Test, DigestsTheFileBytes) {
  struct Case {
    std::string bytes;
    const char* digest;
  };
  std::string large;
  // 300000 bytes make four full pieces of 65536 and a last one of 37856.
  for (int i = 0; i < 300000; ++i) large += static_cast<char>('a' + i % 26);
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {std::string(256, 'x'), nullptr},  // a whole number of small reads
      {large, nullptr},                  // many pieces
  };
  for (const Case& c : cases) {
    // The cases share one path, so the digest must follow the new bytes and not the name.
    const std::string path = root_ + "/book.txt";
    ASSERT_TRUE(pf::Data::fromString(c.bytes).writeToFile(path));
    const auto digest = QVFileMD5HexString(path);
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(digest->size(), 32u);
    if (c.digest != nullptr) {
      EXPECT_EQ(*digest, c.digest);
    }
    // Also covers the cases that give no literal digest.
    EXPECT_EQ(*digest, pf::md5Hex(pf::Data::fromString(c.bytes)));
  }
}

TEST_F(FileMD5Test, NothingToReadGivesNoDigest) {
  EXPECT_FALSE(QVFileMD5HexString(root_ + "/missing").has_value());
  EXPECT_FALSE(QVFileMD5HexString(root_).has_value());  // a folder
  EXPECT_FALSE(QVFileMD5HexString("").has_value());
}

TEST_F(FileMD5Test, FileAddressesNameLocalFilesOnly) {
  const std::string path = root_ + "/a b%.txt";
  ASSERT_TRUE(pf::Data::fromString("abc").writeToFile(path));
  const std::string escaped = root_ + "/a%20b%25.txt";
  struct Case {
    std::string url;
    bool found;
  };
  const Case cases[] = {
      {"file://" + escaped, true},
      {"FILE://" + escaped, true},
      {"file://localhost" + escaped, true},
      {"file://" + escaped + "?v=1", true},
      {"file://" + path, false},              // a bare '%' is no escape
      {"file://otherhost" + escaped, false},  // not this machine
      {"http://127.0.0.1" + escaped, false},
      {escaped, false},
      {"file://", false},
  };
  for (const Case& c : cases) {
    const auto digest = QVFileURLMD5HexString(c.url);
    EXPECT_EQ(digest.has_value(), c.found) << c.url;
    // digest is tested again because a failed EXPECT_EQ does not end the test.
    if (c.found && digest) {
      EXPECT_EQ(*digest, "900150983cd24fb0d6963f7d28e17f72") << c.url;
    }
  }
}

}  // namespace
