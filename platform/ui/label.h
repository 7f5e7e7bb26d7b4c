// pf::ui::Label: a view showing read-only text.
//
// The text is plain (`text` in `font`, `textColor`, `textAlignment`) or
// attributed (`attributedText`, whose attributes win); setting either
// replaces the other. `numberOfLines` limits the lines (0: as many as fit);
// `lineBreakMode` wraps or truncates the last line shown. The text block is
// centred vertically in the bounds; lines beyond the bounds are left out.
// A label draws its text into its backing store, so a change of text
// redraws (and damages) only the label. Main thread only.
#pragma once

#include "platform/core/pf_string.h"
#include "platform/gfx/attributed_string.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/view.h"

namespace pf::ui {

class Label : public View {
 public:
  std::string className() const override { return "Label"; }
  bool initWithFrame(const Rect& frame) override;
  static Ref<Label> labelWithFrame(const Rect& frame) {
    return make<Label>(&Label::initWithFrame, frame);
  }

  // The plain text (of the attributed text, when that was set).
  const String& text() const { return text_; }
  // Virtual so that labels which style their text (line heights, word
  // ranges) do so whichever type the caller holds.
  virtual void setText(const String& text);
  // Null until set; the text then keeps these attributes.
  const Ref<gfx::AttributedString>& attributedText() const { return attributedText_; }
  void setAttributedText(const Ref<gfx::AttributedString>& text);
  const Ref<gfx::Font>& font() const { return font_; }
  void setFont(const Ref<gfx::Font>& font);
  const Ref<gfx::Color>& textColor() const { return textColor_; }
  void setTextColor(const Ref<gfx::Color>& color);
  gfx::TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(gfx::TextAlignment alignment);
  gfx::LineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(gfx::LineBreakMode mode);
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int lines);  // negative counts as 0
  // A hard shadow under the glyphs; null for none.
  const Ref<gfx::Color>& shadowColor() const { return shadowColor_; }
  void setShadowColor(const Ref<gfx::Color>& color);
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size offset);

  // Where the text goes within `bounds` with at most `lines` lines (0: no
  // limit): as wide as its widest line, centred vertically.
  Rect textRectForBounds_limitedToNumberOfLines(const Rect& bounds, int lines) const;
  // Draws the text set in `rect` at its top left.
  virtual void drawTextInRect(const Rect& rect);
  void drawRect(const Rect& rect) override;
  // The text's size on as many lines as `numberOfLines` allows within the
  // width (any width for a one-line label), rounded up to whole points.
  Size sizeThatFits(Size size) const override;

  // The layout the label shows now (bounds width, its line limit).
  Ref<gfx::TextLayout> currentLayout() const;

 private:
  Ref<gfx::AttributedString> effectiveText() const;
  Ref<gfx::TextLayout> layoutIn(Size box, int lines) const;
  void textChanged();

  String text_;
  Ref<gfx::AttributedString> attributedText_;
  Ref<gfx::Font> font_;
  Ref<gfx::Color> textColor_;
  gfx::TextAlignment alignment_ = gfx::TextAlignment::Natural;
  gfx::LineBreakMode lineBreakMode_ = gfx::LineBreakMode::TruncatingTail;
  int numberOfLines_ = 1;
  Ref<gfx::Color> shadowColor_;
  Size shadowOffset_{0, -1};
  // The last layout made, for the box and line limit it was made for.
  mutable Ref<gfx::TextLayout> cached_;
  mutable Size cachedBox_;
  mutable int cachedLines_ = -1;
};

}  // namespace pf::ui
