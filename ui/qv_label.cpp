#include "ui/qv_label.h"

#include <algorithm>

#include "foundation/qv_functions.h"
#include "platform/ui/layer.h"

pf::Ref<pf::gfx::AttributedString> QVLabelAttributedText(const pf::ui::Label& label,
                                                         const pf::String& text,
                                                         double lineSpacing) {
  auto style = pf::gfx::ParagraphStyle::defaultParagraphStyle();
  const auto font = label.font() ? label.font() : pf::gfx::Font::systemFontOfSize(17);
  style->minimumLineHeight = font->lineHeight();
  style->maximumLineHeight = font->lineHeight();
  style->lineSpacing = lineSpacing;
  style->lineBreakMode = label.lineBreakMode();
  style->alignment = label.textAlignment();
  pf::gfx::TextAttributes attributes;
  attributes.paragraphStyle = style;
  attributes.font = font;
  attributes.foregroundColor = label.textColor();
  return pf::gfx::AttributedString::attributedStringWithString_attributes(text, attributes);
}

bool QVLabel::initWithFrame(const pf::Rect& frame) {
  return Label::initWithFrame(frame);
}

void QVLabel::setText(const pf::String& text) {
  setAttributedText(QVLabelAttributedText(*this, text, iLineSpacing_));
  if (labelLine_) placeLine();
}

void QVLabel::setLabelLine(bool on) {
  labelLine_ = on;
  if (!on) {
    if (lineLayer_) lineLayer_->removeFromSuperlayer();
    lineLayer_ = nullptr;
    return;
  }
  if (!lineLayer_) {
    lineLayer_ = pf::ui::Layer::layer();
    lineLayer_->setBackgroundColor(lineColor_);
  }
  placeLine();
}

void QVLabel::placeLine() {
  if (!lineLayer_) return;
  // The text as it shows on one line: never wider than the label.
  const double measured = QVSingleLineTextSize(text(), font()).width;
  const double width = std::min(measured, bounds().width());
  lineLayer_->setFrame(pf::makeRect(10, bounds().height() / 2 + 3, width, 1));
  if (lineLayer_->superlayer() != layer().get()) layer()->addSublayer(lineLayer_);
}

void QVLabel::drawTextInRect(const pf::Rect& rect) {
  // The toolkit hands us the text's own rectangle; the drop depends on how
  // tall the label is, not the text.
  // The drop never takes the text's lowest line past the label's bottom:
  // a label measured to its text has no room below it, and the tails of
  // p, g and y would be cut.
  pf::Rect moved = rect;
  const double lineHeight = font() ? font()->lineHeight() : 0;
  const double room = std::max(0.0, bounds().maxY() - rect.maxY());
  if (bounds().height() < 2 * lineHeight) moved.origin.y += std::min(kShortDrop, room);
  Label::drawTextInRect(moved);
}
