#include "service/qv_book_file_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/qv_sandbox.h"
#include "platform/core/data.h"
#include "platform/system/file_manager.h"
#include "platform/testing/platform_test.h"

namespace {

class QVBookFileManagerTest : public pf::testing::PlatformTest {
 protected:
  static std::string put(const std::string& folder, const std::string& name,
                         std::string_view text = "x") {
    EXPECT_TRUE(pf::FileManager::createDirectory(folder, true));
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(pf::Data::fromString(text).writeToFile(path));
    return path;
  }
  static pf::Ref<QVEBook> storeBook(const std::string& bookId) {
    auto book = pf::make<QVEBook>();
    book->setBookId(bookId);
    return book;
  }
  static pf::Ref<QVEBook> importedBook(int importType, const std::string& importPath) {
    auto book = pf::make<QVEBook>();
    book->setImported(1);
    book->setImportType(importType);
    book->setImportPath(importPath);
    return book;
  }
  static bool exists(const std::string& path) { return pf::FileManager::fileExists(path); }
};

TEST_F(QVBookFileManagerTest, PlainFileNames) {
  for (const char* name : {"1001", "book.pdf", ".hidden", "a..b"}) {
    EXPECT_TRUE(QVBookFileManager::isPlainFileName(name)) << name;
  }
  for (std::string_view name : {std::string_view(""), std::string_view("."),
                                std::string_view(".."), std::string_view("../x"),
                                std::string_view("a/b"), std::string_view("/abs"),
                                std::string_view("a\0b", 3)}) {
    EXPECT_FALSE(QVBookFileManager::isPlainFileName(name)) << name;
  }
}

TEST_F(QVBookFileManagerTest, RemovesAStoreBooksFileOrItsUnpackedFolder) {
  const std::string store = QVSandbox::qvCorporationBooksDirectory();
  const std::string packed = put(store, "11.epub");
  const std::string unpacked = put(store + "/12", "content.opf");
  const std::string bystander = put(store, "13.epub");
  const std::string outside = put(QVSandbox::libraryPath(), "x.epub");

  QVBookFileManager::removeEBookFileWithEBook(storeBook("11"));
  EXPECT_FALSE(exists(packed));
  QVBookFileManager::removeEBookFileWithEBook(storeBook("12"));
  EXPECT_FALSE(exists(unpacked));
  EXPECT_FALSE(exists(store + "/12"));
  // An empty id would name the folder itself; "../x" a file outside it.
  for (const char* id : {"", "..", "../x", "../../Library/x"}) {
    QVBookFileManager::removeEBookFileWithEBook(storeBook(id));
  }
  EXPECT_TRUE(exists(store));
  EXPECT_TRUE(exists(bystander));
  EXPECT_TRUE(exists(outside));
}

TEST_F(QVBookFileManagerTest, RemovesAnImportedBookAndAPdfsCachedCovers) {
  const std::string pdfs = QVSandbox::importedPDFBooksDirectory();
  const std::string txts = QVSandbox::importedTxtBooksDirectory();
  const std::string covers = QVSandbox::pdfCoverCachePath();
  const std::string pdf = put(pdfs, "doc.pdf");
  const std::string txt = put(txts, "doc.pdf");  // same name, other kind
  const std::vector<std::string> ownCovers = {put(covers, "doc.pdf"), put(covers, "doc.pdf_1.png"),
                                              put(covers, "doc.pdf-small.jpg")};
  const std::string otherCover = put(covers, "other.pdf_1.png");

  QVBookFileManager::removeEBookFileWithEBook(importedBook(QVEBook::kImportTypePdf, "doc.pdf"));
  EXPECT_FALSE(exists(pdf));
  for (const std::string& cover : ownCovers) EXPECT_FALSE(exists(cover)) << cover;
  EXPECT_TRUE(exists(otherCover));
  EXPECT_TRUE(exists(txt));

  QVBookFileManager::removeEBookFileWithEBook(importedBook(QVEBook::kImportTypeTxt, "doc.pdf"));
  EXPECT_FALSE(exists(txt));

  // Unknown kinds and names that leave the folder remove nothing, covers included.
  const std::string kept = put(pdfs, "kept.pdf");
  const std::string keptCover = put(covers, "kept.pdf_1.png");
  QVBookFileManager::removeEBookFileWithEBook(importedBook(7, "kept.pdf"));
  QVBookFileManager::removeEBookFileWithEBook(importedBook(QVEBook::kImportTypePdf, ""));
  QVBookFileManager::removeEBookFileWithEBook(
      importedBook(QVEBook::kImportTypePdf, "../PDFBooks/kept.pdf"));
  EXPECT_TRUE(exists(kept));
  EXPECT_TRUE(exists(keptCover));
  EXPECT_TRUE(exists(pdfs));
}

TEST_F(QVBookFileManagerTest, TheCoverHookReplacesTheDefault) {
  std::vector<std::string> asked;
  QVBookFileManager::setRemoveCachedImagesForBookName(
      [&](const std::string& name) { asked.push_back(name); });
  const std::string cover = put(QVSandbox::pdfCoverCachePath(), "a.pdf_1.png");
  put(QVSandbox::importedPDFBooksDirectory(), "a.pdf");
  QVBookFileManager::removeEBookFileWithEBook(importedBook(QVEBook::kImportTypePdf, "a.pdf"));
  QVBookFileManager::setRemoveCachedImagesForBookName(nullptr);
  EXPECT_EQ(asked, std::vector<std::string>{"a.pdf"});
  EXPECT_TRUE(exists(cover));
}

TEST_F(QVBookFileManagerTest, MovingABookFile) {
  const std::string dir = scratch() + "/move";
  // A plain move replaces the target and takes the source away.
  std::string source = put(dir, "in.epub", "new");
  std::string target = put(dir, "out.epub", "old");
  EXPECT_TRUE(QVBookFileManager::moveBookFile_toTarget_isZip(source, target, false));
  EXPECT_FALSE(exists(source));
  EXPECT_EQ(std::string(pf::Data::contentsOfFile(target)->view()), "new");

  // Without overwrite an existing target wins and the source stays.
  source = put(dir, "in.epub", "newer");
  EXPECT_TRUE(QVBookFileManager::moveBookFile_toTarget_isZip_overwrite(source, target, false,
                                                                       false));
  EXPECT_TRUE(exists(source));
  EXPECT_EQ(std::string(pf::Data::contentsOfFile(target)->view()), "new");

  // A source that is no archive leaves no folder behind and is kept.
  EXPECT_FALSE(QVBookFileManager::moveBookFile_toTarget_isZip(source, dir + "/unpacked", true));
  EXPECT_FALSE(exists(dir + "/unpacked"));
  EXPECT_TRUE(exists(source));

  // A move that fails keeps the only copy.
  EXPECT_FALSE(QVBookFileManager::moveBookFile_toTarget_isZip(source, dir + "/no/such/dir/x",
                                                              false));
  EXPECT_TRUE(exists(source));
}

}  // namespace
