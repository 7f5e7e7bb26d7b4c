// The two text layout engines behind TextLayout and what they hand over.
// Private to platform/gfx.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/text_layout.h"

typedef struct _cairo cairo_t;

namespace pf::gfx {

// One line as an engine sets it, before lines are stacked: x positions in
// layout coordinates, y relative to the line's baseline.
struct RawLine {
  TextRange range;
  double x = 0;
  double width = 0;
  double ascent = 0;
  double descent = 0;
  Rect ink;  // y relative to the baseline
  std::vector<TextLayout::Cluster> clusters;  // x from the line's origin
  std::vector<TextLayout::Run> runs;          // origin.x in layout coordinates
};

struct LayoutRequest {
  const AttributedString* text = nullptr;
  Size box;
  LineBreakMode mode = LineBreakMode::WordWrapping;
  TextAlignment alignment = TextAlignment::Left;
  // Lines to set with truncation; 0 sets every line without truncation.
  size_t truncateAfter = 0;
  // Called with each line as it is set; once it answers true, the lines
  // after are of no use and an engine may leave them out.
  std::function<bool(const RawLine&)> enough;
  // Pango sets the text in pieces of whole paragraphs of at least this many
  // bytes; 0 sets it in one piece (slower, the same lines).
  size_t pangoPieceBytes = 4096;
  // A paragraph longer than this that runs left to right alone is set in
  // windows of about this many bytes where the box has a width and nothing
  // is truncated; 0 sets each paragraph whole (slower, the same lines).
  size_t pangoWindowBytes = 4096;
};

// What a Pango layout keeps for drawing its runs; opaque elsewhere.
struct PangoLines;

std::vector<RawLine> layoutFixed(const LayoutRequest& request);
std::vector<RawLine> layoutPango(const LayoutRequest& request, std::shared_ptr<PangoLines>* keep);
// Draws the glyphs of run `run` of a Pango layout with its left baseline end
// at (0, 0) of the cairo context's user space.
void drawPangoRun(const PangoLines& lines, const TextLayout::Run& run, size_t runIndex,
                  cairo_t* cr);
// How many Pango layouts set the text.
size_t pangoLayoutCount(const PangoLines& lines);
// Underline position below the baseline and thickness for a run, in points.
void pangoDecorationMetrics(const PangoLines& lines, size_t runIndex, double* underline,
                            double* thickness, double* strikeout);

// True for code points set in a full em by the fixed metrics.
bool isFullWidth(char32_t c);

}  // namespace pf::gfx
