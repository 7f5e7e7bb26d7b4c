/*
 * Runs the PDF kernel against small books built on the fly and checks its page fitting, drawing,
 * outline, loading, password, cancelling and memory behaviour. A fixture gives each kernel test a
 * home directory and the kernel's factory registration. A test then writes a PDF, loads it into a
 * kernel, asks for images or outline entries, and reads the last draw result to tell a whole page
 * from a failed or cancelled one. Two subclasses override the context hook, one to look inside the
 * PDF record and one to make it fail. Other cases share kernels between threads, or open a PDF
 * found on the machine.
 */
#include "kernel/qv_pdf_kernel.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

#include "base/log/log.h"
#include "engine/base/heap_bytes_test_support.h"
#include "kernel/kernel_test_support.h"
#include "kernel/pdf/pdf_test_fixtures.h"
#include "kernel/qv_render_operation.h"
#include "platform/runtime/main_loop.h"


namespace {

namespace fs = std::filesystem;
using kernel_test::KernelTest;

using kernel_test::inkedPixels;

// Compares the colour bits alone, so the alpha byte never decides the answer. An image without
// pixels also counts as white, which is why callers check for a null image first.
bool allWhite(const pf::gfx::Image& image) {
  for (int y = 0; y < image.pixelHeight(); ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) {
      if ((image.pixelAt(x, y) & 0xFFFFFF) != 0xFFFFFF)
        return false;
    }
  }
  return true;
}

// Counts matching lines, not matches: a line holding the fragment twice adds one. The lines are
// copied into a local first so that both iterators belong to the same list.
int countLines(const QVLogCapture& log, const std::string& fragment) {
  const auto lines = log.lines();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(fragment) != std::string::npos;
  }));
}

class PdfKernelTest : public KernelTest {
 protected:
  // The base set-up has to come first, because home() is used straight after it. The resource path
  // is in place before a test makes its first kernel.
  void SetUp() override {
    KernelTest::SetUp();
    QVPdfKernel::setResourcePath(home() + "/Library");
    // Other suites in this program install scripted kernels in the factory.
    QVPdfKernel::registerWithKernelFactory();
  }

  std::string write(const std::string& name, const pdffix::Document& doc) {
    return writeFile(name, pdffix::build(doc));
  }
  // Uses EXPECT rather than ASSERT because a fatal assertion cannot return from a function with a
  // result. A failed creation is therefore reported here and the null kernel still goes back to
  // the test.
  static pf::Ref<QVPdfKernel> kernel() {
    auto k = pf::make<QVPdfKernel>();
    EXPECT_NE(k, nullptr);
    return k;
  }
};

// ---- Fitting ----

TEST(PdfKernelFitting, FitsThePageIntoTheTargetKeepingItsProportions) {
  // Width is tried first: 595x842 into 640x1136 gives 640 wide and 640*842/595 = 905.7, cut to
  // 905. Into 1136x640 that way would be 1607 high, too tall, so height decides: 640*595/842 =
  // 452.3, cut to 452. The scale multiplies the cut size, hence 1810 at scale 2 rather than 1811.
  const struct {
    int pageW, pageH;
    double targetW, targetH;
    float scale;
    double w, h;
  } cases[] = {
      {595, 842, 640, 1136, 1, 640, 905},
      {595, 842, 640, 1136, 2, 1280, 1810},
      {842, 595, 640, 1136, 1, 640, 452},
      {595, 842, 1136, 640, 1, 452, 640},
      // Equal proportions go by width: by height this would be 594 wide.
      {595, 842, 595, 842, 1, 595, 842},
      {600, 800, 300, 400, 1, 300, 400},
      // The target is truncated to whole pixels before anything else.
      {595, 842, 640.9, 1136.7, 1, 640, 905},
      {595, 842, 1136.99, 640.99, 1, 452, 640},
      // The scale applies to the whole-pixel size, truncated again.
      {595, 842, 640, 1136, 1.5f, 960, 1357},
      {595, 842, 640, 1136, 0.5f, 320, 452},
  };
  for (const auto& c : cases) {
    const auto fitted = QVPdfKernel::fitPageSize(c.pageW, c.pageH, c.targetW, c.targetH, c.scale);
    // Fatal on purpose: the next check dereferences the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(fitted.has_value()) << c.pageW << "x" << c.pageH << " into " << c.targetW << "x"
                                    << c.targetH;
    EXPECT_EQ(*fitted, (pf::Size{c.w, c.h}))
        << c.pageW << "x" << c.pageH << " into " << c.targetW << "x" << c.targetH << " at "
        << c.scale << " gave " << fitted->width << "x" << fitted->height;
  }
}

TEST(PdfKernelFitting, SizesThatCannotMakeAnImageGiveNothing) {
  // NaN compares false with everything, so a range check written as "reject if not above zero"
  // catches it while "reject if zero or less" lets it through. The NaN rows keep that difference
  // covered for both the target and the scale.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each row breaks one step of the calculation. The thin page is bound by height, and
  // 1136*1/100000 = 0.01 is cut to a width of 0. At scale 0.001 the width 640 becomes 0.64, again
  // 0. The 9000x9000 row makes 81 million pixels, while 8192x8192, about 67 million, is still
  // accepted after the loop.
  const struct {
    const char* why;
    int pageW, pageH;
    double targetW, targetH;
    float scale;
  } cases[] = {
      {"page without width", 0, 842, 640, 1136, 1},
      {"page without height", 595, 0, 640, 1136, 1},
      {"negative page", -595, 842, 640, 1136, 1},
      {"zero target", 595, 842, 0, 0, 1},
      {"target below a pixel", 595, 842, 0.9, 1136, 1},
      {"negative target", 595, 842, -640, 1136, 1},
      {"NaN target", 595, 842, nan, 1136, 1},
      {"infinite target", 595, 842, inf, 1136, 1},
      {"target beyond 32 bits", 595, 842, 1e12, 1e12, 1},
      {"zero scale", 595, 842, 640, 1136, 0},
      {"negative scale", 595, 842, 640, 1136, -2},
      {"NaN scale", 595, 842, 640, 1136, std::numeric_limits<float>::quiet_NaN()},
      {"scaled below a pixel", 595, 842, 640, 1136, 0.001f},
      {"a very thin page rounds to zero", 1, 100000, 640, 1136, 1},
      {"wider than the layer draws", 595, 842, 20000, 30000, 1},
      {"too many pixels", 1000, 1000, 9000, 9000, 1},
      {"scale overflows", 595, 842, 640, 1136, 1e30f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QVPdfKernel::fitPageSize(c.pageW, c.pageH, c.targetW, c.targetH, c.scale),
              std::nullopt)
        << c.why;
  }
  // The largest the layer accepts still fits.
  EXPECT_EQ(QVPdfKernel::fitPageSize(1000, 1000, 8192, 8192, 1), (pf::Size{8192, 8192}));
}

// Follows one book through the fitted size and the drawn image, which must agree. Page 0 is
// portrait and page 1 landscape, so both proportions are covered.
TEST_F(PdfKernelTest, FitsAndDrawsPagesOfTheOpenBook) {
  const std::string path = write("book.pdf", pdffix::standardBook());
  auto k = kernel();
  ASSERT_TRUE(k->loadDocumentWithFilePath(path));
  EXPECT_EQ(k->documentPath(), path);
  EXPECT_EQ(k->totalPageNumber(), 3u);
  EXPECT_FALSE(k->isNeedPassword());

  // Filled with a marker so that a write to it would show. A target that fits to nothing returns a
  // zero size and leaves the error alone; the error is reserved for a kernel without a context.
  pf::Error error{"untouched", 7, ""};
  EXPECT_EQ(k->fitPageNumber_withSize_atScale_error(0, {640, 1136}, 2, &error),
            (pf::Size{1280, 1810}));
  EXPECT_EQ(k->fitPageNumber_withSize_atScale_error(1, {640, 1136}, 1, &error),
            (pf::Size{640, 452}));
  EXPECT_EQ(k->fitPageNumber_withSize_atScale_error(0, {0, 1136}, 1, &error), (pf::Size{}));
  EXPECT_EQ(error.domain, "untouched");

  // Page 0 has a red square in its top-left corner, page 2 a blue one: the
  // bytes are red, green, blue, so swapping them would show in the colours.
  const auto first = k->imageOfPageNumber_withSize_atScale(0, {640, 1136}, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(k->lastDrawResult(), kPdfDrawOk);
  EXPECT_EQ(first->pixelWidth(), 640);
  EXPECT_EQ(first->pixelHeight(), 905);
  EXPECT_EQ(first->scale(), 1.0);
  // Pixels read as alpha, red, green, blue from the high byte down, so opaque red is 0xFFFF0000
  // and opaque blue 0xFF0000FF.
  EXPECT_EQ(first->pixelAt(10, 10), 0xFFFF0000u);
  EXPECT_EQ(first->pixelAt(600, 10), 0xFFFFFFFFu);
  EXPECT_GT(inkedPixels(*first), 500);

  const auto last = k->imageOfPageNumber_withSize_atScale(2, {640, 1136}, 1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->pixelAt(10, 10), 0xFF0000FFu);

  const auto landscape = k->imageOfPageNumber_withSize_atScale(1, {640, 1136}, 2);
  ASSERT_NE(landscape, nullptr);
  EXPECT_EQ(landscape->pixelWidth(), 1280);
  // The height is 904 and not 905 because 640*595/842 = 452.3 is cut to 452 before it is doubled.
  EXPECT_EQ(landscape->pixelHeight(), 904);

  // The screen (320 x 568 points at scale 2) sizes the plain variant; the
  // chapter does not matter for a PDF.
  const auto screen = k->imageOfPageNumber(0);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->pixelWidth(), 640);
  EXPECT_EQ(screen->pixelHeight(), 905);
  // Chapter 99 does not exist in this book; the blue corner shows that page 2 was drawn
  // regardless.
  const auto inChapter = k->imageOfPageNumber_inChapterNumber(2, 99);
  ASSERT_NE(inChapter, nullptr);
  EXPECT_EQ(inChapter->pixelAt(10, 10), 0xFF0000FFu);

  // Sizes that fit to nothing give no image rather than an empty buffer.
  EXPECT_EQ(k->imageOfPageNumber_withSize_atScale(0, {0, 0}, 1), nullptr);
  EXPECT_EQ(k->imageOfPageNumber_withSize_atScale(0, {640, 1136}, 0), nullptr);
  // Scale 100 would need 64000x90500 pixels, beyond what fitting accepts, so the answer is null
  // just as for a zero size.
  EXPECT_EQ(k->imageOfPageNumber_withSize_atScale(0, {640, 1136}, 100), nullptr);
}

TEST_F(PdfKernelTest, AMissingPageDrawsWhiteAndSaysSo) {
  auto k = kernel();
  ASSERT_TRUE(k->loadDocumentWithFilePath(write("book.pdf", pdffix::standardBook())));
  // Page 3 is the first past the end of this three-page book, since pages count from 0. 0xFFFFFFFF
  // becomes -1 when taken as a signed 32-bit number, so it also covers a negative page index.
  for (uint32_t page : {3u, 1000u, 0xFFFFFFFFu}) {
    const auto image = k->imageOfPageNumber_withSize_atScale(page, {200, 200}, 1);
    // A page that cannot be drawn still gives an image. Callers have to read lastDrawResult to
    // tell it from a page that is really blank.
    ASSERT_NE(image, nullptr) << page;
    EXPECT_EQ(k->lastDrawResult(), kPdfDrawFailed) << page;
    EXPECT_TRUE(allWhite(*image)) << page;
  }
  // Without a document nothing is drawn either, and nothing breaks.
  k->unloadDocument();
  const auto image = k->imageOfPageNumber_withSize_atScale(0, {200, 200}, 1);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(allWhite(*image));
}

// ---- Outline ----

TEST_F(PdfKernelTest, OutlineListsThreeLevelsAndNamesTheEntryOfAPage) {
  // Entries come as a flat list in reading order, with the tree kept in level and parent.
  auto k = kernel();
  ASSERT_TRUE(k->loadDocumentWithFilePath(write("book.pdf", pdffix::standardBook())));
  const auto outlines = k->outlines();
  // The parent is an index into this same list, and 0xFFFFFFFF marks a top-level entry. A parent
  // need not be exactly one level up: the fourth entry has level 2, yet its parent is entry 0 at
  // level 0.
  const struct {
    const char* title;
    uint32_t level, page, parent;
  } expected[] = {{"Chapter 1", 0, 0, 0xFFFFFFFF},
                  {"Section 1.1", 1, 0, 0},
                  {"Sub 1.1.1", 2, 1, 1},
                  {"Child of untitled", 2, 2, 0},
                  {"Chapter 2", 0, 2, 0xFFFFFFFF}};
  ASSERT_EQ(outlines.size(), std::size(expected));
  for (size_t i = 0; i < outlines.size(); ++i) {
    EXPECT_EQ(outlines[i]->text(), expected[i].title) << i;
    EXPECT_EQ(outlines[i]->level(), expected[i].level) << i;
    EXPECT_EQ(outlines[i]->pageNumber(), expected[i].page) << i;
    EXPECT_EQ(outlines[i]->parentIndex(), expected[i].parent) << i;
    EXPECT_EQ(outlines[i]->orderIndex(), i);
    EXPECT_EQ(outlines[i]->outlineIndex(), i);
  }
  // Kept: the same entries on every request, and the chapters are them too.
  EXPECT_EQ(k->outlines(), outlines);
  EXPECT_EQ(k->chapters(), outlines);
  // A fresh read makes new entries.
  const auto fresh = k->outlinesOfDocument();
  ASSERT_TRUE(fresh.has_value());
  ASSERT_EQ(fresh->size(), outlines.size());
  // Compares the references, not the contents: a fresh read describes the same outline with
  // different objects, while outlines() above hands back the very same ones.
  EXPECT_NE((*fresh)[0], outlines[0]);

  EXPECT_EQ(k->outlineIdWhichContainsPageNumber(0), 1u);  // the deepest entry at page 0
  EXPECT_EQ(k->outlineIdWhichContainsPageNumber(1), 2u);
  // Entries 3 and 4 both start on page 2, and the later one wins.
  EXPECT_EQ(k->outlineIdWhichContainsPageNumber(2), 4u);
}

TEST_F(PdfKernelTest, EntryOfAPageIsTheLastOneStartingAtOrBeforeIt) {
  pdffix::Document doc = pdffix::plainPages(12);
  const std::string plain = write("plain.pdf", doc);
  // The entries start on pages 2, 5 and 9. Page 7 lies past 5 but before 9, so it belongs to entry
  // 1. Pages 0 and 1 come before the first entry and belong to none, while a page far past the end
  // still belongs to the last one.
  doc.outline = {{"At two", true, 2, "", {}}, {"At five", true, 5, "", {}}, {"At nine", true, 9, "", {}}};
  const std::string book = write("book.pdf", doc);

  auto k = kernel();
  ASSERT_TRUE(k->loadDocumentWithFilePath(book));
  const struct {
    uint32_t page, entry;
  } cases[] = {{7, 1}, {5, 1}, {9, 2}, {11, 2}, {2, 0}, {1, QVKernel::kNotFound},
               {0, QVKernel::kNotFound}, {0xFFFFFFFF, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(k->outlineIdWhichContainsPageNumber(c.page), c.entry) << "page " << c.page;
  }

  // A book without an outline: empty lists, no entry for any page. Loading
  // it drops the previous book's entries.
  ASSERT_TRUE(k->loadDocumentWithFilePath(plain));
  EXPECT_TRUE(k->outlines().empty());
  EXPECT_TRUE(k->chapters().empty());
  for (uint32_t page : {0u, 5u, 9u})
    EXPECT_EQ(k->outlineIdWhichContainsPageNumber(page), QVKernel::kNotFound);
}

// ---- Loading ----

TEST_F(PdfKernelTest, LoadingTheOpenPathAgainDoesNotReopenIt) {
  const std::string path = write("book.pdf", pdffix::standardBook());
  auto k = kernel();
  // The capture starts before the first load, so that the count further down covers both loads and
  // a second open would make it 2.
  QVLogCapture log;
  ASSERT_TRUE(k->loadDocumentWithFilePath(path));
  const auto outlines = k->outlines();
  ASSERT_TRUE(k->loadDocumentWithFilePath(path));
  EXPECT_EQ(countLines(log, "打开 pdf 成功"), 1);
  EXPECT_EQ(k->outlines(), outlines);  // not rebuilt either
  EXPECT_EQ(k->totalPageNumber(), 3u);
}

// Every failing path goes through the same kernel, straight after a good book. This shows that a
// failed load drops the old pages and outline instead of leaving them on view.
TEST_F(PdfKernelTest, FilesThatCannotBeOpenedAnswerNoAndLeaveNoPages) {
  const std::string book = pdffix::build(pdffix::standardBook());
  const std::string good = writeFile("good.pdf", book);
  // Cut inside its first object: nothing is left for a repair to find.
  const std::string truncated = writeFile("truncated.pdf", book.substr(0, 30));
  const std::string text = writeFile("notes.pdf", "Plain text that is named like a PDF.\n");
  // Creates a directory whose name ends in .pdf, so the check for folders cannot lean on the
  // extension.
  writeFile("folder.pdf/inside", "x");
  // keepsPath separates two stages of failure. A path turned down before opening (empty, missing,
  // a folder) leaves documentPath empty, while a file that was tried and failed to open stays
  // recorded there.
  const struct {
    std::string path;
    const char* log;
    bool keepsPath;
  } cases[] = {
      {"", "路径为空!", false},
      {home() + "/missing.pdf", "文件不存在!", false},
      {home() + "/folder.pdf", "该路径是文件夹!", false},
      {truncated, "打开 pdf 失败!", true},
      {text, "打开 pdf 失败!", true},
  };
  auto k = kernel();
  for (const auto& c : cases) {
    // Reloads the good book each round; otherwise the zero page count below could be left over
    // from the previous row. The capture is made after this load, so it holds messages of the
    // failing path only.
    ASSERT_TRUE(k->loadDocumentWithFilePath(good));
    QVLogCapture log;
    EXPECT_FALSE(k->loadDocumentWithFilePath(c.path)) << c.path;
    EXPECT_TRUE(log.contains(c.log)) << c.path;
    EXPECT_EQ(k->totalPageNumber(), 0u) << c.path;
    EXPECT_TRUE(k->outlines().empty()) << c.path;
    EXPECT_FALSE(k->isNeedPassword()) << c.path;
    EXPECT_EQ(k->documentPath(), c.keepsPath ? c.path : std::string()) << c.path;
    // The path of a failed open is kept, but asking for it again must not
    // pass for a loaded book.
    EXPECT_FALSE(k->loadDocumentWithFilePath(c.path)) << c.path;
    EXPECT_EQ(k->totalPageNumber(), 0u) << c.path;
  }
  // The same kernel opens the next good book.
  ASSERT_TRUE(k->loadDocumentWithFilePath(good));
  EXPECT_EQ(k->totalPageNumber(), 3u);
}

// The upper-case extension checks that the factory picks this kernel whatever the case of the file
// name.
TEST_F(PdfKernelTest, TheFactoryOpensPdfFilesWithThisKernel) {
  const std::string path = write("Book.PDF", pdffix::standardBook());
  const auto k = pf::cast<QVPdfKernel>(QVKernel::kernelByLoadingDocumentPath(path));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->documentPath(), path);
  EXPECT_EQ(k->totalPageNumber(), 3u);
  EXPECT_EQ(k->outlines().size(), 5u);
  // Not paginated in the background: the screens read totalPageNumber.
  bool called = false;
  k->getTotalPageCountWithCompletion([&](bool, uint32_t) { called = true; });
  // Lets the main loop run until it is idle, within the time bound, so a completion posted to it
  // would have arrived before the flag is read.
  ASSERT_TRUE(pf::MainLoop::main().settle(kernel_test::kBound));
  EXPECT_FALSE(called);

  // A damaged book still gives a kernel, with no pages.
  const auto damaged =
      pf::cast<QVPdfKernel>(QVKernel::kernelByLoadingDocumentPath(writeFile("bad.pdf", "junk")));
  ASSERT_NE(damaged, nullptr);
  EXPECT_EQ(damaged->totalPageNumber(), 0u);
}

// Closing one kernel must not disturb another that is still drawing. The reader's page 1 is drawn
// before and after the other kernel goes away, and the two images must encode to the same PNG
// bytes.
TEST_F(PdfKernelTest, TwoKernelsKeepTheirOwnDocuments) {
  const std::string a = write("a.pdf", pdffix::standardBook());
  const std::string b = write("b.pdf", pdffix::plainPages(5, 842, 595));
  auto reader = kernel();
  auto coverMaker = kernel();
  ASSERT_TRUE(reader->loadDocumentWithFilePath(a));
  ASSERT_TRUE(coverMaker->loadDocumentWithFilePath(b));
  const auto before = reader->imageOfPageNumber_withSize_atScale(1, {400, 400}, 1);
  ASSERT_NE(before, nullptr);
  const auto cover = coverMaker->imageOfPageNumber_withSize_atScale(0, {100, 100}, 1);
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(cover->pixelWidth(), 100);
  // The landscape page of 842x595 goes by width into 100x100: 100*595/842 = 70.7, cut to 70.
  EXPECT_EQ(cover->pixelHeight(), 70);
  coverMaker = nullptr;  // its fonts go with it
  EXPECT_EQ(reader->totalPageNumber(), 3u);
  const auto after = reader->imageOfPageNumber_withSize_atScale(1, {400, 400}, 1);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->pngData(), before->pngData());
}

// ---- Passwords ----

class PdfKernelPasswordTest : public PdfKernelTest {
 protected:
  // Makes the encrypted copy with an outside tool. A skip raised in set-up keeps the test body
  // from running, so machines without the tool report a skip and not a failure. The file's
  // existence is checked besides the exit status, and the quotes keep paths with spaces in one
  // piece.
  void SetUp() override {
    PdfKernelTest::SetUp();
    plain_ = write("plain.pdf", pdffix::standardBook());
    locked_ = home() + "/locked.pdf";
    const std::string command =
        "mutool clean -E aes-128 -U user -O owner '" + plain_ + "' '" + locked_ + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !fs::exists(locked_))
      GTEST_SKIP() << "mutool (mupdf-tools) is not available to encrypt the fixture";
  }
  std::string plain_, locked_;
};

// The password answer outlives the refused load, since a screen asks for it after loading has
// returned false. It changes with the next successful load or with unloading, and the steps below
// go through both.
TEST_F(PdfKernelPasswordTest, AProtectedBookIsRefusedAndSaysWhy) {
  auto k = kernel();
  QVLogCapture log;
  EXPECT_FALSE(k->loadDocumentWithFilePath(locked_));
  EXPECT_TRUE(k->isNeedPassword());
  EXPECT_TRUE(log.contains("password-protected"));
  EXPECT_EQ(k->totalPageNumber(), 0u);
  EXPECT_TRUE(k->outlines().empty());
  // The page it cannot read is white, never scrambled content.
  const auto image = k->imageOfPageNumber_withSize_atScale(0, {100, 100}, 1);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(allWhite(*image));
  // Loading it again is refused again.
  EXPECT_FALSE(k->loadDocumentWithFilePath(locked_));
  EXPECT_TRUE(k->isNeedPassword());

  // The next book answers for itself, and so does an unloaded kernel.
  ASSERT_TRUE(k->loadDocumentWithFilePath(plain_));
  EXPECT_FALSE(k->isNeedPassword());
  EXPECT_FALSE(k->loadDocumentWithFilePath(locked_));
  EXPECT_TRUE(k->isNeedPassword());
  k->unloadDocument();
  EXPECT_FALSE(k->isNeedPassword());

  // Through the factory, as the reading screen and the cover maker get it.
  const auto fromFactory = pf::cast<QVPdfKernel>(QVKernel::kernelByLoadingDocumentPath(locked_));
  ASSERT_NE(fromFactory, nullptr);
  EXPECT_TRUE(fromFactory->isNeedPassword());
  EXPECT_EQ(fromFactory->totalPageNumber(), 0u);
}

// ---- Fonts and memory ----

// A kernel whose PDF record the test can look into.
class RecordShowingKernel : public QVPdfKernel {
 public:
  // Borrowed from the kernel that fills it, so it may be read only while that kernel lives. It
  // stays null until the kernel's initializer calls makeContext.
  pdf_context_s* record = nullptr;

 protected:
  // Notes the record and leaves the real work to the base class, so this kernel behaves like the
  // normal one.
  bool makeContext(pdf_context_s* pdf) override {
    record = pdf;
    return QVPdfKernel::makeContext(pdf);
  }
};

// The order of the draws matters: the pages that need no CJK face come first, because once page 1
// has been drawn the faces stay provided and their absence can no longer be checked.
TEST_F(PdfKernelTest, TheSystemsCjkFacesAreLookedUpOnlyForAPageThatNeedsOne) {
  auto k = pf::make<RecordShowingKernel>();
  ASSERT_NE(k, nullptr);
  ASSERT_NE(k->record, nullptr);
  ASSERT_TRUE(k->loadDocumentWithFilePath(write("book.pdf", pdffix::standardBook())));
  // Pages 0 and 2 use Helvetica alone (the CJK font is among their
  // resources, unused): nothing asks for the system's faces.
  for (const uint32_t page : {0u, 2u}) {
    ASSERT_NE(k->imageOfPageNumber_withSize_atScale(page, {320, 480}, 1), nullptr);
    EXPECT_EQ(k->lastDrawResult(), kPdfDrawOk);
  }
  EXPECT_FALSE(k->record->fonts.cjkFacesProvided);
  for (const auto& styles : k->record->fonts.cjkFaces) {
    for (const auto& face : styles) EXPECT_TRUE(face.file.empty()) << face.file;
  }

  // Page 1's CJK font is not embedded: its draw finds the faces, which are
  // the ones the process looks up.
  const auto cjk = k->imageOfPageNumber_withSize_atScale(1, {320, 480}, 1);
  ASSERT_NE(cjk, nullptr);
  EXPECT_TRUE(k->record->fonts.cjkFacesProvided);
  const auto& faces = QVPdfKernel::systemCjkFaces();
  // The table is indexed by ordering (four) and then by serif (0 or 1). File and index are
  // compared together because one font file can hold several faces.
  for (int ordering = 0; ordering < 4; ++ordering) {
    for (int serif = 0; serif < 2; ++serif) {
      EXPECT_EQ(k->record->fonts.cjkFaces[ordering][serif].file, faces[ordering][serif].file);
      EXPECT_EQ(k->record->fonts.cjkFaces[ordering][serif].index, faces[ordering][serif].index);
    }
  }
  EXPECT_GT(inkedPixels(*cjk), 100);
}

using heap_testing::liveHeapBytes;

// Each page brings its own font, so anything kept per page would add up over the book. The limit
// of 16 MB over the 1999 later pages is about 8.2 KB a page, far less than keeping each page's
// font would take.
TEST_F(PdfKernelTest, DrawingTwoThousandPagesInOrderKeepsMemoryFlat) {
  constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  const std::string font = pdffix::readFile(kFont);
  if (font.empty())
    GTEST_SKIP() << kFont << " (fonts-dejavu-core) is missing";
  constexpr uint32_t kPages = 2000;
  const std::string path = write("parts.pdf", pdffix::pagesWithTheirOwnFonts(kPages, font));
  auto k = kernel();
  ASSERT_TRUE(k->loadDocumentWithFilePath(path));
  ASSERT_EQ(k->totalPageNumber(), kPages);

  constexpr double kMegabyte = 1024.0 * 1024.0;
  double first = 0;
  double most = 0;
  uint32_t mostAt = 0;
  for (uint32_t page = 0; page < kPages; ++page) {
    const auto image = k->imageOfPageNumber_withSize_atScale(page, {320, 480}, 1);
    ASSERT_NE(image, nullptr) << page;
    ASSERT_EQ(k->lastDrawResult(), kPdfDrawOk) << page;
    if (page == 0) {
      // The page's own font drew its text.
      EXPECT_GT(inkedPixels(*image), 2000);
      // The baseline is taken after the first draw, so that one-time costs of opening and drawing
      // do not count as growth. One page image is alive here and at each later sample.
      first = static_cast<double>(liveHeapBytes()) / kMegabyte;
    } else if (page % 50 == 0 || page + 1 == kPages) {
      // Samples every 50th page and the last one, 40 in all, and keeps the highest, so a peak in
      // the middle is caught even if memory drops again by the end.
      const double now = static_cast<double>(liveHeapBytes()) / kMegabyte;
      if (now > most) {
        most = now;
        mostAt = page;
      }
    }
  }
  std::printf("live heap: %.1f MB after the first page, at most %.1f MB after it (page %u)\n", first, most,
              mostAt);
  EXPECT_LE(most - first, 16.0) << "after page " << mostAt << ": " << most << " MB, after the first "
                                << first << " MB";
}

// ---- Without a context ----

class ContextlessKernel : public QVPdfKernel {
 protected:
  // Returning false makes init() fail, and pf::make then gives null instead of a half-built
  // kernel.
  bool makeContext(pdf_context_s*) override { return false; }
};

// Covers a kernel whose initializer failed: each call has to cope with the missing context and
// give its empty answer.
TEST_F(PdfKernelTest, WithoutAContextEveryOperationAnswersEmpty) {
  {
    QVLogCapture log;
    EXPECT_EQ(pf::make<ContextlessKernel>(), nullptr);
    EXPECT_TRUE(log.contains("PDF 上下文初始化失败!"));
  }
  // Built around the failed initializer, the way a caller that ignored it
  // would hold one.
  auto k = std::make_shared<ContextlessKernel>();
  EXPECT_FALSE(k->init());
  const std::string path = write("book.pdf", pdffix::standardBook());

  pf::Error error;
  EXPECT_EQ(k->fitPageNumber_withSize_atScale_error(0, {640, 1136}, 1, &error), (pf::Size{0, 0}));
  EXPECT_EQ(error.domain, QVPdfKernel::kErrorDomain);
  EXPECT_EQ(error.code, 100);
  EXPECT_EQ(error.message, "内核使用错误: _pdfCtx 未创建");
  // The error pointer is optional; passing null must give the same zero size.
  EXPECT_EQ(k->fitPageNumber_withSize_atScale_error(0, {640, 1136}, 1, nullptr), (pf::Size{}));

  EXPECT_FALSE(k->loadDocumentWithFilePath(path));
  EXPECT_EQ(k->totalPageNumber(), 0u);
  EXPECT_EQ(k->outlinesOfDocument(), std::nullopt);
  EXPECT_TRUE(k->outlines().empty());
  EXPECT_EQ(k->outlineIdWhichContainsPageNumber(0), QVKernel::kNotFound);
  // Null here, unlike the white image that a kernel with a context returns when no document is
  // open.
  EXPECT_EQ(k->imageOfPageNumber_withSize_atScale(0, {640, 1136}, 1), nullptr);
  EXPECT_EQ(k->imageOfPageNumber(0), nullptr);
  EXPECT_FALSE(k->isNeedPassword());
  k->cancel();
  k->unloadDocument();
}

// ---- Cancelling ----

TEST_F(PdfKernelTest, ACancelFromAnotherThreadStopsTheDrawEarly) {
  // A page slow enough to be interrupted. A second kernel draws it undisturbed first, as the
  // measure for both the partial and the repeated image.
  const std::string path = write("heavy.pdf", pdffix::heavyPage(1000, 100));
  auto reference = kernel();
  ASSERT_TRUE(reference->loadDocumentWithFilePath(path));
  const auto complete = reference->imageOfPageNumber_withSize_atScale(0, {300, 420}, 1);
  ASSERT_NE(complete, nullptr);
  ASSERT_EQ(reference->lastDrawResult(), kPdfDrawOk);

  auto k = kernel();
  ASSERT_TRUE(k->loadDocumentWithFilePath(path));
  // A cancel while nothing draws is not carried into the next draw.
  k->cancel();
  ASSERT_NE(k->imageOfPageNumber_withSize_atScale(0, {30, 42}, 1), nullptr);
  EXPECT_EQ(k->lastDrawResult(), kPdfDrawOk);
  // Reopened, the page is recorded again on its next draw (the slow part).
  k->unloadDocument();
  ASSERT_TRUE(k->loadDocumentWithFilePath(path));

  // The draw resets the cancel request when it starts, so keep asking until
  // it ends: it finishes uncancelled only if no cancel got through while it
  // ran, which is what a cancel waiting for the kernel mutex would do.
  std::atomic<bool> done{false};
  // No fatal assertion may stand between starting this thread and joining it: returning early
  // would destroy a joinable std::thread, which ends the program.
  std::thread canceller([&] {
    while (!done.load()) {
      k->cancel();
      std::this_thread::yield();
    }
  });
  const auto cancelled = k->imageOfPageNumber_withSize_atScale(0, {300, 420}, 1);
  // Has to come before the join, because the thread loops until it sees this flag.
  done = true;
  canceller.join();
  EXPECT_EQ(k->lastDrawResult(), kPdfDrawCanceled);
  // What was drawn before the stop is kept over white: a partial page.
  ASSERT_NE(cancelled, nullptr);
  EXPECT_LT(inkedPixels(*cancelled), inkedPixels(*complete));

  // The next draw is whole again.
  const auto again = k->imageOfPageNumber_withSize_atScale(0, {300, 420}, 1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(k->lastDrawResult(), kPdfDrawOk);
  // Same bytes as the undisturbed kernel's image: the cancelled draw left nothing partial behind
  // for later draws to reuse.
  EXPECT_EQ(again->pngData(), complete->pngData());
}

// ---- Threads as the screens use them ----

TEST_F(PdfKernelTest, PagesDrawOnTheRenderQueueWhileTheMainThreadAsks) {
  // The kernel is shared by the render operations and this thread with no locking on the caller's
  // side, so its own locking is what the test exercises.
  auto k = kernel();
  ASSERT_TRUE(k->loadDocumentWithFilePath(write("book.pdf", pdffix::standardBook())));
  std::mutex mutex;
  std::vector<pf::Ref<pf::gfx::Image>> images(3);
  std::atomic<int> finished{0};
  for (uint32_t page = 0; page < 3; ++page) {
    // The block takes the page by value since the loop variable changes and goes away; the rest is
    // captured by reference and has to outlive the operations.
    ASSERT_TRUE(QVRenderOperation::addRenderWithIdentifier_usingBlock_error(
        "load:book.pdf," + std::to_string(page) + ",0",
        [&, page](const pf::Ref<QVRenderOperation>&) {
          auto image = k->imageOfPageNumber_withSize_atScale(page, {320, 568}, 2);
          // Taken after the draw, so the slow part runs without the lock. The counter goes up
          // after the image is stored, so a count of 3 means that all three are in place.
          std::lock_guard<std::mutex> lock(mutex);
          images[page] = std::move(image);
          ++finished;
        },
        nullptr));
  }
  // What the screen asks meanwhile; each answer must be whole whatever the
  // render thread is doing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(
                                                                  kernel_test::kBound);
  int rounds = 0;
  // Runs at least once even if the drawing is already finished, and the deadline stops it if an
  // operation never finishes.
  do {
    EXPECT_EQ(k->outlines().size(), 5u);
    EXPECT_EQ(k->outlineIdWhichContainsPageNumber(1), 2u);
    // Even rounds ask for page 0, odd ones for page 1. At 320 wide page 0 is 452.8 high, cut to
    // 452 and doubled to 904; at 640x1136 and scale 1 the same page gives 905, because the cut
    // comes before the scale.
    EXPECT_EQ(k->fitPageNumber_withSize_atScale_error(rounds % 2, {320, 568}, 2, nullptr),
              rounds % 2 == 0 ? (pf::Size{640, 904}) : (pf::Size{640, 452}));
    EXPECT_FALSE(k->isNeedPassword());
    ++rounds;
  } while (finished.load() < 3 && std::chrono::steady_clock::now() < deadline);
  QVRenderOperation::waitForPendingAdditions();
  ASSERT_EQ(finished.load(), 3);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(images[0]->pixelAt(10, 10), 0xFFFF0000u);
  EXPECT_EQ(images[1]->pixelHeight(), 452);
  EXPECT_EQ(images[2]->pixelAt(10, 10), 0xFF0000FFu);
}

// ---- A real book ----

// A PDF shipped with Debian's documentation, unpacked when it is gzipped.
std::string findRealPdf(const std::string& scratch) {
  // Plain files are preferred, as they can be used where they are. A packed one is unpacked into
  // the scratch directory.
  std::vector<fs::path> plain, packed;
  std::error_code ec;
  int visited = 0;
  // The error_code forms keep a missing or unreadable directory from throwing; an error ends the
  // walk with what was found so far. The cap of 200000 entries bounds the time spent on a large
  // tree.
  for (auto it = fs::recursive_directory_iterator(
           "/usr/share/doc", fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator() && ++visited < 200000; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The length test guards the subtraction: for a name shorter than four characters it would
    // wrap round and compare() would throw.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0)
      plain.push_back(it->path());
    if (name.size() > 7 && name.compare(name.size() - 7, 7, ".pdf.gz") == 0)
      packed.push_back(it->path());
  }
  // Directory order is not specified, so sorting makes repeated runs on one machine pick the same
  // file.
  std::sort(plain.begin(), plain.end());
  std::sort(packed.begin(), packed.end());
  if (!plain.empty())
    return plain.front().string();
  if (packed.empty())
    return {};
  gzFile in = gzopen(packed.front().c_str(), "rb");
  if (in == nullptr)
    return {};
  std::string bytes;
  char chunk[65536];
  int n = 0;
  // gzread returns 0 at the end and a negative number on error, and either ends the loop. The size
  // limit of 256 MB bounds the memory used.
  while ((n = gzread(in, chunk, sizeof chunk)) > 0 && bytes.size() < (size_t{256} << 20))
    bytes.append(chunk, static_cast<size_t>(n));
  gzclose(in);
  const std::string out = scratch + "/real.pdf";
  // An empty path, here as above, makes the caller skip its test.
  return pdffix::writeFile(out, bytes) ? out : std::string();
}

TEST_F(PdfKernelTest, ARealPdfFromTheSystemDocumentationOpensAndRenders) {
  const std::string path = findRealPdf(home());
  if (path.empty())
    GTEST_SKIP() << "no PDF under /usr/share/doc on this machine";
  const auto k = pf::cast<QVPdfKernel>(QVKernel::kernelByLoadingDocumentPath(path));
  ASSERT_NE(k, nullptr) << path;
  ASSERT_GT(k->totalPageNumber(), 0u) << path;
  // Nothing is known about this book's contents, so the checks are rules any outline must keep:
  // pages inside the book and at most three levels, numbered 0 to 2.
  for (const auto& entry : k->outlines()) {
    EXPECT_LT(entry->pageNumber(), k->totalPageNumber()) << entry->text();
    EXPECT_LE(entry->level(), 2u) << entry->text();
  }
  int inked = 0;
  for (uint32_t page = 0; page < std::min(3u, k->totalPageNumber()); ++page) {
    const auto image = k->imageOfPageNumber_withSize_atScale(page, {640, 1136}, 2);
    ASSERT_NE(image, nullptr) << path << " page " << page;
    EXPECT_EQ(k->lastDrawResult(), kPdfDrawOk) << path << " page " << page;
    // The box is 640x1136 at scale 2, and a fitted page touches it on at least one side: 1280 wide
    // when width decides, 2272 high when height does.
    EXPECT_TRUE(image->pixelWidth() == 1280 || image->pixelHeight() == 2272) << path;
    inked += inkedPixels(*image);
  }
  // The ink is summed over the pages drawn, as a real book may well have a blank page among its
  // first three.
  EXPECT_GT(inked, 500) << path;
}

}  // namespace
