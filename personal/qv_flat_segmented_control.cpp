#include "personal/qv_flat_segmented_control.h"

#include "platform/gfx/bezier_path.h"
#include "platform/gfx/context.h"
#include "platform/gfx/text_layout.h"

void QVFlatSegmentedControl::setSelectedFillColor(const pf::Ref<pf::gfx::Color>& color) {
  selectedFill_ = color;
  setNeedsDisplay();
}

void QVFlatSegmentedControl::setSelectedTitleColor(const pf::Ref<pf::gfx::Color>& color) {
  selectedTitle_ = color;
  setNeedsDisplay();
}

void QVFlatSegmentedControl::setBorderWidth(double width) {
  borderWidth_ = width;
  setNeedsDisplay();
}

void QVFlatSegmentedControl::drawRect(const pf::Rect&) {
  auto context = pf::gfx::getCurrentContext();
  if (!context) return;
  const auto tint = tintColor() ? tintColor() : pf::gfx::Color::whiteColor();
  const int selected = selectedSegmentIndex();
  for (size_t i = 0; i < numberOfSegments(); ++i) {
    const pf::Rect r = rectForSegmentAtIndex(i);
    const bool on = static_cast<int>(i) == selected;
    if (on) {
      context->setFillColor(selectedFill_ ? selectedFill_ : tint);
      context->fillRect(r);
    }
    pf::gfx::TextAttributes attributes;
    attributes.font = font();
    attributes.foregroundColor = on && selectedTitle_ ? selectedTitle_ : tint;
    const auto text = pf::gfx::AttributedString::attributedStringWithString_attributes(titleForSegmentAtIndex(i),
                                                                                      attributes);
    const auto layout = pf::gfx::TextLayout::layoutWithAttributedString_size_maximumLines(
        text, pf::Size{r.width(), 0}, 1);
    if (!layout) continue;
    const pf::Size size = layout->usedSize();
    layout->drawAtPoint(*context, pf::Point{r.minX() + (r.width() - size.width) / 2,
                                            r.minY() + (r.height() - size.height) / 2});
  }
  context->setStrokeColor(tint);
  context->setLineWidth(borderWidth_);
  for (size_t i = 1; i < numberOfSegments(); ++i) {
    const double x = rectForSegmentAtIndex(i).minX();
    auto line = pf::gfx::BezierPath::bezierPath();
    line->moveToPoint(pf::Point{x, bounds().minY()});
    line->addLineToPoint(pf::Point{x, bounds().maxY()});
    context->strokePath(*line);
  }
  const double half = borderWidth_ / 2;
  context->strokePath(*pf::gfx::BezierPath::bezierPathWithRoundedRect_cornerRadius(
      pf::makeRect(bounds().minX() + half, bounds().minY() + half, bounds().width() - borderWidth_,
                   bounds().height() - borderWidth_),
      4));
}
