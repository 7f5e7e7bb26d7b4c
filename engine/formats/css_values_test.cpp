// Values of the CSS subset: lengths, colours, urls and how each property and
// shorthand lands in a declaration block.
#include <gtest/gtest.h>

#include <string>

#include "engine/formats/css_parse.h"

namespace {

// The block a single declaration list parses into (as a style attribute).
const CssBlock& declare(CssParse& parse, const std::string& declarations,
                        const std::string& basePath = "OEBPS/css/style.css") {
  // The declarations are wrapped as the body of one rule whose selector is a bare dot, so "color:
  // red" is parsed as ".{color: red}". The pointer from parseInline is dereferenced at once, so
  // the helper relies on it being non-null. basePath matters only to declarations holding a url.
  return *parse.parseInline(".{" + declarations + "}", basePath);
}

// A null result means the block has no record for the key, which differs from a record holding a
// zero or an empty value. Several tests below depend on that difference.
const _CssValue* value(const CssBlock& block, CSSKEYTYPE key) {
  const auto found = block.find(key);
  return found == block.end() ? nullptr : found->second;
}

// parseLength is called directly here, so these rows show the raw number and unit rules before any
// property adds its own, as font-size does further down.
TEST(CssLengthTest, UnitsAndNumbers) {
  struct Case {
    const char* text;
    // Only the empty text has a nonzero fallback, so that row alone can tell a returned fallback
    // from a parsed zero.
    double fallback;
    // Units match in either case ("12PX" is pixels), and a bare number or an unknown word such as
    // "normal" comes out in em.
    int unit;
    double value;
  } cases[] = {
      {"1.5em", 0, CSS_UNIT_EM, 1.5},
      {"12PX", 0, CSS_UNIT_PX, 12.0},
      {"10pt", 0, CSS_UNIT_PT, 10.0},
      {"50%", 0, CSS_UNIT_PERCENT, 50.0},
      {"auto", 0, CSS_UNIT_AUTO, 0.0},
      {"2", 0, CSS_UNIT_EM, 2.0},
      {"1rem", 0, CSS_UNIT_EM, 1.0},  // "em" found inside "rem"
      {"normal", 0, CSS_UNIT_EM, 0.0},
      {"-0.5em", 0, CSS_UNIT_EM, -0.5},
      {"", 1.5, CSS_UNIT_EM, 1.5},
      // Absurd numbers stay finite and bounded.
      {"1e400px", 0, CSS_UNIT_PX, CssParse::kMaxNumber},
      {"-1e400px", 0, CSS_UNIT_PX, -CssParse::kMaxNumber},
      {"99999999999999em", 0, CSS_UNIT_EM, CssParse::kMaxNumber},
      {"nanpx", 0, CSS_UNIT_PX, 0.0},
      {"infem", 0, CSS_UNIT_EM, CssParse::kMaxNumber},
  };
  for (const Case& c : cases) {
    const CssLength length = CssParse::parseLength(c.text, c.fallback);
    EXPECT_EQ(length.unit, c.unit) << c.text;
    // The comparison allows a few units of rounding, but a NaN would fail it, so the "nanpx" row
    // proves the result is a real zero.
    EXPECT_DOUBLE_EQ(length.value, c.value) << c.text;
  }
}

TEST(CssColorTest, NamesAndHex) {
  struct Case {
    const char* text;
    // Colours are packed as 0xRRGGBB, and -1 means no colour. Three digits are doubled, so #f80
    // becomes FF8800. Other lengths are read as one plain hex number: #12345 gives 0x12345,
    // #00000000ff gives 0xFF, and a lone # gives 0. The limit is on the value, not the digit
    // count. Names must be lower case, while hex digits may be either.
    int expected;
  } cases[] = {
      {"#f80", 0xFF8800},
      {"#FF8800", 0xFF8800},
      {"#ggg", -1},
      {"rgb(255,0,0)", -1},
      {"Red", -1},
      {"red", 0xFF0000},
      {"#", 0},
      {"#12345", 0x12345},
      {"#00000000ff", 0xFF},
      {"grey", -1},
      {"gray", 0x808080},
      {"transparent", -1},
      // Past 24 bits is not a colour; long runs must not overflow.
      {"#1000000", -1},
      {"#ffffffff", -1},
      {"#ffffffffffffffffffffffffffffff", -1},
  };
  for (const Case& c : cases) {
    // The default is -7 so that it can't be mistaken for -1: text that isn't a colour must give
    // -1, not the caller's default.
    EXPECT_EQ(CssParse::parseColor(c.text, -7), c.expected) << c.text;
  }
  // Empty text is the one case here that returns the default.
  EXPECT_EQ(CssParse::parseColor("", -7), -7);
}

TEST(CssUrlTest, ResolvesAgainstTheBaseFolder) {
  CssParse parse;
  // The quotes are dropped and the style sheet's own file name is cut from the base path, leaving
  // "OEBPS/css/" in front of "img/x.png".
  const CssBlock& block = declare(parse, "background-image: url(\"img/x.png\")");
  ASSERT_NE(value(block, CSSKEY_BACKGROUND_IMAGE), nullptr);
  EXPECT_EQ(value(block, CSSKEY_BACKGROUND_IMAGE)->backgroundImage, "OEBPS/css/img/x.png");

  CssParse archive;
  const CssBlock& inArchive =
      declare(archive, "list-style-image: url('a.png')", "book.epub:style.css");
  // With no slash in the base path, the colon after the archive name ends the folder part, so the
  // prefix is "book.epub:".
  EXPECT_EQ(value(inArchive, CSSKEY_LIST_STYLE_IMAGE)->listStyleImage, "book.epub:a.png");

  // A base path with neither slash nor colon has no folder part, so the url stays as written.
  CssParse bare;
  EXPECT_EQ(
      value(declare(bare, "background-image: url(a.png)", "style.css"), CSSKEY_BACKGROUND_IMAGE)
          ->backgroundImage,
      "a.png");
  // A value of none still stores a record, whose image is empty. The lookup is dereferenced
  // directly, so leaving the record out would crash the test instead of failing it.
  EXPECT_FALSE(value(declare(bare, "background-image: none"), CSSKEY_BACKGROUND_IMAGE)
                   ->backgroundImage.has_value());
  // Without the closing parenthesis no url is returned, not even the part already read.
  EXPECT_FALSE(bare.parseUrl("url(unclosed").has_value());
}

TEST(CssValueTest, Longhands) {
  // One parser serves every row. Each record is read before the next declaration is parsed, so the
  // checks don't depend on an earlier block outliving a later call.
  CssParse parse;
  struct IntCase {
    const char* declaration;
    CSSKEYTYPE key;
    // The member pointer lets one loop check different fields. It must belong to the same property
    // as the key, because the key picks the record and the pointer picks the field inside it.
    int _CssValue::*field;
    // These are the numeric codes stored for each keyword. Unreadable input also gets a code:
    // "three" gives 2 drop-cap lines and an unknown list type gives 0, while -5 lines is raised to
    // 1.
    int expected;
  } ints[] = {
      {"text-align: right", CSSKEY_TEXT_ALIGN, &_CssValue::textAlign, 2},
      {"text-align: start", CSSKEY_TEXT_ALIGN, &_CssValue::textAlign, 1},
      {"text-align: center", CSSKEY_TEXT_ALIGN, &_CssValue::textAlign, 3},
      {"text-align: justify", CSSKEY_TEXT_ALIGN, &_CssValue::textAlign, 4},
      {"vertical-align: super", CSSKEY_VERTICAL_ALIGN, &_CssValue::verticalAlign, 1},
      {"vertical-align: sub", CSSKEY_VERTICAL_ALIGN, &_CssValue::verticalAlign, 2},
      {"font-weight: bold", CSSKEY_FONT_WEIGHT, &_CssValue::fontWeight, 1},
      {"font-weight: bolder", CSSKEY_FONT_WEIGHT, &_CssValue::fontWeight, 16},
      {"font-style: oblique", CSSKEY_FONT_STYLE, &_CssValue::fontStyle, 2},
      {"text-decoration: underline overline", CSSKEY_TEXT_DECORATION, &_CssValue::textDecoration,
       1},
      {"text-decoration: line-through", CSSKEY_TEXT_DECORATION, &_CssValue::textDecoration, 3},
      {"float: right", CSSKEY_FLOAT, &_CssValue::floatMode, 2},
      {"background-repeat: repeat-x", CSSKEY_BACKGROUND_REPEAT, &_CssValue::backgroundRepeat, 1},
      {"background-size: contain", CSSKEY_BACKGROUND_SIZE, &_CssValue::backgroundSize, 2},
      {"qv-drop-caps-lines: 3", CSSKEY_DROP_CAPS_LINES, &_CssValue::dropCapsLines, 3},
      {"qv-drop-caps-lines: three", CSSKEY_DROP_CAPS_LINES, &_CssValue::dropCapsLines, 2},
      // Absurd line counts are held to what a page can show.
      {"qv-drop-caps-lines: 99999999999999999999", CSSKEY_DROP_CAPS_LINES,
       &_CssValue::dropCapsLines, CssParse::kMaxDropCapsLines},
      {"qv-drop-caps-lines: -5", CSSKEY_DROP_CAPS_LINES, &_CssValue::dropCapsLines, 1},
      {"list-style-type: lower-greek", CSSKEY_LIST_STYLE_TYPE, &_CssValue::listStyleType, 11},
      {"list-style-type: bogus", CSSKEY_LIST_STYLE_TYPE, &_CssValue::listStyleType, 0},
      {"list-style-position: inherit", CSSKEY_LIST_STYLE_POSITION, &_CssValue::listStylePosition,
       2},
      {"color: #0000ff", CSSKEY_COLOR, &_CssValue::color, 0x0000FF},
  };
  for (const IntCase& c : ints) {
    const _CssValue* record = value(declare(parse, c.declaration), c.key);
    // ASSERT leaves the whole test at the first missing record, which protects the dereference
    // below but also means later rows don't run.
    ASSERT_NE(record, nullptr) << c.declaration;
    EXPECT_EQ(record->*c.field, c.expected) << c.declaration;
  }

  struct LengthCase {
    const char* declaration;
    CSSKEYTYPE key;
    CssLength _CssValue::*field;
    // A zero font size becomes 1em whatever unit it had, while a zero text-indent stays zero.
    // "normal" gives 1em for line-height, though parseLength with a zero fallback turns the same
    // word into 0em.
    CssLength expected;
  } lengths[] = {
      {"font-size: 0", CSSKEY_FONT_SIZE, &_CssValue::fontSize, {CSS_UNIT_EM, 1.0}},
      {"font-size: medium", CSSKEY_FONT_SIZE, &_CssValue::fontSize, {CSS_UNIT_EM, 1.0}},
      {"font-size: 0px", CSSKEY_FONT_SIZE, &_CssValue::fontSize, {CSS_UNIT_EM, 1.0}},
      {"line-height: normal", CSSKEY_LINE_HEIGHT, &_CssValue::lineHeight, {CSS_UNIT_EM, 1.0}},
      {"text-indent: 0", CSSKEY_TEXT_INDENT, &_CssValue::textIndent, {CSS_UNIT_EM, 0.0}},
      {"width: 50%", CSSKEY_WIDTH, &_CssValue::width, {CSS_UNIT_PERCENT, 50.0}},
  };
  for (const LengthCase& c : lengths) {
    const _CssValue* record = value(declare(parse, c.declaration), c.key);
    ASSERT_NE(record, nullptr) << c.declaration;
    EXPECT_EQ(record->*c.field, c.expected) << c.declaration;
  }

  // The list is split at commas and keeps its order, and the quotes go while the spaces inside
  // them stay.
  const _CssValue* family =
      value(declare(parse, "font-family: \"Times New Roman\", serif"), CSSKEY_FONT_FAMILY);
  ASSERT_NE(family, nullptr);
  EXPECT_EQ(family->fontFamilies, (std::vector<std::string>{"Times New Roman", "serif"}));

  // A type given alone also clears an image, unless the block has one.
  const CssBlock& typeOnly = declare(parse, "list-style-type: square");
  // The image record must exist and be empty: the type declaration adds it itself, as nothing else
  // in this block mentions an image.
  ASSERT_NE(value(typeOnly, CSSKEY_LIST_STYLE_IMAGE), nullptr);
  EXPECT_FALSE(value(typeOnly, CSSKEY_LIST_STYLE_IMAGE)->listStyleImage.has_value());
}

// Four-sided shorthands: which piece lands on which side.
TEST(CssShorthandTest, BoxSides) {
  // Four different lengths make a swapped side visible, since no two sides can match by accident
  // when all four are given.
  const CssLength one{CSS_UNIT_PX, 1}, two{CSS_UNIT_PX, 2}, three{CSS_UNIT_PX, 3},
      four{CSS_UNIT_PX, 4};
  struct Case {
    const char* value;
    // A missing bottom copies the top and a missing left copies the right, so "1px 2px 3px" gives
    // a left of 2px. A fifth value is ignored.
    CssLength top, right, bottom, left;
  } cases[] = {
      {"1px", one, one, one, one},
      {"1px 2px", one, two, one, two},
      {"1px 2px 3px", one, two, three, two},
      {"1px 2px 3px 4px", one, two, three, four},
      {"1px 2px 3px 4px 9px", one, two, three, four},
  };
  for (const Case& c : cases) {
    CssParse parse;
    const CssBlock& margin = declare(parse, std::string("margin: ") + c.value);
    EXPECT_EQ(value(margin, CSSKEY_MARGIN_TOP)->marginTop, c.top) << c.value;
    EXPECT_EQ(value(margin, CSSKEY_MARGIN_RIGHT)->marginRight, c.right) << c.value;
    EXPECT_EQ(value(margin, CSSKEY_MARGIN_BOTTOM)->marginBottom, c.bottom) << c.value;
    EXPECT_EQ(value(margin, CSSKEY_MARGIN_LEFT)->marginLeft, c.left) << c.value;
    // The shorthand is expanded into its four sides and leaves no record under its own key.
    EXPECT_EQ(margin.count(CSSKEY_MARGIN), 0u);

    const CssBlock& padding = declare(parse, std::string("padding: ") + c.value);
    EXPECT_EQ(value(padding, CSSKEY_PADDING_TOP)->paddingTop, c.top) << c.value;
    EXPECT_EQ(value(padding, CSSKEY_PADDING_RIGHT)->paddingRight, c.right) << c.value;
    EXPECT_EQ(value(padding, CSSKEY_PADDING_BOTTOM)->paddingBottom, c.bottom) << c.value;
    EXPECT_EQ(value(padding, CSSKEY_PADDING_LEFT)->paddingLeft, c.left) << c.value;

    // Width, style and colour of a side have separate keys but share one border struct type, so
    // each key is checked only for its own part of that struct.
    const CssBlock& widths = declare(parse, std::string("border-width: ") + c.value);
    EXPECT_EQ(value(widths, CSSKEY_BORDER_TOP_WIDTH)->borderTop.width, c.top) << c.value;
    EXPECT_EQ(value(widths, CSSKEY_BORDER_RIGHT_WIDTH)->borderRight.width, c.right) << c.value;
    EXPECT_EQ(value(widths, CSSKEY_BORDER_BOTTOM_WIDTH)->borderBottom.width, c.bottom) << c.value;
    EXPECT_EQ(value(widths, CSSKEY_BORDER_LEFT_WIDTH)->borderLeft.width, c.left) << c.value;
  }

  CssParse parse;
  // The two-value rule applies to styles as well: solid (3) goes to top and bottom, dotted (1) to
  // right and left.
  const CssBlock& styles = declare(parse, "border-style: solid dotted");
  EXPECT_EQ(value(styles, CSSKEY_BORDER_TOP_STYLE)->borderTop.style, 3);
  EXPECT_EQ(value(styles, CSSKEY_BORDER_RIGHT_STYLE)->borderRight.style, 1);
  EXPECT_EQ(value(styles, CSSKEY_BORDER_BOTTOM_STYLE)->borderBottom.style, 3);
  EXPECT_EQ(value(styles, CSSKEY_BORDER_LEFT_STYLE)->borderLeft.style, 1);

  // With three colours the left side repeats the right one, so #00f is expected twice.
  const CssBlock& colors = declare(parse, "border-color: red #00f lime");
  EXPECT_EQ(value(colors, CSSKEY_BORDER_TOP_COLOR)->borderTop.color, 0xFF0000);
  EXPECT_EQ(value(colors, CSSKEY_BORDER_RIGHT_COLOR)->borderRight.color, 0x0000FF);
  EXPECT_EQ(value(colors, CSSKEY_BORDER_BOTTOM_COLOR)->borderBottom.color, 0x00FF00);
  EXPECT_EQ(value(colors, CSSKEY_BORDER_LEFT_COLOR)->borderLeft.color, 0x0000FF);

  // Corners run top-left, top-right, bottom-right, bottom-left.
  const CssBlock& radii = declare(parse, "border-radius: 1px 2px");
  // Two radii pair the corners diagonally: the first goes to top-left and bottom-right, the second
  // to the other two.
  EXPECT_EQ(value(radii, CSSKEY_BORDER_TOP_LEFT_RADIUS)->radiusTopLeft, one);
  EXPECT_EQ(value(radii, CSSKEY_BORDER_BOTTOM_RIGHT_RADIUS)->radiusBottomRight, one);
  EXPECT_EQ(value(radii, CSSKEY_BORDER_TOP_RIGHT_RADIUS)->radiusTopRight, two);
  EXPECT_EQ(value(radii, CSSKEY_BORDER_BOTTOM_LEFT_RADIUS)->radiusBottomLeft, two);
  const CssBlock& radii3 = declare(parse, "border-radius: 1px 2px 3px");
  // The third radius replaces only the bottom-right corner; bottom-left still copies top-right,
  // hence 2px.
  EXPECT_EQ(value(radii3, CSSKEY_BORDER_BOTTOM_RIGHT_RADIUS)->radiusBottomRight, three);
  EXPECT_EQ(value(radii3, CSSKEY_BORDER_BOTTOM_LEFT_RADIUS)->radiusBottomLeft, two);
}

TEST(CssShorthandTest, Borders) {
  struct Case {
    const char* declaration;
    // A width of -1em is a marker for "not given", kept apart from the real zero that "border: 0"
    // stores.
    CssLength width;
    int style;
    // A missing colour is stored as 0, the same number as black, and a missing style is also 0.
    // The pieces are recognised by what they are, not by position, as "dashed 2px" shows.
    int color;
  } cases[] = {
      {"border: 1px solid #f00", {CSS_UNIT_PX, 1.0}, 3, 0xFF0000},
      // A colour name is the colour, not a width that wipes out the 1px.
      {"border: 1px solid red", {CSS_UNIT_PX, 1.0}, 3, 0xFF0000},
      {"border: dashed 2px", {CSS_UNIT_PX, 2.0}, 2, 0},
      // No width: the default one-pixel line.
      {"border: solid", {CSS_UNIT_EM, -1.0}, 3, 0},
      {"border: 0", {CSS_UNIT_EM, 0.0}, 0, 0},
  };
  for (const Case& c : cases) {
    CssParse parse;
    const CssBlock& block = declare(parse, c.declaration);
    // This array and the one below must list the sides in the same order, because one index is
    // used for both.
    const CSSKEYTYPE widthKeys[] = {CSSKEY_BORDER_TOP_WIDTH, CSSKEY_BORDER_RIGHT_WIDTH,
                                    CSSKEY_BORDER_BOTTOM_WIDTH, CSSKEY_BORDER_LEFT_WIDTH};
    const CssBorder _CssValue::*sides[] = {&_CssValue::borderTop, &_CssValue::borderRight,
                                           &_CssValue::borderBottom, &_CssValue::borderLeft};
    for (int i = 0; i < 4; ++i) {
      // This relies on the layout of the key enum: a side's style key is 5 after its width key and
      // its colour key 10 after. Reordering the enum would still compile but make these lookups
      // read the wrong keys.
      const CSSKEYTYPE styleKey = static_cast<CSSKEYTYPE>(widthKeys[i] + 5);
      const CSSKEYTYPE colorKey = static_cast<CSSKEYTYPE>(widthKeys[i] + 10);
      // Every lookup is dereferenced unchecked, so each declaration, even "border: 0", has to
      // store twelve records: three for each of four sides. The number ending the failure message
      // is the side, from 0 for top to 3 for left.
      EXPECT_EQ((value(block, widthKeys[i])->*sides[i]).width, c.width) << c.declaration << i;
      EXPECT_EQ((value(block, styleKey)->*sides[i]).style, c.style) << c.declaration << i;
      EXPECT_EQ((value(block, colorKey)->*sides[i]).color, c.color) << c.declaration << i;
    }
  }

  CssParse parse;
  const CssBlock& left = declare(parse, "border-left: 3px dotted #00ff00");
  // Exactly three records (width, style and colour) show that a one-sided border doesn't touch the
  // other sides.
  EXPECT_EQ(left.size(), 3u);
  EXPECT_EQ(value(left, CSSKEY_BORDER_LEFT_STYLE)->borderLeft.style, 1);
  EXPECT_EQ(value(left, CSSKEY_BORDER_LEFT_COLOR)->borderLeft.color, 0x00FF00);
}

TEST(CssShorthandTest, BackgroundAndListStyle) {
  CssParse parse;
  const CssBlock& background = declare(parse, "background: #fff url(a.png) no-repeat");
  EXPECT_EQ(value(background, CSSKEY_BACKGROUND_COLOR)->backgroundColor, 0xFFFFFF);
  EXPECT_EQ(value(background, CSSKEY_BACKGROUND_IMAGE)->backgroundImage, "OEBPS/css/a.png");

  const CssBlock& none = declare(parse, "background: none");
  // Here none clears the image by storing an empty one, but it must not create a colour record, so
  // a background colour stays undeclared.
  ASSERT_NE(value(none, CSSKEY_BACKGROUND_IMAGE), nullptr);
  EXPECT_FALSE(value(none, CSSKEY_BACKGROUND_IMAGE)->backgroundImage.has_value());
  EXPECT_EQ(none.count(CSSKEY_BACKGROUND_COLOR), 0u);

  const CssBlock& position = declare(parse, "background-position: center left");
  // Kind 1 marks a keyword and kind 2 a length. In "center left" the first word fills the vertical
  // code and the second the horizontal one.
  EXPECT_EQ(value(position, CSSKEY_BACKGROUND_POSITION)->backgroundPositionKind, 1);
  EXPECT_EQ(value(position, CSSKEY_BACKGROUND_POSITION)->backgroundPositionVertical, 1);
  EXPECT_EQ(value(position, CSSKEY_BACKGROUND_POSITION)->backgroundPositionHorizontal, 2);
  const CssBlock& lengths = declare(parse, "background-position: bottom 10px");
  const _CssValue* mixed = value(lengths, CSSKEY_BACKGROUND_POSITION);
  EXPECT_EQ(mixed->backgroundPositionKind, 2);  // the kind of the last piece read
  // The keyword and the length sit side by side in one record: bottom sets the vertical code to 5,
  // and 10px, the second piece, lands in Y.
  EXPECT_EQ(mixed->backgroundPositionVertical, 5);
  EXPECT_EQ(mixed->backgroundPositionY, (CssLength{CSS_UNIT_PX, 10.0}));

  const CssBlock& list = declare(parse, "list-style: square inside");
  EXPECT_EQ(value(list, CSSKEY_LIST_STYLE_TYPE)->listStyleType, 4);
  EXPECT_EQ(value(list, CSSKEY_LIST_STYLE_POSITION)->listStylePosition, 1);
  // In the shorthand, disc alone stores nothing at all, unlike the list-style-type longhand, which
  // stores a record even for an unknown name.
  EXPECT_TRUE(declare(parse, "list-style: disc").empty());
  const CssBlock& image = declare(parse, "list-style: url(dot.png) outside");
  EXPECT_EQ(value(image, CSSKEY_LIST_STYLE_IMAGE)->listStyleImage, "OEBPS/css/dot.png");
  // The position code 0 is stored when outside is written out, so the record must be present here.
  EXPECT_EQ(value(image, CSSKEY_LIST_STYLE_POSITION)->listStylePosition, 0);
}

TEST(CssPropertyTableTest, NamesAreExact) {
  EXPECT_EQ(CssParse::propertyKey("text-indent"), CSSKEY_TEXT_INDENT);
  EXPECT_EQ(CssParse::propertyKey("vertical-align"), CSSKEY_VERTICAL_ALIGN);
  EXPECT_EQ(CssParse::propertyKey("qv-drop-caps-lines"), CSSKEY_DROP_CAPS_LINES);
  EXPECT_EQ(CssParse::propertyKey("list-style-image"), CSSKEY_LIST_STYLE_IMAGE);
  // Property names are matched by case, so "Color" gets the same CSSKEY_NONE as a property the
  // table doesn't hold, such as "display".
  EXPECT_EQ(CssParse::propertyKey("Color"), CSSKEY_NONE);
  EXPECT_EQ(CssParse::propertyKey("display"), CSSKEY_NONE);
  EXPECT_EQ(CssParse::listStyleTypeCode("katakana-iroha"), 21);
  // An unmatched list type name gives 0 rather than an error value, so callers can't tell it from
  // a real code of 0.
  EXPECT_EQ(CssParse::listStyleTypeCode("Disc"), 0);
}

}  // namespace
