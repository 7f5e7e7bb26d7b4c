/*
 * Breaks attributed text into lines, clusters and attribute runs, then answers hit tests and draws
 * from them. The layout factory fills a LayoutRequest, has layoutFixed or layoutPango produce
 * RawLines, and stacks them to see how many fit; if some do not, it drops them or runs the engine
 * again with truncateAfter set. The finished layout keeps lines_ and clusters_ in parallel, and
 * each run stores its line's index. engineData_ holds the Pango lines that drawing needs, and when
 * it is null the characters are drawn as boxes.
 */
#include "platform/gfx/text_layout.h"

#include <cairo.h>
#include <linebreak.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/gfx/context.h"
#include "platform/gfx/text_layout_engine.h"

namespace pf::gfx {
namespace {

std::atomic<bool> fixedMetrics{false};

constexpr double kDefaultFontSize = 12;
constexpr char16_t kEllipsis = u'\u2026';

// Zero, negative, infinite and NaN values all fail this test, and callers then treat the limit as
// not set.
bool finitePositive(double v) { return std::isfinite(v) && v > 0; }

bool isLineBreak(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }
bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

double fontSizeOf(const TextAttributes& attributes) {
  return attributes.font ? attributes.font->pointSize() : kDefaultFontSize;
}

// One code point of the text with its fixed-metric advance.
struct Glyph {
  // Index and length count UTF-16 units, not code points, so they can be used directly in text
  // ranges.
  size_t index;
  size_t length;
  char32_t c;
  double width;
  double em;
};

std::vector<Glyph> glyphsOf(const AttributedString& text, const std::u16string& units) {
  std::vector<Glyph> glyphs;
  for (size_t i = 0; i < units.size();) {
    char32_t c = units[i];
    size_t length = 1;
    // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, with length 2.
    // An unpaired surrogate stays a code point of one unit.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      length = 2;
    }
    const double em = fontSizeOf(text.attributesAtIndex(i));
    // At size 12 a full-width character advances 12, any other 6, and a line break 0.
    const double width = isLineBreak(c) ? 0 : (isFullWidth(c) ? 1.0 : 0.5) * em;
    glyphs.push_back({i, length, c, width, em});
    i += length;
  }
  return glyphs;
}

// A line of glyphs [first, last) with an optional ellipsis, made into a RawLine.
RawLine fixedLine(const std::vector<Glyph>& glyphs, size_t first, size_t last, TextRange range,
                  double lineEm) {
  RawLine line;
  line.range = range;
  line.ascent = lineEm;
  line.descent = 0.2 * lineEm;
  double x = 0;
  // Starting from opposite infinities lets a line with nothing but spaces be recognised below,
  // where it gets an empty ink rectangle.
  double inkLeft = INFINITY, inkRight = -INFINITY;
  for (size_t k = first; k < last; ++k) {
    const Glyph& g = glyphs[k];
    line.clusters.push_back({g.index, g.length, x, g.width});
    if (!isSpace(g.c) && !isLineBreak(g.c) && g.width > 0) {
      inkLeft = std::min(inkLeft, x);
      inkRight = std::max(inkRight, x + g.width);
      // The width ends at the last visible glyph, so trailing spaces keep their clusters but do
      // not count for alignment, while leading spaces do.
      line.width = x + g.width;
    }
    x += g.width;
  }
  line.ink = inkRight > inkLeft ? makeRect(inkLeft, -lineEm, inkRight - inkLeft, 1.2 * lineEm)
                                : Rect{};
  return line;
}

// Splits a line's clusters into runs by the text's attribute runs.
void addRuns(const AttributedString& text, RawLine* line) {
  // Run origins include line->x, so alignment must have set it before this is called. The y stays
  // 0 until the layout knows the baseline.
  TextLayout::Run current;
  TextRange currentAttributes;
  bool open = false;
  for (const auto& cluster : line->clusters) {
    TextRange attributeRange;
    const TextAttributes& attributes = text.attributesAtIndex(cluster.index, &attributeRange);
    // Runs are joined by attribute range, not by comparing attributes, so two neighbouring ranges
    // with equal attributes remain separate runs.
    if (open && attributeRange == currentAttributes) {
      current.range.length = cluster.index + cluster.length - current.range.location;
      current.width = line->x + cluster.x + cluster.width - current.origin.x;
      continue;
    }
    if (open) line->runs.push_back(current);
    current = TextLayout::Run{};
    current.range = {cluster.index, cluster.length};
    current.origin = Point{line->x + cluster.x, 0};
    current.width = cluster.width;
    current.attributes = attributes;
    currentAttributes = attributeRange;
    open = true;
  }
  if (open) line->runs.push_back(current);
}

// The widest prefix and suffix of glyphs [first, last) that fit `room` with
// an ellipsis between them, by mode.
void truncateGlyphs(const std::vector<Glyph>& glyphs, size_t first, size_t last, double room,
                    LineBreakMode mode, size_t* prefixEnd, size_t* suffixStart) {
  *prefixEnd = first;
  *suffixStart = last;
  double used = 0;
  // Head keeps only the end of the text and Middle takes from both ends; every other mode, the
  // wrapping ones included, keeps the beginning.
  const bool fromFront = mode != LineBreakMode::TruncatingHead;
  const bool fromBack = mode == LineBreakMode::TruncatingHead || mode == LineBreakMode::TruncatingMiddle;
  bool front = fromFront;
  while (*prefixEnd < *suffixStart) {
    const size_t k = front ? *prefixEnd : *suffixStart - 1;
    // Stops at the first glyph that does not fit, even if the one at the other end is narrower.
    // The small tolerance absorbs rounding in the summed widths.
    if (used + glyphs[k].width > room + 1e-9) break;
    used += glyphs[k].width;
    if (front) {
      ++*prefixEnd;
    } else {
      --*suffixStart;
    }
    // Middle alternates ends: six glyphs 6 wide in a room of 18 take glyph 0, then 5, then 1,
    // which leaves prefixEnd at 2 and suffixStart at 5.
    if (fromFront && fromBack) front = !front;
  }
}

}  // namespace

// Decides by fixed ranges which characters are one em wide. The half-width forms that start at
// 0xFF61 fall between two ranges and so get half an em.
bool isFullWidth(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}

// Lays out with made-up advances, so results do not depend on installed fonts. It never asks
// request.enough and returns every line up to truncateAfter, or all of them when that is 0.
std::vector<RawLine> layoutFixed(const LayoutRequest& request) {
  const AttributedString& text = *request.text;
  const std::u16string units = text.string().utf16();
  const std::vector<Glyph> glyphs = glyphsOf(text, units);
  std::vector<char> breaks(units.size() + 1, LINEBREAK_NOBREAK);
  if (!units.empty()) {
    set_linebreaks_utf16(reinterpret_cast<const utf16_t*>(units.data()), units.size(), nullptr,
                         breaks.data());
  }
  const double boxWidth = finitePositive(request.box.width) ? request.box.width : INFINITY;
  const bool wordWrap = request.mode != LineBreakMode::CharWrapping;
  std::vector<RawLine> lines;
  size_t s = 0;
  while (s < glyphs.size()) {
    const bool lastAllowed = request.truncateAfter > 0 && lines.size() + 1 == request.truncateAfter;
    size_t end = s;        // glyphs [s, end) form the line
    size_t lastBreak = s;  // a break allowed after glyphs [s, lastBreak)
    double x = 0;
    while (end < glyphs.size()) {
      const Glyph& g = glyphs[end];
      if (isLineBreak(g.c)) {
        ++end;
        // "\r\n" ends one line.
        if (g.c == '\r' && end < glyphs.size() && glyphs[end].c == '\n') ++end;
        break;
      }
      // Spaces never wrap and may hang past the edge. Requiring end > s puts at least one glyph on
      // each line; without it a box narrower than a glyph would loop forever. The last allowed
      // line skips wrapping so that it can be truncated instead.
      if (!lastAllowed && !isSpace(g.c) && x + g.width > boxWidth + 1e-9 && end > s) {
        // With advances of 6 and a box of 30, "ab cde" overflows at "e" and goes back to the break
        // after the space, giving "ab " and "cde". A word without a break is cut where it
        // overflows.
        if (wordWrap && lastBreak > s) end = lastBreak;
        break;
      }
      x += g.width;
      ++end;
      // The break result for a surrogate pair stands at its second unit, hence the index of the
      // glyph's last unit.
      const char brk = breaks[g.index + g.length - 1];
      if (brk == LINEBREAK_ALLOWBREAK || brk == LINEBREAK_MUSTBREAK) lastBreak = end;
    }
    double lineEm = 0;
    for (size_t k = s; k < end; ++k) lineEm = std::max(lineEm, glyphs[k].em);
    if (lineEm == 0) lineEm = fontSizeOf(text.attributesAtIndex(glyphs[s].index));
    const TextRange range{glyphs[s].index, glyphs[end - 1].index + glyphs[end - 1].length -
                                               glyphs[s].index};
    if (!lastAllowed) {
      lines.push_back(fixedLine(glyphs, s, end, range, lineEm));
      s = end;
      continue;
    }
    // The last line allowed: everything left, truncated to the box.
    const size_t restEnd = glyphs.size();
    // Closing line breaks are left out, so the ellipsis follows visible text.
    size_t visibleEnd = end;
    while (visibleEnd > s && isLineBreak(glyphs[visibleEnd - 1].c)) --visibleEnd;
    double width = 0;
    for (size_t k = s; k < visibleEnd; ++k) width += glyphs[k].width;
    // Text is hidden either behind a hard line break or because this line is too wide. A single
    // line break closing the text hides nothing.
    const bool hidesMore = end < restEnd || width > boxWidth + 1e-9;
    // The range runs to the end of the text, so lookups of hidden characters land on this line.
    const TextRange all{glyphs[s].index, units.size() - glyphs[s].index};
    if (!hidesMore) {
      lines.push_back(fixedLine(glyphs, s, end, all, lineEm));
      break;
    }
    // Truncated: the ellipsis stands in the attributes of the line's start.
    const double ellipsisWidth = 0.5 * lineEm;
    size_t prefixEnd, suffixStart;
    const LineBreakMode mode = request.mode;
    // Here the line itself fits and only later lines are hidden, so the whole line is kept and the
    // ellipsis is added behind it.
    if (width + ellipsisWidth <= boxWidth + 1e-9 && mode == LineBreakMode::TruncatingTail) {
      prefixEnd = visibleEnd;
      suffixStart = visibleEnd;
    } else {
      truncateGlyphs(glyphs, s, visibleEnd, std::max(0.0, boxWidth - ellipsisWidth), mode,
                     &prefixEnd, &suffixStart);
    }
    std::vector<Glyph> shown(glyphs.begin() + s, glyphs.begin() + prefixEnd);
    const size_t hiddenAt = prefixEnd < glyphs.size() ? glyphs[prefixEnd].index : units.size();
    const size_t hiddenEnd = suffixStart < visibleEnd ? glyphs[suffixStart].index : units.size();
    // The ellipsis cluster stands for the characters it hides. With "abcdef", advances of 6 and a
    // box of 30, tail mode keeps four glyphs and the ellipsis gets index 4 and length 2.
    shown.push_back({hiddenAt, hiddenEnd - hiddenAt, kEllipsis, ellipsisWidth, lineEm});
    shown.insert(shown.end(), glyphs.begin() + suffixStart, glyphs.begin() + visibleEnd);
    lines.push_back(fixedLine(shown, 0, shown.size(), all, lineEm));
    break;
  }
  double widest = 0;
  for (const RawLine& line : lines) widest = std::max(widest, line.width);
  // Without a width limit, lines are aligned against the widest one.
  const double alignWidth = std::isfinite(boxWidth) ? boxWidth : widest;
  for (RawLine& line : lines) {
    switch (request.alignment) {
      case TextAlignment::Center: line.x = (alignWidth - line.width) / 2; break;
      case TextAlignment::Right: line.x = alignWidth - line.width; break;
      default: line.x = 0; break;
    }
    // Ink moves with the line, while cluster positions stay relative to the line's start; readers
    // add the line's origin themselves.
    line.ink.origin.x += line.x;
    addRuns(text, &line);
  }
  return lines;
}

// ---------------------------------------------------------------------------

namespace {

// Stacks lines from the top: each line is its ascent plus descent tall,
// within the style's minimum and maximum (extra height goes above the text),
// with the style's spacing between lines.
class LineStack {
 public:
  explicit LineStack(const ParagraphStyle& style) : style_(style) {}
  // The next line's top and bottom.
  std::pair<double, double> add(const RawLine& line) {
    double height = line.ascent + line.descent;
    if (finitePositive(style_.minimumLineHeight)) height = std::max(height, style_.minimumLineHeight);
    // Applied after the minimum, so the maximum wins if the two conflict.
    if (finitePositive(style_.maximumLineHeight)) height = std::min(height, style_.maximumLineHeight);
    const std::pair<double, double> band{top_, top_ + height};
    // Spacing goes into the next top but not into this band. A line of 14.4 with a minimum of 20
    // and a spacing of 4 gives the band 0 to 20, and the next line starts at 24.
    top_ += height + (std::isfinite(style_.lineSpacing) ? style_.lineSpacing : 0);
    return band;
  }

 private:
  // Only a reference: the style has to outlive the stack, also where the stack is captured in
  // request.enough.
  const ParagraphStyle& style_;
  double top_ = 0;
};

// Each line's top and bottom.
std::vector<std::pair<double, double>> stack(const std::vector<RawLine>& lines,
                                             const ParagraphStyle& style) {
  LineStack stack(style);
  std::vector<std::pair<double, double>> bands;
  for (const RawLine& line : lines) bands.push_back(stack.add(line));
  return bands;
}

bool isTruncating(LineBreakMode mode) {
  return mode == LineBreakMode::TruncatingHead || mode == LineBreakMode::TruncatingTail ||
         mode == LineBreakMode::TruncatingMiddle;
}

}  // namespace

void TextLayout::setUsesFixedMetrics(bool fixed) { fixedMetrics = fixed; }
bool TextLayout::usesFixedMetrics() { return fixedMetrics; }

TextLayout::~TextLayout() = default;

Ref<TextLayout> TextLayout::layoutWithString_font_size_maximumLines(const String& text,
                                                                    const Ref<Font>& font,
                                                                    Size box, size_t maximumLines) {
  TextAttributes attributes;
  attributes.font = font;
  return layoutWithAttributedString_size_maximumLines(
      AttributedString::attributedStringWithString_attributes(text, attributes), box,
      maximumLines);
}

Ref<TextLayout> TextLayout::layoutWithAttributedString_size_maximumLines(
    const Ref<AttributedString>& text, Size box, size_t maximumLines) {
  auto layout = make<TextLayout>();
  // Null text gives an empty layout, not a null one.
  if (text == nullptr) return layout;
  // The paragraph style at the first character governs the whole text, later paragraphs included.
  const Ref<ParagraphStyle> style = text->attributesAtIndex(0).paragraphStyle
                                        ? text->attributesAtIndex(0).paragraphStyle
                                        : ParagraphStyle::defaultParagraphStyle();
  LayoutRequest request;
  request.text = text.get();
  request.box = box;
  request.mode = style->lineBreakMode;
  request.alignment = style->alignment;
  // The first line is always kept; after it, the first line past the box or
  // the limit is the last one needed: it tells that lines were left out.
  request.enough = [stack = LineStack(*style), count = size_t{0}, past = false, box,
                    maximumLines](const RawLine& line) mutable {
    const double bottom = stack.add(line).second;
    past = past || (finitePositive(box.height) && bottom > box.height + 1e-6);
    const size_t index = count++;
    // With maximumLines 2 this turns true at index 2, the third line. The captured stack and count
    // advance on each call, so one predicate serves a single pass, with the lines given in order.
    return index > 0 && (past || (maximumLines > 0 && index >= maximumLines));
  };
  // Read once, so that both passes use the same engine even if the setting changes in between.
  const bool fixed = usesFixedMetrics();
  std::shared_ptr<PangoLines> pango;
  // Captures the request by reference, so the second call sees the truncateAfter set below.
  auto run = [&] { return fixed ? layoutFixed(request) : layoutPango(request, &pango); };
  std::vector<RawLine> lines = run();

  // How many lines fit the box and the limit; at least one.
  auto bands = stack(lines, *style);
  size_t fit = lines.size();
  if (maximumLines > 0) fit = std::min(fit, maximumLines);
  if (finitePositive(box.height)) {
    size_t inBox = 0;
    while (inBox < fit && bands[inBox].second <= box.height + 1e-6) ++inBox;
    // One line is kept even when it is taller than the box; text without lines stays at 0.
    fit = std::max<size_t>(std::min<size_t>(1, lines.size()), inBox);
  }
  if (fit < lines.size()) {
    layout->truncated_ = true;
    if (isTruncating(style->lineBreakMode)) {
      // Cutting lines off would lose the ellipsis, so truncating modes lay the text out again and
      // let line number `fit` take in all the remaining text.
      request.truncateAfter = fit;
      request.enough = [fit, count = size_t{0}](const RawLine&) mutable { return ++count >= fit; };
      lines = run();
      lines.resize(std::min(lines.size(), fit));
    } else {
      lines.resize(fit);
    }
    // The new last line may contain other font sizes and so another height, which makes the
    // earlier bands stale.
    bands = stack(lines, *style);
  }

  layout->length_ = text->length();
  layout->engineData_ = pango;
  double widest = 0;
  size_t runCount = 0;
  for (const RawLine& raw : lines) runCount += raw.runs.size();
  layout->lines_.reserve(lines.size());
  layout->clusters_.reserve(lines.size());
  layout->runs_.reserve(runCount);
  for (size_t i = 0; i < lines.size(); ++i) {
    RawLine& raw = lines[i];
    // Measured up from the band's bottom, so extra line height lands above the text: a band of 0
    // to 20 with a descent of 2.4 has its baseline at 17.6.
    const double baseline = bands[i].second - raw.descent;
    Line line;
    line.origin = Point{raw.x, baseline};
    line.ascent = raw.ascent;
    line.descent = raw.descent;
    line.width = raw.width;
    line.inkBounds = makeRect(raw.ink.minX(), baseline + raw.ink.minY(), raw.ink.width(),
                              raw.ink.height());
    line.range = raw.range;
    layout->lines_.push_back(line);
    layout->clusters_.push_back(std::move(raw.clusters));
    for (TextLayout::Run& r : raw.runs) {
      r.line = i;
      r.origin.y = baseline;
      // The order matters: drawing passes a run's position in runs_ to the Pango helpers as its
      // index.
      layout->runs_.push_back(std::move(r));
    }
    widest = std::max(widest, raw.width);
  }
  layout->usedSize_ = Size{widest, bands.empty() ? 0 : bands[lines.size() - 1].second};
  return layout;
}

size_t TextLayout::lineIndexForCharacterIndex(size_t index) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    // An index equal to a line's end belongs to the next line. Past the last line, the last one is
    // returned.
    if (index < lines_[i].range.end()) return i;
  }
  return lines_.empty() ? 0 : lines_.size() - 1;
}

size_t TextLayout::characterIndexAtPoint(Point p) const {
  if (lines_.empty()) return 0;
  size_t li = lines_.size() - 1;
  for (size_t i = 0; i < lines_.size(); ++i) {
    // Takes the first line whose descent reaches below the point, so a point above the text hits
    // the first line and one below it the last.
    if (p.y < lines_[i].origin.y + lines_[i].descent) {
      li = i;
      break;
    }
  }
  const Line& line = lines_[li];
  const auto& clusters = clusters_[li];
  const double x = p.x - line.origin.x;
  // The line's end: before a closing line break.
  size_t end = line.range.end();
  if (!clusters.empty()) {
    const auto& last = clusters.back();
    // A closing cluster without width, as a line break gets under fixed metrics, is excluded so
    // that the caret stays on this line.
    end = last.width == 0 && last.length > 0 ? last.index : last.index + last.length;
  }
  for (const auto& c : clusters) {
    if (c.width <= 0) continue;
    // The nearer edge wins: for a cluster at 6 that is 6 wide, x = 8 gives its own index and x =
    // 10 the index after it.
    if (x < c.x + c.width / 2) return std::max(c.index, line.range.location);
    if (x < c.x + c.width) return c.index + c.length;
  }
  return end;
}

double TextLayout::caretOffsetForIndex(size_t index) const {
  if (lines_.empty()) return 0;
  const size_t li = lineIndexForCharacterIndex(index);
  const Line& line = lines_[li];
  const auto& clusters = clusters_[li];
  double end = 0;
  for (const auto& c : clusters) {
    // A cluster of length 0 still matches its own index. If none matches, the caret goes to the
    // furthest right edge.
    if (index >= c.index && index < c.index + std::max<size_t>(c.length, 1)) {
      return line.origin.x + c.x;
    }
    end = std::max(end, c.x + c.width);
  }
  return line.origin.x + end;
}

void TextLayout::drawAtPoint(Context& context, Point origin) const {
  for (size_t i = 0; i < runs_.size(); ++i) drawRunAtIndex(i, context, origin);
}

void TextLayout::drawRunAtIndex(size_t index, Context& context, Point origin) const {
  if (index >= runs_.size()) return;
  const Run& run = runs_[index];
  const TextAttributes& a = run.attributes;
  const Line& line = lines_[run.line];
  const Point at{origin.x + run.origin.x, origin.y + run.origin.y};
  // The background is painted before the run's shadow is set, so that shadow applies only to the
  // characters and their rules.
  if (a.backgroundColor) {
    context.setFillColor(a.backgroundColor);
    context.fillRect(makeRect(at.x, at.y - line.ascent, run.width, line.ascent + line.descent));
  }
  context.saveGState();
  if (a.shadow) {
    context.setShadow_blur_color(a.shadow->offset, a.shadow->blurRadius,
                                 a.shadow->color ? a.shadow->color
                                                 : Color::colorWithWhite_alpha(0, 1.0 / 3));
  }
  const Ref<Color> color = a.foregroundColor ? a.foregroundColor : Color::blackColor();
  // Offsets from the baseline with y pointing down: at size 12 the underline lies 1.2 below and
  // the strikeout 3.6 above. Pango's values replace these when it made the layout.
  double underline = 0.1 * fontSizeOf(a), thickness = 0.05 * fontSizeOf(a),
         strikeout = -0.3 * fontSizeOf(a);
  auto* pango = static_cast<const PangoLines*>(engineData_.get());
  if (pango != nullptr) pangoDecorationMetrics(*pango, index, &underline, &thickness, &strikeout);
  context.drawWithCairo([&](cairo_t* cr) {
    cairo_set_source_rgba(cr, color->red(), color->green(), color->blue(), color->alpha());
    cairo_translate(cr, at.x, at.y);
    if (pango != nullptr) {
      drawPangoRun(*pango, run, index, cr);
    } else {
      // Fixed metrics: each character as a box of its advance, 0.7 em tall.
      const double em = fontSizeOf(a);
      for (const auto& c : clusters_[run.line]) {
        // The clusters belong to the whole line, so those of other runs are skipped.
        if (c.index < run.range.location || c.index >= run.range.end() || c.width <= 0) continue;
        const double x = line.origin.x + c.x - run.origin.x;
        // The inset of 0.05 em on each side keeps neighbouring boxes apart: at size 12 a
        // full-width box is 10.8 wide and 8.4 tall.
        cairo_rectangle(cr, x + 0.05 * em, -0.7 * em, c.width - 0.1 * em, 0.7 * em);
      }
      cairo_fill(cr);
    }
    auto rule = [&](UnderlineStyle style, const Ref<Color>& ruleColor, double y) {
      if (style == UnderlineStyle::None) return;
      const Ref<Color>& c = ruleColor ? ruleColor : color;
      cairo_set_source_rgba(cr, c->red(), c->green(), c->blue(), c->alpha());
      cairo_rectangle(cr, 0, y, run.width, thickness);
      // The second rule starts two thicknesses lower, leaving a gap of one thickness between them.
      if (style == UnderlineStyle::Double) cairo_rectangle(cr, 0, y + 2 * thickness, run.width, thickness);
      cairo_fill(cr);
    };
    rule(a.underlineStyle, a.underlineColor, underline);
    rule(a.strikethroughStyle, a.strikethroughColor, strikeout);
  });
  context.restoreGState();
}

}  // namespace pf::gfx
