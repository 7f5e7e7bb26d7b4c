#include "platform/gfx/text_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "platform/gfx/context.h"
#include "platform/gfx/font_substitutions_for_testing.h"
#include "platform/gfx/prepared_fonts.h"
#include "platform/gfx/text_layout_engine.h"

namespace pf::gfx {
namespace {

// Fixed metrics: full-width 1 em, others 0.5 em, ascent 1 em, descent 0.2 em.
class FixedTextLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { TextLayout::setUsesFixedMetrics(true); }
  void TearDown() override { TextLayout::setUsesFixedMetrics(false); }

  static Ref<AttributedString> text(const String& s, LineBreakMode mode = LineBreakMode::WordWrapping,
                                    TextAlignment alignment = TextAlignment::Left,
                                    double spacing = 0, double minHeight = 0, double maxHeight = 0) {
    TextAttributes a;
    a.font = Font::fontWithName_size("DejaVuSans", 10);
    a.paragraphStyle = ParagraphStyle::defaultParagraphStyle();
    a.paragraphStyle->lineBreakMode = mode;
    a.paragraphStyle->alignment = alignment;
    a.paragraphStyle->lineSpacing = spacing;
    a.paragraphStyle->minimumLineHeight = minHeight;
    a.paragraphStyle->maximumLineHeight = maxHeight;
    return AttributedString::attributedStringWithString_attributes(s, a);
  }
  static Ref<TextLayout> layout(const Ref<AttributedString>& s, double width, size_t lines = 0,
                                double height = 0) {
    return TextLayout::layoutWithAttributedString_size_maximumLines(s, Size{width, height}, lines);
  }
  // "start+length@x:width" for every line.
  static std::string dump(const TextLayout& l) {
    std::string out;
    for (const auto& line : l.lines()) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "%s%zu+%zu@%g:%g", out.empty() ? "" : " ",
                    line.range.location, line.range.length, line.origin.x, line.width);
      out += buf;
    }
    return out;
  }
};

TEST_F(FixedTextLayoutTest, SizesAndWrapping) {
  struct Case {
    const char* name;
    String text;
    LineBreakMode mode;
    double width;
    const char* lines;
    Size used;
  };
  const Case cases[] = {
      {"one line, mixed widths", "中文abc", LineBreakMode::WordWrapping, 0, "0+5@0:35", {35, 12}},
      {"words wrap, the space hangs", "hello world", LineBreakMode::WordWrapping, 30,
       "0+6@0:25 6+5@0:25", {25, 24}},
      {"CJK breaks between characters", "中文中文中", LineBreakMode::WordWrapping, 25,
       "0+2@0:20 2+2@0:20 4+1@0:10", {20, 36}},
      {"a word longer than the line breaks inside", "abcdefgh", LineBreakMode::WordWrapping, 20,
       "0+4@0:20 4+4@0:20", {20, 24}},
      {"character wrap ignores words", "ab cdef", LineBreakMode::CharWrapping, 15,
       "0+3@0:10 3+3@0:15 6+1@0:5", {15, 36}},
      {"a line break ends the line and belongs to it", "ab\ncd", LineBreakMode::WordWrapping, 0,
       "0+3@0:10 3+2@0:10", {10, 24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto l = layout(text(c.text, c.mode), c.width);
    EXPECT_EQ(dump(*l), c.lines);
    EXPECT_EQ(l->usedSize(), c.used);
    EXPECT_FALSE(l->isTruncated());
  }
}

TEST_F(FixedTextLayoutTest, TruncationAndLimits) {
  struct Case {
    const char* name;
    String text;
    LineBreakMode mode;
    double width;
    size_t maxLines;
    double height;
    const char* lines;
    // Clusters of the last line: "index+length" each, "…" marking the ellipsis.
    const char* lastClusters;
  };
  const Case cases[] = {
      {"tail", "中文中文中文", LineBreakMode::TruncatingTail, 35, 1, 0, "0+6@0:35",
       "0+1 1+1 2+1 3+3…"},
      {"head", "中文中文中文", LineBreakMode::TruncatingHead, 35, 1, 0, "0+6@0:35",
       "0+3… 3+1 4+1 5+1"},
      {"middle", "中文中文中文", LineBreakMode::TruncatingMiddle, 35, 1, 0, "0+6@0:35",
       "0+1 1+1 2+3… 5+1"},
      {"last of two lines stands for the rest", "hello world again", LineBreakMode::TruncatingTail,
       30, 2, 0, "0+6@0:25 6+11@0:30", "6+1 7+1 8+1 9+1 10+1 11+6…"},
      {"clipping drops lines without an ellipsis", "hello world again", LineBreakMode::Clipping,
       30, 2, 0, "0+6@0:25 6+6@0:25", "6+1 7+1 8+1 9+1 10+1 11+1"},
      {"the box height limits the lines", "中文中文中", LineBreakMode::WordWrapping, 25, 0, 25,
       "0+2@0:20 2+2@0:20", "2+1 3+1"},
      {"a box too low still shows one line", "中文中文中", LineBreakMode::WordWrapping, 25, 0, 5,
       "0+2@0:20", "0+1 1+1"},
      {"a fitting text is not truncated", "中文", LineBreakMode::TruncatingTail, 35, 1, 0,
       "0+2@0:20", "0+1 1+1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto l = layout(text(c.text, c.mode), c.width, c.maxLines, c.height);
    EXPECT_EQ(dump(*l), c.lines);
    ASSERT_FALSE(l->lines().empty());
    std::string clusters;
    const size_t last = l->lines().size() - 1;
    // Clusters are read back through the caret and hit-test API.
    for (size_t i = l->lines()[last].range.location; i < l->lines()[last].range.end();) {
      const double x = l->caretOffsetForIndex(i);
      const size_t next = l->characterIndexAtPoint(Point{x + 2.6, l->lines()[last].origin.y});
      const size_t length = next > i ? next - i : 1;
      // Only the ellipsis stands for more than one unit in these texts.
      if (!clusters.empty()) clusters += ' ';
      clusters.append(std::to_string(i)).append(1, '+').append(std::to_string(length));
      if (length > 1) clusters += "…";
      i += length;
    }
    EXPECT_EQ(clusters, c.lastClusters);
    EXPECT_EQ(l->isTruncated(), std::string(c.name) != "a fitting text is not truncated");
  }
}

TEST_F(FixedTextLayoutTest, SpacingLineHeightsAndAlignment) {
  struct Case {
    const char* name;
    double spacing, minHeight, maxHeight;
    double baseline0, baseline1, usedHeight;
  };
  const Case cases[] = {
      {"plain", 0, 0, 0, 10, 22, 24},
      {"spacing between lines only", 3, 0, 0, 10, 25, 27},
      {"minimum height adds room above", 0, 20, 0, 18, 38, 40},
      {"maximum height cuts", 0, 0, 10, 8, 18, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto l = layout(text("ab\ncd", LineBreakMode::WordWrapping, TextAlignment::Left,
                               c.spacing, c.minHeight, c.maxHeight),
                          100);
    ASSERT_EQ(l->lines().size(), 2u);
    EXPECT_EQ(l->lines()[0].origin.y, c.baseline0);
    EXPECT_EQ(l->lines()[1].origin.y, c.baseline1);
    EXPECT_EQ(l->usedSize().height, c.usedHeight);
    EXPECT_EQ(l->lines()[0].ascent, 10);
    EXPECT_EQ(l->lines()[0].descent, 2);
  }
  const std::pair<TextAlignment, double> alignments[] = {
      {TextAlignment::Left, 0}, {TextAlignment::Center, 15}, {TextAlignment::Right, 30}};
  for (const auto& [alignment, x] : alignments) {
    const auto l = layout(text("ab", LineBreakMode::WordWrapping, alignment), 40);
    EXPECT_EQ(l->lines()[0].origin.x, x);
    EXPECT_EQ(l->lines()[0].inkBounds, makeRect(x, -10 + 10, 10, 12));
    EXPECT_EQ(l->caretOffsetForIndex(1), x + 5);
  }
}

TEST_F(FixedTextLayoutTest, IndexAtPointAndCaretWithASurrogatePair) {
  // "a", U+20000 (two UTF-16 units, full width), "b".
  const auto l = layout(text(String::fromUtf32(U"a\U00020000b", 3)), 0);
  ASSERT_EQ(l->lines().size(), 1u);
  EXPECT_EQ(l->lines()[0].range, (TextRange{0, 4}));
  EXPECT_EQ(l->lines()[0].width, 20);
  struct Hit {
    double x;
    size_t index;
  };
  for (const Hit& h : {Hit{-5, 0}, Hit{2, 0}, Hit{3, 1}, Hit{9, 1}, Hit{11, 3}, Hit{17, 3},
                       Hit{18, 4}, Hit{100, 4}}) {
    EXPECT_EQ(l->characterIndexAtPoint(Point{h.x, 5}), h.index) << "x " << h.x;
  }
  struct Caret {
    size_t index;
    double x;
  };
  for (const Caret& c : {Caret{0, 0}, Caret{1, 5}, Caret{2, 5}, Caret{3, 15}, Caret{4, 20}}) {
    EXPECT_EQ(l->caretOffsetForIndex(c.index), c.x) << "index " << c.index;
  }

  // Lines by height: above the text is its first line, below it the last;
  // right of a line ending in a break is before the break.
  const auto two = layout(text("ab\ncd"), 0);
  EXPECT_EQ(two->characterIndexAtPoint(Point{100, -50}), 2u);
  EXPECT_EQ(two->characterIndexAtPoint(Point{6, 20}), 4u);
  EXPECT_EQ(two->characterIndexAtPoint(Point{100, 500}), 5u);
  EXPECT_EQ(two->lineIndexForCharacterIndex(2), 0u);
  EXPECT_EQ(two->lineIndexForCharacterIndex(3), 1u);
  EXPECT_EQ(two->caretOffsetForIndex(5), 10);
}

TEST_F(FixedTextLayoutTest, RunsFollowTheAttributes) {
  auto s = text("abcd");
  TextAttributes red = s->attributesAtIndex(0);
  red.foregroundColor = Color::colorWithRed_green_blue_alpha(1, 0, 0, 1);
  s->setAttributes_range(red, TextRange{1, 2});
  ASSERT_EQ(s->runs().size(), 3u);
  const auto l = layout(s, 0);
  ASSERT_EQ(l->runs().size(), 3u);
  EXPECT_EQ(l->runs()[1].range, (TextRange{1, 2}));
  EXPECT_EQ(l->runs()[1].origin, (Point{5, 10}));
  EXPECT_EQ(l->runs()[1].width, 10);
  EXPECT_EQ(l->runs()[1].attributes.foregroundColor, red.foregroundColor);

  // Drawn run by run: only the red run's boxes are red.
  auto context = ImageContext::imageContextWithSize_opaque_scale(Size{30, 15}, false, 1);
  l->drawRunAtIndex(1, *context, Point{});
  const auto image = context->image();
  EXPECT_EQ(image->pixelAt(7, 6), 0xFFFF0000u);
  EXPECT_EQ(image->pixelAt(2, 6), 0u) << "run 0 was not drawn";
}

TEST_F(FixedTextLayoutTest, EmptyText) {
  const auto l = layout(text(""), 100);
  EXPECT_TRUE(l->lines().empty());
  EXPECT_EQ(l->usedSize(), (Size{0, 0}));
  EXPECT_EQ(l->characterIndexAtPoint(Point{5, 5}), 0u);
}

// The same behaviours with real fonts: only relations, the exact sizes are
// the fonts'.
TEST(PangoTextLayoutTest, RealFontsWrapTruncateAndHitTest) {
  ASSERT_FALSE(TextLayout::usesFixedMetrics());
  const auto font = Font::fontWithName_size("NotoSansCJKsc-Regular", 16);
  ASSERT_NE(font, nullptr);
  const String sample = "中文排版 and Latin words together";
  const auto one = TextLayout::layoutWithString_font_size_maximumLines(sample, font, Size{}, 0);
  ASSERT_EQ(one->lines().size(), 1u);
  EXPECT_EQ(one->lines()[0].range, (TextRange{0, sample.length()}));
  EXPECT_GT(one->usedSize().width, 150);
  EXPECT_NEAR(one->lines()[0].ascent + one->lines()[0].descent, one->usedSize().height, 1e-9);

  const auto wrapped = TextLayout::layoutWithString_font_size_maximumLines(sample, font, Size{100, 0}, 0);
  ASSERT_GT(wrapped->lines().size(), 2u);
  size_t next = 0;
  for (const auto& line : wrapped->lines()) {
    EXPECT_EQ(line.range.location, next);
    EXPECT_LE(line.width, 100 + 1e-6);
    next = line.range.end();
  }
  EXPECT_EQ(next, sample.length());

  const auto limited = TextLayout::layoutWithString_font_size_maximumLines(sample, font, Size{100, 0}, 2);
  EXPECT_EQ(limited->lines().size(), 2u);
  EXPECT_TRUE(limited->isTruncated());
  // A box as tall as two lines keeps the first two and tells that more were
  // left out; one as tall as all of them keeps all.
  const auto& second = wrapped->lines()[1];
  const auto boxed = TextLayout::layoutWithString_font_size_maximumLines(
      sample, font, Size{100, second.origin.y + second.descent}, 0);
  ASSERT_EQ(boxed->lines().size(), 2u);
  EXPECT_EQ(boxed->lines()[1].range, second.range);
  EXPECT_TRUE(boxed->isTruncated());
  const auto roomy =
      TextLayout::layoutWithString_font_size_maximumLines(sample, font, Size{100, wrapped->usedSize().height}, 0);
  EXPECT_EQ(roomy->lines().size(), wrapped->lines().size());
  EXPECT_FALSE(roomy->isTruncated());

  // The second character of the first line: hit in its middle, caret at its start.
  const double x1 = one->caretOffsetForIndex(1);
  const double x2 = one->caretOffsetForIndex(2);
  EXPECT_NEAR(x2 - x1, 16, 1) << "a CJK character is one em";
  EXPECT_EQ(one->characterIndexAtPoint(Point{x1 + 2, 5}), 1u);
  EXPECT_EQ(one->characterIndexAtPoint(Point{x2 - 2, 5}), 2u);
}

// Character positions come from one walk over Pango's glyph clusters; they
// must agree with what hit-testing finds, mark by mark, in every paragraph
// of a long text.
TEST(PangoTextLayoutTest, CaretsAndHitsAgreeAcrossALongTextOfManyParagraphs) {
  const auto font = Font::fontWithName_size("NotoSansCJKsc-Regular", 14);
  ASSERT_NE(font, nullptr);
  // Latin, CJK, a combining accent (e + U+0301), a character outside the
  // basic plane (two UTF-16 units) and a paragraph break.
  const std::u16string piece = u"版本说明 cafe\u0301 \U00020000字 fin\n";
  std::u16string text;
  while (text.size() < 20000) text += piece;
  const String sample = String::fromUtf16(text);
  const auto l = TextLayout::layoutWithString_font_size_maximumLines(sample, font, Size{238, 0}, 0);
  ASSERT_GT(l->lines().size(), 600u);

  size_t next = 0;
  for (size_t li = 0; li < l->lines().size(); ++li) {
    const auto& line = l->lines()[li];
    ASSERT_EQ(line.range.location, next) << "line " << li;
    next = line.range.end();
    double previous = -1;
    for (size_t i = line.range.location; i < line.range.end(); ++i) {
      const char16_t c = text[i];
      if (c == u'\n') continue;
      const double x = l->caretOffsetForIndex(i);
      const bool follows = c == 0x0301 || (c >= 0xDC00 && c < 0xE000);
      if (follows) {
        // A mark or the second half of a pair stands where its character starts.
        EXPECT_EQ(x, previous) << "index " << i;
        continue;
      }
      ASSERT_GT(x, previous) << "index " << i << " on line " << li;
      ASSERT_LE(x, line.origin.x + line.width + 1e-6) << "index " << i;
      previous = x;
      // Just right of a character's start finds that character.
      if (c != u' ') {
        EXPECT_EQ(l->characterIndexAtPoint(Point{x + 0.5, line.origin.y - 2}), i) << "index " << i;
      }
    }
  }
  EXPECT_EQ(next, sample.length());
  // The accent never splits from its letter.
  const size_t accent = piece.find(u'\u0301');
  const double eX = l->caretOffsetForIndex(accent - 1);
  const double afterX = l->caretOffsetForIndex(accent + 1);
  const auto& first = l->lines()[0];
  EXPECT_EQ(l->characterIndexAtPoint(Point{eX + (afterX - eX) * 0.75, first.origin.y - 2}), accent + 1);
}

TextAttributes withFont(const Ref<Font>& font) {
  TextAttributes attributes;
  attributes.font = font;
  return attributes;
}

Ref<AttributedString> inFont(const std::u16string& units, const Ref<Font>& font) {
  return AttributedString::attributedStringWithString_attributes(String::fromUtf16(units), withFont(font));
}

std::u16string repeat(const std::u16string& piece, size_t times) {
  std::u16string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A request for the lines of `text` in a box `width` wide, without a height.
LayoutRequest requestFor(const AttributedString& text, double width, LineBreakMode mode,
                         TextAlignment alignment, size_t truncateAfter) {
  LayoutRequest request;
  request.text = &text;
  request.box = Size{width, 0};
  request.mode = mode;
  request.alignment = alignment;
  request.truncateAfter = truncateAfter;
  return request;
}

// The lines `other` sets are the first of `whole`, to every figure.
void expectSameLines(const std::vector<RawLine>& whole, const std::vector<RawLine>& other) {
  ASSERT_LE(other.size(), whole.size());
  for (size_t i = 0; i < other.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    const RawLine& w = whole[i];
    const RawLine* p = &other[i];
    EXPECT_EQ(p->range, w.range);
    EXPECT_EQ(p->x, w.x);
    EXPECT_EQ(p->width, w.width);
    EXPECT_EQ(p->ascent, w.ascent);
    EXPECT_EQ(p->descent, w.descent);
    EXPECT_EQ(p->ink, w.ink);
    ASSERT_EQ(p->clusters.size(), w.clusters.size());
    for (size_t k = 0; k < w.clusters.size(); ++k) {
      EXPECT_EQ(p->clusters[k].index, w.clusters[k].index);
      EXPECT_EQ(p->clusters[k].length, w.clusters[k].length);
      EXPECT_EQ(p->clusters[k].x, w.clusters[k].x);
      EXPECT_EQ(p->clusters[k].width, w.clusters[k].width);
    }
    ASSERT_EQ(p->runs.size(), w.runs.size());
    for (size_t k = 0; k < w.runs.size(); ++k) {
      EXPECT_EQ(p->runs[k].range, w.runs[k].range);
      EXPECT_EQ(p->runs[k].origin, w.runs[k].origin);
      EXPECT_EQ(p->runs[k].width, w.runs[k].width);
      EXPECT_EQ(p->runs[k].attributes.font, w.runs[k].attributes.font);
    }
  }
}

// Pango sets long texts in pieces of whole paragraphs; every line, run and
// character position must be what the text in one piece gives, whatever
// the paragraphs hold: breaks of every kind, empty paragraphs, directions
// carried into paragraphs without one, fonts that change inside a
// paragraph, truncation, alignment without a width, and a NUL.
TEST(PangoTextLayoutTest, PiecesSetTheSameLinesAsTheWholeText) {
  const auto cjk = Font::fontWithName_size("NotoSansCJKsc-Regular", 14);
  const auto big = Font::fontWithName_size("DejaVuSans", 22);
  ASSERT_NE(cjk, nullptr);
  ASSERT_NE(big, nullptr);
  auto styled = [&](const std::u16string& units, bool bigBreaks) {
    auto s = inFont(units, cjk);
    if (bigBreaks) {
      // Every line break and the characters around it in the big font, so
      // an empty paragraph is as tall as that font, and runs cross pieces.
      const TextAttributes b = withFont(big);
      for (size_t i = 0; i < units.size(); ++i) {
        if (units[i] == u'\n') s->setAttributes_range(b, {i > 0 ? i - 1 : i, 2});
      }
    }
    return s;
  };
  const std::u16string mixed =
      u"版本说明 cafe\u0301 \U00020000字 fin\n\n第二段, a longer paragraph that wraps over "
      u"several lines of the box 中文排版\r\nthird\u2029fourth\r";
  const std::u16string directions =
      u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD hello \u05E9\u05DC\u05D5\u05DD\n"
      u"123 456\n\n\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645 world\nplain words\n789\n";
  struct Case {
    const char* name;
    std::u16string text;
    bool bigBreaks;
    double width;
    LineBreakMode mode;
    TextAlignment alignment;
    size_t truncateAfter;
  };
  const Case cases[] = {
      {"breaks of every kind, wrapped", repeat(mixed, 12), false, 238, LineBreakMode::WordWrapping,
       TextAlignment::Left, 0},
      {"fonts change around the breaks, ends in an empty paragraph", repeat(mixed, 6) + u"end\n", true,
       160, LineBreakMode::CharWrapping, TextAlignment::Justified, 0},
      {"directions carried over, right-aligned", repeat(directions, 8), false, 200,
       LineBreakMode::WordWrapping, TextAlignment::Right, 0},
      {"directions without a width", repeat(directions, 4), false, 0, LineBreakMode::WordWrapping,
       TextAlignment::Left, 0},
      {"centred without a width", repeat(mixed, 4), true, 0, LineBreakMode::WordWrapping,
       TextAlignment::Center, 0},
      {"left without a width", repeat(mixed, 4), true, 0, LineBreakMode::WordWrapping,
       TextAlignment::Left, 0},
      {"each paragraph truncated to two lines", repeat(mixed, 5), false, 90,
       LineBreakMode::TruncatingTail, TextAlignment::Left, 2},
      {"truncated in the middle, right to left", repeat(directions, 5), false, 70,
       LineBreakMode::TruncatingMiddle, TextAlignment::Left, 1},
      {"a NUL ends what Pango reads", repeat(mixed, 3) + std::u16string(1, u'\0') + repeat(mixed, 3),
       false, 238, LineBreakMode::WordWrapping, TextAlignment::Left, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = styled(c.text, c.bigBreaks);
    LayoutRequest request = requestFor(*text, c.width, c.mode, c.alignment, c.truncateAfter);
    request.pangoPieceBytes = 0;
    std::shared_ptr<PangoLines> wholeKeep, piecesKeep, groupedKeep, partKeep;
    const auto whole = layoutPango(request, &wholeKeep);
    request.pangoPieceBytes = 1;  // every paragraph a piece
    const auto pieces = layoutPango(request, &piecesKeep);
    request.pangoPieceBytes = 64;  // a few paragraphs a piece
    const auto grouped = layoutPango(request, &groupedKeep);
    // Stopped early, the lines set are the first ones.
    request.enough = [n = size_t{0}](const RawLine&) mutable { return ++n == 7; };
    const auto part = layoutPango(request, &partKeep);

    ASSERT_GT(whole.size(), 7u);
    ASSERT_EQ(pieces.size(), whole.size());
    ASSERT_EQ(grouped.size(), whole.size());
    ASSERT_EQ(part.size(), 7u);
    expectSameLines(whole, pieces);
    expectSameLines(whole, grouped);
    expectSameLines(whole, part);
  }
}

// A long paragraph running left to right is set in windows of its lines;
// every line must be the one the paragraph set whole has: Latin words and
// numbers, Chinese with punctuation that may not start a line, the two mixed
// with the font changing inside the paragraph; justified, centred or
// wrapped between any characters; windows too short for a line. Paragraphs
// with right-to-left text, or truncated, are set whole.
TEST(PangoTextLayoutTest, WindowsOfALongParagraphSetTheSameLinesAsTheWholeParagraph) {
  const auto cjk = Font::fontWithName_size("NotoSansCJKsc-Regular", 14);
  const auto latin = Font::fontWithName_size("DejaVuSans", 13);
  ASSERT_NE(cjk, nullptr);
  ASSERT_NE(latin, nullptr);
  const std::u16string words =
      u"The quick brown fox jumps over the lazy dog; well-known pangrams, e.g. \u201Csphinx of black "
      u"quartz\u201D, judge my vow. 1,234.56 (approx.) \u2014 cafe\u0301 fi ff \U0001D400 done? ";
  const std::u16string han =
      u"\u4E2D\u6587\u6392\u7248\uFF0C\u6807\u70B9\u300C\u4E0D\u80FD\u300D\u51FA\u73B0\u5728"
      u"\u884C\u9996\u3002\u8FD9\u662F\u7B2C\u4E8C\u53E5\u8BDD\uFF01\u8FD8\u6709\uFF1A\u95EE"
      u"\u53F7\uFF1F\u4EE5\u53CA\u3001\u987F\u53F7\u2026\u2026\u300A\u4E66\u540D\u300B\u3002";
  const std::u16string mixed =
      u"\u7248\u672C 2.0 \u66F4\u65B0\uFF1AQuorvina reader now sets \u957F\u6BB5\u843D in "
      u"windows\u3002EPUB\uFF0CPDF\uFF01\u4F5C\u8005\u201C\u8BC4\u8BBA\u201D (2026) ";
  const std::u16string rtl = u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD hello ";
  // The text in the CJK font, Latin letters in the Latin one where asked.
  auto styled = [&](const std::u16string& units, bool latinWords) {
    auto s = inFont(units, cjk);
    if (latinWords) {
      const TextAttributes b = withFont(latin);
      for (size_t i = 0; i < units.size();) {
        size_t j = i;
        while (j < units.size() && units[j] < 0x80 && units[j] != u' ') ++j;
        if (j > i) s->setAttributes_range(b, {i, j - i});
        i = j + 1;
      }
    }
    return s;
  };
  struct Case {
    const char* name;
    std::u16string text;
    bool latinWords;
    double width;
    LineBreakMode mode;
    TextAlignment alignment;
    size_t window;
    bool windowed;
    size_t truncateAfter = 0;
  };
  const Case cases[] = {
      {"Latin words", repeat(words, 16), true, 180, LineBreakMode::WordWrapping, TextAlignment::Left, 200,
       true},
      {"Latin, justified", repeat(words, 16), true, 233, LineBreakMode::WordWrapping,
       TextAlignment::Justified, 333, true},
      {"Chinese with punctuation", repeat(han, 30), false, 181, LineBreakMode::WordWrapping,
       TextAlignment::Left, 200, true},
      {"Chinese, wrapped between characters", repeat(han, 30), false, 150, LineBreakMode::CharWrapping,
       TextAlignment::Left, 257, true},
      {"mixed, fonts change", repeat(mixed, 30), true, 197, LineBreakMode::WordWrapping,
       TextAlignment::Center, 200, true},
      {"mixed, windows too short for a line", repeat(mixed, 30), true, 900, LineBreakMode::WordWrapping,
       TextAlignment::Right, 90, true},
      {"right to left inside", repeat(words, 12) + rtl + repeat(words, 4), true, 180,
       LineBreakMode::WordWrapping, TextAlignment::Left, 200, false},
      // Truncated at the end, the paragraph is set from its start in one
      // window long enough for its lines and its ellipsis.
      {"truncated at the end", repeat(words, 40), true, 180, LineBreakMode::TruncatingTail,
       TextAlignment::Left, 200, false, 24},
      {"Chinese truncated at the end", repeat(han, 60) + u"\n" + repeat(han, 2), false, 181,
       LineBreakMode::TruncatingTail, TextAlignment::Left, 150, false, 16},
      {"truncated in the middle", repeat(words, 16), true, 180, LineBreakMode::TruncatingMiddle,
       TextAlignment::Left, 200, false, 40},
  };
  const std::u16string noLineStart = u"\uFF0C\u3002\uFF01\uFF1A\uFF1F\u3001\u300D\u300B\u201D";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = styled(c.text, c.latinWords);
    LayoutRequest request = requestFor(*text, c.width, c.mode, c.alignment, c.truncateAfter);
    request.pangoWindowBytes = 0;
    std::shared_ptr<PangoLines> wholeKeep, windowsKeep, partKeep;
    const auto whole = layoutPango(request, &wholeKeep);
    request.pangoWindowBytes = c.window;
    const auto windows = layoutPango(request, &windowsKeep);
    // Stopped early, the lines set are the first ones.
    request.enough = [n = size_t{0}](const RawLine&) mutable { return ++n == 11; };
    const auto part = layoutPango(request, &partKeep);

    const size_t paragraphs = 1 + static_cast<size_t>(std::count(c.text.begin(), c.text.end(), u'\n'));
    EXPECT_EQ(pangoLayoutCount(*wholeKeep), paragraphs);
    if (c.windowed) {
      EXPECT_GT(pangoLayoutCount(*windowsKeep), 5u);
    } else {
      EXPECT_EQ(pangoLayoutCount(*windowsKeep), paragraphs);
    }
    ASSERT_GT(whole.size(), 20u);
    ASSERT_EQ(windows.size(), whole.size());
    ASSERT_EQ(part.size(), 11u);
    expectSameLines(whole, windows);
    expectSameLines(whole, part);
    // Breaking between any characters may start a line with anything.
    for (const RawLine& line : whole) {
      if (c.mode == LineBreakMode::CharWrapping) break;
      EXPECT_EQ(noLineStart.find(c.text[line.range.location]), std::u16string::npos)
          << "a line starts at " << line.range.location;
    }
  }
}

}  // namespace
}  // namespace pf::gfx

namespace pf::gfx {
namespace {

// Runs that differ in colour alone are cut from Pango's runs: each run of
// the layout lies within one run of the text, carries its colour, and draws
// in it; thousands of them (a line of coloured names) set the same lines
// as the text in one colour.
TEST(PangoTextLayoutTest, RunsOfOneFontFollowTheirColours) {
  const auto font = Font::fontWithName_size("NotoSansCJKsc-Regular", 14);
  ASSERT_NE(font, nullptr);
  const Ref<Color> red = Color::colorWithRed_green_blue_alpha(1, 0, 0, 1);
  auto named = make<AttributedString>();
  TextAttributes plain = withFont(font);
  TextAttributes accent = plain;
  accent.foregroundColor = red;
  for (int i = 0; i < 600; ++i) {
    named->appendString_attributes(i == 0 ? "作者：" : "; ", plain);
    named->appendString_attributes(String("作者" + std::to_string(i + 1)), accent);
  }
  const auto once = inFont(named->string().utf16(), font);
  for (const double width : {0.0, 260.0}) {
    SCOPED_TRACE(width);
    LayoutRequest request = requestFor(*named, width, LineBreakMode::WordWrapping, TextAlignment::Left, 0);
    std::shared_ptr<PangoLines> keep, onceKeep;
    const auto lines = layoutPango(request, &keep);
    request.text = once.get();
    const auto oneColour = layoutPango(request, &onceKeep);
    ASSERT_EQ(lines.size(), oneColour.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE("line " + std::to_string(i));
      EXPECT_EQ(lines[i].range, oneColour[i].range);
      EXPECT_EQ(lines[i].width, oneColour[i].width);
      double x = lines[i].x;
      for (const auto& run : lines[i].runs) {
        TextRange textRun;
        const TextAttributes& a = named->attributesAtIndex(run.range.location, &textRun);
        ASSERT_LE(run.range.end(), textRun.end()) << "a run crosses a change of colour at " << run.range.location;
        EXPECT_EQ(run.attributes.foregroundColor, a.foregroundColor);
        EXPECT_NEAR(run.origin.x, x, 1e-6) << "runs follow each other at " << run.range.location;
        x = run.origin.x + run.width;
      }
    }
  }

  // Drawn: the names red, the rest black, at the places the runs give.
  auto short_ = make<AttributedString>();
  short_->appendString_attributes("作者：", plain);
  short_->appendString_attributes("孔子", accent);
  short_->appendString_attributes("; 曾子", plain);
  const auto l = TextLayout::layoutWithAttributedString_size_maximumLines(short_, Size{0, 0}, 0);
  ASSERT_EQ(l->runs().size(), 3u);
  auto context = ImageContext::imageContextWithSize_opaque_scale(Size{120, 24}, true, 2);
  context->setFillColor(Color::whiteColor());
  context->fillRect(makeRect(0, 0, 120, 24));
  l->drawAtPoint(*context, Point{});
  const auto image = context->image();
  auto inks = [&](const TextLayout::Run& run, bool wantRed) {
    size_t found = 0;
    for (int y = 0; y < image->pixelHeight(); ++y) {
      for (int x = int(run.origin.x * 2) + 1; x < int((run.origin.x + run.width) * 2) - 1; ++x) {
        const uint32_t p = image->pixelAt(x, y);
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF;
        if (r < 200 && g < 200) found += wantRed ? 0 : 1;  // dark
        if (r > 200 && g < 100) found += wantRed ? 1 : 0;  // red
      }
    }
    return found;
  };
  EXPECT_GT(inks(l->runs()[1], true), 20u) << "the name is not red";
  EXPECT_EQ(inks(l->runs()[1], false), 0u) << "ink of another colour over the name";
  EXPECT_GT(inks(l->runs()[0], false), 20u);
  EXPECT_EQ(inks(l->runs()[0], true), 0u);
  EXPECT_EQ(inks(l->runs()[2], true), 0u);
}

// A paragraph wider than Pango's units reach (over two million points on
// one line), truncated at its end, draws the lines that fit and an ellipsis,
// as a short text with the same lines does: nothing of its end drawn over
// its last line. The last line stands for everything it hides.
TEST(PangoTextLayoutTest, AParagraphBeyondPangoUnitsTruncatesAtItsEnd) {
  const auto font = Font::fontWithName_size("NotoSansCJKsc-Regular", 14);
  ASSERT_NE(font, nullptr);
  std::u16string text;
  while (text.size() < 300000) text += u"学而时习之不亦说乎有朋自远方来不亦乐乎人不知而不愠不亦君子乎";
  TextAttributes attributes = withFont(font);
  attributes.paragraphStyle = ParagraphStyle::defaultParagraphStyle();
  attributes.paragraphStyle->lineBreakMode = LineBreakMode::TruncatingTail;
  auto layoutOf = [&](const std::u16string& units) {
    return TextLayout::layoutWithAttributedString_size_maximumLines(
        AttributedString::attributedStringWithString_attributes(String::fromUtf16(units), attributes),
        Size{260, 70}, 0);
  };
  const auto whole = layoutOf(text);
  const auto shorter = layoutOf(text.substr(0, 2000));
  ASSERT_GE(whole->lines().size(), 2u);
  ASSERT_EQ(whole->lines().size(), shorter->lines().size());
  EXPECT_TRUE(whole->isTruncated());
  EXPECT_EQ(whole->lines().back().range.end(), text.size());
  for (const auto& run : whole->runs()) {
    EXPECT_GE(run.origin.x, 0) << "run at " << run.range.location;
    EXPECT_LE(run.origin.x + run.width, 260 + 1e-6) << "run at " << run.range.location;
  }
  auto picture = [](const TextLayout& l) {
    auto context = ImageContext::imageContextWithSize_opaque_scale(Size{260, 70}, true, 2);
    context->setFillColor(Color::whiteColor());
    context->fillRect(makeRect(0, 0, 260, 70));
    l.drawAtPoint(*context, Point{});
    return context->image();
  };
  const auto a = picture(*whole), b = picture(*shorter);
  size_t differing = 0;
  for (int y = 0; y < a->pixelHeight(); ++y) {
    for (int x = 0; x < a->pixelWidth(); ++x) differing += a->pixelAt(x, y) != b->pixelAt(x, y) ? 1 : 0;
  }
  EXPECT_EQ(differing, 0u);

  // Without a width it is one line, whose characters stand one after the
  // other all the way: their places are summed beyond Pango's units.
  const auto line = AttributedString::attributedStringWithString_attributes(
      String::fromUtf16(text.substr(0, 160000)), withFont(font));
  const LayoutRequest request = requestFor(*line, 0, LineBreakMode::WordWrapping, TextAlignment::Left, 0);
  std::shared_ptr<PangoLines> keep;
  const auto one = layoutPango(request, &keep);
  ASSERT_EQ(one.size(), 1u);
  double previous = -1;
  for (const auto& cluster : one[0].clusters) {
    ASSERT_GT(cluster.x, previous) << "character " << cluster.index;
    previous = cluster.x;
  }
  EXPECT_GT(previous, 2.1e6);
}

}  // namespace
}  // namespace pf::gfx

namespace pf::gfx {
namespace {

// The main thread's first text, set in a font map another thread prepared
// and handed over, comes out as one set in a map of the thread's own; a map
// handed over once the main thread has its own is not taken. Each case runs
// in a process of its own (a death test re-runs the binary), whose main
// thread has set no text yet.
TEST(PreparedFontsTest, TheMainThreadTakesTheHandedMapOnlyBeforeItsOwnAndSetsTheSameText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto font = Font::fontWithName_size("NotoSansCJKsc-Regular", 10);
  const String text("书架 Quorvina 2026");
  auto widthOnAFreshThread = [&] {
    double width = 0;
    std::thread([&] {
      width = TextLayout::layoutWithString_font_size_maximumLines(text, font, Size{0, 0}, 0)->usedSize().width;
    }).join();
    return width;
  };
  auto prepareElsewhere = [&] {
    std::thread([&] { prepareFontsForMainThread({font}, {"书架", "Quorvina"}); }).join();
  };
  struct Case {
    const char* name;
    bool mainSetsTextFirst;
    bool adopted;
  };
  for (const Case c : {Case{"handed before the first text", false, true},
                       Case{"handed after the first text", true, false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          if (c.mainSetsTextFirst) TextLayout::layoutWithString_font_size_maximumLines("x", font, Size{0, 0}, 0);
          prepareElsewhere();
          const double width =
              TextLayout::layoutWithString_font_size_maximumLines(text, font, Size{0, 0}, 0)->usedSize().width;
          const bool adopted = mainThreadUsesPreparedFonts();
          const double expected = widthOnAFreshThread();
          std::_Exit(adopted != c.adopted ? 2 : !(width > 0) || width != expected ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace pf::gfx

namespace pf::gfx {
namespace {

// A size set ahead on the thread itself (as the main thread does for a
// screen not shown yet, while it is idle): its text then finds its faces
// already found, where a size not prepared finds them anew, and it comes out
// as text set without the preparation. On threads of their own, whose font
// maps no other case has used.
TEST(PreparedFontsTest, TextInASizePreparedOnTheThreadFindsItsFacesFound) {
  ASSERT_FALSE(TextLayout::usesFixedMetrics());
  const auto prepared = Font::systemFontOfSize(23.5);
  const auto unprepared = Font::systemFontOfSize(24.5);
  const String text("书架 Quorvina 2026");
  auto width = [&](const Ref<Font>& font) {
    return TextLayout::layoutWithString_font_size_maximumLines(text, font, Size{0, 0}, 0)->usedSize().width;
  };

  int before = 0, afterPreparing = 0, afterPrepared = 0, afterUnprepared = 0;
  double preparedWidth = 0;
  std::thread([&] {
    before = fontSubstitutionsOnThisThread;
    prepareFonts({prepared}, {"书架", "Quorvina"});
    afterPreparing = fontSubstitutionsOnThisThread;
    preparedWidth = width(prepared);
    afterPrepared = fontSubstitutionsOnThisThread;
    width(unprepared);
    afterUnprepared = fontSubstitutionsOnThisThread;
  }).join();
  EXPECT_GT(afterPreparing, before);
  EXPECT_EQ(afterPrepared, afterPreparing);
  EXPECT_GT(afterUnprepared, afterPrepared);

  double fresh = 0;
  std::thread([&] { fresh = width(prepared); }).join();
  EXPECT_GT(preparedWidth, 0);
  EXPECT_EQ(preparedWidth, fresh);
}

}  // namespace
}  // namespace pf::gfx
