#include "kernel/qv_epub_kernel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/log/log.h"
#include "engine/base/text_utils.h"
#include "engine/document/elements.h"
#include "engine/formats/book_cache.h"
#include "engine/formats/book_reader.h"
#include "engine/formats/epub_book.h"
#include "engine/interface/application.h"
#include "engine/interface/engine_interface.h"
#include "engine/render/output_types.h"
#include "kernel/kernel_test_support.h"
#include "kernel/qv_book_layout_cache.h"
#include "kernel/qv_page_model.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/typeset_test_books.h"
#include "platform/core/md5.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/file_manager.h"

namespace {

using kernel_test::EpubFile;
using kernel_test::EpubNavPoint;
using kernel_test::KernelTest;
using kernel_test::Signal;
using kernel_test::chineseParagraphs;

struct CountResult {
  Signal done;
  std::atomic<bool> finished{false};
  std::atomic<uint32_t> total{0};

  QVKernel::TotalPageCountCompletion completion() {
    return [this](bool f, uint32_t t) {
      finished = f;
      total = t;
      done.set();
    };
  }
};

pf::Ref<QVPlainPage> pageOf(const pf::Ref<QVOutline>& outline, int32_t number) {
  auto page = pf::make<QVPlainPage>();
  page->setOutline(outline);
  page->setPageNumber(number);
  return page;
}

pf::Point middleLeft(const pf::Rect& r) {
  return pf::Point{r.origin.x + 2, r.origin.y + r.size.height / 2};
}
pf::Point middleRight(const pf::Rect& r) {
  return pf::Point{r.origin.x + r.size.width - 2, r.origin.y + r.size.height / 2};
}

class EpubKernelTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    QVEpubKernel::registerWithKernelFactory();
    style_ = kernel_test::installSmallPageStyle();
    ASSERT_NE(style_, nullptr) << "no Chinese face installed";
  }

  static pf::Ref<QVEpubKernel> open(const std::string& book) {
    return pf::cast<QVEpubKernel>(QVKernel::kernelByLoadingDocumentPath(book));
  }

  // ch1 with anchors s1 (a link's name) and s2 (a paragraph's id) well into
  // it, and ch2; the table of contents points at the top of ch1, at s1 and
  // s2, and at the top of ch2.
  std::string fourEntryBook() {
    const std::string folder = home() + "/books/four";
    kernel_test::writeEpubFolder(
        folder,
        {{"ch1.xhtml", chineseParagraphs(8) + "<p><a id=\"s1\">甲乙丙丁</a></p>\n" +
                           chineseParagraphs(8, 8) + "<p id=\"s2\">戊己庚辛</p>\n" +
                           chineseParagraphs(8, 16)},
         {"ch2.xhtml", chineseParagraphs(6, 30)}},
        {{"一", "ch1.xhtml"}, {"甲", "ch1.xhtml#s1", true}, {"乙", "ch1.xhtml#s2", true},
         {"二", "ch2.xhtml"}});
    return folder;
  }

  // A whole-book count, and the layout cache it writes after its completion.
  static CountResult* count(const pf::Ref<QVKernel>& kernel, CountResult* result) {
    kernel->getTotalPageCountWithCompletion(result->completion());
    EXPECT_TRUE(result->done.waitOnMain());
    EXPECT_TRUE(pf::MainLoop::main().settle());
    return result;
  }

  pf::Ref<QVPageStyle> style_;
};

TEST_F(EpubKernelTest, FourEntriesShareOneOutlineForTheirFileAndNumberTheBook) {
  const std::string book = fourEntryBook();
  const auto kernel = open(book);
  ASSERT_NE(kernel, nullptr);
  const QVOutlineList chapters = kernel->chapters();
  const QVOutlineList outlines = kernel->outlines();
  ASSERT_EQ(chapters.size(), 4u);
  ASSERT_EQ(outlines.size(), 2u);
  EXPECT_EQ(outlines[0], chapters[0]);
  EXPECT_EQ(outlines[1], chapters[3]);

  struct Entry {
    const char* text;
    uint32_t level, parentIndex, outlineIndex;
    const char* anchor;
  };
  const Entry entries[] = {
      {"一", 0, 0, 0, ""}, {"甲", 1, 0, 0, "s1"}, {"乙", 1, 0, 0, "s2"}, {"二", 0, 3, 1, ""}};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(chapters[i]->text(), entries[i].text) << i;
    EXPECT_EQ(chapters[i]->level(), entries[i].level) << i;
    EXPECT_EQ(chapters[i]->parentIndex(), entries[i].parentIndex) << i;
    EXPECT_EQ(chapters[i]->outlineIndex(), entries[i].outlineIndex) << i;
    EXPECT_EQ(chapters[i]->anchorLabel(), entries[i].anchor) << i;
    EXPECT_EQ(chapters[i]->chapterIndex(), i);
    EXPECT_EQ(chapters[i]->orderIndex(), i);
    EXPECT_TRUE(chapters[i]->isExist()) << i;
  }

  CountResult result;
  count(kernel, &result);
  EXPECT_TRUE(result.finished);
  const uint32_t pages1 = chapters[0]->pageCount();
  const uint32_t pages2 = chapters[3]->pageCount();
  const uint32_t s1 = chapters[1]->pageIndex();
  const uint32_t s2 = chapters[2]->pageIndex();
  // The fixture puts each anchor a few pages further into ch1.
  EXPECT_GT(s1, 0u);
  EXPECT_GT(s2, s1);
  EXPECT_GT(pages1, s2);
  EXPECT_GT(pages2, 0u);
  EXPECT_EQ(result.total, pages1 + pages2);
  EXPECT_EQ(kernel->totalPageNumber(), pages1 + pages2);
  const uint32_t starts[] = {0, s1, s2, pages1};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(chapters[i]->startPageCount(), starts[i]) << i;
  EXPECT_EQ(chapters[3]->pageIndex(), 0u);

  // Lookups agree with the count, and the count left a cache for the style.
  EXPECT_EQ(kernel->pageCountInChapterNumber(0), pages1);
  EXPECT_EQ(kernel->getPageIndexByAnchor_inOutline("s2", outlines[0]), static_cast<int32_t>(s2));
  EXPECT_EQ(kernel->getPageIndexByAnchor_inOutline("nowhere", outlines[0]), 0);
  const auto file = QVBookLayoutCache::cachedPathForBook_withPageStyle(book, style_);
  ASSERT_TRUE(file);
  EXPECT_TRUE(pf::FileManager::fileExists(*file));
}

TEST_F(EpubKernelTest, ASecondOpeningTakesEveryNumberFromTheStoredLayout) {
  const std::string book = fourEntryBook();
  {
    const auto first = open(book);
    ASSERT_NE(first, nullptr);
    CountResult result;
    count(first, &result);
    ASSERT_TRUE(result.finished);
  }
  // Rewrite the stored layout with numbers no pagination would give: if the
  // next count shows them, it read them from the file.
  const auto stored = QVBookLayoutCache::loadCacheForBook_withPageStyle(book, style_);
  ASSERT_NE(stored, nullptr);
  auto records = stored->htmlLayoutCaches();
  ASSERT_EQ(records.size(), 2u);
  const uint32_t fakePages[] = {3, 2};
  std::vector<pf::Ref<QVHtmlLayoutCache>> fake;
  for (size_t i = 0; i < 2; ++i) {
    auto record = pf::make<QVHtmlLayoutCache>();
    record->setHtmlFile(records[i]->htmlFile());
    std::vector<pf::Ref<QVPageInfo>> pages;
    for (uint32_t p = 0; p < fakePages[i]; ++p)
      pages.push_back(QVPageInfo::pageInfoWithStartElementIndex_endElementIndex(p * 10, p * 10 + 9));
    record->setPageInfos(std::move(pages));
    if (i == 0) {
      record->setAnchors({QVAnchor::anchorWithAnchorLabel_pageIndex("s1", 1),
                          QVAnchor::anchorWithAnchorLabel_pageIndex("s2", 2)});
    }
    fake.push_back(std::move(record));
  }
  ASSERT_TRUE(QVBookLayoutCache::bookLayoutCacheWithTotalPage_htmlLayoutCaches(0, fake)
                  ->saveForBook_withPageStyle(book, style_));

  const auto second = open(book);
  ASSERT_NE(second, nullptr);
  CountResult result;
  count(second, &result);
  EXPECT_TRUE(result.finished);
  EXPECT_EQ(result.total, 5u);
  const QVOutlineList chapters = second->chapters();
  const uint32_t starts[] = {0, 1, 2, 3};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(chapters[i]->startPageCount(), starts[i]) << i;
  // Lookups answer from the held cache too.
  EXPECT_EQ(second->pageCountInChapterNumber(1), 2u);
  EXPECT_EQ(second->getPageIndexByAnchor_inOutline("s2", second->outlines()[0]), 2);
  EXPECT_EQ(second->getPageIndexByElementIndex_inOutline(15, second->outlines()[0]), 1);
}

// A screen may close the book as soon as it has the total: the layout cache
// is built after the completion, from the engine's paginations the count
// took, and reaches the disk all the same, with the pages and anchors the
// count gave the book.
TEST_F(EpubKernelTest, ABookClosedAsItsTotalArrivesStillStoresItsLayout) {
  const std::string book = fourEntryBook();
  const auto kernel = open(book);
  ASSERT_NE(kernel, nullptr);
  const QVOutlineList chapters = kernel->chapters();
  ASSERT_EQ(chapters.size(), 4u);
  Signal done;
  std::atomic<bool> finished{false};
  std::atomic<uint32_t> total{0};
  kernel->getTotalPageCountWithCompletion([&](bool f, uint32_t t) {
    finished = f;
    total = t;
    kernel->cancel();  // the engine lets go of the book and its paginations
    done.set();
  });
  ASSERT_TRUE(done.waitOnMain());
  ASSERT_TRUE(pf::MainLoop::main().settle());
  ASSERT_TRUE(finished);
  const auto stored = QVBookLayoutCache::loadCacheForBook_withPageStyle(book, style_);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->getPageCountWithChapterNum(0), chapters[0]->pageCount());
  EXPECT_EQ(stored->getPageCountWithChapterNum(1), chapters[3]->pageCount());
  EXPECT_EQ(stored->getTotalPageCount(), total.load());
  EXPECT_GT(chapters[2]->pageIndex(), 0u);
  EXPECT_EQ(stored->getPageIndexByAnchor_inOutline("s2", 0),
            static_cast<int32_t>(chapters[2]->pageIndex()));
}

// The digest that names a book's layout cache reads the whole file: it is
// read once the first page is drawn, not beside the first page's layout.
TEST_F(EpubKernelTest, TheBookIsDigestedAfterItsFirstPageNotAtItsOpen) {
  // A shipped book: its file is old enough for its digest to be kept.
  const std::string book = std::string(QV_SOURCE_DIR) + "/resources/books/lunyu.epub";
  QVBookLayoutCache::forgetRememberedDigests();
  const auto kernel = open(book);
  ASSERT_NE(kernel, nullptr);
  ASSERT_TRUE(pf::MainLoop::main().settle());
  EXPECT_EQ(QVBookLayoutCache::knownDigest(book), std::nullopt);
  ASSERT_NE(kernel->imageOfPageNumber_inChapterNumber(0, 0), nullptr);
  ASSERT_TRUE(pf::MainLoop::main().settle());
  EXPECT_EQ(QVBookLayoutCache::knownDigest(book), pf::md5HexOfFile(book));
  QVBookLayoutCache::forgetRememberedDigests();
}

// The engine holds one book for the process. A kernel released after
// another one loaded (its last reference may go on a pagination thread, late)
// must leave the newer kernel's book alone.
TEST_F(EpubKernelTest, AnOlderKernelReleasedLateLeavesTheNewerKernelsBook) {
  const std::string book = fourEntryBook();
  auto older = open(book);
  ASSERT_NE(older, nullptr);
  const auto newer = open(book);
  ASSERT_NE(newer, nullptr);
  older = nullptr;  // released after the newer kernel opened the book
  ASSERT_EQ(newer->chapters().size(), 4u);
  CountResult result;
  count(newer, &result);
  EXPECT_TRUE(result.finished);
  EXPECT_GT(result.total, 0u);
  EXPECT_NE(newer->imageOfPageNumber_inChapterNumber(0, 0), nullptr);
  // The newer kernel still releases the book it holds.
  newer->unloadDocument();
}

TEST_F(EpubKernelTest, MissingFilesPurchasePagesAndRepeatedFiles) {
  const std::string folder = home() + "/books/odd";
  kernel_test::writeEpubFolder(
      folder,
      {{"ch1.xhtml", chineseParagraphs(10)},
       {"paytip.html", chineseParagraphs(3, 50)},
       {"ch2.xhtml", chineseParagraphs(12, 20)}},
      {{"一", "ch1.xhtml"},
       {"缺", "missing.xhtml"},
       {"购", "paytip.html"},
       {"二", "ch2.xhtml"},
       {"二again", "ch2.xhtml"}});
  const auto kernel = open(folder);
  ASSERT_NE(kernel, nullptr);
  const QVOutlineList chapters = kernel->chapters();
  ASSERT_EQ(chapters.size(), 5u);
  const bool exists[] = {true, false, false, true, true};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(chapters[i]->isExist(), exists[i]) << i;
  // An entry without an anchor opens an outline even in the file before.
  const QVOutlineList outlines = kernel->outlines();
  ASSERT_EQ(outlines.size(), 3u);
  EXPECT_EQ(outlines[1], chapters[3]);
  EXPECT_EQ(outlines[2], chapters[4]);

  CountResult result;
  count(kernel, &result);
  EXPECT_TRUE(result.finished);
  const uint32_t pages1 = chapters[0]->pageCount();
  const uint32_t pages2 = chapters[3]->pageCount();
  EXPECT_EQ(chapters[4]->pageCount(), pages2);
  EXPECT_EQ(result.total, pages1 + 2 * pages2);
  for (int i : {1, 2}) {
    EXPECT_EQ(chapters[i]->pageCount(), 0u) << i;
    EXPECT_EQ(chapters[i]->startPageCount(), pages1) << i;
  }
  EXPECT_EQ(chapters[3]->startPageCount(), pages1);
  EXPECT_EQ(chapters[4]->startPageCount(), pages1 + pages2);
}

// An unpacked book may hold what no reader should open: a chapter that is a
// pipe, a link to a device the book never names, a link out of the book. The
// book opens and counts without reading any of them, and the layout cache's
// digest covers only the book's own files.
TEST_F(EpubKernelTest, AFolderWithPipesAndDeviceLinksOpensWithoutReadingThem) {
  const std::string folder = home() + "/books/special";
  kernel_test::writeEpubFolder(folder,
                               {{"ch1.xhtml", chineseParagraphs(6)},
                                {"pipe.xhtml", chineseParagraphs(2, 10)}},
                               {{"一", "ch1.xhtml"}, {"管", "pipe.xhtml"}});
  const std::string pipe = folder + "/OEBPS/pipe.xhtml";
  ASSERT_EQ(std::remove(pipe.c_str()), 0);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", (folder + "/OEBPS/zero.css").c_str()), 0);
  const std::string outside = home() + "/outside.txt";
  ASSERT_TRUE(pf::Data::fromString("outside").writeToFile(outside));
  ASSERT_EQ(::symlink(outside.c_str(), (folder + "/OEBPS/outside.txt").c_str()), 0);

  const auto digest = QVBookLayoutCache::MD5StringWithFileURL(folder);
  ASSERT_TRUE(digest);
  ASSERT_TRUE(pf::Data::fromString("changed").writeToFile(outside));
  EXPECT_EQ(QVBookLayoutCache::MD5StringWithFileURL(folder), digest)
      << "a file outside the book changed the book's digest";

  const auto kernel = open(folder);
  ASSERT_NE(kernel, nullptr);
  const QVOutlineList outlines = kernel->outlines();
  ASSERT_EQ(outlines.size(), 2u);
  CountResult result;
  count(kernel, &result);
  EXPECT_TRUE(result.finished);
  EXPECT_GT(outlines[0]->pageCount(), 0u);
  EXPECT_EQ(outlines[1]->pageCount(), 0u);  // the pipe is never opened
  EXPECT_EQ(result.total, outlines[0]->pageCount());
}

// Bad character references lose nothing after them, and characters outside
// the basic plane keep their two units and read back as themselves.
TEST_F(EpubKernelTest, BadReferencesAndCharactersOutsideTheBasicPlaneKeepTheirText) {
  const std::string folder = home() + "/books/odd-text";
  kernel_test::writeEpubFolder(
      folder,
      {{"ch1.xhtml",
        "<p>甲&#0;乙&#xD800;丙&#99999999999;丁</p>\n<p>笑\xF0\x9F\x98\x80哭&#x1F389;完</p>\n"}},
      {{"一", "ch1.xhtml"}});
  const auto kernel = open(folder);
  ASSERT_NE(kernel, nullptr);
  ASSERT_EQ(kernel->outlines().size(), 1u);
  const QVOutlineList outlines = kernel->outlines();
  CountResult result;
  count(kernel, &result);
  ASSERT_EQ(result.total, 1u);
  // Seven characters in the first paragraph; five in the second, two of
  // them pairs: seven elements.
  int32_t first = -1, last = -1;
  ASSERT_TRUE(kernel->getPageStartIndex_endIndex_withPageNumber_inOutline(&first, &last, 0,
                                                                          outlines[0]));
  EXPECT_EQ(last - first + 1, 7 + 7);
  auto page = pageOf(outlines[0], 0);
  page->setStartElementIndex(first);
  page->setEndElementIndex(last);
  const std::string text = kernel->getContentByPage(page);
  EXPECT_NE(text.find("甲\xEF\xBF\xBD乙\xEF\xBF\xBD丙\xEF\xBF\xBD丁"), std::string::npos) << text;
  EXPECT_NE(text.find("笑\xF0\x9F\x98\x80哭\xF0\x9F\x8E\x89完"), std::string::npos) << text;
  EXPECT_NE(kernel->imageOfPageNumber_inChapterNumber(0, 0), nullptr);
}

// A table of contents nested 200,000 deep keeps its entries down to the cap
// (deeper ones flattened at the last level, the count bounded) and the book
// opens and reads.
TEST_F(EpubKernelTest, ATableOfContentsNestedTooDeepIsFlattenedNotDropped) {
  const std::string folder = home() + "/books/deep";
  kernel_test::writeEpubFolder(folder, {{"ch1.xhtml", chineseParagraphs(2)}}, {{"一", "ch1.xhtml"}});
  constexpr int kDepth = NCXReader::kMaxNavPoints + 64;
  std::string ncx =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ncx version=\"2005-1\" "
      "xmlns=\"http://www.daisy.org/z3986/2005/ncx/\"><head/><docTitle><text>深</text>"
      "</docTitle><navMap>";
  ncx.reserve(static_cast<size_t>(kDepth) * 90);
  for (int i = 0; i < kDepth; ++i) {
    ncx += "<navPoint><navLabel><text>L" + std::to_string(i) +
           "</text></navLabel><content src=\"ch1.xhtml#a" + std::to_string(i) + "\"/>";
  }
  for (int i = 0; i < kDepth; ++i) ncx += "</navPoint>";
  ncx += "</navMap></ncx>\n";
  ASSERT_TRUE(pf::Data::fromString(ncx).writeToFile(folder + "/OEBPS/toc.ncx"));

  const auto kernel = open(folder);
  ASSERT_NE(kernel, nullptr);
  const QVOutlineList chapters = kernel->chapters();
  ASSERT_EQ(chapters.size(), static_cast<size_t>(NCXReader::kMaxNavPoints));
  EXPECT_EQ(chapters[0]->text(), "L0");
  EXPECT_EQ(chapters[5]->level(), 5u);
  EXPECT_EQ(chapters[100]->text(), "L100");
  EXPECT_EQ(chapters[100]->level(), static_cast<uint32_t>(NCXReader::kMaxNavLevel));
  EXPECT_EQ(chapters.back()->level(), static_cast<uint32_t>(NCXReader::kMaxNavLevel));
  ASSERT_EQ(kernel->outlines().size(), 1u);
  const pf::Ref<QVOutline> outline = kernel->outlines()[0];
  int32_t first = -1, last = -1;
  ASSERT_TRUE(
      kernel->getPageStartIndex_endIndex_withPageNumber_inOutline(&first, &last, 0, outline));
  auto page = pageOf(outline, 0);
  page->setStartElementIndex(first);
  page->setEndElementIndex(last);
  const std::string text = kernel->getContentByPage(page);
  EXPECT_EQ(text.rfind("第0段。子曰：学而时习之", 0), 0u) << text;
}

TEST_F(EpubKernelTest, PageImagesAreTheScreenSizeOnTheBackgroundColour) {
  style_->setScreenSize(pf::Size{640, 1136});
  style_->setBackgroundColor(pf::gfx::Color::colorWithRed_green_blue_alpha(1.0, 0.5, 0.0, 1.0));
  const std::string book = fourEntryBook();
  const auto kernel = open(book);
  ASSERT_NE(kernel, nullptr);
  const auto outlines = kernel->outlines();
  ASSERT_EQ(outlines.size(), 2u);

  // A page past the end: nothing drawn, every pixel the background.
  QVLogCapture log;
  const auto empty = kernel->imageOfPageNumber_inChapterNumber(999, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->pixelWidth(), 640);
  EXPECT_EQ(empty->pixelHeight(), 1136);
  EXPECT_EQ(empty->size(), (pf::Size{640, 1136}));
  for (auto [x, y] : {std::pair{0, 0}, {320, 568}, {639, 1135}})
    EXPECT_EQ(empty->pixelAt(x, y), 0xFFFF7F00u) << x << "," << y;
  EXPECT_TRUE(log.contains("-[QVEpubKernel imageWithBookParas:] DrawPage failed!"));

  // A real page has ink on it.
  const auto drawn = kernel->imageOfPageNumber_inChapterNumber(0, 1);
  ASSERT_NE(drawn, nullptr);
  int ink = 0;
  for (int y = 0; y < 1136; y += 4) {
    for (int x = 0; x < 640; x += 4)
      ink += drawn->pixelAt(x, y) != 0xFFFF7F00u ? 1 : 0;
  }
  EXPECT_GT(ink, 100);

  // Past the outlines there is no image at all.
  EXPECT_EQ(kernel->imageOfPageNumber_inChapterNumber(0, 2), nullptr);
  int32_t first = -1, last = -1;
  EXPECT_TRUE(kernel->getPageStartIndex_endIndex_withPageNumber_inOutline(&first, &last, 0,
                                                                          outlines[1]));
  EXPECT_EQ(first, 0);
  EXPECT_GT(last, first);
  EXPECT_FALSE(kernel->getPageStartIndex_endIndex_withPageNumber_inOutline(&first, &last, 999,
                                                                           outlines[1]));
}

// Every pixel of two images, or the first difference.
::testing::AssertionResult samePixels(const pf::Ref<pf::gfx::Image>& a,
                                      const pf::Ref<pf::gfx::Image>& b) {
  if (a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight())
    return ::testing::AssertionFailure() << "sizes differ";
  for (int y = 0; y < a->pixelHeight(); ++y) {
    for (int x = 0; x < a->pixelWidth(); ++x) {
      if (a->pixelAt(x, y) != b->pixelAt(x, y))
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << ": " << std::hex
                                             << a->pixelAt(x, y) << " against " << b->pixelAt(x, y);
    }
  }
  return ::testing::AssertionSuccess();
}

// The first page's buffer is painted with the paper on a background queue,
// asked for as the screen opens the book or while the chapter it shows first
// is counted. The page drawn on it is the page drawn on a buffer made there
// and then, also when the paper's colour or the screen's size changed after
// it was painted; a kernel released while it is being painted leaves the
// painting nothing of its own.
TEST_F(EpubKernelTest, TheFirstPageIsDrawnOnPaperPaintedAhead) {
  const std::string book = fourEntryBook();
  struct Case {
    const char* change;
    std::function<void(QVPageStyle&)> apply;
    uint32_t paper;  // the corner pixel the page must show
    bool settle;     // the painting ends before the page is drawn
    bool atOpening;  // asked by preparePageImage, not by the chapter's count
  };
  const Case cases[] = {
      {"nothing", [](QVPageStyle&) {}, 0xFFFFFFFFu, true, false},
      {"nothing, drawn at once", [](QVPageStyle&) {}, 0xFFFFFFFFu, false, false},
      {"the paper's colour",
       [](QVPageStyle& s) { s.setBackgroundColor(pf::gfx::Color::colorWithHex(0xF4ECD8)); },
       0xFFF4ECD8u, true, false},
      {"the screen's size", [](QVPageStyle& s) { s.setScreenSize(pf::Size{320, 520}); },
       0xFFFFFFFFu, true, false},
      {"nothing, asked at the opening", [](QVPageStyle&) {}, 0xFFFFFFFFu, true, true},
      {"nothing, asked at the opening and drawn at once", [](QVPageStyle&) {}, 0xFFFFFFFFu, false, true},
      {"the paper's colour, asked at the opening",
       [](QVPageStyle& s) { s.setBackgroundColor(pf::gfx::Color::colorWithHex(0xF4ECD8)); },
       0xFFF4ECD8u, true, true},
  };
  for (const Case& c : cases) {
    style_ = kernel_test::installSmallPageStyle();
    const auto kernel = open(book);
    ASSERT_NE(kernel, nullptr) << c.change;
    if (c.atOpening) {
      kernel->preparePageImage();
    } else {
      Signal counted;
      kernel->getPageCountWithChapterNum_completion(1, [&](bool, uint32_t) { counted.set(); });
      ASSERT_TRUE(counted.waitOnMain()) << c.change;
    }
    if (c.settle) {
      ASSERT_TRUE(pf::MainLoop::main().settle()) << c.change << ": the paper is painted";
    }
    c.apply(*style_);
    const auto first = kernel->imageOfPageNumber_inChapterNumber(0, 1);
    const auto afresh = kernel->imageOfPageNumber_inChapterNumber(0, 1);
    ASSERT_NE(first, nullptr) << c.change;
    ASSERT_NE(afresh, nullptr) << c.change;
    EXPECT_EQ(first->size(), style_->screenSize()) << c.change;
    EXPECT_EQ(first->pixelAt(0, 0), c.paper) << c.change;
    EXPECT_EQ(first->pixelAt(first->pixelWidth() - 1, first->pixelHeight() - 1), c.paper)
        << c.change;
    EXPECT_TRUE(samePixels(first, afresh)) << c.change;
  }

  // A large page (64 MB of paper) is still being painted when its kernel goes.
  style_ = kernel_test::installSmallPageStyle();
  style_->setScreenSize(pf::Size{4096, 4096});
  Signal counted;
  {
    auto kernel = open(book);
    ASSERT_NE(kernel, nullptr);
    kernel->getPageCountWithChapterNum_completion(1, [&](bool, uint32_t) { counted.set(); });
    kernel->unloadDocument();
  }
  EXPECT_TRUE(pf::MainLoop::main().settle());
}

// The page image takes the drawn buffer as it is: every pixel must come out
// opaque from the fill and the drawing over it, pictures with transparency
// and text edges included; a page with nothing on it is the paper alone.
TEST_F(EpubKernelTest, EveryPixelOfADrawnPageIsOpaque) {
  const std::string folder = home() + "/books/glass";
  kernel_test::writeEpubFolder(
      folder,
      {{"ch1.xhtml", "<p>子曰：学而时习之</p><p><img src=\"images/solid.png\"/></p>"
                     "<p><img src=\"images/glass.png\"/></p><p>不亦说乎</p>"}},
      {{"一", "ch1.xhtml"}}, {"solid.png", "glass.png"});
  const auto glass = pf::gfx::Image::imageWithColor_size(
      pf::gfx::Color::colorWithRed_green_blue_alpha(0.0, 0.2, 1.0, 0.4), pf::Size{60, 40});
  ASSERT_NE(glass, nullptr);
  ASSERT_TRUE(glass->writePNGToFile(folder + "/OEBPS/images/glass.png"));
  struct Paper {
    double red, green, blue;
    uint32_t pixel;
  };
  for (const Paper& paper : {Paper{1.0, 0.5, 0.0, 0xFFFF7F00u}, Paper{1.0, 1.0, 1.0, 0xFFFFFFFFu}}) {
    style_->setBackgroundColor(
        pf::gfx::Color::colorWithRed_green_blue_alpha(paper.red, paper.green, paper.blue, 1.0));
    const auto kernel = open(folder);
    ASSERT_NE(kernel, nullptr);
    const auto page = kernel->imageOfPageNumber_inChapterNumber(0, 0);
    const auto blank = kernel->imageOfPageNumber_inChapterNumber(999, 0);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(blank, nullptr);
    int drawn = 0;
    int translucent = 0;
    int notPaper = 0;
    for (int y = 0; y < page->pixelHeight(); ++y) {
      for (int x = 0; x < page->pixelWidth(); ++x) {
        const uint32_t pixel = page->pixelAt(x, y);
        drawn += pixel != paper.pixel ? 1 : 0;
        translucent += (pixel >> 24) != 0xFF ? 1 : 0;
        notPaper += blank->pixelAt(x, y) != paper.pixel ? 1 : 0;
      }
    }
    EXPECT_GT(drawn, 2400) << std::hex << paper.pixel;  // the text and both pictures
    EXPECT_EQ(translucent, 0) << std::hex << paper.pixel;
    EXPECT_EQ(notPaper, 0) << std::hex << paper.pixel;
  }
}

TEST_F(EpubKernelTest, SelectingUpwardsGivesWhatSelectingDownwardsGives) {
  const std::string book = fourEntryBook();
  const auto kernel = open(book);
  ASSERT_NE(kernel, nullptr);
  const auto outline = kernel->outlines()[1];
  const auto page = pageOf(outline, 0);
  int32_t first = -1, last = -1;
  ASSERT_TRUE(
      kernel->getPageStartIndex_endIndex_withPageNumber_inOutline(&first, &last, 0, outline));
  page->setStartElementIndex(first);
  page->setEndElementIndex(last);

  // Two points on different lines, found from the rectangles of a range.
  const auto lines = kernel->selectedRectsOnPage_startIndex_endIndex_error(page, first + 2,
                                                                           first + 30, nullptr);
  ASSERT_TRUE(lines);
  ASSERT_GE(lines->size(), 2u);
  const pf::Point top = middleLeft(lines->front());
  const pf::Point bottom = middleRight(lines->back());

  const auto down = kernel->selectContentOnPage_startPoint_endPoint_error(page, top, bottom, nullptr);
  const auto up = kernel->selectContentOnPage_startPoint_endPoint_error(page, bottom, top, nullptr);
  ASSERT_TRUE(down);
  ASSERT_TRUE(up);
  EXPECT_FALSE(down->empty());
  EXPECT_EQ(*down, *up);
  EXPECT_NE(kernel->getContentByPage(page).find(*down), std::string::npos);

  const auto rectsDown =
      kernel->selectedRectsOnPage_startPoint_endPoint_error(page, top, bottom, nullptr);
  const auto rectsUp =
      kernel->selectedRectsOnPage_startPoint_endPoint_error(page, bottom, top, nullptr);
  ASSERT_TRUE(rectsDown);
  EXPECT_EQ(rectsDown, rectsUp);
  EXPECT_EQ(rectsDown->size(), lines->size());

  // The element pair keeps the order of the points.
  const auto pair = kernel->selectedElementLocationOnPage_startPoint_endPoint_error(page, top,
                                                                                    bottom, nullptr);
  const auto reversed = kernel->selectedElementLocationOnPage_startPoint_endPoint_error(
      page, bottom, top, nullptr);
  ASSERT_TRUE(pair && reversed);
  EXPECT_LT(pair->first, pair->second);
  EXPECT_EQ(pair->first, reversed->second);
  EXPECT_EQ(pair->second, reversed->first);
  EXPECT_EQ(kernel->indexByPoint_onPage(top, page), static_cast<int32_t>(pair->first));

  // The same point twice selects the word there.
  const auto word =
      kernel->selectedRectsOnPage_inOutline_startPoint_endPoint_error(0, outline, top, top, nullptr);
  ASSERT_TRUE(word);
  EXPECT_FALSE(word->empty());
  EXPECT_EQ(word, kernel->selectedRectsOnPage_atPoint_error(page, top, nullptr));
  // Far outside the text nothing is there.
  EXPECT_EQ(kernel->indexByPoint_onPage(pf::Point{1, 1}, page), -1);
}

TEST_F(EpubKernelTest, TapsTellTextLinksNotesAndPictures) {
  const std::string folder = home() + "/books/taps";
  kernel_test::writeEpubFolder(
      folder,
      {{"taps.xhtml",
        "<p>甲乙丙丁戊己</p>\n"
        "<p><a href=\"ch.xhtml#s1\">链接文字</a></p>\n"
        "<p>注<img class=\"qv-footnote\" src=\"images/note.png\" alt=\"第一行\\n第二行\"/></p>\n"
        "<p><a href=\"http://example.com/x\"><img src=\"images/pic.png\" alt=\"图\"/></a></p>\n"},
       {"ch.xhtml", "<p><a id=\"s1\">目标</a></p>"}},
      {{"taps", "taps.xhtml"}, {"ch", "ch.xhtml"}}, {"note.png", "pic.png"});
  const auto kernel = open(folder);
  ASSERT_NE(kernel, nullptr);
  const auto outline = kernel->outlines()[0];
  const auto page = pageOf(outline, 0);
  // Taps answer only for a page that has been laid out (drawn).
  ASSERT_NE(kernel->imageOfPageNumber_inChapterNumber(0, 0), nullptr);

  std::vector<pf::Ref<QVClickResult>> hits;
  for (double y = 1; y < 240; y += 2) {
    for (double x = 1; x < 160; x += 2) {
      if (auto hit = kernel->clickOnPage_atPoint(page, pf::Point{x, y}))
        hits.push_back(std::move(hit));
    }
  }
  auto find = [&](const std::function<bool(const QVClickResult&)>& match) {
    for (const auto& h : hits) {
      if (match(*h))
        return h;
    }
    return pf::Ref<QVClickResult>();
  };

  struct Case {
    const char* what;
    std::function<bool(const QVClickResult&)> match;
    std::function<void(const QVClickResult&)> check;
  };
  const std::vector<Case> cases = {
      {"plain text",
       [](const QVClickResult& r) { return r.type() == 0 && r.AType() == 0; },
       [](const QVClickResult& r) {
         EXPECT_EQ(r.href(), "");
         EXPECT_EQ(r.tagId(), "");
         EXPECT_EQ(r.imgSrc(), "");
         EXPECT_EQ(r.text(), "");
         EXPECT_TRUE(r.images().empty());
         EXPECT_GT(r.bounds().size.width, 0);
         EXPECT_GT(r.bounds().size.height, 0);
         EXPECT_LE(r.bounds().origin.x + r.bounds().size.width, 160.5);
       }},
      {"text in a link to another file's anchor",
       [](const QVClickResult& r) { return r.type() == 0 && r.AType() == 4; },
       [](const QVClickResult& r) {
         EXPECT_EQ(r.tagId(), "s1");
         EXPECT_NE(r.href().find("ch.xhtml"), std::string::npos);
         EXPECT_EQ(r.imgSrc(), "");
       }},
      {"footnote marker",
       [](const QVClickResult& r) { return r.type() == 5; },
       [](const QVClickResult& r) {
         EXPECT_EQ(r.text(), "第一行\n第二行");
         EXPECT_NE(r.imgSrc().find("note.png"), std::string::npos);
         ASSERT_EQ(r.images().size(), 1u);
         EXPECT_EQ(r.images()[0]->pixelWidth(), 40);
         EXPECT_EQ(r.images()[0]->scale(), 2.0);
       }},
      {"picture in a web link",
       [](const QVClickResult& r) { return r.type() == 0 && r.AType() == 1; },
       [](const QVClickResult& r) {
         EXPECT_EQ(r.href(), "http://example.com/x");
         EXPECT_NE(r.imgSrc().find("pic.png"), std::string::npos);
         EXPECT_EQ(r.images().size(), 1u);
         EXPECT_EQ(r.text(), "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto hit = find(c.match);
    ASSERT_NE(hit, nullptr) << c.what;
    c.check(*hit);
  }
  // The page's corner holds nothing.
  QVLogCapture log;
  EXPECT_EQ(kernel->clickOnPage_atPoint(page, pf::Point{0.5, 0.5}), nullptr);
}

// A kernel whose counts can be held inside the engine call of one entry.
class HoldingEpubKernel : public QVEpubKernel {
 public:
  std::function<void()> onSecondCount;
  int counts() const { return counts_.load(); }

 protected:
  int32_t countPagesOfEntry(const QVOutline& entry, const QVKernelTask& task) override {
    if (++counts_ == 2 && onSecondCount)
      onSecondCount();
    return QVEpubKernel::countPagesOfEntry(entry, task);
  }

 private:
  std::atomic<int> counts_{0};
};

// A kernel that shows which book parameters name an outline's file.
class ParamsEpubKernel : public QVEpubKernel {
 public:
  using QVEpubKernel::paramsForOutline;
};

// A chapter counted on its own is the one about to be read: the engine keeps
// it laid out for drawing (a count-only layout is laid out again by the first
// page drawn), with the pages the whole-book count gives it.
TEST_F(EpubKernelTest, AChapterCountedOnItsOwnIsLaidOutForDrawingWithTheBooksPages) {
  const std::string book = fourEntryBook();
  auto kernel = pf::make<ParamsEpubKernel>();
  kernel->loadDocumentWithFilePath(book);
  const QVOutlineList outlines = kernel->outlines();
  ASSERT_EQ(outlines.size(), 2u);
  CInterface* engine = CEpubInterface::instance();
  const CEBookParams first = kernel->paramsForOutline(*outlines[0]);
  const CEBookParams second = kernel->paramsForOutline(*outlines[1]);
  ASSERT_EQ(engine->hasReader(&first), 0);

  Signal done;
  std::atomic<bool> finished{false};
  std::atomic<uint32_t> pages{0};
  kernel->getPageCountWithChapterNum_completion(0, [&](bool f, uint32_t n) {
    finished = f;
    pages = n;
    done.set();
  });
  ASSERT_TRUE(done.waitOnMain());
  ASSERT_TRUE(finished);
  EXPECT_EQ(engine->hasReader(&first), 1) << "the chapter is laid out for drawing";
  EXPECT_EQ(engine->hasReader(&second), 0) << "no other chapter is laid out";
  EXPECT_GT(pages, 1u);

  // The whole-book count, laying out afresh only as far as counting needs,
  // gives the chapter the same pages.
  kernel->syncPageStyleSettingToKernel();
  ASSERT_EQ(engine->hasReader(&first), 0) << "the engine forgot the chapter";
  CountResult result;
  count(kernel, &result);
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(kernel->outlines()[0]->pageCount(), pages);
}

TEST_F(EpubKernelTest, APageStyleChangeDuringACountCancelsItAndSavesNothing) {
  const std::string folder = home() + "/books/long";
  std::vector<EpubFile> files;
  std::vector<EpubNavPoint> toc;
  for (int i = 0; i < 4; ++i) {
    files.push_back({std::string("c").append(std::to_string(i)).append(".xhtml"), chineseParagraphs(12, i * 12)});
    toc.push_back({"第" + std::to_string(i) + "章", files.back().name});
  }
  kernel_test::writeEpubFolder(folder, files, toc);

  auto kernel = pf::make<HoldingEpubKernel>();
  ASSERT_NE(kernel, nullptr);
  Signal reached;
  Signal release;
  kernel->onSecondCount = [&] {
    reached.set();
    release.wait();
  };
  kernel->loadDocumentWithFilePath(folder);
  ASSERT_EQ(kernel->outlines().size(), 4u);
  const std::string oldStyle = style_->description();

  CountResult cancelled;
  kernel->getTotalPageCountWithCompletion(cancelled.completion());
  ASSERT_TRUE(reached.waitOnMain());
  // The screen changes the style while the count is inside its second file,
  // cancelling the counts before it touches the style (the page controller's
  // order); the held count may only go on after that.
  QVParserOperation::cancelAllTasks();
  style_->setNumberOfCharsOneLine(12);
  release.set();
  kernel->syncPageStyleSettingToKernel();
  ASSERT_TRUE(cancelled.done.waitOnMain());
  EXPECT_FALSE(cancelled.finished);
  // It stopped after the file it was in.
  EXPECT_EQ(kernel->counts(), 2);
  EXPECT_EQ(cancelled.total, kernel->outlines()[0]->pageCount() + kernel->outlines()[1]->pageCount());
  for (const std::string& name : {oldStyle, style_->description()}) {
    const auto file = QVBookLayoutCache::cachedPathForBook_withStyleDescription(folder, name);
    ASSERT_TRUE(file);
    EXPECT_FALSE(pf::FileManager::fileExists(*file)) << name;
  }

  // The count the screen starts next runs to its end under the new style.
  CountResult again;
  count(kernel, &again);
  EXPECT_TRUE(again.finished);
  uint32_t sum = 0;
  for (uint32_t k = 0; k < 4; ++k)
    sum += kernel->pageCountInChapterNumber(k);
  EXPECT_EQ(again.total, sum);
  EXPECT_EQ(kernel->counts(), 6);
  const auto saved = QVBookLayoutCache::cachedPathForBook_withPageStyle(folder, style_);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(pf::FileManager::fileExists(*saved));
}

// The engine is shared by every kernel: a style change or a table of
// contents built by one kernel must not run inside the engine while another
// kernel's render thread draws there. (Under ThreadSanitizer any kernel call
// that reaches the engine past its lock shows up as a race here.)
TEST_F(EpubKernelTest, StyleChangesAndContentsStayOutOfAnotherKernelsDrawing) {
  const std::string book = fourEntryBook();
  const auto kernel = open(book);
  ASSERT_NE(kernel, nullptr);
  ASSERT_EQ(kernel->outlines().size(), 2u);
  const std::string drawnFile = kernel->outlines()[1]->documentPath();

  std::atomic<bool> stop{false};
  constexpr int32_t kSide = 320;
  const auto draw = [&drawnFile] {
    std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * kSide);
    __QV_SURFACE surface;
    surface.width = kSide;
    surface.height = kSide;
    surface.format = kQVSurfaceAlpha32;
    surface.stride = kSide * 4;
    surface.resolution = 96;
    surface.pixels = pixels.data();
    CEBookParams params(drawnFile.c_str(), EBookTypeEpub);
    params.pageIndex = 0;
    int32_t kind = -1;
    return CEpubInterface::instance()->drawPage(&params, &surface, &kind);
  };
  // Another kernel's render thread: straight at the engine's interface. A
  // style change cancels the layout running in the engine, so a draw may
  // fail while one is under way.
  std::thread render([&] {
    for (int i = 0; !stop.load() || i < 3; ++i)
      draw();
  });

  for (uint32_t round = 0; round < 6; ++round) {
    style_->setNumberOfCharsOneLine(10 + round % 3);
    kernel->syncPageStyleSettingToKernel();
  }
  // A second kernel on the book looks up every contents file while the
  // drawing goes on.
  auto second = pf::make<QVEpubKernel>();
  ASSERT_TRUE(second->loadDocumentWithFilePath(book));
  const QVOutlineList entries = second->chapters();
  stop = true;
  render.join();

  ASSERT_EQ(entries.size(), 4u);
  for (const auto& entry : entries)
    EXPECT_TRUE(entry->isExist()) << entry->documentPath();
  EXPECT_EQ(draw(), 1);
  // The last style is the one the engine lays out with.
  const uint32_t pages = kernel->pageCountInChapterNumber(0);
  style_->setNumberOfCharsOneLine(12);
  kernel->syncPageStyleSettingToKernel();
  EXPECT_EQ(kernel->pageCountInChapterNumber(0), pages);
}

}  // namespace

// ---- Books imported from elsewhere ----

namespace {

// The committed imported-book fixture (a table of contents written for
// another folder, a file no entry names, a file outside the reading order
// proper, a poem broken with `br`, a caption too long for its page and a
// gallery spilling over), zipped under a capitalised extension.
std::string importedBook(const std::string& home) {
  const std::string folder = home + "/books";
  std::filesystem::create_directories(folder);
  const std::string archive = folder + "/IMPORTED.EPUB";
  const std::string command = "cd '" + std::string(QV_TESTDATA) + "/imported' && zip -qXr '" +
                              archive + "' . 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return archive;
}

// Element indexes of `path` with whether each is white space (pictures are
// not), read as the engine reads the file for its indexes.
std::vector<bool> whiteSpaceOfElements(const std::string& path) {
  BookReader reader("");
  EXPECT_EQ(reader.readFile(path, true, false), -1) << path;
  std::vector<bool> spaces;
  for (const BaseElement* e : reader.elements()) {
    spaces.push_back(e != nullptr && e->kind() == ElementKindText &&
                     isSpaceChar(static_cast<const TextElement*>(e)->character()));
  }
  return spaces;
}

// Rows of the image holding ink (pixels away from white), as [top, bottom]
// bands.
std::vector<std::pair<int, int>> inkBands(const pf::gfx::Image& image) {
  std::vector<std::pair<int, int>> bands;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    bool ink = false;
    for (int x = 0; x < image.pixelWidth() && !ink; ++x)
      ink = (image.pixelAt(x, y) & 0xFFFFFF) != 0xFFFFFF;
    if (!ink)
      continue;
    if (!bands.empty() && bands.back().second == y - 1)
      bands.back().second = y;
    else
      bands.emplace_back(y, y);
  }
  return bands;
}

int leftmostInk(const pf::gfx::Image& image, int top, int bottom) {
  for (int x = 0; x < image.pixelWidth(); ++x) {
    for (int y = top; y <= bottom; ++y) {
      if ((image.pixelAt(x, y) & 0xFFFFFF) != 0xFFFFFF)
        return x;
    }
  }
  return -1;
}

bool hasRedInk(const pf::gfx::Image& image) {
  for (int y = 0; y < image.pixelHeight(); ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) {
      const uint32_t p = image.pixelAt(x, y);
      if (((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40)
        return true;
    }
  }
  return false;
}

TEST_F(EpubKernelTest, ImportedBooksShowEveryElementOfTheReadingOrderOnce) {
  std::vector<std::string> books = {importedBook(home()),
                                    std::string(QV_TESTDATA) + "/imported"};
  for (const char* debian : {"/usr/share/doc/ubuntu-packaging-guide-epub/ubuntu-packaging-guide.epub",
                             "/usr/share/doc/live-manual/epub/live-manual.en.epub"}) {
    if (std::filesystem::exists(debian))
      books.push_back(debian);
  }
  for (const std::string& book : books) {
    SCOPED_TRACE(book);
    const auto kernel = open(book);
    ASSERT_NE(kernel, nullptr);
    ASSERT_FALSE(kernel->chapters().empty());
    CountResult result;
    count(kernel, &result);
    ASSERT_TRUE(result.finished);

    std::map<std::string, pf::Ref<QVOutline>> outlineOfFile;
    for (const auto& outline : kernel->outlines())
      outlineOfFile.emplace(outline->documentPath(), outline);
    uint32_t pages = 0;
    for (const std::string& file : CEpubInterface::instance()->linearSpine()) {
      const auto found = outlineOfFile.find(file);
      ASSERT_NE(found, outlineOfFile.end()) << file << " has no outline";
      const pf::Ref<QVOutline>& outline = found->second;
      const std::vector<bool> spaces = whiteSpaceOfElements(file);
      int32_t covered = -1;  // the last element on a page so far
      for (uint32_t p = 0; p < outline->pageCount(); ++p) {
        int32_t first = -1, last = -1;
        ASSERT_TRUE(
            kernel->getPageStartIndex_endIndex_withPageNumber_inOutline(&first, &last, p, outline))
            << file << " page " << p;
        ASSERT_GT(first, covered) << file << " page " << p;
        ASSERT_LE(first, last) << file << " page " << p;
        for (int32_t k = covered + 1; k < first; ++k)
          EXPECT_TRUE(spaces[static_cast<size_t>(k)]) << file << " element " << k << " is on no page";
        covered = last;
      }
      for (size_t k = static_cast<size_t>(covered + 1); k < spaces.size(); ++k)
        EXPECT_TRUE(spaces[k]) << file << " element " << k << " is on no page";
      pages += outline->pageCount();
    }
    EXPECT_EQ(result.total, pages);
  }
}

TEST_F(EpubKernelTest, AFileNoEntryNamesGetsItsOwnOutlineInReadingOrder) {
  const auto kernel = open(importedBook(home()));
  ASSERT_NE(kernel, nullptr);
  // The table of contents as shown is the book's own, every entry found.
  const QVOutlineList chapters = kernel->chapters();
  const std::vector<std::string> titles = {"封面", "静夜思", "插图", "图注", "画廊"};
  ASSERT_EQ(chapters.size(), titles.size());
  for (size_t i = 0; i < titles.size(); ++i) {
    EXPECT_EQ(chapters[i]->text(), titles[i]);
    EXPECT_TRUE(chapters[i]->isExist()) << titles[i];
  }
  // The interlude, which no entry names, sits between the picture and the
  // gallery under its own heading; the notes (linear="no") are left out.
  const QVOutlineList outlines = kernel->outlines();
  ASSERT_EQ(outlines.size(), 5u);
  EXPECT_EQ(outlines[3]->text(), "幕间");
  EXPECT_NE(outlines[3]->documentPath().find("Text/interlude.xhtml"), std::string::npos);
  const uint32_t outlineOfChapter[] = {0, 1, 2, 2, 4};
  for (size_t i = 0; i < chapters.size(); ++i)
    EXPECT_EQ(chapters[i]->outlineIndex(), outlineOfChapter[i]) << i;
  for (uint32_t k = 0; k < outlines.size(); ++k)
    EXPECT_EQ(outlines[k]->outlineIndex(), k);

  CountResult result;
  count(kernel, &result);
  ASSERT_TRUE(result.finished);
  uint32_t start = 0;
  for (const auto& outline : outlines) {
    EXPECT_EQ(outline->startPageCount(), start) << outline->text();
    EXPECT_GT(outline->pageCount(), 0u) << outline->text();
    start += outline->pageCount();
  }
  EXPECT_EQ(result.total, start);
  // The gallery's entry starts after the interlude's pages.
  EXPECT_EQ(chapters[4]->startPageCount(), outlines[4]->startPageCount());
  // The interlude's pages draw.
  EXPECT_NE(kernel->imageOfPageNumber_inChapterNumber(0, 3), nullptr);
}

TEST_F(EpubKernelTest, OutlinesFollowTheReadingOrderUnlessTheTableNamesEveryFile) {
  // A title entry and its first section in one file, a section by anchor,
  // then the next file.
  auto makeChapters = [] {
    QVOutlineList chapters;
    for (const char* file : {"a.xhtml", "a.xhtml", "a.xhtml", "b.xhtml"}) {
      auto entry = pf::make<QVOutline>();
      entry->setDocumentPath(file);
      entry->setText(file);
      entry->setIsExist(true);
      chapters.push_back(entry);
    }
    chapters[2]->setAnchorLabel("s1");
    return chapters;
  };
  auto never = [](const std::string&) -> std::string {
    ADD_FAILURE() << "no title is needed";
    return std::string();
  };
  auto always = [](const std::string&) { return true; };

  // As outlines were always numbered: the title and its first section each
  // open an outline; nothing is added when every file is named.
  QVOutlineList chapters = makeChapters();
  const QVOutlineList legacy = QVEpubKernel::outlinesOfChapters(chapters);
  EXPECT_EQ(legacy, (QVOutlineList{chapters[0], chapters[1], chapters[3]}));
  EXPECT_EQ(QVEpubKernel::withUnnamedFiles(legacy, chapters, {"a.xhtml", "b.xhtml"}, never, always),
            legacy);
  EXPECT_EQ(QVEpubKernel::countingOrder(chapters, legacy), chapters);

  // In reading order: one outline per run of a file; unnamed files before
  // the first entry and after the last get theirs, missing ones none.
  chapters = makeChapters();
  const QVOutlineList runs = QVEpubKernel::outlinesOfChapters(chapters, true);
  EXPECT_EQ(runs, (QVOutlineList{chapters[0], chapters[3]}));
  const QVOutlineList more = QVEpubKernel::withUnnamedFiles(
      runs, chapters, {"cover.xhtml", "gone.xhtml", "a.xhtml", "b.xhtml", "end.xhtml"},
      [](const std::string& file) { return file == "end.xhtml" ? "" : "Cover"; },
      [](const std::string& file) { return file != "gone.xhtml"; });
  ASSERT_EQ(more.size(), 4u);
  EXPECT_EQ(more[0]->text(), "Cover");
  EXPECT_EQ(more[1], chapters[0]);
  EXPECT_EQ(more[2], chapters[3]);
  EXPECT_EQ(more[3]->documentPath(), "end.xhtml");
  EXPECT_EQ(more[3]->text(), "b.xhtml");  // the title of the outline before
  const uint32_t outlineOfChapter[] = {1, 1, 1, 2};
  for (size_t i = 0; i < chapters.size(); ++i)
    EXPECT_EQ(chapters[i]->outlineIndex(), outlineOfChapter[i]) << i;
  EXPECT_EQ(QVEpubKernel::countingOrder(chapters, more),
            (QVOutlineList{more[0], chapters[0], chapters[1], chapters[2], chapters[3], more[3]}));
}

TEST(EpubKernelOutlines, AReadingOrderIsNamedWhenAnExistingEntryNamesEachOfItsFiles) {
  // Entries as "file" or "-file" for one whose file is missing.
  struct Case {
    const char* shape;
    std::vector<std::string> entries;
    std::vector<std::string> readingOrder;
    bool named;
  };
  const Case cases[] = {
      {"in order, a file named by several entries", {"a", "a", "b", "c"}, {"a", "b", "c"}, true},
      {"named backwards", {"c", "b", "a"}, {"a", "b", "c"}, true},
      {"named out of order with repeats", {"b", "a", "c", "b"}, {"a", "b", "c"}, true},
      {"a missing entry, then one that exists", {"-b", "a", "b", "c"}, {"a", "b", "c"}, true},
      {"a file no entry names", {"a", "c"}, {"a", "b", "c"}, false},
      {"a file named only by a missing entry", {"a", "-b", "c"}, {"a", "b", "c"}, false},
      {"out of order and a file unnamed", {"c", "a"}, {"a", "b", "c"}, false},
      {"the last file unnamed", {"a", "b"}, {"a", "b", "c"}, false},
      {"no reading order", {"a"}, {}, true},
      {"no entries", {}, {"a"}, false},
  };
  for (const Case& c : cases) {
    QVOutlineList chapters;
    for (const std::string& name : c.entries) {
      auto entry = pf::make<QVOutline>();
      const bool missing = name[0] == '-';
      entry->setDocumentPath("book.epub:OEBPS/" + name.substr(missing ? 1 : 0) + ".xhtml");
      entry->setIsExist(!missing);
      chapters.push_back(std::move(entry));
    }
    std::vector<std::string> order;
    for (const std::string& name : c.readingOrder) order.push_back("book.epub:OEBPS/" + name + ".xhtml");
    EXPECT_EQ(QVEpubKernel::namesEveryFile(chapters, order), c.named) << c.shape;
  }
}

TEST_F(EpubKernelTest, TheBooksStyleSheetSurvivesAFontSizeChange) {
  const auto kernel = open(importedBook(home()));
  ASSERT_NE(kernel, nullptr);
  // The cover's title is red in the book's own sheet.
  const auto before = kernel->imageOfPageNumber_inChapterNumber(0, 0);
  ASSERT_NE(before, nullptr);
  EXPECT_TRUE(hasRedInk(*before));
  const auto linesBefore = inkBands(*before).size();

  style_->setNumberOfCharsOneLine(8);
  kernel->syncPageStyleSettingToKernel();
  const auto after = kernel->imageOfPageNumber_inChapterNumber(0, 0);
  ASSERT_NE(after, nullptr);
  EXPECT_NE(inkBands(*after).size(), linesBefore);  // laid out again, larger
  EXPECT_TRUE(hasRedInk(*after));
}

TEST_F(EpubKernelTest, APoemBrokenWithBrShowsOneVerseALine) {
  const auto kernel = open(importedBook(home()));
  ASSERT_NE(kernel, nullptr);
  const auto page = kernel->imageOfPageNumber_inChapterNumber(0, 1);
  ASSERT_NE(page, nullptr);
  if (std::getenv("QV_KEEP_IMAGES") != nullptr)
    page->writePNGToFile(home() + "/poem.png");
  // The title and four verses, each verse starting at the text's left edge
  // (the margin is 20 pixels), which run-on text would not.
  const auto bands = inkBands(*page);
  ASSERT_EQ(bands.size(), 5u);
  for (size_t i = 1; i < bands.size(); ++i) {
    const int left = leftmostInk(*page, bands[i].first, bands[i].second);
    EXPECT_GE(left, 20) << "verse " << i;
    EXPECT_LE(left, 26) << "verse " << i;
  }
  // The break adds no element: the page holds the characters and nothing more.
  int32_t first = -1, last = -1;
  ASSERT_TRUE(kernel->getPageStartIndex_endIndex_withPageNumber_inOutline(&first, &last, 0,
                                                                          kernel->outlines()[1]));
  EXPECT_EQ(first, 0);
  const auto model = pageOf(kernel->outlines()[1], 0);
  model->setStartElementIndex(first);
  model->setEndElementIndex(last);
  // The text shows the verses' line breaks.
  EXPECT_EQ(kernel->getContentByPage(model), "静夜思床前明月光，\n疑是地上霜。\n举头望明月，\n低头思故乡。");
}

TEST_F(EpubKernelTest, TheShownGalleryPictureAnswersTapsAndSelections) {
  const std::string folder = home() + "/books/gallery";
  kernel_test::writeEpubFolder(
      folder,
      {{"g.xhtml",
        "<p>甲乙</p>\n<div class=\"qv-gallery\">"
        "<div><p><img src=\"images/a.png\" width=\"100\" height=\"60\"/></p><p>第一幅画</p></div>"
        "<div><p><img src=\"images/b.png\" width=\"100\" height=\"60\"/></p><p>第二幅画</p></div>"
        "</div>\n<p>之后</p>\n"}},
      {{"g", "g.xhtml"}}, {"a.png", "b.png"});
  const auto kernel = open(folder);
  ASSERT_NE(kernel, nullptr);
  const auto outline = kernel->outlines()[0];
  ASSERT_NE(kernel->imageOfPageNumber_inChapterNumber(0, 0), nullptr);
  const auto page = pageOf(outline, 0);
  int32_t first = -1, last = -1;
  ASSERT_TRUE(kernel->getPageStartIndex_endIndex_withPageNumber_inOutline(&first, &last, 0, outline));
  page->setStartElementIndex(first);
  page->setEndElementIndex(last);

  pf::Ref<QVClickResult> picture;
  std::string touched;  // every character a point on the page selects
  for (double y = 1; y < 240; y += 2) {
    for (double x = 1; x < 160; x += 2) {
      const pf::Point p{x, y};
      if (auto hit = kernel->clickOnPage_atPoint(page, p); hit && hit->type() == 8)
        picture = hit;
      if (auto text = kernel->selectContentOnPage_startPoint_endPoint_error(page, p, p, nullptr))
        touched += *text;
    }
  }
  // The first sub-page is the one shown.
  ASSERT_NE(picture, nullptr);
  EXPECT_NE(picture->imgSrc().find("a.png"), std::string::npos);
  EXPECT_EQ(picture->images().size(), 1u);
  EXPECT_NE(touched.find("一"), std::string::npos);
  EXPECT_EQ(touched.find("二"), std::string::npos);

  // A drag over the whole page, and the page's text, leave the hidden
  // sub-page out.
  const auto head = kernel->selectedRectsOnPage_startIndex_endIndex_error(page, first, first, nullptr);
  const auto tail = kernel->selectedRectsOnPage_startIndex_endIndex_error(page, last, last, nullptr);
  ASSERT_TRUE(head && tail);
  ASSERT_FALSE(head->empty() || tail->empty());
  const auto dragged = kernel->selectContentOnPage_startPoint_endPoint_error(
      page, middleLeft(head->front()), middleRight(tail->back()), nullptr);
  ASSERT_TRUE(dragged);
  EXPECT_EQ(*dragged, "甲乙第一幅画之后");
  EXPECT_EQ(kernel->getContentByPage(page), "甲乙第一幅画之后");
}

TEST_F(EpubKernelTest, WhatTheEngineKeepsStaysFlatFromTheFirstPageToTheLast) {
  // Chapters of many short paragraphs, each with a picture: every chapter's
  // laid-out reader weighs megabytes, and the chapters together far more
  // than the 16 MB the memory may grow by across the book.
  constexpr int kChapters = 10;
  std::vector<EpubFile> files;
  std::vector<EpubNavPoint> toc;
  std::vector<std::string> pictures;
  for (int c = 0; c < kChapters; ++c) {
    const std::string name = std::string("c").append(std::to_string(c)).append(".xhtml");
    const std::string picture = std::string("p").append(std::to_string(c)).append(".png");
    std::string body = "<p><img src=\"images/" + picture + "\" alt=\"图\"/></p>\n";
    for (int p = 0; p < 8000; ++p) body += "<p>甲</p>\n";
    files.push_back({name, body});
    toc.push_back({"第" + std::to_string(c + 1) + "章", name});
    pictures.push_back(picture);
  }
  const std::string folder = home() + "/books/pictures";
  kernel_test::writeEpubFolder(folder, files, toc, pictures);
  const auto kernel = open(folder);
  ASSERT_NE(kernel, nullptr);
  // As a reader meets it: the first page, then the whole book counted, then
  // the book read to its last page.
  BookCache* cache = Application::instance()->bookCache();
  ASSERT_NE(kernel->imageOfPageNumber_inChapterNumber(0, 0), nullptr);
  const size_t afterFirst = cache->keptReaderBytes();
  CountResult counted;
  ASSERT_TRUE(count(kernel, &counted)->finished.load());
  const QVOutlineList outlines = kernel->outlines();
  ASSERT_EQ(outlines.size(), static_cast<size_t>(kChapters));
  size_t largest = 0;
  for (uint32_t k = 0; k < outlines.size(); ++k) {
    const uint32_t pages = outlines[k]->pageCount();
    ASSERT_GT(pages, 0u);
    ASSERT_NE(kernel->imageOfPageNumber_inChapterNumber(pages - 1, k), nullptr);
    largest = std::max(largest, cache->keptReaderBytes());
  }
  const size_t afterLast = cache->keptReaderBytes();
  // The book is big enough to tell: each reader weighs over a megabyte.
  EXPECT_GT(afterFirst, size_t{1} << 20);
  EXPECT_LT(afterLast - std::min(afterLast, afterFirst), size_t{16} << 20);
  EXPECT_LE(largest, BookCache::kMaxReaderBytes + afterFirst);
}

}  // namespace
