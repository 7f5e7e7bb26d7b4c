/*
 * Checks how filePathOfRecord maps a record to a path, without opening a reader. One table pairs
 * records with the expected path, or with nullopt for a refused name, and a single loop compares
 * them. The log lines are checked after the loop because the refused cases in it produce them.
 */
#include "cloud/qv_bs_cloud_book_opener.h"

#include <gtest/gtest.h>

#include "foundation/qv_sandbox.h"
#include "platform/core/data.h"
#include "platform/system/file_manager.h"
#include "platform/testing/platform_test.h"

namespace {

class QVBSCloudBookOpenerTest : public pf::testing::PlatformTest {};

// An empty importPath, the default, makes a preset record fall back to its bookId.
pf::Ref<QVEBook> record(int importType, const std::string& bookId, const std::string& importPath = "") {
  auto book = pf::make<QVEBook>();
  book->setBookId(bookId);
  book->setImportType(importType);
  book->setImportPath(importPath);
  return book;
}

TEST_F(QVBSCloudBookOpenerTest, EachImportTypeHasItsFolderAndNamesMustBePlain) {
  const std::string store = QVSandbox::qvCorporationBooksDirectory();
  const std::string txt = QVSandbox::importedTxtBooksDirectory();
  const std::string pdf = QVSandbox::importedPDFBooksDirectory();
  // The folder has to exist before the packed file can be written into it.
  ASSERT_TRUE(pf::FileManager::createDirectory(store, true));
  // 30001 is stored as a packed file, 30002 as an unpacked folder.
  ASSERT_TRUE(pf::Data::fromString("PK").writeToFile(store + "/30001.epub"));
  struct Case {
    const char* what;
    pf::Ref<QVEBook> book;
    bool byImportType;
    std::optional<std::string> path;
  };
  // Type -1 is preset, 1 is TXT and 2 is PDF; 0 and 9999 both reach the store book branch. 30002
  // resolves to the bare folder path because no 30002.epub was written.
  const Case cases[] = {
      {"preset with an import path", record(-1, "p1", "lunyu.epub"), true, store + "/lunyu.epub"},
      {"preset without one", record(-1, "p2"), true, store + "/p2"},
      {"imported TXT", record(1, "notes.txt"), true, txt + "/notes.txt"},
      {"imported PDF", record(2, "paper.pdf"), true, pdf + "/paper.pdf"},
      {"store book as a file", record(0, "30001"), true, store + "/30001.epub"},
      {"store book as a folder", record(0, "30002"), true, store + "/30002"},
      {"other types are store books", record(9999, "30001"), true, store + "/30001.epub"},
      {"by product only: the type is not asked", record(1, "30001"), false, store + "/30001.epub"},
      {"an id leaving the folder", record(0, "../x"), true, std::nullopt},
      {"a TXT id with a folder", record(1, "a/b.txt"), true, std::nullopt},
      {"an import path leaving the folder", record(-1, "p3", "../../etc/passwd"), true, std::nullopt},
      {"an empty id", record(0, ""), true, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QVBSCloudBookOpener::filePathOfRecord(*c.book, c.byImportType), c.path) << c.what;
  }
  // The two messages come from different branches: "../x" is the id itself, while p3 is refused
  // for its import path, so its line names both.
  EXPECT_TRUE(logsContain("not opening the book with the id ../x"));
  EXPECT_TRUE(logsContain("not opening the book p3 at the import path ../../etc/passwd"));
}

}  // namespace
