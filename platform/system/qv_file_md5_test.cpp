/*
 * Checks the file digest against known values and against the digest of the same bytes taken in
 * memory. Each test gets its own temporary folder, and each case writes its bytes to the same path
 * there before digesting. Paths that cannot be read as a file must give no digest.
 */
#include "platform/system/qv_file_md5.h"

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
  // At 64 KiB a piece, 300000 bytes are four full pieces and 37856 bytes more. Since 65536 leaves
  // 16 when divided by 26, the pieces begin at different letters, and swapped or repeated ones
  // would change the digest.
  for (int i = 0; i < 300000; ++i) large += static_cast<char>('a' + i % 26);
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {std::string(256, 'x'), nullptr},  // a whole number of small reads
      {large, nullptr},                  // many pieces
  };
  for (const Case& c : cases) {
    const std::string path = root_ + "/book.txt";
    ASSERT_TRUE(pf::Data::fromString(c.bytes).writeToFile(path));
    const auto digest = QVFileMD5HexString(path);
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(digest->size(), 32u);
    if (c.digest != nullptr) {
      EXPECT_EQ(*digest, c.digest);
    }
    EXPECT_EQ(*digest, pf::md5Hex(pf::Data::fromString(c.bytes)));
  }
}

TEST_F(FileMD5Test, NothingToReadGivesNoDigest) {
  EXPECT_FALSE(QVFileMD5HexString(root_ + "/missing").has_value());
  EXPECT_FALSE(QVFileMD5HexString(root_).has_value());  // a folder
  EXPECT_FALSE(QVFileMD5HexString("").has_value());
}

}  // namespace
