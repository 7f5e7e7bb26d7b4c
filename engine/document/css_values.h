// The engine's CSS vocabulary: the properties it knows (CSSKEYTYPE), the
// list-style types, lengths, border sides and the record one declared value is
// parsed into (_CssValue). A declaration block maps each key to at most one
// record; the parser owns the records (css_parse.h), computed styles read
// them (css_style.h).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// Property keys. Shorthands (margin, padding, background, border, border-width,
// border-style, border-color, border-radius, border-<side>, list-style) never
// get a record of their own: their values are stored under the longhands.
enum CSSKEYTYPE : int {
  CSSKEY_NONE = 0,
  CSSKEY_FONT_SIZE = 1,
  CSSKEY_FONT_FAMILY = 2,
  CSSKEY_LINE_HEIGHT = 3,
  CSSKEY_TEXT_ALIGN = 4,
  CSSKEY_VERTICAL_ALIGN = 5,
  CSSKEY_COLOR = 6,
  CSSKEY_TEXT_INDENT = 7,
  CSSKEY_FONT_WEIGHT = 8,
  CSSKEY_FONT_STYLE = 9,
  CSSKEY_TEXT_DECORATION = 10,
  CSSKEY_MARGIN = 11,
  CSSKEY_MARGIN_TOP = 12,
  CSSKEY_MARGIN_BOTTOM = 13,
  CSSKEY_MARGIN_LEFT = 14,
  CSSKEY_MARGIN_RIGHT = 15,
  CSSKEY_PADDING = 16,
  CSSKEY_PADDING_TOP = 17,
  CSSKEY_PADDING_BOTTOM = 18,
  CSSKEY_PADDING_LEFT = 19,
  CSSKEY_PADDING_RIGHT = 20,
  CSSKEY_FLOAT = 21,
  CSSKEY_WIDTH = 22,
  CSSKEY_BACKGROUND = 23,
  CSSKEY_BACKGROUND_COLOR = 24,
  CSSKEY_BACKGROUND_IMAGE = 25,
  CSSKEY_BACKGROUND_REPEAT = 26,
  CSSKEY_BACKGROUND_POSITION = 27,
  CSSKEY_BACKGROUND_SIZE = 28,
  CSSKEY_BORDER = 29,
  CSSKEY_BORDER_WIDTH = 30,
  CSSKEY_BORDER_TOP_WIDTH = 31,
  CSSKEY_BORDER_RIGHT_WIDTH = 32,
  CSSKEY_BORDER_BOTTOM_WIDTH = 33,
  CSSKEY_BORDER_LEFT_WIDTH = 34,
  CSSKEY_BORDER_STYLE = 35,
  CSSKEY_BORDER_TOP_STYLE = 36,
  CSSKEY_BORDER_RIGHT_STYLE = 37,
  CSSKEY_BORDER_BOTTOM_STYLE = 38,
  CSSKEY_BORDER_LEFT_STYLE = 39,
  CSSKEY_BORDER_COLOR = 40,
  CSSKEY_BORDER_TOP_COLOR = 41,
  CSSKEY_BORDER_RIGHT_COLOR = 42,
  CSSKEY_BORDER_BOTTOM_COLOR = 43,
  CSSKEY_BORDER_LEFT_COLOR = 44,
  CSSKEY_BORDER_RADIUS = 45,
  CSSKEY_BORDER_TOP_LEFT_RADIUS = 46,
  CSSKEY_BORDER_TOP_RIGHT_RADIUS = 47,
  CSSKEY_BORDER_BOTTOM_RIGHT_RADIUS = 48,
  CSSKEY_BORDER_BOTTOM_LEFT_RADIUS = 49,
  CSSKEY_BORDER_TOP = 50,
  CSSKEY_BORDER_RIGHT = 51,
  CSSKEY_BORDER_BOTTOM = 52,
  CSSKEY_BORDER_LEFT = 53,
  CSSKEY_DROP_CAPS_LINES = 54,
  CSSKEY_LIST_STYLE = 55,
  CSSKEY_LIST_STYLE_TYPE = 56,
  CSSKEY_LIST_STYLE_POSITION = 57,
  CSSKEY_LIST_STYLE_IMAGE = 58,
};

constexpr int kCssPropertyCount = 58;

// List-style types; 0 stands for unset.
enum CSS_LIST_STYLE_TYPE : int {
  CSS_LIST_STYLE_UNSET = 0,
  CSS_LIST_STYLE_NONE = 1,
  CSS_LIST_STYLE_DISC = 2,
  CSS_LIST_STYLE_CIRCLE = 3,
  CSS_LIST_STYLE_SQUARE = 4,
  CSS_LIST_STYLE_DECIMAL = 5,
  CSS_LIST_STYLE_DECIMAL_LEADING_ZERO = 6,
  CSS_LIST_STYLE_LOWER_ROMAN = 7,
  CSS_LIST_STYLE_UPPER_ROMAN = 8,
  CSS_LIST_STYLE_LOWER_ALPHA = 9,
  CSS_LIST_STYLE_UPPER_ALPHA = 10,
  CSS_LIST_STYLE_LOWER_GREEK = 11,
  CSS_LIST_STYLE_LOWER_LATIN = 12,
  CSS_LIST_STYLE_UPPER_LATIN = 13,
  CSS_LIST_STYLE_HEBREW = 14,
  CSS_LIST_STYLE_ARMENIAN = 15,
  CSS_LIST_STYLE_GEORGIAN = 16,
  CSS_LIST_STYLE_CJK_IDEOGRAPHIC = 17,
  CSS_LIST_STYLE_HIRAGANA = 18,
  CSS_LIST_STYLE_KATAKANA = 19,
  CSS_LIST_STYLE_HIRAGANA_IROHA = 20,
  CSS_LIST_STYLE_KATAKANA_IROHA = 21,
};

// Length units.
enum CssUnit : int {
  CSS_UNIT_EM = 0,  // also a bare number: a multiple of the font size
  CSS_UNIT_PX = 1,
  CSS_UNIT_PT = 2,  // taken as pixels, not converted
  CSS_UNIT_PERCENT = 3,
  CSS_UNIT_AUTO = 4,
};

struct CssLength {
  int unit = CSS_UNIT_EM;
  double value = 0.0;
};

inline bool operator==(const CssLength& a, const CssLength& b) {
  return a.unit == b.unit && a.value == b.value;
}

// Border styles: 0 none, 1 dotted, 2 dashed, 3 solid.
struct CssBorder {
  CssLength width;
  int style = 0;
  int color = 0;
};

// One declared value. A record is made for one key and only that key's fields
// mean anything; colours are 0xRRGGBB with -1 for none.
struct _CssValue {
  CssLength fontSize;                     // 1
  std::vector<std::string> fontFamilies;  // 2
  CssLength lineHeight;                   // 3
  CssLength textIndent;                   // 7
  int textAlign = 1;                      // 4: 1 left, 2 right, 3 center, 4 justify
  int verticalAlign = 0;                  // 5: 0 baseline, 1 super, 2 sub
  int color = -1;                         // 6
  int fontWeight = 0;                     // 8: 1 bold, 16 bolder
  int fontStyle = 0;                      // 9: 2 italic
  int textDecoration = 0;                 // 10: 1 overline, 2 underline, 3 line-through, 4 blink
  CssLength marginTop, marginBottom, marginLeft, marginRight;      // 12-15
  CssLength paddingTop, paddingBottom, paddingLeft, paddingRight;  // 17-20
  int floatMode = 0;                                               // 21: 1 left, 2 right
  CssLength width;                                                 // 22
  int backgroundColor = -1;                                        // 24
  std::optional<std::string> backgroundImage;  // 25: resolved path, none when absent
  int backgroundRepeat = 0;                    // 26: 1 repeat-x, 2 repeat-y, 3 repeat, 4 no-repeat
  int backgroundSize = 0;                      // 28: 1 cover, 2 contain
  int backgroundPositionKind = 0;              // 27: 0 unset, 1 keywords, 2 lengths
  int backgroundPositionVertical = 1;  // keyword codes: 1 center, 2 left, 3 right, 4 top, 5 bottom
  int backgroundPositionHorizontal = 1;
  CssLength backgroundPositionX, backgroundPositionY;
  CssBorder borderTop, borderRight, borderBottom, borderLeft;                    // 31-44
  CssLength radiusTopLeft, radiusTopRight, radiusBottomRight, radiusBottomLeft;  // 46-49
  int dropCapsLines = 2;                                                         // 54
  int listStyleType = 0;                                                         // 56
  std::optional<std::string> listStyleImage;                                     // 58
  int listStylePosition = 0;  // 57: 0 outside, 1 inside, 2 inherit
};

// A declaration block: at most one record per key, borrowed from the parser
// that made it.
using CssBlock = std::map<CSSKEYTYPE, _CssValue*>;

// Text forms for dumps and tools: "font-size", "1.5em", "#ff8800" / "none",
// and one declared value as its key reads it ("1px solid #ff0000" for a
// border side key, "url(OEBPS/a.png)" for an image).
const char* cssPropertyName(int key);
std::string cssLengthText(const CssLength& length);
std::string cssColorText(int color);
std::string cssValueText(CSSKEYTYPE key, const _CssValue& value);

// Keys that reach an element from its ancestors: font-size through font-style
// and the list-style group. text-decoration is not inherited.
inline bool isInheritableCssKey(int key) {
  return (key >= CSSKEY_FONT_SIZE && key <= CSSKEY_FONT_STYLE) ||
         (key >= CSSKEY_LIST_STYLE && key <= CSSKEY_LIST_STYLE_IMAGE);
}
