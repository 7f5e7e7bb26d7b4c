// Computed style: resolution against the page style, pixels, borders,
// colours and list-marker texts.
#include "engine/document/css_style.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/document/page_style.h"
#include "engine/formats/css_parse.h"

namespace {

// A style from one declaration list, resolved against a page whose base font
// size is `base` (a 15-character line of that width, no side margin).
CssStyle styleOf(const std::string& declarations, int base = 20, double verticalFactor = 1.0) {
  // The parser lives only as long as this call. The style can outlive it because apply() copies
  // values, strings and lists into its own fields.
  CssParse parse;
  CssStyle style;
  // The declarations are wrapped in a rule with a bare "." as selector, so a test can pass just
  // the text between the braces.
  style.apply(parse.parseInline(".{" + declarations + "}", "s.css"));
  PageStyle page;
  // These setters come before applyPageStyle(), which reads the page once and keeps the results.
  // For a base of 31 the width is 465, and 465 / 15 gives 31 back.
  page.setMarginSide(0);
  page.setCharsPerLine(15);
  page.setPageWidth(base * 15);
  page.setVerticalSpaceFactor(verticalFactor);
  style.applyPageStyle(page);
  return style;
}

// Copies the units into a u16string so that they compare with u"" literals; a length of 0 gives an
// empty string.
std::u16string units(const DynamicArray<unsigned short>& text) {
  return std::u16string(text.data, text.data + text.length);
}

// With a base of 31, 1.2em is 37.2 and 150% is 46.5, while px and pt are taken one to one. A block
// that declares no font size leaves the default of 1em, so it resolves to the base itself.
TEST(CssStyleTest, FontSizeResolvesAgainstThePage) {
  struct Case {
    const char* declaration;
    double pixels;
  } cases[] = {
      {"font-size: 1.2em", 37.2}, {"font-size: 150%", 46.5}, {"font-size: 20px", 20.0},
      {"font-size: 12pt", 12.0},  {"font-size: auto", 31.0}, {"color: red", 31.0},
  };
  for (const Case& c : cases) {
    const CssStyle style = styleOf(c.declaration, 31);
    EXPECT_EQ(style.baseFontSize(), 31) << c.declaration;
    EXPECT_DOUBLE_EQ(style.fontSizePixels(), c.pixels) << c.declaration;
  }
}

// Borders start with a width of -1em but no style, and the missing style is what makes their
// pixels 0.
TEST(CssStyleTest, DefaultsResolveToNothing) {
  const CssStyle style = styleOf("", 20);
  for (int side = 0; side < 4; ++side) {
    EXPECT_EQ(style.marginPixels(side, 300), 0.0);
    EXPECT_EQ(style.borderWidthPixels(side, 300), 0.0);
    EXPECT_EQ(style.edgePixels(side, 300), 0.0);
  }
  // The defaults are 2em for the indent and 1.5em for the line height, so a font size of 20 gives
  // 40 and 30.
  EXPECT_DOUBLE_EQ(style.lengthPixels(style.textIndent(), 300), 40.0);
  EXPECT_DOUBLE_EQ(style.lengthPixels(style.lineHeight(), 300), 30.0);
  EXPECT_EQ(style.textAlign(), 1);
  EXPECT_EQ(style.color(), -1);
  EXPECT_FALSE(style.hasBorderStyle());
  EXPECT_EQ(style.backgroundColor(), 0xFFFFFF);
  // There is no side 7; the query answers 0 and does not index past the array.
  EXPECT_EQ(style.marginPixels(7, 300), 0.0);
}

// Runs with a font size of 20, a vertical factor of 1.5 and a reference width of 300.
TEST(CssStyleTest, MarginsPaddingsAndBorders) {
  const CssStyle style = styleOf(
      "margin-top: 1em; margin-left: 1em; margin-right: 10%; padding-top: 1em;"
      " border-top-style: solid; border-bottom: 2px dashed; border-left-style: dotted;"
      " border-left-width: 0; width: 50%",
      20, 1.5);
  // The same 1em is 20 x 1.5 = 30 at the top and plain 20 at the left. The right margin also gives
  // 30, but from 10% of 300.
  EXPECT_DOUBLE_EQ(style.marginPixels(CSS_SIDE_TOP, 300), 30.0);
  EXPECT_DOUBLE_EQ(style.marginPixels(CSS_SIDE_LEFT, 300), 20.0);
  EXPECT_DOUBLE_EQ(style.marginPixels(CSS_SIDE_RIGHT, 300), 30.0);
  EXPECT_EQ(style.marginUnit(CSS_SIDE_RIGHT), CSS_UNIT_PERCENT);
  EXPECT_DOUBLE_EQ(style.paddingPixels(CSS_SIDE_TOP, 300), 20.0);
  EXPECT_DOUBLE_EQ(style.borderWidthPixels(CSS_SIDE_TOP, 300), 1.0);  // the default width
  EXPECT_DOUBLE_EQ(style.borderWidthPixels(CSS_SIDE_BOTTOM, 300), 2.0);
  EXPECT_DOUBLE_EQ(style.borderWidthPixels(CSS_SIDE_LEFT, 300), 0.0);   // width 0
  EXPECT_DOUBLE_EQ(style.borderWidthPixels(CSS_SIDE_RIGHT, 300), 0.0);  // no style
  // Only the margin part carries the factor; the padding stays at 20, for a total of 51.
  EXPECT_DOUBLE_EQ(style.edgePixels(CSS_SIDE_TOP, 300), 30.0 + 1.0 + 20.0);
  EXPECT_DOUBLE_EQ(style.widthPixels(300), 150.0);
  EXPECT_TRUE(style.hasBorderStyle());
  // The bottom style comes from the border-bottom shorthand and the left one from its own key;
  // both must end up in the copied array.
  CssBorder borders[4];
  style.copyBorders(borders);
  EXPECT_EQ(borders[CSS_SIDE_BOTTOM].style, 2);
  EXPECT_EQ(borders[CSS_SIDE_LEFT].style, 1);
}

// A percent radius counts as declared even though it resolves to 0 in all four corners, so the two
// queries differ on purpose of the unit.
TEST(CssStyleTest, Radii) {
  double radii[4];
  const CssStyle percent = styleOf("border-radius: 10%");
  percent.borderRadii(radii);
  EXPECT_EQ(std::vector<double>(radii, radii + 4), std::vector<double>(4, 0.0));
  EXPECT_TRUE(percent.hasBorderRadius());

  // Four values go clockwise from top-left, one for each unit, and auto gives 0.
  const CssStyle mixed = styleOf("border-radius: 1em 2px 3pt auto", 20);
  mixed.borderRadii(radii);
  EXPECT_EQ(std::vector<double>(radii, radii + 4), (std::vector<double>{20.0, 2.0, 3.0, 0.0}));
  EXPECT_FALSE(styleOf("color: red").hasBorderRadius());
}

// Declares many keys in one block and checks that each lands in its own field, with the raw
// numbers that the getters hand out.
TEST(CssStyleTest, ApplyCopiesEachKey) {
  const CssStyle style = styleOf(
      "font-family: a, b; font-weight: bold; font-style: italic; text-align: center;"
      " vertical-align: sub; text-decoration: underline; float: left; color: #123456;"
      " background-color: #abcdef; background-image: url(i/bg.png); background-repeat: repeat;"
      " background-position: top; background-size: cover; qv-drop-caps-lines: 4;"
      " list-style: lower-roman inside url(m.png); border-top-color: lime");
  EXPECT_EQ(style.fontFamilies(), (std::vector<std::string>{"a", "b"}));
  // Bold (1) and italic (2) combined in the one flags field.
  EXPECT_EQ(style.fontFlags(), 3);
  EXPECT_EQ(style.textAlign(), 3);
  EXPECT_EQ(style.verticalAlign(), 2);
  EXPECT_EQ(style.textDecoration(), 2);
  EXPECT_EQ(style.floatMode(), 1);
  EXPECT_EQ(style.color(), 0x123456);
  // An image after a colour: the kind is the image's, the colour is kept.
  EXPECT_EQ(style.backgroundKind(), 2);
  EXPECT_EQ(style.declaredBackgroundColor(), 0xABCDEF);
  EXPECT_EQ(style.backgroundImage(), "i/bg.png");
  EXPECT_EQ(style.backgroundRepeat(), 3);
  EXPECT_EQ(style.backgroundPositionKind(), 1);
  EXPECT_EQ(style.backgroundPositionVertical(), 4);
  EXPECT_EQ(style.backgroundSize(), 1);
  EXPECT_EQ(style.dropCapsLines(), 4);
  EXPECT_EQ(style.listStyleType(), CSS_LIST_STYLE_LOWER_ROMAN);
  EXPECT_EQ(style.listStylePosition(), 1);
  EXPECT_EQ(style.listStyleImage(), "m.png");
  EXPECT_EQ(style.border(CSS_SIDE_TOP).color, 0x00FF00);

  // A null block must leave the defaults as they are, here an alignment of 1.
  CssStyle untouched;
  untouched.apply(nullptr);
  EXPECT_EQ(untouched.textAlign(), 1);
  CssStyle copy = style;
  EXPECT_EQ(copy.fontFamilies(), style.fontFamilies());
}

TEST(CssStyleTest, DrawingColours) {
  uint32_t out = 0;
  const CssStyle colored =
      styleOf("color: #102030; border-left-color: bogus; background-color: #405060");
  colored.textColor(&out, 0x777777, 0);
  EXPECT_EQ(out, 0xFF102030u);
  colored.textColor(&out, 0x777777, 1);
  // Each channel is taken from 0xFF: 10 becomes EF, 20 becomes DF and 30 becomes CF, with alpha
  // left at FF.
  EXPECT_EQ(out, 0xFFEFDFCFu);

  const CssStyle plain = styleOf("");
  plain.textColor(&out, 0x777777, 1);
  EXPECT_EQ(out, 0xFF777777u);  // the fallback is never inverted
  // With neither a colour nor a fallback, text is drawn in opaque black.
  plain.textColor(&out, -1, 0);
  EXPECT_EQ(out, 0xFF000000u);

  // A border colour the table does not know takes the fallback.
  colored.borderColor(&out, CSS_SIDE_LEFT, 0x00AA00, 0);
  EXPECT_EQ(out, 0xFF00AA00u);
  colored.borderColor(&out, CSS_SIDE_TOP, 0x00AA00, 0);
  EXPECT_EQ(out, 0xFF000000u);  // undeclared: black

  // With `prefer` set, the override wins and `invert` has no effect, so the second case keeps
  // 0x405060. Without it the override is ignored and `invert` turns 0x405060 into 0xBFAF9F.
  struct Case {
    const CssStyle* style;
    int32_t overrideColor;
    int invert;
    int prefer;
    uint32_t expected;
  } cases[] = {
      {&colored, 0x112233, 0, 1, 0xFF112233u}, {&colored, -1, 1, 1, 0xFF405060u},
      {&plain, -1, 0, 1, 0xFFFFFFFFu},         {&colored, 0x112233, 0, 0, 0xFF405060u},
      {&colored, -1, 1, 0, 0xFFBFAF9Fu},       {&plain, -1, 0, 0, 0xFFFFFFFFu},
      {&plain, -1, 1, 0, 0xFF000000u},
  };
  for (const Case& c : cases) {
    c.style->backgroundRGBA(&out, c.overrideColor, c.invert, c.prefer);
    EXPECT_EQ(out, c.expected) << c.overrideColor << " " << c.invert << " " << c.prefer;
  }
}

// Types are written as plain numbers, which also pins the values of the enum. The index is
// 0-based, so index 41 reads "42" and index 104 is the numeral for 105. Type 22 and index -1 are
// out of range and must append nothing.
TEST(ListMarkerTextTest, Texts) {
  struct Case {
    int type;
    int level;
    int index;
    std::u16string text;
  } cases[] = {
      {5, 0, 0, u"1"},
      {5, 3, 41, u"42"},
      {6, 0, 0, u"01"},
      {6, 0, 9, u"10"},
      {7, 0, 3, u"iv"},
      {8, 0, 13, u"XIV"},
      {9, 0, 0, u"a"},
      {10, 0, 26, u"AA"},
      {11, 0, 1, u"\u03B2"},
      {2, 0, 5, u"\u25CF"},
      {3, 0, 0, u"\u25CB"},
      {4, 0, 0, u"\u25A0"},
      {3, 1, 0, u"\u25CF"},
      {3, 2, 0, u"\u25A0"},
      {1, 0, 0, u""},
      {1, 1, 0, u""},  // 'none' draws nothing, nested or not
      {22, 0, 0, u""},
      {5, 0, -1, u""},
      // Chinese numerals.
      {17, 0, 0, u"\u4E00"},
      {17, 0, 9, u"\u5341"},
      {17, 0, 10, u"\u5341\u4E00"},
      {17, 0, 19, u"\u4E8C\u5341"},
      {17, 0, 20, u"\u4E8C\u5341\u4E00"},
      {17, 0, 99, u"\u4E00\u767E"},
      {17, 0, 104, u"\u4E00\u767E\u96F6\u4E94"},
      {17, 0, 109, u"\u4E00\u767E\u4E00\u5341"},
      {17, 0, 119, u"\u4E00\u767E\u4E8C\u5341"},
      {17, 0, 122, u"\u4E00\u767E\u4E8C\u5341\u4E09"},
      {17, 0, 999, u"\u4E00\u96F6\u96F6\u96F6"},
  };
  for (const Case& c : cases) {
    // A fresh array for each case, because listMarkerText() appends and would otherwise carry over
    // the previous marker.
    DynamicArray<unsigned short> text;
    listMarkerText(c.type, c.level, c.index, text);
    EXPECT_EQ(units(text), c.text) << c.type << "/" << c.level << "/" << c.index;
  }
}

}  // namespace
