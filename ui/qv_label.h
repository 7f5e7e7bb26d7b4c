// QVLabel: a label whose text is always set as attributed text with the
// font's line height on every line and a settable spacing between lines,
// with an optional line drawn across the text (a crossed-out price).
// Main thread only.
#pragma once

#include "platform/ui/label.h"

class QVLabel : public pf::ui::Label {
 public:
  std::string className() const override { return "QVLabel"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVLabel> labelWithFrame(const pf::Rect& frame) {
    return pf::make<QVLabel>(&QVLabel::initWithFrame, frame);
  }

  // Sets the text with the paragraph style of the label's line height and
  // `iLineSpacing`, its font, colour, alignment and line-break mode.
  void setText(const pf::String& text) override;

  // Kept only: the spacing shows at the next setText.
  double iLineSpacing() const { return iLineSpacing_; }
  void setILineSpacing(double spacing) { iLineSpacing_ = spacing; }

  bool labelLine() const { return labelLine_; }
  void setLabelLine(bool on);
  // Read when the line is made; a later change waits for the line to be
  // turned off and on again.
  const pf::Ref<pf::gfx::Color>& lineColor() const { return lineColor_; }
  void setLineColor(const pf::Ref<pf::gfx::Color>& color) { lineColor_ = color; }
  // The line across the text while it is on; null otherwise.
  const pf::Ref<pf::ui::Layer>& lineLayer() const { return lineLayer_; }

  // A label lower than two lines draws its text up to 4 points down, where
  // the application's face sits best on one line, as far as the room below
  // the text allows.
  static constexpr double kShortDrop = 4;
  void drawTextInRect(const pf::Rect& rect) override;

 private:
  void placeLine();

  double iLineSpacing_ = 0;
  bool labelLine_ = false;
  pf::Ref<pf::gfx::Color> lineColor_;
  pf::Ref<pf::ui::Layer> lineLayer_;
};

// The attributed text both application labels set: the whole of `text` in
// the font's line height with `lineSpacing` between lines.
pf::Ref<pf::gfx::AttributedString> QVLabelAttributedText(const pf::ui::Label& label,
                                                         const pf::String& text,
                                                         double lineSpacing);
