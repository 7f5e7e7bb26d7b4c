/*
 * Runs the folder getters and the file helper on real files below the fixture's home folder, then
 * reads the disk back to confirm what the calls answered. Most cases lay out their input with
 * writeHomeFile, call a class method and compare the path, the bytes, the backup mark or the
 * stored attribute. Inputs that must be refused are checked from both sides: the answer is empty,
 * false or zero, and files already there keep their contents. The import channel cases run once on
 * real extended attributes and once on the fallback store, through a static switch that has to be
 * turned off again after each case.
 */
#include "foundation/qv_sandbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/qv_sandbox_helper.h"
#include "platform/core/data.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"
#include "platform/testing/platform_test.h"

namespace {

using QVSandboxTest = pf::testing::PlatformTest;

// The marker keeps an absent file apart from an empty one, so a comparison fails with readable
// text instead of dereferencing an empty result.
std::string fileText(const std::string& path) {
  const auto data = pf::Data::contentsOfFile(path);
  return data ? std::string(data->view()) : "<missing>";
}

// The expected paths are spelled out as text, so moving one of these roots, and with it the data
// users already have there, fails here.
TEST_F(QVSandboxTest, RootFoldersFollowTheHome) {
  EXPECT_EQ(QVSandbox::homePath(), home());
  EXPECT_EQ(QVSandbox::documentPath(), home() + "/Documents");
  EXPECT_EQ(QVSandbox::libraryPath(), home() + "/Library");
  EXPECT_EQ(QVSandbox::cachePath(), home() + "/Library/Caches");
  EXPECT_EQ(QVSandbox::tempPath(), home() + "/tmp");
}

TEST_F(QVSandboxTest, ApplicationFoldersAreMadeOnDemandAndLeftOutOfBackups) {
  const struct {
    std::string (*folder)();
    const char* relative;
  } cases[] = {
      {&QVSandbox::qvHomeDirectory, "qvre"},
      {&QVSandbox::qvCorporationBooksDirectory, "qvre/Books/qvCorBooks"},
      {&QVSandbox::importedTxtBooksDirectory, "qvre/Books/Import/txt"},
      {&QVSandbox::importedPDFBooksDirectory, "qvre/Books/Import/pdf"},
      {&QVSandbox::databaseDirectory, "qvre/database"},
      {&QVSandbox::cssFilesDirectory, "qvre/css"},
      {&QVSandbox::pdfCoverCachePath, "qvre/caches/pdfCover"},
      {&QVSandbox::fontFilesDirectory, "qvre/font"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    const std::string expected = home() + "/Library/" + c.relative;
    // Each row starts without the tree, so the getter has to make the parents itself. Otherwise
    // the row for qvCorBooks would leave qvre/Books behind for the import rows, and they would no
    // longer show that missing parents are made.
    pf::FileManager::removeItem(home() + "/Library/qvre");
    EXPECT_EQ(c.folder(), expected);
    bool isDirectory = false;
    EXPECT_TRUE(pf::FileManager::fileExists(expected, &isDirectory) && isDirectory);
    EXPECT_TRUE(pf::FileManager::isExcludedFromBackup(expected));
    // Made once: a second request finds the folder and marks nothing again.
    ASSERT_TRUE(pf::FileManager::setExcludedFromBackup(expected, false));
    EXPECT_EQ(c.folder(), expected);
    EXPECT_FALSE(pf::FileManager::isExcludedFromBackup(expected));
  }
  // Only the folder asked for carries the mark, not the parents made with it.
  pf::FileManager::removeItem(home() + "/Library/qvre");
  // The answer is dropped because only the effect on disk matters: the call makes qvre, caches and
  // pdfCover, and the next line looks at the middle one.
  QVSandbox::pdfCoverCachePath();
  EXPECT_FALSE(pf::FileManager::isExcludedFromBackup(home() + "/Library/qvre/caches"));
}

TEST_F(QVSandboxTest, AFileInPlaceOfAFolderGivesNoFolderAndStays) {
  const std::string blocker = writeHomeFile("Library/qvre/css", "not a folder");
  // Something already exists at the path, so nothing is created. createDirectoryAtPath answers
  // whether the item is a folder, and the getter reports the refusal as an empty path.
  EXPECT_EQ(QVSandbox::cssFilesDirectory(), "");
  EXPECT_EQ(fileText(blocker), "not a folder");
  // A file in place of a parent blocks every folder below it.
  writeHomeFile("Library/qvre/Books", "x");
  EXPECT_EQ(QVSandbox::importedTxtBooksDirectory(), "");
  EXPECT_FALSE(QVSandboxHelper::createDirectoryAtPath(""));
}

TEST_F(QVSandboxTest, WithoutAHomeThereAreNoFolders) {
  // With an empty home, plain joining could yield a path at the root such as /Documents. The
  // getters must answer "" instead, and cacheFolderNamed, which has an optional result, nullopt.
  pf::Sandbox::setHome("");
  EXPECT_EQ(QVSandbox::documentPath(), "");
  EXPECT_EQ(QVSandbox::cachePath(), "");
  EXPECT_EQ(QVSandbox::qvCorporationBooksDirectory(), "");
  EXPECT_EQ(QVSandbox::cacheFolderNamed("Layouts"), std::nullopt);
}

TEST_F(QVSandboxTest, NamedCacheFoldersAreMadeOnceAndNeverReplaceAFile) {
  const std::string named = home() + "/Library/Caches/Layouts";
  EXPECT_EQ(QVSandbox::cacheFolderNamed("Layouts"), named);
  EXPECT_TRUE(pf::FileManager::fileExists(named));
  EXPECT_EQ(QVSandbox::cacheFolderNamed("Layouts"), named);
  writeHomeFile("Library/Caches/Taken", "x");
  EXPECT_EQ(QVSandbox::cacheFolderNamed("Taken"), std::nullopt);
  // An empty name would otherwise stand for the Caches folder itself, which exists and would be
  // handed out as if it were a named folder.
  EXPECT_EQ(QVSandbox::cacheFolderNamed(""), std::nullopt);
}

// -- The import move.

class QVImportMoveTest : public pf::testing::PlatformTest {
 protected:
  // Both folder paths end in a slash so that the cases can append a file name directly.
  std::string txtFolder() const { return home() + "/Library/qvre/Books/Import/txt/"; }
  std::string pdfFolder() const { return home() + "/Library/qvre/Books/Import/pdf/"; }
};

TEST_F(QVImportMoveTest, AFileURLGetsTheFirstFreeNameAndNeverReplacesAnImport) {
  const char* contents[] = {"first", "second", "third"};
  const char* expected[] = {"My Book.txt", "My Book-1.txt", "My Book-2.txt"};
  for (int i = 0; i < 3; ++i) {
    // The source is written anew in each round because the previous move took it away. Round 0
    // finds "My Book.txt" free, round 1 finds it taken and gets "-1", round 2 gets "-2".
    const std::string source = writeHomeFile("Documents/My Book.TXT", contents[i]);
    // The URL covers three rules at once: the "localhost" host is dropped, %20 becomes the space
    // in the name, and the TXT extension comes out in lower case.
    const std::string url = "file://localhost" + home() + "/Documents/My%20Book.TXT";
    EXPECT_EQ(QVSandboxHelper::moveImportFileToDestinationPathWithSourcePath(url),
              txtFolder() + expected[i]);
    EXPECT_FALSE(pf::FileManager::fileExists(source));
  }
  // Contents are compared only after all three moves, so a later import that overwrote an earlier
  // one would show up here.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(fileText(txtFolder() + expected[i]), contents[i]);
}

TEST_F(QVImportMoveTest, TheKindFollowsTheExtensionInAnyCase) {
  // The last row is a file named just "txt": without a dot it has no extension, so the name alone
  // must not make it a text book.
  const struct {
    const char* name;
    const char* result;  // relative to the home; "" when nothing moves
  } cases[] = {
      {"Report.PDF", "Library/qvre/Books/Import/pdf/Report.pdf"},
      {"notes.Txt", "Library/qvre/Books/Import/txt/notes.txt"},
      {"novel.epub", ""},
      {"letter.doc", ""},
      {"txt", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each file holds its own name as its contents, which lets the checks below recognise it after
    // it has been moved and renamed.
    const std::string source = writeHomeFile(std::string("Documents/") + c.name, c.name);
    const std::string moved = QVSandboxHelper::moveImportFileToDestinationPathWithSourcePath(source);
    if (*c.result) {
      EXPECT_EQ(moved, home() + "/" + c.result);
      EXPECT_EQ(fileText(moved), c.name);
      EXPECT_FALSE(pf::FileManager::fileExists(source));
    } else {
      EXPECT_EQ(moved, "");
      // A refused book must still be at its source with its contents unchanged, since the caller
      // has no other copy to go back to.
      EXPECT_EQ(fileText(source), c.name);
    }
  }
}

TEST_F(QVImportMoveTest, AVanishedSourceEndsTheNameLoop) {
  // The first name is taken, so only a loop that gives up on a missing
  // source answers at once instead of trying name after name.
  writeHomeFile("Library/qvre/Books/Import/txt/Gone.txt", "kept");
  EXPECT_EQ(QVSandboxHelper::moveImportFileToDestinationPathWithSourcePath(
                home() + "/Documents/Gone.txt"),
            "");
  EXPECT_EQ(fileText(txtFolder() + "Gone.txt"), "kept");
  EXPECT_FALSE(pf::FileManager::fileExists(txtFolder() + "Gone-1.txt"));
  EXPECT_TRUE(logsContain("cannot import Gone.txt"));
  // Running out of names would answer "" as well, so the log tells the two endings apart: the loop
  // stopped at the missing source and did not walk through up to 100000 names.
  EXPECT_FALSE(logsContain("every name is taken"));
}

TEST_F(QVImportMoveTest, AnUnusableImportFolderOrURLMovesNothing) {
  const std::string source = writeHomeFile("Documents/a.txt", "a");
  writeHomeFile("Library/qvre/Books/Import/txt", "a file in the folder's place");
  EXPECT_EQ(QVSandboxHelper::moveImportFileToDestinationPathWithSourcePath(source), "");
  // In "a%2.txt" the escape has one hex digit followed by a dot, so the URL cannot be decoded and
  // no source path comes out of it.
  EXPECT_EQ(QVSandboxHelper::moveImportFileToDestinationPathWithSourcePath(
                "file://" + home() + "/Documents/a%2.txt"),
            "");
  EXPECT_EQ(fileText(source), "a");
}

// -- Import channel attribute.

class QVImportTypeTest : public pf::testing::PlatformTest,
                         public ::testing::WithParamInterface<bool> {
 protected:
  // The parameter picks the attribute store before the test body runs: true forces the fallback,
  // false leaves the real extended attributes in use.
  void SetUp() override {
    PlatformTest::SetUp();
    pf::FileManager::setExtendedAttributeFallbackForced(GetParam());
  }
  // The switch is static and outlives this test object. Left on, it would send the attribute calls
  // of later tests to the fallback store.
  void TearDown() override {
    pf::FileManager::setExtendedAttributeFallbackForced(false);
    PlatformTest::TearDown();
  }
};

// Reads the attribute directly. Going through fileImportTypeAttributeWithPath would store
// "itunesImport" on a file without a valid value and so hide what was there before.
std::string storedImportType(const std::string& path) {
  const auto value = pf::FileManager::extendedAttribute(path, "importType");
  return value ? std::string(value->view()) : "<none>";
}

TEST_P(QVImportTypeTest, ChannelsAreStoredAsTextAndReadBack) {
  const std::string book = writeHomeFile("Documents/book.txt", "x");
  const struct {
    int channel;
    const char* text;
    int readBack;
  } cases[] = {{0, "itunesImport", 0}, {1, "wifiImport", 1}, {2, "thirdAppImport", 2},
               {7, "itunesImport", 0}, {-1, "itunesImport", 0}};
  // All rows write to the same book, so each one also shows that the old value is replaced: 7 has
  // to turn the "thirdAppImport" left by channel 2 back into "itunesImport".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    EXPECT_TRUE(QVSandboxHelper::setFileImportTypeAttributeWithFilePath_importType(book, c.channel));
    EXPECT_EQ(storedImportType(book), c.text);
    EXPECT_EQ(QVSandboxHelper::fileImportTypeAttributeWithPath(book), c.readBack);
  }
  EXPECT_FALSE(QVSandboxHelper::setFileImportTypeAttributeWithFilePath_importType(
      home() + "/Documents/missing.txt", 1));
}

TEST_P(QVImportTypeTest, AMissingOrUnknownValueReadsAsFileSharingAndIsWritten) {
  const std::string book = writeHomeFile("Documents/book.txt", "x");
  // The book carries no attribute yet, so this read has to both answer 0 and leave the default
  // text on the file.
  EXPECT_EQ(QVSandboxHelper::fileImportTypeAttributeWithPath(book), 0);
  EXPECT_EQ(storedImportType(book), "itunesImport");

  // The values are an empty one, an unknown word and a text of 1025 bytes, one more than the 1024
  // that are read back. Each must be overwritten, not just read as 0.
  for (const std::string& odd : {std::string(), std::string("bluetooth"),
                                 std::string(QVSandboxHelper::kMaxImportTypeLength + 1, 'w')}) {
    ASSERT_TRUE(pf::FileManager::setExtendedAttribute(book, "importType", pf::Data::fromString(odd)));
    EXPECT_EQ(QVSandboxHelper::fileImportTypeAttributeWithPath(book), 0);
    EXPECT_EQ(storedImportType(book), "itunesImport");
  }
}

// Bool() supplies false and true, so every TEST_P case of this fixture runs twice, named Real and
// Fallback.
INSTANTIATE_TEST_SUITE_P(RealAndFallback, QVImportTypeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Fallback" : "Real"; });

// -- Sizes.

TEST_F(QVSandboxTest, FolderSizeAddsEachEntryOwnSizeWithoutFollowingLinks) {
  const std::string folder = home() + "/Documents/Measured";
  ASSERT_TRUE(pf::FileManager::createDirectory(folder, true));
  // An empty folder measures 0 because the folder's own entry is not part of its sum.
  EXPECT_EQ(QVSandboxHelper::folderSizeAtPath(folder.c_str()), 0u);

  writeHomeFile("Documents/Measured/ten.bin", "0123456789");
  writeHomeFile("Documents/Measured/Sub/five.bin", "01234");
  struct stat sub;
  // The entry size of a sub-folder depends on the file system, so it is measured here. With an
  // entry of 4096 bytes the expected sum would be 10 + 5 + 4096 = 4111.
  ASSERT_EQ(lstat((folder + "/Sub").c_str(), &sub), 0);
  const uint64_t expected = 15 + static_cast<uint64_t>(sub.st_size);
  EXPECT_EQ(QVSandboxHelper::folderSizeAtPath(folder.c_str()), expected);
  EXPECT_EQ(QVSandboxHelper::folderSizeAtPath((folder + "/").c_str()), expected);

  // A link counts its own length, not the large file it points at.
  const std::string big = writeHomeFile("Documents/big.bin", std::string(4096, 'b'));
  ASSERT_EQ(symlink(big.c_str(), (folder + "/link").c_str()), 0);
  struct stat link;
  ASSERT_EQ(lstat((folder + "/link").c_str(), &link), 0);
  EXPECT_EQ(QVSandboxHelper::folderSizeAtPath(folder.c_str()),
            expected + static_cast<uint64_t>(link.st_size));

  // A missing folder, a plain file and a null path all answer 0, so a caller cannot tell them from
  // an empty folder by the size.
  EXPECT_EQ(QVSandboxHelper::folderSizeAtPath((home() + "/Documents/none").c_str()), 0u);
  EXPECT_EQ(QVSandboxHelper::folderSizeAtPath(big.c_str()), 0u);
  EXPECT_EQ(QVSandboxHelper::folderSizeAtPath(nullptr), 0u);
}

TEST_F(QVSandboxTest, FileSizeAndFolderFlag) {
  const std::string file = writeHomeFile("Documents/seven.txt", "1234567");
  // Starts as true so that the first call has to write false for a plain file; an untouched flag
  // would fail the check.
  bool isDirectory = true;
  EXPECT_EQ(QVSandboxHelper::fileSizeAtPath_isDirectory(file, &isDirectory), 7u);
  EXPECT_FALSE(isDirectory);
  // The size is ignored because a folder's entry size varies between file systems; only the flag
  // is checked.
  QVSandboxHelper::fileSizeAtPath_isDirectory(home() + "/Documents", &isDirectory);
  EXPECT_TRUE(isDirectory);
  EXPECT_EQ(QVSandboxHelper::fileSizeAtPath_isDirectory(home() + "/Documents/none", &isDirectory),
            0u);
  // The flag was true after the folder call, so false here shows that it is reset even when the
  // item does not exist.
  EXPECT_FALSE(isDirectory);
}

// A folder with other files and a path naming a plain file must both answer false; only the
// container file at its fixed place counts.
TEST_F(QVSandboxTest, EpubFoldersHoldTheContainerFile) {
  writeHomeFile("Documents/Book/META-INF/container.xml", "<container/>");
  writeHomeFile("Documents/Plain/readme.txt", "x");
  EXPECT_TRUE(QVSandboxHelper::directoryIsEpubFolder(home() + "/Documents/Book"));
  EXPECT_FALSE(QVSandboxHelper::directoryIsEpubFolder(home() + "/Documents/Plain"));
  EXPECT_FALSE(QVSandboxHelper::directoryIsEpubFolder(home() + "/Documents/Plain/readme.txt"));
}

TEST_F(QVSandboxTest, SkipBackupNeedsAnItemAndTakesEscapedURLs) {
  const std::string file = writeHomeFile("Documents/with space.txt", "x");
  // The space makes this a round trip: fileURLWithPath has to escape it and the marking call has
  // to decode it again, or no item would be found under the name.
  EXPECT_TRUE(QVSandboxHelper::addSkipBackupAttributeToItemAtURL(
      QVSandboxHelper::fileURLWithPath(file)));
  EXPECT_TRUE(pf::FileManager::isExcludedFromBackup(file));
  // This URL is well formed, so false can come only from the missing item.
  EXPECT_FALSE(QVSandboxHelper::addSkipBackupAttributeToItemAtURL(
      QVSandboxHelper::fileURLWithPath(home() + "/Documents/none")));
}

}  // namespace
