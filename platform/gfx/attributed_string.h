// Text with attributes for drawing: pf::gfx::AttributedString and the
// ParagraphStyle its paragraphs are set in.
//
// Ranges count UTF-16 units, like pf::String. Attributes cover the whole
// text in runs; setting attributes on a range splits the runs around it. The
// paragraph style of the text's first run governs the whole layout. Both
// classes are plain values in objects: one thread at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/core/pf_string.h"
#include "platform/gfx/color.h"
#include "platform/gfx/font.h"

namespace pf::gfx {

enum class TextAlignment { Left, Center, Right, Justified, Natural };

enum class LineBreakMode {
  WordWrapping,
  CharWrapping,
  Clipping,
  TruncatingHead,
  TruncatingTail,
  TruncatingMiddle,
};

struct TextRange {
  size_t location = 0;
  size_t length = 0;
  size_t end() const { return location + length; }
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

class ParagraphStyle : public Object {
 public:
  static Ref<ParagraphStyle> defaultParagraphStyle() { return make<ParagraphStyle>(); }
  std::string className() const override { return "ParagraphStyle"; }
  Ref<ParagraphStyle> copy() const;

  TextAlignment alignment = TextAlignment::Natural;
  LineBreakMode lineBreakMode = LineBreakMode::WordWrapping;
  // Points added between lines (not after the last).
  double lineSpacing = 0;
  // Bounds of every line's height; 0 leaves that side open.
  double minimumLineHeight = 0;
  double maximumLineHeight = 0;
};

struct TextShadow {
  Size offset;
  double blurRadius = 0;
  Ref<Color> color;  // null: black at a third of full alpha
};

enum class UnderlineStyle { None, Single, Double };

struct TextAttributes {
  Ref<Font> font;  // null: the system font at 12 points
  Ref<Color> foregroundColor;  // null: black
  Ref<Color> backgroundColor;  // null: none
  Ref<ParagraphStyle> paragraphStyle;  // null: the default style
  UnderlineStyle underlineStyle = UnderlineStyle::None;
  Ref<Color> underlineColor;  // null: the foreground colour
  UnderlineStyle strikethroughStyle = UnderlineStyle::None;
  Ref<Color> strikethroughColor;
  std::optional<TextShadow> shadow;
};

class AttributedString : public Object {
 public:
  struct Run {
    TextRange range;
    TextAttributes attributes;
  };

  static Ref<AttributedString> attributedStringWithString_attributes(
      const String& text, const TextAttributes& attributes = {});
  std::string className() const override { return "AttributedString"; }
  Ref<AttributedString> copy() const;

  const String& string() const { return text_; }
  size_t length() const { return text_.length(); }
  // Every run in order; together they cover the text (none for empty text).
  const std::vector<Run>& runs() const { return runs_; }
  // The attributes at `index` (the last run's past the end; defaults for
  // empty text), and the run's range.
  const TextAttributes& attributesAtIndex(size_t index, TextRange* effective = nullptr) const;

  // The range is clamped to the text.
  void setAttributes_range(const TextAttributes& attributes, TextRange range);
  void appendString_attributes(const String& text, const TextAttributes& attributes);
  void appendAttributedString(const Ref<AttributedString>& other);

 private:
  String text_;
  std::vector<Run> runs_;
};

}  // namespace pf::gfx
