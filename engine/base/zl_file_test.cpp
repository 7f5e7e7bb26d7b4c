// ZLFile path rules, the file-system manager and folder listings.
#include "engine/base/zl_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/log/log.h"
#include "engine/base/qv_fs_manager.h"
#include "engine/base/zl_zip_dir.h"
#include "engine/base/zl_zip_test_writer.h"

namespace {

// Fixture for the tests that need real files: each gets a new empty folder in dir_, so tests
// running side by side don't see each other's files. The path-rule tests use plain TEST because
// they compare strings and need nothing on disk.
class ZLFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's in place, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/qv_file_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // remove_all deletes symbolic links themselves and doesn't follow them, so the link cycle and
  // the long chain made below are cleared like ordinary files.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_;
};

TEST(ZLFilePath, SplitsNameStemExtensionAndFlags) {
  struct Case {
    const char* given;
    const char* path;
    const char* name;
    const char* stem;
    const char* extension;
    int flags;
  };
  // An entry's name starts after ':' and keeps its folders, but the extension is sought in the
  // last component, so "OEBPS.d/chapter" has none. A leading dot starts no extension either
  // (".hidden"). ".gz" comes off first: "x.zip.gz" gives stem "x", extension "zip" and both flags.
  // Capitals set the same flags, while the extension keeps its case. "~" is dropped, not replaced
  // by a home folder.
  const Case cases[] = {
      {"book.epub:OEBPS/Text/ch1.xhtml", "book.epub:OEBPS/Text/ch1.xhtml", "OEBPS/Text/ch1.xhtml",
       "OEBPS/Text/ch1", "xhtml", ZLFile::NONE},
      {"/books/book.epub", "/books/book.epub", "book.epub", "book", "epub", ZLFile::ZIP},
      {"/a/x.zip", "/a/x.zip", "x.zip", "x", "zip", ZLFile::ZIP},
      {"notes.TXT.GZ", "notes.TXT.GZ", "notes.TXT.GZ", "notes", "TXT", ZLFile::GZIP},
      {"/a/x.txt.gz", "/a/x.txt.gz", "x.txt.gz", "x", "txt", ZLFile::GZIP},
      {"/a/x.zip.gz", "/a/x.zip.gz", "x.zip.gz", "x", "zip", ZLFile::GZIP | ZLFile::ZIP},
      {"/a/B.EPUB", "/a/B.EPUB", "B.EPUB", "B", "EPUB", ZLFile::ZIP},
      {"/a/Novel.Epub", "/a/Novel.Epub", "Novel.Epub", "Novel", "Epub", ZLFile::ZIP},
      {"/a/x.ZIP.Gz", "/a/x.ZIP.Gz", "x.ZIP.Gz", "x", "ZIP", ZLFile::GZIP | ZLFile::ZIP},
      {"a.zip:b.zip:c.opf", "a.zip:b.zip:c.opf", "c.opf", "c", "opf", ZLFile::NONE},
      {"/a/.hidden", "/a/.hidden", ".hidden", ".hidden", "", ZLFile::NONE},
      {"book.epub:OEBPS.d/chapter", "book.epub:OEBPS.d/chapter", "OEBPS.d/chapter",
       "OEBPS.d/chapter", "", ZLFile::NONE},
      {"~/docs//a/./b/../c.txt", "/docs/a/c.txt", "c.txt", "c", "txt", ZLFile::NONE},
      {"/a/b.epub:OEBPS//x/../y.css", "/a/b.epub:OEBPS/y.css", "OEBPS/y.css", "OEBPS/y", "css",
       ZLFile::NONE},
      {"/a//c/../b.epub:OEBPS/y.css", "/a/b.epub:OEBPS/y.css", "OEBPS/y.css", "OEBPS/y", "css",
       ZLFile::NONE},
      {"/", "/", "/", "/", "", ZLFile::NONE},
      {"plain", "plain", "plain", "plain", "", ZLFile::NONE},
  };
  for (const Case& c : cases) {
    const ZLFile file(c.given, "");
    EXPECT_EQ(file.path, c.path) << c.given;
    EXPECT_EQ(file.name, c.name) << c.given;
    EXPECT_EQ(file.stem, c.stem) << c.given;
    EXPECT_EQ(file.extension, c.extension) << c.given;
    EXPECT_EQ(file.archiveFlags, c.flags) << c.given;
    EXPECT_FALSE(file.mimeTypeKnown);
  }
  // A non-empty type given to the constructor counts as known; the empty one passed for the table
  // above doesn't.
  const ZLFile typed("/a/b.css", "text/css");
  EXPECT_TRUE(typed.mimeTypeKnown);
  EXPECT_EQ(typed.mimeType, "text/css");
}

TEST(ZLFilePath, DirectoryPrefixAndParent) {
  // The prefix keeps its closing delimiter, so a relative reference can be appended as it is.
  // Unlike ZLFile::name, which is cut at ':', the prefix runs on to the last '/' inside the entry.
  // The last case shows that the path is cleaned before it is cut.
  const std::pair<const char*, const char*> prefixes[] = {
      {"/a/b/c.opf", "/a/b/"},
      {"book.epub:OEBPS/content.opf", "book.epub:OEBPS/"},
      {"book.epub:content.opf", "book.epub:"},
      {"/x/book.epub:content.opf", "/x/book.epub:"},
      {"/c.opf", "/"},
      {"c.opf", ""},
      {"/a//b/./c.opf", "/a/b/"},
  };
  for (const auto& [path, prefix] : prefixes) {
    EXPECT_EQ(directoryPrefix(path), prefix) << path;
  }
  const ZLFSManager& manager = QVFSManager::instance();
  // In "/a/b" the last '/' is at 2, which leaves "/a". In "/a" it is at 0 and in "a" there is
  // none, so both fall back to the root. An entry is cut at ':', so its parent is the archive and
  // not the OEBPS folder inside it.
  const std::pair<const char*, const char*> parents[] = {
      {"/a", "/"}, {"a", "/"}, {"/", "/"}, {"/a/b", "/a"}, {"/a/b.epub:OEBPS/x.html", "/a/b.epub"},
  };
  for (const auto& [path, parent] : parents) {
    EXPECT_EQ(manager.parentOf(path), parent) << path;
  }
  EXPECT_EQ(manager.archiveSeparatorIndex("a:b:c"), 3);
  EXPECT_EQ(manager.archiveSeparatorIndex("/a/b"), -1);
}

TEST(ZLFilePath, ChildPathsOfListings) {
  qv_shared_ptr<ZLDir> root = QVFSManager::instance().rootDir();
  EXPECT_TRUE(root->atRoot());
  // The root already ends in '/', so a child must not get a second one.
  EXPECT_EQ(root->childPath("etc"), "/etc");
  qv_shared_ptr<ZLDir> folder = QVFSManager::instance().newDirectory("/a/b/");
  EXPECT_EQ(folder->path(), "/a/b");
  EXPECT_FALSE(folder->atRoot());
  EXPECT_EQ(folder->childPath("c"), "/a/b/c");
  EXPECT_EQ(folder->childPath(".."), "/a");
  // Children of an archive are joined with ':' instead of '/', and ".." leads to the folder that
  // holds the archive. Just strings are compared, so the archive need not exist.
  ZLZipDir zip("/a/book.epub");
  EXPECT_EQ(zip.childPath("OEBPS/x.html"), "/a/book.epub:OEBPS/x.html");
  EXPECT_EQ(zip.childPath(".."), "/a");
}

TEST_F(ZLFileTest, PlainFilesFoldersAndWhatIsNotAnArchive) {
  ASSERT_TRUE(zltest::writeFile(dir_ + "/a.txt", "hello"));
  const ZLFile file(dir_ + "/a.txt");
  EXPECT_TRUE(file.exists());
  EXPECT_FALSE(file.isDirectory());
  EXPECT_EQ(file.size(), 5);
  EXPECT_TRUE(ZLFile(dir_).isDirectory());
  EXPECT_FALSE(ZLFile(dir_ + "/none").exists());
  // A missing plain file still yields a stream, and the failure shows at open(). An entry of
  // something that is no archive, as on the next line, yields an empty pointer. Callers therefore
  // have to check both.
  EXPECT_TRUE(ZLFile(dir_ + "/none").openInputStream()->open() == false);
  EXPECT_TRUE(ZLFile(dir_ + "/a.txt:b").openInputStream().isNull());
  EXPECT_FALSE(ZLFile(dir_ + "/a.txt:b").exists());
  EXPECT_TRUE(ZLFile(dir_ + "/a.txt").openDirectory().isNull());
  // A folder is not an archive even when its entry name matches a file in it.
  EXPECT_FALSE(ZLFile(dir_ + ":a.txt").exists());
}

// One checker asked about many paths in a row, archives alternating, gives
// for each exactly what ZLFile::exists gives, and keeps no answer of one
// archive for another.
TEST_F(ZLFileTest, ExistenceOfManyPathsAnswersAsEachFileDoes) {
  // This archive becomes an entry of a.epub below, stored uncompressed (method 0), so that
  // "a.epub:in.zip:deep.txt" goes through two levels.
  const std::string inner = zltest::buildZip({{.name = "deep.txt", .data = "d"}});
  ASSERT_TRUE(zltest::writeFile(dir_ + "/a.epub", zltest::buildZip({{.name = "OEBPS/x.html", .data = "x"},
                                                                    {.name = "in.zip", .data = inner, .method = 0}})));
  ASSERT_TRUE(zltest::writeFile(dir_ + "/b.zip", zltest::buildZip({{.name = "y.txt", .data = "y"}})));
  ASSERT_TRUE(zltest::writeFile(dir_ + "/plain.txt", "p"));
  ASSERT_TRUE(zltest::writeFile(dir_ + "/fake.epub", "not a zip"));
  // The order matters. "b.zip:OEBPS/x.html" names an entry that a.epub has and b.zip lacks, so a
  // directory kept from the previous archive would give a wrong yes. fake.epub is asked twice in a
  // row to cover an unreadable archive being remembered, and "a.epub:OEBPS/x.html" comes back
  // later to cover a repeated question.
  const std::string paths[] = {
      dir_ + "/a.epub:OEBPS/x.html", dir_ + "/a.epub:OEBPS/none.html", dir_ + "/b.zip:y.txt",
      dir_ + "/b.zip:OEBPS/x.html",  dir_ + "/a.epub:OEBPS/./x.html",  dir_ + "/a.epub:in.zip:deep.txt",
      dir_ + "/a.epub:in.zip:none",  dir_ + "/plain.txt",              dir_ + "/plain.txt:x",
      dir_ + "/none.epub:x.html",    dir_ + "/fake.epub:x.html",       dir_ + "/fake.epub:y.html",
      dir_ + ":plain.txt",
      dir_ + "/a.epub",              dir_ + "/a.epub:OEBPS/x.html",    "",
      // Paths a clean-up changes, in either part.
      dir_ + "/a.epub:OEBPS//x.html", dir_ + "/a.epub:OEBPS/../OEBPS/x.html",
      dir_ + "/./a.epub:OEBPS/x.html", dir_ + "//b.zip:y.txt", dir_ + "/a.epub:OEBPS/x.html/",
  };
  ZLFileExistence files;
  int present = 0;
  for (const std::string& path : paths) {
    // A new ZLFile for each path carries nothing over from the one before, which makes it the
    // reference for the shared checker.
    const bool expected = ZLFile(path).exists();
    present += expected ? 1 : 0;
    EXPECT_EQ(files.exists(path), expected) << path;
  }
  // Of the 21 paths 12 exist, including the five at the end that become valid once cleaned.
  // Without this count the test would also pass if both sides said no to everything.
  EXPECT_EQ(present, 12);  // the table holds both answers
}

TEST_F(ZLFileTest, ListsRegularFilesAndFollowsLinksOnRequest) {
  ASSERT_TRUE(zltest::writeFile(dir_ + "/a.txt", "a"));
  ASSERT_TRUE(zltest::writeFile(dir_ + "/b.css", "b"));
  std::filesystem::create_directory(dir_ + "/sub");
  std::filesystem::create_symlink(dir_ + "/a.txt", dir_ + "/link.txt");
  // The target doesn't exist, so this link is left out even when links are followed. The folder
  // "sub" is left out of both listings because it isn't a regular file.
  std::filesystem::create_symlink(dir_ + "/missing", dir_ + "/dangling");
  auto listed = [&](bool followLinks) {
    std::vector<std::string> names;
    ZLFile(dir_).openDirectory()->listFiles(names, followLinks);
    // Folder entries come in no fixed order, so they are sorted before being compared.
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(listed(false), (std::vector<std::string>{"a.txt", "b.css"}));
  EXPECT_EQ(listed(true), (std::vector<std::string>{"a.txt", "b.css", "link.txt"}));
}

TEST_F(ZLFileTest, CreatesMissingFoldersButNeverInsideAnArchive) {
  const std::string deep = dir_ + "/x/y/z";
  EXPECT_TRUE(ZLFile(deep).openDirectory(false).isNull());
  qv_shared_ptr<ZLDir> made = ZLFile(deep).openDirectory(true);
  ASSERT_FALSE(made.isNull());
  EXPECT_EQ(made->path(), deep);
  EXPECT_TRUE(std::filesystem::is_directory(deep));

  ASSERT_TRUE(zltest::writeFile(dir_ + "/file", "f"));
  const ZLFSManager& manager = QVFSManager::instance();
  // "file" is a regular file, so no folder can be made beneath it. The call returns null, which
  // leaves the caller nothing to free.
  EXPECT_EQ(manager.makeDirectories(dir_ + "/file/sub"), nullptr);
  EXPECT_EQ(manager.makeDirectories("relative/path"), nullptr);

  // ':' is legal in a POSIX file name, so a folder literally called "book.epub:OEBPS" could be
  // created. The two checks below make sure that neither it nor a "book.epub" folder was left
  // behind.
  EXPECT_TRUE(ZLFile(dir_ + "/book.epub:OEBPS").openDirectory(true).isNull());
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/book.epub:OEBPS"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/book.epub"));
}

TEST_F(ZLFileTest, ResolvesLinksWithinBounds) {
  const ZLFSManager& manager = QVFSManager::instance();
  ASSERT_TRUE(zltest::writeFile(dir_ + "/target", "t"));
  // The link holds a bare relative name, which must be resolved against the folder the link is in,
  // not the working directory.
  std::filesystem::create_symlink("target", dir_ + "/relative");
  EXPECT_EQ(manager.followLinks(dir_ + "/relative"), dir_ + "/target");
  EXPECT_EQ(manager.followLinks(dir_ + "/target"), dir_ + "/target");
  EXPECT_EQ(manager.followLinks("not/absolute"), "not/absolute");

  // a leads to b and b back to a. Following stops at the first repeated path, so the answer is the
  // starting point.
  std::filesystem::create_symlink(dir_ + "/b", dir_ + "/a");
  std::filesystem::create_symlink(dir_ + "/a", dir_ + "/b");
  EXPECT_EQ(manager.followLinks(dir_ + "/a"), dir_ + "/a");

  // Builds c0 -> c1 -> ... -> c300. No path repeats, so the cycle check can't end the walk; 300
  // links exceed the limit of 256 and the result is empty.
  for (int i = 0; i < 300; ++i) {
    std::filesystem::create_symlink(dir_ + "/c" + std::to_string(i + 1),
                                    dir_ + "/c" + std::to_string(i));
  }
  EXPECT_EQ(manager.followLinks(dir_ + "/c0"), "");
}

TEST_F(ZLFileTest, DeletesAndReportsRemovability) {
  const ZLFSManager& manager = QVFSManager::instance();
  ASSERT_TRUE(zltest::writeFile(dir_ + "/gone", "g"));
  // The answer depends on whether the folder dir_ is writable, not on the permissions of the file
  // itself.
  EXPECT_TRUE(manager.isRemovable(dir_ + "/gone"));
  EXPECT_FALSE(manager.isRemovable("relative"));
  EXPECT_FALSE(manager.deleteFile("gone"));
  EXPECT_TRUE(manager.deleteFile(dir_ + "/gone"));
  EXPECT_FALSE(manager.deleteFile(dir_ + "/gone"));
  // Asks a new ZLFile, since an object looks its file up on first use and keeps the answer.
  EXPECT_FALSE(ZLFile(dir_ + "/gone").exists());
}

}  // namespace
