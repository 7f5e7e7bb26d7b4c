// Hostile books through the engine interface, laid out and drawn as a
// reading screen does: pictures that declare sizes no page holds, 10,000
// levels of nesting, a megabyte of style sheet, style that no page can
// honour, and hostile TXT files. Every page counted must draw, no text may
// fall off the pages, and time and memory stay bounded.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/zl_zip_entry_cache.h"
#include "engine/base/zl_zip_test_writer.h"
#include "engine/document/page_style.h"
#include "engine/formats/chapter.h"
#include "engine/interface/application.h"
#include "engine/interface/engine_interface.h"
#include "engine/render/font_locator.h"
#include "engine/render/output_types.h"
#include "tools/fuzz/hostile_support.h"

namespace {

using hostile::Deadline;
using hostile::hostileFile;

constexpr int kWidth = 320;
constexpr int kHeight = 480;

CEpubInterface* epub() { return CEpubInterface::instance(); }
CTxtInterface* txt() { return CTxtInterface::instance(); }

// The peak resident size of the process so far, in megabytes.
int64_t peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// Characters of UTF-8 text (none of them outside the first plane).
int32_t characters(const std::string& utf8) {
  return int32_t(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

const char* kContainer =
    "<?xml version=\"1.0\"?><container version=\"1.0\" "
    "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
    "<rootfile full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/>"
    "</rootfiles></container>";

std::string xhtml(const std::string& body, const std::string& head = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>T</title>" + head +
         "</head><body>" + body + "</body></html>";
}

// A book of one chapter, ch.xhtml, with a style sheet s.css (linked from the
// chapter) and a marker entry when `marker` is not empty.
std::string oneChapterBook(const std::string& chapter, const std::string& sheet = "",
                           const std::string& marker = "") {
  std::vector<zltest::ZipEntry> entries = {
      {"META-INF/container.xml", kContainer},
      {"content.opf",
       "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\">"
       "<manifest><item id=\"c\" href=\"ch.xhtml\" media-type=\"application/xhtml+xml\"/>"
       "<item id=\"s\" href=\"s.css\" media-type=\"text/css\"/></manifest>"
       "<spine><itemref idref=\"c\"/></spine></package>"},
      {"ch.xhtml", chapter},
      {"s.css", sheet}};
  if (!marker.empty()) entries.push_back({"quorvina", marker});
  return zltest::buildZip(entries);
}

struct Surface {
  Surface() : pixels(static_cast<size_t>(kWidth) * kHeight, 0xA5A5A5A5u) {
    descriptor.width = kWidth;
    descriptor.height = kHeight;
    descriptor.format = kQVSurfaceAlpha32;
    descriptor.stride = kWidth * 4;
    descriptor.resolution = 96;
    descriptor.pixels = pixels.data();
  }
  bool touched() const {
    return std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0xA5A5A5A5u; });
  }
  std::vector<uint32_t> pixels;
  __QV_SURFACE descriptor;
};

// What laying out and drawing one content file gave.
struct Laid {
  int32_t pages = -1;
  int32_t firstElement = INT32_MAX;  // over all pages
  int32_t lastElement = -1;
  int32_t textUnits = 0;             // of the whole content
};

// Paginates the content of `params`, draws its first three pages and its
// last one (each must draw) and collects the element
// ranges of every page.
Laid layOutAndDraw(CInterface* engine, CEBookParams params) {
  Laid laid;
  params.pageIndex = 0;
  laid.pages = engine->pageCount(&params, 0);
  for (int32_t page = 0; page < laid.pages; ++page) {
    params.pageIndex = page;
    if (page < 3 || page == laid.pages - 1) {
      Surface surface;
      int32_t kind = -1;
      EXPECT_EQ(engine->drawPage(&params, &surface.descriptor, &kind), 1) << "page " << page;
    }
    int32_t first = -1;
    int32_t last = -1;
    if (engine->pageElementRange(&params, &first, &last) == 1) {
      laid.firstElement = std::min(laid.firstElement, first);
      laid.lastElement = std::max(laid.lastElement, last);
    }
  }
  DynamicArray<unsigned short> text;
  params.pageIndex = 0;
  if (engine->textForIndexes(&params, 0, INT32_MAX - 1, &text) == 1) laid.textUnits = text.length;
  return laid;
}

class HostileLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PageStyle* style = Application::instance()->pageStyle();
    style->setPageWidth(kWidth);
    style->setPageHeight(kHeight);
    style->setCharsPerLine(15);
    style->setMarginTop(12);
    style->setMarginBottom(12);
    style->setMarginSide(10);
    style->setCssPath("");
    epub()->releaseBook();
    epub()->resetLayout();
    const auto cjk = qvDefaultCjkFont();
    ASSERT_TRUE(cjk.has_value()) << "no Chinese font installed";
    const auto latin = qvDefaultLatinFont();
    const std::string cjkPath = cjk->enginePath();
    const std::string latinPath = (latin ? *latin : *cjk).enginePath();
    epub()->registerDefaultFont(nullptr, cjkPath.c_str(), 0);
    epub()->registerDefaultFont(nullptr, cjkPath.c_str(), 1);
    epub()->registerFont(nullptr, latinPath.c_str(), 2);
  }
  void TearDown() override {
    epub()->releaseBook();
    Application::instance()->pageStyle()->setCssPath("");
    ZLZipEntryCache::clearCache();
  }

  // Opens the book and answers its spine.
  std::vector<std::string> open(const std::string& path) {
    CEBookParams book(path.c_str(), EBookTypeEpub);
    epub()->openBook(&book);
    return epub()->spine();
  }

  hostile::TempDir temp_;
};

TEST_F(HostileLayoutTest, HugeDeclaredPictureSizes) {
  Deadline deadline(120);
  const int64_t before = peakMegabytes();
  const std::vector<std::string> spine = open(hostileFile("huge-picture.epub"));
  ASSERT_EQ(spine.size(), 3u);
  const Laid laid = layOutAndDraw(epub(), CEBookParams(spine[2].c_str(), EBookTypeEpub));
  // Five pictures and two characters: a few pages, not one per 480 rows of
  // 100,000.
  EXPECT_GE(laid.pages, 1);
  EXPECT_LE(laid.pages, 20);
  EXPECT_EQ(laid.firstElement, 0);
  EXPECT_GE(laid.lastElement, 6);
  EXPECT_LT(peakMegabytes() - before, 1024) << "a declared size was allocated";
}

// 10,000 levels of each kind of box, every level holding one character.
TEST_F(HostileLayoutTest, TenThousandLevelsDeep) {
  struct Case {
    const char* open;
    const char* close;
  };
  for (const Case& c : {Case{"<div>", "</div>"}, Case{"<span>", "</span>"},
                        Case{"<ul><li>", "</li></ul>"}, Case{"<div style=\"margin-left:1em\">", "</div>"},
                        Case{"<table><tr><td>", "</td></tr></table>"}}) {
    SCOPED_TRACE(c.open);
    Deadline deadline(120);
    std::string body;
    for (int i = 0; i < 10000; ++i) body += std::string(c.open) + "字";
    for (int i = 0; i < 10000; ++i) body += c.close;
    const std::string path = temp_.write("deep.epub", oneChapterBook(xhtml(body)));
    const std::vector<std::string> spine = open(path);
    ASSERT_EQ(spine.size(), 1u);
    const Laid laid = layOutAndDraw(epub(), CEBookParams(spine[0].c_str(), EBookTypeEpub));
    EXPECT_GE(laid.pages, 1);
    // Nesting past the reader's depth is flattened, but every character
    // stays, and lies on a page.
    EXPECT_EQ(laid.textUnits, 10000);
    EXPECT_EQ(laid.firstElement, 0);
    EXPECT_EQ(laid.lastElement, laid.textUnits - 1);
    epub()->releaseBook();
  }
}

// A megabyte of style sheet, as the book's own sheet or in a style element
// of a chapter, is read whole: its last rule still decides the layout.
TEST_F(HostileLayoutTest, MegabyteStyleSheetInABook) {
  Deadline deadline(120);
  std::string body;
  for (int i = 0; i < 60; ++i) body += "<p class=\"last\">段落的文字 words of a paragraph.</p>";
  // Selectors of classes no element has (a word such as "p" would make the
  // rule one of every paragraph's).
  std::string sheet;
  for (int i = 0; sheet.size() < (1u << 20); ++i) {
    const std::string n = std::to_string(i);
    sheet += ".c" + n + ", .d" + n + " > .e" + n + " { margin: 1px 2em; color: #123456; text-indent: 2em }\n";
  }
  const std::string rule = ".last { font-size: 40px; line-height: 2 }\n";
  struct Case {
    std::string name;
    std::string sheet;   // the book's own sheet, taken after version 1.3
    std::string marker;
    std::string style;   // a style element of the chapter
  };
  const std::vector<Case> cases = {
      {"plain.epub", "", "", ""},
      {"small.epub", rule, "version=1.4\n", ""},
      {"own.epub", sheet + rule, "version=1.4\n", ""},
      {"element.epub", "", "", sheet + rule},
  };
  std::vector<int32_t> counts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string head = c.style.empty() ? "" : "<style>" + c.style + "</style>";
    const std::string path = temp_.write(c.name, oneChapterBook(xhtml(body, head), c.sheet, c.marker));
    const std::vector<std::string> spine = open(path);
    ASSERT_EQ(spine.size(), 1u);
    const Laid laid = layOutAndDraw(epub(), CEBookParams(spine[0].c_str(), EBookTypeEpub));
    EXPECT_EQ(laid.lastElement, laid.textUnits - 1);
    counts.push_back(laid.pages);
    epub()->releaseBook();
    Application::instance()->pageStyle()->setCssPath("");
  }
  ASSERT_EQ(counts.size(), cases.size());
  EXPECT_GT(counts[1], 2 * counts[0]);  // 40-pixel type takes many more pages
  EXPECT_EQ(counts[2], counts[1]);
  EXPECT_EQ(counts[3], counts[1]);
}

// Style that no page can honour ends in a bounded number of pages that hold
// all of the text.
TEST_F(HostileLayoutTest, PathologicalStyle) {
  const std::string text =
      "窄窄的一段文字，narrow words that cannot fit anywhere; 大字 Giant letters.";
  const std::vector<std::string> rules = {
      "p { width: 5px }",
      "p { width: 0.1px; padding: 0 }",
      "p { font-size: 5000px }",
      "body { font-size: 5000px; line-height: 3 }",
      ".f { float: left; width: 2000px; height: 2000px; border: 1px solid red }",
      ".f { float: right; width: 2000px; height: 5px }",
      "p { text-indent: 3000px }",
      "p { text-indent: -3000px }",
      "p { margin: 0 -4000px }",
      "p { margin: 0 400px }",
      "p { padding: 900px }",
      "p { line-height: 5000px }",
      "p { letter-spacing: 500px }",
      "p { display: block; margin-left: 3000px }",
      "p { width: 5px; font-size: 5000px; text-indent: 3000px }",
  };
  for (const std::string& rule : rules) {
    SCOPED_TRACE(rule);
    Deadline deadline(60);
    const std::string body = "<p><span class=\"f\">浮</span>" + text + "</p><p>" + text + "</p>";
    const std::string path = temp_.write("style.epub", oneChapterBook(xhtml(body, "<style>" + rule + "</style>")));
    const std::vector<std::string> spine = open(path);
    ASSERT_EQ(spine.size(), 1u);
    const Laid laid = layOutAndDraw(epub(), CEBookParams(spine[0].c_str(), EBookTypeEpub));
    EXPECT_GE(laid.pages, 1);
    EXPECT_LE(laid.pages, 500);
    EXPECT_EQ(laid.firstElement, 0);
    EXPECT_EQ(laid.textUnits, 2 * characters(text) + 1) << "text of the chapter";
    EXPECT_EQ(laid.lastElement, laid.textUnits - 1) << "text fell off the pages";
    epub()->releaseBook();
  }
  // The committed book holds them all in one chapter, with a picture, a
  // list, a table and a drop cap.
  Deadline deadline(60);
  const std::vector<std::string> spine = open(hostileFile("pathological-css.epub"));
  ASSERT_EQ(spine.size(), 3u);
  const Laid laid = layOutAndDraw(epub(), CEBookParams(spine[2].c_str(), EBookTypeEpub));
  EXPECT_GE(laid.pages, 1);
  EXPECT_LE(laid.pages, 500);
  EXPECT_EQ(laid.firstElement, 0);
  EXPECT_GE(laid.lastElement, laid.textUnits - 1);
}

// --- TXT books through the interface -----------------------------------------

TEST_F(HostileLayoutTest, TxtWithoutLineEndsAndOddUtf16) {
  Deadline deadline(120);
  std::string line;
  line.reserve(10u << 20);
  while (line.size() < (10u << 20)) line += "中文字，";
  struct Case {
    std::string path;
    int32_t parts;  // at least
  };
  for (const Case& c : {Case{temp_.write("line.txt", line), 50}, Case{hostileFile("odd-utf16.txt"), 1}}) {
    SCOPED_TRACE(c.path);
    CEBookParams book(c.path.c_str(), EBookTypeTxt);
    ASSERT_EQ(txt()->loadDocument(&book), 0);
    std::vector<qv_shared_ptr<CChapter>> chapters;
    ASSERT_EQ(txt()->chapters(&book, &chapters), -1);
    ASSERT_GE(chapters.size(), size_t(c.parts));
    for (const qv_shared_ptr<CChapter>& chapter : {chapters.front(), chapters.back()}) {
      CEBookParams params(c.path.c_str(), EBookTypeTxt);
      params.startByte = chapter->startByte();
      params.endByte = chapter->endByte();
      params.ComputeKey();
      const Laid laid = layOutAndDraw(txt(), params);
      EXPECT_GE(laid.pages, 1);
      EXPECT_EQ(laid.firstElement, 0);
      EXPECT_EQ(laid.lastElement, laid.textUnits - 1);
    }
    txt()->releaseBook();
  }
}

TEST_F(HostileLayoutTest, NonTextNamedTxtIsRefused) {
  for (const char* name : {"png-header.txt", "zip-header.txt", "pdf-header.txt"}) {
    SCOPED_TRACE(name);
    const std::string path = hostileFile(name);
    CEBookParams book(path.c_str(), EBookTypeTxt);
    EXPECT_EQ(txt()->loadDocument(&book), -1);
    std::vector<qv_shared_ptr<CChapter>> chapters;
    EXPECT_NE(txt()->chapters(&book, &chapters), -1);
    EXPECT_TRUE(chapters.empty());
    CEBookParams params(path.c_str(), EBookTypeTxt);
    params.startByte = 0;
    params.endByte = 50;
    params.pageIndex = 0;
    params.ComputeKey();
    EXPECT_EQ(txt()->pageCount(&params, 0), -1);
    Surface surface;
    int32_t kind = -1;
    EXPECT_EQ(txt()->drawPage(&params, &surface.descriptor, &kind), 0);
    EXPECT_FALSE(surface.touched());
  }
}

}  // namespace
