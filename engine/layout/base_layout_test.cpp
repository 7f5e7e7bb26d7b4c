// Line filling, breaking and justification through a renderer with fixed,
// exact metrics: every full-width character is one font size wide, every
// other half of it; stop and closing marks have a right blank of half the
// font size, opening marks a left blank of half of it.
#include "engine/layout/base_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/text_utils.h"
#include "engine/document/css_style.h"
#include "engine/document/element_labels.h"
#include "engine/document/elements.h"
#include "engine/document/image_label.h"
#include "engine/document/page_model.h"
#include "engine/document/page_style.h"
#include "engine/formats/css_parse.h"
#include "engine/formats/reader.h"
#include "engine/interface/application.h"
#include "engine/layout/fixed_metrics_render.h"
#include "engine/layout/text_hyphenator.h"
#include "engine/render/book_render.h"

namespace {

bool isOpening(unsigned short c) {
  return c == 0x2018 || c == 0x201C || c == 0x3008 || c == 0x300A || c == 0x300C ||
         c == 0x300E || c == 0x3010 || c == 0xFF08;
}
bool isClosing(unsigned short c) {
  return isCJKStopPunctuation(c) || c == 0x2019 || c == 0x201D || c == 0x3009 || c == 0x300B ||
         c == 0x300D || c == 0x300F || c == 0x3011 || c == 0xFF09 || c == 0xFF1F;
}

// Fixed metrics, with the blanks of the CJK marks: half a font size before
// an opening mark's ink and after a closing mark's.
class FakeRender : public FixedMetricsRender {
 public:
  double leftBearing(unsigned short c, double size) override {
    return isOpening(c) ? std::trunc(size / 2.0) : 0.0;
  }
  double rightBearing(unsigned short c, double size) override {
    return isClosing(c) ? std::trunc(size / 2.0) : 0.0;
  }
};

std::vector<unsigned short> utf16(const char* text) {
  DynamicArray<unsigned short> units;
  appendUtf8AsUtf16(text, units);
  return std::vector<unsigned short>(units.data, units.data + units.length);
}

__QV_BOX box(double l, double t, double r, double b) {
  __QV_BOX x;
  x.left = l;
  x.top = t;
  x.right = r;
  x.bottom = b;
  return x;
}

// Exposes the line state for checks.
class TestLayout : public CBaseLayout {
 public:
  using CBaseLayout::CBaseLayout;
  const SqueezeGaps& squeezeGaps() const { return squeezeGaps_; }
};

class LineLayoutTest : public ::testing::Test {
 protected:
  LineLayoutTest() : reader_("") {
    page_.setPageWidth(400);
    page_.setPageHeight(600);
    page_.setMarginSide(0);
    page_.setMarginTop(0);
    page_.setMarginBottom(0);
    page_.setCharsPerLine(20);
    layout_ = std::make_unique<TestLayout>(&reader_, 400, 600, &render_, &page_);
  }

  // A label whose elements are set in 20-pixel text with these declarations.
  BaseLabel* label(const std::string& declarations, const char* className = nullptr) {
    styles_.push_back(std::make_unique<CssStyle>());
    styles_.back()->apply(parse_.parseInline(".{font-size:20px; " + declarations + "}", ""));
    styles_.back()->applyPageStyle(page_);
    labels_.push_back(std::make_unique<PLabel>(0, className, nullptr, nullptr));
    labels_.back()->setStyle(styles_.back().get());
    return labels_.back().get();
  }

  // Appends the text's characters; returns the index of the first.
  int32_t add(const char* text, BaseLabel* owner) {
    const int32_t first = count();
    for (unsigned short u : utf16(text)) addUnit(u, owner);
    return first;
  }
  void addUnit(unsigned short u, BaseLabel* owner) {
    reader_.elements().appendCharacter(u)->setLabel(owner);
  }
  int32_t addPicture(int32_t w, int32_t h, BaseLabel* owner) {
    auto* picture = new ImageElement(w, h, "p.png", "");
    picture->setLabel(owner);
    reader_.elements().appendPicture(picture);
    return count() - 1;
  }
  int32_t count() { return static_cast<int32_t>(reader_.elements().size()); }
  BaseElement* at(int32_t i) { return reader_.elements()[static_cast<size_t>(i)]; }

  struct Line {
    bool made = false;
    int32_t next = 0;
    double y = 0;
    __QV_BOX box;
    bool hyphen = false;
  };
  // One line of first..last at the top of a page (or the next line of a run).
  Line fill(int32_t first, int32_t last, const __QV_BOX& area, int32_t topMode = 0,
            bool firstLine = false, double y = 0, bool fullWidth = true) {
    Line line;
    line.y = y;
    double halfLeading = 0;
    line.made = layout_->fillLine(reader_.elements(), first, last, &line.next, firstLine, topMode,
                                  area, false, fullWidth, &line.y, &line.box, &halfLeading, false,
                                  &line.hyphen);
    return line;
  }

  // Every line of first..last in `area`, as [first, next) pairs.
  std::vector<std::pair<int32_t, int32_t>> lines(int32_t first, int32_t last, const __QV_BOX& area) {
    std::vector<std::pair<int32_t, int32_t>> out;
    double y = 0;
    __QV_BOX lineBox;
    int32_t topMode = 0;
    while (first <= last) {
      int32_t next = first;
      double halfLeading = 0;
      bool hyphen = false;
      if (!layout_->fillLine(reader_.elements(), first, last, &next, false, topMode, area, false,
                             true, &y, &lineBox, &halfLeading, false, &hyphen)) {
        ADD_FAILURE() << "no line at " << first;
        break;
      }
      out.emplace_back(first, next);
      first = next;
      topMode = 3;
      y = 0;  // pages are endless here: only the breaks matter
    }
    return out;
  }

  FakeRender render_;
  PageStyle page_;
  BaseReader reader_;
  CssParse parse_;
  std::vector<std::unique_ptr<CssStyle>> styles_;
  std::vector<std::unique_ptr<BaseLabel>> labels_;
  std::unique_ptr<TestLayout> layout_;
};

TEST_F(LineLayoutTest, ClosingCommaIsKeptBySqueezingTheStopMarks) {
  BaseLabel* p = label("text-align:left; text-indent:0");
  // 中，中，中中中中中，中中: the third comma (index 9) ends at 200.
  add("中，中，中中中中中，中中", p);
  const Line line = fill(0, count() - 1, box(0, 0, 191, 600));
  ASSERT_TRUE(line.made);
  EXPECT_EQ(line.next, 10);
  // 9 - 7.5 = 1.5, truncated to 1: half a pixel from each earlier comma.
  EXPECT_DOUBLE_EQ(at(1)->right(), 39.5);
  EXPECT_DOUBLE_EQ(at(2)->left(), 39.5);
  EXPECT_DOUBLE_EQ(at(3)->left(), 59.5);
  EXPECT_DOUBLE_EQ(at(3)->right(), 79);
  EXPECT_DOUBLE_EQ(at(4)->left(), 79);
  EXPECT_DOUBLE_EQ(at(9)->left(), 179);
  // The overflowing comma's own blank hangs: its right edge comes in by 7.5.
  EXPECT_DOUBLE_EQ(at(9)->right(), 191.5);
  EXPECT_DOUBLE_EQ(line.box.right, 191.5);
}

TEST_F(LineLayoutTest, CommaThatCannotBeSqueezedTakesItsNeighbourAlong) {
  BaseLabel* p = label("text-align:left; text-indent:0");
  add("中，中，中中中中中，中中", p);
  // Only 5 over: 5 - 7.5 is below 0, so the line ends before 中 + ，.
  const Line line = fill(0, count() - 1, box(0, 0, 195, 600));
  ASSERT_TRUE(line.made);
  EXPECT_EQ(line.next, 8);
  // 35 pixels spread over the five gaps where a break is allowed (none
  // before a comma): 7 each.
  EXPECT_DOUBLE_EQ(at(1)->left(), 20);
  EXPECT_DOUBLE_EQ(at(2)->left(), 47);
  EXPECT_DOUBLE_EQ(at(3)->left(), 67);
  EXPECT_DOUBLE_EQ(at(4)->left(), 94);
  EXPECT_DOUBLE_EQ(at(7)->right(), 195);
}

TEST_F(LineLayoutTest, OverflowingIdeographMovesOnAndTheLineIsSpreadEvenly) {
  BaseLabel* p = label("text-align:justify; text-indent:0");
  add("一二三四五六七八九十", p);
  const Line line = fill(0, count() - 1, box(0, 0, 190, 600));
  EXPECT_EQ(line.next, 9);
  for (int32_t i = 1; i < 9; ++i) {
    EXPECT_DOUBLE_EQ(at(i)->left() - at(i - 1)->right(), 1.25) << i;
  }
  EXPECT_DOUBLE_EQ(at(8)->right(), 190);
}

TEST_F(LineLayoutTest, OpeningQuoteGoesWithTheCharacterAfterIt) {
  BaseLabel* p = label("text-align:left; text-indent:0");
  add("一二三四五六七八“九”", p);
  const Line line = fill(0, count() - 1, box(0, 0, 190, 600));
  EXPECT_EQ(line.next, 8);
  const Line second = fill(8, count() - 1, box(0, 0, 190, 600));
  // At the start of a line an opening mark's ink starts at the margin.
  EXPECT_DOUBLE_EQ(at(8)->left(), -10);
  EXPECT_DOUBLE_EQ(second.box.left, 0);
}

TEST_F(LineLayoutTest, LatinWordMovesWholeAndSpacesTakeTheRoom) {
  BaseLabel* p = label("text-align:justify; text-indent:0");
  add("ab cd efgh", p);
  const Line line = fill(0, count() - 1, box(0, 0, 75, 600));
  // The space before "efgh" vanishes at the edge; the next line starts at e.
  EXPECT_EQ(line.next, 6);
  EXPECT_FALSE(line.hyphen);
  EXPECT_DOUBLE_EQ(at(5)->left(), 75);
  EXPECT_DOUBLE_EQ(at(5)->right(), 75);
  // 25 pixels go to the one gap after the first space: no room inside words.
  EXPECT_DOUBLE_EQ(at(1)->left(), 10);
  EXPECT_DOUBLE_EQ(at(3)->left(), 55);
  EXPECT_DOUBLE_EQ(at(4)->right(), 75);
}

TEST_F(LineLayoutTest, BreaksInsideSpacedWordsTakeNoSpreadSpace) {
  BaseLabel* p = label("text-align:justify; text-indent:0");
  // A line may end after "ab-" or "a/", but on the line "ab-cd" and "a/b"
  // stay whole words: all 15 free pixels go to the spaces.
  const struct {
    const char* text;
    int32_t joiner;
  } cases[] = {{"ab-cd ef ghij", 2}, {"a/bcd ef ghij", 1}, {"ab\u2013de ef ghij", 2}};
  for (const auto& c : cases) {
    const int32_t first = add(c.text, p);
    const Line line = fill(first, count() - 1, box(0, 0, 95, 600));
    EXPECT_EQ(line.next, first + 9) << c.text;
    EXPECT_DOUBLE_EQ(at(first + c.joiner + 1)->left(), at(first + c.joiner)->right()) << c.text;
    EXPECT_DOUBLE_EQ(at(first + 7)->right(), 95) << c.text;
  }
  // Between Chinese characters and Latin text every opportunity shares.
  const int32_t mixed = add("\u4E2D\u6587ab\u4E2D\u6587\u4E2D\u6587\u4E2D", p);
  fill(mixed, count() - 1, box(0, 0, 135, 600));
  EXPECT_DOUBLE_EQ(at(mixed + 2)->left() - at(mixed + 1)->right(), 3);
  EXPECT_DOUBLE_EQ(at(mixed + 4)->left() - at(mixed + 3)->right(), 3);
  // When a hyphen is the line's only opportunity, the line breaks there.
  const int32_t word = add("abcdefgh-ijkl", p);
  EXPECT_EQ(fill(word, count() - 1, box(0, 0, 95, 600)).next, word + 9);
}

TEST_F(LineLayoutTest, HyphenationHookBreaksInsideAWordOnlyWithPatterns) {
  BaseLabel* p = label("text-align:justify; text-indent:0");
  add("aa hyphenation", p);
  // The engine ships no patterns: the word moves whole.
  Line line = fill(0, count() - 1, box(0, 0, 125, 600));
  EXPECT_EQ(line.next, 3);
  EXPECT_FALSE(line.hyphen);
  // With patterns the line ends after "hyphen" and leaves room for the hyphen.
  CTextHyphenator::instance().loadPatterns(QV_HYPHENATION_DEFAULT, {"hy1p", "n1at"});
  line = fill(0, count() - 1, box(0, 0, 125, 600));
  CTextHyphenator::instance().releasePatterns();
  EXPECT_EQ(line.next, 9);
  EXPECT_TRUE(line.hyphen);
  EXPECT_DOUBLE_EQ(at(8)->right(), 115);  // + a 10-pixel hyphen = the edge
}

TEST_F(LineLayoutTest, AlignmentOfBrokenAndLastLines) {
  struct Case {
    const char* align;
    double firstLineRight;
    double lastLineLeft;
  } cases[] = {
      {"right", 190, 150},   // both lines end at the edge
      {"center", 185, 75},   // each line is centred: 180 and 40 wide in 190
      {"left", 190, 0},      // spread, then the last line stays
  };
  for (const Case& c : cases) {
    reader_.elements().clear();
    BaseLabel* p = label(std::string("text-indent:0; text-align:") + c.align);
    add("一二三四五六七八九十甲", p);
    const Line first = fill(0, count() - 1, box(0, 0, 190, 600));
    ASSERT_EQ(first.next, 9) << c.align;
    EXPECT_DOUBLE_EQ(at(8)->right(), c.firstLineRight) << c.align;
    const Line last = fill(9, count() - 1, box(0, 0, 190, 600), 3);
    ASSERT_EQ(last.next, 11) << c.align;
    EXPECT_DOUBLE_EQ(at(9)->left(), c.lastLineLeft) << c.align;
  }
}

TEST_F(LineLayoutTest, ChineseRulesHoldOnRealText) {
  BaseLabel* p = label("text-align:justify; text-indent:0");
  add("子曰：「學而時習之，不亦說乎？有朋自遠方來，不亦樂乎？人不知而不慍，不亦君子乎？」"
      "有子曰：「其為人也孝弟，而好犯上者，鮮矣；不好犯上，而好作亂者，未之有也。君子務本，"
      "本立而道生。孝弟也者，其為仁之本與！」子曰：「巧言令色，鮮矣仁！」（學而第一）"
      "曾子曰：「吾日三省吾身：為人謀而不忠乎？與朋友交而不信乎？傳不習乎？」",
      p);
  const std::u16string starts = u"，。」、；：？！）』";
  const std::u16string ends = u"「（『";
  int32_t total = 0;
  for (int width = 60; width <= 400; width += 10) {
    for (const auto& line : lines(0, count() - 1, box(0, 0, width, 600))) {
      const unsigned short head = static_cast<TextElement*>(at(line.first))->character();
      const unsigned short tail = static_cast<TextElement*>(at(line.second - 1))->character();
      EXPECT_EQ(starts.find(static_cast<char16_t>(head)), std::u16string::npos)
          << "width " << width << " line at " << line.first;
      EXPECT_EQ(ends.find(static_cast<char16_t>(tail)), std::u16string::npos)
          << "width " << width << " line at " << line.first;
      ++total;
    }
  }
  EXPECT_GT(total, 100);
}

TEST_F(LineLayoutTest, ConsecutiveMarksShareTheirBlanks) {
  BaseLabel* p = label("text-align:left; text-indent:0");
  add("中，「中", p);
  const Line line = fill(0, count() - 1, box(0, 0, 400, 600));
  EXPECT_EQ(line.next, 4);
  // Half of the comma's right blank plus the bracket's left blank: 10.
  EXPECT_DOUBLE_EQ(at(1)->right(), 30);
  EXPECT_DOUBLE_EQ(at(2)->left(), 30);
  EXPECT_EQ(layout_->squeezeGaps().count(1), 0u);
}

TEST_F(LineLayoutTest, FirstLineIndentAndOpeningParenthesisAtTheMargin) {
  BaseLabel* p = label("text-align:justify");  // text-indent defaults to 2em
  add("一二三", p);
  Line line = fill(0, 2, box(10, 0, 400, 600), 0, true);
  EXPECT_DOUBLE_EQ(at(0)->left(), 50);
  // The last line of a paragraph is not spread.
  EXPECT_DOUBLE_EQ(at(2)->right(), 110);
  const int32_t paren = add("（四）", p);
  line = fill(paren, paren + 2, box(10, 0, 400, 600));
  EXPECT_DOUBLE_EQ(at(paren)->left(), 0);
  EXPECT_DOUBLE_EQ(line.box.left, 10);
}

TEST_F(LineLayoutTest, SuperscriptComesDownWithALaterTallerElement) {
  BaseLabel* p = label("text-align:left; text-indent:0");
  BaseLabel* sup = label("text-align:left; vertical-align:super");
  BaseLabel* big = label("text-align:left; font-size:40px");
  add("中", p);
  add("1", sup);
  const Line alone = fill(0, 1, box(0, 0, 400, 600));
  EXPECT_DOUBLE_EQ(at(1)->top(), 10);  // 20 - 0.5 x 20
  EXPECT_DOUBLE_EQ(alone.y, 20);
  add("大", big);
  const Line line = fill(0, 2, box(0, 0, 400, 600));
  EXPECT_DOUBLE_EQ(line.y, 40);
  EXPECT_DOUBLE_EQ(at(0)->bottom(), 40);
  EXPECT_DOUBLE_EQ(at(1)->top(), 35);  // 40 - 0.25 x 20
}

TEST_F(LineLayoutTest, TrailingSpaceOverhangsAndLonePictureStays) {
  BaseLabel* p = label("text-align:left; text-indent:0");
  add("一二三 ", p);
  EXPECT_EQ(fill(0, 3, box(0, 0, 65, 600)).next, 4);
  // A picture wider than a full-width area keeps a line of its own.
  BaseLabel* img = label("width:600px");
  const int32_t pic = addPicture(1200, 600, img);
  add("四", p);
  const Line line = fill(pic, pic + 1, box(0, 0, 400, 600));
  EXPECT_EQ(line.next, pic + 1);
  EXPECT_DOUBLE_EQ(at(pic)->right(), 600);
  EXPECT_DOUBLE_EQ(at(pic)->bottom() - at(pic)->top(), 300);
  EXPECT_DOUBLE_EQ(line.y, 300);
  // In a narrower area away from a page top it waits instead.
  const Line waits = fill(pic, pic + 1, box(0, 0, 400, 900), 3, false, 0, false);
  EXPECT_FALSE(waits.made);
}

TEST_F(LineLayoutTest, PictureScaling) {
  BaseLabel* plain = label("");
  BaseLabel* wide = label("width:600px");
  BaseLabel* rare = label("", "rareFont");
  struct Case {
    BaseLabel* owner;
    int32_t w, h;
    double availW, availH;
    bool fitHeight;
    double outW, outH;
  } cases[] = {
      {plain, 2000, 1000, 400, 600, false, 400, 200},
      {plain, 200, 100, 400, 600, false, 200, 100},
      {wide, 2000, 1000, 400, 600, false, 600, 300},
      {rare, 64, 64, 400, 600, false, 20, 20},
      {plain, 100, 2000, 400, 500, true, 25, 500},
      // No natural size, no room: nothing to scale, and never NaN.
      {plain, 0, 0, 400, 600, true, 0, 0},
      {plain, 300, 200, 0, 0, true, 0, 0},
      {rare, 64, 0, 400, 600, true, 0, 0},
  };
  for (const Case& c : cases) {
    const int32_t index = addPicture(c.w, c.h, c.owner);
    double w = -1;
    double h = -1;
    layout_->scaleImage(static_cast<ImageElement*>(at(index)), c.owner->style(), c.availW, c.availH,
                        c.fitHeight, &w, &h, false);
    EXPECT_DOUBLE_EQ(w, c.outW) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(h, c.outH) << c.w << "x" << c.h;
  }
}

TEST_F(LineLayoutTest, PagePicturesOnlyAtAPageTop) {
  BaseLabel* full = label("", "qv-fullScreen");
  const int32_t pic = addPicture(800, 800, full);
  int32_t next = -1;
  int32_t kind = -1;
  bool hyphen = true;
  double y = 100;
  double halfLeading = 5;
  __QV_BOX lineBox;
  EXPECT_EQ(layout_->layoutLine(pic, pic, &next, nullptr, false, 3, box(0, 100, 400, 600), false,
                                true, &y, &lineBox, &halfLeading, &kind, &hyphen),
            0);
  EXPECT_EQ(next, pic);
  y = 0;
  EXPECT_EQ(layout_->layoutLine(pic, pic, &next, nullptr, false, 0, box(0, 0, 400, 600), false, true,
                                &y, &lineBox, &halfLeading, &kind, &hyphen),
            1);
  EXPECT_EQ(kind, kPagePictureFullScreen);
  EXPECT_FALSE(hyphen);
  EXPECT_EQ(next, pic + 1);
  EXPECT_DOUBLE_EQ(y, 600);
  // Letterboxed on the 400 x 600 page: 400 wide, centred vertically.
  EXPECT_DOUBLE_EQ(at(pic)->top(), 100);
  EXPECT_DOUBLE_EQ(at(pic)->bottom(), 500);
  // A picture without a size covers the page instead of dividing by zero.
  BaseLabel* cover = label("", "frontCover");
  const int32_t empty = addPicture(0, 0, cover);
  y = 0;
  EXPECT_EQ(layout_->layoutLine(empty, empty, &next, nullptr, false, 0, box(0, 0, 400, 600), false,
                                true, &y, &lineBox, &halfLeading, &kind, &hyphen),
            1);
  EXPECT_EQ(kind, kPagePictureCover);
  EXPECT_DOUBLE_EQ(at(empty)->right(), 400);
}

TEST_F(LineLayoutTest, BlockPictureIsScaledAndAligned) {
  BaseLabel* right = label("text-align:right; line-height:1");
  const int32_t pic = addPicture(2000, 1000, right);
  int32_t next = -1;
  int32_t kind = -1;
  bool hyphen = false;
  double y = 50;
  double halfLeading = 0;
  __QV_BOX lineBox;
  ASSERT_EQ(layout_->layoutLine(pic, pic, &next, nullptr, false, 1, box(0, 0, 300, 600), false, true,
                                &y, &lineBox, &halfLeading, &kind, &hyphen),
            1);
  EXPECT_EQ(kind, kPagePictureBlock);
  EXPECT_DOUBLE_EQ(at(pic)->left(), 0);
  EXPECT_DOUBLE_EQ(at(pic)->right(), 300);
  EXPECT_DOUBLE_EQ(y, 200);
  // Too tall for what is left of the area: away from a page top it waits.
  y = 500;
  EXPECT_EQ(layout_->layoutLine(pic, pic, &next, nullptr, false, 3, box(0, 0, 300, 600), false, true,
                                &y, &lineBox, &halfLeading, &kind, &hyphen),
            0);
  EXPECT_DOUBLE_EQ(y, 500);
}

TEST_F(LineLayoutTest, InsideMarkerStartsTheLine) {
  BaseLabel* item = label("text-align:left; text-indent:0");
  const int32_t first = add("一二", item);
  ListMarker marker;
  const std::vector<unsigned short> number = utf16("1");
  marker.build(number.data(), number.size(), item, true);
  marker.setPosition(1);
  int32_t next = -1;
  int32_t kind = 0;
  bool hyphen = false;
  double y = 0;
  double halfLeading = 0;
  __QV_BOX lineBox;
  ASSERT_EQ(layout_->layoutLine(first, first + 1, &next, &marker, false, 0, box(0, 0, 400, 600), false,
                                true, &y, &lineBox, &halfLeading, &kind, &hyphen),
            1);
  EXPECT_EQ(next, first + 2);
  // "1", "." and a space, 10 pixels each, then the text.
  ASSERT_EQ(marker.elements().size(), 3u);
  EXPECT_DOUBLE_EQ(marker.elements()[0]->left(), 0);
  EXPECT_DOUBLE_EQ(at(first)->left(), 30);
  EXPECT_DOUBLE_EQ(lineBox.left, 30);
  EXPECT_DOUBLE_EQ(marker.elements()[2]->right(), 30);
  // Outside, the marker is set alone and ends where the item's text begins,
  // on the baseline of the item's first line.
  marker.setPosition(0);
  y = 20;
  ASSERT_EQ(layout_->layoutLine(-1, -1, &next, &marker, false, 3, box(-370, 0, 30, 600), false,
                                true, &y, &lineBox, &halfLeading, &kind, &hyphen),
            1);
  EXPECT_DOUBLE_EQ(marker.elements()[0]->left(), 0);
  EXPECT_DOUBLE_EQ(marker.elements()[2]->right(), 30);
  EXPECT_DOUBLE_EQ(marker.elements()[0]->bottom(), 20);
  EXPECT_DOUBLE_EQ(y, 20);
}

TEST_F(LineLayoutTest, SurrogatePairsTakeOneAdvanceAndStayTogether) {
  BaseLabel* p = label("text-align:left; text-indent:0");
  add("一二", p);
  addUnit(0xD840, p);
  addUnit(0xDC00, p);
  add("三", p);
  Line line = fill(0, 4, box(0, 0, 400, 600));
  EXPECT_EQ(line.next, 5);
  EXPECT_DOUBLE_EQ(at(2)->right(), 60);
  EXPECT_DOUBLE_EQ(at(3)->left(), 60);
  EXPECT_DOUBLE_EQ(at(3)->right(), 60);
  EXPECT_DOUBLE_EQ(at(4)->left(), 60);
  // The pair overflows: it moves on whole, the next line starts at its first unit.
  line = fill(0, 4, box(0, 0, 50, 600));
  EXPECT_EQ(line.next, 2);
  // Alone and too wide on a full-width line, both units stay on it.
  line = fill(2, 4, box(0, 0, 10, 600));
  EXPECT_EQ(line.next, 4);
}

TEST_F(LineLayoutTest, SqueezeWithoutPlacesNeverDividesByZero) {
  BaseLabel* p = label("text-align:left; text-indent:0");
  add("中中，", p);
  for (int32_t i = 0; i < 3; ++i) {
    at(i)->setLeft(20.0 * i);
    at(i)->setRight(20.0 * i + 20);
  }
  std::vector<char> breaks(3, kLineBreakAllow);
  EXPECT_EQ(squeezeLine(&render_, reader_.elements(), 0, 2, breaks, SqueezeGaps(), 8, 20), 1);
  EXPECT_EQ(spreadLine(&render_, reader_.elements(), 0, 0, breaks, 30, false, 20), 0);
  EXPECT_EQ(justifyLine(&render_, reader_.elements(), 2, 1, breaks, SqueezeGaps(), 1, 1, 5, 60, 20), 0);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::isfinite(at(i)->left()) && std::isfinite(at(i)->right())) << i;
  }
  EXPECT_DOUBLE_EQ(at(2)->right(), 52.5);
}

TEST_F(LineLayoutTest, LongLinesAndElementsPassedOver) {
  BaseLabel* p = label("text-align:justify; text-indent:0");
  // Far more than 1024 zero-width units on one line, then a break.
  for (int i = 0; i < 5000; ++i) addUnit(0x200B, p);
  add("一二三四", p);
  Line line = fill(0, count() - 1, box(0, 0, 50, 600));
  EXPECT_EQ(line.next, 5002);
  // Elements without a style are passed over but keep the line's indexes.
  const int32_t start = add("五六", p);
  addUnit(0x4E03, nullptr);
  add("八九十", p);
  line = fill(start, count() - 1, box(0, 0, 90, 600));
  // 五六 七 八九 fit; 十 starts the next line.
  EXPECT_EQ(line.next, start + 5);
  EXPECT_GT(at(start + 2)->left(), 0);
  EXPECT_DOUBLE_EQ(at(start + 2)->right(), at(start + 2)->left());
  EXPECT_DOUBLE_EQ(at(start + 4)->right(), 90);
}

TEST_F(LineLayoutTest, HostileRunsFinishPromptly) {
  BaseLabel* p = label("text-align:justify; text-indent:0");
  // One unbreakable word of 20000 letters, a zero-width area at a page top,
  // and a run of elements that all have no style.
  std::string word(20000, 'x');
  const int32_t first = add(word.c_str(), p);
  EXPECT_EQ(lines(first, count() - 1, box(0, 0, 100, 600)).size(), 2000u);
  const int32_t han = add("一二三四五六七八九十", p);
  int32_t made = 0;
  for (int32_t at = han; at < count(); ++made) {
    const Line line = fill(at, count() - 1, box(30, 0, 30, 600));
    ASSERT_GT(line.next, at);
    at = line.next;
  }
  EXPECT_EQ(made, 10);
  const int32_t bare = count();
  for (int i = 0; i < 3000; ++i) addUnit('a', nullptr);
  EXPECT_EQ(fill(bare, count() - 1, box(0, 0, 10, 600)).next, count());
}

}  // namespace
