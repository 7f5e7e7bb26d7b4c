// The value side of CssParse: property and list-style tables, lengths,
// colours, urls and the shorthands.
#include <locale.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/log/log.h"
#include "engine/base/text_utils.h"
#include "engine/document/content_paths.h"
#include "engine/formats/css_colors.h"
#include "engine/formats/css_parse.h"

namespace {

// Turns the text of a CSS declaration into typed records held by a rule's block, and turns such
// records back into text. A property name is looked up as a key, parseValue picks the reader for
// that key, and shorthands are split at spaces and spread over longhand keys. Every store goes
// through putValue, which keeps the first record of a key and hands its ownership to the parser.
// Declarations must therefore arrive last to first, as addRule sends them, for the one written
// last to win. Unreadable text does not stop the parse: it ends as 0, -1 or an empty value.
struct NameKey {
  const char* name;
  int key;
};

// In the order the engine has always listed them; key numbers are not in
// table order at rows 4 to 7.
constexpr NameKey kProperties[] = {
    {"font-size", 1},
    {"font-family", 2},
    {"line-height", 3},
    {"text-align", 4},
    {"text-indent", 7},
    {"vertical-align", 5},
    {"color", 6},
    {"font-weight", 8},
    {"font-style", 9},
    {"text-decoration", 10},
    {"margin", 11},
    {"margin-top", 12},
    {"margin-bottom", 13},
    {"margin-left", 14},
    {"margin-right", 15},
    {"padding", 16},
    {"padding-top", 17},
    {"padding-bottom", 18},
    {"padding-left", 19},
    {"padding-right", 20},
    {"float", 21},
    {"width", 22},
    {"background", 23},
    {"background-color", 24},
    {"background-image", 25},
    {"background-repeat", 26},
    {"background-position", 27},
    {"background-size", 28},
    {"border", 29},
    {"border-width", 30},
    {"border-top-width", 31},
    {"border-right-width", 32},
    {"border-bottom-width", 33},
    {"border-left-width", 34},
    {"border-style", 35},
    {"border-top-style", 36},
    {"border-right-style", 37},
    {"border-bottom-style", 38},
    {"border-left-style", 39},
    {"border-color", 40},
    {"border-top-color", 41},
    {"border-right-color", 42},
    {"border-bottom-color", 43},
    {"border-left-color", 44},
    {"border-radius", 45},
    {"border-top-left-radius", 46},
    {"border-top-right-radius", 47},
    {"border-bottom-right-radius", 48},
    {"border-bottom-left-radius", 49},
    {"border-top", 50},
    {"border-right", 51},
    {"border-bottom", 52},
    {"border-left", 53},
    {"qv-drop-caps-lines", 54},
    {"list-style", 55},
    {"list-style-type", 56},
    {"list-style-position", 57},
    {"list-style-image", 58},
};
// Guards the number of rows only. A wrong number in a row still compiles, and propertyKey would
// cast it to the wrong CSSKEYTYPE, so each number has to equal the enumerator that parseValue
// switches on.
static_assert(sizeof(kProperties) / sizeof(kProperties[0]) == kCssPropertyCount);

// The numbers go into listStyleType unchanged and are compared with the CSS_LIST_STYLE constants,
// so the two lists have to agree.
constexpr NameKey kListStyleTypes[] = {
    {"none", 1},
    {"disc", 2},
    {"circle", 3},
    {"square", 4},
    {"decimal", 5},
    {"decimal-leading-zero", 6},
    {"lower-roman", 7},
    {"upper-roman", 8},
    {"lower-alpha", 9},
    {"upper-alpha", 10},
    {"lower-greek", 11},
    {"lower-latin", 12},
    {"upper-latin", 13},
    {"hebrew", 14},
    {"armenian", 15},
    {"georgian", 16},
    {"cjk-ideographic", 17},
    {"hiragana", 18},
    {"katakana", 19},
    {"hiragana-iroha", 20},
    {"katakana-iroha", 21},
};

// The std::less<> comparator lets find() take a string_view directly, without building a
// std::string for each lookup. If a name stood in a table twice, emplace would keep the first row.
template <size_t N>
std::map<std::string, int, std::less<>> tableMap(const NameKey (&table)[N]) {
  std::map<std::string, int, std::less<>> map;
  for (const NameKey& row : table)
    map.emplace(row.name, row.key);
  return map;
}

bool contains(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

// Tries every start position and compares byte by byte in lower case: "12PX" matches "px" at i =
// 2. The cast to unsigned char is needed because std::tolower is undefined for negative values,
// which bytes above 0x7F can be where char is signed.
bool findNoCase(std::string_view text, std::string_view what) {
  if (what.size() > text.size())
    return false;
  for (size_t i = 0; i + what.size() <= text.size(); ++i) {
    size_t j = 0;
    while (j < what.size() && std::tolower(static_cast<unsigned char>(text[i + j])) ==
                                  std::tolower(static_cast<unsigned char>(what[j]))) {
      ++j;
    }
    if (j == what.size())
      return true;
  }
  return false;
}

// atof in the C locale whatever the process's locale, brought into the
// engine's finite range: NaN reads as 0, overflow and infinities clamp.
double parseNumber(std::string_view text) {
  // Created on the first call and kept for the life of the process. Under a locale with a decimal
  // comma, plain strtod would stop at the point and read "1.5" as 1. If the locale can't be
  // created, the process's own locale is used.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // A string_view need not end in a NUL byte, and strtod reads until it meets a character that
  // can't belong to a number, so it needs a terminated copy.
  const std::string copy(text);
  const double value = cLocale != static_cast<locale_t>(nullptr)
                           ? strtod_l(copy.c_str(), nullptr, cLocale)
                           : std::strtod(copy.c_str(), nullptr);
  // NaN has to be caught before the clamps: both comparisons below are false for it, so it would
  // pass through unchanged. strtod does accept the word "nan" as input.
  if (std::isnan(value))
    return 0.0;
  // Overflow arrives here as infinity: "1e999" becomes kMaxNumber.
  if (value > CssParse::kMaxNumber)
    return CssParse::kMaxNumber;
  if (value < -CssParse::kMaxNumber)
    return -CssParse::kMaxNumber;
  return value;
}

// Gives 0 to 15, or -1 for a byte that isn't a hex digit, which parseHex turns into a failure of
// the whole colour.
int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Hex digits, most significant first. Anything but a hex digit, or a value
// past 0xFFFFFF (which would not be a colour, and past eight digits would
// overflow), gives -1; no digits give 0.
int parseHex(std::string_view digits) {
  unsigned int value = 0;
  for (char c : digits) {
    const int d = hexDigit(c);
    if (d < 0)
      return -1;
    value = value * 16 + static_cast<unsigned int>(d);
    // Checked after each digit, so the value before the next multiplication is at most 0xFFFFFF,
    // and times 16 plus 15 still fits in 32 bits. Leading zeros do no harm: "00ff0000" gives
    // 0xFF0000.
    if (value > 0xFFFFFFu)
      return -1;
  }
  // The value is at most 0xFFFFFF here, so the result can't be negative and -1 stays free to mean
  // failure.
  return static_cast<int>(value);
}

// The record field a length key fills, or null for keys that hold no length.
CssLength* lengthField(_CssValue& v, CSSKEYTYPE key) {
  // The one mapping from length keys to fields: parseValue and lengthRecord write through it and
  // cssValueText reads through it. A key added to the length cases of parseValue needs a case here
  // too, because parseValue dereferences the result without a null check.
  switch (key) {
    case CSSKEY_FONT_SIZE:
      return &v.fontSize;
    case CSSKEY_LINE_HEIGHT:
      return &v.lineHeight;
    case CSSKEY_TEXT_INDENT:
      return &v.textIndent;
    case CSSKEY_MARGIN_TOP:
      return &v.marginTop;
    case CSSKEY_MARGIN_BOTTOM:
      return &v.marginBottom;
    case CSSKEY_MARGIN_LEFT:
      return &v.marginLeft;
    case CSSKEY_MARGIN_RIGHT:
      return &v.marginRight;
    case CSSKEY_PADDING_TOP:
      return &v.paddingTop;
    case CSSKEY_PADDING_BOTTOM:
      return &v.paddingBottom;
    case CSSKEY_PADDING_LEFT:
      return &v.paddingLeft;
    case CSSKEY_PADDING_RIGHT:
      return &v.paddingRight;
    case CSSKEY_WIDTH:
      return &v.width;
    case CSSKEY_BORDER_TOP_WIDTH:
      return &v.borderTop.width;
    case CSSKEY_BORDER_RIGHT_WIDTH:
      return &v.borderRight.width;
    case CSSKEY_BORDER_BOTTOM_WIDTH:
      return &v.borderBottom.width;
    case CSSKEY_BORDER_LEFT_WIDTH:
      return &v.borderLeft.width;
    case CSSKEY_BORDER_TOP_LEFT_RADIUS:
      return &v.radiusTopLeft;
    case CSSKEY_BORDER_TOP_RIGHT_RADIUS:
      return &v.radiusTopRight;
    case CSSKEY_BORDER_BOTTOM_RIGHT_RADIUS:
      return &v.radiusBottomRight;
    case CSSKEY_BORDER_BOTTOM_LEFT_RADIUS:
      return &v.radiusBottomLeft;
    default:
      return nullptr;
  }
}

// The border side a style or colour key fills.
CssBorder* borderSide(_CssValue& v, CSSKEYTYPE key) {
  // Width keys are missing on purpose of the mapping: a border width is a length and is reached
  // through lengthField, while style and colour are plain ints.
  switch (key) {
    case CSSKEY_BORDER_TOP_STYLE:
    case CSSKEY_BORDER_TOP_COLOR:
      return &v.borderTop;
    case CSSKEY_BORDER_RIGHT_STYLE:
    case CSSKEY_BORDER_RIGHT_COLOR:
      return &v.borderRight;
    case CSSKEY_BORDER_BOTTOM_STYLE:
    case CSSKEY_BORDER_BOTTOM_COLOR:
      return &v.borderBottom;
    case CSSKEY_BORDER_LEFT_STYLE:
    case CSSKEY_BORDER_LEFT_COLOR:
      return &v.borderLeft;
    default:
      return nullptr;
  }
}

// Builds a record in which only the field belonging to the key is set; the other fields keep their
// defaults. A key without a length field yields a wholly default record.
std::unique_ptr<_CssValue> lengthRecord(CSSKEYTYPE key, const CssLength& length) {
  auto record = std::make_unique<_CssValue>();
  if (CssLength* field = lengthField(*record, key))
    *field = length;
  return record;
}

// As lengthRecord, for the style number of one border side.
std::unique_ptr<_CssValue> styleRecord(CSSKEYTYPE key, int style) {
  auto record = std::make_unique<_CssValue>();
  if (CssBorder* side = borderSide(*record, key))
    side->style = style;
  return record;
}

// The text colour and the background colour have fields of their own; any other key is tried as a
// border side, and one that is no border colour or style leaves the record at its defaults.
std::unique_ptr<_CssValue> colorRecord(CSSKEYTYPE key, int color) {
  auto record = std::make_unique<_CssValue>();
  if (key == CSSKEY_COLOR) {
    record->color = color;
  } else if (key == CSSKEY_BACKGROUND_COLOR) {
    record->backgroundColor = color;
  } else if (CssBorder* side = borderSide(*record, key)) {
    side->color = color;
  }
  return record;
}

// Top, right, bottom, left from one to four pieces.
template <typename T>
bool boxSides(const std::vector<T>& pieces, T out[4]) {
  switch (pieces.size()) {
    // With no pieces the output array is left untouched, so callers must return without reading
    // it; the declaration then stores nothing.
    case 0:
      return false;
    case 1:
      out[0] = out[1] = out[2] = out[3] = pieces[0];
      return true;
    // The first piece is for top and bottom, the second for right and left: "1px 2px" gives 1, 2,
    // 1, 2.
    case 2:
      out[0] = out[2] = pieces[0];
      out[1] = out[3] = pieces[1];
      return true;
    // The left side takes the value of the right one: "1px 2px 3px" gives top 1, right 2, bottom
    // 3, left 2.
    case 3:
      out[0] = pieces[0];
      out[1] = out[3] = pieces[1];
      out[2] = pieces[2];
      return true;
    // Four pieces or more: the first four are used in order and the rest are ignored.
    default:
      for (int i = 0; i < 4; ++i)
        out[i] = pieces[i];
      return true;
  }
}

// Keys in top, right, bottom, left order.
constexpr CSSKEYTYPE kMarginKeys[4] = {CSSKEY_MARGIN_TOP, CSSKEY_MARGIN_RIGHT, CSSKEY_MARGIN_BOTTOM,
                                       CSSKEY_MARGIN_LEFT};
constexpr CSSKEYTYPE kPaddingKeys[4] = {CSSKEY_PADDING_TOP, CSSKEY_PADDING_RIGHT,
                                        CSSKEY_PADDING_BOTTOM, CSSKEY_PADDING_LEFT};
// parseBorder uses one side number, 0 to 3, to index the width, style and colour arrays alike, so
// the three must keep the same order of sides.
constexpr CSSKEYTYPE kBorderWidthKeys[4] = {CSSKEY_BORDER_TOP_WIDTH, CSSKEY_BORDER_RIGHT_WIDTH,
                                            CSSKEY_BORDER_BOTTOM_WIDTH, CSSKEY_BORDER_LEFT_WIDTH};
constexpr CSSKEYTYPE kBorderStyleKeys[4] = {CSSKEY_BORDER_TOP_STYLE, CSSKEY_BORDER_RIGHT_STYLE,
                                            CSSKEY_BORDER_BOTTOM_STYLE, CSSKEY_BORDER_LEFT_STYLE};
constexpr CSSKEYTYPE kBorderColorKeys[4] = {CSSKEY_BORDER_TOP_COLOR, CSSKEY_BORDER_RIGHT_COLOR,
                                            CSSKEY_BORDER_BOTTOM_COLOR, CSSKEY_BORDER_LEFT_COLOR};

}  // namespace

// ---------------------------------------------------------------------------
// Text forms

const char* cssPropertyName(int key) {
  // Searched by number, not indexed, because the rows aren't in key order: key 5 is
  // "vertical-align", but the fifth row is "text-indent" with key 7.
  for (const NameKey& row : kProperties) {
    if (row.key == key)
      return row.name;
  }
  return "?";
}

// "%g" keeps six significant digits and drops trailing zeros: 1.5 em prints as "1.5em" and the
// largest parsed number as 100000, without an exponent. For an automatic length the number is left
// out, as it carries no meaning.
std::string cssLengthText(const CssLength& length) {
  char number[64];
  std::snprintf(number, sizeof number, "%g", length.value);
  switch (length.unit) {
    case CSS_UNIT_EM:
      return std::string(number) + "em";
    case CSS_UNIT_PX:
      return std::string(number) + "px";
    case CSS_UNIT_PT:
      return std::string(number) + "pt";
    case CSS_UNIT_PERCENT:
      return std::string(number) + "%";
    case CSS_UNIT_AUTO:
      return "auto";
    default:
      return std::string(number) + "?";
  }
}

// -1 is the mark for no colour and has to be tested before the mask, which would otherwise print
// it as "#ffffff". The mask also holds the output to six digits: 0x0000FF prints as "#0000ff".
std::string cssColorText(int color) {
  if (color == -1)
    return "none";
  char text[16];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned int>(color) & 0xFFFFFFu);
  return text;
}

// The key decides which fields of the record are printed, so it has to be the key the record was
// stored under. Shorthand keys such as CSSKEY_MARGIN have no field of their own and print as "?".
std::string cssValueText(CSSKEYTYPE key, const _CssValue& v) {
  auto url = [](const std::optional<std::string>& path) {
    return path ? "url(" + *path + ")" : std::string("none");
  };
  auto side = [](const CssBorder& border) {
    return cssLengthText(border.width) + " " + std::to_string(border.style) + " " +
           cssColorText(border.color);
  };
  switch (key) {
    case CSSKEY_FONT_FAMILY: {
      std::string text;
      for (const std::string& name : v.fontFamilies) {
        if (!text.empty())
          text += ", ";
        text += name;
      }
      return text;
    }
    case CSSKEY_TEXT_ALIGN:
      return std::to_string(v.textAlign);
    case CSSKEY_VERTICAL_ALIGN:
      return std::to_string(v.verticalAlign);
    case CSSKEY_COLOR:
      return cssColorText(v.color);
    case CSSKEY_FONT_WEIGHT:
      return std::to_string(v.fontWeight);
    case CSSKEY_FONT_STYLE:
      return std::to_string(v.fontStyle);
    case CSSKEY_TEXT_DECORATION:
      return std::to_string(v.textDecoration);
    case CSSKEY_FLOAT:
      return std::to_string(v.floatMode);
    case CSSKEY_BACKGROUND_COLOR:
      return cssColorText(v.backgroundColor);
    case CSSKEY_BACKGROUND_IMAGE:
      return url(v.backgroundImage);
    case CSSKEY_BACKGROUND_REPEAT:
      return std::to_string(v.backgroundRepeat);
    case CSSKEY_BACKGROUND_SIZE:
      return std::to_string(v.backgroundSize);
    case CSSKEY_BACKGROUND_POSITION:
      return "kind " + std::to_string(v.backgroundPositionKind) + " v " +
             std::to_string(v.backgroundPositionVertical) + " h " +
             std::to_string(v.backgroundPositionHorizontal) + " x " +
             cssLengthText(v.backgroundPositionX) + " y " + cssLengthText(v.backgroundPositionY);
    // Any of the three keys of a side prints width, style and colour together. Since width, style
    // and colour are stored as separate records, the two parts that don't belong to the key show
    // the record's defaults.
    case CSSKEY_BORDER_TOP_WIDTH:
    case CSSKEY_BORDER_TOP_STYLE:
    case CSSKEY_BORDER_TOP_COLOR:
      return side(v.borderTop);
    case CSSKEY_BORDER_RIGHT_WIDTH:
    case CSSKEY_BORDER_RIGHT_STYLE:
    case CSSKEY_BORDER_RIGHT_COLOR:
      return side(v.borderRight);
    case CSSKEY_BORDER_BOTTOM_WIDTH:
    case CSSKEY_BORDER_BOTTOM_STYLE:
    case CSSKEY_BORDER_BOTTOM_COLOR:
      return side(v.borderBottom);
    case CSSKEY_BORDER_LEFT_WIDTH:
    case CSSKEY_BORDER_LEFT_STYLE:
    case CSSKEY_BORDER_LEFT_COLOR:
      return side(v.borderLeft);
    case CSSKEY_DROP_CAPS_LINES:
      return std::to_string(v.dropCapsLines);
    case CSSKEY_LIST_STYLE_TYPE:
      return std::to_string(v.listStyleType);
    case CSSKEY_LIST_STYLE_POSITION:
      return std::to_string(v.listStylePosition);
    case CSSKEY_LIST_STYLE_IMAGE:
      return url(v.listStyleImage);
    // The lengths not listed above, such as font size, margins and corner radii, are found through
    // lengthField.
    default: {
      // lengthField only locates the field; nothing is written through it.
      if (const CssLength* length = lengthField(const_cast<_CssValue&>(v), key)) {
        return cssLengthText(*length);
      }
      return "?";
    }
  }
}

// ---------------------------------------------------------------------------
// Tables

CSSKEYTYPE CssParse::propertyKey(std::string_view name) {
  // Built on the first call and shared by all parsers. The match is exact and case-sensitive:
  // "COLOR" isn't found, and addRule skips a declaration whose key is CSSKEY_NONE.
  static const auto table = tableMap(kProperties);
  const auto found = table.find(name);
  return found == table.end() ? CSSKEY_NONE : static_cast<CSSKEYTYPE>(found->second);
}

// Serves both list-style-type and the list-style shorthand. An unknown keyword gives
// CSS_LIST_STYLE_UNSET, which callers store like any other code.
int CssParse::listStyleTypeCode(std::string_view keyword) {
  static const auto table = tableMap(kListStyleTypes);
  const auto found = table.find(keyword);
  return found == table.end() ? CSS_LIST_STYLE_UNSET : found->second;
}

// ---------------------------------------------------------------------------
// Single values

CssLength CssParse::parseLength(std::string_view text, double defaultValue) {
  // The default stands in for empty text only. Text that is present but holds no number gives 0,
  // not the default.
  if (text.empty()) {
    return {CSS_UNIT_EM, defaultValue};
  }
  // The text without a two-letter unit at its end. The size test matters because size() - 2 is
  // unsigned and would wrap to a huge count for a one-byte text such as "0".
  const std::string_view withoutTwo = text.substr(0, text.size() >= 2 ? text.size() - 2 : 0);
  // Units are looked for anywhere in the text, in the order of these tests, and the first hit
  // decides. "12pt" fails for "em" and "px", matches "pt", and "12" is parsed.
  if (findNoCase(text, "em"))
    return {CSS_UNIT_EM, parseNumber(withoutTwo)};
  if (findNoCase(text, "px"))
    return {CSS_UNIT_PX, parseNumber(withoutTwo)};
  if (findNoCase(text, "pt"))
    return {CSS_UNIT_PT, parseNumber(withoutTwo)};
  // The percent sign is a single byte, so only one is cut: "50%" parses "50".
  if (findNoCase(text, "%"))
    return {CSS_UNIT_PERCENT, parseNumber(text.substr(0, text.size() - 1))};
  if (findNoCase(text, "auto"))
    return {CSS_UNIT_AUTO, 0.0};
  // A number without a unit counts as em: "1.2" is 1.2 em. A word such as "medium" starts with no
  // number and gives 0 em, which parseValue relies on for font size and line height.
  return {CSS_UNIT_EM, parseNumber(text)};
}

// Gives 0xRRGGBB, or -1 when the hex digits can't be read. The default is returned for empty text
// only; an unreadable colour doesn't fall back to it.
int CssParse::parseColor(std::string_view text, int defaultColor) {
  if (text.empty()) {
    return defaultColor;
  }
  if (text[0] != '#') {
    return cssColorByName(std::string(text).c_str());
  }
  const std::string_view digits = text.substr(1);
  // The short form repeats each digit: "#0f8" becomes "00ff88", that is 0x00FF88.
  if (digits.size() == 3) {
    const char doubled[6] = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    return parseHex(std::string_view(doubled, 6));
  }
  return parseHex(digits);
}

// Takes the text between the first "url(" and the next ")", strips spaces and quotes, and resolves
// it against basePath_, which load, parseStyleText and parseInline set before they parse. Percent
// escapes are decoded before the path is resolved, so the resolver sees the real characters. No
// result means that there was no complete "url(...)" or that the path resolved to nothing.
std::optional<std::string> CssParse::parseUrl(std::string_view value) const {
  const size_t open = value.find("url(");
  if (open == std::string_view::npos) {
    return std::nullopt;
  }
  const size_t innerStart = open + 4;
  const size_t close = value.find(')', innerStart);
  if (close == std::string_view::npos) {
    return std::nullopt;
  }
  std::string inner(value.substr(innerStart, close - innerStart));
  // Spaces go before the quotes, since in url( "a.png" ) the quotes only become the outer
  // characters once the spaces are gone.
  trimSpaces(inner);
  trimChar(inner, '"');
  trimChar(inner, '\'');
  // Resolved inside the book (a loose sheet: inside its folder); a
  // reference that would leave it names no picture.
  std::string path = resolveContentPath(basePath_, percentDecode(inner));
  if (path.empty()) {
    return std::nullopt;
  }
  return path;
}

// Cuts at spaces, then trims each piece and drops the empty ones, so a run of spaces yields no
// extra piece. Box shorthands count the pieces to choose their sides, and parseBorder reads
// piece[0], so an empty piece must not get through.
std::vector<std::string> CssParse::splitValue(std::string_view value) {
  std::vector<std::string> raw;
  splitString(std::string(value), " ", raw);
  std::vector<std::string> pieces;
  pieces.reserve(raw.size());
  for (std::string& piece : raw) {
    trimSpaces(piece);
    if (!piece.empty())
      pieces.push_back(std::move(piece));
  }
  return pieces;
}

// Looks for the word anywhere in the text. 0 stands for every other style; parseBorder assigns the
// same numbers itself and has to stay in step.
int CssParse::borderStyleCode(std::string_view text) {
  if (contains(text, "dotted"))
    return 1;
  if (contains(text, "dashed"))
    return 2;
  if (contains(text, "solid"))
    return 3;
  return 0;
}

// The numbers carry the axis: 2 and 3 are horizontal, 4 and 5 vertical, and 1 is the centre of
// either. 0 means no keyword, and parseBackgroundPosition then reads the token as a length.
int CssParse::positionKeyword(std::string_view token) {
  if (token == "left")
    return 2;
  if (token == "right")
    return 3;
  if (token == "center")
    return 1;
  if (token == "top")
    return 4;
  if (token == "bottom")
    return 5;
  return 0;
}

// The rule that the first record of a key stays rests here. For "margin:1px;margin-left:5px"
// addRule sends margin-left first, so 5px is stored, and the margin shorthand then fills only the
// other three sides. A refused record is freed as the unique_ptr goes out of scope.
bool CssParse::putValue(CssBlock* block, CSSKEYTYPE key, std::unique_ptr<_CssValue> record) {
  if (block == nullptr || block->count(key) != 0) {
    return false;
  }
  if (values_.size() >= kMaxValues) {
    // The flag is shared with newBlock, so a parser logs one warning for both budgets together
    // until clear() resets it.
    if (!budgetWarned_) {
      budgetWarned_ = true;
      QV_LOG_WARN("css", "style sheet %s: more than %zu declarations, the rest are ignored",
                  basePath_.c_str(), kMaxValues);
    }
    return false;
  }
  // The block gets the bare pointer and values_ the ownership. The pointer has to be taken before
  // the move, which leaves the local unique_ptr null; the record itself stays where it is.
  block->emplace(key, record.get());
  values_.push_back(std::move(record));
  return true;
}

// ---------------------------------------------------------------------------
// Declarations

void CssParse::parseValue(CssBlock* block, CSSKEYTYPE key, std::string_view value) {
  if (block == nullptr) {
    return;
  }
  // Cases that fill this record end in break and share the putValue call at the bottom. Cases that
  // return have stored their own records, or none, and this one is discarded.
  auto record = std::make_unique<_CssValue>();
  switch (key) {
    case CSSKEY_FONT_SIZE:
    case CSSKEY_LINE_HEIGHT: {
      CssLength length = parseLength(value, key == CSSKEY_FONT_SIZE ? 1.0 : 1.5);
      // 0, and anything unparsable ('medium', 'normal'), means the normal size.
      if (length.value == 0.0)
        length = {CSS_UNIT_EM, 1.0};
      *lengthField(*record, key) = length;
      break;
    }
    case CSSKEY_TEXT_INDENT:
      record->textIndent = parseLength(value, 2.0);
      break;
    // The names keep their order from the sheet. '"Times New Roman", serif' is cut at the comma,
    // then spaces and quotes are stripped, giving two names; empty entries are dropped.
    case CSSKEY_FONT_FAMILY: {
      std::vector<std::string> names;
      splitString(std::string(value), ",", names);
      for (std::string& name : names) {
        trimSpaces(name);
        trimChar(name, '"');
        trimChar(name, '\'');
        if (!name.empty())
          record->fontFamilies.push_back(std::move(name));
      }
      break;
    }
    // Tested by substring in this order. A value with none of the four words counts as left, 1.
    case CSSKEY_TEXT_ALIGN:
      record->textAlign = contains(value, "center")    ? 3
                          : contains(value, "right")   ? 2
                          : contains(value, "left")    ? 1
                          : contains(value, "justify") ? 4
                                                       : 1;
      break;
    case CSSKEY_VERTICAL_ALIGN:
      record->verticalAlign = contains(value, "super") ? 1 : contains(value, "sub") ? 2 : 0;
      break;
    // colorRecord supplies a new record because the field to fill depends on the key. An
    // unreadable hex colour is stored as -1, so it still occupies the key and keeps out an earlier
    // declaration of the same rule.
    case CSSKEY_COLOR:
    case CSSKEY_BACKGROUND_COLOR:
    case CSSKEY_BORDER_TOP_COLOR:
    case CSSKEY_BORDER_RIGHT_COLOR:
    case CSSKEY_BORDER_BOTTOM_COLOR:
    case CSSKEY_BORDER_LEFT_COLOR:
      record = colorRecord(key, parseColor(value, -1));
      break;
    case CSSKEY_FONT_WEIGHT:
      record->fontWeight = value == "bold" ? 1 : value == "bolder" ? 16 : 0;
      break;
    case CSSKEY_FONT_STYLE:
      record->fontStyle = (value == "italic" || value == "oblique") ? 2 : 0;
      break;
    // One code is kept even when several words are given, and the order of the tests picks it:
    // "underline line-through" gives 3, because line-through is tested before underline.
    case CSSKEY_TEXT_DECORATION:
      record->textDecoration = contains(value, "overline")       ? 1
                               : contains(value, "line-through") ? 3
                               : contains(value, "underline")    ? 2
                               : contains(value, "blink")        ? 4
                                                                 : 0;
      break;
    case CSSKEY_MARGIN_TOP:
    case CSSKEY_MARGIN_BOTTOM:
    case CSSKEY_MARGIN_LEFT:
    case CSSKEY_MARGIN_RIGHT:
    case CSSKEY_PADDING_TOP:
    case CSSKEY_PADDING_BOTTOM:
    case CSSKEY_PADDING_LEFT:
    case CSSKEY_PADDING_RIGHT:
    case CSSKEY_WIDTH:
    case CSSKEY_BORDER_TOP_WIDTH:
    case CSSKEY_BORDER_RIGHT_WIDTH:
    case CSSKEY_BORDER_BOTTOM_WIDTH:
    case CSSKEY_BORDER_LEFT_WIDTH:
    case CSSKEY_BORDER_TOP_LEFT_RADIUS:
    case CSSKEY_BORDER_TOP_RIGHT_RADIUS:
    case CSSKEY_BORDER_BOTTOM_RIGHT_RADIUS:
    case CSSKEY_BORDER_BOTTOM_LEFT_RADIUS:
      *lengthField(*record, key) = parseLength(value, 0.0);
      break;
    case CSSKEY_FLOAT:
      record->floatMode = contains(value, "left") ? 1 : contains(value, "right") ? 2 : 0;
      break;
    case CSSKEY_BACKGROUND_IMAGE:
      record->backgroundImage = parseUrl(value);
      break;
    // Compared whole, since "repeat" is also part of the other three keywords and a substring test
    // would confuse them.
    case CSSKEY_BACKGROUND_REPEAT:
      record->backgroundRepeat = value == "no-repeat"  ? 4
                                 : value == "repeat"   ? 3
                                 : value == "repeat-x" ? 1
                                 : value == "repeat-y" ? 2
                                                       : 0;
      break;
    case CSSKEY_BACKGROUND_SIZE:
      record->backgroundSize = value == "cover" ? 1 : value == "contain" ? 2 : 0;
      break;
    case CSSKEY_BORDER_TOP_STYLE:
    case CSSKEY_BORDER_RIGHT_STYLE:
    case CSSKEY_BORDER_BOTTOM_STYLE:
    case CSSKEY_BORDER_LEFT_STYLE:
      record = styleRecord(key, borderStyleCode(value));
      break;
    case CSSKEY_DROP_CAPS_LINES: {
      // A drop capital spans whole lines: at least one, and no more than a
      // page could hold, whatever number the sheet asks for.
      int lines = parseIntegerOr(std::string(value), 2);
      // So "0" becomes 1 and "25" becomes 10.
      if (lines < 1)
        lines = 1;
      if (lines > kMaxDropCapsLines)
        lines = kMaxDropCapsLines;
      record->dropCapsLines = lines;
      break;
    }
    case CSSKEY_LIST_STYLE_TYPE: {
      record->listStyleType = listStyleTypeCode(value);
      // The call empties the local record, which is why this case returns instead of reaching the
      // shared putValue. The empty image record below is refused when the rule has already stored
      // an image: in "list-style-type:square;list-style-image:url(a.png)" the image is parsed
      // first and stays.
      putValue(block, key, std::move(record));
      // A type given on its own takes the place of an inherited marker image.
      putValue(block, CSSKEY_LIST_STYLE_IMAGE, std::make_unique<_CssValue>());
      return;
    }
    // The numbers are repeated in parseListStyle for the shorthand; change both together.
    case CSSKEY_LIST_STYLE_POSITION:
      record->listStylePosition = value == "inside" ? 1 : value == "inherit" ? 2 : 0;
      break;
    case CSSKEY_LIST_STYLE_IMAGE:
      record->listStyleImage = parseUrl(value);
      break;
    // Shorthands store longhand records only.
    case CSSKEY_MARGIN:
      parseBoxLengths(block, kMarginKeys, value);
      return;
    case CSSKEY_PADDING:
      parseBoxLengths(block, kPaddingKeys, value);
      return;
    case CSSKEY_BORDER_WIDTH:
      parseBoxLengths(block, kBorderWidthKeys, value);
      return;
    case CSSKEY_BORDER_STYLE:
      parseBoxStyles(block, kBorderStyleKeys, value);
      return;
    case CSSKEY_BORDER_COLOR:
      parseBoxColors(block, kBorderColorKeys, value);
      return;
    case CSSKEY_BORDER_RADIUS:
      parseRadii(block, value);
      return;
    case CSSKEY_BORDER:
    case CSSKEY_BORDER_TOP:
    case CSSKEY_BORDER_RIGHT:
    case CSSKEY_BORDER_BOTTOM:
    case CSSKEY_BORDER_LEFT:
      parseBorder(block, key, value);
      return;
    case CSSKEY_BACKGROUND:
      parseBackground(block, value);
      return;
    case CSSKEY_BACKGROUND_POSITION:
      parseBackgroundPosition(block, value);
      return;
    case CSSKEY_LIST_STYLE:
      parseListStyle(block, value);
      return;
    default:
      return;
  }
  // Has no effect when the block already holds the key, which happens when a later declaration of
  // the same rule has set it.
  putValue(block, key, std::move(record));
}

// Stores one record per side, so each side is accepted or refused on its own. "2em 10%" stores 2em
// for top and bottom and 10% for right and left; sides already in the block keep their records.
void CssParse::parseBoxLengths(CssBlock* block, const CSSKEYTYPE keys[4], std::string_view value) {
  std::vector<CssLength> lengths;
  for (const std::string& piece : splitValue(value))
    lengths.push_back(parseLength(piece, 0.0));
  CssLength sides[4];
  if (!boxSides(lengths, sides))
    return;
  for (int i = 0; i < 4; ++i)
    putValue(block, keys[i], lengthRecord(keys[i], sides[i]));
}

// The pieces are spread as for lengths: "red blue" colours top and bottom red, right and left
// blue. A piece with unreadable hex digits stores -1 for its sides and doesn't cancel the others.
void CssParse::parseBoxColors(CssBlock* block, const CSSKEYTYPE keys[4], std::string_view value) {
  std::vector<int> colors;
  for (const std::string& piece : splitValue(value))
    colors.push_back(parseColor(piece, 0));
  int sides[4];
  if (!boxSides(colors, sides))
    return;
  for (int i = 0; i < 4; ++i)
    putValue(block, keys[i], colorRecord(keys[i], sides[i]));
}

// "solid dotted" gives 3 for top and bottom and 1 for right and left. A word that names none of
// the known styles still stores a 0, which keeps out an earlier style for that side.
void CssParse::parseBoxStyles(CssBlock* block, const CSSKEYTYPE keys[4], std::string_view value) {
  std::vector<int> styles;
  for (const std::string& piece : splitValue(value))
    styles.push_back(borderStyleCode(piece));
  int sides[4];
  if (!boxSides(styles, sides))
    return;
  for (int i = 0; i < 4; ++i)
    putValue(block, keys[i], styleRecord(keys[i], sides[i]));
}

// Spreads one to four lengths over the corners by the same pattern boxSides uses for sides, so
// opposite corners share a value when there are only two pieces.
void CssParse::parseRadii(CssBlock* block, std::string_view value) {
  std::vector<CssLength> pieces;
  for (const std::string& piece : splitValue(value))
    pieces.push_back(parseLength(piece, 0.0));
  // Corners in top-left, top-right, bottom-right, bottom-left order.
  CssLength corners[4];
  switch (pieces.size()) {
    case 0:
      return;
    case 1:
      corners[0] = corners[1] = corners[2] = corners[3] = pieces[0];
      break;
    case 2:
      corners[0] = corners[2] = pieces[0];
      corners[1] = corners[3] = pieces[1];
      break;
    // "1px 2px 3px" gives top-left 1, top-right and bottom-left 2, bottom-right 3.
    case 3:
      corners[0] = pieces[0];
      corners[1] = corners[3] = pieces[1];
      corners[2] = pieces[2];
      break;
    default:
      for (int i = 0; i < 4; ++i)
        corners[i] = pieces[i];
      break;
  }
  // Has to follow the same order as corners, as one index runs over both.
  static constexpr CSSKEYTYPE kKeys[4] = {
      CSSKEY_BORDER_TOP_LEFT_RADIUS, CSSKEY_BORDER_TOP_RIGHT_RADIUS,
      CSSKEY_BORDER_BOTTOM_RIGHT_RADIUS, CSSKEY_BORDER_BOTTOM_LEFT_RADIUS};
  for (int i = 0; i < 4; ++i)
    putValue(block, kKeys[i], lengthRecord(kKeys[i], corners[i]));
}

// Sorts the pieces by what they look like, so their order is free and a later piece of the same
// sort replaces an earlier one. "1px solid red" matches no style or colour with "1px" and takes it
// as the width, then sets style 3 and colour 0xFF0000.
void CssParse::parseBorder(CssBlock* block, CSSKEYTYPE key, std::string_view value) {
  int style = 0;
  // A border shorthand without a width draws the default one-pixel line
  // ('border: solid'), the same width a style given alone draws.
  CssLength width{CSS_UNIT_EM, -1.0};
  // Black, used when the shorthand names no colour.
  int color = 0;
  for (const std::string& piece : splitValue(value)) {
    if (piece == "solid") {
      style = 3;
    } else if (piece == "dashed") {
      style = 2;
    } else if (piece == "dotted") {
      style = 1;
    } else if (piece[0] == '#') {
      color = parseColor(piece, -1);
    } else if (const int named = cssColorByName(piece.c_str()); named != -1) {
      // 'border: 1px solid red': a colour name is the colour, not a width.
      color = named;
    } else {
      // Whatever is neither a style nor a colour is taken for a width, and a word with no number
      // in it gives 0.
      width = parseLength(piece, 0.0);
    }
  }
  // Index range into the border key arrays, 0 top to 3 left. The plain border key keeps the full
  // range and a single-side key narrows it to one.
  int first = 0;
  int last = 3;
  switch (key) {
    case CSSKEY_BORDER_TOP:
      first = last = 0;
      break;
    case CSSKEY_BORDER_RIGHT:
      first = last = 1;
      break;
    case CSSKEY_BORDER_BOTTOM:
      first = last = 2;
      break;
    case CSSKEY_BORDER_LEFT:
      first = last = 3;
      break;
    default:
      break;
  }
  for (int side = first; side <= last; ++side) {
    // All three parts are stored even when the shorthand left some out, so it also overrides
    // longhands written before it: in "border-top-color:red;border:1px solid" the border is parsed
    // first, stores colour 0, and the red is then refused.
    putValue(block, kBorderStyleKeys[side], styleRecord(kBorderStyleKeys[side], style));
    putValue(block, kBorderWidthKeys[side], lengthRecord(kBorderWidthKeys[side], width));
    putValue(block, kBorderColorKeys[side], colorRecord(kBorderColorKeys[side], color));
  }
}

// Tries each piece as a colour and takes what isn't one as an image: "#fff url(a.png)" stores
// 0xFFFFFF as the background colour and the resolved path as the image.
void CssParse::parseBackground(CssBlock* block, std::string_view value) {
  for (const std::string& piece : splitValue(value)) {
    const int color = parseColor(piece, -1);
    if (color != -1) {
      putValue(block, CSSKEY_BACKGROUND_COLOR, colorRecord(CSSKEY_BACKGROUND_COLOR, color));
    } else {
      auto record = std::make_unique<_CssValue>();
      record->backgroundImage = parseUrl(piece);
      putValue(block, CSSKEY_BACKGROUND_IMAGE, std::move(record));
    }
  }
}

void CssParse::parseBackgroundPosition(CssBlock* block, std::string_view value) {
  auto record = std::make_unique<_CssValue>();
  const std::vector<std::string> pieces = splitValue(value);
  if (!pieces.empty()) {
    // Both axes start at the centre, so an axis that no keyword sets stays there: "top" alone
    // gives vertical 4, horizontal 1.
    record->backgroundPositionVertical = 1;
    record->backgroundPositionHorizontal = 1;
  }
  // Only the first two pieces are read.
  for (size_t i = 0; i < pieces.size() && i < 2; ++i) {
    const int keyword = positionKeyword(pieces[i]);
    if (keyword != 0) {
      record->backgroundPositionKind = 1;
      // Left, right, top and bottom name their own axis, so they may come in either order: "top
      // right" and "right top" both give vertical 4 and horizontal 3.
      if (keyword == 2 || keyword == 3) {
        record->backgroundPositionHorizontal = keyword;
      } else if (keyword == 4 || keyword == 5) {
        record->backgroundPositionVertical = keyword;
      } else if (i == 0) {
        record->backgroundPositionVertical = keyword;
      } else {
        record->backgroundPositionHorizontal = keyword;
      }
    } else {
      // Kind 2 marks a position given by lengths. Here the place decides the axis: "10px 20%" sets
      // X to 10px and Y to 20%.
      record->backgroundPositionKind = 2;
      (i == 0 ? record->backgroundPositionX : record->backgroundPositionY) =
          parseLength(pieces[i], 0.0);
    }
  }
  putValue(block, CSSKEY_BACKGROUND_POSITION, std::move(record));
}

// Each piece makes its own record under its own key, so "square inside" stores a type and a
// position. If two pieces are of the same sort, putValue keeps the first.
void CssParse::parseListStyle(CssBlock* block, std::string_view value) {
  for (const std::string& piece : splitValue(value)) {
    auto record = std::make_unique<_CssValue>();
    // rfind with position 0 looks at the start of the string only, which makes it a prefix test.
    if (piece.rfind("url(", 0) == 0) {
      record->listStyleImage = parseUrl(piece);
      putValue(block, CSSKEY_LIST_STYLE_IMAGE, std::move(record));
    } else if (piece == "inside" || piece == "inherit" || piece == "outside") {
      record->listStylePosition = piece == "inside" ? 1 : piece == "inherit" ? 2 : 0;
      putValue(block, CSSKEY_LIST_STYLE_POSITION, std::move(record));
    } else {
      // Any word that is no position is taken as a type, an unknown one with the unset code.
      // Unlike list-style-type on its own, the shorthand adds no empty image record.
      const int type = listStyleTypeCode(piece);
      // 'disc' stores nothing: an unset type already draws a disc for 'ul'.
      if (type == CSS_LIST_STYLE_DISC)
        continue;
      record->listStyleType = type;
      putValue(block, CSSKEY_LIST_STYLE_TYPE, std::move(record));
    }
  }
}
