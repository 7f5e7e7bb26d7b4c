// qvbook style SHEET KEYS... [--font-size N] [--width W]: the computed style
// of an element in pixels, for a page whose base font size is N (default 31)
// and percentages taken of W (default 460, the text width).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/document/css_style.h"
#include "engine/document/page_style.h"
#include "engine/formats/css_parse.h"
#include "tools/qvbook/command.h"

namespace {

// Resolves one element's style from a sheet and prints it as labelled lines. runStyle sorts the
// arguments into options and positionals, loads the sheet into a CssParse, and feeds the style
// found for the keys into a CssStyle. A PageStyle exists here just to hand that CssStyle its base
// font size, so it is set up and applied before any value is read. The pixel lines then go through
// pixels(), and the width option is the reference passed to the length getters.
std::string pixels(double value) {
  char text[64];
  // %g keeps six significant digits and drops trailing zeros, so 31.0 prints as 31 and 12.3456789
  // as 12.3457.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Accepts a whole decimal number from 1 to 10000 and leaves *out untouched on failure. The end
// pointer rejects text with no digits as well as trailing characters: 12px stops at p. A number
// too large for long is clamped by strtol and then fails the upper bound.
bool parsePositive(const std::string& text, int* out) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || value < 1 || value > 10000)
    return false;
  *out = static_cast<int>(value);
  return true;
}

int runStyle(const qvbook::Args& args) {
  std::vector<std::string> positional;
  int fontSize = 31;
  int width = 460;
  for (size_t i = 0; i < args.size(); ++i) {
    // Options may stand anywhere among the positionals, and a repeated one overrides the earlier
    // value.
    if ((args[i] == "--font-size" || args[i] == "--width") && i + 1 < args.size()) {
      if (!parsePositive(args[i + 1], args[i] == "--width" ? &width : &fontSize)) {
        return qvbook::usageError("style");
      }
      ++i;
    } else {
      positional.push_back(args[i]);
    }
  }
  // The sheet and at least one key are required; this check also makes positional[0] and begin() +
  // 1 valid below.
  if (positional.size() < 2) {
    return qvbook::usageError("style");
  }
  const std::string sheet = positional[0];
  const std::vector<std::string> keys(positional.begin() + 1, positional.end());
  CssParse parse;
  parse.load(sheet);
  if (!parse.hasText()) {
    std::fprintf(stderr, "qvbook style: cannot read %s\n", sheet.c_str());
    return 1;
  }

  // One character per line of exactly N pixels gives a base size of N.
  PageStyle page;
  // With no side margin the whole page width is left for the single character, so a width of 31
  // gives a base size of 31.
  page.setMarginSide(0);
  page.setCharsPerLine(1);
  page.setPageWidth(fontSize);

  CssStyle style;
  style.apply(parse.styleFor(sheet, keys));
  style.applyPageStyle(page);

  const double ref = width;
  // Takes any callable from a side to a number, which lets margin, padding and border width share
  // one output order.
  auto sides = [&](auto pixelsOf) {
    // top right bottom left, as CSS writes them
    return pixels(pixelsOf(CSS_SIDE_TOP)) + " " + pixels(pixelsOf(CSS_SIDE_RIGHT)) + " " +
           pixels(pixelsOf(CSS_SIDE_BOTTOM)) + " " + pixels(pixelsOf(CSS_SIDE_LEFT));
  };
  // The separator goes in front of each name but the first; an empty list is printed as a dash.
  std::string families;
  for (const std::string& family : style.fontFamilies()) {
    families += (families.empty() ? "" : ", ") + family;
  }
  double radii[4];
  style.borderRadii(radii);

  std::printf("font-size: %s (base %d)\n", pixels(style.fontSizePixels()).c_str(),
              style.baseFontSize());
  std::printf("font-family: %s\n", families.empty() ? "-" : families.c_str());
  std::printf("font-flags: %d\n", style.fontFlags());
  std::printf("line-height: %s\n", pixels(style.lengthPixels(style.lineHeight(), ref)).c_str());
  // With the default width of 460, an indent of 10% comes out as 46.
  std::printf("text-indent: %s\n", pixels(style.lengthPixels(style.textIndent(), ref)).c_str());
  std::printf("color: %s\n", cssColorText(style.color()).c_str());
  // Keyword properties are printed as the engine's own integers, so this output changes if those
  // constants are renumbered.
  std::printf("text-align: %d\n", style.textAlign());
  std::printf("vertical-align: %d\n", style.verticalAlign());
  std::printf("text-decoration: %d\n", style.textDecoration());
  std::printf("margin: %s\n", sides([&](int s) { return style.marginPixels(s, ref); }).c_str());
  std::printf("padding: %s\n", sides([&](int s) { return style.paddingPixels(s, ref); }).c_str());
  std::printf("border-width: %s\n",
              sides([&](int s) { return style.borderWidthPixels(s, ref); }).c_str());
  std::printf("border-style: %d %d %d %d\n", style.border(CSS_SIDE_TOP).style,
              style.border(CSS_SIDE_RIGHT).style, style.border(CSS_SIDE_BOTTOM).style,
              style.border(CSS_SIDE_LEFT).style);
  std::printf("border-color: %s %s %s %s\n", cssColorText(style.border(CSS_SIDE_TOP).color).c_str(),
              cssColorText(style.border(CSS_SIDE_RIGHT).color).c_str(),
              cssColorText(style.border(CSS_SIDE_BOTTOM).color).c_str(),
              cssColorText(style.border(CSS_SIDE_LEFT).color).c_str());
  std::printf("border-radius: %s %s %s %s\n", pixels(radii[0]).c_str(), pixels(radii[1]).c_str(),
              pixels(radii[2]).c_str(), pixels(radii[3]).c_str());
  std::printf("float: %d\n", style.floatMode());
  std::printf("width: %s\n", pixels(style.widthPixels(ref)).c_str());
  std::printf("background: kind %d color %s image %s\n", style.backgroundKind(),
              cssColorText(style.declaredBackgroundColor()).c_str(),
              style.backgroundImage().empty() ? "-" : style.backgroundImage().c_str());
  std::printf("drop-caps-lines: %d\n", style.dropCapsLines());
  std::printf("list-style: type %d position %d image %s\n", style.listStyleType(),
              style.listStylePosition(),
              style.listStyleImage().empty() ? "-" : style.listStyleImage().c_str());
  return 0;
}

}  // namespace

QVBOOK_COMMAND("style", "SHEET SELECTOR-KEYS... [--font-size N] [--width W]",
               "computed style of an element in pixels", runStyle);
