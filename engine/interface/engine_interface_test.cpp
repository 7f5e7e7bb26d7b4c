// The engine interface over the book cache and real layout: drawing, taps
// that never parse, selection end to end, the book's own style sheet, TXT
// chapters, and calls from several threads at once.
#include "engine/interface/engine_interface.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/base/zl_zip_entry_cache.h"
#include "engine/document/page_model.h"
#include "engine/document/page_style.h"
#include "engine/formats/book_cache.h"
#include "engine/formats/chapter.h"
#include "engine/formats/reader.h"
#include "engine/interface/application.h"
#include "engine/layout/word_seg.h"
#include "engine/render/book_render.h"
#include "engine/render/font_engine.h"
#include "engine/render/output_types.h"

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 600;
const char* const kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kCjkFont = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc#2";

const char* kContainer =
    "<?xml version=\"1.0\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
    "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" "
    "media-type=\"application/oebps-package+xml\"/></rootfiles></container>";

const char* kPackage =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\"><metadata/><manifest>"
    "<item id=\"css\" href=\"book.css\" media-type=\"text/css\"/>"
    "<item id=\"c1\" href=\"ch1.xhtml\" media-type=\"application/xhtml+xml\"/>"
    "<item id=\"c2\" href=\"ch2.xhtml\" media-type=\"application/xhtml+xml\"/>"
    "</manifest><spine><itemref idref=\"c1\"/><itemref idref=\"c2\"/></spine></package>";

std::string xhtml(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>T</title></head><body>" +
         body + "</body></html>";
}

// A first chapter of several pages: a paragraph that opens with a link,
// then Chinese and Latin prose.
std::string firstChapter() {
  std::string body =
      "<p><a href=\"ch2.xhtml#n1\">Linked</a> words open the chapter.</p>"
      "<p>我爱北京天安门，reader 2024。</p>";
  for (int i = 0; i < 40; ++i) {
    body += "<p>Paragraph " + std::to_string(i) +
            " of plain prose that runs on long enough to fill several lines of the page.</p>";
  }
  return xhtml(body);
}

std::string secondChapter() {
  std::string body;
  for (int i = 0; i < 30; ++i) {
    body += "<p>Second chapter text, paragraph " + std::to_string(i) + ".</p>";
  }
  body += "<p><a id=\"n1\">Note</a> at the end.</p>";
  return xhtml(body);
}

std::u16string toU16(const DynamicArray<unsigned short>& text) {
  return std::u16string(text.data, text.data + text.length);
}

class EngineInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv_iface_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    write("book/META-INF/container.xml", kContainer);
    write("book/OEBPS/content.opf", kPackage);
    write("book/OEBPS/book.css", "p { margin-top: 4px }");
    chapter1_ = write("book/OEBPS/ch1.xhtml", firstChapter());
    chapter2_ = write("book/OEBPS/ch2.xhtml", secondChapter());

    PageStyle* style = Application::instance()->pageStyle();
    style->setPageWidth(kWidth);
    style->setPageHeight(kHeight);
    style->setCharsPerLine(20);
    style->setMarginTop(20);
    style->setMarginBottom(20);
    style->setMarginSide(20);
    style->setCssPath("");
    epub()->releaseBook();
    epub()->resetLayout();
    // Slot 0 is the fallback, 1 Chinese text, 2 Latin letters and digits.
    ASSERT_EQ(epub()->registerDefaultFont("Noto Serif CJK SC", kCjkFont, 0), 1);
    ASSERT_EQ(epub()->registerDefaultFont("Noto Serif CJK SC", kCjkFont, 1), 1);
    ASSERT_EQ(epub()->registerFont("DejaVu Sans", kLatinFont, 2), 1);
  }

  void TearDown() override {
    epub()->releaseBook();
    std::filesystem::remove_all(dir_);
  }

  static CEpubInterface* epub() { return CEpubInterface::instance(); }

  std::string write(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  CEBookParams params(const std::string& path, int32_t pageIndex) {
    CEBookParams p(path.c_str(), EBookTypeEpub);
    p.pageIndex = pageIndex;
    return p;
  }

  // The middle of element `index` on page p, from its selection rectangle.
  bool middleOf(const CEBookParams& p, int32_t index, double* x, double* y) {
    std::vector<__QV_BOX> rects;
    if (epub()->rectsForIndexes(&p, index, index, &rects) != 1 || rects.size() != 1) {
      return false;
    }
    *x = (rects[0].left + rects[0].right) / 2.0;
    *y = (rects[0].top + rects[0].bottom) / 2.0;
    return true;
  }

  std::string dir_;
  std::string chapter1_;
  std::string chapter2_;
};

struct Surface {
  Surface() : pixels(static_cast<size_t>(kWidth) * kHeight, 0xA5A5A5A5u) {
    descriptor.width = kWidth;
    descriptor.height = kHeight;
    descriptor.format = kQVSurfaceAlpha32;
    descriptor.stride = kWidth * 4;
    descriptor.resolution = 96;
    descriptor.pixels = pixels.data();
  }
  bool untouched() const {
    for (uint32_t pixel : pixels) {
      if (pixel != 0xA5A5A5A5u) return false;
    }
    return true;
  }
  std::vector<uint32_t> pixels;
  __QV_SURFACE descriptor;
};

TEST_F(EngineInterfaceTest, DrawPagePastTheEndFailsAndLeavesTheBufferUntouched) {
  CEBookParams p = params(chapter1_, 0);
  const int32_t count = epub()->pageCount(&p, 1);
  ASSERT_GT(count, 1);

  for (int32_t index : {count, count + 5, -1}) {
    p.pageIndex = index;
    Surface surface;
    int32_t kind = 77;
    EXPECT_EQ(epub()->drawPage(&p, &surface.descriptor, &kind), 0) << index;
    EXPECT_EQ(kind, 77) << index;
    EXPECT_TRUE(surface.untouched()) << index;
  }

  p.pageIndex = count - 1;
  Surface surface;
  int32_t kind = 77;
  EXPECT_EQ(epub()->drawPage(&p, &surface.descriptor, &kind), 1);
  EXPECT_EQ(kind, 0);
  EXPECT_FALSE(surface.untouched());

  CEBookParams missing = params(dir_ + "/book/OEBPS/none.xhtml", 0);
  Surface other;
  EXPECT_EQ(epub()->drawPage(&missing, &other.descriptor, &kind), 0);
  EXPECT_TRUE(other.untouched());
  EXPECT_EQ(epub()->pageCount(&missing, 1), -1);
  EXPECT_EQ(epub()->drawPage(nullptr, &other.descriptor, &kind), 0);
  EXPECT_EQ(epub()->drawPage(&p, nullptr, &kind), 0);
}

// The text of page `page` of a content file, as the screens take it.
std::u16string textOfPage(CEpubInterface* epub, CEBookParams p, int32_t page) {
  p.pageIndex = page;
  int32_t first = -1;
  int32_t last = -1;
  DynamicArray<unsigned short> units;
  if (epub->pageElementRange(&p, &first, &last) != 1 ||
      epub->textForIndexes(&p, first, last, &units) != 1) {
    return u"(no page " + std::u16string(std::to_string(page).begin(), std::to_string(page).end()) +
           u")";
  }
  return toU16(units);
}

// A content file of five million characters (a long novel in one file) is
// read and paged whole: its last words are on its last page, every page in
// between is there once, in order, and the reader holds a part of the file
// at a time (its elements never more than a part's), while element indexes
// stay those of the whole file.
TEST_F(EngineInterfaceTest, AContentFileOfFiveMillionCharactersPagesWhole) {
  std::string body = "<p><a id=\"opening\">The first words</a> of the book.</p>";
  const std::string prose =
      "The long day wore on and the reader turned the pages one after another without end. ";
  int paragraph = 0;
  size_t characters = 0;
  while (characters < 5000000) {
    std::string text = "Paragraph " + std::to_string(paragraph++) + ".";
    for (int k = 0; k < 12; ++k) text += " " + prose;
    text.pop_back();
    characters += text.size();
    body += "<p>" + text + "</p>";
  }
  body += "<p id=\"closing\">These are the last words of the file.</p>";
  const std::string path = write("book/OEBPS/long.xhtml", xhtml(body));
  CEBookParams p = params(path, 0);

  const int32_t count = epub()->pageCount(&p, 1);
  ASSERT_GT(count, 1000);
  // Counted, the reader is ready to draw: no second pass over the file.
  EXPECT_EQ(epub()->hasReader(&p), 1);
  const qv_shared_ptr<PageInfo> info = epub()->pageInfo(&p);
  ASSERT_TRUE(info);
  const std::vector<PageRange>& ranges = info->pageRanges();
  ASSERT_EQ(static_cast<int32_t>(ranges.size()), count);
  EXPECT_EQ(ranges.front().startIndex(), 0);
  for (size_t k = 1; k < ranges.size(); ++k) {
    ASSERT_LE(ranges[k - 1].startIndex(), ranges[k - 1].endIndex()) << k - 1;
    ASSERT_EQ(ranges[k].startIndex(), ranges[k - 1].endIndex() + 1) << "a gap or overlap before page " << k;
  }
  // Every character of the prose is an element (spaces between words too).
  EXPECT_GE(ranges.back().endIndex(), 5000000);

  const std::u16string last = textOfPage(epub(), p, count - 1);
  const std::u16string ending = u"These are the last words of the file.";
  ASSERT_GE(last.size(), ending.size());
  EXPECT_EQ(last.substr(last.size() - ending.size()), ending);
  EXPECT_EQ(epub()->pageIndexOfAnchor(&p, "closing"), count - 1);
  EXPECT_EQ(epub()->pageIndexOfAnchor(&p, "opening"), 0);

  // Back to the first page, and to one in the middle: each shows its text.
  EXPECT_EQ(textOfPage(epub(), p, 0).substr(0, 15), u"The first words");
  const std::u16string middle = textOfPage(epub(), p, count / 2);
  EXPECT_NE(middle.find(u"the reader turned the pages"), std::u16string::npos) << count / 2;
  p.pageIndex = count / 2;
  Surface surface;
  int32_t kind = 77;
  EXPECT_EQ(epub()->drawPage(&p, &surface.descriptor, &kind), 1);
  EXPECT_FALSE(surface.untouched());

  // The elements held are a part's at most, not the file's.
  const qv_shared_ptr<Reader> reader = Application::instance()->bookCache()->reader(p);
  ASSERT_TRUE(reader);
  const size_t held = reader->elements().size() - reader->elements().firstHeld();
  EXPECT_LE(held, BaseReader::kPartElements);
  EXPECT_LE(reader->elements().memoryBytes(), BaseReader::kPartElements * 33);
}

// The first pages of a long content file are drawn from its opening alone,
// and are the very pages the whole file lays out: pixels and element ranges,
// and the rectangles and elements the screen asks of them (marks, a finger),
// which are answered from the opening too.
TEST_F(EngineInterfaceTest, TheFirstPagesOfALongContentFileAreDrawnBeforeItIsReadWhole) {
  std::string body =
      "<h2>The opening</h2><p><a href=\"ch2.xhtml#n1\">Linked</a> words open the chapter.</p>"
      "<ol><li>One item</li><li>Two items <b>bold</b></li><li>我爱北京天安门，reader 2024。</li></ol>"
      "<div style=\"margin-left: 2em\"><p>Indented prose that runs on for a line or two.</p></div>";
  size_t characters = 0;
  for (int i = 0; characters < 4 * BookCache::kLeadingElements; ++i) {
    const std::string text = "Paragraph " + std::to_string(i) +
                             " of plain prose that runs on long enough to fill several lines.";
    characters += text.size();
    body += "<p>" + text + "</p>";
  }
  const std::string path = write("book/OEBPS/long.xhtml", xhtml(body));
  CEBookParams p = params(path, 0);

  // What a page shows, and what the screen asks of it on the main thread:
  // the rectangles of the marks on it, and what lies under a finger.
  struct Drawn {
    std::vector<uint32_t> pixels;
    int32_t first = -1;
    int32_t last = -1;
    std::vector<std::array<double, 4>> marked, selected, word;
    int32_t atPoint = -1, from = -1, to = -1, wordFirst = -1, wordLast = -1;
  };
  auto corners = [](const std::vector<__QV_BOX>& boxes) {
    std::vector<std::array<double, 4>> out;
    for (const __QV_BOX& b : boxes) out.push_back({b.left, b.top, b.right, b.bottom});
    return out;
  };
  auto draw = [&](int32_t page) {
    p.pageIndex = page;
    Surface surface;
    int32_t kind = 77;
    Drawn drawn;
    EXPECT_EQ(epub()->drawPage(&p, &surface.descriptor, &kind), 1) << page;
    EXPECT_EQ(epub()->pageElementRange(&p, &drawn.first, &drawn.last), 1) << page;
    drawn.pixels = surface.pixels;
    std::vector<__QV_BOX> boxes;
    EXPECT_EQ(epub()->rectsForIndexes(&p, drawn.first + 3, drawn.last - 3, &boxes), 1) << page;
    drawn.marked = corners(boxes);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    EXPECT_TRUE(middleOf(p, drawn.first + 5, &x1, &y1)) << page;
    EXPECT_TRUE(middleOf(p, drawn.last - 5, &x2, &y2)) << page;
    drawn.atPoint = epub()->indexAtPoint(&p, x2, y2);
    EXPECT_EQ(epub()->indexesForPoints(&p, x1, y1, x2, y2, &drawn.from, &drawn.to), 1) << page;
    boxes.clear();
    EXPECT_EQ(epub()->selectionRects(&p, x1, y1, x2, y2, &boxes), 1) << page;
    drawn.selected = corners(boxes);
    boxes.clear();
    EXPECT_EQ(epub()->wordRectsAtPoint(&p, x1, y1, &drawn.wordFirst, &drawn.wordLast, &boxes), 1) << page;
    drawn.word = corners(boxes);
    return drawn;
  };
  std::vector<Drawn> leading;
  for (int32_t page = 0; page < BookCache::kLeadingPages; ++page) {
    leading.push_back(draw(page));
    // Neither read whole nor counted for it, nor for what was asked of it.
    EXPECT_EQ(epub()->hasPageInfo(&p), 0) << page;
    EXPECT_EQ(epub()->hasReader(&p), 0) << page;
    EXPECT_FALSE(leading.back().marked.empty()) << page;
    EXPECT_GE(leading.back().atPoint, leading.back().first) << page;
  }
  EXPECT_EQ(leading[0].first, 0);

  p.pageIndex = 0;
  ASSERT_GT(epub()->pageCount(&p, 1), BookCache::kLeadingPages);
  for (int32_t page = 0; page < BookCache::kLeadingPages; ++page) {
    // Counted whole, the file's first pages are still answered from its
    // opening, with nothing laid out again for them.
    const Drawn counted = draw(page);
    EXPECT_EQ(epub()->hasReader(&p), 0) << page;
    const Drawn& early = leading[static_cast<size_t>(page)];
    EXPECT_EQ(counted.marked, early.marked) << page;
    EXPECT_TRUE(counted.pixels == early.pixels) << page;
  }
  // The pages of the whole file's own layout are the same.
  epub()->releaseBook();
  for (int32_t page = 0; page < BookCache::kLeadingPages; ++page) {
    p.pageIndex = page;
    ASSERT_TRUE(Application::instance()->bookCache()->reader(p)) << page;
    const Drawn whole = draw(page);
    const Drawn& early = leading[static_cast<size_t>(page)];
    EXPECT_EQ(whole.first, early.first) << page;
    EXPECT_EQ(whole.last, early.last) << page;
    EXPECT_TRUE(whole.pixels == early.pixels) << page;
    EXPECT_EQ(whole.marked, early.marked) << page;
    EXPECT_EQ(whole.selected, early.selected) << page;
    EXPECT_EQ(whole.word, early.word) << page;
    EXPECT_EQ(std::make_tuple(whole.atPoint, whole.from, whole.to, whole.wordFirst, whole.wordLast),
              std::make_tuple(early.atPoint, early.from, early.to, early.wordFirst, early.wordLast))
        << page;
  }

  // A new page style lays the opening out again: smaller letters, more on
  // the first page.
  epub()->releaseBook();
  Application::instance()->pageStyle()->setCharsPerLine(30);
  epub()->resetLayout();
  const Drawn smaller = draw(0);
  EXPECT_EQ(epub()->hasPageInfo(&p), 0);
  EXPECT_GT(smaller.last, leading[0].last);
  Application::instance()->pageStyle()->setCharsPerLine(40);
  epub()->resetLayout();
  EXPECT_GT(draw(0).last, smaller.last);
}

TEST_F(EngineInterfaceTest, TapsAnswerOnlyFromLayoutAlreadyDone) {
  CEBookParams p = params(chapter1_, 0);
  __ClickInfo info;
  // Nothing parsed yet: the tap answers 0 and parses nothing.
  EXPECT_EQ(epub()->clickOnPage(&p, 60, 40, &info), 0);
  EXPECT_EQ(epub()->hasReader(&p), 0);
  EXPECT_EQ(epub()->hasPageInfo(&p), 0);

  // Counting only leaves a reader that must be laid out again: still 0.
  ASSERT_GT(epub()->pageCount(&p, 1), 0);
  EXPECT_EQ(epub()->hasReader(&p), 0);
  EXPECT_EQ(epub()->clickOnPage(&p, 60, 40, &info), 0);

  // Drawing lays it out; now the link at the start of the page answers,
  // its target page unknown while the other chapter is not paginated.
  Surface surface;
  int32_t kind = -1;
  ASSERT_EQ(epub()->drawPage(&p, &surface.descriptor, &kind), 1);
  int32_t first = -1;
  int32_t last = -1;
  ASSERT_EQ(epub()->pageElementRange(&p, &first, &last), 1);
  double x = 0;
  double y = 0;
  ASSERT_TRUE(middleOf(p, first, &x, &y));
  ASSERT_EQ(epub()->clickOnPage(&p, x, y, &info), 1);
  EXPECT_EQ(info.type, 0);
  EXPECT_EQ(info.linkKind, 4);
  EXPECT_EQ(info.href, chapter2_);
  EXPECT_EQ(info.fragment, "n1");
  EXPECT_EQ(info.targetPage, -1);
  CEBookParams target = params(chapter2_, 0);
  EXPECT_EQ(epub()->hasPageInfo(&target), 0);

  // Once the target is paginated, its anchor's page comes back.
  const int32_t anchorPage = epub()->pageIndexOfAnchor(&target, "n1");
  ASSERT_GE(anchorPage, 0);
  __ClickInfo again;
  ASSERT_EQ(epub()->clickOnPage(&p, x, y, &again), 1);
  EXPECT_EQ(again.targetPage, anchorPage);

  // After a page-style change the tap waits for the next layout.
  epub()->resetLayout();
  EXPECT_EQ(epub()->clickOnPage(&p, x, y, &info), 0);
  EXPECT_EQ(epub()->hasReader(&p), 0);
}

TEST_F(EngineInterfaceTest, SelectionAndWordsOnALaidOutPage) {
  CEBookParams p = params(chapter1_, 0);
  int32_t first = -1;
  int32_t last = -1;
  ASSERT_EQ(epub()->pageElementRange(&p, &first, &last), 1);
  DynamicArray<unsigned short> pageUnits;
  ASSERT_EQ(epub()->textForIndexes(&p, first, last, &pageUnits), 1);
  const std::u16string text = toU16(pageUnits);
  ASSERT_EQ(text.substr(0, 6), u"Linked");

  // The word at each of its letters is "Linked".
  for (int32_t i = 0; i < 6; ++i) {
    double x = 0;
    double y = 0;
    ASSERT_TRUE(middleOf(p, first + i, &x, &y));
    int32_t a = -1;
    int32_t b = -1;
    std::vector<__QV_BOX> rects;
    ASSERT_EQ(epub()->wordRectsAtPoint(&p, x, y, &a, &b, &rects), 1);
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, first + 5);
    EXPECT_FALSE(rects.empty());
  }

  // The segmenter's word in the Chinese paragraph. The page's text shows
  // word spaces that have no element: find the element by its own text.
  std::u16string byElement;
  for (int32_t i = first; i <= last; ++i) {
    DynamicArray<unsigned short> unit;
    ASSERT_EQ(epub()->textForIndexes(&p, i, i, &unit), 1);
    byElement += unit.length == 1 ? static_cast<char16_t>(unit.data[0]) : u'_';
  }
  const size_t beijing = byElement.find(u"北京");
  ASSERT_NE(beijing, std::u16string::npos);
  double x = 0;
  double y = 0;
  ASSERT_TRUE(middleOf(p, first + static_cast<int32_t>(beijing) + 1, &x, &y));
  int32_t a = -1;
  int32_t b = -1;
  std::vector<__QV_BOX> rects;
  ASSERT_EQ(epub()->wordRectsAtPoint(&p, x, y, &a, &b, &rects), 1);
  EXPECT_EQ(a, first + static_cast<int32_t>(beijing));
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(epub()->indexAtPoint(&p, x, y), first + static_cast<int32_t>(beijing) + 1);

  // A drag from the first character to one some lines down, and back.
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  ASSERT_TRUE(middleOf(p, first, &x1, &y1));
  ASSERT_TRUE(middleOf(p, first + 120, &x2, &y2));
  std::vector<__QV_BOX> down;
  std::vector<__QV_BOX> up;
  ASSERT_EQ(epub()->selectionRects(&p, x1, y1, x2, y2, &down), 1);
  ASSERT_EQ(epub()->selectionRects(&p, x2, y2, x1, y1, &up), 1);
  ASSERT_EQ(down.size(), up.size());
  ASSERT_GT(down.size(), 1u);
  for (size_t i = 0; i < down.size(); ++i) {
    EXPECT_EQ(down[i].left, up[i].left);
    EXPECT_EQ(down[i].top, up[i].top);
    EXPECT_EQ(down[i].right, up[i].right);
    EXPECT_EQ(down[i].bottom, up[i].bottom);
  }
  int32_t s = -1;
  int32_t e = -1;
  ASSERT_EQ(epub()->indexesForPoints(&p, x2, y2, x1, y1, &s, &e), 1);
  EXPECT_EQ(s, first + 120);
  EXPECT_EQ(e, first);

  // Code points match the UTF-16 text of the same range.
  std::u32string wide;
  ASSERT_EQ(epub()->pageText(&p, first, first + 30, &wide), 1);
  DynamicArray<unsigned short> narrow;
  ASSERT_EQ(epub()->textForIndexes(&p, first, first + 30, &narrow), 1);
  ASSERT_EQ(wide.size(), static_cast<size_t>(narrow.length));
  for (int i = 0; i < narrow.length; ++i) EXPECT_EQ(wide[static_cast<size_t>(i)], narrow.data[i]);

  EXPECT_EQ(epub()->indexAtPoint(&p, 5, 5), -1);  // the corner margin
  EXPECT_EQ(epub()->indexAtPoint(nullptr, x, y), -1);
  EXPECT_EQ(epub()->pageIndexOfElement(&p, first), 0);
  EXPECT_EQ(epub()->pageIndexOfElement(&p, -5), -1);
}

TEST_F(EngineInterfaceTest, OpenBookTakesTheBooksOwnStyleSheetAfterVersion13) {
  struct Case {
    const char* marker;  // null: no marker entry
    bool ownSheet;
  } cases[] = {
      {nullptr, false},
      {"version=1.3\n", false},
      {"version=1.2.9\n", false},
      {"version=1.3.1\n", true},
      {"version=1.4\n", true},
  };
  const std::string marker = dir_ + "/book/quorvina";
  for (const Case& c : cases) {
    std::filesystem::remove(marker);
    if (c.marker != nullptr) write("book/quorvina", c.marker);
    Application::instance()->pageStyle()->setCssPath("/reader/default.css");
    CEBookParams book((dir_ + "/book").c_str(), EBookTypeEpub);
    epub()->openBook(&book);
    const std::string sheet = Application::instance()->pageStyle()->cssPath();
    if (c.ownSheet) {
      EXPECT_EQ(sheet, dir_ + "/book/OEBPS/book.css") << (c.marker ? c.marker : "none");
    } else {
      EXPECT_EQ(sheet, "/reader/default.css") << (c.marker ? c.marker : "none");
    }
    const std::vector<std::string> spine = epub()->spine();
    ASSERT_EQ(spine.size(), 2u);
    EXPECT_EQ(spine[0], chapter1_);
    epub()->releaseBook();
  }
  Application::instance()->pageStyle()->setCssPath("");

  CEBookParams broken((dir_ + "/nothing-here").c_str(), EBookTypeEpub);
  epub()->openBook(&broken);
  EXPECT_TRUE(epub()->spine().empty());
  EXPECT_TRUE(epub()->navPoints().empty());
}

TEST_F(EngineInterfaceTest, WithoutASheetOfItsOwnTheReaderFollowsTheOpenBooksSheet) {
  PageStyle* style = Application::instance()->pageStyle();
  // The style is synced before the book opens, as the kernels do it.
  style->setCssPath("");
  CEBookParams book((dir_ + "/book").c_str(), EBookTypeEpub);
  epub()->openBook(&book);
  EXPECT_EQ(std::string(style->cssPath()), dir_ + "/book/OEBPS/book.css");
  // A later style change (the font size, say) keeps it.
  style->setCharsPerLine(style->charsPerLine() + 3);
  style->setCssPath(nullptr);
  EXPECT_EQ(std::string(style->cssPath()), dir_ + "/book/OEBPS/book.css");
  // An EPUB chapter takes the sheet; text from elsewhere does not.
  CEBookParams chapter = params(chapter1_, 0);
  const qv_shared_ptr<Reader> epubReader = Application::instance()->bookCache()->reader(chapter);
  ASSERT_TRUE(epubReader);
  EXPECT_EQ(static_cast<BaseReader*>(epubReader.get())->cssPath(), dir_ + "/book/OEBPS/book.css");
  const std::string path = write("sheetless.txt", "第1章 开始\n一段文字。\n");
  CEBookParams whole(path.c_str(), EBookTypeTxt);
  ASSERT_EQ(CTxtInterface::instance()->loadDocument(&whole), 0);
  std::vector<qv_shared_ptr<CChapter>> chapters;
  ASSERT_EQ(CTxtInterface::instance()->chapters(&whole, &chapters), LayoutReSuccess);
  ASSERT_FALSE(chapters.empty());
  CEBookParams text(path.c_str(), EBookTypeTxt);
  text.startByte = chapters[0]->startByte();
  text.endByte = chapters[0]->endByte();
  text.ComputeKey();
  const qv_shared_ptr<Reader> txtReader = Application::instance()->bookCache()->reader(text);
  ASSERT_TRUE(txtReader);
  EXPECT_EQ(static_cast<BaseReader*>(txtReader.get())->cssPath(), "");
  // A sheet the reader gives wins until it is taken back.
  style->setCssPath("/reader/default.css");
  epub()->releaseBook();
  epub()->openBook(&book);
  EXPECT_EQ(std::string(Application::instance()->pageStyle()->cssPath()), "/reader/default.css");
  Application::instance()->pageStyle()->setCssPath("");
  epub()->releaseBook();
}

TEST_F(EngineInterfaceTest, TxtChaptersAndPages) {
  std::string text;
  for (int chapter = 1; chapter <= 3; ++chapter) {
    text += "第" + std::to_string(chapter) + "章 开始\n";
    for (int line = 0; line < 20; ++line) text += "这是一段用来测试的中文文字，一直写到行尾。\n";
  }
  const std::string path = write("book.txt", text);
  CTxtInterface* txt = CTxtInterface::instance();
  CEBookParams book(path.c_str(), EBookTypeTxt);
  ASSERT_EQ(txt->loadDocument(&book), 0);
  std::vector<qv_shared_ptr<CChapter>> chapters;
  ASSERT_EQ(txt->chapters(&book, &chapters), LayoutReSuccess);
  ASSERT_EQ(chapters.size(), 3u);

  CEBookParams p(path.c_str(), EBookTypeTxt);
  p.startByte = chapters[1]->startByte();
  p.endByte = chapters[1]->endByte();
  p.ComputeKey();
  p.pageIndex = 0;
  ASSERT_GT(txt->pageCount(&p, 1), 0);
  Surface surface;
  int32_t kind = -1;
  EXPECT_EQ(txt->drawPage(&p, &surface.descriptor, &kind), 1);
  int32_t first = -1;
  int32_t last = -1;
  ASSERT_EQ(txt->pageElementRange(&p, &first, &last), 1);
  DynamicArray<unsigned short> units;
  ASSERT_EQ(txt->textForIndexes(&p, first, first + 3, &units), 1);
  EXPECT_EQ(toU16(units).substr(0, 1), u"第");

  CEBookParams none((dir_ + "/none.txt").c_str(), EBookTypeTxt);
  EXPECT_EQ(txt->loadDocument(&none), -1);
  EXPECT_EQ(txt->loadDocument(nullptr), -1);
}

// A face registered as a book opens is opened on another thread while the
// book is read. A book that fails to open and is released meanwhile leaves
// the registration to whatever enters the engine next, here a render
// thread's drawing: the page is the one drawn before from the same face.
TEST_F(EngineInterfaceTest, ABookFailingToOpenWhileAFaceIsOpenedLeavesItToTheNextDrawing) {
  CEBookParams p = params(chapter1_, 0);
  ASSERT_GT(epub()->pageCount(&p, 0), 0);
  Surface before;
  int32_t kind = -1;
  ASSERT_EQ(epub()->drawPage(&p, &before.descriptor, &kind), 1);

  // The Latin slot takes a copy of its face under a family of its own (new
  // every run of the test): a file no font record has open.
  static int copies = 0;
  ++copies;
  const std::string copy = dir_ + "/sans-" + std::to_string(copies) + ".ttf";
  const std::string family = "Sans copy " + std::to_string(copies);
  ASSERT_TRUE(std::filesystem::copy_file(kLatinFont, copy));
  const CQVFontEngine* fonts = static_cast<CBookRender*>(Application::instance()->bookRender())->fontEngine();
  ASSERT_EQ(epub()->registerFont(family.c_str(), copy.c_str(), 2), 1);
  EXPECT_TRUE(fonts->hasPendingFace());
  CEBookParams missing((dir_ + "/no-such-book").c_str(), EBookTypeEpub);
  epub()->openBook(&missing);
  EXPECT_TRUE(epub()->spine().empty());
  epub()->releaseBook();
  EXPECT_TRUE(fonts->hasPendingFace()) << "opening and releasing a book need no font";

  Surface after;
  int32_t drawn = 0;
  std::thread render([&] {
    CEBookParams own = params(chapter1_, 0);
    int32_t ownKind = -1;
    drawn = epub()->drawPage(&own, &after.descriptor, &ownKind);
  });
  render.join();
  ASSERT_EQ(drawn, 1);
  EXPECT_FALSE(fonts->hasPendingFace());
  EXPECT_EQ(std::string(fonts->defaultSlot(2).family), family);
  EXPECT_TRUE(after.pixels == before.pixels) << "the copy draws what its original drew";
}

TEST_F(EngineInterfaceTest, RefusedArgumentsChangeNothing) {
  EXPECT_EQ(epub()->registerFont("X", nullptr, 1), 0);
  EXPECT_EQ(epub()->registerDefaultFont("X", nullptr, 1), 0);
  const WordSeg* segmenter = Application::instance()->wordSegmenter();
  const std::string dictionary = segmenter->dictionaryPath();
  const std::string rules = segmenter->rulesPath();
  EXPECT_EQ(epub()->setSegmentDictionary(nullptr, "/r.ini"), 0);
  EXPECT_EQ(epub()->setSegmentDictionary("/d.xdb", nullptr), 0);
  EXPECT_EQ(segmenter->dictionaryPath(), dictionary);
  EXPECT_EQ(segmenter->rulesPath(), rules);

  // A content that cannot be read has no text, no range and no pages.
  CEBookParams missing = params(dir_ + "/book/OEBPS/none.xhtml", 0);
  DynamicArray<unsigned short> text;
  EXPECT_EQ(epub()->textForIndexes(&missing, 0, 10, &text), 0);
  std::u32string wide;
  EXPECT_EQ(epub()->pageText(&missing, 0, 10, &wide), 0);
  EXPECT_EQ(text.length, 0);
  int32_t first = 7;
  EXPECT_EQ(epub()->pageElementRange(&missing, &first, &first), 0);
  EXPECT_EQ(first, 7);
  std::vector<__QV_BOX> rects;
  EXPECT_EQ(epub()->selectionRects(&missing, 30, 30, 60, 60, &rects), 0);
  EXPECT_TRUE(rects.empty());
  EXPECT_FALSE(epub()->pageInfo(&missing));
  EXPECT_EQ(epub()->pageIndexOfAnchor(&missing, "x"), -1);
}

TEST_F(EngineInterfaceTest, SetPageStyleStoresEverySettingAndTheDefaultFontSize) {
  Application* application = Application::instance();
  PageStyle* style = application->pageStyle();
  style->setVerticalSpaceFactor(1.5);
  EnginePageSettings settings;
  settings.pageWidth = 360;
  settings.pageHeight = 500;
  settings.charsPerLine = 12;
  settings.marginTop = 15;
  settings.marginSide = 18;
  settings.marginBottom = 25;
  settings.cssPath = "/reader/page.css";
  settings.backgroundColor = 0x102030;
  settings.textColor = 0x405060;
  const int32_t size = epub()->setPageStyle(settings);
  EXPECT_EQ(style->pageWidth(), 360);
  EXPECT_EQ(style->pageHeight(), 500);
  EXPECT_EQ(style->charsPerLine(), 12);
  EXPECT_EQ(style->marginTop(), 15);
  EXPECT_EQ(style->requestedMarginSide(), 18);
  EXPECT_EQ(style->marginBottom(), 25);
  EXPECT_STREQ(style->cssPath(), "/reader/page.css");
  EXPECT_EQ(style->backgroundColor(), 0x102030);
  EXPECT_EQ(style->textColor(), 0x405060);
  EXPECT_EQ(style->verticalSpaceFactor(), 1.0);
  EXPECT_GE(size, 1);
  EXPECT_EQ(size, static_cast<int32_t>(style->fontSize()));
  EXPECT_EQ(static_cast<CBookRender*>(application->bookRender())->currentFontSize(), size);
  // Twelve characters fill the text area: about (360 - 2 x 18) / 12.
  EXPECT_NEAR(size, 27, 1);

  // An empty sheet path asks for the book's own sheet again.
  settings.cssPath.clear();
  epub()->setPageStyle(settings);
  EXPECT_STREQ(style->cssPath(), "");
}

// The table of contents as the outlines take it: every entry in order, its
// label in UTF-8, and its target's existence as fileExists answers it, for
// targets named once or many times, present or missing.
TEST_F(EngineInterfaceTest, TableOfContentsGivesEachEntryWithItsTargetsExistence) {
  write("book/OEBPS/content.opf",
        "<?xml version=\"1.0\"?><package><manifest>"
        "<item id=\"ncx\" href=\"toc.ncx\"/>"
        "<item id=\"c1\" href=\"ch1.xhtml\"/><item id=\"c2\" href=\"ch2.xhtml\"/>"
        "</manifest><spine toc=\"ncx\"><itemref idref=\"c1\"/><itemref idref=\"c2\"/></spine>"
        "</package>");
  write("book/OEBPS/toc.ncx",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ncx><navMap>"
        "<navPoint><navLabel><text>\xE7\xAC\xAC\xE4\xB8\x80 &amp; one</text></navLabel>"
        "<content src=\"ch1.xhtml\"/>"
        "<navPoint><navLabel><text>a</text></navLabel><content src=\"ch1.xhtml#a\"/></navPoint>"
        "<navPoint><navLabel><text>gone</text></navLabel><content src=\"gone.xhtml#b\"/></navPoint>"
        "</navPoint>"
        "<navPoint><navLabel><text>two</text></navLabel><content src=\"ch2.xhtml\"/></navPoint>"
        "<navPoint><navLabel><text>again</text></navLabel><content src=\"gone.xhtml\"/></navPoint>"
        "<navPoint><navLabel><text>heading</text></navLabel></navPoint>"
        "<navPoint><navLabel><text>\xF0\x9F\x93\x96</text></navLabel><content src=\"ch2.xhtml#c\"/></navPoint>"
        "</navMap></ncx>");
  CEBookParams book((dir_ + "/book").c_str(), EBookTypeEpub);
  epub()->openBook(&book);
  const std::string gone = dir_ + "/book/OEBPS/gone.xhtml";
  struct Expected {
    int32_t level;
    const char* label;
    std::string src;
    const char* fragment;
    bool exists;
  };
  const Expected expected[] = {
      {0, "\xE7\xAC\xAC\xE4\xB8\x80 & one", chapter1_, "", true},
      {1, "a", chapter1_, "a", true},
      {1, "gone", gone, "b", false},
      {0, "two", chapter2_, "", true},
      {0, "again", gone, "", false},
      {0, "heading", "", "", false},
      {0, "\xF0\x9F\x93\x96", chapter2_, "c", true},
  };
  // The first look takes the opening's answers of which targets exist, the
  // next asks afresh: the same entries.
  for (int look = 0; look < 2; ++look) {
    const std::vector<CEpubInterface::TocEntry> entries = epub()->tableOfContents();
    ASSERT_EQ(entries.size(), std::size(expected)) << look;
    for (size_t i = 0; i < entries.size(); ++i) {
      const CEpubInterface::TocEntry& entry = entries[i];
      EXPECT_EQ(entry.playOrder, static_cast<int32_t>(i)) << i;
      EXPECT_EQ(entry.level, expected[i].level) << i;
      EXPECT_EQ(entry.label, expected[i].label) << i;
      EXPECT_EQ(entry.src, expected[i].src) << i;
      EXPECT_EQ(entry.fragment, expected[i].fragment) << i;
      EXPECT_EQ(entry.exists, expected[i].exists) << look << " " << i;
      EXPECT_EQ(entry.exists, epub()->fileExists(entry.src.c_str()) == 1) << look << " " << i;
    }
  }
}

TEST_F(EngineInterfaceTest, FilesAndPicturesOfTheBook) {
  std::string picture("\x89PNG\r\n\x1a\n", 8);
  picture += std::string("\0\x01\x02 body", 8);
  const std::string picturePath = write("book/OEBPS/images/p.png", picture);
  write("book/OEBPS/images/empty.png", "");
  struct Case {
    const char* path;  // null: a null pointer
    int exists;
    int readable;
  };
  const std::string missing = dir_ + "/book/OEBPS/images/none.png";
  const std::string empty = dir_ + "/book/OEBPS/images/empty.png";
  const Case cases[] = {
      {nullptr, 0, 0},
      {"", 0, 0},
      {missing.c_str(), 0, 0},
      {empty.c_str(), 1, 0},
      {chapter1_.c_str(), 1, 1},
      {picturePath.c_str(), 1, 1},
  };
  std::vector<std::string> asked;
  std::vector<bool> expected;
  for (const Case& c : cases) {
    asked.push_back(c.path == nullptr ? "" : c.path);
    expected.push_back(c.exists == 1);
  }
  // All at once, as a table of contents asks: the same answers.
  EXPECT_EQ(epub()->filesExist(asked), expected);
  for (const Case& c : cases) {
    const std::string name = c.path == nullptr ? "null" : c.path;
    EXPECT_EQ(epub()->fileExists(c.path), c.exists) << name;
    std::vector<uint8_t> bytes(3, 7);
    EXPECT_EQ(epub()->readPicture(c.path, &bytes), c.readable) << name;
    if (c.readable == 0) {
      EXPECT_TRUE(bytes.empty()) << name;
    }
  }
  // Exactly the file's bytes, embedded zeros included and nothing after.
  std::vector<uint8_t> bytes;
  ASSERT_EQ(epub()->readPicture(picturePath.c_str(), &bytes), 1);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), picture);
  EXPECT_EQ(epub()->readPicture(picturePath.c_str(), nullptr), 0);
}

TEST(EngineInterfaceSingletons, OneObjectPerInterfaceFromAnyThread) {
  std::vector<std::thread> threads;
  std::vector<CEpubInterface*> epubs(8);
  std::vector<CTxtInterface*> txts(8);
  for (size_t i = 0; i < epubs.size(); ++i) {
    threads.emplace_back([&, i] {
      epubs[i] = CEpubInterface::instance();
      txts[i] = CTxtInterface::instance();
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(std::set<CEpubInterface*>(epubs.begin(), epubs.end()).size(), 1u);
  EXPECT_EQ(std::set<CTxtInterface*>(txts.begin(), txts.end()).size(), 1u);
  EXPECT_NE(static_cast<CInterface*>(epubs[0]), static_cast<CInterface*>(txts[0]));
}

// The threads the kernels enter the engine from: a render thread drawing
// pages, a pagination task counting TXT chapters (and cancelling its layouts)
// layout), while the main thread taps and selects. Every tap and selection
// must give what it gave with the engine to itself.
TEST_F(EngineInterfaceTest, RenderThreadDrawsWhileTheMainThreadTapsAndSelects) {
  CEBookParams p = params(chapter1_, 0);
  const int32_t count = epub()->pageCount(&p, 0);
  ASSERT_GT(count, 1);
  int32_t first = -1;
  int32_t last = -1;
  ASSERT_EQ(epub()->pageElementRange(&p, &first, &last), 1);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  ASSERT_TRUE(middleOf(p, first, &x1, &y1));
  ASSERT_TRUE(middleOf(p, first + 60, &x2, &y2));
  std::vector<__QV_BOX> expectedRects;
  ASSERT_EQ(epub()->selectionRects(&p, x1, y1, x2, y2, &expectedRects), 1);
  __ClickInfo expectedTap;
  ASSERT_EQ(epub()->clickOnPage(&p, x1, y1, &expectedTap), 1);
  // The page is on screen before any finger lands: drawn once here, so the
  // cache spares its reader while the pagination task below fills the cache
  // with new chapters, even before the render thread's first draw.
  {
    Surface shown;
    int32_t kind = -1;
    ASSERT_EQ(epub()->drawPage(&p, &shown.descriptor, &kind), 1);
  }

  std::atomic<bool> stop{false};
  std::atomic<int> drawn{0};
  std::atomic<int> drawFailures{0};
  std::thread render([&] {
    Surface surface;
    CEBookParams own = params(chapter1_, 0);
    for (int i = 0; !stop.load() || i < 3; ++i) {
      own.pageIndex = i % count;
      int32_t kind = -1;
      if (epub()->drawPage(&own, &surface.descriptor, &kind) == 1) {
        ++drawn;
      } else {
        ++drawFailures;
      }
    }
  });
  // The task lays out a new TXT chapter every round (each byte range is new
  // content), measuring text through the renderer the render thread draws
  // with; every other round it also cancels, which may stop its own layout.
  std::string prose;
  for (int line = 0; line < 400; ++line) {
    prose += "Line " + std::to_string(line) + " of a text book that the task counts.\n";
  }
  const std::string txtPath = write("count.txt", prose);
  CEBookParams txtBook(txtPath.c_str(), EBookTypeTxt);
  ASSERT_EQ(CTxtInterface::instance()->loadDocument(&txtBook), 0);
  std::atomic<int> counted{0};
  // Another kernel changes the page style the layouts above read (to the
  // values it already has, so every answer stays the same).
  std::thread styling([&] {
    EnginePageSettings settings;
    settings.pageWidth = kWidth;
    settings.pageHeight = kHeight;
    settings.charsPerLine = 20;
    settings.marginTop = 20;
    settings.marginSide = 20;
    settings.marginBottom = 20;
    const PageStyle* style = Application::instance()->pageStyle();
    settings.backgroundColor = style->backgroundColor();
    settings.textColor = style->textColor();
    for (int round = 0; !stop.load() || round < 3; ++round) {
      epub()->setPageStyle(settings);
    }
  });
  std::thread pagination([&] {
    CTxtInterface* txt = CTxtInterface::instance();
    for (int round = 0; !stop.load() || round < 3; ++round) {
      CEBookParams other(txtPath.c_str(), EBookTypeTxt);
      other.startByte = 0;
      other.endByte = 3000 + 17 * round;
      other.ComputeKey();
      if (txt->pageCount(&other, 1) > 0) ++counted;
      if (round % 2 == 1) txt->cancelLayout();
      txt->hasPageInfo(&other);
    }
  });

  for (int round = 0; round < 30; ++round) {
    __ClickInfo tap;
    ASSERT_EQ(epub()->clickOnPage(&p, x1, y1, &tap), 1);
    EXPECT_EQ(tap.type, expectedTap.type);
    EXPECT_EQ(tap.linkKind, expectedTap.linkKind);
    EXPECT_EQ(tap.box.left, expectedTap.box.left);
    std::vector<__QV_BOX> rects;
    ASSERT_EQ(epub()->selectionRects(&p, x2, y2, x1, y1, &rects), 1);
    ASSERT_EQ(rects.size(), expectedRects.size());
    for (size_t i = 0; i < rects.size(); ++i) {
      EXPECT_EQ(rects[i].left, expectedRects[i].left);
      EXPECT_EQ(rects[i].bottom, expectedRects[i].bottom);
    }
    int32_t a = -1;
    int32_t b = -1;
    std::vector<__QV_BOX> word;
    EXPECT_EQ(epub()->wordRectsAtPoint(&p, x1, y1, &a, &b, &word), 1);
    DynamicArray<unsigned short> text;
    EXPECT_EQ(epub()->textForIndexes(&p, a, b, &text), 1);
    EXPECT_EQ(toU16(text), u"Linked");
  }
  stop = true;
  render.join();
  styling.join();
  pagination.join();
  EXPECT_GE(drawn.load(), 3);
  EXPECT_EQ(drawFailures.load(), 0);
  EXPECT_GE(counted.load(), 1);
}

}  // namespace
