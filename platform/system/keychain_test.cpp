/*
 * Exercises Keychain against a store file in a fresh temporary folder. The fixture points the
 * process-wide store path at that file before each test and resets it afterwards. One test walks a
 * password through its life and checks the permission bits on disk; the other starts from a store
 * that is not a valid property list.
 */
#include "platform/system/keychain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/core/data.h"

namespace pf {
namespace {

class KeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/pf-keychain-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    file_ = root_ + "/config/keychain.plist";
    Keychain::setStorePath(file_);
  }
  void TearDown() override {
    Keychain::setStorePath("");
    std::filesystem::remove_all(root_);
  }
  std::string root_;
  std::string file_;
};

TEST_F(KeychainTest, StoresReplacesAndDeletesPrivately) {
  EXPECT_FALSE(Keychain::passwordForService("QVReaderKeyChainService", "acct").has_value());
  EXPECT_TRUE(Keychain::setPassword("iOS_1", "QVReaderKeyChainService", "acct"));
  // A second account under the same service shows that replacing and deleting acct leave its
  // neighbour alone.
  EXPECT_TRUE(Keychain::setPassword("other", "QVReaderKeyChainService", "acct2"));
  EXPECT_TRUE(Keychain::setPassword("iOS_2", "QVReaderKeyChainService", "acct"));
  EXPECT_EQ(Keychain::passwordForService("QVReaderKeyChainService", "acct"), "iOS_2");
  EXPECT_FALSE(Keychain::passwordForService("another service", "acct").has_value());

  struct stat info;
  ASSERT_EQ(::stat(file_.c_str(), &info), 0);
  // The mask drops the file type bits, which st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((root_ + "/config").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0u);

  EXPECT_TRUE(Keychain::deletePassword("QVReaderKeyChainService", "acct"));
  EXPECT_FALSE(Keychain::deletePassword("QVReaderKeyChainService", "acct"));
  EXPECT_EQ(Keychain::passwordForService("QVReaderKeyChainService", "acct2"), "other");
}

TEST_F(KeychainTest, ADamagedFileIsReplacedByTheNextStore) {
  std::filesystem::create_directories(root_ + "/config");
  ASSERT_TRUE(Data::fromString("<plist>broken").writeToFile(file_));
  EXPECT_FALSE(Keychain::passwordForService("s", "a").has_value());
  EXPECT_TRUE(Keychain::setPassword("p", "s", "a"));
  EXPECT_EQ(Keychain::passwordForService("s", "a"), "p");
}

}  // namespace
}  // namespace pf
