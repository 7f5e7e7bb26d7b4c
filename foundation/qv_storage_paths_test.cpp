/*
 * Checks the path helpers against real files in a test home, and with them the folders
 * QVSandboxVersion gives by version number. Files are put in place first, then the helpers'
 * answers are compared with full paths below home(). Two tests drop the home near their end,
 * because what lies below it can no longer be reached through the helpers afterwards.
 */
#include "foundation/qv_storage_paths.h"

#include <gtest/gtest.h>

#include "foundation/qv_sandbox_version.h"
#include "platform/core/plist.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"
#include "platform/testing/platform_test.h"

namespace {

using QVStoragePathsTest = pf::testing::PlatformTest;

// The helpers look at the same four files by different rules: exact ending, top level only, or any
// depth and letter case.
TEST_F(QVStoragePathsTest, TxtNamesAreMatchedCaseSensitivelyButCountedInAnyCase) {
  const std::string folder = home() + "/Library/qvre/Books/Import/txt";
  // Five bytes, which is the "size" expected below.
  writeHomeFile("Library/qvre/Books/Import/txt/lower.txt", "12345");
  writeHomeFile("Library/qvre/Books/Import/txt/Upper.TXT", "x");
  writeHomeFile("Library/qvre/Books/Import/txt/cover.jpg", "x");
  writeHomeFile("Library/qvre/Books/Import/txt/Nested/deep.txt", "x");

  EXPECT_EQ(QVStoragePaths::txtFilePathWithFileName("lower.txt"), folder + "/lower.txt");
  EXPECT_EQ(QVStoragePaths::txtFilePathWithFileName("Upper.TXT"), "");
  EXPECT_EQ(QVStoragePaths::txtFilePathWithFileName("absent.txt"), "");
  // Five ".." climb from the txt folder to the home. The name ends in ".txt", so it passes the
  // ending test and it is joined() that refuses it.
  EXPECT_EQ(QVStoragePaths::txtFilePathWithFileName("../../../../../Documents/x.txt"), "");
  // lower.txt, Upper.TXT and Nested/deep.txt.
  EXPECT_EQ(QVStoragePaths::allTxtFilesCount(), 3u);

  const pf::Array files = QVStoragePaths::allTxtFilesAttributes();
  // Upper.TXT fails the exact extension, cover.jpg has another one and deep.txt lies in a
  // subfolder.
  ASSERT_EQ(files.count(), 1u);
  const pf::Value first = files.at(0);
  const pf::Dictionary* file = first.dictionary();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->get("url").stringValue().utf8(), folder + "/lower.txt");
  EXPECT_EQ(file->get("name").stringValue().utf8(), "lower");
  EXPECT_EQ(file->get("size").integerValue(), 5);
  EXPECT_TRUE(file->contains("time"));
}

TEST_F(QVStoragePathsTest, DocumentsAndCachesFolders) {
  EXPECT_EQ(QVStoragePaths::GetDocumentPath(), home() + "/Documents");
  EXPECT_EQ(QVStoragePaths::GetDirectoryForDocuments("a/b"), home() + "/Documents/a/b");
  EXPECT_TRUE(pf::FileManager::fileExists(home() + "/Documents/a/b"));
  // The folder Dir is made on the way; the file is only named.
  EXPECT_EQ(QVStoragePaths::GetPathForCaches_inDir("f.bin", "Dir"),
            home() + "/Library/Caches/Dir/f.bin");
  EXPECT_TRUE(pf::FileManager::fileExists(home() + "/Library/Caches/Dir"));
  EXPECT_EQ(QVStoragePaths::GetPathForDocuments("x"), home() + "/Documents/x");
  EXPECT_FALSE(pf::FileManager::fileExists(home() + "/Documents/x"));
  // Names cannot climb out of their folder.
  EXPECT_EQ(QVStoragePaths::GetDirectoryForDocuments("../Escaped"), "");
  EXPECT_EQ(QVStoragePaths::GetPathForDocuments_inDir("../../etc", "In"), "");
  EXPECT_FALSE(pf::FileManager::fileExists(home() + "/Escaped"));

  // A failed creation is logged and the path still answered.
  writeHomeFile("Documents/Blocked", "x");
  // Blocked is a plain file, so no folder can be made below it.
  EXPECT_EQ(QVStoragePaths::GetDirectoryForDocuments("Blocked/Inner"),
            home() + "/Documents/Blocked/Inner");
  EXPECT_TRUE(logsContain("create dir error"));

  pf::Sandbox::setHome("");
  EXPECT_EQ(QVStoragePaths::GetDocumentPath(), std::nullopt);
  EXPECT_EQ(QVStoragePaths::GetDirectoryForDocuments("a"), "");
}

TEST_F(QVStoragePathsTest, FilesListsAndRemoval) {
  const std::string plist = home() + "/Documents/list.plist";
  ASSERT_TRUE(QVStoragePaths::WriteFileArray_SpecifiedFile(pf::Array{1, "two"}, plist));
  EXPECT_EQ(pf::plist::readFile(plist).description(), pf::Value(pf::Array{1, "two"}).description());
  // The writer makes no parent folders, so this fails.
  EXPECT_FALSE(QVStoragePaths::WriteFileDictionary_SpecifiedFile(
      pf::Dictionary{{"k", "v"}}, home() + "/Documents/missing/folder/d.plist"));

  writeHomeFile("Documents/History/a.txt", "a");
  writeHomeFile("Documents/History/Sub/b.txt", "b");
  // Folders are listed along with files; the capital S sorts before the small a.
  EXPECT_EQ(QVStoragePaths::GetSubpathsAtPath(home() + "/Documents/History"),
            (std::vector<std::string>{"Sub", "Sub/b.txt", "a.txt"}));
  QVStoragePaths::deleteAllForDocumentsDir("History");
  EXPECT_TRUE(QVStoragePaths::IsFileExists(home() + "/Documents/History"));
  EXPECT_TRUE(QVStoragePaths::GetSubpathsAtPath(home() + "/Documents/History").empty());

  const std::string list = QVStoragePaths::CreateList_ListName(home() + "/Documents", "Lists");
  EXPECT_TRUE(QVStoragePaths::IsFileExists(list));
  // The second call finds the folder, logs that and answers the same path.
  EXPECT_EQ(QVStoragePaths::CreateList_ListName(home() + "/Documents", "Lists"), list);
  EXPECT_TRUE(logsContain("exist,Lists"));
  // The list is a folder here: DeleteFile() is not limited to plain files.
  QVStoragePaths::DeleteFile(list);
  EXPECT_FALSE(QVStoragePaths::IsFileExists(list));
  EXPECT_EQ(QVStoragePaths::GetDataForPath(list), std::nullopt);
}

TEST_F(QVStoragePathsTest, BothLayoutGenerations) {
  const std::string documents = home() + "/Documents";
  const std::string qvre = home() + "/Library/qvre";
  // Each row pairs a path function with the folder it gives for version 0 and for version 3; the
  // import folder has none for version 0, so "" is expected.
  const struct {
    std::string (*path)(int);
    std::string old;
    std::string current;
  } cases[] = {
      {&QVSandboxVersion::qvCorporationBooksDirectoryPathWithVerison, documents,
       qvre + "/Books/qvCorBooks"},
      {&QVSandboxVersion::dataBaseDirectoryPathWithVerison, documents, qvre + "/database"},
      {&QVSandboxVersion::cssDirectoryPathWithVerison, documents + "/CssFolder", qvre + "/css"},
      {&QVSandboxVersion::outsideImportTxtFilesDirectoryPathWithVersion, "",
       qvre + "/Books/Import/txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current);
    EXPECT_EQ(c.path(0), c.old);
    EXPECT_EQ(c.path(3), c.current);
    // The call with 3 must have left the folder in place, not just named it.
    EXPECT_TRUE(pf::FileManager::fileExists(c.current));
    EXPECT_FALSE(pf::FileManager::isExcludedFromBackup(c.current));
  }
  pf::Sandbox::setHome("");
  EXPECT_EQ(QVSandboxVersion::dataBaseDirectoryPathWithVerison(1), "");
  EXPECT_EQ(QVSandboxVersion::cssDirectoryPathWithVerison(0), "");
}

}  // namespace
