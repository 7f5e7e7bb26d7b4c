#include "platform/system/file_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace pf {
namespace {

class FileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pf-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  void write(const std::string& relative, const std::string& bytes) {
    ASSERT_TRUE(Data::fromString(bytes).writeToFile(root_ + "/" + relative));
  }
  std::string root_;
};

TEST_F(FileManagerTest, CreatesAndRemovesFolders) {
  const std::string deep = root_ + "/a/b/c";
  EXPECT_FALSE(FileManager::createDirectory(deep, false));  // no parents
  EXPECT_TRUE(FileManager::createDirectory(deep, true));
  EXPECT_TRUE(FileManager::createDirectory(deep, true));   // exists: fine with intermediates
  EXPECT_FALSE(FileManager::createDirectory(deep, false));  // exists: not without
  write("a/b/c/file", "x");
  EXPECT_FALSE(FileManager::createDirectory(root_ + "/a/b/c/file", true));  // a file is there
  bool isDirectory = true;
  EXPECT_TRUE(FileManager::fileExists(root_ + "/a/b/c/file", &isDirectory));
  EXPECT_FALSE(isDirectory);
  EXPECT_EQ(FileManager::fileSize(root_ + "/a/b/c/file"), 1u);
  EXPECT_TRUE(FileManager::removeItem(root_ + "/a"));
  EXPECT_FALSE(FileManager::fileExists(root_ + "/a"));
  EXPECT_FALSE(FileManager::removeItem(root_ + "/a"));
}

TEST_F(FileManagerTest, WalkIsOrderedSkipsHiddenAndDoesNotFollowLinks) {
  ASSERT_TRUE(FileManager::createDirectory(root_ + "/OEBPS/images", true));
  ASSERT_TRUE(FileManager::createDirectory(root_ + "/.git", true));
  write("mimetype", "m");
  write("OEBPS/ch2.xhtml", "2");
  write("OEBPS/ch1.xhtml", "1");
  write("OEBPS/images/cover.png", "p");
  write("OEBPS/.DS_Store", "junk");
  write(".git/config", "c");
  ASSERT_EQ(symlink(root_.c_str(), (root_ + "/OEBPS/loop").c_str()), 0);

  const auto visible = FileManager::filesBelow(root_, {.skipHidden = true});
  ASSERT_TRUE(visible.has_value());
  const std::vector<std::string> expected = {"OEBPS/ch1.xhtml", "OEBPS/ch2.xhtml",
                                             "OEBPS/images/cover.png", "OEBPS/loop", "mimetype"};
  EXPECT_EQ(*visible, expected);
  EXPECT_EQ(FileManager::filesBelow(root_)->size(), expected.size() + 2);

  EXPECT_FALSE(FileManager::filesBelow(root_, {.maxDepth = 1}).has_value());
  EXPECT_FALSE(FileManager::filesBelow(root_, {.maxEntries = 2}).has_value());
  EXPECT_FALSE(FileManager::filesBelow(root_ + "/mimetype").has_value());
  EXPECT_FALSE(FileManager::filesBelow(root_ + "/none").has_value());
  EXPECT_EQ(FileManager::contentsOfDirectory(root_ + "/OEBPS"),
            (std::vector<std::string>{".DS_Store", "ch1.xhtml", "ch2.xhtml", "images", "loop"}));
}

TEST_F(FileManagerTest, FileHandleReadsPiecesUntilTheEnd) {
  write("book.txt", "0123456789");
  auto handle = FileHandle::fileHandleForReadingAtPath(root_ + "/book.txt");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->readDataOfLength(4).view(), "0123");
  EXPECT_EQ(handle->offsetInFile(), 4u);
  EXPECT_EQ(handle->readDataOfLength(100).view(), "456789");
  EXPECT_TRUE(handle->readDataOfLength(4).isEmpty());
  EXPECT_FALSE(handle->readFailed());
  EXPECT_TRUE(handle->seekToFileOffset(8));
  EXPECT_EQ(handle->readDataToEndOfFile()->view(), "89");
  EXPECT_TRUE(handle->seekToFileOffset(0));
  EXPECT_FALSE(handle->readDataToEndOfFile(9).has_value());
  EXPECT_EQ(handle->seekToEndOfFile(), 10u);
  handle->closeFile();
  EXPECT_TRUE(handle->readDataOfLength(1).isEmpty());

  EXPECT_EQ(FileHandle::fileHandleForReadingAtPath(root_), nullptr);
  EXPECT_EQ(FileHandle::fileHandleForReadingAtPath(root_ + "/none"), nullptr);
  EXPECT_EQ(FileHandle::fileHandleForReadingAtPath(""), nullptr);
}

// Only regular files are opened for reading, and nothing waits on the way: a
// pipe with no writer would block a plain open, a device would never end.
TEST_F(FileManagerTest, SpecialFilesAreRefusedWithoutWaiting) {
  const std::string fifo = root_ + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = root_ + "/zero";
  ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
  write("plain", "bytes");
  const std::string linked = root_ + "/linked";
  ASSERT_EQ(::symlink((root_ + "/plain").c_str(), linked.c_str()), 0);
  for (const std::string& path : {fifo, zero, std::string("/dev/null")}) {
    EXPECT_EQ(FileHandle::fileHandleForReadingAtPath(path), nullptr) << path;
    EXPECT_EQ(openRegularFileForReading(path), -1) << path;
    EXPECT_FALSE(Data::contentsOfFile(path).has_value()) << path;
    EXPECT_FALSE(FileManager::isRegularFile(path)) << path;
  }
  // A link to a regular file is that file.
  EXPECT_TRUE(FileManager::isRegularFile(linked));
  const auto handle = FileHandle::fileHandleForReadingAtPath(linked);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->readDataOfLength(10).view(), "bytes");
}

}  // namespace
}  // namespace pf
