// pf::gfx::TextLayout: an attributed string set into lines within a box.
//
// Text is measured and drawn with Pango. Logic tests can switch the whole
// process to fixed metrics instead (setUsesFixedMetrics): every character
// is 1 em wide when it is full-width (CJK, kana, Hangul, full-width forms)
// and 0.5 em otherwise, lines have an ascent of 1 em and a descent of
// 0.2 em, and lines break where libunibreak allows. Sizes then follow from
// the text alone, on every machine; drawing shows each character as a box.
//
// All positions are points with the origin at the top left of the box; a
// line's origin is the left end of its baseline. Indexes count UTF-16 units.
// A layout belongs to one thread at a time and never changes once made.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/gfx/attributed_string.h"

namespace pf::gfx {

class Context;

class TextLayout : public Object {
 public:
  struct Line {
    Point origin;  // left end of the baseline
    double ascent = 0;
    double descent = 0;  // positive, below the baseline
    double width = 0;    // of the characters set, trailing spaces excluded
    Rect inkBounds;      // what the glyphs cover, in layout coordinates
    TextRange range;     // the characters the line stands for (a truncated
                         // line stands for all it hides)
  };
  struct Run {
    size_t line = 0;
    TextRange range;
    Point origin;  // left end on the line's baseline
    double width = 0;
    TextAttributes attributes;
  };

  // `box`: a width of 0 (or infinity) sets every paragraph on one line; a
  // height of 0 (or infinity) sets no height limit. `maximumLines` 0 means
  // no limit. Lines that do not fit are left out; with a truncating line
  // break mode the last line that fits ends in an ellipsis.
  static Ref<TextLayout> layoutWithAttributedString_size_maximumLines(
      const Ref<AttributedString>& text, Size box, size_t maximumLines);
  // The same for plain text in one font and colour.
  static Ref<TextLayout> layoutWithString_font_size_maximumLines(const String& text,
                                                                 const Ref<Font>& font, Size box,
                                                                 size_t maximumLines);

  // Process-wide; set by test fixtures before any layout is made.
  static void setUsesFixedMetrics(bool fixed);
  static bool usesFixedMetrics();

  ~TextLayout() override;
  std::string className() const override { return "TextLayout"; }

  const std::vector<Line>& lines() const { return lines_; }
  const std::vector<Run>& runs() const { return runs_; }
  // The widest line and the bottom of the last line.
  Size usedSize() const { return usedSize_; }
  // Whether lines were left out or truncated.
  bool isTruncated() const { return truncated_; }

  // The index of the character boundary nearest to `p`: a point above the
  // text gives its first line, below its last line; left of a line its
  // start, right of it its end (before a closing line break).
  size_t characterIndexAtPoint(Point p) const;
  // Where the caret stands before the character at `index`, as x in layout
  // coordinates; an index inside a surrogate pair stands before the pair.
  // The text's length gives the end of the last line.
  double caretOffsetForIndex(size_t index) const;
  // The line holding `index` (the last line for the text's length).
  size_t lineIndexForCharacterIndex(size_t index) const;

  // Draws into `context` with the layout's origin at `origin`: backgrounds,
  // shadows, glyphs, underlines and strike-throughs.
  void drawAtPoint(Context& context, Point origin) const;
  // Draws run `index` alone (nothing for an index out of range).
  void drawRunAtIndex(size_t index, Context& context, Point origin) const;

  // Where each character boundary of a line stands: `x` of the unit at
  // `index` from the line's origin, `width` up to the next boundary.
  struct Cluster {
    size_t index = 0;
    size_t length = 0;
    double x = 0;
    double width = 0;
  };
  // Public for the two layout engines; not for callers.
  struct Engine;

 private:
  std::vector<Line> lines_;
  std::vector<std::vector<Cluster>> clusters_;  // per line
  std::vector<Run> runs_;
  Size usedSize_;
  bool truncated_ = false;
  size_t length_ = 0;
  std::shared_ptr<void> engineData_;  // what drawing needs (Pango's layout)
  friend struct Engine;
};

}  // namespace pf::gfx
