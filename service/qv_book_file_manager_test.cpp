/*
 * Checks the static file operations of QVBookFileManager by their effect on real files in the
 * sandbox and scratch folders. Each test plants files with put(), makes its calls and then looks
 * at which paths exist and what bytes they hold. Bystander files with similar names or in
 * neighbouring folders show that a removal took no more than it should. The staging mover and the
 * cover remover are set through static functions and outlive the test that sets them, so such a
 * test puts null back before it ends.
 */
#include "service/qv_book_file_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/qv_sandbox.h"
#include "platform/core/data.h"
#include "platform/core/path.h"
#include "platform/system/file_manager.h"
#include "platform/testing/platform_test.h"

namespace {

// Keeps no state of its own: the helpers are static, and the folders come from QVSandbox and the
// base fixture's scratch().
class QVBookFileManagerTest : public pf::testing::PlatformTest {
 protected:
  // Returns the joined path so that the caller can look for the same file after the operation. An
  // existing file of that name is replaced, which the loops below rely on. The checks are EXPECTs,
  // so a failed write is reported and the test still runs on.
  static std::string put(const std::string& folder, const std::string& name,
                         std::string_view text = "x") {
    EXPECT_TRUE(pf::FileManager::createDirectory(folder, true));
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(pf::Data::fromString(text).writeToFile(path));
    return path;
  }
  // Sets nothing but the id, so the removal has to go by "<bookId>.epub" or the folder named after
  // the id.
  static pf::Ref<QVEBook> storeBook(const std::string& bookId) {
    auto book = pf::make<QVEBook>();
    book->setBookId(bookId);
    return book;
  }
  // The kind chooses the import folder and importPath the item in it. The kind is a plain int so
  // that a test can pass one that is neither TXT nor PDF.
  static pf::Ref<QVEBook> importedBook(int importType, const std::string& importPath) {
    auto book = pf::make<QVEBook>();
    book->setImported(1);
    book->setImportType(importType);
    book->setImportPath(importPath);
    return book;
  }
  // Also asked about folders, such as the unpacked book's.
  static bool exists(const std::string& path) { return pf::FileManager::fileExists(path); }
};

TEST_F(QVBookFileManagerTest, PlainFileNames) {
  // Dots are refused only when they are the whole name: "a..b" holds two of them but cannot leave
  // the folder.
  for (const char* name : {"1001", "book.pdf", ".hidden", "a..b"}) {
    EXPECT_TRUE(QVBookFileManager::isPlainFileName(name)) << name;
  }
  // These are string views because of the last one: its explicit length 3 keeps the NUL and the
  // "b". Read as a C string it would be just "a", which is a plain name.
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
  // Book 12 has no "12.epub", only a folder with a file in it, so its removal has to fall back to
  // the folder.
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

TEST_F(QVBookFileManagerTest, RemovingABookRemovesWhatItsDownloadsLeft) {
  const std::string caches = QVSandbox::cachePath();
  std::vector<std::string> own;
  for (const std::string& kind : QVBookFileManager::downloadKinds()) {
    // For the kind "read" this is "<caches>/BookDownloads/read/21.epub"; both files of the kind
    // are planted in its parent folder.
    const std::string partial = QVBookFileManager::partialDownloadPath(caches, kind, "21");
    own.push_back(put(pf::path::deletingLastComponent(partial), "21.epub", "partial"));
    // The name is spelled out here, not taken from receivedDownloadPath(), so the test also pins
    // the suffix used on disk.
    own.push_back(put(pf::path::deletingLastComponent(partial), "21.epub.received", "whole"));
  }
  own.push_back(put(caches, "21.epub", "an earlier release's partial file"));
  // "211" begins with "21", so a removal that matched by prefix would wrongly take this file too.
  const std::string otherBook =
      put(caches + "/BookDownloads/read", "211.epub", "another book's partial file");
  put(QVSandbox::qvCorporationBooksDirectory(), "21.epub");

  QVBookFileManager::removeEBookFileWithEBook(storeBook("21"));
  for (const std::string& path : own) EXPECT_FALSE(exists(path)) << path;
  EXPECT_TRUE(exists(otherBook));

  // A start of one kind clears the others and keeps its own.
  const std::string read = put(caches + "/BookDownloads/read", "22.epub");
  const std::string bought = put(caches + "/BookDownloads/bought", "22.epub");
  QVBookFileManager::removeDownloadFilesOfBook(caches, "22", "bought");
  EXPECT_FALSE(exists(read));
  EXPECT_TRUE(exists(bought));
}

TEST_F(QVBookFileManagerTest, WhatCountsAsABookFile) {
  // The extension of shelfName decides which test applies. The bytes are a std::string because one
  // case holds NUL bytes.
  struct Case {
    const char* name;
    std::string bytes;
    const char* shelfName;
    bool book;
  };
  // 4 signature bytes and 60 filler bytes. This is no readable archive, yet it passes, because
  // only the start of the file is expected to look like a ZIP entry.
  const std::string zip = std::string("PK\x03\x04", 4) + std::string(60, 'z');
  // The empty ZIP archive is 4 + 18 = 22 bytes without any entry, so being some kind of ZIP is not
  // enough for an EPUB. The PDF marker may come later than the first byte, here after 100 spaces.
  const Case cases[] = {
      {"EPUB archive", zip, "1.epub", true},
      {"EPUB in capitals", zip, "1.EPUB", true},
      {"empty EPUB", "", "1.epub", false},
      {"error page as EPUB", "<html><body>no such book</body></html>", "1.epub", false},
      {"empty ZIP archive as EPUB", std::string("PK\x05\x06", 4) + std::string(18, '\0'),
       "1.epub", false},
      {"PDF", "%PDF-1.4\n...", "1.pdf", true},
      {"PDF after a preamble", std::string(100, ' ') + "%PDF-1.7", "1.pdf", true},
      {"error page as PDF", "<html>", "1.pdf", false},
      {"text", "第一章", "1.txt", true},
      {"empty text", "", "1.txt", false},
  };
  for (const Case& c : cases) {
    // The file on disk is called "file" in each round, so the verdict can come only from its bytes
    // and the shelf name.
    const std::string path = put(scratch() + "/kinds", "file", c.bytes);
    EXPECT_EQ(QVBookFileManager::looksLikeBookFile(path, c.shelfName), c.book) << c.name;
  }
  EXPECT_FALSE(QVBookFileManager::looksLikeBookFile(scratch() + "/no such file", "1.epub"));
}

TEST_F(QVBookFileManagerTest, AnEarlierBookStaysUntilTheNewOneIsInPlace) {
  const std::string dir = scratch() + "/install";
  const std::string target = put(dir, "1.epub", "OLD BOOK");
  const std::string received = put(dir, "received", "NEW BOOK");
  // A full disk: the copy beside the target stops half-way.
  QVBookFileManager::setStagingMoverForTesting([](const std::string&, const std::string& to) {
    // Leaves 3 of the 8 bytes of "NEW BOOK" at the staging path before failing, so that
    // installBookFile has a partial file to clean up.
    EXPECT_TRUE(pf::Data::fromString("NEW").writeToFile(to));
    return false;
  });
  EXPECT_FALSE(QVBookFileManager::installBookFile(received, target));
  // Put back before the second installBookFile call, which needs the real move to succeed.
  QVBookFileManager::setStagingMoverForTesting(nullptr);
  EXPECT_EQ(std::string(pf::Data::contentsOfFile(target)->view()), "OLD BOOK");
  EXPECT_FALSE(exists(target + ".installing"));
  EXPECT_TRUE(exists(received));

  // The same source and target again: the failed attempt must have left both fit for a retry.
  EXPECT_TRUE(QVBookFileManager::installBookFile(received, target));
  EXPECT_EQ(std::string(pf::Data::contentsOfFile(target)->view()), "NEW BOOK");
  EXPECT_FALSE(exists(received));
  EXPECT_FALSE(exists(target + ".installing"));

  // An unpacked book stays when the archive meant to replace it is damaged.
  const std::string folder = put(dir + "/unpacked", "content.opf", "OLD") ;
  // Begins with the ZIP entry signature but holds no archive, so the failure has to come from the
  // unpacking and not from a look at the first bytes.
  const std::string damaged = put(dir, "damaged.zip", "PK\x03\x04 not really");
  EXPECT_FALSE(
      QVBookFileManager::moveBookFile_toTarget_isZip(damaged, dir + "/unpacked", true));
  EXPECT_EQ(std::string(pf::Data::contentsOfFile(folder)->view()), "OLD");
  EXPECT_FALSE(exists(dir + "/unpacked.installing"));
  EXPECT_TRUE(exists(damaged));
}

TEST_F(QVBookFileManagerTest, RemovesAnImportedBookAndAPdfsCachedCovers) {
  const std::string pdfs = QVSandbox::importedPDFBooksDirectory();
  const std::string txts = QVSandbox::importedTxtBooksDirectory();
  const std::string covers = QVSandbox::pdfCoverCachePath();
  const std::string pdf = put(pdfs, "doc.pdf");
  const std::string txt = put(txts, "doc.pdf");  // same name, other kind
  // Three shapes of cover name: the book's name alone, and the name followed by "_1.png" or
  // "-small.jpg". The default remover matches by the beginning of the name, so all three go.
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
  // Refused for its slashes, wherever the path would lead.
  QVBookFileManager::removeEBookFileWithEBook(
      importedBook(QVEBook::kImportTypePdf, "../PDFBooks/kept.pdf"));
  EXPECT_TRUE(exists(kept));
  EXPECT_TRUE(exists(keptCover));
  EXPECT_TRUE(exists(pdfs));
}

TEST_F(QVBookFileManagerTest, TheCoverHookReplacesTheDefault) {
  std::vector<std::string> asked;
  // The block captures the local `asked` by reference, so it must be taken out again before the
  // test returns.
  QVBookFileManager::setRemoveCachedImagesForBookName(
      [&](const std::string& name) { asked.push_back(name); });
  // The name begins with "a.pdf", so the default remover would delete it; that it survives shows
  // the hook ran in place of the default and not in addition.
  const std::string cover = put(QVSandbox::pdfCoverCachePath(), "a.pdf_1.png");
  put(QVSandbox::importedPDFBooksDirectory(), "a.pdf");
  QVBookFileManager::removeEBookFileWithEBook(importedBook(QVEBook::kImportTypePdf, "a.pdf"));
  QVBookFileManager::setRemoveCachedImagesForBookName(nullptr);
  // One call, with the bare importPath and not a full path.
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
  // The answer is true although nothing moved, so a caller cannot tell from it whether the source
  // is still there; that is why both files are checked.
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
