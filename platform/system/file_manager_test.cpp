/*
 * Checks FileManager, FileHandle and the opening of regular files against a real folder under
 * /tmp. The fixture makes a fresh folder for each test and removes it afterwards, so tests may
 * reuse names such as "book" or "file". Tests lay out their files with write(), make the call and
 * then look at the disk again, because a true return alone would not show what became of source
 * and target. Where a move or copy meets a taken name, both the error code and the old target are
 * checked.
 */
#include "platform/system/file_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/sandbox.h"

namespace pf {
namespace {

class FileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal; root_ then takes the finished name.
    char pattern[] = "/tmp/pf-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    FileManager::setExtendedAttributeFallbackForced(false);
    Sandbox::resetHome();
    std::filesystem::remove_all(root_);
  }
  void write(const std::string& relative, const std::string& bytes) {
    ASSERT_TRUE(Data::fromString(bytes).writeToFile(root_ + "/" + relative));
  }
  // Gives "<missing>" for a file that cannot be read, so a comparison fails with a readable text
  // and an empty file still reads as "".
  std::string read(const std::string& path) {
    const auto data = Data::contentsOfFile(path);
    return data ? std::string(data->view()) : "<missing>";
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
  // Starts as the wrong answer, so the check below passes only if fileExists really writes false.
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
  // The link leads back to the root, so a walk that followed it would go round in circles. It has
  // to appear as a plain entry, "OEBPS/loop".
  ASSERT_EQ(symlink(root_.c_str(), (root_ + "/OEBPS/loop").c_str()), 0);

  const auto visible = FileManager::filesBelow(root_, {.skipHidden = true});
  ASSERT_TRUE(visible.has_value());
  // Order is by byte value, so "OEBPS" comes before "mimetype" because capitals sort before small
  // letters. Folders themselves are not entries: "OEBPS/images" shows only through the file in it.
  const std::vector<std::string> expected = {"OEBPS/ch1.xhtml", "OEBPS/ch2.xhtml",
                                             "OEBPS/images/cover.png", "OEBPS/loop", "mimetype"};
  EXPECT_EQ(*visible, expected);
  // Without skipHidden the two hidden files join in, OEBPS/.DS_Store and .git/config: 5 + 2 = 7.
  EXPECT_EQ(FileManager::filesBelow(root_)->size(), expected.size() + 2);

  // Going over a limit gives no list at all instead of a shortened one, so a caller cannot mistake
  // part of a tree for the whole.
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
  // Only 6 bytes remain after offset 4, so asking for 100 gives those 6. The next read is empty,
  // and readFailed() is what tells the end of the file from an error.
  EXPECT_EQ(handle->readDataOfLength(100).view(), "456789");
  EXPECT_TRUE(handle->readDataOfLength(4).isEmpty());
  EXPECT_FALSE(handle->readFailed());
  EXPECT_TRUE(handle->seekToFileOffset(8));
  EXPECT_EQ(handle->readDataToEndOfFile()->view(), "89");
  EXPECT_TRUE(handle->seekToFileOffset(0));
  // The argument is a limit: 10 bytes remain from offset 0, one more than 9, so there is no value
  // rather than the first 9 bytes.
  EXPECT_FALSE(handle->readDataToEndOfFile(9).has_value());
  EXPECT_EQ(handle->seekToEndOfFile(), 10u);
  handle->closeFile();
  EXPECT_TRUE(handle->readDataOfLength(1).isEmpty());

  EXPECT_EQ(FileHandle::fileHandleForReadingAtPath(root_), nullptr);
  EXPECT_EQ(FileHandle::fileHandleForReadingAtPath(root_ + "/none"), nullptr);
  EXPECT_EQ(FileHandle::fileHandleForReadingAtPath(""), nullptr);
}

TEST_F(FileManagerTest, MovesNeverReplaceAnything) {
  struct Case {
    const char* name;
    const char* source;  // below root_, made as a file holding "src" unless missing
    const char* target;
    bool ok;
    int code;
  };
  ASSERT_TRUE(FileManager::createDirectory(root_ + "/folder", true));
  write("taken", "old");
  const Case cases[] = {
      {"target free", "a", "moved", true, 0},
      {"a file at the target", "b", "taken", false, kFileErrorExists},
      {"a folder at the target", "c", "folder", false, kFileErrorExists},
      {"source missing", nullptr, "elsewhere", false, kFileErrorNoSuchItem},
      {"target folder missing", "d", "none/x", false, kFileErrorOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string from = root_ + "/" + (c.source ? c.source : "missing");
    if (c.source) write(c.source, "src");
    // New for each row, so a code from the row before cannot pass for this one's; the successful
    // row relies on a fresh Error having code 0.
    Error error;
    EXPECT_EQ(FileManager::moveItem(from, root_ + "/" + c.target, &error), c.ok);
    EXPECT_EQ(error.code, c.code);
    if (c.ok) {
      EXPECT_EQ(read(root_ + "/" + c.target), "src");
      EXPECT_FALSE(FileManager::fileExists(from));
    } else if (c.source) {
      EXPECT_EQ(read(from), "src");  // the source stays
    }
  }
  EXPECT_EQ(read(root_ + "/taken"), "old");
  // The file c must not have been put inside the folder, as the mv command would do with a folder
  // for its target.
  EXPECT_EQ(FileManager::contentsOfDirectory(root_ + "/folder")->size(), 0u);

  // A whole folder moves, and cannot be moved into itself.
  write("folder/inner", "i");
  EXPECT_TRUE(FileManager::moveItem(root_ + "/folder", root_ + "/renamed"));
  EXPECT_EQ(read(root_ + "/renamed/inner"), "i");
  Error error;
  // The target lies below its own source. No name is taken there, so the refusal carries the
  // general code and not kFileErrorExists.
  EXPECT_FALSE(FileManager::moveItem(root_ + "/renamed", root_ + "/renamed/sub", &error));
  EXPECT_EQ(error.code, kFileErrorOther);
}

TEST_F(FileManagerTest, DamagedItemsAreKeptAsideUnderNamesOfTheirOwn) {
  // Three damaged files of one name in a row (a crash loop): each is kept,
  // none replaces another, also within one second.
  std::set<std::string> kept;
  for (const char* bytes : {"first", "second", "third"}) {
    write("prefs.plist", bytes);
    const auto aside = FileManager::moveAsideDamagedItem(root_ + "/prefs.plist");
    ASSERT_TRUE(aside.has_value());
    // rfind with start position 0 can match only at the very beginning, so this is a prefix check;
    // what follows "damaged-" is left open.
    EXPECT_EQ(aside->rfind(root_ + "/prefs.plist.damaged-", 0), 0u) << *aside;
    EXPECT_EQ(read(*aside), bytes);
    kept.insert(*aside);
  }
  EXPECT_EQ(kept.size(), 3u);
  EXPECT_FALSE(FileManager::fileExists(root_ + "/prefs.plist"));
  EXPECT_FALSE(FileManager::moveAsideDamagedItem(root_ + "/prefs.plist").has_value());
}

TEST_F(FileManagerTest, OfTwoMovesOntoOneNameOneWins) {
  // Which thread comes first is up to the scheduler, so the race is run 20 times, each round with
  // a target name of its own.
  for (int round = 0; round < 20; ++round) {
    const std::string target = root_ + "/target" + std::to_string(round);
    write("one", "one");
    write("two", "two");
    std::atomic<int> wins{0};
    std::atomic<int> exists{0};
    // The threads only count, and the checks wait until both are joined. A loser failing for
    // another reason adds to neither counter, so exists would stay 0 and the test would fail.
    auto mover = [&](const std::string& from) {
      Error error;
      if (FileManager::moveItem(from, target, &error)) {
        ++wins;
      } else if (error.code == kFileErrorExists) {
        ++exists;
      }
    };
    std::thread a(mover, root_ + "/one");
    std::thread b(mover, root_ + "/two");
    a.join();
    b.join();
    ASSERT_EQ(wins, 1);
    ASSERT_EQ(exists, 1);
    // The loser is still where it was: nothing was lost.
    const bool oneMoved = !FileManager::fileExists(root_ + "/one");
    EXPECT_EQ(read(target), oneMoved ? "one" : "two");
    // The winner's source is gone already; removing the loser's leaves both names free for the
    // next round.
    EXPECT_TRUE(FileManager::removeItem(root_ + (oneMoved ? "/two" : "/one")));
  }
}

// A folder on another file system than root_ (/tmp), or "" when there is none.
std::string folderOnAnotherFileSystem(const std::string& root) {
  struct stat here;
  if (::stat(root.c_str(), &here) != 0) return "";
  for (const char* candidate : {"/dev/shm", "/run/user", "/var/tmp", "/run"}) {
    struct stat there;
    if (::stat(candidate, &there) != 0 || there.st_dev == here.st_dev) continue;
    // A std::string of its own, since mkdtemp writes the final name into it. A candidate that
    // cannot be written to makes mkdtemp fail, and the loop tries the next.
    std::string pattern = std::string(candidate) + "/pf-other-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) return pattern;
  }
  return "";
}

// rename() cannot cross file systems, so here the item has to be copied and the source removed.
// The tree holds what a plain copy of bytes would lose: a nested folder, a symbolic link and an
// extended attribute.
TEST_F(FileManagerTest, MovesAcrossFileSystemsByCopying) {
  const std::string other = folderOnAnotherFileSystem(root_);
  if (other.empty()) GTEST_SKIP() << "no writable folder on a second file system here";
  ASSERT_TRUE(FileManager::createDirectory(root_ + "/book/OEBPS", true));
  write("book/OEBPS/ch1.xhtml", "chapter");
  write("book/mimetype", "epub");
  // The link's target is relative, so after the move it resolves inside the new folder. That is
  // why reading it there still gives "chapter" although the old tree is gone.
  ASSERT_EQ(symlink("OEBPS/ch1.xhtml", (root_ + "/book/link").c_str()), 0);
  ASSERT_TRUE(FileManager::setExtendedAttribute(root_ + "/book/mimetype", "importType",
                                                Data::fromString("wifiImport")));

  const std::string target = other + "/book";
  Error error;
  ASSERT_TRUE(FileManager::moveItem(root_ + "/book", target, &error)) << error.message;
  EXPECT_FALSE(FileManager::fileExists(root_ + "/book"));
  EXPECT_EQ(read(target + "/OEBPS/ch1.xhtml"), "chapter");
  EXPECT_EQ(read(target + "/link"), "chapter");
  // Reading through the link would succeed for a plain copy of the chapter too; only the kind
  // shows that the link itself was carried over.
  EXPECT_EQ(FileManager::attributesOfItem(target + "/link")->kind, FileKind::SymbolicLink);
  EXPECT_EQ(FileManager::extendedAttribute(target + "/mimetype", "importType"),
            Data::fromString("wifiImport"));

  // Back again onto a name that is taken: refused, both sides unchanged.
  write("book", "taken");
  EXPECT_FALSE(FileManager::moveItem(target, root_ + "/book", &error));
  EXPECT_EQ(error.code, kFileErrorExists);
  EXPECT_EQ(read(root_ + "/book"), "taken");
  EXPECT_EQ(read(target + "/mimetype"), "epub");
  // This folder lies outside root_, so TearDown would not remove it.
  std::filesystem::remove_all(other);
}

TEST_F(FileManagerTest, CopiesFoldersAndRefusesTakenNames) {
  ASSERT_TRUE(FileManager::createDirectory(root_ + "/src/sub", true));
  write("src/sub/a", "a");
  write("src/b", "bb");
  // 0640 is unlikely to be what a newly made file gets by itself, so finding it on the copy shows
  // that the permissions were copied.
  ASSERT_EQ(::chmod((root_ + "/src/b").c_str(), 0640), 0);
  EXPECT_TRUE(FileManager::copyItem(root_ + "/src", root_ + "/dst"));
  EXPECT_EQ(FileManager::filesBelow(root_ + "/dst"), FileManager::filesBelow(root_ + "/src"));
  EXPECT_EQ(read(root_ + "/dst/b"), "bb");
  EXPECT_EQ(FileManager::attributesOfItem(root_ + "/dst/b")->permissions, 0640u);

  Error error;
  EXPECT_FALSE(FileManager::copyItem(root_ + "/src/b", root_ + "/dst/sub/a", &error));
  EXPECT_EQ(error.code, kFileErrorExists);
  EXPECT_EQ(read(root_ + "/dst/sub/a"), "a");
  EXPECT_FALSE(FileManager::copyItem(root_ + "/none", root_ + "/x", &error));
  EXPECT_EQ(error.code, kFileErrorNoSuchItem);
}

TEST_F(FileManagerTest, AttributesSubpathsAndFreeSpace) {
  write("file", "12345");
  ASSERT_TRUE(FileManager::createDirectory(root_ + "/dir/deeper", true));
  ASSERT_EQ(symlink("a-rather-long-target-name", (root_ + "/dir/link").c_str()), 0);

  const auto file = FileManager::attributesOfItem(root_ + "/file");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->kind, FileKind::Regular);
  EXPECT_EQ(file->size, 5u);
  EXPECT_NEAR(file->modificationDate.timeIntervalSince1970(), Date::now().timeIntervalSince1970(),
              60);
  EXPECT_LE(file->creationDate.timeIntervalSince1970(),
            file->modificationDate.timeIntervalSince1970() + 1);
  const auto link = FileManager::attributesOfItem(root_ + "/dir/link");
  EXPECT_EQ(link->kind, FileKind::SymbolicLink);  // a dangling link still has attributes
  EXPECT_EQ(link->size, 25u);                      // its own size: the target name's length
  EXPECT_EQ(FileManager::attributesOfItem(root_ + "/dir")->kind, FileKind::Directory);
  EXPECT_FALSE(FileManager::attributesOfItem(root_ + "/none").has_value());

  // Folders are listed as entries of their own here, "dir" and "dir/deeper", while filesBelow
  // leaves them out.
  EXPECT_EQ(FileManager::subpathsAtPath(root_),
            (std::vector<std::string>{"dir", "dir/deeper", "dir/link", "file"}));
  EXPECT_GT(FileManager::freeSpaceAtPath(root_).value_or(0), 0u);
  EXPECT_FALSE(FileManager::freeSpaceAtPath(root_ + "/none").has_value());
}

TEST_F(FileManagerTest, FileHandleWritesAppendsAndUpdates) {
  write("log", "0123456789");
  auto writer = FileHandle::fileHandleForWritingAtPath(root_ + "/log");
  ASSERT_NE(writer, nullptr);
  EXPECT_TRUE(writer->writeData(Data::fromString("ab")));  // over the start, nothing cut
  // The two bytes replaced the first two, so the length is still 10; the five bytes of "+tail"
  // then bring the file to 15.
  EXPECT_EQ(writer->seekToEndOfFile(), 10u);
  EXPECT_TRUE(writer->writeData(Data::fromString("+tail")));
  EXPECT_TRUE(writer->synchronizeFile());
  EXPECT_TRUE(writer->readDataOfLength(1).isEmpty());  // not open for reading
  writer->closeFile();
  EXPECT_FALSE(writer->writeData(Data::fromString("x")));
  EXPECT_EQ(read(root_ + "/log"), "ab23456789+tail");

  auto updater = FileHandle::fileHandleForUpdatingAtPath(root_ + "/log");
  ASSERT_NE(updater, nullptr);
  // Reading and writing share one offset: the read leaves it at 2, "CD" lands on bytes 2 and 3
  // giving "abCD456789+tail", and cutting at 6 keeps "abCD45" with the offset at 6.
  EXPECT_EQ(updater->readDataOfLength(2).view(), "ab");
  EXPECT_TRUE(updater->writeData(Data::fromString("CD")));
  EXPECT_TRUE(updater->truncateFileAtOffset(6));
  EXPECT_EQ(updater->offsetInFile(), 6u);
  updater->closeFile();
  EXPECT_EQ(read(root_ + "/log"), "abCD45");

  auto reader = FileHandle::fileHandleForReadingAtPath(root_ + "/log");
  EXPECT_FALSE(reader->writeData(Data::fromString("x")));
  EXPECT_EQ(FileHandle::fileHandleForWritingAtPath(root_ + "/none"), nullptr);
  EXPECT_EQ(FileHandle::fileHandleForUpdatingAtPath(root_), nullptr);
}

// Only regular files are opened for reading, and nothing waits on the way: a
// pipe with no writer would block a plain open, a device would never end.
TEST_F(FileManagerTest, SpecialFilesAreRefusedWithoutWaiting) {
  const std::string fifo = root_ + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Reached through a link, so the refusal has to come from the device at its end and not from the
  // name given.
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
