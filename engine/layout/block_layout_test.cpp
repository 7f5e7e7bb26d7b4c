// Block layout, page rectangles and the special blocks, on small XHTML
// chapters read by the book reader and laid out through the reader seam with
// a renderer of fixed metrics (fixed_metrics_render.h: a full-width character
// is one font size wide, any other half of it, truncated; pictures are
// 16 x 16). Pages are 400 x 600 without margins and the base font size is 20
// pixels.
#include "engine/layout/block_layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/text_utils.h"
#include "engine/document/base_label.h"
#include "engine/document/css_style.h"
#include "engine/document/elements.h"
#include "engine/document/page_model.h"
#include "engine/document/page_style.h"
#include "engine/formats/book_reader.h"
#include "engine/interface/application.h"
#include "engine/layout/fixed_metrics_render.h"
#include "engine/render/book_render.h"

namespace {

FixedMetricsRender gRender;
IReaderLayout* gLayout = nullptr;  // the layout running now

IReaderLayout* fixedLayout(const ReaderLayoutRequest& request) {
  gLayout = new CReaderBlockLayout(request, &gRender, nullptr);
  return gLayout;
}

constexpr double kPageWidth = 400.0;
constexpr double kPageHeight = 600.0;

class BlockLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PageStyle* style = Application::instance()->pageStyle();
    saved_ = *style;
    style->setPageWidth(static_cast<int32_t>(kPageWidth));
    style->setPageHeight(static_cast<int32_t>(kPageHeight));
    style->setMarginSide(0);
    style->setMarginTop(0);
    style->setMarginBottom(0);
    style->setCharsPerLine(20);
    style->fontSize();
    previous_ = setReaderLayoutFactory(fixedLayout);
    gRender.pictureWidth = 16;
    gRender.pictureHeight = 16;
    char pattern[] = "/tmp/qv-block-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    write("META-INF/container.xml", "<container/>");
  }
  void TearDown() override {
    setReaderLayoutFactory(previous_);
    gRender.onCharWidth = nullptr;
    gLayout = nullptr;
    PageStyle* style = Application::instance()->pageStyle();
    *style = saved_;
    style->fontSize();
    std::filesystem::remove_all(dir_);
  }

  std::string write(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Reads and lays out a chapter whose body is `body`, styled by `css` on
  // top of a neutral body and paragraph (the first declaration of a
  // property wins).
  std::unique_ptr<BookReader> read(const std::string& body, const std::string& css,
                                   bool countOnly = false) {
    const std::string sheet =
        write("style.css", css +
                               "\nbody{margin:0;padding:0}\n"
                               "p{margin:0;font-size:20px;line-height:30px;text-indent:0}\n");
    const std::string file =
        write("text/ch.xhtml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>" +
                  body + "</body></html>");
    auto reader = std::make_unique<BookReader>(sheet);
    EXPECT_EQ(reader->readFile(file, false, countOnly), -1);
    return reader;
  }

  static unsigned short charAt(BookReader& reader, int32_t index) {
    const BaseElement* e = reader.elements()[static_cast<size_t>(index)];
    return e->kind() == ElementKindText ? static_cast<const TextElement*>(e)->character() : 0;
  }

  // The index of the first element that is character `c`.
  static int32_t find(BookReader& reader, unsigned short c) {
    for (size_t i = 0; i < reader.elements().size(); ++i) {
      if (charAt(reader, static_cast<int32_t>(i)) == c) return static_cast<int32_t>(i);
    }
    return -1;
  }

  // The page whose lines (gallery sub-pages included) hold element `index`.
  static int32_t pageOf(BookReader& reader, int32_t index) {
    for (size_t p = 0; p < reader.pages().size(); ++p) {
      const BasePage* page = reader.pages()[p];
      std::vector<const BasePage*> all = {page};
      for (const CGallaryPage* g : page->galleryPages()) all.push_back(g);
      for (const BasePage* part : all) {
        for (const auto& line : part->lines()) {
          if (index >= line->startIndex() && index <= line->endIndex()) return static_cast<int32_t>(p);
        }
      }
    }
    return -1;
  }

  static std::string repeat(const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
  }

  std::string dir_;
  PageStyle saved_;
  ReaderLayoutFactory previous_ = nullptr;
};

// --- spacing --------------------------------------------------------------

TEST_F(BlockLayoutTest, AdjacentMarginsCollapseToTheLarger) {
  struct Case {
    const char* margins;
    double secondBaseline;
  };
  // First baseline 20 (a page top keeps no margin); the first block then ends
  // at 20 + its bottom margin, the second starts after the larger margin and
  // its first baseline follows half the leading (5) and the font size (20).
  const Case cases[] = {
      {"10px 0 20px 0", 20 + 20 + 5 + 20},
      {"30px 0 20px 0", 20 + 30 + 5 + 20},
      {"0 0 0 0", 20 + 5 + 5 + 20},  // the half leading stands in for a margin
  };
  for (const Case& c : cases) {
    auto reader = read("<p>aaaa</p><p>bbbb</p>", std::string("p{margin:") + c.margins + "}");
    ASSERT_EQ(reader->pageCount(), 1) << c.margins;
    const BasePage* page = reader->pages()[0];
    ASSERT_EQ(page->lines().size(), 2u) << c.margins;
    EXPECT_DOUBLE_EQ(reader->elements()[0]->bottom(), 20.0) << c.margins;
    EXPECT_DOUBLE_EQ(reader->elements()[4]->bottom(), c.secondBaseline) << c.margins;
  }
}

TEST_F(BlockLayoutTest, HeadingsOpenPagesAndSingleParagraphsStandAlone) {
  const std::string css = "h2,h3{margin:0;font-size:20px;line-height:30px}";
  auto reader = read("<p>x</p><h2>T</h2><h3>U</h3><p>y</p><h2></h2><p>z</p>", css);
  EXPECT_EQ(pageOf(*reader, find(*reader, 'x')), 0);
  EXPECT_EQ(pageOf(*reader, find(*reader, 'T')), 1);
  EXPECT_EQ(pageOf(*reader, find(*reader, 'U')), 1);  // a heading right after a heading
  EXPECT_EQ(pageOf(*reader, find(*reader, 'y')), 1);
  EXPECT_EQ(pageOf(*reader, find(*reader, 'z')), 1);  // the empty h2 opens nothing
  EXPECT_EQ(reader->pageCount(), 2);

  auto single = read("<p>a</p><p class=\"qv-singlePara\">b</p><p>c</p>", css);
  ASSERT_EQ(single->pageCount(), 3);
  EXPECT_EQ(pageOf(*single, find(*single, 'a')), 0);
  EXPECT_EQ(pageOf(*single, find(*single, 'b')), 1);
  EXPECT_EQ(pageOf(*single, find(*single, 'c')), 2);
}

TEST_F(BlockLayoutTest, BorderedBlockReservesItsBorderAndGetsARectangleOnEveryPage) {
  const std::string css = "div{border:5px solid #000000;margin:0}";
  // 40 characters a line, 20 lines a page: about 2.5 pages.
  auto reader = read("<div><p>" + repeat("abcdefghij", 200) + "</p></div>", css);
  ASSERT_GE(reader->pageCount(), 3);
  for (size_t p = 0; p < reader->pages().size(); ++p) {
    const BasePage* page = reader->pages()[p];
    ASSERT_FALSE(page->lines().empty());
    const auto& last = page->lines().back();
    // The bottom border fits below the last line of every page.
    EXPECT_LE(reader->elements()[static_cast<size_t>(last->endIndex())]->bottom(),
              kPageHeight - 5.0 + 1e-4)
        << p;
    ASSERT_EQ(page->rects().size(), 1u) << p;
    const RectInfo& rect = page->rects()[0];
    EXPECT_DOUBLE_EQ(rect.box.left, 0.0);
    EXPECT_DOUBLE_EQ(rect.box.right, kPageWidth);
    EXPECT_GE(rect.depth, 1);
    if (p == 1) {
      EXPECT_DOUBLE_EQ(rect.box.top, 0.0);
      EXPECT_GT(rect.box.bottom, kPageHeight - 30.0);
      EXPECT_LE(rect.box.bottom, kPageHeight);
    }
  }
  // The text starts inside the border: its first line is indented by 5.
  EXPECT_DOUBLE_EQ(reader->elements()[0]->left(), 5.0);

  // Counting only builds no rectangles and paginates the same.
  auto counted = read("<div><p>" + repeat("abcdefghij", 200) + "</p></div>", css, true);
  ASSERT_EQ(counted->pageCount(), reader->pageCount());
  for (size_t p = 0; p < counted->pages().size(); ++p) {
    EXPECT_TRUE(counted->pages()[p]->rects().empty());
    int32_t a = 0, b = 0, c = 0, d = 0;
    counted->pages()[p]->elementRange(&a, &b);
    reader->pages()[p]->elementRange(&c, &d);
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
  }
}

TEST_F(BlockLayoutTest, InlineBackgroundGetsOneRectanglePerLineWidenedByItsPadding) {
  const std::string css = "span{background-color:#ffff00;padding:2px}";
  // 40 half-width places a line: the span breaks after its b's.
  auto reader =
      read("<p>" + repeat("a", 25) + " <span>bbbbbbbb ccccccccc</span> ddd</p><p>plain</p>", css);
  ASSERT_EQ(reader->pageCount(), 1);
  const BasePage* page = reader->pages()[0];
  ASSERT_EQ(page->rects().size(), 2u);
  const int32_t first = find(*reader, 'b');
  const int32_t last = find(*reader, 'c') + 8;
  double lefts[2] = {page->rects()[0].box.left, page->rects()[1].box.left};
  double rights[2] = {page->rects()[0].box.right, page->rects()[1].box.right};
  // One rectangle starts at the span's first character, the other ends at
  // its last, each 2 pixels wider.
  const double spanLeft = reader->elements()[static_cast<size_t>(first)]->left() - 2.0;
  const double spanRight = reader->elements()[static_cast<size_t>(last)]->right() + 2.0;
  EXPECT_TRUE(lefts[0] == spanLeft || lefts[1] == spanLeft);
  EXPECT_TRUE(rights[0] == spanRight || rights[1] == spanRight);
  EXPECT_NE(pageOf(*reader, find(*reader, 'p')), -1);
}

// --- lists ----------------------------------------------------------------

std::string markerText(const ListMarker* marker) {
  std::string out;
  for (const BaseElement* e : marker->elements()) {
    if (e->kind() != ElementKindText) {
      out += "[img]";
      continue;
    }
    appendCodePointAsUtf8(out, static_cast<const TextElement*>(e)->character());
  }
  return out;
}

TEST_F(BlockLayoutTest, ListItemsGetTheirMarkersBesideTheirFirstLine) {
  const std::string css = "li{margin:0;font-size:20px;line-height:30px;text-indent:0}";
  const std::string body = "<ol><li>one</li><li>two</li></ol><ul><li>x</li></ul>";
  auto reader = read(body, css);
  ASSERT_EQ(reader->pageCount(), 1);
  const auto& lines = reader->pages()[0]->lines();
  ASSERT_EQ(lines.size(), 3u);
  const char* expected[] = {"1. ", "2. ", "\xE2\x97\x8F "};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_NE(lines[i]->marker(), nullptr) << i;
    EXPECT_EQ(markerText(lines[i]->marker()), expected[i]);
    EXPECT_EQ(lines[i]->marker()->position(), 0);
    // Outside: right-aligned against the item's text, on its baseline.
    const BaseElement* text = reader->elements()[static_cast<size_t>(lines[i]->startIndex())];
    const BaseElement* tail = lines[i]->marker()->elements().back();
    EXPECT_LE(tail->right(), text->left() + 1e-4) << i;
    EXPECT_GT(tail->right(), text->left() - 10.0) << i;
    EXPECT_DOUBLE_EQ(tail->bottom(), text->bottom()) << i;
  }
  // The list is indented by two font sizes.
  EXPECT_DOUBLE_EQ(reader->elements()[0]->left(), 40.0);

  // Counting only records the markers without placing them.
  auto counted = read(body, css, true);
  const auto& countedLines = counted->pages()[0]->lines();
  ASSERT_NE(countedLines[0]->marker(), nullptr);
  EXPECT_DOUBLE_EQ(countedLines[0]->marker()->elements().front()->right(), 0.0);
}

TEST_F(BlockLayoutTest, MarkerPositionAndPicture) {
  write("text/dot.png", "not decoded: the renderer answers the size");
  struct Case {
    const char* css;
    const char* body;
    int position;
    const char* marker;
  };
  const Case cases[] = {
      // inherit takes the position of the enclosing list
      {"ol{list-style-position:inside} ul{list-style-position:inherit}",
       "<ol><li>a<ul><li>b</li></ul></li></ol>", 1, "\xE2\x97\x8F "},
      // a picture of the book
      {"ul{list-style-image:url(text/dot.png)}", "<ul><li>b</li></ul>", 0, "[img] "},
  };
  for (const Case& c : cases) {
    auto reader = read(c.body, std::string("li{margin:0}") + c.css);
    const int32_t b = find(*reader, 'b');
    const BasePage* page = reader->pages()[static_cast<size_t>(pageOf(*reader, b))];
    qv_shared_ptr<PageLine> line;
    ASSERT_GE(page->lineOfElement(b, &line), 0) << c.css;
    ASSERT_NE(line->marker(), nullptr) << c.css;
    EXPECT_EQ(line->marker()->position(), c.position) << c.css;
    EXPECT_EQ(markerText(line->marker()), c.marker) << c.css;
    if (c.position == 1) {
      // Inside: the text follows the marker on the line.
      EXPECT_GE(reader->elements()[static_cast<size_t>(b)]->left(),
                line->marker()->elements().back()->right() - 1e-4);
    }
  }

  // A marker picture outside the book is never read, whoever set the path
  // (the sheet parser already refuses such urls; a style made otherwise
  // must be refused too).
  auto reader = read("<ul><li>b</li></ul>", "li{margin:0}");
  BaseLabel* ul = reader->rootLabel()->children()[0];
  ASSERT_EQ(ul->kind(), LabelKindUL);
  _CssValue outside;
  outside.listStyleImage = "/etc/hostname";
  CssBlock block;
  block[CSSKEY_LIST_STYLE_IMAGE] = &outside;
  ul->style()->apply(&block);
  ASSERT_EQ(ul->style()->listStyleImage(), "/etc/hostname");
  reader->restyle();
  qv_shared_ptr<PageLine> line;
  ASSERT_GE(reader->pages()[0]->lineOfElement(find(*reader, 'b'), &line), 0);
  ASSERT_NE(line->marker(), nullptr);
  EXPECT_EQ(markerText(line->marker()), "\xE2\x97\x8F ");
}

// --- drop capitals, body pictures, galleries --------------------------------

TEST_F(BlockLayoutTest, DropCapitalSpansItsLinesAndTheTextBesideItIsNotIndented) {
  const std::string css =
      "p{text-indent:2em} span.qv-dropCaps{float:left;qv-drop-caps-lines:3}";
  auto reader = read("<p><span class=\"qv-dropCaps\">D</span>" + repeat("rop cap text ", 10) + "</p>",
                     css);
  const BaseElement* capital = reader->elements()[0];
  ASSERT_NE(capital->label(), nullptr);
  // Font size 20 plus two line pitches of 30.
  EXPECT_DOUBLE_EQ(capital->label()->style()->fontSizePixels(), 80.0);
  // Its advance (40) narrows the float; the paragraph's first line starts
  // right after it, without the 40-pixel indent.
  const BaseElement* r = reader->elements()[1];
  EXPECT_DOUBLE_EQ(r->left(), 40.0);
  // The fourth line runs under the capital again.
  const auto& lines = reader->pages()[0]->lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_DOUBLE_EQ(reader->elements()[static_cast<size_t>(lines[4]->startIndex())]->left(), 0.0);
}

TEST_F(BlockLayoutTest, BodyPictureMovesWithItsCaptionToTheNextPage) {
  // 17 lines of 30 pixels leave 90 pixels: the picture (60) fits, its
  // two-line caption does not.
  const std::string filler = repeat("<p>" + repeat("w", 20) + "</p>", 17);
  const std::string picture =
      "<div class=\"qv-bodyPic\"><p><img src=\"a.png\" width=\"200\" height=\"60\"/></p>"
      "<p>" + repeat("c", 60) + "</p></div><p>after</p>";
  auto reader = read(filler + picture, "");
  int32_t image = -1;
  for (size_t i = 0; i < reader->elements().size(); ++i) {
    if (reader->elements()[i]->kind() == ElementKindImage) image = static_cast<int32_t>(i);
  }
  ASSERT_GE(image, 0);
  EXPECT_EQ(pageOf(*reader, image - 1), 0);
  EXPECT_EQ(pageOf(*reader, image), 1);
  EXPECT_EQ(pageOf(*reader, find(*reader, 'c')), 1);
  EXPECT_EQ(pageOf(*reader, find(*reader, 'f')), 1);
  // Moved to the page top.
  EXPECT_LT(reader->elements()[static_cast<size_t>(image)]->top(), 10.0);
  EXPECT_EQ(reader->pages()[0]->lines().size(), 17u);

  // At a page top it stays, and what does not fit of its text goes on to
  // the next page.
  auto tall = read("<div class=\"qv-bodyPic\"><p><img src=\"a.png\" width=\"200\" height=\"580\"/></p>"
                   "<p>" + repeat("c", 100) + "</p></div><p>z</p>",
                   "");
  EXPECT_EQ(pageOf(*tall, 0), 0);
  EXPECT_EQ(pageOf(*tall, find(*tall, 'c')), 1);
  EXPECT_EQ(pageOf(*tall, find(*tall, 'z')), 1);
}

TEST_F(BlockLayoutTest, GalleryStacksItsPicturesOnSubPagesOfOnePage) {
  std::string gallery = "<div class=\"qv-gallery\">";
  for (int i = 0; i < 3; ++i) {
    gallery += "<div><p><img src=\"g.png\" width=\"200\" height=\"100\"/></p><p>caption" +
               std::to_string(i) + "</p></div>";
  }
  gallery += "</div><p>z</p>";
  auto reader = read("<p>a</p>" + gallery, "");
  const BasePage* page = reader->pages()[0];
  EXPECT_EQ(page->kind(), BasePage::KindGallery);
  ASSERT_EQ(page->galleryPages().size(), 3u);
  EXPECT_EQ(page->currentGallery(), 0);
  for (const CGallaryPage* sub : page->galleryPages()) {
    ASSERT_EQ(sub->lines().size(), 2u);  // the picture and its caption
    EXPECT_EQ(sub->owner(), page);
  }
  // Every picture is placed at the same height.
  const double top = reader->elements()[static_cast<size_t>(page->galleryPages()[0]->lines()[0]->startIndex())]->top();
  for (const CGallaryPage* sub : page->galleryPages()) {
    EXPECT_DOUBLE_EQ(reader->elements()[static_cast<size_t>(sub->lines()[0]->startIndex())]->top(), top);
  }
  EXPECT_EQ(pageOf(*reader, find(*reader, 'z')), 0);

  // Not enough room left: the whole gallery starts on the next page.
  auto moved = read(repeat("<p>" + repeat("w", 20) + "</p>", 17) + gallery, "");
  ASSERT_GE(moved->pageCount(), 2);
  EXPECT_TRUE(moved->pages()[0]->galleryPages().empty());
  EXPECT_EQ(moved->pages()[1]->galleryPages().size(), 3u);
}

// A count-only layout keeps of each finished page one line from its first
// element to its last, and those are the drawn layout's pages exactly:
// across paragraphs, list items, pictures moving with their captions and
// galleries that run over page ends.
TEST_F(BlockLayoutTest, CountedPagesKeepOneLineSpanningWhatTheDrawnPageHolds) {
  const std::string css = "li{margin:0;font-size:20px;line-height:30px;text-indent:0}";
  const std::string line = "<p>" + repeat("w", 20) + "</p>";
  const std::string picture = "<p><img src=\"a.png\" width=\"200\" height=\"100\"/></p>";
  const std::string gallery = "<div class=\"qv-gallery\"><div>" + picture + "<p>one</p></div><div>" +
                              picture + "<p>two</p></div></div>";
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"paragraphs over several pages", repeat("<p>" + repeat("w", 70) + "</p>", 30)},
      {"list items running over page ends",
       "<ol>" + repeat("<li>" + repeat("w", 130) + "</li>", 12) + "</ol>"},
      {"a picture moved with its caption",
       repeat(line, 17) + "<div class=\"qv-bodyPic\">" + picture + "<p>" + repeat("c", 60) +
           "</p></div>" + repeat(line, 30)},
      {"a gallery after a full page", repeat(line, 17) + gallery + repeat(line, 30)},
      {"a gallery within a page", "<p>a</p>" + gallery + repeat(line, 40)},
  };
  for (const Case& c : cases) {
    auto drawn = read(c.body, css);
    auto counted = read(c.body, css, true);
    ASSERT_GE(drawn->pageCount(), 2) << c.what;
    ASSERT_EQ(counted->pageCount(), drawn->pageCount()) << c.what;
    for (size_t p = 0; p < drawn->pages().size(); ++p) {
      const BasePage* full = drawn->pages()[p];
      const BasePage* kept = counted->pages()[p];
      ASSERT_FALSE(full->lines().empty()) << c.what << ", page " << p;
      ASSERT_EQ(kept->galleryPages().size(), full->galleryPages().size()) << c.what << ", page " << p;
      if (full->galleryPages().empty()) {
        ASSERT_EQ(kept->lines().size(), 1u) << c.what << ", page " << p;
      } else {
        ASSERT_EQ(kept->lines().size(), full->lines().size()) << c.what << ", page " << p;
      }
      EXPECT_EQ(kept->lines().front()->startIndex(), full->lines().front()->startIndex())
          << c.what << ", page " << p;
      EXPECT_EQ(kept->lines().back()->endIndex(), full->lines().back()->endIndex())
          << c.what << ", page " << p;
      int32_t keptFirst = -1, keptLast = -1, fullFirst = -1, fullLast = -1;
      kept->elementRange(&keptFirst, &keptLast);
      full->elementRange(&fullFirst, &fullLast);
      EXPECT_EQ(keptFirst, fullFirst) << c.what << ", page " << p;
      EXPECT_EQ(keptLast, fullLast) << c.what << ", page " << p;
    }
  }
}

// --- progress, cancel, hostile input ------------------------------------------

TEST_F(BlockLayoutTest, CancelStopsTheLayoutPromptly) {
  int measured = 0;
  gRender.onCharWidth = [&measured] {
    if (++measured == 100 && gLayout != nullptr) gLayout->cancel();
  };
  auto reader = read(repeat("<p>" + repeat("word ", 40) + "</p>", 100), "");
  EXPECT_EQ(reader->pageCount(), 0);
  EXPECT_TRUE(reader->needsLayout());
  // No more than the line being filled is measured after the cancel.
  EXPECT_LT(measured, 100 + 60);
}

// Every element is on exactly one line of one page, pages in order (a
// page's own lines and each of its gallery sub-pages in order, every page
// after the one before).
void expectEveryElementOnce(BookReader& reader, const std::string& what) {
  std::vector<int> seen(reader.elements().size(), 0);
  int32_t previousPageEnd = -1;
  for (const BasePage* page : reader.pages()) {
    std::vector<const BasePage*> parts = {page};
    for (const CGallaryPage* g : page->galleryPages()) parts.push_back(g);
    int32_t pageEnd = previousPageEnd;
    for (const BasePage* part : parts) {
      int32_t previousEnd = -1;
      for (const auto& line : part->lines()) {
        ASSERT_GE(line->startIndex(), 0) << what;
        ASSERT_GE(line->endIndex(), line->startIndex()) << what;
        EXPECT_GT(line->startIndex(), previousEnd) << what;
        EXPECT_GT(line->startIndex(), previousPageEnd) << what;
        previousEnd = line->endIndex();
        pageEnd = std::max(pageEnd, previousEnd);
        for (int32_t k = line->startIndex(); k <= line->endIndex(); ++k) {
          ASSERT_LT(static_cast<size_t>(k), seen.size()) << what;
          ++seen[static_cast<size_t>(k)];
        }
      }
    }
    previousPageEnd = pageEnd;
  }
  for (size_t k = 0; k < seen.size(); ++k) {
    const BaseElement* e = reader.elements()[k];
    const bool space = e->kind() == ElementKindText &&
                       isSpaceChar(static_cast<const TextElement*>(e)->character());
    if (!space) {
      EXPECT_EQ(seen[k], 1) << what << " element " << k;
    }
  }
}

TEST_F(BlockLayoutTest, HostileStylesFinishAndPlaceEverything) {
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "<div>";
  deep += "deep";
  for (int i = 0; i < 10000; ++i) deep += "</div>";
  struct Case {
    const char* what;
    std::string css;
    std::string body;
  };
  const std::string text = "<p>" + repeat("narrow text 窄", 30) + "</p>";
  const Case cases[] = {
      {"5px width", "p{width:5px;padding:0 300px}", text},
      {"5000px font", "p{font-size:5000px}", text},
      {"2000px float", "div.f{float:left;width:2000px}",
       "<div class=\"f\"><p>float</p></div>" + text},
      {"deep nesting", "", deep},
      {"negative margins", "p{margin:-500px 0 -900px 0}", text + text},
      {"giant padding", "div{padding:5000px 0}", "<div>" + text + "</div>"},
  };
  for (const Case& c : cases) {
    auto reader = read(c.body, c.css);
    EXPECT_GT(reader->pageCount(), 0) << c.what;
    EXPECT_LT(reader->pageCount(), 5000) << c.what;
    expectEveryElementOnce(*reader, c.what);
  }
}

// Blocks nested deeper than the page is wide (lists a hundred levels deep,
// indented divs): every line stays on the page and keeps a few font sizes
// of room, so no page that has text shows none.
TEST_F(BlockLayoutTest, DeepIndentsKeepEveryLineOnThePageAndAFewEmWide) {
  auto nested = [](const std::string& open, const std::string& close, int depth) {
    std::string body;
    for (int i = 0; i < depth; ++i) body += open + "level " + std::to_string(i) + " words here ";
    for (int i = 0; i < depth; ++i) body += close;
    return body;
  };
  struct Case {
    const char* what;
    std::string css;
    std::string body;
  };
  const std::string item = "li{margin:0;font-size:20px;line-height:30px;text-indent:0}";
  const Case cases[] = {
      {"ul 100 deep", item, nested("<ul><li>", "</li></ul>", 100)},
      {"ol 100 deep", item, nested("<ol><li>", "</li></ol>", 100)},
      {"ul 10 deep", item, nested("<ul><li>", "</li></ul>", 10)},
      {"div margins", "div{margin:0 0 0 3em;font-size:20px;line-height:30px}",
       nested("<div>", "</div>", 60)},
      {"div paddings both sides", "div{padding:0 2em;font-size:20px;line-height:30px}",
       nested("<div>", "</div>", 60)},
      {"a wide text indent", "p{text-indent:50em}" + item,
       nested("<ul><li>", "</li></ul>", 8) + "<p>" + repeat("indented words ", 20) + "</p>"},
  };
  const double minimum = 3 * 20.0;  // three em of the 20 px text
  for (const Case& c : cases) {
    auto reader = read(c.body, c.css);
    ASSERT_GT(reader->pageCount(), 0) << c.what;
    expectEveryElementOnce(*reader, c.what);
    for (size_t p = 0; p < reader->pages().size(); ++p) {
      bool shows = false;
      for (const auto& line : reader->pages()[p]->lines()) {
        const __QV_BOX box = line->box();
        EXPECT_GE(box.left, -1e-4) << c.what << " page " << p;
        EXPECT_LE(box.right, kPageWidth + 1e-4) << c.what << " page " << p;
        // However deep, a line starts a few em before the page's right edge.
        EXPECT_LE(box.left, kPageWidth - minimum + 1e-4) << c.what << " page " << p;
        for (int32_t k = line->startIndex(); k <= line->endIndex(); ++k) {
          const BaseElement* e = reader->elements()[static_cast<size_t>(k)];
          if (e->isHiddenSpace() || isSpaceChar(charAt(*reader, k))) continue;
          EXPECT_GE(e->left(), -1e-4) << c.what << " element " << k;
          EXPECT_LE(e->right(), kPageWidth + 1e-4) << c.what << " element " << k;
          shows = shows || (e->left() >= 0 && e->right() <= kPageWidth);
        }
      }
      EXPECT_TRUE(shows) << c.what << ": page " << p << " shows no text";
    }
  }
}

// --- line breaks ----------------------------------------------------------

TEST_F(BlockLayoutTest, BrStartsANewLineWithoutAnElementOfItsOwn) {
  struct Case {
    const char* what;
    std::string body;
    std::string lineStarts;  // the first character of each line; '*' a picture
  };
  const Case cases[] = {
      {"between words", "<p>aaa<br/>bbb</p>", "ab"},
      {"amid the source's line ends", "<p>aaa \n<br/>\n  bbb<br/>ccc</p>", "abc"},
      {"before an inline tag", "<p>aaa<br/><span>bbb</span></p>", "ab"},
      {"before a picture", "<p>aaa<br/><img src=\"p.png\"/>bbb</p>", "a*"},
      {"at a paragraph's end", "<p>aaa<br/></p><p>bbb</p>", "ab"},
      {"in a line that wraps", "<p>" + repeat("w", 45) + "<br/>x</p>", "wwx"},
  };
  for (const Case& c : cases) {
    auto reader = read(c.body, "");
    std::string starts;
    for (const auto& line : reader->pages()[0]->lines()) {
      const unsigned short ch = charAt(*reader, line->startIndex());
      starts += ch == 0 ? '*' : static_cast<char>(ch);
    }
    EXPECT_EQ(starts, c.lineStarts) << c.what;

    // The elements, and so every stored index, are those of the same text
    // without its breaks, in a full read and in an index-only read alike.
    std::string plain = c.body;
    for (const char* tag : {"<br/>", "<br />"}) {
      for (size_t at = plain.find(tag); at != std::string::npos; at = plain.find(tag))
        plain.erase(at, std::strlen(tag));
    }
    auto unbroken = read(plain, "");
    ASSERT_EQ(reader->elements().size(), unbroken->elements().size()) << c.what;
    for (size_t k = 0; k < reader->elements().size(); ++k) {
      EXPECT_EQ(charAt(*reader, static_cast<int32_t>(k)), charAt(*unbroken, static_cast<int32_t>(k)))
          << c.what << " element " << k;
    }
    read(c.body, "");
    BookReader indexes(dir_ + "/style.css");
    ASSERT_EQ(indexes.readFile(dir_ + "/text/ch.xhtml", true, false), -1);
    EXPECT_EQ(indexes.elements().size(), reader->elements().size()) << c.what;
    expectEveryElementOnce(*reader, c.what);
  }
}

// --- white space -----------------------------------------------------------

// Fixed metrics: a Latin letter, a space and a tab are each 10 pixels.
TEST_F(BlockLayoutTest, WhiteSpaceShowsAsOneSpaceWithoutElementsOfItsOwn) {
  auto reader = read("<p>one\ntwo  three\tfour</p>", "");
  auto box = [&](int32_t i) { return reader->elements()[static_cast<size_t>(i)]; };
  ASSERT_EQ(reader->elements().size(), 18u);  // o n e t w o _ _ t h r e e \t f o u r
  // The line break is a word space after 'e', not an element.
  EXPECT_DOUBLE_EQ(box(2)->right() - box(2)->left(), 20.0);
  EXPECT_DOUBLE_EQ(box(3)->left(), box(2)->right());
  // Of two spaces the first shows, the second takes no room.
  EXPECT_DOUBLE_EQ(box(6)->right() - box(6)->left(), 10.0);
  EXPECT_DOUBLE_EQ(box(7)->right() - box(7)->left(), 0.0);
  EXPECT_DOUBLE_EQ(box(8)->left(), box(6)->right());
  // A tab is one space wide.
  EXPECT_DOUBLE_EQ(box(13)->right() - box(13)->left(), 10.0);
}

TEST_F(BlockLayoutTest, LinesBreakAtWordSpacesThatHaveNoElement) {
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"source line breaks", "<p>" + repeat("word\n", 40) + "</p>"},
      {"runs of blanks", "<p>" + repeat("word  \t ", 40) + "</p>"},
      {"blanks trimmed at links", "<p>" + repeat("<a href=\"#x\">word</a> ", 40) + "</p>"},
  };
  for (const Case& c : cases) {
    auto reader = read(c.body, "");
    ASSERT_EQ(reader->pageCount(), 1) << c.what;
    const auto& lines = reader->pages()[0]->lines();
    ASSERT_GT(lines.size(), 3u) << c.what;
    for (const auto& line : lines) {
      // Every line starts with a word, and nothing but blanks without room
      // lies past the right edge.
      EXPECT_EQ(charAt(*reader, line->startIndex()), 'w') << c.what;
      for (int32_t i = line->startIndex(); i <= line->endIndex(); ++i) {
        EXPECT_LE(reader->elements()[static_cast<size_t>(i)]->right(), kPageWidth) << c.what;
      }
    }
    expectEveryElementOnce(*reader, c.what);
  }

  // A word that fits but for its word space ends the line; the space hangs.
  auto reader = read("<p>abcde\n" + repeat("word\n", 7) + "more</p>", "");
  const auto& lines = reader->pages()[0]->lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(charAt(*reader, lines[1]->startIndex()), 'm');
  EXPECT_DOUBLE_EQ(reader->elements()[static_cast<size_t>(lines[0]->endIndex())]->right(),
                   kPageWidth);
}

// --- nothing is cut away ----------------------------------------------------

TEST_F(BlockLayoutTest, PictureCaptionsAndGalleriesTooTallForAPageFlowOn) {
  const std::string picture = "<p><img src=\"a.png\" width=\"200\" height=\"100\"/></p>";
  const std::string filler = repeat("<p>" + repeat("w", 20) + "</p>", 17);
  struct Case {
    const char* what;
    std::string body;
    bool gallery;  // laid out on gallery sub-pages
  };
  const Case cases[] = {
      {"caption of a picture at a page top",
       "<div class=\"qv-bodyPic\"><p><img src=\"a.png\" width=\"200\" height=\"580\"/></p><p>" +
           repeat("c", 100) + "</p></div><p>z</p>",
       false},
      {"caption longer than a page, after the move",
       filler + "<div class=\"qv-bodyPic\">" + picture + "<p>" + repeat("c", 1200) +
           "</p></div><p>z</p>",
       false},
      {"gallery whose second picture's caption is longer than a page",
       "<p>a</p><div class=\"qv-gallery\"><div>" + picture + "<p>one</p></div><div>" + picture +
           "<p>" + repeat("c", 1200) + "</p></div></div><p>z</p>",
       false},
      {"gallery that fits a page of its own", filler + "<div class=\"qv-gallery\"><div>" +
                                                  picture + "<p>one</p></div><div>" + picture +
                                                  "<p>two</p></div></div><p>z</p>",
       true},
  };
  for (const Case& c : cases) {
    auto reader = read(c.body, "");
    expectEveryElementOnce(*reader, c.what);
    const int32_t z = find(*reader, 'z');
    EXPECT_GE(pageOf(*reader, z), 1) << c.what;
    bool subPages = false;
    for (const BasePage* page : reader->pages()) subPages = subPages || !page->galleryPages().empty();
    EXPECT_EQ(subPages, c.gallery) << c.what;
    // Counting pages lays out the same.
    auto counted = read(c.body, "", true);
    EXPECT_EQ(counted->pageCount(), reader->pageCount()) << c.what;
  }
}

}  // namespace
