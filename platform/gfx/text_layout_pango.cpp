// The Pango engine of TextLayout.
//
// Each thread has its own font map (Pango's are not shared between threads),
// refreshed when FontManager registers a font. Layouts are measured with
// hinting off, so sizes in points do not depend on the scale a layout is
// later drawn at.
//
// Nearly all the time a long text takes is Pango's own line breaking: it
// shapes every item at least twice (once to measure it, once more when it
// fits), each break it weighs near a line's end once more, and it finds the
// breaks and cursor positions of every character. What is left here is one
// walk over the lines it sets.
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "platform/gfx/font_lookups.h"
#include "platform/gfx/prepared_fonts.h"
#include "platform/gfx/text_layout_engine.h"
#include "platform/runtime/main_loop.h"

namespace pf::gfx {

struct PangoLines {
  // One layout per piece of the text, and for every TextLayout run its glyphs
  // with the text of the piece they index into; all owned by the layouts.
  // A TextLayout run may be a part of a Pango run: glyphs [firstGlyph,
  // endGlyph) of it, in the glyph string's (visual) order.
  struct RunItem {
    PangoGlyphItem* glyphs;
    const char* text;
    int firstGlyph;
    int endGlyph;
  };
  std::vector<PangoLayout*> layouts;
  std::vector<RunItem> runItems;
  PangoLines() = default;
  PangoLines(const PangoLines&) = delete;
  PangoLines& operator=(const PangoLines&) = delete;
  ~PangoLines() {
    for (PangoLayout* layout : layouts) g_object_unref(layout);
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

// A map prepareFontsForMainThread made, until the main thread takes it;
// `mutex` guards the fields.
struct HandedFontMap {
  std::mutex mutex;
  PangoFontMap* map = nullptr;
  uint64_t generation = 0;
  bool closed = false;   // the main thread has a map: later ones are dropped
  bool adopted = false;  // and it is one handed over
};

HandedFontMap& handedFontMap() {
  static auto* const handed = new HandedFontMap();  // never destroyed: threads may outlive statics
  return *handed;
}

// A font map copies fontconfig's sets of fonts the first time it needs
// them, and works from its copy after that. Registered faces are added to
// those sets on the main thread, so a map of another thread takes its copy
// at once, while no face is being added.
void takeFontSetsNow(PangoFontMap* map) {
  std::shared_lock<std::shared_mutex> lock(fontSetsMutex());
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(map, &families, &count);
  g_free(families);
}

PangoFontMap* threadFontMap() {
  thread_local ThreadFontMap local;
  const uint64_t generation = FontManager::generation();
  if (local.map == nullptr && MainLoop::isMainThread()) {
    auto& handed = handedFontMap();
    std::lock_guard<std::mutex> lock(handed.mutex);
    if (handed.map != nullptr) {
      local.map = handed.map;
      local.generation = handed.generation;
      handed.map = nullptr;
      handed.adopted = true;
    }
    handed.closed = true;
  }
  const bool fresh = local.map == nullptr || local.generation != generation;
  if (local.map == nullptr) {
    local.map = pango_cairo_font_map_new();
  } else if (local.generation != generation) {
    if (PANGO_IS_FC_FONT_MAP(local.map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(local.map));
  }
  local.generation = generation;
  if (fresh && !MainLoop::isMainThread()) takeFontSetsNow(local.map);
  return local.map;
}

PangoContext* newContext(PangoFontMap* map = threadFontMap()) {
  PangoContext* context = pango_font_map_create_context(map);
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

double toPoints(int64_t units) { return static_cast<double>(units) / PANGO_SCALE; }

}  // namespace

namespace {

size_t utf8Length(char lead) {
  const auto c = static_cast<unsigned char>(lead);
  return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
}

// Whole paragraphs of the text set by one Pango layout: text [start, end)
// and the line break closing it, up to `next`.
struct Piece {
  size_t start = 0;
  size_t end = 0;
  size_t next = 0;
  // Paragraphs without a strong direction after a right-to-left one, which
  // run right to left as it does.
  bool carriesRtl = false;
  // One long paragraph running left to right alone, which may be set in
  // windows of its lines.
  bool windowed = false;
};

// Whether a paragraph holds no character that runs right to left or opens
// an embedding: its lines then run left to right wherever it is cut.
bool runsLeftToRight(const char* text, size_t length) {
  for (const char* p = text; p < text + length; p = g_utf8_next_char(p)) {
    if (static_cast<unsigned char>(*p) < 0xD6) continue;  // below U+0590: none
    const gunichar c = g_utf8_get_char(p);
    // None either from the Indic scripts to the marks before U+200F, from
    // U+206A to the Hebrew presentation forms (Chinese, Japanese, Korean
    // among them), nor among the full and half width forms: a long Chinese
    // text asks for no character's class.
    if (c < 0x590 || (c >= 0x900 && c < 0x200F) || (c >= 0x206A && c < 0xFB1D) || (c >= 0xFF00 && c < 0x10000)) {
      continue;
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    switch (pango_bidi_type_for_unichar(c)) {
      case PANGO_BIDI_TYPE_L:
      case PANGO_BIDI_TYPE_EN:
      case PANGO_BIDI_TYPE_ES:
      case PANGO_BIDI_TYPE_ET:
      case PANGO_BIDI_TYPE_CS:
      case PANGO_BIDI_TYPE_NSM:
      case PANGO_BIDI_TYPE_BN:
      case PANGO_BIDI_TYPE_B:
      case PANGO_BIDI_TYPE_S:
      case PANGO_BIDI_TYPE_WS:
      case PANGO_BIDI_TYPE_ON: break;
      default: return false;
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  return true;
}

// A piece also closes after this many paragraphs, so short ones cost no
// more than long ones.
constexpr size_t kPieceParagraphs = 32;

// Pango breaks a paragraph's lines one after the other, but for each line
// adds up the widths of all that is left of the item it breaks (a row of
// Chinese is one item), and the layout of a long paragraph outgrows the
// processor's caches: a long paragraph costs time growing faster than its
// length. Set in windows of a few thousand bytes, it costs time in
// proportion to it: a line's breaks depend on the text from its start to a
// few characters past its end, and lines ending this many bytes before a
// window's end are the ones the whole paragraph has.
constexpr size_t kWindowMargin = 64;

// The text in pieces that each hold at least `pieceBytes` bytes or
// kPieceParagraphs paragraphs where the text allows, 0 keeping it in one
// piece. Pango sets each paragraph on its own, but itemizing one counts the
// characters from the start of the layout's text to it, so a long text of
// many paragraphs in one layout costs time quadratic in its length.
// Paragraphs end where Pango ends them; Pango reads no further than a NUL,
// nor does this, and the last piece runs on to the text's end as the last
// line does.
//
// A paragraph without a strong direction takes the one of the paragraph
// before it, which a layout cannot be told at its start: such paragraphs
// after a right-to-left one, at the start of a piece, make a piece of their
// own, set right to left.
//
// With `windowBytes`, a paragraph longer than that is a piece of its own,
// marked to be set in windows where it runs left to right.
std::vector<Piece> piecesOf(const std::string& utf8, size_t pieceBytes, size_t windowBytes = 0) {
  const size_t limit = std::min(utf8.size(), utf8.find('\0'));
  std::vector<Piece> pieces;
  Piece piece;
  bool open = false;
  size_t paragraphs = 0;  // in the open piece
  bool rtlBefore = false;  // the direction a paragraph without one takes
  size_t at = 0;           // where the next paragraph starts
  for (;;) {
    int delimiter = 0, next = 0;
    pango_find_paragraph_boundary(utf8.data() + at, static_cast<int>(limit - at), &delimiter, &next);
    const size_t end = at + static_cast<size_t>(delimiter);
    const size_t after = at + static_cast<size_t>(next);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const PangoDirection strong = pango_find_base_dir(utf8.data() + at, delimiter);
    G_GNUC_END_IGNORE_DEPRECATIONS
    const bool neutral = strong == PANGO_DIRECTION_NEUTRAL;
    const bool carriesRtl = pieceBytes > 0 && neutral && rtlBefore;
    const bool alone = pieceBytes > 0 && windowBytes > 0 && end - at > windowBytes;
    if (open && ((piece.carriesRtl && !neutral) || alone)) {
      pieces.push_back(piece);
      open = false;
    }
    if (!open) {
      piece = Piece{at, end, at, carriesRtl, alone && !carriesRtl && runsLeftToRight(utf8.data() + at, end - at)};
      open = true;
      paragraphs = 0;
    }
    piece.end = end;
    if (delimiter == next) {  // no closing break: the last paragraph
      piece.next = utf8.size();
      pieces.push_back(piece);
      return pieces;
    }
    piece.next = after;
    ++paragraphs;
    if (pieceBytes > 0 && (alone || after - piece.start >= pieceBytes || paragraphs >= kPieceParagraphs)) {
      pieces.push_back(piece);
      open = false;
    }
    if (!neutral) rtlBefore = strong == PANGO_DIRECTION_RTL;
    at = after;
  }
}

void configure(PangoLayout* layout, const LayoutRequest& request, bool carriesRtl) {
  const bool bounded = std::isfinite(request.box.width) && request.box.width > 0;
  if (bounded) pango_layout_set_width(layout, static_cast<int>(request.box.width * PANGO_SCALE));
  pango_layout_set_wrap(layout, request.mode == LineBreakMode::CharWrapping ? PANGO_WRAP_CHAR
                                                                             : PANGO_WRAP_WORD_CHAR);
  // Right-to-left paragraphs swap left and right, which Pango does only
  // where it finds their direction itself.
  const PangoAlignment left = carriesRtl ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
  const PangoAlignment right = carriesRtl ? PANGO_ALIGN_LEFT : PANGO_ALIGN_RIGHT;
  if (carriesRtl) pango_layout_set_auto_dir(layout, false);
  switch (request.alignment) {
    case TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case TextAlignment::Right: pango_layout_set_alignment(layout, right); break;
    case TextAlignment::Justified:
      pango_layout_set_justify(layout, true);
      pango_layout_set_alignment(layout, left);
      break;
    default: pango_layout_set_alignment(layout, left); break;
  }
  if (request.truncateAfter > 0) {
    // A negative height limits the lines of each paragraph, so pieces of
    // whole paragraphs truncate as the whole text would.
    PangoEllipsizeMode mode = PANGO_ELLIPSIZE_END;
    if (request.mode == LineBreakMode::TruncatingHead) mode = PANGO_ELLIPSIZE_START;
    if (request.mode == LineBreakMode::TruncatingMiddle) mode = PANGO_ELLIPSIZE_MIDDLE;
    pango_layout_set_ellipsize(layout, mode);
    pango_layout_set_height(layout, -static_cast<int>(request.truncateAfter));
    if (!bounded) pango_layout_set_width(layout, -1);
  }
}

// The contexts pieces are set in: right to left for the pieces that carry
// that direction. The text's base font is the context's, not the layout's: a
// layout with a font of its own hands Pango a list of attributes for it,
// which Pango then applies to every item and every run it sets; with the
// font in the context, a text in one font is set without any.
struct PieceContexts {
  PangoContext* forDirection[2] = {nullptr, nullptr};  // left to right, right to left
  const PangoFontDescription* base;
  explicit PieceContexts(const PangoFontDescription* baseFont) : base(baseFont) {}
  PieceContexts(const PieceContexts&) = delete;
  PieceContexts& operator=(const PieceContexts&) = delete;
  ~PieceContexts() {
    for (PangoContext* context : forDirection) {
      if (context != nullptr) g_object_unref(context);
    }
  }
  PangoContext* get(bool rtl) {
    PangoContext*& context = forDirection[rtl ? 1 : 0];
    if (context == nullptr) {
      context = newContext();
      if (rtl) pango_context_set_base_dir(context, PANGO_DIRECTION_RTL);
      // The font a layout's own would make: the base font's fields over the
      // context's defaults.
      PangoFontDescription* font = pango_font_description_copy(pango_context_get_font_description(context));
      pango_font_description_merge(font, base, true);
      pango_context_set_font_description(context, font);
      pango_font_description_free(font);
    }
    return context;
  }
};

// Sets `pieces` one after the other into `out`, until `request.enough` says
// the lines reach far enough (a copy of it, so each pass starts afresh).
// Answers whether any line runs right to left.
bool setPieces(LayoutRequest request, const std::vector<Piece>& pieces, PangoLines* lines,
               std::vector<RawLine>* out) {
  const AttributedString& text = *request.text;
  const std::string& utf8 = text.string().utf8();
  const auto& textRuns = text.runs();
  const std::unique_ptr<PangoFontDescription, void (*)(PangoFontDescription*)> base(
      describe(text.attributesAtIndex(0).font), pango_font_description_free);
  PieceContexts contexts(base.get());
  bool anyRtl = false;
  size_t runIndex = 0;   // the first text run not wholly before the piece
  size_t unitStart = 0;  // UTF-16 index of the piece's first byte
  // Per piece, from its first byte: UTF-16 index and character index of
  // every byte, and the byte of every UTF-16 index.
  std::vector<uint32_t> byteToUnit, byteToChar, unitToByte;
  // Left edge of each glyph of a run, and the run's end: wider than Pango's
  // units reach on a line of a few million points.
  std::vector<int64_t> glyphX;

  for (const Piece& piece : pieces) {
    // A long paragraph is set a window of its text at a time; of each window
    // but the last, the lines are kept up to the last line ending well
    // before the window's end, and the next window starts where the first
    // line left out does.
    //
    // Truncated at its end, a long paragraph is set from its start in one
    // window, as long as it takes to hold the lines kept and what the last
    // of them shows before its ellipsis: Pango would otherwise measure all
    // the rest of the paragraph for that line, which costs time in
    // proportion to it and, past some two million points of width,
    // overflows Pango's units (the line then drew its glyphs again from its
    // start).
    const bool truncating = request.truncateAfter > 0;
    size_t window = request.pangoWindowBytes;
    for (size_t from = piece.start;;) {
      size_t cutAt = 0;  // where a window's text ends, 0 for the rest of the piece
      if (piece.windowed && piece.end - from > window + window / 2) {
        cutAt = from + window;
        while ((static_cast<unsigned char>(utf8[cutAt]) & 0xC0) == 0x80) --cutAt;
      }
      const char* bytes = utf8.data() + from;
      const size_t span = (cutAt > 0 ? cutAt : piece.next) - from;
      const size_t length = (cutAt > 0 ? cutAt : piece.end) - from;
      byteToUnit.assign(span + 1, 0);
      byteToChar.assign(span + 1, 0);
      unitToByte.clear();
      {
        uint32_t unit = 0, ch = 0;
        for (size_t b = 0; b < span;) {
          const size_t len = utf8Length(bytes[b]);
          for (size_t k = 0; k < len && b + k < span; ++k) {
            byteToUnit[b + k] = unit;
            byteToChar[b + k] = ch;
          }
          unitToByte.push_back(static_cast<uint32_t>(b));
          if (len == 4) unitToByte.push_back(static_cast<uint32_t>(b));
          unit += len == 4 ? 2 : 1;
          ++ch;
          b += len;
        }
        byteToUnit[span] = unit;
        byteToChar[span] = ch;
        unitToByte.push_back(static_cast<uint32_t>(span));
      }
      const size_t pieceUnits = byteToUnit[span];
      // What a truncating window leaves out of the paragraph and its closing
      // break, which its last line stands for.
      size_t leftInParagraph = 0, leftBreak = 0;
      if (truncating && cutAt > 0) {
        for (size_t b = cutAt; b < piece.next; b += utf8Length(utf8[b])) {
          (b < piece.end ? leftInParagraph : leftBreak) += utf8Length(utf8[b]) == 4 ? 2 : 1;
        }
      }
      auto unitOf = [&](size_t b) { return unitStart + byteToUnit[std::min(b, span)]; };
      auto byteOf = [&](size_t unit) {
        return unitToByte[std::min(unit - std::min(unit, unitStart), unitToByte.size() - 1)];
      };

      PangoLayout* layout = pango_layout_new(contexts.get(piece.carriesRtl));
      lines->layouts.push_back(layout);
      pango_layout_set_text(layout, bytes, static_cast<int>(length));
      // The runs over the piece and its closing break: an empty paragraph is
      // as tall as the font of its line break. Pango is told only where the
      // font changes: an attribute for each run of text in one font, none
      // at all for a piece wholly in the base font. Runs that differ in
      // colour alone are cut from Pango's runs below, cluster by cluster;
      // an attribute per run would cost Pango time growing with the square
      // of their number (thousands of coloured names on one line).
      while (runIndex < textRuns.size() && textRuns[runIndex].range.end() <= unitStart) ++runIndex;
      size_t runsEnd = runIndex;
      while (runsEnd < textRuns.size() && textRuns[runsEnd].range.location < unitStart + pieceUnits) ++runsEnd;
      {
        struct Span {
          PangoFontDescription* font;
          size_t from, to;  // UTF-16 units of the text
        };
        std::vector<Span> spans;
        const Font* last = nullptr;
        for (size_t r = runIndex; r < runsEnd; ++r) {
          const Ref<Font>& f = textRuns[r].attributes.font;
          if (!spans.empty() && f.get() == last) {
            spans.back().to = textRuns[r].range.end();
            continue;
          }
          PangoFontDescription* d = describe(f);
          if (!spans.empty() && pango_font_description_equal(d, spans.back().font)) {
            pango_font_description_free(d);
            spans.back().to = textRuns[r].range.end();
          } else {
            spans.push_back({d, textRuns[r].range.location, textRuns[r].range.end()});
          }
          last = f.get();
        }
        const bool plain = spans.size() == 1 && pango_font_description_equal(spans.front().font, base.get());
        PangoAttrList* list = spans.empty() || plain ? nullptr : pango_attr_list_new();
        for (const Span& span : spans) {
          if (list != nullptr) {
            PangoAttribute* font = pango_attr_font_desc_new(span.font);
            font->start_index = byteOf(span.from);
            font->end_index = byteOf(span.to);
            pango_attr_list_insert(list, font);
          }
          pango_font_description_free(span.font);
        }
        if (list != nullptr) {
          pango_layout_set_attributes(layout, list);
          pango_attr_list_unref(list);
        }
      }
      configure(layout, request, piece.carriesRtl);
      // The lines a window keeps: those ending kWindowMargin bytes or more
      // before its end, where the text cut off can change no break; a
      // window keeping none is set again twice as long.
      size_t keep = SIZE_MAX;
      if (truncating && cutAt > 0) {
        // Taken when the window's last line was cut short, and its ellipsis
        // stands where the text cut off changes nothing: no line before it
        // nor what it shows.
        bool taken = false;
        GSList* lastLine = g_slist_last(pango_layout_get_lines_readonly(layout));
        if (pango_layout_is_ellipsized(layout) && lastLine != nullptr) {
          for (GSList* r = static_cast<PangoLayoutLine*>(lastLine->data)->runs; r != nullptr; r = r->next) {
            const PangoItem* item = static_cast<PangoGlyphItem*>(r->data)->item;
            if ((item->analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS) != 0) {
              taken = static_cast<size_t>(item->offset) + kWindowMargin <= length;
            }
          }
        }
        if (!taken) {
          lines->layouts.pop_back();
          g_object_unref(layout);
          window *= 2;
          continue;
        }
      } else if (cutAt > 0) {
        keep = 0;
        size_t index = 0;
        for (GSList* l = pango_layout_get_lines_readonly(layout); l != nullptr && l->next != nullptr;
             l = l->next) {
          ++index;
          const auto* next = static_cast<const PangoLayoutLine*>(l->next->data);
          if (static_cast<size_t>(next->start_index) + kWindowMargin <= length) keep = index;
        }
        if (keep == 0) {
          lines->layouts.pop_back();
          g_object_unref(layout);
          window *= 2;
          continue;
        }
      }

      // Every figure below comes from one walk over the lines, their runs and
      // their glyph clusters: asking Pango for x positions character by
      // character costs a walk from the start of the text each time.
      const char* layoutText = pango_layout_get_text(layout);
      int attrCount = 0;
      const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &attrCount);
      auto isCursorStop = [&](size_t b) {
        const size_t c = byteToChar[b];
        return c >= static_cast<size_t>(attrCount) || attrs[c].is_cursor_position;
      };
      auto nextByte = [&](size_t b) { return std::min(span, b + utf8Length(bytes[b])); };

      PangoLayoutIter* iter = pango_layout_get_iter(layout);
      GSList* lineNode = pango_layout_get_lines_readonly(layout);
      bool enough = false;
      size_t kept = 0;
      size_t keptEnd = 0;  // the byte after the last line kept
      do {
        PangoLayoutLine* pl = pango_layout_iter_get_line_readonly(iter);
        anyRtl = anyRtl || pl->resolved_dir == PANGO_DIRECTION_RTL;
        PangoRectangle ink, logical;
        pango_layout_iter_get_line_extents(iter, &ink, &logical);
        const int baseline = pango_layout_iter_get_baseline(iter);
        RawLine line;
        line.x = toPoints(logical.x);
        line.width = toPoints(logical.width);
        line.ascent = toPoints(baseline - logical.y);
        line.descent = toPoints(logical.y + logical.height - baseline);
        line.ink = makeRect(toPoints(ink.x), toPoints(ink.y - baseline), toPoints(ink.width),
                            toPoints(ink.height));
        const size_t startByte = std::min(span, static_cast<size_t>(pl->start_index));
        const size_t endByte = std::min(span, startByte + static_cast<size_t>(pl->length));
        // Include a closing line break, which Pango keeps outside the line.
        if (lineNode != nullptr) lineNode = lineNode->next;
        const auto* next = lineNode != nullptr ? static_cast<const PangoLayoutLine*>(lineNode->data) : nullptr;
        const size_t rangeEndByte = next ? std::min(span, static_cast<size_t>(next->start_index)) : span;
        line.range = {unitOf(startByte),
                      unitOf(rangeEndByte) - unitOf(startByte) + (next ? 0 : leftInParagraph + leftBreak)};
        line.clusters.reserve(byteToChar[rangeEndByte] - byteToChar[startByte] + 1);

        // Runs in visual order, and the character boundaries within each: a
        // glyph cluster's width is shared evenly by the cursor positions it
        // holds (a ligature of two letters gives each half), and characters
        // that are no cursor position (combining marks) belong to the one
        // before them.
        int64_t runX = 0;  // from the line's start, in Pango units
        for (GSList* r = pl->runs; r != nullptr; r = r->next) {
          auto* item = static_cast<PangoGlyphItem*>(r->data);
          const size_t b0 = std::min(span, static_cast<size_t>(item->item->offset));
          const size_t b1 = std::min(span, b0 + static_cast<size_t>(item->item->length));
          const PangoGlyphString* glyphs = item->glyphs;
          glyphX.assign(static_cast<size_t>(glyphs->num_glyphs) + 1, 0);
          for (int g = 0; g < glyphs->num_glyphs; ++g) {
            glyphX[static_cast<size_t>(g) + 1] = glyphX[static_cast<size_t>(g)] + glyphs->glyphs[g].geometry.width;
          }
          const bool rtl = (item->item->analysis.level % 2) != 0;
          const bool ellipsis = (item->item->analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS) != 0;
          // The Pango run in pieces of one text run each: the text's runs
          // cut it at the first cluster that starts in another one (a
          // ligature across their boundary stays whole in the first).
          TextLayout::Run part;
          TextRange partAttributes;
          int partLo = 0, partHi = 0;  // its glyphs
          bool open = false;
          auto closePart = [&] {
            if (!open) return;
            part.origin = Point{line.x + toPoints(runX + glyphX[static_cast<size_t>(partLo)]), 0};
            part.width = toPoints(glyphX[static_cast<size_t>(partHi)] - glyphX[static_cast<size_t>(partLo)]);
            line.runs.push_back(std::move(part));
            lines->runItems.push_back({item, layoutText, partLo, partHi});
            open = false;
          };
          PangoGlyphItemIter cluster;
          for (gboolean more = pango_glyph_item_iter_init_start(&cluster, item, layoutText); more;
               more = pango_glyph_item_iter_next_cluster(&cluster)) {
            const int lo = rtl ? cluster.end_glyph + 1 : cluster.start_glyph;
            const int hi = rtl ? cluster.start_glyph + 1 : cluster.end_glyph;
            const int64_t x0 = runX + glyphX[static_cast<size_t>(std::max(0, lo))];
            const int64_t x1 = runX + glyphX[static_cast<size_t>(std::max(lo, hi))];
            const size_t c0 = std::min(span, static_cast<size_t>(cluster.start_index));
            const size_t c1 = std::min(span, static_cast<size_t>(cluster.end_index));
            {
              const size_t u0 = unitOf(c0), u1 = unitOf(c1);
              if (!open || u0 < partAttributes.location || u0 >= partAttributes.end()) {
                closePart();
                part = TextLayout::Run{};
                part.attributes = text.attributesAtIndex(u0, &partAttributes);
                part.range = {u0, u1 - u0};
                partLo = std::max(0, lo);
                partHi = std::max(partLo, hi);
                open = true;
              } else {
                part.range.location = std::min(part.range.location, u0);
                part.range.length = std::max(part.range.end(), u1) - part.range.location;
                partLo = std::min(partLo, std::max(0, lo));
                partHi = std::max(partHi, std::max(lo, hi));
              }
            }
            if (ellipsis) {
              // One place for all it hides, however long.
              const size_t more = c1 >= length ? leftInParagraph : 0;
              part.range.length += more;
              line.clusters.push_back({unitOf(c0), unitOf(c1) - unitOf(c0) + more, toPoints(x0), toPoints(x1 - x0)});
              continue;
            }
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
              c.index = unitOf(b);
              c.length = unitOf(e) - unitOf(b);
              c.width = share;
              c.x = rtl ? toPoints(x1) - share * static_cast<double>(k + 1)
                        : toPoints(x0) + share * static_cast<double>(k);
              line.clusters.push_back(c);
              ++k;
              b = e;
            }
          }
          if (!open) {  // no cluster: the run as Pango has it
            part = TextLayout::Run{};
            part.range = {unitOf(b0), unitOf(b1) - unitOf(b0)};
            part.attributes = text.attributesAtIndex(part.range.location);
            partLo = 0;
            partHi = glyphs->num_glyphs;
            open = true;
          }
          closePart();
          runX += glyphX.back();
        }
        // Logical order, as callers walk them (a left-to-right line has it).
        auto inOrder = [](const TextLayout::Cluster& a, const TextLayout::Cluster& b) { return a.index < b.index; };
        if (!std::is_sorted(line.clusters.begin(), line.clusters.end(), inOrder)) {
          std::stable_sort(line.clusters.begin(), line.clusters.end(), inOrder);
        }
        if (rangeEndByte > endByte) {
          line.clusters.push_back({unitOf(endByte), unitOf(rangeEndByte) - unitOf(endByte), line.width, 0});
        } else if (next == nullptr && leftBreak > 0) {
          line.clusters.push_back({unitOf(span) + leftInParagraph, leftBreak, line.width, 0});
        }
        out->push_back(std::move(line));
        enough = request.enough && request.enough(out->back());
        keptEnd = rangeEndByte;
      } while (!enough && ++kept < keep && pango_layout_iter_next_line(iter));
      pango_layout_iter_free(iter);
      if (enough) return anyRtl;
      if (cutAt > 0 && !truncating) {
        unitStart += byteToUnit[keptEnd];
        from += keptEnd;
        continue;
      }
      unitStart += pieceUnits + leftInParagraph + leftBreak;
      break;
    }
  }
  return anyRtl;
}

}  // namespace

std::vector<RawLine> layoutPango(const LayoutRequest& request, std::shared_ptr<PangoLines>* keep) {
  auto lines = std::make_shared<PangoLines>();
  *keep = lines;
  const std::string& utf8 = request.text->string().utf8();
  if (utf8.empty()) return {};
  // Without a width, lines other than left-aligned ones stand against the
  // widest line of the whole text: that takes the text in one piece.
  const bool bounded = std::isfinite(request.box.width) && request.box.width > 0;
  const bool alignsToWidest = !bounded && (request.alignment == TextAlignment::Center ||
                                           request.alignment == TextAlignment::Right);
  // Windows of a paragraph only where its lines wrap at the box's width, and
  // none is truncated or only its end is: an ellipsis at its start or in
  // its middle shows what the paragraph ends with.
  const bool windows =
      bounded && (request.truncateAfter == 0 || request.mode == LineBreakMode::TruncatingTail);
  std::vector<Piece> pieces = piecesOf(utf8, alignsToWidest ? 0 : request.pangoPieceBytes,
                                       windows ? request.pangoWindowBytes : 0);
  std::vector<RawLine> out;
  const bool rtl = setPieces(request, pieces, lines.get(), &out);
  if (rtl && !bounded && pieces.size() > 1) {
    // A right-to-left paragraph is aligned to the right.
    out.clear();
    lines = std::make_shared<PangoLines>();
    *keep = lines;
    setPieces(request, piecesOf(utf8, 0), lines.get(), &out);
  }
  return out;
}

void drawPangoRun(const PangoLines& lines, const TextLayout::Run& run, size_t runIndex,
                  cairo_t* cr) {
  if (runIndex >= lines.runItems.size()) return;
  const PangoLines::RunItem& part = lines.runItems[runIndex];
  cairo_move_to(cr, 0, 0);
  PangoGlyphString* all = part.glyphs->glyphs;
  if (part.firstGlyph == 0 && part.endGlyph == all->num_glyphs) {
    pango_cairo_show_glyph_item(cr, part.text, part.glyphs);
    return;
  }
  // A part of the run: its glyphs alone, read in place.
  PangoGlyphString some{};
  some.num_glyphs = part.endGlyph - part.firstGlyph;
  some.glyphs = all->glyphs + part.firstGlyph;
  some.log_clusters = all->log_clusters + part.firstGlyph;
  if (some.num_glyphs > 0) pango_cairo_show_glyph_string(cr, part.glyphs->item->analysis.font, &some);
}

size_t pangoLayoutCount(const PangoLines& lines) { return lines.layouts.size(); }

void pangoDecorationMetrics(const PangoLines& lines, size_t runIndex, double* underline,
                            double* thickness, double* strikeout) {
  if (runIndex >= lines.runItems.size()) return;
  PangoFont* font = lines.runItems[runIndex].glyphs->item->analysis.font;
  if (font == nullptr) return;
  PangoFontMetrics* metrics = pango_font_get_metrics(font, nullptr);
  *underline = -toPoints(pango_font_metrics_get_underline_position(metrics));
  *thickness = std::max(toPoints(pango_font_metrics_get_underline_thickness(metrics)), 0.5);
  *strikeout = -toPoints(pango_font_metrics_get_strikethrough_position(metrics));
  pango_font_metrics_unref(metrics);
}

namespace {

// Sets each of `samples` in each of `fonts` through `map`, as setPieces sets
// a text: the font in the context, over the context's defaults, so the faces
// found (and the font sets sorted) are those a later text asks for.
void setSamples(PangoFontMap* map, const std::vector<Ref<Font>>& fonts, const std::vector<std::string>& samples) {
  for (const Ref<Font>& font : fonts) {
    PangoContext* context = newContext(map);
    PangoFontDescription* description = pango_font_description_copy(pango_context_get_font_description(context));
    PangoFontDescription* wanted = describe(font);
    pango_font_description_merge(description, wanted, true);
    pango_context_set_font_description(context, description);
    for (const std::string& sample : samples) {
      PangoLayout* layout = pango_layout_new(context);
      pango_layout_set_text(layout, sample.data(), static_cast<int>(sample.size()));
      int logCount = 0;
      pango_layout_get_log_attrs_readonly(layout, &logCount);
      PangoRectangle ink, logical;
      pango_layout_get_extents(layout, &ink, &logical);
      g_object_unref(layout);
    }
    pango_font_description_free(wanted);
    pango_font_description_free(description);
    g_object_unref(context);
  }
}

}  // namespace

void prepareFontsForMainThread(const std::vector<Ref<Font>>& fonts, const std::vector<std::string>& samples) {
  if (TextLayout::usesFixedMetrics()) return;
  const uint64_t generation = FontManager::generation();
  PangoFontMap* map = pango_cairo_font_map_new();
  takeFontSetsNow(map);
  setSamples(map, fonts, samples);
  auto& handed = handedFontMap();
  PangoFontMap* dropped = nullptr;
  {
    std::lock_guard<std::mutex> lock(handed.mutex);
    if (handed.closed) {
      dropped = map;
    } else {
      dropped = handed.map;
      handed.map = map;
      handed.generation = generation;
    }
  }
  if (dropped != nullptr) g_object_unref(dropped);
}

void prepareFonts(const std::vector<Ref<Font>>& fonts, const std::vector<std::string>& samples) {
  if (TextLayout::usesFixedMetrics()) return;
  setSamples(threadFontMap(), fonts, samples);
}

bool mainThreadUsesPreparedFonts() {
  auto& handed = handedFontMap();
  std::lock_guard<std::mutex> lock(handed.mutex);
  return handed.adopted;
}

}  // namespace pf::gfx
