// The kernels as the reading screens use them: through QVKernel alone (and
// QVPdfKernelProtocol for what only PDF pages have), opened by the factory
// with no set-up call beforehand. Each kind is opened, counted, drawn,
// selected in and tapped the same way.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "kernel/kernel_test_support.h"
#include "kernel/pdf/pdf_test_fixtures.h"
#include "kernel/qv_kernel.h"
#include "kernel/qv_pdf_kernel_protocol.h"
#include "kernel/typeset_test_books.h"
#include "platform/gfx/color.h"

namespace {

using kernel_test::inkedPixels;
using kernel_test::KernelTest;
using kernel_test::Signal;

struct Book {
  const char* kind;
  std::string path;
  bool typeset;     // laid out by our engine (EPUB, TXT): counts, selection
  bool hasPicture;  // a tap finds a picture
};

class KernelScreensTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    if (!kernel_test::installSmallPageStyle())
      GTEST_SKIP() << "no Chinese face installed";
    const std::string folder = home() + "/books/unpacked";
    kernel_test::writeEpubFolder(
        folder,
        {{"ch1.xhtml", kernel_test::chineseParagraphs(2) + "<p><img src=\"images/pic.png\"/></p>"},
         {"ch2.xhtml", kernel_test::chineseParagraphs(3, 10)}},
        {{"一", "ch1.xhtml"}, {"二", "ch2.xhtml"}}, {"pic.png"});
    std::string txt;
    for (const char* title : {"第一章　学而", "第二章　为政"}) {
      txt += std::string(title) + "\n";
      for (int line = 0; line < 6; ++line)
        txt += "　　子曰：学而时习之，不亦说乎？有朋自远方来，不亦乐乎？\n";
    }
    books_ = {
        {"EPUB", folder, true, true},
        {"TXT", writeFile("books/book.txt", txt), true, false},
        {"PDF", writeFile("books/book.pdf", pdffix::build(pdffix::standardBook())), false, false},
    };
  }

  std::vector<Book> books_;
};

// What the page controller does with any kernel, without knowing its kind.
TEST_F(KernelScreensTest, EveryKindOpensCountsDrawsSelectsAndTapsThroughTheBaseClass) {
  for (const Book& book : books_) {
    SCOPED_TRACE(book.kind);
    const pf::Ref<QVKernel> kernel = QVKernel::kernelByLoadingDocumentPath(book.path);
    ASSERT_NE(kernel, nullptr);
    const auto pdf = QVPdfKernelProtocol::of(kernel);
    EXPECT_EQ(pdf != nullptr, !book.typeset);
    const auto style = kernel->pageStyle();
    if (style)
      kernel->resetBackgroundColor_foregroundColor(style->backgroundColor(),
                                                   style->foregroundColor());
    ASSERT_FALSE(kernel->outlines().empty());
    ASSERT_FALSE(kernel->chapters().empty());

    // Counting: the typeset kernels count in the background; a PDF book
    // knows its pages when it opens and never calls back.
    Signal counted;
    std::atomic<bool> finished{false};
    std::atomic<uint32_t> total{0};
    kernel->getTotalPageCountWithCompletion([&](bool f, uint32_t t) {
      finished = f;
      total = t;
      counted.set();
    });
    if (book.typeset) {
      ASSERT_TRUE(counted.waitOnMain());
      EXPECT_TRUE(finished);
      EXPECT_GE(total, 2u);  // two chapters, one page at least each
      EXPECT_EQ(kernel->totalPageNumber(), total.load());
      EXPECT_FALSE(kernel->isComputePages());
    } else {
      EXPECT_FALSE(pdf->isNeedPassword());
      EXPECT_EQ(kernel->totalPageNumber(), 3u);
    }

    // Drawing, as the render queue asks for a page.
    const auto outline = kernel->outlines()[0];
    const auto image = kernel->imageOfPageNumber_inChapterNumber(0, outline->outlineIndex());
    ASSERT_NE(image, nullptr);
    EXPECT_GT(inkedPixels(*image), 200);
    auto page = pf::make<QVPlainPage>();
    page->setPageNumber(0);
    page->setOutline(outline);
    int32_t first = -1, last = -1;
    EXPECT_EQ(
        kernel->getPageStartIndex_endIndex_withPageNumber_inOutline(&first, &last, 0, outline),
        book.typeset);
    page->setStartElementIndex(first);
    page->setEndElementIndex(last);
    if (pdf) {
      const pf::Size fitted = pdf->fitPageNumber_withSize_atScale_error(1, {640, 640}, 1, nullptr);
      EXPECT_EQ(fitted.width, 640);  // the landscape page, fitted by width
      const auto landscape = pdf->imageOfPageNumber_withSize_atScale(1, {640, 640}, 1);
      ASSERT_NE(landscape, nullptr);
      EXPECT_EQ(landscape->pixelWidth(), 640);
    }

    // Selecting: the long press looks for a word under the finger.
    pf::Point word{-1, -1};
    for (double y = 1; y < 240 && word.x < 0; y += 2) {
      for (double x = 1; x < 160 && word.x < 0; x += 2) {
        if (kernel->indexByPoint_onPage(pf::Point{x, y}, page) >= 0)
          word = pf::Point{x, y};
      }
    }
    const auto wordRects = kernel->selectedRectsOnPage_atPoint_error(page, word, nullptr);
    const auto range =
        kernel->selectedRectsOnPage_startIndex_endIndex_error(page, first, first + 3, nullptr);
    const auto text = kernel->selectContentOnPage_startPoint_endPoint_error(
        page, word, pf::Point{150, 100}, nullptr);
    if (book.typeset) {
      ASSERT_GE(word.x, 0) << "no element under any point of the page";
      ASSERT_TRUE(wordRects);
      EXPECT_FALSE(wordRects->empty());
      ASSERT_TRUE(range);
      EXPECT_FALSE(range->empty());
      ASSERT_TRUE(text);
      EXPECT_NE(text->find("子曰"), std::string::npos) << *text;
      EXPECT_FALSE(kernel->getContentByPage(page).empty());
    } else {
      EXPECT_LT(word.x, 0);
      EXPECT_FALSE(wordRects);
      EXPECT_FALSE(range);
      EXPECT_FALSE(text);
    }

    // Tapping: only the EPUB page has something to tap (its picture).
    pf::Ref<QVClickResult> hit;
    for (double y = 1; y < 240 && !hit; y += 3) {
      for (double x = 1; x < 160 && !hit; x += 3) {
        auto result = kernel->clickOnPage_atPoint(page, pf::Point{x, y});
        if (result && result->type() == 2)
          hit = result;
      }
    }
    EXPECT_EQ(hit != nullptr, book.hasPicture);

    // Fonts offered to a kernel without the engine are ignored quietly.
    kernel->registFontWithFiles({style ? style->fontFilePath() : std::string()});
    kernel->cancel();
  }
}

}  // namespace
