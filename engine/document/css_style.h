// CssStyle: the computed style of one label as layout and drawing use it.
//
// A reader builds one per distinct combination of selector keys: default
// construction, apply() of the parser's answer, then applyPageStyle() with the
// engine's page style. Font sizes resolve against the page's base font size
// only, so em and percent sizes never compound down the tree. Lengths resolve
// to pixels against a reference size (the containing width) for percentages.
// Sides are indexed 0 left, 1 top, 2 right, 3 bottom. Colours are 0xRRGGBB
// with -1 for none; colours handed out for drawing are 0xAARRGGBB.
//
// The reader owns its styles; a style has no lock and is read under the
// engine's serialisation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/dynamic_array.h"
#include "engine/document/css_values.h"

class PageStyle;

enum CssSide : int { CSS_SIDE_LEFT = 0, CSS_SIDE_TOP = 1, CSS_SIDE_RIGHT = 2, CSS_SIDE_BOTTOM = 3 };

class CssStyle {
 public:
  CssStyle() = default;
  CssStyle(const CssStyle&) = default;
  CssStyle& operator=(const CssStyle&) = default;

  // Copies the declared values into the fields, in ascending key order. Null
  // or empty changes nothing; shorthand keys have no effect.
  void apply(const CssBlock* declarations);
  // Base font size (truncated), resolved font size and vertical-space factor.
  void applyPageStyle(PageStyle& pageStyle);

  // --- lengths in pixels ---
  // em: value x fontSizePixels; px and pt: the value; %: of `reference`; auto 0.
  double lengthPixels(const CssLength& length, double reference) const;
  double widthPixels(double reference) const { return lengthPixels(width_, reference); }
  // Top and bottom margins are scaled by the vertical-space factor; 0 for a
  // side outside 0-3 (as for the other side queries).
  double marginPixels(int side, double reference) const;
  int marginUnit(int side) const;
  double paddingPixels(int side, double reference) const;
  // 0 without a border style; one pixel for the default width.
  double borderWidthPixels(int side, double reference) const;
  double edgePixels(int side, double reference) const;
  bool hasBorderStyle() const;
  void copyBorders(CssBorder out[4]) const;
  // Radii in pixels: top-left, top-right, bottom-right, bottom-left.
  void borderRadii(double out[4]) const;
  bool hasBorderRadius() const;

  // --- colours for drawing (0xAARRGGBB, alpha 255) ---
  void textColor(uint32_t* out, int32_t fallback, int invert) const;
  void borderColor(uint32_t* out, int side, int32_t fallback, int invert) const;
  void backgroundRGBA(uint32_t* out, int32_t overrideColor, int invert, int preferOverride) const;
  // The declared background colour, white when none.
  int32_t backgroundColor() const { return backgroundColor_ == -1 ? 0xFFFFFF : backgroundColor_; }

  // --- fields ---
  int baseFontSize() const { return baseFontSize_; }
  double fontSizePixels() const { return fontSizePixels_; }
  const std::vector<std::string>& fontFamilies() const { return fontFamilies_; }
  int fontFlags() const { return fontFlags_; }
  const CssLength& fontSize() const { return fontSize_; }
  void setFontSize(const CssLength& size) { fontSize_ = size; }
  const CssLength& lineHeight() const { return lineHeight_; }
  const CssLength& textIndent() const { return textIndent_; }
  void setTextIndent(const CssLength& indent) { textIndent_ = indent; }
  int32_t color() const { return color_; }
  int textAlign() const { return textAlign_; }
  int verticalAlign() const { return verticalAlign_; }
  int textDecoration() const { return textDecoration_; }
  const CssLength& margin(int side) const { return margins_[clampSide(side)]; }
  const CssLength& padding(int side) const { return paddings_[clampSide(side)]; }
  int floatMode() const { return floatMode_; }
  const CssLength& width() const { return width_; }
  int backgroundKind() const { return backgroundKind_; }
  int32_t declaredBackgroundColor() const { return backgroundColor_; }
  const std::string& backgroundImage() const { return backgroundImage_; }
  int backgroundRepeat() const { return backgroundRepeat_; }
  int backgroundSize() const { return backgroundSize_; }
  int backgroundPositionKind() const { return backgroundPositionKind_; }
  int backgroundPositionVertical() const { return backgroundPositionVertical_; }
  int backgroundPositionHorizontal() const { return backgroundPositionHorizontal_; }
  const CssLength& backgroundPositionX() const { return backgroundPositionX_; }
  const CssLength& backgroundPositionY() const { return backgroundPositionY_; }
  const CssBorder& border(int side) const { return borders_[clampSide(side)]; }
  double verticalSpaceFactor() const { return verticalSpaceFactor_; }
  int dropCapsLines() const { return dropCapsLines_; }
  int listStyleType() const { return listStyleType_; }
  const std::string& listStyleImage() const { return listStyleImage_; }
  int listStylePosition() const { return listStylePosition_; }

 private:
  static int clampSide(int side) { return side < 0 ? 0 : side > 3 ? 3 : side; }

  int baseFontSize_ = 1;
  double fontSizePixels_ = 1.0;
  std::vector<std::string> fontFamilies_;
  int fontFlags_ = 0;  // 1 bold, 2 italic, 16 bolder
  CssLength fontSize_{CSS_UNIT_EM, 1.0};
  CssLength lineHeight_{CSS_UNIT_EM, 1.5};
  CssLength textIndent_{CSS_UNIT_EM, 2.0};
  int32_t color_ = -1;
  int textAlign_ = 1;
  int verticalAlign_ = 0;
  int textDecoration_ = 0;
  CssLength margins_[4];
  CssLength paddings_[4];
  int floatMode_ = 0;
  CssLength width_;
  int backgroundKind_ = 0;  // 0 none, 1 colour, 2 image
  int32_t backgroundColor_ = -1;
  std::string backgroundImage_;
  int backgroundRepeat_ = 0;
  int backgroundSize_ = 0;
  int backgroundPositionKind_ = 0;
  int backgroundPositionVertical_ = 1;
  int backgroundPositionHorizontal_ = 1;
  CssLength backgroundPositionX_;
  CssLength backgroundPositionY_;
  CssBorder borders_[4] = {{{CSS_UNIT_EM, -1.0}, 0, 0},
                           {{CSS_UNIT_EM, -1.0}, 0, 0},
                           {{CSS_UNIT_EM, -1.0}, 0, 0},
                           {{CSS_UNIT_EM, -1.0}, 0, 0}};
  CssLength radiusTopLeft_;
  CssLength radiusTopRight_;
  CssLength radiusBottomRight_;
  CssLength radiusBottomLeft_;
  double verticalSpaceFactor_ = 1.0;
  int dropCapsLines_ = 2;
  int listStyleType_ = 0;
  std::string listStyleImage_;
  int listStylePosition_ = 0;  // 0 outside, 1 inside, 2 inherit
};

// Appends the UTF-16 text of a list-item marker: `type` a list-style type
// (0 already replaced by the caller), `level` the list's nesting level,
// `index` the item's 0-based index. No separator is added.
void listMarkerText(int type, int level, int index, DynamicArray<unsigned short>& out);
