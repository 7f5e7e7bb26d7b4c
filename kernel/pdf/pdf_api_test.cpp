/*
 * These tests drive the PDF layer through its public calls against small PDFs generated into a
 * temporary folder. A typical test opens a file in a fresh record, selects a page, draws it into
 * an in-memory image and then checks pixels, return codes or the record's public fields. The order
 * matters: a draw uses the page selected last, and text selection takes its coordinates from the
 * page as last drawn. Two groups depend on the machine, one needing mutool for encryption and one
 * needing a PDF under the system documentation folder, and they skip when it is absent.
 */
#include "kernel/pdf/pdf_api.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "base/log/log.h"
#include "kernel/pdf/pdf_test_fixtures.h"

namespace {

namespace fs = std::filesystem;

// A record initialised and destroyed with the test.
struct Context {
  // The record cannot be copied, so neither can a Context; helpers take a pointer to it instead.
  pdf_context_s pdf;
  // The resource store gets 16 << 20 = 16,777,216 bytes.
  Context() { pdf_init(&pdf, 16u << 20); }
  // Destroying the record also closes whatever document is open, including one kept after a failed
  // password check, so a test may end at any point without calling pdfApiClose.
  ~Context() { pdfApiDestroy(&pdf); }
};

struct Rgba {
  unsigned char r, g, b, a;
};

// An RGBA pixel buffer in the layout pdfApiDrawPage writes: four bytes per pixel, rows from the
// top, no padding. It also holds the measurements the tests make on a drawn picture.
class Image {
 public:
  // The default fill 0x5A is neither white nor opaque, so bytes a draw left untouched stand out
  // from the 0xFF of white paper. The width is widened to size_t before multiplying so that the
  // byte count is not computed in int.
  Image(int w, int h, unsigned char fill = 0x5A) : w_(w), h_(h), bytes_(size_t(w) * h * 4, fill) {}
  unsigned char* data() { return bytes_.data(); }
  const std::vector<unsigned char>& bytes() const { return bytes_; }
  Rgba at(int x, int y) const {
    // The pixel index is times four bytes: in a 595 wide image, (10, 10) starts at (10 * 595 + 10)
    // * 4 = 23840. Nothing checks the range, so x and y must lie inside the image.
    const unsigned char* p = &bytes_[(size_t(y) * w_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  // Pixels clearly darker than white, in a rectangle.
  int ink(int x0, int y0, int x1, int y1) const {
    // The right and bottom edges are exclusive, so ink(0, 0, w, h) covers the whole image.
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const Rgba p = at(x, y);
        // A pixel counts when its three channels sum to less than 480. White sums to 765 and does
        // not count, but pure red sums to 255 and does, so a test looking for text must choose a
        // rectangle clear of the coloured square.
        if (p.r + p.g + p.b < 3 * 160) ++n;
      }
    return n;
  }
  int ink() const { return ink(0, 0, w_, h_); }
  bool allOpaque() const {
    // Alpha is every fourth byte starting at index 3. A pixel still holding the 0x5A fill fails
    // here, which is how undrawn areas are found.
    for (size_t i = 3; i < bytes_.size(); i += 4)
      if (bytes_[i] != 0xFF) return false;
    return true;
  }

 private:
  int w_, h_;
  std::vector<unsigned char> bytes_;
};

// Shared helpers for the tests below. The fixture outlives the locals of a test body, so each
// Context has closed its document before the temporary folder object is destroyed.
class PdfApiTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const pdffix::Document& doc) {
    const std::string path = dir_.file(name);
    // An ASSERT macro returns void and cannot be used in a function returning a string, so a
    // failed write is recorded here and the path is returned regardless.
    EXPECT_TRUE(pdffix::writeFile(path, pdffix::build(doc)));
    return path;
  }
  // Draws the current page whole at w x h.
  static Image draw(pdf_context_s* pdf, int w, int h, int* result = nullptr) {
    Image image(w, h);
    // The patch starts at the origin and is as large as the scaled page, so it covers the complete
    // picture.
    const int r = pdfApiDrawPage(pdf, w, h, 0, 0, w, h, image.data());
    if (result != nullptr) *result = r;
    return image;
  }

  pdffix::TempDir dir_;
};

TEST_F(PdfApiTest, OpensPortraitAndLandscapePages) {
  const std::string path = write("book.pdf", pdffix::standardBook());
  Context c;
  ASSERT_EQ(pdfApiOpen(&c.pdf, path.c_str(), nullptr, 10), 1);
  EXPECT_EQ(pdfApiPageCount(&c.pdf), 3);
  EXPECT_EQ(c.pdf.fileName, "book.pdf");
  EXPECT_EQ(c.pdf.path, path);
  EXPECT_EQ(pdfApiNeedsPassword(&c.pdf), 0);

  // At 72 dpi one pixel equals one point, so the sizes reported here are the page's own
  // dimensions, and the landscape page shows them exchanged.
  pdfApiSelectPage(&c.pdf, 0);
  EXPECT_EQ(pdfApiPageWidth(&c.pdf), 595);
  EXPECT_EQ(pdfApiPageHeight(&c.pdf), 842);
  pdfApiSelectPage(&c.pdf, 1);
  EXPECT_EQ(pdfApiPageWidth(&c.pdf), 842);
  EXPECT_EQ(pdfApiPageHeight(&c.pdf), 595);

  pdfApiClose(&c.pdf);
  EXPECT_EQ(pdfApiPageCount(&c.pdf), 0);
  EXPECT_TRUE(c.pdf.path.empty());
  EXPECT_EQ(c.pdf.document, nullptr);
}

// The page count is the pages the tree holds, not what its root claims: a
// file claiming two billion pages would have every page past the third
// fail to load.
TEST_F(PdfApiTest, APageTreeClaimingTooManyPagesCountsThePagesItHolds) {
  std::string bytes = pdffix::build(pdffix::plainPages(3));
  // This text must match the end of the page tree as the fixture writer prints it. The assertion
  // below stops the test if it does not, since replacing at npos would throw.
  const std::string claim = "] /Count 3 >>";
  const size_t at = bytes.find(claim);
  ASSERT_NE(at, std::string::npos);
  // 2147483647 is the largest 32-bit int. The new text is nine bytes longer, so any byte offset
  // the file records for what follows it is off by nine as well.
  bytes.replace(at, claim.size(), "] /Count 2147483647 >>");
  const std::string path = dir_.file("claims.pdf");
  ASSERT_TRUE(pdffix::writeFile(path, bytes));
  Context c;
  ASSERT_EQ(pdfApiOpen(&c.pdf, path.c_str(), nullptr, 10), 1);
  EXPECT_EQ(pdfApiPageCount(&c.pdf), 3);
  // Pages are 0-based, so this is the last real page; drawing it shows that the corrected count
  // still reaches usable pages.
  pdfApiSelectPage(&c.pdf, 2);
  int result = 0;
  draw(&c.pdf, 20, 20, &result);
  EXPECT_EQ(result, kPdfDrawOk);
}

TEST_F(PdfApiTest, CacheSizeIsKeptWithinThreeAndTen) {
  const std::string path = write("book.pdf", pdffix::plainPages(2));
  // Values on both sides of each limit: -5 and 1 rise to 3, 25 falls to 10, and 3, 7 and 10 stay.
  // The same record is reused, so each open after the first also replaces an open document.
  const struct {
    int asked, kept;
  } cases[] = {{-5, 3}, {1, 3}, {3, 3}, {7, 7}, {10, 10}, {25, 10}};
  Context c;
  for (const auto& k : cases) {
    ASSERT_EQ(pdfApiOpen(&c.pdf, path.c_str(), nullptr, k.asked), 1);
    EXPECT_EQ(c.pdf.cacheSize, k.kept) << "asked " << k.asked;
  }
}

TEST_F(PdfApiTest, RefusesFilesThatAreNotUsablePdfs) {
  const std::string book = pdffix::build(pdffix::standardBook());
  const std::string notPdf = dir_.file("notes.pdf");
  pdffix::writeFile(notPdf, std::string(2000, 'x') + "\nThis is plain text named like a PDF.\n");
  const std::string empty = dir_.file("empty.pdf");
  pdffix::writeFile(empty, "");
  // A document without pages is refused too, even though the fixture writer builds it like the
  // others.
  const std::string noPages = write("nopages.pdf", pdffix::Document{});
  fs::create_directory(dir_.file("folder.pdf"));

  const std::string cases[] = {dir_.file("missing.pdf"), notPdf, empty, noPages, dir_.file("folder.pdf")};
  for (const auto& path : cases) {
    // Declared before the Context, so it outlives it and is already there when the record is
    // initialised.
    QVLogCapture log;
    Context c;
    EXPECT_EQ(pdfApiOpen(&c.pdf, path.c_str(), nullptr, 10), 0) << path;
    EXPECT_EQ(pdfApiPageCount(&c.pdf), 0) << path;
    EXPECT_EQ(pdfApiHasOutline(&c.pdf), 0) << path;
    // Selecting and drawing on a record whose open failed gives a white page.
    pdfApiSelectPage(&c.pdf, 0);
    int result = 0;
    const Image image = draw(&c.pdf, 20, 20, &result);
    EXPECT_EQ(result, kPdfDrawFailed);
    // The buffer began as 0x5A, so all 0xFF proves the layer painted it white even though it
    // reported failure. Only unusable arguments leave the buffer as it was.
    EXPECT_EQ(image.bytes(), std::vector<unsigned char>(20 * 20 * 4, 0xFF));
    // MuPDF's complaints reach our logger, not stderr.
    EXPECT_FALSE(log.lines().empty()) << path;
  }
  Context c;
  EXPECT_EQ(pdfApiOpen(&c.pdf, nullptr, nullptr, 10), 0);
}

TEST_F(PdfApiTest, TruncatedFilesNeverLeaveUndrawnPixels) {
  const std::string book = pdffix::build(pdffix::standardBook());
  // A PDF ends with the pointer to its cross-reference table, so even the 0.95 cut loses it and
  // MuPDF has to rebuild the table by scanning the file.
  for (double cut : {0.2, 0.5, 0.8, 0.95}) {
    const std::string path = dir_.file("cut.pdf");
    pdffix::writeFile(path, book.substr(0, size_t(book.size() * cut)));
    QVLogCapture log;
    Context c;
    const int opened = pdfApiOpen(&c.pdf, path.c_str(), nullptr, 10);
    // MuPDF's own account of the repair reaches our logger, at the debug
    // level (repair noise is no news on stderr).
    EXPECT_TRUE(log.contains("DEBUG pdf: mupdf: trying to repair")) << "cut " << cut;
    // Whether enough survives to open depends on the cut, and either outcome is accepted. Only a
    // file that opened has pages to check.
    if (opened == 0) continue;
    // The extra round selects one page past the end, which cannot load and must come out as opaque
    // white. The draw result is not checked because a damaged page may fail; what counts is that
    // no pixel keeps the fill.
    for (int page = 0; page < pdfApiPageCount(&c.pdf) + 1; ++page) {
      pdfApiSelectPage(&c.pdf, page);
      const Image image = draw(&c.pdf, 60, 80);
      EXPECT_TRUE(image.allOpaque()) << "cut " << cut << " page " << page;
    }
  }
}

TEST_F(PdfApiTest, ReopeningAfterAFailureOpensTheNewFile) {
  const std::string good = write("good.pdf", pdffix::standardBook());
  const std::string bad = dir_.file("bad.pdf");
  pdffix::writeFile(bad, "not a pdf at all");
  Context c;
  QVLogCapture log;
  ASSERT_EQ(pdfApiOpen(&c.pdf, good.c_str(), nullptr, 10), 1);
  // The failing open has already closed the good document, so the count drops to 0 instead of
  // keeping the old 3. The second failure then starts from a record whose last open failed, and
  // the final open shows that the record recovers.
  EXPECT_EQ(pdfApiOpen(&c.pdf, bad.c_str(), nullptr, 10), 0);
  EXPECT_EQ(pdfApiPageCount(&c.pdf), 0);
  EXPECT_EQ(pdfApiOpen(&c.pdf, bad.c_str(), nullptr, 10), 0);
  ASSERT_EQ(pdfApiOpen(&c.pdf, good.c_str(), nullptr, 10), 1);
  EXPECT_EQ(pdfApiPageCount(&c.pdf), 3);
}

// Adds an encrypted copy of the standard book, with separate user and owner passwords, next to the
// plain one.
class EncryptedPdfTest : public PdfApiTest {
 protected:
  void SetUp() override {
    plain_ = write("plain.pdf", pdffix::standardBook());
    locked_ = dir_.file("locked.pdf");
    const std::string command = "mutool clean -E aes-128 -U user -O owner '" + plain_ + "' '" +
                                locked_ + "' >/dev/null 2>&1";
    // The shell returns non-zero when mutool is missing, and the file check covers a run that
    // reports success without writing anything. Skipping in SetUp keeps the test body from
    // running.
    if (std::system(command.c_str()) != 0 || !fs::exists(locked_)) {
      GTEST_SKIP() << "mutool (mupdf-tools) is not available to encrypt the fixture";
    }
  }
  std::string plain_, locked_;
};

TEST_F(EncryptedPdfTest, WrongOrMissingPasswordKeepsTheDocumentForTheQuestion) {
  const char* passwords[] = {nullptr, "", "Tr0ub4dor"};
  for (const char* password : passwords) {
    QVLogCapture log;
    Context c;
    EXPECT_EQ(pdfApiOpen(&c.pdf, locked_.c_str(), password, 10), 0);
    // The open returned 0, yet the document stays in the record; that is what lets the caller tell
    // a locked file from an unreadable one and ask for a password.
    EXPECT_NE(c.pdf.document, nullptr);
    EXPECT_EQ(pdfApiNeedsPassword(&c.pdf), 1);
    EXPECT_EQ(pdfApiPageCount(&c.pdf), 0);
    // The password that was tried must not appear in any line the layer or MuPDF logs.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("Tr0ub4dor"), std::string::npos) << line;
  }
}

TEST_F(EncryptedPdfTest, RightPasswordGivesReadableOutlineAndPages) {
  for (const char* password : {"user", "owner"}) {
    Context c;
    ASSERT_EQ(pdfApiOpen(&c.pdf, locked_.c_str(), password, 10), 1) << password;
    // The answer was kept from the open; asking does not undo the authentication.
    EXPECT_EQ(pdfApiNeedsPassword(&c.pdf), 1);
    EXPECT_EQ(pdfApiNeedsPassword(&c.pdf), 1);
    std::vector<pdf_outline_entry_s> outline;
    // Titles are encrypted strings in the file, so reading them correctly shows that
    // authentication took effect and not just that the open returned 1.
    ASSERT_EQ(pdfApiOutline(&c.pdf, 2, &outline), 5);
    EXPECT_EQ(outline[0].title, "Chapter 1");
    EXPECT_EQ(outline[4].title, "Chapter 2");
    pdfApiSelectPage(&c.pdf, 0);
    const Image image = draw(&c.pdf, 595, 842);
    const Rgba corner = image.at(10, 10);
    EXPECT_EQ(corner.r, 255);
    EXPECT_EQ(corner.g, 0);
    // The rectangle starts at (60, 50), past the red square in the corner, so the dark pixels
    // counted here come from the text.
    EXPECT_GT(image.ink(60, 50, 400, 150), 100);
  }
  // The unencrypted file keeps answering no after the same record held a locked one.
  Context c;
  // The locked file sets the password answer to 1 in this record; opening the plain file must set
  // it back to 0.
  ASSERT_EQ(pdfApiOpen(&c.pdf, locked_.c_str(), nullptr, 10), 0);
  ASSERT_EQ(pdfApiOpen(&c.pdf, plain_.c_str(), nullptr, 10), 1);
  EXPECT_EQ(pdfApiNeedsPassword(&c.pdf), 0);
}

TEST_F(PdfApiTest, OutlineIsFlattenedToTheAskedDepth) {
  const std::string path = write("book.pdf", pdffix::standardBook());
  // One expected outline entry. The parent is an index into the flattened list, not into the
  // document's outline, so it depends on which entries were listed before it.
  struct Expected {
    int level;
    const char* title;
    int page, parent;
  };
  // Levels keep the depth in the document even when an entry is skipped: the child of the untitled
  // entry stays at level 2 while its parent is Chapter 1 at level 0. The level 3 entry is beyond
  // this depth and is absent.
  const std::vector<Expected> depth2 = {
      {0, "Chapter 1", 0, -1}, {1, "Section 1.1", 0, 0}, {2, "Sub 1.1.1", 1, 1},
      // The untitled entry is left out; its child hangs under Chapter 1, not
      // under the entry listed just before it.
      {2, "Child of untitled", 2, 0}, {0, "Chapter 2", 2, -1}};
  const std::vector<Expected> all = {{0, "Chapter 1", 0, -1},        {1, "Section 1.1", 0, 0},
                                     {2, "Sub 1.1.1", 1, 1},         {3, "Deep 1.1.1.1", 1, 2},
                                     {2, "Child of untitled", 2, 0}, {0, "Chapter 2", 2, -1}};
  const std::vector<Expected> top = {{0, "Chapter 1", 0, -1}, {0, "Chapter 2", 2, -1}};
  const struct {
    int depth;
    const std::vector<Expected>* expected;
  } cases[] = {{2, &depth2}, {-1, &all}, {0, &top}};

  for (const auto& k : cases) {
    std::vector<pdf_outline_entry_s> outline;
    {
      Context c;
      ASSERT_EQ(pdfApiOpen(&c.pdf, path.c_str(), nullptr, 10), 1);
      ASSERT_EQ(pdfApiHasOutline(&c.pdf), 1);
      EXPECT_EQ(pdfApiOutline(&c.pdf, k.depth, &outline), int(k.expected->size()));
    }
    // The entries own their titles: the document is gone by now.
    ASSERT_EQ(outline.size(), k.expected->size()) << "depth " << k.depth;
    for (size_t i = 0; i < outline.size(); ++i) {
      const Expected& e = (*k.expected)[i];
      EXPECT_EQ(outline[i].level, e.level) << i;
      EXPECT_EQ(outline[i].title, e.title) << i;
      EXPECT_EQ(outline[i].page, e.page) << i;
      EXPECT_EQ(outline[i].parent, e.parent) << i;
    }
  }

  const std::string bare = write("bare.pdf", pdffix::plainPages(2));
  Context c;
  ASSERT_EQ(pdfApiOpen(&c.pdf, bare.c_str(), nullptr, 10), 1);
  EXPECT_EQ(pdfApiHasOutline(&c.pdf), 0);
  // Starts with three entries to show that the output is replaced, not appended to, even when
  // there is no outline.
  std::vector<pdf_outline_entry_s> outline(3);
  EXPECT_EQ(pdfApiOutline(&c.pdf, 2, &outline), 0);
  EXPECT_TRUE(outline.empty());
}

TEST_F(PdfApiTest, PageCacheEvictsTheFarthestPageOrTheLastEmptySlot) {
  const std::string path = write("many.pdf", pdffix::plainPages(25));
  Context c;
  ASSERT_EQ(pdfApiOpen(&c.pdf, path.c_str(), nullptr, 3), 1);
  // With three slots, page 4 goes to slot 2, page 9 to slot 1 and page 5 to slot 0, leaving none
  // empty for the next selection.
  for (int page : {4, 9, 5}) pdfApiSelectPage(&c.pdf, page);
  // Empty slots fill from the last one down.
  EXPECT_EQ(c.pdf.pages[0].pageNumber, 5);
  EXPECT_EQ(c.pdf.pages[1].pageNumber, 9);
  EXPECT_EQ(c.pdf.pages[2].pageNumber, 4);

  pdfApiSelectPage(&c.pdf, 12);  // distances 7, 3, 8
  EXPECT_EQ(c.pdf.currentSlot, 2);
  EXPECT_EQ(c.pdf.pages[2].pageNumber, 12);

  // The pointer is kept only for comparison. If page 9 had been evicted and loaded again, the
  // record would no longer be reusing the same page object.
  fz_page* nine = c.pdf.pages[1].page;
  pdfApiSelectPage(&c.pdf, 9);
  EXPECT_EQ(c.pdf.currentSlot, 1);
  EXPECT_EQ(c.pdf.pages[1].page, nine);  // not loaded again

  ASSERT_EQ(pdfApiOpen(&c.pdf, path.c_str(), nullptr, 4), 1);
  // Four slots filled from the end: 20 in slot 3, 3 in slot 2, 10 in slot 1 and 11 in slot 0.
  for (int page : {20, 3, 10, 11}) pdfApiSelectPage(&c.pdf, page);
  ASSERT_EQ(c.pdf.pages[2].pageNumber, 3);
  ASSERT_EQ(c.pdf.pages[3].pageNumber, 20);
  pdfApiFreeSlot(&c.pdf, 1);
  pdfApiFreeSlot(&c.pdf, 3);
  // An empty slot wins over any loaded page whatever the distances, and of the two empty ones, 1
  // and 3, the higher index is taken.
  pdfApiSelectPage(&c.pdf, 7);  // slots (11, empty, 3, empty)
  EXPECT_EQ(c.pdf.currentSlot, 3);
  EXPECT_EQ(c.pdf.pages[3].pageNumber, 7);
}

TEST_F(PdfApiTest, DrawsRedGreenBlueAlphaScaledToTheAskedSize) {
  const std::string path = write("book.pdf", pdffix::standardBook());
  Context c;
  ASSERT_EQ(pdfApiOpen(&c.pdf, path.c_str(), nullptr, 10), 1);
  pdfApiSelectPage(&c.pdf, 0);
  int result = -1;
  const Image full = draw(&c.pdf, 595, 842, &result);
  EXPECT_EQ(result, kPdfDrawOk);
  EXPECT_EQ(c.pdf.lastErrorCode, 0);
  // Page 0 has a red square and page 2 a blue one, so a swap of the red and blue channels would
  // fail one of the two checks.
  const Rgba red = full.at(10, 10);
  EXPECT_EQ(red.r, 255);
  EXPECT_EQ(red.g, 0);
  EXPECT_EQ(red.b, 0);
  EXPECT_EQ(red.a, 255);
  const Rgba paper = full.at(300, 600);
  EXPECT_EQ(paper.r + paper.g + paper.b, 3 * 255);
  EXPECT_GT(full.ink(72, 60, 300, 90), 100);  // "Hello PDF"

  // Twice the size: the square covers twice the pixels each way.
  const Image twice = draw(&c.pdf, 1190, 1684);
  // 1190 / 595 = 2 and 1684 / 842 = 2, so the page keeps its proportions.
  EXPECT_FLOAT_EQ(c.pdf.pages[c.pdf.currentSlot].transform.a, 2.0f);
  // The square's edge is at about 50 pixels at normal size. At twice the size, 95 still falls
  // inside it (47.5) and 105 falls outside (52.5), where green is 255 because the paper is white.
  EXPECT_EQ(twice.at(95, 95).r, 255);
  EXPECT_EQ(twice.at(95, 95).g, 0);
  EXPECT_EQ(twice.at(105, 105).g, 255);

  // The blue page, landscape sized buffers for the landscape page.
  pdfApiSelectPage(&c.pdf, 2);
  EXPECT_EQ(draw(&c.pdf, 595, 842).at(10, 10).b, 255);
  pdfApiSelectPage(&c.pdf, 1);
  draw(&c.pdf, 842, 595, &result);
  EXPECT_EQ(result, kPdfDrawOk);

  pdfApiSelectPage(&c.pdf, 0);
  // The flag is set straight in the record, as the header has no setter for it. The page is still
  // cached from the draws above, so this also shows that inversion applies without loading it
  // again: (255, 0, 0) becomes (0, 255, 255).
  c.pdf.invert = 1;
  const Rgba inverted = draw(&c.pdf, 595, 842).at(10, 10);
  EXPECT_EQ(inverted.r, 0);
  EXPECT_EQ(inverted.g, 255);
  EXPECT_EQ(inverted.b, 255);
}

TEST_F(PdfApiTest, PageOfThreeHundredPointsDrawnAtSixHundredScalesByTwo) {
  const std::string path = write("small.pdf", pdffix::plainPages(1, 300, 400));
  Context c;
  ASSERT_EQ(pdfApiOpen(&c.pdf, path.c_str(), nullptr, 10), 1);
  pdfApiSelectPage(&c.pdf, 0);
  EXPECT_EQ(pdfApiPageWidth(&c.pdf), 300);
  draw(&c.pdf, 600, 800);
  EXPECT_FLOAT_EQ(c.pdf.pages[c.pdf.currentSlot].transform.a, 2.0f);
  // The vertical scale is derived separately from the horizontal one: 800 / 400 = 2.
  EXPECT_FLOAT_EQ(c.pdf.pages[c.pdf.currentSlot].transform.d, 2.0f);
}

TEST_F(PdfApiTest, PatchMatchesTheSameRegionOfTheWholePage) {
  const std::string path = write("book.pdf", pdffix::standardBook());
  Context c;
  ASSERT_EQ(pdfApiOpen(&c.pdf, path.c_str(), nullptr, 10), 1);
  pdfApiSelectPage(&c.pdf, 0);
  const Image full = draw(&c.pdf, 595, 842);
  // This region takes in part of the red square and the first text line, so a patch shifted by
  // even a pixel would differ from the full picture.
  const int px = 30, py = 40, pw = 200, ph = 90;
  Image patch(pw, ph);
  ASSERT_EQ(pdfApiDrawPage(&c.pdf, 595, 842, px, py, pw, ph, patch.data()), kPdfDrawOk);
  int differing = 0;
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      const Rgba a = patch.at(x, y), b = full.at(px + x, py + y);
      if (a.r != b.r || a.g != b.g || a.b != b.b) ++differing;
    }
  EXPECT_EQ(differing, 0);
  // Guards against two equally blank pictures passing the comparison.
  EXPECT_GT(patch.ink(), 100);
}

TEST_F(PdfApiTest, UnusableDrawArgumentsLeaveTheBufferAlone) {
  const std::string path = write("book.pdf", pdffix::standardBook());
  Context c;
  ASSERT_EQ(pdfApiOpen(&c.pdf, path.c_str(), nullptr, 10), 1);
  pdfApiSelectPage(&c.pdf, 0);
  // Zero and negative sizes, then sizes over the limits. 70000 exceeds the 16384 side limit, while
  // 16384 x 16384 respects it on both sides but makes 268,435,456 pixels, four times the
  // 67,108,864 allowed.
  const struct {
    int pageW, pageH, patchX, patchY, patchW, patchH;
  } cases[] = {
      {0, 842, 0, 0, 8, 8},          {595, 0, 0, 0, 8, 8},     {595, 842, 0, 0, 0, 8},
      {595, 842, 0, 0, 8, -1},       {-595, 842, 0, 0, 8, 8},  {595, 842, 0, 0, 70000, 1},
      {595, 842, 0, 0, 16384, 16384}, {2000000000, 842, 0, 0, 8, 8},
      {595, 842, 2000000000, 0, 8, 8},
  };
  for (const auto& k : cases) {
    // Only 256 bytes, far less than some cases ask for, so the refusal has to come before the
    // first byte is written.
    std::vector<unsigned char> buffer(8 * 8 * 4, 0x5A);
    EXPECT_EQ(pdfApiDrawPage(&c.pdf, k.pageW, k.pageH, k.patchX, k.patchY, k.patchW, k.patchH,
                             buffer.data()),
              kPdfDrawFailed);
    EXPECT_EQ(buffer, std::vector<unsigned char>(8 * 8 * 4, 0x5A));
  }
  EXPECT_EQ(pdfApiDrawPage(&c.pdf, 10, 10, 0, 0, 10, 10, nullptr), kPdfDrawFailed);
}

TEST_F(PdfApiTest, PageThatDoesNotLoadDrawsWhite) {
  const std::string path = write("book.pdf", pdffix::standardBook());
  Context c;
  ASSERT_EQ(pdfApiOpen(&c.pdf, path.c_str(), nullptr, 10), 1);
  for (int page : {3, 99, -1}) {
    pdfApiSelectPage(&c.pdf, page);
    EXPECT_EQ(pdfApiPageWidth(&c.pdf), 100);
    EXPECT_EQ(pdfApiPageHeight(&c.pdf), 100);
    int result = 0;
    const Image image = draw(&c.pdf, 100, 100, &result);
    EXPECT_EQ(result, kPdfDrawFailed);
    EXPECT_EQ(image.bytes(), std::vector<unsigned char>(100 * 100 * 4, 0xFF));
  }
}

TEST_F(PdfApiTest, CancelFromAnotherThreadStopsTheDraw) {
  const std::string path = write("heavy.pdf", pdffix::heavyPage(1000, 100));
  // A second record gives the complete picture to compare with, untouched by the cancels sent to
  // the other one.
  Context reference;
  ASSERT_EQ(pdfApiOpen(&reference.pdf, path.c_str(), nullptr, 10), 1);
  pdfApiSelectPage(&reference.pdf, 0);
  int result = -1;
  const Image complete = draw(&reference.pdf, 300, 420, &result);
  ASSERT_EQ(result, kPdfDrawOk);

  Context c;
  ASSERT_EQ(pdfApiOpen(&c.pdf, path.c_str(), nullptr, 10), 1);
  pdfApiSelectPage(&c.pdf, 0);
  // A cancel while no draw runs is not carried into the next one.
  pdfApiCancel(&c.pdf);
  draw(&c.pdf, 30, 42, &result);
  EXPECT_EQ(result, kPdfDrawOk);
  // The small draw above completed and so recorded the page's display lists. Dropping the slot
  // makes the next draw record them again, so the cancel can also land during recording.
  pdfApiFreeSlot(&c.pdf, c.pdf.currentSlot);
  pdfApiSelectPage(&c.pdf, 0);

  // The draw resets the cookie when it starts, so keep asking until it ends;
  // it can only finish uncancelled if this thread never ran during it.
  std::atomic<bool> done{false};
  std::thread canceller([&] {
    while (!done.load()) {
      pdfApiCancel(&c.pdf);
      std::this_thread::yield();
    }
  });
  const Image cancelled = draw(&c.pdf, 300, 420, &result);
  // The flag is set only after the draw has returned, and the join must follow before the results
  // are checked: the thread refers to this test's locals, and destroying a joinable thread ends
  // the program.
  done = true;
  canceller.join();
  EXPECT_EQ(result, kPdfDrawCanceled);
  EXPECT_EQ(c.pdf.lastErrorCode, kPdfDrawCanceled);
  EXPECT_EQ(c.pdf.lastErrorMessage, "drawPage canceled");
  // A cancelled draw still leaves every pixel opaque, because the drawing goes over white.
  EXPECT_TRUE(cancelled.allOpaque());
  EXPECT_LT(cancelled.ink(), complete.ink());

  // Nothing half-recorded is kept: the next draw gives the whole page.
  const Image again = draw(&c.pdf, 300, 420, &result);
  EXPECT_EQ(result, kPdfDrawOk);
  EXPECT_EQ(c.pdf.lastErrorCode, 0);
  EXPECT_EQ(again.bytes(), complete.bytes());
}

TEST_F(PdfApiTest, SelectsTextBetweenTwoPoints) {
  const std::string path = write("book.pdf", pdffix::standardBook());
  Context c;
  ASSERT_EQ(pdfApiOpen(&c.pdf, path.c_str(), nullptr, 10), 1);
  pdfApiSelectPage(&c.pdf, 0);
  const uint16_t* text = nullptr;
  // Baselines at 82, 112 and 142 pixels from the top; 24-pixel text.
  const auto selected = [&](float x0, float y0, float x1, float y1) {
    // A failed call leaves the pointer unset, so it is cleared first to keep a previous selection
    // from being read again.
    text = nullptr;
    const int lines = pdfApiSelectText(&c.pdf, x0, y0, x1, y1, &text);
    // The result counts the lines examined on the page, not those selected, so it is 3 even when
    // both points lie on one line.
    EXPECT_EQ(lines, 3);
    std::string out;
    // The units are copied out at once because the pointer is borrowed and the next call
    // invalidates it. Anything outside ASCII becomes a question mark.
    for (const uint16_t* p = text; p != nullptr && *p != 0; ++p) out += char(*p < 128 ? *p : '?');
    return out;
  };
  draw(&c.pdf, 595, 842);
  // From inside "PDF" on line 1 to inside "Third" on line 3.
  EXPECT_EQ(selected(140, 75, 120, 135), "PDFSecond line of textThird\n");
  // The same points the other way round.
  EXPECT_EQ(selected(120, 135, 140, 75), "PDFSecond line of textThird\n");
  EXPECT_EQ(c.pdf.lineBoxCount, 3);
  EXPECT_GT(c.pdf.lineBoxes[1].x1, c.pdf.lineBoxes[1].x0);
  // 3 units for "PDF", 19 for the second line, 5 for "Third" and 1 for the newline make 28; the
  // terminator is not counted. Lines are joined without a separator, and the newline comes only at
  // the end.
  EXPECT_EQ(c.pdf.textLength, 28);
  // Both points on line 2: only what lies between them.
  const std::string middle = selected(100, 105, 170, 105);
  EXPECT_FALSE(middle.empty());
  // The trailing newline is cut off before searching, since the selection may stop in the middle
  // of the line. For an empty string size() - 1 wraps to the largest value, which substr clamps,
  // so the check above can be non-fatal.
  EXPECT_NE(std::string("Second line of text\n").find(middle.substr(0, middle.size() - 1)),
            std::string::npos)
      << middle;
  EXPECT_LT(middle.size(), std::string("Second line of text\n").size());

  // At twice the size the same words sit at twice the coordinates.
  draw(&c.pdf, 1190, 1684);
  // Each coordinate is doubled: (140, 75) becomes (280, 150) and (120, 135) becomes (240, 270).
  EXPECT_EQ(selected(280, 150, 240, 270), "PDFSecond line of textThird\n");
}

const char* const kDocFolders[] = {"/usr/share/doc"};

// A PDF shipped with Debian's documentation, unpacked when it is gzipped.
std::string findRealPdf(const std::string& scratch) {
  std::vector<fs::path> plain, packed;
  for (const char* root : kDocFolders) {
    // The error_code overloads keep a missing or unreadable folder from throwing; the walk just
    // ends and the function goes on with what it found.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const std::string name = it->path().filename().string();
      // The length test comes first because size() - 4 would wrap for a shorter name and compare
      // would throw. It also leaves out a file called just ".pdf".
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0) plain.push_back(it->path());
      if (name.size() > 7 && name.compare(name.size() - 7, 7, ".pdf.gz") == 0) packed.push_back(it->path());
    }
  }
  // Directory order is unspecified, so sorting makes repeated runs on one machine pick the same
  // file.
  std::sort(plain.begin(), plain.end());
  std::sort(packed.begin(), packed.end());
  if (!plain.empty()) return plain.front().string();
  if (packed.empty()) return {};
  gzFile in = gzopen(packed.front().c_str(), "rb");
  if (in == nullptr) return {};
  std::string bytes;
  char chunk[65536];
  // gzread gives 0 at the end and a negative number on an error, and either one ends the loop.
  int n = 0;
  while ((n = gzread(in, chunk, sizeof chunk)) > 0) bytes.append(chunk, size_t(n));
  gzclose(in);
  const std::string out = scratch + "/real.pdf";
  // An empty result stands for no usable file, which makes the caller skip.
  return pdffix::writeFile(out, bytes) ? out : std::string();
}

TEST_F(PdfApiTest, RealPdfFromTheSystemDocumentationOpensAndRenders) {
  const std::string path = findRealPdf(dir_.path());
  if (path.empty()) GTEST_SKIP() << "no PDF under /usr/share/doc on this machine";
  Context c;
  ASSERT_EQ(pdfApiOpen(&c.pdf, path.c_str(), nullptr, 10), 1) << path;
  ASSERT_GT(pdfApiPageCount(&c.pdf), 0);
  std::vector<pdf_outline_entry_s> outline;
  pdfApiOutline(&c.pdf, 2, &outline);
  // The file's contents are unknown, so only rules true of any outline are checked: pages within
  // the document, and levels within the depth asked for.
  for (const auto& e : outline) {
    EXPECT_GE(e.page, 0);
    EXPECT_LT(e.page, pdfApiPageCount(&c.pdf));
    // The pointer difference is the entry's own index, so this requires each parent to be listed
    // before its children. The loop variable must stay a reference for that to work.
    EXPECT_LT(e.parent, int(&e - outline.data()));
    EXPECT_LE(e.level, 2);
  }
  int inked = 0;
  for (int page = 0; page < std::min(3, pdfApiPageCount(&c.pdf)); ++page) {
    pdfApiSelectPage(&c.pdf, page);
    const int w = pdfApiPageWidth(&c.pdf), h = pdfApiPageHeight(&c.pdf);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    int result = -1;
    const Image image = draw(&c.pdf, w, h, &result);
    EXPECT_EQ(result, kPdfDrawOk) << path << " page " << page;
    EXPECT_TRUE(image.allOpaque());
    // Ink is added up over at most three pages, because a real document may have a blank one among
    // them.
    inked += image.ink();
  }
  EXPECT_GT(inked, 500) << path;
}

}  // namespace
