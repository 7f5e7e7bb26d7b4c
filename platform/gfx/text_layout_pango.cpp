// The Pango engine of TextLayout.
//
// Each thread has its own font map (Pango's are not shared between threads),
// refreshed when FontManager registers a font. Layouts are measured with
// hinting off, so sizes in points do not depend on the scale a layout is
// later drawn at.
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>

#include "platform/gfx/text_layout_engine.h"

namespace pf::gfx {

struct PangoLines {
  PangoLayout* layout = nullptr;
  std::vector<PangoGlyphItem*> runItems;  // per TextLayout run; owned by `layout`
  ~PangoLines() {
    if (layout != nullptr) g_object_unref(layout);
  }
};

namespace {

struct ThreadFontMap {
  PangoFontMap* map = nullptr;
  uint64_t generation = 0;
  ~ThreadFontMap() {
    if (map != nullptr) g_object_unref(map);
  }
};

PangoFontMap* threadFontMap() {
  thread_local ThreadFontMap local;
  const uint64_t generation = FontManager::generation();
  if (local.map == nullptr) {
    local.map = pango_cairo_font_map_new();
    local.generation = generation;
  } else if (local.generation != generation) {
    if (PANGO_IS_FC_FONT_MAP(local.map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(local.map));
    local.generation = generation;
  }
  return local.map;
}

PangoContext* newContext() {
  PangoContext* context = pango_font_map_create_context(threadFontMap());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  // One pango unit per 1/PANGO_SCALE point: sizes are given absolutely.
  pango_cairo_context_set_resolution(context, 72);
  return context;
}

constexpr double kDefaultFontSize = 12;

PangoFontDescription* describe(const Ref<Font>& font) {
  PangoFontDescription* d = pango_font_description_new();
  const Ref<Font> f = font ? font : Font::systemFontOfSize(kDefaultFontSize);
  if (f) {
    pango_font_description_set_family(d, f->familyName().c_str());
    pango_font_description_set_weight(d, static_cast<PangoWeight>(f->weight()));
    pango_font_description_set_style(d, f->isItalic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  }
  pango_font_description_set_absolute_size(d, (f ? f->pointSize() : kDefaultFontSize) * PANGO_SCALE);
  return d;
}

double toPoints(int units) { return static_cast<double>(units) / PANGO_SCALE; }

}  // namespace

std::vector<RawLine> layoutPango(const LayoutRequest& request, std::shared_ptr<PangoLines>* keep) {
  const AttributedString& text = *request.text;
  const std::string& utf8 = text.string().utf8();
  // UTF-16 index of every byte that starts a character, and back.
  std::vector<size_t> byteToUnit(utf8.size() + 1, 0);
  std::vector<size_t> unitToByte;
  {
    size_t unit = 0;
    for (size_t b = 0; b < utf8.size();) {
      const unsigned char lead = static_cast<unsigned char>(utf8[b]);
      const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      const size_t units = len == 4 ? 2 : 1;
      for (size_t k = 0; k < len && b + k < utf8.size(); ++k) byteToUnit[b + k] = unit;
      for (size_t u = 0; u < units; ++u) unitToByte.push_back(b);
      unit += units;
      b += len;
    }
    byteToUnit[utf8.size()] = unit;
    unitToByte.push_back(utf8.size());
  }
  auto byteOf = [&](size_t unit) { return unitToByte[std::min(unit, unitToByte.size() - 1)]; };

  auto lines = std::make_shared<PangoLines>();
  PangoContext* context = newContext();
  lines->layout = pango_layout_new(context);
  g_object_unref(context);
  PangoLayout* layout = lines->layout;
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));

  PangoAttrList* list = pango_attr_list_new();
  const TextAttributes& first = text.attributesAtIndex(0);
  PangoFontDescription* base = describe(first.font);
  pango_layout_set_font_description(layout, base);
  pango_font_description_free(base);
  for (const auto& run : text.runs()) {
    const guint start = static_cast<guint>(byteOf(run.range.location));
    const guint end = static_cast<guint>(byteOf(run.range.end()));
    PangoFontDescription* d = describe(run.attributes.font);
    PangoAttribute* font = pango_attr_font_desc_new(d);
    pango_font_description_free(d);
    font->start_index = start;
    font->end_index = end;
    pango_attr_list_insert(list, font);
  }
  pango_layout_set_attributes(layout, list);
  pango_attr_list_unref(list);

  const bool bounded = std::isfinite(request.box.width) && request.box.width > 0;
  if (bounded) pango_layout_set_width(layout, static_cast<int>(request.box.width * PANGO_SCALE));
  pango_layout_set_wrap(layout, request.mode == LineBreakMode::CharWrapping ? PANGO_WRAP_CHAR
                                                                             : PANGO_WRAP_WORD_CHAR);
  switch (request.alignment) {
    case TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    case TextAlignment::Justified:
      pango_layout_set_justify(layout, true);
      pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
      break;
    default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
  }
  if (request.truncateAfter > 0) {
    PangoEllipsizeMode mode = PANGO_ELLIPSIZE_END;
    if (request.mode == LineBreakMode::TruncatingHead) mode = PANGO_ELLIPSIZE_START;
    if (request.mode == LineBreakMode::TruncatingMiddle) mode = PANGO_ELLIPSIZE_MIDDLE;
    pango_layout_set_ellipsize(layout, mode);
    pango_layout_set_height(layout, -static_cast<int>(request.truncateAfter));
    if (!bounded) pango_layout_set_width(layout, -1);
  }

  std::vector<RawLine> out;
  // Every figure below comes from one walk over the lines, their runs and
  // their glyph clusters: asking Pango for x positions character by
  // character costs a walk from the start of the text each time, which made
  // long texts quadratic.
  int attrCount = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &attrCount);
  std::vector<size_t> byteToChar(utf8.size() + 1, 0);
  {
    size_t ch = 0;
    for (size_t b = 0; b < utf8.size(); ++b) {
      if ((static_cast<unsigned char>(utf8[b]) & 0xC0) != 0x80 && b > 0) ++ch;
      byteToChar[b] = ch;
    }
    byteToChar[utf8.size()] = utf8.empty() ? 0 : ch + 1;
  }
  auto isCursorStop = [&](size_t byte) {
    const size_t c = byteToChar[byte];
    return c >= static_cast<size_t>(attrCount) || attrs[c].is_cursor_position;
  };
  auto nextByte = [&](size_t b) {
    const unsigned char lead = static_cast<unsigned char>(utf8[b]);
    const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return std::min(utf8.size(), b + len);
  };

  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  GSList* lineNode = pango_layout_get_lines_readonly(layout);
  size_t lineIndex = 0;
  std::vector<int> glyphX;  // left edge of each glyph of a run, and the run's end
  do {
    PangoLayoutLine* pl = pango_layout_iter_get_line_readonly(iter);
    PangoRectangle ink, logical;
    pango_layout_iter_get_line_extents(iter, &ink, &logical);
    const int baseline = pango_layout_iter_get_baseline(iter);
    RawLine line;
    line.pangoLine = lineIndex++;
    line.x = toPoints(logical.x);
    line.width = toPoints(logical.width);
    line.ascent = toPoints(baseline - logical.y);
    line.descent = toPoints(logical.y + logical.height - baseline);
    line.ink = makeRect(toPoints(ink.x), toPoints(ink.y - baseline), toPoints(ink.width),
                        toPoints(ink.height));
    const size_t startByte = std::min(utf8.size(), static_cast<size_t>(pl->start_index));
    const size_t endByte = std::min(utf8.size(), startByte + static_cast<size_t>(pl->length));
    // Include a closing line break, which Pango keeps outside the line.
    if (lineNode != nullptr) lineNode = lineNode->next;
    const auto* next = lineNode != nullptr ? static_cast<const PangoLayoutLine*>(lineNode->data) : nullptr;
    const size_t rangeEndByte = next ? std::min(utf8.size(), static_cast<size_t>(next->start_index))
                                     : utf8.size();
    line.range = {byteToUnit[startByte], byteToUnit[rangeEndByte] - byteToUnit[startByte]};

    // Runs in visual order, and the character boundaries within each: a
    // glyph cluster's width is shared evenly by the cursor positions it
    // holds (a ligature of two letters gives each half), and characters
    // that are no cursor position (combining marks) belong to the one
    // before them.
    int runX = 0;  // from the line's start, in Pango units
    for (GSList* r = pl->runs; r != nullptr; r = r->next) {
      auto* item = static_cast<PangoGlyphItem*>(r->data);
      const size_t b0 = std::min(utf8.size(), static_cast<size_t>(item->item->offset));
      const size_t b1 = std::min(utf8.size(), b0 + static_cast<size_t>(item->item->length));
      const PangoGlyphString* glyphs = item->glyphs;
      glyphX.assign(static_cast<size_t>(glyphs->num_glyphs) + 1, 0);
      for (int g = 0; g < glyphs->num_glyphs; ++g) {
        glyphX[static_cast<size_t>(g) + 1] = glyphX[static_cast<size_t>(g)] + glyphs->glyphs[g].geometry.width;
      }
      const bool rtl = (item->item->analysis.level % 2) != 0;
      PangoGlyphItemIter cluster;
      for (gboolean more = pango_glyph_item_iter_init_start(&cluster, item, utf8.c_str()); more;
           more = pango_glyph_item_iter_next_cluster(&cluster)) {
        const int lo = rtl ? cluster.end_glyph + 1 : cluster.start_glyph;
        const int hi = rtl ? cluster.start_glyph + 1 : cluster.end_glyph;
        const int x0 = runX + glyphX[static_cast<size_t>(std::max(0, lo))];
        const int x1 = runX + glyphX[static_cast<size_t>(std::max(lo, hi))];
        const size_t c0 = std::min(utf8.size(), static_cast<size_t>(cluster.start_index));
        const size_t c1 = std::min(utf8.size(), static_cast<size_t>(cluster.end_index));
        size_t stops = 0;
        for (size_t b = c0; b < c1; b = nextByte(b)) {
          if (b == c0 || isCursorStop(b)) ++stops;
        }
        if (stops == 0) continue;
        const double share = toPoints(x1 - x0) / static_cast<double>(stops);
        size_t k = 0;
        for (size_t b = c0; b < c1;) {
          size_t e = nextByte(b);
          while (e < c1 && !isCursorStop(e)) e = nextByte(e);
          TextLayout::Cluster c;
          c.index = byteToUnit[b];
          c.length = byteToUnit[e] - byteToUnit[b];
          c.width = share;
          c.x = rtl ? toPoints(x1) - share * static_cast<double>(k + 1)
                    : toPoints(x0) + share * static_cast<double>(k);
          line.clusters.push_back(c);
          ++k;
          b = e;
        }
      }
      TextLayout::Run run;
      run.range = {byteToUnit[b0], byteToUnit[b1] - byteToUnit[b0]};
      run.origin = Point{line.x + toPoints(runX), 0};
      run.width = toPoints(glyphX.back());
      run.attributes = text.attributesAtIndex(run.range.location);
      runX += glyphX.back();
      line.runs.push_back(run);
      lines->runItems.push_back(item);
    }
    // Logical order, as callers walk them.
    std::stable_sort(line.clusters.begin(), line.clusters.end(),
                     [](const TextLayout::Cluster& a, const TextLayout::Cluster& b) { return a.index < b.index; });
    if (rangeEndByte > endByte) {
      line.clusters.push_back({byteToUnit[endByte], byteToUnit[rangeEndByte] - byteToUnit[endByte],
                               line.width, 0});
    }
    out.push_back(std::move(line));
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  if (utf8.empty()) {
    out.clear();
    lines->runItems.clear();
  }
  *keep = lines;
  return out;
}

void drawPangoRun(const PangoLines& lines, const TextLayout::Run& run, size_t runIndex,
                  cairo_t* cr) {
  if (runIndex >= lines.runItems.size()) return;
  cairo_move_to(cr, 0, 0);
  pango_cairo_show_glyph_item(cr, pango_layout_get_text(lines.layout), lines.runItems[runIndex]);
}

void pangoDecorationMetrics(const PangoLines& lines, size_t runIndex, double* underline,
                            double* thickness, double* strikeout) {
  if (runIndex >= lines.runItems.size()) return;
  PangoFont* font = lines.runItems[runIndex]->item->analysis.font;
  if (font == nullptr) return;
  PangoFontMetrics* metrics = pango_font_get_metrics(font, nullptr);
  *underline = -toPoints(pango_font_metrics_get_underline_position(metrics));
  *thickness = std::max(toPoints(pango_font_metrics_get_underline_thickness(metrics)), 0.5);
  *strikeout = -toPoints(pango_font_metrics_get_strikethrough_position(metrics));
  pango_font_metrics_unref(metrics);
}

}  // namespace pf::gfx
