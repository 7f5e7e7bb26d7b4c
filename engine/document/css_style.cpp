/*
 * Resolves declared CSS values into the pixels, colours and list-marker text that layout and
 * drawing use. Values flow one way: apply() copies a parsed block into the fields,
 * applyPageStyle() fixes the font size and vertical factor from the page, and the const queries
 * compute from both on each call. Em lengths and vertical margins depend on what applyPageStyle()
 * stored, so it has to run before them. The marker functions at the end are separate and share no
 * state with the style.
 */
#include "engine/document/css_style.h"

#include <cmath>

#include "engine/base/text_utils.h"
#include "engine/document/page_style.h"

namespace {

// Serves two comparisons of doubles: a border width against its -1 default, and a radius against
// zero.
constexpr double kTolerance = 1e-4;

// The mask drops the top byte before alpha is set, so 0x102030 becomes 0xFF102030 whatever the
// upper bits held.
uint32_t opaque(int32_t rgb) {
  return 0xFF000000u | (static_cast<uint32_t>(rgb) & 0xFFFFFFu);
}

// Complements each channel by itself: 0x102030 becomes 0xFFEFDFCF.
uint32_t inverted(int32_t rgb) {
  return opaque(~rgb & 0xFFFFFF);
}

// The colour to draw with: the colour itself (inverted on request), else the
// fallback as it is, else opaque black.
uint32_t colorBytes(int32_t color, int32_t fallback, int invert) {
  // -1 is the only value that means no colour; 0 is a real black. Only an `invert` of exactly 1
  // inverts.
  if (color != -1) {
    return invert == 1 ? inverted(color) : opaque(color);
  }
  if (fallback == -1) {
    return 0xFF000000u;
  }
  return opaque(fallback);
}

}  // namespace

// May be called several times to layer blocks: a key that is declared replaces the earlier value,
// and a key that is absent leaves it alone. Font families and font flags are the exception, as
// they accumulate over the calls.
void CssStyle::apply(const CssBlock* declarations) {
  if (declarations == nullptr) {
    return;
  }
  for (const auto& [key, v] : *declarations) {
    // A key may be present with no value behind it; the field then keeps what it had.
    if (v == nullptr)
      continue;
    switch (key) {
      case CSSKEY_FONT_SIZE:
        fontSize_ = v->fontSize;
        break;
      case CSSKEY_FONT_FAMILY:
        // Appends, so families from an earlier block stay in front: "a, b" followed by a block
        // with "c" gives a, b, c.
        fontFamilies_.insert(fontFamilies_.end(), v->fontFamilies.begin(), v->fontFamilies.end());
        break;
      case CSSKEY_LINE_HEIGHT:
        lineHeight_ = v->lineHeight;
        break;
      case CSSKEY_TEXT_ALIGN:
        textAlign_ = v->textAlign;
        break;
      case CSSKEY_VERTICAL_ALIGN:
        verticalAlign_ = v->verticalAlign;
        break;
      case CSSKEY_COLOR:
        color_ = v->color;
        break;
      case CSSKEY_TEXT_INDENT:
        textIndent_ = v->textIndent;
        break;
      case CSSKEY_FONT_WEIGHT:
        // Weight and style share one bit field, so each is OR-ed in: bold (1) with italic (2)
        // gives 3. An assignment here would lose the bits of the other key.
        fontFlags_ |= v->fontWeight;
        break;
      case CSSKEY_FONT_STYLE:
        fontFlags_ |= v->fontStyle;
        break;
      case CSSKEY_TEXT_DECORATION:
        textDecoration_ = v->textDecoration;
        break;
      case CSSKEY_MARGIN_TOP:
        margins_[CSS_SIDE_TOP] = v->marginTop;
        break;
      case CSSKEY_MARGIN_BOTTOM:
        margins_[CSS_SIDE_BOTTOM] = v->marginBottom;
        break;
      case CSSKEY_MARGIN_LEFT:
        margins_[CSS_SIDE_LEFT] = v->marginLeft;
        break;
      case CSSKEY_MARGIN_RIGHT:
        margins_[CSS_SIDE_RIGHT] = v->marginRight;
        break;
      case CSSKEY_PADDING_TOP:
        paddings_[CSS_SIDE_TOP] = v->paddingTop;
        break;
      case CSSKEY_PADDING_BOTTOM:
        paddings_[CSS_SIDE_BOTTOM] = v->paddingBottom;
        break;
      case CSSKEY_PADDING_LEFT:
        paddings_[CSS_SIDE_LEFT] = v->paddingLeft;
        break;
      case CSSKEY_PADDING_RIGHT:
        paddings_[CSS_SIDE_RIGHT] = v->paddingRight;
        break;
      case CSSKEY_FLOAT:
        floatMode_ = v->floatMode;
        break;
      case CSSKEY_WIDTH:
        width_ = v->width;
        break;
      case CSSKEY_BACKGROUND_COLOR:
        // The kind follows whichever of colour and image is visited last, while both values are
        // kept. The order in which the block is walked therefore decides the kind when both are
        // declared.
        backgroundKind_ = 1;
        backgroundColor_ = v->backgroundColor;
        break;
      case CSSKEY_BACKGROUND_IMAGE:
        // An absent image is stored as an empty string, yet the kind still becomes 2.
        backgroundImage_ = v->backgroundImage.value_or(std::string());
        backgroundKind_ = 2;
        break;
      case CSSKEY_BACKGROUND_REPEAT:
        backgroundRepeat_ = v->backgroundRepeat;
        break;
      case CSSKEY_BACKGROUND_POSITION:
        backgroundPositionKind_ = v->backgroundPositionKind;
        backgroundPositionVertical_ = v->backgroundPositionVertical;
        backgroundPositionHorizontal_ = v->backgroundPositionHorizontal;
        break;
      case CSSKEY_BACKGROUND_SIZE:
        backgroundSize_ = v->backgroundSize;
        break;
      case CSSKEY_BORDER_TOP_WIDTH:
        // Width, style and colour of a side come under separate keys, and each case copies just
        // its own member. A side that declares only a style thus keeps the -1 default width, which
        // borderWidthPixels() turns into one pixel.
        borders_[CSS_SIDE_TOP].width = v->borderTop.width;
        break;
      case CSSKEY_BORDER_RIGHT_WIDTH:
        borders_[CSS_SIDE_RIGHT].width = v->borderRight.width;
        break;
      case CSSKEY_BORDER_BOTTOM_WIDTH:
        borders_[CSS_SIDE_BOTTOM].width = v->borderBottom.width;
        break;
      case CSSKEY_BORDER_LEFT_WIDTH:
        borders_[CSS_SIDE_LEFT].width = v->borderLeft.width;
        break;
      case CSSKEY_BORDER_TOP_STYLE:
        borders_[CSS_SIDE_TOP].style = v->borderTop.style;
        break;
      case CSSKEY_BORDER_RIGHT_STYLE:
        borders_[CSS_SIDE_RIGHT].style = v->borderRight.style;
        break;
      case CSSKEY_BORDER_BOTTOM_STYLE:
        borders_[CSS_SIDE_BOTTOM].style = v->borderBottom.style;
        break;
      case CSSKEY_BORDER_LEFT_STYLE:
        borders_[CSS_SIDE_LEFT].style = v->borderLeft.style;
        break;
      case CSSKEY_BORDER_TOP_COLOR:
        borders_[CSS_SIDE_TOP].color = v->borderTop.color;
        break;
      case CSSKEY_BORDER_RIGHT_COLOR:
        borders_[CSS_SIDE_RIGHT].color = v->borderRight.color;
        break;
      case CSSKEY_BORDER_BOTTOM_COLOR:
        borders_[CSS_SIDE_BOTTOM].color = v->borderBottom.color;
        break;
      case CSSKEY_BORDER_LEFT_COLOR:
        borders_[CSS_SIDE_LEFT].color = v->borderLeft.color;
        break;
      case CSSKEY_BORDER_TOP_LEFT_RADIUS:
        radiusTopLeft_ = v->radiusTopLeft;
        break;
      case CSSKEY_BORDER_TOP_RIGHT_RADIUS:
        radiusTopRight_ = v->radiusTopRight;
        break;
      case CSSKEY_BORDER_BOTTOM_RIGHT_RADIUS:
        radiusBottomRight_ = v->radiusBottomRight;
        break;
      case CSSKEY_BORDER_BOTTOM_LEFT_RADIUS:
        radiusBottomLeft_ = v->radiusBottomLeft;
        break;
      case CSSKEY_DROP_CAPS_LINES:
        dropCapsLines_ = v->dropCapsLines;
        break;
      case CSSKEY_LIST_STYLE_TYPE:
        listStyleType_ = v->listStyleType;
        break;
      case CSSKEY_LIST_STYLE_POSITION:
        listStylePosition_ = v->listStylePosition;
        break;
      case CSSKEY_LIST_STYLE_IMAGE:
        listStyleImage_ = v->listStyleImage.value_or(std::string());
        break;
      default:
        break;
    }
  }
}

// Works from the declared fontSize_ and not from the previous pixel result, so calling it again
// with another page does not compound: 1.2em is 37.2 on a base of 31 and 24 on a base of 20.
void CssStyle::applyPageStyle(PageStyle& pageStyle) {
  // The fraction is dropped before em and percent are applied, so a page size of 20.9 makes 1.5em
  // come out as 30.
  baseFontSize_ = static_cast<int>(pageStyle.fontSize());
  switch (fontSize_.unit) {
    case CSS_UNIT_EM:
      fontSizePixels_ = baseFontSize_ * fontSize_.value;
      break;
    case CSS_UNIT_PERCENT:
      fontSizePixels_ = baseFontSize_ * fontSize_.value / 100.0;
      break;
    case CSS_UNIT_PX:
    case CSS_UNIT_PT:
      fontSizePixels_ = fontSize_.value;
      break;
    default:
      break;  // auto keeps what it had
  }
  // Kept here for marginPixels(), which applies it to the top and bottom margins.
  verticalSpaceFactor_ = pageStyle.verticalSpaceFactor();
}

// `reference` matters for percentages alone: 10% of 300 is 30. Until applyPageStyle() has run,
// fontSizePixels_ is 1, so an em counts as one pixel.
double CssStyle::lengthPixels(const CssLength& length, double reference) const {
  switch (length.unit) {
    case CSS_UNIT_EM:
      return length.value * fontSizePixels_;
    case CSS_UNIT_PX:
    case CSS_UNIT_PT:
      return length.value;
    case CSS_UNIT_PERCENT:
      return length.value * reference / 100.0;
    default:
      return 0.0;
  }
}

// The factor is applied after conversion, so it scales px and percent margins as well as em ones:
// 1em at 20 pixels with a factor of 1.5 is 30 at the top but 20 at the left.
double CssStyle::marginPixels(int side, double reference) const {
  if (side < 0 || side > 3)
    return 0.0;
  const double pixels = lengthPixels(margins_[side], reference);
  return (side == CSS_SIDE_TOP || side == CSS_SIDE_BOTTOM) ? pixels * verticalSpaceFactor_ : pixels;
}

int CssStyle::marginUnit(int side) const {
  if (side < 0 || side > 3)
    return 0;
  return margins_[side].unit;
}

// Paddings are not scaled by the vertical-space factor, unlike the top and bottom margins.
double CssStyle::paddingPixels(int side, double reference) const {
  if (side < 0 || side > 3)
    return 0.0;
  return lengthPixels(paddings_[side], reference);
}

// The style is tested first, so a declared width without a style takes no space. A declared width
// of 0 with a style is not the default and resolves to 0.
double CssStyle::borderWidthPixels(int side, double reference) const {
  if (side < 0 || side > 3)
    return 0.0;
  const CssBorder& border = borders_[side];
  if (border.style == 0)
    return 0.0;
  // Has to come before the conversion: the default is stored as -1em, which at a font size of 20
  // would resolve to -20 pixels.
  if (std::fabs(border.width.value + 1.0) < kTolerance)
    return 1.0;
  return lengthPixels(border.width, reference);
}

// For a side outside 0-3 each of the three terms is 0, so the sum is 0 too.
double CssStyle::edgePixels(int side, double reference) const {
  return marginPixels(side, reference) + borderWidthPixels(side, reference) +
         paddingPixels(side, reference);
}

// Looks at styles only, so a side with a style and a width of 0 still counts.
bool CssStyle::hasBorderStyle() const {
  for (const CssBorder& border : borders_) {
    if (border.style != 0)
      return true;
  }
  return false;
}

// `out` must have room for four entries; they are filled in side order: left, top, right, bottom.
void CssStyle::copyBorders(CssBorder out[4]) const {
  for (int i = 0; i < 4; ++i)
    out[i] = borders_[i];
}

// Corners are written clockwise from top-left, which is not the side order used elsewhere. There
// is no reference size here, so percent radii come out as 0, like auto.
void CssStyle::borderRadii(double out[4]) const {
  const CssLength* radii[4] = {&radiusTopLeft_, &radiusTopRight_, &radiusBottomRight_,
                               &radiusBottomLeft_};
  for (int i = 0; i < 4; ++i) {
    const CssLength& r = *radii[i];
    switch (r.unit) {
      case CSS_UNIT_EM:
        out[i] = r.value * fontSizePixels_;
        break;
      case CSS_UNIT_PX:
      case CSS_UNIT_PT:
        out[i] = r.value;
        break;
      default:
        out[i] = 0.0;
        break;
    }
  }
}

// Compares the declared numbers without their units. A radius of 10% therefore gives true although
// borderRadii() resolves it to 0.
bool CssStyle::hasBorderRadius() const {
  return std::fabs(radiusTopLeft_.value) >= kTolerance ||
         std::fabs(radiusTopRight_.value) >= kTolerance ||
         std::fabs(radiusBottomRight_.value) >= kTolerance ||
         std::fabs(radiusBottomLeft_.value) >= kTolerance;
}

void CssStyle::textColor(uint32_t* out, int32_t fallback, int invert) const {
  if (out != nullptr)
    *out = colorBytes(color_, fallback, invert);
}

// A side out of range is clamped to the nearest one here, where the pixel queries return 0. Border
// colours start at 0 and not -1, so an undeclared one draws black and the fallback serves only a
// colour that was stored as -1.
void CssStyle::borderColor(uint32_t* out, int side, int32_t fallback, int invert) const {
  if (out == nullptr)
    return;
  *out = colorBytes(borders_[clampSide(side)].color, fallback, invert);
}

void CssStyle::backgroundRGBA(uint32_t* out, int32_t overrideColor, int invert,
                              int preferOverride) const {
  if (out == nullptr)
    return;
  // In this mode the order is override, declared colour, white, and `invert` is ignored. Otherwise
  // the override is ignored and `invert` applies.
  if (preferOverride != 0) {
    if (overrideColor != -1) {
      *out = opaque(overrideColor);
    } else if (backgroundColor_ != -1) {
      *out = opaque(backgroundColor_);
    } else {
      *out = 0xFFFFFFFFu;
    }
    return;
  }
  // With nothing declared the default white is what gets inverted, hence black.
  if (backgroundColor_ == -1) {
    *out = invert == 1 ? 0xFF000000u : 0xFFFFFFFFu;
    return;
  }
  *out = invert == 1 ? inverted(backgroundColor_) : opaque(backgroundColor_);
}

// ---------------------------------------------------------------------------
// List markers

namespace {

// Indexed by the digit's value, so entry 0 is the zero.
constexpr unsigned short kChineseDigits[10] = {0x96F6, 0x4E00, 0x4E8C, 0x4E09, 0x56DB,
                                               0x4E94, 0x516D, 0x4E03, 0x516B, 0x4E5D};
constexpr unsigned short kChineseTen = 0x5341;
constexpr unsigned short kChineseHundred = 0x767E;

void appendUnit(DynamicArray<unsigned short>& out, unsigned short unit) {
  out.addData(&unit, 1);
}

// `shift` moves each character by a fixed distance: 'a' (0x61) plus 0x350 is 0x3B1, the Greek
// alpha. Going through unsigned char keeps a byte of 0x80 or above from turning negative first.
void appendAscii(DynamicArray<unsigned short>& out, const std::string& text, int shift = 0) {
  for (char c : text) {
    appendUnit(out, static_cast<unsigned short>(static_cast<unsigned char>(c) + shift));
  }
}

// Expects n of at least 1, which the caller ensures by adding one to a non-negative index; a minus
// sign would give an index outside the digit table.
void appendChineseNumeral(DynamicArray<unsigned short>& out, long long n) {
  const std::string digits = std::to_string(n);
  auto digit = [&digits](size_t i) { return digits[i] - '0'; };
  // One digit, or four and more, are spelled digit by digit without place words: 1000 is one,
  // zero, zero, zero.
  if (n < 10 || n >= 1000) {
    for (size_t i = 0; i < digits.size(); ++i)
      appendUnit(out, kChineseDigits[digit(i)]);
    return;
  }
  if (n < 100) {
    if (n % 10 != 0) {
      // A leading one is left out before ten: 11 is ten, one, while 21 is two, ten, one.
      if (digit(0) != 1)
        appendUnit(out, kChineseDigits[digit(0)]);
      appendUnit(out, kChineseTen);
      appendUnit(out, kChineseDigits[digit(1)]);
    } else {
      if (n != 10)
        appendUnit(out, kChineseDigits[digit(0)]);
      appendUnit(out, kChineseTen);
    }
    return;
  }
  appendUnit(out, kChineseDigits[digit(0)]);
  appendUnit(out, kChineseHundred);
  // An empty tens place is bridged by a single zero: 105 is one, hundred, zero, five. 100 ends
  // after the hundred.
  if (digit(1) == 0) {
    if (digit(2) != 0) {
      appendUnit(out, kChineseDigits[0]);
      appendUnit(out, kChineseDigits[digit(2)]);
    }
    return;
  }
  // After a hundred the one before ten is kept, unlike in 10 to 19: 110 is one, hundred, one, ten.
  appendUnit(out, kChineseDigits[digit(1)]);
  appendUnit(out, kChineseTen);
  if (n % 10 != 0)
    appendUnit(out, kChineseDigits[digit(2)]);
}

}  // namespace

// A negative index or a type outside the known range appends nothing. `out` is not cleared, so
// text already in it stays in front.
void listMarkerText(int type, int level, int index, DynamicArray<unsigned short>& out) {
  if (index < 0 || type < 0 || type > CSS_LIST_STYLE_KATAKANA_IROHA) {
    return;
  }
  // 'none' draws nothing at any level.
  if (type == CSS_LIST_STYLE_NONE) {
    return;
  }
  // Nested bullet lists vary the bullet by level rather than by type.
  if (type >= CSS_LIST_STYLE_DISC && type <= CSS_LIST_STYLE_SQUARE && level >= 1) {
    // Level 1 gets the filled disc and deeper levels the square; level 0 goes on to the switch and
    // keeps its own type.
    appendUnit(out, level == 1 ? 0x25CF : 0x25A0);
    return;
  }
  // Widened before the addition, since the largest int index plus one would overflow an int.
  const long long n = static_cast<long long>(index) + 1;
  switch (type) {
    case CSS_LIST_STYLE_UNSET:
    case CSS_LIST_STYLE_DISC:
      appendUnit(out, 0x25CF);
      return;
    case CSS_LIST_STYLE_CIRCLE:
      appendUnit(out, 0x25CB);
      return;
    case CSS_LIST_STYLE_SQUARE:
      appendUnit(out, 0x25A0);
      return;
    case CSS_LIST_STYLE_DECIMAL:
      appendAscii(out, std::to_string(n));
      return;
    case CSS_LIST_STYLE_DECIMAL_LEADING_ZERO:
      // Indices 0 to 8 are the numbers 1 to 9, the only ones that need padding; index 9 prints as
      // "10".
      if (index <= 8)
        appendUnit(out, u'0');
      appendAscii(out, std::to_string(n));
      return;
    case CSS_LIST_STYLE_LOWER_ROMAN:
    case CSS_LIST_STYLE_UPPER_ROMAN:
      appendAscii(out,
                  romanNumeral(static_cast<int>(n), type == CSS_LIST_STYLE_UPPER_ROMAN ? 1 : 0));
      return;
    case CSS_LIST_STYLE_UPPER_ALPHA:
    case CSS_LIST_STYLE_UPPER_LATIN:
    case CSS_LIST_STYLE_KATAKANA:
    case CSS_LIST_STYLE_KATAKANA_IROHA:
      // Takes the 0-based index and not n: index 0 is the first letter, and index 26 gives "AA".
      appendAscii(out, alphabeticCounter(index, 'A'));
      return;
    case CSS_LIST_STYLE_LOWER_GREEK:
      appendAscii(out, alphabeticCounter(index, 'a'), 0x350);
      return;
    case CSS_LIST_STYLE_CJK_IDEOGRAPHIC:
      appendChineseNumeral(out, n);
      return;
    default:
      // Types in range without a case of their own count in lower-case letters.
      appendAscii(out, alphabeticCounter(index, 'a'));
      return;
  }
}
