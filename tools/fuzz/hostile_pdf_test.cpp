// Broken PDF files through the PDF layer: each either fails to open or opens
// and draws (or fails to draw) its first page without touching a pixel
// outside the caller's buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kernel/pdf/pdf_api.h"
#include "tools/fuzz/hostile_support.h"

namespace {

using hostile::Deadline;
using hostile::hostileFile;

struct Layer {
  pdf_context_s pdf;
  Layer() { pdf_init(&pdf, 16u << 20); }
  ~Layer() { pdfApiDestroy(&pdf); }
};

constexpr int kSide = 64;
constexpr unsigned char kGuard = 0x5A;

// Opens and draws the first page into a buffer with guard bytes on both sides.
// Returns pdfApiOpen's result; `draw` gets the draw's result when it opened.
int openAndDraw(const std::string& path, int* draw) {
  Layer layer;
  const int opened = pdfApiOpen(&layer.pdf, path.c_str(), nullptr, 3);
  if (opened != 1) {
    EXPECT_EQ(pdfApiPageCount(&layer.pdf), 0);
    return opened;
  }
  EXPECT_GT(pdfApiPageCount(&layer.pdf), 0);
  pdfApiSelectPage(&layer.pdf, 0);
  EXPECT_GT(pdfApiPageWidth(&layer.pdf), 0);
  EXPECT_GT(pdfApiPageHeight(&layer.pdf), 0);
  const size_t bytes = size_t(kSide) * kSide * 4;
  std::vector<unsigned char> buffer(bytes + 2 * 64, kGuard);
  *draw = pdfApiDrawPage(&layer.pdf, kSide, kSide, 0, 0, kSide, kSide, buffer.data() + 64);
  for (size_t i = 0; i < 64; ++i) {
    EXPECT_EQ(buffer[i], kGuard);
    EXPECT_EQ(buffer[64 + bytes + i], kGuard);
  }
  const uint16_t* text = nullptr;
  pdfApiSelectText(&layer.pdf, 0, 0, kSide, kSide, &text);
  return opened;
}

TEST(HostilePdfTest, BrokenFilesFailOrDrawCleanly) {
  hostile::TempDir temp;
  struct Case {
    std::string path;
    int open;  // -1: either
  };
  const std::vector<Case> cases = {
      {hostileFile("not-a.pdf"), 0},
      {temp.write("empty.pdf", ""), 0},
      {temp.path() + "/missing.pdf", 0},
      {std::filesystem::path(temp.write("folder.pdf/x", "x")).parent_path().string(), 0},
      // Repaired from what is left of it, or refused.
      {hostileFile("truncated.pdf"), -1},
      {hostileFile("bad-xref.pdf"), -1},
      // A page billions of points wide and an image that declares
      // 100,000 x 100,000 pixels but holds 12 bytes: they open, and their
      // drawing stays within our buffer and our memory.
      {hostileFile("huge-page.pdf"), 1},
      {hostileFile("huge-image.pdf"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Deadline deadline(60);
    int draw = -1;
    const int opened = openAndDraw(c.path, &draw);
    if (c.open != -1) {
      EXPECT_EQ(opened, c.open);
    }
    if (opened == 1) {
      EXPECT_TRUE(draw == kPdfDrawOk || draw == kPdfDrawFailed) << draw;
    }
  }
}

// Outlines that loop back on themselves, go 200 levels deep or hold the wrong
// types (the fuzz corpus's outline-*.pdf): the book opens, its outline lists
// only titled entries that lead to its pages, each under an entry listed
// before it, and reading it leaves nothing allocated (the sanitized build's
// leak check fails the test otherwise).
TEST(HostilePdfTest, MalformedOutlinesListOnlyPagesOfTheBook) {
  const std::string corpus = std::string(QV_SOURCE_DIR) + "/tools/fuzz/corpus/pdf/";
  for (const char* name : {"outline-next-loop.pdf", "outline-dest-tree-loop.pdf",
                           "outline-wrong-types.pdf", "outline-deep.pdf"}) {
    SCOPED_TRACE(name);
    Deadline deadline(60);
    Layer layer;
    ASSERT_EQ(pdfApiOpen(&layer.pdf, (corpus + name).c_str(), nullptr, 3), 1);
    std::vector<pdf_outline_entry_s> outline;
    const int listed = pdfApiOutline(&layer.pdf, -1, &outline);
    ASSERT_EQ(listed, int(outline.size()));
    for (size_t i = 0; i < outline.size(); ++i) {
      EXPECT_FALSE(outline[i].title.empty()) << i;
      EXPECT_EQ(outline[i].page, 0) << i;
      EXPECT_LT(outline[i].parent, int(i));
    }
  }
}

// An outline deeper than any table of contents is read as far as it is ever
// listed: 65 levels, each entry the child of the one before.
TEST(HostilePdfTest, DeepOutlineIsListedToItsBound) {
  Layer layer;
  const std::string path = std::string(QV_SOURCE_DIR) + "/tools/fuzz/corpus/pdf/outline-deep.pdf";
  ASSERT_EQ(pdfApiOpen(&layer.pdf, path.c_str(), nullptr, 3), 1);
  ASSERT_EQ(pdfApiHasOutline(&layer.pdf), 1);
  std::vector<pdf_outline_entry_s> outline;
  ASSERT_EQ(pdfApiOutline(&layer.pdf, -1, &outline), 65);
  for (int i = 0; i < 65; ++i) {
    EXPECT_EQ(outline[i].level, i);
    EXPECT_EQ(outline[i].parent, i - 1);
    EXPECT_EQ(outline[i].title, "Level " + std::to_string(i));
  }
  EXPECT_EQ(pdfApiOutline(&layer.pdf, 2, &outline), 3);
}

}  // namespace
