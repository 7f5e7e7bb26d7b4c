#include "reader/screen/qv_reader_view_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/launch/qv_app_delegate.h"
#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "kernel/qv_page_style.h"
#include "kernel/typeset_test_books.h"
#include "kernel/qv_txt_chapter_cache_manager.h"
#include "platform/gfx/font_substitutions_for_testing.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"
#include "platform/testing/touches.h"
#include "reader/controller/reader_test_books.h"
#include "reader/screen/reader_screen_test_support.h"
#include "ui/qv_simple_gif_view.h"

namespace {

using pf::Ref;

using reader_screen_test::rgb;

using reader_screen_test::ReaderScreenTest;

// A content file of 5 MB, as long as the longest chapters met.
constexpr size_t kLongChapterBytes = size_t{5} << 20;

// An EPUB folder of a first content file of kLongChapterBytes and a short
// second one; answers the folder.
std::string writeLongChapterBook() {
  const std::string folder = pf::Sandbox::home() + "/books/long";
  std::string body = "<h1>长篇</h1>\n";
  while (body.size() < kLongChapterBytes) body += kernel_test::chineseParagraphs(200, int(body.size()));
  kernel_test::writeEpubFolder(folder, {{"long.xhtml", body}, {"after.xhtml", kernel_test::chineseParagraphs(3)}},
                               {{"一", "long.xhtml"}, {"二", "after.xhtml"}});
  return folder;
}

// An image's pixels, row by row.
std::vector<uint32_t> pixelsOf(const pf::Ref<pf::gfx::Image>& image) {
  std::vector<uint32_t> out;
  if (!image) return out;
  out.reserve(size_t(image->pixelWidth()) * size_t(image->pixelHeight()));
  for (int y = 0; y < image->pixelHeight(); ++y)
    for (int x = 0; x < image->pixelWidth(); ++x) out.push_back(image->pixelAt(x, y));
  return out;
}

// ---------------------------------------------------------------------------
// Set-up

// The screens' store book, as stored and as the reader is handed it, is the
// record a finished download leaves for the logged-in account.
TEST_F(ReaderScreenTest, TheFixturesStoreBookIsTheOneADownloadLeaves) {
  QVGlobal::setUserName("reader-1");
  QVGlobal::setUserId("u-77");
  auto read = book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt);
  auto row = QVNavigation::eBookFromBookShelfWithProductId("lunyu");
  ASSERT_TRUE(row);
  const std::string downloaded = ebook_test::kindColumns(*ebook_test::downloadedStoreBook("lunyu"));
  EXPECT_EQ(ebook_test::kindColumns(*row), downloaded);
  EXPECT_EQ(ebook_test::kindColumns(*read), downloaded);
}

TEST_F(ReaderScreenTest, UnsetBrightnessGetsItsDefaultsAndSetOnesStay) {
  QVGlobal::setReaderBrightness_nightMode(0, false);
  QVGlobal::setReaderBrightness_nightMode(0, true);
  pf::make<QVReaderViewController>(&QVReaderViewController::init);
  EXPECT_FLOAT_EQ(QVGlobal::getReaderBrightness(false), 1.0f);
  EXPECT_FLOAT_EQ(QVGlobal::getReaderBrightness(true), 0.01f);

  QVGlobal::setReaderBrightness_nightMode(0.4f, false);
  QVGlobal::setReaderBrightness_nightMode(0.3f, true);
  pf::make<QVReaderViewController>(&QVReaderViewController::init);
  EXPECT_FLOAT_EQ(QVGlobal::getReaderBrightness(false), 0.4f);
  EXPECT_FLOAT_EQ(QVGlobal::getReaderBrightness(true), 0.3f);
}

TEST_F(ReaderScreenTest, PageStyleFollowsTheStoredSettings) {
  struct Case {
    bool night;
    int64_t backgroundIndex;
    int64_t fontScaleIndex;
    std::vector<unsigned> background;
    std::vector<unsigned> text;
    uint32_t charsPerLine;
  };
  const Case cases[] = {
      {false, 0, 0, {246, 245, 241}, {0, 0, 0}, 14},
      {false, 5, -4, {253, 182, 183}, {0, 0, 0}, 18},
      {true, 1, 4, {3, 3, 3}, {255, 255, 255}, 10},
      {true, 3, 0, {57, 68, 86}, {255, 255, 255}, 14},
      // An index the panels never store takes the first colour.
      {true, 5, 0, {91, 91, 91}, {255, 255, 255}, 14},
  };
  for (const auto& c : cases) {
    QVGlobal::setReaderNightModeState(c.night);
    QVGlobal::setReaderBackgroundIndex_nightMode(c.backgroundIndex, c.night);
    QVGlobal::setReaderFontScaleIndex(c.fontScaleIndex);
    auto s = pf::make<QVReaderViewController>(&QVReaderViewController::init);
    auto style = QVKernel::defaulPpageStyle();
    SCOPED_TRACE(testing::Message() << "night " << c.night << " index " << c.backgroundIndex);
    EXPECT_EQ(s->isNightMode(), c.night);
    EXPECT_EQ(rgb(style->backgroundColor()), c.background);
    EXPECT_EQ(rgb(style->foregroundColor()), c.text);
    EXPECT_EQ(style->numberOfCharsOneLine(), c.charsPerLine);
    EXPECT_EQ(style->fontSize(), 18.0f);
    EXPECT_EQ(style->screenSize().width, 400);
    EXPECT_EQ(style->screenSize().height, 600);
  }
  // Margins are whole pixels: 40 and 20 points at a scale of 1.5.
  pf::Screen::setMainScreen(pf::Size{201, 301}, 1.5);
  pf::make<QVReaderViewController>(&QVReaderViewController::init);
  const auto margins = QVKernel::defaulPpageStyle()->margine();
  EXPECT_EQ(margins.top, 60);
  EXPECT_EQ(margins.left, 30);
  EXPECT_EQ(margins.bottom, 60);
  EXPECT_EQ(margins.right, 30);
  EXPECT_EQ(QVKernel::defaulPpageStyle()->screenSize().width, 301.5);
}

TEST_F(ReaderScreenTest, StyleSheetIsInstalledOnceAndNeverReplaced) {
  const std::string packaged = bundleFile("style.css", "p { margin: 0 }");
  const std::string installed = QVSandbox::cssFilesDirectory() + "/style.css";

  pf::make<QVReaderViewController>(&QVReaderViewController::init);
  EXPECT_EQ(QVKernel::cssFilePath(), installed);
  auto copied = pf::Data::contentsOfFile(installed, 1024);
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->view(), "p { margin: 0 }");

  // The reader's own sheet stays when the package brings another.
  std::ofstream(installed) << "body { color: red }";
  pf::make<QVReaderViewController>(&QVReaderViewController::init);
  EXPECT_EQ(pf::Data::contentsOfFile(installed, 1024)->view(), "body { color: red }");
  EXPECT_EQ(QVKernel::cssFilePath(), installed);

  // A sheet that cannot be installed leaves the kernels the packaged one.
  std::filesystem::remove(installed);
  std::filesystem::create_symlink(home() + "/nowhere/style.css", installed);
  pf::make<QVReaderViewController>(&QVReaderViewController::init);
  EXPECT_EQ(QVKernel::cssFilePath(), packaged);
}

// ---------------------------------------------------------------------------
// Loading and closing

TEST_F(ReaderScreenTest, ReopeningShowsThePageWhereReadingStopped) {
  auto b = book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt);
  open(b);
  ASSERT_FALSE(screen_->openBookFailed());
  // No position yet: the start of the book.
  EXPECT_EQ(shownPlace(), std::make_pair(0, 0));
  EXPECT_TRUE(shownHasImage());
  EXPECT_EQ(screen_->startReadChapterIndex(), 0);

  for (int i = 0; i < 3; ++i) turnByPan();
  const auto stopped = shownPlace();
  EXPECT_NE(stopped, std::make_pair(0, 0));
  auto mark = QVBookMarkDatabaseManager::curReadBookmarkForBook("lunyu");
  ASSERT_TRUE(mark);
  closeScreen();
  EXPECT_EQ(hidden_, 1);
  EXPECT_EQ(root_->presentedViewController(), nullptr);

  open(book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt));
  EXPECT_EQ(shownPlace(), stopped);
  EXPECT_TRUE(shownHasImage());
  EXPECT_EQ(screen_->startReadChapterIndex(), mark->chapterIndex());
  EXPECT_EQ(screen_->startReadElementIndex(), mark->elementStartIndex());
  closeScreen();
}

// A book opened from the shelf finds the faces of all its text found by the
// launch's preparation of the reading screen's sizes: the opening waits for
// no sorting of the installed faces. In a process of its own (a death test
// runs the binary again), whose main thread has set no text in them before.
TEST_F(ReaderScreenTest, ABookOpenedAfterTheLaunchFindsTheFacesOfItsTextFound) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        pf::gfx::TextLayout::setUsesFixedMetrics(false);  // the system's text, as the app sets it
        QVAppDelegate::prepareReadingText();
        const int before = pf::gfx::fontSubstitutionsOnThisThread;
        open(book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt));
        const int found = pf::gfx::fontSubstitutionsOnThisThread - before;
        std::_Exit(screen_->openBookFailed() || !shownHasImage() ? 2 : found != 0 ? 10 + std::min(found, 100) : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A content file far longer than the engine reads to draw a file's first
// pages: its first page is on screen before the file is counted, and it is
// the page the whole file lays out (pixels and elements). Until the count
// comes nothing turns, then pages turn and the position follows.
TEST_F(ReaderScreenTest, ALongChaptersFirstPageShowsBeforeItsCountAndIsTheWholeFilesFirstPage) {
  const std::string folder = writeLongChapterBook();
  present(book("long", folder, QVEBook::kImportTypeBuilt));
  auto& loop = pf::MainLoop::main();
  ASSERT_TRUE(loop.runUntil([&] { return shownHasImage(); }, kBound));

  auto controller = screen_->contentViewController();
  const auto first = currentPage();
  const auto outline = first->page()->outline();
  ASSERT_TRUE(outline);
  EXPECT_EQ(shownPlace(), std::make_pair(0, 0));
  // Shown before the file's count and the book's came back.
  EXPECT_EQ(outline->pageCount(), 0u);
  EXPECT_FALSE(controller->isPageCountKnown());
  EXPECT_EQ(first->page()->startElementIndex(), 0);
  const int32_t firstEnd = first->page()->endElementIndex();
  EXPECT_GT(firstEnd, 0);
  EXPECT_EQ(first->pageNumLabel()->text(), "");
  const auto shownPixels = pixelsOf(first->contentImageView()->image());
  auto mark = QVBookMarkDatabaseManager::curReadBookmarkForBook("long");
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->chapterIndex(), 0);
  EXPECT_EQ(mark->elementStartIndex(), 0);
  // Where the file ends is not known: a turn does not move, nor end the book.
  controller->scrollToNextPage(false);
  EXPECT_EQ(currentPage(), first);
  EXPECT_FALSE(controller->isCurrentEndingPageView());

  ASSERT_TRUE(loop.runUntil([&] { return outline->pageCount() > 1; }, kBound));
  ASSERT_TRUE(loop.runUntil([&] { return controller->isPageCountKnown(); }, kBound));
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(currentPage(), first);
  EXPECT_FALSE(first->pageNumLabel()->text().isEmpty());
  // The whole file's first page, drawn again from its layout.
  auto kernel = controller->kernel();
  int32_t wholeFirst = -1, wholeEnd = -1;
  ASSERT_TRUE(kernel->getPageStartIndex_endIndex_withPageNumber_inOutline(&wholeFirst, &wholeEnd, 0, outline));
  EXPECT_EQ(wholeFirst, 0);
  EXPECT_EQ(wholeEnd, firstEnd);
  EXPECT_TRUE(pixelsOf(kernel->imageOfPageNumber_inChapterNumber(0, 0)) == shownPixels);

  turnByPan();
  EXPECT_EQ(shownPlace(), std::make_pair(0, 1));
  ASSERT_TRUE(shownHasImage());
  int32_t secondFirst = -1, secondEnd = -1;
  ASSERT_TRUE(kernel->getPageStartIndex_endIndex_withPageNumber_inOutline(&secondFirst, &secondEnd, 1, outline));
  EXPECT_GT(secondFirst, firstEnd - 1);
  EXPECT_EQ(currentPage()->page()->startElementIndex(), secondFirst);
  mark = QVBookMarkDatabaseManager::curReadBookmarkForBook("long");
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->chapterIndex(), 0);
  EXPECT_EQ(mark->elementStartIndex(), secondFirst);
  closeScreen();
}

// The marks of a long chapter's first page come with the page: an
// underline made there is drawn again as the book opens anew (in another
// layout), before the file is counted. The side panel, parked off the
// screen, reads its lists of marks as it slides in, not on the way to the
// page: thousands of notes held the first page back a quarter of a second.
TEST_F(ReaderScreenTest, ALongChaptersMarksComeWithItsFirstPageAndThePanelReadsThemAsItSlidesIn) {
  const std::string folder = writeLongChapterBook();
  auto& loop = pf::MainLoop::main();
  open(book("long", folder, QVEBook::kImportTypeBuilt));
  ASSERT_TRUE(loop.runUntil([&] { return screen_->contentViewController()->isPageCountKnown(); }, kBound));
  ASSERT_TRUE(settleAll());

  // A word of the first page underlined as a reader does: pressed, then the
  // menu's underline.
  auto page = currentPage();
  ASSERT_TRUE(page);
  auto kernel = screen_->contentViewController()->kernel();
  std::optional<pf::Point> word;
  for (double y = 80; y < 400 && !word; y += 7) {
    const pf::Point at{100, y};
    auto rects = kernel->selectedRectsOnPage_atPoint_error(page->page(), at, nullptr);
    if (rects && !rects->empty()) word = at;
  }
  ASSERT_TRUE(word);
  pf::testing::longPress(*window(), page->convertPoint_toView(*word, window().get()), 0.6);
  ASSERT_TRUE(settleAll());
  ASSERT_TRUE(tapMenuItem("划线"));
  ASSERT_TRUE(settleAll());
  const auto stored =
      QVBookMarkDatabaseManager::notesForBook_orderBy_includeDeleted("long", QVBookMarkDatabaseManager::kOrderPosition, false);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 1u);
  EXPECT_EQ((*stored)[0]->chapterIndex(), 0);
  closeScreen();
  // Another book read meanwhile, its letters made larger: nothing this one
  // was laid out in holds any longer.
  open(book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt));
  screen_->zoomFont();
  ASSERT_TRUE(settleAll());
  closeScreen();

  present(book("long", folder, QVEBook::kImportTypeBuilt));
  ASSERT_TRUE(loop.runUntil([&] { return shownHasImage(); }, kBound));
  page = currentPage();
  EXPECT_EQ(shownPlace(), std::make_pair(0, 0));
  EXPECT_FALSE(page->selectionMaskView()->notesRects().empty());
  // Placed with it before the file was counted: the count of a file this
  // long lays it out whole.
  EXPECT_EQ(page->page()->outline()->pageCount(), 0u);
  const auto panel = screen_->leftViewController();
  EXPECT_TRUE(panel->noteView()->bookmarks().empty());

  screen_->showLeftView();
  advance(1);
  ASSERT_EQ(panel->noteView()->bookmarks().size(), 1u);
  EXPECT_EQ(panel->noteView()->bookmarks()[0]->elementStartIndex(), (*stored)[0]->elementStartIndex());
  ASSERT_TRUE(loop.runUntil([&] { return screen_->contentViewController()->isPageCountKnown(); }, kBound));
  closeScreen();
}

TEST_F(ReaderScreenTest, AMissingFileSaysSoAndClosesOnTheButton) {
  for (const std::string& path : {home() + "/gone.epub", std::string()}) {
    SCOPED_TRACE(path);
    auto b = book("gone", path, QVEBook::kImportTypeBuilt);
    open(b);
    EXPECT_TRUE(screen_->openBookFailed());
    EXPECT_EQ(currentPage(), nullptr);
    // Nothing was counted for a book that did not open.
    EXPECT_FALSE(screen_->contentViewController()->isPageCountKnown());
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title.utf8(), "文件错误");
    ASSERT_EQ(screen_->openFailedAlert()->tag(), -1);
    EXPECT_EQ(hidden_, 0);
    const double tapped = std::floor(now().timeIntervalSince1970());
    ASSERT_TRUE(tapAlertButton(pf::String("确定")));
    advance(1);
    ASSERT_TRUE(settleAll());
    EXPECT_EQ(hidden_, 1);
    // Even this close stamps the progress time.
    EXPECT_GE(b->readProgressOpTime(), tapped);
    EXPECT_LE(b->readProgressOpTime(), now().timeIntervalSince1970());
    EXPECT_TRUE(alerts().empty());
  }
}

TEST_F(ReaderScreenTest, TxtChapterListIsBuiltBehindTheLoadingPictureWithTheFirstPageDrawnUnderIt) {
  const std::string path = writeHomeFile("books/long.txt", reader_test::txtBook(6, 40));
  present(book("long.txt", path, QVEBook::kImportTypeTxt));
  // The picture covers the screen until the list is there. Opened at its
  // start, the book has its first page under it already, drawn while the
  // list is built; the page turns once its chapter is counted, which waits
  // for the list.
  ASSERT_TRUE(screen_->GIFView());
  EXPECT_EQ(screen_->GIFView()->superview(), screen_->view().get());
  EXPECT_EQ(screen_->GIFView()->label()->text().utf8(), "排版中，请稍候...");
  ASSERT_TRUE(screen_->isParserTxtChanpters());
  const auto first = currentPage();
  ASSERT_TRUE(first);
  const auto entry = first->page()->outline();
  ASSERT_TRUE(entry);
  EXPECT_EQ(first->page()->pageNumber(), 0);
  EXPECT_FALSE(screen_->contentViewController()->hasNextPage(first));
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(screen_->GIFView(), nullptr);
  EXPECT_FALSE(screen_->isParserTxtChanpters());
  // The list holds the entry shown, and the page stayed where it was.
  const auto kernel = screen_->contentViewController()->kernel();
  ASSERT_GE(kernel->outlines().size(), 6u);
  EXPECT_EQ(kernel->outlines().front(), entry);
  EXPECT_EQ(currentPage(), first);
  EXPECT_EQ(shownPlace(), std::make_pair(0, 0));
  EXPECT_TRUE(shownHasImage());
  EXPECT_TRUE(screen_->contentViewController()->hasNextPage(first));
  auto cached = QVTxtChapterCacheManager::cachedChapterListForFile(path);
  ASSERT_TRUE(cached);
  ASSERT_GE(cached->size(), 6u);
  turnByPan();
  EXPECT_EQ(shownPlace(), std::make_pair(0, 1));
  closeScreen();

  // Reopened at its reading position, which may lie in any chapter, the
  // book draws nothing before its list; the stored list is taken instead of
  // detecting again: a shortened list shows through.
  cached->resize(2);
  ASSERT_TRUE(QVTxtChapterCacheManager::cacheChapterList_forFile(*cached, path));
  present(book("long.txt", path, QVEBook::kImportTypeTxt));
  ASSERT_TRUE(screen_->GIFView());
  EXPECT_EQ(screen_->GIFView()->superview(), screen_->view().get());
  EXPECT_EQ(screen_->GIFView()->label()->text().utf8(), "排版中，请稍候...");
  EXPECT_EQ(currentPage(), nullptr);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(screen_->GIFView(), nullptr);
  EXPECT_EQ(screen_->contentViewController()->kernel()->outlines().size(), 2u);
  EXPECT_EQ(shownPlace(), std::make_pair(0, 1));
  EXPECT_TRUE(shownHasImage());
  closeScreen();
}

TEST_F(ReaderScreenTest, ClosingWhileTheChapterListIsBuiltLoadsNothing) {
  const std::string path = writeHomeFile("books/long.txt", reader_test::txtBook(6, 40));
  auto b = book("long.txt", path, QVEBook::kImportTypeTxt);
  present(b);
  ASSERT_TRUE(screen_->isParserTxtChanpters());
  screen_->close();
  EXPECT_EQ(hidden_, 1);
  ASSERT_TRUE(settleAll());
  // The thread still ended on the main thread, and its end was ignored:
  // nothing was counted, and only the first page shown meanwhile is there.
  EXPECT_FALSE(screen_->isParserTxtChanpters());
  EXPECT_EQ(shownPlace(), std::make_pair(0, 0));
  EXPECT_FALSE(screen_->contentViewController()->isPageCountKnown());
  // Its drawing may have come before the close cancelled it; a position it
  // stored is the book's start.
  if (auto mark = QVBookMarkDatabaseManager::curReadBookmarkForBook("long.txt")) {
    EXPECT_EQ(mark->chapterIndex(), 0);
    EXPECT_EQ(mark->elementStartIndex(), 0);
  }
  // A second close does nothing more.
  screen_->close();
  EXPECT_EQ(hidden_, 1);
}

TEST_F(ReaderScreenTest, ClosingStampsTheProgressTimeBeforeTheBaseSavesAndHides) {
  auto b = book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt);
  open(b);
  advance(30);
  double stampedAtHide = -1, lastReadAtHide = -1;
  screen_->setHideBlock([&](const Ref<QVBaseReaderViewController>& s) {
    stampedAtHide = b->readProgressOpTime();
    lastReadAtHide = b->lastReadTime();
    ++hidden_;
  });
  const double closedAt = now().timeIntervalSince1970();
  screen_->close();
  EXPECT_EQ(hidden_, 1);
  EXPECT_EQ(stampedAtHide, std::floor(closedAt));
  EXPECT_EQ(lastReadAtHide, closedAt);
  screen_->dismissViewControllerAnimated_completion(false, nullptr);
  ASSERT_TRUE(settleAll());
}

}  // namespace

namespace {

// Pictures for a person to look at: the first and a middle page of the
// sample EPUB and of a generated TXT, as the screen shows them.
TEST_F(ReaderScreenTest, PicturesOfFirstAndMiddlePages) {
  struct Book {
    const char* name;
    std::string path;
    int32_t importType;
  };
  // Pages as large as the window.
  pf::Screen::setMainScreen(pf::Size{320, 568}, 2);
  const Book books[] = {
      {"epub", kSampleEpub, QVEBook::kImportTypeBuilt},
      {"txt", writeHomeFile("books/pictures.txt", reader_test::txtBook(4, 30)), QVEBook::kImportTypeTxt},
  };
  for (const auto& b : books) {
    SCOPED_TRACE(b.name);
    open(book(b.name, b.path, b.importType));
    ASSERT_TRUE(shownHasImage());
    EXPECT_FALSE(saveSnapshot(*window(), std::string(b.name) + "-first").empty());
    const auto first = shownPlace();
    screen_->contentViewController()->gotoProgress(0.5);
    ASSERT_TRUE(settleAll());
    ASSERT_TRUE(shownHasImage());
    EXPECT_NE(shownPlace(), first);
    EXPECT_FALSE(saveSnapshot(*window(), std::string(b.name) + "-middle").empty());
    closeScreen();
  }
}

}  // namespace
