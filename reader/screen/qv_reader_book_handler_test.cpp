/*
 * Follows a shelf book from its record to a file path, through the deferred opening and the router
 * to a presented screen, and back through closing. The path and folder tests build small directory
 * trees and ask the handler directly. The opening tests move time with advance and let pending
 * work finish with settleAll before looking at what is presented. The last test uses another
 * fixture, with real EPUB files, to follow a copied book and its layout caches through a
 * replacement.
 */
#include "reader/screen/qv_reader_book_handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/qv_sandbox.h"
#include "kernel/qv_book_layout_cache.h"
#include "platform/system/file_manager.h"
#include "platform/ui/navigation_controller.h"
#include "reader/screen/reader_screen_test_support.h"

namespace {

using pf::Ref;

// Puts a navigation controller at the window's root, since the handler presents over nothing else.
// The plain root_ inside it is kept to serve as the controller that must be refused.
class BookHandlerTest : public reader_screen_test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    root_ = pf::make<pf::ui::ViewController>(&pf::ui::ViewController::init);
    navigation_ = pf::ui::NavigationController::withRoot(root_);
    window()->setRootViewController(navigation_);
  }

  std::string store() const { return QVSandbox::qvCorporationBooksDirectory(); }

  // Null when nothing is presented and also when the presented screen is of another class, so
  // tests for an absent screen ask the navigation controller itself.
  Ref<QVReaderViewController> presented() const {
    return std::dynamic_pointer_cast<QVReaderViewController>(navigation_->presentedViewController());
  }

  Ref<pf::ui::ViewController> root_;
  Ref<pf::ui::NavigationController> navigation_;
};

TEST_F(BookHandlerTest, PathFollowsTheKindOfBook) {
  const std::string storeDir = store();
  ASSERT_FALSE(storeDir.empty());
  pf::FileManager::createDirectory(storeDir + "/unpacked/OEBPS", true);
  pf::FileManager::createDirectory(storeDir + "/flat", true);
  // The only entry is a file, so scanDir refuses the folder and the path falls back to flat.epub,
  // although no such file exists.
  std::ofstream(storeDir + "/flat/mimetype") << "application/epub+zip";
  std::ofstream(storeDir + "/both.epub") << "zip";
  // This folder alone would be accepted; it is here to show that an existing .epub file is looked
  // for first.
  pf::FileManager::createDirectory(storeDir + "/both/OEBPS", true);

  struct Case {
    const char* what;
    std::string bookId;
    int32_t importType;
    int32_t imported;
    std::string importPath;
    std::string expected;
  };
  // Import type -1 takes the preset branch before the imported flag is read, and its path is
  // returned without a look at the disk. Types 1 and 2 count only with imported set to 1; the rows
  // with 0 and 0 reach the store's search for a file, then a folder.
  const Case cases[] = {
      {"preset by its import path", "p-1", -1, 0, "lunyu.epub", storeDir + "/lunyu.epub"},
      {"preset without an import path", "p-1", -1, 0, "", storeDir + "/p-1"},
      {"imported TXT", "a.txt", 1, 1, "", QVSandbox::importedTxtBooksDirectory() + "/a.txt"},
      {"imported PDF", "a.pdf", 2, 1, "", QVSandbox::importedPDFBooksDirectory() + "/a.pdf"},
      {"imported of another kind", "a.doc", 7, 1, "", ""},
      {"store book never downloaded", "s-1", 0, 0, "", storeDir + "/s-1.epub"},
      {"store book unpacked, first entry a folder", "unpacked", 0, 0, "", storeDir + "/unpacked"},
      {"store book folder whose first entry is a file", "flat", 0, 0, "", storeDir + "/flat.epub"},
      {"store book file before its folder", "both", 0, 0, "", storeDir + "/both.epub"},
      // Names that would leave their folder name no file at all.
      {"preset import path ..", "p-1", -1, 0, "..", ""},
      {"preset import path with a slash", "p-1", -1, 0, "../../etc/passwd", ""},
      {"store book id .", ".", 0, 0, "", ""},
      {"imported id with a slash", "../a.txt", 1, 1, "", ""},
      {"store book id /", "/", 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    auto book = shelfBook(c.bookId, c.importType, c.imported, c.importPath);
    EXPECT_EQ(QVReaderBookHandler::filePathForBook(*book), c.expected) << c.what;
  }
}

TEST_F(BookHandlerTest, ScanDirWantsAFolderFirst) {
  EXPECT_FALSE(QVReaderBookHandler::scanDir(home() + "/nothing"));
  pf::FileManager::createDirectory(home() + "/empty", true);
  // An empty folder's iterator already equals the end iterator, so there is no first entry to ask
  // about.
  EXPECT_FALSE(QVReaderBookHandler::scanDir(home() + "/empty"));
  writeHomeFile("plain/a.txt", "x");
  EXPECT_FALSE(QVReaderBookHandler::scanDir(home() + "/plain"));
  // Iterating a path that is itself a file sets the error code instead of throwing, and that gives
  // false.
  EXPECT_FALSE(QVReaderBookHandler::scanDir(home() + "/plain/a.txt"));
  pf::FileManager::createDirectory(home() + "/book/META-INF", true);
  EXPECT_TRUE(QVReaderBookHandler::scanDir(home() + "/book"));
}

TEST_F(BookHandlerTest, OpensAfterTheWaitWithTheReferrerAndRunsTheHandlerPerClose) {
  auto book = shelfBook("s-1", 0);
  int handled = 0;
  QVReaderBookHandler::openBookWithEBook_viewController_dismissHandler_from(
      book, navigation_, [&] { ++handled; }, QVBaseReaderViewController::kFromStoreBook);
  // The opening is deferred by a frame, so the tap is drawn first; the loop
  // keeps running meanwhile, and nothing longer is waited for.
  EXPECT_EQ(navigation_->presentedViewController(), nullptr);
  // Half the delay is still too early; with the full delay added next, one and a half have passed
  // and the deferred block has run.
  advance(QVReaderBookHandler::kOpeningDelay / 2);
  EXPECT_EQ(navigation_->presentedViewController(), nullptr);
  advance(QVReaderBookHandler::kOpeningDelay);
  EXPECT_NE(navigation_->presentedViewController(), nullptr);
  ASSERT_TRUE(settleAll());
  auto screen = presented();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->from(), QVBaseReaderViewController::kFromStoreBook);
  // The handler sets this path on the reading book before it asks the router for a screen.
  EXPECT_EQ(screen->book()->filePath().utf8(), store() + "/s-1.epub");
  EXPECT_EQ(screen->book()->bookId().utf8(), "s-1");
  EXPECT_EQ(handled, 0);

  advance(1);  // the presentation ends
  screen->close();
  // The hide block starts the dismissal and calls the handler at once, so the count rises before
  // the animation is over; the controller is checked only after more time has passed.
  EXPECT_EQ(handled, 1);
  advance(1);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(navigation_->presentedViewController(), nullptr);

  // A second opening and close runs the handler once more.
  QVReaderBookHandler::openBookWithEBook_viewController_dismissHandler_from(book, navigation_, [&] { ++handled; },
                                                                          0);
  advance(0.3);
  ASSERT_TRUE(settleAll());
  ASSERT_TRUE(presented());
  EXPECT_EQ(presented()->from(), QVBaseReaderViewController::kFromBookshelf);
  advance(1);
  presented()->close();
  EXPECT_EQ(handled, 2);
  advance(1);
  ASSERT_TRUE(settleAll());
}

TEST_F(BookHandlerTest, PdfGoesToThePdfScreenAndAPlainControllerOpensNothing) {
  // Records the book it is asked to open and makes no screen. With a null screen the handler stops
  // before showing anything, so neither block runs.
  struct PdfOpener : QVReaderOpener {
    Ref<QVEBook> asked;
    Ref<pf::ui::ViewController> openReaderWithReadBook_showBlock_hideBlock(const Ref<QVEBook>& book,
                                                                           const Block&, const Block&) override {
      asked = book;
      return nullptr;
    }
  };
  auto pdf = std::make_shared<PdfOpener>();
  QVNavigation::setReaderOpener(QVNavigation::ReaderKind::PDF, pdf);

  int handled = 0;
  QVReaderBookHandler::openBookWithEBook_viewController_dismissHandler_from(
      shelfBook("a.pdf", 2, 1), navigation_, [&] { ++handled; }, 0);
  advance(0.3);
  ASSERT_TRUE(settleAll());
  ASSERT_TRUE(pdf->asked);
  // The cast holds because the handler passes on the reading book it built, not the shelf book it
  // was given.
  EXPECT_EQ(std::dynamic_pointer_cast<QVReadBook>(pdf->asked)->filePath().utf8(),
            QVSandbox::importedPDFBooksDirectory() + "/a.pdf");
  EXPECT_EQ(navigation_->presentedViewController(), nullptr);

  // A TXT book opens in the reflowable screen.
  QVReaderBookHandler::openBookWithEBook_viewController_dismissHandler_from(shelfBook("a.txt", 1, 1), navigation_,
                                                                          nullptr, 0);
  advance(0.3);
  ASSERT_TRUE(settleAll());
  ASSERT_TRUE(presented());
  advance(1);
  presented()->close();
  advance(1);
  ASSERT_TRUE(settleAll());

  // Not a navigation controller: nothing is made and the handler never runs.
  pdf->asked = nullptr;
  QVReaderBookHandler::openBookWithEBook_viewController_dismissHandler_from(shelfBook("a.pdf", 2, 1), root_,
                                                                          [&] { ++handled; }, 0);
  advance(1);
  ASSERT_TRUE(settleAll());
  // The field was cleared before this opening, so a book here could only come from it.
  EXPECT_EQ(pdf->asked, nullptr);
  EXPECT_EQ(root_->presentedViewController(), nullptr);
  // Covers both PDF openings: the first got no screen to close, and the second ended before the
  // router was asked.
  EXPECT_EQ(handled, 0);
}

using BookCopyTest = reader_screen_test::ReaderScreenTest;

// A book given from outside under a name the sandbox already holds: the
// same file keeps its copy (and what was counted for it); a changed file
// replaces the copy and its caches, and the reading screen shows the new
// book.
TEST_F(BookCopyTest, AChangedBookReplacesItsCopyAndCaches) {
  namespace fs = std::filesystem;
  const std::string outside = home() + "/Downloads/book.epub";
  fs::create_directories(home() + "/Downloads");
  const std::string copy = QVSandbox::qvCorporationBooksDirectory() + "/book.epub";
  // Opens the copy under the given id, returns its first chapter's title, or an empty string
  // without chapters, and closes the screen again. The page count must be known before closing,
  // because the count is what leaves the layout cache files checked below.
  auto firstTitle = [this, &copy](const std::string& id) {
    open(book(id, copy, QVEBook::kImportTypeBuilt));
    EXPECT_TRUE(screen_->contentViewController()->isPageCountKnown());
    const auto rows = screen_->contentViewController()->kernel()->chapters();
    const std::string title = rows.empty() ? std::string() : rows[0]->text();
    closeScreen();
    return title;
  };
  // Counts the files whose names begin with the digest and a dash, the same prefix by which the
  // handler removes a replaced book's caches.
  auto cacheFiles = [](const std::string& digest) {
    int n = 0;
    const auto folder = QVBookLayoutCache::cachesFolder();
    for (const auto& entry : fs::directory_iterator(*folder)) {
      n += entry.path().filename().string().rfind(digest + "-", 0) == 0 ? 1 : 0;
    }
    return n;
  };

  fs::copy_file(kSampleEpub, outside);
  pf::Error error;
  // Nothing is at the copy's path yet, so this is a plain copy that also takes over the source's
  // modification time; the next call compares against that time.
  ASSERT_TRUE(QVReaderBookHandler::placeCopyOfBookFile(outside, copy, &error)) << error.message;
  const std::string sample = firstTitle("b1");
  // Taken while the old bytes are still there; after the replacement the old cache names could no
  // longer be worked out from the file.
  const auto oldDigest = QVBookLayoutCache::MD5StringWithFileURL(copy);
  ASSERT_TRUE(oldDigest);
  ASSERT_GT(cacheFiles(*oldDigest), 0) << "the count leaves a layout cache";

  // The same file again: the copy is not touched.
  const auto copied = fs::last_write_time(copy);
  ASSERT_TRUE(QVReaderBookHandler::placeCopyOfBookFile(outside, copy, &error));
  EXPECT_EQ(fs::last_write_time(copy), copied);
  // A replacement would give the copy its source's time as well, so the surviving caches are the
  // stronger sign that the call returned early.
  EXPECT_GT(cacheFiles(*oldDigest), 0);

  // Another book under the same name.
  fs::copy_file(QV_SOURCE_DIR "/engine/formats/testdata/pandoc-labels.epub", outside,
                fs::copy_options::overwrite_existing);
  ASSERT_TRUE(QVReaderBookHandler::placeCopyOfBookFile(outside, copy, &error)) << error.message;
  EXPECT_EQ(QVBookLayoutCache::MD5StringWithFileURL(copy),
            QVBookLayoutCache::MD5StringWithFileURL(outside));
  // Looks for the old digest on purpose: the new book has not been opened yet and would cache
  // under its own.
  EXPECT_EQ(cacheFiles(*oldDigest), 0);
  // The new bytes are written under this name first and then renamed over the copy, so a finished
  // replacement leaves nothing here.
  EXPECT_FALSE(fs::exists(copy + ".new"));
  const std::string changed = firstTitle("b2");
  EXPECT_NE(changed, sample);
  // An unreadable or chapterless book would also differ from the sample's title, so the new one
  // must not be empty.
  EXPECT_FALSE(changed.empty());
}

}  // namespace
