/*
 * Exercises Data from the outside: sharing and clamped cuts in memory, then reads and writes of
 * real files. The fixture gives each file test its own new folder under /tmp and removes it
 * afterwards, so counting the folder's entries shows whether a write left a temporary file behind.
 */
#include "platform/core/data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace pf {
namespace {

class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array; dir_ takes the name
    // only once the folder exists.
    char pattern[] = "/tmp/pf-data-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  size_t entries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_),
                                             std::filesystem::directory_iterator()));
  }
  std::string dir_;
};

TEST(DataTest, SharesBytesAndCutsSafely) {
  const Data data = Data::fromString("abcdef");
  const Data copy = data;
  EXPECT_EQ(copy.bytes(), data.bytes());
  EXPECT_EQ(data.subdata(2, 3).view(), "cde");
  EXPECT_EQ(data.subdata(4, 100).view(), "ef");
  // Starting exactly at the end is allowed and gives an empty result.
  EXPECT_TRUE(data.subdata(6, 1).isEmpty());
  EXPECT_EQ(Data::fromString("\x01\xab").hexString(), "01ab");
  EXPECT_NE(Data().bytes(), nullptr);
}

TEST_F(DataFileTest, AtomicWriteReplacesAndLeavesNoTemporaryFiles) {
  const std::string path = dir_ + "/file.bin";
  for (const auto durability : {Data::Durability::kSynced, Data::Durability::kCache}) {
    ASSERT_TRUE(Data::fromString("old").writeToFile(path, true, durability));
    ASSERT_TRUE(Data::fromString("new contents").writeToFile(path, true, durability));
    EXPECT_EQ(Data::contentsOfFile(path)->view(), "new contents");
    EXPECT_EQ(entries(), 1u);
  }
}

TEST_F(DataFileTest, FailedWriteKeepsTheOldFile) {
  const std::string path = dir_ + "/file.bin";
  ASSERT_TRUE(Data::fromString("old").writeToFile(path));
  // Without write permission on the folder no temporary file can be made in it, so the atomic
  // write fails before file.bin is touched.
  ASSERT_EQ(chmod(dir_.c_str(), 0500), 0);
  const bool writable = access(dir_.c_str(), W_OK) == 0;  // root may write anyway
  if (!writable) {
    EXPECT_FALSE(Data::fromString("new").writeToFile(path));
    EXPECT_EQ(Data::contentsOfFile(path)->view(), "old");
  }
  // Restored so that TearDown can delete the folder's contents.
  chmod(dir_.c_str(), 0700);
  EXPECT_FALSE(Data::fromString("x").writeToFile(dir_ + "/missing/folder/file"));
  EXPECT_EQ(entries(), 1u);
}

TEST_F(DataFileTest, ReadingRefusesWhatItShouldNot) {
  const std::string path = dir_ + "/file.bin";
  ASSERT_TRUE(Data::fromString("0123456789").writeToFile(path));
  // The limit is inclusive: ten bytes are refused at 9 and read at 10.
  EXPECT_FALSE(Data::contentsOfFile(path, 9).has_value());
  EXPECT_EQ(Data::contentsOfFile(path, 10)->length(), 10u);
  EXPECT_FALSE(Data::contentsOfFile(dir_).has_value());
  EXPECT_FALSE(Data::contentsOfFile(dir_ + "/none").has_value());
}

}  // namespace
}  // namespace pf
